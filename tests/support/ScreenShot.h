#pragma once

// Saves what a window shows into build/tests/screenshots, for a person to look at.
#include <QDir>
#include <QFileInfo>
#include <QWidget>

namespace ScreenShot {

// "<build>/tests/screenshots/<name>.png"; true when it was written.
inline bool save(QWidget *window, const QString &name)
{
    const QString path = QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots/%1.png").arg(name);
    QDir().mkpath(QFileInfo(path).path());
    return window->grab().toImage().save(path);
}

} // namespace ScreenShot
