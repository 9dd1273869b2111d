// The player's controls over real time on the launched application, phone and tablet, driven
// through the X server as a mouse drives it (the picture is a native window of its own, which
// events made inside the process would pass by) and looked at on the screen the X server
// composes: left alone while it plays, the player hides its controls by themselves and they
// leave the screen; one click on the picture shows them again, their time moving on; one click
// on the pause button pauses at once.
#include "PlayingPictureFixture.h"
#include "ScreenChecks.h"
#include "UnshownChecks.h"
#include "XInput.h"

#include <QElapsedTimer>

namespace {

QString describe(const QList<ScreenChecks::Finding> &findings)
{
    QStringList lines;
    for (const ScreenChecks::Finding &finding : findings)
        lines << finding.toString();
    return lines.join(QLatin1Char('\n'));
}

class PlayerControlsOverTimeTest : public PlayingPictureFixture, public ::testing::WithParamInterface<Device::Idiom>
{
protected:
    // Waits until the composed screen shows the widget tree: shown widgets over the picture seen,
    // hidden or transparent ones not; the findings of the last look otherwise.
    QList<ScreenChecks::Finding> screenAsTheTreeSays(int timeoutMs)
    {
        return ScreenChecks::steadilyNone(window, [&](const QImage &composed) {
            return ScreenChecks::onTop(window, composed) + ScreenChecks::unshownSeen(window, composed);
        }, timeoutMs);
    }
    void saveScreen(const QString &name) const
    {
        QDir().mkpath(QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots"));
        screenAt(globalRect(window)).save(QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots/%1.png").arg(name));
    }
};

TEST_P(PlayerControlsOverTimeTest, HideByThemselvesShowOnOneClickAndPauseOnTheFirstClick)
{
    const QString device = GetParam() == Device::Idiom::Tablet ? "tablet" : "phone";
    launchAndPlay(GetParam());
    if (HasFatalFailure())
        return;
    const std::shared_ptr<VqMovieViewController> player = flow->vc();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->playing(); }));
    ASSERT_FALSE(player->getHiddenHud());

    // Left alone: the watchdog looks every 5 s and hides them 6 s after the last action.
    QElapsedTimer alone;
    alone.start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return player->getHiddenHud(); }, 20000))
        << qPrintable(device) << ": the controls never hid by themselves while playing";
    EXPECT_LE(alone.elapsed(), 12000) << qPrintable(device);
    QList<ScreenChecks::Finding> findings = screenAsTheTreeSays(3000);
    saveScreen(device + "-controls-hidden-by-themselves");
    EXPECT_TRUE(findings.isEmpty()) << qPrintable(device) << ": hidden controls still on the screen\n" << qPrintable(describe(findings));

    // One click on the picture shows them; shown, their time moves on on the screen.
    ASSERT_TRUE(XInput::click(QPoint(probe.center())));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !player->getHiddenHud(); }, 3000)) << qPrintable(device) << ": one click did not show them";
    findings = screenAsTheTreeSays(3000);
    saveScreen(device + "-controls-shown-by-a-click");
    EXPECT_TRUE(findings.isEmpty()) << qPrintable(device) << ": shown controls not as drawn\n" << qPrintable(describe(findings));
    const QRect label = globalRect(player->progressLabel());
    const QString textBefore = player->progressLabel()->text();
    const QImage timeBefore = screenAt(label);
    TestSupport::waitUntil([] { return false; }, 1500);
    EXPECT_NE(player->progressLabel()->text(), textBefore) << qPrintable(device);
    EXPECT_LT(shareAlike(screenAt(label), timeBefore), 0.99) << qPrintable(device) << ": the elapsed time stood still on the screen";

    // One click on the pause button pauses at once.
    ASSERT_FALSE(player->getHiddenHud()) << qPrintable(device) << ": hidden again before the click";
    ASSERT_TRUE(XInput::click(player->playButton()));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !player->playing(); }, 1000))
        << qPrintable(device) << ": the first click on the pause button did not pause";
}

INSTANTIATE_TEST_SUITE_P(Devices, PlayerControlsOverTimeTest, ::testing::Values(Device::Idiom::Phone, Device::Idiom::Tablet),
                         [](const ::testing::TestParamInfo<Device::Idiom> &info) {
                             return std::string(info.param == Device::Idiom::Tablet ? "Tablet" : "Phone");
                         });

} // namespace
