#include "LaunchedProgram.h"

#include "TestSupport.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

QString environmentValue(qint64 pid, const QByteArray &name)
{
    for (const QByteArray &entry : TestSupport::readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0'))
        if (entry.startsWith(name + '='))
            return QString::fromLocal8Bit(entry.mid(name.size() + 1));
    return {};
}

// A command-line tool run on the program's own display.
bool runOnProgramsDisplay(qint64 pid, const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", environmentValue(pid, "DISPLAY"));
    environment.insert("XAUTHORITY", environmentValue(pid, "XAUTHORITY"));
    QProcess tool;
    tool.setProcessEnvironment(environment);
    if (output)
        tool.setReadChannel(QProcess::StandardOutput);
    else
        tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(program, arguments);
    const bool done = tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (output)
        *output = tool.readAllStandardOutput();
    return done;
}

} // namespace

namespace LaunchedProgram {

bool playsSound(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (TestSupport::readFile(tasks.filePath(task) + "/comm").startsWith("SDLAudio"))
            return true;
    return false;
}

bool tapWindow(qint64 pid, int x, int y)
{
    return runOnProgramsDisplay(pid, "xdotool", {"search", "--sync", "--onlyvisible", "--pid", QString::number(pid), "--class", "livetv",
                                                 "mousemove", "--window", "%1", QString::number(x), QString::number(y), "click", "1"});
}

QImage windowImage(qint64 pid)
{
    QByteArray geometry;
    if (!runOnProgramsDisplay(pid, "xdotool", {"search", "--sync", "--onlyvisible", "--pid", QString::number(pid), "--class", "livetv",
                                               "getwindowgeometry", "--shell", "%1"}, &geometry))
        return {};
    QMap<QByteArray, int> values; // X, Y, WIDTH, HEIGHT of the first window found
    for (const QByteArray &line : geometry.split('\n'))
        if (const qsizetype equals = line.indexOf('='); equals > 0 && !values.contains(line.left(equals)))
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    QByteArray png;
    if (!runOnProgramsDisplay(pid, "ffmpeg", {"-loglevel", "error", "-f", "x11grab", "-i", environmentValue(pid, "DISPLAY"),
                                              "-frames:v", "1", "-f", "image2pipe", "-vcodec", "png", "-"}, &png))
        return {};
    return QImage::fromData(png, "PNG").copy(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

} // namespace LaunchedProgram
