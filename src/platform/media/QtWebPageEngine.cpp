#include "QtWebPageEngine.h"

#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

UIWebViewNavigationType navigationType(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked: return UIWebViewNavigationType::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted: return UIWebViewNavigationType::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward: return UIWebViewNavigationType::BackForward;
    case QWebEnginePage::NavigationTypeReload: return UIWebViewNavigationType::Reload;
    default: return UIWebViewNavigationType::Other;
    }
}

} // namespace

// Puts the page's navigations to the engine's listener.
class QtWebPageEngine::Page : public QWebEnginePage
{
public:
    Page(std::function<bool(const QUrl &, UIWebViewNavigationType)> ask, QObject *parent)
        : QWebEnginePage(parent)
        , m_ask(std::move(ask))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Frames inside the page are the page's own business.
        return !isMainFrame || m_ask(url, navigationType(type));
    }

private:
    std::function<bool(const QUrl &, UIWebViewNavigationType)> m_ask;
};

QtWebPageEngine::QtWebPageEngine()
    : m_view(new QWebEngineView)
{
    auto *page = new Page([this](const QUrl &url, UIWebViewNavigationType type) { return askShouldStart(url, type); },
                          m_view);
    m_view->setPage(page);
    QObject::connect(page, &QWebEnginePage::loadingChanged, m_view, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            reportStart();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            reportFinish();
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            reportFail(info.errorString().isEmpty() ? QStringLiteral("the page could not be loaded") : info.errorString());
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            break;
        }
    });
    QObject::connect(page, &QWebEnginePage::titleChanged, m_view, [this](const QString &title) { reportTitle(title); });
}

QtWebPageEngine::~QtWebPageEngine()
{
    delete m_view.data();
}

void QtWebPageEngine::load(const QUrl &url)
{
    m_view->load(url);
}

void QtWebPageEngine::stop()
{
    m_view->stop();
}

void QtWebPageEngine::reload()
{
    m_view->reload();
}

void QtWebPageEngine::goBack()
{
    m_view->back();
}

void QtWebPageEngine::goForward()
{
    m_view->forward();
}

bool QtWebPageEngine::canGoBack() const
{
    return m_view && m_view->history()->canGoBack();
}

bool QtWebPageEngine::canGoForward() const
{
    return m_view && m_view->history()->canGoForward();
}

QUrl QtWebPageEngine::url() const
{
    return m_view ? m_view->url() : QUrl();
}

QWidget *QtWebPageEngine::pageWidget()
{
    return m_view;
}
