#pragma once

#include <cstddef>
#include <mutex>

extern "C" {
struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;
}

// Memory for a video decoder's pictures. A decoded picture lives on after the decoder is done
// with it (in the buffer window, then on screen), so at the start of every playback the
// decoder's pool grows to a few dozen pictures of several megabytes. FFmpeg's own pool would
// zero each new picture itself, touching it page by page, one page fault each. Here a picture
// is one block mapped from the kernel, which hands it over zeroed, faulted in by a single call
// and on huge pages where the kernel offers them; blocks are then recycled for later pictures
// as FFmpeg's are. Only planar 4:2:0 pictures (what the view shows directly) come from here;
// other formats keep FFmpeg's own allocation.
//
// Thread-safe: a frame-threaded decoder asks for pictures from its own threads. Pictures may
// outlive this object and the decoder; their blocks are unmapped when the last one goes.
class VqPictureBuffers
{
public:
    // Makes the (not yet opened) decoder take its pictures from here; this object must live
    // until the decoder is freed.
    void attach(AVCodecContext *codec);
    ~VqPictureBuffers();

private:
    static int getBuffer(AVCodecContext *codec, AVFrame *frame, int flags);
    bool fill(AVCodecContext *codec, AVFrame *frame);
    bool preparePool(int format, int width, int height, const int alignments[]);

    std::mutex m_lock; // guards the pool and its layout
    AVBufferPool *m_pool = nullptr;
    int m_format = -1, m_width = 0, m_height = 0; // the aligned size the layout is for
    int m_linesizes[4] = {};
    size_t m_offsets[4] = {};
};
