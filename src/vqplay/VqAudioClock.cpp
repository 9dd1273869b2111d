/*
 * Each fill replaces the whole record under the lock, and a query adds the time since that fill to
 * the buffer's start, so no sound is counted here.
 */
#include "VqAudioClock.h"

#include <algorithm>

void VqAudioClock::bufferTaken(TimePoint taken, double start, double soundSeconds)
{
    std::lock_guard lock(m_lock);
    m_taken = taken;
    m_start = start;
    m_soundSeconds = soundSeconds;
}

std::optional<double> VqAudioClock::position(TimePoint now) const
{
    std::lock_guard lock(m_lock);
    if (!m_taken || m_soundSeconds <= 0)
        return std::nullopt;
    const double played = std::chrono::duration<double>(now - *m_taken).count();
    const double hold = std::chrono::duration<double>(kHoldAfterSound).count();
    // With start 10 and 0.02 s of sound, 0.05 s later gives 10.02, and 0.09 s later gives nothing.
    if (played > m_soundSeconds + hold)
        return std::nullopt;
    return m_start + std::clamp(played, 0.0, m_soundSeconds);
}

void VqAudioClock::reset()
{
    std::lock_guard lock(m_lock);
    m_taken.reset();
}
