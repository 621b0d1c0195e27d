#include "KFVideoMainView.h"

#include "KFProjectManager.h"
#include "VEMediaManager.h"
#include "VEVirualVideo.h"

#include <QPainter>

#include <cmath>

QRect KFVideoContentView::videoRect() const
{
    double ratio = KFProjectManager::sharedManager().aspectRationValue();
    if (!(ratio > 0) || !std::isfinite(ratio))
        ratio = 16.0 / 9.0;
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return {};
    int vw = w, vh = int(std::lround(w / ratio));
    if (vh > h) {
        vh = h;
        vw = int(std::lround(h * ratio));
    }
    return QRect((w - vw) / 2, (h - vh) / 2, vw, vh);
}

void KFVideoContentView::createTrackVirualVideo()
{
    ++m_trackPreviewBuilds;
    VEVirualVideo& composition = VEMediaManager::shareVirualVideo();
    QRect r = videoRect();
    if (r.isEmpty())
        r = QRect(0, 0, 640, 360);
    double ratio = KFProjectManager::sharedManager().aspectRationValue();
    if (!(ratio > 0))
        ratio = double(r.width()) / r.height();
    // The engine renders at the view's size when the preview is made and
    // scales its picture on later resizes.
    QWidget* view = composition.createPreviewWithDisplayRatio(ratio, QSizeF(r.size()));
    if (!view)
        return;
    if (view->parentWidget() != this)
        view->setParent(this);
    m_trackVideoView = view;
    view->setGeometry(videoRect());
    view->show();
}

void KFVideoContentView::resizeEvent(QResizeEvent*)
{
    if (m_trackVideoView)
        m_trackVideoView->setGeometry(videoRect());
}

void KFVideoContentView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0));
}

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
