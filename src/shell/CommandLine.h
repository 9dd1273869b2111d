#pragma once

#include <QStringList>

class QCommandLineParser;

// The program's command line: --idiom, --settings, --verbose and --help, whose text also names
// what a user needs to know of the window (Ctrl+R turns the phone; the tablet follows the
// window's shape).
class CommandLine
{
public:
    // Before the application object exists: --help prints the help on standard output, with no
    // display needed, and then the program ends (true). Also takes --verbose, so that the lines
    // of the application object's start already follow it.
    static bool answeredBeforeStart(int &argc, char **argv);

    // Once the application object has taken its own options out: the device form and the
    // settings file. False, with the reason logged, when the program cannot start with them.
    static bool apply(const QStringList &arguments);

private:
    static void describe(QCommandLineParser &parser);
};
