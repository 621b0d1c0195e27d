/*
 * Swaps a button's picture and shows an explanation label as the pointer comes and goes. event()
 * turns enter, leave and hide into mouseEntered() and mouseExited(), which record the state,
 * choose the image, handle the label and then tell the delegate. Painting uses m_image alone, so a
 * new default or selected image shows only after updateImage().
 */
#include "YZButton.h"

#include "KFFont.h"
#include "KFImageNamed.h"
#include "KFLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

YZButton::YZButton(QWidget* parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, true);
    QPushButton::setFont(kf::systemFont(13));
}

void YZButton::setImage(const QImage& img)
{
    m_image = img;
    // The size hint follows the image, so the layout has to be told as well as the painter.
    updateGeometry();
    update();
}

void YZButton::updateImage()
{
    // Without a selected image the default stays up under the pointer; with neither, the current
    // image is kept.
    if (m_mouseIn && !m_selectedImage.isNull())
        setImage(m_selectedImage);
    else if (!m_defaultImage.isNull())
        setImage(m_defaultImage);
}

void YZButton::changeImage(const QString& defaultName, const QString& moveName)
{
    m_defaultImage = kf::imageNamed(defaultName);
    m_selectedImage = kf::imageNamed(moveName);
    updateImage();
}

void YZButton::setCustomEnabel(bool on)
{
    m_customEnabel = on;
    m_alpha = on ? 1.0 : 0.4;
    update();
}

KFLabel* YZButton::warningLabel()
{
    if (!m_warningLabel) {
        // Made without a parent, as the button may not be in a window yet;
        // warningLabelHiddenOrShow() hands it to the window later.
        auto* l = new KFLabel;
        l->setEditable(false);
        l->setSelectable(false);
        l->setBezeled(false);
        l->setBordered(false);
        l->setDrawsBackground(false);
        l->setAlignment(Qt::AlignHCenter);
        l->setFont(kf::systemFont(12));
        l->setTextColor(QColor(223, 223, 223));
        l->setLayerBorderWidth(1);
        l->setLayerBorderColor(QColor(143, 143, 143));
        l->setLayerBackgroundColor(QColor(53, 53, 53));
        // Keeps the label from catching mouse events meant for what lies beneath it.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->hide();
        m_warningLabel = l;
        // The label is never a child of the button, so it has to be removed along with it. If the
        // window deletes it first, the QPointer turns null and the next call makes a new one.
        connect(this, &QObject::destroyed, l, &QObject::deleteLater);
    }
    return m_warningLabel;
}

QSizeF YZButton::measureSinglelineStringSize(const QString& text, int fontSize)
{
    if (text.isNull())
        return {0, 0};
    const QFontMetricsF fm(kf::systemFont(fontSize));
    return {fm.horizontalAdvance(text), qMin(20.0, fm.height())};
}

void YZButton::warningLabelHiddenOrShow(YZButton*, const QString& text, bool hide)
{
    KFLabel* label = warningLabel();
    QWidget* win = window();
    // mapTo() needs an ancestor, so a button that is its own window uses 0, 0.
    const QPoint origin = (win && win != this) ? mapTo(win, QPoint(0, 0)) : QPoint(0, 0);
    // The width gets 15 extra and is rounded up: text 40.2 wide gives a label 56 wide.
    const QSizeF size = measureSinglelineStringSize(text, 12);
    // 25 points below the button's lower-left origin, 20 high: 5 under its bottom edge.
    label->setGeometry(origin.x(), origin.y() + height() + 5, qCeil(size.width() + 15), 20);
    if (text.isEmpty() || !win || win == this)
        return;
    label->setStringValue(text);
    if (hide) {
        label->hide();
    } else {
        // Done on first use and again if the button has moved to another window. setParent() hides
        // the widget, so show() has to follow it.
        if (label->parentWidget() != win) {
            label->setParent(win);
        }
        label->raise();
        label->show();
    }
}

void YZButton::mouseEntered()
{
    // Set before updateImage(), which reads it to choose the picture.
    m_mouseIn = true;
    updateImage();
    warningLabelHiddenOrShow(this, m_explain, false);
    if (mDelegate)
        mDelegate->buttonMouseEnter(this);
}

void YZButton::mouseExited()
{
    m_mouseIn = false;
    updateImage();
    warningLabelHiddenOrShow(this, m_explain, true);
    if (mDelegate)
        mDelegate->buttonMouseExited(this);
}

bool YZButton::event(QEvent* e)
{
    // An enter in an inactive window is ignored, but a leave after a counted enter is always
    // handled, so the label and the hover image cannot outlast the pointer when the window loses
    // activation.
    if (e->type() == QEvent::Enter && window()->isActiveWindow())
        mouseEntered();
    else if (e->type() == QEvent::Leave && (window()->isActiveWindow() || m_mouseIn))
        mouseExited();
    // Hidden under the pointer (its tile hid it as the pointer left the tile): no leave
    // follows, so the explanation, which lives in the window, must go now.
    else if (e->type() == QEvent::Hide && m_mouseIn)
        mouseExited();
    return QPushButton::event(e);
}

QSize YZButton::sizeHint() const
{
    // Falls back to the default image so that a layout gets the right size before updateImage()
    // has run.
    const QSizeF is = kf::imagePointSize(m_image.isNull() ? m_defaultImage : m_image);
    if (!is.isEmpty())
        return QSize(qCeil(is.width()), qCeil(is.height()));
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 12, fm.height() + 6};
}

void YZButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(m_alpha);
    const QRectF b = rect();
    paintLayerBackground(p, b);
    QSizeF is = kf::imagePointSize(m_image);
    if (!is.isEmpty()) {
        // Shrinks to fit and never enlarges: a 60 x 30 image in a 30 x 30 button is drawn 30 x 15,
        // starting 7.5 down.
        const double s = qMin(1.0, qMin(b.width() / is.width(), b.height() / is.height()));
        is *= s;
        const QRectF ir(b.left() + (b.width() - is.width()) / 2.0, b.top() + (b.height() - is.height()) / 2.0,
                        is.width(), is.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(ir, m_image);
    } else if (!text().isEmpty()) {
        p.setFont(font());
        p.setPen(QColor(223, 223, 223));
        p.drawText(b, Qt::AlignCenter, text());
    }
    paintLayerBorder(p, b);
}

void YZMouseDownButton::mouseReleaseEvent(QMouseEvent* e)
{
    // The base class emits clicked() in here, so slots still see mouseIn() as true and may call
    // changeImage(); the default image is put back afterwards. Such a slot must not delete the
    // button directly, because its members are used after the call.
    YZButton::mouseReleaseEvent(e);
    setMouseIn(false);
    updateImage();
}
