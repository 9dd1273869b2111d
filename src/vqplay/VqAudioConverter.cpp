/*
 * Converts decoded FFmpeg sound to interleaved floats in two steps: first to signed 16-bit samples
 * at the output's rate and channel count, then by scaling. Each frame passes through prepare,
 * which returns at once while the input's form stays the same and otherwise replaces the
 * resampler. Sound already in the output's form has no resampler and is read straight from the
 * frame.
 */
#include "VqAudioConverter.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace {
// The layout a frame is read with: its own when it names its channels, else the usual one for
// its channel count.
AVChannelLayout usableLayout(const AVChannelLayout &layout)
{
    AVChannelLayout result{};
    if (layout.order == AV_CHANNEL_ORDER_NATIVE && av_channel_layout_check(&layout)) {
        // Both branches give the caller a layout of its own, which it must release or hand on;
        // prepare does one or the other.
        av_channel_layout_copy(&result, &layout);
    } else {
        av_channel_layout_default(&result, std::max(layout.nb_channels, 1));
    }
    return result;
}
} // namespace

VqAudioConverter::VqAudioConverter(int outputRate, int outputChannels)
    : m_outputRate(outputRate), m_outputChannels(outputChannels)
{
}

VqAudioConverter::~VqAudioConverter()
{
    swr_free(&m_resampler);
    av_channel_layout_uninit(&m_inputLayout);
}

bool VqAudioConverter::matchesInput(AVSampleFormat format, int rate, const AVChannelLayout &layout) const
{
    // A failed prepare leaves m_prepared false, so the next frame of the same form tries again
    // instead of passing as matched.
    return m_prepared && format == m_inputFormat && rate == m_inputRate
        && av_channel_layout_compare(&layout, &m_inputLayout) == 0;
}

bool VqAudioConverter::isOutputForm(AVSampleFormat format, int rate, const AVChannelLayout &layout) const
{
    // Only packed 16-bit sound qualifies, since convert then reads all channels from the first
    // plane.
    return format == AV_SAMPLE_FMT_S16 && rate == m_outputRate && layout.nb_channels == m_outputChannels;
}

bool VqAudioConverter::prepare(AVSampleFormat format, int rate, const AVChannelLayout &givenLayout)
{
    if (m_outputRate <= 0 || m_outputChannels <= 0)
        return false; // no sound output: nothing to convert to
    AVChannelLayout layout = usableLayout(givenLayout);
    if (matchesInput(format, rate, layout)) {
        av_channel_layout_uninit(&layout);
        return true;
    }
    swr_free(&m_resampler);
    m_prepared = false;
    av_channel_layout_uninit(&m_inputLayout);
    m_inputLayout = layout; // takes ownership
    m_inputFormat = format;
    m_inputRate = rate;
    if (!isOutputForm(format, rate, layout)) {
        AVChannelLayout outputLayout{};
        av_channel_layout_default(&outputLayout, m_outputChannels);
        // The resampler is built from the stored m_inputLayout, the layout that matchesInput
        // compares later frames with.
        const int made = swr_alloc_set_opts2(&m_resampler, &outputLayout, AV_SAMPLE_FMT_S16,
                                             m_outputRate, &m_inputLayout, format, rate, 0, nullptr);
        av_channel_layout_uninit(&outputLayout);
        if (made < 0 || !m_resampler || swr_init(m_resampler) < 0) {
            swr_free(&m_resampler);
            return false;
        }
    }
    m_prepared = true;
    return true;
}

// Resamples into the kept buffer; answers the samples per channel, negative on failure.
int VqAudioConverter::resample(const AVFrame *frame, const uint8_t *&samples)
{
    // Room for the output with a factor of two to spare. Mono 44100 to stereo 48000 gives 1.088 *
    // 2 * 2, cut to 4, so 1024 samples get a capacity of 4096 per channel, or 16384 bytes.
    const double rateRatio = std::max(1.0, double(m_outputRate) / double(m_inputRate));
    const int channelRatio = std::max(1, m_outputChannels / std::max(1, m_inputLayout.nb_channels));
    const int ratio = int(rateRatio * channelRatio * 2);
    const int capacity = frame->nb_samples * ratio;
    const int needed = av_samples_get_buffer_size(nullptr, m_outputChannels, capacity, AV_SAMPLE_FMT_S16, 1);
    if (needed <= 0)
        return -1;
    // Grows for network sources too: dropping every larger frame would silence the rest.
    if (m_buffer.size() < needed)
        m_buffer.resize(needed);
    auto *output = reinterpret_cast<uint8_t *>(m_buffer.data());
    const int count = swr_convert(m_resampler, &output, capacity,
                                  const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    // Points into m_buffer, so the samples hold only until the next call.
    samples = output;
    return count;
}

bool VqAudioConverter::convert(const AVFrame *frame, QByteArray &floats)
{
    if (!frame->data[0] || frame->nb_samples <= 0)
        return false;
    if (!prepare(AVSampleFormat(frame->format), frame->sample_rate, frame->ch_layout))
        return false;
    const uint8_t *samples = nullptr;
    int count = 0;
    if (m_resampler) {
        count = resample(frame, samples);
        if (count < 0)
            return false;
    } else {
        samples = frame->data[0];
        count = frame->nb_samples;
    }
    // The count is per channel: 1024 samples in stereo make 2048 values, or 8192 bytes of floats.
    const qsizetype values = qsizetype(count) * m_outputChannels;
    floats.resize(values * qsizetype(sizeof(float)));
    const auto *input = reinterpret_cast<const qint16 *>(samples);
    auto *output = reinterpret_cast<float *>(floats.data());
    constexpr float scale = 1.0f / 32767.0f;
    for (qsizetype i = 0; i < values; ++i)
        output[i] = float(input[i]) * scale;
    return true;
}
