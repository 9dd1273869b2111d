/*
 * Serves a logo from the cache at once or downloads it, using a generation number to recognise
 * replies that are out of date.
 */
#include "LogoLoader.h"

#include "LogoCache.h"

LogoLoader::LogoLoader()
    : current(std::make_shared<Current>())
{
}

LogoLoader::~LogoLoader() = default;

void LogoLoader::cancel()
{
    ++current->generation;
}

bool LogoLoader::load(const QString &address, Loaded loaded, Failed failed)
{
    // Done before the cache lookup, so an older download cannot replace a logo served from the
    // cache.
    cancel();
    if (auto stored = LogoCache::lookup(address)) {
        if (loaded)
            loaded(*stored);
        return true;
    }

    const quint64 wanted = current->generation;
    // A weak pointer lets the callbacks notice that the loader is gone. If load A took generation
    // 1 and load B raised it to 2, A's reply finds 2 and is dropped.
    std::weak_ptr<Current> watcher = current;
    auto stillWanted = [watcher, wanted] {
        const auto state = watcher.lock();
        return state && state->generation == wanted;
    };
    SharedHttpClient::sharedClient().getPath(
        address, {}, {{QStringLiteral("Accept"), QStringLiteral("image/*")}},
        [stillWanted, address, loaded](const HttpRequestOperation &, const QByteArray &bytes) {
            if (!stillWanted())
                return;
            if (loaded)
                loaded(bytes);
            LogoCache::store(address, bytes);
        },
        [stillWanted, failed](const HttpRequestOperation &, const HttpError &error) {
            if (stillWanted() && failed)
                failed(error);
        });
    return false;
}
