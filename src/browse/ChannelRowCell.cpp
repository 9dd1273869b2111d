/*
 * Draws one channel row, with logo, name and up to two buttons, for the phone and tablet lists.
 * layoutFor picks frames, font size and notification name for a kind of list, and the constructor
 * builds only the buttons the layout has. fillDataSource then puts a record into the row and keeps
 * it in _data, which the button handlers use later. Favourites are read from and written to the
 * shared store, and taps are announced by notification.
 */
#include "ChannelRowCell.h"

#include "ChannelStore.h"
#include "ChannelTextDecryptor.h"
#include "ConfigAgent.h"
#include "NotificationCenter.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"

namespace {

// The logo's square sits in every row at the same place.
const QRectF kLogoFrame(10, 66.0 / 13, 570.0 / 13, 570.0 / 13);
// Names shrink down to 12 points before they are cut.
constexpr double kSmallestNameSize = 12;

QString phoneGuide() { return QStringLiteral("playlist_iphone.png"); }

UIButton *makeButton(const QRectF &frame, const QString &image, bool glows, std::function<void()> action)
{
    auto *button = new UIButton(frame);
    button->setImage(UIImage::imageNamed(image));
    button->setShowsTouchWhenHighlighted(glows);
    button->addTarget([action = std::move(action)](UIControl *) { action(); }, UIControlEventTouchUpInside);
    // The left margin gives way, so the gap to the right edge stays: a button at x 270 in a
    // 320-point content view moves to 325 when the view grows to 375.
    button->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    return button;
}

ChannelRowCell::RowLayout phoneLayout(double labelWidth, std::optional<QRectF> toggle, QRectF guide,
                                      const QString &notification)
{
    // The last value is the touch glow, off by default; phoneChannelsLayout switches it on
    // afterwards.
    return {QRectF(70, 15, labelWidth, 30), 18, toggle, guide, notification, false};
}

ChannelRowCell::RowLayout tabletLayout(std::optional<QRectF> toggle)
{
    return {QRectF(75, 15, 200, 30), 20, toggle, std::nullopt, QString(), false};
}

// The content view's width when a cell is made; buttons keep their distance from its right edge.
constexpr double kContentWidth = 320;

} // namespace

// A layout without a frame for a button leaves that pointer null, so code that runs for every kind
// of row has to test m_collectBtn and m_playlistBtn before using them.
ChannelRowCell::ChannelRowCell(const QString &reuseIdentifier, const RowLayout &layout)
    : UITableViewCell(Style::Subtitle, reuseIdentifier)
    , profile_imageView(new UIImageView(kLogoFrame))
    , channelNmaeLable(new UILabel(layout.label))
    , m_guideNotification(layout.guideNotification)
{
    profile_imageView->setContentMode(UIViewContentMode::ScaleAspectFit);
    contentView()->addSubview(profile_imageView);

    channelNmaeLable->setFont(UIFont::systemFontOfSize(layout.fontSize));
    channelNmaeLable->setTextAlignment(NSTextAlignment::Left);
    channelNmaeLable->setTextColor(Qt::black);
    channelNmaeLable->setAdjustsFontSizeToFitWidth(true);
    // The limit is a ratio, not a size: 12 / 18 is about 0.67 for phone rows and 12 / 20 is 0.6
    // for tablet rows.
    channelNmaeLable->setMinimumScaleFactor(kSmallestNameSize / layout.fontSize);
    channelNmaeLable->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleRightMargin);
    contentView()->addSubview(channelNmaeLable);

    if (layout.toggle) {
        m_collectBtn = makeButton(*layout.toggle, kNotFavouriteImage, layout.glowsWhenTouched, [this] { onTapCollectBtn(); });
        m_toggleImageName = kNotFavouriteImage;
        contentView()->addSubview(m_collectBtn);
    }
    if (layout.guideButton) {
        m_playlistBtn = makeButton(*layout.guideButton, phoneGuide(), layout.glowsWhenTouched, [this] { onTapplaylistBtn(); });
        // Stays hidden until fillDataSource has a record that allows it.
        m_playlistBtn->setHidden(true);
        contentView()->addSubview(m_playlistBtn);
    }
}

// Takes two shapes of record: one nests name and logo in an "Attribute" map, the other has its
// name at the top level and gets the placeholder logo. Both branches set logo, name and guide
// button, because a reused row still carries those of its previous channel.
void ChannelRowCell::fillDataSource(const QVariantMap &channel)
{
    _data = channel;
    const ConfigAgent &config = ConfigAgent::getInstance();
    if (channel.contains(QStringLiteral("Attribute"))) {
        const QVariantMap attributes = channel.value(QStringLiteral("Attribute")).toMap();
        // An address that cannot be read turns into an empty one, the same value the other kind of
        // record passes.
        const QString logo = ChannelTextDecryptor::readable(attributes.value(QStringLiteral("iconURL")).toString(),
                                                            ChannelTextDecryptor::kLogoMarker, config.isEncrypt)
                                 .value_or(QString());
        profile_imageView->setImageWithURL(logo, UIImage::imageNamed(kLogoPlaceholder));
        channelNmaeLable->setText(attributes.value(QStringLiteral("name")).toString());
        // A reused row hides the button again in guide mode; only channel records have a guide.
        if (m_playlistBtn)
            m_playlistBtn->setHidden(config.Appstate == QLatin1String("0"));
    } else {
        profile_imageView->setImageWithURL(QString(), UIImage::imageNamed(kLogoPlaceholder));
        channelNmaeLable->setText(channel.value(QStringLiteral("name")).toString());
        if (m_playlistBtn)
            m_playlistBtn->setHidden(true);
    }
    // Comes after _data is set, since the lookup uses the new record.
    showStoredFavourite();
}

void ChannelRowCell::showEvent(QShowEvent *event)
{
    UITableViewCell::showEvent(event);
    // The favourite may have changed in another list while the row was off screen, so the store is
    // asked again.
    showStoredFavourite();
}

void ChannelRowCell::showStoredFavourite()
{
    // Skips rows without a toggle and cells that have not been given a record yet.
    if (m_collectBtn && !_data.isEmpty())
        showToggleImage(FavChDataHelper::getInstance().isExist(_data) ? kFavouriteImage : kNotFavouriteImage);
}

// The picture shown, not the store, decides whether a tap adds or deletes, so the two must agree;
// fillDataSource and showEvent bring them in line. The notification is posted after a deletion as
// well, despite its name.
void ChannelRowCell::onTapCollectBtn()
{
    FavChDataHelper &favourites = FavChDataHelper::getInstance();
    if (m_toggleImageName == kFavouriteImage) {
        favourites.DeleteChannel(_data);
        showToggleImage(kNotFavouriteImage);
    } else {
        showToggleImage(kFavouriteImage);
        favourites.AddChannelData(_data);
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("AddFavoriteSuccess"));
}

void ChannelRowCell::onTapplaylistBtn()
{
    // Each phone layout brings its own notification name, which tells apart the lists a tap comes
    // from. Tablet layouts have no guide button and leave the name empty.
    NotificationCenter::defaultCenter().post(m_guideNotification, _data);
}

void ChannelRowCell::showToggleImage(const QString &name)
{
    // Name and picture change together here, because onTapCollectBtn reads the name as the current
    // state. The toggle must exist; callers make sure of that.
    m_toggleImageName = name;
    m_collectBtn->setImage(UIImage::imageNamed(name));
}

ChannelRowCell::RowLayout ChannelRowCell::phoneChannelsLayout(double W, double screenPixelWidth)
{
    // Screens from 750 pixels across move both buttons inwards. With W = 320 the toggle starts at
    // 272 instead of 282 and the guide button at 236 instead of 251.
    const bool wide = screenPixelWidth >= 750;
    const double a = wide ? 10 : 0;
    const double b = wide ? 15 : 0;
    RowLayout layout = phoneLayout(180, QRectF(W - 38 - a, 4, 50, 50), QRectF(W - 69 - b, 0, 50, 50),
                                   QStringLiteral("TOplaylistPage"));
    layout.glowsWhenTouched = true;
    return layout;
}

ChannelRowCell::RowLayout ChannelRowCell::layoutFor(ChannelRowKind kind)
{
    const double W = kContentWidth;
    switch (kind) {
    case ChannelRowKind::PhoneChannels:
        return phoneChannelsLayout(W, UIScreen::mainScreen().currentModeSize().width());
    case ChannelRowKind::PhoneFavourites:
        return phoneLayout(170, std::nullopt, QRectF(W - 50, 0, 50, 50), QStringLiteral("TOplaylistPage_FavPage"));
    case ChannelRowKind::PhoneRecents:
        return phoneLayout(180, QRectF(W - 50, 4, 50, 50), QRectF(W - 85, 0, 50, 50),
                           QStringLiteral("TOplaylistPage_RecentPage"));
    case ChannelRowKind::TabletChannels:
        return tabletLayout(QRectF(286, 10, 35, 35));
    case ChannelRowKind::TabletFavourites:
        return tabletLayout(std::nullopt);
    case ChannelRowKind::TabletRecents:
        return tabletLayout(QRectF(260, 12, 35, 35));
    }
    // Reached only by a value outside the listed kinds, which gets a plain row without buttons.
    return tabletLayout(std::nullopt);
}
