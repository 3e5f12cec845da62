// The cleaner's folder walks against the system's own tools on the same generated tree of 100,000
// files (1,000 folders, three levels deep): the size measure beside `du -sb`, and emptying a folder
// beside `rm -rf` of the same contents, each on a fresh copy. Warm caches for both sides.
//
// Run: build/linux/bin/bench_cleaner [runs] [folder]   (default: 5 runs, a temporary folder)
#include "app/services/boost/folder_routines.h"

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

constexpr int kFanOut = 10;         // folders per level, three levels: 1,000 leaf folders
constexpr int kFilesPerLeaf = 100;  // 100,000 files

// Sizes from 0 to 8 KiB, so the walk reads real lengths; returns the bytes written.
qint64 generate(const std::string& top) {
    // Sums file contents only, not the folders' own sizes.
    qint64 total = 0;
    std::vector<char> bytes(8192, 'j');
    mkdir(top.c_str(), 0755);
    int n = 0;
    for (int a = 0; a < kFanOut; ++a) {
        const std::string l1 = top + "/d" + std::to_string(a);
        mkdir(l1.c_str(), 0755);
        for (int b = 0; b < kFanOut; ++b) {
            const std::string l2 = l1 + "/d" + std::to_string(b);
            mkdir(l2.c_str(), 0755);
            for (int c = 0; c < kFanOut; ++c) {
                const std::string l3 = l2 + "/d" + std::to_string(c);
                mkdir(l3.c_str(), 0755);
                // `n` runs on across folders while `f` restarts in each, so file names repeat from
                // leaf to leaf but sizes keep changing.
                for (int f = 0; f < kFilesPerLeaf; ++f, ++n) {
                    const std::string file = l3 + "/cache_" + std::to_string(f) + ".tmp";
                    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    // Stays within 0 to 8192, the length of `bytes`: n = 0 gives an empty file, n
                    // = 222 gives 8214 % 8193 = 21. The largest product, 99,999 * 37, fits an int.
                    const int size = (n * 37) % 8193;
                    if (fd >= 0) {
                        // Only a complete write counts, so the total matches what is really in the
                        // files.
                        if (write(fd, bytes.data(), size_t(size)) == size) total += size;
                        close(fd);
                    }
                }
            }
        }
    }
    return total;
}

double msSince(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The time covers starting the process as well as its work, because the clock starts before the
// launch. There is no time limit, and the output is collected after the time is taken.
double runTool(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess tool;
    QElapsedTimer clock;
    clock.start();
    tool.start(program, args);
    tool.waitForFinished(-1);
    const double ms = msSince(clock);
    if (out) *out = tool.readAllStandardOutput();
    return ms;
}

// QProcess involves no shell that would expand a wildcard, so the entries are listed here with
// their full paths, hidden ones included. rm then removes the contents and leaves the folder, as
// the routine beside it is asked to.
QStringList topEntries(const QString& folder) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        out << folder + QLatin1Char('/') + name;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // At least one run, so median() always has a sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The XXXXXX is replaced by a unique suffix, and the folder with all trees in it is removed
    // when `scratch` goes out of scope.
    QTemporaryDir scratch(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-cleaner-XXXXXX")
                                   : QDir::tempPath() + QStringLiteral("/bench-cleaner-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }
    const QString tree = scratch.path() + QStringLiteral("/tree");
    const qint64 bytes = generate(tree.toStdString());

    std::vector<double> ours, du;
    qint64 measured = 0;
    QByteArray duOut;
    // Both measures take turns on the same unchanged tree, so a change in machine load tends to
    // touch both.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        measured = QCoro::waitFor(BoostService::_dirSize(tree));
        ours.push_back(msSince(clock));
        du.push_back(runTool(QStringLiteral("du"), {QStringLiteral("-sb"), tree}, &duOut));
    }
    // du prints the size, a tab and the path, so the part before the tab is its figure, here from
    // the last run. It also counts the folders' own sizes and can therefore exceed the generated
    // total. A ratio above 1 means the routine took longer than the tool.
    std::printf("_dirSize: %lld bytes in median %.1f ms; du -sb: median %.1f ms (%s); ratio %.2f\n",
                static_cast<long long>(measured), median(ours), median(du),
                duOut.trimmed().split('\t').value(0).constData(), median(ours) / median(du));
    // Checks the last measured size against the bytes generate() wrote.
    if (measured != bytes) std::printf("  (expected %lld bytes)\n", static_cast<long long>(bytes));

    std::vector<double> deletes, rms;
    qint64 freed = 0;
    for (int i = 0; i < runs; ++i) {
        const QString ourCopy = scratch.path() + QStringLiteral("/ours");
        const QString rmCopy = scratch.path() + QStringLiteral("/rm");
        // Both copies are written before either clock starts, so neither side pays for making
        // them.
        generate(ourCopy.toStdString());
        generate(rmCopy.toStdString());
        QElapsedTimer clock;
        clock.start();
        freed = QCoro::waitFor(BoostService::_deleteFolderContents(ourCopy)).freed;
        deletes.push_back(msSince(clock));
        // The entries are listed while the arguments are built, before runTool starts its clock.
        rms.push_back(runTool(QStringLiteral("rm"), QStringList{QStringLiteral("-rf")} + topEntries(rmCopy)));
        // Removes what is left of both copies, so the next round starts from new folders and the
        // scratch space does not grow with the runs.
        QDir(ourCopy).removeRecursively();
        QDir(rmCopy).removeRecursively();
    }
    std::printf(
        "_deleteFolderContents: %lld bytes in median %.1f ms; rm -rf: median %.1f ms; ratio %.2f (%d runs)\n",
        static_cast<long long>(freed), median(deletes), median(rms), median(deletes) / median(rms), runs);
    return 0;
}
