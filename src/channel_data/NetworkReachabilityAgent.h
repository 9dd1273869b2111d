#pragma once

#include "ReachabilitySource.h"

#include <atomic>
#include <memory>

// Watches the connection for the whole run: tells the user when it turns cellular or is lost,
// and keeps `isViaWWAN` for the play flows and the thumbnail worker. Changes are handled on the
// main thread; the flag may be read from any thread.
class NetworkReachabilityAgent
{
public:
    static NetworkReachabilityAgent &getInstance();
    // Tests and the single instance: watches the given source from now on.
    explicit NetworkReachabilityAgent(std::unique_ptr<ReachabilitySource> source);

    // Screen tests: the single instance watches this source instead of the system's. Before
    // the instance exists, it will be made with it; afterwards it switches to it at once,
    // taking over its status without an alert (only changes raise alerts). Main thread only.
    static void installSource(std::unique_ptr<ReachabilitySource> source);

    bool isViaWWAN() const { return _isViaWWAN.load(); }
    bool getisViaWWAN() const;
    void reachabilityChanged() { updateState(); }

private:
    void watch(std::unique_ptr<ReachabilitySource> source);
    void updateState();

    std::unique_ptr<ReachabilitySource> reachabilityInstance;
    std::atomic_bool _isViaWWAN{false};
};
