#pragma once

#include <QByteArray>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

struct SwrContext;

// Turns decoded sound into the audio output's form: interleaved 32-bit floats in -1..+1 at the
// output's rate and channel count, by way of interleaved signed 16-bit samples. The resampler
// is rebuilt whenever a frame's sample format, rate or channel layout differs from what it was
// built for, so a stream whose sound changes mid-way keeps playing. Not thread-safe.
class VqAudioConverter
{
public:
    VqAudioConverter(int outputRate, int outputChannels);
    ~VqAudioConverter();

    // Gets ready for sound of this form: no resampler when it is already the output's form,
    // else one built for it. False when the resampler cannot be made, or when there is no
    // output to convert to (no rate or no channels).
    bool prepare(AVSampleFormat format, int rate, const AVChannelLayout &layout);
    // The frame's sound as floats; false when it cannot be converted.
    bool convert(const AVFrame *frame, QByteArray &floats);

    bool hasResampler() const { return m_resampler != nullptr; }
    int outputRate() const { return m_outputRate; }
    int outputChannels() const { return m_outputChannels; }
    qsizetype bufferSize() const { return m_buffer.size(); }

    VqAudioConverter(const VqAudioConverter &) = delete;
    VqAudioConverter &operator=(const VqAudioConverter &) = delete;

private:
    bool matchesInput(AVSampleFormat format, int rate, const AVChannelLayout &layout) const;
    bool isOutputForm(AVSampleFormat format, int rate, const AVChannelLayout &layout) const;
    int resample(const AVFrame *frame, const uint8_t *&samples);

    const int m_outputRate;
    const int m_outputChannels;
    SwrContext *m_resampler = nullptr;
    bool m_prepared = false;
    AVSampleFormat m_inputFormat = AV_SAMPLE_FMT_NONE;
    int m_inputRate = 0;
    AVChannelLayout m_inputLayout{};
    QByteArray m_buffer; // kept between frames; grows when a frame needs more
};
