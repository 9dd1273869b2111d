/*
 * Merges the user's own channels with the configuration's channel groups into one sectioned list
 * and answers a table's questions about it. filter() takes a snapshot of the matching channels,
 * and row counts and lookups read that snapshot, while section counts, headers and index titles
 * read the configuration and the user's store afresh. So filter() has to run after either source
 * changes, or rows and sections no longer match. While the user has channels, the configuration's
 * groups sit one section further down.
 */
#include "ChannelSections.h"

#include "Bundle.h"
#include "ChannelRecord.h"
#include "ChannelStore.h"
#include "ConfigAgent.h"
#include "Log.h"
#include "UIKitTypes.h"

#include <algorithm>

namespace {

// Group titles kept before one more title joins them, "Custom" or another group's, which makes 24
// in all.
constexpr int kIndexTitlesShown = 23;

} // namespace

QVariantList channelsNamed(const QVariantList &channels, const QString &text)
{
    if (text.isEmpty())
        return channels;
    QVariantList kept;
    for (const QVariant &channel : channels)
        if (ChannelRecord::name(channel.toMap()).contains(text, Qt::CaseInsensitive))
            kept.append(channel);
    return kept;
}

void ChannelSections::filter(const QString &text)
{
    // The user's own channels show also while no channel list could be had (a first start
    // offline): one added then is listed at once.
    QVariantList groups;
    // A group without a match stays as an empty list, so that group numbers keep pointing at the
    // same header.
    for (const QVariant &group : ConfigAgent::getInstance().dataSource)
        groups.append(QVariant(channelsNamed(group.toList(), text)));
    // The test looks at the store, not at the matches, so a search that hits none of the user's
    // channels still keeps section 0 for them.
    if (hasUserChannels())
        groups.prepend(QVariant(channelsNamed(CustomChDataHelper::getInstance().dataSource, text)));
    if (groups.isEmpty())
        m_groups.reset();
    else
        m_groups = groups;
}

bool ChannelSections::hasUserChannels() const
{
    return !CustomChDataHelper::getInstance().dataSource.isEmpty();
}

int ChannelSections::numberOfSections() const
{
    return int(ConfigAgent::getInstance().headerDataSource.size()) + userSectionOffset();
}

int ChannelSections::numberOfRows(int section) const
{
    if (!m_groups || section < 0 || section >= m_groups->size())
        return 0;
    return int(m_groups->at(section).toList().size());
}

QString ChannelSections::headerTitle(int section) const
{
    if (section == 0 && hasUserChannels())
        return Bundle::localizedString(QStringLiteral("Custom"));
    const QVariantList &headers = ConfigAgent::getInstance().headerDataSource;
    // With user channels, section 3 is header 2; without them it is header 3.
    const int group = section - userSectionOffset();
    if (group < 0 || group >= headers.size())
        return {};
    return headers.at(group).toMap().value(QStringLiteral("name")).toString();
}

QVariantMap ChannelSections::channelAt(const NSIndexPath &indexPath) const
{
    if (indexPath.row < 0 || indexPath.row >= numberOfRows(indexPath.section))
        return {};
    return m_groups->at(indexPath.section).toList().at(indexPath.row).toMap();
}

bool ChannelSections::showsNoChannelTip() const
{
    // A search keeps every group, most of them empty: the tip may not lie over a match listed
    // further down.
    if (!m_groups)
        return true;
    return std::all_of(m_groups->cbegin(), m_groups->cend(), [](const QVariant &group) { return group.toList().isEmpty(); });
}

bool ChannelSections::isUserChannelRow(const NSIndexPath &indexPath) const
{
    return indexPath.section == 0 && hasUserChannels();
}

void ChannelSections::deleteUserChannel(const NSIndexPath &indexPath)
{
    if (!isUserChannelRow(indexPath))
        return;
    // The row may show a filtered list: the channel to delete is the one shown, not the
    // store's channel at the row's number.
    const QVariantMap shown = channelAt(indexPath);
    if (shown.isEmpty()) {
        Log::line(QStringLiteral("no channel to delete in row %1").arg(indexPath.row));
        return;
    }
    CustomChDataHelper::getInstance().DeleteChannel(shown);
    // The empty text drops any search; if that was the last user channel, "Custom" goes and the
    // other groups move up one section.
    filter(QString());
}

QStringList ChannelSections::indexTitles(IndexTail tail) const
{
    QStringList titles = ConfigAgent::getInstance().indexTitleArray;
    if (hasUserChannels()) {
        if (titles.size() > kIndexTitlesShown)
            titles = titles.mid(0, kIndexTitlesShown);
        titles.prepend(Bundle::localizedString(QStringLiteral("Custom")));
    } else if (titles.size() > kIndexTitlesShown + 1) {
        // With 27 titles, KeepLast gives the first 23 and the 27th, FirstOnly the first 24;
        // exactly 24 titles stay as they are.
        titles = tail == IndexTail::KeepLast ? titles.mid(0, kIndexTitlesShown) << titles.last()
                                             : titles.mid(0, kIndexTitlesShown + 1);
    }
    return titles;
}

int ChannelSections::sectionForIndexTitle(const QString &title, int index) const
{
    const int sections = numberOfSections();
    if (sections == 0)
        return 0;
    if (index == 0 && hasUserChannels())
        return 0;
    // The lookup uses the uncut titles because the shown index can differ from the group's number:
    // of 27 titles cut with KeepLast, the last has index 23 but position 26.
    const qsizetype position = ConfigAgent::getInstance().indexTitleArray.indexOf(title);
    if (position < 0)
        return qBound(0, index, sections - 1);
    return qBound(0, int(position) + userSectionOffset(), sections - 1);
}
