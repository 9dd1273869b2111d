#pragma once

#include <QString>
#include <functional>

// Plain English diagnostic lines on standard error. Safe from any thread. Never give it a key or
// a decrypted text.
//
// Two levels: a line is for whoever watches the terminal; a debug line traces what the program
// did and is kept back unless the user asked for it (the command line's --verbose).
class Log
{
public:
    static void line(const QString &text);
    static void debug(const QString &text);
    // Whether debug lines are written (or reach the sink); off until set.
    static void setVerbose(bool verbose);
    static bool isVerbose();
    // The start of an outside text for quoting in a line, with its full length when cut: a
    // reply or document quoted whole, thousands of times over, would fill the disk.
    static QString excerpt(const QString &text, qsizetype limit = 300);
    // Tests capture the lines; an empty sink restores standard error.
    static void setSink(std::function<void(const QString &)> sink);
};
