#include "WifiSettingViewController.h"

#include "Bundle.h"
#include "DispatchQueues.h"
#include "DrawerButton.h"
#include "FilePathHelper.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "TextRules.h"
#include "UIApplication.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UISegmentedControl.h"
#include "WebServer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;
// Below the mode switch: the address from this height on, at least this tall, then the
// picture at most this big, then the sizes.
constexpr double kAddressTop = 110, kAddressMinHeight = 80, kSizesMinHeight = 20, kGap = 5, kSizesGap = 10;
constexpr QSizeF kPictureSize(240, 200);

QString modePicture(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("webtrasferThumbnail.png");
    case 2:
        return QStringLiteral("webDavTrasferThumbnail.png");
    default:
        return QString();
    }
}

template<typename View>
View *placed(View *view, const QSizeF &size, const QPointF &center)
{
    view->setFrame(QRectF(QPointF(), size));
    view->setCenter(center);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    return view;
}

} // namespace

WifiSettingViewController::Ptr WifiSettingViewController::initWithFrame(const QRectF &frame)
{
    return std::shared_ptr<WifiSettingViewController>(new WifiSettingViewController(frame));
}

WifiSettingViewController::WifiSettingViewController(const QRectF &frame)
    : CoreViewController(frame)
{
    const double width = frame.width();
    UIView *root = view();
    root->setBackgroundColor(Qt::white);
    setTitle(Bundle::localizedString(QStringLiteral("SETINGPAGETITLE")));
    if (UIDevice::userInterfaceIdiom() != UIDevice::Idiom::Pad)
        navigationItem().setLeftBarButtonItem(drawerBarButtonItem([this] { leftDrawerButtonPress(); }));

    m_webTypeSeg = placed(new UISegmentedControl({Bundle::localizedString(QStringLiteral("WIFITRASFER_CLOSE")),
                                                  Bundle::localizedString(QStringLiteral("WIFITRASFER_WEBBROWSE")),
                                                  Bundle::localizedString(QStringLiteral("WIFITRASFER_WEBDAVCLIENT"))}),
                          QSizeF(240, 35), QPointF(width / 2, 90));
    m_webTypeSeg->addTarget([this](UIControl *sender) { updateServer(static_cast<UISegmentedControl *>(sender)); },
                            UIControlEventValueChanged);
    // Asking for the service makes it, which restarts the mode the user saved.
    m_webTypeSeg->setSelectedSegmentIndex(WebServer::sharedWebServer()->type());
    root->addSubview(m_webTypeSeg);

    m_addressLabel = placed(new UILabel, QSizeF(width - 10, kAddressMinHeight), QPointF(width / 2, kAddressTop + kAddressMinHeight / 2));
    m_addressLabel->setNumberOfLines(0);
    m_addressLabel->setTextAlignment(NSTextAlignment::Center);
    root->addSubview(m_addressLabel);

    m_thumbImage = placed(new UIImageView, kPictureSize, QPointF(width / 2, 0));
    m_thumbImage->setContentMode(UIViewContentMode::ScaleAspectFit);
    root->addSubview(m_thumbImage);

    m_fileSizeLabel = placed(new UILabel, QSizeF(width - 10, kSizesMinHeight), QPointF(width / 2, 0));
    m_fileSizeLabel->setNumberOfLines(0);
    m_fileSizeLabel->setFont(UIFont::systemFontOfSize(14));
    m_fileSizeLabel->setTextColor(Qt::gray);
    m_fileSizeLabel->setTextAlignment(NSTextAlignment::Center);
    root->addSubview(m_fileSizeLabel);
    layOutBelowTheSwitch();

    // Uploads and WebDAV changes arrive while the page shows: its sizes follow the folder.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("Notification_ReloadMoviesAndView"), [this](const Notification &) {
        if (view()->isVisible())
            showSizes();
    });
}

WifiSettingViewController::~WifiSettingViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// The address takes the lines its text needs, the picture the room left below it (up to its
// full size), the sizes the line under the picture: nothing stands on another, in a short page
// (landscape, the tablet's popover) as in a tall one.
void WifiSettingViewController::layOutBelowTheSwitch()
{
    const QRectF page = view()->bounds();
    const double textWidth = page.width() - 10;
    const double addressHeight = std::max(kAddressMinHeight, std::ceil(m_addressLabel->sizeThatFits({textWidth, 0}).height()));
    m_addressLabel->setFrame(QRectF(5, kAddressTop, textWidth, addressHeight));
    const double sizesHeight = std::max(kSizesMinHeight, std::ceil(m_fileSizeLabel->sizeThatFits({textWidth, 0}).height()));
    const double pictureTop = m_addressLabel->frame().bottom() + kGap;
    const double room = page.height() - kGap - sizesHeight - kSizesGap - pictureTop;
    const double pictureHeight = std::clamp(room, 0.0, kPictureSize.height());
    m_thumbImage->setFrame(QRectF((page.width() - kPictureSize.width()) / 2, pictureTop, kPictureSize.width(), pictureHeight));
    m_fileSizeLabel->setFrame(QRectF(5, m_thumbImage->frame().bottom() + kSizesGap, textWidth, sizesHeight));
}

void WifiSettingViewController::updateServer(UISegmentedControl *sender)
{
    WebServer *service = WebServer::sharedWebServer();
    if (sender)
        service->setType(sender->selectedSegmentIndex());
    // The control keeps the user's choice even when the service could not start: the
    // address text then says the transfer is unavailable.
    m_addressLabel->setText(service->addressLabel());
    m_addressLabel->setTextColor(service->type() != 0 ? Qt::darkGray : Qt::gray);
    const QString picture = modePicture(service->type());
    m_thumbImage->setImage(picture.isEmpty() ? UIImage() : UIImage::imageNamed(picture));
    layOutBelowTheSwitch();
}

void WifiSettingViewController::leftDrawerButtonPress()
{
    toggleLeftDrawer(*this);
}

void WifiSettingViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation from)
{
    CoreViewController::didRotateFromInterfaceOrientation(from);
    layOutBelowTheSwitch();
}

void WifiSettingViewController::viewDidLayoutSubviews()
{
    if (m_fileSizeLabel) // the page's parts are all made
        layOutBelowTheSwitch();
}

void WifiSettingViewController::viewDidAppear(bool animated)
{
    CoreViewController::viewDidAppear(animated);
    updateServer(nullptr);
    showSizes();
}

QString WifiSettingViewController::fileSizeText(double applicationBytes, double freeBytes)
{
    return Text::fillTemplate(Bundle::localizedString(QStringLiteral("FileSizeTextTemplate")),
                              {QString::number(applicationBytes / kMegabyte, 'f', 1),
                               QString::number(freeBytes / kMegabyte, 'f', 1)});
}

void WifiSettingViewController::showSizes()
{
    // The walk of the application's folders may take a while and may outlast the page.
    std::weak_ptr<WifiSettingViewController> page = std::static_pointer_cast<WifiSettingViewController>(shared_from_this());
    GlobalQueue::async([page] {
        const FilePathHelper &files = FilePathHelper::getInstance();
        const QString text = fileSizeText(files.getApplicationSize(), files.getFileSystemFreeSize());
        MainQueue::post([page, text] {
            if (auto self = page.lock()) {
                self->m_fileSizeLabel->setText(text);
                self->layOutBelowTheSwitch();
            }
        });
    });
}
