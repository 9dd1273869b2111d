/*
 * Checks the message and loading tips, the base screen controller, the path helpers and the size
 * arithmetic for orientation and system version. The tip tests build a tip, change its text and
 * read back its geometry, its alpha and whether a hide is pending. Those that time a hide run
 * under a VirtualTimeScope, so a delay passes when MainQueue::advance moves the clock and not by
 * waiting. The version test changes process-wide state and puts it back at its end.
 */
#include "CoreViewController.h"
#include "Directories.h"
#include "HttpTipView.h"
#include "LayoutChecks.h"
#include "TestSupport.h"
#include "TipViewWithText.h"
#include "UIActivityIndicatorView.h"
#include "UIApplication.h"
#include "UILabel.h"
#include "Utilities.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(TipViewWithText, BuildsAtItsOwnSizeWithTheLabelCentred)
{
    // The label keeps 8 points free at either side (150 - 16 = 134) and is centred in height: 24 +
    // 32 / 2 = 40, half of 80. The big tip follows the same rule with 280 - 16 = 264 and 30 + 60 /
    // 2 = 60.
    TipViewWithText small;
    EXPECT_EQ(small.frame(), QRectF(0, 0, 150, 80));
    EXPECT_EQ(small.loadingText()->frame(), QRectF(8, 24, 134, 32));
    std::unique_ptr<TipViewWithText> big(TipViewWithText::initBig());
    EXPECT_EQ(big->frame(), QRectF(0, 0, 280, 120));
    EXPECT_EQ(big->loadingText()->frame(), QRectF(8, 30, 264, 60));
    EXPECT_EQ(big->loadingText()->font().pixelSize(), 18);
    EXPECT_EQ(big->cornerRadius(), 5);
}

// A short text keeps the tip's size; a long one wraps within its width and the tip grows in
// height around its centre until the whole text shows.
TEST(TipViewWithText, ALongTextWrapsAndTheTipGrowsAroundItsCentre)
{
    const struct { bool big; const char *text; bool grows; } cases[] = {
        {false, "已添加到收藏", false},
        {false, "Could not connect to any source of this channel. Please try again later.", true},
        {false, "No programme guide for this channel today.", true},
        {false, "此频道今天没有节目单。此频道今天没有节目单。", true},
        {true, "Could not connect to any source of this channel. Please try again later. "
               "Could not connect to any source of this channel.", true},
    };
    for (const auto &c : cases) {
        std::unique_ptr<TipViewWithText> tip(c.big ? TipViewWithText::initBig() : new TipViewWithText);
        // Taken before the text is set, so each case compares the tip with its own starting size,
        // small or big.
        const QSizeF shortSize = tip->frame().size();
        tip->setCenter(QPointF(200, 300));
        tip->updateTipString(QString::fromUtf8(c.text));
        EXPECT_TRUE(LayoutChecks::showsWholeText(tip->loadingText())) << c.text;
        EXPECT_TRUE(tip->bounds().contains(tip->loadingText()->frame())) << c.text;
        EXPECT_EQ(tip->frame().width(), shortSize.width()) << c.text;
        EXPECT_EQ(tip->frame().height() > shortSize.height(), c.grows) << c.text;
        EXPECT_EQ(tip->center(), QPointF(200, 300)) << c.text;
    }
}

TEST(TipViewWithText, HideAfterDelayFadesOnTheNextPassAndTextSurvives)
{
    VirtualTimeScope time;
    TipViewWithText tip;
    tip.updateTipString("已添加到收藏");
    tip.showUsingAnimation(false);
    tip.hide(true, 0);
    EXPECT_DOUBLE_EQ(tip.alpha(), 1.0); // not before the run loop's next pass
    MainQueue::runPending();
    EXPECT_DOUBLE_EQ(tip.alpha(), 0.0);
    EXPECT_EQ(tip.loadingText()->text(), "已添加到收藏");
    MainQueue::advance(10);
    EXPECT_DOUBLE_EQ(tip.alpha(), 0.0); // stays hidden until shown again
    tip.showUsingAnimation(true);
    EXPECT_DOUBLE_EQ(tip.alpha(), 1.0);
}

TEST(TipViewWithText, OnlyTheLatestHideCounts)
{
    VirtualTimeScope time;
    TipViewWithText tip;
    tip.showUsingAnimation(false);
    tip.hide(true, 2);   // an old message on its way out
    MainQueue::advance(1);
    tip.updateTipString("新消息");
    tip.showUsingAnimation(false);
    tip.hide(true, 5);   // the new message stays for 5 s
    // The clock now stands at 1 + 1.5 = 2.5 s, past the first hide's 2 s. The second was asked for
    // at 1 s and is due at 6 s, which the further 3.5 s reach exactly.
    MainQueue::advance(1.5);
    EXPECT_DOUBLE_EQ(tip.alpha(), 1.0); // the old hide (due at 2 s) was cancelled
    MainQueue::advance(3.5);
    EXPECT_DOUBLE_EQ(tip.alpha(), 0.0);

    tip.showUsingAnimation(false);
    tip.hide(false, 3);
    tip.showUsingAnimation(false); // showing cancels a pending hide too
    EXPECT_FALSE(tip.hasPendingHide());
    // Five seconds go past the 3 s the cancelled hide had asked for, so a hide that still fired
    // would show as alpha 0.
    MainQueue::advance(5);
    EXPECT_DOUBLE_EQ(tip.alpha(), 1.0);
}

TEST(HttpTipView, LoadingTipsStartSpinningAndTheLargeOneShowsAndHides)
{
    HttpTipView small;
    EXPECT_EQ(small.frame(), QRectF(0, 0, 96, 96));
    EXPECT_EQ(small.loadingView()->center(), QPointF(48, 40));
    EXPECT_TRUE(small.loadingView()->isAnimating());
    EXPECT_EQ(small.loadingText()->text(), "Loading...");
    HttpTipView1 player;
    EXPECT_EQ(player.frame(), QRectF(0, 0, 200, 150));
    EXPECT_EQ(player.loadingText()->frame(), QRectF(0, 70, 200, 32));
    player.hideUsingAnimation(true);
    EXPECT_TRUE(player.isHidden());
    EXPECT_FALSE(player.loadingView()->isAnimating());
    // The text changes while the tip is hidden; showing it must restart the spinner and keep the
    // new text.
    player.updateTipString("缓冲 45%");
    player.showUsingAnimation(false);
    EXPECT_FALSE(player.isHidden());
    EXPECT_TRUE(player.loadingView()->isAnimating());
    EXPECT_EQ(player.loadingText()->text(), "缓冲 45%");
}

TEST(ScreenBase, CoreViewControllerHasItsViewAtOnceAndPathsJoinCleanly)
{
    // The view exists as soon as the constructor returns, with no view() call needed first to load
    // it.
    auto screen = std::make_shared<CoreViewController>(QRectF(0, 0, 320, 480));
    EXPECT_TRUE(screen->isViewLoaded());
    EXPECT_EQ(screen->view()->frame(), QRectF(0, 0, 320, 480));
    EXPECT_EQ(CoreViewController::getUIInterfaceOrientation(), UIApplication::sharedApplication().statusBarOrientation());

    const QString caches = Directories::caches();
    EXPECT_EQ(Utilities::cachesThumbnailPath("a.mp4_cacheThumbnail.jpg"), caches + "/Thumbnail/a.mp4_cacheThumbnail.jpg");
    EXPECT_EQ(Utilities::cachesThumbnailPath("dir/a.jpg"), caches + "/Thumbnail/dir/a.jpg");
    EXPECT_EQ(Utilities::cachesPath("channelslist.xml"), caches + "/channelslist.xml");
    // An empty name gives the directory itself, with no slash left at the end.
    EXPECT_EQ(Utilities::documentsPath(""), Directories::documents());
    EXPECT_FALSE(QFileInfo::exists(caches + "/Thumbnail")); // nothing is made
}

TEST(ScreenBase, SizeInOrientationAndSystemVersion)
{
    using O = UIInterfaceOrientation;
    struct Case { QSizeF bounds; double version; O orientation; bool statusBar; QSizeF expected; };
    const QRectF bar(0, 0, 320, 20);
    // In the 7 and 8 rows the answer is the bounds with their sides ordered by orientation:
    // 568x320 in portrait becomes 320x568. At 6 the status bar also costs its 20 points, 480 - 20
    // = 460, unless the flag is false, when the full 480 stay.
    const Case cases[] = {
        {{568, 320}, 8, O::Portrait, true, {320, 568}},
        {{568, 320}, 8, O::LandscapeLeft, true, {568, 320}},
        {{320, 568}, 7, O::Portrait, true, {320, 568}},
        {{320, 568}, 7, O::LandscapeRight, true, {568, 320}},
        {{320, 480}, 6, O::Portrait, true, {320, 460}},
        {{320, 480}, 6, O::Portrait, false, {320, 480}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UIApplication::sizeInOrientation(c.orientation, c.bounds, c.version, c.statusBar, bar), c.expected)
            << c.version << " " << int(c.orientation);
    EXPECT_DOUBLE_EQ(UIDevice::iOSVersion(), 9.3);
    // The third number is dropped, so "7.1.2" reads as 7.1. The version is shared by the whole
    // process and is set back afterwards for the tests that follow.
    UIDevice::setSystemVersion("7.1.2");
    EXPECT_DOUBLE_EQ(UIDevice::iOSVersion(), 7.1);
    UIDevice::setSystemVersion("9.3");
}
