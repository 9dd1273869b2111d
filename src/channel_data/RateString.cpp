/*
 * Picks an index by laying the weights end to end as spans and finding the one that holds a draw.
 * The draw comes from a replaceable source, or from Qt's global generator when none is set.
 */
#include "RateString.h"

#include "TextRules.h"

#include <QRandomGenerator>

unsigned indexForDraw(const QString &rateString, int draw)
{
    const QStringList pieces = Text::split(rateString, QStringLiteral(","));
    // 64 bits: weights near INT_MAX must not wrap the running start.
    qint64 start = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const qint64 weight = Text::intValue(pieces[i]);
        // For "70,10,10,10" a draw of 85 passes the spans 0 to 69 and 70 to 79 and falls in 80 to
        // 89: index 2.
        if (weight > 0 && draw >= start && draw < start + weight)
            return unsigned(i);
        start += weight;
    }
    return unsigned(pieces.size());
}

unsigned IndexRandomWithRateString(const QString &rateString)
{
    return indexForDraw(rateString, RateStringDraw::next());
}

namespace RateStringDraw {

namespace {
std::function<int()> &source()
{
    static std::function<int()> s;
    return s;
}
} // namespace

void setDrawSource(std::function<int()> s)
{
    source() = std::move(s);
}

int next()
{
    if (source())
        return source()();
    return int(QRandomGenerator::global()->bounded(100));
}

} // namespace RateStringDraw
