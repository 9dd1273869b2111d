#include "LaunchedProgram.h"

#include "TestSupport.h"

#include <QDir>
#include <QWidget>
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

// Runs xdotool on the program's display on the program's visible window ("%1" in `actions`).
bool onWindow(qint64 pid, const QStringList &search, const QStringList &actions)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", environmentValue(pid, "DISPLAY"));
    environment.insert("XAUTHORITY", environmentValue(pid, "XAUTHORITY"));
    QProcess tool;
    tool.setProcessEnvironment(environment);
    // The window's number, which a search alone prints, is not wanted.
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start("xdotool", QStringList{"search"} + search
                              + QStringList{"--onlyvisible", "--pid", QString::number(pid), "--class", "livetv"} + actions);
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool runXdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start("xdotool", arguments);
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QString windowId(const QWidget *window)
{
    return QString::number(window->window()->winId());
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

bool showsWindow(qint64 pid)
{
    return onWindow(pid, {}, {});
}

bool tapWindow(qint64 pid, int x, int y)
{
    return onWindow(pid, {"--sync"},
                    {"mousemove", "--window", "%1", QString::number(x), QString::number(y), "click", "1"});
}

} // namespace LaunchedProgram

namespace LaunchedProgram {

bool tapWindow(QWidget *window, const QPoint &point)
{
    return runXdotool({"mousemove", "--window", windowId(window), QString::number(point.x()), QString::number(point.y()),
                       "click", "1"});
}

bool pressKeys(QWidget *window, const QString &keys)
{
    return runXdotool({"windowfocus", "--sync", windowId(window), "key", "--clearmodifiers", keys});
}

bool resizeWindow(QWidget *window, const QSize &size)
{
    return runXdotool({"windowsize", "--sync", windowId(window), QString::number(size.width()), QString::number(size.height())});
}

} // namespace LaunchedProgram
