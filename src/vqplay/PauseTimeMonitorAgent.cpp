/*
 * Asks for a reload when the date last given to updateActionDate grows too old. The player is held
 * weakly and locked for the length of a check. Without a player, a live source or a valid date the
 * check does nothing, so after resetPlayerView no stall is seen until a new date arrives.
 */
#include "PauseTimeMonitorAgent.h"

#include "ConfigAgent.h"
#include "Log.h"
#include "MainQueue.h"
#include "NotificationCenter.h"

PauseTimeMonitorAgent &PauseTimeMonitorAgent::getInstance()
{
    static PauseTimeMonitorAgent *instance = new PauseTimeMonitorAgent; // lives for the process
    return *instance;
}

PauseTimeMonitorAgent::PauseTimeMonitorAgent()
    : Watchdog(QStringLiteral("PauseTimeMonitorAgent"), 4.0)
{
    start();
}

PauseTimeMonitorAgent::~PauseTimeMonitorAgent() = default;

void PauseTimeMonitorAgent::resetPlayerView(std::shared_ptr<MonitoredPlayer> player)
{
    playerView = std::move(player);
    _lastDate = QDateTime();
}

void PauseTimeMonitorAgent::updateActionDate(const QDateTime &date)
{
    _lastDate = date;
}

void PauseTimeMonitorAgent::check()
{
    const std::shared_ptr<MonitoredPlayer> player = playerView.lock();
    if (!player || !player->isLiveStream() || !_lastDate.isValid())
        return;
    const double configured = ConfigAgent::getInstance().bufferTime4Reload;
    const double threshold = configured == 0.0 ? 20.0 : configured;
    const QDateTime now = Clock::now();
    // With a threshold of 20 s, an age of 19.9 s is no stall yet; the check 4 s later, at 23.9 s,
    // finds one.
    const bool stalled = _lastDate.msecsTo(now) >= qint64(threshold * 1000.0);
    if (stalled && (player->playing() || !player->isUserPauseActioning()) && !player->isFinishPlay()) {
        // The log says why the stream starts again, as it does for every other way it stops.
        Log::line(QStringLiteral("player: no new pictures for %1 s, reloading the live source").arg(threshold));
        excuteAction(*player);
        return;
    }
    // While the user's pause lasts the date moves along with the clock, so playback gets the full
    // threshold after resuming and the pause is not counted.
    if (!player->playing() && player->isUserPauseActioning())
        _lastDate = now;
}

void PauseTimeMonitorAgent::excuteAction(const MonitoredPlayer &player)
{
    if (player.isLiveStream())
        NotificationCenter::defaultCenter().post(QStringLiteral("Notification_RePlayForRefreshBtn_LiveVideo"));
}
