#include "KFVideoMainView.h"


#include <QPainter>

void KFVideoToolView::setAspectRationString(const QString& text)
{
    m_aspectRationString = text;
    update();
}

void KFVideoToolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(33, 30, 30));
    if (!m_aspectRationString.isEmpty()) {
        p.setPen(QColor(15, 127, 255));
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        p.drawText(rect().adjusted(0, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter,
                   m_aspectRationString);
    }
}

KFVideoMainView::KFVideoMainView(QWidget* parent)
    : QWidget(parent)
    , m_contentView(new KFVideoContentView(this))
    , m_toolView(new KFVideoToolView(this))
{
}

void KFVideoMainView::resizeEvent(QResizeEvent*)
{
    const int h = std::max(0, height() - kToolHeight);
    m_contentView->setGeometry(0, 0, width(), h);
    m_toolView->setGeometry(0, h, width(), height() - h);
}
