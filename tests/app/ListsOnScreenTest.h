#pragma once

// What the tests of the channel lists on screen share: a long channel list to serve, and the
// check that the screen shows a widget as it draws itself.
#include "ScreenChecks.h"
#include "TestSupport.h"

#include <QPainter>
#include <QWidget>

namespace ListsOnScreen {

// The demo list with its groups replaced by `groups` groups ("Group 0", ...) of `perGroup`
// channels each, named "Ch0", "Ch1", ... in order; every stream at `base`.
inline QByteArray longList(const QString &base, int groups, int perGroup)
{
    QString channels;
    int number = 0;
    for (int group = 0; group < groups; ++group) {
        channels += QString("  <Channel type=\"%1\" name=\"Group %1\">\n").arg(group);
        for (int i = 0; i < perGroup; ++i, ++number)
            channels += QString("    <SubChannel name=\"Ch%1\" l=\"ch%1\"><streamURL ptag=\"0\">%2/live/ch%1.m3u8</streamURL></SubChannel>\n")
                            .arg(number)
                            .arg(base);
        channels += "  </Channel>\n";
    }
    QString list = QString::fromUtf8(TestSupport::demoChannelList(base));
    const qsizetype first = list.indexOf("  <Channel type=");
    list.replace(first, list.indexOf("</tv>") - first, channels);
    return list.toUtf8();
}

// Whether the X server's image of the window shows the widget as the widget draws itself over
// the white of the lists (nothing lies over it, and it is not cut), or, given `lyingOn` (a view
// holding it, such as the window for a button on a bar's colours, which a button alone does not
// draw), as that view draws the widget's place. A few pixels may differ (a logo still arriving).
inline bool showsAsDrawn(QWidget *widget, QWidget *lyingOn = nullptr)
{
    QWidget *window = widget->window();
    const QRect place(widget->mapTo(window, QPoint()), widget->size());
    const QImage seen = ScreenChecks::composedImage(window).copy(place).convertToFormat(QImage::Format_RGB32);
    QImage drawn(widget->size(), QImage::Format_RGB32);
    if (lyingOn) {
        drawn = lyingOn->grab(QRect(widget->mapTo(lyingOn, QPoint()), widget->size())).toImage().convertToFormat(QImage::Format_RGB32);
    } else {
        drawn.fill(Qt::white);
        QPainter(&drawn).drawPixmap(0, 0, widget->grab());
    }
    if (seen.size() != drawn.size())
        return false;
    int differing = 0;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x) {
            const QColor a = seen.pixelColor(x, y);
            const QColor b = drawn.pixelColor(x, y);
            differing += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 60;
        }
    return differing <= seen.width() * seen.height() / 50;
}

} // namespace ListsOnScreen
