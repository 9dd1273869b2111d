/*
 * Works out how a decoded picture's samples become RGB. VqPictureColour::of() takes matrix and
 * range from the picture's tags, falling back on its size for the matrix and on its pixel format
 * for the range. From that pair conversion() derives a matrix and offset, and ffmpegColorspace()
 * names the same matrix in FFmpeg's terms.
 */
#include "VqPictureColour.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {
bool isJpegFormat(int format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

// Untagged pictures: SD formats were made with BT.601, HD ones with BT.709.
VqPictureColour::Matrix matrixForSize(int width, int height)
{
    // Either dimension is enough: a 1280x536 widescreen picture counts as HD despite its few
    // lines, while 720x576 stays BT.601.
    return width >= 1280 || height > 576 ? VqPictureColour::Matrix::BT709 : VqPictureColour::Matrix::BT601;
}

VqPictureColour::Matrix matrixOf(const AVFrame *picture)
{
    // Any tag without a case here, not only the unspecified one, is decided by size.
    switch (picture->colorspace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_SMPTE240M: // a forerunner of BT.709, nearly the same
        return VqPictureColour::Matrix::BT709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        return VqPictureColour::Matrix::BT601;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return VqPictureColour::Matrix::BT2020;
    default:
        return matrixForSize(picture->width, picture->height);
    }
}

// Shares of red and blue in luma; green is the remainder, since the three sum to 1.
struct LumaWeights
{
    double red, blue;
};

LumaWeights weightsOf(VqPictureColour::Matrix matrix)
{
    switch (matrix) {
    case VqPictureColour::Matrix::BT709:
        return {0.2126, 0.0722};
    case VqPictureColour::Matrix::BT2020:
        return {0.2627, 0.0593};
    case VqPictureColour::Matrix::BT601:
        break;
    }
    return {0.299, 0.114};
}
} // namespace

VqPictureColour VqPictureColour::of(const AVFrame *picture)
{
    VqPictureColour colour;
    colour.matrix = matrixOf(picture);
    if (picture->color_range == AVCOL_RANGE_UNSPECIFIED)
        colour.fullRange = isJpegFormat(picture->format);
    else
        colour.fullRange = picture->color_range == AVCOL_RANGE_JPEG;
    return colour;
}

VqPictureColour::Conversion VqPictureColour::conversion() const
{
    const LumaWeights k = weightsOf(matrix);
    const double kGreen = 1 - k.red - k.blue;
    // Samples to Y' in 0..1 and Cb, Cr in -0.5..0.5: scale and bias of each.
    const double lumaScale = fullRange ? 1.0 : 255.0 / 219.0;
    const double chromaScale = fullRange ? 1.0 : 255.0 / 224.0;
    // Limited luma code 16 gives 16/255 x 255/219 - 16/219 = 0, and code 235 gives 1.
    const double lumaBias = fullRange ? 0.0 : 16.0 / 219.0;
    const double chromaBias = fullRange ? 128.0 / 255.0 : 128.0 / 224.0;
    // R = Y + crToRed Cr, G = Y - cbToGreen Cb - crToGreen Cr, B = Y + cbToBlue Cb.
    const double crToRed = 2 * (1 - k.red);
    const double cbToBlue = 2 * (1 - k.blue);
    // Solving the luma sum for green gives both factors; for BT.601, 1.772 x 0.114 / 0.587 is
    // about 0.344.
    const double cbToGreen = cbToBlue * k.blue / kGreen;
    const double crToGreen = crToRed * k.red / kGreen;
    Conversion result;
    // Columns: what Y', Cb and Cr add to (R, G, B).
    result.matrix = {float(lumaScale), float(lumaScale), float(lumaScale),
                     0.0f, float(-cbToGreen * chromaScale), float(cbToBlue * chromaScale),
                     float(crToRed * chromaScale), float(-crToGreen * chromaScale), 0.0f};
    // The biases are folded into one constant per channel. Green's chroma part is positive because
    // its chroma terms are subtracted. Full-range BT.601 red gets -1.402 x 128/255, about -0.704.
    result.offset = {float(-lumaBias - crToRed * chromaBias),
                     float(-lumaBias + (cbToGreen + crToGreen) * chromaBias),
                     float(-lumaBias - cbToBlue * chromaBias)};
    return result;
}

int VqPictureColour::ffmpegColorspace() const
{
    // Several tags share one matrix, so the picture's original tag may not come back, but
    // matrixOf() maps the result to the same matrix.
    switch (matrix) {
    case Matrix::BT709:
        return AVCOL_SPC_BT709;
    case Matrix::BT2020:
        return AVCOL_SPC_BT2020_NCL;
    case Matrix::BT601:
        break;
    }
    return AVCOL_SPC_SMPTE170M;
}
