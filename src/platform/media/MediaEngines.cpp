/*
 * Settles process-wide settings that Qt reads as it starts, and separately hands the movie player
 * and web view the factories for their engines.
 */
#include "MediaEngines.h"

#include "LibraryNoise.h"
#include "Log.h"
#include "MPMoviePlayerController.h"
#include "QtMoviePlaybackEngine.h"
#include "QtWebPageEngine.h"
#include "UIWebView.h"

#include <QCoreApplication>

#include <unistd.h>

void prepareMediaProcess()
{
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A backend already named in the environment wins.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // Chromium refuses to start as root with its sandbox on; a user's own flags are kept.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
        Log::line(QStringLiteral("running as root: web pages are shown without Chromium's sandbox"));
    }
    // Must follow the sandbox check: this may add a log level to the same Chromium flags, and a
    // variable already set would skip --no-sandbox. As root with a quiet log, unset flags end as
    // "--no-sandbox --log-level=3".
    LibraryNoise::keepBack();
}

void installMediaEngines()
{
    MPMoviePlayerController::setEngineFactory([] { return std::make_unique<QtMoviePlaybackEngine>(); });
    UIWebView::setEngineFactory([] { return std::make_unique<QtWebPageEngine>(); });
}
