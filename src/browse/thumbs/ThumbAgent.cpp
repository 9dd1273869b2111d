/*
 * Turns thumbnail requests into picture files and puts the pictures into the rows. AddTask either
 * starts a request or lets it wait; a started one goes through getThumbnail, if need be
 * resolveAndExtract, then extractFrameImage on the serial queue, and comes back to the main thread
 * in extractionEnded. m_busy is set from start until finishTask, so a path that ends a request
 * must reach finishTask, or the waiting ones would never be served. A failed stream entry loops
 * back through tryNextEntry before the request is given up.
 */
#include "ThumbAgent.h"

#include "ChannelTextDecryptor.h"
#include "ConfigAgent.h"
#include "FilePathHelper.h"
#include "MainQueue.h"
#include "NetworkReachabilityAgent.h"
#include "StreamEntry.h"
#include "ThumbnailTableCell.h"
#include "UIActivityIndicatorView.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "VideoFrameExtractor.h"
#include "VideoPathHelper.h"

namespace {

// Returns a reference to the pointer, so that setInstance and the destructor can write the same
// slot that getInstance reads.
ThumbAgent *&installedAgent()
{
    static ThumbAgent *agent = nullptr;
    return agent;
}

constexpr double kGrabAt = 0.1; // seconds into the source
constexpr double kFlipDuration = 0.6;

bool onCellular()
{
    return NetworkReachabilityAgent::getInstance().isViaWWAN();
}

} // namespace

ThumbAgent &ThumbAgent::getInstance()
{
    if (ThumbAgent *agent = installedAgent())
        return *agent;
    // Reached only when no agent is installed, so a test that installs its own first never creates
    // this one or its timer.
    static ThumbAgent *processAgent = new ThumbAgent; // lives for the process, like its thread
    return *processAgent;
}

void ThumbAgent::setInstance(ThumbAgent *agent)
{
    installedAgent() = agent;
}

ThumbAgent::ThumbAgent(FrameGrabber grabber)
    : m_grabber(std::move(grabber))
    , m_timer(QStringLiteral("ThumbAgent"), kRefreshInterval, [self = QPointer<ThumbAgent>(this)] {
        // The lists are the main thread's: the firing is handed over.
        MainQueue::post([self] {
            // The weak pointer is tested here, on the main thread, because the agent may go away
            // between the firing and this call.
            if (self)
                self->onWorkThreadUpdate();
        });
    })
{
    const FilePathHelper &files = FilePathHelper::getInstance();
    const QString folder = files.getAPPCachePath() + QStringLiteral("/Thumbnail");
    if (!files.isDirectoryExist(folder))
        files.createDirectory(folder);
    m_timer.start();
}

ThumbAgent::~ThumbAgent()
{
    m_timer.stop();
    // Clears the slot only when it holds this agent; another one installed meanwhile stays in
    // place.
    if (installedAgent() == this)
        installedAgent() = nullptr;
}

// Each step can end the attempt with no result: opening the source, decoding a frame, writing the
// file. The path is asked for only after the picture has been written.
std::optional<QString> ThumbAgent::grabWithVideoFrameExtractor(const QString &source, const QString &key)
{
    const auto extractor = VideoFrameExtractor::initWithVideo(source);
    if (!extractor)
        return std::nullopt;
    extractor->seekTime(kGrabAt);
    if (!extractor->stepFrame() || !extractor->cacheCurrentImage(key))
        return std::nullopt;
    return extractor->thumbmailPath();
}

int ThumbAgent::registeredCount() const
{
    return int(std::count_if(m_workerArray.begin(), m_workerArray.end(), [](const auto &cell) { return !cell.isNull(); }));
}

// ---- Requests

void ThumbAgent::AddTask(const QString &source, const std::optional<QVariantList> &pathArray, UIImageView *imageView,
                         UIActivityIndicatorView *loadingAct, const QString &cellKey, ThumbnailTableCell *cell,
                         const QString &force, bool isLocal)
{
    // Built before the checks because stopIndicator takes the task, also for a refused request.
    ThumbnailTask task{source, pathArray, imageView, loadingAct, cellKey, cell, force};
    // A row without a source would otherwise spin for ever.
    if (source.isEmpty() || (!isLocal && onCellular())) {
        stopIndicator(task);
        return;
    }
    // Comes after the refusal above, so a row refused for an empty source or a cellular connection
    // is not registered by this call.
    if (cell && cell->needFreshThumbnail())
        setUpWorkerTableCell(cell);
    // With ten requests waiting, an eleventh pushes out the oldest and joins at the back, where
    // updateNextTask picks first.
    if (m_busy) {
        if (int(m_taskArray.size()) >= kMaxWaiting)
            m_taskArray.pop_front();
        m_taskArray.push_back(std::move(task));
        return;
    }
    start(std::move(task)); // taken even when a thumbnail file exists
}

void ThumbAgent::setUpWorkerTableCell(ThumbnailTableCell *cell)
{
    // Entries of released rows have become null and are dropped here, so the list does not grow as
    // rows come and go.
    m_workerArray.removeAll(nullptr);
    if (cell && !m_workerArray.contains(cell))
        m_workerArray.append(cell);
}

void ThumbAgent::removeAllWaitingTask()
{
    m_taskArray.clear();
}

void ThumbAgent::resetTimer()
{
    if (m_timer.isValid())
        return;
    m_isNotFirstFire = false;
    m_timer.start();
}

void ThumbAgent::onWorkThreadUpdate()
{
    // The first firing after a start only sets the flag; resetTimer clears it so that a restarted
    // timer behaves the same.
    if (!m_isNotFirstFire) {
        m_isNotFirstFire = true;
        return;
    }
    if (onCellular() && !ConfigAgent::getInstance().supportNotWifi)
        return;
    // The running request finishes; the waiting ones give way to the refresh.
    removeAllWaitingTask();
    m_workerArray.removeAll(nullptr);
    // A copy is walked because AddTask can call setUpWorkerTableCell, which changes m_workerArray.
    // With 13 rows and the first request still running, the other 12 go to the waiting list, which
    // keeps the last ten: rows 4 to 13.
    const QList<QPointer<ThumbnailTableCell>> cells = m_workerArray;
    for (const QPointer<ThumbnailTableCell> &cell : cells) {
        if (!cell)
            continue;
        const QString source = cell->videoURL();
        const QString key = cell->nameLabel()->text();
        if (!source.isEmpty() && !key.isEmpty())
            AddTask(source, cell->urlArray(), cell->thumbImage(), cell->loadwaitingAct(), key, cell,
                    QStringLiteral("1"), false);
    }
}

// ---- Choosing the next request

void ThumbAgent::start(ThumbnailTask task)
{
    m_busy = true;
    getThumbnail(std::move(task));
}

bool ThumbAgent::isWanted(const ThumbnailTask &task) const
{
    // Checked when the task's turn comes, not when it was queued: the row may be gone by then, or
    // an earlier request may have made the same file. Force "1" skips the file check, as a refresh
    // replaces an existing picture.
    if (!task.currentCell)
        return false;
    return task.forceUpdateThumbnail == QLatin1String("1")
           || !FilePathHelper::getInstance().isFileExist(ThumbnailTableCell::thumbnailFileOf(task.kURL));
}

// A dropped task does not end the choice: the next newest is looked at until one runs.
void ThumbAgent::updateNextTask()
{
    // start can finish a request at once, for example one with an empty entry list, and finishTask
    // then calls this method again. The nested call goes on with the list, and this loop ends when
    // it finds m_busy set or the list empty.
    while (!m_busy && !m_taskArray.empty()) {
        ThumbnailTask task = std::move(m_taskArray.back());
        m_taskArray.pop_back();
        if (isWanted(task))
            start(std::move(task));
    }
}

void ThumbAgent::finishTask()
{
    // Must be cleared before the next choice, since updateNextTask does nothing while it is set.
    m_busy = false;
    updateNextTask();
}

// ---- One request

void ThumbAgent::getThumbnail(ThumbnailTask task)
{
    if (!task.currentCell) {
        finishTask();
        return;
    }
    if (!task.urlArray) {
        // Copied first: the callee takes the source by reference, and moving the task in the same
        // call would empty the string it refers to.
        const QString source = task.kURL;
        extractFrameImage(source, std::move(task));
        return;
    }
    if (task.urlArray->isEmpty()) {
        stopIndicator(task);
        finishTask();
        return;
    }
    const QVariantMap entry = task.urlArray->first().toMap();
    const std::optional<QString> address =
        ChannelTextDecryptor::readable(entry.value(QStringLiteral("Content")).toString(),
                                       ChannelTextDecryptor::kAddressMarker, ConfigAgent::getInstance().isEncrypt);
    if (!address || address->isEmpty()) {
        tryNextEntry(std::move(task));
        return;
    }
    // From here on the task carries the entry's own address, from which extractFrameImage derives
    // the file key.
    task.kURL = *address;
    if (StreamEntry::integerAttribute(entry, QStringLiteral("ptag")) == StreamEntry::ResolveFirst) {
        resolveAndExtract(std::move(task), entry);
        return;
    }
    extractFrameImage(*address, std::move(task));
}

void ThumbAgent::resolveAndExtract(ThumbnailTask task, const QVariantMap &entry)
{
    const QString source = task.kURL;
    // The task is captured by copy and keeps the unresolved address; the resolved one is used only
    // for opening the stream.
    VideoPathHelper::getInstance().processVideoStreamURLWithWebURL(
        source, StreamEntry::attribute(entry, QStringLiteral("h")), StreamEntry::attribute(entry, QStringLiteral("m")),
        [self = QPointer<ThumbAgent>(this), task](const QString &finalURL, const std::optional<VideoPathError> &error) {
            if (!self)
                return;
            if (error)
                self->tryNextEntry(task);
            else
                self->extractFrameImage(finalURL, task);
        });
}

void ThumbAgent::extractFrameImage(const QString &source, ThumbnailTask task)
{
    // The key comes from the task's address and not from `source`, which may be a resolved
    // address. A row looks for its file under the entry's address and would miss a picture stored
    // under the resolved one.
    const QString key = VideoFrameExtractor::thumbnailKey(task.kURL);
    // The grabber is copied into the block so that the queue does not touch the agent; `self` is
    // only passed along and tested back on the main thread.
    m_queue.async([self = QPointer<ThumbAgent>(this), grabber = m_grabber, source, key, task = std::move(task)] {
        const std::optional<QString> cachePath = grabber(source, key);
        MainQueue::post([self, task, cachePath] {
            if (self)
                self->extractionEnded(task, cachePath);
        });
    });
}

void ThumbAgent::extractionEnded(ThumbnailTask task, const std::optional<QString> &cachePath)
{
    if (!cachePath) {
        tryNextEntry(std::move(task));
        return;
    }
    // The picture is shown before finishTask, which may start the next request straight away.
    updateUIAfterSuccess(task, *cachePath);
    finishTask();
}

// A failed entry gives way to the next; the last failure leaves the placeholder.
void ThumbAgent::tryNextEntry(ThumbnailTask task)
{
    // With three entries, a failure of the first leaves two and getThumbnail takes the new front.
    // A failure with one entry left, or for a request without a list, ends the request. The list
    // shrinks by one each time, so the retries come to an end.
    if (task.urlArray && task.urlArray->size() > 1) {
        task.urlArray->removeFirst();
        getThumbnail(std::move(task));
        return;
    }
    stopIndicator(task);
    finishTask();
}

// ---- Showing the picture

void ThumbAgent::updateUIAfterSuccess(const ThumbnailTask &task, const QString &cachePath)
{
    if (!task.currentCell)
        return;
    // The views are looked up by tag in the row as it is now, and the name label's text is
    // compared with the key stored when the request was made.
    UIView *content = task.currentCell->contentView();
    auto *keyLabel = qobject_cast<UILabel *>(content->viewWithTag(ThumbnailTableCell::kKeyLabelTag));
    auto *target = qobject_cast<UIImageView *>(content->viewWithTag(ThumbnailTableCell::kThumbnailTag));
    // A reused row that shows another channel or file now keeps its own picture.
    if (!keyLabel || !target || keyLabel->text() != task.cellKey)
        return;
    stopIndicator(task);
    const UIImage image = UIImage::imageWithContentsOfFile(cachePath);
    UIView::animate(kFlipDuration, [target = QPointer<UIImageView>(target), image] {
        if (target)
            target->setImage(image);
    });
}

void ThumbAgent::stopIndicator(const ThumbnailTask &task)
{
    if (task.loadAct)
        task.loadAct->stopAnimating();
}
