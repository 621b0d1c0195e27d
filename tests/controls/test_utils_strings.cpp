/*
 * Pins down the string helpers with literal input and exact expected output: digests, UTF-8
 * conversion, escaping, ranges, text measuring, date texts and random text. The tests share no
 * state and may run in any order. A recurring theme is the difference between null and empty: a
 * null QByteArray or QString reports that there is no result, while an empty one is a real answer.
 * Callers branch on that difference, so a change that merges the two shows up here.
 */
#include "StringUtils.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace kf;

TEST(StringUtils, Md5Digests)
{
    EXPECT_EQ(MD5ForLower32Bate("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MD5ForUpper32Bate("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // The 16-character digest is the middle of the 32-character one, characters 8 to 23: 90015098
    // and 28e17f72 are cut from the two ends.
    EXPECT_EQ(MD5ForLower16Bate("abc"), "3cd24fb0d6963f7d");
    EXPECT_EQ(MD5ForUpper16Bate("abc"), "3CD24FB0D6963F7D");
    EXPECT_EQ(MD5ForLower32Bate(""), "d41d8cd98f00b204e9800998ecf8427e");
    // Over the UTF-8 bytes, stopping at the first zero.
    EXPECT_EQ(MD5ForLower32Bate(QString::fromUtf8("中")), "aed1dfbc31703955e64806b799b67645");
    EXPECT_EQ(MD5ForLower32Bate(QString("abc") + QChar(0) + "def"), MD5ForLower32Bate("abc"));
}

TEST(StringUtils, CharValueIsUtf8OrNullForLoneSurrogates)
{
    const QByteArray path = charValue(QString::fromUtf8("/视频/clip 1.mp4"));
    EXPECT_EQ(path, QByteArray("/\xe8\xa7\x86\xe9\xa2\x91/clip 1.mp4"));
    // size() leaves out the terminator, so this reads the byte just past the text, where a C
    // function given the path would stop.
    EXPECT_EQ(path.constData()[path.size()], '\0');

    const QByteArray empty = charValue("");
    EXPECT_FALSE(empty.isNull());
    EXPECT_STREQ(cString(empty), "");

    const QString emoji = QString::fromUtf8("a\xF0\x9F\x98\x80");  // a valid surrogate pair
    EXPECT_EQ(charValue(emoji), QByteArray("a\xF0\x9F\x98\x80"));
    // A high half alone, a low half between letters and a high half after a letter. One unpaired
    // unit makes the whole result null, even with good characters around it.
    for (const QString& bad : {QString(QChar(0xD83D)), QString("x") + QChar(0xDE00) + "y",
                               QString("x") + QChar(0xD83D)}) {
        const QByteArray v = charValue(bad);
        EXPECT_TRUE(v.isNull());
        EXPECT_EQ(cString(v), nullptr);
    }
}

TEST(StringUtils, UnicodeStringEscapesIdeographsAndLineFeeds)
{
    const QString in = QString("a") + QChar(0x4E2D) + "\nb";
    const QString out = unicodeString(in);
    EXPECT_EQ(out, "a\\u4e2d\\r\\nb");
    // 1 for "a", 6 for the escaped ideograph, 4 for the line feed spelled as
    // backslash-r-backslash-n, and 1 for "b".
    EXPECT_EQ(out.size(), 12);
    struct Case { QString in, out; };
    // Both ends of the block are exclusive: 0x4E01 to 0x9FFE are escaped, 0x4E00 and 0x9FFF are
    // not. A lone carriage return also passes through unchanged.
    const Case cases[] = {
        {QString(QChar(0x4E00)), QString(QChar(0x4E00))},  // first unit of the block is kept
        {QString(QChar(0x4E01)), "\\u4e01"},
        {QString(QChar(0x9FFE)), "\\u9ffe"},
        {QString(QChar(0x9FFF)), QString(QChar(0x9FFF))},
        {"plain ascii, no line feed", "plain ascii, no line feed"},
        {"\r", "\r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8ToUnicode(c.in), c.out) << c.in.toStdString();
}

TEST(StringUtils, RangesAndSubstrings)
{
    // Start and length are tested separately: the start must be below the size and the length must
    // not exceed it. {2, 3} passes with 2 < 3 and 3 <= 3, although it ends at 5.
    EXPECT_FALSE(isValidRange("abc", {3, 0}));
    EXPECT_TRUE(isValidRange("abc", {2, 3}));  // runs past the end, still valid
    EXPECT_FALSE(isValidRange("abc", {0, 4}));
    EXPECT_FALSE(isValidRange("abc", kNotFoundRange));

    EXPECT_TRUE(contains("hello", "ell"));
    EXPECT_FALSE(contains("hello", "xyz"));
    EXPECT_FALSE(contains("hello", ""));

    EXPECT_EQ(rangeBetween("xabyycdzabwcd", "ab", "cd"), (TextRange{3, 2}));
    // The search starts at 7, finds "ab" at 8 and "cd" at 11, and answers 10, counted from the
    // start of the whole text and not from the given range.
    EXPECT_EQ(rangeBetween("xabyycdzabwcd", "ab", "cd", {7, 6}), (TextRange{10, 1}));
    EXPECT_EQ(rangeBetween("no match here", "ab", "cd"), kNotFoundRange);
    EXPECT_EQ(rangeBetween("abc", "(", "c"), kNotFoundRange);  // not a valid pattern
    EXPECT_EQ(rangeBetween("abc", "a", "c", {2, 5}), kNotFoundRange);  // outside the text
    // Start and end are patterns: "a.b" is not escaped.
    EXPECT_EQ(rangeBetween("aXb123c", "a.b", "c"), (TextRange{3, 3}));

    // The cut is made at the first "=", so later ones stay in the result.
    EXPECT_EQ(subStringFromString("a=b=c", "="), "b=c");
    EXPECT_TRUE(subStringFromString("abc", "x").isNull());
    // A match at the very end leaves nothing after it, which is empty but not null; null is kept
    // for "not found".
    EXPECT_FALSE(subStringFromString("abc", "c").isNull());
    EXPECT_TRUE(subStringFromString("abc", "c").isEmpty());
}

TEST(StringUtils, TextSizeFitsTheBox)
{
    EXPECT_EQ(textStringSize(QString(), 12), QSizeF(0, 0));
    const QSizeF one = textStringSize("Hi", 12);
    EXPECT_GT(one.width(), 0);
    EXPECT_GT(one.height(), 0);
    EXPECT_LE(one.height(), 20);
    // The measuring box is 100 wide and 20 high, so a long text reports at most that much.
    const QSizeF longText = textStringSize(QString(200, 'w'), 12);
    EXPECT_LE(longText.width(), 100);
    EXPECT_LE(longText.height(), 20);
    // A line taller than the box still counts once.
    EXPECT_GT(textStringSize("Hi", 40).height(), 20);
}

TEST(StringUtils, DateTexts)
{
    // Local time goes in and local time comes out, so the expected texts do not depend on the
    // machine's time zone.
    const QDateTime t = QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59), Qt::LocalTime);
    EXPECT_EQ(dateStringValue(t), "20240131_235959");
    EXPECT_EQ(hhssStringValue(t), "23:59");
    EXPECT_EQ(hhssStringValue(QDateTime(QDate(2024, 1, 1), QTime(7, 5), Qt::LocalTime)), "07:05");
}

TEST(HTCFStringUtil, StringTestsUuidAndRandomText)
{
    EXPECT_TRUE(HTCFStringUtil::stringIsNull(QString("")));
    EXPECT_TRUE(HTCFStringUtil::stringIsNull(QString()));
    EXPECT_TRUE(HTCFStringUtil::stringIsNull(QVariant()));
    EXPECT_TRUE(HTCFStringUtil::stringIsNull(QVariant::fromValue(nullptr)));
    EXPECT_TRUE(HTCFStringUtil::stringIsNull(QVariant(42)));  // not a string
    EXPECT_FALSE(HTCFStringUtil::stringIsNull(QString(" ")));
    EXPECT_FALSE(HTCFStringUtil::stringIsNull(QVariant(QString(" "))));
    EXPECT_TRUE(HTCFStringUtil::stringIsAllWhiteSpace(QString(" \n")));
    EXPECT_TRUE(HTCFStringUtil::stringIsAllWhiteSpace(QVariant(QString("\t \r\n"))));
    EXPECT_FALSE(HTCFStringUtil::stringIsAllWhiteSpace(QString(" x ")));

    const QString uuid = HTCFStringUtil::stringWithUUID();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(uuid).hasMatch()) << uuid.toStdString();
    EXPECT_NE(uuid, HTCFStringUtil::stringWithUUID());

    EXPECT_EQ(HTCFStringUtil::randomStringWithLength(0), "");
    EXPECT_EQ(HTCFStringUtil::randomStringWithLength(-5), "");
    const QString r = HTCFStringUtil::randomStringWithLength(500);
    EXPECT_EQ(r.size(), 500);
    EXPECT_TRUE(QRegularExpression("^[a-zA-Z]+$").match(r).hasMatch());
    // With 500 letters drawn evenly from both cases, a missing case is practically impossible, so
    // this does not fail by chance.
    EXPECT_TRUE(r.contains(QRegularExpression("[a-z]")) && r.contains(QRegularExpression("[A-Z]")));

    // "Arial" or nothing, never another family.
    const auto font = HTCFStringUtil::returnFont(13);
    // Arial may not be installed on the test machine; then there is no font to check.
    if (font) {
        EXPECT_EQ(font->family(), "Arial");
    }
}
