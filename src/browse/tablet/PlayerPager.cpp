/*
 * Hosts a play flow in a black page and keeps the flow's players at the page's size. Requests to
 * play or stop go straight to the flow, so the work here is mostly geometry: layoutViews sizes the
 * view of the flow's movie controller, and updateLayout that of the inline system player. A layout
 * pass runs both; appearance and rotation run only the second.
 */
#include "PlayerPager.h"

#include "Bundle.h"
#include "ConfigAgent.h"
#include "HttpTipView.h"
#include "Log.h"
#include "MPMoviePlayerController.h"
#include "TipViewWithText.h"
#include "UIView.h"
#include "VqMovieViewController.h"

namespace {

// For an orientation that is neither portrait nor landscape this is false, and the players keep
// the frame they had.
bool isKnownOrientation(UIInterfaceOrientation orientation)
{
    return UIInterfaceOrientationIsPortrait(orientation) || UIInterfaceOrientationIsLandscape(orientation);
}

} // namespace

PlayerPager::PlayerPager(const QRectF &frame, UIViewController &detailPage)
    : CoreViewController(frame)
    , m_detailPage(detailPage)
{
    view()->setBackgroundColor(Qt::black);
    PlayRequestFlow::Options options;
    options.placement = PlayerPlacement::InPage;
    m_flow = PlayRequestFlow::create(*this, std::move(options));
    const QSizeF size = view()->frame().size();
    // Half the page size, moved 5 points right: a page of 700 by 600 puts the centre at (355,
    // 300).
    m_flow->tipView()->setCenter(QPointF(size.width() * 0.5 + 5, size.height() * 0.5));
    if (ConfigAgent::getInstance().Appstate == QLatin1String("0")) {
        TipViewWithText *tip = m_flow->tipViewWithText();
        tip->updateTipString(Bundle::localizedString(QStringLiteral("Tap2playTip")));
        tip->setHidden(false);
    }
}

PlayerPager::~PlayerPager() = default;

QRectF PlayerPager::playerFrame()
{
    // The detail page gives the page the player's height.
    return QRectF(0, 0, view()->frame().width(), view()->frame().height());
}

void PlayerPager::layoutViews(UIInterfaceOrientation orientation)
{
    // There may be no player yet. One in full screen is skipped, since the page's frame would pull
    // it back to the page's size.
    const auto player = m_flow->vc();
    if (player && isKnownOrientation(orientation) && !player->moviefullscreen())
        player->view()->setFrame(playerFrame());
}

void PlayerPager::updateLayout(UIInterfaceOrientation orientation)
{
    if (MPMoviePlayerController *inlinePlayer = m_flow->inlinePlayer(); inlinePlayer && isKnownOrientation(orientation))
        inlinePlayer->view()->setFrame(playerFrame());
}

void PlayerPager::viewWillAppear(bool animated)
{
    CoreViewController::viewWillAppear(animated);
    updateLayout(getUIInterfaceOrientation());
}

// The page's height follows the window (a short window gives the player less than its 600
// points), so the players in it take the page's room again whenever it changes, growing back
// as well as shrinking.
void PlayerPager::viewDidLayoutSubviews()
{
    const UIInterfaceOrientation orientation = getUIInterfaceOrientation();
    layoutViews(orientation);
    updateLayout(orientation);
}

void PlayerPager::didRotateFromInterfaceOrientation(UIInterfaceOrientation)
{
    updateLayout(getUIInterfaceOrientation());
}

void PlayerPager::didReceiveMemoryWarning()
{
    Log::line(QStringLiteral("player page memory warning"));
}
