#pragma once

#include "VqPictureColour.h"
#include "VqVideoFrame.h"

#include <QByteArray>

#include <memory>

#include <QtGlobal>

class QOpenGLFunctions;

// The frame-format-specific half of the video view: its fragment shader, its samplers and
// its textures. Every call runs with the view's GL context current (main thread).
class VqMovieGLRenderer
{
public:
    virtual ~VqMovieGLRenderer() = default;

    virtual QByteArray fragmentShader() const = 0;
    virtual void resolveUniforms(QOpenGLFunctions &gl, unsigned program) = 0;
    // Makes the textures for pictures of width x height ahead of the first one, which then only
    // fills them; their content is undefined until then.
    virtual void prepareTextures(QOpenGLFunctions &gl, int width, int height) = 0;
    // Uploads a frame of this renderer's kind; a frame of another kind or with planes of the
    // wrong size is refused with false and leaves the textures as they were.
    virtual bool setFrame(QOpenGLFunctions &gl, const VqVideoFrame &frame) = 0;
    // Binds the textures to their units; false when there are none yet.
    virtual bool prepareRender(QOpenGLFunctions &gl) = 0;
    // Deletes the textures; the context they were made in must be current.
    virtual void releaseTextures(QOpenGLFunctions &gl) = 0;
};

// One texture whose storage is kept while the picture size stays the same: later pictures only
// replace its pixels, so the driver neither reallocates nor clears it for every frame.
struct VqTexture
{
    unsigned id = 0;
    int width = 0;
    int height = 0;

    void upload(QOpenGLFunctions &gl, unsigned format, int width, int height, const uchar *pixels);
    // Replaces rows [top, top + count) of the texture, whole, from pixels of the texture's width.
    void uploadRows(QOpenGLFunctions &gl, unsigned format, int top, int count, const uchar *pixels);
    void release(QOpenGLFunctions &gl);
};

// Packed RGB frames through a plain texture.
class VqMovieGLRenderer_RGB : public VqMovieGLRenderer
{
public:
    QByteArray fragmentShader() const override;
    void resolveUniforms(QOpenGLFunctions &gl, unsigned program) override;
    void prepareTextures(QOpenGLFunctions &gl, int width, int height) override;
    bool setFrame(QOpenGLFunctions &gl, const VqVideoFrame &frame) override;
    bool prepareRender(QOpenGLFunctions &gl) override;
    void releaseTextures(QOpenGLFunctions &gl) override;

private:
    VqTexture m_texture;
    int m_uniformSampler = -1;
};

// Planar 4:2:0 frames as three single-channel textures, converted to RGB in the shader with
// the matrix and range of the last frame uploaded.
class VqMovieGLRenderer_YUV : public VqMovieGLRenderer
{
public:
    QByteArray fragmentShader() const override;
    void resolveUniforms(QOpenGLFunctions &gl, unsigned program) override;
    void prepareTextures(QOpenGLFunctions &gl, int width, int height) override;
    bool setFrame(QOpenGLFunctions &gl, const VqVideoFrame &frame) override;
    bool prepareRender(QOpenGLFunctions &gl) override;
    void releaseTextures(QOpenGLFunctions &gl) override;

private:
    VqTexture m_textures[3];
    int m_uniformSamplers[3] = {-1, -1, -1};
    int m_uniformConversion = -1;
    int m_uniformOffset = -1;
    VqPictureColour::Conversion m_conversion = VqPictureColour().conversion();
};
