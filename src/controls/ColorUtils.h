#pragma once
// Colours from and to packed integers.

#include <QColor>
#include <QString>

#include <cstdint>

namespace kf {

// 0xRRGGBB, opaque; bits 24..31 are ignored.
QColor colorWithRGB(uint32_t rgb);
// 0xRRGGBB with the given alpha (0..1).
QColor colorWithRGB(uint32_t rgb, double alpha);
// 0xAARRGGBB: the alpha byte is the highest.
QColor colorWithRGBA(uint32_t argb);

// Decimal blue-green-red values of the project file: blue*65536 + green*256 + red.
// Red = value & 0xFF, green = (value >> 8) & 0xFF, blue = (value >> 16) & 0xFF;
// alpha 1 below 2^24, otherwise ((value >> 24) & 0xFF) / 255.
QColor colorWithDecimalBGRValue(uint64_t value);
// The colour as blue*65536 + green*256 + red (alpha never stored); 0 for an invalid colour.
int64_t decimalBGRIntValue(const QColor& color);
// Six lower-case hex digits, blue first; "" for an invalid colour.
// Each component c in 0..1 becomes floor(c * 255.99998474121094).
QString hexBGRStringValue(const QColor& color);
// Six hex digits (blue, green, red; alpha 1) or eight (alpha, blue, green, red);
// an invalid QColor for any other text.
QColor colorWithHexBGRString(const QString& text);

} // namespace kf
