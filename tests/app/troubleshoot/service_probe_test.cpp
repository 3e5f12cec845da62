/*
 * Checks how service states are probed through PowerShell, from the script to the verdict. Keys
 * are built into one script, its "key|status|start type" lines are parsed into ServiceCheckResult
 * values, and keys without a line are added as unread. Services with a per-user suffix have their
 * own script and reader. Most tests call these steps directly on strings, while those on
 * TroubleshootTest run a whole diagnosis over prepared answers and look at the processes it
 * started. Throughout, "Unread" (no answer) is kept apart from "NotFound" (Windows has no such
 * service).
 */
#include "app/services/troubleshoot_service.h"
#include "tests/app/troubleshoot/troubleshoot_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace probe_tests {

using TS = TroubleshootService;

// indexOf() gives -1 for a missing text, so the first position being at least 0 and the second
// being greater proves both that the snippets are there and that they keep the order of the keys.
TEST(ServiceProbeScript, OneSnippetPerKeyInOrderEachPrintingItsKey) {
    const QString script = TS::_buildMultiServiceScript({QStringLiteral("WSearch"), QStringLiteral("BITS")});
    const qsizetype search = script.indexOf(QLatin1String("Get-Service -Name 'WSearch' -ErrorAction Stop"));
    const qsizetype bits = script.indexOf(QLatin1String("Get-Service -Name 'BITS' -ErrorAction Stop"));
    EXPECT_GE(search, 0);
    EXPECT_GT(bits, search);
    // Each key answers for itself: its state, Windows' "no such service", or unread.
    for (const char* line : {"'WSearch|'", "'WSearch|NotFound|Unknown'", "'WSearch|Unread|Unknown'",
                             "'BITS|'", "'BITS|NotFound|Unknown'", "'BITS|Unread|Unknown'"})
        EXPECT_TRUE(script.contains(QLatin1String(line))) << line;
    // No keys means no script at all, not an empty shell of one.
    EXPECT_EQ(TS::_buildMultiServiceScript({}), QString());
}

// Keys are placed inside single quotes, where a quote in the key would end the string and let the
// rest run as a command. Unfit keys are dropped one by one: Spooler, standing between two bad
// ones, still gets its snippet.
TEST(ServiceProbeScript, KeysThatAreNotServiceNamesNeverReachTheScript) {
    const QString script = TS::_buildMultiServiceScript(
        {QStringLiteral("x'; Stop-Computer; '"), QStringLiteral("Spooler"), QStringLiteral("a b")});
    EXPECT_FALSE(script.contains(QLatin1String("Stop-Computer")));
    EXPECT_FALSE(script.contains(QLatin1String("a b")));
    EXPECT_TRUE(script.contains(QLatin1String("'Spooler|'")));
}

// The name becomes the suffix of the generated test name, so it may hold only letters, digits and
// underscores and has to be unique in its list.
struct LineCase {
    const char* name;
    QString line;
    ServiceCheckResult expected;
};

class ParseServiceLine : public ::testing::TestWithParam<LineCase> {};

// The table knows WSearch alone, which lets the cases show both the lookup of a display name and
// the fallback to the key.
TEST_P(ParseServiceLine, ReadsNameStatusAndStartType) {
    const TS::ServiceTable names = {{QStringLiteral("WSearch"), QStringLiteral("Windows Search")}};
    EXPECT_EQ(TS::_parseServiceLine(GetParam().line, names), GetParam().expected);
}

// Parts are split at the bars and trimmed. A part that is absent becomes "Unknown", as for
// "Spooler|Stopped", which has no start type; a part that is present but blank stays empty, as in
// the last case.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseServiceLine,
    ::testing::Values(
        LineCase{"threeParts",
                 QStringLiteral(" WSearch | Running | Automatic "),
                 {QStringLiteral("WSearch"), QStringLiteral("Windows Search"), QStringLiteral("Running"),
                  QStringLiteral("Automatic")}},
        LineCase{"onePart",
                 QStringLiteral("WSearch"),
                 {QStringLiteral("WSearch"), QStringLiteral("Windows Search"), QStringLiteral("Unknown"),
                  QStringLiteral("Unknown")}},
        LineCase{"keyNotInTheTable",
                 QStringLiteral("Spooler|Stopped"),
                 {QStringLiteral("Spooler"), QStringLiteral("Spooler"), QStringLiteral("Stopped"),
                  QStringLiteral("Unknown")}},
        LineCase{"blanks", QStringLiteral("  |  |  "), {QString(), QString(), QString(), QString()}}),
    [](const auto& info) { return std::string(info.param.name); });

// The probe prints a line for every key: one it left out was not read.
TEST(ServiceProbeOutput, MissingKeysFollowInTableOrderAsUnread) {
    // C3 has no display name, so its key has to stand in for it.
    const TS::ServiceTable table = {{QStringLiteral("A1"), QStringLiteral("Alpha")},
                                    {QStringLiteral("B2"), QStringLiteral("Beta")},
                                    {QStringLiteral("C3"), QString()},
                                    {QStringLiteral("D4"), QStringLiteral("Delta")}};
    // The line without a bar and the blank line are skipped. D4 and B2 come first, in the order
    // they were printed; A1 and C3, which have no line, follow in table order, giving four rows
    // for four keys.
    const QList<ServiceCheckResult> read = TS::_readServiceProbe(
        QStringLiteral("warning without a bar\r\nD4|Running|Manual\r\n\r\nB2|Stopped|Manual\r\n"), table);
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read[0], (ServiceCheckResult{QStringLiteral("D4"), QStringLiteral("Delta"),
                                           QStringLiteral("Running"), QStringLiteral("Manual")}));
    EXPECT_EQ(read[1].name, QStringLiteral("B2"));
    EXPECT_EQ(read[2], (ServiceCheckResult{QStringLiteral("A1"), QStringLiteral("Alpha"),
                                           QStringLiteral("Unread"), QStringLiteral("Unknown")}));
    EXPECT_EQ(read[3], (ServiceCheckResult{QStringLiteral("C3"), QStringLiteral("C3"),
                                           QStringLiteral("Unread"), QStringLiteral("Unknown")}));
}

// An empty answer (a PowerShell that ran nothing) never reads as stopped or missing services.
TEST(ServiceProbeOutput, EmptyOutputGivesEveryKeyAsUnread) {
    // With no line at all, the whole table goes through the same filling step, here a single key.
    // Unread must not count as a problem, or a silent PowerShell would lead to a repair offer.
    const TS::ServiceTable table = {{QStringLiteral("A1"), QStringLiteral("Alpha")}};
    const QList<ServiceCheckResult> read = TS::_readServiceProbe(QString(), table);
    ASSERT_EQ(read.size(), 1);
    EXPECT_TRUE(read[0].isUnread());
    EXPECT_FALSE(read[0].isProblematic());
}

struct HealthCase {
    const char* name;
    QString status;
    QString startType;
    bool problematic;
};

class IsProblematic : public ::testing::TestWithParam<HealthCase> {};

// Both names are a dummy "K", as the verdict rests on the status and start type alone.
TEST_P(IsProblematic, MissingStoppedOrDisabledOnly) {
    const ServiceCheckResult s{QStringLiteral("K"), QStringLiteral("K"), GetParam().status,
                               GetParam().startType};
    EXPECT_EQ(s.isProblematic(), GetParam().problematic);
}

// One bad field is enough: a service that is running but disabled is a problem, and so is one that
// is stopped with a manual start. "Unknown" and "StartPending" are not, and the comparison is
// case-sensitive, so "stopped" with "disabled" passes as healthy.
INSTANTIATE_TEST_SUITE_P(
    States, IsProblematic,
    ::testing::Values(
        HealthCase{"runningManual", QStringLiteral("Running"), QStringLiteral("Manual"), false},
        HealthCase{"stoppedManual", QStringLiteral("Stopped"), QStringLiteral("Manual"), true},
        HealthCase{"runningDisabled", QStringLiteral("Running"), QStringLiteral("Disabled"), true},
        HealthCase{"notFound", QStringLiteral("NotFound"), QStringLiteral("Unknown"), true},
        HealthCase{"unknown", QStringLiteral("Unknown"), QStringLiteral("Unknown"), false},
        HealthCase{"caseMatters", QStringLiteral("stopped"), QStringLiteral("disabled"), false},
        HealthCase{"startPending", QStringLiteral("StartPending"), QStringLiteral("Automatic"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TroubleshootTest, AllServicesOfAProblemTakeOnePowerShellStart) {
    // Only two of the four Xbox services get a state. XblAuthManager is running, so the 3 in the
    // summary is the stopped XboxNetApiSvc plus the two services left out here, which have to
    // count as problems as well.
    services = {{QStringLiteral("XblAuthManager"), QStringLiteral("Running|Manual")},
                {QStringLiteral("XboxNetApiSvc"), QStringLiteral("Stopped|Manual")}};
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("xbox_games")));
    // One process for four services: a start per key would show up here as 4.
    EXPECT_EQ(processes(), 1);
    ASSERT_EQ(r.services.size(), 4);
    EXPECT_EQ(r.services[0].displayName, QStringLiteral("Xbox Live Auth Manager"));
    EXPECT_EQ(r.services[3].status, QStringLiteral("Stopped"));
    EXPECT_EQ(r.summary, QStringLiteral("3 service(s) Xbox désactivé(s) ou arrêté(s)."));
}

// Comparing whole lists checks the order and also that no further script was run.
TEST_F(TroubleshootTest, SleepRunsItsThreeProbesInOrder) {
    answer(QStringLiteral("powercfg /a"), "Standby (S3)\r\n");
    await(TS::diagnose(QStringLiteral("sleep")));
    EXPECT_EQ(direct(),
              (QStringList{TS::kSleepStatesScript, TS::kStandbyTimeoutScript, TS::kSleepRequestsScript}));
}

// The prefix is the service name without its per-user suffix; the output is kept as raw bytes and
// decoded as UTF-8 in the test.
struct WildcardCase {
    const char* name;
    QString prefix;
    QByteArray out;
    ServiceCheckResult expected;
};

class WildcardProbe : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardProbe, ReadsThePerUserKeyOrTheFallbackLine) {
    EXPECT_EQ(TS::_readWildcardProbe(QString::fromUtf8(GetParam().out), GetParam().prefix),
              GetParam().expected);
}

// Defined above the list of cases because it names them. A row built from a fallback repeats the
// prefix as both key and display name.
const QString kCb = QStringLiteral("cbdhsvc");
const QString kWpn = QStringLiteral("WpnUserService");
const QString kNotFound = QStringLiteral("NotFound");
const QString kUnknown = QStringLiteral("Unknown");
const QString kUnread = QStringLiteral("Unread");

// A key made of the prefix and a suffix, such as cbdhsvc_4f1a2, is taken and also serves as
// display name. A printed "NotFound" is kept as an answer from Windows, whereas no usable line
// gives the prefix with "Unread". A valid line about another service, such as Spooler, counts as
// no answer too.
INSTANTIATE_TEST_SUITE_P(
    Outputs, WildcardProbe,
    ::testing::Values(
        WildcardCase{"perUserKey",
                     kCb,
                     "cbdhsvc_4f1a2|Running|Automatic\r\n",
                     {QStringLiteral("cbdhsvc_4f1a2"), QStringLiteral("cbdhsvc_4f1a2"),
                      QStringLiteral("Running"), QStringLiteral("Automatic")}},
        WildcardCase{"fallbackLinePrinted",
                     kWpn,
                     "WpnUserService|NotFound|Unknown\r\n",
                     {kWpn, kWpn, kNotFound, kUnknown}},
        // The script always prints its line: without one nothing was read, neither healthy nor missing.
        WildcardCase{"emptyOutput", kCb, "", {kCb, kCb, kUnread, kUnknown}},
        WildcardCase{"blankOutput", kWpn, " \r\n ", {kWpn, kWpn, kUnread, kUnknown}},
        // Keys go back into a restart script: one that is not a service name is not taken.
        WildcardCase{"quoteInTheKey",
                     kCb,
                     "cbdhsvc_1'; Stop-Computer; '|Running|Automatic",
                     {kCb, kCb, kUnread, kUnknown}},
        WildcardCase{"anotherService", kCb, "Spooler|Running|Automatic", {kCb, kCb, kUnread, kUnknown}}),
    [](const auto& info) { return std::string(info.param.name); });

// The script is compared word for word, so any change to it has to be made here too. With both
// cbdhsvc and cbdhsvc_4f1a2 present it picks the second; with only the template, the template;
// with neither, it prints the NotFound line. A failed listing goes to the error stream with exit
// code 1, so it cannot pass for a missing service.
TEST(WildcardProbeScript, PrefersThePerUserInstanceOverItsTemplate) {
    EXPECT_EQ(TS::_wildcardProbeScript(QStringLiteral("cbdhsvc")),
              QStringLiteral(
                  "try { $list = @(Get-Service -ErrorAction Stop) } catch { "
                  "[Console]::Error.WriteLine($_.Exception.Message); exit 1 }; "
                  "$all = @($list | Where-Object { $_.Name -like 'cbdhsvc*' }); $s = $all | Where-Object { "
                  "$_.Name -like 'cbdhsvc_*' } | Select-Object "
                  "-First 1; if (-not $s) { $s = $all | Select-Object -First 1 }; if ($s) { $s.Name + '|' "
                  "+ $s.Status + '|' + $s.StartType } else { 'cbdhsvc|NotFound|Unknown' }"));
}

// An answer without its line (a PowerShell that ran nothing) is neither an active nor a missing service.
TEST_F(TroubleshootTest, EmptyWildcardAnswerIsUnreadNeitherActiveNorMissing) {
    // The quoted pattern occurs in the wildcard script and selects which call gets the empty
    // answer.
    answer(QStringLiteral("'cbdhsvc*'"), "");
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("clipboard")));
    // Both flags are needed: without a problem alone the result would look healthy, and it is the
    // incomplete flag that says nothing was read.
    EXPECT_FALSE(r.hasProblem);
    EXPECT_TRUE(r.incomplete);
    EXPECT_EQ(r.summary, QStringLiteral("Lecture impossible : l'état de Presse-papiers n'a pas pu être lu."));
    // An empty answer is taken as it is; the probe is not started a second time.
    EXPECT_EQ(processes(), 1);
}

}  // namespace probe_tests
}  // namespace vantrel::testing
