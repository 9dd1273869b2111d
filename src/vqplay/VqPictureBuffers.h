#pragma once

#include <cstddef>
#include <memory>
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

private:
    // Blocks for pictures of one format and size, and where the planes lie in them. Immutable;
    // a picture request holds it while it takes a block, so a change of size on another thread
    // cannot free it meanwhile.
    struct Pool
    {
        Pool(int format, int width, int height, const int alignments[]);
        ~Pool();
        AVBufferPool *blocks = nullptr;
        int format, width, height; // the aligned size
        int linesizes[4] = {};
        size_t offsets[4] = {};
    };

    static int getBuffer(AVCodecContext *codec, AVFrame *frame, int flags);
    bool fill(AVCodecContext *codec, AVFrame *frame);
    std::shared_ptr<const Pool> poolFor(int format, int width, int height, const int alignments[]);

    std::mutex m_lock; // guards m_pool; blocks are made outside it, several threads at once
    std::shared_ptr<const Pool> m_pool;
};
