/*
 * Formats playback times and the buffering tip; the tip's percentage is derived from the buffered
 * duration and the minimum window.
 */
#include "VqPlayerTexts.h"

#include <cmath>

namespace VqPlayerTexts {

QString formatTime(double seconds, bool remaining)
{
    const long whole = seconds > 0 ? long(seconds) : 0;
    // For 3725.9 seconds the fraction is cut to 3725, which prints as 1:02:05; the hours are not
    // wrapped.
    return QString::asprintf("%s%ld:%0.2ld:%0.2ld", remaining ? "-" : "", whole / 3600, (whole / 60) % 60, whole % 60);
}

double bufferPercent(double bufferedDuration, double minBufferedDuration)
{
    if (minBufferedDuration <= 0)
        return 100.0;
    return std::fabs(bufferedDuration) / minBufferedDuration * 100.0;
}

QString loadingTipText(bool buffered, double bufferedDuration, double minBufferedDuration)
{
    if (!buffered)
        return QStringLiteral("Loading...");
    return QString::asprintf("正在缓冲: %.1f%%", bufferPercent(bufferedDuration, minBufferedDuration));
}

} // namespace VqPlayerTexts
