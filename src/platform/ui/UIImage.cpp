/*
 * Loads pictures from the bundle, a file or raw data, and paints them by content mode. A failed
 * load gives a null UIImage, which drawImageInRect skips, so it can be drawn without a check.
 * Layout works in points, with the scale relating them to pixels.
 */
#include "UIImage.h"

#include "Bundle.h"
#include "Log.h"
#include "UIKitTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>

// A scale of zero or less becomes 1, which keeps size() from dividing by zero.
UIImage::UIImage(const QImage &image, double scale)
    : m_image(image)
    , m_scale(scale > 0 ? scale : 1.0)
{
}

UIImage UIImage::imageNamed(const QString &name)
{
    static QHash<QString, UIImage> cache; // main thread only, like the platform's own cache
    const auto cached = cache.constFind(name);
    if (cached != cache.constEnd())
        return *cached;
    QString base = name;
    if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        base.chop(4);
    const QString folder = Bundle::resourcePath() + QStringLiteral("/images/");
    UIImage result;
    for (const auto &[suffix, scale] : {std::pair{QStringLiteral("@2x.png"), 2.0}, std::pair{QStringLiteral(".png"), 1.0}}) {
        QImage image(folder + base + suffix);
        if (!image.isNull()) {
            result = UIImage(image, scale);
            break;
        }
    }
    // Misses are not cached, so a later request looks on disk and logs again.
    if (result.isNull()) {
        Log::line(QStringLiteral("no image named %1").arg(name));
        return result;
    }
    result.m_name = base;
    cache.insert(name, result);
    return result;
}

UIImage UIImage::imageWithContentsOfFile(const QString &path)
{
    QImage image(path);
    const double scale = QFileInfo(path).completeBaseName().endsWith(QLatin1String("@2x")) ? 2.0 : 1.0;
    return image.isNull() ? UIImage() : UIImage(image, scale);
}

UIImage UIImage::imageWithData(const QByteArray &data)
{
    QImage image;
    image.loadFromData(data);
    return image.isNull() ? UIImage() : UIImage(image);
}

QSizeF UIImage::size() const
{
    // 80 x 60 pixels at scale 2 give 40 x 30 points.
    return QSizeF(m_image.size()) / m_scale;
}

void drawImageInRect(QPainter &painter, const UIImage &image, const QRectF &rect, UIViewContentMode mode)
{
    if (image.isNull() || rect.isEmpty())
        return;
    QSizeF size = image.size();
    // For a 100 x 50 image in a 200 x 200 rectangle, fit gives 200 x 100, fill gives 400 x 200 and
    // Center keeps 100 x 50.
    switch (mode) {
    case UIViewContentMode::ScaleToFill:
        size = rect.size();
        break;
    case UIViewContentMode::ScaleAspectFit:
        size.scale(rect.size(), Qt::KeepAspectRatio);
        break;
    case UIViewContentMode::ScaleAspectFill:
        size.scale(rect.size(), Qt::KeepAspectRatioByExpanding);
        break;
    case UIViewContentMode::Center:
        break;
    }
    QRectF target(QPointF(), size);
    target.moveCenter(rect.center());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fill and Center can overflow the rectangle; the clip cuts that off and stays within a clip
    // already set.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.drawImage(target, image.image());
    painter.restore();
}
