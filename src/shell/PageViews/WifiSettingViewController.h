#pragma once

#include "CoreViewController.h"

#include <QPointer>

#include "UIImageView.h"
#include "UILabel.h"
#include "UISegmentedControl.h"

// The phone page that switches the Wi-Fi transfer between off, the browser upload page and the
// WebDAV share, tells where to connect and how much room the application and the disk have.
// The mode lives in the transfer service; each appearance reads it again, and the sizes are
// measured again whenever the folder changes while the page shows. Main thread only,
// but for the size computation, which runs on a global queue and holds the page weakly.
class WifiSettingViewController : public CoreViewController
{
public:
    using Ptr = std::shared_ptr<WifiSettingViewController>;
    static Ptr initWithFrame(const QRectF &frame);
    ~WifiSettingViewController() override;

    // With the segmented control: switches the service to its selected mode. Always: shows
    // the service's address text and the picture of its mode.
    void updateServer(UISegmentedControl *sender);
    void leftDrawerButtonPress();

    UISegmentedControl *webTypeSeg() const { return m_webTypeSeg; }
    UILabel *addressLabel() const { return m_addressLabel; }
    UIImageView *thumbImage() const { return m_thumbImage; }
    UILabel *fileSizeLabel() const { return m_fileSizeLabel; }

    // The text of the size label for the two sizes in bytes.
    static QString fileSizeText(double applicationBytes, double freeBytes);

    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::All; }

protected:
    void viewDidAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;
    // The page's room changes also in a popover that a short window made short.
    void viewDidLayoutSubviews() override;

private:
    explicit WifiSettingViewController(const QRectF &frame);
    void showSizes();
    void layOutBelowTheSwitch();

    QPointer<UISegmentedControl> m_webTypeSeg;
    QPointer<UILabel> m_addressLabel;
    QPointer<UIImageView> m_thumbImage;
    QPointer<UILabel> m_fileSizeLabel;
};
