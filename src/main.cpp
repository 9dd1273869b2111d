#include "AppDelegate.h"
#include "Device.h"
#include "GraphicsProcess.h"
#include "Log.h"
#include "MediaEngines.h"
#include "PlatformSeams.h"
#include "ProcessHeap.h"
#include "ProcessStartup.h"
#include "Settings.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QCommandLineParser>

#include <clocale>

namespace {

// Reads --idiom and --settings before anything else looks at the device or the settings.
bool readCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("idiom"), QStringLiteral("Device form: phone or tablet."),
                      QStringLiteral("idiom"), QStringLiteral("phone")});
    parser.addOption({QStringLiteral("settings"), QStringLiteral("A settings file that overrides the built-in one."),
                      QStringLiteral("file")});
    parser.process(arguments);

    Device::Idiom idiom;
    if (!Device::parseIdiom(parser.value(QStringLiteral("idiom")), idiom)) {
        Log::line(QStringLiteral("unknown idiom %1; use phone or tablet").arg(parser.value(QStringLiteral("idiom"))));
        return false;
    }
    Device::setIdiom(idiom);
    // A settings file the user named but that cannot be read would leave the program on the
    // built-in mirrors and keys without a word: refuse to start instead.
    const QString settingsFile = parser.isSet(QStringLiteral("settings")) ? parser.value(QStringLiteral("settings"))
                                                                           : qEnvironmentVariable("LIVETV_SETTINGS");
    QString problem;
    if (!settingsFile.isEmpty() && !Settings::setOverrideFile(settingsFile, &problem)) {
        Log::line(QStringLiteral("cannot read the settings file %1: %2").arg(settingsFile, problem));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    ProcessHeap::prepare();
    GraphicsProcess::prepare();
    prepareMediaProcess();
    QApplication app(argc, argv);
    TerminationSignals::quitEventLoopOnTermination();
    // The application object adopts the user's locale for the C library too; under a
    // comma-decimal locale the libraries that read numbers with strtod (FFmpeg's options among
    // them) would take "0.5" for 0. Texts and dates still follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    if (!readCommandLine(app.arguments()))
        return 2;

    installPlatformSeams();
    installMediaEngines();
    const QString delegateClass = ProcessStartup::run();
    std::unique_ptr<AppDelegate> delegate = AppDelegate::create(delegateClass);
    if (!delegate || !delegate->launch())
        return 1;
    const int status = app.exec();
    delegate.reset();
    AppDelegate::stopServices();
    GraphicsProcess::tearDown();
    return status;
}
