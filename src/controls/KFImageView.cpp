/*
 * Shows one image placed inside the widget by a scaling mode, between the layer's background and
 * its border. Code sets the image silently through setImage(), while a drop goes through the same
 * method and then emits imageChanged(). Drops are taken only after setEditable(true).
 */
#include "KFImageView.h"

#include "KFImageNamed.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QtMath>

KFImageView::KFImageView(QWidget* parent)
    : QWidget(parent)
{
    setAcceptDrops(false);
}

void KFImageView::setImage(const QImage& img)
{
    m_image = img;
    updateGeometry();
    update();
}

void KFImageView::setEditable(bool on)
{
    m_editable = on;
    setAcceptDrops(on);
}

// Gives the centred target rectangle, empty if image or bounds are empty. In bounds of 100 x 100,
// a 200 x 100 image becomes 100 x 50 at y = 25 in both proportional modes. A 50 x 25 image keeps
// its size with ScaleProportionallyDown but grows to 100 x 50 with ScaleProportionallyUpOrDown.
QRectF KFImageView::imageRectIn(const QRectF& b, const QImage& image, ImageScaling scaling)
{
    QSizeF s = kf::imagePointSize(image);
    if (s.isEmpty() || b.isEmpty())
        return {};
    switch (scaling) {
    case ScaleAxesIndependently:
        return b;
    case ScaleNone:
        // The size is kept, so a larger image overhangs the bounds equally on opposite sides.
        break;
    case ScaleProportionallyDown:
        if (s.width() > b.width() || s.height() > b.height())
            s.scale(b.size(), Qt::KeepAspectRatio);
        break;
    case ScaleProportionallyUpOrDown:
        s.scale(b.size(), Qt::KeepAspectRatio);
        break;
    }
    return QRectF(b.left() + (b.width() - s.width()) / 2.0, b.top() + (b.height() - s.height()) / 2.0, s.width(),
                  s.height());
}

void KFImageView::drawImageIn(QPainter& p, const QRectF& bounds, const QImage& image, ImageScaling scaling)
{
    const QRectF r = imageRectIn(bounds, image, scaling);
    if (r.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(r, image);
    p.restore();
}

QSize KFImageView::sizeHint() const
{
    const QSizeF s = kf::imagePointSize(m_image);
    return s.isEmpty() ? QSize(48, 48) : QSize(qCeil(s.width()), qCeil(s.height()));
}

void KFImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintLayerBackground(p, rect());
    drawImageIn(p, rect(), m_image, m_scaling);
    paintLayerBorder(p, rect());
}

void KFImageView::dragEnterEvent(QDragEnterEvent* e)
{
    if (acceptDrops() && (e->mimeData()->hasImage() || e->mimeData()->hasUrls()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void KFImageView::dropEvent(QDropEvent* e)
{
    if (!acceptDrops())
        return;
    QImage img;
    if (e->mimeData()->hasImage())
        img = qvariant_cast<QImage>(e->mimeData()->imageData());
    else if (e->mimeData()->hasUrls() && !e->mimeData()->urls().isEmpty())
        img = QImage(e->mimeData()->urls().first().toLocalFile());
    // Data that does not decode, or a URL that is not a readable local image, leaves the current
    // picture in place and emits nothing.
    if (img.isNull())
        return;
    setImage(img);
    e->acceptProposedAction();
    emit imageChanged();
}
