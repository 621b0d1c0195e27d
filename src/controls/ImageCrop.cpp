/*
 * Crops, scales, joins and encodes images, and converts a list of path elements to a QPainterPath.
 * The scaling functions draw onto a transparent canvas() and differ in how they treat the aspect
 * ratio. compressImgData() decodes, derives a quality from the size ratio and passes it to
 * compressedImageDataWithImg(). Null input gives a null or empty result, or false when saving.
 */
#include "ImageCrop.h"
#include "AtomicFile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtMath>

namespace ImageCrop {

QImage cropImageWithRect(const QImage& image, const CROP_RECT& r)
{
    if (image.isNull())
        return {};
    const double W = image.width(), H = image.height();
    // The rectangle is given as fractions of the image size, measured from the top left.
    const QRectF want(double(r.left) * W, double(r.top) * H, double(r.right - r.left) * W,
                      double(r.bottom - r.top) * H);
    // Rounds outwards, so partly covered pixels are kept: on a width of 101, fractions 0.25 to 0.5
    // cover 25.25 to 50.5 and give columns 25 to 50. The intersection drops what lies outside the
    // image.
    const QRect cut = want.toAlignedRect().intersected(image.rect());
    if (cut.isEmpty() || want.width() <= 0 || want.height() <= 0)
        return QImage(0, 0, QImage::Format_ARGB32);
    QImage out = image.copy(cut);
    // A ratio of 1 makes the result count in plain pixels, whatever the source carried.
    out.setDevicePixelRatio(1.0);
    return out;
}

QImage getCGImageRefFromNSImage(const QImage& image)
{
    if (image.isNull())
        return {};
    QImage copy = image.copy();
    copy.setDevicePixelRatio(1.0);
    return copy;
}

bool saveImage(const QImage& image, const QString& fileName, const QString& folder)
{
    if (image.isNull() || fileName.isEmpty())
        return false;
    const QString path = folder + QLatin1Char('/') + fileName;
    // The comparison is case-sensitive: only "jpg" selects JPEG, any other suffix is written as
    // PNG.
    const bool jpeg = QFileInfo(fileName).suffix() == QLatin1String("jpg");
    AtomicFile::Writer file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, jpeg ? "JPEG" : "PNG");
    if (jpeg)
        writer.setQuality(100);
    // JPEG stores no alpha, so the image is first converted to an opaque format.
    if (!writer.write(jpeg ? image.convertToFormat(QImage::Format_RGB32) : image)) {
        file.cancelWriting();
        return false;
    }
    return AtomicFile::commit(file);
}

QByteArray compressedImageDataWithImg(const QImage& image, double rate)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "JPEG");
    // A rate of 0.456 becomes quality 46; rates outside 0..1 are held at 0 or 100.
    writer.setQuality(qBound(0, qRound(rate * 100.0), 100));
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return {};
    return data;
}

// Counts 1000 bytes to the KB: an aim of 500 for 2,000,000 bytes gives 0.25. compressImgData()
// uses this ratio directly as the JPEG rate, here quality 25, and does not measure the result, so
// the aim is approximate.
double compressionFactorFor(qint64 byteCount, qint64 aimKB)
{
    if (byteCount <= 0)
        return 0.0;
    return double(aimKB) * 1000.0 / double(byteCount);
}

QByteArray compressImgData(const QByteArray& data, qint64 aimKB)
{
    if (data.isEmpty())
        return {};
    const QImage img = QImage::fromData(data);
    if (img.isNull())
        return {};
    // JPEG quality cannot pass 100: a factor above 1 encodes at the best quality.
    return compressedImageDataWithImg(img, compressionFactorFor(data.size(), aimKB));
}

static QImage canvas(const QSizeF& size)
{
    // Sizes are rounded to whole pixels; a side that rounds to 0 or is negative gives a null
    // image, which the callers pass on.
    const QSize s(qMax(0, qRound(size.width())), qMax(0, qRound(size.height())));
    if (s.isEmpty())
        return {};
    QImage img(s, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

QImage resizeImage(const QImage& image, const QSizeF& size)
{
    if (image.isNull())
        return {};
    QImage out = canvas(size);
    if (out.isNull())
        return {};
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretches the whole image over the target, so the aspect ratio changes if the two differ.
    p.drawImage(QRectF(QPointF(0, 0), size), image, QRectF(image.rect()));
    return out;
}

QImage resizeImage1(const QImage& image, const QSizeF& size)
{
    if (image.isNull())
        return {};
    QImage out = canvas(size);
    if (out.isNull())
        return {};
    const double iw = image.width(), ih = image.height();
    const double tw = size.width(), th = size.height();
    // The larger factor makes the image cover the target, and the excess is cut evenly from both
    // sides. For 400 x 200 into 100 x 100, s is 0.5 and the source is the middle 200 x 200,
    // starting at x = 100.
    const double s = qMax(tw / iw, th / ih);
    const QRectF src((iw - tw / s) * 0.5, (ih - th / s) * 0.5, tw / s, th / s);
    QPainter p(&out);
    // Source mode replaces the canvas pixels, alpha included, instead of blending with them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, tw, th), image, src);
    return out;
}

QImage resizeImage2(const QImage& image, const QSizeF& size)
{
    if (image.isNull())
        return {};
    QImage out = canvas(size);
    if (out.isNull())
        return {};
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double iw = image.width(), ih = image.height();
    const double tw = size.width(), th = size.height();
    // An unchanged size is drawn without scaling; the fuzzy comparison allows for rounding in the
    // doubles.
    if (qFuzzyCompare(iw, tw) && qFuzzyCompare(ih, th)) {
        p.drawImage(QPointF(0, 0), image);
        return out;
    }
    const double rx = tw / iw, ry = th / ih, s = qMax(rx, ry);
    // Covers the target like resizeImage1(), but scales the whole image and lets the canvas clip
    // it. For 400 x 200 into 100 x 100 it draws 200 x 100 at x = -50. Rounding up keeps a fraction
    // of a pixel from leaving a gap at the edge.
    const double sw = qCeil(iw * s), sh = qCeil(ih * s);
    double x = 0, y = 0;
    if (rx > ry)
        y = (th - sh) * 0.5;
    else if (ry > rx)
        x = (tw - sw) * 0.5;
    p.drawImage(QRectF(x, y, sw, sh), image, QRectF(image.rect()));
    return out;
}

QImage jointedImageWithImages(const QList<QImage>& images)
{
    int w = 0, h = 0;
    for (const QImage& img : images) {
        // Null images are skipped here and in the drawing loop alike, so the summed width matches
        // what is drawn.
        if (img.isNull())
            continue;
        w += img.width();
        h = qMax(h, img.height());
    }
    if (w <= 0 || h <= 0)
        return {};
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    int x = 0;
    for (const QImage& img : images) {
        if (img.isNull())
            continue;
        // The copy has device pixel ratio 1, so it is drawn at exactly the width and height
        // counted above.
        QImage bmp = getCGImageRefFromNSImage(img);
        // Images stand side by side on a common bottom edge: 30 x 10 and 20 x 40 give a 50 x 40
        // canvas, with the first at (0, 30) and the second at (30, 0).
        p.drawImage(QPoint(x, h - bmp.height()), bmp);
        x += bmp.width();
    }
    return out;
}

} // namespace ImageCrop

std::optional<QPainterPath> KFBezierPath::quartzPath() const
{
    if (elements.isEmpty())
        return std::nullopt;
    QPainterPath path;
    // Tracks whether a line or curve was added since the last close. It starts as true, so a path
    // made only of moves gets no closing segment.
    bool closed = true;
    for (const Element& e : elements) {
        switch (e.kind) {
        case Kind::MoveTo:
            path.moveTo(e.points[0]);
            break;
        case Kind::LineTo:
            path.lineTo(e.points[0]);
            closed = false;
            break;
        case Kind::CurveTo:
            // The first two points are the control points, the third is the end point.
            path.cubicTo(e.points[0], e.points[1], e.points[2]);
            closed = false;
            break;
        case Kind::ClosePath:
            path.closeSubpath();
            closed = true;
            break;
        }
    }
    // A path that ends open is closed here, so its last line or curve is joined back to the start
    // of its subpath.
    if (!closed)
        path.closeSubpath();
    return path;
}
