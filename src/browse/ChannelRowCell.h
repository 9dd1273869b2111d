#pragma once

#include "UITableViewCell.h"

#include <QVariantMap>

#include <optional>

class UIButton;
class UIImageView;
class UILabel;

// A channel row of the channel lists: the logo, the name and, by kind, a favourite toggle and a
// programme-guide button. The toggle writes the favourites store and posts "AddFavoriteSuccess";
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

protected:
    ChannelRowCell(const QString &reuseIdentifier, const RowLayout &layout);

private:
    void showToggleImage(const QString &name);

    UIImageView *profile_imageView;
    UILabel *channelNmaeLable;
    UIButton *m_collectBtn = nullptr;
    UIButton *m_playlistBtn = nullptr;
    QString m_guideNotification;
    QString m_toggleImageName;
    QVariantMap _data;
};

// The phone all-channels and search lists ("sourcecell"). On a wide screen (a display mode at
// least 750 pixels wide) its buttons sit further in from the edge.
class ChannelListTableCell_iphone : public ChannelRowCell
{
    Q_OBJECT
public:
    ChannelListTableCell_iphone(Style style, const QString &reuseIdentifier);
    static RowLayout layoutForWidth(double contentWidth, double screenPixelWidth);
};

// The phone favourites table: no toggle.
class FavChTableCell_iphone : public ChannelRowCell
{
    Q_OBJECT
public:
    FavChTableCell_iphone(Style style, const QString &reuseIdentifier);
};

// The phone recents table.
class RecentChTableCell_iphone : public ChannelRowCell
{
    Q_OBJECT
public:
    RecentChTableCell_iphone(Style style, const QString &reuseIdentifier);
};

// The tablet lists: bigger names, no guide button.
class ChannelListTableCell : public ChannelRowCell
{
    Q_OBJECT
public:
    ChannelListTableCell(Style style, const QString &reuseIdentifier);
};

class FavChTableCell : public ChannelRowCell
{
    Q_OBJECT
public:
    FavChTableCell(Style style, const QString &reuseIdentifier);
};

class RecentChTableCell : public ChannelRowCell
{
    Q_OBJECT
public:
    RecentChTableCell(Style style, const QString &reuseIdentifier);
};
