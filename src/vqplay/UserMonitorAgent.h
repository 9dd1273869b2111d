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

    // Binds a player (null detaches) and forgets the last action.
    void resetPlayerView(std::shared_ptr<MonitoredPlayer> player);
    void updateUserActionDate(const QDateTime &date);

protected:
    void check() override;

private:
    void hidden_showHUD();
    void hidden_showAds() {}

    QDateTime _userActionDate;
    std::shared_ptr<MonitoredPlayer> playerView;
};
