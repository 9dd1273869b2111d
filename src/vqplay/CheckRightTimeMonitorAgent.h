#pragma once

#include "Watchdog.h"

// Posts "Notification_CheckBlockChannel" at start and every 60 s after, for the channel
// screens' time-block re-check.
class CheckRightTimeMonitorAgent : public Watchdog
{
public:
    static CheckRightTimeMonitorAgent &getInstance();
    CheckRightTimeMonitorAgent();

protected:
    void check() override { excuteAction(); }

private:
    void excuteAction();
};
