// Test entry: every test process gets its own application home (so user defaults, caches and
// documents never leak between tests or into the user's folders), a Qt application object, and
// headless defaults for display and audio.
#include "GraphicsProcess.h"
#include "Log.h"
#include "ProcessHeap.h"
#include "Settings.h"
#include "TestSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// A loopback port of this process that refuses every connection: bound, so no other process
// takes it, and never listening. 0 when none could be had.
quint16 refusingPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr *>(&address), length) != 0
        || ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    return ntohs(address.sin_port); // the socket stays open for the life of the process
}

// The built-in settings point at the demo server's fixed port, where a user's scripts/run may be
// serving while the tests run: here they point at a port that refuses, as on an idle machine.
void keepBuiltInAddressesOffTheDemoServer()
{
    const quint16 port = refusingPort();
    if (port == 0)
        return;
    const QString refusing = QStringLiteral("127.0.0.1:%1").arg(port);
    const auto builtIn = Settings::parse(TestSupport::readFile(LIVETV_SCRIPTS_DIR "/../resources/Settings"));
    for (auto setting = builtIn.cbegin(); setting != builtIn.cend(); ++setting)
        if (setting.value().contains(QLatin1String("127.0.0.1:891")))
            Settings::set(setting.key(), QString(setting.value())
                                             .replace(QLatin1String("127.0.0.1:8917"), refusing)
                                             .replace(QLatin1String("127.0.0.1:8918"), refusing));
}

} // namespace

int main(int argc, char **argv)
{
    ProcessHeap::prepare(); // as the program does, before any thread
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
    keepBuiltInAddressesOffTheDemoServer();
    // The tests read the debug lines too.
    Log::setVerbose(true);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    GraphicsProcess::tearDown();
    return status;
}
