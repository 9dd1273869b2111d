#pragma once

// The faults the tour finds today and not yet mended. Take an entry off as its fix lands: the
// tour fails on an entry that no longer shows.
#include "Tour.h"

inline QList<KnownFault> knownFaults()
{
    return {
        {.fault = "Wi-Fi page in the tablet popover: the line of sizes cut", .form = "tablet", .stop = "popover-wifi",
         .check = "text cut", .text = "MB", .unsteady = true},
        {.fault = "tablet player page: the title's line lies over the done button", .form = "tablet", .stop = "segment",
         .check = "covered", .text = "HudView", .unsteady = true},
        {.fault = "tablet in portrait: the bar's menu button taller than the bar", .form = "tablet", .orientation = "portrait",
         .check = "cut by its container", .text = "UIButton in UIView in UIView in UIView"},
    };
}
