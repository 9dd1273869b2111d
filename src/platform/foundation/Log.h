#pragma once

#include <QString>
#include <functional>

// Plain English diagnostic lines, no levels. Safe from any thread. Never give it a key or a
// decrypted text.
class Log
{
public:
    static void line(const QString &text);
    // Tests capture the lines; an empty sink restores standard error.
    static void setSink(std::function<void(const QString &)> sink);
};
