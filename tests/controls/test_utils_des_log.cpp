/*
 * Checks DESCoder's text encryption by round trip, by known cipher text and by failing input, then
 * the log text that the kf functions build from maps and lists. The encryption tests share one
 * piece of state: the initialisation vector setting in UserDefaults::standard(), which DESCoder
 * consults when it encrypts. The known cipher text holds only while that setting is absent, so the
 * test that changes it also removes it.
 */
#include "DESCoder.h"
#include "LogDescription.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

TEST(DESCoder, RoundTripsTextOfEveryPaddingLength)
{
    const QString key = "k3y-0f-8";
    for (const QString& plain : {QString(""), QString("a"), QString("1234567"), QString("12345678"),
                                 QString::fromUtf8("中文与 emoji \xF0\x9F\x98\x80 mixed"),
                                 QString(1000, 'z')}) {
        const QString cipher = DESCoder::encryptUseDES(plain, key);
        ASSERT_FALSE(cipher.isNull());
        // Output is whole blocks: a full block of padding when the input fills blocks exactly.
        const QByteArray raw = QByteArray::fromBase64(cipher.toLatin1());
        // 7 bytes give (7 / 8 + 1) * 8 = 8, 8 bytes give 16, and 1000 bytes give 1008. The length
        // is taken in UTF-8 bytes, since the Chinese text and the emoji take more bytes than
        // characters.
        EXPECT_EQ(raw.size(), (plain.toUtf8().size() / 8 + 1) * 8);
        EXPECT_EQ(DESCoder::decryptUseDES(cipher, key), plain);
    }
}

TEST(DESCoder, KnownCipherTextAndUsesOnlyEightKeyBytes)
{
    // DES-CBC, key "12345678", IV "QuillMap", PKCS#7 over "hello" (checked with openssl enc -des-cbc).
    EXPECT_EQ(DESCoder::encryptUseDES("hello", "12345678"), "RpxHUhAWoI4=");
    EXPECT_EQ(DESCoder::encryptUseDES("hello", "12345678 and more"), "RpxHUhAWoI4=");
    EXPECT_EQ(DESCoder::defaultInitialisationVector(), "QuillMap");
}

TEST(DESCoder, FailuresGiveNull)
{
    const QString good = DESCoder::encryptUseDES("secret text", "12345678");
    EXPECT_TRUE(DESCoder::encryptUseDES("x", "short").isNull());
    EXPECT_TRUE(DESCoder::decryptUseDES(good, "short").isNull());
    EXPECT_TRUE(DESCoder::decryptUseDES("not base64 !!", "12345678").isNull());
    EXPECT_TRUE(DESCoder::decryptUseDES("", "12345678").isNull());
    EXPECT_TRUE(DESCoder::decryptUseDES("YWJj", "12345678").isNull());  // 3 bytes: not whole blocks
    // A wrong key almost always breaks the padding; it must never give the plain text.
    EXPECT_NE(DESCoder::decryptUseDES(good, "87654321"), "secret text");
}

TEST(DESCoder, InitialisationVectorComesFromTheSetting)
{
    // Taken under the default vector, as the baseline for both later comparisons.
    const QString before = DESCoder::encryptUseDES("hello", "12345678");
    UserDefaults::standard().setString(DESCoder::ivSettingKey(), "OtherIV!");
    EXPECT_EQ(DESCoder::initialisationVector(), "OtherIV!");
    const QString after = DESCoder::encryptUseDES("hello", "12345678");
    EXPECT_NE(after, before);
    EXPECT_EQ(DESCoder::decryptUseDES(after, "12345678"), "hello");
    UserDefaults::standard().setString(DESCoder::ivSettingKey(), "short");  // unusable: default
    EXPECT_EQ(DESCoder::initialisationVector(), "QuillMap");
    // The setting outlives this test, so leaving it in place would change the cipher text other
    // tests in the process expect.
    UserDefaults::standard().removeObjectForKey(DESCoder::ivSettingKey());
    EXPECT_EQ(DESCoder::encryptUseDES("hello", "12345678"), before);
}

TEST(DESCoder, ByteHexText)
{
    EXPECT_EQ(DESCoder::parseByte2HexString(nullptr), "");
    EXPECT_EQ(DESCoder::parseByte2HexString(""), "");
    EXPECT_EQ(DESCoder::parseByte2HexString("\x01\x0a\xff"), "010aff");
    // The text ends at the first zero byte, so only "ab" is converted: 61 and 62.
    EXPECT_EQ(DESCoder::parseByteArray2HexString("ab\0cd"), "6162");
}

TEST(LogDescription, MapsAndListsPrintUnescaped)
{
    EXPECT_EQ(kf::dictionaryDescription({{"k", "v"}}), "{\n\tk = v\n}");
    EXPECT_EQ(kf::arrayDescription({1, QString::fromUtf8("中文")}),
              QString::fromUtf8("[\n\t1,\n\t中文\n]"));
    const QVariantMap nested{{"a", QVariantList{"x", "y"}}, {"b", QVariantMap{{"c", 2}}}};
    // The level counts tabs for the closing brace, and entries get one more. At level 1 the keys
    // have two tabs, the list's items three, and the last brace one. The opening brace is never
    // indented, as it follows other text on its line.
    EXPECT_EQ(kf::dictionaryDescription(nested, 1),
              "{\n\t\ta = [\n\t\t\tx,\n\t\t\ty\n\t\t],\n\t\tb = {\n\t\t\tc = 2\n\t\t}\n\t}");
    EXPECT_EQ(kf::dictionaryDescription({}), "{\n}");
    EXPECT_EQ(kf::arrayDescription({QVariant()}), "[\n\t<null>\n]");
}
