#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>

#include <functional>

class QWidget;

// The widgets shown over the video picture (the picture view's later siblings and its own
// children), kept as one image for the picture's GL surface to blend over the picture in the
// same pass. The picture is a native window of its own, which covers whatever the top-level
// window paints beneath it; so whenever one of those widgets paints, moves, shows or hides, they
// are painted again into this image, once per turn of the main queue. Input still goes to the
// widgets themselves. Main thread only.
class VqMovieGLOverlay : public QObject
{
public:
    // picture: the view the widgets lie over; surface: its child that shows the picture, never
    // part of the overlay. changed: called after each new image.
    VqMovieGLOverlay(QWidget *picture, QWidget *surface, std::function<void()> changed);

    // Premultiplied RGBA at the picture's size in device pixels; transparent where no widget is.
    const QImage &image() const { return m_image; }
    // Where the image has widgets, in the picture's coordinates (device-independent pixels).
    const QRegion &region() const { return m_region; }
    // Grows with each new image, so that the surface uploads each image once.
    quint64 generation() const { return m_generation; }
    // Paints the image again on the next turn of the main queue.
    void scheduleCapture();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> widgetsAbove() const;
    void watch(QObject *object);
    void capture();

    QPointer<QWidget> m_picture;
    QWidget *m_surface;
    std::function<void()> m_changed;
    QImage m_image;
    QRegion m_region;
    quint64 m_generation = 0;
    bool m_scheduled = false;
    bool m_capturing = false;
};
