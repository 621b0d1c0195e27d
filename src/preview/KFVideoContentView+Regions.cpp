// Crop, zoom-region and mosaic editing of the clip alone in the item preview.
//
// P is the item composition's copy of the clip (previewMedia), T the clip's own
// media in the timeline composition. Every change reaches both; the picture on
// screen is the item composition, so each change refreshes it as well as the
// timeline composition, 100 ms later.
#include "BaseVideoView.h"
#include "CropBoxView.h"
#include "KFProjectModel.h"
#include "KFVideoContentView.h"
#include "SaturatingCast.h"
#include "VECompositionBuilder.h"
#include "VEPreviewRefresh.h"
#include "VEProjectChange.h"

#include <cmath>
#include <optional>

namespace {

bool quarterTurn(int64_t rotate)
{
    const int q = VECompositionBuilder::quarterTurn(rotate);
    return q == 90 || q == 270;
}

// A size turned by a clip's rotation.
QSizeF turned(const QSizeF& size, int64_t rotate)
{
    return quarterTurn(rotate) ? size.transposed() : size;
}

// The part of the source frame a crop rectangle keeps, in pixels.
QSizeF croppedSize(const SLIDE_RECT& crop, const QSizeF& mediaSize)
{
    return QSizeF(double(crop.right - crop.left) * mediaSize.width(),
                  double(crop.bottom - crop.top) * mediaSize.height());
}

SLIDE_RECT fitted(const QSizeF& content, const QSizeF& picture)
{
    return VEMedia::showMedia(content.width(), content.height(), picture.width(), picture.height());
}

// Where a clip's cropped and turned picture sits, fitted into the preview's picture.
SLIDE_RECT fittedCrop(const VEMediaPtr& media, const QSizeF& picture)
{
    return fitted(turned(croppedSize(media->originClipRect(), media->mediaSize()), media->videoRotate()), picture);
}

// A region rectangle of the cropped picture in the source frame.
SLIDE_RECT withinCrop(const SLIDE_RECT& c, const SLIDE_RECT& z)
{
    const float w = c.right - c.left, h = c.bottom - c.top;
    return SLIDE_RECT{c.left + z.left * w, c.top + z.top * h, c.left + z.right * w, c.top + z.bottom * h};
}

bool hasArea(const SLIDE_RECT& r)
{
    return r.right > r.left && r.bottom > r.top;
}

// A crop rectangle without area keeps the whole picture, as the editor takes it.
SLIDE_RECT wholeWithoutArea(const SLIDE_RECT& r)
{
    return hasArea(r) ? r : SLIDE_RECT{0, 0, 1, 1};
}

// Two crops the editor's box cannot tell apart: they differ by no more than the
// rounding of points to fractions (a point of its picture is far more).
bool sameCrop(const SLIDE_RECT& a, const SLIDE_RECT& b)
{
    constexpr float kTolerance = 1e-4f;
    return std::abs(a.left - b.left) < kTolerance && std::abs(a.top - b.top) < kTolerance &&
           std::abs(a.right - b.right) < kTolerance && std::abs(a.bottom - b.bottom) < kTolerance;
}

template <class T>
std::shared_ptr<T> selectedIn(const QList<std::shared_ptr<T>>& list, int64_t index)
{
    return index >= 0 && index < list.size() ? list[qsizetype(index)] : nullptr;
}

VEZoomModelPtr selectedZoomOf(const VEMediaPtr& media)
{
    return media ? selectedIn(media->zoomModelArray(), media->selectedZoom()) : nullptr;
}

} // namespace

// The editor's box in fractions of the picture it shows; none for an editor
// picture without area (nothing to divide by).
static std::optional<SLIDE_RECT> editorFractions(const QSizeF& size, const QRectF& frame)
{
    const double we = size.width(), he = size.height();
    if (!(we > 0 && he > 0) || !std::isfinite(we) || !std::isfinite(he))
        return std::nullopt;
    return SLIDE_RECT{float(frame.x() / we), float(frame.y() / he), float((frame.x() + frame.width()) / we),
                      float((frame.y() + frame.height()) / he)};
}

KFVideoContentView::RegionKind KFVideoContentView::regionKindOf(const QString& name)
{
    if (name == QLatin1String("mosaic"))
        return RegionKind::Mosaic;
    if (name == QLatin1String("deLogo"))
        return RegionKind::DeLogo;
    return RegionKind::Any;
}

void KFVideoContentView::refreshBothPreviewsLater()
{
    VEPreviewRefresh::refreshSharedPreviewLater();
    VEPreviewRefresh::refreshPreviewLater(m_previewVirualVideo);
}

// ---- crop --------------------------------------------------------------------------------------

void KFVideoContentView::tailorViewInitShow(const VEMediaPtr& T)
{
    const VEMediaPtr P = m_previewMedia;
    if (!P || !T)
        return;
    m_cropEntry = CropEntry{wholeWithoutArea(T->originClipRect()), T->showRect(), T->scale()};
    rdVESetMediaClip(P->hMedia(), T->clipRect());
    const SLIDE_RECT s = fittedCrop(T, m_trackVideoView->frameF().size());
    {
        // P is the preview's copy, not what the project stores, so opening the
        // editor changes nothing. It keeps the fitted rectangle: the zoom factor of
        // a turned clip is read from it.
        ve::ProjectChangedKeeper unchanged;
        P->setShowRect(s);
    }
    // Until the crop changes, the clip alone shows where the timeline has it: what
    // done without a change leaves.
    const SLIDE_RECT shown = hasArea(m_cropEntry.show) ? m_cropEntry.show : s;
    rdVESetMediaShowRect(P->hMedia(), shown);
    refreshBothPreviewsLater();
    m_cropBoxView->setClipRect(pointsOf(shown));
}

void KFVideoContentView::tailorCropBoxChanged(const VEMediaPtr& T, const QSizeF& mediaSize, const QRectF& clipFrame)
{
    const VEMediaPtr P = m_previewMedia;
    const std::optional<SLIDE_RECT> o = editorFractions(mediaSize, clipFrame);
    if (!P || !T || !o)
        return;
    P->setOriginClipRect(*o);
    const SLIDE_RECT c = VECompositionBuilder::rotatedRect(*o, P->videoRotate());
    P->setClipRect(c);
    rdVESetMediaClip(P->hMedia(), c);
    T->setOriginClipRect(*o);
    T->setClipRect(c);
    rdVESetMediaClip(T->hMedia(), c);

    // The box as the editor opened (its announcements on opening, a refit, a drag
    // back): the clip keeps its place and zoom factor.
    if (sameCrop(*o, m_cropEntry.origin) && hasArea(m_cropEntry.show)) {
        rdVESetMediaShowRect(P->hMedia(), m_cropEntry.show);
        T->setShowRect(m_cropEntry.show);
        T->setScale(m_cropEntry.scale);
        refreshBothPreviewsLater();
        m_cropBoxView->setClipRect(pointsOf(m_cropEntry.show));
        return;
    }

    const QSizeF picture = m_trackVideoView->frameF().size();
    const double W = picture.width(), H = picture.height();
    const QSizeF box = turned(clipFrame.size(), P->videoRotate());
    const SLIDE_RECT s = P->isInPIP() ? VEMedia::showMediaInPIPVideo(box.width(), box.height(), W, H)
                                      : VEMedia::showMedia(box.width(), box.height(), W, H);
    // The cropped picture is fitted into the frame, in the item preview while the
    // editor is open and on the timeline, so that what the editor shows is what the
    // clip shows after it and what an export writes. P keeps its stored show
    // rectangle: the zoom factor below is read from it.
    rdVESetMediaShowRect(P->hMedia(), s);
    T->setShowRect(s);
    rdVESetMediaShowRect(T->hMedia(), s);
    refreshBothPreviewsLater();

    if (quarterTurn(T->videoRotate())) {
        const SLIDE_RECT f = fitted(croppedSize(P->originClipRect(), P->mediaSize()), picture);
        const SLIDE_RECT shown = P->showRect();
        const double across = shown.top == 0 ? double(f.right - f.left) * W : double(f.bottom - f.top) * H;
        const double scale = shown.top == 0 ? H / across : W / across;
        // A picture without area has no zoom factor: the clip keeps its own.
        if (across > 0 && std::isfinite(scale))
            T->setScale(float(scale));
        const bool fullHeight = shown.bottom - shown.top == 1.0f, fullWidth = shown.right - shown.left == 1.0f;
        if (T->isInPIP() && (fullHeight || fullWidth))
            T->setScale(0.5f);
    } else {
        T->setScale(T->isInPIP() ? 0.5f : 1.0f);
    }
    m_cropBoxView->setClipRect(pointsOf(s));
}

void KFVideoContentView::tailorTimeLineChanged(double seconds)
{
    if (m_previewVirualVideo && m_previewVirualVideo->hVirualVideo())
        rdVEPreviewSeek(m_previewVirualVideo->hVirualVideo(), KFPVE::secondsToSignedMicros(seconds));
}

void KFVideoContentView::tailorCancelAction(const VEMediaPtr& T)
{
    showTrackVirualVideo();
    if (!T)
        return;
    m_media = T;
    m_hMedia = T->hMedia();
    m_rtShow = T->showRect();
    m_cropBoxView->setClipRect(pointsOf(T->showRect()));
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void KFVideoContentView::tailorDoneAction(const VEMediaPtr&)
{
    showTrackVirualVideo();
}

// ---- zoom regions --------------------------------------------------------------------------------

void KFVideoContentView::zoomViewInitShow(const VEMediaPtr& T)
{
    const VEMediaPtr P = m_previewMedia;
    const VEZoomModelPtr zp = selectedZoomOf(P);
    if (!zp)
        return;
    rdVESetMediaClip(P->hMedia(), withinCrop(P->clipRect(), zp->rtZoom()));
    rdVESetMediaShowRect(P->hMedia(), P->showRect());
    zoomAddToTrackVideo(T);
    refreshBothPreviewsLater();
}

void KFVideoContentView::zoomCropBoxChanged(const VEMediaPtr& T, const QSizeF& mediaSize, const QRectF& clipFrame)
{
    const VEMediaPtr P = m_previewMedia;
    const VEZoomModelPtr zp = selectedZoomOf(P);
    const std::optional<SLIDE_RECT> o = editorFractions(mediaSize, clipFrame);
    if (!zp || !o)
        return;
    zp->setOriginRtZoom(*o);
    zp->setRtZoom(VECompositionBuilder::rotatedRect(*o, P->videoRotate()));
    rdVESetMediaClip(P->hMedia(), withinCrop(P->clipRect(), zp->rtZoom()));
    const QSizeF picture = m_trackVideoView->frameF().size();
    const SLIDE_RECT s = fitted(turned(clipFrame.size(), P->videoRotate()), picture);
    {
        ve::ProjectChangedKeeper unchanged;  // the preview's copy; the region itself is T's
        P->setShowRect(s);
    }
    m_cropBoxView->setClipRect(pointsOf(s));
    P->setPoint_x(float(double(s.left) * picture.width()));
    P->setPoint_y(float(double(s.top) * picture.height()));
    refreshBothPreviewsLater();
    zoomAddToTrackVideo(T);
}

void KFVideoContentView::zoomAddToTrackVideo(const VEMediaPtr& T)
{
    const VEZoomModelPtr zp = selectedZoomOf(m_previewMedia);
    const VEZoomModelPtr zt = selectedZoomOf(T);
    if (!zp || !zt)
        return;
    zt->setOriginRtZoom(zp->originRtZoom());
    zt->setRtZoom(zp->rtZoom());
    const int64_t start = KFPVE::secondsToSignedMicros(zt->startTime()), duration = KFPVE::secondsToSignedMicros(zt->durationTime());
    if (!zt->hZoom())
        zt->setHZoom(rdVEMediaAddZoom(T->hMedia(), start, duration, zt->rtZoom()));
    else
        rdVEMediaUpdateZoom(T->hMedia(), zt->hZoom(), start, duration, zt->rtZoom());
}

void KFVideoContentView::zoomCancelAction(const VEMediaPtr& T)
{
    showTrackVirualVideo();
    const VEZoomModelPtr zt = selectedZoomOf(T);
    const VEZoomModelPtr zp = selectedZoomOf(m_previewMedia);
    if (!zt || !zp)
        return;
    // The editor has put the clip's region back; the preview's copy follows.
    zp->setOriginRtZoom(zt->originRtZoom());
    zp->setRtZoom(zt->rtZoom());
    zoomAddToTrackVideo(T);
}

void KFVideoContentView::zoomDoneAction(const VEMediaPtr&)
{
    showTrackVirualVideo();
}

// ---- mosaic and logo-removal regions ------------------------------------------------------------------

void KFVideoContentView::mosaicViewInitShow(const VEMediaPtr& T)
{
    const VEMediaPtr P = m_previewMedia;
    if (!P || !T)
        return;
    rdVESetMediaClip(P->hMedia(), P->clipRect());
    rdVESetMediaShowRect(P->hMedia(), fittedCrop(P, m_trackVideoView->frameF().size()));
    // The editor adds every stored region again, each selected in turn.
    rdVEMediaClearMosaic(P->hMedia());
    rdVEMediaClearDeLogo(P->hMedia());
    rdVEMediaClearMosaic(T->hMedia());
    rdVEMediaClearDeLogo(T->hMedia());
    refreshBothPreviewsLater();
}

void KFVideoContentView::mosaicAddToPreviewVideo(const VEMediaPtr& T)
{
    const VEMediaPtr P = m_previewMedia;
    const VEMosaicModelPtr m = T ? selectedIn(T->mosaicModelArray(), T->selectedMosaic()) : nullptr;
    if (!P || !m)
        return;
    m->setPreMosaic(rdVEMediaAddMosaic(P->hMedia(), m->rtMosaic()));
    refreshBothPreviewsLater();
    m->setHMosaic(rdVEMediaAddMosaic(T->hMedia(), m->rtMosaic()));
}

void KFVideoContentView::deLogoAddToPreviewVideo(const VEMediaPtr& T)
{
    const VEMediaPtr P = m_previewMedia;
    const VEDeLogoModelPtr d = T ? selectedIn(T->deLogoModelArray(), T->selectedDeLogo()) : nullptr;
    if (!P || !d)
        return;
    d->setPreDeLogo(rdVEMediaAddDeLogo(P->hMedia(), d->rtDeLogo()));
    refreshBothPreviewsLater();
    d->setHDeLogo(rdVEMediaAddDeLogo(T->hMedia(), d->rtDeLogo()));
}

void KFVideoContentView::mosaicCropBoxChanged(const QSizeF& mediaSize, const QRectF& clipFrame, const VEMediaPtr& T,
                                              RegionKind kind)
{
    const VEMediaPtr P = m_previewMedia;
    if (!P || !T)
        return;
    const VEMosaicModelPtr m =
        kind == RegionKind::DeLogo ? nullptr : selectedIn(T->mosaicModelArray(), T->selectedMosaic());
    const VEDeLogoModelPtr d =
        kind == RegionKind::Mosaic ? nullptr : selectedIn(T->deLogoModelArray(), T->selectedDeLogo());
    const std::optional<SLIDE_RECT> o = editorFractions(mediaSize, clipFrame);
    if ((!m && !d) || !o)
        return;
    const SLIDE_RECT r = VECompositionBuilder::rotatedRect(*o, P->videoRotate());
    if (m) {
        m->setOriginRtMosaic(*o);
        m->setRtMosaic(r);
        rdVEMediaUpdateMosaic(P->hMedia(), m->preMosaic(), r);
        rdVEMediaUpdateMosaic(T->hMedia(), m->hMosaic(), r);
    }
    if (d) {
        d->setOriginRtDeLogo(*o);
        d->setRtDeLogo(r);
        rdVEMediaUpdateDeLogo(P->hMedia(), d->preDeLogo(), r);
        rdVEMediaUpdateDeLogo(T->hMedia(), d->hDeLogo(), r);
    }
    refreshBothPreviewsLater();
}

void KFVideoContentView::deleteMosicAtPreviewView(const VEMediaPtr& T, RegionKind kind)
{
    const VEMediaPtr P = m_previewMedia;
    if (!P || !T)
        return;
    const VEMosaicModelPtr m =
        kind == RegionKind::DeLogo ? nullptr : selectedIn(T->mosaicModelArray(), T->selectedMosaic());
    const VEDeLogoModelPtr d =
        kind == RegionKind::Mosaic ? nullptr : selectedIn(T->deLogoModelArray(), T->selectedDeLogo());
    if (!m && !d)
        return;
    // The selected region leaves its list, wherever it stands in it.
    if (m) {
        rdVEMediaDeleteMosaic(P->hMedia(), m->preMosaic());
        rdVEMediaDeleteMosaic(T->hMedia(), m->hMosaic());
        T->mosaicModelArray().removeOne(m);
        T->setSelectedMosaic(T->mosaicModelArray().size() - 1);
        if (T->mosaicModelArray().isEmpty())
            T->setSelectedDeLogo(T->deLogoModelArray().size() - 1);
    }
    if (d) {
        rdVEMediaDeleteDeLogo(P->hMedia(), d->preDeLogo());
        rdVEMediaDeleteDeLogo(T->hMedia(), d->hDeLogo());
        T->deLogoModelArray().removeOne(d);
        T->setSelectedDeLogo(T->deLogoModelArray().size() - 1);
        if (T->deLogoModelArray().isEmpty())
            T->setSelectedMosaic(T->mosaicModelArray().size() - 1);
    }
    refreshBothPreviewsLater();
}

void KFVideoContentView::mosaicCancelAction(const VEMediaPtr& T)
{
    showTrackVirualVideo();
    if (!m_previewMedia || !T)
        return;
    // The editor has put the clip's lists back: the clip's regions follow them.
    VE_MEDIA h = T->hMedia();
    rdVEMediaClearMosaic(h);
    rdVEMediaClearDeLogo(h);
    for (const VEMosaicModelPtr& m : T->mosaicModelArray())
        m->setHMosaic(rdVEMediaAddMosaic(h, m->rtMosaic()));
    for (const VEDeLogoModelPtr& d : T->deLogoModelArray())
        d->setHDeLogo(rdVEMediaAddDeLogo(h, d->rtDeLogo()));
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void KFVideoContentView::mosaicDoneAction(const VEMediaPtr&)
{
    showTrackVirualVideo();
}
