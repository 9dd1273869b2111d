#pragma once

// Saves what a window shows into build/tests/screenshots, for a person to look at.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace ScreenShot {

// The window as its widgets paint it. A video picture is a native GL window of its own, which a
// widget grab leaves out: each view that can read its picture back (with the widgets over it)
// is painted in at its place.
inline QImage of(QWidget *window)
{
    QImage shot = window->grab().toImage();
    QPainter painter(&shot);
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (!child->isVisible() || child->metaObject()->indexOfMethod("grabFramebuffer()") < 0)
            continue;
        QImage picture;
        if (QMetaObject::invokeMethod(child, "grabFramebuffer", Q_RETURN_ARG(QImage, picture)) && !picture.isNull())
            painter.drawImage(QRectF(child->mapTo(window, QPoint()), child->size()), picture);
    }
    return shot;
}

// "<build>/tests/screenshots/<name>.png"; true when it was written.
inline bool save(QWidget *window, const QString &name)
{
    const QString path = QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots/%1.png").arg(name);
    QDir().mkpath(QFileInfo(path).path());
    return of(window).save(path);
}

} // namespace ScreenShot
