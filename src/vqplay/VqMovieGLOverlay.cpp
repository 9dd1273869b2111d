#include "VqMovieGLOverlay.h"

#include "MainQueue.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

VqMovieGLOverlay::VqMovieGLOverlay(QWidget *picture, QWidget *surface, std::function<void()> changed)
    : QObject(picture), m_picture(picture), m_surface(surface), m_changed(std::move(changed))
{
    watch(picture);
}

// Children of a watched widget are watched as they come: a label added to a bar later paints
// over the picture too. The superview is watched for the siblings it gains.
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
    switch (event->type()) {
    case QEvent::ParentChange:
        if (watched == m_picture && m_picture->parentWidget())
            watch(m_picture->parentWidget());
        scheduleCapture();
        break;
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent *>(event)->child());
        scheduleCapture();
        break;
    case QEvent::Paint:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
    case QEvent::ChildRemoved:
        if (!m_capturing)
            scheduleCapture();
        break;
    default:
        break;
    }
    return false;
}

void VqMovieGLOverlay::scheduleCapture()
{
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

// The picture's own children, then the siblings stacked above it, bottom first.
QList<QWidget *> VqMovieGLOverlay::widgetsAbove() const
{
    QList<QWidget *> widgets;
    for (QObject *child : m_picture->children())
        if (child->isWidgetType() && child != m_surface)
            widgets.append(static_cast<QWidget *>(child));
    QWidget *parent = m_picture->parentWidget();
    if (!parent)
        return widgets;
    const QObjectList siblings = parent->children();
    for (qsizetype i = siblings.indexOf(m_picture) + 1; i < siblings.size(); ++i)
        if (siblings[i]->isWidgetType())
            widgets.append(static_cast<QWidget *>(siblings[i]));
    return widgets;
}

void VqMovieGLOverlay::capture()
{
    if (!m_picture)
        return;
    const qreal ratio = m_picture->devicePixelRatioF();
    const QSize size = m_picture->size() * ratio;
    if (m_image.size() != size) {
        m_image = QImage(size, QImage::Format_RGBA8888_Premultiplied);
        m_image.setDevicePixelRatio(ratio);
    }
    m_image.fill(Qt::transparent);
    QRegion region;
    m_capturing = true;
    {
        QPainter painter(&m_image);
        const QRect bounds = m_picture->rect();
        for (QWidget *widget : widgetsAbove()) {
            if (widget->isHidden())
                continue;
            const QPoint at = widget->parentWidget() == m_picture ? widget->pos() : widget->pos() - m_picture->pos();
            const QRect area = QRect(at, widget->size()) & bounds;
            if (area.isEmpty())
                continue;
            widget->render(&painter, at, QRegion(), QWidget::DrawChildren);
            region += area;
        }
    }
    m_capturing = false;
    m_region = region;
    ++m_generation;
    if (m_changed)
        m_changed();
}
