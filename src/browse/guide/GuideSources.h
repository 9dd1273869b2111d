#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// One place a channel's programme guide can be read from.
struct GuideSource
{
    QString address;
    QString type; // "c", "n", "o", "y", "m" or "s": how the reply is read
    std::optional<QVariantMap> header; // the request headers, when the channel list gave some
    QString parameter; // the channel's guide parameter this source was built with
};

// The guide sources of one channel, built from the channel list's guide settings and the
// channel's own parameters.
//
// The guide setting is a ","-separated list of entries "type:template"; the channel's "l"
// attribute is a ","-separated list of parameters, the one at position i serving the entry at
// position i. Templates come from a downloaded document, so their "%@" placeholders are filled
// literally (parameter first, then the date or weekday the type asks for) and nothing else in
// them is read as a format: a template with fewer placeholders leaves the rest out, one with
// more leaves the surplus empty. Pure functions, apart from the calendar and the draw.
namespace GuideSources {

// The sources in the order of the entries. `playerlistURL` and `headerText` are still under the
// channel list's encryption convention.
QList<GuideSource> build(const QString &playerlistURL, const QString &headerText, bool isEncrypt,
                         const QString &channelParameters);

// Mixes the sources by 2 × N exchanges of two drawn positions.
void shuffle(QList<GuideSource> &sources);

// A position from 0 to count − 1. Tests replace the system's draw; an empty function restores it.
using Draw = std::function<int(int count)>;
void setDraw(Draw draw);

} // namespace GuideSources
