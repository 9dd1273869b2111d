// The first start of the program itself with a fresh home and no mirror within reach (every
// mirror at a closed port): the channel list says that it could not be downloaded and how to
// try again, in the chosen language, and the add-channel page says that its help page cannot
// load; once a mirror answers, a pull on the list brings the channels and the line goes.
#include "AppTestSupport.h"
#include "Bundle.h"
#include "ConfigAgent.h"
#include "LaunchedProgram.h"
#include "LayoutChecks.h"
#include "LiveViewController_iphone.h"
#include "LoopbackHttpServer.h"
#include "PhoneAppFixture.h"
#include "ScreenShot.h"
#include "TestSupport.h"
#include "UIDriver.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using AppTestSupport::freePort;

// The number of pixel rows of the window that show the list's blue-grey tip text: the
// add-a-channel line alone takes one line's rows, the failure line above it several more.
int tipTextRows(const QImage &window)
{
    int rows = 0;
    for (int y = 0; y < window.height(); ++y) {
        int tipPixels = 0;
        for (int x = 0; x < window.width(); ++x) {
            const QColor c = window.pixelColor(x, y);
            tipPixels += qAbs(c.red() - 55) < 12 && qAbs(c.green() - 70) < 12 && qAbs(c.blue() - 77) < 12 && c.blue() - c.red() > 15;
        }
        rows += tipPixels >= 2 ? 1 : 0;
    }
    return rows;
}

// The number of pixel rows below `top` that show grey text (the add-channel page's lines).
int greyTextRows(const QImage &window, int top)
{
    int rows = 0;
    for (int y = top; y < window.height(); ++y) {
        int grey = 0;
        for (int x = 0; x < window.width(); ++x) {
            const QColor c = window.pixelColor(x, y);
            grey += qAbs(c.red() - 160) < 12 && qAbs(c.green() - 160) < 12 && qAbs(c.blue() - 164) < 12;
        }
        rows += grey >= 3 ? 1 : 0;
    }
    return rows;
}

QString shotPath(const QString &name)
{
    const QString folder = QStringLiteral(LIVETV_TEST_BUILD_DIR) + "/screenshots";
    QDir().mkpath(folder);
    return folder + "/" + name + ".png";
}

void pointMirrorsAt(const QString &list)
{
    for (const char *name : {"M1", "M2", "M3", "M4", "P1", "P2", "P3", "P4"})
        Settings::set(name, list);
}

QString closedMirror()
{
    return QString("http://127.0.0.1:%1/list.xml").arg(freePort()); // nothing listens there
}

TEST(OfflineFirstStart, TheListSaysItCouldNotBeDownloadedInEitherFormAndLanguage)
{
    const QString closed = closedMirror();
    for (const char *form : {"phone", "tablet"})
        for (const char *language : {"en", "zh-Hans"}) {
            SCOPED_TRACE(std::string(form) + " " + language);
            QTemporaryDir home;
            const QString settings = TestSupport::writeFile(home.path() + "/settings", AppTestSupport::mirrorSettings(closed, freePort()).toUtf8());
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("LIVETV_HOME", home.path());
            environment.insert("LIVETV_LANGUAGE", language);
            QProcess program;
            program.setProcessEnvironment(environment);
            program.setProcessChannelMode(QProcess::ForwardedChannels);
            program.start(LIVETV_PROGRAM, {"--idiom", form, "--settings", settings});
            ASSERT_TRUE(program.waitForStarted());
            QImage seen;
            EXPECT_TRUE(TestSupport::waitUntil([&] { return tipTextRows(seen = LaunchedProgram::windowImage(program.processId())) >= 30; }, 60000))
                << tipTextRows(seen) << " rows of tip text";
            seen.save(shotPath(QString("%1-offline-first-start-%2").arg(form, language)));
            // The hint opens the add-channel page, whose help page has nothing to load: its
            // place says so, below the explanation.
            const QPoint hint = QString(form) == "phone" ? QPoint(187, 161) : QPoint(162, 225);
            ASSERT_TRUE(LaunchedProgram::tapWindow(program.processId(), hint.x(), hint.y()));
            const int below = QString(form) == "phone" ? 200 : 300; // under the explanation
            EXPECT_TRUE(TestSupport::waitUntil([&] { return greyTextRows(seen = LaunchedProgram::windowImage(program.processId()), below) >= 10; }, 30000))
                << greyTextRows(seen, below) << " rows of grey text";
            seen.save(shotPath(QString("%1-offline-add-channel-%2").arg(form, language)));
            program.terminate();
            program.waitForFinished(30000);
        }
}

// The phone's list in the test process, its mirrors closed until the test opens one.
class OfflinePhoneTest : public PhoneAppFixture
{
};

TEST_F(OfflinePhoneTest, APullBringsTheListOnceAMirrorAnswersAndTheLineGoes)
{
    pointMirrorsAt(closedMirror());
    ConfigAgent::getInstance().dataSource.clear(); // a fresh home: no list in this process either
    launch();
    LiveViewController_iphone *list = phone->liveViewController_iphone();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return list->listUnavailableTip()->isVisible(); }, 30000));
    EXPECT_TRUE(LayoutChecks::noFindings(ScreenChecks::textFits(phone->window()) + ScreenChecks::placement(phone->window())));
    EXPECT_EQ(list->listUnavailableTip()->text(), Bundle::localizedString("ChannelListUnavailable"));

    pointMirrorsAt(mirror.url("/list.xml"));
    UITableView *table = list->mainTableView();
    UIDriver::drag(table, QPointF(100, 40), QPointF(100, 260), 12);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 0; }, 30000));
    EXPECT_FALSE(list->listUnavailableTip()->isVisible());
    EXPECT_FALSE(list->tipLable()->isVisible());
}

// A list stored by an earlier start stays as it was when the mirrors cannot be reached: no
// line about a failed download.
TEST_F(OfflinePhoneTest, AStoredListShowsAsBeforeWhenTheDownloadFails)
{
    launch();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate->disclaimerAlert() != nullptr; }));
    delegate->disclaimerAlert()->pressButton(1);
    AppTestSupport::endLaunch(delegate);
    pointMirrorsAt(closedMirror());
    launch();
    LiveViewController_iphone *list = phone->liveViewController_iphone();
    UITableView *table = list->mainTableView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return table->numberOfSections() > 0 && table->numberOfRowsInSection(0) > 0; }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !list->refreshControl()->isRefreshing(); }, 30000));
    EXPECT_FALSE(list->listUnavailableTip()->isVisible());
}

} // namespace
