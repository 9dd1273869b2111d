#include "VqMovieGLOverlay.h"

#include "MainQueue.h"
#include "UIView.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {
// Side of the square tiles, in device pixels, by which the image's covered part is found: small
// enough to leave out most of the transparent parts of a bar, large enough to keep the quads
// that blend the image few.
constexpr int kTile = 16;

// The device pixels that a rectangle of the picture touches.
QRect devicePixels(const QRect &area, qreal ratio, const QRect &image)
{
    const int left = int(std::floor(area.left() * ratio)), top = int(std::floor(area.top() * ratio));
    const int right = int(std::ceil((area.right() + 1) * ratio)), bottom = int(std::ceil((area.bottom() + 1) * ratio));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & image;
}

// Where a widget was before a move or a resize (in its parent's coordinates); else where it is.
QRect formerGeometry(const QWidget *widget, const QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
        return QRect(static_cast<const QMoveEvent *>(event)->oldPos(), widget->size());
    case QEvent::Resize:
        return QRect(widget->pos(), static_cast<const QResizeEvent *>(event)->oldSize());
    default:
        return widget->geometry();
    }
}

bool anyPixel(const QImage &image, const QRect &tile)
{
    for (int y = tile.top(); y <= tile.bottom(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        for (int x = tile.left(); x <= tile.right(); ++x)
            if (line[x] != 0) // premultiplied: a transparent pixel is all zeros
                return true;
    }
    return false;
}
} // namespace

VqMovieGLOverlay::VqMovieGLOverlay(QWidget *picture, QWidget *surface, std::function<void()> changed)
    : QObject(picture), m_picture(picture), m_surface(surface), m_changed(std::move(changed))
{
    watch(picture->window());
}

// The whole window the picture is in is watched, its widgets' children as they come: whatever is
// added to the window later (a popover, an alert) may come to lie over the picture.
void VqMovieGLOverlay::watch(QObject *object)
{
    if (object == m_surface || !object->isWidgetType())
        return;
    object->installEventFilter(this); // installing twice keeps one filter
    for (QObject *child : object->children())
        watch(child);
}

bool VqMovieGLOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded)
        watch(static_cast<QChildEvent *>(event)->child());
    if (m_capturing || !m_picture || !watched->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(watched);
    switch (event->type()) {
    case QEvent::ParentChange:
        // The picture, or a widget holding it, went into another window: that one is watched now.
        if (holdsPicture(widget))
            watch(m_picture->window());
        if (holdsPicture(widget) || isAbove(widget))
            scheduleCapture();
        break;
    case QEvent::Paint:
        // Only what a widget above the picture paints changes the image; the rest lies beneath.
        if (isAbove(widget))
            scheduleCapture(static_cast<QPaintEvent *>(event)->region().translated(offsetInPicture(widget)));
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (holdsPicture(widget))
            scheduleCapture(); // the picture moved against the widgets over it
        else if (isAbove(widget))
            noteGeometry(widget, widget->geometry() | formerGeometry(widget, event));
        break;
    case QEvent::ZOrderChange:
        // Raised over the picture's branch or lowered beneath it: it may have come or gone.
        if (holdsPicture(widget) || (widget->parentWidget() && holdsPicture(widget->parentWidget())))
            scheduleCapture();
        break;
    case QEvent::ChildRemoved:
        if (holdsPicture(widget) || isAbove(widget))
            scheduleCapture();
        break;
    default:
        // A widget over the picture faded: the part it takes shows more or less of it now. One
        // made transparent paints nothing more, so no paint event would take it out of the image.
        if (event->type() == UIView::opacityChangeEvent() && isAbove(widget))
            noteGeometry(widget, widget->geometry());
        break;
    }
    return false;
}

// The picture itself or a widget it lies in.
bool VqMovieGLOverlay::holdsPicture(const QWidget *widget) const
{
    return widget == m_picture || widget->isAncestorOf(m_picture);
}

// Whether the widget is drawn over the picture: one of the picture's own descendants but its
// surface, or a descendant of a widget stacked above the branch of the window that holds the
// picture (a later child of the same parent). Windows of their own are shown by the window
// system over everything, never part of the image.
bool VqMovieGLOverlay::isAbove(const QWidget *widget) const
{
    if (widget == m_surface || m_surface->isAncestorOf(widget))
        return false;
    const QWidget *child = widget;
    for (const QWidget *parent = widget->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
        if (child->isWindow())
            return false;
        if (parent == m_picture)
            return true;
        if (!parent->isAncestorOf(m_picture))
            continue;
        const QWidget *branch = m_picture;
        while (branch->parentWidget() != parent)
            branch = branch->parentWidget();
        const QObjectList &siblings = parent->children();
        return siblings.indexOf(child) > siblings.indexOf(branch);
    }
    return false;
}

// Where the widget's top left lies in the picture's coordinates; the widget is in its window.
QPoint VqMovieGLOverlay::offsetInPicture(const QWidget *widget) const
{
    const QWidget *window = m_picture->window();
    return widget->mapTo(window, QPoint()) - m_picture->mapTo(window, QPoint());
}

// A widget above the picture took or left the rectangle (in its parent's coordinates).
void VqMovieGLOverlay::noteGeometry(const QWidget *widget, const QRect &inParent)
{
    scheduleCapture(QRegion(inParent.translated(offsetInPicture(widget->parentWidget()))));
}

void VqMovieGLOverlay::scheduleCapture()
{
    m_pendingAll = true;
    scheduleCapture(QRegion());
}

void VqMovieGLOverlay::scheduleCapture(const QRegion &area)
{
    m_pending += area;
    if (m_scheduled)
        return;
    m_scheduled = true;
    MainQueue::post([self = QPointer<VqMovieGLOverlay>(this)] {
        if (self) {
            self->m_scheduled = false;
            self->capture();
        }
    });
}

QRect VqMovieGLOverlay::takeChangedRows()
{
    return std::exchange(m_changedRows, QRect());
}

// The picture's own children, then the later children of its parent and of each of its
// ancestors, bottom first.
QList<QWidget *> VqMovieGLOverlay::widgetsAbove() const
{
    QList<QWidget *> widgets;
    const auto take = [&](QObject *object) {
        if (object->isWidgetType() && object != m_surface && !static_cast<QWidget *>(object)->isWindow())
            widgets.append(static_cast<QWidget *>(object));
    };
    for (QObject *child : m_picture->children())
        take(child);
    for (QWidget *branch = m_picture; QWidget *parent = branch->parentWidget(); branch = parent) {
        const QObjectList siblings = parent->children();
        for (qsizetype i = siblings.indexOf(branch) + 1; i < siblings.size(); ++i)
            take(siblings[i]);
    }
    return widgets;
}

// Paints again what was asked for: the whole image after a change of size or of the widgets'
// places, else the part that the widgets painted.
void VqMovieGLOverlay::capture()
{
    if (!m_picture)
        return;
    const qreal ratio = m_picture->devicePixelRatioF();
    const QSize size = m_picture->size() * ratio;
    if (m_image.size() != size || m_image.devicePixelRatio() != ratio) {
        m_image = QImage(size, QImage::Format_RGBA8888_Premultiplied);
        m_image.setDevicePixelRatio(ratio);
        m_tileColumns = (size.width() + kTile - 1) / kTile;
        m_coveredTiles.assign(size_t(m_tileColumns) * size_t((size.height() + kTile - 1) / kTile), false);
        m_pendingAll = true;
    }
    const QRect bounds = m_picture->rect();
    const QRect area = m_pendingAll ? bounds : m_pending.boundingRect() & bounds;
    m_pending = QRegion();
    m_pendingAll = false;
    if (area.isEmpty() || m_image.isNull())
        return;
    paintWidgets(area);
    const QRect deviceArea = devicePixels(area, ratio, m_image.rect());
    noteCoverage(deviceArea);
    m_changedRows |= QRect(0, deviceArea.top(), m_image.width(), deviceArea.height());
    if (m_changed)
        m_changed();
}

void VqMovieGLOverlay::paintWidgets(const QRect &area)
{
    m_capturing = true;
    QPainter painter(&m_image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (QWidget *widget : widgetsAbove()) {
        if (widget->isHidden())
            continue;
        const QPoint at = offsetInPicture(widget);
        const QRect part = QRect(at, widget->size()) & area;
        if (part.isEmpty())
            continue;
        // Placed and cut by the painter, not by render()'s offset and region: a view fading
        // (drawn through its graphics effect) would be drawn at the offset twice, out of place.
        painter.save();
        painter.translate(at);
        painter.setClipRect(part.translated(-at));
        widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.restore();
    }
    m_capturing = false;
}

// Finds again which tiles in the area hold any pixel, and from all the tiles where the image
// has to be blended.
void VqMovieGLOverlay::noteCoverage(const QRect &deviceArea)
{
    if (deviceArea.isEmpty())
        return;
    const QRect imageRect = m_image.rect();
    for (int row = deviceArea.top() / kTile; row <= deviceArea.bottom() / kTile; ++row)
        for (int column = deviceArea.left() / kTile; column <= deviceArea.right() / kTile; ++column)
            m_coveredTiles[size_t(row) * size_t(m_tileColumns) + size_t(column)] =
                anyPixel(m_image, QRect(column * kTile, row * kTile, kTile, kTile) & imageRect);
    QRegion region;
    const int rows = int(m_coveredTiles.size()) / m_tileColumns;
    for (int row = 0; row < rows; ++row) {
        const auto covered = [&](int column) { return m_coveredTiles[size_t(row) * size_t(m_tileColumns) + size_t(column)]; };
        for (int column = 0; column < m_tileColumns;) {
            if (!covered(column)) {
                ++column;
                continue;
            }
            const int first = column;
            while (column < m_tileColumns && covered(column))
                ++column;
            region += QRect(first * kTile, row * kTile, (column - first) * kTile, kTile) & imageRect;
        }
    }
    m_region = region;
}
