/*
 * The first getInstance() call builds the shared agent, whose constructor starts the watchdog;
 * from then on each check posts the notification without looking at any state.
 */
#include "CheckRightTimeMonitorAgent.h"

#include "NotificationCenter.h"

CheckRightTimeMonitorAgent &CheckRightTimeMonitorAgent::getInstance()
{
    static CheckRightTimeMonitorAgent *instance = new CheckRightTimeMonitorAgent; // lives for the process
    return *instance;
}

CheckRightTimeMonitorAgent::CheckRightTimeMonitorAgent()
    : Watchdog(QStringLiteral("CheckRightTimeMonitorAgent"), 60.0)
{
    start();
}

void CheckRightTimeMonitorAgent::excuteAction()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("Notification_CheckBlockChannel"));
}
