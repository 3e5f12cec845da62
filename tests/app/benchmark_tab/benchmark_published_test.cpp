// Only what was read leaves the machine. The three ways a result reaches the web service ("Valider" in the
// name dialog after a run, "Comparer", "Tout synchroniser") over the real upload to the fake web
// service, on a machine where Windows did not give the configuration (Linux, a PowerShell that ran
// nothing): the service's log of uploads holds no unread value, and a GPU score a software renderer drew
// never reaches it.
#include "app/services/benchmark_compare_service.h"
#include "app/services/boost/probes.h"
#include "tests/app/benchmark_tab/benchmark_tab_fixture.h"
#include "tests/support/fake_web_service.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace benchmark_published_test {

enum class Path { Validate, Compare, SyncAll };

struct PublishCase {
    const char* label;
    Path path;
};

class PublishedReadings : public BenchmarkTabTest, public ::testing::WithParamInterface<PublishCase> {
protected:
    FakeWebService web;

    void SetUp() override {
        BenchmarkTabTest::SetUp();
        web.on("POST", "/api/account.php?action=submit-benchmark",
               FakeWebService::Reply::json({{"compare_url", "https://vantrel.example/c/1"}}));
        // The processor was read; the graphics card's reading failed, the board's answer was empty.
        pcConfig = PcConfigInfo{QStringLiteral("Inconnue"), QStringLiteral("AMD Ryzen 5 5600X"),
                                BoostService::kConfigUnread +
                                    QStringLiteral("PowerShell s'est terminé sans exécuter le script.")};
    }

    // The result goes out by the case's path; gives once nothing more can be sent.
    void publish(const BenchmarkResult& result) {
        boosttabs::BenchmarkServices services = bench.services();
        services.submitBenchmark = &BenchmarkCompareService::submitBenchmark;
        switch (GetParam().path) {
            case Path::Validate:
                bench.runResult = result;
                openWith(services);
                click(QStringLiteral("benchRunCard"));
                ASSERT_TRUE(eventually([&] { return !module()->running(); }));
                break;
            case Path::Compare:
                bench.local = {result};
                openWith(services, kBenchmarkCompareTab);
                ASSERT_TRUE(find(QStringLiteral("benchCompareButton"))->isEnabled() ==
                            result.isPublishable());
                await(module()->_openBenchmarkComparison(result));
                break;
            case Path::SyncAll:
                bench.local = {result};
                openWith(services, kBenchmarkCompareTab);
                click(QStringLiteral("benchSyncAllButton"));
                ASSERT_TRUE(eventually([&] { return !module()->syncBusy(); }));
                break;
        }
        settle();
    }
    std::vector<FakeWebService::Request> uploads() const {
        return web.requestsTo("/api/account.php", "submit-benchmark");
    }
};

TEST_P(PublishedReadings, AnUploadCarriesOnlyWhatWasRead) {
    publish(benchResult("1741334400000", 30));
    ASSERT_TRUE(eventually([&] { return !uploads().empty(); }, 10000));
    // The upload a run starts without waiting ends by storing the service's address.
    ASSERT_TRUE(eventually([&] { return !bench.replaced.isEmpty(); }, 10000));
    settle();
    for (const FakeWebService::Request& upload : uploads()) {
        const FakeWebService::Json benchmark = upload.json()["benchmark"];
        const QString sent = QString::fromStdString(benchmark.dump());
        EXPECT_FALSE(sent.contains(QStringLiteral("Lecture impossible"))) << benchmark.dump();
        EXPECT_FALSE(sent.contains(QStringLiteral("Inconnue"))) << benchmark.dump();
        EXPECT_EQ(benchmark["cpuModel"], "AMD Ryzen 5 5600X");
        for (const char* unread :
             {"gpuModel", "motherboard", "ramInstalledGb", "ramFrequencyMhz", "maxCpuTemp", "maxGpuTemp",
              "maxCpuUsage", "gpuFpsAvg", "gpuStutterPercent"})
            EXPECT_FALSE(benchmark.contains(unread)) << unread;
        EXPECT_EQ(benchmark["cpuScore"], 4000);
        EXPECT_EQ(benchmark["gpuScore"], 3000);
    }
    // Before naming it, the user read what goes and what does not.
    if (GetParam().path == Path::Validate) {
        ASSERT_EQ(bench.promptedNotices.size(), 1);
        EXPECT_EQ(
            bench.promptedNotices.first(),
            QStringLiteral("Ce résultat sera publié dans le comparatif en ligne, avec ce nom, le nom de cet "
                           "ordinateur, votre nom d'utilisateur et sa configuration (processeur). Non lus "
                           "sur ce PC, donc non publiés : carte graphique, carte mère, quantité de "
                           "mémoire, fréquence de la mémoire."));
    }
}

TEST_P(PublishedReadings, ASoftwareRenderersScoreIsNeverSent) {
    publish(softwareResult("1741334400000", 30));
    QTest::qWait(50);  // an upload started without waiting would have been made by now
    EXPECT_TRUE(uploads().empty());
    EXPECT_TRUE(links.opened.isEmpty());
    const QString why = QStringLiteral("GPU mesuré par un rendu logiciel (llvmpipe (LLVM 15.0.6, 256 bits))");
    switch (GetParam().path) {
        case Path::Validate:
            ASSERT_EQ(bench.promptedNotices.size(), 1);
            EXPECT_TRUE(bench.promptedNotices.first().startsWith(why))
                << bench.promptedNotices.first().toStdString();
            EXPECT_TRUE(bench.promptedNotices.first().contains(QStringLiteral("ne sera pas publié")));
            EXPECT_FALSE(snacks.shown.filter(QStringLiteral("non publié")).isEmpty())
                << snacks.shown.join(" | ").toStdString();
            break;
        case Path::Compare:
            EXPECT_TRUE(module()->syncStatus().startsWith(why)) << module()->syncStatus().toStdString();
            break;
        case Path::SyncAll:
            EXPECT_EQ(
                module()->syncStatus(),
                QStringLiteral("Aucun benchmark publiable à synchroniser : 1 résultat(s) mesuré(s) par un "
                               "rendu logiciel non publié(s)."));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, PublishedReadings,
                         ::testing::Values(PublishCase{"validate", Path::Validate},
                                           PublishCase{"compare", Path::Compare},
                                           PublishCase{"syncAll", Path::SyncAll}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace benchmark_published_test
}  // namespace vantrel::testing
