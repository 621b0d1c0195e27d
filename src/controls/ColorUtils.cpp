/*
 * Converts between QColor and packed colour numbers or hex text. Reading goes through component(),
 * which turns one byte into a 0..1 float; writing goes through byteOf(), which turns it back.
 * decimalBGRIntValue() parses the text made by hexBGRStringValue(), so both share one byte order
 * and one rounding.
 */
#include "ColorUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kf {

namespace {
float component(uint64_t value, int shift)
{
    return float((value >> shift) & 0xFF) / 255.0f;
}

// Maps 0..1 to 0..255 by flooring: 1.0 gives 255, 0.5 gives 127. A byte n read as n / 255 comes
// back as n. The clamp catches components outside 0..1.
int byteOf(float c)
{
    const double v = std::floor(double(c) * 255.99998474121094);
    return int(std::clamp(v, 0.0, 255.0));
}
} // namespace

QColor colorWithRGB(uint32_t rgb)
{
    return QColor::fromRgbF(component(rgb, 16), component(rgb, 8), component(rgb, 0), 1.0f);
}

QColor colorWithRGB(uint32_t rgb, double alpha)
{
    return QColor::fromRgbF(component(rgb, 16), component(rgb, 8), component(rgb, 0),
                            float(std::clamp(alpha, 0.0, 1.0)));
}

QColor colorWithRGBA(uint32_t argb)
{
    return QColor::fromRgbF(component(argb, 16), component(argb, 8), component(argb, 0),
                            component(argb, 24));
}

QColor colorWithDecimalBGRValue(uint64_t value)
{
    // 255 is therefore opaque red, while 0x010000FF is red with alpha 1/255.
    const float alpha = value < (uint64_t(1) << 24) ? 1.0f : component(value, 24);
    return QColor::fromRgbF(component(value, 0), component(value, 8), component(value, 16), alpha);
}

QString hexBGRStringValue(const QColor& color)
{
    if (!color.isValid())
        return QStringLiteral("");
    // Orange (red 255, green 128, blue 0) becomes "0080ff", which decimalBGRIntValue() reads as
    // 33023.
    const QColor rgb = color.toRgb();
    return QStringLiteral("%1%2%3")
        .arg(byteOf(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .arg(byteOf(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(byteOf(rgb.redF()), 2, 16, QLatin1Char('0'));
}

int64_t decimalBGRIntValue(const QColor& color)
{
    const QString hex = hexBGRStringValue(color);
    // Black also yields 0, so a caller cannot tell it from an invalid colour by the result.
    if (hex.isEmpty())
        return 0;
    bool ok = false;
    const qlonglong v = hex.toLongLong(&ok, 16);
    return ok ? v : 0;
}

QColor colorWithHexBGRString(const QString& text)
{
    if (text.size() != 6 && text.size() != 8)
        return {};
    for (const QChar c : text) {
        // Non-ASCII characters are swapped for 'x', which is no hex digit, so they fail too. The
        // check is needed because toInt() alone would accept a sign or spaces, as in "+f".
        if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'x'))
            return {};
    }
    int bytes[4] = {0, 0, 0, 0};
    const int n = int(text.size() / 2);
    for (int i = 0; i < n; ++i) {
        bool ok = false;
        bytes[i] = text.mid(i * 2, 2).toInt(&ok, 16);
        if (!ok)
            return {};
    }
    if (n == 3)
        return QColor::fromRgbF(bytes[2] / 255.0f, bytes[1] / 255.0f, bytes[0] / 255.0f, 1.0f);
    // With eight digits alpha comes first: "800000ff" is red with alpha 128/255.
    return QColor::fromRgbF(bytes[3] / 255.0f, bytes[2] / 255.0f, bytes[1] / 255.0f,
                            bytes[0] / 255.0f);
}

} // namespace kf
