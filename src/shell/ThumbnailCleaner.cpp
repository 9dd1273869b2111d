/*
 * Empties the thumbnail folder in the background and reports completion on the main queue. The
 * deletion itself is synchronous and can be used alone on any folder; the asynchronous call wraps
 * it for the caches folder.
 */
#include "ThumbnailCleaner.h"

#include "DispatchQueues.h"
#include "FilePathHelper.h"
#include "Log.h"
#include "MainQueue.h"
#include "TextRules.h"

namespace ThumbnailCleaner {

int deleteFilesIn(const QString &directory)
{
    const FilePathHelper &files = FilePathHelper::getInstance();
    int failures = 0;
    // The listing gives bare names: each is deleted inside the folder, never against the
    // working directory.
    for (const QString &name : files.getFilesInDirectory(directory, QString()).value_or(QStringList())) {
        const QString path = Text::appendingPathComponent(directory, name);
        // A failure does not end the loop: the remaining files still get their turn.
        if (!files.deleteFile(path)) {
            Log::line(QStringLiteral("cannot delete the thumbnail %1").arg(path));
            ++failures;
        }
    }
    return failures;
}

QString thumbnailDirectory()
{
    return Text::appendingPathComponent(FilePathHelper::getInstance().getAPPCachePath(), QStringLiteral("Thumbnail"));
}

// `done` must hold a callable, as it is called without a test. It runs even when some files could
// not be deleted, because the failure count is not passed on.
void deleteAllThumbnails(std::function<void()> done)
{
    GlobalQueue::async([done = std::move(done)]() mutable {
        deleteFilesIn(thumbnailDirectory());
        MainQueue::post([done = std::move(done)] {
            Log::line(QStringLiteral("Done del cache files."));
            done();
        });
    });
}

} // namespace ThumbnailCleaner
