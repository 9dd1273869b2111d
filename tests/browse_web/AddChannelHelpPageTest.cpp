// The add-channel pages with their help page shown by Qt WebEngine, from a loopback server.
#include "AddCustomChannelPage.h"
#include "AddCustomChannelPage_ipone.h"
#include "Bundle.h"
#include "ConfigAgent.h"
#include "Device.h"
#include "LoopbackHttpServer.h"
#include "RealWebEngineTest.h"
#include "MenuNavigationController.h"
#include "ScreenShot.h"
#include "TestSupport.h"
#include "UIActivityIndicatorView.h"
#include "UIApplication.h"
#include "UIWindow.h"

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// Both channel links carry the name percent-encoded in a ch query item: once as the sole item,
// once after id=7. That lets the test see an address left without any query and one that keeps the
// rest of it. The third link has no ch and leads to an ordinary page. The ids are what click()
// looks up.
const QByteArray kHelpPage =
    "<html><head><meta charset='utf-8'><style>body{font-family:sans-serif;margin:12px}"
    "a{display:block;padding:8px 0;font-size:17px}</style></head><body>"
    "<h3>推荐频道</h3>"
    "<a id='cctv1' href='/live/cctv1.m3u8?ch=CCTV-1%20%E7%BB%BC%E5%90%88'>CCTV-1 综合</a>"
    "<a id='hunan' href='/live/hunan.m3u8?id=7&amp;ch=%E6%B9%96%E5%8D%97%E5%8D%AB%E8%A7%86'>湖南卫视</a>"
    "<a id='more' href='/more.html'>更多频道…</a></body></html>";

class AddChannelHelpPageTest : public RealWebEngineTest<Device::Idiom>
{
protected:
    // The help address, the language and the idiom are process-wide settings, so they are in place
    // before show() builds a page, and TearDown puts them back for the tests that follow.
    void SetUp() override
    {
        MainQueue::enableVirtualTime();
        Bundle::setLanguage("zh-Hans");
        // This reply only supplies the headers for both routes. The charset matters most for
        // more.html, whose body is Chinese text without a meta tag of its own.
        const LoopbackHttpServer::Reply page{.headers = {{"Content-Type", "text/html; charset=utf-8"}}};
        server.route("GET", "/help.html", {.headers = page.headers, .body = kHelpPage});
        server.route("GET", "/more.html", {.headers = page.headers, .body = "<html><body>更多</body></html>"});
        ConfigAgent::getInstance().relatedChannelInfoURL = server.url("/help.html");
        Device::setIdiom(GetParam());
        window = std::make_unique<UIWindow>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The views are released first. Objects they hand to deleteLater are destroyed once the
        // DeferredDelete events below are sent, as no event loop runs here to do it.
        root.reset();
        window.reset();
        // Web pages must go before their profile.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ConfigAgent::getInstance().relatedChannelInfoURL.clear();
        Bundle::setLanguage("en");
        Device::setIdiom(Device::Idiom::Phone);
        MainQueue::disableVirtualTime();
    }

    // Puts the page where each device has it: on a phone inside the drawer's navigation controller
    // as the window's root, on a tablet as a form sheet over an empty root. Either way the caller
    // gets the common base class.
    std::shared_ptr<AddCustomChannelPageBase> show()
    {
        std::shared_ptr<AddCustomChannelPageBase> page;
        if (GetParam() == Device::Idiom::Phone) {
            auto phone = std::make_shared<AddCustomChannelPage_ipone>(UIScreen::mainScreen().bounds());
            root = std::make_shared<UIDrawerController_Custom>(std::make_shared<MenuNavigationController>(phone),
                                                               std::make_shared<UIViewController>());
            window->setRootViewController(root);
            page = phone;
        } else {
            root = std::make_shared<UIViewController>();
            // The root has to be in the window before it presents the sheet.
            window->setRootViewController(root);
            auto tablet = std::make_shared<AddCustomChannelPage>(QRectF(0, 0, 540, 540));
            auto navigation = std::make_shared<UINavigationController>(tablet);
            navigation->setModalPresentationStyle(UIViewController::ModalPresentationStyle::FormSheet);
            root->presentViewController(navigation, true);
            page = tablet;
        }
        // The tablet's sheet is presented with animation, so virtual time is moved on before the
        // page is used.
        MainQueue::advance(1);
        return page;
    }
    static void click(AddCustomChannelPageBase &page, const QString &id)
    {
        auto *view = qobject_cast<QWebEngineView *>(page.webView()->engine()->pageWidget());
        ASSERT_NE(view, nullptr);
        // The script runs asynchronously in the page, so click() returns before the link has
        // reacted and callers wait for the effect.
        view->page()->runJavaScript(QStringLiteral("document.getElementById('%1').click();").arg(id));
    }
    // Both conditions are needed: the spinner may already be at rest from the page before, and the
    // path alone does not tell that loading has ended.
    static bool loaded(AddCustomChannelPageBase &page, const QString &path)
    {
        return TestSupport::waitUntil(
            [&] { return !page.tipView()->isAnimating() && page.webView()->request().path() == path; }, 30000);
    }

    LoopbackHttpServer server;
    std::unique_ptr<UIWindow> window;
    UIViewController::Ptr root;
};

} // namespace

TEST_P(AddChannelHelpPageTest, TappedChannelLinksFillTheFormAndOtherLinksLoad)
{
    auto page = show();
    ASSERT_TRUE(loaded(*page, "/help.html"));

    click(*page, "cctv1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !page->channelURL()->text().isEmpty(); }, 30000));
    // The ch item is taken out of the address, and with nothing left in the query the question
    // mark goes too.
    EXPECT_EQ(page->channelURL()->text(), server.url("/live/cctv1.m3u8"));
    EXPECT_EQ(page->channelName()->text(), "CCTV-1 综合");
    ASSERT_TRUE(ScreenShot::save(window.get(), GetParam() == Device::Idiom::Phone ? "add-channel-help-phone"
                                                                                    : "add-channel-help-tablet"));

    click(*page, "hunan");
    // The address field is still filled from the first link, so waiting for it to be non-empty
    // would end at once; the new name is what shows the second tap has arrived.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return page->channelName()->text() == "湖南卫视"; }, 30000));
    EXPECT_EQ(page->channelURL()->text(), server.url("/live/hunan.m3u8?id=7"));

    click(*page, "more");
    ASSERT_TRUE(loaded(*page, "/more.html"));
    // Counted after both taps and a normal page load: the channel links were read for the form and
    // never requested.
    EXPECT_EQ(server.requestCount("/live/cctv1.m3u8") + server.requestCount("/live/hunan.m3u8"), 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, AddChannelHelpPageTest, ::testing::Values(Device::Idiom::Phone, Device::Idiom::Tablet),
                         [](const auto &info) { return info.param == Device::Idiom::Phone ? "Phone" : "Tablet"; });
