#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

// A picture with its scale: points = pixels / scale. Named images come from the bundle's
// "images" folder, "<name>@2x.png" before "<name>.png"; the name may carry ".png".
class UIImage
{
public:
    UIImage() = default;
    explicit UIImage(const QImage &image, double scale = 1.0);

    static UIImage imageNamed(const QString &name);
    static UIImage imageWithContentsOfFile(const QString &path);
    static UIImage imageWithData(const QByteArray &data);

    bool isNull() const { return m_image.isNull(); }
    QSizeF size() const;
    double scale() const { return m_scale; }
    const QImage &image() const { return m_image; }
    QString name() const { return m_name; }

private:
    QImage m_image;
    double m_scale = 1.0;
    QString m_name;
};

// Draws an image into a rectangle the way a content mode asks.
class QPainter;
enum class UIViewContentMode;
void drawImageInRect(QPainter &painter, const UIImage &image, const QRectF &rect, UIViewContentMode mode);
