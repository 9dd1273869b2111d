#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The process-wide audio output of the player. The output block is the sound source: it is
// called on the audio device's own thread and must fill frames x channels interleaved floats
// in -1..+1. The decoder converts sound to this output's sample rate and channel count.
class VqAudioManager
{
public:
    using OutputBlock = std::function<void(float *data, quint32 numFrames, quint32 numChannels)>;

    // The one shared instance, created on the first call (thread-safe).
    static VqAudioManager *audioManager();

    virtual ~VqAudioManager() = default;

    virtual quint32 numOutputChannels() const = 0;
    virtual double samplingRate() const = 0;
    virtual quint32 numBytesPerSample() const = 0;
    virtual float outputVolume() const = 0;
    virtual void setOutputVolume(float volume) = 0;
    virtual bool playing() const = 0;
    virtual QString audioRoute() const = 0;
    virtual OutputBlock outputBlock() const = 0;
    // Installs (or, with an empty block, removes) the sound source. Once it returns, the old
    // block is no longer running and will not be called again.
    virtual void setOutputBlock(OutputBlock block) = 0;

    // True when the device is ready; sets it up on the first successful call.
    virtual bool activateAudioSession() = 0;
    virtual void deactivateAudioSession() = 0;
    // True when the output runs; activates first when needed.
    virtual bool play() = 0;
    // Stops pulling sound. Takes effect before it returns, so a later play() always wins.
    // Never call it while holding a lock that the output block takes.
    virtual void pause() = 0;
};
