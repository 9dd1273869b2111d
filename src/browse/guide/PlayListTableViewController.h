#pragma once

#include "UITableView.h"
#include "UIViewController.h"

#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Today's programme guide of one channel: a table of programme rows read from the guide cache
// when it is today's, otherwise downloaded. Callers set the channel, call loadData and present
// or embed the screen. Main thread only.
class PlayListTableViewController : public UIViewController,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate
{
public:
    using Ptr = std::shared_ptr<PlayListTableViewController>;

    PlayListTableViewController();
    ~PlayListTableViewController() override;

    void setTargetDic(const QVariantMap &channel) { m_targetDic = channel; }
    const QVariantMap &targetDic() const { return m_targetDic; }

    // Shows the guide of the channel (cache or download); does nothing without a channel.
    void loadData();

    const QVariantList &listdataArray() const { return m_listdataArray; }
    UITableView *tableView();

    // UITableViewDataSource
    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;

    // UITableViewDelegate
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return 44; }

protected:
    void loadView() override;

private:
    QVariantMap m_targetDic;
    QVariantList m_listdataArray;
    UITableView *m_tableView = nullptr;
};
