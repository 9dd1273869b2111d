#pragma once

#include "DispatchQueues.h"
#include "TimerThread.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <deque>
#include <functional>
#include <optional>

class ThumbnailTableCell;
class UIActivityIndicatorView;
class UIImageView;

// Makes the thumbnails of list rows: of a video file, or of a channel from the first of its
// stream entries that gives a picture (entries that must be resolved first go through
// VideoPathHelper). One request runs at a time; requests made meanwhile wait in a list of at
// most ten where the newest (the rows the user looks at now) is served first. A finished
// picture is flipped into the requesting row's thumbnail view when the row still shows what it
// asked for. Every five minutes the rows registered for refresh ask again. On a cellular
// connection only local files are taken.
//
// Threads: every public call, the waiting list, the registered rows and every view are the main
// thread's; rows are held weakly, so a row released meanwhile just loses its request. Only the
// frame grabbing runs on the worker's own serial queue; the timer runs on a thread of its own
// and hands each firing to the main thread.
class ThumbAgent : public QObject
{
public:
    static constexpr int kMaxWaiting = 10;
    static constexpr double kRefreshInterval = 300.0;

    // Grabs one picture of `source` (seek to 0.1 s, one frame) and writes it as the thumbnail
    // file of `key`; the file's path, or none when the source gives no picture. Called on the
    // worker's queue, never on the main thread.
    using FrameGrabber = std::function<std::optional<QString>(const QString &source, const QString &key)>;

    // The worker of the process, made on first use; tests put their own in place with
    // setInstance (null restores the process's own).
    static ThumbAgent &getInstance();
    static void setInstance(ThumbAgent *agent);

    explicit ThumbAgent(FrameGrabber grabber = grabWithVideoFrameExtractor);
    ~ThumbAgent() override;

    // Queues a request for the source's thumbnail. `pathArray` is the channel's stream entries
    // (copied), none for a single address or file; `force` "1" takes the picture even when a
    // thumbnail file exists; `isLocal` lets the request through on a cellular connection.
    void AddTask(const QString &source, const std::optional<QVariantList> &pathArray, UIImageView *imageView,
                 UIActivityIndicatorView *loadingAct, const QString &cellKey, ThumbnailTableCell *cell,
                 const QString &force, bool isLocal);
    // Registers a row for the periodic refresh, once.
    void setUpWorkerTableCell(ThumbnailTableCell *cell);
    // After a return to the foreground: a stopped timer is started again (its first firing
    // only re-arms); a running one is left alone.
    void resetTimer();
    // Ends the worker's thread, waiting for a firing in progress; the end of the run calls it.
    void stop() { m_timer.stop(); }
    void removeAllWaitingTask();

    bool isBusy() const { return m_busy; }
    int waitingCount() const { return int(m_taskArray.size()); }
    int registeredCount() const;

    static std::optional<QString> grabWithVideoFrameExtractor(const QString &source, const QString &key);

private:
    struct ThumbnailTask
    {
        QString kURL;
        std::optional<QVariantList> urlArray; // none: a single address or a file
        QPointer<UIImageView> imageView;
        QPointer<UIActivityIndicatorView> loadAct;
        QString cellKey;
        QPointer<ThumbnailTableCell> currentCell;
        QString forceUpdateThumbnail;
    };

    void onWorkThreadUpdate();
    void start(ThumbnailTask task);
    void updateNextTask();
    bool isWanted(const ThumbnailTask &task) const;
    void getThumbnail(ThumbnailTask task);
    void resolveAndExtract(ThumbnailTask task, const QVariantMap &entry);
    void extractFrameImage(const QString &source, ThumbnailTask task);
    void extractionEnded(ThumbnailTask task, const std::optional<QString> &cachePath);
    void tryNextEntry(ThumbnailTask task);
    void updateUIAfterSuccess(const ThumbnailTask &task, const QString &cachePath);
    void finishTask();
    static void stopIndicator(const ThumbnailTask &task);

    FrameGrabber m_grabber;
    std::deque<ThumbnailTask> m_taskArray; // oldest first
    QList<QPointer<ThumbnailTableCell>> m_workerArray;
    bool m_busy = false;
    bool m_isNotFirstFire = false;
    SerialQueue m_queue{QStringLiteral("ThumbAgent")};
    TimerThread m_timer;
};
