/*
 * Keeps the speed, volume, fade, effect and noise settings of one audio item and moves them to and
 * from JSON. Setters store a value only when it differs and then mark the project changed, so
 * setting a value again is no edit. Defaults and fromJson write the members directly and leave the
 * flag alone. A new setting belongs in setDefaultValue, copy, toJson and fromJson alike, or it is
 * lost when an item is duplicated or reloaded.
 */
#include "VEAudio.h"

#include "EMBookmark.h"
#include "VEModelJson.h"
#include "VEProjectChange.h"

#include <cmath>

using nlohmann::json;

VEAudio::VEAudio() { setDefaultValue(); }

VEAudioPtr VEAudio::initWithPath(const QString& path)
{
    auto a = std::make_shared<VEAudio>();
    EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
    a->setDefaultValue();
    return a;
}

// Runs in the constructor after the member initialisers, so for these fields the values here win
// over those in the class.
void VEAudio::setDefaultValue()
{
    m_audioSpeed = 1.0;
    m_audioFactor = 1.f;
    m_audioEffect = 0;
    m_audioNsLevel = 0;
    m_audioFadeIn = 0;
    m_audioFadeOut = 0;
}

VEAudioPtr VEAudio::copy() const
{
    // The setters below mark the project changed for each value that is not a default; the keeper
    // puts the flag back when it goes out of scope.
    ve::ProjectChangedKeeper keep;
    auto c = std::make_shared<VEAudio>();
    c->m_hAudio = nullptr;
    c->setAudioSpeed(m_audioSpeed);
    c->setAudioFactor(m_audioFactor);
    c->setAudioFadeIn(m_audioFadeIn);
    c->setAudioFadeOut(m_audioFadeOut);
    c->setAudioEffect(m_audioEffect);
    c->setAudioNsLevel(m_audioNsLevel);
    return c;
}

void VEAudio::setAudioSpeed(double v)
{
    // Replaced before the comparison, so 0 or NaN given to an item already at speed 1 is no edit.
    const double speed = (std::isfinite(v) && v > 0) ? v : 1.0;
    if (speed == m_audioSpeed)
        return;  // set again as it is: no edit
    m_audioSpeed = speed;
    ve::markProjectChanged();
}

void VEAudio::setAudioFactor(float v)
{
    if (m_audioFactor == v)
        return;
    m_audioFactor = v;
    ve::markProjectChanged();
}

void VEAudio::setAudioFadeIn(int64_t v)
{
    if (m_audioFadeIn == v)
        return;
    m_audioFadeIn = v;
    ve::markProjectChanged();
}

void VEAudio::setAudioFadeOut(int64_t v)
{
    if (m_audioFadeOut == v)
        return;
    m_audioFadeOut = v;
    ve::markProjectChanged();
}

void VEAudio::setAudioEffect(int32_t v)
{
    if (m_audioEffect == v)
        return;
    m_audioEffect = v;
    ve::markProjectChanged();
}

void VEAudio::setAudioNsLevel(int32_t v)
{
    if (m_audioNsLevel == v)
        return;
    m_audioNsLevel = v;
    ve::markProjectChanged();
}

json VEAudio::toJson() const
{
    return json{{"audioSpeed", m_audioSpeed},     {"audioFactor", m_audioFactor},
                {"audioFadeIn", m_audioFadeIn},   {"audioFadeOut", m_audioFadeOut},
                {"audioEffect", m_audioEffect},   {"audioNsLevel", m_audioNsLevel}};
}

VEAudioPtr VEAudio::fromJson(const json& j)
{
    if (!j.is_object())
        return nullptr;
    auto a = std::make_shared<VEAudio>();
    // Read into a local first, so a stored -2 leaves the default 1.0 in place.
    double speed = a->m_audioSpeed;
    if (ve::json::readDouble(j, "audioSpeed", speed) && speed > 0)
        a->m_audioSpeed = speed;
    ve::json::readFloat(j, "audioFactor", a->m_audioFactor);
    ve::json::readInt(j, "audioFadeIn", a->m_audioFadeIn);
    ve::json::readInt(j, "audioFadeOut", a->m_audioFadeOut);
    ve::json::readInt(j, "audioEffect", a->m_audioEffect);
    ve::json::readInt(j, "audioNsLevel", a->m_audioNsLevel);
    return a;
}
