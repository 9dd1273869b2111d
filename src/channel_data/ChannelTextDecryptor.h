#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The channel list's encrypted texts. While ConfigAgent::isEncrypt is set, an address without
// "://", a header string without "==" and a logo address without "http://" are base64 of
// AES-256-CBC ciphertext (zero IV, PKCS#7 padding) under the channel-list key: the 11-character
// setting "ChannelListKey", its UTF-8 bytes zero-padded to 32. The plain text is strict UTF-8 in
// which "&amp;" stands for "&". Any failure gives no text.
//
// Neither the key nor a decrypted text is ever logged. Stateless; any thread.
class ChannelTextDecryptor
{
public:
    // The marker whose absence shows that a text is encrypted.
    static inline const QString kAddressMarker = QStringLiteral("://");
    static inline const QString kHeaderMarker = QStringLiteral("==");
    static inline const QString kLogoMarker = QStringLiteral("http://");

    // The text to use: unchanged while the convention is off or the text carries its marker,
    // otherwise decrypted with the channel-list key.
    static std::optional<QString> readable(const QString &text, const QString &marker, bool isEncrypt);

    // Decrypts with the channel-list key from the settings.
    static std::optional<QString> decrypt(const QString &text);

    // Decrypts with the given key string.
    static std::optional<QString> AES256DecryptWithKey(const QString &text, const QString &key);

private:
    static std::optional<QByteArray> aes256CbcDecrypt(const QByteArray &cipher, const QByteArray &key32);
};
