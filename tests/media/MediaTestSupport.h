#pragma once

#include "Device.h"
#include "MediaEngines.h"
#include "MPMoviePlayerController.h"
#include "NotificationCenter.h"
#include "UIViewController.h"
#include "UIWebView.h"
#include "UIWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>

// Tests of the real movie player and web views: the engines are installed for the suite.
class RealEnginesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        prepareMediaProcess();
        installMediaEngines();
    }
    static void TearDownTestSuite()
    {
        MPMoviePlayerController::setEngineFactory({});
        UIWebView::setEngineFactory({});
    }
};

// A phone-sized window with a plain white screen at its root, to present from.
struct PhoneWindow
{
    PhoneWindow()
    {
        Device::setIdiom(Device::Idiom::Phone);
        window = std::make_unique<UIWindow>();
        root = std::make_shared<UIViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        root->view()->setBackgroundColor(Qt::white);
    }
    ~PhoneWindow()
    {
        root.reset();
        window.reset();
        // Screens hand their views to deleteLater: web pages must go before their profile.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::unique_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
};

// What the system movie players posted, in order: "prepared" or "finish <reason>" with the
// user info of the finish.
struct MovieNotifications
{
    MovieNotifications()
    {
        auto &center = NotificationCenter::defaultCenter();
        center.addObserver(this, MPMediaPlaybackIsPreparedToPlayDidChangeNotification,
                           [this](const Notification &n) {
                               events << "prepared";
                               senders << n.object.value<MPMoviePlayerController *>();
                           });
        center.addObserver(this, MPMoviePlayerPlaybackDidFinishNotification, [this](const Notification &n) {
            events << "finish " + n.userInfo.value(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey).toString();
            senders << n.object.value<MPMoviePlayerController *>();
            finishInfo = n.userInfo;
            if (onFinish)
                onFinish();
        });
    }
    ~MovieNotifications() { NotificationCenter::defaultCenter().removeObserver(this); }

    bool finished() const { return !finishInfo.isEmpty(); }

    QStringList events;
    QList<MPMoviePlayerController *> senders;
    QVariantMap finishInfo;
    std::function<void()> onFinish;
};

namespace MediaTestSupport {
// Saves a screenshot under build/tests/screenshots; true when written.
inline bool saveScreenshot(const QImage &shot, const QString &name)
{
    const QString dir = QStringLiteral(LIVETV_TEST_BUILD_DIR) + "/screenshots";
    QDir().mkpath(dir);
    return shot.save(dir + "/" + name);
}
} // namespace MediaTestSupport
