// The in-app walk on real trees. Sizes of hundreds of MB come from sparse files, so they cost no disk.
#include "app/services/boost/folder_routines.h"
#include "app/services/boost/large_files.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"
#include "tests/support/faulty_file_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

namespace vantrel::testing {
namespace large_file_walk_test {

namespace BS = BoostService;
constexpr qint64 kMb = 1024 * 1024;

class LargeFileWalkTest : public ::testing::Test {
protected:
    // A sparse file of `size` bytes, its folders made; gives its path.
    QString put(const QString& relative, qint64 size) const {
        const QString file = dir.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        return file;
    }
    QList<LargeFileInfo> scan(int minimumMb, std::shared_ptr<BS::LargeFileScan> slot = nullptr) {
        return scanResult(minimumMb, std::move(slot)).files;
    }
    BS::LargeFileScanResult scanResult(int minimumMb, std::shared_ptr<BS::LargeFileScan> slot = nullptr) {
        return await(BS::findLargeFiles(
            dir.path(), minimumMb,
            [this](qint64 scanned, qint64 found) { reports.emplace_back(scanned, found); }, std::move(slot)));
    }

    QTemporaryDir dir;
    std::vector<std::pair<qint64, qint64>> reports;
};

TEST_F(LargeFileWalkTest, KeepsFilesFromExactlyTheMinimumUpLargestFirst) {
    const QString exact = put(QStringLiteral("a/exact.bin"), 500 * kMb);
    put(QStringLiteral("a/below.bin"), 500 * kMb - 1);
    const QString huge = put(QStringLiteral("b/c/huge.iso"), 3000 * kMb);
    put(QStringLiteral("small.txt"), 10);
    const QList<LargeFileInfo> found = scan(500);
    EXPECT_EQ(found, (QList<LargeFileInfo>{{huge, 3000 * kMb}, {exact, 500 * kMb}}));
    ASSERT_FALSE(reports.empty());
    // Entries: a, below, exact, b, c, huge, small (folders count too).
    EXPECT_EQ(reports.back(), std::make_pair(qint64(7), qint64(2)));
    EXPECT_EQ(found.front().name(), QStringLiteral("huge.iso"));
}

// The walk's own reports: through a scan, reports still queued when the walk ends are dropped, and a
// walk as fast as an optimised build's can end before its awaiter first looks, so how many of them
// arrive there depends on the machine.
TEST_F(LargeFileWalkTest, ReportsEveryFiveHundredEntriesAndEveryKeptFile) {
    for (int i = 0; i < 1203; ++i) put(QStringLiteral("f/%1").arg(i), 1);
    put(QStringLiteral("big.bin"), 2 * kMb);
    std::atomic<bool> cancel{false};
    std::vector<std::pair<qint64, qint64>> said;
    const BS::LargeFileWalk walk =
        BS::_walkLargeFilesNow(platform::FileTree::current(), dir.path(), kMb, cancel,
                               [&](qint64 handled, qint64 kept) { said.emplace_back(handled, kept); });
    std::vector<qint64> counted;
    int keptReports = 0;
    qint64 keptBefore = 0;
    for (const auto& [handled, kept] : said) {
        if (kept > keptBefore) {
            ++keptReports;
            keptBefore = kept;
        } else {
            counted.push_back(handled);
        }
    }
    EXPECT_EQ(counted, (std::vector<qint64>{BS::kWalkProgressEvery, 2 * BS::kWalkProgressEvery}));
    EXPECT_EQ(keptReports, 1);
    EXPECT_EQ(walk.handled, 1205);  // 1203 files, their folder and the big one
    EXPECT_EQ(walk.kept.size(), 1);
}

TEST_F(LargeFileWalkTest, NeverFollowsLinksAndSurvivesALoop) {
    const QString real = put(QStringLiteral("real/big.bin"), 2 * kMb);
    ASSERT_TRUE(QFile::link(dir.path(), dir.path() + QStringLiteral("/real/loop")));
    ASSERT_TRUE(QFile::link(real, dir.path() + QStringLiteral("/alias.bin")));
    EXPECT_EQ(scan(1), (QList<LargeFileInfo>{{real, 2 * kMb}}));
    EXPECT_EQ(reports.back(), std::make_pair(qint64(4), qint64(1)));
}

TEST_F(LargeFileWalkTest, AChosenLinkToAFolderIsWalkedWhereItPoints) {
    QTemporaryDir outside;
    const QString target = outside.path() + QStringLiteral("/Jeux");
    QDir().mkpath(target);
    QFile f(target + QStringLiteral("/big.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(2 * kMb));
    f.close();
    const QString link = dir.path() + QStringLiteral("/Jeux");
    ASSERT_TRUE(QFile::link(target, link));
    const QList<LargeFileInfo> found = await(BS::findLargeFiles(link, 1, {}, nullptr)).files;
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].sizeBytes, 2 * kMb);
}

// A vanished file is skipped; a folder Windows will not list is skipped and said, so the list is no
// answer for the whole folder.
TEST_F(LargeFileWalkTest, AVanishedFileIsSkippedAndAnUnlistableFolderSaid) {
    FaultyFileTree tree;
    const QString gone = put(QStringLiteral("a/gone.bin"), 3 * kMb);
    put(QStringLiteral("locked/inside.bin"), 3 * kMb);
    const QString kept = put(QStringLiteral("z/kept.bin"), 2 * kMb);
    tree.failStatus(gone);
    tree.failListing(dir.path() + QStringLiteral("/locked"));
    const BS::LargeFileScanResult result = scanResult(1);
    EXPECT_EQ(result.files, (QList<LargeFileInfo>{{kept, 2 * kMb}}));
    EXPECT_EQ(result.outcome, BS::LargeFileScanOutcome::PartlyRead);
    EXPECT_EQ(result.unreadFolders, 1);
    EXPECT_FALSE(result.unreadWhy.isEmpty());
}

TEST_F(LargeFileWalkTest, AnUnlistableTopFolderGivesNothing) {
    FaultyFileTree tree;
    put(QStringLiteral("big.bin"), 3 * kMb);
    tree.failListing(dir.path());
    const BS::LargeFileScanResult result = scanResult(1);
    EXPECT_TRUE(result.files.isEmpty());
    // Nothing was read, so nothing is said of the folder's files.
    EXPECT_EQ(result.outcome, BS::LargeFileScanOutcome::Unreadable);
    EXPECT_EQ(reports.back(), std::make_pair(qint64(0), qint64(0)));
}

TEST_F(LargeFileWalkTest, CancelMidWalkStopsBeforeTheNextEntryAndGivesWhatItKept) {
    for (int i = 0; i < 10; ++i) put(QStringLiteral("f%1.bin").arg(i), (i + 1) * kMb);
    std::atomic<bool> cancel{false};
    std::vector<qint64> seen;
    const BS::LargeFileWalk walk = BS::_walkLargeFilesNow(platform::FileTree::current(), dir.path(), kMb,
                                                          cancel, [&](qint64 handled, qint64 kept) {
                                                              seen.push_back(handled);
                                                              if (kept == 3) cancel = true;
                                                          });
    EXPECT_EQ(walk.handled, 3);
    EXPECT_EQ(walk.kept.size(), 3);
}

TEST_F(LargeFileWalkTest, ACancelledScanStopsItsWalkButNotTheNextScan) {
    for (int i = 0; i < 3000; ++i) put(QStringLiteral("f/%1").arg(i), 1);
    put(QStringLiteral("big.bin"), 2 * kMb);
    auto first = std::make_shared<BS::LargeFileScan>();
    first->cancel();
    const BS::LargeFileScanResult stopped = await(BS::findLargeFiles(dir.path(), 1, {}, first));
    EXPECT_TRUE(stopped.files.isEmpty());
    EXPECT_EQ(stopped.outcome, BS::LargeFileScanOutcome::Cancelled);
    EXPECT_EQ(scan(1).size(), 1) << "the new scan has its own token";
    EXPECT_EQ(reports.back().first, 3002);
}

}  // namespace large_file_walk_test
}  // namespace vantrel::testing
