// The large-file walk against `find DIR -type f -size +NM` on the same generated tree of about 200,000
// entries (1,110 folders, 199,000 files, three levels deep), warm caches for both. One file in 1,000 is
// a sparse file of 600 MiB, so the scan keeps 199 files at a 500 MB minimum without writing them.
// Prints entries per second for both and the progress reports the walk sent per 10,000 entries.
//
// Run: build/linux/bin/bench_large_files [runs] [folder]   (default: 5 runs, a temporary folder)
#include "app/services/boost/large_files.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vantrel;

// Builds a throwaway tree once, then in each run times the walk and a find process over it in
// turn, adding one sample to each of two vectors. The walk's entry count comes from its progress
// callback, while the one used for find was taken as the tree was built. Medians of the samples
// become the rates; the counts printed are those of the last run. The scratch folder object has to
// outlive the runs, since destroying it removes the tree.
constexpr int kFanOut = 10;         // folders per level, three levels: 1,000 leaf folders
constexpr int kFilesPerLeaf = 199;  // 199,000 files
constexpr int kLargeEvery = 1000;
// The cast comes before the shift, so the shift is done in off_t: a plain int would overflow from
// 2048 MiB up.
constexpr off_t kLargeSize = off_t(600) << 20;
constexpr int kMinimumMb = 500;

// Gives the number of entries made (folders and files).
qint64 generate(const std::string& top) {
    // The top folder is not counted: 10 + 100 + 1,000 folders and 199,000 files give 200,110 when
    // every open succeeds.
    qint64 entries = 0;
    mkdir(top.c_str(), 0755);
    int n = 0;
    for (int a = 0; a < kFanOut; ++a) {
        const std::string l1 = top + "/d" + std::to_string(a);
        mkdir(l1.c_str(), 0755);
        ++entries;
        for (int b = 0; b < kFanOut; ++b) {
            const std::string l2 = l1 + "/d" + std::to_string(b);
            mkdir(l2.c_str(), 0755);
            ++entries;
            for (int c = 0; c < kFanOut; ++c) {
                const std::string l3 = l2 + "/d" + std::to_string(c);
                mkdir(l3.c_str(), 0755);
                ++entries;
                // n runs on across folders and advances even when an open fails, so the large
                // files keep their places: n = 0, 1,000, ... 198,000. With 199 files per leaf, n =
                // 1,000 is file_5 of the sixth leaf.
                for (int f = 0; f < kFilesPerLeaf; ++f, ++n) {
                    const std::string file = l3 + "/file_" + std::to_string(f) + ".bin";
                    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    if (fd < 0) continue;
                    // Extends the file's length without writing data. If it fails, the file stays
                    // empty but still counts as an entry.
                    if (n % kLargeEvery == 0 && ftruncate(fd, kLargeSize) != 0) std::perror("ftruncate");
                    close(fd);
                    ++entries;
                }
            }
        }
    }
    return entries;
}

double msSince(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// Sorts its own copy, so the caller's samples keep their order. An even count gives the upper
// middle value (4 samples: the third), and v must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number; the floor of 1 keeps the medians from reading an
    // empty vector.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir scratch(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-large-XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/bench-large-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }
    const QString tree = scratch.path() + QStringLiteral("/tree");
    const qint64 entries = generate(tree.toStdString());

    std::vector<double> ours, find;
    qint64 reports = 0;
    qint64 handled = 0;
    qint64 kept = 0;
    qsizetype returned = 0;
    qsizetype found = 0;
    for (int i = 0; i < runs; ++i) {
        qint64 calls = 0;
        qint64 last = 0;
        qint64 lastKept = 0;
        QElapsedTimer clock;
        clock.start();
        const QList<LargeFileInfo> files =
            QCoro::waitFor(BoostService::findLargeFiles(
                               tree, kMinimumMb,
                               [&calls, &last, &lastKept](qint64 scanned, qint64 keptSoFar) {
                                   // Both figures are taken as running totals, overwritten and not
                                   // summed, so the last report stands for the whole run.
                                   ++calls;
                                   last = scanned;
                                   lastKept = keptSoFar;
                               },
                               nullptr))
                .files;
        ours.push_back(msSince(clock));
        reports = calls;
        handled = last;
        kept = lastKept;
        returned = files.size();

        QProcess tool;
        // Restarted before the process starts, so find's time includes its launch.
        clock.restart();
        // find rounds sizes up to whole MiB and + means strictly more, so +499M accepts 500 units
        // and up. Passing 500 itself would drop a file of exactly 500 MiB.
        tool.start(QStringLiteral("find"),
                   {tree, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-size"),
                    QStringLiteral("+%1M").arg(kMinimumMb - 1)});
        tool.waitForFinished(-1);
        find.push_back(msSince(clock));
        // Counted after the clock is read. Each path ends in a newline and no generated name holds
        // one, so lines equal files.
        found = tool.readAllStandardOutput().count('\n');
    }
    const double oursRate = double(handled) / (median(ours) / 1000.0);
    const double findRate = double(entries) / (median(find) / 1000.0);
    std::printf("walk: %lld entries, %lld kept (the %lld largest returned), median %.1f ms, %.0f entries/s\n",
                static_cast<long long>(handled), static_cast<long long>(kept),
                static_cast<long long>(returned), median(ours), oursRate);
    std::printf("find -type f -size +%dM: %lld entries, %lld found, median %.1f ms, %.0f entries/s\n",
                kMinimumMb - 1, static_cast<long long>(entries), static_cast<long long>(found), median(find),
                findRate);
    std::printf("walk time / find time: %.2f; progress reports: %lld, %.1f per 10,000 entries (%d runs)\n",
                median(ours) / median(find), static_cast<long long>(reports),
                double(reports) * 10000.0 / double(std::max<qint64>(1, handled)), runs);
    return 0;
}
