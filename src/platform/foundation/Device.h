#pragma once

#include <QString>

// The device the window stands for: a phone or a tablet, chosen at start with --idiom.
class Device
{
public:
    enum class Idiom { Phone, Tablet };

    static Idiom idiom();
    static void setIdiom(Idiom idiom);
    static bool isTablet() { return idiom() == Idiom::Tablet; }
    // "phone" / "tablet"; anything else is no idiom.
    static bool parseIdiom(const QString &text, Idiom &idiom);
};
