#pragma once

// What the screen must not show: a widget that is hidden or made transparent leaves no pixels of
// its own on the X server's composed image. Above a native window (a video picture) this is
// worth checking: there the program itself keeps an image of the widgets over the picture and
// blends it in, and an image not painted again after a widget went keeps showing it.
#include "ScreenChecks.h"

#include <functional>

namespace ScreenChecks {

// The texts and buttons over a native window that the widget tree says are not shown, but whose
// pixels the composed image shows where they would be. `composed` is composedImage(window).
QList<Finding> unshownSeen(QWidget *window, const QImage &composed);

// Looks at the composed screen until three looks in a row over half a second find nothing (a
// fade ends within that time, and one look may fall between two pictures of a native window);
// the findings of the last look otherwise. `check` is given composedImage(window).
QList<Finding> steadilyNone(QWidget *window, const std::function<QList<Finding>(const QImage &)> &check, int timeoutMs);

} // namespace ScreenChecks
