#include "QtWebPageEngine.h"

#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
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

// Puts the page's navigations to the engine's listener. A web view has one page: a link meant
// for a new window or tab goes to a catcher page that hands its address back, and it is asked
// and opened here like any tapped link.
class QtWebPageEngine::Page : public QWebEnginePage
{
public:
    Page(QtWebPageEngine &engine, QObject *parent)
        : QWebEnginePage(parent)
        , m_engine(engine)
    {
    }

    void openTappedLink(const QUrl &url)
    {
        if (!m_engine.askShouldStart(url, UIWebViewNavigationType::LinkClicked))
            return;
        m_approved = url;
        load(url);
    }

protected:
    QWebEnginePage *createWindow(WebWindowType) override;

    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Frames inside the page are the page's own business.
        if (!isMainFrame)
            return true;
        if (!m_approved.isEmpty() && url == m_approved) {
            m_approved.clear(); // asked already, as the link it was
            return true;
        }
        m_approved.clear();
        return m_engine.askShouldStart(url, navigationType(type));
    }

private:
    QtWebPageEngine &m_engine;
    QUrl m_approved;
};

// Stands for the new window a link asked for: it loads nothing and hands the address over.
class PopupCatcher : public QWebEnginePage
{
public:
    PopupCatcher(std::function<void(const QUrl &)> open, QObject *parent)
        : QWebEnginePage(parent)
        , m_open(std::move(open))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && m_open) {
            auto open = std::move(m_open);
            m_open = nullptr;
            deleteLater();
            open(url);
        }
        return false;
    }

private:
    std::function<void(const QUrl &)> m_open;
};

QWebEnginePage *QtWebPageEngine::Page::createWindow(WebWindowType)
{
    QPointer<Page> self(this);
    return new PopupCatcher([self](const QUrl &url) {
        if (self)
            self->openTappedLink(url);
    }, this);
}

QtWebPageEngine::QtWebPageEngine()
    : m_view(new QWebEngineView)
{
    auto *page = new Page(*this, m_view);
    // A page that fails to load stays empty, as the system's web view leaves it: the screens
    // say what went wrong in the user's language, where the engine's page would speak English.
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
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
