#include "VqMovieGLView.h"

#include "Log.h"
#include "MainQueue.h"
#include "VqMovieDecoder.h"
#include "VqMovieDecoding.h"
#include "VqMovieGLOverlay.h"
#include "VqMovieGLRenderer.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWindow>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace {
const char *kVertexShader = "attribute vec4 position;\n"
                            "attribute vec2 texcoord;\n"
                            "uniform mat4 modelViewProjectionMatrix;\n"
                            "varying vec2 v_texcoord;\n"
                            "void main()\n"
                            "{\n"
                            "    gl_Position = modelViewProjectionMatrix * position;\n"
                            "    v_texcoord = texcoord.xy;\n"
                            "}\n";

// The first picture row is drawn at the top.
const GLfloat kTexCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};

// Orthographic projection for (-1, 1, -1, 1, -1, 1): the identity with z scaled by -1,
// column-major.
const GLfloat kProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};

// The driver's own words on a shader or program that did not build, on one line.
QString infoLog(QOpenGLFunctions &gl, GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram)
        gl.glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        gl.glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1)
        return QStringLiteral("no word from the driver");
    QByteArray text(length, '\0');
    if (isProgram)
        gl.glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        gl.glGetShaderInfoLog(object, length, nullptr, text.data());
    return Log::excerpt(QString::fromUtf8(text.constData()).simplified());
}

GLuint compileShader(QOpenGLFunctions &gl, GLenum type, const QByteArray &source, QString &failure)
{
    const char *kind = type == GL_VERTEX_SHADER ? "vertex" : "fragment";
    const GLuint shader = gl.glCreateShader(type);
    if (shader == 0 || shader == GL_INVALID_ENUM) {
        failure = QStringLiteral("no %1 shader could be made (GL error 0x%2)").arg(kind).arg(gl.glGetError(), 0, 16);
        return 0;
    }
    const char *text = source.constData();
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (!status) {
        failure = QStringLiteral("the %1 shader did not compile: %2").arg(kind, infoLog(gl, shader, false));
        gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Builds the program from the vertex shader and the fragment shader; 0 on failure, with the
// reason in `failure`.
GLuint loadShaders(QOpenGLFunctions &gl, VqMovieGLRenderer &renderer, const QByteArray &fragmentShader,
                   GLint &uniformMatrix, QString &failure)
{
    const GLuint vertex = compileShader(gl, GL_VERTEX_SHADER, kVertexShader, failure);
    const GLuint fragment = vertex ? compileShader(gl, GL_FRAGMENT_SHADER, fragmentShader, failure) : 0;
    GLuint program = fragment ? gl.glCreateProgram() : 0;
    bool valid = false;
    if (fragment && !program)
        failure = QStringLiteral("no program could be made (GL error 0x%1)").arg(gl.glGetError(), 0, 16);
    if (program) {
        gl.glAttachShader(program, vertex);
        gl.glAttachShader(program, fragment);
        gl.glBindAttribLocation(program, 0, "position");
        gl.glBindAttribLocation(program, 1, "texcoord");
        gl.glLinkProgram(program);
        GLint linked = 0;
        gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked) {
            gl.glValidateProgram(program);
            GLint validated = 0;
            gl.glGetProgramiv(program, GL_VALIDATE_STATUS, &validated);
            valid = validated != 0;
            if (!valid)
                failure = QStringLiteral("the program did not validate: %1").arg(infoLog(gl, program, true));
            uniformMatrix = gl.glGetUniformLocation(program, "modelViewProjectionMatrix");
            renderer.resolveUniforms(gl, program);
        } else {
            failure = QStringLiteral("the program did not link: %1").arg(infoLog(gl, program, true));
        }
    }
    if (vertex)
        gl.glDeleteShader(vertex);
    if (fragment)
        gl.glDeleteShader(fragment);
    if (!valid && program) {
        gl.glDeleteProgram(program);
        program = 0;
    }
    return program;
}

// Surfaces still to be given a picture program that does not compile (tests).
int &programBuildsToBreak()
{
    static int count = 0;
    return count;
}

std::unique_ptr<VqMovieGLRenderer> makeRenderer(bool yuv)
{
    if (yuv)
        return std::make_unique<VqMovieGLRenderer_YUV>();
    return std::make_unique<VqMovieGLRenderer_RGB>();
}

// The picture is drawn in a native child window; plugins without child windows of their own
// (offscreen, minimal, vnc, linuxfb, and eglfs with its single full-screen surface) cannot show
// one even where a GL context can be made, so only the desktop window systems are trusted.
bool platformHostsGLSurfaces()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

// Whether this display gives us GL contexts, asked once: a view's surface would fail inside the
// toolkit's own painting without one. Whether its programs build is asked of the surface.
bool contextsWork()
{
    static std::optional<bool> answer;
    if (answer)
        return *answer;
    answer = false;
    if (!platformHostsGLSurfaces()) {
        Log::line(QStringLiteral("video view: the %1 platform cannot show OpenGL views; pictures are drawn as images")
                      .arg(QGuiApplication::platformName()));
        return false;
    }
    // The context the application made at its start for all to share says so without a new one.
    if (const QOpenGLContext *shared = QOpenGLContext::globalShareContext(); shared && shared->isValid()) {
        answer = true;
        return true;
    }
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    answer = context.create() && surface.isValid() && context.makeCurrent(&surface);
    if (*answer)
        context.doneCurrent();
    else
        Log::line(QStringLiteral("video view: OpenGL cannot be set up on this display"));
    return *answer;
}
} // namespace

// The GL drawing surface inside the view: a native window of its own, embedded in the view, so
// that a picture is drawn straight into the window system's buffer and swapped, without an
// off-screen buffer that the whole top-level window would compose again with every frame.
// Input passes through it to the view underneath (gestures belong to the view). Frames wait
// here until the next paint.
class VqMovieGLSurface : public QOpenGLWindow, protected QOpenGLFunctions
{
public:
    explicit VqMovieGLSurface(bool yuv) : m_yuv(yuv), m_renderer(makeRenderer(yuv))
    {
        // Neither input nor the focus: a native window holding the focus would make the
        // player's window inactive, which pauses playback.
        setFlags(flags() | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }
    ~VqMovieGLSurface() override
    {
        if (!m_initialized)
            return;
        makeCurrent();
        m_renderer->releaseTextures(*this);
        m_overlayTexture.release(*this);
        for (GLuint program : {m_program, m_overlayProgram})
            if (program)
                glDeleteProgram(program);
        doneCurrent();
    }

    bool usesYUV() const { return m_yuv; }
    // After prepareAhead(): whether its programs built without an error.
    bool drawsPictures() const { return m_drawsPictures; }

    // Sets up ahead, on a window not shown yet, the context and the programs. A paint of the
    // hidden window is what has a GL window make its context. The driver's code for drawing
    // with the programs is left to warmUpDrawing(), a step of its own, so that other work
    // waiting on the main thread (a source that has opened) can come first.
    void prepareAhead()
    {
        resize(kWarmUpSize, kWarmUpSize);
        create();
        QPaintEvent paint(QRect(0, 0, kWarmUpSize, kWarmUpSize));
        QCoreApplication::sendEvent(this, &paint);
    }

    // Has the driver build its code for drawing with each program now, once and before the
    // first picture, rather than at the first picture (drivers build it at the first draw;
    // Mesa's software rasterizer takes a good part of a frame's time for it). Each program
    // draws one pixel from textures of its own, of a size that is not a power of two, as
    // pictures' sizes and the window's almost never are (the driver's code depends on it).
    // Once the surface shows a view, the textures for its pictures are made too, so that the
    // first picture is only filled in.
    void warmUpDrawing()
    {
        if (!m_initialized || m_hasPicture || (m_drawingWarmed && (!m_view || m_pictureTexturesMade)))
            return;
        makeCurrent();
        if (!m_drawingWarmed)
            drawWarmUpPixels();
        m_drawingWarmed = true;
        preparePictureTextures();
        doneCurrent();
    }

    // From now on the surface shows the view's pictures.
    void attach(VqMovieGLView *view) { m_view = view; }

    void setPendingFrame(std::shared_ptr<const VqVideoFrame> frame) { m_pending = std::move(frame); }
    bool hasPicture() const { return m_hasPicture || m_pending; }
    void setOverlay(VqMovieGLOverlay *overlay) { m_overlay = overlay; }

protected:
    // A context that could not be made, or made current, under load is reported as a program
    // that did not build, without a GL call: the surface is then dropped and another one tried.
    void initializeGL() override
    {
        QOpenGLContext *own = context();
        if (!own || !own->isValid() || QOpenGLContext::currentContext() != own) {
            Log::line(QStringLiteral("video view: the shader program did not build: the surface's OpenGL context %1")
                          .arg(own && own->isValid() ? QStringLiteral("could not be made current")
                                                     : QStringLiteral("could not be made")));
            return;
        }
        initializeOpenGLFunctions();
        m_initialized = true;
        QString failure;
        QByteArray fragmentShader = m_renderer->fragmentShader();
        if (programBuildsToBreak() > 0) {
            --programBuildsToBreak();
            fragmentShader = "this does not compile";
        }
        m_program = loadShaders(*this, *m_renderer, fragmentShader, m_uniformMatrix, failure);
        if (!m_program)
            Log::line(QStringLiteral("video view: the shader program did not build: %1").arg(failure));
        VqMovieGLRenderer_RGB overlayRenderer; // a plain texture, as the overlay is
        m_overlayProgram = loadShaders(*this, overlayRenderer, overlayRenderer.fragmentShader(), m_overlayUniformMatrix, failure);
        if (m_overlayProgram)
            m_overlayUniformSampler = glGetUniformLocation(m_overlayProgram, "s_texture");
        else
            Log::line(QStringLiteral("video view: the program for the controls over the picture did not build: %1").arg(failure));
        const GLenum error = glGetError();
        if (m_program && m_overlayProgram && error != GL_NO_ERROR)
            Log::line(QStringLiteral("video view: the programs did not build: GL error 0x%1 while building them").arg(error, 0, 16));
        m_drawsPictures = m_program && m_overlayProgram && error == GL_NO_ERROR;
        preparePictureTextures();
    }

    void resizeGL(int, int) override
    {
        if (m_view)
            m_view->updateVertices();
    }

    void paintGL() override
    {
        if (!m_initialized)
            return;
        const QSize backing = size() * devicePixelRatio();
        glViewport(0, 0, backing.width(), backing.height());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!m_program || !m_view)
            return;
        glUseProgram(m_program);
        if (auto frame = std::move(m_pending)) {
            if (m_renderer->setFrame(*this, *frame)) {
                m_hasPicture = true;
                m_view->noteFrameSize(frame->width, frame->height);
            }
        }
        if (m_hasPicture && m_renderer->prepareRender(*this)) {
            const VqMovieGLView::Quad quad = m_view->vertices();
            glUniformMatrix4fv(m_uniformMatrix, 1, GL_FALSE, kProjection);
            drawQuad(quad.data(), kTexCoords);
        }
        paintOverlay();
    }

private:
    // See warmUpDrawing(); the context is current. The picture's own textures are not touched.
    void drawWarmUpPixels()
    {
        constexpr int kTextureSize = 6; // its halves, the chroma planes, are not one either
        glViewport(0, 0, 1, 1);
        if (m_program) {
            std::unique_ptr<VqMovieGLRenderer> renderer = makeRenderer(m_yuv);
            renderer->resolveUniforms(*this, m_program);
            renderer->prepareTextures(*this, kTextureSize, kTextureSize);
            glUseProgram(m_program);
            if (renderer->prepareRender(*this)) {
                glUniformMatrix4fv(m_uniformMatrix, 1, GL_FALSE, kProjection);
                drawQuad(VqMovieGLView::kInitialQuad.data(), kTexCoords);
            }
            renderer->releaseTextures(*this);
        }
        if (m_overlayProgram) {
            VqTexture texture;
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            texture.upload(*this, GL_RGBA, kTextureSize, kTextureSize, nullptr);
            drawOverlay(texture, QRegion(0, 0, 1, 1));
            texture.release(*this);
        }
    }

    // The textures for the decoder's picture size, so that the first picture is only filled in.
    void preparePictureTextures()
    {
        if (m_pictureTexturesMade || !m_program || !m_view || m_view->m_frameWidth == 0 || m_view->m_frameHeight == 0)
            return;
        m_renderer->prepareTextures(*this, int(m_view->m_frameWidth), int(m_view->m_frameHeight));
        m_pictureTexturesMade = true;
    }

    void drawQuad(const GLfloat *vertices, const GLfloat *texCoords)
    {
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, vertices);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
        glEnableVertexAttribArray(1);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    // The controls are blended over the picture only where the overlay has any pixel, all its
    // rectangles in one draw (they do not overlap, so no pixel is blended twice). Only the rows
    // that changed since the last paint are uploaded again.
    void paintOverlay()
    {
        if (!m_overlay || !m_overlayProgram || m_overlay->region().isEmpty())
            return;
        const QImage &image = m_overlay->image();
        const QRect changed = m_overlay->takeChangedRows();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (m_overlayTexture.id == 0 || m_overlayTexture.width != image.width() || m_overlayTexture.height != image.height())
            m_overlayTexture.upload(*this, GL_RGBA, image.width(), image.height(), image.constBits());
        else if (!changed.isEmpty())
            m_overlayTexture.uploadRows(*this, GL_RGBA, changed.top(), changed.height(), image.constScanLine(changed.top()));
        drawOverlay(m_overlayTexture, m_overlay->region());
    }

    // Blends the texture, an overlay, over the rectangles of the region (its pixels).
    void drawOverlay(const VqTexture &texture, const QRegion &region)
    {
        glUseProgram(m_overlayProgram);
        glUniformMatrix4fv(m_overlayUniformMatrix, 1, GL_FALSE, kProjection);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture.id);
        glUniform1i(m_overlayUniformSampler, 0);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // the image is premultiplied
        const std::vector<GLfloat> &vertices = overlayTriangles(region, QSize(texture.width, texture.height));
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), vertices.data());
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), vertices.data() + 2);
        glEnableVertexAttribArray(1);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size() / 4));
        glDisable(GL_BLEND);
    }

    // Two triangles per rectangle of the region (image pixels), as (x, y, s, t) per corner.
    const std::vector<GLfloat> &overlayTriangles(const QRegion &region, QSize size)
    {
        m_overlayVertices.clear();
        const GLfloat w = GLfloat(size.width()), h = GLfloat(size.height());
        for (const QRect &r : region) {
            const GLfloat l = GLfloat(r.left()) / w, t = GLfloat(r.top()) / h;
            const GLfloat rt = GLfloat(r.right() + 1) / w, b = GLfloat(r.bottom() + 1) / h;
            const GLfloat corners[4][4] = {{2 * l - 1, 1 - 2 * b, l, b}, {2 * rt - 1, 1 - 2 * b, rt, b},
                                           {2 * l - 1, 1 - 2 * t, l, t}, {2 * rt - 1, 1 - 2 * t, rt, t}};
            for (int corner : {0, 1, 2, 2, 1, 3})
                m_overlayVertices.insert(m_overlayVertices.end(), corners[corner], corners[corner] + 4);
        }
        return m_overlayVertices;
    }

    static constexpr int kWarmUpSize = 16;

    const bool m_yuv;
    VqMovieGLView *m_view = nullptr; // none while the surface waits to be taken
    std::unique_ptr<VqMovieGLRenderer> m_renderer;
    std::shared_ptr<const VqVideoFrame> m_pending;
    GLuint m_program = 0;
    GLint m_uniformMatrix = -1;
    VqMovieGLOverlay *m_overlay = nullptr;
    VqTexture m_overlayTexture;
    std::vector<GLfloat> m_overlayVertices;
    GLuint m_overlayProgram = 0;
    GLint m_overlayUniformMatrix = -1;
    GLint m_overlayUniformSampler = -1;
    bool m_initialized = false; // its context was current and the GL functions are resolved
    bool m_drawsPictures = false;
    bool m_drawingWarmed = false;          // the driver's code for both programs is built
    bool m_pictureTexturesMade = false;
    bool m_hasPicture = false; // a frame was uploaded
};

const VqMovieGLView::Quad VqMovieGLView::kInitialQuad = {-1, -1, 1, -1, -1, 1, 1, 1};

namespace {
// A surface made ahead, for the next view of its kind.
QPointer<VqMovieGLSurface> &spareSurface()
{
    static QPointer<VqMovieGLSurface> spare;
    return spare;
}

// A surface of the kind made ahead whose programs built. A build can fail once and not again
// (a context not made under load), so one more surface, with a context of its own, is tried
// before the kind is given up; null then, with a log line.
VqMovieGLSurface *makeDrawingSurface(bool yuv)
{
    constexpr int kAttempts = 2;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        auto surface = std::make_unique<VqMovieGLSurface>(yuv);
        surface->prepareAhead();
        if (surface->drawsPictures()) {
            if (attempt > 1)
                Log::line(QStringLiteral("video view: the programs built on a new surface"));
            return surface.release();
        }
    }
    Log::line(QStringLiteral("video view: the OpenGL programs for %1 pictures do not build on this display")
                  .arg(yuv ? QStringLiteral("YUV") : QStringLiteral("RGB")));
    return nullptr;
}

// Makes a surface of the kind ahead, as the spare; false when none draws.
bool makeSpareSurface(bool yuv)
{
    VqMovieGLSurface *surface = makeDrawingSurface(yuv);
    if (!surface)
        return false;
    delete spareSurface().data();
    spareSurface() = surface;
    return true;
}

// Whether surfaces of the kind draw pictures here, asked once per kind: the first one made to
// find out is kept for the next view.
bool openGLWorks(bool yuv)
{
    static std::optional<bool> works[2];
    std::optional<bool> &answer = works[yuv ? 1 : 0];
    if (!answer)
        answer = contextsWork() && makeSpareSurface(yuv);
    return *answer;
}

// The spare when it is of the kind, else a new surface whose programs built; null when none
// could be built, so that the picture goes another way.
VqMovieGLSurface *takeSurface(bool yuv)
{
    QPointer<VqMovieGLSurface> &spare = spareSurface();
    if (spare && spare->usesYUV() == yuv) {
        VqMovieGLSurface *taken = spare;
        spare = nullptr;
        return taken;
    }
    return makeDrawingSurface(yuv);
}
} // namespace

VqMovieGLView *VqMovieGLView::create(const QRectF &frame, std::shared_ptr<VqMovieDecoding> decoder)
{
    if (!decoder)
        return nullptr;
    const bool yuv = decoder->setupVideoFrameFormat(VqMovieDecoder::FrameFormatYUV);
    if (!openGLWorks(yuv))
        return nullptr;
    VqMovieGLSurface *surface = takeSurface(yuv);
    if (!surface)
        return nullptr;
    return new VqMovieGLView(frame, std::move(decoder), surface);
}

void VqMovieGLView::breakNextProgramBuilds(int count)
{
    programBuildsToBreak() = count;
}

void VqMovieGLView::prepare()
{
    MainQueue::post([] {
        if (openGLWorks(true) && !(spareSurface() && spareSurface()->usesYUV()))
            makeSpareSurface(true);
        // A source that opens quickly comes first (its view warms the surface up once playback
        // has started); one that takes longer leaves the time for it.
        MainQueue::postAfter(kSpareWarmUpDelay, [surface = QPointer<VqMovieGLSurface>(spareSurface())] {
            if (surface)
                surface->warmUpDrawing();
        });
    });
}

VqMovieGLView::VqMovieGLView(const QRectF &frame, std::shared_ptr<VqMovieDecoding> decoder, VqMovieGLSurface *surface)
    : UIView(frame), m_decoder(std::move(decoder)), m_yuv(surface->usesYUV()), m_surface(surface)
{
    setBackgroundColor(Qt::black);
    // Asked once here: the decoder's size queries wait for a running decoding pass.
    m_frameWidth = m_decoder->frameWidth();
    m_frameHeight = m_decoder->frameHeight();
    m_surface->attach(this);
    // At the next turn: the maker of this view starts playback first, so the first picture
    // is decoded meanwhile.
    MainQueue::post([surface = QPointer<VqMovieGLSurface>(m_surface)] {
        if (surface)
            surface->warmUpDrawing();
    });
    m_container = QWidget::createWindowContainer(m_surface, this);
    m_container->setAttribute(Qt::WA_TransparentForMouseEvents); // gestures belong to the view
    m_container->setFocusPolicy(Qt::NoFocus);
    m_container->setAttribute(Qt::WA_ShowWithoutActivating);
    m_container->setGeometry(0, 0, int(frame.width()), int(frame.height()));
    m_container->show();
    m_overlay = new VqMovieGLOverlay(this, m_container, [this] { overlayChanged(); });
    m_surface->setOverlay(m_overlay);
    m_overlayFallback.setSingleShot(true);
    m_overlayFallback.setInterval(kOverlayWaitMs);
    connect(&m_overlayFallback, &QTimer::timeout, m_surface, [surface = m_surface] { surface->update(); });
}

VqMovieGLView::~VqMovieGLView() = default;

void VqMovieGLView::render(std::shared_ptr<const VqVideoFrame> frame)
{
    if (frame) {
        m_surface->setPendingFrame(std::move(frame));
        m_sinceFrame.start();
        m_overlayFallback.stop(); // this paint brings the widgets' changes too
    }
    m_surface->update();
}

// While pictures come, a change of the widgets over them waits for the next one (a little
// longer than a picture lasts at 25 a second), so that it does not cost a paint of its own;
// when none came lately (paused, stalled), it is drawn at once.
void VqMovieGLView::overlayChanged()
{
    if (m_sinceFrame.isValid() && m_sinceFrame.elapsed() < kPicturesFlowingMs) {
        if (!m_overlayFallback.isActive())
            m_overlayFallback.start();
        return;
    }
    m_surface->update();
}

void VqMovieGLView::setContentMode(UIViewContentMode mode)
{
    m_contentMode = mode;
    updateVertices();
    if (m_surface->hasPicture())
        m_surface->update();
}

void VqMovieGLView::setFrame(const QRectF &frame)
{
    UIView::setFrame(frame);
    if (m_surface)
        layoutSubviews();
}

void VqMovieGLView::layoutSubviews()
{
    m_container->setGeometry(0, 0, int(frame().width()), int(frame().height()));
    updateVertices();
    m_surface->update();
    m_overlay->scheduleCapture();
}

QSize VqMovieGLView::backingSize() const
{
    return m_container->size() * m_surface->devicePixelRatio();
}

// A swapped buffer holds nothing sure to read back, and a window not shown on screen yet has not
// painted: paint into the back buffer now, without swapping, and read that.
QImage VqMovieGLView::grabFramebuffer()
{
    QPaintEvent paint(QRect(QPoint(), m_surface->size()));
    QCoreApplication::sendEvent(m_surface, &paint);
    return m_surface->grabFramebuffer();
}

std::optional<VqMovieGLView::Quad> VqMovieGLView::quadFor(double w, double h, double backingWidth,
                                                           double backingHeight, UIViewContentMode mode)
{
    if (w <= 0 || h <= 0 || backingWidth <= 0 || backingHeight <= 0)
        return std::nullopt;
    const float sx = float(backingWidth / w);
    const float sy = float(backingHeight / h);
    const float s = mode == UIViewContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
    const float ex = float(w) * s / float(backingWidth);
    const float ey = float(h) * s / float(backingHeight);
    return Quad{-ex, -ey, ex, -ey, -ex, ey, ex, ey};
}

// A frame with no width or height, or a backing not sized yet, keeps the corners as they are.
void VqMovieGLView::updateVertices()
{
    const QSize backing = backingSize();
    if (auto quad = quadFor(double(m_frameWidth), double(m_frameHeight), backing.width(), backing.height(),
                            m_contentMode))
        m_vertices = *quad;
}

// Streams may change their picture size midway; the quad follows the pictures drawn.
void VqMovieGLView::noteFrameSize(quint64 width, quint64 height)
{
    if (width == m_frameWidth && height == m_frameHeight)
        return;
    m_frameWidth = width;
    m_frameHeight = height;
    updateVertices();
}
