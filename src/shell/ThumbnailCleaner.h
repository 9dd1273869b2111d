#pragma once

#include <QString>

#include <functional>

// Deletes every video thumbnail: the files of the "Thumbnail" folder in the caches folder.
namespace ThumbnailCleaner {

// Deletes each file of `directory` by its full path; each one that stays is logged. A missing
// or empty folder is nothing to do. Answers how many files could not be deleted. Any thread.
int deleteFilesIn(const QString &directory);

// The thumbnail folder of the caches folder.
QString thumbnailDirectory();

// Deletes the thumbnails on a low-priority global queue, then logs "Done del cache files." and
// calls `done` on the main queue.
void deleteAllThumbnails(std::function<void()> done);

} // namespace ThumbnailCleaner
