#pragma once

#include "CoreViewController.h"
#include "SettingsActions.h"
#include "UITableView.h"

#include <QPointer>

#include "UISegmentedControl.h"

// The tablet's settings popover outside review mode: rate, feedback, disclaimer, local videos,
// the Wi-Fi transfer page, deleting every thumbnail and adding a channel. Main thread only.
class PassSettingViewController : public CoreViewController,
                                  public UITableViewDataSource,
                                  public UITableViewDelegate,
                                  public SettingsActions::MailComposerDismisser
{
public:
    using Ptr = std::shared_ptr<PassSettingViewController>;
    static constexpr int kRowCount = 7;
    static Ptr initWithFrame(const QRectF &frame);
    static QString rowTitleKey(int row);

    void onTapRateButton();
    void onSendFeedback();
    void onTapDeclareBtn();
    void localviewController();
    void pushWifiSettingPage();
    void addLiveVideoURL();
    void deleteAllCacheFile();
    // With a control: switches the transfer mode; always: makes sure the service exists.
    void updateServer(UISegmentedControl *sender);
    void moreAppBtnTap();

    UITableView *mainTableView() const { return m_mainTableView; }

    int numberOfRowsInSection(UITableView *, int) override { return kRowCount; }
    UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return 50; }
    void didSelectRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;

protected:
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    explicit PassSettingViewController(const QRectF &frame);

    QPointer<UITableView> m_mainTableView;
    UIViewController::Ptr m_navControler;
};
