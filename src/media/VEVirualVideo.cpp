#include "VEVirualVideo.h"

#include <cmath>

VEVirualVideo::VEVirualVideo()
    : m_hVirualVideo(rdVEVirtualVideoCreate())
{
}

namespace {

// A size in points to the engine's whole pixels: the nearest, so that a view laid
// out at 385.875 points is drawn 386 high. Cut down to 385, the picture fitted into
// it came out a pixel narrower, with a black line at either side that no export
// of the same project shows. Sizes that are not finite never reach the engine as
// garbage ints.
int toInt(double v)
{
    if (!std::isfinite(v) || v <= 0)
        return 0;
    return v >= 1e9 ? 1000000000 : static_cast<int>(std::lround(v));
}

} // namespace

QWidget* VEVirualVideo::createPreviewWithDisplayRatio(double displayRatio, const QSizeF& videoFrameSize)
{
    if (!m_hVirualVideo)
        m_hVirualVideo = rdVEVirtualVideoCreate();
    if (!m_hVirualVideo)
        return nullptr;

    auto fail = [this]() -> QWidget* {
        rdVEVirtualVideoDestory(m_hVirualVideo);
        m_hVirualVideo = nullptr;
        return nullptr;
    };
    if (rdVESetFrameSize(m_hVirualVideo, toInt(videoFrameSize.width()), toInt(videoFrameSize.height())) < 0)
        return fail();
    m_videoFrameSize = videoFrameSize;
    if (rdVESetDisplayRatio(m_hVirualVideo, static_cast<float>(displayRatio)) < 0)
        return fail();
    m_displayRatio = displayRatio;
    if (rdVEPreviewInit(m_hVirualVideo) < 0)
        return fail();
    auto* view = static_cast<QWidget*>(rdVEGetPreview(m_hVirualVideo));
    if (!view)
        return fail();
    return view;
}

QSizeF VEVirualVideo::pictureSize() const
{
    return QSizeF(toInt(m_videoFrameSize.width()), toInt(m_videoFrameSize.height()));
}

void VEVirualVideo::setVideoFrameSize(const QSizeF& v)
{
    const int oldW = toInt(m_videoFrameSize.width()), oldH = toInt(m_videoFrameSize.height());
    m_videoFrameSize = v;
    if (!m_hVirualVideo || !(m_displayRatio > 0))
        return; // no preview yet: it is made at the size of its day
    const int w = toInt(v.width()), h = toInt(v.height());
    if (w <= 0 || h <= 0 || (w == oldW && h == oldH))
        return;
    if (rdVESetFrameSize(m_hVirualVideo, w, h) >= 0)
        rdVEPreviewRefresh(m_hVirualVideo);
}

bool VEVirualVideo::virtualVideoDestory()
{
    return virtualVideoDestory(m_hVirualVideo);
}

bool VEVirualVideo::virtualVideoDestory(VE_COMPOSITION handle)
{
    return rdVEVirtualVideoDestory(handle) > 0;
}

void VEVirualVideo::addScene(const VEScenePtr& scene)
{
    if (!scene || !scene->hScene())
        return;
    if (rdVEAddScene(m_hVirualVideo, scene->hScene()) >= 0)
        m_hSceneSet.insert(scene);
}

void VEVirualVideo::removeScene(const VEScenePtr& scene)
{
    if (!scene || !scene->hScene())
        return;
    if (rdVEDeleteScene(scene->hScene()) >= 0)
        m_hSceneSet.erase(scene);
}

void VEVirualVideo::removeAllScene()
{
    if (!m_hVirualVideo)
        return;
    rdVEClearScenes(m_hVirualVideo);
    m_hSceneSet.clear();
}
