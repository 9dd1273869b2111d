#pragma once

#include "GraphicsProcess.h"
#include "ProcessHeap.h"

#include <QByteArray>
#include <QtGlobal>

// What a bench process that plays does before its application object, as the program does:
// the heap and drawing set-up, and sound sent nowhere unless the caller chose a driver.
inline void preparePlayerProcess()
{
    ProcessHeap::prepare();
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    GraphicsProcess::prepare();
}
