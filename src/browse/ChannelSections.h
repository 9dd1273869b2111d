#pragma once

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

struct NSIndexPath;

// The channels, in their order, whose name contains the text in any letter case; all of them
// for an empty text. A record's name is its Attribute "name", a user's channel's its "name".
QVariantList channelsNamed(const QVariantList &channels, const QString &text);

// The grouped channel list of the phone list screens: the user's own channels first, as the
// section "Custom", while there are any; then one section per channel group of the
// configuration. It also answers the section index: the titles shown and the section each one
// jumps to. Main thread only, like the configuration and the stores it reads.
class ChannelSections
{
public:
    // Rebuilds the groups (the screens' `filterDatasWithInput:`): with a text, every group keeps
    // its section but holds only the channels whose name contains the text in any letter case;
    // nothing is trimmed. While the configuration has no channel groups, the user's channels
    // are the only group, and there are none at all without them.
    void filter(const QString &text);

    bool hasUserChannels() const;
    // The groups shown, the "Custom" group first when there is one; none without a channel list
    // and channels of the user's.
    const std::optional<QVariantList> &groups() const { return m_groups; }

    int numberOfSections() const;
    int numberOfRows(int section) const;
    QString headerTitle(int section) const;
    // The row's channel; empty for a row that does not exist.
    QVariantMap channelAt(const NSIndexPath &indexPath) const;
    // The "add a channel" tip shows while no group lists a channel.
    bool showsNoChannelTip() const;

    // Rows of the "Custom" section are the user's and can be deleted.
    bool isUserChannelRow(const NSIndexPath &indexPath) const;
    // Removes the user's channel shown in the row from the store and lists everything again.
    void deleteUserChannel(const NSIndexPath &indexPath);

    // At most 24 titles: with user channels "Custom" and the first 23 group titles; without,
    // the first 23 and the last one (the phone) or the first 24 (the tablet).
    enum class IndexTail { KeepLast, FirstOnly };
    QStringList indexTitles(IndexTail tail = IndexTail::KeepLast) const;
    // The section a title of indexTitles() jumps to; always a section that exists (0 when there
    // are none).
    int sectionForIndexTitle(const QString &title, int index) const;

private:
    int userSectionOffset() const { return hasUserChannels() ? 1 : 0; }

    std::optional<QVariantList> m_groups;
};
