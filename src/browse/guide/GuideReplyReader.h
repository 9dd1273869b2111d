#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Reads one guide reply into programme items ({"time", "title"}), by the type of its source:
// "c" a JSON object, "y" a JSON array, "m", "n", "s", "o" a web page read by the engine
// configuration's rules for that site ("SearchEngine").
//
// The sites write their times in China's zone (GMT+8); items get the hour shifted into the
// device's zone, whole hours only, and a programme whose shifted hour leaves the day is
// dropped. Type "y" times are kept as the source writes them.
//
// Replies come from outside: anything unexpected drops the programme or the reply with a log
// line, never the program. Stateless apart from the calendar; main thread.
class GuideReplyReader
{
public:
    struct PageRules
    {
        QVariantList getList;
        QVariantList getTime;
        QVariantList getTitle;
    };

    // Appends the reply's programmes to `items`; the source's parameter picks a type-c object's
    // entry, and `engineRoot` is the engine configuration held at that moment.
    static void read(const QString &type, const QByteArray &reply, const QString &parameter,
                     const std::optional<QVariantMap> &engineRoot, QVariantList &items);

    // The engine's page rules ("TVMAO", "CNTVWEB", "SINAWEB" or "OTHER"), empty without them.
    static PageRules pageRules(const std::optional<QVariantMap> &engineRoot, const QString &engine);

    // A web page: its entries by the GetList queries, then each entry to an item.
    static void parserData(const QByteArray &reply, const QVariantList &getList, const QVariantList &getTime,
                           const QVariantList &getTitle, QVariantList &items);
    // Entry nodes to items; an entry the rules cannot read is skipped.
    static void convertToArrayData(QVariantList &items, const QVariantList &entries,
                                   const QVariantList &getTime, const QVariantList &getTitle);

    // The hour of a guide site's time, moved into the device's zone; may leave 0 to 23.
    static int shiftedHour(int hour);
};
