#pragma once

#include "UITableView.h"
#include "UIViewController.h"

#include <QVariantList>
#include <QVariantMap>

#include <optional>

class HttpTipView;
class TipViewWithText;

// Today's programme guide of one channel: a table of programme rows read from the guide cache
// when it is today's, otherwise downloaded. The programme running now is marked (selected and
// scrolled to the top); rows still to come carry an alarm clock for a reminder.
//
// Callers set the channel, call loadData and present or embed the screen; the tablet keeps its
// screens and reloads on every appearance. A download belongs to the channel it was started
// for: its programmes are always cached, and shown only while the screen still shows that
// channel. The download holds the screen weakly. Main thread only.
class PlayListTableViewController : public UIViewController,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate
{
public:
    using Ptr = std::shared_ptr<PlayListTableViewController>;

    PlayListTableViewController();
    ~PlayListTableViewController() override;

    // The channel: its "name" titles the screen and names the cache, its "l" holds the guide
    // parameters (a list channel keeps both among its attributes).
    void setTargetDic(const QVariantMap &channel) { m_targetDic = channel; }
    const QVariantMap &targetDic() const { return m_targetDic; }

    // Shows the guide of the channel (cache or download); does nothing without a channel.
    void loadData();
    // Downloads the guide of the channel with these parameters and cache name.
    void loadOnlineData(const QString &channelParameters, const QString &cacheName);
    // Takes the rows at once and shows them in the next turn of the main queue.
    void fillDataSource(const QVariantList &items);
    void clearTable();
    // The Done button: dismisses the presented screen.
    void tapDoneBtn();
    // No channel list could be downloaded and none is stored: the large tip says so in place of
    // the loading line, which would wait for a guide that no channel can bring. `false` (a
    // list came) takes it away.
    void showChannelListUnavailable(bool unavailable);

    const QVariantList &listdataArray() const { return m_listdataArray; }
    void setListdataArray(const QVariantList &rows) { m_listdataArray = rows; }
    std::optional<NSIndexPath> selectedIndexPath() const { return m_selectedIndexPath; }
    UITableView *tableView();
    HttpTipView *tipView() const { return m_tipView; }
    TipViewWithText *tipViewWithText() const { return m_tipViewWithText; }
    TipViewWithText *tipViewWithTextNoTip() const { return m_tipViewWithTextNoTip; }

    // UITableViewDataSource
    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;

    // UITableViewDelegate
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return 44; }

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

private:
    void placeTableBelowTheBar();
    void showRows();
    void markRunningProgramme();
    void showTextTip(TipViewWithText *tip, const QString &key);
    void hideTips();
    std::weak_ptr<PlayListTableViewController> weakSelf();

    QVariantMap m_targetDic;
    QVariantList m_listdataArray;
    std::optional<NSIndexPath> m_selectedIndexPath;
    UITableView *m_tableView = nullptr;
    HttpTipView *m_tipView = nullptr;
    TipViewWithText *m_tipViewWithText = nullptr;
    TipViewWithText *m_tipViewWithTextNoTip = nullptr;
};
