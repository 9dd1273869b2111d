#pragma once

#include <chrono>
#include <mutex>
#include <optional>

// The sound actually played, as the clock the picture follows: the media position of the sample
// that the audio device is playing now. Each fill hands the device one buffer, which it starts
// playing as it takes it and plays at its own pace; the clock therefore runs at the device's
// rate, not at the wall clock's, so a device a little slower or faster than the wall clock
// takes the picture along with it.
//
// Between two fills the position moves on with the time passed, up to the end of the sound the
// last buffer held: a device that comes back late for its next buffer holds the clock there.
// Once that sound has played out (nothing queued, the sound held back, a paused output) the
// clock has no position, and the player goes by the wall clock until sound plays again.
//
// Thread-safety: the render thread records, any thread reads; one small lock keeps each
// record whole.
class VqAudioClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // How long after a buffer's sound ran out the clock still holds its end: a device that asks
    // for its next buffer a little late (a slow device, a busy machine) keeps its clock.
    static constexpr std::chrono::milliseconds kHoldAfterSound{60};

    // Render thread: at `taken` the device took a buffer whose sound starts at media position
    // `start` and lasts `soundSeconds` (0 for a buffer of silence).
    void bufferTaken(TimePoint taken, double start, double soundSeconds);
    // The position being heard at `now`; none while no sound plays.
    std::optional<double> position(TimePoint now) const;
    // Forgets the last buffer: after a seek or with the output off its position means nothing.
    void reset();

private:
    mutable std::mutex m_lock;
    std::optional<TimePoint> m_taken;
    double m_start = 0;
    double m_soundSeconds = 0;
};
