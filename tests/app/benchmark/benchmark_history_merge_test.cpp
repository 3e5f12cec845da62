#include "app/services/benchmark/benchmark_history_merge.h"

#include "tests/support/async.h"
#include "tests/support/fake_web_service.h"

#include <gtest/gtest.h>

namespace vantrel::BenchmarkService {
namespace {

using testing::await;

BenchmarkResult entry(const char* id, std::int64_t seconds, const char* name = "", std::int64_t cpu = 1000) {
    BenchmarkResult r;
    r.id = QString::fromLatin1(id);
    r.createdAt = SystemTime(std::chrono::seconds(seconds));
    r.benchmarkName = QString::fromUtf8(name);
    r.cpuScore = cpu;
    return r;
}

QStringList ids(const QList<BenchmarkResult>& results) {
    QStringList out;
    for (const BenchmarkResult& r : results) out << r.id;
    return out;
}

struct MergeCase {
    const char* name;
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
    QStringList names;
    QList<std::int64_t> cpu;
    for (const BenchmarkResult& r : merged) {
        names << r.benchmarkName;
        cpu << r.cpuScore;
    }
    EXPECT_EQ(names, GetParam().names);
    EXPECT_EQ(cpu, GetParam().cpu);
}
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
    EXPECT_EQ(merged[0].createdAt, local.createdAt);
}

struct SelectionCase {
    const char* name;
    std::optional<BenchmarkResult> current;
    QList<BenchmarkResult> history;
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
        ASSERT_TRUE(picked.has_value());
        EXPECT_EQ(picked->id.toStdString(), GetParam().selected);
    }
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionAfterLoad,
    ::testing::Values(
        SelectionCase{"NewestWhenNone", std::nullopt, {entry("n", 9), entry("o", 1)}, entry("r", 5), "n"},
        SelectionCase{"SelectionStays", entry("s", 3), {entry("n", 9)}, std::nullopt, "s"},
        SelectionCase{"LastRunWhenEmpty", std::nullopt, {}, entry("r", 5), "r"},
        SelectionCase{"NothingAtAll", std::nullopt, {}, std::nullopt, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct ItemsCase {
    const char* name;
    const char* reply;
    QStringList ids;
};
class CloudItems : public ::testing::TestWithParam<ItemsCase> {};
TEST_P(CloudItems, ReadsObjectsInOrder) {
    EXPECT_EQ(ids(_benchmarkItemsOf(Json::parse(GetParam().reply))), GetParam().ids);
}
INSTANTIATE_TEST_SUITE_P(
    Replies, CloudItems,
    ::testing::Values(ItemsCase{"Items", R"({"items":[{"id":"2"},{"id":"1"}]})", {"2", "1"}},
                      ItemsCase{
                          "NonObjectsSkipped", R"({"items":[{"id":"2"},3,"x",null,{"id":"1"}]})", {"2", "1"}},
                      ItemsCase{"ItemsNotAnArray", R"({"items":{"id":"1"}})", {}},
                      ItemsCase{"NoItems", R"({"ok":true})", {}},
                      ItemsCase{"NotAnObject", R"([{"id":"1"}])", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CloudHistory, ReadsTheAccountsItemsWithTheirWebLabels) {
    testing::FakeWebService web;
    web.on("GET", "/api/account.php?action=my-benchmarks",
           testing::FakeWebService::Reply::json(
               {{"ok", true}, {"items", {{{"id", "7"}, {"name", "Mon PC"}, {"cpuScore", "4100"}}}}}));
    const QList<BenchmarkResult> results = await(_loadCloudBenchmarkHistory(QStringLiteral("tok")));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].benchmarkName, QStringLiteral("Mon PC"));
    EXPECT_EQ(results[0].cpuScore, 4100);
    ASSERT_TRUE(web.lastRequest().has_value());
    EXPECT_EQ(web.lastRequest()->header("Authorization"), std::optional<std::string>("Bearer tok"));
}

TEST(CloudHistory, UnreachableServiceGivesNothing) {
    testing::FakeWebService web;
    web.on("GET", "/api/account.php?action=my-benchmarks", testing::FakeWebService::Reply::html(502));
    EXPECT_TRUE(await(_loadCloudBenchmarkHistory(QStringLiteral("tok"))).isEmpty());
}

}  // namespace
}  // namespace vantrel::BenchmarkService
