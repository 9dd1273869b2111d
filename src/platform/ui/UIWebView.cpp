#include "UIWebView.h"

#include "EngineSeam.h"
#include "Log.h"

#include <QPointer>

namespace {

using WebEngines = EngineSeam<WebPageEngine, RecordingWebPageEngine>;

// Addresses come from downloaded documents: only web pages are shown, never local files or
// other schemes a page could read the machine through.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

UIWebView::UIWebView(const QRectF &frame)
    : UIView(frame)
    , m_engine(WebEngines::make())
{
    setBackgroundColor(Qt::white);
    if (QWidget *page = m_engine->pageWidget()) {
        page->setParent(this);
        page->setGeometry(rect());
        page->show();
    }
    // A delegate may release the view from inside a callback; the view checks it still exists.
    QPointer<UIWebView> self(this);
    m_engine->setListener({
        [self](const QUrl &url, UIWebViewNavigationType type) {
            // A view that is gone shows nothing more.
            if (!self)
                return false;
            if (!isWebAddress(url)) {
                Log::line(QStringLiteral("web view: not a web address, not loaded: %1").arg(url.scheme()));
                return false;
            }
            return !self->m_delegate || self->m_delegate.get()->webViewShouldStartLoadWithRequest(self, url, type);
        },
        [self] {
            if (self)
                self->loadStateChanged(true, [&](UIWebViewDelegate *d) { d->webViewDidStartLoad(self); });
        },
        [self] {
            if (self)
                self->loadStateChanged(false, [&](UIWebViewDelegate *d) { d->webViewDidFinishLoad(self); });
        },
        [self](const QString &error) {
            Log::line(QStringLiteral("web page failed: %1").arg(error));
            if (self)
                self->loadStateChanged(false, [&](UIWebViewDelegate *d) { d->webViewDidFailLoadWithError(self, error); });
        },
        [self](const QString &title) {
            if (!self)
                return;
            self->m_title = title;
            emit self->pageChanged();
        },
    });
}

UIWebView::~UIWebView()
{
    // The engine's page widget is a child of this view: the engine goes while it still exists.
    m_delegate = nullptr;
    m_engine.reset();
}

void UIWebView::loadStateChanged(bool loading, const std::function<void(UIWebViewDelegate *)> &tell)
{
    QPointer<UIWebView> self(this);
    m_loading = loading;
    emit pageChanged();
    if (self && m_delegate)
        tell(m_delegate.get());
}

void UIWebView::setEngineFactory(WebPageEngine::Factory factory)
{
    WebEngines::setFactory(std::move(factory));
}

void UIWebView::loadRequest(const QUrl &url)
{
    if (url.isEmpty()) {
        Log::line(QStringLiteral("web view: no address to load"));
        return;
    }
    if (!isWebAddress(url)) {
        Log::line(QStringLiteral("web view: not a web address, not loaded: %1").arg(url.scheme()));
        return;
    }
    m_engine->load(url);
}

void UIWebView::stopLoading()
{
    m_engine->stop();
    m_loading = false;
}

void UIWebView::reload()
{
    m_engine->reload();
}

void UIWebView::goBack()
{
    m_engine->goBack();
}

void UIWebView::goForward()
{
    m_engine->goForward();
}

bool UIWebView::canGoBack() const
{
    return m_engine->canGoBack();
}

bool UIWebView::canGoForward() const
{
    return m_engine->canGoForward();
}

QUrl UIWebView::request() const
{
    return m_engine->url();
}

void UIWebView::layoutSubviews()
{
    if (QWidget *page = m_engine->pageWidget())
        page->setGeometry(rect());
}
