#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

enum class UIWebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// What shows web pages for a UIWebView: loads, history and a page widget. Every navigation,
// the ones the view asks for as well as the page's own, is first put to the listener's
// shouldStart; a refused one loads nothing. Main thread only.
//
// The application installs the Qt WebEngine engine at start (installMediaEngines); until then,
// and in tests that do not install it, web views get a RecordingWebPageEngine.
class WebPageEngine
{
public:
    struct Listener
    {
        std::function<bool(const QUrl &url, UIWebViewNavigationType type)> shouldStart;
        std::function<void()> didStart;
        std::function<void()> didFinish;
        std::function<void(const QString &error)> didFail;
        std::function<void(const QString &title)> titleChanged;
    };
    using Factory = std::function<std::unique_ptr<WebPageEngine>()>;

    virtual ~WebPageEngine() = default;

    void setListener(Listener listener) { m_listener = std::move(listener); }

    virtual void load(const QUrl &url) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // The address of the page shown or being loaded.
    virtual QUrl url() const = 0;
    // The widget that shows the page; null when the engine draws nothing.
    virtual QWidget *pageWidget() { return nullptr; }

protected:
    bool askShouldStart(const QUrl &url, UIWebViewNavigationType type);
    void reportStart();
    void reportFinish();
    void reportFail(const QString &error);
    void reportTitle(const QString &title);

private:
    Listener m_listener;
};

// The headless engine: it fetches nothing, writes down every command ("load <url>", "stop",
// "reload", "back", "forward") and lets a test say how a page went or tap a link. A load the
// listener allows starts at once (didStart) and waits for finish() or fail().
class RecordingWebPageEngine : public WebPageEngine
{
public:
    void load(const QUrl &url) override;
    void stop() override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override { return m_position > 0; }
    bool canGoForward() const override { return m_position + 1 < m_history.size(); }
    QUrl url() const override;

    QStringList calls() const { return m_calls; }

    // The page in progress finished or failed.
    void finish();
    void fail(const QString &error);
    // The user taps a link on the page: asked as a link-clicked navigation; true when it loads.
    bool tapLink(const QUrl &url);

private:
    bool navigate(const QUrl &url, UIWebViewNavigationType type);

    QStringList m_calls;
    QList<QUrl> m_history;
    qsizetype m_position = -1;
};
