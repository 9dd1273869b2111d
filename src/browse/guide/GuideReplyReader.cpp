/*
 * Turns a guide reply into time and title items. The type picks the route: two JSON readers walk
 * fixed keys, while a web page is parsed into a tree and searched with three rule lists from the
 * engine configuration, one for the entries and two for the time and title inside an entry.
 * Helpers return an optional, where nothing drops the entry but an empty title is kept. Unreadable
 * input travels as an exception to the nearest catch, which decides how much is lost: one entry of
 * a page, or a whole JSON object reply.
 */
#include "GuideReplyReader.h"

#include "GuideCalendar.h"
#include "HTML2Plist.h"
#include "Log.h"
#include "NSDictionaryXPathHelper.h"
#include "TextRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace {

// The guide sites list their times in China's zone.
constexpr int kSiteHoursFromGMT = 8;

// A reply or an entry that cannot be read the way its rules say.
class UnreadableGuide : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An unknown type gives an empty name, for which pageRules returns empty rules. The page then has
// no entries and adds no items, so no separate error path is needed.
QString engineForType(const QString &type)
{
    if (type == u"m")
        return QStringLiteral("TVMAO");
    if (type == u"n")
        return QStringLiteral("CNTVWEB");
    if (type == u"s")
        return QStringLiteral("SINAWEB");
    if (type == u"o")
        return QStringLiteral("OTHER");
    return {};
}

// A JSON value as text: texts as they are, numbers as decimal text, nothing for anything else.
std::optional<QString> textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toVariant().toString();
    return std::nullopt;
}

QVariantMap programme(const QString &time, const QString &title)
{
    return {{QStringLiteral("time"), time}, {QStringLiteral("title"), title}};
}

// Appends the programme at a site's time ("20:30"), moved into the device's zone, unless it
// leaves the day. Throws for a time without ":".
void appendShifted(const QString &siteTime, const QString &title, QVariantList &items)
{
    const QStringList pieces = Text::split(siteTime, QStringLiteral(":"));
    if (pieces.size() < 2)
        throw UnreadableGuide("a programme time without \":\"");
    // At GMT+9 a site's "20:30" becomes "21:30", while "23:30" would become hour 24 and is
    // dropped, not wrapped to 0, since it belongs to the next day. At GMT-5 a "2:00" gives -11 and
    // is dropped too. The minutes are copied as text, and the hour is written without a leading
    // zero.
    const int hour = GuideReplyReader::shiftedHour(Text::intValue(pieces[0]));
    if (hour >= 0 && hour <= 23)
        items.append(programme(QString::number(hour) + u':' + pieces[1], title));
}

void readJsonObject(const QByteArray &reply, const QString &parameter, QVariantList &items)
{
    // A key that is absent or holds another type reads as an empty value at each step, so a reply
    // of the wrong shape ends as an empty array and adds nothing, without an exception.
    const QJsonValue programmes =
        QJsonDocument::fromJson(reply).object().value(parameter).toObject().value(QStringLiteral("program"));
    // Collected apart from `items` because appendShifted throws on a bad time: the caller's list
    // then stays untouched instead of receiving half a reply.
    QVariantList read;
    for (const QJsonValue &entry : programmes.toArray()) {
        const std::optional<QString> title = textOf(entry.toObject().value(QStringLiteral("t")));
        const std::optional<QString> time = textOf(entry.toObject().value(QStringLiteral("showTime")));
        // An entry lacking either text is passed over, unlike one whose time has no colon, which
        // abandons the whole reply.
        if (!title || !time)
            continue;
        appendShifted(*time, *title, read);
    }
    items.append(read);
}

// Has no step that shifts or checks the time, so an entry needs no more than two readable texts.
// Bytes that are not a JSON array give an empty one and add no items.
void readJsonArray(const QByteArray &reply, QVariantList &items)
{
    for (const QJsonValue &entry : QJsonDocument::fromJson(reply).array()) {
        const std::optional<QString> title = textOf(entry.toObject().value(QStringLiteral("epg_title")));
        const std::optional<QString> time = textOf(entry.toObject().value(QStringLiteral("start_time")));
        if (title && time)
            items.append(programme(*time, *title));
    }
}

// Text sits in the page tree as child nodes of its own, told from elements by their name. A node
// with that name but no value does not count as text.
bool isTextChild(const QVariantMap &node)
{
    return node.value(NodeKey::Name).toString() == NodeKey::Content && node.contains(NodeKey::Value);
}

QVariantList childrenOf(const QVariant &node)
{
    return node.toMap().value(NodeKey::Children).toList();
}

// An absent attribute reads as empty text, which is how timeText and titleText recognise a rule
// without "by".
QString attributeOf(const QVariant &node, const QString &name)
{
    return node.toMap().value(NodeKey::Attribute).toMap().value(name).toString();
}

std::optional<QString> valueOf(const QVariantMap &node, const QString &key)
{
    return node.contains(key) ? std::optional<QString>(node.value(key).toString()) : std::nullopt;
}

// The nodes every rule's query finds below `node`, in rule order. A malformed query throws.
QVariantList selectAll(const QVariant &node, const QVariantList &rules)
{
    QVariantList found;
    for (const QVariant &rule : rules)
        found.append(NSDictionaryXPathHelper::selectDictionary(node, rule.toMap().value(NodeKey::Content).toString())
                         .value_or(QVariantList()));
    return found;
}

// The text of the entry's children from BeginIndex to EndIndex, both inclusive: a text child
// gives its text, an element the text of its first child when that is text.
QString joinedChildren(const QVariant &entry, const QVariant &rule)
{
    const QVariantList children = childrenOf(entry);
    // Both ends are clamped to the children there are: with 5 children, BeginIndex 1 and EndIndex
    // 9 read children 1 to 4. Without children the end is -1 and the loop does not run.
    const int begin = std::max(0, Text::intValue(attributeOf(rule, QStringLiteral("BeginIndex"))));
    const int end = std::min(int(children.size()) - 1, Text::intValue(attributeOf(rule, QStringLiteral("EndIndex"))));
    QString text;
    for (int i = begin; i <= end; ++i) {
        const QVariantMap child = children[i].toMap();
        if (isTextChild(child)) {
            text += child.value(NodeKey::Value).toString();
        } else {
            const QVariantList grandchildren = child.value(NodeKey::Children).toList();
            if (!grandchildren.isEmpty() && isTextChild(grandchildren.first().toMap()))
                text += grandchildren.first().toMap().value(NodeKey::Value).toString();
        }
    }
    return text;
}

// The text the rule's "by" takes from the first node its queries found.
std::optional<QString> textBy(const QString &by, const QVariant &rule, const QVariant &found)
{
    if (by == u"Attribute") {
        const QVariantMap attributes = found.toMap().value(NodeKey::Attribute).toMap();
        const QString name = attributeOf(rule, QStringLiteral("value"));
        // A missing attribute gives nothing and so drops the entry, while one that is present but
        // empty gives empty text.
        return attributes.contains(name) ? std::optional<QString>(attributes.value(name).toString()) : std::nullopt;
    }
    // "Children"
    const int index = Text::intValue(attributeOf(rule, QStringLiteral("ChildrenIndex")));
    if (index < 0)
        return std::nullopt;
    // An index past the last child falls back to the node's own content: with 2 children, index 1
    // reads the second child and index 2 the node. A child that exists but has no value gives
    // nothing, without the fallback.
    const QVariantList children = childrenOf(found);
    if (index < children.size())
        return valueOf(children[index].toMap(), NodeKey::Value);
    return valueOf(found.toMap(), NodeKey::Content);
}

// The queries must find a node even when the first rule has no "by" and the text is joined from
// the entry itself, so they also sort out entries that are not programmes. An unknown "by" gives
// empty text, which appendShifted rejects for want of a colon. `getTime` must not be empty;
// convertToArrayData sees to that.
std::optional<QString> timeText(const QVariant &entry, const QVariantList &getTime)
{
    const QVariantList timeNodes = selectAll(entry, getTime);
    if (timeNodes.isEmpty())
        return std::nullopt;
    const QVariant rule = getTime.first();
    const QString by = attributeOf(rule, QStringLiteral("by"));
    if (by.isEmpty())
        return joinedChildren(entry, rule);
    if (by == u"Attribute" || by == u"Children")
        return textBy(by, rule, timeNodes.first());
    return QString();
}

// More lenient than timeText: a query that finds no node gives an empty title, and the programme
// is kept. Joining needs no query at all, and without title rules the null rule takes that same
// path.
std::optional<QString> titleText(const QVariant &entry, const QVariantList &getTitle)
{
    const QVariant rule = getTitle.value(0);
    const QString by = attributeOf(rule, QStringLiteral("by"));
    if (by.isEmpty())
        return joinedChildren(entry, rule);
    if (by != u"Attribute" && by != u"Children")
        return QString();
    const QVariantList titleNodes = selectAll(entry, getTitle);
    if (titleNodes.isEmpty())
        return QString();
    return textBy(by, rule, titleNodes.first());
}

} // namespace

int GuideReplyReader::shiftedHour(int hour)
{
    // A site's 20:00 in UTC+8 is 12:00 at GMT and 21:00 at GMT+9.
    return hour - kSiteHoursFromGMT + GuideCalendar::hoursFromGMT();
}

void GuideReplyReader::read(const QString &type, const QByteArray &reply, const QString &parameter,
                            const std::optional<QVariantMap> &engineRoot, QVariantList &items)
{
    try {
        if (type == u"c") {
            readJsonObject(reply, parameter, items);
        } else if (type == u"y") {
            readJsonArray(reply, items);
        } else {
            const PageRules rules = pageRules(engineRoot, engineForType(type));
            parserData(reply, rules.getList, rules.getTime, rules.getTitle, items);
        }
    } catch (const std::exception &error) {
        Log::line(QStringLiteral("parse tvmao showitem failed :exception:%1").arg(QString::fromUtf8(error.what())));
    }
}

// For the engine "TVMAO" and the kind "GetList" the query reads
// "SearchEngine|Name=TVMAO//Xpaths//GetList". A query that finds nothing leaves that list empty.
GuideReplyReader::PageRules GuideReplyReader::pageRules(const std::optional<QVariantMap> &engineRoot,
                                                        const QString &engine)
{
    if (engine.isEmpty())
        return {};
    const auto rules = [&](const char *kind) {
        return NSDictionaryXPathHelper::selectDictionary(
                   engineRoot, Text::fillTemplate(QStringLiteral("SearchEngine|Name=%@//Xpaths//%@"),
                                                  {engine, QString::fromLatin1(kind)}))
            .value_or(QVariantList());
    };
    return {rules("GetList"), rules("GetTime"), rules("GetTitle")};
}

void GuideReplyReader::parserData(const QByteArray &reply, const QVariantList &getList, const QVariantList &getTime,
                                  const QVariantList &getTitle, QVariantList &items)
{
    const std::optional<QString> text = Text::decodeUtf8OrGB18030(reply);
    if (!text) {
        Log::line(QStringLiteral("get a excetipn"));
        return;
    }
    // The text is encoded again so that the parser receives UTF-8 whichever of the two encodings
    // the site used. The tree is fetched after the end call, once the whole page has been pushed.
    HTML2Plist reader;
    reader.startHTML2Plist();
    reader.pushData(text->toUtf8());
    reader.endHTML2Plist();
    const std::optional<QVariantMap> page = reader.getPlist();
    if (!page)
        return;
    // Catches a malformed GetList query, which costs the whole page. Errors in the time and title
    // queries are caught per entry in convertToArrayData.
    try {
        convertToArrayData(items, selectAll(*page, getList), getTime, getTitle);
    } catch (const std::exception &) {
        Log::line(QStringLiteral("get a excetipn"));
    }
}

void GuideReplyReader::convertToArrayData(QVariantList &items, const QVariantList &entries,
                                          const QVariantList &getTime, const QVariantList &getTitle)
{
    if (getTime.isEmpty())
        return;
    for (const QVariant &entry : entries) {
        // The try stands inside the loop so that a bad entry costs itself alone, and items
        // appended before it stay.
        try {
            const std::optional<QString> time = timeText(entry, getTime);
            const std::optional<QString> title = time ? titleText(entry, getTitle) : std::nullopt;
            if (time && title)
                appendShifted(*time, *title, items);
        } catch (const std::exception &error) {
            Log::line(QStringLiteral("parse cntv web showitem failed :exception:%1").arg(QString::fromUtf8(error.what())));
        }
    }
}
