#pragma once

#include "VqAudioManager.h"

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <mutex>
#include <vector>

// VqAudioManager on SDL2's audio device: SDL's callback is the render callback, and the device's
// spec stands for the hardware format. Audio-session events that Linux does not have
// (interruptions, route and volume changes) are hooks that the platform layer may call.
//
// Thread-safety: every public method may be called from any thread except the device's own;
// the render callback runs on SDL's audio thread.
class VqAudioManagerImpl : public VqAudioManager
{
public:
    struct DeviceRequest
    {
        SDL_AudioFormat format = AUDIO_S16SYS; // AUDIO_S16SYS or AUDIO_F32SYS
        int bufferFrames = 0; // 0: about 0.0232 s at the device's rate
    };

    // The scratch buffer the output block fills, in floats.
    static constexpr quint32 kScratchFloats = 8192;

    VqAudioManagerImpl() : VqAudioManagerImpl(DeviceRequest{}) {}
    explicit VqAudioManagerImpl(DeviceRequest request);
    ~VqAudioManagerImpl() override;

    quint32 numOutputChannels() const override { return m_numOutputChannels; }
    double samplingRate() const override { return m_samplingRate; }
    quint32 numBytesPerSample() const override { return m_numBytesPerSample; }
    float outputVolume() const override { return m_outputVolume; }
    void setOutputVolume(float volume) override { m_outputVolume = volume; }
    bool playing() const override { return m_playing; }
    QString audioRoute() const override;
    OutputBlock outputBlock() const override;
    void setOutputBlock(OutputBlock block) override;

    bool activateAudioSession() override;
    void deactivateAudioSession() override;
    bool play() override;
    void pause() override;

    bool playAfterSessionEndInterruption() const { return m_playAfterSessionEndInterruption; }
    void setPlayAfterSessionEndInterruption(bool value) { m_playAfterSessionEndInterruption = value; }

    // Hooks for the platform's session events.
    void beginInterruption();
    void endInterruption();
    void outputVolumeChanged(float volume) { m_outputVolume = volume; }
    void routeChanged();

    VqAudioManagerImpl(const VqAudioManagerImpl &) = delete;
    VqAudioManagerImpl &operator=(const VqAudioManagerImpl &) = delete;

private:
    static void renderCallback(void *manager, Uint8 *stream, int length);
    void render(Uint8 *stream, int length);
    void writeSamples(Uint8 *destination, quint32 count) const;
    bool initializeSession();
    bool readRoute();
    bool openDevice();
    bool activateLocked();
    bool playLocked();
    void pauseLocked();

    const DeviceRequest m_request;
    std::vector<float> m_outData;
    mutable std::mutex m_mutex; // orders the calls of the owning threads
    SDL_AudioDeviceID m_device = 0;
    std::atomic<double> m_samplingRate = 0;
    std::atomic<quint32> m_numOutputChannels = 0;
    std::atomic<quint32> m_numBytesPerSample = 0;
    std::atomic<float> m_outputVolume = 0.5f;
    QString m_audioRoute;
    std::atomic<bool> m_playing = false;
    bool m_activated = false;
    bool m_initialized = false;
    bool m_unavailable = false; // set up failed once: no sound output on this machine
    std::atomic<bool> m_playAfterSessionEndInterruption = false;
    // Read by the render callback, replaced only under SDL's device lock.
    OutputBlock m_outputBlock;
};
