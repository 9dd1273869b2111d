#pragma once

#include "ConfigAgent.h"
#include "ConfigAgent_Engine.h"
#include "GuideCalendar.h"
#include "GuideSources.h"
#include "LoopbackHttpServer.h"
#include "Log.h"
#include "TestSupport.h"
#include "XML2Plist.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace GuideFixture {

// 2027-01-15 08:00 UTC: a Friday, 16:00 in China.
inline QDateTime fridayMorning()
{
    return QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
}

inline QVariantMap parseXml(const QByteArray &xml)
{
    XML2Plist reader;
    reader.loadData(xml);
    return reader.getPlist().value_or(QVariantMap());
}

// The engine configuration the program ships.
inline QVariantMap shippedEngineConfiguration()
{
    return parseXml(TestSupport::readFile(LIVETV_SCRIPTS_DIR "/../resources/DiruEngineConfig.xml"));
}

} // namespace GuideFixture

// Virtual time on a Friday, the device in China's zone, the shipped engine rules, the guide
// settings of the channel list cleared, and sources kept in their built order.
class GuideTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MainQueue::enableVirtualTime(GuideFixture::fridayMorning());
        GuideCalendar::setTimeZone(QTimeZone(8 * 3600));
        GuideSources::setDraw([](int) { return 0; });
        ConfigAgent_Engine::getInstance().setData(GuideFixture::shippedEngineConfiguration());
        setGuideSettings({}, {});
        Log::setSink([this](const QString &line) { logged << line; });
    }
    void TearDown() override
    {
        Log::setSink({});
        setGuideSettings({}, {});
        GuideSources::setDraw({});
        GuideCalendar::setTimeZone(QTimeZone());
        MainQueue::disableVirtualTime();
    }

    static void setGuideSettings(const QString &playerlistURL, const QString &header)
    {
        ConfigAgent &config = ConfigAgent::getInstance();
        config.PlayerlistURL = playerlistURL;
        config.playerlistURL_header = header;
        config.isEncrypt = false;
    }
    QString url(const QString &path) const { return server.url(path); }

    LoopbackHttpServer server;
    QStringList logged;
};
