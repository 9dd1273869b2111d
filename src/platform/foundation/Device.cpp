/*
 * Keeps the process-wide device idiom in an atomic, so threads can read it while another sets it.
 * It is a phone until set.
 */
#include "Device.h"

#include <atomic>

namespace {
std::atomic<Device::Idiom> currentIdiom{Device::Idiom::Phone};
}

Device::Idiom Device::idiom()
{
    return currentIdiom.load();
}

void Device::setIdiom(Idiom idiom)
{
    currentIdiom.store(idiom);
}

bool Device::parseIdiom(const QString &text, Idiom &idiom)
{
    if (text == QLatin1String("phone")) {
        idiom = Idiom::Phone;
        return true;
    }
    if (text == QLatin1String("tablet")) {
        idiom = Idiom::Tablet;
        return true;
    }
    // The caller's idiom is left untouched for unknown text.
    return false;
}
