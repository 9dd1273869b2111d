/*
 * Stacks a web view over a toolbar and keeps the buttons and title in step with the page. loadView
 * builds the views; viewDidLoad then wires the delegate, signal and buttons before it starts the
 * first load. Title and load state changes all end in updateControls, and a failed load may also
 * raise a tip, which the next start hides.
 */
#include "WebBrowserViewController.h"

#include "TipViewWithText.h"
#include "UIBarButtonItem.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIView.h"

namespace {
constexpr double kToolbarHeight = 44;
// Screens lie under the navigation controller's translucent bar and leave it this room.
constexpr double kNavigationBarRoom = 64;
} // namespace

WebBrowserViewController::WebBrowserViewController(const QUrl &url)
    : m_url(url)
{
}

WebBrowserViewController::~WebBrowserViewController()
{
    // Null when the view was never loaded. The weak delegate expires only with the
    // UIWebViewDelegate base, after this class's own members are gone, so it is cleared here
    // first.
    if (m_webView)
        m_webView->setDelegate(nullptr);
}

void WebBrowserViewController::loadView()
{
    const QRectF box(0, 0, 320, 480);
    auto *root = new UIView(box);
    root->setBackgroundColor(Qt::white);
    const double top = navigationController() ? kNavigationBarRoom : 0;

    // With a navigation controller the page starts at 64 and is 480 - 64 - 44 = 372 high; without
    // one it starts at 0 and is 436 high.
    m_webView = new UIWebView(QRectF(0, top, box.width(), box.height() - top - kToolbarHeight));
    m_webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(m_webView);

    m_toolbar = new UIToolbar(QRectF(0, box.height() - kToolbarHeight, box.width(), kToolbarHeight));
    // The flexible top margin keeps the toolbar at the bottom edge, at its fixed height, when the
    // root grows.
    m_toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(m_toolbar);
    setView(root);
}

void WebBrowserViewController::viewDidLoad()
{
    m_webView->setDelegate(this);
    QObject::connect(m_webView, &UIWebView::pageChanged, m_webView, [this] { updateControls(); });

    UIWebView *page = m_webView;
    m_backItem = UIBarButtonItem::withTitle(QStringLiteral("◀"), UIBarButtonItem::Style::Plain,
                                            [page](UIBarButtonItem *) { page->goBack(); });
    m_forwardItem = UIBarButtonItem::withTitle(QStringLiteral("▶"), UIBarButtonItem::Style::Plain,
                                               [page](UIBarButtonItem *) { page->goForward(); });
    m_reloadItem = UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::Refresh,
                                                   [page](UIBarButtonItem *) { page->reload(); });
    auto gap = [] { return UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::FlexibleSpace); };
    m_toolbar->setItems({m_backItem, gap(), m_forwardItem, gap(), m_reloadItem});

    // The browser owns the Done item, so a shared pointer in the item's handler would keep both
    // alive.
    std::weak_ptr<UIViewController> weakSelf = weak_from_this();
    m_doneItem = UIBarButtonItem::withSystemItem(UIBarButtonItem::SystemItem::Done, [weakSelf](UIBarButtonItem *) {
        // The browser sits inside the presented navigation controller: that one goes.
        UIViewController *shown = weakSelf.lock().get();
        while (shown && shown->parentViewController())
            shown = shown->parentViewController();
        if (shown)
            shown->dismissViewController(true);
    });
    navigationItem().setRightBarButtonItem(m_doneItem);

    // Needs the back and forward items made above, as it uses them unchecked.
    updateControls();
    if (m_url.isValid() && !m_url.isEmpty())
        m_webView->loadRequest(m_url);
}

void WebBrowserViewController::webViewDidStartLoad(UIWebView *)
{
    if (m_failureTip) // the user asked for a page again: its own outcome speaks now
        m_failureTip->hideDelayed(QVariant());
    updateControls();
}

void WebBrowserViewController::webViewDidFinishLoad(UIWebView *)
{
    updateControls();
}

void WebBrowserViewController::webViewDidFailLoadWithError(UIWebView *, const QString &)
{
    updateControls();
    showFailureTip();
}

void WebBrowserViewController::setFailureTip(const QString &text)
{
    // Only stored: a tip already on show keeps its old text until the next failure.
    m_failureTipText = text;
}

void WebBrowserViewController::showFailureTip()
{
    if (m_failureTipText.isEmpty())
        return;
    UIView *root = view();
    // Made on the first failure and reused after that; the QPointer turns null if the tip is
    // destroyed, and a new one is then made.
    if (!m_failureTip) {
        m_failureTip = TipViewWithText::initBig();
        m_failureTip->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
                                          | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        root->addSubview(m_failureTip);
    }
    m_failureTip->updateTipString(m_failureTipText);
    m_failureTip->setCenter(root->bounds().center());
    m_failureTip->setHidden(false);
    m_failureTip->showUsingAnimation(true);
    root->bringSubviewToFront(m_failureTip);
}

void WebBrowserViewController::updateControls()
{
    m_backItem->setEnabled(m_webView->canGoBack());
    m_forwardItem->setEnabled(m_webView->canGoForward());
    const QString title = m_webView->pageTitle();
    // Until the page reports a title, the host of the address given at construction stands in.
    setTitle(title.isEmpty() ? m_url.host() : title);
    m_toolbar->layoutSubviews();
}
