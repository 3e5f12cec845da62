/*
 * Checks how the local benchmark history and the account's online one become a single list, which
 * result is selected after loading, and how the online list is read. Merging and selection are
 * pure functions tested on small made-up results. The online part goes from parsing one JSON reply
 * to a full request against a fake web service, including the ways it can fail. Throughout, a list
 * that could not be read must stay distinguishable from an empty one.
 */
#include "app/services/benchmark/benchmark_history_merge.h"

#include "app/config/api_endpoint.h"
#include "tests/support/async.h"
#include "tests/support/fake_web_service.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::BenchmarkService {
namespace {

using testing::await;

// Builds a result with just the fields the merge looks at. The time is in seconds since the epoch,
// so small numbers are enough to set an order, and the equal default score keeps it out of the way
// where it does not matter.
BenchmarkResult entry(const char* id, std::int64_t seconds, const char* name = "", std::int64_t cpu = 1000) {
    BenchmarkResult r;
    r.id = QString::fromLatin1(id);
    r.createdAt = SystemTime(std::chrono::seconds(seconds));
    r.benchmarkName = QString::fromUtf8(name);
    r.cpuScore = cpu;
    return r;
}

// Reduces results to their ids, in list order, so that one comparison checks content, order and
// duplicates together.
QStringList ids(const QList<BenchmarkResult>& results) {
    QStringList out;
    for (const BenchmarkResult& r : results) out << r.id;
    return out;
}

struct MergeCase {
    const char* name;
    // The results kept on this computer; their scores and times win over those of an online twin
    // with the same id.
    QList<BenchmarkResult> local;
    QList<BenchmarkResult> web;
    QStringList ids;          // merged, in order
    QStringList names;        // benchmarkName of each
    QList<std::int64_t> cpu;  // cpuScore of each
};
class MergeHistories : public ::testing::TestWithParam<MergeCase> {};
TEST_P(MergeHistories, LocalFiguresWebLabelsNewestFirst) {
    const QList<BenchmarkResult> merged = _mergeBenchmarkHistories(GetParam().local, GetParam().web);
    EXPECT_EQ(ids(merged), GetParam().ids);
    // Collected in the merged order, so a label or score attached to the wrong id shows up as a
    // mismatch.
    QStringList names;
    QList<std::int64_t> cpu;
    for (const BenchmarkResult& r : merged) {
        names << r.benchmarkName;
        cpu << r.cpuScore;
    }
    EXPECT_EQ(names, GetParam().names);
    EXPECT_EQ(cpu, GetParam().cpu);
}
// Results pair up by id. In LocalTimeDecidesTheOrder, a has local time 1 and online time 20: the
// local one counts, so the order is b (9), c (5), a (1), whereas the online time would put a
// first. Of two online twins the later in the list replaces the earlier.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeHistories,
    ::testing::Values(
        MergeCase{"LocalOnly", {entry("a", 1), entry("b", 2)}, {}, {"b", "a"}, {"", ""}, {1000, 1000}},
        MergeCase{"WebFillsAnEmptyName",
                  {entry("a", 1, "", 4000)},
                  {entry("a", 1, "Web", 10)},
                  {"a"},
                  {"Web"},
                  {4000}},
        MergeCase{"LocalNameStays",
                  {entry("a", 1, "Local", 4000)},
                  {entry("a", 1, "Web", 10)},
                  {"a"},
                  {"Local"},
                  {4000}},
        MergeCase{
            "WebOnlyIsShown", {entry("a", 1)}, {entry("w", 5, "Web")}, {"w", "a"}, {"Web", ""}, {1000, 1000}},
        MergeCase{"LaterWebTwinWins",
                  {},
                  {entry("w", 5, "first"), entry("w", 5, "second")},
                  {"w"},
                  {"second"},
                  {1000}},
        MergeCase{"LocalTimeDecidesTheOrder",
                  {entry("a", 1), entry("b", 9)},
                  {entry("a", 20), entry("c", 5)},
                  {"b", "c", "a"},
                  {"", "", ""},
                  {1000, 1000, 1000}},
        MergeCase{"NothingAtAll", {}, {}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MergeHistories, EveryLabelAndTheAddressComeFromTheWebOnlyWhereLocalIsEmpty) {
    BenchmarkResult local = entry("a", 1);
    local.machineName = QStringLiteral("PC-LOCAL");
    // The online twin carries another time and another machine name on purpose: both must lose to
    // the local values, while the fields left empty locally are filled.
    BenchmarkResult web = entry("a", 50, "Web");
    web.machineName = QStringLiteral("PC-WEB");
    web.ownerName = QStringLiteral("Léa");
    web.compareUrl = QStringLiteral("https://vantrel.fr/c/1");
    const QList<BenchmarkResult> merged = _mergeBenchmarkHistories({local}, {web});
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].benchmarkName, QStringLiteral("Web"));
    EXPECT_EQ(merged[0].machineName, QStringLiteral("PC-LOCAL"));
    EXPECT_EQ(merged[0].ownerName, QStringLiteral("Léa"));
    EXPECT_EQ(merged[0].compareUrl, QStringLiteral("https://vantrel.fr/c/1"));
    // Stays at second 1 and does not move to the online 50, or a sync could reorder the history.
    EXPECT_EQ(merged[0].createdAt, local.createdAt);
}

struct SelectionCase {
    const char* name;
    // The selection before loading; when there is one it is kept, even if the loaded history does
    // not contain it.
    std::optional<BenchmarkResult> current;
    QList<BenchmarkResult> history;
    // The result of the last run, which is used only when nothing is selected and the history is
    // empty.
    std::optional<BenchmarkResult> lastRun;
    const char* selected;  // id; nullptr: none
};
class SelectionAfterLoad : public ::testing::TestWithParam<SelectionCase> {};
TEST_P(SelectionAfterLoad, KeepsOrPicksTheNewest) {
    const std::optional<BenchmarkResult> picked =
        _selectionAfterLoad(GetParam().current, GetParam().history, GetParam().lastRun);
    if (!GetParam().selected) {
        EXPECT_FALSE(picked.has_value());
    } else {
        // Ends the test here if nothing was picked, since the next line reads the value.
        ASSERT_TRUE(picked.has_value());
        EXPECT_EQ(picked->id.toStdString(), GetParam().selected);
    }
}
// In NewestWhenNone the history's newest entry n wins although a last run exists; in
// SelectionStays s is kept although the history holds only n.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionAfterLoad,
    ::testing::Values(
        SelectionCase{"NewestWhenNone", std::nullopt, {entry("n", 9), entry("o", 1)}, entry("r", 5), "n"},
        SelectionCase{"SelectionStays", entry("s", 3), {entry("n", 9)}, std::nullopt, "s"},
        SelectionCase{"LastRunWhenEmpty", std::nullopt, {}, entry("r", 5), "r"},
        SelectionCase{"NothingAtAll", std::nullopt, {}, std::nullopt, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// An item of the account's list as the service writes one: an id, its time and the four scores.
std::string item(const char* id, const char* extra = "") {
    // The extra text goes in just before the closing brace, so it has to begin with its own comma,
    // as in ,"name":"Mon PC".
    return std::string(R"({"id":")") + id +
           R"(","createdAt":"2026-03-07T09:00:00","cpuScore":4000,"gpuScore":3000,"ramScore":5200,)"
           R"("diskScore":6100)" +
           extra + "}";
}

struct ItemsCase {
    const char* name;
    std::string reply;
    // An empty list here means the reply was read and holds no results, which is not the same as
    // having no list.
    std::optional<QStringList> ids;  // none: the reply holds no list
    int unreadable;
};
class CloudItems : public ::testing::TestWithParam<ItemsCase> {};
TEST_P(CloudItems, ReadsResultsInOrderAndCountsTheRest) {
    // Starts at a value no count can have, so a parser that forgets to write it fails even where 0
    // is expected.
    int unreadable = -1;
    const std::optional<QList<BenchmarkResult>> items =
        _benchmarkItemsOf(Json::parse(GetParam().reply), &unreadable);
    ASSERT_EQ(items.has_value(), GetParam().ids.has_value());
    // Without a list there is nothing left to compare, and the count is not looked at in those
    // cases.
    if (!items) return;
    EXPECT_EQ(ids(*items), *GetParam().ids);
    EXPECT_EQ(unreadable, GetParam().unreadable);
}
// The 8 in NonResultsLeftOut are the number, the text, the null, the object with only an id, the
// one with only a score, the unreadable date, the score of 0 and the empty id. The bare id 1 being
// dropped does not stop the complete result 1 further on from being kept.
INSTANTIATE_TEST_SUITE_P(
    Replies, CloudItems,
    ::testing::Values(
        ItemsCase{"Items", R"({"items":[)" + item("2") + "," + item("1") + "]}", QStringList{"2", "1"}, 0},
        ItemsCase{"EmptyList", R"({"items":[]})", QStringList{}, 0},
        // Each of these would show as a partial result of today with scores of 0.
        ItemsCase{
            "NonResultsLeftOut",
            R"({"items":[)" + item("2") + R"(,3,"x",null,{"id":"1"},{"cpuScore":4000},)" +
                R"({"id":"9","createdAt":"hier","cpuScore":1,"gpuScore":1,"ramScore":1,"diskScore":1},)" +
                R"({"id":"8","createdAt":"2026-03-07T09:00:00","cpuScore":0,"gpuScore":1,"ramScore":1,)"
                R"("diskScore":1},)" +
                item("") + "," + item("1") + "]}",
            QStringList{"2", "1"}, 8},
        ItemsCase{"ItemsNotAnArray", R"({"items":{"id":"1"}})", std::nullopt, 0},
        ItemsCase{"NoItems", R"({"ok":true})", std::nullopt, 0},
        ItemsCase{"NotAnObject", R"([{"id":"1"}])", std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CloudHistory, ReadsTheAccountsItemsWithTheirWebLabels) {
    testing::FakeWebService web;
    // The list is served for this exact method, path and query, so a request made any other way
    // would not get it.
    web.on("GET", "/api/account.php?action=my-benchmarks",
           testing::FakeWebService::Reply::text(
               200, R"({"ok":true,"items":[)" + item("7", R"(,"name":"Mon PC")") + "]}", "application/json"));
    const CloudHistory read = await(_loadCloudBenchmarkHistory(QStringLiteral("tok")));
    // Checked apart from the items, because the outcome is what tells a list that was read from
    // one that was not.
    EXPECT_TRUE(read.outcome.done());
    ASSERT_EQ(read.items.size(), 1);
    EXPECT_EQ(read.items[0].benchmarkName, QStringLiteral("Mon PC"));
    // The default item's score comes through the request unchanged, next to the label taken from
    // the reply's name field.
    EXPECT_EQ(read.items[0].cpuScore, 4000);
    ASSERT_TRUE(web.lastRequest().has_value());
    // The token passed in must travel as a bearer token in the header.
    EXPECT_EQ(web.lastRequest()->header("Authorization"), std::optional<std::string>("Bearer tok"));
}

// Every way the service can fail the online list gives no list and names the failure: an unread list
// is never an empty one.
struct CloudFailureCase {
    const char* name;
    std::optional<testing::FakeWebService::Reply> reply;  // none: nobody listens
    WebOutcome::Kind kind;
    // Part of the message shown to the user; a fragment is enough, and it includes the status or
    // the service's own words where there are any.
    const char* says;
};
class CloudHistoryFailure : public ::testing::TestWithParam<CloudFailureCase> {};
TEST_P(CloudHistoryFailure, GivesNoListAndNamesTheFailure) {
    // Held by pointer so that the service can be shut down in the middle of the test.
    auto web = std::make_unique<testing::FakeWebService>();
    if (GetParam().reply) {
        web->on("GET", "/api/account.php?action=my-benchmarks", *GetParam().reply);
    } else {
        // The address has to be read while the service still exists; once it is gone, nobody
        // listens there and the connection fails.
        const QString unused = web->baseUrl();
        web.reset();
        ApiEndpoint::setBaseUrlOverride(unused);
    }
    const CloudHistory read = await(_loadCloudBenchmarkHistory(QStringLiteral("tok")));
    // The override is shared beyond this test, so it is cleared before the checks; web is empty
    // only in the branch that set it.
    if (!web) ApiEndpoint::setBaseUrlOverride(std::nullopt);
    EXPECT_EQ(read.outcome.kind, GetParam().kind);
    EXPECT_TRUE(read.outcome.text.contains(QString::fromUtf8(GetParam().says)))
        << read.outcome.text.toStdString();
    // The outcome names the failure, and no partial items may come along with it.
    EXPECT_TRUE(read.items.isEmpty());
}
using Reply = testing::FakeWebService::Reply;
// A 401 is told apart from other refusals because it means the session has expired. A 200 reply
// can still be a refusal when ok is false, and it is unreadable when it is a web page or says ok
// without any items. Words sent by the service are added to the message, after the status if that
// is an error: (HTTP 503 : Maintenance).
INSTANTIATE_TEST_SUITE_P(
    Replies, CloudHistoryFailure,
    ::testing::Values(
        CloudFailureCase{"Status500", Reply::html(500), WebOutcome::Kind::Refused,
                         "a refusé la demande (HTTP 500)"},
        CloudFailureCase{"Status503WithWords", Reply::json({{"error", "Maintenance"}}, 503),
                         WebOutcome::Kind::Refused, "(HTTP 503 : Maintenance)"},
        CloudFailureCase{"Status401", Reply::json({{"ok", false}}, 401), WebOutcome::Kind::SessionExpired,
                         "session a expiré"},
        CloudFailureCase{"OkFalse", Reply::json({{"ok", false}, {"error", "Compte suspendu"}}),
                         WebOutcome::Kind::Refused, "refusé la demande (Compte suspendu)"},
        CloudFailureCase{"OkFalseWithoutWords", Reply::json({{"ok", false}}), WebOutcome::Kind::Refused,
                         "le service Vantrel a refusé la demande"},
        CloudFailureCase{"NoItems", Reply::json({{"ok", true}}), WebOutcome::Kind::Unreadable, "illisible"},
        CloudFailureCase{"Html", Reply::html(200), WebOutcome::Kind::Unreadable, "illisible"},
        CloudFailureCase{"NoServer", std::nullopt, WebOutcome::Kind::Unreachable, "injoignable"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::BenchmarkService
