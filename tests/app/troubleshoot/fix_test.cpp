/*
 * Runs repairs against a fake process launcher and checks both the PowerShell scripts they start
 * and the French message the user gets. Each test builds a diagnosis by hand, passes it to fix,
 * and mostly compares the result with runs(), whose entries carry an "elevated: " or "direct: "
 * prefix, or read "refused". A table covers repairs that go through. The tests after it cover
 * unusable service names, refused prompts, steps that fail and a PowerShell that cannot start.
 * Refusals and fake answers have to be set before fix is awaited, and runs() is read only after
 * it. The last test inspects the plans from _fix without running them.
 */
#include "app/services/troubleshoot_service.h"
#include "tests/app/troubleshoot/troubleshoot_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace fix_tests {

using TS = TroubleshootService;

// The display name is the key plus " (nom)", so a test can tell which of the two was used: scripts
// must carry the bare key, while step labels carry the display name. For example
// svc("XblGameSave", "Stopped") is shown as "XblGameSave (nom)". With the default start type, the
// status alone makes a service need repair; a case about a disabled service has to pass "Disabled"
// itself.
ServiceCheckResult svc(const char* key, const char* status, const char* startType = "Automatic") {
    return {QString::fromLatin1(key), QString::fromLatin1(key) + QStringLiteral(" (nom)"),
            QString::fromLatin1(status), QString::fromLatin1(startType)};
}

// Stands in for the result of a real diagnosis, so a repair can be tested without running one. The
// repair picks its steps from the services and from the keys in data, such as acTimeoutSec or
// fwStatus; leaving data empty tests what happens when a reading is absent.
DiagnoseResult diagnosis(QList<ServiceCheckResult> services, QStringList details = {},
                         QVariantMap data = {}) {
    DiagnoseResult r;
    // Set even when the listed services are all running, so a case that expects no steps shows
    // that the choice came from the services and not from this flag.
    r.hasProblem = true;
    r.services = std::move(services);
    r.details = std::move(details);
    r.data = std::move(data);
    return r;
}

// Expected entry for a service that is enabled again and then started. One arg call fills both %1
// places. The start type must be set first, because Windows refuses to start a disabled service,
// and -ErrorAction Stop ends the script there if that fails, so Start-Service is not tried on a
// service that is still disabled.
QString reenable(const char* key) {
    return QStringLiteral(
               "elevated: Set-Service -Name '%1' -StartupType Automatic -ErrorAction Stop; "
               "Start-Service -Name '%1' -ErrorAction Stop")
        .arg(QString::fromLatin1(key));
}

// Expected entry for a restart run without elevation, used for the clipboard and notification
// services. The stop and start frame comes from the service's own _stopWorkStartScript, so these
// cases pin the key, the work placed inside it and the "direct: " route, not the wording of the
// frame. The start type is left alone here, unlike in reenable.
QString restart(const char* key) {
    return QStringLiteral("direct: ") +
           TS::_stopWorkStartScript(
               QString::fromLatin1(key),
               QStringLiteral("Start-Service -Name '%1' -ErrorAction Stop").arg(QString::fromLatin1(key)));
}

// A Windows tool in an elevated step, its exit code checked.
QString checkedTool(const QString& command) {
    // -ErrorAction does not cover a native program, which reports failure only by its exit code,
    // so a non-zero $LASTEXITCODE is turned into a throw. "powercfg -h on" becomes "powercfg -h
    // on; if ($LASTEXITCODE) { throw ('powercfg -h on : code ' + $LASTEXITCODE) }". The command is
    // pasted inside single quotes, so it must not contain one itself.
    return command + QStringLiteral("; if ($LASTEXITCODE) { throw ('") + command +
           QStringLiteral(" : code ' + $LASTEXITCODE) }");
}

// The three tools form one script and so one entry in runs(), which means a single elevation
// prompt. Each is checked before the next one starts, so a failed flush stops the script before
// Winsock or the IP stack is reset.
const QString kNetworkReset = QStringLiteral("elevated: ") +
                              checkedTool(QStringLiteral("ipconfig /flushdns")) + QStringLiteral("; ") +
                              checkedTool(QStringLiteral("netsh winsock reset catalog")) +
                              QStringLiteral("; ") + checkedTool(QStringLiteral("netsh int ip reset"));
// Kept as an entry of its own, separate from the timeout changes, so a refusal here leaves
// timeouts that were already applied in place.
const QString kHibernate = QStringLiteral("elevated: ") + checkedTool(QStringLiteral("powercfg -h on"));
// Expected both when the diagnosis lists no service and when it lists cbdhsvc as NotFound. An
// Unread service gets another message, since a failed reading does not show that the service is
// missing.
const QString kClipboardMissing = QStringLiteral(
    "Service Presse-papiers introuvable. Vérifiez que la fonctionnalité est activée dans Paramètres → "
    "Système → "
    "Presse-papiers.");

// One repair and its full outcome. The runs list is exact and ordered, and an empty one means that
// no script may start. GoogleTest uses the name field as the test's suffix, so it must be unique
// and hold only letters, digits and underscores.
struct FixCase {
    const char* name;
    QString id;
    DiagnoseResult diagnosis;
    QStringList runs;
    QString message;
};

// Taking the fixture as a base gives each case a new object with its own launcher and records, so
// scripts from one case cannot show up in the runs of another.
class FixSteps : public TroubleshootTest, public ::testing::WithParamInterface<FixCase> {};

TEST_P(FixSteps, RunTheirScriptsInOrderAndGiveTheirMessage) {
    const FixCase& c = GetParam();
    // This has to come before the next check, because the scripts are recorded while the repair is
    // awaited.
    EXPECT_EQ(await(TS::fix(c.id, c.diagnosis)), c.message);
    // Comparing whole lists catches an extra script, a missing one and a wrong order alike.
    EXPECT_EQ(runs(), c.runs);
}

// Cases of one problem differ in the input that decides the steps. In xboxProblematicOnly, Running
// with Manual is left alone, while Stopped, NotFound and Running with Disabled are each enabled
// again, in the order listed. The search case repairs WSearch even though it runs. An acTimeoutSec
// of 0 adds the timeout step before hibernation; 900 or no value does not. Without a listed
// service, notifications fall back to WpnUserService, while the clipboard runs nothing. For
// Defender, the policy value is removed before the stopped service is started.
INSTANTIATE_TEST_SUITE_P(
    Problems, FixSteps,
    ::testing::Values(
        FixCase{"xboxProblematicOnly",
                QStringLiteral("xbox_games"),
                diagnosis({svc("XblAuthManager", "Running", "Manual"),
                           svc("XblGameSave", "Stopped", "Manual"), svc("XboxGipSvc", "NotFound", "Unknown"),
                           svc("XboxNetApiSvc", "Running", "Disabled")}),
                {reenable("XblGameSave"), reenable("XboxGipSvc"), reenable("XboxNetApiSvc")},
                QStringLiteral("Services Xbox réactivés et démarrés.")},
        FixCase{"xboxNothingToDo",
                QStringLiteral("xbox_games"),
                diagnosis({svc("XblAuthManager", "Running")}),
                {},
                QStringLiteral("Aucun service problématique à corriger.")},
        FixCase{"controller",
                QStringLiteral("controller"),
                diagnosis({svc("hidserv", "Stopped")}),
                {reenable("hidserv")},
                QStringLiteral("Service HID redémarré. Débranchez puis rebranchez votre manette.")},
        FixCase{"bluetoothNothingToDo",
                QStringLiteral("bluetooth"),
                diagnosis({svc("bthserv", "Running")}),
                {},
                QStringLiteral("Aucun service problématique à corriger.")},
        FixCase{
            "searchWhatever",
            QStringLiteral("search"),
            diagnosis({svc("WSearch", "Running")}),
            {reenable("WSearch")},
            QStringLiteral("Service Windows Search réactivé. L'indexation va redémarrer — la recherche sera "
                           "pleinement fonctionnelle dans quelques minutes.")},
        FixCase{"networkReachable",
                QStringLiteral("network"),
                diagnosis({svc("Dnscache", "Running"), svc("NlaSvc", "Stopped")},
                          {QStringLiteral("Connectivité Internet : OK.")},
                          {{QStringLiteral("connectivity"), QStringLiteral("ok")}}),
                {reenable("NlaSvc")},
                QStringLiteral("Services réseau réactivés.")},
        // A test that could not run is no reason to reset the network stack.
        FixCase{"networkUnverified",
                QStringLiteral("network"),
                diagnosis({svc("Dnscache", "Stopped")},
                          {QStringLiteral("Connectivité Internet : non vérifiée (le test n'a pas pu "
                                          "s'exécuter).")},
                          {{QStringLiteral("connectivity"), QStringLiteral("unknown")}}),
                {reenable("Dnscache")},
                QStringLiteral("Services réseau réactivés.")},
        FixCase{
            "networkUnreachable",
            QStringLiteral("network"),
            diagnosis({svc("Dnscache", "Running")},
                      {QStringLiteral("Connectivité Internet : aucune réponse (ping 1.1.1.1).")},
                      {{QStringLiteral("connectivity"), QStringLiteral("fail")}}),
            {kNetworkReset},
            QStringLiteral("Services réseau réactivés + DNS vidé + Winsock réinitialisé. Un redémarrage est "
                           "recommandé pour appliquer la réinitialisation réseau.")},
        FixCase{"windowsUpdate",
                QStringLiteral("windows_update"),
                diagnosis({}),
                {QStringLiteral("elevated: ") +
                 TS::_stopWorkStartScript(
                     QStringLiteral("wuauserv"),
                     QStringLiteral("Set-Service -Name 'BITS' -StartupType Manual -ErrorAction Stop; "
                                    "Start-Service -Name 'BITS' -ErrorAction Stop; Set-Service -Name "
                                    "'cryptsvc' -StartupType Automatic -ErrorAction Stop; Start-Service "
                                    "-Name 'cryptsvc' -ErrorAction Stop; Set-Service -Name 'wuauserv' "
                                    "-StartupType Manual -ErrorAction Stop; Start-Service -Name 'wuauserv' "
                                    "-ErrorAction Stop"))},
                QStringLiteral(
                    "Services Windows Update réactivés. Ouvrez Paramètres → Mise à jour et sécurité pour "
                    "lancer la recherche.")},
        FixCase{
            "printer",
            QStringLiteral("printer"),
            diagnosis({}),
            {QStringLiteral("elevated: ") +
             TS::_stopWorkStartScript(
                 QStringLiteral("Spooler"),
                 QStringLiteral("if ($env:SystemRoot) { Remove-Item -Path (Join-Path $env:SystemRoot "
                                "'System32\\spool\\PRINTERS\\*') -Force -ErrorAction Stop }; Set-Service "
                                "-Name 'Spooler' -StartupType Automatic -ErrorAction Stop; Start-Service "
                                "-Name 'Spooler' -ErrorAction Stop"))},
            QStringLiteral("Spooler redémarré et file d'impression vidée. Relancez l'impression depuis votre "
                           "application.")},
        FixCase{"clipboardNoService", QStringLiteral("clipboard"), diagnosis({}), {}, kClipboardMissing},
        // A per-user service that could not be read has no key to restart: nothing runs, and the
        // message says the repair was not applied.
        FixCase{"clipboardUnread",
                QStringLiteral("clipboard"),
                diagnosis({svc("cbdhsvc", "Unread", "Unknown")}),
                {},
                TS::kFixNotAppliedPrefix +
                    QStringLiteral(" : l'état du service n'a pas pu être lu. Relancez le diagnostic.")},
        FixCase{"clipboardTemplateNotFound",
                QStringLiteral("clipboard"),
                diagnosis({svc("cbdhsvc", "NotFound", "Unknown")}),
                {},
                kClipboardMissing},
        FixCase{"clipboardPerUser",
                QStringLiteral("clipboard"),
                diagnosis({svc("cbdhsvc_5e2c1", "Stopped")}),
                {restart("cbdhsvc_5e2c1")},
                QStringLiteral("Service Presse-papiers redémarré. Testez à nouveau Ctrl+C / Ctrl+V.")},
        FixCase{"notificationsNoService",
                QStringLiteral("notifications"),
                diagnosis({}),
                {restart("WpnUserService")},
                QStringLiteral("Service de notifications redémarré.")},
        FixCase{"notificationsPerUser",
                QStringLiteral("notifications"),
                diagnosis({svc("WpnUserService_5e2c1", "Stopped")}),
                {restart("WpnUserService_5e2c1")},
                QStringLiteral("Service de notifications redémarré.")},
        FixCase{"launcherProfilesOn",
                QStringLiteral("launcher"),
                diagnosis({svc("mpssvc", "Stopped")}, {},
                          {{QStringLiteral("fwStatus"), QStringLiteral("ENABLED")}}),
                {reenable("mpssvc")},
                QStringLiteral("Service Windows Firewall réactivé. Relancez Steam ou Epic Games Launcher.")},
        FixCase{"launcherProfilesOff",
                QStringLiteral("launcher"),
                diagnosis({svc("mpssvc", "Running")}, {},
                          {{QStringLiteral("fwStatus"), QStringLiteral("DISABLED:Public")}}),
                {reenable("mpssvc"),
                 QStringLiteral("elevated: Set-NetFirewallProfile -Profile Domain,Private,Public "
                                "-Enabled True -ErrorAction Stop")},
                QStringLiteral("Service pare-feu réactivé + profils restaurés. Relancez Steam ou Epic Games "
                               "Launcher.")},
        FixCase{"launcherNoStatus",
                QStringLiteral("launcher"),
                diagnosis({}),
                {reenable("mpssvc")},
                QStringLiteral("Service Windows Firewall réactivé. Relancez Steam ou Epic Games Launcher.")},
        FixCase{
            "sleepNever",
            QStringLiteral("sleep"),
            diagnosis({}, {}, {{QStringLiteral("acTimeoutSec"), 0}}),
            {QStringLiteral("elevated: ") +
                 checkedTool(QStringLiteral("powercfg /change standby-timeout-ac 30")) +
                 QStringLiteral("; ") + checkedTool(QStringLiteral("powercfg /change standby-timeout-dc 15")),
             kHibernate},
            QStringLiteral("Mise en veille réglée à 30 min (secteur) et 15 min (batterie). Hibernation "
                           "réactivée.")},
        FixCase{"sleepFifteenMinutes",
                QStringLiteral("sleep"),
                diagnosis({}, {}, {{QStringLiteral("acTimeoutSec"), 900}}),
                {kHibernate},
                QStringLiteral("Hibernation réactivée.")},
        FixCase{"sleepNoTimeout",
                QStringLiteral("sleep"),
                diagnosis({}),
                {kHibernate},
                QStringLiteral("Hibernation réactivée.")},
        FixCase{"defenderPolicy",
                QStringLiteral("defender"),
                diagnosis({svc("WinDefend", "Stopped"), svc("WdNisSvc", "Running")}, {},
                          {{QStringLiteral("policyDisabled"), true}}),
                {QStringLiteral(
                     "elevated: Remove-ItemProperty -Path 'HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows "
                     "Defender' -Name 'DisableAntiSpyware' -ErrorAction Stop"),
                 reenable("WinDefend")},
                QStringLiteral(
                    "Clé de registre supprimée. Un redémarrage est nécessaire pour que Windows Defender se "
                    "réactive complètement.")},
        FixCase{"defenderServices",
                QStringLiteral("defender"),
                diagnosis({svc("WinDefend", "Running"), svc("WdNisSvc", "Stopped")}, {},
                          {{QStringLiteral("policyDisabled"), false}}),
                {reenable("WdNisSvc")},
                QStringLiteral("Services Defender réactivés. Vérifiez l'état dans Sécurité Windows.")},
        FixCase{"unknownId",
                QStringLiteral("toaster"),
                diagnosis({svc("WinDefend", "Stopped")}),
                {},
                QStringLiteral("Problème inconnu.")}),
    [](const auto& info) { return std::string(info.param.name); });

// A diagnosis comes back from the caller: a name in it that is not a service name never reaches a script.
TEST_F(TroubleshootTest, NamesThatAreNotServiceNamesAreNotRepaired) {
    const QString message =
        await(TS::fix(QStringLiteral("xbox_games"),
                      diagnosis({svc("x'; Stop-Computer; '", "Stopped"), svc("XblGameSave", "Stopped")})));
    // The quoted name is dropped by itself: the valid service beside it is still repaired.
    EXPECT_EQ(runs(), QStringList{reenable("XblGameSave")});
    // Skipping a name does not turn the repair into a failure as long as the remaining step
    // succeeds.
    EXPECT_FALSE(TS::isFixFailure(message));
    await(TS::fix(QStringLiteral("clipboard"), diagnosis({svc("cbdhsvc_1; Stop-Computer", "Stopped")})));
    // Both counts still stand at the one start made by the Xbox repair above, so the clipboard
    // repair started nothing, elevated or direct.
    EXPECT_EQ(elevatedStarts(), 1);
    EXPECT_EQ(runs().size(), 1);
}

// --- A refused prompt is said plainly ---

TEST_F(TroubleshootTest, RefusedFirstStepRunsNothingAfterIt) {
    // Positions count from 0 in the order of the elevated starts, while the message counts steps
    // from 1, so 0 here is "l'étape 1 sur 3" below.
    refuseAt = {0};
    const QString message =
        await(TS::fix(QStringLiteral("xbox_games"),
                      diagnosis({svc("XblAuthManager", "Stopped"), svc("XblGameSave", "Stopped"),
                                 svc("XboxGipSvc", "Stopped")})));
    // A refused start is recorded as "refused" in place of its script. A single entry shows that
    // the two remaining services were not tried.
    EXPECT_EQ(runs(), QStringList{QStringLiteral("refused")});
    EXPECT_TRUE(TS::isFixFailure(message));
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("La correction n'a pas été appliquée : l'étape 1 sur 3 "
                                          "(réactivation de XblAuthManager (nom))")))
        << message.toStdString();
    // The system's own reason is passed on inside the French sentence.
    EXPECT_TRUE(message.contains(QStringLiteral("The operation was canceled by the user.")));
}

TEST_F(TroubleshootTest, RefusedLastStepSaysTheEarlierOnesRan) {
    // The third of three steps, so the first two run to the end before the refusal.
    refuseAt = {2};
    const QString message =
        await(TS::fix(QStringLiteral("xbox_games"),
                      diagnosis({svc("XblAuthManager", "Stopped"), svc("XblGameSave", "Stopped"),
                                 svc("XboxGipSvc", "Stopped")})));
    // The inner parentheses are needed: the preprocessor does not treat braces as grouping, and
    // would split the list at its commas into extra macro arguments.
    EXPECT_EQ(runs(),
              (QStringList{reenable("XblAuthManager"), reenable("XblGameSave"), QStringLiteral("refused")}));
    EXPECT_TRUE(TS::isFixFailure(message));
    EXPECT_TRUE(message.contains(QStringLiteral("l'étape 3 sur 3 (réactivation de XboxGipSvc (nom))")))
        << message.toStdString();
    // The user must learn that the machine was changed in part, since the earlier steps are not
    // undone.
    EXPECT_TRUE(message.contains(QStringLiteral("les étapes précédentes ont été appliquées")));
}

TEST_F(TroubleshootTest, RefusedSingleStepNamesNoStep) {
    refuseAt = {0};
    // An empty diagnosis is enough, because the search repair has its one step whatever was read.
    // With a single step, a position such as "1 sur 1" would tell the user nothing.
    const QString message = await(TS::fix(QStringLiteral("search"), diagnosis({})));
    EXPECT_TRUE(TS::isFixFailure(message));
    EXPECT_FALSE(message.contains(QStringLiteral("étape")));
    // The plan holds the text shown on success; asking _fix for it avoids repeating that text
    // here, and the refusal must not return it.
    EXPECT_NE(message, TS::_fix(QStringLiteral("search"), diagnosis({}))->message);
}

TEST_F(TroubleshootTest, RefusedSecondSleepStepAfterTheTimeoutWasSet) {
    // With acTimeoutSec at 0 the plan has two steps: position 0 sets the timeouts and position 1
    // turns hibernation on.
    refuseAt = {1};
    const QString message =
        await(TS::fix(QStringLiteral("sleep"), diagnosis({}, {}, {{QStringLiteral("acTimeoutSec"), 0}})));
    // One entry is the timeout script that ran, the other is the refusal.
    EXPECT_EQ(runs().size(), 2);
    EXPECT_TRUE(message.contains(QStringLiteral("l'étape 2 sur 2 (réactivation de l'hibernation)")))
        << message.toStdString();
}

TEST_F(TroubleshootTest, ElevatedRunThatEndedWithoutStatusIsNotASuccess) {
    // The elevated PowerShell started but never wrote its status: the runner answers its own "ERROR:".
    detail::playSharedElevation(fake, false, [](const QString&, const QString&) {});
    const QString message = await(TS::fix(QStringLiteral("printer"), diagnosis({})));
    EXPECT_TRUE(TS::isFixFailure(message)) << message.toStdString();
}

// A direct step is read like an elevated one: a restart that Windows refused is not "redémarré".
TEST_F(TroubleshootTest, ADirectStepThatFailedIsNotReportedDone) {
    // The needle is the stop command with the full per-user key, so this answer applies only if
    // the repair used the key from the diagnosis.
    fake.onScript(QStringLiteral("Stop-Service -Name 'cbdhsvc_5e2c1'"), [](const FakeProcessLauncher::Call&) {
        // Exit code 1 with nothing on standard output: the reason can come only from the error
        // text. The text includes the position lines that PowerShell adds after a message.
        return ProcessResult{1,
                             {},
                             QByteArray("Stop-Service : Service 'cbdhsvc_5e2c1' cannot be stopped due to the "
                                        "following error: Cannot open cbdhsvc_5e2c1 service.\r\nAt line:1 "
                                        "char:1\r\n"),
                             false,
                             false};
    });
    const QString message =
        await(TS::fix(QStringLiteral("clipboard"), diagnosis({svc("cbdhsvc_5e2c1", "Stopped")})));
    EXPECT_TRUE(TS::isFixFailure(message)) << message.toStdString();
    // The wording says that the command failed, as opposed to a prompt that was refused, and names
    // no step because the plan has just one.
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("La correction n'a pas été appliquée : la commande a échoué.")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("cannot be stopped"))) << message.toStdString();
}

// Windows PowerShell writes the error stream of an "-EncodedCommand" run as CLIXML: the user reads
// Windows' message after "Détail :", or that it was unreadable, never the markup.
TEST_F(TroubleshootTest, ADirectStepsClixmlErrorIsShownInWindowsWords) {
    // The opening shared by both cases: the CLIXML marker line, then the root element. The line
    // break sits in an ordinary literal between the raw ones, since a raw string would keep \r\n
    // as four plain characters.
    const QByteArray objs(
        R"(#< CLIXML)"
        "\r\n"
        R"(<Objs Version="1.1.0.1" xmlns="http://schemas.microsoft.com/powershell/2004/04">)");
    // The first case is complete: _x000D__x000A_ is CLIXML's escape for a line break, and the
    // expected detail loses the "Stop-Service : " prefix and the record starting "At line:1". The
    // second is cut off inside a record, so it cannot be parsed and the fixed sentence is expected
    // instead of the fragment.
    const struct {
        QByteArray standardError;
        QString detail;
    } cases[] = {
        {objs +
             R"(<S S="Error">Stop-Service : Service 'cbdhsvc_5e2c1' cannot be stopped due to the following )"
             R"(error: Cannot open cbdhsvc_5e2c1 service._x000D__x000A_</S><S S="Error">At line:1 )"
             R"(char:1_x000D__x000A_</S></Objs>)",
         QStringLiteral(" Détail : Service 'cbdhsvc_5e2c1' cannot be stopped due to the following error: "
                        "Cannot open cbdhsvc_5e2c1 service.")},
        {objs + R"(<S S="Error">Stop-Service : Service)", QStringLiteral(" Détail : PowerShell a signalé une "
                                                                         "erreur illisible.")},
    };
    for (const auto& c : cases) {
        // Registered again on each turn because the handler answers with the error text of the
        // current case.
        fake.onScript(QStringLiteral("Stop-Service -Name 'cbdhsvc_5e2c1'"),
                      [&c](const FakeProcessLauncher::Call&) {
                          return ProcessResult{1, {}, c.standardError, false, false};
                      });
        const QString message =
            await(TS::fix(QStringLiteral("clipboard"), diagnosis({svc("cbdhsvc_5e2c1", "Stopped")})));
        // Testing the end of the message also proves that nothing follows the detail, such as the
        // position record or a closing tag.
        EXPECT_TRUE(message.endsWith(c.detail)) << message.toStdString();
        EXPECT_FALSE(message.contains(QLatin1String("#<"))) << message.toStdString();
    }
}

// A step that ran and failed is said to have failed, not to have been refused.
TEST_F(TroubleshootTest, AFailedElevatedStepIsNotCalledRefused) {
    // Plays the elevated side by hand: the callback gets the script and the exchange folder, and
    // has to leave the output and status files there as the real run would. It also records the
    // script itself.
    detail::playSharedElevation(fake, false, [this](const QString& script, const QString& folder) {
        elevated << script;
        // The quotes are part of the match, as the scripts write the service name between single
        // quotes. Only the second of the three repairs fails.
        const bool fails = script.contains(QLatin1String("'XblGameSave'"));
        detail::writeFile(folder + QStringLiteral("/stdout.txt"), QByteArray());
        // The status file carries the outcome: "OK" for success, or "ERROR:" followed by the
        // reason.
        detail::writeFile(folder + QStringLiteral("/status.txt"),
                          fails ? QByteArray("ERROR:Service 'Xbox Live Game Save (XblGameSave)' cannot be "
                                             "started due to the following error: Access is denied.\r\n")
                                : QByteArray("OK\r\n"));
    });
    const QString message =
        await(TS::fix(QStringLiteral("xbox_games"),
                      diagnosis({svc("XblAuthManager", "Stopped"), svc("XblGameSave", "Stopped"),
                                 svc("XboxGipSvc", "Stopped")})));
    EXPECT_TRUE(TS::isFixFailure(message)) << message.toStdString();
    // The label uses the display name from the diagnosis, not the name Windows gives in its error
    // text.
    EXPECT_TRUE(
        message.contains(QStringLiteral("l'étape 2 sur 3 (réactivation de XblGameSave (nom)) a échoué")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("refusée"))) << message.toStdString();
    // The first step and the failing one were started; the third was not, so a failure stops the
    // sequence just as a refusal does.
    EXPECT_EQ(elevatedStarts(), 2);
}

TEST_F(TroubleshootTest, PowerShellThatCannotStartGivesTheRepairError) {
    // Notifications suit this test because their repair has a direct step even with no service in
    // the diagnosis, so a PowerShell start is certain to be tried.
    fake.failToStart(QStringLiteral("powershell"));
    const QString message = await(TS::fix(QStringLiteral("notifications"), diagnosis({})));
    EXPECT_TRUE(message.startsWith(QStringLiteral("Erreur lors de la correction : ")))
        << message.toStdString();
    // This message has a different opening from a refused or failed step, and isFixFailure has to
    // recognise it too.
    EXPECT_TRUE(TS::isFixFailure(message));
}

// Callers tell failure from success by the message text alone, so a success text that looked like
// a failure would be misreported. No fixture is needed, because _fix only builds the plan.
TEST(FixMessages, OnlyFailuresReadAsFailures) {
    for (const char* id :
         {"xbox_games", "search", "network", "windows_update", "printer", "controller", "bluetooth",
          "clipboard", "notifications", "launcher", "sleep", "defender", "audio", "microphone", "time"}) {
        // The same stopped service goes to every id, whether or not it belongs to that problem;
        // what matters here is the texts, not the choice of steps.
        const auto plan = TS::_fix(QString::fromLatin1(id), diagnosis({svc("hidserv", "Stopped")}));
        // An assertion that ends the test, because the lines below dereference the plan.
        ASSERT_TRUE(plan) << id;
        EXPECT_FALSE(TS::isFixFailure(plan->message)) << id;
        // Labels are quoted in the message when one of several steps fails, so an empty one would
        // leave bare parentheses there.
        for (const auto& step : plan->steps) EXPECT_FALSE(step.label.isEmpty()) << id;
    }
}

}  // namespace fix_tests
}  // namespace vantrel::testing
