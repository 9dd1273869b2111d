#include "LibraryNoise.h"

#include "Log.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QtMessageHandler previousHandler = nullptr;

// Uncategorized warnings that a filter rule cannot single out.
bool isNoise(QtMsgType type, const QString &message)
{
    return type == QtWarningMsg && message == QLatin1String("PulseAudioService: pa_context_connect() failed");
}

void filterMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (isNoise(type, message))
        Log::debug(message);
    else if (previousHandler)
        previousHandler(type, context, message);
}

// A session without a login manager (a container, a plain ssh login) names no runtime folder;
// Qt then says so and takes "runtime-USER" in the temporary folder. Naming that folder spares
// the line. One that is not the user's own with mode 0700 is left for Qt to report.
void nameTheRuntimeFolder()
{
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        return;
    const passwd *user = ::getpwuid(::geteuid());
    const QByteArray name = user ? QByteArray(user->pw_name) : QByteArray::number(::geteuid());
    const QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/runtime-" + name;
    ::mkdir(folder.constData(), 0700);
    struct stat info = {};
    if (::lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 07777) == 0700)
        qputenv("XDG_RUNTIME_DIR", folder);
}

// Chromium's own log, below its fatal errors, unless the user chose a level.
void quietChromium()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--log-level"))
        return;
    flags += flags.isEmpty() ? "--log-level=3" : " --log-level=3";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace

namespace LibraryNoise {

void keepBack()
{
    nameTheRuntimeFolder();
    // The web engine describes its graphics set-up and every start flag at the first page, a
    // screenful a user has no use for.
    QString rules = QStringLiteral("qt.webenginecontext.info=false\n");
    if (!Log::isVerbose()) {
        // Plain debug prints (the FFmpeg plugin lists its codecs) and web pages' console.
        rules += QStringLiteral("default.debug=false\njs=false\n");
        quietChromium();
        previousHandler = qInstallMessageHandler(filterMessage);
    }
    QLoggingCategory::setFilterRules(rules);
}

} // namespace LibraryNoise
