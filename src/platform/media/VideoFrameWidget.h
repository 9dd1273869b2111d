#pragma once

#include <QImage>
#include <QVideoSink>
#include <QWidget>

// Shows the frames a media player sends to its sink, scaled to fit over black. A plain widget
// rather than QVideoWidget: that one draws in a native window of its own, which covers the
// player's own controls laid over the picture and escapes screenshots. Main thread only.
class VideoFrameWidget : public QWidget
{
public:
    explicit VideoFrameWidget(QWidget *parent = nullptr);

    QVideoSink *videoSink() { return &m_sink; }
    // The last frame shown; null before the first.
    QImage currentImage() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVideoSink m_sink;
    QImage m_image;
};
