#pragma once

// What the tests that start the program itself look at and do from outside, as a user would.
#include <QImage>
#include <QtGlobal>

namespace LaunchedProgram {
// Sound output has started: the audio library runs a thread of its own per open device.
bool playsSound(qint64 pid);
// A user's tap at a point of the program's window, on the program's own display.
bool tapWindow(qint64 pid, int x, int y);
// The program's window as the X server shows it (a null image when it cannot be read).
QImage windowImage(qint64 pid);
} // namespace LaunchedProgram
