#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <vector>

class QWidget;

// The widgets shown over the video picture, kept as one image for the picture's GL surface to
// blend over the picture in the same pass. Those are the picture's own children and every widget
// of the window stacked above it: the later children of the picture's parent and of each of its
// ancestors up to the window (the bars over the picture, and the popovers, alerts, tips and their
// dimming that are presented over the whole window). The picture is a native window of its own,
// which covers whatever the top-level window paints beneath it; so whenever one of those widgets
// paints, the part it painted is painted again into this image, once per turn of the main queue,
// and whenever one moves, shows, hides or fades, the part it left and the part it took are. Input still
// goes to the widgets themselves. Main thread only.
class VqMovieGLOverlay : public QObject
{
public:
    // picture: the view the widgets lie over; surface: its child that shows the picture, never
    // part of the overlay. changed: called after each new image.
    VqMovieGLOverlay(QWidget *picture, QWidget *surface, std::function<void()> changed);

    // Premultiplied RGBA at the picture's size in device pixels; transparent where no widget is.
    const QImage &image() const { return m_image; }
    // Where the image is not fully transparent, in its device pixels, in whole tiles: only there
    // does blending it change the picture.
    const QRegion &region() const { return m_region; }
    // The rows of the image painted again since the last call (device pixels, full width): what
    // a copy of the image made before has to take over.
    QRect takeChangedRows();
    // Paints the whole image again on the next turn of the main queue.
    void scheduleCapture();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> widgetsAbove() const;
    bool isAbove(const QWidget *widget) const;
    bool holdsPicture(const QWidget *widget) const;
    QPoint offsetInPicture(const QWidget *widget) const;
    void watch(QObject *object);
    void noteGeometry(const QWidget *widget, const QRect &inParent);
    void scheduleCapture(const QRegion &area);
    void capture();
    void paintWidgets(const QRect &area);
    void noteCoverage(const QRect &deviceArea);

    QPointer<QWidget> m_picture;
    QWidget *m_surface;
    std::function<void()> m_changed;
    QImage m_image;
    QRegion m_region;
    std::vector<bool> m_coveredTiles; // row by row, the tiles of m_image holding any pixel
    int m_tileColumns = 0;
    QRegion m_pending; // to paint again, in the picture's coordinates
    bool m_pendingAll = false;
    QRect m_changedRows;
    bool m_scheduled = false;
    bool m_capturing = false;
};
