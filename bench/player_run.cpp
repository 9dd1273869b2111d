// One playback in a process of its own, as a user starts the player: a phone-size window plays
// the source given to its end, and "first picture" is printed on standard output as soon as the
// first picture has reached the window (buffers swapped), so that bench_player times every
// player the same way, from process start to a line on its output.
//
//   bench_player_run SOURCE
#include "GraphicsProcess.h"
#include "player_process.h"
#include "UIApplication.h"
#include "UIWindow.h"
#include "VqMovieViewController.h"

#include <QApplication>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QOpenGLWidget>
#include <QOpenGLWindow>
#include <QWindow>
#include <QTimer>

#include <clocale>
#include <cstdio>

namespace {
constexpr int kLongestRunMs = 60'000;

void sayFirstPicture()
{
    static bool said = false;
    if (said)
        return;
    said = true;
    std::fputs("first picture\n", stdout);
    std::fflush(stdout);
}

// The picture is on screen once the surface that shows it has swapped; a view without one (no
// OpenGL here) shows its image at the next paint of the window. A GL window embedded in the view
// through a window container is no QObject child of the view: it is one of the application's
// windows (the only GL one once the view has taken the surface made ahead).
void watchFirstSwap(UIView *view)
{
    if (auto *widget = view->findChild<QOpenGLWidget *>()) {
        QObject::connect(widget, &QOpenGLWidget::frameSwapped, widget, sayFirstPicture);
        return;
    }
    bool watching = false;
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (auto *surface = qobject_cast<QOpenGLWindow *>(window)) {
            QObject::connect(surface, &QOpenGLWindow::frameSwapped, surface, sayFirstPicture);
            watching = true;
        }
    }
    if (!watching)
        QTimer::singleShot(0, sayFirstPicture);
}
} // namespace

int main(int argc, char **argv)
{
    preparePlayerProcess();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_player_run SOURCE\n");
        return 2;
    }
    UIApplication::setIdleInhibitor([](bool) {});
    int status = 0;
    {
        UIWindow window;
        window.makeKeyAndVisible();
        auto player = VqMovieViewController::movieViewControllerWithContentPath(QString::fromLocal8Bit(argv[1]), {},
                                                                                QVariantMap());
        bool watching = false;
        player->setFramePresentedObserver([&](double) {
            if (!watching)
                watchFirstSwap(player->view());
            watching = true;
        });
        player->view()->setFrame(window.bounds());
        window.addSubview(player->view());

        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer poll;
        bool started = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            started = started || player->playing();
            if (started && !player->playing())
                loop.quit();
            if (clock.elapsed() > kLongestRunMs) {
                status = 1;
                loop.quit();
            }
        });
        poll.start(20);
        loop.exec();
        player->stop();
        player->view()->removeFromSuperview();
    }
    GraphicsProcess::tearDown();
    return status;
}
