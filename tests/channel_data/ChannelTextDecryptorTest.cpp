/*
 * Checks decryption against ciphertext made by the openssl command-line tool, so encrypting and
 * decrypting share no test code; openssl must be on the PATH. The fixture insists on the length of
 * the configured key and collects log lines. The cases go from whole texts to failures, which give
 * no value, then to the marker rule that decides whether a text is decrypted at all, and to the
 * key lookup. The last case takes the Base64 decoder by itself.
 */
#include "ChannelTextDecryptor.h"
#include "LenientBase64.h"
#include "Log.h"
#include "Settings.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The AES key as `openssl enc -K` wants it: the key string's bytes zero-padded to 32, in hex.
QByteArray hexKey(const QString &key)
{
    // The key may take at most 32 UTF-8 bytes, since the padding fills up the rest. An 11-byte key
    // gets 21 zero bytes and becomes 64 hex digits.
    QByteArray bytes = key.toUtf8();
    bytes.append(QByteArray(32 - bytes.size(), '\0'));
    return bytes.toHex();
}

// Base64 ciphertext made by the openssl command-line tool; `singleLine` false keeps its line
// breaks every 64 characters.
QString encrypt(const QByteArray &plain, const QString &key, bool singleLine = false)
{
    QStringList args{"enc", "-aes-256-cbc", "-K", QString::fromLatin1(hexKey(key)), "-iv",
                     QString(32, '0'), "-base64"};
    if (singleLine)
        args << "-A";
    QProcess openssl;
    openssl.start("openssl", args);
    openssl.write(plain);
    // openssl reads its input to the end, so without this it would keep waiting until the ten
    // seconds run out.
    openssl.closeWriteChannel();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(openssl.waitForFinished(10000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return QString::fromLatin1(openssl.readAllStandardOutput());
}

QString channelKey()
{
    return Settings::value("ChannelListKey");
}

class ChannelTextDecryptorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "Wrong-Key-1" and "Zz9-Other.k" below have 11 characters too, so they differ from this
        // key in content and not in length.
        ASSERT_EQ(channelKey().size(), 11);
        Log::setSink([this](const QString &line) { logged << line; });
    }
    // The sink captures this, so it must be gone before the fixture is destroyed.
    void TearDown() override { Log::setSink({}); }
    QStringList logged;
};

const QByteArray kLongText = "http://127.0.0.1:8917/live/频道一/index.m3u8?token=abcdefghijklmnopqrstuvwxyz"
                             "&amp;user=1&amp;sig=0123456789abcdef0123456789abcdef";

} // namespace

TEST_F(ChannelTextDecryptorTest, DecryptsOpensslOutputIncludingLineBreaksAndStrayCharacters)
{
    const QString cipher = encrypt(kLongText, channelKey());
    ASSERT_TRUE(cipher.contains('\n'));
    const QString expected = QString::fromUtf8(kLongText).replace("&amp;", "&");

    QString stray = cipher;
    stray.insert(10, " *中\r\n\t-_.");
    stray.insert(1, "!");
    // The fourth variant adds letters after a "=". Decoding stops at the first "=", so they must
    // not become further ciphertext.
    const QString variants[] = {cipher, encrypt(kLongText, channelKey(), true), stray,
                                cipher.trimmed() + "=AAAAAAAAAAAAAAAAAAAAAA", "\n  " + cipher};
    for (const QString &text : variants)
        EXPECT_EQ(ChannelTextDecryptor::decrypt(text), std::optional<QString>(expected)) << text.toStdString();
    EXPECT_EQ(ChannelTextDecryptor::decrypt(encrypt("Referer==http://a||UA==b", channelKey())),
              std::optional<QString>("Referer==http://a||UA==b"));
}

TEST_F(ChannelTextDecryptorTest, FailuresGiveNoText)
{
    const QString cipher = encrypt(kLongText, channelKey());
    // The plain address also passes through the lenient decoder: without ":" and "." it has 18
    // Base64 characters, which make 13 bytes, less than one 16-byte AES block.
    const struct { QString text; QString key; const char *why; } cases[] = {
        {cipher, "Wrong-Key-1", "wrong key"},
        {cipher, channelKey() + "x", "key of another length"},
        {cipher.left(cipher.size() / 2), channelKey(), "cut ciphertext"},
        {encrypt("\xff\xfe\xfd", channelKey()), channelKey(), "plain bytes that are not UTF-8"},
        {"http://127.0.0.1/a.m3u8", channelKey(), "a plain address"},
        {"", channelKey(), "empty"},
        {"====", channelKey(), "padding only"},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(ChannelTextDecryptor::AES256DecryptWithKey(c.text, c.key).has_value()) << c.why;
}

TEST_F(ChannelTextDecryptorTest, OnlyTextsWithoutTheirMarkerAreDecryptedAndOnlyWhileOn)
{
    const QString address = encrypt("rtmp://127.0.0.1/live/a&amp;b", channelKey());
    // These 26 bytes are padded to 32, so the Base64 has 44 characters and ends in a single "=".
    // It therefore lacks the "==" that marks a plain header; a text under 16 bytes would end in
    // "==".
    const QString header = encrypt("Referer==http://127.0.0.1/", channelKey());
    const struct { QString text; QString marker; bool on; std::optional<QString> expected; const char *why; } cases[] = {
        {address, ChannelTextDecryptor::kAddressMarker, true, "rtmp://127.0.0.1/live/a&b", "encrypted address"},
        {header, ChannelTextDecryptor::kHeaderMarker, true, "Referer==http://127.0.0.1/", "encrypted header"},
        {address, ChannelTextDecryptor::kAddressMarker, false, address, "convention off"},
        {"http://127.0.0.1/a?x=1&amp;y", ChannelTextDecryptor::kAddressMarker, true, "http://127.0.0.1/a?x=1&amp;y",
         "an address with :// is used as it is"},
        {"Referer==x", ChannelTextDecryptor::kHeaderMarker, true, "Referer==x", "a header with == is never decrypted"},
        {"http://127.0.0.1/logo.png", ChannelTextDecryptor::kLogoMarker, true, "http://127.0.0.1/logo.png", "plain logo"},
        {"https://127.0.0.1/logo.png", ChannelTextDecryptor::kLogoMarker, true, std::nullopt,
         "a logo address without http:// counts as encrypted"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChannelTextDecryptor::readable(c.text, c.marker, c.on), c.expected) << c.why;
}

TEST_F(ChannelTextDecryptorTest, TheKeyComesFromTheSettingsAndNothingSecretIsLogged)
{
    const QString secretKey = "Zz9-Other.k";
    const QString cipher = encrypt("http://127.0.0.1/secret-path", secretKey);
    EXPECT_FALSE(ChannelTextDecryptor::decrypt(cipher));
    Settings::set("ChannelListKey", secretKey);
    EXPECT_EQ(ChannelTextDecryptor::decrypt(cipher), std::optional<QString>("http://127.0.0.1/secret-path"));

    Settings::set("ChannelListKey", "");
    EXPECT_FALSE(ChannelTextDecryptor::decrypt(cipher));
    EXPECT_FALSE(ChannelTextDecryptor::decrypt(cipher));
    // One line is the total for all four decryptions above, including the one that failed with the
    // wrong key.
    ASSERT_EQ(logged.size(), 1) << "a missing key is reported once";
    for (const QString &line : logged) {
        EXPECT_FALSE(line.contains(secretKey));
        EXPECT_FALSE(line.contains("secret-path"));
    }
}

TEST(LenientBase64, SkipsStrangersAndStopsAtPadding)
{
    // In "aGVsb" the first four characters give "hel", and the fifth carries only 6 bits, too few
    // for a byte, so it is dropped. A leading "=" ends decoding at once. "-" and "_" are skipped,
    // not read as the URL-safe alphabet.
    const struct { QString text; QByteArray expected; } cases[] = {
        {"aGVsbG8=", "hello"},
        {"aGVs\nbG8", "hello"},
        {"a G\tV*s b-G_8", "hello"},
        {"aGVsbA==ignored", "hell"},
        {"aGVsbG8=aGVsbG8=", "hello"},
        {"aGVsb", "hel"},
        {"=aGVs", ""},
        {"", ""},
        {"中文", ""},
        {"+/+/", QByteArray::fromHex("fbffbf")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LenientBase64::decode(c.text), c.expected) << c.text.toStdString();
}
