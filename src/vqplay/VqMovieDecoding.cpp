/*
 * Hands every call of the decoding interface straight on to one decoder, which the adapter creates
 * with itself and owns, adding no state, checks or locking of its own.
 */
#include "VqMovieDecoding.h"

#include "VqMovieDecoder.h"

// The pointer is set here and never reassigned, so the forwarding methods dereference it without a
// null check.
VqMovieDecoderAdapter::VqMovieDecoderAdapter() : m_decoder(std::make_unique<VqMovieDecoder>()) {}
// Defined here because deleting through unique_ptr needs the complete decoder type, which the
// header only forward-declares.
VqMovieDecoderAdapter::~VqMovieDecoderAdapter() = default;

void VqMovieDecoderAdapter::setInterruptCallback(InterruptCallback callback)
{
    // The callback was taken by value, so moving it on spares a second copy of whatever it
    // captures.
    m_decoder->setInterruptCallback(std::move(callback));
}
bool VqMovieDecoderAdapter::openFile(const QString &path, const QVariantMap &options, VqMovieError *error)
{
    return m_decoder->openFile(path, options, error);
}
std::optional<VqMovieFrameList> VqMovieDecoderAdapter::decodeFrames(double minDuration)
{
    // An empty optional and an empty list are different results; both reach the caller unchanged.
    return m_decoder->decodeFrames(minDuration);
}
void VqMovieDecoderAdapter::setPosition(double seconds) { m_decoder->setPosition(seconds); }
double VqMovieDecoderAdapter::position() const { return m_decoder->position(); }
bool VqMovieDecoderAdapter::setupVideoFrameFormat(int format) { return m_decoder->setupVideoFrameFormat(format); }
void VqMovieDecoderAdapter::setDisableDeinterlacing(bool disable) { m_decoder->setDisableDeinterlacing(disable); }
QString VqMovieDecoderAdapter::path() const { return m_decoder->path(); }
bool VqMovieDecoderAdapter::isNetwork() const { return m_decoder->isNetwork(); }
bool VqMovieDecoderAdapter::isEOF() const { return m_decoder->isEOF(); }
bool VqMovieDecoderAdapter::validVideo() const { return m_decoder->validVideo(); }
bool VqMovieDecoderAdapter::validAudio() const { return m_decoder->validAudio(); }
bool VqMovieDecoderAdapter::validSubtitles() const { return m_decoder->validSubtitles(); }
quint64 VqMovieDecoderAdapter::subtitleStreamsCount() const { return m_decoder->subtitleStreamsCount(); }
double VqMovieDecoderAdapter::duration() const { return m_decoder->duration(); }
double VqMovieDecoderAdapter::startTime() const { return m_decoder->startTime(); }
quint64 VqMovieDecoderAdapter::frameWidth() const { return m_decoder->frameWidth(); }
quint64 VqMovieDecoderAdapter::frameHeight() const { return m_decoder->frameHeight(); }
// Not const, unlike the other queries, so it can't be called through a const reference to the
// interface.
QVariantMap VqMovieDecoderAdapter::info() { return m_decoder->info(); }
qint64 VqMovieDecoderAdapter::selectedAudioStream() const { return m_decoder->selectedAudioStream(); }
void VqMovieDecoderAdapter::setSelectedAudioStream(qint64 selected) { m_decoder->setSelectedAudioStream(selected); }
qint64 VqMovieDecoderAdapter::selectedSubtitleStream() const { return m_decoder->selectedSubtitleStream(); }
// No range check here: -1, which turns subtitles off, is passed on like any stream position.
void VqMovieDecoderAdapter::setSelectedSubtitleStream(qint64 selected)
{
    m_decoder->setSelectedSubtitleStream(selected);
}
