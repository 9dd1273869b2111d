/*
 * Returns a channel list text in readable form, either as it came or after base64 decoding, AES
 * decryption, a strict UTF-8 check and unescaping. A failed decryption or check ends the chain
 * with no text. The one thing remembered between calls is the flag that limits the missing-key
 * message to a single log line.
 */
#include "ChannelTextDecryptor.h"

#include "LenientBase64.h"
#include "Log.h"
#include "Settings.h"
#include "TextRules.h"

#include <openssl/evp.h>

#include <atomic>
#include <climits>
#include <memory>

namespace {

constexpr int kKeyLength = 32;
constexpr int kBlockLength = 16;

// The key string's UTF-8 bytes, zero-padded (or cut) to the 32 bytes of an AES-256 key.
QByteArray keyBytes(const QString &key)
{
    QByteArray bytes = key.toUtf8().left(kKeyLength);
    bytes.append(QByteArray(kKeyLength - bytes.size(), '\0'));
    return bytes;
}

} // namespace

std::optional<QString> ChannelTextDecryptor::readable(const QString &text, const QString &marker, bool isEncrypt)
{
    if (!isEncrypt || Text::contains(text, marker))
        return text;
    return decrypt(text);
}

std::optional<QString> ChannelTextDecryptor::decrypt(const QString &text)
{
    const QString key = Settings::value(QStringLiteral("ChannelListKey"));
    // exchange sets the flag and returns its old value in one step, so one caller logs even when
    // several threads arrive together.
    static std::atomic<bool> reported{false};
    if (key.isEmpty() && !reported.exchange(true))
        Log::line(QStringLiteral("the setting ChannelListKey is missing; encrypted channel texts cannot be read"));
    return AES256DecryptWithKey(text, key);
}

std::optional<QString> ChannelTextDecryptor::AES256DecryptWithKey(const QString &text, const QString &key)
{
    const std::optional<QByteArray> plain = aes256CbcDecrypt(LenientBase64::decode(text), keyBytes(key));
    if (!plain)
        return std::nullopt;
    std::optional<QString> decoded = Text::decodeUtf8Strict(*plain);
    if (!decoded)
        return std::nullopt;
    // A text that readable passes through unchanged skips this step and keeps its "&amp;".
    return decoded->replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

std::optional<QByteArray> ChannelTextDecryptor::aes256CbcDecrypt(const QByteArray &cipher, const QByteArray &key32)
{
    // CBC ciphertext comes in whole 16-byte blocks, so 20 bytes are refused here. The upper bound
    // keeps the size plus one block within the int that OpenSSL takes.
    if (cipher.isEmpty() || cipher.size() % kBlockLength != 0 || cipher.size() > INT_MAX - kBlockLength)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        return std::nullopt;
    const unsigned char iv[kBlockLength] = {};
    const auto *keyData = reinterpret_cast<const unsigned char *>(key32.constData());
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, keyData, iv) != 1)
        return std::nullopt;
    QByteArray plain(cipher.size() + kBlockLength, '\0');
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    int written = 0;
    int last = 0;
    // Update holds back the last block until Final has checked its padding. With 32 bytes in and 5
    // bytes of padding, written is 16 and last is 11, so 27 bytes remain after the truncation.
    if (EVP_DecryptUpdate(context.get(), out, &written,
                          reinterpret_cast<const unsigned char *>(cipher.constData()), int(cipher.size())) != 1
        || EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1)
        return std::nullopt;
    plain.truncate(written + last);
    return plain;
}
