#pragma once

#include "ChannelSections.h"
#include "UITableView.h"

#include <functional>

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

protected:
    explicit ChannelSectionsTable(ChannelSections::IndexTail indexTail) : m_indexTail(indexTail) {}
    virtual ChannelRowCell *makeCell(const QString &reuseIdentifier) const = 0;
    // A user's channel left the store through a swipe delete; the groups list everything again.
    virtual void userChannelDeleted() = 0;
    // The hidden button that offers to add a channel while there is nothing to list.
    static UIButton *makeNoChannelTip(double width, std::function<void()> action);
    // The hidden line above it that says the channel list could not be downloaded and how to
    // try again: shown after a failed download while no channel list is stored (a stored list
    // goes on showing as before), hidden while a download runs and after one that succeeds.
    static UILabel *makeListUnavailableTip(double width);
    static void showDownloadOutcome(UILabel *tip, bool failed);
    // While that line shows, a pull on the list downloads whatever the schedule says, as the
    // line promises.
    static bool showsListUnavailable(const UILabel *tip);
    static bool hasNoChannelList();

    ChannelSections m_sections;

private:
    ChannelSections::IndexTail m_indexTail;
};
