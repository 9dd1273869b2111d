/*
 * Drives the reachability agent through a fake source and records the alerts it requests. The
 * agent takes a starting status silently, whether from its constructor or from a newly installed
 * source, and raises alerts only from the change handler. To simulate a change, a test first sets
 * its status variable and then calls the handler, which carries no value, so the agent has to ask
 * the source.
 */
#include "AlertSeam.h"
#include "Bundle.h"
#include "NetworkReachabilityAgent.h"

#include <gtest/gtest.h>

namespace {

// Holds a reference to the test's status variable, so the test can change the reported status
// after the agent has taken ownership of the source. The variable must live as long as the source
// is asked.
class FakeSource : public ReachabilitySource
{
public:
    explicit FakeSource(Status &status) : m_status(status) {}
    Status currentStatus() const override { return m_status; }
    // Kept in a public member so that a test can fire the change itself.
    void setChangeHandler(std::function<void()> handler) override { changed = std::move(handler); }
    std::function<void()> changed;

private:
    Status &m_status;
};

} // namespace

TEST(NetworkReachabilityAgent, AlertsAndFlagFollowEachChange)
{
    using S = ReachabilitySource::Status;
    Bundle::setLanguage("en");
    QList<AlertRequest> alerts;
    AlertSeam::setPresenter([&](const AlertRequest &r) { alerts << r; });

    S status = S::ViaWiFi;
    auto source = std::make_unique<FakeSource>(status);
    // Taken before the move; the pointer stays usable because the agent keeps the same object
    // alive.
    FakeSource *fake = source.get();
    NetworkReachabilityAgent agent(std::move(source));
    EXPECT_FALSE(agent.isViaWWAN());

    struct Step { S status; bool viaWWAN; const char *message; };
    // Cellular appears twice because a repeated notice alerts again: the agent does not compare
    // with the previous status. Returning to WiFi clears the flag without an alert.
    const Step steps[] = {
        {S::ViaWWAN, true, "UseCellNetWorkTip"},
        {S::ViaWWAN, true, "UseCellNetWorkTip"},
        {S::NotReachable, false, "NetWorkException"},
        {S::ViaWiFi, false, nullptr},
    };
    for (const Step &step : steps) {
        alerts.clear();
        status = step.status;
        fake->changed();
        EXPECT_EQ(agent.isViaWWAN(), step.viaWWAN);
        if (!step.message) {
            EXPECT_TRUE(alerts.isEmpty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].message, Bundle::localizedString(step.message));
        EXPECT_EQ(alerts[0].buttons, QStringList{Bundle::localizedString("OK")});
        // The cellular alert has a title, while the one for a lost connection has only its
        // message.
        EXPECT_EQ(alerts[0].title.isEmpty(), step.status == S::NotReachable);
    }
    // The presenter refers to the local list, so it must be gone before the list is.
    AlertSeam::setPresenter({});
}

TEST(NetworkReachabilityAgent, StartingOnCellularCountsAsCellularWithoutAnAlert)
{
    int alerts = 0;
    AlertSeam::setPresenter([&](const AlertRequest &) { ++alerts; });
    auto status = ReachabilitySource::Status::ViaWWAN;
    NetworkReachabilityAgent agent(std::make_unique<FakeSource>(status));
    EXPECT_TRUE(agent.isViaWWAN());
    EXPECT_EQ(alerts, 0);
    AlertSeam::setPresenter({});
}

TEST(NetworkReachabilityAgent, SystemSourceWithoutBackendIsReachable)
{
    auto source = ReachabilitySource::makeSystemSource();
    EXPECT_NE(source->currentStatus(), ReachabilitySource::Status::NotReachable);
}

TEST(NetworkReachabilityAgent, ScreenTestsInstallASourceBeforeOrAfterTheSharedAgentExists)
{
    using S = ReachabilitySource::Status;
    int alerts = 0;
    AlertSeam::setPresenter([&](const AlertRequest &) { ++alerts; });
    S first = S::ViaWWAN;
    NetworkReachabilityAgent::installSource(std::make_unique<FakeSource>(first));
    NetworkReachabilityAgent &shared = NetworkReachabilityAgent::getInstance();
    EXPECT_TRUE(shared.isViaWWAN());

    S second = S::ViaWiFi;
    auto source = std::make_unique<FakeSource>(second);
    FakeSource *fake = source.get();
    NetworkReachabilityAgent::installSource(std::move(source));
    // The shared agent reads the new source's status during installation, so the flag drops from
    // cellular to WiFi with no change fired and no alert.
    EXPECT_FALSE(shared.isViaWWAN());
    EXPECT_EQ(alerts, 0);

    second = S::ViaWWAN; // the installed source's changes now reach the shared agent
    fake->changed();
    EXPECT_TRUE(shared.isViaWWAN());
    EXPECT_EQ(alerts, 1);
    AlertSeam::setPresenter({});
}
