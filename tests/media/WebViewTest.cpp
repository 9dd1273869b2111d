// Web views and the in-app browser on Qt WebEngine, on pages from a loopback server.
#include "LoopbackHttpServer.h"
#include "MediaTestSupport.h"
#include "TestSupport.h"
#include "UIBarButtonItem.h"
#include "UINavigationController.h"
#include "UIWebView.h"
#include "WebBrowserViewController.h"

#include <QTcpServer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

const QByteArray kHtml = "text/html; charset=utf-8";

LoopbackHttpServer::Reply page(const QByteArray &body)
{
    return {.headers = {{"Content-Type", kHtml}}, .body = body};
}

// Writes down what the web view tells, and refuses tapped links that carry "ch=".
struct RecordingDelegate : UIWebViewDelegate
{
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

class WebView : public RealEnginesTest
{
protected:
    void SetUp() override
    {
        phone.root->view()->addSubview(view);
        view->setDelegate(&delegate);
    }

    // Clicks the anchor with the id as a user's tap would reach the page.
    void click(const QString &id)
    {
        auto *engineView = qobject_cast<QWebEngineView *>(view->engine()->pageWidget());
        ASSERT_NE(engineView, nullptr);
        engineView->page()->runJavaScript(QStringLiteral("document.getElementById('%1').click();").arg(id));
    }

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
    EXPECT_EQ(delegate.asked, QStringList{"other /help.html"});
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view->pageTitle() == "帮助"; }));

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    view->loadRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/nothing").arg(port)));
    ASSERT_TRUE(heard("fail")) << delegate.events.join(", ").toStdString();
    EXPECT_FALSE(delegate.lastError.isEmpty());
    EXPECT_FALSE(delegate.events.contains("finish /nothing"));
}

TEST_F(WebView, TappedLinksAreAskedAndARefusedOneLoadsNothing)
{
    server.route("GET", "/list.html",
                 page("<html><body><a id='channel' href='/stream.m3u8?ch=CCTV'>CCTV</a>"
                      "<a id='local' href='file:///etc/hostname'>local</a>"
                      "<a id='plain' href='/next.html'>next</a></body></html>"));
    server.route("GET", "/stream.m3u8", page("not to be fetched"));
    server.route("GET", "/next.html", page("<html><body>next</body></html>"));
    view->loadRequest(QUrl(server.url("/list.html")));
    ASSERT_TRUE(heard("finish /list.html"));

    click("channel");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate.asked.contains("link /stream.m3u8"); }));
    click("local"); // a page never opens local files, whatever the delegate would say
    // The allowed tap after them shows that the refused ones loaded nothing in between.
    click("plain");
    ASSERT_TRUE(heard("finish /next.html")) << delegate.events.join(", ").toStdString();

    EXPECT_EQ(delegate.asked, QStringList({"other /list.html", "link /stream.m3u8", "link /next.html"}));
    EXPECT_EQ(server.requestCount("/stream.m3u8"), 0);
    EXPECT_EQ(server.requestCount("/next.html"), 1);
    EXPECT_EQ(view->request().path(), "/next.html");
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
    auto nav = std::make_shared<UINavigationController>(browser);
    phone.root->presentViewController(nav, false);
    browser->webView()->setDelegate(&delegate); // the test listens in place of the browser
    ASSERT_TRUE(heard("finish /live.html")) << delegate.events.join(", ").toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->title() == "直播页面"; }));

    const QImage shot = phone.window->grab().toImage();
    EXPECT_TRUE(MediaTestSupport::saveScreenshot(shot, "web-browser-phone.png"));
    EXPECT_EQ(browser->url().path(), "/live.html");

    browser->doneItem()->trigger();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return phone.root->presentedViewController() == nullptr; }));
}

TEST_F(WebView, BrowserWithoutAnAddressLoadsNothing)
{
    auto browser = std::make_shared<WebBrowserViewController>(QUrl());
    auto nav = std::make_shared<UINavigationController>(browser);
    phone.root->presentViewController(nav, false);
    EXPECT_TRUE(browser->webView()->request().isEmpty());
    EXPECT_FALSE(browser->webView()->isLoading());
}
