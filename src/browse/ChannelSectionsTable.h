#pragma once

#include "ChannelSections.h"
#include "UITableView.h"

#include <QPointer>

#include <functional>
#include <vector>

class ChannelRowCell;
class UIButton;
class UILabel;

// The grouped channel table that the all-channels lists of phone and tablet show: one section
// per group with a grey header band, 55-point rows, the section index and the swipe delete of the
// user's own channels. The screen that inherits it is the table's data source and delegate, and
// answers row taps itself. Main thread only.
class ChannelSectionsTable : public UITableViewDataSource, public UITableViewDelegate
{
public:
    const ChannelSections &sections() const { return m_sections; }

    int numberOfSectionsInTableView(UITableView *) override { return m_sections.numberOfSections(); }
    int numberOfRowsInSection(UITableView *, int section) override { return m_sections.numberOfRows(section); }
    UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;
    QStringList sectionIndexTitlesForTableView(UITableView *) override { return m_sections.indexTitles(m_indexTail); }
    int sectionForSectionIndexTitle(UITableView *, const QString &title, int index) override;
    bool canEditRowAtIndexPath(UITableView *, const NSIndexPath &indexPath) override;
    void commitEditingStyle(UITableView *tableView, UITableViewCellEditingStyle style, const NSIndexPath &indexPath) override;
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return 55; }
    double heightForHeaderInSection(UITableView *, int) override { return 25; }
    UIView *viewForHeaderInSection(UITableView *tableView, int section) override;
    // The table scrolled: the tips over it follow a pull past its top.
    void scrollViewDidScroll(UIScrollView *scrollView) override;

protected:
    explicit ChannelSectionsTable(ChannelSections::IndexTail indexTail) : m_indexTail(indexTail) {}
    virtual ChannelRowCell *makeCell(const QString &reuseIdentifier) const = 0;
    // A user's channel left the store through a swipe delete; the groups list everything again.
    virtual void userChannelDeleted() = 0;
    // The hidden button that offers to add a channel while there is nothing to list.
    static UIButton *makeNoChannelTip(double width, std::function<void()> action);
    // The hidden line above it that says the channel list could not be downloaded and how to
    // try again: shown after a failed download while no channel list is stored and nothing is
    // listed (a stored list goes on showing as before, and so do the user's own channels),
    // hidden while a download runs and after one that succeeds.
    static UILabel *makeListUnavailableTip(double width);
    void showDownloadOutcome(UILabel *tip, bool failed);
    // The list changed: the line shows or hides by the last download's outcome.
    void showListUnavailable(UILabel *tip) const;
    // The last download failed and no channel list is stored: a pull on the list then downloads
    // whatever the schedule says, as the line promises (also while the user's own channels
    // take the line's place).
    bool listUnavailable() const { return m_downloadFailed && hasNoChannelList(); }
    static bool hasNoChannelList();
    // The tip, lying over the table, moves down with a pull past the table's top as the rows
    // do, so that the pull's own line shows above it rather than over it.
    void moveWithPull(UIView *tip);

    ChannelSections m_sections;

private:
    ChannelSections::IndexTail m_indexTail;
    bool m_downloadFailed = false;
    struct PulledTip
    {
        QPointer<UIView> tip;
        double restingTop;
    };
    std::vector<PulledTip> m_pulledTips;
};
