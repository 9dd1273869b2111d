#pragma once

#include "UITableView.h"
#include "UITextField.h"
#include "UIViewController.h"
#include "UIWebView.h"

#include <QPointer>

class UIActivityIndicatorView;
class UILabel;
class UITextView;

// What the two add-channel pages share: the two-row form (name and stream address), the
// explanation below it, the help page whose tapped "ch=" links fill the form, and adding the
// channel to the custom-channel store. The pages lay these parts out their own way.
//
// The page owns its two fields: a table cell only shows one while its row is on screen, and a
// reused cell gives its field back instead of destroying it. Main thread only.
class AddCustomChannelPageBase : public UIViewController,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate,
                                 public UITextFieldDelegate,
                                 public UIWebViewDelegate
{
public:
    static inline const QString kChannelAdded = QStringLiteral("Notification_AddCostumerChannelOK");

    ~AddCustomChannelPageBase() override;

    UITableView *mainTableView() const { return m_mainTableView; }
    // The fields are made on first need: when their row is first shown, or asked for.
    UITextField *channelName() { return fieldForRow(0); }
    UITextField *channelURL() { return fieldForRow(1); }
    UITextView *descriptionTextView() const { return m_descriptionTextView; }
    UIWebView *webView() const { return m_webView; }
    UIActivityIndicatorView *tipView() const { return m_tipView; }
    // Shown in the help page's place when it has no address or fails to load: the
    // explanation above points to it.
    UILabel *helpUnavailableLabel() const { return m_helpUnavailableLabel; }

    // The add button: validates and stores, as the Done key does.
    void onTapAddButton();

    // UITextFieldDelegate: validates the form and stores the channel; the page stays open.
    bool textFieldShouldReturn(UITextField *field) override;

    // UITableViewDataSource / UITableViewDelegate: two rows of 30 points.
    int numberOfRowsInSection(UITableView *, int) override { return 2; }
    UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return kRowHeight; }

    // UIWebViewDelegate: a tapped link carrying "ch=" fills the form instead of loading.
    bool webViewShouldStartLoadWithRequest(UIWebView *webView, const QUrl &url, UIWebViewNavigationType type) override;
    void webViewDidFinishLoad(UIWebView *) override;
    void webViewDidFailLoadWithError(UIWebView *, const QString &) override;

    bool shouldAutorotate() override { return true; }
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) override { return true; }

protected:
    static constexpr double kRowHeight = 30;

    AddCustomChannelPageBase() = default;

    // Builds the page's parts into `view` at the given frames, with the title and the add button.
    void buildForm(UIView *view, UITableView::Style tableStyle, const QRectF &tableFrame,
                   const QRectF &descriptionFrame, const QRectF &webFrame);
    // Loads the help page, and keeps the rows clear of the bar.
    void viewWillAppear(bool animated) override;
    // The bar's height follows the orientation: the rows move with it.
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

private:
    UITextField *fieldForRow(int row);
    void loadHelpPage();
    // The page lies under the navigation bar, as on the device; the table's inset puts its
    // rows below the bar, the parts further down are below it by their own frames.
    void keepRowsBelowBar();
    double barBottomInPage() const;
    static void alert(const QString &key);

    UITableView *m_mainTableView = nullptr;
    QPointer<UITextField> m_channelName;
    QPointer<UITextField> m_channelURL;
    UITextView *m_descriptionTextView = nullptr;
    UIWebView *m_webView = nullptr;
    UIActivityIndicatorView *m_tipView = nullptr;
    UILabel *m_helpUnavailableLabel = nullptr;
};
