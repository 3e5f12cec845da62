/*
 * Runs TroubleshootService::diagnose on scripted process answers and compares the French summary,
 * detail lines, problem flag and extra data that come back for one problem id at a time. A test
 * first fills the fixture's `services` map with "state|start type" strings and registers outputs
 * through `answer` or `fake`; these have to be in place before the diagnosis is awaited. The small
 * text readers behind the diagnoses (queue count, sleep states, standby timeout, sleep blockers)
 * are also called directly. In the diagnoses tested here, a reading that gave no usable value is
 * reported as unknown, neither as a problem nor as a healthy state. Several tests also count the
 * processes started, so an additional probe fails them even if the texts still match.
 */
#include "app/config/build_config.h"
#include "app/services/troubleshoot_service.h"
#include "tests/app/troubleshoot/powercfg_outputs.h"
#include "tests/app/troubleshoot/troubleshoot_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace diagnose_tests {

using TS = TroubleshootService;

// --- Problems that are their services: summary by the number of services found wanting ---

struct SummaryCase {
    // Becomes the last part of the test name through the lambda given to the instantiation, so it
    // must be unique within the suite and hold only letters, digits or underscores, as GoogleTest
    // requires.
    const char* name;
    QString id;
    QStringList keys;  // the problem's services, in probe order
    int broken;        // how many of them (the first ones) are stopped
    QString summary;
};

class ServiceSummary : public TroubleshootTest, public ::testing::WithParamInterface<SummaryCase> {};

// Stops the first `broken` services, leaves the rest running, and checks that the count reaches
// the summary. In xbox3, XblAuthManager, XblGameSave and XboxGipSvc are stopped while
// XboxNetApiSvc runs, and the text starts with 3. A running service with a Manual start type is
// not a problem: xbox0 has four of them and expects none.
TEST_P(ServiceSummary, CountsTheProblematicServices) {
    const SummaryCase& c = GetParam();
    for (int i = 0; i < c.keys.size(); ++i)
        services[c.keys[i]] =
            i < c.broken ? QStringLiteral("Stopped|Manual") : QStringLiteral("Running|Manual");
    const DiagnoseResult r = await(TS::diagnose(c.id));
    EXPECT_EQ(r.summary, c.summary);
    EXPECT_EQ(r.hasProblem, c.broken > 0);
    // Has to stop the test on a mismatch, because the loop below indexes r.services by the
    // positions of c.keys and would read past the end of a shorter list. Names are compared by
    // position, so the right set in another order fails too.
    ASSERT_EQ(r.services.size(), c.keys.size());
    for (int i = 0; i < c.keys.size(); ++i) EXPECT_EQ(r.services[i].name, c.keys[i]);
    // For these problems the finding lives in the summary and the services list alone, even when
    // services are stopped.
    EXPECT_TRUE(r.details.isEmpty());
    EXPECT_TRUE(r.data.isEmpty());
    // One process covers the whole list, four services for Xbox as well as one for search; a
    // process per service would fail here.
    EXPECT_EQ(processes(), 1);
}

// The order in these lists matters: the stopped services are taken from the front, and the results
// are matched position by position, so it has to follow the order in which the diagnosis returns
// them.
const QStringList kXbox = {QStringLiteral("XblAuthManager"), QStringLiteral("XblGameSave"),
                           QStringLiteral("XboxGipSvc"), QStringLiteral("XboxNetApiSvc")};
const QStringList kUpdate = {QStringLiteral("wuauserv"), QStringLiteral("BITS"), QStringLiteral("cryptsvc")};
const QStringList kBluetooth = {QStringLiteral("bthserv"), QStringLiteral("BthAvctpSvc")};

// The healthy text is a sentence of its own, not the count sentence with 0 in it, so each problem
// has a case with nothing broken. Lists of several services put the number in the text; search and
// controller, with a single service each, expect a sentence without one.
INSTANTIATE_TEST_SUITE_P(
    ProblemsByCount, ServiceSummary,
    ::testing::Values(
        SummaryCase{"xbox0", QStringLiteral("xbox_games"), kXbox, 0,
                    QStringLiteral("Tous les services Xbox sont actifs.")},
        SummaryCase{"xbox1", QStringLiteral("xbox_games"), kXbox, 1,
                    QStringLiteral("1 service(s) Xbox désactivé(s) ou arrêté(s).")},
        SummaryCase{"xbox3", QStringLiteral("xbox_games"), kXbox, 3,
                    QStringLiteral("3 service(s) Xbox désactivé(s) ou arrêté(s).")},
        SummaryCase{"update0", QStringLiteral("windows_update"), kUpdate, 0,
                    QStringLiteral("Services Windows Update actifs.")},
        SummaryCase{"update1", QStringLiteral("windows_update"), kUpdate, 1,
                    QStringLiteral("1 service(s) de mise à jour désactivé(s).")},
        SummaryCase{"update3", QStringLiteral("windows_update"), kUpdate, 3,
                    QStringLiteral("3 service(s) de mise à jour désactivé(s).")},
        SummaryCase{"bluetooth0", QStringLiteral("bluetooth"), kBluetooth, 0,
                    QStringLiteral("Services Bluetooth actifs.")},
        SummaryCase{"bluetooth1", QStringLiteral("bluetooth"), kBluetooth, 1,
                    QStringLiteral("1 service(s) Bluetooth désactivé(s).")},
        SummaryCase{"search0",
                    QStringLiteral("search"),
                    {QStringLiteral("WSearch")},
                    0,
                    QStringLiteral("Le service Windows Search est actif.")},
        SummaryCase{"search1",
                    QStringLiteral("search"),
                    {QStringLiteral("WSearch")},
                    1,
                    QStringLiteral("Windows Search est arrêté ou désactivé.")},
        SummaryCase{"controller0",
                    QStringLiteral("controller"),
                    {QStringLiteral("hidserv")},
                    0,
                    QStringLiteral("Service HID actif.")},
        SummaryCase{"controller1",
                    QStringLiteral("controller"),
                    {QStringLiteral("hidserv")},
                    1,
                    QStringLiteral(
                        "Le service HID est arrêté ou désactivé — les manettes ne seront pas reconnues.")}),
    [](const auto& info) { return std::string(info.param.name); });

struct WildcardSummaryCase {
    const char* name;
    QString id;
    // The quoted pattern as the query carries it. The star is needed because Windows adds a suffix
    // to the name of a per-user service, as in cbdhsvc_9a1.
    QString needle;
    // Three fields, name|state|start type, against two in the `services` map: with a wildcard, the
    // real name is known only from the answer.
    QByteArray out;
    bool hasProblem;
    QString summary;
};

class WildcardSummary : public TroubleshootTest, public ::testing::WithParamInterface<WildcardSummaryCase> {};

TEST_P(WildcardSummary, ReadsThePerUserService) {
    const WildcardSummaryCase& c = GetParam();
    answer(c.needle, c.out);
    const DiagnoseResult r = await(TS::diagnose(c.id));
    EXPECT_EQ(r.hasProblem, c.hasProblem);
    EXPECT_EQ(r.summary, c.summary);
    // One entry is expected even when the output is empty, so a service that could not be read is
    // still listed instead of being dropped.
    ASSERT_EQ(r.services.size(), 1);
    EXPECT_EQ(processes(), 1);
}

// A NotFound line is a definite answer and sets hasProblem, here with the sentence that says the
// service is stopped. That is what separates notificationsMissing from notificationsUnanswered,
// where hasProblem stays false.
INSTANTIATE_TEST_SUITE_P(
    PerUser, WildcardSummary,
    ::testing::Values(
        WildcardSummaryCase{"clipboardRunning", QStringLiteral("clipboard"), QStringLiteral("'cbdhsvc*'"),
                            "cbdhsvc_9a1|Running|Manual", false,
                            QStringLiteral("Service Presse-papiers actif.")},
        WildcardSummaryCase{"clipboardStopped", QStringLiteral("clipboard"), QStringLiteral("'cbdhsvc*'"),
                            "cbdhsvc_9a1|Stopped|Manual", true,
                            QStringLiteral("Le service Presse-papiers est arrêté ou introuvable.")},
        WildcardSummaryCase{"notificationsRunning", QStringLiteral("notifications"),
                            QStringLiteral("'WpnUserService*'"), "WpnUserService_9a1|Running|Automatic",
                            false, QStringLiteral("Service de notifications actif.")},
        WildcardSummaryCase{"notificationsMissing", QStringLiteral("notifications"),
                            QStringLiteral("'WpnUserService*'"), "WpnUserService|NotFound|Unknown", true,
                            QStringLiteral("Le service de notifications Windows est arrêté.")},
        // No line at all is no answer: neither missing nor active.
        WildcardSummaryCase{"notificationsUnanswered", QStringLiteral("notifications"),
                            QStringLiteral("'WpnUserService*'"), "", false,
                            QStringLiteral("Lecture impossible : l'état de Notifications Windows n'a pas pu "
                                           "être lu.")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Network: services and the echo request ---

struct NetworkCase {
    const char* name;
    // Raw output of the ping script. OK is accepted with blanks around it and in lower case, as "
    // ok " shows.
    QByteArray echo;
    // Number of services, counted from the start of the list, whose start type is Disabled.
    int broken;
    bool hasProblem;
    QString summary;
    std::optional<bool> reached;  // none: the test did not conclude
};

class NetworkDiagnosis : public TroubleshootTest, public ::testing::WithParamInterface<NetworkCase> {};

// Runs both probes and checks which one decides the summary. Disabled services come first: in
// answered1 the ping succeeds and the text still reports 1 service, and in silent3 the lost
// connectivity appears only in the details. The ping shapes the summary when no service is found
// wanting.
TEST_P(NetworkDiagnosis, CombinesServicesAndConnectivity) {
    const NetworkCase& c = GetParam();
    const QStringList keys = {QStringLiteral("Dnscache"), QStringLiteral("NlaSvc"), QStringLiteral("Netman"),
                              QStringLiteral("nsi")};
    // The broken services stay Running and only their start type is Disabled, so the state alone
    // must not decide: a service that happens to run now still counts when it is disabled.
    for (int i = 0; i < keys.size(); ++i)
        services[keys[i]] =
            i < c.broken ? QStringLiteral("Running|Disabled") : QStringLiteral("Running|Automatic");
    answer(QStringLiteral("Test-Connection"), c.echo);
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("network")));
    EXPECT_EQ(r.hasProblem, c.hasProblem);
    // Depends on whether the ping gave a verdict, not on which one: FAIL is a finished test, so
    // silent0 is a problem but not incomplete.
    EXPECT_EQ(r.incomplete, !c.reached.has_value());
    EXPECT_EQ(r.summary, c.summary);
    // The expected detail line and the script check below both use the configured address, so
    // changing it in the build config needs no change here.
    const QString address = QString::fromUtf8(config::kConnectivityProbeAddress);
    // `!c.reached` asks whether there is a verdict at all, not whether it is false. It has to come
    // first, since dereferencing an empty optional is undefined behaviour.
    const QString line =
        !c.reached ? QStringLiteral("Connectivité Internet : non vérifiée (le test n'a pas pu s'exécuter).")
        : *c.reached ? QStringLiteral("Connectivité Internet : OK.")
                     : QStringLiteral("Connectivité Internet : aucune réponse (ping ") + address +
                           QStringLiteral(").");
    EXPECT_EQ(r.details, QStringList{line});
    // One process for the four services together and one for the ping.
    EXPECT_EQ(processes(), 2);
    // Relies on the ping being the last script recorded, after the service query. The opening
    // quote in the expected text also checks that the address is passed as a quoted string.
    EXPECT_TRUE(direct().last().contains(QStringLiteral("Test-Connection -ComputerName '") + address))
        << direct().last().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EchoAndServices, NetworkDiagnosis,
    ::testing::Values(
        NetworkCase{"answered0", "OK\r\n", 0, false,
                    QStringLiteral("Services réseau actifs. Connectivité Internet disponible."), true},
        NetworkCase{"answeredLowerCase", " ok ", 0, false,
                    QStringLiteral("Services réseau actifs. Connectivité Internet disponible."), true},
        NetworkCase{"silent0", "FAIL\r\n", 0, true,
                    QStringLiteral("Services réseau OK mais pas de connectivité Internet."), false},
        // An answer that is neither verdict is a test that did not conclude, not a silent network.
        NetworkCase{"emptyAnswer0", "", 0, false,
                    QStringLiteral("Services réseau actifs. Connectivité Internet non vérifiée."),
                    std::nullopt},
        NetworkCase{"junk0", "Avertissement : délai dépassé\r\n", 0, false,
                    QStringLiteral("Services réseau actifs. Connectivité Internet non vérifiée."),
                    std::nullopt},
        NetworkCase{"answered1", "OK", 1, true, QStringLiteral("1 service(s) réseau désactivé(s)."), true},
        NetworkCase{"silent3", "FAIL", 3, true, QStringLiteral("3 service(s) réseau désactivé(s)."), false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Printer queue ---

// A queue reading that ran to its end but printed no count is as unknown as one that failed: it is not
// an empty queue.
TEST_F(TroubleshootTest, PrinterCountsQueuedFilesAndReadsANonNumberAsUnread) {
    // Set once and kept for the first three diagnoses. A later `answer` for the same needle has to
    // replace the earlier one, which lets a single test walk through several queue readings.
    services[QStringLiteral("Spooler")] = QStringLiteral("Running|Automatic");
    answer(QStringLiteral("spool\\PRINTERS"), "3\r\n");
    DiagnoseResult r = await(TS::diagnose(QStringLiteral("printer")));
    EXPECT_TRUE(r.hasProblem);
    EXPECT_EQ(r.summary, QStringLiteral("3 travail(aux) bloqué(s) dans la file."));
    EXPECT_EQ(r.details, QStringList{QStringLiteral("3 fichier(s) bloqué(s) dans la file d'impression.")});

    answer(QStringLiteral("spool\\PRINTERS"), "Avertissement : spouleur occupé\r\n");
    r = await(TS::diagnose(QStringLiteral("printer")));
    // An unread queue is no evidence of blocked files, so no problem is raised; `incomplete` is
    // what keeps the result from passing for a full check.
    EXPECT_FALSE(r.hasProblem);
    EXPECT_TRUE(r.incomplete);
    EXPECT_EQ(r.summary, QStringLiteral("Service Spooler actif ; la file d'impression n'a pas pu être lue."));
    EXPECT_EQ(r.details, QStringList{QStringLiteral("File d'impression : lecture impossible.")});

    // A printed 0 is a real count, so this result is complete, and an empty queue adds no detail
    // line.
    answer(QStringLiteral("spool\\PRINTERS"), "0\r\n");
    r = await(TS::diagnose(QStringLiteral("printer")));
    EXPECT_FALSE(r.incomplete);
    EXPECT_EQ(r.summary, QStringLiteral("Service Spooler actif, file d'impression vide."));
    EXPECT_TRUE(r.details.isEmpty());

    // A stopped spooler takes over the summary even with 2 files waiting. The queue still leaves
    // its one line in the details.
    services[QStringLiteral("Spooler")] = QStringLiteral("Stopped|Automatic");
    answer(QStringLiteral("spool\\PRINTERS"), "2");
    r = await(TS::diagnose(QStringLiteral("printer")));
    EXPECT_EQ(r.summary, QStringLiteral("Le service Spooler est arrêté ou désactivé."));
    EXPECT_EQ(r.details.size(), 1);
}

// Blanks at the ends are dropped, so " 12\r\n" gives 12, but the rest must be decimal digits and
// fit the type: a sign, a hex prefix, an inner space or 99999999999, which is above the 32-bit
// limit of 2147483647, gives nullopt. A message that merely contains a digit is thus not taken for
// a number of files.
TEST(PrinterCount, ReadsWholeDecimalCountsOnly) {
    EXPECT_EQ(TS::_readCount(QStringLiteral(" 12\r\n")), 12);
    EXPECT_EQ(TS::_readCount(QStringLiteral("0")), 0);
    // The null string belongs with the bad inputs because reading it as 0 would turn a missing
    // answer into an empty queue.
    for (const QString& bad : {QString(), QStringLiteral("x"), QStringLiteral("0x3"), QStringLiteral("-2"),
                               QStringLiteral("3 4"), QStringLiteral("99999999999")})
        EXPECT_EQ(TS::_readCount(bad), std::nullopt) << bad.toStdString();
}

// --- Firewall ---

struct FirewallCase {
    const char* name;
    QByteArray out;
    // State and start type of mpssvc, in the two-field form of the `services` map.
    QString serviceState;
    bool hasProblem;
    QString summary;
    QStringList details;
    // The profile output without its line end, as stored under the fwStatus key; the profile names
    // after the colon have to come through unchanged.
    QString fwStatus;
};

class FirewallDiagnosis : public TroubleshootTest, public ::testing::WithParamInterface<FirewallCase> {};

// The summary and the details draw on different readings, so they can point different ways: in
// serviceDisabled the summary reports the disabled mpssvc while the detail still says the firewall
// is active on all profiles.
TEST_P(FirewallDiagnosis, ReadsTheProfilesAndKeepsTheirStatusForTheRepair) {
    const FirewallCase& c = GetParam();
    services[QStringLiteral("mpssvc")] = c.serviceState;
    answer(QStringLiteral("Get-NetFirewallProfile"), c.out);
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("launcher")));
    EXPECT_EQ(r.hasProblem, c.hasProblem);
    EXPECT_EQ(r.summary, c.summary);
    EXPECT_EQ(r.details, c.details);
    // A missing key would read as an empty string, which none of the cases expects, so this also
    // checks that the status is stored, UNKNOWN included.
    EXPECT_EQ(r.data.value(QStringLiteral("fwStatus")).toString(), c.fwStatus);
}

// In partlyOff the text after "DISABLED:" goes into the detail line as printed, "Public,Private"
// with no space added, and one or more profiles off is enough to set hasProblem although the
// service itself runs.
INSTANTIATE_TEST_SUITE_P(
    Profiles, FirewallDiagnosis,
    ::testing::Values(
        FirewallCase{"enabled",
                     "ENABLED\r\n",
                     QStringLiteral("Running|Automatic"),
                     false,
                     QStringLiteral("Service pare-feu actif sur tous les profils."),
                     {QStringLiteral("Pare-feu Windows actif sur tous les profils.")},
                     QStringLiteral("ENABLED")},
        FirewallCase{"partlyOff",
                     "DISABLED:Public,Private\r\n",
                     QStringLiteral("Running|Automatic"),
                     true,
                     QStringLiteral("Pare-feu partiellement désactivé — peut bloquer Steam / Epic."),
                     {QStringLiteral("Pare-feu désactivé sur les profils : Public,Private.")},
                     QStringLiteral("DISABLED:Public,Private")},
        // Windows would not tell: the profiles are unknown, not "active on all".
        FirewallCase{"unknown",
                     "UNKNOWN",
                     QStringLiteral("Running|Automatic"),
                     false,
                     QStringLiteral("Service pare-feu actif ; l'état des profils n'a pas pu être lu."),
                     {QStringLiteral("État des profils du pare-feu : lecture impossible.")},
                     QStringLiteral("UNKNOWN")},
        FirewallCase{"serviceDisabled",
                     "ENABLED",
                     QStringLiteral("Stopped|Disabled"),
                     true,
                     QStringLiteral("Le service Windows Firewall (mpssvc) est désactivé."),
                     {QStringLiteral("Pare-feu Windows actif sur tous les profils.")},
                     QStringLiteral("ENABLED")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Sleep, on recorded powercfg outputs ---

struct SleepStatesCase {
    const char* name;
    const char* out;
    bool available;
};

// Needs no fixture, because the reader turns text into a bool and starts no process.
class SleepStates : public ::testing::TestWithParam<SleepStatesCase> {};

// An empty answer gives false, just like a list without a standby state. The reader cannot tell
// the two apart, so its caller has to know by other means whether the command answered.
TEST_P(SleepStates, OnlyTheAvailableListCounts) {
    EXPECT_EQ(TS::_sleepAvailable(QString::fromUtf8(GetParam().out)), GetParam().available);
}

INSTANTIATE_TEST_SUITE_P(Recorded, SleepStates,
                         ::testing::Values(SleepStatesCase{"english", powercfg::kStatesEnglish, true},
                                           SleepStatesCase{"englishNone", powercfg::kStatesEnglishNone,
                                                           false},
                                           SleepStatesCase{"french", powercfg::kStatesFrench, true},
                                           SleepStatesCase{"frenchNone", powercfg::kStatesFrenchNone, false},
                                           SleepStatesCase{"empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StandbyCase {
    const char* name;
    QString output;
    // 0 means that the PC never goes to sleep and -1 that no value could be read; mixing them up
    // would report an unreadable setting as a disabled one.
    qint64 seconds;
};
class StandbyTimeout : public ::testing::TestWithParam<StandbyCase> {};

// The mains index is read by its place in the answer, whatever language Windows speaks.
TEST_P(StandbyTimeout, ReadsTheMainsIndexInSeconds) {
    // powercfg prints the index in hexadecimal and in seconds: 0x00000708 is 1800, or 30 minutes.
    EXPECT_EQ(TS::_readStandbyTimeout(GetParam().output), GetParam().seconds);
}

// lfLineEnds strips the carriage returns from a recorded answer, so both kinds of line end must
// work. An answer cut before the battery index is refused as a whole, since only the place of a
// value tells which one it is. tooLarge has 17 hex digits, 68 bits, which no qint64 can hold; it
// must give -1 and not a wrapped number, even though the line after it is valid.
INSTANTIATE_TEST_SUITE_P(
    Recorded, StandbyTimeout,
    ::testing::Values(
        StandbyCase{"englishThirty", QString::fromUtf8(powercfg::kStandbyThirtyMinutes), 1800},
        StandbyCase{"englishNever", QString::fromUtf8(powercfg::kStandbyNever), 0},
        StandbyCase{"frenchNever", QString::fromUtf8(powercfg::kStandbyFrench), 0},
        StandbyCase{"frenchThirty", QString::fromUtf8(powercfg::kStandbyFrenchThirtyMinutes), 1800},
        StandbyCase{"lfLineEnds", QString::fromUtf8(powercfg::kStandbyFrenchThirtyMinutes).remove(u'\r'),
                    1800},
        // No value rather than a guess: a cut answer, no answer, an error, a value too large.
        StandbyCase{"cutBeforeTheBatteryIndex", QString::fromUtf8(powercfg::kStandbyFrenchCut), -1},
        StandbyCase{"empty", QString(), -1},
        StandbyCase{"error", QStringLiteral("Invalid Parameters -- try \"/?\" for help\r\n"), -1},
        StandbyCase{"tooLarge",
                    QStringLiteral("Current AC Power Setting Index: 0x11112222333344445\r\n"
                                   "Current DC Power Setting Index: 0x00000001"),
                    -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader has three outcomes, and the diagnosis depends on the difference. A filled list names
// the programs that hold a request, an empty list means that something holds one but no program is
// named, and nullopt means that no request was found. The first two count as a problem, the third
// does not.
TEST(SleepRequests, NamesEachBlockingProgramOnce) {
    EXPECT_EQ(TS::_readSleepBlockers(QString::fromUtf8(powercfg::kRequestsPrograms)),
              (QStringList{QStringLiteral("steam.exe"), QStringLiteral("Discord.exe")}));
    EXPECT_EQ(TS::_readSleepBlockers(QString::fromUtf8(powercfg::kRequestsDriverOnly)), QStringList());
    EXPECT_EQ(TS::_readSleepBlockers(QString::fromUtf8(powercfg::kRequestsNone)), std::nullopt);
    EXPECT_EQ(TS::_readSleepBlockers(QString::fromUtf8(powercfg::kRequestsNoneFrench)), std::nullopt);
    // No text at all gives the same nullopt as a recorded answer without requests, so this value
    // alone does not prove that the command was read.
    EXPECT_EQ(TS::_readSleepBlockers(QString()), std::nullopt);
    // A heading followed by a very short line is not taken for a request, so stray text under
    // SYSTEM: does not report a blocked sleep.
    EXPECT_EQ(TS::_readSleepBlockers(QStringLiteral("SYSTEM:\r\nab\r\n")), std::nullopt);
}

struct SleepCase {
    const char* name;
    const char* states;
    const char* standby;
    const char* requests;
    bool hasProblem;
    QString summary;
    QStringList details;
    // Expected acTimeoutSec, with the same meaning as in the reader: seconds, 0 for never, -1 for
    // unreadable.
    qint64 timeout;
};

class SleepDiagnosis : public TroubleshootTest, public ::testing::WithParamInterface<SleepCase> {};

// Feeds the three powercfg answers to one diagnosis. Details are compared as a list, so their
// order counts: the warning about missing sleep states, if there is one, then the timeout, then
// the blocking requests.
TEST_P(SleepDiagnosis, SummaryDetailsAndTimeout) {
    const SleepCase& c = GetParam();
    answer(QStringLiteral("powercfg /a"), c.states);
    answer(QStringLiteral("powercfg /query"), c.standby);
    answer(QStringLiteral("powercfg /requests"), c.requests);
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("sleep")));
    EXPECT_EQ(r.hasProblem, c.hasProblem);
    EXPECT_EQ(r.summary, c.summary);
    EXPECT_EQ(r.details, c.details);
    EXPECT_TRUE(r.services.isEmpty());
    EXPECT_EQ(r.data.value(QStringLiteral("acTimeoutSec")).toLongLong(), c.timeout);
    // One process for each powercfg command and none for services, which is why r.services is
    // expected to be empty.
    EXPECT_EQ(processes(), 3);
}

// The reader's seconds turned into minutes: 1800 / 60 = 30.
const QString kThirty = QStringLiteral("Mise en veille (secteur) : après 30 minute(s).");
const QString kNotBlocked = QStringLiteral("Aucune application ne bloque activement la mise en veille.");
const QString kNever = QStringLiteral("Mise en veille (secteur) : Jamais — le PC ne dormira jamais branché.");

// In noStandbyState a 30-minute timeout does not soften the verdict: without a sleep state there
// is still a problem. In noProgramName the blocker list is empty but present, so the problem
// stands, and with no name to give the detail repeats the summary sentence.
INSTANTIATE_TEST_SUITE_P(
    Recorded, SleepDiagnosis,
    ::testing::Values(
        SleepCase{"allWell",
                  powercfg::kStatesEnglish,
                  powercfg::kStandbyThirtyMinutes,
                  powercfg::kRequestsNone,
                  false,
                  QStringLiteral("La configuration de veille semble correcte."),
                  {kThirty, kNotBlocked},
                  1800},
        SleepCase{"never",
                  powercfg::kStatesEnglish,
                  powercfg::kStandbyNever,
                  powercfg::kRequestsNone,
                  true,
                  QStringLiteral("Mise en veille désactivée (timeout = jamais)."),
                  {QStringLiteral("Mise en veille (secteur) : Jamais — le PC ne dormira jamais branché."),
                   kNotBlocked},
                  0},
        SleepCase{"noStandbyState",
                  powercfg::kStatesEnglishNone,
                  powercfg::kStandbyThirtyMinutes,
                  powercfg::kRequestsNone,
                  true,
                  QStringLiteral("Aucun état de veille disponible sur ce PC."),
                  {QStringLiteral("Attention : aucun état de veille disponible sur ce PC (pilote ou BIOS)."),
                   kThirty, kNotBlocked},
                  1800},
        SleepCase{"programs",
                  powercfg::kStatesEnglish,
                  powercfg::kStandbyThirtyMinutes,
                  powercfg::kRequestsPrograms,
                  true,
                  QStringLiteral("Une application empêche la mise en veille."),
                  {kThirty, QStringLiteral("Application(s) bloquant la veille : steam.exe, Discord.exe.")},
                  1800},
        SleepCase{"noProgramName",
                  powercfg::kStatesEnglish,
                  powercfg::kStandbyThirtyMinutes,
                  powercfg::kRequestsDriverOnly,
                  true,
                  QStringLiteral("Une application empêche la mise en veille."),
                  {kThirty, QStringLiteral("Une application empêche la mise en veille.")},
                  1800},
        // A French Windows, the product's own audience: "Jamais" is found there too.
        SleepCase{"frenchNever",
                  powercfg::kStatesFrench,
                  powercfg::kStandbyFrench,
                  powercfg::kRequestsNoneFrench,
                  true,
                  QStringLiteral("Mise en veille désactivée (timeout = jamais)."),
                  {kNever, kNotBlocked},
                  0},
        SleepCase{"frenchThirty",
                  powercfg::kStatesFrench,
                  powercfg::kStandbyFrenchThirtyMinutes,
                  powercfg::kRequestsNoneFrench,
                  false,
                  QStringLiteral("La configuration de veille semble correcte."),
                  {kThirty, kNotBlocked},
                  1800},
        SleepCase{"frenchHibernationOnly",
                  powercfg::kStatesFrenchNone,
                  powercfg::kStandbyFrenchThirtyMinutes,
                  powercfg::kRequestsNoneFrench,
                  true,
                  QStringLiteral("Aucun état de veille disponible sur ce PC."),
                  {QStringLiteral("Attention : aucun état de veille disponible sur ce PC (pilote ou BIOS)."),
                   kThirty, kNotBlocked},
                  1800},
        // A timeout that could not be read is said to be unknown, not passed over.
        SleepCase{
            "timeoutUnreadable",
            powercfg::kStatesFrench,
            powercfg::kStandbyFrenchCut,
            powercfg::kRequestsNoneFrench,
            false,
            QStringLiteral(
                "Configuration de veille vérifiée en partie ; lecture impossible : le délai de mise "
                "en veille."),
            {QStringLiteral("Mise en veille (secteur) : délai inconnu (lecture impossible)."), kNotBlocked},
            -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing read is nothing found to be fine: the diagnosis says it verified nothing, and why.
TEST_F(TroubleshootTest, ASleepDiagnosisThatReadNothingIsNotVerifiedAndSaysWhy) {
    // The three commands fail one by one while PowerShell itself can start; a process that cannot
    // start at all takes the error path tested at the end.
    for (const char* needle : {"powercfg /a", "powercfg /query", "powercfg /requests"})
        fake.onScript(QString::fromUtf8(needle), "", 1);
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("sleep")));
    // Not a failure in the sense of isDiagnoseFailure: the diagnosis ran to its end and gives its
    // own summary, without the "Erreur lors du diagnostic" prefix.
    EXPECT_FALSE(TS::isDiagnoseFailure(r));
    EXPECT_FALSE(r.hasProblem);
    EXPECT_TRUE(r.incomplete);
    // Only the opening is compared, up to the parenthesis that introduces the reason; the wording
    // of the reason is left free.
    EXPECT_TRUE(r.summary.startsWith(
        QStringLiteral("Configuration de veille non vérifiée : aucune lecture n'a abouti (")))
        << r.summary.toStdString();
    // "correcte" belongs to the healthy sentence, "La configuration de veille semble correcte.",
    // which must not appear when nothing was read.
    EXPECT_FALSE(r.summary.contains(QStringLiteral("correcte")));
}

// --- Defender ---

struct DefenderCase {
    const char* name;
    QByteArray policy;
    // Expected both as hasProblem and as the policyDisabled entry in the data. It is false for an
    // unread key too, so false does not mean that the policy is known to be off; `incomplete`
    // tells the difference.
    bool policyDisabled;
    QString summary;
    QString detail;
};

// Used by the cases and by the test body, which derives the expected `incomplete` by comparing
// against it. A case that worded an unread key differently would therefore expect a complete
// result.
const QString kPolicyUnread = QStringLiteral("Clé de registre DisableAntiSpyware : lecture impossible.");

class DefenderDiagnosis : public TroubleshootTest, public ::testing::WithParamInterface<DefenderCase> {};

TEST_P(DefenderDiagnosis, ReadsThePolicyValue) {
    const DefenderCase& c = GetParam();
    // The three services are kept healthy in all cases, so the policy value alone decides between
    // a problem, a healthy result and an incomplete one.
    for (const QString& key :
         {QStringLiteral("WinDefend"), QStringLiteral("WdNisSvc"), QStringLiteral("SecurityHealthService")})
        services[key] = QStringLiteral("Running|Automatic");
    answer(QStringLiteral("DisableAntiSpyware"), c.policy);
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("defender")));
    EXPECT_EQ(r.hasProblem, c.policyDisabled);
    EXPECT_EQ(r.summary, c.summary);
    EXPECT_EQ(r.details, QStringList{c.detail});
    EXPECT_EQ(r.data.value(QStringLiteral("policyDisabled")).toBool(), c.policyDisabled);
    EXPECT_EQ(r.incomplete, c.detail == kPolicyUnread);
}

const QString kHealthyDefender = QStringLiteral("Windows Defender actif et fonctionnel.");
const QString kPolicyNotSet = QStringLiteral("Clé de registre DisableAntiSpyware : non définie (OK).");
const QString kPolicyUnreadSummary =
    QStringLiteral("Services Defender actifs ; la clé de stratégie n'a pas pu être lue.");

// The output is trimmed before it is judged, so "1\r\n" counts as 1. Both 0 and NotSet are healthy
// and share a summary, but their detail lines differ, which keeps a value set to 0 distinct from
// an absent one.
INSTANTIATE_TEST_SUITE_P(
    Policy, DefenderDiagnosis,
    ::testing::Values(
        DefenderCase{
            "one", "1\r\n", true,
            QStringLiteral("Windows Defender désactivé par une clé de registre (stratégie de groupe)."),
            QStringLiteral("Clé de registre DisableAntiSpyware = 1 — Defender désactivé par stratégie.")},
        DefenderCase{"zero", "0", false, kHealthyDefender,
                     QStringLiteral("Clé de registre DisableAntiSpyware = 0 (OK).")},
        DefenderCase{"notSet", "NotSet", false, kHealthyDefender, kPolicyNotSet},
        // Neither a value nor "NotSet": the key was not read, which says nothing of the policy, and the
        // summary does not call Defender "actif et fonctionnel".
        DefenderCase{"empty", "", false, kPolicyUnreadSummary, kPolicyUnread},
        DefenderCase{"junk", "Accès refusé\r\n", false, kPolicyUnreadSummary, kPolicyUnread}),
    [](const auto& info) { return std::string(info.param.name); });

// Only WinDefend is given a state. WdNisSvc and SecurityHealthService are left unset and must come
// out as not running, hence the 2 in the summary. The policy answers NotSet, so the services alone
// make the problem.
TEST_F(TroubleshootTest, StoppedDefenderServicesAreCountedWithoutThePolicy) {
    services[QStringLiteral("WinDefend")] = QStringLiteral("Running|Automatic");
    answer(QStringLiteral("DisableAntiSpyware"), "NotSet");
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("defender")));
    EXPECT_TRUE(r.hasProblem);
    EXPECT_EQ(r.summary, QStringLiteral("2 service(s) Defender arrêté(s)."));
}

// --- Errors and unknown ids ---

TEST_F(TroubleshootTest, UnknownIdStartsNothing) {
    // An id without a diagnosis gets a plain summary and no problem flag, with services, details
    // and data all empty.
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("toaster")));
    EXPECT_FALSE(r.hasProblem);
    EXPECT_EQ(r.summary, QStringLiteral("Problème inconnu."));
    EXPECT_TRUE(r.services.isEmpty() && r.details.isEmpty() && r.data.isEmpty());
    // Zero shows that the id is recognised or refused before a process is launched.
    EXPECT_EQ(processes(), 0);
}

// The three ids take different routes: services plus a ping, powercfg alone, and a wildcard
// service. They must end in the same kind of result: a summary with the error prefix and no
// partial services, details or data.
TEST_F(TroubleshootTest, PowerShellThatCannotStartGivesTheErrorSummary) {
    fake.failToStart(QStringLiteral("powershell"));
    for (const QString& id :
         {QStringLiteral("network"), QStringLiteral("sleep"), QStringLiteral("clipboard")}) {
        const DiagnoseResult r = await(TS::diagnose(id));
        // Not being able to look is not a finding, so hasProblem stays false. Taken alone it would
        // pass for a healthy PC, and callers need isDiagnoseFailure to tell the two apart.
        EXPECT_FALSE(r.hasProblem);
        EXPECT_TRUE(r.summary.startsWith(QStringLiteral("Erreur lors du diagnostic : ")))
            << r.summary.toStdString();
        EXPECT_TRUE(TS::isDiagnoseFailure(r));
        EXPECT_TRUE(r.services.isEmpty() && r.details.isEmpty() && r.data.isEmpty());
    }
}

}  // namespace diagnose_tests
}  // namespace vantrel::testing
