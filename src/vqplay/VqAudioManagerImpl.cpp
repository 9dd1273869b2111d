#include "VqAudioManagerImpl.h"

#include "Log.h"

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double kPreferredBufferSeconds = 0.0232;
constexpr int kFallbackRate = 44100;
constexpr int kOutputChannels = 2;

// SDL wants a power of two; take the one nearest to the preferred buffer duration.
Uint16 bufferFramesFor(int rate)
{
    const double wanted = kPreferredBufferSeconds * rate;
    const int exponent = std::clamp(int(std::lround(std::log2(std::max(wanted, 1.0)))), 6, 15);
    return Uint16(1 << exponent);
}

int deviceRate()
{
    SDL_AudioSpec spec{};
    char *name = nullptr;
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && spec.freq > 0) {
        SDL_free(name);
        return spec.freq;
    }
    return kFallbackRate;
}

// ALSA prints a dozen lines of its own for every probe of a machine without a sound card; the
// manager says it once, in its own words.
void ignoreAlsaError(const char *, int, const char *, int, const char *, ...) {}
} // namespace

VqAudioManager *VqAudioManager::audioManager()
{
    // Lives for the whole process: never destroyed, so no exit-time teardown races SDL's thread.
    static VqAudioManager *const shared = new VqAudioManagerImpl;
    return shared;
}

VqAudioManagerImpl::VqAudioManagerImpl(DeviceRequest request)
    : m_request(request), m_outData(kScratchFloats, 0.0f)
{
}

VqAudioManagerImpl::~VqAudioManagerImpl()
{
    deactivateAudioSession();
    if (m_initialized)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

QString VqAudioManagerImpl::audioRoute() const
{
    std::lock_guard lock(m_mutex);
    return m_audioRoute;
}

VqAudioManager::OutputBlock VqAudioManagerImpl::outputBlock() const
{
    std::lock_guard lock(m_mutex);
    if (m_device)
        SDL_LockAudioDevice(m_device);
    OutputBlock block = m_outputBlock;
    if (m_device)
        SDL_UnlockAudioDevice(m_device);
    return block;
}

void VqAudioManagerImpl::setOutputBlock(OutputBlock block)
{
    std::lock_guard lock(m_mutex);
    // The device lock waits for a running callback, so the old block is never cut off mid-call.
    if (m_device)
        SDL_LockAudioDevice(m_device);
    std::swap(m_outputBlock, block);
    if (m_device)
        SDL_UnlockAudioDevice(m_device);
}

bool VqAudioManagerImpl::initializeSession()
{
    if (m_initialized)
        return true;
    snd_lib_error_set_handler(&ignoreAlsaError);
    // The library would otherwise take SIGINT and SIGTERM for quit events nobody reads here, and
    // the program would no longer stop when asked.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    m_initialized = true;
    return true;
}

bool VqAudioManagerImpl::readRoute()
{
    const char *driver = SDL_GetCurrentAudioDriver();
    if (!driver)
        return false;
    m_audioRoute = QString::fromUtf8(driver);
    return true;
}

bool VqAudioManagerImpl::openDevice()
{
    const int rate = deviceRate();
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = m_request.format;
    wanted.channels = kOutputChannels;
    wanted.samples = m_request.bufferFrames > 0 ? Uint16(m_request.bufferFrames) : bufferFramesFor(rate);
    wanted.callback = &VqAudioManagerImpl::renderCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                                                         SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0)
        return false;
    m_device = device;
    m_samplingRate = obtained.freq;
    m_numOutputChannels = obtained.channels;
    m_numBytesPerSample = SDL_AUDIO_BITSIZE(obtained.format) / 8;
    return true;
}

bool VqAudioManagerImpl::activateAudioSession()
{
    std::lock_guard lock(m_mutex);
    return activateLocked();
}

// A machine without a sound output does not grow one while the program runs: the first failure
// is said once and kept, so every later player plays without sound, quietly.
bool VqAudioManagerImpl::activateLocked()
{
    if (m_activated)
        return true;
    if (m_unavailable)
        return false;
    if (!initializeSession() || !readRoute() || !openDevice()) {
        m_unavailable = true;
        Log::line(QStringLiteral("audio: no sound output (%1); playing without sound")
                      .arg(QString::fromUtf8(SDL_GetError())));
        return false;
    }
    m_activated = true;
    return true;
}

void VqAudioManagerImpl::deactivateAudioSession()
{
    std::lock_guard lock(m_mutex);
    if (!m_activated)
        return;
    pauseLocked();
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
    m_activated = false;
}

bool VqAudioManagerImpl::play()
{
    std::lock_guard lock(m_mutex);
    return playLocked();
}

bool VqAudioManagerImpl::playLocked()
{
    if (m_playing)
        return true;
    if (!activateLocked())
        return false;
    m_playing = true;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void VqAudioManagerImpl::pause()
{
    std::lock_guard lock(m_mutex);
    pauseLocked();
}

void VqAudioManagerImpl::pauseLocked()
{
    if (!m_playing)
        return;
    // Synchronous: SDL's pause waits for a running callback, so nothing is pulled afterwards
    // and a play() that follows can never be undone by a late stop.
    SDL_PauseAudioDevice(m_device, 1);
    m_playing = false;
}

void VqAudioManagerImpl::beginInterruption()
{
    std::lock_guard lock(m_mutex);
    m_playAfterSessionEndInterruption = bool(m_playing);
    pauseLocked();
}

void VqAudioManagerImpl::endInterruption()
{
    std::lock_guard lock(m_mutex);
    if (m_playAfterSessionEndInterruption) {
        m_playAfterSessionEndInterruption = false;
        playLocked();
    }
}

void VqAudioManagerImpl::routeChanged()
{
    // The device keeps the format it was opened with; only the route name is read again.
    std::lock_guard lock(m_mutex);
    readRoute();
}

void VqAudioManagerImpl::renderCallback(void *manager, Uint8 *stream, int length)
{
    static_cast<VqAudioManagerImpl *>(manager)->render(stream, length);
}

void VqAudioManagerImpl::render(Uint8 *stream, int length)
{
    std::memset(stream, 0, size_t(length));
    if (!m_playing || !m_outputBlock)
        return;
    const quint32 channels = m_numOutputChannels;
    const quint32 bytesPerSample = m_numBytesPerSample;
    if (channels == 0 || (bytesPerSample != 2 && bytesPerSample != 4))
        return;
    const quint32 bytesPerFrame = channels * bytesPerSample;
    const quint32 frames = quint32(length) / bytesPerFrame;
    // A device may ask for more than the scratch buffer holds: serve it in chunks.
    const quint32 chunkFrames = kScratchFloats / channels;
    for (quint32 done = 0; done < frames;) {
        const quint32 n = std::min(chunkFrames, frames - done);
        m_outputBlock(m_outData.data(), n, channels);
        writeSamples(stream + size_t(done) * bytesPerFrame, n * channels);
        done += n;
    }
}

void VqAudioManagerImpl::writeSamples(Uint8 *destination, quint32 count) const
{
    if (m_numBytesPerSample == 4) {
        std::memcpy(destination, m_outData.data(), count * sizeof(float));
        return;
    }
    auto *out = reinterpret_cast<qint16 *>(destination);
    for (quint32 i = 0; i < count; ++i) {
        // Clamped so that a sample slightly beyond full scale clips instead of wrapping.
        const float scaled = std::clamp(m_outData[i] * 32767.0f, -32768.0f, 32767.0f);
        out[i] = qint16(scaled);
    }
}
