#include "GraphicsProcess.h"

#include <QApplication>
#include <QWidget>

namespace {
constexpr int kSoftwareRasterizerThreads = 2;
} // namespace

void GraphicsProcess::prepare()
{
    // Every video view's surface shares textures and programs with the contexts made to try
    // OpenGL out.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Mesa's software rasterizer (llvmpipe, what machines without a GPU driver draw with) starts
    // a thread per core and wakes them all for each of the several small passes a picture
    // takes; for one textured quad per frame that costs more CPU than the drawing itself.
    // Other drivers ignore the variable; a value set by the user is kept.
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", QByteArray::number(kSoftwareRasterizerThreads));
}

void GraphicsProcess::tearDown()
{
    // Views whose controllers live on (held by process-wide objects) are deleted too; their
    // controllers hold them through guarded pointers. A deletion can schedule more deferred
    // deletions, so run those until none is left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *window : QApplication::topLevelWidgets())
        delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
