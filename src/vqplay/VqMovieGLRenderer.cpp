/*
 * Turns decoded frames into GL textures and supplies the fragment shaders that draw them, with one
 * renderer for packed RGB and one for three separate YUV planes. The shader source has to be
 * linked into a program before resolveUniforms can look up its locations. After that setFrame
 * uploads a frame and prepareRender binds the textures and sets the uniforms for the draw. Uniform
 * values go to the program in use, so that program must be current when prepareRender runs. All
 * calls need the GL context that owns the textures.
 */
#include "VqMovieGLRenderer.h"

#include "Log.h"
#include "VqVideoFrameRGB.h"
#include "VqVideoFrameYUV.h"

#include <QOpenGLFunctions>

namespace {
// Desktop GL drivers know no precision qualifiers; GLSL ES ones need them.
const char *kPrecisionHeader = "#ifdef GL_ES\nprecision highp float;\n#endif\n";

// Acts on the texture bound at the moment. Only level 0 is ever uploaded, and GL's default
// minifying filter expects mipmaps, without which the texture would be incomplete. Clamping keeps
// the edges from blending with the opposite side, and ES 2 requires it for sizes that are not
// powers of two.
void setTextureParameters(QOpenGLFunctions &gl)
{
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

// Storage is allocated only when the size changes; a run of 1920x1080 frames allocates once and
// then overwrites the texels in place. The format is not compared, so a texture has to keep the
// same one between releases.
void VqTexture::upload(QOpenGLFunctions &gl, unsigned format, int w, int h, const uchar *pixels)
{
    if (id == 0)
        gl.glGenTextures(1, &id);
    gl.glBindTexture(GL_TEXTURE_2D, id);
    if (w == width && h == height) {
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    // The format serves as internal format too, since ES 2 wants both to match. Null pixels
    // reserve storage with undefined contents.
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    setTextureParameters(gl);
    width = w;
    height = h;
}

// Needs an earlier upload, which set the id and width used here. The pixels start at the first row
// to replace, not at the top of the image: top 32 and count 16 overwrite rows 32 to 47.
void VqTexture::uploadRows(QOpenGLFunctions &gl, unsigned format, int top, int count, const uchar *pixels)
{
    gl.glBindTexture(GL_TEXTURE_2D, id);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width, count, format, GL_UNSIGNED_BYTE, pixels);
}

void VqTexture::release(QOpenGLFunctions &gl)
{
    // The remembered size must go together with the id, or the next upload of that size would try
    // to overwrite storage that no longer exists.
    if (id)
        gl.glDeleteTextures(1, &id);
    *this = VqTexture();
}

QByteArray VqMovieGLRenderer_RGB::fragmentShader() const
{
    return QByteArray(kPrecisionHeader) +
           "varying vec2 v_texcoord;\n"
           "uniform sampler2D s_texture;\n"
           "void main()\n"
           "{\n"
           "    gl_FragColor = texture2D(s_texture, v_texcoord);\n"
           "}\n";
}

void VqMovieGLRenderer_RGB::resolveUniforms(QOpenGLFunctions &gl, unsigned program)
{
    // A name the linked program lacks gives -1, which glUniform calls silently ignore.
    m_uniformSampler = gl.glGetUniformLocation(program, "s_texture");
}

void VqMovieGLRenderer_RGB::prepareTextures(QOpenGLFunctions &gl, int width, int height)
{
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Reserves the storage ahead, so a first frame of this size only has to fill it.
    m_texture.upload(gl, GL_RGB, width, height, nullptr);
}

bool VqMovieGLRenderer_RGB::setFrame(QOpenGLFunctions &gl, const VqVideoFrame &frame)
{
    // Checked before the cast below, which is valid only for an RGB frame.
    if (frame.format() != VqVideoFrame::RGB)
        return false;
    const auto &rgbFrame = static_cast<const VqVideoFrameRGB &>(frame);
    // Three bytes a pixel without row padding, matched exactly: 640x360 needs 691200 bytes. A
    // rejected frame leaves the texture alone, so the previous picture can still be drawn.
    const qint64 expected = qint64(frame.width * frame.height * 3);
    if (frame.width == 0 || frame.height == 0 || rgbFrame.rgb.size() != expected) {
        Log::line(QStringLiteral("video view: RGB frame of %1x%2 with %3 bytes skipped")
                      .arg(frame.width).arg(frame.height).arg(rgbFrame.rgb.size()));
        return false;
    }
    // GL assumes rows padded to 4 bytes by default. At width 638 a row has 1914 bytes, but GL
    // would step 1916 and skew the picture.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_texture.upload(gl, GL_RGB, int(frame.width), int(frame.height),
                     reinterpret_cast<const uchar *>(rgbFrame.rgb.constData()));
    return true;
}

bool VqMovieGLRenderer_RGB::prepareRender(QOpenGLFunctions &gl)
{
    if (m_texture.id == 0)
        return false;
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, m_texture.id);
    // A sampler takes the number of the texture unit, not the texture's id.
    gl.glUniform1i(m_uniformSampler, 0);
    return true;
}

void VqMovieGLRenderer_RGB::releaseTextures(QOpenGLFunctions &gl)
{
    m_texture.release(gl);
}

// Each plane has a single channel, read through red. Texture coordinates are relative to the size,
// so the half-size chroma planes stretch over the whole picture by linear filtering.
QByteArray VqMovieGLRenderer_YUV::fragmentShader() const
{
    return QByteArray(kPrecisionHeader) +
           "varying vec2 v_texcoord;\n"
           "uniform sampler2D s_texture_y;\n"
           "uniform sampler2D s_texture_u;\n"
           "uniform sampler2D s_texture_v;\n"
           "uniform mat3 u_yuvToRgb;\n"
           "uniform vec3 u_yuvOffset;\n"
           "void main()\n"
           "{\n"
           "    vec3 yuv = vec3(texture2D(s_texture_y, v_texcoord).r, texture2D(s_texture_u, v_texcoord).r,\n"
           "                    texture2D(s_texture_v, v_texcoord).r);\n"
           "    gl_FragColor = vec4(clamp(u_yuvToRgb * yuv + u_yuvOffset, 0.0, 1.0), 1.0);\n"
           "}\n";
}

void VqMovieGLRenderer_YUV::resolveUniforms(QOpenGLFunctions &gl, unsigned program)
{
    m_uniformSamplers[0] = gl.glGetUniformLocation(program, "s_texture_y");
    m_uniformSamplers[1] = gl.glGetUniformLocation(program, "s_texture_u");
    m_uniformSamplers[2] = gl.glGetUniformLocation(program, "s_texture_v");
    m_uniformConversion = gl.glGetUniformLocation(program, "u_yuvToRgb");
    m_uniformOffset = gl.glGetUniformLocation(program, "u_yuvOffset");
}

void VqMovieGLRenderer_YUV::prepareTextures(QOpenGLFunctions &gl, int width, int height)
{
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_textures[0].upload(gl, GL_LUMINANCE, width, height, nullptr);
    m_textures[1].upload(gl, GL_LUMINANCE, width / 2, height / 2, nullptr);
    m_textures[2].upload(gl, GL_LUMINANCE, width / 2, height / 2, nullptr);
}

// Chroma planes are (width / 2) x (height / 2) with the halves rounded down, which for odd
// sizes is less than (width x height) / 4: such frames are drawn from the planes as they are.
bool VqMovieGLRenderer_YUV::setFrame(QOpenGLFunctions &gl, const VqVideoFrame &frame)
{
    if (frame.format() != VqVideoFrame::YUV)
        return false;
    const auto &yuv = static_cast<const VqVideoFrameYUV &>(frame);
    const int width = int(frame.width), height = int(frame.height);
    // For 5x5 this gives 2x2, so 4 bytes, where a quarter of the area would be 6.
    const qsizetype chroma = qsizetype(width / 2) * (height / 2);
    // Below 2 a chroma side would round down to 0. Unlike RGB data, planes may be longer than
    // needed; the surplus is not read.
    if (width < 2 || height < 2 || yuv.luma.size() < qsizetype(width) * height || yuv.chromaB.size() < chroma ||
        yuv.chromaR.size() < chroma) {
        Log::line(QStringLiteral("video view: YUV frame of %1x%2 with planes %3/%4/%5 skipped")
                      .arg(width).arg(height).arg(yuv.luma.size()).arg(yuv.chromaB.size()).arg(yuv.chromaR.size()));
        return false;
    }
    // Single-channel planes: GL_LUMINANCE where the context is ES or a compatibility profile.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_textures[0].upload(gl, GL_LUMINANCE, width, height, yuv.luma.data());
    m_textures[1].upload(gl, GL_LUMINANCE, width / 2, height / 2, yuv.chromaB.data());
    m_textures[2].upload(gl, GL_LUMINANCE, width / 2, height / 2, yuv.chromaR.data());
    // Kept with the planes it belongs to: a skipped frame returns earlier and changes neither.
    m_conversion = yuv.colour.conversion();
    return true;
}

bool VqMovieGLRenderer_YUV::prepareRender(QOpenGLFunctions &gl)
{
    // The luma texture stands for all three, as they are uploaded and released together.
    if (m_textures[0].id == 0)
        return false;
    // Plane i goes to unit i, in the order Y, U, V in which the sampler locations were stored.
    for (int i = 0; i < 3; ++i) {
        gl.glActiveTexture(GLenum(GL_TEXTURE0 + i));
        gl.glBindTexture(GL_TEXTURE_2D, m_textures[i].id);
        gl.glUniform1i(m_uniformSamplers[i], i);
    }
    // Not transposed, which ES 2 would refuse, so the matrix has to be stored column by column.
    gl.glUniformMatrix3fv(m_uniformConversion, 1, GL_FALSE, m_conversion.matrix.data());
    gl.glUniform3fv(m_uniformOffset, 1, m_conversion.offset.data());
    return true;
}

// Afterwards prepareRender returns false until the textures are uploaded again.
void VqMovieGLRenderer_YUV::releaseTextures(QOpenGLFunctions &gl)
{
    for (VqTexture &texture : m_textures)
        texture.release(gl);
}
