// Zoom segments on a clip: a press makes one current and frontmost, a drag
// moves its body or one of its edges inside the clip, and the release writes
// the new times to its model and the engine and pushes a change record.
#include "KFEditViewManager.h"
#include "KFProjectModel.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"

#include <algorithm>
#include <cmath>

void KFTrackContent::mouseClickedOnZoomView(const QPointF& p, KFTrackMaterialView* v, int index)
{
    if (!v)
        return;
    resetTrackStatues();
    KFTrackZoomView* z = v->bringZoomViewToFront(index);
    if (!z)
        return;
    // The segment the press took: the media's own model at the view's place
    // (the views and the models stand in the same order).
    const KFTrackMaterialModelPtr item = v->materialModel();
    VEZoomModelPtr model = z->zoomModel();
    if (item && item->media() && index >= 0 && index < item->media()->zoomModelArray().size())
        model = item->media()->zoomModelArray().at(index);
    m_isClickedOnMaterial = true;
    m_isClickedOnZoomView = true;
    m_currentDragView = v;
    m_currentZoomView = z;
    m_currentZoomModel = model;

    const QRectF f = z->frame();
    const double q = std::min(0.5 * f.width(), 15.0);
    m_originZoomFrame = f;
    m_originZoomLocation = QPointF(p.x() + m_scrollOffsetX, p.y() + m_scrollOffsetY) - v->frame().topLeft();
    const double x = m_originZoomLocation.x();
    if (f.x() < x && x <= f.x() + q) {
        m_isZoomViewLeft = true;
        setViewportCursor(Qt::SizeHorCursor);
    }
    if (f.right() - q <= x && x < f.right()) {
        m_isZoomViewRight = true;
        setViewportCursor(Qt::SizeHorCursor);
    }
    if (KFEditViewManager::sharedManager().editViewShowType() != 0 && item && model)
        setSeekTime(item->mediaOriginTime() + model->startTime());
    if (m_delegate)
        m_delegate->trackContentClickedOnZoomView(this, v);
}

void KFTrackContent::zoomAddToTrackVideo(const VEMediaPtr& media)
{
    if (!media)
        return;
    const int64_t i = media->selectedZoom();
    const auto& zooms = media->zoomModelArray();
    if (i < 0 || i >= zooms.size())
        return;
    const VEZoomModelPtr& m = zooms.at(int(i));
    if (!m || !media->hMedia())
        return;
    const int64_t start = KFPVE::secondsToSignedMicros(m->startTime());
    const int64_t duration = KFPVE::secondsToSignedMicros(m->durationTime());
    if (!m->hZoom())
        m->setHZoom(rdVEMediaAddZoom(media->hMedia(), start, duration, m->rtZoom()));
    else
        rdVEMediaUpdateZoom(media->hMedia(), m->hZoom(), start, duration, m->rtZoom());
}

KFTrackZoomView* KFTrackContent::pickedZoomView()
{
    if (!m_currentZoomView && m_currentZoomModel && m_currentDragView) {
        const int64_t i = m_currentDragView->zoomSelectedIndex();
        const QList<KFTrackZoomView*>& views = m_currentDragView->zoomViewArray();
        if (i >= 0 && i < views.size())
            m_currentZoomView = views.at(i);
    }
    return m_currentZoomView;
}

void KFTrackContent::zoomViewMouseDragged(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    KFTrackZoomView* z = pickedZoomView();
    if (!v || !z)
        return;
    const QRectF o = m_originZoomFrame;
    const double dx = p.x() + m_scrollOffsetX - v->frame().x() - m_originZoomLocation.x();
    const double w = v->frame().width();
    const double x = std::min(w - o.width() - 2, std::max(o.x() + dx, 2.0));
    z->setFrame(QRectF(x, o.y(), o.width(), o.height()));
}

void KFTrackContent::zoomViewLeftDragged(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    KFTrackZoomView* z = pickedZoomView();
    if (!v || !z)
        return;
    const QRectF o = m_originZoomFrame;
    const double dx = p.x() + m_scrollOffsetX - v->frame().x() - m_originZoomLocation.x();
    const double d = std::max(std::min(o.width() - 4, dx), 2 - o.x());
    z->setFrame(QRectF(o.x() + d, o.y(), o.width() - d, o.height()));
}

void KFTrackContent::zoomViewRightDragged(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    KFTrackZoomView* z = pickedZoomView();
    if (!v || !z)
        return;
    const QRectF o = m_originZoomFrame;
    const double dx = p.x() + m_scrollOffsetX - v->frame().x() - m_originZoomLocation.x();
    const double w = std::max(4.0, o.width() + std::min(v->frame().width() - o.width() - o.x() - 2, dx));
    z->setFrame(QRectF(o.x(), o.y(), w, o.height()));
}

void KFTrackContent::zoomViewMouseUp()
{
    KFTrackMaterialView* v = m_currentDragView;
    KFTrackZoomView* z = pickedZoomView();
    if (!v || !z || !m_currentZoomModel)
        return;
    z->customUpdateTrackingAreas();
    // A press without movement leaves the segment, and the undo and redo
    // stacks, as they were.
    if (z->frame() == m_originZoomFrame)
        return;
    const double sw = m_secondWidth;
    const VEZoomModelPtr m = m_currentZoomModel;
    auto record = std::make_shared<KFUndoChangeZoomModel>();
    record->materialView = v;
    record->zoomView = z;
    // The times the segment had, not those of its drawn frame (kept 2 points
    // inside a clip's ends): undo gives back exactly what was there.
    record->originZoomModel = m->copy();
    m->setStartTime(z->frame().x() / sw);
    m->setDurationTime(z->frame().width() / sw);
    v->updateZoomTimeline(m);
    record->changedZoomModel = m->copy();
    registerChangeZoom(record);
}

void KFTrackContent::registerChangeZoom(const std::shared_ptr<KFUndoChangeZoomModel>& r)
{
    if (r && r->materialView && r->zoomView)
        r->zoomIndex = r->materialView->zoomViewArray().indexOf(r->zoomView.data());
    registerUndoWithModel(r);
}
