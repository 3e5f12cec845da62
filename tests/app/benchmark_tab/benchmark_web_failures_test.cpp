// The benchmark tabs when the web service refuses, cannot be reached or answers with something else:
// the screen names the failure, never shows it as done, and never shows a list it could not read.
#include "app/config/api_endpoint.h"
#include "tests/app/benchmark_tab/benchmark_tab_fixture.h"
#include "tests/support/fake_web_service.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::testing {
namespace benchmark_web_failures_test {

using Reply = FakeWebService::Reply;

const std::string kDelete = "/api/account.php?action=delete-benchmark";
const std::string kMine = "/api/account.php?action=my-benchmarks";

// One way of answering: a reply of the fake service, or nobody at all listening at the address.
struct Answer {
    const char* name;
    std::optional<Reply> reply;
    const char* says;  // in what the screen shows
};

// The service the clients talk to during one test: the fake, or (without a reply) an address where
// nothing listens.
class Service {
public:
    Service() : _web(std::make_unique<FakeWebService>()) {}
    ~Service() {
        if (!_web) ApiEndpoint::setBaseUrlOverride(std::nullopt);
    }
    // Answers `route` so; a missing reply takes the whole service away.
    void answer(const std::string& method, const std::string& route, const std::optional<Reply>& reply) {
        if (reply) {
            _web->on(method, route, *reply);
            return;
        }
        const QString unused = _web->baseUrl();
        _web.reset();
        ApiEndpoint::setBaseUrlOverride(unused);
    }
    FakeWebService* web() const { return _web.get(); }

private:
    std::unique_ptr<FakeWebService> _web;
};

// The online list as the service writes it, holding `ids`.
Reply onlineList(const QList<BenchmarkResult>& results) {
    FakeWebService::Json items = FakeWebService::Json::array();
    for (const BenchmarkResult& r : results)
        items.push_back(FakeWebService::Json::parse(dumpJson(r.toJson())));
    return Reply::json({{"ok", true}, {"items", items}});
}

class BenchmarkWebFailures : public BenchmarkTabTest {
protected:
    Service service;

    // The fake's local history and dialogs; the real web calls.
    boosttabs::BenchmarkServices liveWebServices() {
        boosttabs::BenchmarkServices services = bench.services();
        const boosttabs::BenchmarkServices live = boosttabs::BenchmarkServices::live();
        services.loadCloudHistory = live.loadCloudHistory;
        services.deleteBenchmark = live.deleteBenchmark;
        services.submitBenchmark = live.submitBenchmark;
        return services;
    }
    QStringList historyIds() const {
        QStringList out;
        for (const BenchmarkResult& r : module()->history()) out << r.id;
        return out;
    }
};

// --- Delete ---

class BenchmarkDeleteRefused : public BenchmarkWebFailures, public ::testing::WithParamInterface<Answer> {};

TEST_P(BenchmarkDeleteRefused, NothingIsDeletedAndTheFailureIsNamed) {
    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QString()};
    bench.local = {benchResult("b", 20), benchResult("a", 10)};
    service.web()->on("GET", kMine, onlineList(bench.local));
    openWith(liveWebServices(), kBenchmarkHistoryTab);
    ASSERT_TRUE(eventually([&] { return historyIds() == QStringList{"b", "a"}; }));
    settle();
    service.answer("POST", kDelete, GetParam().reply);

    click(rowOf(QStringLiteral("benchHistoryRow"), "b"));
    click(QStringLiteral("benchDeleteButton"));
    ASSERT_TRUE(eventually([&] { return !snacks.shown.isEmpty(); }, 8000));
    settle();
    ASSERT_EQ(snacks.shown.size(), 1) << snacks.shown.join(QLatin1Char('|')).toStdString();
    const QString said = snacks.shown.first();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Benchmark non supprimé : "))) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8(GetParam().says))) << said.toStdString();
    EXPECT_TRUE(bench.deletedLocal.isEmpty());
    // Still there, as said, on screen and after a refresh.
    ASSERT_NE(find(QStringLiteral("benchDetail")), nullptr);
    EXPECT_EQ(find(QStringLiteral("benchDetail"))->property("resultId").toString(), QStringLiteral("b"));
    await(module()->_loadBenchmarkHistory());
    EXPECT_TRUE(historyIds().contains(QStringLiteral("b")));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BenchmarkDeleteRefused,
    ::testing::Values(Answer{"Status500", Reply::html(500), "a refusé la demande (HTTP 500)"},
                      Answer{"Status503", Reply::json({{"error", "Maintenance"}}, 503),
                             "(HTTP 503 : Maintenance)"},
                      Answer{"Status401", Reply::json({{"ok", false}}, 401), "votre session a expiré"},
                      Answer{"NoServer", std::nullopt, "injoignable"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BenchmarkWebFailures, AnAcceptedDeleteRemovesTheResultHereAndOnline) {
    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QString()};
    bench.local = {benchResult("b", 20), benchResult("a", 10)};
    service.web()->on("GET", kMine, onlineList(bench.local));
    openWith(liveWebServices(), kBenchmarkHistoryTab);
    ASSERT_TRUE(eventually([&] { return historyIds() == QStringList{"b", "a"}; }));
    service.web()->on("POST", kDelete, Reply::json({{"ok", true}}));
    // The service no longer lists it once it accepted.
    service.web()->on("GET", kMine, onlineList({bench.local[1]}));
    await(module()->_deleteBenchmark(bench.local.first()));
    settle();
    EXPECT_EQ(snacks.shown, QStringList{QStringLiteral("Benchmark supprimé")});
    EXPECT_EQ(bench.deletedLocal, QStringList{"b"});
    EXPECT_EQ(historyIds(), QStringList{"a"});
}

// A result that was never published (never uploaded: partial, or drawn by a software renderer) has no
// copy on the service: deleting it asks only this computer, says so, and a service that refuses every
// deletion cannot keep it here forever.
struct NeverPublished {
    const char* name;
    void (*make)(BenchmarkResult&);
};

class BenchmarkNeverPublishedDelete : public BenchmarkWebFailures,
                                      public ::testing::WithParamInterface<NeverPublished> {};

TEST_P(BenchmarkNeverPublishedDelete, GoesFromTheLocalHistoryWithoutAskingTheService) {
    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QString()};
    BenchmarkResult home = benchResult("b", 20);
    GetParam().make(home);
    ASSERT_FALSE(home.isPublishable());
    bench.local = {home, benchResult("a", 10)};
    service.web()->on("GET", kMine, onlineList({bench.local[1]}));
    service.web()->on("POST", kDelete, Reply::html(500));
    openWith(liveWebServices(), kBenchmarkHistoryTab);
    ASSERT_TRUE(eventually([&] { return historyIds() == QStringList{"b", "a"}; }));
    settle();

    click(rowOf(QStringLiteral("benchHistoryRow"), "b"));
    click(QStringLiteral("benchDeleteButton"));
    ASSERT_TRUE(eventually([&] { return !snacks.shown.isEmpty(); }, 8000));
    settle();
    EXPECT_EQ(bench.deleteQuestionsLocalOnly, QList<bool>{true});
    EXPECT_TRUE(service.web()->requestsTo("/api/account.php", "delete-benchmark").empty());
    EXPECT_EQ(bench.deletedLocal, QStringList{"b"});
    EXPECT_EQ(snacks.shown, QStringList{QStringLiteral("Benchmark supprimé de l'historique local")});
    EXPECT_EQ(historyIds(), QStringList{"a"});
}

INSTANTIATE_TEST_SUITE_P(
    Results, BenchmarkNeverPublishedDelete,
    ::testing::Values(NeverPublished{"SoftwareRendered",
                                     [](BenchmarkResult& r) {
                                         r.softwareRenderer = QStringLiteral("llvmpipe");
                                     }},
                      NeverPublished{"Partial", [](BenchmarkResult& r) { r.measured.disk = false; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The question says what goes: only this computer's history for a result never published, both
// histories for one that was.
TEST_F(BenchmarkTabTest, TheDeleteQuestionNamesTheHistoriesConcerned) {
    BenchmarkResult software = benchResult("s", 20);
    software.softwareRenderer = QStringLiteral("WARP");
    BenchmarkResult uploaded = benchResult("u", 10);
    uploaded.softwareRenderer = QStringLiteral("WARP");  // an older version uploaded it: it has an address
    uploaded.compareUrl = QStringLiteral("https://example.invalid/benchmarks.html?benchmarkId=u");
    bench.local = {software, uploaded, benchResult("p", 5)};
    bench.deleteAnswer = false;
    openBenchmark(kBenchmarkHistoryTab);
    for (const BenchmarkResult& r : bench.local) await(module()->_confirmDeleteBenchmark(r));
    EXPECT_EQ(bench.deleteQuestionsLocalOnly, (QList<bool>{true, false, false}));
}

// The question as the user sees it, over the screen: this computer's history only, for a result never
// published. The build folder's review/ gets the screen with the question, for a look.
TEST_F(BenchmarkTabTest, TheLiveQuestionForANeverPublishedResultNamesOnlyTheLocalHistory) {
    bench.useRealDialogs = true;
    BenchmarkResult software = benchResult("s", 20);
    software.softwareRenderer = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
    bench.local = {software};
    openBenchmark(kBenchmarkHistoryTab);
    click(QStringLiteral("benchRowDelete"));
    QDialog* asked = nullptr;
    ASSERT_TRUE(
        eventually([&] { return (asked = dialog(QStringLiteral("benchmarkDeleteDialog"))) != nullptr; }));
    const QString said = labelTextsIn(asked).join(QLatin1Char(' '));
    EXPECT_TRUE(said.contains(QStringLiteral("Suppression de l'historique local"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("serveur"))) << said.toStdString();
    const QString review = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(review);
    screen->window()->grab().save(review + QStringLiteral("/benchmark_delete_local.png"));
    asked->reject();
    settle();
    EXPECT_TRUE(bench.deletedLocal.isEmpty());
}

// --- The online list ---

class BenchmarkOnlineListUnread : public BenchmarkWebFailures,
                                  public ::testing::WithParamInterface<Answer> {};

// The local results show alone, and the banner over them says the online list was not read, and why:
// an unread list is neither an empty one nor the one read before.
TEST_P(BenchmarkOnlineListUnread, TheLocalResultsShowUnderTheFailure) {
    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QString()};
    bench.local = {benchResult("a", 10)};
    const BenchmarkResult online = benchResult("w", 40);
    service.web()->on("GET", kMine, onlineList({online}));
    openWith(liveWebServices(), kBenchmarkHistoryTab);
    ASSERT_TRUE(eventually([&] { return historyIds() == QStringList{"w", "a"}; }));
    settle();
    EXPECT_EQ(find(QStringLiteral("benchHistoryNotice")), nullptr);

    service.answer("GET", kMine, GetParam().reply);
    await(module()->_loadBenchmarkHistory());
    settle();
    EXPECT_EQ(historyIds(), QStringList{"a"});
    const QString notice = labelTextsIn(find(QStringLiteral("benchHistoryNotice"))).join(QLatin1Char(' '));
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Historique en ligne non lu : "))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QString::fromUtf8(GetParam().says))) << notice.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("Seuls les résultats de cet ordinateur sont affichés")));
    showTab(kBenchmarkCompareTab);
    EXPECT_NE(find(QStringLiteral("benchHistoryNotice")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BenchmarkOnlineListUnread,
    ::testing::Values(Answer{"Status500", Reply::html(500), "a refusé la demande (HTTP 500)"},
                      Answer{"Status503", Reply::html(503), "a refusé la demande (HTTP 503)"},
                      Answer{"Status401", Reply::json({{"ok", false}}, 401), "votre session a expiré"},
                      Answer{"WrongShape", Reply::json({{"ok", true}, {"results", "none"}}), "illisible"},
                      Answer{"NotJson", Reply::html(200), "illisible"},
                      Answer{"NoServer", std::nullopt, "injoignable"}),
    [](const auto& info) { return std::string(info.param.name); });

// An item of the list that is not a result is not shown as a partial result of today with scores of 0:
// it is left out, and the count said.
TEST_F(BenchmarkWebFailures, OnlineItemsOfTheWrongShapeAreLeftOutAndCounted) {
    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QString()};
    bench.local = {benchResult("a", 10)};
    FakeWebService::Json items = FakeWebService::Json::array();
    items.push_back(FakeWebService::Json::parse(dumpJson(benchResult("w", 40).toJson())));
    items.push_back({{"id", "x"}, {"name", "Sans scores"}});
    service.web()->on("GET", kMine, Reply::json({{"ok", true}, {"items", items}}));
    openWith(liveWebServices(), kBenchmarkHistoryTab);
    ASSERT_TRUE(eventually([&] { return historyIds() == QStringList{"w", "a"}; }));
    settle();
    EXPECT_EQ(rowOf(QStringLiteral("benchHistoryRow"), "x"), nullptr);
    EXPECT_EQ(labelTextsIn(find(QStringLiteral("benchHistoryNotice"))).join(QLatin1Char(' ')),
              QStringLiteral("1 résultat(s) de l'historique en ligne illisible(s), non affiché(s)."));
}

// --- Upload ---

const std::string kSubmit = "/api/account.php?action=submit-benchmark";

class BenchmarkUploadRefused : public BenchmarkWebFailures, public ::testing::WithParamInterface<Answer> {};

// "Comparer" and "Tout synchroniser" with the upload refused: the status names why, in the failure's
// tone, and counts nothing as sent.
TEST_P(BenchmarkUploadRefused, TheStatusNamesTheFailure) {
    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QString()};
    bench.local = {benchResult("b", 20), benchResult("a", 10)};
    bench.cloudOutcome = WebOutcome::success();
    boosttabs::BenchmarkServices services = liveWebServices();
    services.loadCloudHistory = bench.services().loadCloudHistory;
    openWith(services, kBenchmarkCompareTab);
    service.answer("POST", kSubmit, GetParam().reply);

    await(module()->_openBenchmarkComparison(bench.local.first()));
    settle();
    EXPECT_TRUE(module()->syncFailed());
    EXPECT_TRUE(module()->syncStatus().startsWith(QStringLiteral("Benchmark non envoyé : ")))
        << module()->syncStatus().toStdString();
    EXPECT_TRUE(module()->syncStatus().contains(QString::fromUtf8(GetParam().says)))
        << module()->syncStatus().toStdString();
    EXPECT_TRUE(bench.replaced.isEmpty());

    await(module()->_syncAllBenchmarks());
    settle();
    EXPECT_TRUE(module()->syncFailed());
    EXPECT_TRUE(module()->syncStatus().startsWith(QStringLiteral("Échec de la synchronisation : ")))
        << module()->syncStatus().toStdString();
    EXPECT_TRUE(module()->syncStatus().contains(QString::fromUtf8(GetParam().says)))
        << module()->syncStatus().toStdString();
    EXPECT_EQ(labelTextsIn(find(QStringLiteral("benchSyncStatus"))), QStringList{module()->syncStatus()});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BenchmarkUploadRefused,
    ::testing::Values(Answer{"Status500", Reply::html(500), "a refusé la demande (HTTP 500)"},
                      Answer{"Status503", Reply::json({{"error", "Maintenance"}}, 503),
                             "(HTTP 503 : Maintenance)"},
                      Answer{"Status401", Reply::json({{"ok", false}}, 401), "votre session a expiré"},
                      Answer{"WrongShape", Reply::json({{"ok", true}}), "illisible"},
                      Answer{"NoServer", std::nullopt, "injoignable"}),
    [](const auto& info) { return std::string(info.param.name); });

// "Tout synchroniser" stops at a refused session: the results left are not sent once the service has
// ended it (signed out, the account's token is gone and they would go out without it).
TEST_F(BenchmarkWebFailures, SyncingStopsWhenTheServiceEndsTheSession) {
    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QString()};
    bench.local = {benchResult("c", 30), benchResult("b", 20), benchResult("a", 10)};
    bench.cloudOutcome = WebOutcome::success();
    boosttabs::BenchmarkServices services = liveWebServices();
    services.loadCloudHistory = bench.services().loadCloudHistory;
    openWith(services, kBenchmarkCompareTab);
    service.answer("POST", kSubmit, Reply::json({{"ok", false}}, 401));

    await(module()->_syncAllBenchmarks());
    settle();
    EXPECT_EQ(service.web()->requestsTo("/api/account.php", "submit-benchmark").size(), 1u);
    EXPECT_TRUE(module()->syncFailed());
    EXPECT_TRUE(
        module()->syncStatus().startsWith(QStringLiteral("Échec de la synchronisation : votre session")))
        << module()->syncStatus().toStdString();
}

}  // namespace benchmark_web_failures_test
}  // namespace vantrel::testing
