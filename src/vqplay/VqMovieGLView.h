#pragma once

#include "UIView.h"
#include "VqVideoFrame.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

class VqMovieDecoding;
class VqMovieGLRenderer;
class VqMovieGLOverlay;
class VqMovieGLSurface;

// Draws the decoder's video frames with OpenGL: YUV frames are turned into RGB by a fragment
// shader, RGB frames go through a plain texture. The picture is fitted whole into the view
// (aspect fit, with bars) or fills it (any other mode, cut evenly on both sides).
//
// The drawing itself happens in a native GL window that fills this view: render() hands it the
// newest frame, which is uploaded and drawn at the window's next paint, with the widgets over
// the picture (the view's children and every widget stacked above it in its window: the
// controls, and the popovers, alerts and tips presented over the window with their dimming)
// blended on top in the same pass. It is
// drawn only when a frame, the widgets over it or its size changed; while frames come, the
// widgets' changes are drawn with the next frame. Main thread only.
class VqMovieGLView : public UIView
{
    Q_OBJECT
public:
    using Quad = std::array<float, 8>; // (x, y) of bottom-left, bottom-right, top-left, top-right

    // The view for a decoder, or null when OpenGL cannot be set up here or its programs do not
    // build (the caller then shows RGB frames in an image view). Asks the decoder for YUV frames
    // when it can give them.
    static VqMovieGLView *create(const QRectF &frame, std::shared_ptr<VqMovieDecoding> decoder);
    // Tries OpenGL out for YUV pictures (the usual kind) at the next turn of the main queue, so
    // that while a decoder opens on another thread the answer gets ready for create(), and
    // makes a surface ready to draw them (context, programs, the driver's code) for the next
    // view: the first picture then waits only for its textures to be filled.
    static void prepare();
    ~VqMovieGLView() override;

    // Draws a frame; with null, draws the textures already uploaded again.
    void render(std::shared_ptr<const VqVideoFrame> frame);
    UIViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(UIViewContentMode mode);
    void layoutSubviews() override;
    void setFrame(const QRectF &frame) override;

    // The corners for a picture of w x h pixels in a backing of the given size; none when any
    // size is 0 (nothing sensible can be drawn yet).
    static std::optional<Quad> quadFor(double w, double h, double backingWidth, double backingHeight,
                                       UIViewContentMode mode);
    static const Quad kInitialQuad;
    Quad vertices() const { return m_vertices; }
    bool usesYUV() const { return m_yuv; }
    QSize backingSize() const;
    // Paints now and reads the picture back, with the widgets over it (tests and screenshots).
    Q_INVOKABLE QImage grabFramebuffer();
    // Tests: the next `count` surfaces made get a picture program that does not compile, as a
    // driver that fails a build under load.
    static void breakNextProgramBuilds(int count);

private:
    friend class VqMovieGLSurface;
    // Takes the surface, whose programs built.
    VqMovieGLView(const QRectF &frame, std::shared_ptr<VqMovieDecoding> decoder, VqMovieGLSurface *surface);
    void updateVertices();
    void noteFrameSize(quint64 width, quint64 height);
    void overlayChanged();

    static constexpr double kSpareWarmUpDelay = 0.1; // seconds
    static constexpr int kOverlayWaitMs = 50;
    static constexpr qint64 kPicturesFlowingMs = 100;

    std::shared_ptr<VqMovieDecoding> m_decoder;
    bool m_yuv = false;
    UIViewContentMode m_contentMode = UIViewContentMode::ScaleToFill;
    Quad m_vertices = kInitialQuad;
    quint64 m_frameWidth = 0, m_frameHeight = 0;
    VqMovieGLSurface *m_surface = nullptr; // owned by its container
    QWidget *m_container = nullptr;
    VqMovieGLOverlay *m_overlay = nullptr; // a child of this view
    QElapsedTimer m_sinceFrame; // since the last picture handed over
    QTimer m_overlayFallback;   // draws the widgets' changes when no picture came meanwhile
};
