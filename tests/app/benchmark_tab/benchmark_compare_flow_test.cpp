// Tabs 14 and 15: the comparison page opened from a result, "Tout synchroniser", and deleting a result.
#include "app/config/api_endpoint.h"
#include "app/screens/boost/tabs/benchmark/benchmark_parts.h"
#include "app/services/benchmark/benchmark_history.h"
#include "app/widgets/palette.h"
#include "tests/app/benchmark_tab/benchmark_tab_fixture.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLabel>

namespace vantrel::testing {
namespace benchmark_compare_flow_test {

// The colour the status banner writes its text in: a failure in the danger tone, anything else in the
// run's blue.
QColor statusInk(QWidget* banner) {
    // With no banner or no text label the result is an invalid QColor, which equals none of the
    // expected tones, so the caller's comparison fails instead of a null pointer being read.
    auto* text = banner ? banner->findChild<QLabel*>(QStringLiteral("infoBannerText")) : nullptr;
    return text ? text->palette().color(QPalette::WindowText) : QColor();
}

// `answer` has three meanings: no value is a refused upload, an empty string is an accepted upload
// without an address, and other text is an address that still has to qualify as a web page. Only
// the first is a failure, which is why `failed` is kept apart from `stored`.
struct OpenCase {
    const char* label;
    std::optional<QString> answer;  // none: the service refused the upload
    bool stored;                    // the answer is kept as the result's address and opened
    const char* status;
    bool failed = false;  // the status reads as a failure
};

class BenchmarkOpenComparison : public BenchmarkTabTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(BenchmarkOpenComparison, OnlyAWebPageIsStoredAndOpenedElseThePageOfTheId) {
    // The id holds a space, a slash and a non-ASCII letter on purpose, so that the fallback
    // address shows whether it is encoded.
    BenchmarkResult entry = benchResult("id 1/é", 10);
    bench.local = {entry};
    bench.submitAnswer = GetParam().answer;
    openBenchmark(kBenchmarkCompareTab);
    click(QStringLiteral("benchCompareButton"));
    // The click only starts the upload; the busy state drops when the whole sequence of upload,
    // storing and opening has ended, so nothing may be checked before that.
    ASSERT_TRUE(eventually([&] { return !module()->syncBusy(); }));
    settle();
    ASSERT_EQ(links.opened.size(), 1);
    if (GetParam().stored) {
        EXPECT_EQ(links.opened.first(), QUrl(*GetParam().answer));
        // The address goes into the existing entry by a replace. A save would be the path for a
        // new result, so `saved` has to stay empty.
        ASSERT_EQ(bench.replaced.size(), 1);
        EXPECT_EQ(bench.local.first().compareUrl, *GetParam().answer);
        EXPECT_TRUE(bench.saved.isEmpty());
        // The module holds its own copies in the list and in the selection; both must carry the
        // address, or the screen would go on showing the result without it.
        EXPECT_EQ(module()->history().first().compareUrl, *GetParam().answer);
        EXPECT_EQ(module()->selected()->compareUrl, *GetParam().answer);
    } else {
        // Compared in the fully encoded form, because QUrl's default text shows some escapes
        // decoded. Space becomes %20, the slash %2F and é the two UTF-8 bytes %C3%A9; a bare slash
        // would not be told apart from one that belongs to the address.
        EXPECT_EQ(
            links.opened.first().toString(QUrl::FullyEncoded).toStdString(),
            QString(ApiEndpoint::baseUrl() + QStringLiteral("/benchmarks.html?benchmarkId=id%201%2F%C3%A9"))
                .toStdString());
        EXPECT_TRUE(bench.replaced.isEmpty());
        EXPECT_EQ(module()->history().first().compareUrl, QString());
    }
    EXPECT_TRUE(
        labelTextsIn(find(QStringLiteral("benchSyncStatus"))).contains(QString::fromUtf8(GetParam().status)));
    EXPECT_EQ(statusInk(find(QStringLiteral("benchSyncStatus"))),
              GetParam().failed ? palette::kToneDanger : boosttabs::benchview::kRunBlue);
    // Whatever the answer, the button must come back, or one refused upload would block the next
    // try.
    EXPECT_TRUE(find(QStringLiteral("benchCompareButton"))->isEnabled());
}

// "empty", "file" and "javascript" are accepted uploads whose answer is no web page: the address
// is dropped, the page of the id opens and the status stays blue. Only "refused" is red, yet it
// opens the same page.
INSTANTIATE_TEST_SUITE_P(
    Answers, BenchmarkOpenComparison,
    ::testing::Values(
        OpenCase{"https", QStringLiteral("https://site.example/c/1"), true, "Comparatif ouvert sur le site."},
        // Refused: the page opens on what the service held before, and the status says this upload
        // is not in it.
        OpenCase{
            "refused", std::nullopt, false,
            "Benchmark non envoyé : le service Vantrel a refusé la demande (HTTP 500). Sa page sur le site "
            "est ouverte sans cet envoi.",
            true},
        OpenCase{"empty", QString(), false, "Ouverture du comparatif (mode hors ligne cloud)."},
        OpenCase{"file", QStringLiteral("file:///C:/Windows/System32/calc.exe"), false,
                 "Ouverture du comparatif (mode hors ligne cloud)."},
        OpenCase{"javascript", QStringLiteral("javascript:alert(1)"), false,
                 "Ouverture du comparatif (mode hors ligne cloud)."}),
    [](const auto& info) { return std::string(info.param.label); });

// The address of a result of the account's online list, stored through the real history file: a full
// local history of 50 keeps every one of its results, those never uploaded included.
class BenchmarkHistoryFileTest : public BenchmarkTabTest {
protected:
    TempHome home;  // outlives the screen, which ends in TearDown
};

TEST_F(BenchmarkHistoryFileTest, AnOnlineResultsAddressNeverPushesALocalResultOutOfTheFile) {
    QStringList localIds;
    Json file = Json::array();
    // Counting down writes the newest result first: the ids run from "1050" to "1001" for a cap of
    // 50, and localIds keeps that order for the comparisons below.
    for (int i = BenchmarkService::kHistoryCap; i >= 1; --i) {
        const BenchmarkResult r = benchResult(QByteArray::number(1000 + i).constData(), i);
        localIds << r.id;
        file.push_back(r.toJson());
    }
    QFile history(BenchmarkService::_historyFile());
    // The file is written before the screen opens, since the screen loads its history from it.
    ASSERT_TRUE(history.open(QIODevice::WriteOnly));
    history.write(dumpJson(file));
    history.close();

    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QString()};
    // 500 makes it newer than every local result, so it is expected at the head of the merged
    // list.
    const BenchmarkResult online = benchResult("online-only", 500);
    bench.web = {online};
    // Only the three history functions are the real ones. Uploads, the online list and link
    // opening stay fake, so the test touches the real file and nothing beyond it.
    boosttabs::BenchmarkServices services = bench.services();
    const boosttabs::BenchmarkServices live = boosttabs::BenchmarkServices::live();
    services.loadHistory = live.loadHistory;
    services.saveResult = live.saveResult;
    services.replaceResult = live.replaceResult;
    openWith(services, kBenchmarkCompareTab);
    // 51 entries: the 50 local ones and the online one. The cap limits the file, not the merged
    // list on screen.
    ASSERT_TRUE(eventually([&] { return module()->history().size() == BenchmarkService::kHistoryCap + 1; }));

    // The file is full at this point, so saving this result as a new entry would push out the
    // oldest one, "1001".
    await(module()->_openBenchmarkComparison(online));
    settle();
    ASSERT_EQ(bench.submits.size(), 1);
    ASSERT_EQ(links.opened.size(), 1);
    EXPECT_EQ(links.opened.first(), QUrl(*bench.submitAnswer));
    // Shown with its address, but not written among the local results.
    EXPECT_EQ(module()->history().first().id, online.id);
    EXPECT_EQ(module()->history().first().compareUrl, *bench.submitAnswer);
    QStringList stored;
    for (const BenchmarkResult& r : await(BenchmarkService::loadHistory())) stored << r.id;
    // Joined into one string, the ids are compared for order as well as for presence, and a
    // failure prints both lists in full.
    EXPECT_EQ(stored.join(QLatin1Char(' ')).toStdString(), localIds.join(QLatin1Char(' ')).toStdString());

    // A local result's address is still kept in the file, in its place.
    const BenchmarkResult oldest = module()->history().last();
    ASSERT_EQ(oldest.id, localIds.last());
    await(module()->_openBenchmarkComparison(oldest));
    const QList<BenchmarkResult> after = await(BenchmarkService::loadHistory());
    // Still the full count and still last: the entry was changed in place, neither added again nor
    // moved to the front.
    ASSERT_EQ(after.size(), BenchmarkService::kHistoryCap);
    EXPECT_EQ(after.last().id, oldest.id);
    EXPECT_EQ(after.last().compareUrl, *bench.submitAnswer);
}

TEST_F(BenchmarkTabTest, AFailingLinkOpenerEndsTheBusyStateAndSaysSo) {
    bench.local = {benchResult("a", 10)};
    // Only the opener fails here; the upload is left as it is, so the red status comes from the
    // link alone.
    links.result = false;
    openBenchmark(kBenchmarkCompareTab);
    await(module()->_openBenchmarkComparison(bench.local.first()));
    settle();
    // The failure must still pass through the end of the busy state, or all upload buttons would
    // stay inert until the screen is rebuilt.
    EXPECT_FALSE(module()->syncBusy());
    ASSERT_EQ(links.opened.size(), 1);
    // Why, in the platform's words, and the address to open by hand.
    EXPECT_EQ(module()->syncStatus(),
              QStringLiteral("Le navigateur n'a pas pu ouvrir le comparatif (le programme chargé d'ouvrir "
                             "l'adresse s'est arrêté avec le code 1). Ouvrez cette adresse : ") +
                  links.opened.first().toString());
    EXPECT_EQ(statusInk(find(QStringLiteral("benchSyncStatus"))), palette::kToneDanger);
    EXPECT_TRUE(find(QStringLiteral("benchSyncAllButton"))->isEnabled());
}

TEST_F(BenchmarkTabTest, WhileAComparisonUploadsTheButtonsAreInertAndTheSubmitCarriesTheAccount) {
    // `bench` keeps a pointer to this local gate, so the held upload has to be released and
    // finished before the test returns.
    Gate hold;
    bench.holdSubmit = &hold;
    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QStringLiteral("Thomas")};
    bench.local = {benchResult("a", 10), benchResult("b", 5)};
    openBenchmark(kBenchmarkCompareTab);
    click(findAll(QStringLiteral("benchCompareButton")).at(0));
    // Checked without waiting: the state has to be set by the click itself, and the closed gate
    // keeps the upload from ending it again.
    ASSERT_TRUE(module()->syncBusy());
    EXPECT_FALSE(find(QStringLiteral("benchCompareButton"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("benchSyncAllButton"))->isEnabled());
    EXPECT_EQ(find(QStringLiteral("benchSyncAllButton"))->accessibleName(), QStringLiteral("Envoi..."));
    // Both calls must return at once instead of queueing: the gate opens only further down, so a
    // call that waited for the first upload would never finish here. The count of 1 below shows
    // that neither sent anything.
    await(module()->_syncAllBenchmarks());  // excluded while busy
    await(module()->_openBenchmarkComparison(bench.local[1]));
    EXPECT_EQ(bench.submits.size(), 1);
    const auto& call = bench.submits.first();
    EXPECT_EQ(call.token, std::optional<QString>("tok"));
    // The second account field is sent as the user name, not the third one, "Thomas".
    EXPECT_EQ(call.username, QStringLiteral("neo"));
    EXPECT_EQ(call.cpu, std::optional<QString>(pcConfig.cpu));  // the screen's reading
    // The history's "Résultat web" is inert meanwhile; "Supprimer" is not.
    module()->openDetail(bench.local.first());
    showTab(kBenchmarkHistoryTab);
    EXPECT_FALSE(find(QStringLiteral("benchWebButton"))->isEnabled());
    EXPECT_TRUE(find(QStringLiteral("benchDeleteButton"))->isEnabled());
    hold.open();
    // Waits for the upload to leave the gate, which must not happen after `hold` is gone.
    ASSERT_TRUE(eventually([&] { return !module()->syncBusy(); }));
}

TEST_F(BenchmarkTabTest, AnUploadBeforeTheScreenReadTheConfigurationReadsItAndKeepsItForTheScreen) {
    // Set before the screen opens, because opening starts the reading that is to be held.
    holdPcConfig = true;  // the screen's own reading has not come yet
    openBenchmark(kBenchmarkCompareTab);
    ASSERT_FALSE(screen->pcConfig());
    await(module()->_syncBenchmarkToCloud(benchResult("a", 1)));
    // One reading, made by the upload itself, which does not wait for the one the screen has
    // pending.
    EXPECT_EQ(bench.pcConfigReads, 1);
    ASSERT_EQ(bench.submits.size(), 1);
    EXPECT_EQ(bench.submits.first().cpu, std::optional<QString>("Ryzen 5"));
    EXPECT_EQ(bench.submits.first().board, std::optional<QString>("B550"));
    // The screen's own reading is still held, so a value here can only have been handed over by
    // the upload.
    ASSERT_TRUE(screen->pcConfig());
    EXPECT_EQ(screen->pcConfig()->gpu, QStringLiteral("RTX 3060"));
    // Lets the screen's pending reading end before the fixture is taken down.
    pcConfigGate.open();
}

// The models are an extra: when they cannot be read the result is still sent, with the three
// fields left without a value rather than as empty text, and the error does not reach the caller.
TEST_F(BenchmarkTabTest, AnUploadWhoseConfigurationReadingFailsGoesWithoutTheModels) {
    holdPcConfig = true;
    bench.pcConfigFails = true;
    openBenchmark(kBenchmarkCompareTab);
    await(module()->_syncBenchmarkToCloud(benchResult("b", 1)));
    ASSERT_EQ(bench.submits.size(), 1);
    EXPECT_FALSE(bench.submits.first().cpu);
    EXPECT_FALSE(bench.submits.first().gpu);
    EXPECT_FALSE(bench.submits.first().board);
    pcConfigGate.open();
}

struct SyncAllCase {
    const char* label;
    int accepted;  // the first n of five uploads get an answer
    const char* status;
    bool failed;  // the banner reads as a failure
};

class BenchmarkSyncAll : public BenchmarkTabTest, public ::testing::WithParamInterface<SyncAllCase> {};

TEST_P(BenchmarkSyncAll, CountsTheUploadsTheServiceAccepted) {
    // The falling second argument puts the results newest first in the order they are added, so
    // upload i takes entry i of the queue set below.
    for (int i = 0; i < 5; ++i) bench.local << benchResult(QByteArray::number(i).constData(), 50 - i);
    // The first n uploads are accepted (an empty address counts), the others fail.
    for (int i = 0; i < 5; ++i)
        bench.submitQueue << (i < GetParam().accepted ? std::optional<QString>(QString()) : std::nullopt);
    openBenchmark(kBenchmarkCompareTab);
    click(QStringLiteral("benchSyncAllButton"));
    ASSERT_TRUE(eventually([&] { return !module()->syncBusy(); }));
    settle();
    // All five are tried even when earlier ones are refused; a refusal does not stop the loop.
    EXPECT_EQ(bench.submits.size(), 5);
    EXPECT_EQ(module()->syncStatus(), QString::fromUtf8(GetParam().status));
    EXPECT_EQ(labelTextsIn(find(QStringLiteral("benchSyncStatus"))),
              QStringList{QString::fromUtf8(GetParam().status)});
    EXPECT_EQ(statusInk(find(QStringLiteral("benchSyncStatus"))),
              GetParam().failed ? palette::kToneDanger : boosttabs::benchview::kRunBlue);
    // Accepted uploads answered with an empty address here, so they count in the status but there
    // is nothing to write into the history.
    EXPECT_TRUE(bench.replaced.isEmpty());  // no address to keep
}

// One refusal is enough for a red banner: 3 of 5 gives the count and the reason in red. With none
// accepted the text changes to a plain failure without a count, and only 5 of 5 is blue.
INSTANTIATE_TEST_SUITE_P(Counts, BenchmarkSyncAll,
                         ::testing::Values(SyncAllCase{"none", 0,
                                                       "Échec de la synchronisation : le service Vantrel a "
                                                       "refusé la demande (HTTP 500).",
                                                       true},
                                           SyncAllCase{
                                               "three", 3,
                                               "3/5 benchmark(s) synchronisé(s), les autres refusés : le "
                                               "service Vantrel a refusé la demande (HTTP 500).",
                                               true},
                                           SyncAllCase{"all", 5, "5/5 benchmark(s) synchronisé(s).", false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A partial result would rank the machine on the floor score standing in for what was not measured: it
// is never sent, its button says so, and "Comparer" reached anyway opens nothing.
TEST_F(BenchmarkTabTest, APartialResultIsNeitherUploadedNorOpened) {
    // The partial result is the newer one, and a complete one stands beside it, so the row has to
    // be looked up by its id.
    const BenchmarkResult partial = partialResult("p", 20);
    bench.local = {partial, benchResult("c", 10)};
    openBenchmark(kBenchmarkCompareTab);
    QWidget* button = rowOf(QStringLiteral("benchCompareRow"), "p")
                          ->findChild<QWidget*>(QStringLiteral("benchCompareButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Non publié"));

    // Direct calls go past the disabled button and reach the module's own check. The upload gives
    // no value, the same answer as a refusal, so a caller has to treat it as "not sent".
    EXPECT_EQ(await(module()->_syncBenchmarkToCloud(partial)), std::nullopt);
    await(module()->_openBenchmarkComparison(partial));
    settle();
    EXPECT_TRUE(bench.submits.isEmpty());
    EXPECT_TRUE(links.opened.isEmpty());
    // The refusal comes before anything is sent, and it must not leave the busy state set behind
    // it.
    EXPECT_FALSE(module()->syncBusy());
    EXPECT_EQ(module()->syncStatus(),
              QStringLiteral("Résultat partiel (GPU non mesuré) : il n'est pas publié dans le comparatif en "
                             "ligne."));
    EXPECT_EQ(statusInk(find(QStringLiteral("benchSyncStatus"))), palette::kToneDanger);

    // In the history's detail, "Résultat web" says the same.
    module()->openDetail(partial);
    showTab(kBenchmarkHistoryTab);
    EXPECT_FALSE(find(QStringLiteral("benchWebButton"))->isEnabled());
    EXPECT_EQ(find(QStringLiteral("benchWebButton"))->accessibleName(), QStringLiteral("Non publié"));
}

// The ids are the positions in the list, so `sent` can be read straight off `partial`: {true,
// false, true, false} leaves "1" and "3".
struct SyncPartialCase {
    const char* label;
    QList<bool> partial;  // per listed result, newest first
    QStringList sent;
    const char* status;
};

class BenchmarkSyncAllPartial : public BenchmarkTabTest,
                                public ::testing::WithParamInterface<SyncPartialCase> {};

TEST_P(BenchmarkSyncAllPartial, SendsAndCountsOnlyTheCompleteResults) {
    for (int i = 0; i < GetParam().partial.size(); ++i) {
        const QByteArray id = QByteArray::number(i);
        // Partial and complete results differ only in how they are built; ids and ages follow the
        // same rule, which keeps the list in index order.
        bench.local << (GetParam().partial[i] ? partialResult(id.constData(), 50 - i)
                                              : benchResult(id.constData(), 50 - i));
    }
    openBenchmark(kBenchmarkCompareTab);
    click(QStringLiteral("benchSyncAllButton"));
    ASSERT_TRUE(eventually([&] { return !module()->syncBusy(); }));
    QStringList sent;
    for (const auto& call : bench.submits) sent << call.result.id;
    // Compares the order as well: uploads go out in the order of the list.
    EXPECT_EQ(sent, GetParam().sent);
    EXPECT_EQ(module()->syncStatus(), QString::fromUtf8(GetParam().status));
    // Leaving partial results out is by rule and no failure, even when nothing at all was sent.
    EXPECT_FALSE(module()->syncFailed());
}

// The total counts complete results only, so "mixed" reads 2/2 and not 2/4, with the two left out
// named in a sentence of their own. "onlyPartial" has a total of 0 and gets its own text instead
// of 0/0.
INSTANTIATE_TEST_SUITE_P(
    Lists, BenchmarkSyncAllPartial,
    ::testing::Values(
        SyncPartialCase{"mixed",
                        {true, false, true, false},
                        {"1", "3"},
                        "2/2 benchmark(s) synchronisé(s). 2 résultat(s) partiel(s) non publié(s)."},
        SyncPartialCase{"onlyPartial",
                        {true},
                        {},
                        "Aucun benchmark complet à synchroniser : 1 résultat(s) partiel(s) non "
                        "publié(s)."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(BenchmarkTabTest, SyncAllWithAnEmptyListSaysSoAndLeavesTheStatus) {
    openBenchmark(kBenchmarkCompareTab);
    click(QStringLiteral("benchSyncAllButton"));
    // Checked straight after the click, since with nothing to upload there is no busy state to
    // wait for. The message is a passing snack and the banner's status stays empty.
    EXPECT_TRUE(snacks.shown.contains(QStringLiteral("Aucun benchmark à synchroniser")));
    EXPECT_EQ(module()->syncStatus(), QString());
    EXPECT_NE(find(QStringLiteral("benchCompareEmpty")), nullptr);
}

TEST_F(BenchmarkTabTest, TheRankingOpensTheServicesPage) {
    openBenchmark(kBenchmarkCompareTab);
    click(QStringLiteral("benchRankingButton"));
    ASSERT_EQ(links.opened.size(), 1);
    // The same page as a comparison uses, but without the benchmarkId part, as no single result is
    // meant.
    EXPECT_EQ(links.opened.first().toString(),
              QString(ApiEndpoint::baseUrl() + QStringLiteral("/benchmarks.html")));
}

// No browser took the ranking page: the red bar says why, in the platform's words, and gives the address.
TEST_F(BenchmarkTabTest, ARankingNoBrowserOpenedSaysWhyAndGivesTheAddress) {
    links.result = false;
    openBenchmark(kBenchmarkCompareTab);
    click(QStringLiteral("benchRankingButton"));
    ASSERT_EQ(links.opened.size(), 1);
    // The ranking reports in a snack and not in the sync banner, because no upload is involved.
    // The address in the text is the one that was tried, so the user can open it by hand.
    EXPECT_EQ(lastSnack(screen.get()),
              QStringLiteral("Le navigateur n'a pas pu ouvrir le classement (le programme chargé d'ouvrir "
                             "l'adresse s'est arrêté avec le code 1). Ouvrez cette adresse : ") +
                  ApiEndpoint::baseUrl() + QStringLiteral("/benchmarks.html"));
    EXPECT_EQ(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
}

TEST_F(BenchmarkTabTest, TappingACompareRowFocusesItWithoutOpeningTheDetail) {
    bench.local = {benchResult("a", 10), benchResult("b", 5)};
    openBenchmark(kBenchmarkCompareTab);
    // The newest result has the focus before any click, so the click on "b" has to move it and not
    // merely set it.
    EXPECT_TRUE(rowOf(QStringLiteral("benchCompareRow"), "a")->property("focused").toBool());
    click(rowOf(QStringLiteral("benchCompareRow"), "b"));
    EXPECT_TRUE(rowOf(QStringLiteral("benchCompareRow"), "b")->property("focused").toBool());
    EXPECT_FALSE(rowOf(QStringLiteral("benchCompareRow"), "a")->property("focused").toBool());
    // In the history tab a click on a row opens the detail; here it must only move the focus.
    EXPECT_FALSE(module()->detailOpen());
}

// --- Delete ---

TEST_F(BenchmarkTabTest, DeletingTheSelectedResultReturnsToTheListAndSelectsTheNewest) {
    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QString()};
    // "b" stands in the middle so that the selection afterwards tells "the newest" from "the next
    // in the list": it must be "c", not "a".
    bench.local = {benchResult("c", 30), benchResult("b", 20), benchResult("a", 10)};
    openBenchmark(kBenchmarkHistoryTab);
    click(rowOf(QStringLiteral("benchHistoryRow"), "b"));
    ASSERT_NE(find(QStringLiteral("benchDetail")), nullptr);
    click(QStringLiteral("benchDeleteButton"));
    // The snack comes after the deletes have succeeded, so waiting for it covers the question, the
    // local delete and the request to the service.
    ASSERT_TRUE(eventually([&] { return snacks.shown.contains(QStringLiteral("Benchmark supprimé")); }));
    settle();
    EXPECT_EQ(bench.deleteQuestions, 1);
    EXPECT_EQ(bench.deletedLocal, QStringList{"b"});
    // The service is asked too, though "b" came from the local list: a result may have been
    // uploaded, and a copy left online would come back with the account's list.
    ASSERT_EQ(bench.webDeletes.size(), 1);
    EXPECT_EQ(bench.webDeletes.first().first, std::optional<QString>("tok"));
    EXPECT_EQ(bench.webDeletes.first().second, QStringLiteral("b"));
    EXPECT_FALSE(module()->detailOpen());
    EXPECT_EQ(module()->selected()->id, QStringLiteral("c"));
    EXPECT_EQ(rowIds(QStringLiteral("benchHistoryRow")), (QStringList{"c", "a"}));
}

TEST_F(BenchmarkTabTest, ADeclinedQuestionDeletesNothingAndAFailingLocalDeleteGoesNoFurther) {
    bench.local = {benchResult("a", 10)};
    // Answers no to the question, so the click on the row's button has to stop right after asking.
    bench.deleteAnswer = false;
    openBenchmark(kBenchmarkHistoryTab);
    click(QStringLiteral("benchRowDelete"));
    EXPECT_EQ(bench.deleteQuestions, 1);
    EXPECT_TRUE(bench.deletedLocal.isEmpty());

    // Taken after the screen has loaded its list, so that only a reload caused by the failed
    // delete would change the count.
    const int loads = bench.localLoads;
    bench.deleteFails = true;
    // Called directly, without the button: deleteAnswer is still false, yet the delete is
    // attempted, so the question belongs to the caller and not to this method. The failure reaches
    // the caller, and the service request, the snack and the reload, which come after the local
    // delete, do not happen.
    EXPECT_THROW(await(module()->_deleteBenchmark(bench.local.first())), FakeBenchmark::Failure);
    EXPECT_TRUE(bench.webDeletes.isEmpty());
    EXPECT_FALSE(snacks.shown.contains(QStringLiteral("Benchmark supprimé")));
    EXPECT_EQ(bench.localLoads, loads);
}

TEST_F(BenchmarkTabTest, DeletingAWebOnlyResultAsksTheServiceAndKeepsTheLocalEntries) {
    bench.account = {QStringLiteral("tok"), QStringLiteral("neo"), QString()};
    bench.local = {benchResult("a", 10)};
    // 40 makes "w" newer than the local "a", so it is the first entry of the merged history and
    // the one deleted below.
    bench.web = {benchResult("w", 40)};
    openBenchmark(kBenchmarkHistoryTab);
    await(module()->_deleteBenchmark(module()->history().first()));
    settle();
    ASSERT_EQ(bench.webDeletes.size(), 1);
    EXPECT_EQ(bench.webDeletes.first().second, QStringLiteral("w"));
    // No local entry has the id "w", so the local delete must find nothing to remove and leave "a"
    // in place, without stopping the request to the service.
    EXPECT_EQ(bench.local.size(), 1);
}

}  // namespace benchmark_compare_flow_test
}  // namespace vantrel::testing
