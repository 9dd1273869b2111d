/*
 * Looks at and operates program windows from outside, by way of /proc, xdotool and ffmpeg. The
 * functions that take a process number work on that process's own display, whose name and
 * authority file are read from its environment and handed to the tool. The functions that take a
 * widget belong to this process and use its display and the window's X number. Each tool is waited
 * for, and it counts as successful only if it ends normally with exit code 0.
 */
#include "LaunchedProgram.h"

#include "TestSupport.h"

#include <QDir>
#include <QMap>
#include <QWidget>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// The entries are separated by null bytes. The '=' is part of the comparison, so "DISPLAY" does
// not match a longer name that begins the same way. The kernel shows the environment the process
// was started with, and a name not found gives a null string.
QString environmentValue(qint64 pid, const QByteArray &name)
{
    for (const QByteArray &entry : TestSupport::readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0'))
        if (entry.startsWith(name + '='))
            return QString::fromLocal8Bit(entry.mid(name.size() + 1));
    return {};
}

// A command-line tool run on the program's own display. What it prints is kept in `output` when
// asked for, else dropped (a window search prints the windows' numbers).
bool runOnProgramsDisplay(qint64 pid, const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", environmentValue(pid, "DISPLAY"));
    environment.insert("XAUTHORITY", environmentValue(pid, "XAUTHORITY"));
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(program, arguments);
    // A tool that cannot start, runs longer than 60 seconds, crashes or exits with another code
    // gives false. `output` is filled even then, so callers look at the result first.
    const bool done = tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (output)
        *output = tool.readAllStandardOutput();
    return done;
}

// Runs xdotool on the program's display on the program's visible window ("%1" in `actions`).
bool onWindow(qint64 pid, const QStringList &search, const QStringList &actions, QByteArray *output = nullptr)
{
    // xdotool runs the search and the actions in one call, where "%1" stands for the first window
    // found. Without actions, the search alone decides the result.
    return runOnProgramsDisplay(pid, "xdotool",
                                QStringList{"search"} + search
                                    + QStringList{"--onlyvisible", "--pid", QString::number(pid), "--class", "livetv"} + actions,
                                output);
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
    // `window()` goes up to the top-level widget, so a child may be passed in, but points are then
    // measured from the top-level window's corner.
    return QString::number(window->window()->winId());
}

} // namespace

namespace LaunchedProgram {

bool playsSound(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    // Each thread has a folder here with its name in "comm". The name is compared by its
    // beginning, as more text and a line break may follow.
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (TestSupport::readFile(tasks.filePath(task) + "/comm").startsWith("SDLAudio"))
            return true;
    return false;
}

bool showsWindow(qint64 pid)
{
    // Without "--sync" the search does not wait for a window to appear, so this answers for the
    // present moment.
    return onWindow(pid, {}, {});
}

bool tapWindow(qint64 pid, int x, int y)
{
    return onWindow(pid, {"--sync"}, {"mousemove", "--window", "%1", QString::number(x), QString::number(y), "click", "1"});
}

QImage windowImage(qint64 pid)
{
    QByteArray geometry;
    if (!onWindow(pid, {"--sync"}, {"getwindowgeometry", "--shell", "%1"}, &geometry))
        return {};
    QMap<QByteArray, int> values; // X, Y, WIDTH, HEIGHT of the first window found
    // The lines read like "WIDTH=800". Lines without a name before '=' are skipped, and the first
    // value of a name wins.
    for (const QByteArray &line : geometry.split('\n'))
        if (const qsizetype equals = line.indexOf('='); equals > 0 && !values.contains(line.left(equals)))
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    QByteArray png;
    if (!runOnProgramsDisplay(pid, "ffmpeg", {"-loglevel", "error", "-f", "x11grab", "-i", environmentValue(pid, "DISPLAY"),
                                              "-frames:v", "1", "-f", "image2pipe", "-vcodec", "png", "-"}, &png))
        return {};
    // The grabbed frame shows the display, not just the window, so the window's part is cut out by
    // its position and size.
    return QImage::fromData(png, "PNG").copy(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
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
    // Keys go to the window that has the focus, so the focus is set and waited for first.
    // "--clearmodifiers" keeps modifiers already held down from mixing with `keys`.
    return runXdotool({"windowfocus", "--sync", windowId(window), "key", "--clearmodifiers", keys});
}

bool resizeWindow(QWidget *window, const QSize &size)
{
    return runXdotool({"windowsize", "--sync", windowId(window), QString::number(size.width()), QString::number(size.height())});
}

} // namespace LaunchedProgram
