// A part of a diagnosis whose PowerShell run failed is shown as unknown, never as what its output would
// have read as (an empty queue, no blocking program, a policy not set, no sleep state): the output of a
// failed run is not a reading. The parts that were read still count.
#include "tests/app/troubleshoot/powercfg_outputs.h"
#include "tests/app/troubleshoot/troubleshoot_fixture.h"
#include "tests/support/async.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::testing {
namespace failed_reading_tests {

using TS = TroubleshootService;
using ::testing::Contains;
using ::testing::HasSubstr;

struct FailedPartCase {
    const char* name;
    QString id;
    QStringList running;  // services of the problem, all running
    // Other parts read well: needle -> output.
    QList<std::pair<QString, QByteArray>> answers;
    QString failing;    // the needle of the part whose run fails
    QByteArray output;  // what that run printed before it failed
    QString summary;
    QString detail;  // a detail line the diagnosis must show
};

class FailedPart : public TroubleshootTest, public ::testing::WithParamInterface<FailedPartCase> {};

TEST_P(FailedPart, IsUnknownAndNotAProblem) {
    const FailedPartCase& c = GetParam();
    for (const QString& key : c.running) services[key] = QStringLiteral("Running|Automatic");
    for (const auto& [needle, out] : c.answers) answer(needle, out);
    fake.onScript(c.failing, c.output, 1);
    const DiagnoseResult r = await(TS::diagnose(c.id));
    EXPECT_FALSE(TS::isDiagnoseFailure(r)) << r.summary.toStdString();
    EXPECT_FALSE(r.hasProblem) << r.summary.toStdString();
    EXPECT_TRUE(r.incomplete);
    EXPECT_EQ(r.summary, c.summary) << r.summary.toStdString();
    EXPECT_THAT(r.details, Contains(c.detail)) << r.details.join(QLatin1Char('\n')).toStdString();
}

const QString kUnread = QStringLiteral("lecture impossible");

INSTANTIATE_TEST_SUITE_P(
    Diagnoses, FailedPart,
    ::testing::Values(
        FailedPartCase{
            "connectivity",
            QStringLiteral("network"),
            {QStringLiteral("Dnscache"), QStringLiteral("NlaSvc"), QStringLiteral("Netman"),
             QStringLiteral("nsi")},
            {},
            QStringLiteral("Test-Connection"),
            "FAIL\r\n",
            QStringLiteral("Services réseau actifs. Connectivité Internet non vérifiée."),
            QStringLiteral("Connectivité Internet : non vérifiée (le test n'a pas pu s'exécuter).")},
        FailedPartCase{"printQueue",
                       QStringLiteral("printer"),
                       {QStringLiteral("Spooler")},
                       {},
                       QStringLiteral("spool\\PRINTERS"),
                       "0\r\n",
                       QStringLiteral("Service Spooler actif ; la file d'impression n'a pas pu être lue."),
                       QStringLiteral("File d'impression : ") + kUnread + QStringLiteral(".")},
        FailedPartCase{"firewallProfiles",
                       QStringLiteral("launcher"),
                       {QStringLiteral("mpssvc")},
                       {},
                       QStringLiteral("Get-NetFirewallProfile"),
                       "ENABLED\r\n",
                       QStringLiteral("Service pare-feu actif ; l'état des profils n'a pas pu être lu."),
                       QStringLiteral("État des profils du pare-feu : ") + kUnread + QStringLiteral(".")},
        // powercfg /requests wants an administrator: without one it fails, and that is not "nothing
        // blocks the sleep".
        FailedPartCase{
            "sleepRequests",
            QStringLiteral("sleep"),
            {},
            {{QStringLiteral("powercfg /a"), powercfg::kStatesEnglish},
             {QStringLiteral("powercfg /query"), powercfg::kStandbyThirtyMinutes}},
            QStringLiteral("powercfg /requests"),
            "This command requires administrator privileges and must be executed from an "
            "elevated command prompt.\r\n",
            QStringLiteral(
                "Configuration de veille vérifiée en partie ; lecture impossible : les applications "
                "bloquant la veille (la lecture a échoué : PowerShell a terminé avec le code 1)."),
            QStringLiteral("Applications bloquant la veille : ") + kUnread + QStringLiteral(".")},
        FailedPartCase{
            "sleepStates",
            QStringLiteral("sleep"),
            {},
            {{QStringLiteral("powercfg /query"), powercfg::kStandbyThirtyMinutes},
             {QStringLiteral("powercfg /requests"), powercfg::kRequestsNone}},
            QStringLiteral("powercfg /a"),
            "",
            QStringLiteral(
                "Configuration de veille vérifiée en partie ; lecture impossible : les états de veille "
                "disponibles (la lecture a échoué : PowerShell a terminé avec le code 1)."),
            QStringLiteral("États de veille disponibles : ") + kUnread + QStringLiteral(".")},
        FailedPartCase{
            "defenderPolicy",
            QStringLiteral("defender"),
            {QStringLiteral("WinDefend"), QStringLiteral("WdNisSvc"),
             QStringLiteral("SecurityHealthService")},
            {},
            QStringLiteral("DisableAntiSpyware"),
            "NotSet\r\n",
            QStringLiteral("Services Defender actifs ; la clé de stratégie n'a pas pu être lue."),
            QStringLiteral("Clé de registre DisableAntiSpyware : ") + kUnread + QStringLiteral(".")},
        FailedPartCase{"microphoneAccess",
                       QStringLiteral("microphone"),
                       {QStringLiteral("AudioSrv")},
                       {},
                       QStringLiteral("ConsentStore\\microphone"),
                       "Allow\r\n",
                       QStringLiteral("Service audio actif ; l'accès au micro n'a pas pu être vérifié."),
                       QStringLiteral("Accès au microphone : ") + kUnread + QStringLiteral(".")},
        // w32tm fails while the time service is stopped; the service line then tells the user why.
        FailedPartCase{"timeStatus",
                       QStringLiteral("time"),
                       {QStringLiteral("W32Time")},
                       {},
                       QStringLiteral("w32tm /query"),
                       "Stratum: 3\r\nSource: time.windows.com\r\n",
                       QStringLiteral("Service d'heure actif."),
                       QStringLiteral("Statut de synchronisation : ") + kUnread + QStringLiteral(".")}),
    [](const auto& info) { return std::string(info.param.name); });

// The microphone's summary reads "accès micro autorisé" only from the access it read: with an unknown
// access the line says so, and nothing claims "Autorisé".
TEST_F(TroubleshootTest, AFailedAccessReadingIsNeverShownAsAllowed) {
    services[QStringLiteral("AudioSrv")] = QStringLiteral("Running|Automatic");
    fake.onScript(QStringLiteral("ConsentStore\\microphone"), "Allow\r\n", 1);
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("microphone")));
    EXPECT_TRUE(r.data.value(QStringLiteral("micAccess")).toString().isEmpty());
    EXPECT_FALSE(r.data.value(QStringLiteral("micBlocked")).toBool());
    EXPECT_THAT(r.details, ::testing::Not(Contains(QStringLiteral("Accès au microphone : Autorisé."))));
}

// A per-user service whose list Windows refused, and services a probe answered nothing about (a
// PowerShell that ran nothing): unread, never "arrêté ou introuvable", never "actif".
TEST_F(TroubleshootTest, APerUserServiceWhoseListFailedIsUnread) {
    fake.onScript(QStringLiteral("cbdhsvc"), "", 1);
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("clipboard")));
    EXPECT_FALSE(TS::isDiagnoseFailure(r));
    EXPECT_FALSE(r.hasProblem);
    EXPECT_TRUE(r.incomplete);
    ASSERT_EQ(r.services.size(), 1);
    EXPECT_TRUE(r.services[0].isUnread());
    EXPECT_EQ(r.summary, QStringLiteral("Lecture impossible : l'état de Presse-papiers n'a pas pu être lu."));
}

TEST_F(TroubleshootTest, AnEmptyServiceProbeNeverDiagnosesWindowsSearchStopped) {
    fake.onScript(QStringLiteral("Get-Service -Name"), "");
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("search")));
    EXPECT_FALSE(r.hasProblem);
    EXPECT_TRUE(r.incomplete);
    EXPECT_NE(r.summary, QStringLiteral("Windows Search est arrêté ou désactivé."));
    EXPECT_EQ(r.summary, QStringLiteral("Lecture impossible : l'état de Windows Search n'a pas pu être lu."));
    ASSERT_EQ(r.services.size(), 1);
    EXPECT_TRUE(r.services[0].isUnread());
    // And its repair has nothing to act on but what it always does; the xbox one has nothing at all.
    EXPECT_EQ(await(TS::fix(QStringLiteral("xbox_games"), await(TS::diagnose(QStringLiteral("xbox_games"))))),
              QStringLiteral("Aucun service problématique à corriger."));
}

// The parts a diagnosis is about (its services, the audio endpoints) fail the whole diagnosis when their
// run failed: no service is read as missing, no PC as without sound.
struct FailedCoreCase {
    const char* name;
    QString id;
    QString failing;
};

class FailedCore : public TroubleshootTest, public ::testing::WithParamInterface<FailedCoreCase> {};

TEST_P(FailedCore, FailsTheDiagnosisWithTheRunsReason) {
    const FailedCoreCase& c = GetParam();
    for (const QString& key : {QStringLiteral("AudioSrv"), QStringLiteral("AudioEndpointBuilder")})
        services[key] = QStringLiteral("Running|Automatic");
    fake.onScript(c.failing, [](const FakeProcessLauncher::Call&) {
        ProcessResult r = output("", 1);
        r.standardError = "Get-Service : Accès refusé.\r\n";
        return r;
    });
    const DiagnoseResult r = await(TS::diagnose(c.id));
    EXPECT_TRUE(TS::isDiagnoseFailure(r)) << r.summary.toStdString();
    EXPECT_FALSE(r.hasProblem);
    EXPECT_EQ(r.summary, TS::kDiagnoseErrorPrefix + QStringLiteral("Get-Service : Accès refusé."));
    EXPECT_TRUE(r.services.isEmpty() && r.details.isEmpty() && r.audioDevices.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Diagnoses, FailedCore,
                         ::testing::Values(FailedCoreCase{"services", QStringLiteral("xbox_games"),
                                                          QStringLiteral("Get-Service -Name")},
                                           FailedCoreCase{"audioEndpoints", QStringLiteral("audio"),
                                                          QStringLiteral("MMDevices\\Audio\\Render")}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace failed_reading_tests
}  // namespace vantrel::testing
