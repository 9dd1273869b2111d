#pragma once

// The faults the tour finds today and not yet mended. Take an entry off as its fix lands: the
// tour fails on an entry that no longer shows.
#include "Tour.h"

inline QList<KnownFault> knownFaults()
{
    return {
        // The row shows the "…" (the label cuts its last line itself), which the check, reading
        // the label's text, does not see yet.
        {.fault = "local videos: a long name's ellipsis drawn by its label is not seen by the check",
         .check = "text cut without an ellipsis", .text = "LocalVideoListTableCell"},
        // Found by the tour, named by no issue yet.
        {.fault = "phone in landscape: the side menu's last rows cannot be scrolled into the window", .form = "phone",
         .orientation = "landscape", .stop = "after local-videos", .check = "never came"},
    };
}
