// The canvas side of the edit tools (clip panel, crop, zoom-region and
// mosaic editors, new zoom segments) and of the panels' updates (global
// volume, speed sliders, filmstrip redraws).
#include "KFEditViewManager.h"
#include "KFMaterialType.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "RegionBounds.h"
#include "VECompositionBuilder.h"
#include "VEMedia.h"
#include "VEZoomModel.h"

#include <QScrollArea>

#include <algorithm>

namespace {

constexpr double kZoomSegmentMax = 4.0;

bool zoomEditorOpen()
{
    return KFEditViewManager::sharedManager().editViewShowType() == KFEditViewShowTypeZoom;
}

} // namespace

void KFTrackContent::editSelectedMaterialView()
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v || zoomEditorOpen())
        return;
    pauseTrackVideo(v);
    const int64_t z = v->zoomSelectedIndex();
    const KFTrackMaterialModelPtr m = v->materialModel();
    if (pickedZoomView() && m && m->media() && z >= 0 && z < m->media()->zoomModelArray().size()) {
        setSeekTime(m->mediaOriginTime() + m->media()->zoomModelArray().at(z)->startTime());
        if (m_delegate)
            m_delegate->trackContentZoomMaterialView(this, v);
        return;
    }
    if (m_delegate)
        m_delegate->trackContentEditMaterialView(this, v);
}

void KFTrackContent::tailorSelectedMaterialView()
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v || zoomEditorOpen())
        return;
    pauseTrackVideo(v);
    if (m_delegate)
        m_delegate->trackContentTailorMaterialView(this, v);
}

void KFTrackContent::mosaicSelectedMaterialView()
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v || zoomEditorOpen())
        return;
    pauseTrackVideo(v);
    if (m_delegate)
        m_delegate->trackContentMosaicMaterialView(this, v);
}

void KFTrackContent::zoomMainTrackMaterialView()
{
    refreshMainTrackMaterialArray();
    if (m_mainTrackMaterialArray.isEmpty())
        return;
    // Segments are timed from the clip's start on the timeline, as the
    // engine's zoom regions are, so a clip's length here is its length on
    // the timeline.
    auto length = [](KFTrackMaterialView* v) { return v->materialModel() ? v->materialModel()->durationOnTimeline() : 0.0; };
    auto origin = [](KFTrackMaterialView* v) { return v->materialModel() ? v->materialModel()->mediaOriginTime() : 0.0; };
    const double s = m_seekTime;
    KFTrackMaterialView* last = m_mainTrackMaterialArray.last();
    if (!(s < origin(last) + length(last)))
        return;
    KFTrackMaterialView* c = nullptr;
    for (KFTrackMaterialView* v : std::as_const(m_mainTrackMaterialArray))
        if (origin(v) <= s && s < origin(v) + length(v))
            c = v;
    if (!c || !c->materialModel() || !c->materialModel()->media())
        return;
    // The tool is offered for pictures only: an opening title under the
    // playhead gets no segment, and the selection stays as it is.
    const uint64_t kind = c->materialModel()->materialType();
    if (kind != KFMaterialTypeVideo && kind != KFMaterialTypeImage && kind != KFMaterialTypeSticker)
        return;
    if (const QString why = RegionBounds::refusal(*c->materialModel()->media(), RegionBounds::Kind::Zoom);
        !why.isEmpty()) {
        RegionBounds::tell(QStringLiteral("放大"), why, this);
        return;
    }
    pauseTrackVideo(m_currentDragView);
    for (KFTrackMaterialView* v : allMaterialViews()) {
        v->setSelected(0);
        v->setTransitionSelected(0);
    }
    const double d = length(c);
    const double x0 = s - origin(c);
    VEMediaPtr media = c->materialModel()->media();
    double candidate = x0;
    bool allClear = true;
    for (const VEZoomModelPtr& z : media->zoomModelArray()) {
        const double b = z->startTime(), e = b + z->durationTime();
        if (!(candidate > e || b > candidate + kZoomSegmentMax))
            allClear = false;
        candidate = std::max(candidate, e);
    }
    const double start = (allClear || !(candidate < d)) ? x0 : candidate;

    m_originZoomModelArray.clear();
    for (const VEZoomModelPtr& z : media->zoomModelArray())
        m_originZoomModelArray.append(z->copy());
    auto zoom = std::make_shared<VEZoomModel>();
    zoom->setStartTime(start);
    zoom->setDurationTime(std::min(d - start, kZoomSegmentMax));
    m_currentZoomView = c->addZoomModelToTrackView(zoom);
    c->setZoomSelectedIndex(int64_t(c->zoomViewArray().size()) - 1);
    m_currentDragView = c;
    setSeekTime(origin(c) + start);
    if (m_delegate)
        m_delegate->trackContentZoomMaterialView(this, c);
}

void KFTrackContent::zoomCancelActionNotification()
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v || !v->materialModel() || !v->materialModel()->media())
        return;
    VEMediaPtr media = v->materialModel()->media();
    const int64_t i = media->selectedZoom();
    if (i < 0 || i >= media->zoomModelArray().size())
        return;
    const VEZoomModelPtr z = media->zoomModelArray().at(i);
    // 取消 takes back only a segment this visit added. One kept before stays,
    // whether or not the engine holds it: a clip without engine media (a
    // title on the main track) keeps its segments in the model alone.
    if (z->isNeedDisplay())
        return;
    if (!pickedZoomView())
        return;
    v->deleteZoomViewAtIndex(v->zoomSelectedIndex());
    m_currentZoomView = nullptr;
    m_currentDragView = nullptr;
    pauseTrackVideo(nullptr);
    if (m_delegate)
        m_delegate->trackContentDeleteMaterialView(this);
}

void KFTrackContent::zoomDoneActionNotification(KFTrackMaterialView* view)
{
    KFTrackMaterialView* v = view ? view : m_currentDragView.data();
    if (!v || !v->materialModel() || !v->materialModel()->media())
        return;
    VEMediaPtr media = v->materialModel()->media();
    auto record = std::make_shared<KFUndoAddZoomModel>();
    record->materialView = v;
    for (const VEZoomModelPtr& z : std::as_const(m_originZoomModelArray))
        record->zoomModelArray.append(z->copy());
    record->selectedZoom = -1;
    for (const VEZoomModelPtr& z : media->zoomModelArray()) {
        // A redo gives back the segments as 确定 leaves them: shown, so that a
        // later visit to one of them is a change, not another add.
        VEZoomModelPtr c = z->copy();
        c->setIsNeedDisplay(true);
        record->changedZoomModelArray.append(c);
    }
    record->changedSelectedZoom = media->selectedZoom();
    registerAddZoom(record);
}

void KFTrackContent::selectCurrentMaterialView()
{
    for (KFTrackMaterialView* v : allMaterialViews()) {
        v->setSelected(0);
        v->setTransitionSelected(0);
        v->setZoomSelectedIndex(-1);
    }
    m_currentZoomView = nullptr;
    if (m_currentDragView)
        m_currentDragView->setSelected(1.0);
}

// ---- panel updates ------------------------------------------------------------------------------

void KFTrackContent::globalVolumeChanged(double volume)
{
    for (KFTrackMaterialView* v : allMaterialViews())
        v->builder().globalVolumeChanged(volume);
}

void KFTrackContent::videoSpeedChange(double speed, int64_t indexValue)
{
    if (!(speed > 0))
        return;
    for (auto it = m_materialViewDic.cbegin(); it != m_materialViewDic.cend(); ++it) {
        for (KFTrackMaterialView* v : it.value()) {
            const KFTrackMaterialModelPtr m = v->materialModel();
            if (!m || m->indexValue() != indexValue)
                continue;
            const QRectF f = v->frame();
            v->setFrame(QRectF(f.x(), f.y(), (m->mediaRightTime() - m->mediaLeftTime()) / speed * m_secondWidth,
                               f.height()));
            if (it.key() != QLatin1String("0"))
                continue;
            // The main track stays packed behind the resized clip.
            const int at = int(m_mainTrackMaterialArray.indexOf(v));
            for (int k = at + 1; at >= 0 && k < m_mainTrackMaterialArray.size(); ++k) {
                const QRectF p = m_mainTrackMaterialArray.at(k - 1)->frame();
                KFTrackMaterialView* n = m_mainTrackMaterialArray.at(k);
                const QRectF g = n->frame();
                n->setFrame(QRectF(p.right(), g.y(), g.width(), g.height()));
            }
        }
    }
}

void KFTrackContent::videoSpeedMouseUp(double, int64_t indexValue)
{
    KFTrackMaterialView* last = nullptr;
    for (KFTrackMaterialView* v : allMaterialViews()) {
        const KFTrackMaterialModelPtr m = v->materialModel();
        if (!m || m->indexValue() != indexValue)
            continue;
        v->updateSceneTimeline(m, m_seekTime);
        v->removeAllPictures();
        v->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
        refreshMaxSeekTime(v->frame().right());
        refreshContentFrame(m_maxSeekTime * m_secondWidth);
        last = v;
    }
    if (!last)
        return;
    // The main-track clips from the changed one on start where the lengths in
    // seconds before them put them, as every packing of the track sums them,
    // not where the points the drag laid them out in say: a start read back
    // from points on the half microsecond rounds the other way from the next
    // packing (a delete, an undo).
    const auto& track = m_mainTrackMaterialArray;
    const auto changed = std::find_if(track.cbegin(), track.cend(), [indexValue](KFTrackMaterialView* v) {
        return v->materialModel() && v->materialModel()->indexValue() == indexValue;
    });
    if (changed != track.cend()) {
        const qsizetype first = changed - track.cbegin();
        packMainTrackFrom(first, (*changed)->materialModel()->mediaOriginTime());
        for (qsizetype i = first; i < track.size(); ++i)
            if (const KFTrackMaterialModelPtr m = track.at(i)->materialModel())
                track.at(i)->updateSceneTimeline(m, m_seekTime);
    }
    resetMaxSeekTime();
    refreshContentFrame(m_maxSeekTime * m_secondWidth);
}

void KFTrackContent::redrawPicturesAtIndex(int64_t indexValue)
{
    for (KFTrackMaterialView* v : allMaterialViews()) {
        if (!v->materialModel() || v->materialModel()->indexValue() != indexValue)
            continue;
        v->removeAllPictures();
        v->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
    }
}
