#pragma once
// Image helpers over QImage: crop by fractions, a plain copy,
// saving, JPEG compression, resizing (stretched, cut to fill, scaled to fill),
// side-by-side joining; and a vector path turned into a closed QPainterPath.
// An image without pixels gives a null image / empty data.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

// Fractions of the image measured from its left and top edges (0, 0, 1, 1 = all).
struct CROP_RECT {
    float left = 0, top = 0, right = 1, bottom = 1;
};

namespace ImageCrop {

// Cuts x = left*W, y = top*H (from the top row), (right-left)*W by (bottom-top)*H,
// W and H the pixel size; the part outside the picture is dropped (all outside:
// a 0 x 0 image).
QImage cropImageWithRect(const QImage& image, const CROP_RECT& rect);

// A plain copy of the picture's pixels (a null image when it has none).
QImage getCGImageRefFromNSImage(const QImage& image);

// Writes folder/fileName atomically: JPEG at full quality when the extension is
// exactly "jpg", PNG otherwise. False when it could not be written.
bool saveImage(const QImage& image, const QString& fileName, const QString& folder);

// JPEG with the given compression factor (0..1, 1 = best); empty for no picture.
QByteArray compressedImageDataWithImg(const QImage& image, double rate);
// The factor compressImgData uses: aimKB * 1000 / byte count (not limited).
double compressionFactorFor(qint64 byteCount, qint64 aimKB);
// Re-encodes image data as JPEG with compressionFactorFor(); empty for no data.
QByteArray compressImgData(const QByteArray& data, qint64 aimKB);

// Stretched to exactly the size.
QImage resizeImage(const QImage& image, const QSizeF& size);
// Fills the size without distortion by cutting a centred part of the source.
QImage resizeImage1(const QImage& image, const QSizeF& size);
// Fills the size without distortion by scaling the whole source and cutting the overflow.
QImage resizeImage2(const QImage& image, const QSizeF& size);
// Side by side, left to right; height the tallest; each one's lower edge on the
// result's lower edge.
QImage jointedImageWithImages(const QList<QImage>& images);

} // namespace ImageCrop

// A vector path as a list of elements; quartzPath() turns it into a QPainterPath,
// closing the last open subpath.
struct KFBezierPath {
    enum class Kind { MoveTo, LineTo, CurveTo, ClosePath };
    struct Element {
        Kind kind;
        QPointF points[3]; // MoveTo/LineTo: [0]; CurveTo: control 1, control 2, end
    };
    QList<Element> elements;

    void moveTo(const QPointF& p) { elements.append({Kind::MoveTo, {p, {}, {}}}); }
    void lineTo(const QPointF& p) { elements.append({Kind::LineTo, {p, {}, {}}}); }

    // Empty (std::nullopt) for a path without elements.
    std::optional<QPainterPath> quartzPath() const;
};
