/*
 * Checks time texts and packed colour conversions with tables of edge values. Times arrive as
 * microseconds or as seconds in floating point and must round, carry and clamp alike in both
 * forms. Colours come in two byte orders, red in the high byte or red in the low byte, and the
 * round trip through the second form must lose nothing. The extreme inputs matter as much as the
 * ordinary ones, because rounding or negating them can overflow.
 */
#include "ColorUtils.h"
#include "KFTime.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kf;

// Every hundredths text of the editor (playhead, totals, ruler, export length)
// comes from these two, rounded to the nearest hundredth: a time a microsecond
// under a frame's, or one whose seconds are not exact in binary, reads as the
// frame's.
TEST(KFTime, HundredthsRoundToTheNearest)
{
    struct Case { int64_t us; const char* out; };
    // Half a hundredth is 5000 microseconds. 26194999 falls one short of the half and stays at
    // 26.19, while 26195000 goes up to 26.20. Negative times read as zero, and hours go past two
    // digits without wrapping.
    const Case cases[] = {
        {29720000, "00:00:29.72"}, {36800000, "00:00:36.80"}, {50800000, "00:00:50.80"},
        {50799999, "00:00:50.80"}, {50280001, "00:00:50.28"}, {26199999, "00:00:26.20"},
        // Just under and at half a hundredth.
        {26194999, "00:00:26.19"}, {26195000, "00:00:26.20"}, {9999, "00:00:00.01"}, {4999, "00:00:00.00"},
        // A carry through seconds, minutes and hours.
        {59995000, "00:01:00.00"}, {3599999999, "01:00:00.00"},
        {3725500000, "01:02:05.50"}, {0, "00:00:00.00"}, {-3, "00:00:00.00"},
        {int64_t(100) * 3600 * 1000000 + 61250000, "100:01:01.25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KFTime::hundredthsText(c.us), c.out) << c.us;
    // Adding half a hundredth to this value before dividing would overflow int64_t, so the top of
    // the range has a check of its own.
    EXPECT_FALSE(KFTime::hundredthsText(std::numeric_limits<int64_t>::max()).isEmpty());
}

TEST(KFTime, SecondsWithHundredths)
{
    struct Case { double in; const char* out; };
    // float(50.8) is slightly below 50.8 and must still read 50.80; cutting off instead of
    // rounding would give 50.79. 1520 / 30.0 is frame 1520 at 30 frames a second, 50.666..., which
    // reads 50.67. NaN and negative input read as zero.
    const Case cases[] = {
        {29.72, "00:00:29.72"}, {36.8, "00:00:36.80"}, {50.8, "00:00:50.80"}, {0.29, "00:00:00.29"},
        {26.2, "00:00:26.20"}, {float(50.8), "00:00:50.80"}, {50.799999, "00:00:50.80"}, {59.99, "00:00:59.99"},
        {59.994999, "00:00:59.99"}, {59.995, "00:01:00.00"}, {1520 / 30.0, "00:00:50.67"},
        {3725.5, "01:02:05.50"}, {59, "00:00:59.00"}, {1.25, "00:00:01.25"},
        {0, "00:00:00.00"}, {360000, "100:00:00.00"},
        {-3, "00:00:00.00"}, {std::numeric_limits<double>::quiet_NaN(), "00:00:00.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KFTime::getMMSSFromSS(c.in), c.out) << c.in;
    // Infinity does not fit an integer, so it is held to the largest microsecond count and prints
    // the same text.
    EXPECT_EQ(KFTime::getMMSSFromSS(std::numeric_limits<double>::infinity()),
              KFTime::hundredthsText(std::numeric_limits<int64_t>::max()));
}

TEST(KFTime, MicrosecondsAsHoursMinutesSeconds)
{
    struct Case { int64_t in; const char* out; };
    // Rounds to whole seconds with halves going up: 3725.5 s becomes 3726 s, or 01:02:06. For a
    // negative time the size is rounded and the sign put in front, so -1.5 s reads -00:00:02.
    const Case cases[] = {
        {3725500000LL, "01:02:06"}, {3725499999LL, "01:02:05"}, {360000000000LL, "100:00:00"}, {0, "00:00:00"},
        {499999, "00:00:00"}, {999999, "00:00:01"}, {59999999, "00:01:00"}, {60000000, "00:01:00"},
        {36800000, "00:00:37"}, {-1500000, "-00:00:02"},
        // Beyond 2^31 seconds the hours keep counting.
        {int64_t(3000000000LL) * 1000000, "833333:20:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KFTime::formatTime(c.in), c.out) << c.in;
    // The smallest int64_t has no positive counterpart, so a plain negation would overflow.
    EXPECT_FALSE(KFTime::formatTime(std::numeric_limits<int64_t>::min()).isEmpty());
}

TEST(ColorUtils, PackedRgbForms)
{
    const QColor c = colorWithRGB(0xC4C5CC);
    EXPECT_FLOAT_EQ(c.redF(), 196 / 255.0f);
    EXPECT_FLOAT_EQ(c.greenF(), 197 / 255.0f);
    EXPECT_FLOAT_EQ(c.blueF(), 204 / 255.0f);
    EXPECT_FLOAT_EQ(c.alphaF(), 1.0f);
    EXPECT_EQ(colorWithRGB(0xFFC4C5CC), c);  // the top byte is ignored

    const QColor half = colorWithRGB(0x102030, 0.5);
    EXPECT_EQ(half.red(), 0x10);
    EXPECT_EQ(half.green(), 0x20);
    EXPECT_EQ(half.blue(), 0x30);
    // QColor keeps its channels as 16-bit integers, so 0.5 comes back only approximately.
    EXPECT_NEAR(half.alphaF(), 0.5, 1e-4);

    // Here the top byte is the alpha: 0x80 is 128 of 255. colorWithRGB drops that same byte.
    const QColor argb = colorWithRGBA(0x80FF0000);
    EXPECT_FLOAT_EQ(argb.redF(), 1.0f);
    EXPECT_FLOAT_EQ(argb.greenF(), 0.0f);
    EXPECT_FLOAT_EQ(argb.blueF(), 0.0f);
    EXPECT_FLOAT_EQ(argb.alphaF(), 128 / 255.0f);
}

TEST(ColorUtils, DecimalBlueGreenRed)
{
    // Red sits in the lowest byte, so 255 is red and 16711680, which is 0xFF0000, is blue. A zero
    // top byte still gives an opaque colour.
    EXPECT_EQ(colorWithDecimalBGRValue(255), QColor(255, 0, 0));
    EXPECT_EQ(colorWithDecimalBGRValue(16711680), QColor(0, 0, 255));
    EXPECT_EQ(colorWithDecimalBGRValue(0), QColor(0, 0, 0));
    const QColor withAlpha = colorWithDecimalBGRValue(0x80000000ULL | 0x0000FF);
    EXPECT_EQ(withAlpha.red(), 255);
    EXPECT_EQ(withAlpha.alpha(), 128);

    EXPECT_EQ(hexBGRStringValue(QColor(0x12, 0x34, 0x56)), "563412");
    EXPECT_EQ(decimalBGRIntValue(QColor(0x12, 0x34, 0x56)), 0x563412);
    EXPECT_EQ(hexBGRStringValue(QColor::fromRgbF(1.0f, 0.0f, 0.0f)), "0000ff");
    EXPECT_EQ(hexBGRStringValue(QColor()), "");
    // An invalid colour and black both give 0; only the hex text, empty for an invalid colour,
    // tells them apart.
    EXPECT_EQ(decimalBGRIntValue(QColor()), 0);
    // Alpha is never stored; other colour models are converted first.
    EXPECT_EQ(decimalBGRIntValue(QColor(255, 0, 0, 10)), 255);
    EXPECT_EQ(decimalBGRIntValue(QColor::fromHsv(240, 255, 255)), 0xFF0000);

    // Every 8-bit colour survives a trip through the file form.
    for (uint32_t v : {0u, 1u, 0x7F7F7Fu, 0x123456u, 0xFFFFFFu, 0xC4C5CCu})
        EXPECT_EQ(uint64_t(decimalBGRIntValue(colorWithDecimalBGRValue(v))), v);

    EXPECT_EQ(colorWithHexBGRString("0000ff"), QColor(255, 0, 0));
    // Eight digits are read as alpha, blue, green, red: 80, ff, 00, 00.
    EXPECT_EQ(colorWithHexBGRString("80ff0000"), QColor(0, 0, 255, 128));
    // Wrong lengths, letters outside hex, and a sign. "+10000" has six characters and common
    // number parsers accept it, so checking the length alone would let it through.
    for (const char* bad : {"", "fff", "0000f", "0000fff", "zz00ff", "+10000"})
        EXPECT_FALSE(colorWithHexBGRString(bad).isValid()) << bad;
}
