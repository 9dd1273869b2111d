/*
 * Builds the list of places to ask for a channel's guide and mixes their order. The guide setting
 * and the headers are made readable first, then entries, parameters and headers are matched by
 * position, and a type's values are filled into its template. Entries that cannot be used are left
 * out without ending the build. The shuffle takes its positions from a replaceable draw, the one
 * piece of state kept here.
 */
#include "GuideSources.h"

#include "ChannelTextDecryptor.h"
#include "GuideCalendar.h"
#include "HeaderString.h"
#include "Log.h"
#include "MainQueue.h"
#include "TextRules.h"

#include <QRandomGenerator>

#include <cstdlib>

namespace {

// The values a type fills into its template, in placeholder order; none for an unknown type.
std::optional<QStringList> templateValues(const QString &type, const QString &parameter)
{
    if (type == u"c" || type == u"n" || type == u"o")
        return QStringList{parameter, GuideCalendar::todayCompact()};
    if (type == u"y")
        return QStringList{parameter};
    // On a Wednesday a parameter "p1" gives "p1" and "3" here, and "p1" and "wed" for type "s".
    if (type == u"m")
        return QStringList{parameter, QString::number(GuideCalendar::isoWeekday())};
    if (type == u"s")
        return QStringList{parameter, GuideCalendar::weekdayAbbreviation()};
    return std::nullopt;
}

QVariantList headerDictionaries(const QString &headerText, bool isEncrypt)
{
    if (headerText.isEmpty())
        return {};
    const std::optional<QString> readable =
        ChannelTextDecryptor::readable(headerText, ChannelTextDecryptor::kHeaderMarker, isEncrypt);
    if (!readable) {
        // Unreadable headers cost the headers alone: build goes on with sources that have none.
        // Unreadable entries, in contrast, end it with an empty list.
        Log::line(QStringLiteral("get a excetipn"));
        return {};
    }
    return HeaderString::dictionaries(*readable);
}

// The reseeded standard generator the sources were always mixed with.
int systemDraw(int count)
{
    // The generator is seeded again for each draw, so a position follows from this seed and not
    // from the draws before it. `count` must be above zero for the remainder below; shuffle makes
    // no draws for an empty list.
    const quint32 strong = QRandomGenerator::system()->generate() % 9999;
    std::srand(unsigned(strong + quint64(Clock::secondsSince1970())));
    return std::rand() % count;
}

GuideSources::Draw &installedDraw()
{
    static GuideSources::Draw draw;
    return draw;
}

} // namespace

namespace GuideSources {

QList<GuideSource> build(const QString &playerlistURL, const QString &headerText, bool isEncrypt,
                         const QString &channelParameters)
{
    if (playerlistURL.isEmpty() || channelParameters.isEmpty())
        return {};
    const QVariantList headers = headerDictionaries(headerText, isEncrypt);
    const std::optional<QString> entriesText =
        ChannelTextDecryptor::readable(playerlistURL, ChannelTextDecryptor::kAddressMarker, isEncrypt);
    if (!entriesText) {
        Log::line(QStringLiteral("parse tvmao showitem failed :exception:%1")
                      .arg(QStringLiteral("the guide addresses could not be decrypted")));
        return {};
    }
    const QStringList entries = Text::split(*entriesText, QStringLiteral(","));
    const QStringList parameters = Text::split(channelParameters, QStringLiteral(","));

    QList<GuideSource> sources;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString &entry = entries[i];
        // The index counts skipped entries too, which keeps the three lists aligned: if the first
        // entry has an unknown type, the second still takes the second parameter and the second
        // header.
        const QString parameter = i < parameters.size() ? parameters[i] : QString();
        const qsizetype colon = Text::indexOf(entry, QStringLiteral(":"));
        if (parameter.isEmpty() || colon < 0)
            continue;
        const QString type = entry.left(colon);
        const std::optional<QStringList> values = templateValues(type, parameter);
        if (!values)
            continue;
        GuideSource source;
        // Text after the separating colon stays whole, so an entry "y:a:b" has the type "y" and
        // the template "a:b".
        source.address = Text::fillTemplate(entry.mid(colon + 1), *values);
        source.type = type;
        if (i < headers.size())
            source.header = headers[i].toMap();
        source.parameter = parameter;
        sources.append(source);
    }
    return sources;
}

void shuffle(QList<GuideSource> &sources)
{
    const int count = int(sources.size());
    const Draw draw = installedDraw() ? installedDraw() : Draw(systemDraw);
    // Three sources get 6 rounds of two draws. Equal positions, or ones out of range from a
    // replaced draw, use up their round without an exchange.
    for (int round = 0; round < 2 * count; ++round) {
        const int first = draw(count);
        const int second = draw(count);
        if (first != second && first >= 0 && second >= 0 && first < count && second < count)
            sources.swapItemsAt(first, second);
    }
}

void setDraw(Draw draw)
{
    installedDraw() = std::move(draw);
}

} // namespace GuideSources
