#pragma once

#include <QString>

// The player's time labels and loading-tip texts.
namespace VqPlayerTexts {
// "h:mm:ss" of the whole seconds of a value, with "-" before a remaining time; values at or
// below 0 count as 0.
QString formatTime(double seconds, bool remaining);
// Buffer fill in percent of the minimum window. After a seek the buffered duration can be
// negative (frames queued before the seek are still shown), hence the absolute value. A window
// of 0 (buffering switched off) counts as full.
double bufferPercent(double bufferedDuration, double minBufferedDuration);
// "正在缓冲: 42.0%" while buffering, "Loading..." otherwise.
QString loadingTipText(bool buffered, double bufferedDuration, double minBufferedDuration);
} // namespace VqPlayerTexts
