/*
 * Hands an alert to the installed presenter, or logs its title and message when there is none. The
 * presenter is one process-wide function, and setting an empty one brings logging back.
 */
#include "AlertSeam.h"

#include "Log.h"

namespace {
std::function<void(const AlertRequest &)> &presenter()
{
    static std::function<void(const AlertRequest &)> p;
    return p;
}
} // namespace

void AlertSeam::show(const AlertRequest &request)
{
    if (presenter()) {
        presenter()(request);
        return;
    }
    Log::line(QStringLiteral("alert: %1 %2").arg(request.title, request.message).trimmed());
}

void AlertSeam::setPresenter(std::function<void(const AlertRequest &)> p)
{
    presenter() = std::move(p);
}
