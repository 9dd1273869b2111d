/*
 * Fills list rows with a name and a thumbnail, taking the picture from the cached file or asking
 * ThumbAgent for it. Both fillDataSource methods set the name first, then try showCachedThumbnail
 * and fall back to awaitThumbnail; both of these lead to request, which hands the row's views and
 * stream entries to the agent. The name doubles as the key by which the agent later checks that
 * the row still shows the same item. The source kept in the hidden label serves the agent's
 * periodic refresh.
 */
#include "ThumbnailTableCell.h"

#include "ChannelTextDecryptor.h"
#include "ConfigAgent.h"
#include "FilePathHelper.h"
#include "MainQueue.h"
#include "StreamEntry.h"
#include "ThumbAgent.h"
#include "UIActivityIndicatorView.h"
#include "UIApplication.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "TextRules.h"
#include "VideoFrameExtractor.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

// The logo's square sits in every row at the same place.
const QRectF kLogoFrame(10, 66.0 / 13, 570.0 / 13, 570.0 / 13);
constexpr double kSmallestNameSize = 12;
const QString kLogoPlaceholder = QStringLiteral("defaulttvlogo.png");

QSizeF screenMode() { return UIScreen::mainScreen().currentModeSize(); }
// Width and height must match in this order; a size reported the other way round falls through to
// the default layout.
bool isScreen(double width, double height) { return screenMode() == QSizeF(width, height); }

// The thumbnail view's place: wider on the large phone, a little narrower on the small one.
QRectF thumbFrame()
{
    if (isScreen(1242, 2208))
        return {120, 10, 178, 100};
    if (isScreen(750, 1136))
        return {135, 10, 170, 100};
    return {140, 10, 150, 100};
}

UIViewAutoresizing centredMask() { return UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin; }

// The channel row centres its thumbnail on the large phone only; the file row on both.
UIViewAutoresizing channelThumbMask() { return isScreen(1242, 2208) ? centredMask() : UIViewAutoresizing(0); }
UIViewAutoresizing fileThumbMask()
{
    return isScreen(1242, 2208) || isScreen(750, 1136) ? centredMask() : UIViewAutoresizing(0);
}

double channelLabelX() { return isScreen(750, 1136) || isScreen(1242, 2208) ? 8 : 0; }

// The age limit is 300 s, or 300000 ms: a file exactly that old still counts as young, one a
// millisecond older is stale. A file without a readable date is never stale, so its picture is
// kept.
bool isStale(const QString &file)
{
    const QDateTime modified = FilePathHelper::getInstance()
                                   .getFileAttributeIn(file)
                                   .value(QStringLiteral("NSFileModificationDate"))
                                   .toDateTime();
    return modified.isValid() && modified.msecsTo(Clock::now()) > qint64(ThumbnailTableCell::kStaleAfterSeconds * 1000);
}

} // namespace

// Uses the same key function as ThumbAgent::extractFrameImage. If the two differed, a row would
// not find the picture made for it.
QString ThumbnailTableCell::thumbnailFileOf(const QString &source)
{
    return VideoFrameExtractor::thumbnailPath(VideoFrameExtractor::thumbnailKey(source));
}

ThumbnailTableCell::ThumbnailTableCell(const QString &reuseIdentifier, const QRectF &labelFrame, double fontSize,
                                       int lines, const QRectF &thumbFrame, UIViewAutoresizing thumbMask)
    : UITableViewCell(Style::Subtitle, reuseIdentifier)
    , profile_imageView(new UIImageView(kLogoFrame))
    , videoURLLable_hidden(new UILabel)
    , channelNmaeLable(new UILabel(labelFrame))
    , m_thumbImage(new UIImageView(thumbFrame))
    , m_loadwaitingAct(new UIActivityIndicatorView(UIActivityIndicatorView::Style::Gray))
{
    profile_imageView->setContentMode(UIViewContentMode::ScaleAspectFit);
    contentView()->addSubview(profile_imageView);

    videoURLLable_hidden->setHidden(true);
    contentView()->addSubview(videoURLLable_hidden);

    // ThumbAgent finds the name label and the thumbnail view by their tags when a picture arrives,
    // so other views in the content view must not use these numbers.
    channelNmaeLable->setTag(kKeyLabelTag);
    channelNmaeLable->setFont(UIFont::systemFontOfSize(fontSize));
    channelNmaeLable->setTextAlignment(NSTextAlignment::Center);
    channelNmaeLable->setTextColor(Qt::black);
    channelNmaeLable->setAdjustsFontSizeToFitWidth(true);
    // The factor is relative to the label's own font size: 12 / 18 is about 0.67 for a channel row
    // and 12 / 16 = 0.75 for a file row, so both shrink to 12 at the least.
    channelNmaeLable->setMinimumScaleFactor(kSmallestNameSize / fontSize);
    channelNmaeLable->setNumberOfLines(lines);
    contentView()->addSubview(channelNmaeLable);

    m_thumbImage->setTag(kThumbnailTag);
    m_thumbImage->setAutoresizingMask(thumbMask);
    // The spinner lies inside the thumbnail view, so its centre is in that view's coordinates:
    // (75, 50) for a picture of 150 by 100, wherever the view sits in the row.
    m_loadwaitingAct->setCenter(QPointF(thumbFrame.width() / 2, thumbFrame.height() / 2));
    m_thumbImage->addSubview(m_loadwaitingAct);
    contentView()->addSubview(m_thumbImage);
}

QString ThumbnailTableCell::videoURL() const
{
    return videoURLLable_hidden->text();
}

void ThumbnailTableCell::setSource(const QString &source) const
{
    videoURLLable_hidden->setText(source);
}

bool ThumbnailTableCell::showCachedThumbnail(const QString &source, bool isLocal, bool registerWhenYoung)
{
    const QString file = thumbnailFileOf(source);
    if (!FilePathHelper::getInstance().isFileExist(file))
        return false;
    m_thumbImage->setImage(UIImage::imageWithContentsOfFile(file));
    // The old picture stays visible while a new one is made. The request must force, since a
    // waiting one would otherwise be dropped because the file exists. No registration is needed in
    // this branch: AddTask registers a row that wants fresh thumbnails when it accepts the
    // request.
    if (isStale(file))
        request(source, QStringLiteral("1"), isLocal);
    else if (registerWhenYoung)
        ThumbAgent::getInstance().setUpWorkerTableCell(this);
    return true;
}

void ThumbnailTableCell::awaitThumbnail(const QString &source, bool isLocal)
{
    // The spinner starts before the request, because AddTask stops it at once for a request it
    // refuses; in the other order it would go on spinning.
    m_loadwaitingAct->startAnimating();
    m_thumbImage->setImage(UIImage::imageNamed(kThumbnailPlaceholder));
    request(source, QStringLiteral("0"), isLocal);
}

// Requests go to the worker from the main thread, where its task lists live.
void ThumbnailTableCell::request(const QString &source, const QString &force, bool isLocal)
{
    // The name label's text becomes the request's key and `_urlArray` its list of entries, so both
    // must already be set for the new item when this runs.
    ThumbAgent::getInstance().AddTask(source, _urlArray, m_thumbImage, m_loadwaitingAct, channelNmaeLable->text(), this,
                                      force, isLocal);
}

// ---- The channel row

ChannelListTableCell_thumb::ChannelListTableCell_thumb(Style, const QString &reuseIdentifier)
    : ThumbnailTableCell(reuseIdentifier, QRectF(channelLabelX(), 67, 140, 40), 18, 1, thumbFrame(), channelThumbMask())
{
    // Centres the logo over the name with a gap of 5. For a label at x 0, y 67 and 140 wide, the
    // logo of about 43.8 gets its left edge at 70 - 21.9 = 48.1 and its top at 67 - 5 - 43.8 =
    // 18.2.
    const QRectF label = channelNmaeLable->frame();
    const QSizeF logo = profile_imageView->frame().size();
    profile_imageView->setFrame(QRectF(label.center().x() - logo.width() / 2, label.top() - 5 - logo.height(),
                                       logo.width(), logo.height()));
    // Makes AddTask register the row for the periodic refresh.
    _needFreshThumbnail = true;
}

// Reads the address in the same way as ThumbAgent::getThumbnail, so that both arrive at the same
// file key.
std::optional<QString> ChannelListTableCell_thumb::entryAddress(const QVariantMap &entry)
{
    return ChannelTextDecryptor::readable(entry.value(QStringLiteral("Content")).toString(),
                                          ChannelTextDecryptor::kAddressMarker, ConfigAgent::getInstance().isEncrypt);
}

void ChannelListTableCell_thumb::fillDataSource(const QVariantMap &channel)
{
    _data = channel;
    const bool isEncrypt = ConfigAgent::getInstance().isEncrypt;
    QString address;
    // A channel record carries "Attribute"; a user-added channel has its name and address at the
    // top level.
    if (channel.contains(QStringLiteral("Attribute"))) {
        const QVariantMap attributes = channel.value(QStringLiteral("Attribute")).toMap();
        const QString logo = ChannelTextDecryptor::readable(attributes.value(QStringLiteral("iconURL")).toString(),
                                                            ChannelTextDecryptor::kAddressMarker, isEncrypt)
                                 .value_or(QString());
        profile_imageView->setImageWithURL(logo, UIImage::imageNamed(kLogoPlaceholder));
        channelNmaeLable->setText(attributes.value(QStringLiteral("name")).toString());

        const QVariantList entries = StreamEntry::entriesOf(channel);
        _urlArray = entries;
        // The first entry's address stands for the row even when the picture comes from a later
        // entry. It stays empty when there are no entries or the first cannot be read.
        if (!entries.isEmpty())
            address = entryAddress(entries.first().toMap()).value_or(QString());
        bool cached = false;
        // Stops at the first entry with a cached file, so at most one request or registration is
        // made. If only the second of three has a file, its picture is shown and the third is not
        // looked at.
        for (const QVariant &entry : entries) {
            const std::optional<QString> entrySource = entryAddress(entry.toMap());
            if (entrySource && showCachedThumbnail(*entrySource, false, true)) {
                cached = true;
                break;
            }
        }
        if (!cached)
            awaitThumbnail(address, false);
    } else {
        profile_imageView->setImageWithURL(QString(), UIImage::imageNamed(kLogoPlaceholder));
        channelNmaeLable->setText(channel.value(QStringLiteral("name")).toString());
        // A reused row may still hold the entries of its previous channel. Without a list the
        // agent opens the address itself.
        _urlArray.reset();
        address = channel.value(QStringLiteral("url")).toString();
        if (!showCachedThumbnail(address, false, true))
            awaitThumbnail(address, false);
    }
    // The periodic refresh reads this back and passes over a row whose source is empty.
    setSource(address);
}

// ---- The file row

LocalVideoListTableCell::LocalVideoListTableCell(Style, const QString &reuseIdentifier)
    : ThumbnailTableCell(reuseIdentifier, QRectF(0, 67, 160, 40), 16, 2, thumbFrame(), fileThumbMask())
{
    // The name keeps to the room left of the picture, and its box holds both of its lines.
    constexpr double kGapBeforePicture = 4;
    // With the picture at x 140 the name's right edge moves from 160 to 136; at x 120 it moves to
    // 116. The height stays 40 unless two lines need more: a line spacing of 21.3 gives 42.6,
    // rounded up to 43.
    QRectF name = channelNmaeLable->frame();
    name.setRight(std::min(name.right(), thumbImage()->frame().left() - kGapBeforePicture));
    name.setHeight(std::max(name.height(), std::ceil(2 * QFontMetricsF(channelNmaeLable->font()).lineSpacing())));
    channelNmaeLable->setFrame(name);
}

void LocalVideoListTableCell::fillDataSource(const QString &path)
{
    _data = path;
    channelNmaeLable->setText(Text::lastPathComponent(path));
    setSource(path);
    // A file counts as local and is thus accepted on a cellular connection too. It is not
    // registered for the periodic refresh; its age is checked when the row is filled.
    if (!showCachedThumbnail(path, true, false))
        awaitThumbnail(path, true);
}
