#pragma once

// What the tests that start the program itself look at and do from outside, as a user would.
#include <QtGlobal>

namespace LaunchedProgram {
// Sound output has started: the audio library runs a thread of its own per open device.
bool playsSound(qint64 pid);
// A window of the program shows on its own display.
bool showsWindow(qint64 pid);
// A user's tap at a point of the program's window, on the program's own display.
bool tapWindow(qint64 pid, int x, int y);
} // namespace LaunchedProgram
