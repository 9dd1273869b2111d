/*
 * Keeps the latest frame as an image and paints it centred over black, so a repaint needs no new
 * frame.
 */
#include "VideoFrameWidget.h"

#include <QPainter>
#include <QVideoFrame>

VideoFrameWidget::VideoFrameWidget(QWidget *parent)
    : QWidget(parent)
{
    // Qt then erases nothing beforehand, so paintEvent must cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoFrameWidget::showFrame(const QVideoFrame &frame)
{
    m_image = frame.toImage();
    update();
}

void VideoFrameWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    QSize fitted = m_image.size();
    // A 1920x1080 frame in an 800x600 widget becomes 800x450, leaving 75 pixels of black above and
    // below.
    fitted.scale(size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), fitted);
    target.moveCenter(rect().center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}
