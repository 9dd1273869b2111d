// The XML tree reader and the property-list reader side by side with `xmllint --noout`, which
// reads the same file into libxml2's own document tree and frees it. Each round runs ours and
// xmllint in turn, as whole processes, and takes the kernel's accounting of each (CPU seconds,
// peak resident memory); the ratios ours / xmllint are taken round by round, so a machine that
// speeds up or slows down between rounds does not tilt them.
//
//   bench_xml_vs_xmllint [rounds=5] [megabytes=30]
//
// Ran with --tree FILE or --plist FILE, it is the measured process itself: it reads the file
// into a NodeDictionary tree (or a property-list value) and lets it go.
#include "PropertyList.h"
#include "XML2Plist.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

extern char **environ;

namespace {

// Shaped like a downloaded channel list: indented, attributes on every channel and stream,
// Chinese names, three streams per channel.
QByteArray channelList(qsizetype targetBytes)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n  <Version>20240601</Version>\n";
    int channel = 0;
    for (int group = 0; xml.size() < targetBytes; ++group) {
        xml += "  <Channel type=\"" + QByteArray::number(group) + "\" name=\"地方频道" + QByteArray::number(group) + "\">\n";
        for (int c = 0; c < 100; ++c, ++channel) {
            const QByteArray n = QByteArray::number(channel);
            xml += "    <SubChannel name=\"频道 " + n + "\" iconURL=\"http://127.0.0.1/logo/" + n
                + ".png\" geo=\"北京,上海\" l=\"c" + n + "\">\n";
            for (int s = 0; s < 3; ++s)
                xml += "      <streamURL ptag=\"" + QByteArray::number(s) + "\" s=\"源" + QByteArray::number(s)
                    + "\" avopts=\"timeout==5000000\">http://127.0.0.1:8917/live/" + n + "/"
                    + QByteArray::number(s) + ".m3u8</streamURL>\n";
            xml += "    </SubChannel>\n";
        }
        xml += "  </Channel>\n";
    }
    return xml + "</tv>\n";
}

struct Run
{
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double peakMiB = 0;
};

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

Run measure(const std::vector<std::string> &command)
{
    std::vector<char *> argv;
    for (const std::string &part : command)
        argv.push_back(const_cast<char *>(part.c_str()));
    argv.push_back(nullptr);
    const double start = now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(2);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), now() - start, double(usage.ru_maxrss) / 1024.0};
}

struct Spread
{
    double min, median, max;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

void printRow(const char *what, const std::vector<double> &values, const char *unit)
{
    const Spread s = spread(values);
    std::printf("  %-22s median %8.3f %s   (min %.3f, max %.3f)\n", what, s.median, unit, s.min, s.max);
}

// Runs ours and xmllint in turn, `rounds` times (xmllint first in every other round), and prints
// each figure and its ratio.
void compare(const char *title, const std::vector<std::string> &ours, const std::string &file, int rounds)
{
    const std::vector<std::string> peer{"xmllint", "--noout", file};
    measure(ours); // warm the page cache and the libraries
    measure(peer);
    std::vector<Run> mine, theirs;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            theirs.push_back(measure(peer));
            mine.push_back(measure(ours));
        } else {
            mine.push_back(measure(ours));
            theirs.push_back(measure(peer));
        }
    }
    auto column = [](const std::vector<Run> &runs, double Run::*figure) {
        std::vector<double> values;
        for (const Run &run : runs)
            values.push_back(run.*figure);
        return values;
    };
    auto ratios = [&](double Run::*figure) {
        std::vector<double> values;
        for (int i = 0; i < rounds; ++i)
            values.push_back(mine[i].*figure / theirs[i].*figure);
        return values;
    };
    std::printf("%s, %d interleaved rounds\n", title, rounds);
    printRow("ours cpu", column(mine, &Run::cpuSeconds), "s");
    printRow("xmllint cpu", column(theirs, &Run::cpuSeconds), "s");
    printRow("ratio cpu", ratios(&Run::cpuSeconds), "x");
    printRow("ours wall", column(mine, &Run::wallSeconds), "s");
    printRow("xmllint wall", column(theirs, &Run::wallSeconds), "s");
    printRow("ratio wall", ratios(&Run::wallSeconds), "x");
    printRow("ours peak memory", column(mine, &Run::peakMiB), "MiB");
    printRow("xmllint peak memory", column(theirs, &Run::peakMiB), "MiB");
    printRow("ratio peak memory", ratios(&Run::peakMiB), "x");
}

int readOnly(const char *mode, const QString &path)
{
    if (qstrcmp(mode, "--tree") == 0) {
        XML2Plist reader;
        reader.loadFile(path);
        return reader.getPlist() ? 0 : 1;
    }
    return PropertyList::read(path) ? 0 : 1;
}

// The document and, as the cache stores it, its whole tree as a property list.
int writeFiles(const QString &document, const QString &cache, int megabytes)
{
    const QByteArray xml = channelList(qsizetype(megabytes) << 20);
    QFile file(document);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return 1;
    XML2Plist reader;
    reader.loadData(xml);
    return reader.getPlist() && PropertyList::write(cache, *reader.getPlist()) ? 0 : 1;
}

std::string mebibytes(const QString &path)
{
    return std::to_string(QFile(path).size() >> 20) + " MiB";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && argv[1][0] == '-')
        return readOnly(argv[1], QString::fromLocal8Bit(argv[2]));
    if (argc == 5 && qstrcmp(argv[1], "--write") == 0)
        return writeFiles(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));

    const int rounds = std::max(argc > 1 ? std::atoi(argv[1]) : 5, 1);
    const int megabytes = std::max(argc > 2 ? std::atoi(argv[2]) : 30, 1);
    QTemporaryDir dir;
    const std::string self = argv[0];
    const std::string document = dir.filePath("channels.xml").toStdString();
    const std::string cache = dir.filePath("channelslist.xml").toStdString();
    // Written by a process of its own: a child's peak memory starts from its parent's, so this
    // one stays small.
    measure({self, "--write", document, cache, std::to_string(megabytes)});
    compare(("XML tree of a " + mebibytes(QString::fromStdString(document)) + " channel list").c_str(),
            {self, "--tree", document}, document, rounds);
    compare(("the same list as a property list (" + mebibytes(QString::fromStdString(cache)) + ")").c_str(),
            {self, "--plist", cache}, cache, rounds);
    return 0;
}
