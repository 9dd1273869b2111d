#pragma once

#include "UITableViewCell.h"

#include <QVariantMap>

#include <optional>

enum class ChannelRowKind;
class UIButton;
class UIImageView;
class UILabel;

// A channel row of the channel lists: the logo, the name and, by kind, a favourite toggle and a
// programme-guide button. The toggle shows the favourites store's state whenever the row fills
// or shows again (another list may have changed the store meanwhile), does what it shows (a
// filled star leaves the channel out), writes the store and posts "AddFavoriteSuccess";
// the guide button posts the kind's notification with the row's channel, for the owning screen
// to open the guide. The six kinds differ only in their layout, told by a RowLayout.
// Main thread only.
class ChannelRowCell : public UITableViewCell
{
    Q_OBJECT
public:
    // Frames in points; W is the width of the content view when the cell is made, and controls
    // placed from W keep their distance to the right edge.
    struct RowLayout
    {
        QRectF label;
        double fontSize = 18;
        std::optional<QRectF> toggle;
        std::optional<QRectF> guideButton;
        QString guideNotification; // posted by the guide button
        bool glowsWhenTouched = false;
    };

    static inline const QString kLogoPlaceholder = QStringLiteral("defaulttvlogo.png");
    static inline const QString kNotFavouriteImage = QStringLiteral("addtofavoriteicon.png");
    static inline const QString kFavouriteImage = QStringLiteral("addtofavoriteicon_selected.png");

    // Shows one row; called for every row shown, also on a reused cell.
    void fillDataSource(const QVariantMap &channel);
    // The toggle's and the guide button's touch-up-inside actions.
    void onTapCollectBtn();
    void onTapplaylistBtn();

    QVariantMap data() const { return _data; }
    UIImageView *logoView() const { return profile_imageView; }
    UILabel *nameLabel() const { return channelNmaeLable; }
    UIButton *collectBtn() const { return m_collectBtn; }
    UIButton *playlistBtn() const { return m_playlistBtn; }
    // The image name the toggle shows now.
    QString toggleImageName() const { return m_toggleImageName; }

    // The kind's layout in a new cell on this screen.
    static RowLayout layoutFor(ChannelRowKind kind);
    // The phone channel row's layout for a content width and a screen width in pixels: on a
    // wide screen (at least 750 pixels) its buttons sit further in from the edge.
    static RowLayout phoneChannelsLayout(double contentWidth, double screenPixelWidth);

protected:
    ChannelRowCell(const QString &reuseIdentifier, const RowLayout &layout);
    void showEvent(QShowEvent *event) override;

private:
    void showToggleImage(const QString &name);
    void showStoredFavourite();

    UIImageView *profile_imageView;
    UILabel *channelNmaeLable;
    UIButton *m_collectBtn = nullptr;
    UIButton *m_playlistBtn = nullptr;
    QString m_guideNotification;
    QString m_toggleImageName;
    QVariantMap _data;
};

// The six kinds of channel row.
enum class ChannelRowKind {
    PhoneChannels,   // the phone all-channels and search lists ("sourcecell")
    PhoneFavourites, // the phone favourites table: no toggle
    PhoneRecents,    // the phone recents table
    TabletChannels,  // the tablet lists: bigger names, no guide button
    TabletFavourites,
    TabletRecents,
};

template<ChannelRowKind kind>
class ChannelRowCellOf : public ChannelRowCell
{
public:
    ChannelRowCellOf(Style, const QString &reuseIdentifier) : ChannelRowCell(reuseIdentifier, layoutFor(kind)) {}
};

using ChannelListTableCell_iphone = ChannelRowCellOf<ChannelRowKind::PhoneChannels>;
using FavChTableCell_iphone = ChannelRowCellOf<ChannelRowKind::PhoneFavourites>;
using RecentChTableCell_iphone = ChannelRowCellOf<ChannelRowKind::PhoneRecents>;
using ChannelListTableCell = ChannelRowCellOf<ChannelRowKind::TabletChannels>;
using FavChTableCell = ChannelRowCellOf<ChannelRowKind::TabletFavourites>;
using RecentChTableCell = ChannelRowCellOf<ChannelRowKind::TabletRecents>;
