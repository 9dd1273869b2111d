// Storing a downloaded 5,000- or 50,000-channel list (parse, check, write the cache, take over the fields)
// and reloading it from the cache as every launch does. The target is under 1 s for a store and
// a reload together. Peak memory is reported as "peak_rss_MiB".
#include "ChannelListCache.h"
#include "ChannelListDocument.h"
#include "ConfigAgent.h"
#include "GetCacheIP.h"
#include "Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int kChannelsPerGroup = 100;

// Shaped like a real list: Chinese names, logos, three streams with options, a geo rule on one
// channel in four and time rules on one in ten.
QByteArray channelList(int version, int groups)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n  <Version>" + QByteArray::number(version)
        + "</Version>\n  <Appstate>1</Appstate>\n  <supportFormat>mp4,mkv,ts</supportFormat>\n"
          "  <convertURLEngineConfigV>0</convertURLEngineConfigV>\n  <avoptions>timeout==10000000</avoptions>\n"
          "  <reloadTime>3</reloadTime>\n  <Ads><AdsRate Name=\"FullAdFrequency\">12</AdsRate></Ads>\n";
    int channel = 0;
    for (int g = 0; g < groups; ++g) {
        xml += "  <Channel type=\"" + QByteArray::number(g) + "\" name=\"地方频道" + QByteArray::number(g) + "\">\n";
        for (int c = 0; c < kChannelsPerGroup; ++c, ++channel) {
            const QByteArray n = QByteArray::number(channel);
            xml += "    <SubChannel name=\"频道 " + n + "\" iconURL=\"http://127.0.0.1:8917/logos/" + n + ".png\" l=\"c"
                + n + "\"";
            if (channel % 4 == 0)
                xml += " geo=\"11,44\"";
            if (channel % 10 == 0)
                xml += " week=\"1,7\" bbtime=\"19:00\" betime=\"21:00\"";
            xml += ">\n";
            for (int s = 0; s < 3; ++s)
                xml += "      <streamURL ptag=\"" + QByteArray::number(s) + "\" s=\"源" + QByteArray::number(s)
                    + "\" avopts=\"timeout==5000000\">http://127.0.0.1:8917/live/" + n + "/" + QByteArray::number(s)
                    + ".m3u8</streamURL>\n";
            xml += "    </SubChannel>\n";
        }
        xml += "  </Channel>\n";
    }
    return xml + "</tv>\n";
}

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

bool check(benchmark::State &state, bool ok, const char *what)
{
    if (!ok)
        state.SkipWithError(what);
    return ok;
}

// One store of a new version, then one reload, per iteration; the argument is the channel count.
// As in a running program, the reload finds the file it has just written and takes the stored
// dictionary again rather than reading it.
void BM_StoreAndReload(benchmark::State &state)
{
    const int groups = int(state.range(0)) / kChannelsPerGroup;
    ConfigAgent &config = ConfigAgent::getInstance();
    // The benchmark library runs this function several times: each store needs a new version.
    static int version = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The snapshot of the previous store is written on the pool; iterations do not overlap.
        QThreadPool::globalInstance()->waitForDone();
        const QByteArray xml = channelList(++version, groups);
        state.ResumeTiming();

        // As the download's reply is read: sharing the channels of the list held.
        if (!check(state, config.SaveConfigData(ChannelListDocument::parse(xml, config.DicFromFile)),
                   "the list was not stored"))
            break;
        config.UpdateConfigData();
        if (!check(state, config.dataSource.size() == groups, "the reload lost groups"))
            break;
    }
    // The last store's snapshot is written before the next benchmark stores again.
    QThreadPool::globalInstance()->waitForDone();
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

// What a new process starts from: no list held, so reloading reads the cache.
void forgetTheHeldList(ConfigAgent &config)
{
    config.DicFromFile = QVariantMap();
    config.DicFromFileStamp.reset();
    config.dataSource = QVariantList();
    config.headerDataSource = QVariantList();
}

// The list of the benchmark's size, stored unless it is the one held: what a launch finds.
bool storeTheListOfItsSize(benchmark::State &state, int groups)
{
    ConfigAgent &config = ConfigAgent::getInstance();
    const QString version = QString::number(1'000'000 + groups);
    if (config.channelVersion == version)
        return true;
    return check(state, config.SaveConfigData(ChannelListDocument::parse(channelList(version.toInt(), groups), config.DicFromFile)),
                 "the list was not stored");
}

// Launches, each from nothing held, reading the cache and filtering the groups; `withSnapshot`
// false removes the snapshot first, as the first launch after the list was edited by hand or
// shipped finds it: the XML is read, and the snapshot written for the next launch.
void timeLaunches(benchmark::State &state, bool withSnapshot)
{
    const int groups = int(state.range(0)) / kChannelsPerGroup;
    ConfigAgent &config = ConfigAgent::getInstance();
    if (!storeTheListOfItsSize(state, groups))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        forgetTheHeldList(config);
        if (!withSnapshot)
            QFile::remove(ChannelListCache::snapshotPath());
        state.ResumeTiming();
        config.UpdateConfigData();
    }
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_Reload(benchmark::State &state)
{
    timeLaunches(state, true);
}

void BM_ReloadWithoutSnapshot(benchmark::State &state)
{
    timeLaunches(state, false);
}

} // namespace

// Peak memory is the process's: run the 50,000-channel cases alone (--benchmark_filter=/50000)
// to read theirs.
BENCHMARK(BM_StoreAndReload)->Unit(benchmark::kMillisecond)->MinTime(3)->Arg(5'000)->Arg(50'000);
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond)->MinTime(3)->Arg(5'000)->Arg(50'000);
BENCHMARK(BM_ReloadWithoutSnapshot)->Unit(benchmark::kMillisecond)->MinTime(3)->Arg(5'000)->Arg(50'000);

int main(int argc, char **argv)
{
    // A home of its own, so the benchmark never touches the user's cached list.
    QTemporaryDir home(QDir::tempPath() + "/livetv-bench-XXXXXX");
    qputenv("LIVETV_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    // The geo test logs a line per channel; only the other lines are shown.
    Log::setSink([](const QString &line) {
        if (!line.startsWith(QString::fromUtf8("比较时候的")))
            fprintf(stderr, "%s\n", qPrintable(line));
    });
    // A known location, so the geo filter does real matching rather than blocking everything.
    GetCacheIP::sharedClient().UpdateIPinfo({QString::fromUtf8("上海市 电信")});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
