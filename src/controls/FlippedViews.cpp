/*
 * Implements the small shared views and a controller that builds its view on demand. KFView paints
 * only its layer, the mask view consumes mouse events, and WHScrollView moves its content widget
 * directly, with the widget's position as the only scroll state.
 */
#include "FlippedViews.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

KFView::KFView(QWidget* parent)
    : QWidget(parent)
{
}

void KFView::paintEvent(QPaintEvent*)
{
    if (!wantsLayer())
        return;
    QPainter p(this);
    paintLayerBackground(p, rect());
    paintLayerBorder(p, rect());
}

KFEventMaskView::KFEventMaskView(QWidget* parent)
    : KFView(parent)
{
    setAttribute(Qt::WA_NoMousePropagation);
}

void KFEventMaskView::mousePressEvent(QMouseEvent* e) { e->accept(); }
void KFEventMaskView::mouseMoveEvent(QMouseEvent* e) { e->accept(); }
void KFEventMaskView::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void KFEventMaskView::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }

UndraggedImageView::UndraggedImageView(QWidget* parent)
    : KFImageView(parent)
{
    setAcceptDrops(false);
}

void UndraggedImageView::setEditable(bool on)
{
    KFImageView::setEditable(on);
    // Must follow the base call, so that drops end up closed whatever that call sets.
    setAcceptDrops(false);
}

WHScrollView::WHScrollView(QWidget* parent)
    : QScrollArea(parent)
{
}

void WHScrollView::scrollContentTo(const QPoint& p)
{
    if (QWidget* w = widget())
        w->move(-p);
}

QPoint WHScrollView::contentOffset() const
{
    return widget() ? -widget()->pos() : QPoint();
}

void WHScrollView::wheelEvent(QWheelEvent* e)
{
    QWidget* w = widget();
    if (!w) {
        e->ignore();
        return;
    }
    // The content moves; the scroll bars stay where they are.
    QPoint off = contentOffset() - e->angleDelta() / 8;
    // One wheel notch of 120 moves 15 pixels. Content 300 high in a viewport of 200 can be offset
    // by 0..100; content smaller than the viewport stays at 0.
    off.setX(qBound(0, off.x(), qMax(0, w->width() - viewport()->width())));
    off.setY(qBound(0, off.y(), qMax(0, w->height() - viewport()->height())));
    scrollContentTo(off);
    e->accept();
}

KFController::KFController(QObject* parent)
    : QObject(parent)
{
}

KFController::~KFController()
{
    // A view with a parent belongs to that parent. The QPointer is null if the view was already
    // destroyed, which prevents a second delete.
    if (m_view && !m_view->parent())
        delete m_view;
}

QWidget* KFController::view()
{
    if (!m_view) {
        // Stored before viewDidLoad(), so an override may call view() without loading again.
        m_view = loadView();
        viewDidLoad();
    }
    return m_view;
}

QWidget* KFController::loadView()
{
    return new KFView;
}
