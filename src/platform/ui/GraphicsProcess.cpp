#include "GraphicsProcess.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QGuiApplication>
#include <QWindow>

namespace {
constexpr int kSoftwareRasterizerThreads = 1;
} // namespace

void GraphicsProcess::prepare()
{
    // Every video view's surface shares textures and programs with the contexts made to try
    // OpenGL out.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Mesa's software rasterizer (llvmpipe, what machines without a GPU driver draw with) starts
    // a thread per core and wakes them all for each of the several small passes a picture
    // takes; for one textured quad per frame that costs more CPU than the drawing itself. Even a
    // second thread costs more than it saves: playback took about a tenth more CPU with two
    // than with one, in a phone-size window and in a full HD one alike, which one thread still
    // draws at 30 pictures a second. Other drivers ignore the variable; a value set by the user
    // is kept.
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", QByteArray::number(kSoftwareRasterizerThreads));
}

void GraphicsProcess::tearDown()
{
    // Views already let go of wait as deferred deletions; views whose controllers live on (held
    // by process-wide objects) are deleted too, as their controllers hold them through guarded
    // pointers. A window with a parent goes with its parent, hence the guard here as well; the
    // deletions may schedule deferred ones of their own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget> &window : windows)
        delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A GL window of no widget (a surface made ahead for the next video view) holds a context too.
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->inherits("QOpenGLWindow"))
            delete window;
}
