#pragma once

// What the watchdogs read from, and tell, the player they watch. Main thread only: the
// watchdogs hand their checks to the main thread before reading anything here.
class MonitoredPlayer
{
public:
    virtual ~MonitoredPlayer() = default;
    virtual bool getHiddenHud() const = 0;         // the on-screen controls are hidden
    virtual bool playing() const = 0;
    virtual bool isLiveStream() const = 0;         // a network source
    virtual bool isUserPauseActioning() const = 0; // the user paused with the play button
    virtual bool isFinishPlay() const = 0;         // the player was stopped
    virtual void showHUD(bool show) = 0;
};
