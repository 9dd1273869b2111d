/*
 * Turns packed RGB rows into an image.
 */
#include "VqVideoFrameRGB.h"

QImage VqVideoFrameRGB::asImage() const
{
    // Rows may be padded, so linesize may exceed width * 3 but not fall below it.
    if (width == 0 || height == 0 || linesize < width * 3
        || quint64(rgb.size()) < linesize * height)
        return {};
    const QImage view(reinterpret_cast<const uchar *>(rgb.constData()), int(width), int(height),
                      qsizetype(linesize), QImage::Format_RGB888);
    return view.copy(); // the image must outlive the frame's bytes
}
