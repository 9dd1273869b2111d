#include "CommandLine.h"

#include "Device.h"
#include "Log.h"
#include "Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

const QString kVerbose = QStringLiteral("verbose");

} // namespace

void CommandLine::describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Live TV and local videos in a window that stands for a phone or a tablet.\n"
        "Ctrl+R turns the phone's window between portrait and landscape; the tablet follows the\n"
        "window's shape (wider than tall is landscape)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("idiom"), QStringLiteral("Device form: phone or tablet."),
                      QStringLiteral("idiom"), QStringLiteral("phone")});
    parser.addOption({QStringLiteral("settings"),
                      QStringLiteral("A settings file that overrides the built-in one (or LIVETV_SETTINGS)."),
                      QStringLiteral("file")});
    parser.addOption({kVerbose, QStringLiteral("Also log the lines that trace what the program does, such as the "
                                               "location lookup's, and the libraries' debug lines.")});
}

bool CommandLine::answeredBeforeStart(int &argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    describe(parser);
    // The application object's own options are not known yet: whatever else the line holds is
    // judged once it exists.
    parser.parse(arguments);
    Log::setVerbose(parser.isSet(kVerbose));
    if (!parser.isSet(QStringLiteral("help")) && !parser.isSet(QStringLiteral("help-all")))
        return false;
    // A core application object gives the usage line the program's name; unlike the
    // application object, it needs no display. (So --help-all lists no window system options.)
    QCoreApplication core(argc, argv);
    std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
    return true;
}

bool CommandLine::apply(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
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
