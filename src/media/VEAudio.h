#pragma once
// The engine-side settings of an audio item over its engine audio handle.
// Every setter but setHAudio marks the open project changed.
#include "rdve.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>

class VEAudio;
using VEAudioPtr = std::shared_ptr<VEAudio>;

class VEAudio
{
public:
    VEAudio();  // handle empty, then setDefaultValue()
    VEAudio(const VEAudio&) = delete;
    VEAudio& operator=(const VEAudio&) = delete;

    // Starts security-scoped access to the path; no engine call, the handle
    // stays empty.
    static VEAudioPtr initWithPath(const QString& path);

    // audioSpeed 1, audioFactor 1, audioEffect, audioNsLevel and the fades 0;
    // stored directly, without marking changed.
    void setDefaultValue();
    // Same settings, empty handle; the changed flag is left as it was.
    VEAudioPtr copy() const;

    VE_AUDIO hAudio() const { return m_hAudio; }
    void setHAudio(VE_AUDIO h) { m_hAudio = h; }
    double audioSpeed() const { return m_audioSpeed; }
    // A speed that is not a positive finite number is stored as 1.
    void setAudioSpeed(double v);
    float audioFactor() const { return m_audioFactor; }
    void setAudioFactor(float v);
    int64_t audioFadeIn() const { return m_audioFadeIn; }    // microseconds
    void setAudioFadeIn(int64_t v);
    int64_t audioFadeOut() const { return m_audioFadeOut; }  // microseconds
    void setAudioFadeOut(int64_t v);
    int32_t audioEffect() const { return m_audioEffect; }
    void setAudioEffect(int32_t v);
    int32_t audioNsLevel() const { return m_audioNsLevel; }
    void setAudioNsLevel(int32_t v);

    // JSON by property name; the handle is not carried.
    nlohmann::json toJson() const;
    static VEAudioPtr fromJson(const nlohmann::json& j);

private:
    VE_AUDIO m_hAudio = nullptr;
    double m_audioSpeed = 1.0;
    float m_audioFactor = 1.f;
    int64_t m_audioFadeIn = 0;
    int64_t m_audioFadeOut = 0;
    int32_t m_audioEffect = 0;
    int32_t m_audioNsLevel = 0;
};
