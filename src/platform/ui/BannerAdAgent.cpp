/*
 * Makes the banner on the first request and afterwards only changes its delegate, so the key
 * setting is read once.
 */
#include "BannerAdAgent.h"

#include "AdBannerView.h"
#include "Device.h"
#include "Settings.h"

BannerAdAgent &BannerAdAgent::getInstance()
{
    static BannerAdAgent instance;
    return instance;
}

AdBannerView *BannerAdAgent::getBannerAd(AdBannerViewDelegate *delegate)
{
    if (!_bannerAd) {
        const bool tablet = Device::isTablet();
        // Key and ad type go together: 2 on a tablet, 1 otherwise.
        _bannerAd = new AdBannerView(Settings::value(tablet ? QStringLiteral("AdKeyTablet") : QStringLiteral("AdKeyPhone")),
                                     tablet ? 2 : 1);
        _bannerAd->setViewPointType(512);
    }
    _bannerAd->setDelegate(delegate);
    return _bannerAd;
}
