#pragma once

#include <functional>
#include <memory>

// Where the connection status comes from. The program uses the system's network information;
// tests feed a sequence of their own.
class ReachabilitySource
{
public:
    enum class Status { NotReachable, ViaWiFi, ViaWWAN };

    virtual ~ReachabilitySource() = default;
    virtual Status currentStatus() const = 0;
    // Called on the main thread after every change the system reports.
    virtual void setChangeHandler(std::function<void()> handler) = 0;

    // Qt's network information: cellular is the cellular transport medium; with no backend
    // (no network manager) the connection counts as reachable and not cellular.
    static std::unique_ptr<ReachabilitySource> makeSystemSource();
};
