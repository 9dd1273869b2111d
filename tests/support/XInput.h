#pragma once

// Input made by the X server itself, as a mouse makes it: the event reaches whatever window is
// on top at that point of the screen (a native picture window too), unlike events synthesised
// inside the process, which go straight to the widget they name.
#include <QPoint>

class QWidget;

namespace XInput {
// A click of the first button at a point of the screen (global coordinates) on this process's
// display; the event loop runs meanwhile. False when the X tool failed.
bool click(const QPoint &global);
// A click at the middle of the widget.
bool click(QWidget *widget);
} // namespace XInput
