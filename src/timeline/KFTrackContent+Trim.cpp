// Trimming clip edges with the pointer. On the main track an edge dragged
// outwards changes the clip and moves the clips after it at once, an edge
// dragged inwards only darkens the part to be cut until the release; the
// clip's start never moves. On the other rows the view follows the pointer
// and at the release the model takes what the drag showed, after which the
// view is laid out from the model. A still stretched past the start of its
// source keeps its in point at 0 and moves its out point out instead, so the
// length it was given is what is saved and read back.
#include "KFMaterialType.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"

#include <QScrollArea>

#include <algorithm>
#include <limits>

namespace {

// Main-track types whose edges stop at the ends of their source.
bool mainLimited(uint64_t type)
{
    return type == KFMaterialTypeVideo || type == KFMaterialTypeSticker;
}

// Other rows: types whose edges stop at the ends of their source.
bool commonLimited(uint64_t type)
{
    return type == KFMaterialTypePIPVideo || type == KFMaterialTypeAudio;
}

std::shared_ptr<KFUndoChangeContentModel> startRecord(KFTrackMaterialView* v, bool main, double origin,
                                                      double left, double right)
{
    auto r = std::make_shared<KFUndoChangeContentModel>();
    r->materialView = v;
    r->isInMainTrack = main;
    r->premierOriginTime = origin;
    r->premierLeftTime = left;
    r->premierRightTime = right;
    return r;
}

void finishRecord(KFUndoChangeContentModel& r, const KFTrackMaterialModel& m)
{
    r.changedOriginTime = m.mediaOriginTime();
    r.changedLeftTime = m.mediaLeftTime();
    r.changedRightTime = m.mediaRightTime();
}

} // namespace

double KFTrackContent::layoutMainTrackAfter(int i, double x)
{
    for (int k = i + 1; k < m_mainTrackMaterialArray.size(); ++k) {
        KFTrackMaterialView* c = m_mainTrackMaterialArray.at(k);
        const QRectF f = c->frame();
        c->setFrame(QRectF(x, f.y(), f.width(), f.height()));
        if (c->materialModel())
            c->materialModel()->setMediaOriginTime(x / m_secondWidth);
        x += f.width();
    }
    return x;
}

void KFTrackContent::packTrimmedMainTrack(const KFTrackMaterialModel& trimmed)
{
    if (trimmed.mediaLeftTime() == m_pressLeftTime && trimmed.mediaRightTime() == m_pressRightTime)
        return;  // back as the press found it: so is the track
    // The drag laid the clips after the trimmed one out in points; their starts
    // are summed again from the clips' lengths in seconds, as every packing of
    // the track sums them (an undone delete packs it too). Read back from the
    // points, a start a slowed clip's length puts on the half microsecond
    // rounds the other way from the microsecond its cut is kept in.
    m_isMainTrackViewChanged = true;
    resetMainTrackMaterialView();
    updateLength();
}

void KFTrackContent::redrawMainTrackPictures()
{
    for (KFTrackMaterialView* c : std::as_const(m_mainTrackMaterialArray))
        c->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
}

// ---- main track ------------------------------------------------------------------------------------

void KFTrackContent::mainTrackLeftDragged(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v || !v->materialModel())
        return;
    setViewportCursor(Qt::ArrowCursor);
    const KFTrackMaterialModelPtr m = v->materialModel();
    const double s = m->playSpeed();
    const double sw = m_secondWidth;
    const QRectF o = m_originFrame;
    const double px = p.x() + m_scrollOffsetX;
    double dx = px - m_originLocation.x();
    QWidget* mask = draggedMaskView();
    if (dx > 0) {
        mask->setGeometry(kftl::displayRect(QRectF(o.x(), o.y(), std::min(o.width() - 2, px - o.x()), o.height())));
        mask->show();
        mask->raise();
        dx = 0;  // the clip keeps its place until the release
    } else {
        mask->hide();
    }
    if (dx < 0 && mainLimited(m->materialType()))
        dx = std::min(0.0, std::max(dx, o.width() - (m_pressRightTime / s) * sw));
    if (dx == 0) {
        // Back where it was (the exact values, not re-computed ones).
        v->setFrame(o);
        m->setCutPoints(m_pressLeftTime, m_pressRightTime);
        m->setMediaOriginTime(o.x() / sw);
        layoutMainTrackAfter(m_currentDragIndex, o.right());
        return;
    }
    const double w = o.width() - dx;
    v->setFrame(QRectF(o.x(), o.y(), w, o.height()));
    m->setCutPoints(m_pressRightTime - s * w / sw, m_pressRightTime);
    m->setMediaOriginTime(o.x() / sw);
    layoutMainTrackAfter(m_currentDragIndex, o.x() + w);
}

void KFTrackContent::mainTrackLeftUp(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v || !v->materialModel())
        return;
    const KFTrackMaterialModelPtr m = v->materialModel();
    const double s = m->playSpeed();
    const double sw = m_secondWidth;
    const QRectF o = m_originFrame;
    const double dx = p.x() + m_scrollOffsetX - m_originLocation.x();
    auto record = startRecord(v, true, o.x() / sw, m_pressLeftTime, m_pressRightTime);
    if (dx > 0) {
        // At least 4 pt remain (a narrower clip keeps its width): an edge
        // drawn in past that would leave a clip of no length.
        const double keep = std::min(o.width(), 4.0);
        const double d = std::min(dx, o.width() - keep);
        const double w = std::max(keep, std::min(o.width() - d, o.width() - 4));
        v->setFrame(QRectF(o.x(), o.y(), w, o.height()));
        m->setMediaOriginTime(o.x() / sw);
        m->setCutPoints(m_pressRightTime - s * w / sw, m_pressRightTime);
        layoutMainTrackAfter(m_currentDragIndex, o.x() + w);
    }
    packTrimmedMainTrack(*m);
    redrawMainTrackPictures();
    finishRecord(*record, *m);
    registerMainTrackChange(record);
}

void KFTrackContent::mainTrackRightDragged(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v || !v->materialModel())
        return;
    setViewportCursor(Qt::ArrowCursor);
    const KFTrackMaterialModelPtr m = v->materialModel();
    const double s = m->playSpeed();
    const double sw = m_secondWidth;
    const QRectF o = m_originFrame;
    const double px = p.x() + m_scrollOffsetX;
    const double dx = px - m_originLocation.x();
    QWidget* mask = draggedMaskView();
    double d = 0;
    if (dx < 0) {
        const double x = std::max(px, o.x() + 2);
        mask->setGeometry(kftl::displayRect(
            QRectF(x, o.y(), std::min(o.width() - 2, o.right() - px), o.height())));
        mask->show();
        mask->raise();
    } else {
        mask->hide();
        d = dx;
        if (mainLimited(m->materialType()))
            d = std::max(0.0, std::min(d, (m->mediaTotalTime() - m->mediaLeftTime()) / s * sw - o.width()));
    }
    if (d == 0) {
        v->setFrame(o);
        m->setMediaRightTime(m_pressRightTime);
    } else {
        const double w = o.width() + d;
        v->setFrame(QRectF(o.x(), o.y(), w, o.height()));
        m->setMediaRightTime(m->mediaLeftTime() + s * w / sw);
    }
    layoutMainTrackAfter(m_currentDragIndex, o.x() + v->frame().width());
}

void KFTrackContent::mainTrackRightUp(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v || !v->materialModel())
        return;
    const KFTrackMaterialModelPtr m = v->materialModel();
    const double s = m->playSpeed();
    const double sw = m_secondWidth;
    const QRectF o = m_originFrame;
    const double px = p.x() + m_scrollOffsetX;
    const double dx = px - m_originLocation.x();
    auto record = startRecord(v, true, o.x() / sw, m_pressLeftTime, m_pressRightTime);
    if (dx < 0) {
        const double w = std::max(px - o.x(), 4.0);
        v->setFrame(QRectF(o.x(), o.y(), w, o.height()));
        m->setMediaRightTime(m->mediaLeftTime() + s * w / sw);
        layoutMainTrackAfter(m_currentDragIndex, o.x() + w);
    }
    packTrimmedMainTrack(*m);
    v->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
    finishRecord(*record, *m);
    registerMainTrackChange(record);
}

// ---- other rows --------------------------------------------------------------------------------------

double KFTrackContent::commonLeftExtent(double px) const
{
    const KFTrackMaterialView* v = m_currentDragView;
    const QRectF o = m_originFrame;
    const double dx = px - m_originLocation.x();
    if (dx == 0 || !v || !v->materialModel())
        return 0;  // a press without movement changes nothing
    const KFTrackMaterialModelPtr m = v->materialModel();
    // At least 4 pt remain (a narrower clip is not trimmed in, and its edge is
    // not pushed out either); an edge in view does not leave the visible area.
    const double in = std::max(o.width() - 4, 0.0);
    double out = std::min(m_scrollOffsetX - o.x(), 0.0);
    out = std::max(out, -o.x());  // the clip starts at 0 or later
    if (commonLimited(m->materialType()))
        out = std::max(out, -(m->mediaLeftTime() / m->playSpeed()) * m_secondWidth);
    return std::clamp(dx, std::min(out, 0.0), in);
}

double KFTrackContent::commonRightExtent(double px) const
{
    const KFTrackMaterialView* v = m_currentDragView;
    const QRectF o = m_originFrame;
    const double dx = px - m_originLocation.x();
    if (dx == 0 || !v || !v->materialModel())
        return 0;
    const KFTrackMaterialModelPtr m = v->materialModel();
    // At least 4 pt remain, as at the left edge.
    const double in = std::min(4 - o.width(), 0.0);
    double out = std::numeric_limits<double>::infinity();
    if (commonLimited(m->materialType()) && m->mediaTotalTime() > 0)
        out = std::max(0.0, m->mediaTotalTime() - m->mediaRightTime()) / m->playSpeed() * m_secondWidth;
    return std::clamp(dx, in, std::max(out, 0.0));
}

void KFTrackContent::commonTrackLeftDragged(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v)
        return;
    const QRectF o = m_originFrame;
    const double d = commonLeftExtent(p.x() + m_scrollOffsetX);
    v->setFrame(QRectF(o.x() + d, o.y(), o.width() - d, o.height()));
}

void KFTrackContent::commonTrackRightDragged(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v)
        return;
    const QRectF o = m_originFrame;
    const double d = commonRightExtent(p.x() + m_scrollOffsetX);
    v->setFrame(QRectF(o.x(), o.y(), std::max(4.0, o.width() + d), o.height()));
}

void KFTrackContent::commonTrackLeftUp(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v || !v->materialModel())
        return;
    const KFTrackMaterialModelPtr m = v->materialModel();
    const QRectF o = m_originFrame;
    const double sw = m_secondWidth;
    const double d = commonLeftExtent(p.x() + m_scrollOffsetX);
    auto record = startRecord(v, false, m->mediaOriginTime(), m->mediaLeftTime(), m->mediaRightTime());
    if (d != 0) {
        m->setMediaOriginTime((o.x() + d) / sw);
        m->setCutPoints(m->mediaRightTime() - (o.width() - d) * m->playSpeed() / sw, m->mediaRightTime());
    }
    v->frameFromModel();
    finishRecord(*record, *m);
    registerChangeContent(record);
}

void KFTrackContent::commonTrackRightUp(const QPointF& p)
{
    KFTrackMaterialView* v = m_currentDragView;
    if (!v || !v->materialModel())
        return;
    const KFTrackMaterialModelPtr m = v->materialModel();
    const QRectF o = m_originFrame;
    const double d = commonRightExtent(p.x() + m_scrollOffsetX);
    auto record = startRecord(v, false, m->mediaOriginTime(), m->mediaLeftTime(), m->mediaRightTime());
    if (d != 0)
        m->setMediaRightTime(m->mediaLeftTime() + (o.width() + d) * m->playSpeed() / m_secondWidth);
    v->frameFromModel();
    finishRecord(*record, *m);
    registerChangeContent(record);
}
