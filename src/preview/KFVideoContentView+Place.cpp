// The clip pages' placement commands on the timeline picture: quarter turns,
// scale, typed position, centring and reset. Each turns the command into a new
// show rectangle for the clip, moves the selection box over it, sends the
// geometry to the engine and (turn, scale, centre) reports the box back to the
// pages with "cropboxLocationNoti".
#include "BaseVideoView.h"
#include "KFProjectModel.h"
#include "KFVideoContentView.h"
#include "NotificationCenter.h"
#include "VECompositionBuilder.h"
#include "VEMediaManager.h"
#include "VEPreviewRefresh.h"
#include "VESlideRect.h"
#include "SaturatingCast.h"

#include <cmath>

namespace {

bool quarterTurn(int64_t rotate)
{
    const int q = VECompositionBuilder::quarterTurn(rotate);
    return q == 90 || q == 270;
}

// Refresh and seek of the timeline composition at its playhead.
void refreshAndSeekShared()
{
    VEVirualVideo& vv = VEMediaManager::shareVirualVideo();
    if (VE_COMPOSITION h = vv.hVirualVideo()) {
        rdVEPreviewRefresh(h);
        rdVEPreviewSeek(h, KFPVE::secondsToSignedMicros(vv.seekTime()));
    }
}

} // namespace

SLIDE_RECT KFVideoContentView::showRectOfBox(const QRectF& box) const
{
    const QSizeF area = m_trackVideoView->frameF().size();
    const double W = area.width(), H = area.height();
    if (!(W > 0 && H > 0))
        return SLIDE_RECT{0, 0, 0, 0};
    return SLIDE_RECT{float(box.x() / W), float(box.y() / H), float((box.x() + box.width()) / W),
                      float((box.y() + box.height()) / H)};
}

void KFVideoContentView::placeMedia(const VEMediaPtr& M, const SLIDE_RECT& s)
{
    // The media's setter sends the rectangle to the engine for its own handle.
    M->setShowRect(s);
    m_rtShow = s;
    m_media = M;
    m_hMedia = M->hMedia();
}

void KFVideoContentView::turnCropAndRegions(const VEMediaPtr& M)
{
    VECompositionBuilder::turnCropAndRegions(*M);
    const VE_MEDIA h = M->hMedia();
    if (!h)
        return;
    rdVESetMediaClip(h, M->clipRect());
    for (const auto& z : M->zoomModelArray())
        rdVEMediaUpdateZoom(h, z->hZoom(), kf::truncToInt64(z->startTime() * 1000000.0),
                            kf::truncToInt64(z->durationTime() * 1000000.0), z->rtZoom());
    for (const auto& r : M->mosaicModelArray())
        rdVEMediaUpdateMosaic(h, r->hMosaic(), r->rtMosaic());
    for (const auto& r : M->deLogoModelArray())
        rdVEMediaUpdateDeLogo(h, r->hDeLogo(), r->rtDeLogo());
}

void KFVideoContentView::rotateNotification(const VEMediaPtr& M)
{
    if (!M)
        return;
    // The displayed width and height swap about the same centre. Worked out once
    // per run of turns: worked out again from its own float result, a turn and the
    // turn back would leave the rectangle a rounding away from where it was.
    if (m_turns.media.lock() != M || !ve::rectEqual(M->showRect(), m_turns.last)) {
        const QRectF now = pointsOf(M->showRect());
        const QPointF c = now.center();
        m_turns = {M, M->showRect(),
                   showRectOfBox(QRectF(c.x() - now.height() / 2, c.y() - now.width() / 2, now.height(), now.width())),
                   SLIDE_RECT{0, 0, 0, 0}, false};
    }
    m_turns.odd = !m_turns.odd;
    const SLIDE_RECT s = m_turns.odd ? m_turns.turned : m_turns.start;
    m_turns.last = s;
    m_cropBoxView->setClipRect(pointsOf(s));
    turnCropAndRegions(M);
    placeMedia(M, s);
    if (M->hMedia())
        rdVESetMediaRotateAngle(M->hMedia(), int(M->videoRotate()));
    postCropboxLocationNotification();
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void KFVideoContentView::videoZoomNotification(const VEMediaPtr& M)
{
    if (!M)
        return;
    const QSizeF fitted = fittedSize(M);
    const double scale = M->scale();
    // A clip without a picture size (an unreadable file) has no fitted size to
    // scale: it keeps its place rather than shrinking to a point.
    if (fitted.isEmpty() || !std::isfinite(scale) || !(scale > 0))
        return;
    const QPointF c = pointsOf(M->showRect()).center();
    QSizeF size(scale * fitted.width(), scale * fitted.height());
    if (quarterTurn(M->videoRotate()))
        size.transpose();
    const QRectF box(c.x() - size.width() / 2, c.y() - size.height() / 2, size.width(), size.height());
    m_cropBoxView->setClipRect(box);
    // Laid out again at the scale it already has (its page shown), the clip keeps
    // the rectangle it holds rather than one a rounding away from it.
    const QRectF held = pointsOf(M->showRect());
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-3; };
    const bool same = near(held.left(), box.left()) && near(held.top(), box.top()) &&
                      near(held.right(), box.right()) && near(held.bottom(), box.bottom());
    placeMedia(M, same ? M->showRect() : showRectOfBox(box));
    refreshAndSeekShared();
    M->setPoint_x(float(box.x()));
    M->setPoint_y(float(box.y()));
    postCropboxLocationNotification();
}

void KFVideoContentView::moveBoxTo(const VEMediaPtr& M, const QPointF& topLeft)
{
    QRectF box = pointsOf(M->showRect());
    box.moveTopLeft(topLeft);
    m_cropBoxView->setClipRect(box);
    placeMedia(M, showRectOfBox(box));
    refreshAndSeekShared();
}

void KFVideoContentView::videoLocationResetNotification(const VEMediaPtr& M)
{
    if (!M || !std::isfinite(M->point_x()) || !std::isfinite(M->point_y()))
        return;
    // The page shows the box's place in whole points and sends both fields when one
    // of them is typed. A field that still holds the whole number of the place the
    // box has leaves that side where it is, to the fraction of a point: typing X
    // must not move Y.
    const QRectF held = pointsOf(M->showRect());
    const auto axis = [](double typed, double at) {
        return std::isfinite(at) && std::lround(at) == std::lround(typed) ? at : typed;
    };
    // The page already shows the typed values: no report.
    moveBoxTo(M, QPointF(axis(M->point_x(), held.left()), axis(M->point_y(), held.top())));
}

void KFVideoContentView::videoResetCenterNotification(const VEMediaPtr& M)
{
    if (!M)
        return;
    const QSizeF area = m_trackVideoView->frameF().size();
    const QSizeF box = pointsOf(M->showRect()).size();
    moveBoxTo(M, QPointF((area.width() - box.width()) / 2, (area.height() - box.height()) / 2));
    postCropboxLocationNotification();
}

void KFVideoContentView::videoResetNotification(const VEMediaPtr& M)
{
    if (!M)
        return;
    const VE_MEDIA h = M->hMedia();
    if (h)
        rdVESetMediaRotateAngle(h, 0);
    refreshAndSeekShared();
    const SLIDE_RECT crop = M->originClipRect();
    const double pw = M->mediaSize().width() * double(crop.right - crop.left);
    const double ph = M->mediaSize().height() * double(crop.bottom - crop.top);
    const QSizeF area = m_trackVideoView->frameF().size();
    const SLIDE_RECT s = M->isInPIP() ? VEMedia::showMediaInPIPVideo(pw, ph, area.width(), area.height())
                                      : VEMedia::showMedia(pw, ph, area.width(), area.height());
    placeMedia(M, s);
    turnCropAndRegions(M);
    showCropBox(s, h, 0);
    refreshAndSeekShared();
}
