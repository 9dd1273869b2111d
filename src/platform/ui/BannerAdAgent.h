#pragma once

class AdBannerView;
class AdBannerViewDelegate;

// Holds the one banner that the player shows in full screen. The banner is made on the first
// request, with the application key of the device's form, and lives for the run; each request
// makes the asking screen its delegate. Main thread only.
class BannerAdAgent
{
public:
    static BannerAdAgent &getInstance();
    AdBannerView *getBannerAd(AdBannerViewDelegate *delegate);

private:
    AdBannerView *_bannerAd = nullptr;
};
