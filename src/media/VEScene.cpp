/*
 * Keeps one engine scene and the set of media placed in it. A change of times makes a new engine
 * scene and empties the set, so times are set before addMedia().
 */
#include "VEScene.h"

VEScene::VEScene() = default;

VEScenePtr VEScene::initWithStartTime(int64_t startTime, int64_t endTime)
{
    auto s = std::make_shared<VEScene>();
    s->setupStartTime(startTime, endTime);
    return s;
}

void VEScene::setupStartTime(int64_t startTime, int64_t endTime)
{
    if (m_hScene) {
        // Replacing the scene: free the old one rather than leaving it behind
        // in the engine. Deleting a scene frees the media inside it.
        rdVEDeleteScene(m_hScene);
        // Others may still share these media, so their freed handles are cleared before the set
        // lets go.
        for (const auto& media : m_hmediaSet)
            if (media)
                media->setHMedia(nullptr);
        m_hmediaSet.clear();
    }
    m_hScene = nullptr;
    m_hScene = rdVECreateScene(startTime, endTime);
    m_startTime = startTime;
    m_endTime = endTime;
}

void VEScene::setStartTime(int64_t v)
{
    m_startTime = v;
    // On a fresh scene setStartTime(5) only stores; setEndTime(10) then creates 5 to 10.
    if (m_endTime > 0)
        setupStartTime(v, m_endTime);
}

void VEScene::setEndTime(int64_t v)
{
    m_endTime = v;
    if (m_startTime >= 0)
        setupStartTime(m_startTime, v);
}

int VEScene::addMedia(const VEMediaPtr& media)
{
    if (!media)
        return -1;
    const int rc = rdVESceneAddMediaHandle(m_hScene, media->hMedia());
    // A refused media stays out, so the set mirrors the engine.
    if (rc >= 0)
        m_hmediaSet.insert(media);
    return rc;
}

int VEScene::removeMedia(const VEMediaPtr& media)
{
    if (!media)
        return -1;
    const int rc = rdVESceneDeleteMedia(media->hMedia());
    if (rc >= 0)
        m_hmediaSet.erase(media);
    return rc;
}
