/*
 * Builds channel-list XML for tests and reads it back the way the program does. The small
 * documents come from one template holding the least a list needs, with the caller's XML inserted.
 * channelNamed and onlyChannel pass a document through ChannelListDocument::parse and build, so
 * they return channels in their stored form, while parse gives the bare tree. Encryption is left
 * to an external script that takes the document on its input and answers on its output. Problems
 * are reported as failures of the running test.
 */
#include "ChannelListFixtures.h"

#include "ChannelListCache.h"
#include "ChannelListDocument.h"
#include "ChannelRecord.h"
#include "ConfigAgent.h"
#include "Settings.h"
#include "TestSupport.h"
#include "XML2Plist.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The least a stored list needs, `extra` before its one group of channels.
QByteArray storableDocument(const QString &version, const QByteArray &extra, const QByteArray &subChannels)
{
    // The pieces are inserted unescaped, so they must be XML already. Because `extra` comes before
    // the group, it can also add Channel elements that precede this one. A store test replaces the
    // convertURLEngineConfigV text literally, so its spelling here matters.
    return "<tv><Version>" + version.toUtf8()
        + "</Version><supportFormat>mp4</supportFormat><convertURLEngineConfigV>1</convertURLEngineConfigV>" + extra
        + "<Channel type=\"0\" name=\"组\">" + subChannels + "</Channel></tv>";
}

// The element's attributes as XML.
QByteArray xmlAttributes(const QVariantMap &attributes)
{
    // QVariantMap iterates in key order, so attributes are written sorted by name, whatever order
    // the caller gave.
    QByteArray xml;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        xml += ' ' + it.key().toUtf8() + "=\"" + it.value().toString().toHtmlEscaped().toUtf8() + '"';
    return xml;
}

// The channels of the stored document, group after group.
QVariantList storedChannels(const QByteArray &document)
{
    const std::optional<QVariantMap> root = ChannelListDocument::parse(document, {});
    // When parsing already fails, build is skipped and the message stays empty. The check is an
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    QString failure;
    const auto stored = root ? ChannelListDocument::build(*root, ConfigAgent::getInstance(), failure) : std::nullopt;
    EXPECT_TRUE(stored) << failure.toStdString();
    QVariantList channels;
    // Adding a list to a list appends its elements, which flattens the groups; a failed build
    // gives an empty result.
    for (const QVariant &group : stored ? stored->cache.value("Channels").toList() : QVariantList())
        channels += group.toList();
    return channels;
}

} // namespace

namespace ChannelListFixtures {

QByteArray testDocument()
{
    return TestSupport::readFile(LIVETV_TEST_DATA_DIR "/channel-list.xml");
}

QByteArray testDocument(const QString &version)
{
    QString xml = QString::fromUtf8(testDocument());
    // The pattern stops at the next tag, so it also matches an empty version. A document without
    // the element comes back with its content unchanged.
    xml.replace(QRegularExpression("<Version>[^<]*</Version>"), "<Version>" + version + "</Version>");
    return xml.toUtf8();
}

QByteArray smallDocument(const QString &version, const QByteArray &extra)
{
    return storableDocument(version, extra,
                            "<SubChannel name=\"台\"><streamURL ptag=\"0\">http://127.0.0.1:8917/live/a.m3u8</streamURL></SubChannel>");
}

QByteArray encrypted(const QByteArray &document, const QStringList &channels)
{
    return encryptedWithKey(document, Settings::value("ChannelListKey"), channels);
}

QByteArray encryptedWithKey(const QByteArray &document, const QString &key, const QStringList &channels)
{
    // The key is the first argument, followed by a --channel pair for each name; with no names the
    // whole document is encrypted.
    QStringList args{key};
    for (const QString &name : channels)
        args << "--channel" << name;
    QProcess script;
    script.start(LIVETV_SCRIPTS_DIR "/encrypt-channel-list", args);
    script.write(document);
    // Closing the channel gives the script its end of input; a script reading to the end would
    // otherwise wait until the time limit.
    script.closeWriteChannel();
    EXPECT_TRUE(script.waitForFinished(30000));
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    return script.readAllStandardOutput();
}

std::optional<QVariantMap> parse(const QByteArray &xml)
{
    // Nothing is checked beyond reading the XML, so tests can pass incomplete lists on to the
    // storing code.
    XML2Plist reader;
    reader.loadData(xml);
    return reader.getPlist();
}

QByteArray documentWith(const QByteArray &subChannels)
{
    return storableDocument(QStringLiteral("1"), {}, subChannels);
}

QVariantMap channelNamed(const QString &name, const QByteArray &document)
{
    // The first channel of that name wins, in whichever group it is.
    for (const QVariant &channel : storedChannels(document))
        if (ChannelRecord::name(channel.toMap()) == name)
            return channel.toMap();
    ADD_FAILURE() << "no channel " << name.toStdString() << " in the test list";
    return {};
}

QByteArray streamURL(const QString &content, const QVariantMap &attributes)
{
    return "<streamURL" + xmlAttributes(attributes) + '>' + content.toHtmlEscaped().toUtf8() + "</streamURL>";
}

QByteArray subChannel(const QVariantMap &attributes, const QByteArrayList &streamURLs)
{
    QByteArray element = "\n<SubChannel" + xmlAttributes(attributes) + '>';
    // The streams are inserted as they are, since streamURL() has already escaped their text.
    for (const QByteArray &stream : streamURLs)
        element += "\n  " + stream;
    return element + "\n</SubChannel>\n";
}

QVariantMap onlyChannel(const QByteArray &subChannel)
{
    const QVariantList channels = storedChannels(documentWith(subChannel));
    EXPECT_EQ(channels.size(), 1);
    // value(0) gives an empty map when there is no channel, so the failure above does not turn
    // into an out-of-range access.
    return channels.value(0).toMap();
}

QString cachePath()
{
    return ChannelListCache::path();
}

} // namespace ChannelListFixtures
