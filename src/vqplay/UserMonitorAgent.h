#pragma once

#include "MonitoredPlayer.h"
#include "Watchdog.h"

#include <QDateTime>
#include <memory>

// Hides the player's controls once the user has done nothing for 6 s while it plays. Checks
// every 5 s. Lives for the process.
class UserMonitorAgent : public Watchdog
{
public:
    static UserMonitorAgent &getInstance();
    UserMonitorAgent();
    ~UserMonitorAgent() override;

    // Watches a player (null detaches) and forgets the last action. The player is not kept
    // alive by this: one its screen dropped is gone, with all it holds.
    void resetPlayerView(std::shared_ptr<MonitoredPlayer> player);
    void updateUserActionDate(const QDateTime &date);

protected:
    void check() override;

private:
    void hidden_showHUD(MonitoredPlayer &player);
    void hidden_showAds() {}

    QDateTime _userActionDate;
    std::weak_ptr<MonitoredPlayer> playerView;
};
