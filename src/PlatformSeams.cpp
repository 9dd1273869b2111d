/*
 * Plugs the application's implementations into two hooks: image views get a loader for pictures by
 * URL, and alert requests get a presenter that shows them on screen.
 */
#include "PlatformSeams.h"

#include "AlertSeam.h"
#include "Log.h"
#include "LogoLoader.h"
#include "UIApplication.h"
#include "UIAlertView.h"
#include "UIImageView.h"

#include <QImage>

#include <memory>

void installPlatformSeams()
{
    UIImageView::setURLImageLoader([](const QString &url, UIImageView::ImageCallback done) {
        // The loader lives as long as its request: the callbacks hold it.
        auto loader = std::make_shared<LogoLoader>();
        // Both outcomes call done, so the image view always hears back; bytes that do not decode
        // give a null image, as a failed request does.
        loader->load(
            url, [loader, done](const QByteArray &bytes) { done(QImage::fromData(bytes)); },
            [loader, done](const HttpError &) { done(QImage()); });
    });

    AlertSeam::setPresenter([](const AlertRequest &request) {
        if (!UIApplication::sharedApplication().keyWindow()) {
            Log::line(QStringLiteral("alert before any window: %1").arg(request.message));
            return;
        }
        // The first button is passed apart from the rest; with an empty list it becomes an empty
        // string.
        auto *alert = new UIAlertView(request.title, request.message, nullptr,
                                      request.buttons.value(0), request.buttons.mid(1));
        alert->show();
    });
}
