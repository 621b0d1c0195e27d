/*
 * Blinks by toggling the widget's own visibility from a timer that exists only while there is a
 * parent. Construction with a parent and later parent changes both reach movedToSuperview, which
 * replaces the timer and shows the caret.
 */
#include "KFTextCaretView.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

KFTextCaretView::KFTextCaretView(const QRect& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(frame);
    // Parenting done in the base constructor can't reach this class's event() override, so the
    // timer is set up here.
    if (parent)
        movedToSuperview();
}

KFTextCaretView::~KFTextCaretView()
{
    delete m_blinkTimer;
}

void KFTextCaretView::setOff(bool off)
{
    m_off = off;
    // Only shown inside a view: a caret without one would become a window.
    setVisible(!off && parentWidget());
}

void KFTextCaretView::blink()
{
    setOff(!m_off);
}

void KFTextCaretView::delayBlink()
{
    setOff(false);
    if (m_blinkTimer) {
        // The next toggle comes after the hold, then every half second again.
        m_blinkTimer->start(kHoldMs);
    }
}

bool KFTextCaretView::event(QEvent* e)
{
    const bool r = QWidget::event(e);
    if (e->type() == QEvent::ParentChange)
        movedToSuperview();
    return r;
}

void KFTextCaretView::movedToSuperview()
{
    delete m_blinkTimer;
    m_blinkTimer = nullptr;
    if (!parentWidget()) {
        m_off = false;
        return;
    }
    m_blinkTimer = new QTimer(this);
    connect(m_blinkTimer, &QTimer::timeout, this, [this] {
        blink();
        // A hold leaves the interval at 700, so its first timeout restarts at 500: toggles come at
        // 700, 1200, 1700 ms.
        if (m_blinkTimer->interval() != kBlinkIntervalMs)
            m_blinkTimer->start(kBlinkIntervalMs);
    });
    m_blinkTimer->start(kBlinkIntervalMs);
    delayBlink();
}

void KFTextCaretView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 0.5 pen width, keeping the border's stroke inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(QColor(204, 204, 204), 0.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, 1, 1);
}
