#pragma once

#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The player's buffering window: how many seconds of decoded frames it keeps queued at least
// (below that it decodes more, and with nothing left it waits) and at most (a decoding pass
// stops there). Also the stall rule, which widens the window when the buffer keeps running dry.
// Plain values, main thread.
struct VqBufferWindow
{
    double minBufferedDuration = 0;
    double maxBufferedDuration = 0;
    qint64 showBufferTipTime = 0;            // entries into buffering since the last widening
    quint64 tickCounterFromlastBufferTip = 0; // tick of the last entry

    static constexpr double kStallWidenBelow = 3.0;
    static constexpr quint64 kStallTicks = 699;

    // Network sources 1 to 2 s, files 0.5 to 1 s; a source without video needs 1.2 times the
    // minimum, since audio frames are what it counts.
    static VqBufferWindow initial(bool isNetwork, bool validVideo);
    // Pictures taller than 720 lines cost so much memory per frame that the window shrinks to
    // 0.3 to 0.6 s. `videoDescriptions` are the decoder's texts of its video streams.
    void applyResolution(const QVariantList &videoDescriptions);
    // The height in a stream description ("... 1920x1080 ..." gives 1080), or 0.
    static int pictureHeight(const QString &description);
    // The player parameters; only numbers count. An empty dictionary changes nothing. Gives the
    // deinterlacing switch for the decoder when the parameters hold one.
    std::optional<bool> applyParameters(const QVariantMap &parameters);
    // At each entry into buffering: from the third entry on, one within kStallTicks ticks of the
    // previous widens the window by a tenth, until the minimum reaches kStallWidenBelow.
    void enterBuffering(quint64 tickCounter);
};

// Parameter keys: the key texts are the names.
inline const QString VqMovieParameterMinBufferedDuration = QStringLiteral("VqMovieParameterMinBufferedDuration");
inline const QString VqMovieParameterMaxBufferedDuration = QStringLiteral("VqMovieParameterMaxBufferedDuration");
inline const QString VqMovieParameterDisableDeinterlacing = QStringLiteral("VqMovieParameterDisableDeinterlacing");
