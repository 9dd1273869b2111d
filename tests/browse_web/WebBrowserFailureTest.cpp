// The in-app browser on Qt WebEngine when a page cannot load: the program's own tip says so in
// the chosen language and stays, and the engine shows no error page of its own (in its own
// language) around or after it. Checked on the X server's image of the window.
#include "Bundle.h"
#include "MainQueue.h"
#include "RealWebEngineTest.h"
#include "ScreenChecks.h"
#include "ScreenShot.h"
#include "TestSupport.h"
#include "TipViewWithText.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIWindow.h"
#include "WebBrowserViewController.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// A loopback address where nothing listens.
QUrl closedAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QString("http://127.0.0.1:%1/page.html").arg(port));
}

// The share of the rectangle's pixels (of the window's image on the X server) that are not
// white, leaving out `hole`.
double inkOutside(const QImage &seen, const QRect &area, const QRect &hole)
{
    int ink = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (hole.contains(x, y))
                continue;
            ++all;
            const QColor c = seen.pixelColor(x, y);
            ink += c.red() + c.green() + c.blue() < 3 * 235;
        }
    return all ? double(ink) / all : 0;
}

class WebBrowserFailureTest : public RealWebEngineTest<const char *>
{
protected:
    void SetUp() override
    {
        MainQueue::enableVirtualTime();
        Bundle::setLanguage(GetParam());
        window = std::make_unique<UIWindow>();
        window->makeKeyAndVisible();
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
    }
    void TearDown() override
    {
        root.reset();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // pages before their profile
        Bundle::setLanguage("en");
        MainQueue::disableVirtualTime();
    }

    std::unique_ptr<UIWindow> window;
    UIViewController::Ptr root;
};

} // namespace

TEST_P(WebBrowserFailureTest, TheProgramsTipStaysAndTheEngineShowsNoPageOfItsOwn)
{
    auto browser = std::make_shared<WebBrowserViewController>(closedAddress());
    const QString tipText = Bundle::localizedString("ConncetError");
    browser->setFailureTip(tipText);
    root->presentViewController(std::make_shared<UINavigationController>(browser), false);
    MainQueue::advance(1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return browser->failureTip() && !browser->failureTip()->isHidden(); }, 30000));

    // Long after the failure, with time for the engine to draw whatever it would.
    MainQueue::advance(60);
    TestSupport::waitUntil([] { return false; }, 2000);
    TipViewWithText *tip = browser->failureTip();
    EXPECT_TRUE(tip->isVisible() && tip->alpha() > 0.9);
    EXPECT_EQ(tip->loadingText()->text(), tipText);
    const QImage seen = ScreenChecks::composedImage(window.get());
    const QRect page(browser->webView()->mapTo(window.get(), QPoint()), browser->webView()->size());
    const QRect tipPlace(tip->mapTo(window.get(), QPoint()), tip->size());
    EXPECT_GT(inkOutside(seen, tipPlace, {}), 0.3) << "the tip's dark plate is on screen";
    EXPECT_LT(inkOutside(seen, page, tipPlace), 0.002) << "the page around the tip is empty";
    ScreenShot::save(window.get(), QString("browser-failed-page-%1").arg(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Languages, WebBrowserFailureTest, ::testing::Values("en", "zh-Hans"),
                         [](const auto &info) { return std::string(info.param) == "en" ? "English" : "Chinese"; });
