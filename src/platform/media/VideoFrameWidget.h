#pragma once

#include <QImage>
#include <QWidget>

class QVideoFrame;

// Shows the frames a media player sends to its sink, scaled to fit over black. A plain widget
// rather than QVideoWidget: that one draws in a native window of its own, which covers the
// player's own controls laid over the picture and escapes screenshots. Main thread only; frames
// arrive through a queued connection from whichever thread the sink is fed on.
class VideoFrameWidget : public QWidget
{
public:
    explicit VideoFrameWidget(QWidget *parent = nullptr);

    void showFrame(const QVideoFrame &frame);
    // The last frame shown; null before the first.
    QImage currentImage() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};
