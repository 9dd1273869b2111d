#pragma once

#include <clocale>
#include <locale.h>

// Makes the C library read and write numbers with a dot on this thread while in scope. The
// application object adopts the user's locale at start-up, and under e.g. a German locale
// strtod, printf and libraries built on them (libplist) would otherwise read "0.5" as 0 and
// write "0,5". Thread-safe: only the calling thread's locale changes.
class CNumericScope
{
public:
    CNumericScope() : m_previous(uselocale(cLocale())) {}
    ~CNumericScope() { uselocale(m_previous); }

    CNumericScope(const CNumericScope &) = delete;
    CNumericScope &operator=(const CNumericScope &) = delete;

private:
    static locale_t cLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return c;
    }
    locale_t m_previous;
};
