#pragma once

#include "WebPageEngine.h"

#include <QPointer>

class QWebEngineView;

// Shows pages in a QWebEngineView. Every main-frame navigation, typed, clicked, submitted,
// reloaded or from the history, is put to the listener before it starts; the page's load
// start, success and failure are told as such (a stopped or refused load tells nothing).
// Main thread only.
class QtWebPageEngine : public WebPageEngine
{
public:
    QtWebPageEngine();
    ~QtWebPageEngine() override;

    void load(const QUrl &url) override;
    void stop() override;
    void reload() override;
    void goBack() override;
    void goForward() override;
    bool canGoBack() const override;
    bool canGoForward() const override;
    QUrl url() const override;
    QWidget *pageWidget() override;

private:
    class Page;
    friend class Page; // asks the listener
    QPointer<QWebEngineView> m_view; // handed to the web view, which may delete it first
};
