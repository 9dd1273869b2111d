#pragma once

#include "Descriptor.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

// Names sorted as a listing shows them, folders first, each group in byte order (UTF-8 bytes
// compare as their code points do), in memory bounded whatever their number, in time that grows
// with their number (times its logarithm). Names are added once each; then sort() and next() give
// them in order. Up to `runBytes` of names are held and sorted in memory; past that each full run
// goes, sorted, to an unnamed temporary file, and next() merges the runs, reading each through a
// small buffer: an external sort. A folder whose names fit one run touches no file; the file
// takes as many bytes as the names. Failing to
// write or read that file throws std::runtime_error (logged). Used by one thread at a time.
class SortedNames
{
public:
    struct Name
    {
        QByteArray name;
        bool isFolder = false;
        bool isLink = false;
    };

    // Some 3,000 names of usual length. Held memory: the run (at most twice this while it grows),
    // then, while merging, 4 KiB per run and 256 KiB at most up to 500 runs (64 MiB of names,
    // over a million of usual length); past that 516 bytes per run (1/250 of the names' bytes).
    static constexpr qsizetype defaultRunBytes = 128 * 1024;

    explicit SortedNames(qsizetype runBytes = defaultRunBytes);
    ~SortedNames();
    SortedNames(const SortedNames &) = delete;
    SortedNames &operator=(const SortedNames &) = delete;

    // `name` holds no NUL (no file name does).
    void add(const QByteArray &name, bool isFolder, bool isLink);
    // Once every name was added.
    void sort();
    // The next name in order; none at the end.
    std::optional<Name> next();

private:
    class Run;
    class SpilledRun;
    void spill();
    // For a heap whose top is the run with the least next record.
    static bool laterRun(const std::unique_ptr<SpilledRun> &a, const std::unique_ptr<SpilledRun> &b);

    const qsizetype m_runBytes;
    std::unique_ptr<Run> m_run; // the names not spilled
    Descriptor m_spillFile;
    qint64 m_spilledBytes = 0;
    std::vector<std::unique_ptr<SpilledRun>> m_spilled; // a heap on each run's next name while merging
};
