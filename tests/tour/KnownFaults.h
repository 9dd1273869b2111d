#pragma once

// The faults the tour finds today and not yet mended. Take an entry off as its fix lands: the
// tour fails on an entry that no longer shows.
#include "Tour.h"

inline QList<KnownFault> knownFaults()
{
    return {
    };
}
