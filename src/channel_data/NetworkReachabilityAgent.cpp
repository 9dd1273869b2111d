/*
 * Keeps a flag for being on a cellular connection and shows alerts about the connection state. The
 * status comes from a replaceable source: one installed early waits in pendingSource until
 * getInstance takes it, and a later one goes to the living instance through watch.
 */
#include "NetworkReachabilityAgent.h"

#include "AlertSeam.h"
#include "Bundle.h"

namespace {
// A source installed before the single instance is made.
std::unique_ptr<ReachabilitySource> &pendingSource()
{
    static std::unique_ptr<ReachabilitySource> source;
    return source;
}

bool &instanceMade()
{
    static bool made = false;
    return made;
}
} // namespace

NetworkReachabilityAgent &NetworkReachabilityAgent::getInstance()
{
    // The source is chosen once, on the first call; without a pending one the system source is
    // used.
    static NetworkReachabilityAgent instance(pendingSource() ? std::move(pendingSource())
                                                             : ReachabilitySource::makeSystemSource());
    // Set only after construction, so installSource knows whether to hand a source to the instance
    // or keep it waiting.
    instanceMade() = true;
    return instance;
}

void NetworkReachabilityAgent::installSource(std::unique_ptr<ReachabilitySource> source)
{
    if (!source)
        return;
    // Before the instance exists, a second install replaces the waiting source.
    if (instanceMade())
        getInstance().watch(std::move(source));
    else
        pendingSource() = std::move(source);
}

NetworkReachabilityAgent::NetworkReachabilityAgent(std::unique_ptr<ReachabilitySource> source)
{
    watch(std::move(source));
}

void NetworkReachabilityAgent::watch(std::unique_ptr<ReachabilitySource> source)
{
    // Assigning here destroys the previous source. The new one must be in place before the handler
    // is set and the status read.
    reachabilityInstance = std::move(source);
    reachabilityInstance->setChangeHandler([this] { reachabilityChanged(); });
    // A run that starts on a cellular connection counts as cellular from the start, without
    // waiting for a change that may never come; only changes raise alerts.
    _isViaWWAN = getisViaWWAN();
}

bool NetworkReachabilityAgent::getisViaWWAN() const
{
    // Asks the source directly, so it can differ from _isViaWWAN until that is next updated.
    return reachabilityInstance->currentStatus() == ReachabilitySource::Status::ViaWWAN;
}

void NetworkReachabilityAgent::updateState()
{
    // Read once, so the flag and the alert rest on the same status.
    const auto status = reachabilityInstance->currentStatus();
    // Cleared first; only the cellular case sets it again, so Wi-Fi and no connection both leave
    // it false.
    _isViaWWAN = false;
    const QString ok = Bundle::localizedString(QStringLiteral("OK"));
    switch (status) {
    case ReachabilitySource::Status::ViaWWAN:
        AlertSeam::show({Bundle::localizedString(QStringLiteral("Tip")),
                         Bundle::localizedString(QStringLiteral("UseCellNetWorkTip")), {ok}});
        _isViaWWAN = true;
        break;
    case ReachabilitySource::Status::NotReachable:
        AlertSeam::show({QString(), Bundle::localizedString(QStringLiteral("NetWorkException")), {ok}});
        break;
    // Wi-Fi needs no alert.
    case ReachabilitySource::Status::ViaWiFi:
        break;
    }
}
