#pragma once

#include "SettingsActions.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <QPointer>

#include "UILabel.h"

// The tablet's about popover in review mode: feedback and rating always, the disclaimer from
// "Appstate" "2" on, adding a channel and the full-screen ad at "Appstate" "1", and the
// version. Main thread only.
class PopAboutController : public UIViewController,
                           public UITableViewDataSource,
                           public UITableViewDelegate,
                           public SettingsActions::MailComposerDismisser
{
public:
    using Ptr = std::shared_ptr<PopAboutController>;
    static Ptr initWithFrame(const QRectF &frame);
    ~PopAboutController() override;

    // The number of rows shown for an "Appstate" value.
    static int rowCountForAppstate(const QString &appstate);
    static QString rowTitleKey(int row);

    void onTapFeedbackButton();
    void onSendFeedback();
    void onTapRateButton();
    void onTapDeclareBtn();
    void addLiveVideoURL();
    void onTapWeiboButton();

    UITableView *mainTableView() const { return m_mainTableView; }
    UILabel *versionLable() const { return m_versionLable; }

    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;
    QString titleForHeaderInSection(UITableView *, int) override { return QString(); }
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return 50; }
    void didSelectRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;

    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::All; }

protected:
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    explicit PopAboutController(const QRectF &frame);

    QPointer<UITableView> m_mainTableView;
    QPointer<UILabel> m_versionLable;
    UIViewController::Ptr m_addCosURLcontroller;
};
