#pragma once

extern "C" {
struct AVFrame;
}

#include <array>

// How a picture's Y'CbCr samples turn into R'G'B': the matrix of its colour space, and whether
// its samples span all codes or only video's usual range (16-235 for luma, 16-240 for chroma,
// with head- and footroom). A plain value; any thread.
struct VqPictureColour
{
    enum class Matrix { BT601, BT709, BT2020 };

    Matrix matrix = Matrix::BT601;
    bool fullRange = true;

    // The picture's own tags; where it has none, what players assume: limited range except for
    // the JPEG pixel formats, BT.709 for HD sizes and BT.601 below them.
    static VqPictureColour of(const AVFrame *picture);

    // For 8-bit samples read as 0..1 (code / 255): rgb = matrix x (y, cb, cr) + offset, with the
    // matrix in column order, as OpenGL takes it.
    struct Conversion
    {
        std::array<float, 9> matrix;
        std::array<float, 3> offset;
    };
    Conversion conversion() const;

    // The colour space's number in FFmpeg's terms (AVColorSpace), for the scaler's tables.
    int ffmpegColorspace() const;

    bool operator==(const VqPictureColour &) const = default;
};
