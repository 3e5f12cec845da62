/*
 * Runs the maintenance operations against a fake process launcher, so each answer from Windows is
 * a text chosen by the test. Scripts travel by two paths: direct runs, answered with fake.onScript
 * or fake.setDefault and listed by directScripts(), and elevated runs, answered through
 * answerElevated and kept in `elevated`. A test sets the answers first, awaits the operation, then
 * checks the result and often the scripts sent. Depending on the operation, a failure shows as an
 * exception, a false result, a ToolRun with an error text, or a name in the failed list of
 * UpkeepActions.
 */
#include "app/services/boost/upkeep.h"
#include "app/services/boost/maintenance_error.h"
#include "tests/app/cleaners/junk_tree.h"
#include "tests/support/accepted_writes.h"
#include "tests/support/async.h"
#include "tests/support/shared_elevation.h"

#include <gtest/gtest.h>

namespace vantrel::BoostService {
namespace upkeep_test {

using testing::answerSharedElevation;
using testing::await;
using testing::output;

// Adds the elevated side to the inherited `fake` launcher. The helpers only register answers, so
// they must be called before the operation they are meant for is awaited.
class Upkeep : public testing::JunkTreeTest {
protected:
    // Elevated runs print what `answer` gives for their script; the scripts are kept.
    void answerElevated(std::function<QString(const QString&)> answer) {
        // `answer` is captured by value because the launcher calls this lambda long after
        // answerElevated has returned. The script is stored before it is answered, which keeps
        // `elevated` in the order of the runs.
        answerSharedElevation(fake, [this, answer](const QString& script) {
            elevated << script;
            return answer(script);
        });
    }
    // The elevation prompt of scripts holding `needle` is refused; the others run as answered before.
    void refuseElevationOf(const QString& needle) {
        // The needle is looked for in the script file that the elevated start points to, not in
        // the command that launches it. A launch that is no elevated start does not match. Both
        // tests that use this call it after answerElevated, so that the refusal is added on top of
        // a general answer.
        fake.on(
            [needle](const testing::FakeProcessLauncher::Call& c) {
                const std::optional<testing::ElevatedStart> start = testing::elevatedStartOf(c.script());
                return start && testing::readText(start->scriptPath).contains(needle);
            },
            [](const auto&) { return output("ERROR:L'opération a été annulée par l'utilisateur.\r\n"); });
    }
    // Oldest first. A second answerElevated in the same test does not empty it, so later checks
    // must expect the earlier scripts too, or look at last().
    QStringList elevated;
};

// One printed answer of the elevated script with the outcome it must lead to.
struct DrivesCase {
    const char* name;
    const char* output;
    int count;             // -1: the operation fails
    const char* why = "";  // the start of the failure's text
};

class OptimizeAllDrives : public Upkeep, public ::testing::WithParamInterface<DrivesCase> {};

// The records are read whole: each volume that failed is named, and an answer without its end marker
// counts nothing.
TEST_P(OptimizeAllDrives, CountsOnlyVolumesWindowsOptimised) {
    // GetParam() is static, so the lambda reads the current case without a capture.
    answerElevated([](const QString&) { return QString::fromUtf8(GetParam().output); });
    if (GetParam().count >= 0) {
        EXPECT_EQ(await(optimizeAllDrives()), GetParam().count);
    } else {
        // Caught by hand because the text of the error is checked as well as its type. FAIL()
        // returns from the test, so a call that does not throw cannot slip past.
        try {
            await(optimizeAllDrives());
            FAIL() << "no error";
        } catch (const MaintenanceError& e) {
            // Only the start is compared: the three unconfirmed cases share one opening and leave
            // the rest of the message free.
            EXPECT_TRUE(e.text().startsWith(QString::fromUtf8(GetParam().why))) << e.text().toStdString();
        }
    }
    // One elevated run covers all the drives, so the user is not prompted per volume. The ASSERT
    // also guards the index below.
    ASSERT_EQ(elevated.size(), 1);
    EXPECT_EQ(elevated[0], kOptimizeAllDrivesScript);
}

// "two" holds two OK records and the end marker, which gives 2; "none" is a complete answer with
// no volume, which gives 0 and no error. In "oneFailed" C: did succeed, yet the operation throws,
// with a text that names both drives. "noEndMarker" has a good record but may have been cut short,
// so it is refused just as a bare "2" or an empty answer is. DONE counts with or without a line
// end after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptimizeAllDrives,
    ::testing::Values(
        DrivesCase{"two", "VOLUME|||C|||OK\r\nVOLUME|||D|||OK\r\nDONE\r\n", 2}, DrivesCase{"none", "DONE", 0},
        DrivesCase{"oneFailed", "VOLUME|||C|||OK\r\nVOLUME|||D|||ERROR|||Accès refusé\r\nDONE", -1,
                   "Optimisation des disques partiellement appliquée : C: optimisé(s), échec sur D: (Accès "
                   "refusé)"},
        DrivesCase{"allFailed", "VOLUME|||C|||ERROR|||boom\r\nDONE", -1,
                   "Optimisation des disques non effectuée : échec sur C: (boom)"},
        DrivesCase{"noEndMarker", "VOLUME|||C|||OK", -1, "Optimisation des disques non confirmée : "},
        DrivesCase{"oldCount", "2", -1, "Optimisation des disques non confirmée : "},
        DrivesCase{"empty", "", -1, "Optimisation des disques non confirmée : "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Upkeep, ARefusedPromptFailsTheDriveOptimisation) {
    // The last argument refuses the prompt. That must come out as an error, since a result of 0
    // would read as "no drive needed it".
    answerSharedElevation(fake, {}, true);
    EXPECT_THROW(await(optimizeAllDrives()), MaintenanceError);
}

TEST_F(Upkeep, DefenderAndToolOutputsComeBackTrimmed) {
    // Each answer is tied to a fragment of the script, so the two Defender runs can get different
    // results in one test.
    fake.onScript(QStringLiteral("Start-MpScan"), "OK\r\n");
    fake.onScript(QStringLiteral("Update-MpSignature"), "ERROR:Service indisponible\r\n");
    const ToolRun scan = await(runDefenderQuickScan());
    EXPECT_TRUE(scan.ok);
    EXPECT_EQ(scan.error, QString());
    const ToolRun update = await(updateDefenderSignatures());
    EXPECT_FALSE(update.ok);
    // The text after "ERROR:" becomes the error, without its line end.
    EXPECT_EQ(update.error, QStringLiteral("Service indisponible"));
    // Both Defender scripts went out as direct runs, in the order of the calls; the two tools
    // below go through elevation instead.
    EXPECT_EQ(directScripts(), (QStringList{kDefenderQuickScanScript, kDefenderSignaturesScript}));

    // Only two scripts are expected here: one starts with chkdsk, and the other branch therefore
    // answers the system file repair.
    answerElevated([](const QString& script) {
        return script.startsWith(QLatin1String("chkdsk"))
                   ? QStringLiteral("  Windows a analysé le système.\r\nTOOL-EXIT:0\r\n")
                   : QStringLiteral(
                         "Windows Resource Protection did not find "
                         "any integrity violations.\r\nTOOL-EXIT:0\r\n");
    });
    const ToolRun check = await(runDiskCheck());
    EXPECT_TRUE(check.ok);
    // The two leading spaces, the line ends and the whole TOOL-EXIT line are gone: the marker
    // carries the exit code and is not part of what the user reads.
    EXPECT_EQ(check.output, QStringLiteral("Windows a analysé le système."));
    const ToolRun repair = await(runSystemFileRepair());
    EXPECT_TRUE(repair.ok);
    EXPECT_EQ(repair.output,
              QStringLiteral("Windows Resource Protection did not find any integrity violations."));
    // Appended to each tool script so that its last printed line gives the exit code. PowerShell
    // keeps in $LASTEXITCODE the code of the last native program run, so this line has to follow
    // the tool.
    const QString exitCode = QStringLiteral("\n'TOOL-EXIT:' + $LASTEXITCODE");
    // Four scripts will have been stored by the end of the test, but only two at this point, so
    // the whole list can be compared here.
    EXPECT_EQ(elevated, (QStringList{QStringLiteral("chkdsk C`: /scan 2>&1 | Out-String") + exitCode,
                                     kSystemFileRepairScript + exitCode}));

    // The tool's own exit code decides, read with its documented meaning: chkdsk's 3 is a disk it could
    // not check or errors left unfixed, whatever it printed.
    answerElevated([](const QString& script) {
        return script.startsWith(QLatin1String("chkdsk"))
                   ? QStringLiteral("Des erreurs ont été détectées.\r\nTOOL-EXIT:3\r\n")
                   : QStringLiteral("Accès refusé.\r\nTOOL-EXIT:5\r\n");
    });
    const ToolRun unchecked = await(runDiskCheck());
    EXPECT_FALSE(unchecked.ok);
    // The error is put together from the tool's name, its exit code and its trimmed output, so
    // code 3 and the printed sentence both reach the user.
    EXPECT_EQ(unchecked.error, QStringLiteral("chkdsk a échoué (code 3) : Des erreurs ont été détectées."));
    const ToolRun refusedRepair = await(runSystemFileRepair());
    EXPECT_FALSE(refusedRepair.ok);
    EXPECT_EQ(refusedRepair.error, QStringLiteral("sfc a échoué (code 5) : Accès refusé."));
}

TEST_F(Upkeep, AStoppedOrRefusedToolRunFailsWhateverItPrinted) {
    QStringList ran;
    // Here the elevated run itself reports an error in place of a tool's output. The scripts go
    // into `ran`, because this helper does not fill `elevated`.
    testing::answerSharedElevationError(fake, QStringLiteral("Accès refusé."), &ran);
    const ToolRun check = await(runDiskCheck());
    EXPECT_FALSE(check.ok);
    // The message is passed on as it is, without the "a échoué (code …)" wording, since no exit
    // code was read.
    EXPECT_EQ(check.error, QStringLiteral("Accès refusé."));
    EXPECT_FALSE(await(runSystemFileRepair()).ok);
    // One run for each of the two calls: a failed run is not tried again.
    EXPECT_EQ(ran.size(), 2);

    testing::FakeProcessLauncher refusing;
    // The answer sounds like a healthy disk, but the prompt is refused, and the refusal must
    // decide.
    answerSharedElevation(
        refusing, [](const QString&) { return QStringLiteral("found no problems"); }, true);
    const ToolRun refused = await(runDiskCheck());
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());
}

TEST_F(Upkeep, DefenderSucceedsOnlyOnItsOkLine) {
    // The cmdlet printed something but the script never reached its "OK".
    fake.onScript(QStringLiteral("Start-MpScan"), "Analyse en cours\r\n");
    const ToolRun scan = await(runDefenderQuickScan());
    EXPECT_FALSE(scan.ok);
    // The wording is left open; what matters is that a failed run has something to show.
    EXPECT_FALSE(scan.error.isEmpty());
}

TEST(DiskCheckScript, NormalisesTheLetterAndRefusesAnythingElse) {
    // Spaces are trimmed, the letter is put in upper case and the colon is optional, so " d: " and
    // "D" lead to the same script. The backtick is PowerShell's escape character and keeps the
    // colon literal.
    EXPECT_EQ(_diskCheckScript(QStringLiteral(" d: ")), QStringLiteral("chkdsk D`: /scan 2>&1 | Out-String"));
    EXPECT_EQ(_diskCheckScript(QStringLiteral("C")), QStringLiteral("chkdsk C`: /scan 2>&1 | Out-String"));
    // The letter becomes part of the script's text, so anything but one letter from A to Z must
    // give an empty script. "C; Remove-Item x" would otherwise add a second command, and "é" is a
    // letter but names no drive.
    for (const char* bad : {"", "CD", "1", "C; Remove-Item x", "é"})
        EXPECT_TRUE(_diskCheckScript(QString::fromUtf8(bad)).isEmpty()) << bad;
}

TEST_F(Upkeep, FirewallIsOnWhenAnyProfileIs) {
    // The script prints how many profiles are enabled: 3 and 1 mean on, 0 means off. The default
    // answer changes on each turn and the result follows it, so the state is read again each time.
    for (const auto& [out, on] :
         std::vector<std::pair<QByteArray, bool>>{{"3\r\n", true}, {"1", true}, {"0", false}}) {
        fake.setDefault(output(out));
        EXPECT_EQ(await(isWindowsFirewallEnabled()), on) << out.toStdString();
    }
    EXPECT_EQ(directScripts().first(), kFirewallEnabledCountScript);
}

// An answer that is no count, or a run that failed, was read as "off".
TEST_F(Upkeep, AFirewallStateThatWasNotReadIsUnknown) {
    for (const QByteArray& out :
         {QByteArray(""), QByteArray("ERROR:x"), QByteArray("Get-NetFirewallProfile : x")}) {
        // An empty answer, an error line and a PowerShell message hold no number, so each must
        // throw instead of giving false.
        fake.setDefault(output(out));
        EXPECT_THROW(await(isWindowsFirewallEnabled()), ReadingUnavailable) << out.toStdString();
    }
    // "0" alone would be a valid "off", but the run failed, so its output must not be used. The
    // error type differs from the one for an unreadable answer.
    fake.setDefault(output("0", 1));
    EXPECT_THROW(await(isWindowsFirewallEnabled()), PsRunError);
}

TEST_F(Upkeep, TheFirewallSwitchCountsOnlyWhenConfirmed) {
    answerElevated([](const QString&) { return QStringLiteral("OK"); });
    EXPECT_TRUE(await(setWindowsFirewallEnabled()));
    EXPECT_EQ(elevated.last(), kEnableFirewallScript);
    // The same call is repeated with only the prompt changed. A refusal gives false here, whereas
    // optimizeAllDrives throws for it.
    refuseElevationOf(QStringLiteral("Set-NetFirewallProfile"));
    EXPECT_FALSE(await(setWindowsFirewallEnabled()));
}

// The two steps vary separately, so the cases cover each combination of success and failure.
struct HardeningCase {
    const char* name;
    bool refuseFirewall;
    const char* serviceAnswer;  // what the stop-service script prints
    QStringList done;
    QStringList failed;
};

class SecurityHardening : public Upkeep, public ::testing::WithParamInterface<HardeningCase> {};

TEST_P(SecurityHardening, CountsWhatWindowsConfirmed) {
    // The script that stops the service gets the answer of the case; the other one, the
    // firewall's, gets "OK" unless its prompt is refused below.
    answerElevated([](const QString& script) {
        return script.contains(QLatin1String("Stop-Service")) ? QString::fromUtf8(GetParam().serviceAnswer)
                                                              : QStringLiteral("OK");
    });
    // Comes after answerElevated, whose answer would otherwise be the one for every script.
    if (GetParam().refuseFirewall) refuseElevationOf(QStringLiteral("Set-NetFirewallProfile"));
    const UpkeepActions actions = await(applySecurityHardening());
    // The names are joined with "|" only to make a failure readable.
    EXPECT_EQ(actions.done, GetParam().done) << actions.done.join(u'|').toStdString();
    EXPECT_EQ(actions.failed, GetParam().failed) << actions.failed.join(u'|').toStdString();
    // The remote registry is stopped whatever the firewall gave.
    EXPECT_TRUE(elevated.last().contains(QLatin1String("Stop-Service -Name 'RemoteRegistry'")));
}

const QString kFirewall = QStringLiteral("Pare-feu Windows");
// Must stay above the text built from it: within one file such constants are initialised in order.
const QString kRemoteRegistry = QStringLiteral("Registre à distance");
// A service Windows did not confirm stopped is listed with why.
const QString kRemoteRegistryUnconfirmed =
    kRemoteRegistry + QStringLiteral(" : Windows n'a pas confirmé le changement");

// An empty answer and "ERROR:x" lead to the same "not confirmed" text, while a refused firewall is
// listed by its name alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, SecurityHardening,
    ::testing::Values(HardeningCase{"both", false, "OK", {kFirewall, kRemoteRegistry}, {}},
                      HardeningCase{
                          "serviceNotStopped", false, "", {kFirewall}, {kRemoteRegistryUnconfirmed}},
                      HardeningCase{"firewallRefused", true, "OK", {kRemoteRegistry}, {kFirewall}},
                      HardeningCase{"neither", true, "ERROR:x", {}, {kFirewall, kRemoteRegistryUnconfirmed}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Upkeep, PrivacyNamesTheServiceWindowsDidNotStop) {
    // Only the script for lfsvc prints nothing; the other services are confirmed.
    answerElevated([](const QString& script) {
        return script.contains(QLatin1String("'lfsvc'")) ? QString() : QStringLiteral("OK");
    });
    // Windows confirms every value of the two direct settings.
    fake.onScript(QStringLiteral("'PARTS|||'"), [](const testing::FakeProcessLauncher::Call& c) {
        // The answer is worked out from the script that was sent, so it stays right when a setting
        // gains or loses a value.
        return output(testing::acceptedParts(c.body()));
    });
    const UpkeepActions actions = await(applyPrivacyMaintenance());
    // The one Windows did not confirm is named with why.
    EXPECT_EQ(
        actions.failed,
        QStringList{QStringLiteral("Service de géolocalisation : Windows n'a pas confirmé le changement")});
    // Four services and two direct settings make six actions: five are done, in the order they
    // ran, and the sixth is in the failed list.
    EXPECT_EQ(actions.done,
              (QStringList{QStringLiteral("Télémétrie Microsoft (DiagTrack)"),
                           QStringLiteral("Télémétrie Push (dmwappushservice)"),
                           QStringLiteral("Rapport d'erreurs Windows"), QStringLiteral("Suggestions Windows"),
                           QStringLiteral("Presse-papiers cloud")}));
    QStringList stopped;
    // Multiline, so that ^ also matches a Stop-Service line that is not the first of its script. A
    // script without one would add an empty name and fail the comparison.
    static const QRegularExpression kName(QStringLiteral("^Stop-Service -Name '([^']+)'"),
                                          QRegularExpression::MultilineOption);
    for (const QString& script : elevated) stopped << kName.match(script).captured(1);
    // WerSvc comes after lfsvc, so an unconfirmed service does not end the sequence.
    EXPECT_EQ(stopped, (QStringList{QStringLiteral("DiagTrack"), QStringLiteral("dmwappushservice"),
                                    QStringLiteral("lfsvc"), QStringLiteral("WerSvc")}));
    const QStringList direct = directScripts();
    ASSERT_EQ(direct.size(), 2);
    EXPECT_TRUE(direct[0].contains(QLatin1String("SubscribedContent-338389Enabled")));
    EXPECT_TRUE(direct[1].contains(QLatin1String("EnableCloudClipboard")));
}

TEST_F(Upkeep, WithoutPowerShellNothingIsCounted) {
    // When PowerShell cannot start, nothing at all was tried. The operations must throw, not
    // return a list of failures, a false or a zero.
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(applyPrivacyMaintenance()), ProcessStartError);
    EXPECT_THROW(await(applySecurityHardening()), ProcessStartError);
    EXPECT_THROW(await(setWindowsFirewallEnabled()), ProcessStartError);
    // The type is left open here; the other calls must let the start error through unchanged.
    EXPECT_THROW(await(optimizeAllDrives()), std::exception);
    EXPECT_THROW(await(repairBrokenShortcuts()), ProcessStartError);
}

TEST_F(Upkeep, BrokenShortcutsAreTheCountPrinted) {
    for (const auto& [out, count] : std::vector<std::pair<QByteArray, int>>{{"4\r\n", 4}, {"0", 0}}) {
        fake.setDefault(output(out));
        EXPECT_EQ(await(repairBrokenShortcuts()), count) << out.toStdString();
    }
    EXPECT_EQ(directScripts().first(), kRepairBrokenShortcutsScript);
    // Nothing counted is no "0 repaired": the shortcuts were never looked at.
    for (const QByteArray& out :
         {QByteArray(""), QByteArray("ERROR:x"), QByteArray("4\r\nSKIPPED|||a|||b")}) {
        // The count has to be the last line. In "4\r\nSKIPPED|||a|||b" a record follows it, so the
        // 4 is not accepted.
        fake.setDefault(output(out));
        EXPECT_THROW(await(repairBrokenShortcuts()), std::runtime_error) << out.toStdString();
    }
    // Shortcuts or folders left unjudged: the count and the first of them, with Windows' words.
    fake.setDefault(
        output("SKIPPED|||C:\\Users\\ana\\Desktop\\Jeu.lnk|||Accès refusé.\r\n"
               "SKIPPED|||C:\\ProgramData\\Menu|||Accès refusé.\r\n2\r\n"));
    try {
        await(repairBrokenShortcuts());
        FAIL() << "a partial repair read as whole";
    } catch (const MaintenanceError& e) {
        // The final line "2" is the number removed, and the two SKIPPED records give the second 2.
        // Only the first record's path and reason are quoted.
        EXPECT_EQ(e.text(), QStringLiteral("Raccourcis vérifiés en partie : 2 supprimé(s), 2 non vérifié(s) "
                                           "(C:\\Users\\ana\\Desktop\\Jeu.lnk : Accès refusé.)"));
    }
}

TEST(BrokenShortcutsScript, KeepsShortcutsWhoseTargetMayComeBack) {
    // A blank target, a network share and a drive that is not there are skipped before the test of the
    // target itself; only then is a shortcut removed, and counted.
    const QString s = kRepairBrokenShortcutsScript;
    // In the script the C++ text '\\\\' is two backslashes, the start of a network path.
    // `continue` goes on to the next shortcut, so this one is kept.
    const qsizetype blankOrShare = s.indexOf(QLatin1String(
        "if ([string]::IsNullOrWhiteSpace($target) -or $target.StartsWith('\\\\')) { continue }"));
    const qsizetype driveGone =
        s.indexOf(QLatin1String("if (-not $drive -or -not (Test-Path -LiteralPath $drive)) { continue }"));
    const qsizetype targetGone = s.indexOf(QLatin1String("if (-not (Test-Path -LiteralPath $target)) {"));
    const qsizetype removal =
        s.indexOf(QLatin1String("Remove-Item -LiteralPath $link.FullName -Force -ErrorAction Stop"));
    // indexOf gives -1 for a missing text, so this check and the strict order after it also prove
    // that each step is present.
    ASSERT_GE(blankOrShare, 0);
    ASSERT_GT(driveGone, blankOrShare);
    ASSERT_GT(targetGone, driveGone);
    ASSERT_GT(removal, targetGone);
    // With -ErrorAction Stop a failed removal raises an error, so the counter after it is not
    // reached for a shortcut that is still there.
    EXPECT_LT(removal, s.indexOf(QLatin1String("$removed++")));
    // The count is printed last, where repairBrokenShortcuts expects it.
    EXPECT_TRUE(s.endsWith(QLatin1String("\n$removed")));
}

}  // namespace upkeep_test
}  // namespace vantrel::BoostService
