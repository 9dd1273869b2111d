/*
 * Makes fonts whose sizes count pixels, and measures text in them, so that a measured size can
 * serve directly as a frame size. The makers build on systemFontOfSize, which sets the fallback
 * families; sizeOfText works with whatever QFont it is given and keeps no state.
 */
#include "UIKitTypes.h"

#include <QFontMetricsF>
#include <QStringList>

namespace {

// The families tried for the system font: a sans face that also carries Chinese glyphs, so
// channel names never fall back to boxes.
QStringList systemFamilies()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans"),
            QStringLiteral("sans-serif")};
}

QFont sized(QFont font, double size)
{
    // Pixel sizes are whole and must be above zero: 12.5 becomes 13 and 0.3 becomes 1.
    font.setPixelSize(qMax(1, qRound(size)));
    return font;
}

} // namespace

QFont UIFont::systemFontOfSize(double size)
{
    QFont font;
    font.setFamilies(systemFamilies());
    font.setStyleHint(QFont::SansSerif);
    return sized(font, size);
}

QFont UIFont::boldSystemFontOfSize(double size)
{
    QFont font = systemFontOfSize(size);
    font.setBold(true);
    return font;
}

QFont UIFont::fontWithName(const QString &name, double size)
{
    QFont font = systemFontOfSize(size);
    QString family = name;
    if (family.endsWith(QLatin1String("-Bold"))) {
        family.chop(5);
        font.setBold(true);
    }
    // The named family is tried first, with the system ones behind it for glyphs it lacks.
    font.setFamilies(QStringList{family} + systemFamilies());
    return font;
}

QSizeF UIFont::sizeOfText(const QString &text, const QFont &font, double width, int lines)
{
    const QFontMetricsF metrics(font);
    // With lines == 1 only the text before the first line break counts. Otherwise, without a
    // width, each break starts a line and the widest one sets the width.
    if (lines == 1 || width <= 0) {
        const QStringList parts = text.split(QLatin1Char('\n'));
        const QString first = lines == 1 ? parts.value(0) : text;
        double w = 0;
        for (const QString &part : lines == 1 ? QStringList{first} : parts)
            w = qMax(w, metrics.horizontalAdvance(part));
        const int count = lines == 1 ? 1 : int(parts.size());
        return {w, metrics.height() * count};
    }
    QRectF box = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
    double height = box.height();
    if (lines > 0)
        height = qMin(height, metrics.height() * lines);
    return {qMin(box.width(), width), height};
}
