/*
 * Derives one connection status from Qt's network information object and passes its two change
 * signals to a single handler. The object is fetched once, at construction; without it the status
 * stays ViaWiFi and no handler is connected.
 */
#include "ReachabilitySource.h"

#include "Log.h"

#include <QNetworkInformation>
#include <QObject>

namespace {

class SystemReachabilitySource : public ReachabilitySource
{
public:
    SystemReachabilitySource()
    {
        // A backend loaded earlier is reused; load() runs only while no instance exists.
        if (!QNetworkInformation::instance() && !QNetworkInformation::load(QNetworkInformation::Feature::Reachability))
            Log::line(QStringLiteral("no network information backend; treating the connection as reachable"));
        m_info = QNetworkInformation::instance();
    }

    // The network information object outlives this source: a replaced source must not go on
    // calling its old handler.
    ~SystemReachabilitySource() override
    {
        QObject::disconnect(m_reachability);
        QObject::disconnect(m_medium);
    }

    Status currentStatus() const override
    {
        if (!m_info)
            return Status::ViaWiFi;
        // Tested before the medium, so a lost cellular link reads as NotReachable. Other
        // reachability values, Unknown included, count as connected.
        if (m_info->reachability() == QNetworkInformation::Reachability::Disconnected)
            return Status::NotReachable;
        if (m_info->transportMedium() == QNetworkInformation::TransportMedium::Cellular)
            return Status::ViaWWAN;
        return Status::ViaWiFi;
    }

    void setChangeHandler(std::function<void()> handler) override
    {
        if (!m_info)
            return;
        // Without dropping the earlier connections, each signal would call the old handler as well
        // as the new one.
        QObject::disconnect(m_reachability);
        QObject::disconnect(m_medium);
        // With m_info as context, the handler runs in that object's thread.
        m_reachability = QObject::connect(m_info, &QNetworkInformation::reachabilityChanged, m_info, [handler] { handler(); });
        m_medium = QObject::connect(m_info, &QNetworkInformation::transportMediumChanged, m_info, [handler] { handler(); });
    }

private:
    QNetworkInformation *m_info = nullptr;
    QMetaObject::Connection m_reachability;
    QMetaObject::Connection m_medium;
};

} // namespace

std::unique_ptr<ReachabilitySource> ReachabilitySource::makeSystemSource()
{
    return std::make_unique<SystemReachabilitySource>();
}
