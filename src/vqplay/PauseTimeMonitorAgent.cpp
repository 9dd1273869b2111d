#include "PauseTimeMonitorAgent.h"

#include "ConfigAgent.h"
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
    if (!playerView || !playerView->isLiveStream() || !_lastDate.isValid())
        return;
    const double configured = ConfigAgent::getInstance().bufferTime4Reload;
    const double threshold = configured == 0.0 ? 20.0 : configured;
    const QDateTime now = Clock::now();
    const bool stalled = _lastDate.msecsTo(now) >= qint64(threshold * 1000.0);
    if (stalled && (playerView->playing() || !playerView->isUserPauseActioning()) && !playerView->isFinishPlay()) {
        excuteAction();
        return;
    }
    if (!playerView->playing() && playerView->isUserPauseActioning())
        _lastDate = now;
}

void PauseTimeMonitorAgent::excuteAction()
{
    if (playerView && playerView->isLiveStream())
        NotificationCenter::defaultCenter().post(QStringLiteral("Notification_RePlayForRefreshBtn_LiveVideo"));
}
