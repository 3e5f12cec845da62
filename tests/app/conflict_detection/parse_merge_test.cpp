/*
 * Checks the in-memory steps of conflict detection: reading a scanner's JSON into findings,
 * combining several scanners' lists into one, and splitting a verdict's reasons by origin. Scanner
 * text goes through _parseConflictJson, which stamps the category it is given on each finding;
 * _combine then drops duplicate ids, marks findings the ledger knows and sorts the result. The
 * tests share no changing state, so they can run in any order.
 */
#include "app/services/conflict_detection_service.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace vantrel {
namespace {

using Service = ConflictDetectionService;

// --- _parseConflictJson ---

struct ParseCase {
    // Becomes the test's name suffix, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    const char* output;
    QStringList ids;  // in order; empty: nothing parsed
};

class ParseConflictJson : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseConflictJson, ReadsWhatAScannerPrints) {
    const QList<DetectedConflict> found =
        Service::_parseConflictJson(QString::fromUtf8(GetParam().output), QStringLiteral("tweak"));
    QStringList ids;
    for (const DetectedConflict& c : found) ids << c.id;
    EXPECT_EQ(ids, GetParam().ids);
}

// A lone object reads as a list of one. Elements that are not objects are passed over, but a field
// of the wrong type discards the whole output: "Desc":12 in b takes the valid a with it. A missing
// Id is tolerated as "unknown", while Id 7 is a type error and yields nothing.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ParseConflictJson,
    ::testing::Values(
        ParseCase{"empty", "", {}}, ParseCase{"blank", " \r\n ", {}}, ParseCase{"null", "null", {}},
        ParseCase{"oneObject", R"({"Id":"a","Name":"A","Sev":"info"})", {QStringLiteral("a")}},
        ParseCase{"array", R"([{"Id":"a"},{"Id":"b"}])", {QStringLiteral("a"), QStringLiteral("b")}},
        ParseCase{"nonObjectElementsSkipped", R"([1,"x",null,{"Id":"b"},[]])", {QStringLiteral("b")}},
        ParseCase{"missingIdIsUnknown", R"([{"Name":"A"}])", {QStringLiteral("unknown")}},
        ParseCase{"wrongTypeEmptiesTheScanner", R"([{"Id":"a"},{"Id":"b","Desc":12}])", {}},
        ParseCase{"idOfWrongType", R"({"Id":7})", {}},
        ParseCase{"notJson", "Get-ItemProperty : accès refusé", {}},
        ParseCase{"truncated", R"([{"Id":"a"},{"Id":)", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseConflictJsonFields, FillsEveryFieldAndDefaultsWhatIsMissing) {
    const QList<DetectedConflict> found = Service::_parseConflictJson(
        QString::fromUtf8(R"([{"Id":"svc_wer","Name":"Windows Error Reporting désactivé","Sev":"WARNING",)"
                          R"("Desc":"Rapports d'erreur","Reco":"OK.","Evidence":"Service WerSvc Start=4"},)"
                          R"({"Evidence":null,"Sev":"Critical"},{"Sev":"grave"},{"Sev":"critical "}])"),
        QStringLiteral("service"));
    // Stops on a wrong size, since the indexing below would otherwise read past the list.
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found[0].id, QStringLiteral("svc_wer"));
    EXPECT_EQ(found[0].name, QStringLiteral("Windows Error Reporting désactivé"));
    EXPECT_EQ(found[0].description, QStringLiteral("Rapports d'erreur"));
    EXPECT_EQ(found[0].recommendation, QStringLiteral("OK."));
    EXPECT_EQ(found[0].severity, ConflictSeverity::Warning);  // any letter case
    EXPECT_EQ(found[0].evidence, std::optional<QString>(QStringLiteral("Service WerSvc Start=4")));
    // The category comes from the caller's second argument, not from the JSON.
    EXPECT_EQ(found[0].category, QStringLiteral("service"));
    // Parsing does not consult the ledger; a finding can become ours only later, in _combine.
    EXPECT_EQ(found[0].origin, PriorOptOrigin::ThirdParty);

    EXPECT_EQ(found[1].id, QStringLiteral("unknown"));
    EXPECT_EQ(found[1].name, QStringLiteral("?"));
    EXPECT_TRUE(found[1].description.isEmpty());
    // A JSON null counts as missing here, unlike the wrong type that empties a whole output.
    EXPECT_EQ(found[1].evidence, std::nullopt);
    EXPECT_EQ(found[1].severity, ConflictSeverity::Critical);
    EXPECT_EQ(found[2].severity, ConflictSeverity::Info);  // unknown words are information
    EXPECT_EQ(found[3].severity, ConflictSeverity::Info);  // no trimming of the severity word
}

// --- merge, origin, sort ---

DetectedConflict finding(const char* id, const char* name, ConflictSeverity severity, const char* category,
                         const char* description = "") {
    // Origin and evidence keep their defaults, so a later "/ours" can come from _combine alone.
    DetectedConflict c;
    c.id = QString::fromUtf8(id);
    c.name = QString::fromUtf8(name);
    c.severity = severity;
    c.category = QString::fromUtf8(category);
    c.description = QString::fromUtf8(description);
    return c;
}

// Flattens findings to "id/name" lines, with "/ours" for our origin, so one comparison covers
// membership, order and origin.
QStringList describe(const QList<DetectedConflict>& list) {
    QStringList out;
    for (const DetectedConflict& c : list)
        out << c.id + QLatin1Char('/') + c.name +
                   (c.origin == PriorOptOrigin::Vantrel ? QStringLiteral("/ours") : QString());
    return out;
}

// Answers no for every id, so origins stay unmarked in the tests about duplicates and order.
const Service::IsApplied kNothingApplied = [](const QString&) { return false; };

TEST(CombineFindings, AMoreSevereLaterFindingReplacesTheFirstInItsPlace) {
    using S = ConflictSeverity;
    // Each inner list is one scanner's output, and their order gives the precedence between
    // equals. Here x starts as Info, is replaced by the first Warning, and the second Warning is
    // dropped because it is not more severe.
    const QList<DetectedConflict> combined =
        Service::_combine({{finding("x", "X premier", S::Info, "tool"), finding("y", "Y", S::Info, "tool")},
                           {finding("x", "X second", S::Warning, "tweak", "plus grave")},
                           {finding("x", "X troisième", S::Warning, "tweak")}},
                          kNothingApplied);
    ASSERT_EQ(combined.size(), 2);
    // Warning sorts first; the replacement is the second finding, not the equally severe third.
    EXPECT_EQ(describe(combined), (QStringList{QStringLiteral("x/X second"), QStringLiteral("y/Y")}));
    // The whole finding is replaced, not just its severity, so the description comes along.
    EXPECT_EQ(combined[0].description, QStringLiteral("plus grave"));
}

TEST(CombineFindings, AnEquallySevereDuplicateKeepsTheFirstFinding) {
    using S = ConflictSeverity;
    // The tweak-values scanner comes before the catalogue, both report priority_separation.
    const QList<DetectedConflict> combined = Service::_combine(
        {{finding("priority_separation", "Win32PrioritySeparation modifié", S::Info, "tweak")},
         {finding("priority_separation", "Win32PrioritySeparation tweaké", S::Info, "tweak")}},
        kNothingApplied);
    // The names differ in their last word, which tells which duplicate survived.
    EXPECT_EQ(describe(combined),
              QStringList{QStringLiteral("priority_separation/Win32PrioritySeparation modifié")});
}

TEST(CombineFindings, OnlyTweaksAndServicesTheLedgerKnowsBecomeOurs) {
    using S = ConflictSeverity;
    // This ledger claims an id in every category, so only the category can explain why tool_x,
    // proc_x and task_x stay third party.
    const Service::IsApplied applied = [](const QString& id) {
        return id == QLatin1String("hags_state") || id == QLatin1String("svc_x") ||
               id == QLatin1String("tool_x") || id == QLatin1String("proc_x") ||
               id == QLatin1String("task_x");
    };
    const QList<DetectedConflict> combined = Service::_combine(
        {{finding("hags_state", "a", S::Info, "tweak"), finding("svc_x", "b", S::Info, "service"),
          finding("tool_x", "c", S::Info, "tool"), finding("proc_x", "d", S::Info, "process"),
          finding("task_x", "e", S::Info, "task"), finding("other", "f", S::Info, "tweak")}},
        applied);
    // With equal severities the names a to f fix the order, so the lines come out as they went in.
    EXPECT_EQ(describe(combined),
              (QStringList{QStringLiteral("hags_state/a/ours"), QStringLiteral("svc_x/b/ours"),
                           QStringLiteral("tool_x/c"), QStringLiteral("proc_x/d"), QStringLiteral("task_x/e"),
                           QStringLiteral("other/f")}));
}

TEST(CombineFindings, SortsBySeverityThenByNameWhateverItsCase) {
    using S = ConflictSeverity;
    const QList<DetectedConflict> combined = Service::_combine(
        {{finding("1", "zeta", S::Info, "tool"), finding("2", "Beta", S::Warning, "tool"),
          finding("3", "alpha", S::Warning, "tool"), finding("4", "Omega", S::Critical, "tool"),
          finding("5", "Alpha", S::Info, "tool"), finding("6", "delta", S::Info, "tool")}},
        kNothingApplied);
    // The critical 4 leads, then the warnings alpha and Beta, then Alpha, delta and zeta. A
    // case-sensitive comparison would put Beta before alpha, because capitals have lower character
    // codes.
    EXPECT_EQ(describe(combined),
              (QStringList{QStringLiteral("4/Omega"), QStringLiteral("3/alpha"), QStringLiteral("2/Beta"),
                           QStringLiteral("5/Alpha"), QStringLiteral("6/delta"), QStringLiteral("1/zeta")}));
}

// --- verdict ---

TEST(PriorOptimizationVerdictTest, SplitsReasonsByOriginInOrder) {
    PriorOptimizationVerdict verdict;
    EXPECT_FALSE(verdict.hasPriorByThirdParty());
    EXPECT_FALSE(verdict.hasPriorByVantrel());
    // One foreign reason sits between two of ours, so a split that reversed or lost entries would
    // show: c must be the second of ours although it is third overall.
    verdict.reasons = {{QStringLiteral("a"), QStringLiteral("A"), PriorOptOrigin::Vantrel},
                       {QStringLiteral("b"), QStringLiteral("B"), PriorOptOrigin::ThirdParty},
                       {QStringLiteral("c"), QStringLiteral("C"), PriorOptOrigin::Vantrel}};
    EXPECT_TRUE(verdict.hasPriorByThirdParty());
    EXPECT_TRUE(verdict.hasPriorByVantrel());
    ASSERT_EQ(verdict.vantrelReasons().size(), 2);
    EXPECT_EQ(verdict.vantrelReasons()[1].id, QStringLiteral("c"));
    ASSERT_EQ(verdict.thirdPartyReasons().size(), 1);
    EXPECT_EQ(verdict.thirdPartyReasons()[0].id, QStringLiteral("b"));
}

}  // namespace
}  // namespace vantrel
