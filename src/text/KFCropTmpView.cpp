#include "KFCropTmpView.h"

#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

QYTextFiledCenter::QYTextFiledCenter(QWidget* parent)
    : QLabel(parent)
{
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAttribute(Qt::WA_TranslucentBackground);
}

void QYTextFiledCenter::setTextColor(const QColor& c)
{
    m_textColor = c;
    update();
}

void QYTextFiledCenter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_context = p.device();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    p.setPen(m_textColor);
    // Default alignment and wrapping: from the top left, broken at words.
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
}

KFCropTmpView::KFCropTmpView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor KFCropTmpView::backgroundColor() const
{
    QMutexLocker lock(&m_colorLock);
    return m_backgroundColor;
}

void KFCropTmpView::setBackgroundColor(const QColor& c)
{
    QMutexLocker lock(&m_colorLock);
    m_backgroundColor = c;
}

void KFCropTmpView::setFrameRect(const QRectF& r)
{
    m_frame = r;
    if (parentWidget())
        applyFrame(parentWidget()->height());
}

void KFCropTmpView::applyFrame(double ownerHeight)
{
    // y grows upward in the owner: the frame's top edge is at y + height.
    const double w = std::max(0.0, m_frame.width()), h = std::max(0.0, m_frame.height());
    const double top = ownerHeight - (m_frame.y() + h);
    setGeometry(QRect(int(std::lround(m_frame.x())), int(std::lround(top)), int(std::lround(w)), int(std::lround(h))));
}

void KFCropTmpView::paintEvent(QPaintEvent* e)
{
    const QColor c = backgroundColor();
    if (!c.isValid())
        return;
    // The colour replaces the view's own layer, which lies over whatever is
    // behind it: a clear colour leaves the owner's pixels showing.
    QPainter p(this);
    p.fillRect(e->rect(), c);
}
