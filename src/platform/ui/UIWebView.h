#pragma once

#include "UIView.h"
#include "WebPageEngine.h"
#include "WeakDelegate.h"

#include <memory>

class UIWebView;

// What the owner of a web view hears. All optional.
class UIWebViewDelegate : public WeaklyHeld
{
public:
    // Asked before every navigation; false loads nothing.
    virtual bool webViewShouldStartLoadWithRequest(UIWebView *, const QUrl &, UIWebViewNavigationType) { return true; }
    virtual void webViewDidStartLoad(UIWebView *) {}
    virtual void webViewDidFinishLoad(UIWebView *) {}
    virtual void webViewDidFailLoadWithError(UIWebView *, const QString &) {}
};

// A view that shows web pages. The delegate is held weakly: one that is destroyed is no longer
// told anything. The engine comes from the factory in force when the view
// is made. Main thread only.
class UIWebView : public UIView
{
    Q_OBJECT
public:
    explicit UIWebView(const QRectF &frame = QRectF());
    ~UIWebView() override;

    // Engines for web views made from now on; an empty factory restores the recording engine.
    static void setEngineFactory(WebPageEngine::Factory factory);

    void setDelegate(UIWebViewDelegate *delegate) { m_delegate = delegate; }
    UIWebViewDelegate *delegate() const { return m_delegate.get(); }

    // Only http and https pages load, here and by the page's own navigations; any other
    // address (empty, invalid, file:, data:, ...) loads nothing.
    void loadRequest(const QUrl &url);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const { return m_loading; }
    // The address of the page shown or being loaded.
    QUrl request() const;
    QString pageTitle() const { return m_title; }

    WebPageEngine *engine() const { return m_engine.get(); }

    void layoutSubviews() override;

signals:
    // The page's title, or its load state, changed.
    void pageChanged();

private:
    void loadStateChanged(bool loading, const std::function<void(UIWebViewDelegate *)> &tell);

    std::unique_ptr<WebPageEngine> m_engine;
    WeakDelegate<UIWebViewDelegate> m_delegate;
    bool m_loading = false;
    QString m_title;
};
