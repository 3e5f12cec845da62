// The harness's own refusals under a real PowerShell 7: each kind makes a small script's write fail as
// Windows makes it fail (the error, its category, the exit code, obeying -ErrorAction), writes nothing,
// and the same write without the refusal does change what it writes, so "nothing written" is not
// vacuous. A refusal that no call met fails its test.
#include "tests/app/ps_engine/engine_fixture.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>

#include <functional>
#include <string>

namespace vantrel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Keys are written here in the harness's short form. The scripts reach the same keys as
// "HKCU:\...", "HKEY_LOCAL_MACHINE\..." or "Registry::HKEY_LOCAL_MACHINE\...", so a refusal set on
// one of these constants is met only if the spellings are matched to each other.
const QString kKey = QStringLiteral("HKCU\\Software\\Vantrel");
const QString kMachineKey = QStringLiteral("HKLM\\SOFTWARE\\Vantrel");

// The same cmdlet write three ways: caught under -ErrorAction Stop (the record's category, exception
// type and message), ending the try under the preference "Stop", and quiet under "SilentlyContinue"
// with $? false, as a cmdlet's non-terminating error leaves it.
QString threeWays(const QString& write) {
    // arg() fills every %1 at once, while the {0} markers are left for PowerShell's -f.
    // "-ErrorAction Stop" is appended to the text, so the write must end in the cmdlet under test:
    // for "'neuf' | Out-File ..." it reaches Out-File, the last of the pipeline. 'done' is printed
    // only when nothing was thrown. The write runs three times, so when it is allowed the later
    // runs meet what the first one left.
    return QStringLiteral(
               "$ErrorActionPreference = 'Continue'\n"
               "try { %1 -ErrorAction Stop | Out-Null; 'done' } catch { '{0}|{1}|{2}' -f "
               "$_.CategoryInfo.Category, $_.Exception.GetType().FullName, $_.Exception.Message }\n"
               "$ErrorActionPreference = 'Stop'\n"
               "try { %1 | Out-Null; 'done' } catch { 'stopped' }\n"
               "$ErrorActionPreference = 'SilentlyContinue'\n"
               "%1 | Out-Null\n"
               "'quiet ' + $?\n")
        .arg(write);
}

// The three lines threeWays prints when every attempt is refused, in its order. The first must
// keep the '{0}|{1}|{2}' layout of its catch block, for example
// "PermissionDenied|System.Security.SecurityException|" and then the message.
QStringList refusedThreeWays(const QString& category, const QString& exception, const QString& message) {
    return {category + QLatin1Char('|') + exception + QLatin1Char('|') + message, QStringLiteral("stopped"),
            QStringLiteral("quiet False")};
}

QStringList registryDenied() {
    return refusedThreeWays(QStringLiteral("PermissionDenied"),
                            QStringLiteral("System.Security.SecurityException"), kRegistryAccessDenied);
}

// A program's answer as a script sees it: its standard error as error records, then its exit code.
QString programAnswer(const QString& call) {
    // 2>&1 puts standard error in the pipeline as error records and "$_" turns each one into its
    // text. The preference "Continue" keeps such a record from ending the script before the exit
    // line. ForEach-Object is a cmdlet and leaves $LASTEXITCODE as the program set it.
    return QStringLiteral(
               "$ErrorActionPreference = 'Continue'\n%1 2>&1 | ForEach-Object { \"$_\" }\n"
               "'exit ' + $LASTEXITCODE\n")
        .arg(call);
}

// One row of the table below. The world is built twice, each time on a new harness, so it must set
// up everything the script's write needs in order to change something.
struct Refusal {
    // Becomes the end of the googletest name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void(RealPowerShell&, const QString& root)> world;   // before either run
    std::function<void(RealPowerShell&, const QString& root)> refuse;  // the injection
    QString script;
    QStringList refused;  // what the script prints when refused; "%1" stands for the test's root
};

// The fixture gives each case a fresh harness; the helpers here turn its hive, its files and a
// script's output into values that can be compared.
class HarnessRefusal : public EngineTest, public ::testing::WithParamInterface<Refusal> {
protected:
    // The fake hive and the test's "data" folder (each file with its content), to compare.
    PsJson state() const {
        // Stays an empty object when the test made no "data" folder, as in the registry cases,
        // where the hive alone tells the runs apart.
        PsJson files = PsJson::object();
        // Folders are listed along with files, so a folder that was removed or added shows even if
        // it held nothing.
        QDirIterator it(root() + QStringLiteral("/data"), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            // A folder cannot be opened for reading, which is how it gets the "<folder>" mark
            // instead of content.
            const bool isFile = f.open(QIODevice::ReadOnly);
            // The key is the path below the root, such as "/data/cache/old.log", so the comparison
            // does not depend on where the root lies.
            files[path.mid(root().size()).toStdString()] = isFile ? f.readAll().toStdString() : "<folder>";
        }
        return {{"hive", ps->hive()}, {"files", files}};
    }
    // One string instead of a list, so that a mismatch is printed by googletest as readable lines.
    static std::string text(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }
    // The output's lines are separated by CRLF. Skipping empty parts makes a script that printed
    // nothing give an empty list, not a list holding one empty string.
    QStringList outputLines(const QString& script) {
        const BoostService::PsResult r = run(script);
        return r.output.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

TEST_P(HarnessRefusal, TheWriteFailsAsOnWindowsAndWritesNothing) {
    const Refusal& c = GetParam();
    // Without the refusal, the script's write does change the hive or the files.
    c.world(*ps, root());
    // Taken after the world is built and before the script runs, so the difference found below
    // comes from the script alone.
    const PsJson untouched = state();
    const QStringList allowed = outputLines(c.script);
    EXPECT_NE(state(), untouched) << "the write changed nothing even when allowed: "
                                  << allowed.join(QLatin1Char('|')).toStdString();
    // The whole lists are compared, so one differing line is enough. That matters for a removal:
    // once the first write has removed its target, the second and third have nothing left to
    // remove and may fail by themselves.
    EXPECT_NE(allowed, c.refused);

    // The first run has changed the hive or the files, so the second needs a new harness. The old
    // one is destroyed first; assigning alone would build the new one while the old still lived.
    // No refusal has been set yet, so its destruction has none to report.
    ps.reset();
    ps = std::make_unique<RealPowerShell>();
    c.world(*ps, root());
    // Taken before the refusal is set, so the comparison at the end covers both setting it and
    // running the script.
    const PsJson before = state();
    c.refuse(*ps, root());
    // The parameter is const and shared, so the root is put into a copy. Only the file cases hold
    // "%1"; the other lines pass through unchanged.
    QStringList expected = c.refused;
    expected.replaceInStrings(QStringLiteral("%1"), root());
    EXPECT_EQ(text(outputLines(c.script)), text(expected));
    EXPECT_EQ(state(), before) << "a refused write changed something";
    // Shows that the refusal itself was met, and that the expected lines did not come from some
    // other failure.
    EXPECT_THAT(ps->unansweredRefusals(), IsEmpty());
}

// Mode starts at 1 and the scripts write 0 to it, or add another value beside it, so an allowed
// write is visible in the hive.
void machineValue(RealPowerShell& ps, const QString&) {
    ps.setValue(kMachineKey, QStringLiteral("Mode"), 1);
}
void userValue(RealPowerShell& ps, const QString&) {
    ps.setValue(kKey, QStringLiteral("Mode"), 1);
}
// The content differs from the 'neuf' that the scripts write, so an allowed overwrite shows in
// state() as well as a removal does.
void dataFile(RealPowerShell& ps, const QString&) {
    ps.home().file(QStringLiteral("data/cache/old.log"), "ancien");
}
// The root is escaped because the refusal takes a regular expression, and a dot or a plus in a
// path would otherwise match as an operator. The pattern has no end anchor, so it covers the cache
// folder and what lies under it.
void refuseData(RealPowerShell& ps, const QString& root) {
    ps.refusePathChange(QRegularExpression::escape(root + QStringLiteral("/data/cache")));
}

// Refusals and scripts often spell the same target differently: "mode" against Mode, HKLM against
// Registry::HKEY_LOCAL_MACHINE, reg against reg.exe. Those cases pass only while the harness
// treats the spellings as one. A new row needs a world in which its script really changes the hive
// or the data folder, or the allowed run fails.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HarnessRefusal,
    ::testing::Values(
        // --- The registry cmdlets ---
        Refusal{
            "setItemPropertyOfOneValue", userValue,
            [](RealPowerShell& ps, const QString&) { ps.refuseRegistryWrite(kKey, QStringLiteral("Mode")); },
            threeWays(
                QStringLiteral("Set-ItemProperty -Path 'HKCU:\\Software\\Vantrel' -Name Mode -Value 0")),
            registryDenied()},
        Refusal{"setItemPropertyOfTheKeyByProviderPath", machineValue,
                [](RealPowerShell& ps, const QString&) { ps.refuseRegistryWrite(kMachineKey); },
                threeWays(
                    QStringLiteral("Set-ItemProperty -LiteralPath "
                                   "'Registry::HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel' -Name Other -Value 2")),
                registryDenied()},
        Refusal{
            "newItemProperty", machineValue,
            [](RealPowerShell& ps, const QString&) { ps.refuseRegistryWrite(kMachineKey); },
            threeWays(QStringLiteral("New-ItemProperty -Path 'HKLM:\\SOFTWARE\\Vantrel' -Name Fresh -Value 1 "
                                     "-PropertyType DWord -Force")),
            registryDenied()},
        Refusal{
            "removeItemProperty", userValue,
            [](RealPowerShell& ps, const QString&) { ps.refuseRegistryWrite(kKey, QStringLiteral("mode")); },
            threeWays(QStringLiteral("Remove-ItemProperty -Path 'HKCU:\\Software\\Vantrel' -Name Mode")),
            registryDenied()},
        Refusal{"newItemUnderARefusedParent", userValue,
                [](RealPowerShell& ps, const QString&) { ps.refuseRegistryWrite(kKey); },
                threeWays(QStringLiteral("New-Item -Path 'HKCU:\\Software\\Vantrel\\Child' -Force")),
                registryDenied()},
        Refusal{"newItemWhoseIntermediateKeyCannotBeMade",
                [](RealPowerShell& ps, const QString&) { ps.addKey(QStringLiteral("HKCR\\Software")); },
                [](RealPowerShell& ps, const QString&) {
                    // HKCR\Software exists and Policies does not, so New-Item -Force has to make
                    // Policies and Vantrel on the way to Deep. The refusal sits on the first of
                    // them, under the hive's long name, and no key may be left behind.
                    ps.refuseKeyCreation(QStringLiteral("HKEY_CLASSES_ROOT\\Software\\Policies"));
                },
                threeWays(QStringLiteral("New-Item -Path 'HKCR:\\Software\\Policies\\Vantrel\\Deep' -Force")),
                registryDenied()},
        Refusal{"removeItemOfAKeyHoldingARefusedOne",
                [](RealPowerShell& ps, const QString&) {
                    // The value lies in Inner, one level below the key that the script removes.
                    ps.setValue(QStringLiteral("HKU\\S-1-5-21\\Software\\Vantrel\\Inner"),
                                QStringLiteral("Mode"), 1);
                },
                [](RealPowerShell& ps, const QString&) {
                    // Only the inner key is refused, yet removing its parent with -Recurse must
                    // fail and leave the whole tree as it was. A removal that stopped halfway
                    // would show in the hive.
                    ps.refuseRegistryWrite(QStringLiteral("HKU\\S-1-5-21\\Software\\Vantrel\\Inner"));
                },
                threeWays(
                    QStringLiteral("Remove-Item -Path 'HKU:\\S-1-5-21\\Software\\Vantrel' -Recurse -Force")),
                registryDenied()},
        // --- The .NET registry key ---
        Refusal{"registryKeySetValue",
                machineValue,
                [](RealPowerShell& ps, const QString&) {
                    // CreateSubKey merely opens the key, which already exists, so the refusal of
                    // the value is met at SetValue. PowerShell wraps what a .NET method throws in
                    // a MethodInvocationException, hence the script's look at InnerException. The
                    // inner type is UnauthorizedAccessException, where the cmdlets give
                    // SecurityException.
                    ps.refuseRegistryWrite(kMachineKey, QStringLiteral("Mode"));
                },
                QStringLiteral(
                    "try { $k = [Microsoft.Win32.Registry]::LocalMachine.CreateSubKey('SOFTWARE\\Vantrel'); "
                    "$k.SetValue('Mode', 0, 'DWord'); 'done' } catch { $_.Exception.GetType().Name + '|' + "
                    "$_.Exception.InnerException.GetType().FullName + '|' + "
                    "$_.Exception.InnerException.Message }"),
                {QStringLiteral("MethodInvocationException|System.UnauthorizedAccessException|Access to the "
                                "registry key 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel' is denied.")}},
        // --- reg.exe, called and started ---
        Refusal{"regAddOfARefusedValue",
                machineValue,
                [](RealPowerShell& ps, const QString&) {
                    // The same kind of refusal as the cmdlets meet, but reg.exe has no exception
                    // to give: the script sees one line of standard error and exit code 1.
                    ps.refuseRegistryWrite(kMachineKey, QStringLiteral("Mode"));
                },
                programAnswer(
                    QStringLiteral("& reg.exe add 'HKLM\\SOFTWARE\\Vantrel' /v Mode /t REG_DWORD /d 0 /f")),
                {kRegAccessDenied, QStringLiteral("exit 1")}},
        Refusal{"regAddOfAKeyThatCannotBeMade",
                [](RealPowerShell&, const QString&) {},
                [](RealPowerShell& ps, const QString&) {
                    // The world is empty, so adding a value to Vantrel\Deep means making Vantrel
                    // first, and that is the key refused. The refusal of a parent has to stop the
                    // creation of what lies below it.
                    ps.refuseKeyCreation(QStringLiteral("HKLM\\SOFTWARE\\Vantrel"));
                },
                programAnswer(QStringLiteral(
                    "& reg add 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel\\Deep' /v Mode /t REG_SZ /d on /f")),
                {kRegAccessDenied, QStringLiteral("exit 1")}},
        Refusal{"regDeleteOfAKey",
                userValue,
                [](RealPowerShell& ps, const QString&) { ps.refuseRegistryWrite(kKey); },
                programAnswer(QStringLiteral("& reg.exe delete 'HKCU\\Software\\Vantrel' /f")),
                {kRegAccessDenied, QStringLiteral("exit 1")}},
        Refusal{
            "regDeleteStartedHidden",
            userValue,
            [](RealPowerShell& ps, const QString&) { ps.refuseRegistryWrite(kKey, QStringLiteral("Mode")); },
            QStringLiteral(
                "$p = Start-Process -FilePath 'reg.exe' -ArgumentList 'delete \"HKCU\\Software\\Vantrel\" "
                "/v Mode /f' -WindowStyle Hidden -Wait -PassThru\n'exit ' + $p.ExitCode"),
            {QStringLiteral("exit 1")}},
        Refusal{"regDeleteByArgumentPattern",
                userValue,
                [](RealPowerShell& ps, const QString&) {
                    // This rule goes by the program and its arguments, not by a registry key. The
                    // pattern is anchored, so the text it is matched against starts at "delete",
                    // without the program's name. A call answered by the rule must not touch the
                    // hive either, which the state comparison checks.
                    ps.toolFails(QStringLiteral("reg"), QStringLiteral("^delete "), 1, {kRegAccessDenied});
                },
                programAnswer(QStringLiteral("& reg.exe delete 'HKCU\\Software\\Vantrel' /v Mode /f")),
                {kRegAccessDenied, QStringLiteral("exit 1")}},
        // --- Files ---
        Refusal{"removeItem", dataFile, refuseData,
                threeWays(QStringLiteral("Remove-Item -LiteralPath (Join-Path $PWD 'data/cache/old.log')")),
                refusedThreeWays(QStringLiteral("PermissionDenied"),
                                 QStringLiteral("System.UnauthorizedAccessException"),
                                 QStringLiteral("Access to the path '%1/data/cache/old.log' is denied."))},
        Refusal{"setContent", dataFile, refuseData,
                threeWays(QStringLiteral("Set-Content -Path 'data/cache/old.log' -Value 'neuf'")),
                refusedThreeWays(QStringLiteral("PermissionDenied"),
                                 QStringLiteral("System.UnauthorizedAccessException"),
                                 QStringLiteral("Access to the path '%1/data/cache/old.log' is denied."))},
        Refusal{"outFile", dataFile, refuseData,
                threeWays(QStringLiteral("'neuf' | Out-File -FilePath 'data/cache/old.log'")),
                refusedThreeWays(QStringLiteral("PermissionDenied"),
                                 QStringLiteral("System.UnauthorizedAccessException"),
                                 QStringLiteral("Access to the path '%1/data/cache/old.log' is denied."))},
        Refusal{"dotNetFileDelete",
                dataFile,
                refuseData,
                QStringLiteral(
                    "try { [System.IO.File]::Delete((Join-Path $PWD 'data/cache/old.log')); 'done' } "
                    "catch { $_.Exception.InnerException.GetType().FullName + '|' + $_.Exception.Message }"),
                {QStringLiteral("System.UnauthorizedAccessException|Exception calling \"Delete\" with \"1\" "
                                "argument(s): \"Access to the path '%1/data/cache/old.log' is denied.\"")}},
        Refusal{
            "dotNetFolderDeleteWithWhatItHolds",
            dataFile,
            refuseData,
            QStringLiteral("try { [System.IO.Directory]::Delete((Join-Path $PWD 'data'), $true); 'done' } "
                           "catch { $_.Exception.InnerException.GetType().FullName }"),
            {QStringLiteral("System.UnauthorizedAccessException")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Refusals of calls that write nothing the harness keeps: what the script sees is the whole effect.
struct Failure {
    // Follows the same naming rules as Refusal's name.
    const char* name;
    // Takes no root, since these rules match names, arguments or the end of a path.
    std::function<void(RealPowerShell&)> refuse;
    // Runs twice on the same harness, so it must itself make whatever its call needs, each time.
    QString script;
    QStringList refused;
};

// Unlike HarnessRefusal, one harness serves both runs and no state is compared, so what the
// allowed run leaves is still there for the refused one.
class HarnessFailure : public EngineTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(HarnessFailure, TheCallFailsAsOnWindows) {
    const Failure& c = GetParam();
    // Run before the rule is set, to show that the expected lines are not what the script prints
    // anyway.
    const QStringList allowed = run(c.script).output.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_NE(allowed, c.refused);
    c.refuse(*ps);
    // The raw output is compared, without splitting, so a stray empty line or a trailing line
    // break fails the test too.
    EXPECT_EQ(run(c.script).output.toStdString(), c.refused.join(QStringLiteral("\r\n")).toStdString());
    EXPECT_THAT(ps->unansweredRefusals(), IsEmpty());
}

// An error given by a cmdletFails rule carries the rule's own message under InvalidOperation,
// which sets it apart from the PermissionDenied of a refused key or path.
QStringList ruleError(const QString& message) {
    return refusedThreeWays(QStringLiteral("InvalidOperation"),
                            QStringLiteral("System.InvalidOperationException"), message);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HarnessFailure,
    ::testing::Values(
        Failure{"aShadowedCmdlet",
                [](RealPowerShell& ps) {
                    // The second argument is a pattern looked for in the call's arguments; the
                    // third is the message that the script's catch block reads.
                    ps.cmdletFails(QStringLiteral("Set-Service"), QStringLiteral("SysMain"),
                                   QStringLiteral("Accès refusé."));
                },
                threeWays(QStringLiteral("Set-Service -Name SysMain -StartupType Disabled")),
                ruleError(QStringLiteral("Accès refusé."))},
        // The rule that was silently ignored: the registry cmdlets obey a cmdlet's error too.
        Failure{
            "aRegistryCmdletByItsRule",
            [](RealPowerShell& ps) {
                // The pattern expects the value's name right after the key and a space, whereas
                // the script has "-Name" between them. So it is matched against the path and name
                // being written, not the command as typed. The script makes the key first because
                // Set-ItemProperty fails by itself on a missing key.
                ps.cmdletFails(QStringLiteral("Set-ItemProperty"),
                               QStringLiteral("GameBar AllowAutoGameMode"), QStringLiteral("Accès refusé."));
            },
            QStringLiteral("New-Item -Path 'HKCU:\\Software\\Microsoft\\GameBar' -Force | Out-Null\n") +
                threeWays(QStringLiteral("Set-ItemProperty -Path 'HKCU:\\Software\\Microsoft\\GameBar' -Name "
                                         "AllowAutoGameMode -Value 0")),
            ruleError(QStringLiteral("Accès refusé."))},
        // The file cmdlets by name, matched against the full paths they change: such a rule was never
        // met, the write went through.
        Failure{"setContentOfAFileByItsRule",
                [](RealPowerShell& ps) {
                    // The leading slash is what tests the full path: the script passes the bare
                    // name 'vantrel-note.txt', which holds no slash, so matching the argument as
                    // typed would miss.
                    ps.cmdletFails(QStringLiteral("Set-Content"), QStringLiteral("/vantrel-note\\.txt$"),
                                   QStringLiteral("Accès refusé."));
                },
                threeWays(QStringLiteral("Set-Content -LiteralPath 'vantrel-note.txt' -Value 1")),
                ruleError(QStringLiteral("Accès refusé."))},
        Failure{"newItemOfAFileByItsRule",
                [](RealPowerShell& ps) {
                    // -Force in the script lets the allowed run make the same file three times;
                    // without it the second attempt would fail because the file exists.
                    ps.cmdletFails(QStringLiteral("New-Item"), QStringLiteral("/vantrel-made\\.txt$"),
                                   QStringLiteral("Accès refusé."));
                },
                threeWays(QStringLiteral("New-Item -ItemType File -Path 'vantrel-made.txt' -Force")),
                ruleError(QStringLiteral("Accès refusé."))},
        Failure{"removeItemOfAFileByItsRule",
                [](RealPowerShell& ps) {
                    // The script writes the file before removing it, as the allowed run leaves
                    // none behind. The rule names Remove-Item alone, so that Set-Content still
                    // goes through in the refused run.
                    ps.cmdletFails(QStringLiteral("Remove-Item"), QStringLiteral("/vantrel-old\\.txt$"),
                                   QStringLiteral("Accès refusé."));
                },
                QStringLiteral("Set-Content -LiteralPath 'vantrel-old.txt' -Value 1\n") +
                    threeWays(QStringLiteral("Remove-Item -LiteralPath 'vantrel-old.txt'")),
                ruleError(QStringLiteral("Accès refusé."))},
        Failure{"startProcess",
                [](RealPowerShell& ps) {
                    // Here the launch itself fails, so the script gets an error record and no exit
                    // code. A program that starts and then fails is a toolFails rule, as in the
                    // last case of this table.
                    ps.cmdletFails(QStringLiteral("Start-Process"), QStringLiteral("setup\\.exe"),
                                   QStringLiteral("Le fichier spécifié est introuvable."));
                },
                threeWays(QStringLiteral("Start-Process -FilePath 'setup.exe' -Wait")),
                ruleError(QStringLiteral("Le fichier spécifié est introuvable."))},
        Failure{"addType",
                [](RealPowerShell& ps) {
                    ps.cmdletFails(QStringLiteral("Add-Type"), QStringLiteral("System\\.Windows\\.Forms"),
                                   QStringLiteral("Impossible de charger l'assembly."));
                },
                threeWays(QStringLiteral("Add-Type -AssemblyName System.Windows.Forms")),
                ruleError(QStringLiteral("Impossible de charger l'assembly."))},
        // New-Object's failure is caught as the cmdlet's is; outside a try of the script's own it
        // ends the script, since the runner runs every script inside its own try.
        Failure{
            "newObject",
            [](RealPowerShell& ps) {
                // When allowed, the script prints 'done' and 'after False'. When refused, the
                // catch prints the message once, then the second New-Object ends the script before
                // 'after' is reached, so a single line is expected.
                ps.cmdletFails(QStringLiteral("New-Object"), QStringLiteral("WebClient"),
                               QStringLiteral("Type introuvable."));
            },
            QStringLiteral(
                "$ErrorActionPreference = 'Continue'\n"
                "try { New-Object System.Net.WebClient | Out-Null; 'done' } catch { $_.Exception.Message }\n"
                "$o = New-Object System.Net.WebClient\n'after ' + ($null -eq $o)"),
            {QStringLiteral("Type introuvable.")}},
        // Windows finds a program in any letter case.
        Failure{"aProgramsExitCodeAndStandardError",
                [](RealPowerShell& ps) {
                    // The rule's name has neither the capitals nor the ".exe" of the script's
                    // call, and must match it all the same.
                    ps.toolFails(QStringLiteral("powercfg"), QStringLiteral("^/setacvalueindex "), 1,
                                 {QStringLiteral("Accès refusé.")});
                },
                programAnswer(QStringLiteral("& PowerCfg.exe /setacvalueindex SCHEME_CURRENT SUB_PROCESSOR "
                                             "PROCTHROTTLEMIN 100")),
                {QStringLiteral("Accès refusé."), QStringLiteral("exit 1")}},
        Failure{"aWindowsCodeWiderThanAByte",
                [](RealPowerShell& ps) {
                    // A Unix exit status keeps only the low byte, which would turn -1978335189
                    // into 43. The script must see the full 32-bit value. With no standard error
                    // given, the exit line is the whole output.
                    ps.toolFails(QStringLiteral("winget"), QStringLiteral("^upgrade"), -1978335189, {});
                },
                programAnswer(QStringLiteral("& winget upgrade --id Vantrel.App --silent")),
                {QStringLiteral("exit -1978335189")}},
        Failure{
            "aProgramStartedWithStartProcess",
            [](RealPowerShell& ps) {
                // The program is started by a cmdlet, yet the program's rule must answer and its
                // code must arrive in $p.ExitCode. The script needs -PassThru to get $p and -Wait
                // so that the code is known. It prints only the code, so the standard error given
                // here is not among the expected lines.
                ps.toolFails(QStringLiteral("schtasks"), QStringLiteral("/Change .*/Disable"), 1,
                             {QStringLiteral("ERREUR : Accès refusé.")});
            },
            QStringLiteral(
                "$p = Start-Process -FilePath schtasks.exe -ArgumentList '/Change /TN \"\\Vantrel\\Boost\" "
                "/Disable' -Wait -PassThru -NoNewWindow\n'exit ' + $p.ExitCode"),
            {QStringLiteral("exit 1")}}),
    [](const auto& info) { return std::string(info.param.name); });

class HarnessChecks : public EngineTest {};

// reg.exe and the registry cmdlets write the fake hive as Windows stores what they are given.
TEST_F(HarnessChecks, WritesThatAreAllowedLandInTheHiveAsWindowsStoresThem) {
    // Gives the script's Remove-Item a key with a value in it, so the two checks at the end of the
    // test have something to find gone.
    ps->setValue(kKey + QStringLiteral("\\Old"), QStringLiteral("Gone"), 1);
    const BoostService::PsResult r = run(QStringLiteral(
        "$ErrorActionPreference = 'Continue'\n"
        "& reg.exe add 'HKLM\\SOFTWARE\\Vantrel' /v Flags /t REG_DWORD /d 0x10 /f | Out-Null\n"
        "& reg add 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel' /v Names /t REG_MULTI_SZ /d 'un\\0deux' /f | "
        "Out-Null\n"
        "& reg add 'HKLM\\SOFTWARE\\Vantrel' /v Blob /t REG_BINARY /d 0aff /f | Out-Null\n"
        "New-Item -Path 'HKCU:\\Software\\Vantrel\\Made\\Deep' -Force | Out-Null\n"
        "New-ItemProperty -Path 'HKCU:\\Software\\Vantrel\\Made' -Name Level -Value '3' -PropertyType DWord "
        "| Out-Null\n"
        "Remove-Item -Path 'HKCU:\\Software\\Vantrel\\Old' -Recurse\n"
        "& reg delete 'HKLM\\SOFTWARE\\Vantrel' /v Missing /f 2>&1 | ForEach-Object { \"$_\" }\n"
        "'exit ' + $LASTEXITCODE"));
    // The earlier commands are silenced or print nothing, so the output is only the failed
    // deletion of a value that does not exist: its error line and exit code 1.
    EXPECT_EQ(r.output.toStdString(),
              "ERROR: The system was unable to find the specified registry key or value.\r\nexit 1");
    // reg.exe reads 0x10 as hexadecimal, so the number stored is 16.
    EXPECT_EQ(ps->value(kMachineKey, QStringLiteral("Flags")), PsJson(16));
    // The backslash and zero reach reg.exe as two plain characters, its default separator for
    // REG_MULTI_SZ, and split the text into two strings.
    EXPECT_EQ(ps->value(kMachineKey, QStringLiteral("Names")), PsJson::array({"un", "deux"}));
    // Each pair of hexadecimal digits is one byte: 0a is 10 and ff is 255.
    EXPECT_EQ(ps->value(kMachineKey, QStringLiteral("Blob")), (PsJson{{"binary", {10, 255}}}));
    EXPECT_TRUE(ps->keyExists(kKey + QStringLiteral("\\Made\\Deep")));
    // The script passes the string '3'; the DWord type makes it the number 3. The key Made was
    // never named in a New-Item of its own: -Force made it on the way to Deep.
    EXPECT_EQ(ps->value(kKey + QStringLiteral("\\Made"), QStringLiteral("Level")), PsJson(3));
    EXPECT_FALSE(ps->keyExists(kKey + QStringLiteral("\\Old")));
    EXPECT_FALSE(ps->value(kKey + QStringLiteral("\\Old"), QStringLiteral("Gone")).has_value());
}

// Every refusal no call met fails the test, each named; one met, a plain answer and a refusal that only
// describes this Windows do not. A refusal a later rule overrides was never met either.
TEST_F(HarnessChecks, ARefusalThatNoCallMetFailsTheTestNamingIt) {
    // Set-ItemProperty below needs an existing key. Adding a key is not a rule, so it takes no
    // number in the messages.
    ps->addKey(kKey);
    // The messages number the rules from #0 in the order they are set here, so moving or inserting
    // one changes the expected text.
    ps->refuseRegistryWrite(kKey, QStringLiteral("Mode"));
    ps->refuseKeyCreation(kKey + QStringLiteral("\\Child"));
    ps->refusePathChange(QStringLiteral("/nowhere/"));
    // With an empty pattern the rule covers any call of the cmdlet, and its message has no
    // "matching" part.
    ps->cmdletFails(QStringLiteral("Set-Service"), {}, QStringLiteral("Accès refusé."));
    // Reported as a Start-Process rule on RunAs, the verb that asks for elevation.
    ps->declineElevation();
    ps->toolFails(QStringLiteral("powercfg"), QStringLiteral("^/query"), 1,
                  {QStringLiteral("Accès refusé.")});
    // Same program and pattern as the refusal just above. The later rule wins, so the script's
    // "powercfg /query" gets this answer and the refusal is still reported, as #5.
    ps->answer(QStringLiteral("powercfg"), QStringLiteral("^/query"), {QStringLiteral("GUID du schéma")});
    // Never called by the script, but a plain answer is not a refusal and must not be reported.
    ps->answer(QStringLiteral("netsh"), {}, {QStringLiteral("Ok.")});
    ToolRule everyOtherCounter;
    everyOtherCounter.command = QStringLiteral("Get-Counter");
    everyOtherCounter.error = QStringLiteral("Classe non valide");
    // Without this flag the unused error rule would be reported like the others.
    everyOtherCounter.mayGoUnused = true;
    ps->on(everyOtherCounter);
    // The one refusal that the script meets, so it must be missing from the messages.
    ps->refuseRegistryWrite(kKey, QStringLiteral("Other"));
    run(
        QStringLiteral("Set-ItemProperty -Path 'HKCU:\\Software\\Vantrel' -Name Other -Value 1\n"
                       "& powercfg /query | Out-Null"));

    ::testing::TestPartResultArray failures;
    {
        // While this object lives, failures raised on this thread go into the array instead of
        // failing this test. The braces end its life before the checks below, which must count as
        // real ones.
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // Destroying the harness is what reports the refusals that were not met. From here on ps
        // is null.
        ps.reset();
    }
    QStringList messages;
    for (int i = 0; i < failures.size(); ++i) {
        // Non-fatal, so that each unmet refusal gets its own message and the first does not hide
        // the rest.
        EXPECT_EQ(failures.GetTestPartResult(i).type(), ::testing::TestPartResult::kNonFatalFailure);
        messages
            << QString::fromUtf8(failures.GetTestPartResult(i).message()).remove(QStringLiteral("Failed\n"));
    }
    const std::string prefix = "this refusal answered no call, so the test never met it: ";
    // The joined text must match exactly, which also proves that the two answers, the flagged rule
    // and the refusal of Other added no message. The harness prints patterns between slashes, so
    // "/nowhere/" appears as "//nowhere//".
    EXPECT_THAT(
        messages.join(QLatin1Char('\n')).toStdString(),
        ::testing::Eq(QStringList{
            QString::fromStdString(prefix + "#0 registry write refused: HKCU\\Software\\Vantrel value Mode"),
            QString::fromStdString(prefix +
                                   "#1 registry key creation refused: HKCU\\Software\\Vantrel\\Child"),
            QString::fromStdString(prefix + "#2 change of paths matching //nowhere// refused"),
            QString::fromStdString(prefix + "#3 Set-Service (error \"Accès refusé.\")"),
            QString::fromStdString(prefix + "#4 Start-Process matching /RunAs/ (declined prompt)"),
            QString::fromStdString(prefix + "#5 powercfg matching /^/query/ (exit code 1, standard error "
                                            "\"Accès refusé.\")")}
                          .join(QLatin1Char('\n'))
                          .toStdString()));
}

}  // namespace
}  // namespace vantrel::testing
