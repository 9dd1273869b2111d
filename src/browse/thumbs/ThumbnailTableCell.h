#pragma once

#include "UITableViewCell.h"

#include <QVariantList>
#include <QVariantMap>

#include <optional>

class UIActivityIndicatorView;
class UIImageView;
class UILabel;

// A list row that shows a thumbnail of a stream or a video file: a name label (tag 1), the
// thumbnail view (tag 2) with a spinner inside it while a picture is awaited, and a hidden label
// holding the source the thumbnail is taken from. It shows the cached thumbnail file at once and
// asks the thumbnail worker (ThumbAgent) for a new one when there is none or it is stale; the
// worker writes into the thumbnail view only while the name label still shows the row it was
// asked for. Main thread only.
class ThumbnailTableCell : public UITableViewCell
{
    Q_OBJECT
public:
    static constexpr int kKeyLabelTag = 1;
    static constexpr int kThumbnailTag = 2;
    // A cached thumbnail older than this is taken again.
    static constexpr double kStaleAfterSeconds = 300;
    static inline const QString kThumbnailPlaceholder = QStringLiteral("thumbnailDefaudlogo.png");

    // The cached thumbnail file of a source (it need not exist).
    static QString thumbnailFileOf(const QString &source);

    UIImageView *logoView() const { return profile_imageView; }
    UILabel *nameLabel() const { return channelNmaeLable; }
    UIImageView *thumbImage() const { return m_thumbImage; }
    UIActivityIndicatorView *loadwaitingAct() const { return m_loadwaitingAct; }
    // The source the thumbnail is taken from; the worker's periodic refresh reads it back.
    QString videoURL() const;
    // The channel's stream entries; none for a file.
    std::optional<QVariantList> urlArray() const { return _urlArray; }
    // Whether the worker should take this row's thumbnail again every few minutes.
    bool needFreshThumbnail() const { return _needFreshThumbnail; }

protected:
    // `labelFrame`, `fontSize` and `lines` describe the name label; the thumbnail view sits at
    // `thumbFrame`.
    ThumbnailTableCell(const QString &reuseIdentifier, const QRectF &labelFrame, double fontSize, int lines,
                       const QRectF &thumbFrame, UIViewAutoresizing thumbMask);

    void setSource(const QString &source) const;
    // Shows the cached thumbnail of `source` when there is one and asks again when it is stale
    // (a young one registers the row for the periodic refresh when `registerWhenYoung`).
    // False when there is no cached file.
    bool showCachedThumbnail(const QString &source, bool isLocal, bool registerWhenYoung);
    // No cached file: the placeholder with the spinner, and a request that never forces.
    void awaitThumbnail(const QString &source, bool isLocal);

    UIImageView *profile_imageView;
    UILabel *videoURLLable_hidden;
    UILabel *channelNmaeLable;
    std::optional<QVariantList> _urlArray;
    bool _needFreshThumbnail = false;

private:
    void request(const QString &source, const QString &force, bool isLocal);

    UIImageView *m_thumbImage;
    UIActivityIndicatorView *m_loadwaitingAct;
};

// A channel row with a thumbnail taken from the first of its streams that gives one. Rows of
// this kind ask for the periodic refresh.
class ChannelListTableCell_thumb : public ThumbnailTableCell
{
    Q_OBJECT
public:
    ChannelListTableCell_thumb(Style style, const QString &reuseIdentifier);
    // A channel record or a user-added channel {"name", "url"}.
    void fillDataSource(const QVariantMap &channel);
    QVariantMap data() const { return _data; }

private:
    // The address of a stream entry as the worker opens it; none when it cannot be read.
    static std::optional<QString> entryAddress(const QVariantMap &entry);

    QVariantMap _data;
};

// A row of the local videos list: the file's name and a thumbnail of the file.
class LocalVideoListTableCell : public ThumbnailTableCell
{
    Q_OBJECT
public:
    LocalVideoListTableCell(Style style, const QString &reuseIdentifier);
    // The full path of a video file.
    void fillDataSource(const QString &path);
    QString data() const { return _data; }

private:
    QString _data;
};
