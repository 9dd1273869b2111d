#pragma once

// What the tests that start the program itself look at and do from outside, as a user would.
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QtGlobal>

class QWidget;

namespace LaunchedProgram {
// Sound output has started: the audio library runs a thread of its own per open device.
bool playsSound(qint64 pid);
// A window of the program shows on its own display.
bool showsWindow(qint64 pid);
// A user's tap at a point of the program's window, on the program's own display.
bool tapWindow(qint64 pid, int x, int y);
// The program's window as the X server shows it (a null image when it cannot be read).
QImage windowImage(qint64 pid);

// The same through the X server for a window of this process (an application launched in the
// test): the input reaches it as a user's does, once the event loop runs.
bool tapWindow(QWidget *window, const QPoint &point);
// Keys pressed on the keyboard while the window has the focus, in xdotool's names ("ctrl+r").
bool pressKeys(QWidget *window, const QString &keys);
// The window given another size, as a user drags its edge.
bool resizeWindow(QWidget *window, const QSize &size);
} // namespace LaunchedProgram
