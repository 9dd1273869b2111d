#pragma once

#include <QString>

// The first code to run: brings the cached documents in line with the installed version, then
// names the application delegate that suits the device.
class ProcessStartup
{
public:
    // Runs the version check and the cache reset; returns "AppDelegate_main" on tablets and
    // "AppDelegate_iphone" on everything else.
    static QString run();

    static void syncCachesWithBundleVersion();
    static QString delegateClassNameForIdiom();
};
