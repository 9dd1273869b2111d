#pragma once

#include "HouseBannerView.h"

class UIViewController;
class AdBannerView;

// What a screen that shows a banner hears back. All optional.
class AdBannerViewDelegate
{
public:
    virtual ~AdBannerViewDelegate() = default;
    virtual void adViewDidReceiveAd(AdBannerView *) {}
    virtual void adViewDidFailToReceiveAd(AdBannerView *) {}
    virtual UIViewController *viewControllerForPresentingModalView() { return nullptr; }
};

// Our banner ad: a house ad whose picture comes from the setting "AdBannerAddress" and whose tap
// opens "AdBannerLink". Made with an application key, an ad type and a view-point type like the
// mediation kit's banner; with no picture address it reports a failed ad. It loads once, on
// the main queue after creation. The delegate is held weakly. Main thread only.
class AdBannerView : public HouseBannerView
{
    Q_OBJECT
public:
    AdBannerView(const QString &applicationKey, int adType, const QRectF &frame = QRectF());

    void setDelegate(AdBannerViewDelegate *delegate) { m_delegate = delegate; }
    AdBannerViewDelegate *delegate() const { return m_delegate; }
    void setViewPointType(int type) { m_viewPointType = type; }
    int viewPointType() const { return m_viewPointType; }
    QString applicationKey() const { return m_applicationKey; }
    int adType() const { return m_adType; }

private:
    void loadAd();

    QString m_applicationKey;
    int m_adType;
    int m_viewPointType = 0;
    AdBannerViewDelegate *m_delegate = nullptr;
};
