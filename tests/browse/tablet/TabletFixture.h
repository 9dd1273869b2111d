#pragma once

// The tablet's detail side in a window on virtual time: the player page below a stand-in for
// the detail page (or the real one), with the scripted decoder of the flow tests.
#include "../FlowTestSupport.h"
#include "Device.h"
#include "MPMoviePlayerController.h"
#include "MoviePlaybackEngine.h"
#include "PlayerPager.h"
#include "UINavigationController.h"
#include "WebBrowserViewController.h"

class TabletTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Device::setIdiom(Device::Idiom::Tablet);
        UIApplication::setIdleInhibitor([](bool) {});
        VqMovieViewController::setDecoderFactory([] { return std::make_shared<ScriptedDecoder>(); });
        Log::setSink([this](const QString &line) {
            QMutexLocker lock(&logMutex);
            logLines << line;
        });
        ConfigAgent::getInstance().Appstate = "1";
        window.makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.setRootViewController(nullptr);
        MainQueue::advance(5);
        VqMovieViewController::setDecoderFactory({});
        Log::setSink({});
        Device::setIdiom(Device::Idiom::Phone);
    }

    // Lets a stopped player's decoder wind down before the next test or the process ends.
    static void settle()
    {
        TestSupport::waitUntil([] {
            MainQueue::runPending();
            return false;
        }, 50);
    }
    bool waitForPlayer(PlayRequestFlow &flow, const QString &address)
    {
        return TestSupport::waitUntil([&] {
            MainQueue::runPending();
            const auto player = flow.vc();
            return player && player->path() == address && player->decoder();
        }, 5000);
    }
    bool logged(const QString &text)
    {
        QMutexLocker lock(&logMutex);
        return std::any_of(logLines.begin(), logLines.end(), [&](const QString &line) { return line.contains(text); });
    }
    static bool tipShows(TipViewWithText *tip, const QString &text)
    {
        return !tip->isHidden() && tip->alpha() > 0 && tip->loadingText()->text() == text;
    }
    static QUrl browserAddress(UIViewController *presented)
    {
        auto *navigation = dynamic_cast<UINavigationController *>(presented);
        auto *browser = navigation ? dynamic_cast<WebBrowserViewController *>(navigation->topViewController()) : nullptr;
        return browser ? browser->url() : QUrl("about:none");
    }

    VirtualTimeScope virtualTime;
    UIWindow window;
    QMutex logMutex;
    QStringList logLines;
};
