/*
 * Draws selectable timeline boxes and a trim handle that is dragged sideways. A left press on a
 * transition box lights its border, marks it selected and starts a mouse watch, which undoes both
 * on a press outside; a right press on a selected box offers removal, which is left to the
 * delegate. The handle records where a press began; moves and the release then pass through
 * limitedX before the handle is placed and its delegate told the distance.
 */
#include "KFTrackSpareViews.h"

#include "LocalMouseMonitor.h"
#include "UserDefaults.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

// ---- selectable boxes -----------------------------------------------------------------------------

KFSelectableBorderView::KFSelectableBorderView(QWidget* parent)
    : QWidget(parent)
{
    hiddenBorder();
}

void KFSelectableBorderView::initBorder()
{
    m_borderColor = QColor(252, 237, 212);
    update();
}

void KFSelectableBorderView::hiddenBorder()
{
    m_borderColor = QColor(78, 54, 46);
    update();
}

void KFSelectableBorderView::initMonitor()
{
    // One watch per selection: further presses on a selected box keep the running one.
    if (m_monitor)
        return;
    m_monitor = new LocalMouseMonitor(this, [this](QMouseEvent* e, bool) {
        // Compared in screen coordinates, since the press may have landed on another widget.
        const QRect box(mapToGlobal(QPoint(0, 0)), size());
        if (box.contains(e->globalPosition().toPoint())) {
            initBorder();
            return;
        }
        m_isSelect = false;
        hiddenBorder();
        delete m_monitor;
        m_monitor = nullptr;
    });
}

void KFSelectableBorderView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QPen(m_borderColor, 2));
    // The 2 px pen is centred on its path, so a 1 px inset keeps the whole stroke inside the
    // widget.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

QMenu* BaseTransitionView::makeContextMenu()
{
    auto* menu = new QMenu(this);
    QPointer<BaseTransitionView> self(this);
    // The delegate is looked up when the entry is chosen, not when the menu is built.
    menu->addAction(QStringLiteral("删除"), this, [self] {
        if (self && self->transitionDelegate)
            self->transitionDelegate->removeOfView(self);
    });
    return menu;
}

void BaseTransitionView::mousePressEvent(QMouseEvent* e)
{
    pointDown = e->position();
    if (e->button() == Qt::LeftButton) {
        initBorder();
        m_isSelect = true;
        initMonitor();
    } else if (e->button() == Qt::RightButton && m_isSelect) {
        QMenu* menu = makeContextMenu();
        // popup() returns at once, so the menu lives on the heap and deletes itself on closing;
        // otherwise one would pile up under the box per right press.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPosition().toPoint());
    }
}

// ---- trim handle ---------------------------------------------------------------------------------

BaseCutTrackView::BaseCutTrackView(const QRect& frame, int imageViewType, int imageState, QWidget* parent)
    : QWidget(parent)
    , m_type(imageViewType)
    , m_state(imageState)
{
    setGeometry(frame);
    width = frame.width();
}

double BaseCutTrackView::limitedX(double x) const
{
    const QString kinds = QStringLiteral(".mov,.mp4,.avi,.flv,.mp3,.webm");
    if (trackType.isEmpty() || !kinds.contains(trackType, Qt::CaseInsensitive))
        return x;
    const double step = UserDefaults::standard().doubleForKey(QStringLiteral("rulerStep"), 0.0);
    // Also keeps the division below from a zero step.
    if (!(step > 0))
        return x;
    const double factor = 100.0 / step;
    if (m_type == Left) {
        // With rulerStep 2 the factor is 50; originTime 4 and originMAXX 500 give low = 300. Then
        // x = 305 snaps to 300, 310 stays, and 495 is held at 490.
        const double low = originMAXX - originTime * factor;
        if (x < low + 7)
            return low;
        return std::min(x, originMAXX - 10);
    }
    if (x < originX)
        return originX + 10;
    return std::min(x, originX + originTime * factor);
}

QRect BaseCutTrackView::hitRect() const
{
    // The member `width` hides QWidget::width(), hence the qualified call. A 10 × 60 handle gives
    // QRect(-17, 0, 44, 60).
    const int w = std::max(44, QWidget::width());
    const int h = std::max(44, height());
    return QRect(QWidget::width() / 2 - w / 2, height() / 2 - h / 2, w, h);
}

void BaseCutTrackView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double radius = (r.width() + r.height()) * 0.05;
    QPainterPath body;
    body.addRoundedRect(r, radius, radius);
    // Square the side that meets the clip.
    QPainterPath square;
    square.addRect(m_type == Left ? r.adjusted(r.width() / 2, 0, 0, 0) : r.adjusted(0, 0, -r.width() / 2, 0));
    p.fillPath(body.united(square), m_state == 0 ? QColor(Qt::white) : QColor(255, 67, 93));
    const QRectF grip(r.center().x() - 1, r.center().y() - 8, 2, 16);
    QPainterPath bar;
    bar.addRoundedRect(grip, 1, 1);
    p.fillPath(bar, m_state == 0 ? QColor(39, 38, 44) : QColor(Qt::white));
}

void BaseCutTrackView::mousePressEvent(QMouseEvent* e)
{
    // Kept in the parent's coordinates: the handle moves under the pointer, so its own coordinates
    // shift during the drag.
    m_pressInSuper = mapToParent(e->position());
    m_pressX = x();
    m_moveDistance = 0;
}

void BaseCutTrackView::moveBy(QMouseEvent* e, bool finish)
{
    const double dx = mapToParent(e->position()).x() - m_pressInSuper.x();
    const double nx = limitedX(m_pressX + dx);
    // Measured from the press and after limiting, so delegates get the total distance, not a step
    // to add up.
    m_moveDistance = nx - m_pressX;
    move(int(nx), y());
    if (cutTrackDelegate) {
        if (finish)
            cutTrackDelegate->getFinishViewMoveValue(m_moveDistance, m_type);
        else
            cutTrackDelegate->getCutViewMoveValue(m_moveDistance, m_type);
    }
}

void BaseCutTrackView::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton)
        moveBy(e, false);
}

void BaseCutTrackView::mouseReleaseEvent(QMouseEvent* e)
{
    moveBy(e, true);
}
