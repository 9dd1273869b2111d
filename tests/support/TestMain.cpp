// Test entry: every test process gets its own application home (so user defaults, caches and
// documents never leak between tests or into the user's folders), a Qt application object, and
// headless defaults for display and audio.
#include "GraphicsProcess.h"
#include "UIWindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + "/livetv-test-XXXXXX");
    qputenv("LIVETV_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    if (qEnvironmentVariableIsEmpty("LIVETV_LANGUAGE"))
        qputenv("LIVETV_LANGUAGE", "en");

    // The same drawing set-up and exit as the program, so the tests see the exit it has.
    GraphicsProcess::prepare();
    QApplication app(argc, argv);
    // Other test processes on the same display take the window focus at any moment; a player
    // would pause as if the user had switched away.
    UIWindow::setFollowsDesktopActivation(false);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    GraphicsProcess::tearDown();
    return status;
}
