#pragma once

#include "UIImage.h"
#include "UIView.h"

#include <functional>

// Shows an image in a content mode. An address loads through the logo loader that the
// application installs (the shared logo cache); the placeholder shows until it answers.
class UIImageView : public UIView
{
    Q_OBJECT
public:
    using ImageCallback = std::function<void(const QImage &)>;
    // `requester` is the image view that will show the image, or null for a one-off load; a new
    // request from the same view replaces the one it waited for.
    using URLImageLoader = std::function<void(QObject *requester, const QString &url, ImageCallback done)>;

    explicit UIImageView(const QRectF &frame = QRectF());
    explicit UIImageView(const UIImage &image);

    UIImage image() const { return m_image; }
    void setImage(const UIImage &image);
    UIViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(UIViewContentMode mode);

    // Shows the placeholder, then the loaded image. Only the latest address counts: a reply
    // for an address the view no longer shows (a reused cell) is dropped. A failed load (null
    // image) keeps the placeholder.
    void setImageWithURL(const QString &url, const UIImage &placeholder = UIImage());
    QString imageURL() const { return m_url; }

    static void setURLImageLoader(URLImageLoader loader);
    // Loads through the installed loader; a null image when none is installed or it fails.
    static void loadURLImage(const QString &url, ImageCallback done, QObject *requester = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UIImage m_image;
    UIViewContentMode m_contentMode = UIViewContentMode::ScaleToFill;
    QString m_url;
};
