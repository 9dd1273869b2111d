#pragma once

#include "SharedHttpClient.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Loads the logo of one image view: from the logo cache when the file is there, otherwise from
// the network, storing what arrives. The view keeps one loader; each load replaces the previous
// one, and a reply that arrives for a logo the view no longer wants is neither shown nor
// stored. Destroying the loader drops its pending reply too. Main thread.
class LogoLoader
{
public:
    using Loaded = std::function<void(const QByteArray &imageBytes)>;
    using Failed = std::function<void(const HttpError &error)>;

    LogoLoader();
    ~LogoLoader();
    LogoLoader(const LogoLoader &) = delete;
    LogoLoader &operator=(const LogoLoader &) = delete;

    // True when the logo came from the cache (`loaded` has already run); false when a download
    // started, so the view shows its placeholder until `loaded` or `failed` runs.
    bool load(const QString &address, Loaded loaded, Failed failed = {});
    // Forgets the pending request, if any.
    void cancel();

private:
    struct Current
    {
        quint64 generation = 0;
    };
    std::shared_ptr<Current> current;
};
