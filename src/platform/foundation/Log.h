#pragma once

#include <QString>
#include <functional>

// Plain English diagnostic lines, no levels. Safe from any thread. Never give it a key or a
// decrypted text.
class Log
{
public:
    static void line(const QString &text);
    // The start of an outside text for quoting in a line, with its full length when cut: a
    // reply or document quoted whole, thousands of times over, would fill the disk.
    static QString excerpt(const QString &text, qsizetype limit = 300);
    // Tests capture the lines; an empty sink restores standard error.
    static void setSink(std::function<void(const QString &)> sink);
};
