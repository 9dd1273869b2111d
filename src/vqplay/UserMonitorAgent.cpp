/*
 * Hides the controls when the date last given to updateUserActionDate is at least 6 s old and the
 * player is playing. The player is held weakly, and resetPlayerView clears the date, so nothing is
 * hidden until the next action is reported.
 */
#include "UserMonitorAgent.h"

#include "MainQueue.h"

UserMonitorAgent &UserMonitorAgent::getInstance()
{
    static UserMonitorAgent *instance = new UserMonitorAgent; // lives for the process
    return *instance;
}

UserMonitorAgent::UserMonitorAgent()
    : Watchdog(QStringLiteral("UserMonitorAgent"), 5.0)
{
    start();
}

UserMonitorAgent::~UserMonitorAgent() = default;

void UserMonitorAgent::resetPlayerView(std::shared_ptr<MonitoredPlayer> player)
{
    playerView = std::move(player);
    _userActionDate = QDateTime();
}

void UserMonitorAgent::updateUserActionDate(const QDateTime &date)
{
    _userActionDate = date;
}

void UserMonitorAgent::check()
{
    const std::shared_ptr<MonitoredPlayer> player = playerView.lock();
    // Checks run 5 s apart: one that falls 5 s after the action does nothing, the next at 10 s
    // hides the controls.
    if (!_userActionDate.isValid() || _userActionDate.msecsTo(Clock::now()) < 6000 || !player)
        return;
    if (!player->getHiddenHud() && player->playing())
        hidden_showHUD(*player);
    if (player->playing())
        hidden_showAds();
}

void UserMonitorAgent::hidden_showHUD(MonitoredPlayer &player)
{
    player.showHUD(false);
}
