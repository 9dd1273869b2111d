#include "PlatformSeams.h"

#include "AlertSeam.h"
#include "Log.h"
#include "LogoLoader.h"
#include "UIApplication.h"
#include "UIAlertView.h"
#include "UIImageView.h"

#include <QImage>

#include <memory>

namespace {
// Each image view keeps one logo loader: a new logo for the view cancels the one it waited for,
// whose reply is then neither shown nor stored. It goes with the view.
class ViewLogoLoader : public QObject
{
public:
    using QObject::QObject;
    LogoLoader loader;
};

LogoLoader &logoLoaderOf(QObject *view)
{
    auto *holder = view->findChild<ViewLogoLoader *>(QString(), Qt::FindDirectChildrenOnly);
    if (!holder)
        holder = new ViewLogoLoader(view);
    return holder->loader;
}

void loadLogo(LogoLoader &loader, const QString &url, const UIImageView::ImageCallback &done)
{
    loader.load(
        url, [done](const QByteArray &bytes) { done(QImage::fromData(bytes)); },
        [done](const HttpError &) { done(QImage()); });
}
} // namespace

void installPlatformSeams()
{
    UIImageView::setURLImageLoader([](QObject *requester, const QString &url, UIImageView::ImageCallback done) {
        if (requester) {
            loadLogo(logoLoaderOf(requester), url, done);
            return;
        }
        // A one-off load: the loader lives as long as its request.
        auto loader = std::make_shared<LogoLoader>();
        loadLogo(*loader, url, [loader, done](const QImage &image) { done(image); });
    });

    AlertSeam::setPresenter([](const AlertRequest &request) {
        if (!UIApplication::sharedApplication().keyWindow()) {
            Log::line(QStringLiteral("alert before any window: %1").arg(request.message));
            return;
        }
        auto *alert = new UIAlertView(request.title, request.message, nullptr,
                                      request.buttons.value(0), request.buttons.mid(1));
        alert->show();
    });
}
