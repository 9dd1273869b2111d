// Web views and the in-app browser on Qt WebEngine, on pages from a loopback server.
#include "LoopbackHttpServer.h"
#include "MediaTestSupport.h"
#include "TestSupport.h"
#include "UIBarButtonItem.h"
#include "UINavigationController.h"
#include "UIWebView.h"
#include "WebBrowserViewController.h"

#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// Loads small pages from a loopback server into web views on the real engine, and reads and taps
// them through script and mouse events. The delegate keeps two lists: what it was asked to allow,
// and what was then started, finished or failed. Pages load and answer later, so tests wait on
// those lists before going on. The server's request counts show what was really fetched, whatever
// the view reports.
const QByteArray kHtml = "text/html; charset=utf-8";

// The charset in the header matters: several pages hold Chinese text as UTF-8 bytes and do not
// name an encoding themselves.
LoopbackHttpServer::Reply page(const QByteArray &body)
{
    return {.headers = {{"Content-Type", kHtml}}, .body = body};
}

// Writes down what the web view tells, and refuses tapped links that carry "ch=".
struct RecordingDelegate : UIWebViewDelegate
{
    // A tap on "/stream.m3u8?ch=CCTV" is written down as "link /stream.m3u8" and refused. The same
    // address loaded by the program would be "other /stream.m3u8" and allowed. The query decides
    // but is not recorded.
    bool webViewShouldStartLoadWithRequest(UIWebView *, const QUrl &url, UIWebViewNavigationType type) override
    {
        const bool link = type == UIWebViewNavigationType::LinkClicked;
        asked << (link ? "link " : "other ") + url.path();
        return !(link && url.query().contains("ch="));
    }
    void webViewDidStartLoad(UIWebView *) override { events << "start"; }
    void webViewDidFinishLoad(UIWebView *view) override { events << "finish " + view->request().path(); }
    void webViewDidFailLoadWithError(UIWebView *, const QString &error) override
    {
        events << "fail";
        lastError = error;
    }
    QStringList asked;
    QStringList events;
    QString lastError;
};

// The engines are installed before the suite's first fixture is built, so the web view made in the
// member initialiser already finds its engine.
class WebView : public RealEnginesTest
{
protected:
    void SetUp() override
    {
        phone.root->view()->addSubview(view);
        view->setDelegate(&delegate);
    }

    // Answers what the page's script gives for the expression.
    QVariant evaluate(const QString &script)
    {
        auto *engineView = qobject_cast<QWebEngineView *>(view->engine()->pageWidget());
        QVariant answer;
        bool answered = false;
        // The script's answer comes through a callback, so the wait below turns the event loop
        // until it is in. On a timeout the test is marked as failed and an invalid value is
        // returned.
        engineView->page()->runJavaScript(script, [&](const QVariant &result) {
            answer = result;
            answered = true;
        });
        EXPECT_TRUE(TestSupport::waitUntil([&] { return answered; }));
        return answer;
    }

    // Taps the anchor with the id: a real mouse press and release on the page, where the
    // anchor is drawn, once the page has drawn frames (input reaches a page only then).
    void tap(const QString &id)
    {
        // The flag is first set to false, so a true left by an earlier tap on the same page does
        // not count. The second request is made inside the first, so it is met one frame later,
        // when a frame has gone by.
        evaluate("window.framed = false; requestAnimationFrame(() => requestAnimationFrame(() => window.framed = true));");
        ASSERT_TRUE(TestSupport::waitUntil([&] { return evaluate("window.framed").toBool(); }));
        // Finds the middle of the anchor within the visible page: left 8 and width 40 give x = 28.
        const QVariantList xy = evaluate(QStringLiteral("(function() { const r = document.getElementById('%1')"
                                                        ".getBoundingClientRect(); return [r.left + r.width / 2,"
                                                        " r.top + r.height / 2]; })()").arg(id)).toList();
        // With no such anchor the script fails and the list is empty, so this stops before the
        // indexing. It leaves only this helper, not the test that called it.
        ASSERT_EQ(xy.size(), 2);
        QWidget *engineView = view->engine()->pageWidget();
        // Qt WebEngine takes input in an inner widget, which the view names as its focus proxy;
        // events sent to the outer view may not reach the page.
        QWidget *surface = engineView->focusProxy() ? engineView->focusProxy() : engineView;
        const QPoint at(xy[0].toInt(), xy[1].toInt());
        QTest::mouseMove(surface, at);
        QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    }

    // True at once if the event is already in the list, so it can't tell a second load of the same
    // path from the first.
    bool heard(const QString &event) { return TestSupport::waitUntil([&] { return delegate.events.contains(event); }, 30000); }

    LoopbackHttpServer server;
    PhoneWindow phone;
    UIWebView *view = new UIWebView(QRectF(0, 0, 375, 667));
    RecordingDelegate delegate;
};

} // namespace

TEST_F(WebView, LoopbackPageFinishesAndAClosedPortFails)
{
    server.route("GET", "/help.html", page("<html><head><title>帮助</title></head><body>频道</body></html>"));
    view->loadRequest(QUrl(server.url("/help.html")));
    ASSERT_TRUE(heard("finish /help.html")) << delegate.events.join(", ").toStdString();
    EXPECT_EQ(delegate.events.first(), "start");
    // A load the program starts is asked about too, but not as a link.
    EXPECT_EQ(delegate.asked, QStringList{"other /help.html"});
    // The title may be reported after the page has finished, so it gets a wait of its own.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view->pageTitle() == "帮助"; }));

    // Listening briefly and closing again yields a port on which nothing answers, without relying
    // on a fixed number.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    view->loadRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/nothing").arg(port)));
    ASSERT_TRUE(heard("fail")) << delegate.events.join(", ").toStdString();
    EXPECT_FALSE(delegate.lastError.isEmpty());
    // A failed load must not be told as finished as well.
    EXPECT_FALSE(delegate.events.contains("finish /nothing"));
}

TEST_F(WebView, TappedLinksAreAskedEvenForANewWindowAndARefusedOneLoadsNothing)
{
    server.route("GET", "/list.html",
                 page("<html><body><a id='channel' href='/stream.m3u8?ch=CCTV'>CCTV</a>"
                      "<a id='local' href='file:///etc/hostname'>local</a>"
                      "<a id='plain' href='/next.html'>next</a>"
                      "<a id='blank' href='/stream.m3u8?ch=CCTV-5' target='_blank'>CCTV-5</a></body></html>"));
    // Given a real answer so that a fetch would succeed and be counted; the count has to stay 0.
    server.route("GET", "/stream.m3u8", page("not to be fetched"));
    server.route("GET", "/next.html", page("<html><body><a id='more' href='/more.html' target='_blank'>more</a></body></html>"));
    server.route("GET", "/more.html", page("<html><body>more</body></html>"));
    view->loadRequest(QUrl(server.url("/list.html")));
    ASSERT_TRUE(heard("finish /list.html"));

    tap("channel");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate.asked.contains("link /stream.m3u8"); }));
    tap("blank"); // meant for a new window: asked in this view all the same
    // This link has the same path as the one before, so looking the entry up would succeed too
    // early. The count tells them apart: the list page, the first link and this one make 3.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate.asked.size() == 3; }));
    tap("local"); // a page never opens local files, whatever the delegate would say
    // The allowed tap after them shows that the refused ones loaded nothing in between.
    tap("plain");
    ASSERT_TRUE(heard("finish /next.html")) << delegate.events.join(", ").toStdString();

    EXPECT_EQ(server.requestCount("/stream.m3u8"), 0);
    EXPECT_EQ(server.requestCount("/next.html"), 1);
    EXPECT_EQ(view->request().path(), "/next.html");

    tap("more"); // allowed, and opened in this view
    ASSERT_TRUE(heard("finish /more.html")) << delegate.events.join(", ").toStdString();
    // Five questions for one load and five taps: the local file is missing because the delegate
    // was never asked about it.
    EXPECT_EQ(delegate.asked, QStringList({"other /list.html", "link /stream.m3u8", "link /stream.m3u8", "link /next.html",
                                           "link /more.html"}));
    // The local file did not become the view's address either.
    EXPECT_EQ(view->request().scheme(), "http");
    EXPECT_TRUE(view->canGoBack());
}

TEST_F(WebView, BrowserScreenShowsThePageAndDoneTakesItAway)
{
    server.route("GET", "/live.html",
                 page("<html><head><meta name='viewport' content='width=device-width'><title>直播页面</title></head>"
                      "<body style='font-family:sans-serif'><h2>网络直播</h2><p>本页面在应用内的浏览器中打开。</p>"
                      "<a id='more' href='/more.html'>更多频道</a></body></html>"));
    auto browser = std::make_shared<WebBrowserViewController>(QUrl(server.url("/live.html")));
    // The browser is presented inside a navigation controller, so that controller is what Done has
    // to take away.
    auto nav = std::make_shared<UINavigationController>(browser);
    phone.root->presentViewController(nav, false);
    browser->webView()->setDelegate(&delegate); // the test listens in place of the browser
    ASSERT_TRUE(heard("finish /live.html")) << delegate.events.join(", ").toStdString();
    // The page's title still reaches the browser's own title although the test has taken its
    // delegate's place.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->title() == "直播页面"; }));

    const QImage shot = phone.window->grab().toImage();
    EXPECT_TRUE(MediaTestSupport::saveScreenshot(shot, "web-browser-phone.png"));
    EXPECT_EQ(browser->url().path(), "/live.html");

    browser->doneItem()->trigger();
    // The screen need not be gone the moment the button is triggered, so this waits.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return phone.root->presentedViewController() == nullptr; }));
}

// Even when presented, a browser with an empty address must leave its web view without a request
// and not loading.
TEST_F(WebView, BrowserWithoutAnAddressLoadsNothing)
{
    auto browser = std::make_shared<WebBrowserViewController>(QUrl());
    auto nav = std::make_shared<UINavigationController>(browser);
    phone.root->presentViewController(nav, false);
    EXPECT_TRUE(browser->webView()->request().isEmpty());
    EXPECT_FALSE(browser->webView()->isLoading());
}
