#pragma once

#include "TipViewWithText.h"
#include "UIViewController.h"
#include "UIWebView.h"

#include <QPointer>
#include <QUrl>

#include <memory>

class UIBarButtonItem;
class UIToolbar;

// The in-app web browser: a page, a toolbar with back, forward and reload, and a Done button
// in the navigation bar that takes the browser away. Shown at the root of a navigation
// controller that is presented. Made without an address (an empty or invalid URL) it shows an
// empty page. The title follows the page's. When a failure tip is set, a page that fails to
// load shows it over the page until the next load starts. Main thread only.
class WebBrowserViewController : public UIViewController, private UIWebViewDelegate
{
public:
    explicit WebBrowserViewController(const QUrl &url = QUrl());
    ~WebBrowserViewController() override;

    QUrl url() const { return m_url; }
    // The text shown over a page that fails to load, until the user loads a page again or
    // closes the browser; none by default.
    void setFailureTip(const QString &text);
    TipViewWithText *failureTip() const { return m_failureTip; }
    UIWebView *webView() const { return m_webView; }
    UIToolbar *toolbar() const { return m_toolbar; }
    std::shared_ptr<UIBarButtonItem> backItem() const { return m_backItem; }
    std::shared_ptr<UIBarButtonItem> forwardItem() const { return m_forwardItem; }
    std::shared_ptr<UIBarButtonItem> reloadItem() const { return m_reloadItem; }
    std::shared_ptr<UIBarButtonItem> doneItem() const { return m_doneItem; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void webViewDidStartLoad(UIWebView *) override;
    void webViewDidFinishLoad(UIWebView *) override;
    void webViewDidFailLoadWithError(UIWebView *, const QString &) override;
    void updateControls();
    void showFailureTip();

    QUrl m_url;
    UIWebView *m_webView = nullptr;
    UIToolbar *m_toolbar = nullptr;
    std::shared_ptr<UIBarButtonItem> m_backItem;
    std::shared_ptr<UIBarButtonItem> m_forwardItem;
    std::shared_ptr<UIBarButtonItem> m_reloadItem;
    std::shared_ptr<UIBarButtonItem> m_doneItem;
    QString m_failureTipText;
    QPointer<TipViewWithText> m_failureTip;
};
