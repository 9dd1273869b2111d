#pragma once

// A screen that hosts the play flow in a window, on virtual time, with a scripted decoder for
// the embedded player, the headless system player and browser, and a log that tests read.
#include "BrowseFixtures.h"
#include "Bundle.h"
#include "ChannelListFixtures.h"
#include "ChannelStore.h"
#include "ConfigAgent_Engine.h"
#include "CoreViewController.h"
#include "FakeMovieDecoder.h"
#include "Log.h"
#include "LoopbackHttpServer.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "PlayRequestFlow.h"
#include "ReachabilitySource.h"
#include "QtPrinting.h"
#include "ReachabilitySource.h"
#include "TestSupport.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIWindow.h"
#include "VideoPathHelper.h"
#include "VqMovieViewController.h"
#include "WebBrowserViewController.h"
#include "WebPageEngine.h"

#include <QMutex>

#include <gtest/gtest.h>

// The browser presented at the root of a navigation controller, its page failed to load as
// an unreachable host fails; none when no browser is presented.
inline WebBrowserViewController *browserWhosePageFailed(UIViewController *presented)
{
    auto *navigation = dynamic_cast<UINavigationController *>(presented);
    auto *browser = navigation ? dynamic_cast<WebBrowserViewController *>(navigation->topViewController()) : nullptr;
    if (!browser)
        return nullptr;
    browser->view();
    static_cast<RecordingWebPageEngine *>(browser->webView()->engine())->fail("Host unreachable");
    MainQueue::advance(1);
    return browser;
}

// Opens every address except those that name a dead source.
class ScriptedDecoder : public FakeMovieDecoder
{
public:
    ScriptedDecoder() : FakeMovieDecoder(liveScript()) {}
    bool openFile(const QString &path, const QVariantMap &options, VqMovieError *error) override
    {
        const bool opened = FakeMovieDecoder::openFile(path, options, error);
        if (!path.contains("dead"))
            return opened;
        if (error)
            *error = {QStringLiteral("VqMovieDecoder"), 1, QStringLiteral("Unable to open file")};
        return false;
    }

private:
    static Script liveScript()
    {
        Script script;
        script.network = true;
        script.duration = FLT_MAX;
        script.end = 600;
        return script;
    }
};

// A connection that stays as the test set it.
class FixedReachability : public ReachabilitySource
{
public:
    explicit FixedReachability(Status status) : m_status(status) {}
    Status currentStatus() const override { return m_status; }
    void setChangeHandler(std::function<void()>) override {}

private:
    Status m_status;
};

// The resolver's rules as shipped, with the demo server's addresses moved to `server`.
inline void installEngineRulesFor(const LoopbackHttpServer &server)
{
    const QString engine = QString::fromUtf8(TestSupport::readFile(Bundle::pathForResource("DiruEngineConfig", "xml")))
                               .replace("127.0.0.1:8917", QUrl(server.url("")).authority());
    TestSupport::writeFile(ConfigAgent_Engine::cacheFilePath(), engine.toUtf8());
}

// A list of two channels, "A" and "B", each with one entry that the resolver reads from a page
// of `server`: A's page answers after 300 ms, B's after 2.5 s.
inline QByteArray channelsResolvedLateAndLater(LoopbackHttpServer &server)
{
    installEngineRulesFor(server);
    server.route("GET", "/page/a.html", {.body = "file: \"http://h/a.m3u8\"", .delayMs = 300});
    server.route("GET", "/page/b.html", {.body = "file: \"http://h/b.m3u8\"", .delayMs = 2500});
    return ChannelListFixtures::documentWith(
        "<SubChannel name=\"A\"><streamURL ptag=\"3\">" + server.url("/page/a.html").toUtf8() + "</streamURL></SubChannel>"
        "<SubChannel name=\"B\"><streamURL ptag=\"3\">" + server.url("/page/b.html").toUtf8() + "</streamURL></SubChannel>");
}

// Posts an answer as the resolver does for the resolution asked for `source`.
inline void postResolverAnswer(const QString &name, const QVariant &object, const QString &source)
{
    NotificationCenter::defaultCenter().post(name, object, {{VideoPathHelper::kRequestedSourceKey, source}});
}

class FlowScreen : public CoreViewController, public PlayRequestFlowHost
{
public:
    FlowScreen() : CoreViewController(QRectF(0, 0, 375, 667)) {}
    UIViewController &flowController() override { return *this; }
    void layoutViews(UIInterfaceOrientation) override { ++layouts; }
    void playerClosedByUser() override { ++closes; }
    int layouts = 0;
    int closes = 0;
};

class FlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UIApplication::setIdleInhibitor([](bool) {});
        VqMovieViewController::setDecoderFactory([] { return std::make_shared<ScriptedDecoder>(); });
        Log::setSink([this](const QString &line) {
            QMutexLocker lock(&logMutex);
            logLines << line;
        });
        ConfigAgent::getInstance().Appstate = "1";
        window.makeKeyAndVisible();
        window.setRootViewController(screen);
        flow = PlayRequestFlow::create(*screen);
        flow->addAppearanceObservers();
        NotificationCenter::defaultCenter().addObserver(this, "AddRecentSuccess", [this](const Notification &) {
            ++recentPosts;
        });
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(this);
        flow->stopVedioAll();
        flow.reset();
        settle();
        VqMovieViewController::setDecoderFactory({});
        Log::setSink({});
    }

    // Lets the players' opens come back and their answers run.
    static void settle()
    {
        TestSupport::waitUntil([] {
            MainQueue::runPending();
            return false;
        }, 50);
    }
    // Waits for the embedded player of the address to have opened.
    bool waitForPlayer(const QString &address)
    {
        return TestSupport::waitUntil([&] {
            MainQueue::runPending();
            const auto player = flow->vc();
            return player && player->path() == address && player->decoder();
        }, 5000);
    }
    bool logged(const QString &text)
    {
        QMutexLocker lock(&logMutex);
        return std::any_of(logLines.begin(), logLines.end(), [&](const QString &line) { return line.contains(text); });
    }
    // The text tip shows the key's text and has not faded.
    bool tipShows(const QString &key) const
    {
        TipViewWithText *tip = flow->tipViewWithText();
        return !tip->isHidden() && tip->alpha() > 0 && tip->loadingText()->text() == Bundle::localizedString(key);
    }
    UIViewController *presented() const { return screen->presentedViewController(); }

    VirtualTimeScope virtualTime;
    UIWindow window;
    std::shared_ptr<FlowScreen> screen = std::make_shared<FlowScreen>();
    std::shared_ptr<PlayRequestFlow> flow;
    int recentPosts = 0;
    QMutex logMutex;
    QStringList logLines;
};
