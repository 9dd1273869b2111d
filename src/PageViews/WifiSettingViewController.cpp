/*
 * Builds and runs the page that switches the Wi-Fi transfer service between off and two modes, and
 * shows its address, a picture of the mode and the application's and free disk sizes. The
 * constructor lays out the views but leaves the labels and picture empty; viewDidAppear fills them
 * through updateServer and showSizes. A change of the segmented control also goes to updateServer,
 * which sets the mode on the shared WebServer and then redraws from what the service reports. The
 * sizes are measured on a background queue and shown from the main queue.
 */
#include "WifiSettingViewController.h"

#include "Bundle.h"
#include "DispatchQueues.h"
#include "DrawerButton.h"
#include "FilePathHelper.h"
#include "MainQueue.h"
#include "TextRules.h"
#include "UIApplication.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UISegmentedControl.h"
#include "WebServer.h"

#include <algorithm>

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;

// Mode 0 has no picture; the empty name makes updateServer clear the image view.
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
    // The frame gives the size and the centre then moves it into place: 240 by 35 centred at y 90
    // covers 72.5 to 107.5. The flexible side margins keep the view centred when the page's width
    // changes.
    view->setFrame(QRectF(QPointF(), size));
    view->setCenter(center);
    view->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    return view;
}

} // namespace

// The page has to be owned by a shared_ptr, since showSizes calls shared_from_this; for the same
// reason the constructor cannot start the measuring.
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

    // The order of the segments is the mode number passed to setType and read back from type(): 0
    // closed, 1 web browser, 2 WebDAV client. Reordering them would also break modePicture.
    m_webTypeSeg = placed(new UISegmentedControl({Bundle::localizedString(QStringLiteral("WIFITRASFER_CLOSE")),
                                                  Bundle::localizedString(QStringLiteral("WIFITRASFER_WEBBROWSE")),
                                                  Bundle::localizedString(QStringLiteral("WIFITRASFER_WEBDAVCLIENT"))}),
                          QSizeF(240, 35), QPointF(width / 2, 90));
    m_webTypeSeg->addTarget([this](UIControl *sender) { updateServer(static_cast<UISegmentedControl *>(sender)); },
                            UIControlEventValueChanged);
    // Asking for the service makes it, which restarts the mode the user saved.
    m_webTypeSeg->setSelectedSegmentIndex(WebServer::sharedWebServer()->type());
    root->addSubview(m_webTypeSeg);

    // Covers y 110 to 190; the lower edge is the kAddressBottom used for the short layout below.
    m_addressLabel = placed(new UILabel, QSizeF(width - 10, 80), QPointF(width / 2, 150));
    m_addressLabel->setNumberOfLines(0);
    m_addressLabel->setTextAlignment(NSTextAlignment::Center);
    root->addSubview(m_addressLabel);

    // A page shorter than its content (in a popover) gives the picture the room left between
    // the address and the line of sizes, which then stands at the page's foot.
    constexpr double kContentBottom = 415, kAddressBottom = 190, kSizesHeight = 20, kMargin = 5;
    const bool roomy = frame.height() >= kContentBottom;
    // For a page 350 high the sizes are centred at 350 - 5 - 10 = 335, and the picture gets 335 -
    // 10 - 190 = 135, from y 190 to 325. Below a height of 215 the picture's height would turn
    // negative, so it is held at 0. In the roomy layout the sizes end at 415, the content's
    // bottom.
    const double sizesCenter = roomy ? 405 : frame.height() - kMargin - kSizesHeight / 2;
    const QRectF picture = roomy ? QRectF(0, 165, 240, 200)
                                 : QRectF(0, kAddressBottom, 240,
                                          std::max(0.0, sizesCenter - kSizesHeight / 2 - kAddressBottom));
    // Just the rectangle's size and vertical centre are used; placed centres it across the page.
    m_thumbImage = placed(new UIImageView, picture.size(), QPointF(width / 2, picture.center().y()));
    m_thumbImage->setContentMode(UIViewContentMode::ScaleAspectFit);
    root->addSubview(m_thumbImage);

    m_fileSizeLabel = placed(new UILabel, QSizeF(width - 10, kSizesHeight), QPointF(width / 2, sizesCenter));
    if (!roomy) { // and so they stay as the page takes its final height
        // The flags are added to those set by placed, so both views stay centred while the picture
        // takes up the change in height and the sizes keep their distance from the foot.
        m_thumbImage->setAutoresizingMask(m_thumbImage->autoresizingMask() | UIViewAutoresizingFlexibleHeight);
        m_fileSizeLabel->setAutoresizingMask(m_fileSizeLabel->autoresizingMask() | UIViewAutoresizingFlexibleTopMargin);
    }
    m_fileSizeLabel->setNumberOfLines(0);
    m_fileSizeLabel->setFont(UIFont::systemFontOfSize(14));
    m_fileSizeLabel->setTextColor(Qt::gray);
    m_fileSizeLabel->setTextAlignment(NSTextAlignment::Center);
    root->addSubview(m_fileSizeLabel);
}

void WifiSettingViewController::updateServer(UISegmentedControl *sender)
{
    WebServer *service = WebServer::sharedWebServer();
    // A null sender, as from viewDidAppear, refreshes the page without touching the mode.
    if (sender)
        service->setType(sender->selectedSegmentIndex());
    // The control keeps the user's choice even when the service could not start: the
    // address text then says the transfer is unavailable.
    m_addressLabel->setText(service->addressLabel());
    // The mode is read back from the service and not from the control, so colour and picture
    // follow the service's own state.
    m_addressLabel->setTextColor(service->type() != 0 ? Qt::darkGray : Qt::gray);
    const QString picture = modePicture(service->type());
    m_thumbImage->setImage(picture.isEmpty() ? UIImage() : UIImage::imageNamed(picture));
}

void WifiSettingViewController::leftDrawerButtonPress()
{
    toggleLeftDrawer(*this);
}

void WifiSettingViewController::viewDidAppear(bool animated)
{
    CoreViewController::viewDidAppear(animated);
    updateServer(nullptr);
    showSizes();
}

QString WifiSettingViewController::fileSizeText(double applicationBytes, double freeBytes)
{
    // One decimal, in units of 1024 * 1024 bytes: 5242880 bytes become "5.0". The application's
    // size fills the first place of the template, the free space the second.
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
        // The label is touched on the main queue alone. The weak pointer is locked there, so if
        // the page has gone by then the text is dropped.
        MainQueue::post([page, text] {
            if (auto self = page.lock())
                self->m_fileSizeLabel->setText(text);
        });
    });
}
