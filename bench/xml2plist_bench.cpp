// How much building the NodeDictionary tree costs over what libxml2 itself needs: both read the
// same generated 5,000-channel list, the second with callbacks that do nothing. The target is a
// tree build within 5x of the bare pass.
#include "XML2Plist.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kGroups = 50;
constexpr int kChannelsPerGroup = 100;

// Shaped like a real channel list: indented, attributes on every channel and stream, stream
// addresses as base64 ciphertext, Chinese names.
QByteArray channelList()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n  <Version>20240601</Version>\n"
                     "  <isEncrypt>1</isEncrypt>\n  <Appstate>1</Appstate>\n";
    int channel = 0;
    for (int g = 0; g < kGroups; ++g) {
        xml += "  <Channel type=\"" + QByteArray::number(g) + "\" name=\"地方频道" + QByteArray::number(g) + "\">\n";
        for (int c = 0; c < kChannelsPerGroup; ++c, ++channel) {
            const QByteArray n = QByteArray::number(channel);
            xml += "    <SubChannel name=\"频道 " + n + "\" iconURL=\"http://127.0.0.1/logo/" + n
                + ".png\" geo=\"北京,上海\" l=\"c" + n + "\">\n";
            for (int s = 0; s < 3; ++s)
                xml += "      <streamURL ptag=\"" + QByteArray::number(s) + "\" s=\"源" + QByteArray::number(s)
                    + "\" avopts=\"timeout==5000000||rw_timeout==5000000\">"
                    + QByteArray("U2FsdGVkX1+") + n + "vZ3J0eXVpb3Bhc2RmZ2hqa2x6eGN2Ym5tMTIzNDU2Nzg5MA==</streamURL>\n";
            xml += "    </SubChannel>\n";
        }
        xml += "  </Channel>\n";
    }
    return xml + "</tv>\n";
}

const QByteArray &document()
{
    static const QByteArray xml = channelList();
    return xml;
}

std::optional<QVariantMap> buildTree(benchmark::State &state)
{
    XML2Plist reader;
    reader.loadData(document());
    std::optional<QVariantMap> root = reader.getPlist();
    if (!root || root->value("Children").toList().size() != kGroups + 3)
        state.SkipWithError("the document did not parse");
    return root;
}

// The tree is what callers keep, so its release is left out here...
void BM_TreeBuild(benchmark::State &state)
{
    for (auto _ : state) {
        std::optional<QVariantMap> root = buildTree(state);
        state.PauseTiming();
        root.reset();
        // glibc tidies the small blocks of a freed tree on its next large allocation; have it
        // happen here rather than inside the timed part.
        void *large = std::malloc(4096);
        benchmark::DoNotOptimize(large);
        std::free(large);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * document().size());
}

// ...and counted here.
void BM_TreeBuildAndRelease(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(buildTree(state));
    state.SetBytesProcessed(state.iterations() * document().size());
}

struct Counts
{
    long elements = 0;
    long characters = 0;
};

void BM_BareSaxPass(benchmark::State &state)
{
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = [](void *counts, const xmlChar *, const xmlChar **) { ++static_cast<Counts *>(counts)->elements; };
    handler.endElement = [](void *, const xmlChar *) {};
    handler.characters = [](void *counts, const xmlChar *, int length) { static_cast<Counts *>(counts)->characters += length; };
    for (auto _ : state) {
        Counts counts;
        xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, &counts, nullptr, 0, nullptr);
        xmlParseChunk(context, document().constData(), int(document().size()), 1);
        xmlFreeParserCtxt(context);
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(state.iterations() * document().size());
}

} // namespace

BENCHMARK(BM_BareSaxPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBuildAndRelease)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
