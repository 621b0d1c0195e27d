#pragma once
// DES in CBC mode with PKCS#7 padding, Base64 text outside.
//
// DES is a weak cipher; this exists for compatibility with texts made by
// older tools and must not be used to protect anything. Nothing in the editor
// calls it at present.
//
// The initialisation vector is read from the user setting "DESCoderIV" (its
// first 8 UTF-8 bytes); when the setting is absent or shorter than 8 bytes the
// built-in default is used.

#include <QByteArray>
#include <QString>

class DESCoder {
public:
    // UTF-8 of `plainText` enciphered with the first 8 UTF-8 bytes of `key`,
    // as padded standard Base64. A null QString when the key is shorter than
    // 8 bytes or the cipher fails.
    static QString encryptUseDES(const QString& plainText, const QString& key);
    // The reverse. A null QString for a short key, text that is not Base64,
    // a wrong length or padding (e.g. a wrong key), or a result that is not UTF-8.
    static QString decryptUseDES(const QString& cipherText, const QString& key);

    // Bytes up to the first zero byte, two lower-case hex digits each; "" for null.
    static QString parseByte2HexString(const char* bytes);
    static QString parseByteArray2HexString(const char* bytes);

    // The name of the setting that holds the initialisation vector.
    static QString ivSettingKey();
    // The built-in initialisation vector used when the setting is absent.
    static QByteArray defaultInitialisationVector();
    // The 8 bytes in use now.
    static QByteArray initialisationVector();
};
