/*
 * Sets the limits of the player's buffer in steps: defaults by kind of source, a smaller window
 * for tall pictures, then the caller's parameters, each overwriting what came before. While
 * playing, enterBuffering widens both limits when stalls follow closely on one another.
 */
#include "VqBufferWindow.h"

#include "TextRules.h"

#include <QRegularExpression>

namespace {
// Numbers (and booleans, which the platform stores as numbers); texts and the rest are ignored.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}
} // namespace

VqBufferWindow VqBufferWindow::initial(bool isNetwork, bool validVideo)
{
    VqBufferWindow window;
    window.minBufferedDuration = isNetwork ? 1.0 : 0.5;
    window.maxBufferedDuration = isNetwork ? 2.0 : 1.0;
    // A file with sound only gets 0.5 * 1.2 = 0.6 s as its minimum; the maximum stays.
    if (!validVideo)
        window.minBufferedDuration *= 1.2;
    return window;
}

int VqBufferWindow::pictureHeight(const QString &description)
{
    // At least two digits, the first not zero, must stand on both sides of the x, so a hexadecimal
    // tag such as 0x31 is passed over. From "1920x1080" the second pattern removes "1920x" and
    // leaves "1080".
    static const QRegularExpression size(QStringLiteral("[1-9][0-9]+x[1-9][0-9]+|[1-9][0-9]+X[1-9][0-9]+"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression width(QStringLiteral("[1-9][0-9]+x|X[1-9][0-9]+"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = size.match(description);
    if (!match.hasMatch())
        return 0;
    QString height = match.captured(0);
    height.remove(width);
    return Text::intValue(height);
}

void VqBufferWindow::applyResolution(const QVariantList &videoDescriptions)
{
    for (const QVariant &description : videoDescriptions) {
        if (pictureHeight(description.toString()) > 720) {
            minBufferedDuration = 0.3;
            maxBufferedDuration = 0.6;
        }
    }
}

std::optional<bool> VqBufferWindow::applyParameters(const QVariantMap &parameters)
{
    std::optional<bool> disableDeinterlacing;
    if (parameters.isEmpty())
        return disableDeinterlacing;
    const QVariant min = parameters.value(VqMovieParameterMinBufferedDuration);
    if (isNumber(min))
        minBufferedDuration = double(min.toFloat());
    const QVariant max = parameters.value(VqMovieParameterMaxBufferedDuration);
    if (isNumber(max))
        maxBufferedDuration = double(max.toFloat());
    const QVariant deinterlacing = parameters.value(VqMovieParameterDisableDeinterlacing);
    if (isNumber(deinterlacing))
        disableDeinterlacing = deinterlacing.toBool();
    // Keeps the maximum from falling below the minimum: 3 and 2 become 3 and 6.
    if (maxBufferedDuration < minBufferedDuration)
        maxBufferedDuration = minBufferedDuration * 2.0;
    return disableDeinterlacing;
}

void VqBufferWindow::enterBuffering(quint64 tickCounter)
{
    // Two entries only raise the counter; the third may widen, say from 0.5 to 0.55 s, and then
    // the count starts again. The limit is tested before widening, so a minimum of 2.9 still grows
    // to 3.19.
    if (showBufferTipTime > 1 && tickCounter - tickCounterFromlastBufferTip <= kStallTicks &&
        minBufferedDuration < kStallWidenBelow) {
        minBufferedDuration *= 1.1;
        maxBufferedDuration *= 1.1;
        showBufferTipTime = 0;
    } else {
        ++showBufferTipTime;
    }
    tickCounterFromlastBufferTip = tickCounter;
}
