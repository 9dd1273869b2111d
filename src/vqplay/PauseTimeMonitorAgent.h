#pragma once

#include "MonitoredPlayer.h"
#include "Watchdog.h"

#include <QDateTime>
#include <memory>

// Asks for a reload of a live stream whose buffer has not changed for `bufferTime4Reload`
// seconds (20 when that is 0). A pause by the user never counts as a stall. Checks every 4 s.
class PauseTimeMonitorAgent : public Watchdog
{
public:
    static PauseTimeMonitorAgent &getInstance();
    PauseTimeMonitorAgent();
    ~PauseTimeMonitorAgent() override;

    // Watches a player (null detaches) and forgets the last buffer change. The player is not
    // kept alive by this: one its screen dropped is gone, with all it holds.
    void resetPlayerView(std::shared_ptr<MonitoredPlayer> player);
    void updateActionDate(const QDateTime &date);

protected:
    void check() override;

private:
    void excuteAction(const MonitoredPlayer &player);

    QDateTime _lastDate;
    std::weak_ptr<MonitoredPlayer> playerView;
};
