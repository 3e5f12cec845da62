// The benchmark module's history: loaded when the screen starts and when tab 14 shows empty, merged
// with the account's online list when signed in, and left alone by a load that ends after the screen.
#include "tests/app/benchmark_tab/benchmark_tab_fixture.h"
#include "tests/support/eventually.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace benchmark_history_load_test {

class BenchmarkHistoryLoad : public BenchmarkTabTest {
protected:
    static QStringList ids(const QList<BenchmarkResult>& list) {
        QStringList out;
        for (const BenchmarkResult& r : list) out << r.id;
        return out;
    }
};

TEST_F(BenchmarkHistoryLoad, SignedOutTheScreenStartLoadsTheLocalHistoryAloneAndSelectsTheNewest) {
    bench.local = {benchResult("b", 20), benchResult("a", 10)};
    openBenchmark(kOverviewTab);
    EXPECT_EQ(bench.localLoads, 1);
    EXPECT_TRUE(bench.cloudTokens.isEmpty());
    EXPECT_EQ(ids(module()->history()), (QStringList{"b", "a"}));
    ASSERT_TRUE(module()->selected());
    EXPECT_EQ(module()->selected()->id, QStringLiteral("b"));
}

TEST_F(BenchmarkHistoryLoad, SignedInTheWebFillsEmptyLabelsAndWebOnlyResultsAreListed) {
    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QStringLiteral("local")};
    BenchmarkResult mine = benchResult("same", 10);
    mine.cpuScore = 7000;
    BenchmarkResult online = benchResult("same", 50, 100, 100, "Nommé en ligne");
    online.compareUrl = QStringLiteral("https://site.example/c/same");
    bench.local = {mine};
    bench.web = {online, benchResult("webonly", 30)};
    openBenchmark(kOverviewTab);
    EXPECT_EQ(bench.cloudTokens, QStringList{"tok"});
    EXPECT_EQ(ids(module()->history()), (QStringList{"webonly", "same"}));
    const BenchmarkResult& merged = module()->history()[1];
    EXPECT_EQ(merged.cpuScore, 7000);  // the local figures win
    EXPECT_EQ(merged.benchmarkName, QStringLiteral("Nommé en ligne"));
    EXPECT_EQ(merged.compareUrl, QStringLiteral("https://site.example/c/same"));
    EXPECT_EQ(merged.createdAt, mine.createdAt);
}

TEST_F(BenchmarkHistoryLoad, TheHistoryTabLoadsAgainOnlyWhileTheListIsEmpty) {
    openBenchmark(kOverviewTab);
    EXPECT_EQ(bench.localLoads, 1);
    bench.local = {benchResult("a", 10)};
    showTab(kBenchmarkHistoryTab);
    EXPECT_EQ(bench.localLoads, 2);
    EXPECT_EQ(ids(module()->history()), QStringList{"a"});
    showTab(kOverviewTab);
    showTab(kBenchmarkHistoryTab);
    EXPECT_EQ(bench.localLoads, 2);
    showTab(kBenchmarkCompareTab);  // loads nothing
    EXPECT_EQ(bench.localLoads, 2);
}

TEST_F(BenchmarkHistoryLoad, ASelectionStaysAcrossRefreshesAndAnEmptyListSelectsTheLastRun) {
    bench.local = {benchResult("b", 20), benchResult("a", 10)};
    openBenchmark(kBenchmarkHistoryTab);
    module()->select(bench.local[1]);
    bench.local = {benchResult("c", 30)};
    await(module()->_loadBenchmarkHistory());
    EXPECT_EQ(module()->selected()->id, QStringLiteral("a"));  // even though it left the list

    // A run since the screen opened, then an empty history and no selection.
    bench.nameAnswer = std::nullopt;
    await(module()->_runBenchmark());
    settle();
    const QString runId = module()->lastResult()->id;
    bench.local.clear();
    module()->closeDetail();
    await(module()->_deleteBenchmark(*module()->selected()));  // clears the selection, reloads
    ASSERT_TRUE(module()->selected());
    EXPECT_EQ(module()->selected()->id, runId);
    EXPECT_TRUE(module()->history().isEmpty());
}

// A history file that could not be read is no empty history: the tab says so instead of "Aucun benchmark
// enregistré".
TEST_F(BenchmarkHistoryLoad, AnUnreadHistoryFileIsSaidNotShownAsEmpty) {
    bench.localUnread = QStringLiteral("Permission non accordée");
    openBenchmark(kBenchmarkHistoryTab);
    EXPECT_TRUE(module()->history().isEmpty());
    EXPECT_EQ(find(QStringLiteral("benchEmptyCard")), nullptr);
    EXPECT_EQ(
        labelTextsIn(find(QStringLiteral("benchHistoryNotice"))),
        QStringList{QStringLiteral("Historique de cet ordinateur illisible (Permission non accordée) : il "
                                   "sera mis de côté au prochain enregistrement.")});
    // Read again, the notice goes.
    bench.localUnread.clear();
    await(module()->_loadBenchmarkHistory());
    settle();
    EXPECT_EQ(find(QStringLiteral("benchHistoryNotice")), nullptr);
    EXPECT_NE(find(QStringLiteral("benchEmptyCard")), nullptr);
}

// Entries of the file that are not results are said with their count, beside the ones that are; with
// none readable, the count stands instead of "Aucun benchmark enregistré".
TEST_F(BenchmarkHistoryLoad, EntriesOfTheFileLeftOutAreCounted) {
    bench.local = {benchResult("a", 10)};
    bench.localLeftOut = 2;
    bench.localKeptAs = QStringLiteral("/home/x/Documents/Vantrel/vantrel_benchmark_history.json.bad-1");
    openBenchmark(kBenchmarkHistoryTab);
    EXPECT_EQ(ids(module()->history()), QStringList{"a"});
    EXPECT_EQ(
        labelTextsIn(find(QStringLiteral("benchHistoryNotice"))),
        QStringList{QStringLiteral("2 résultats de l'historique de cet ordinateur sont illisibles et ne "
                                   "sont pas affichés. Une copie du fichier est gardée : "
                                   "vantrel_benchmark_history.json.bad-1.")});
    bench.local.clear();
    bench.localLeftOut = 1;
    bench.localKeptAs.clear();
    await(module()->_loadBenchmarkHistory());
    settle();
    EXPECT_EQ(find(QStringLiteral("benchEmptyCard")), nullptr);
    EXPECT_EQ(labelTextsIn(find(QStringLiteral("benchHistoryNotice"))),
              QStringList{QStringLiteral(
                  "1 résultat de l'historique de cet ordinateur est illisible et n'est pas affiché.")});
}

// Before the first load ends the list is not known: the tabs say they load, never "no benchmark".
TEST_F(BenchmarkHistoryLoad, AFirstLoadShowsThatItLoads) {
    Gate hold;
    bench.holdLocal = &hold;
    openBenchmark(kBenchmarkHistoryTab);
    EXPECT_FALSE(module()->historyRead());
    EXPECT_NE(find(QStringLiteral("benchHistoryLoading")), nullptr);
    EXPECT_EQ(find(QStringLiteral("benchEmptyCard")), nullptr);
    hold.open();
    VANTREL_EVENTUALLY(module()->historyRead());
    settle();
    EXPECT_EQ(find(QStringLiteral("benchHistoryLoading")), nullptr);
    EXPECT_NE(find(QStringLiteral("benchEmptyCard")), nullptr);
}

TEST_F(BenchmarkHistoryLoad, ALoadThatEndsAfterTheScreenClosedChangesNothing) {
    Gate hold;
    bench.holdLocal = &hold;
    bench.local = {benchResult("a", 10)};
    openBenchmark(kBenchmarkHistoryTab);
    QPointer<boosttabs::BenchmarkModule> gone = module();
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->history().isEmpty());
    screen.reset();
    EXPECT_FALSE(gone);
    hold.open();
    settle();  // the load resumes into nothing and ends quietly
    EXPECT_EQ(bench.localLoads, 1);
}

TEST_F(BenchmarkHistoryLoad, TheThreeTabsHaveViewsAndTheHistoryTabShowsTheLoadedList) {
    bench.local = {benchResult("b", 20, 4000, 3000, "Après nettoyage"), benchResult("a", 10)};
    openBenchmark(kBenchmarkHistoryTab);
    ASSERT_NE(screen->findChild<boosttabs::BenchmarkHistoryTab*>(), nullptr);
    EXPECT_EQ(rowIds(QStringLiteral("benchHistoryRow")), (QStringList{"b", "a"}));
    showTab(kBenchmarkTab);
    EXPECT_NE(screen->findChild<boosttabs::BenchmarkTab*>(), nullptr);
    showTab(kBenchmarkCompareTab);
    EXPECT_EQ(rowIds(QStringLiteral("benchCompareRow")), (QStringList{"b", "a"}));
}

}  // namespace benchmark_history_load_test
}  // namespace vantrel::testing
