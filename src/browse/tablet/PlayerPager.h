#pragma once

#include "CoreViewController.h"
#include "PlayRequestFlow.h"

#include <memory>

// The tablet's player page, below the detail page's title bar: it plays the channels the detail
// page has checked, keeping its players inside the page (the play flow's in-page form), and the
// local files the detail page hands it. One page lives for the whole run. Main thread only.
class PlayerPager : public CoreViewController, public PlayRequestFlowHost
{
public:
    // The player's height where the detail page has room for it.
    static constexpr double kPlayerHeight = 600;

    // `detailPage` presents the in-app browser for the page's web entries.
    PlayerPager(const QRectF &frame, UIViewController &detailPage);
    ~PlayerPager() override;

    void onHandlePlayVideoRequest(const QVariantMap &channel) { m_flow->onHandlePlayVideoRequest(channel); }
    void onPlayLocalVideo(const QString &path) { m_flow->onPlayLocalVideo(path); }
    void stopVedioAll() { m_flow->stopVedioAll(); }
    // Whether a channel has been handed over yet.
    bool hasStreamList() const { return !m_flow->streamURLArray().isEmpty(); }
    // The inline system player's view follows the orientation.
    void updateLayout(UIInterfaceOrientation orientation);
    PlayRequestFlow &flow() const { return *m_flow; }

    // PlayRequestFlowHost
    UIViewController &flowController() override { return *this; }
    UIViewController &browserPresenter() override { return m_detailPage; }
    void layoutViews(UIInterfaceOrientation orientation) override;

    bool shouldAutorotate() override { return true; }
    unsigned supportedInterfaceOrientations() override { return UIInterfaceOrientationMask::All; }
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation) override;
    void didReceiveMemoryWarning() override;

protected:
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    QRectF playerFrame();

    UIViewController &m_detailPage;
    std::shared_ptr<PlayRequestFlow> m_flow;
};
