// The analysis's estimate over a generated tree: every file once however many rows reach it, and a file
// with a name outside a row's places not counted for that row.
#include "app/services/boost/cleaning_table.h"
#include "tests/app/cleaners/junk_tree.h"
#include "tests/support/async.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vantrel::BoostService {
namespace cleaning_estimate_test {

using testing::await;

class CleaningEstimateTest : public testing::JunkTreeTest {
protected:
    bool hardLink(const QString& file, const QString& relative) {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        return ::link(QFile::encodeName(file).constData(), QFile::encodeName(path(relative)).constData()) ==
               0;
    }
    CleaningEstimate estimate(const QStringList& keys) { return await(estimateCleaningRows(keys)); }
};

const QStringList kTemps{QStringLiteral("userTemp"), QStringLiteral("windowsTemp")};

// TEMP pointing at Windows\Temp: each row would free the folder, the disk holds it once.
TEST_F(CleaningEstimateTest, TwoRowsOverOneFolderCountItOnce) {
    env.set("TEMP", path(QStringLiteral("Windows/Temp")));
    const qint64 temp = fill(QStringLiteral("Windows/Temp"));
    const CleaningEstimate e = estimate(kTemps);
    EXPECT_EQ(e.sizes.value(QStringLiteral("userTemp")), temp);
    EXPECT_EQ(e.sizes.value(QStringLiteral("windowsTemp")), temp);
    EXPECT_EQ(e.shared, (QList<CleaningEstimate::Shared>{{kTemps, temp}}));
    EXPECT_EQ(e.totalOf(kTemps), temp);
    EXPECT_EQ(e.totalOf({QStringLiteral("windowsTemp")}), temp);
}

// TEMP inside Windows\Temp: the nested folder's files are shared, the rest is Windows\Temp's own.
TEST_F(CleaningEstimateTest, ANestedPlaceSharesOnlyWhatItHolds) {
    env.set("TEMP", path(QStringLiteral("Windows/Temp/user")));
    const qint64 own = fill(QStringLiteral("Windows/Temp/setup"));
    const qint64 user = fill(QStringLiteral("Windows/Temp/user"));
    const CleaningEstimate e = estimate(kTemps);
    EXPECT_EQ(e.sizes.value(QStringLiteral("userTemp")), user);
    EXPECT_EQ(e.sizes.value(QStringLiteral("windowsTemp")), own + user);
    EXPECT_EQ(e.totalOf(kTemps), own + user);
}

// A second name of a file: counted where every name is inside the row's places, never elsewhere.
TEST_F(CleaningEstimateTest, AFileWithANameOutsideTheRowIsNotItsToFree) {
    const qint64 own = fill(QStringLiteral("Windows/Temp"));
    const QString kept = put(QStringLiteral("Users/ana/Documents/save.bin"), 4096);
    ASSERT_TRUE(hardLink(kept, QStringLiteral("Windows/Temp/save.tmp")));
    const QString twice = put(QStringLiteral("Windows/Temp/a/twice.bin"), 333);
    ASSERT_TRUE(hardLink(twice, QStringLiteral("Windows/Temp/b/twice.bin")));
    EXPECT_EQ(estimate({QStringLiteral("windowsTemp")}).sizes.value(QStringLiteral("windowsTemp")),
              own + 333);
}

// A row whose place could not be resolved is no figure: it says why.
TEST_F(CleaningEstimateTest, AnUnresolvedPlaceIsNoFigure) {
    env.set("LOCALAPPDATA", QString());
    const CleaningEstimate e = estimate({QStringLiteral("office"), QStringLiteral("windowsTemp")});
    EXPECT_FALSE(e.sizes.contains(QStringLiteral("office")));
    EXPECT_TRUE(
        e.failures.value(QStringLiteral("office")).startsWith(QStringLiteral("Emplacement introuvable")))
        << e.failures.value(QStringLiteral("office")).toStdString();
    EXPECT_EQ(e.sizes.value(QStringLiteral("windowsTemp")), 0);
}

}  // namespace cleaning_estimate_test
}  // namespace vantrel::BoostService
