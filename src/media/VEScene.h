#pragma once
// One engine scene, used by the preview canvas for its own scenes.
#include "VEMedia.h"
#include "rdve.h"

#include <cstdint>
#include <memory>
#include <unordered_set>

class VEScene;
using VEScenePtr = std::shared_ptr<VEScene>;

class VEScene
{
public:
    VEScene();  // handle empty, empty media set
    VEScene(const VEScene&) = delete;
    VEScene& operator=(const VEScene&) = delete;

    // A scene made at once through setupStartTime(start, end).
    static VEScenePtr initWithStartTime(int64_t startTime, int64_t endTime);

    // Creates the engine scene for [start, end] (microseconds) and stores the
    // times. A scene made before is deleted through the engine first, and with
    // it the media that had been added to it: those media lose their (now
    // freed) handles and leave hmediaSet.
    void setupStartTime(int64_t startTime, int64_t endTime);

    VE_SCENE hScene() const { return m_hScene; }
    int64_t startTime() const { return m_startTime; }
    // Stores the start; when endTime() > 0 the scene is set up again.
    void setStartTime(int64_t v);
    int64_t endTime() const { return m_endTime; }
    // Stores the end; when startTime() >= 0 the scene is set up again.
    void setEndTime(int64_t v);

    // The media added through addMedia and not removed.
    const std::unordered_set<VEMediaPtr>& hmediaSet() const { return m_hmediaSet; }

    // rdVESceneAddMediaHandle(hScene, media's hMedia); on a result >= 0 the
    // media joins hmediaSet. Returns the engine's result.
    int addMedia(const VEMediaPtr& media);
    // rdVESceneDeleteMedia(media's hMedia); on a result >= 0 the media leaves
    // hmediaSet. Returns the engine's result.
    int removeMedia(const VEMediaPtr& media);

private:
    VE_SCENE m_hScene = nullptr;
    int64_t m_startTime = 0;
    int64_t m_endTime = 0;
    std::unordered_set<VEMediaPtr> m_hmediaSet;
};
