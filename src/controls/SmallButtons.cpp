/*
 * Paints and drives a few small clickable widgets. KFToolButton, BaseButton and BackButton draw
 * their content through one shared helper, and their setters store a value and ask for a repaint,
 * so what shows is decided in paintEvent(). BackButton turns a drag into reports: the press stores
 * an origin, and later moves are measured against it and sent to the delegate, so a press has to
 * come first.
 */
#include "SmallButtons.h"

#include "KFFont.h"
#include "KFImageNamed.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

static void drawImageAndTitle(QPainter& p, const QRectF& b, const QImage& img, const QString& title,
                              const QFont& font, const QColor& color)
{
    QSizeF is = kf::imagePointSize(img);
    if (!is.isEmpty()) {
        // The factor is capped at 1, so an image shrinks to fit but is never enlarged. A 40 x 20
        // image in a 20 x 20 box gets 0.5 and is drawn 20 x 10, with 5 free above and below. The
        // title is a fallback, used when the image has no size.
        const double s = qMin(1.0, qMin(b.width() / is.width(), b.height() / is.height()));
        is *= s;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(b.left() + (b.width() - is.width()) / 2, b.top() + (b.height() - is.height()) / 2,
                           is.width(), is.height()),
                    img);
    } else if (!title.isEmpty()) {
        p.setFont(font);
        p.setPen(color);
        p.drawText(b, Qt::AlignCenter, title);
    }
}

KFToolButton::KFToolButton(QWidget* parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    QPushButton::setFont(kf::systemFont(13));
}

void KFToolButton::setCustomEnabel(bool on)
{
    m_customEnabel = on;
    // Dims the look and leaves Qt's own enabled state alone, so clicks still arrive; code that
    // reacts to them has to ask customEnabel().
    m_alpha = on ? 1.0 : 0.4;
    update();
}

void KFToolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(m_alpha);
    paintLayerBackground(p, rect());
    drawImageAndTitle(p, rect(), m_image, text(), font(), QColor(223, 223, 223));
    paintLayerBorder(p, rect());
}

BaseButton::BaseButton(QWidget* parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setWantsLayer(true);
    setAttribute(Qt::WA_Hover, true);
    QPushButton::setFont(kf::systemFont(13));
}

bool BaseButton::event(QEvent* e)
{
    // Entering counts only in the active window. Leaving also counts when m_mouseIn is set,
    // because the window may have lost activation while the button was blue, and it would
    // otherwise stay blue.
    if (e->type() == QEvent::Enter && window()->isActiveWindow()) {
        m_mouseIn = true;
        setLayerBackgroundColor(QColor(59, 124, 247));
    } else if (e->type() == QEvent::Leave && (window()->isActiveWindow() || m_mouseIn)) {
        m_mouseIn = false;
        setLayerBackgroundColor(Qt::white);
    }
    return QPushButton::event(e);
}

void BaseButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintLayerBackground(p, rect());
    drawImageAndTitle(p, rect(), QImage(), text(), font(), m_mouseIn ? QColor(Qt::white) : QColor(Qt::black));
    paintLayerBorder(p, rect());
}

void CLImageView::mousePressEvent(QMouseEvent* e)
{
    if (action)
        action(this);
    // Accepting keeps the press from travelling on to the parent widget.
    e->accept();
}

BackButton::BackButton(QWidget* parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
}

QString BackButton::stringFromPoint(const QPointF& p)
{
    // Seventeen significant digits let a double be read back exactly, while whole values stay
    // short: 15 and -10 give "{15, -10}".
    return QStringLiteral("{%1, %2}").arg(QString::number(p.x(), 'g', 17), QString::number(p.y(), 'g', 17));
}

QPointF BackButton::toParentUp(const QPointF& local) const
{
    QWidget* parent = parentWidget();
    if (!parent)
        return local;
    // Works in the parent's coordinates so that a button moved during its own drag does not shift
    // the measurement. The vertical axis is turned to grow upwards: in a parent 100 high, y 30
    // becomes 70.
    const QPointF inParent = mapToParent(local);
    return {inParent.x(), parent->height() - inParent.y()};
}

void BackButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawImageAndTitle(p, rect(), QImage(), text(), font(), Qt::black);
    if (m_backgroundColor.isValid())
        p.fillRect(rect(), m_backgroundColor);
}

void BackButton::mousePressEvent(QMouseEvent* e)
{
    m_origin = toParentUp(e->position());
    e->accept(); // not handed on: a click sends nothing
}

void BackButton::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const QPointF now = toParentUp(e->position());
    // Distance since the press, not since the last move, as m_origin stays put here. From (10, 70)
    // to (25, 60) the report holds "{15, -10}".
    const QPointF d(qAbs(now.x()) - qAbs(m_origin.x()), qAbs(now.y()) - qAbs(m_origin.y()));
    if (backButtonDelegate)
        backButtonDelegate->goBackParams({{QStringLiteral("buttonposition"), stringFromPoint(d)},
                                          {QStringLiteral("buttonKey"), m_tag}});
    e->accept();
}

void BackButton::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
}
