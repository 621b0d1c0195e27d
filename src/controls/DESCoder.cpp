/*
 * Turns text into Base64 of its DES-CBC ciphertext and back. Encryption runs from UTF-8 through
 * padding and cipher to Base64, and decryption undoes these steps in reverse, checking each one.
 * Both fetch the initialisation vector anew on every call, so a text decrypts properly only if the
 * setting gives the same 8 bytes as when it was encrypted. Failure is a null QString.
 */
#include "DESCoder.h"

#include "UserDefaults.h"

#include <QStringDecoder>

#include <nettle/base64.h>
#include <nettle/cbc.h>
#include <nettle/des.h>

#include <cstring>

namespace {

// Length counts UTF-8 bytes, not characters: three Chinese characters of three bytes each are
// enough. Bytes after the eighth have no effect.
bool keyBytes(const QString& key, uint8_t out[DES_KEY_SIZE])
{
    const QByteArray k = key.toUtf8();
    if (k.size() < DES_KEY_SIZE)
        return false;
    std::memcpy(out, k.constData(), DES_KEY_SIZE);
    return true;
}

QByteArray toBase64(const QByteArray& data)
{
    // The size includes '=' padding: 8 bytes become 12 characters. The raw encoder writes no
    // terminating zero.
    QByteArray out(BASE64_ENCODE_RAW_LENGTH(data.size()), '\0');
    base64_encode_raw(out.data(), size_t(data.size()),
                      reinterpret_cast<const uint8_t*>(data.constData()));
    return out;
}

bool fromBase64(const QByteArray& text, QByteArray* out)
{
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    QByteArray buf(BASE64_DECODE_LENGTH(text.size()) + 1, '\0');
    // `len` comes back as the number of bytes written, and the oversized buffer is cut to it
    // below.
    size_t len = size_t(buf.size());
    if (!base64_decode_update(&ctx, &len, reinterpret_cast<uint8_t*>(buf.data()),
                              size_t(text.size()), text.constData()))
        return false;
    // Catches text that stops partway through a Base64 group. On any failure `*out` is left
    // untouched.
    if (!base64_decode_final(&ctx))
        return false;
    buf.truncate(qsizetype(len));
    *out = buf;
    return true;
}

} // namespace

QString DESCoder::ivSettingKey()
{
    return QStringLiteral("DESCoderIV");
}

QByteArray DESCoder::defaultInitialisationVector()
{
    return QByteArrayLiteral("QuillMap");
}

QByteArray DESCoder::initialisationVector()
{
    const QByteArray stored = UserDefaults::standard().stringForKey(ivSettingKey()).toUtf8();
    // A shorter setting is ignored as a whole, not filled up.
    if (stored.size() >= DES_BLOCK_SIZE)
        return stored.left(DES_BLOCK_SIZE);
    return defaultInitialisationVector();
}

QString DESCoder::encryptUseDES(const QString& plainText, const QString& key)
{
    uint8_t k[DES_KEY_SIZE];
    if (!keyBytes(key, k))
        return {};
    des_ctx ctx;
    des_set_key(&ctx, k);  // a weak key is reported but still usable, as elsewhere

    QByteArray data = plainText.toUtf8();
    // Text already on a block boundary gets a full extra block, so decryption always finds padding
    // to remove: 13 bytes get 3 and become 16, 16 bytes get 8 and become 24.
    const int pad = DES_BLOCK_SIZE - int(data.size() % DES_BLOCK_SIZE);  // 1..8
    data.append(pad, char(pad));

    // Must be a private copy, because cbc_encrypt() overwrites the vector with the last cipher
    // block.
    QByteArray iv = initialisationVector();
    QByteArray out(data.size(), '\0');
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_encrypt), DES_BLOCK_SIZE,
                reinterpret_cast<uint8_t*>(iv.data()), size_t(data.size()),
                reinterpret_cast<uint8_t*>(out.data()),
                reinterpret_cast<const uint8_t*>(data.constData()));
    return QString::fromLatin1(toBase64(out));
}

QString DESCoder::decryptUseDES(const QString& cipherText, const QString& key)
{
    uint8_t k[DES_KEY_SIZE];
    if (!keyBytes(key, k))
        return {};
    QByteArray data;
    if (!fromBase64(cipherText.toLatin1(), &data))
        return {};
    // CBC needs whole blocks, and reading the last byte further down needs at least one.
    if (data.isEmpty() || data.size() % DES_BLOCK_SIZE != 0)
        return {};
    des_ctx ctx;
    des_set_key(&ctx, k);

    QByteArray iv = initialisationVector();
    QByteArray plain(data.size(), '\0');
    cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(des_decrypt), DES_BLOCK_SIZE,
                reinterpret_cast<uint8_t*>(iv.data()), size_t(data.size()),
                reinterpret_cast<uint8_t*>(plain.data()),
                reinterpret_cast<const uint8_t*>(data.constData()));

    // The cast matters where char is signed: a byte of 0x80 or more would otherwise turn negative.
    const int pad = uint8_t(plain.back());
    if (pad < 1 || pad > DES_BLOCK_SIZE)
        return {};
    for (qsizetype i = plain.size() - pad; i < plain.size(); ++i) {
        if (uint8_t(plain[i]) != pad)
            return {};
    }
    plain.chop(pad);

    // Stateless makes a UTF-8 sequence cut off at the end count as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(plain);
    if (decoder.hasError())
        return {};
    // An encrypted empty text must not look like a failure, so callers should test isNull(), not
    // isEmpty().
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}

QString DESCoder::parseByte2HexString(const char* bytes)
{
    if (!bytes)
        return QStringLiteral("");
    const size_t n = std::strlen(bytes);
    return QString::fromLatin1(QByteArray(bytes, qsizetype(n)).toHex());
}

QString DESCoder::parseByteArray2HexString(const char* bytes)
{
    return parseByte2HexString(bytes);
}
