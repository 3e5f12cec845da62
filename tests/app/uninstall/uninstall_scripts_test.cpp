/*
 * Checks the uninstall service at two levels. The plain tests compare its normalised commands, the
 * text of its PowerShell scripts and its decoding of scan output with literals, and start no
 * process. The fixture tests further down pass a scan to cleanResidualFiles, let a fake answer for
 * PowerShell, and compare the recorded calls with scripts built by the same composing functions. A
 * change in a script's wording therefore shows in the plain tests, while a change in routing,
 * order or counting shows in the fixture tests.
 */
#include "app/services/boost/uninstall.h"
#include "tests/app/uninstall/uninstall_fixture.h"
#include "tests/support/async.h"
#include "tests/support/script_log.h"

#include <gtest/gtest.h>

namespace vantrel::BoostService {
namespace {

using testing::await;
using testing::UninstallServiceTest;

// A name with both kinds of single quote, and one with a wildcard character class in it.
const QString kQuotedName = QStringLiteral("L'app \u2019Pro\u2019 Été");
// Read as a -like pattern, [x64] stands for one character out of x, 6 and 4, and an asterisk for a
// run of characters, so this name used unescaped would not even match itself.
const QString kBracketName = QStringLiteral("Foo [x64] *beta*");

// A composed script, handed to the syntax check that runs after the tests.
QString composed(const QString& script) {
    // The text comes back unchanged, so a test can record a script and compare it in one
    // expression. A script built without this wrapper is not recorded here.
    testing::scriptlog::recordScript(QStringLiteral("composed"), QStringLiteral("powershell"), script);
    return script;
}

// Both texts are UTF-8 bytes, decoded in the test body.
struct NormalizeCase {
    const char* command;
    const char* expected;
};

class NormalizeUninstallCommand : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeUninstallCommand, TurnsAnInstallIntoAnUninstall) {
    // The whole result is compared, so a row also pins what must stay as typed. "  msiexec /i
    // {1234} /qn  " has to give "msiexec /X {1234} /qn": the outer spaces go and the switch
    // changes, but the space before the brace and the /qn stay.
    EXPECT_EQ(_normalizeUninstallCommand(QString::fromUtf8(GetParam().command)),
              QString::fromUtf8(GetParam().expected));
}

// For Windows Installer, /I installs or reconfigures a product and /X removes it, so a registered
// /I command must change before it can uninstall. The rows mark the limits: the program itself
// must be msiexec, whatever its case and with or without .exe. A /I meant for another program is
// left alone, and a folder called msiexec in the path does not count. Blank input gives an empty
// command.
INSTANTIATE_TEST_SUITE_P(
    Commands, NormalizeUninstallCommand,
    ::testing::Values(NormalizeCase{"", ""}, NormalizeCase{"   ", ""},
                      NormalizeCase{"MsiExec.exe /I{1234-AB}", "MsiExec.exe /X{1234-AB}"},
                      NormalizeCase{"  msiexec /i {1234} /qn  ", "msiexec /X {1234} /qn"},
                      NormalizeCase{"MSIEXEC.EXE /qn /I{1}", "MSIEXEC.EXE /qn /X{1}"},
                      NormalizeCase{"msiexec.exe /X{1234}", "msiexec.exe /X{1234}"},
                      // The first "/i" anywhere, even inside another switch.
                      NormalizeCase{"msiexec /package x /i{1}", "msiexec /package x /X{1}"},
                      NormalizeCase{"msiexec /qn", "msiexec /qn"},
                      NormalizeCase{"\"C:\\Program Files\\Foo\\unins000.exe\" /I",
                                    "\"C:\\Program Files\\Foo\\unins000.exe\" /I"},
                      NormalizeCase{"C:\\msiexec\\setup.exe /i", "C:\\msiexec\\setup.exe /i"}));

TEST(UninstallScripts, LaunchPutsEachValueBetweenQuotesAndTracksKeyAndFolder) {
    const QString script = composed(_launchUninstallScript(
        QStringLiteral("\"C:\\Program Files\\L'app \u2019Pro\u2019\\unins000.exe\" /SILENT"),
        QStringLiteral("Microsoft.PowerShell.Core\\Registry::HKEY_LOCAL_MACHINE\\SOFTWARE\\"
                       "Microsoft\\Windows\\CurrentVersion\\Uninstall\\L'app_is1"),
        QStringLiteral("C:\\Program Files\\L'app \u2019Pro\u2019")));
    // The presence check comes first; what follows is the launch itself.
    EXPECT_TRUE(script.startsWith(QStringLiteral("function Test-Present([string]$p) {\n")));
    // In a quoted command the closing quote ends the program: "C:\a.exe" /S has it at index 9, so
    // eight characters from index 1 form the path and the trimmed rest the arguments. Presence is
    // read before the start, because it decides what to wait for. With neither key nor folder, the
    // process gets 300000 ms, five minutes. Otherwise the script polls 300 times at two-second
    // steps, at least ten minutes, for the key to go, or for the folder if there was no key. That
    // still works when an uninstaller hands over to another process and exits.
    EXPECT_EQ(
        script.mid(script.indexOf(QLatin1String("$cmd = "))),
        QStringLiteral(
            "$cmd = '\"C:\\Program Files\\L''app \u2019\u2019Pro\u2019\u2019\\unins000.exe\" /SILENT'\n"
            "$regPath = "
            "'Microsoft.PowerShell.Core\\Registry::HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\"
            "CurrentVersion\\Uninstall\\L''app_is1'\n"
            "$installLoc = 'C:\\Program Files\\L''app \u2019\u2019Pro\u2019\u2019'\n"
            "$argList = ''\n"
            "$end = -1\n"
            "if ($cmd.Length -gt 2 -and $cmd.StartsWith('\"')) { $end = $cmd.IndexOf('\"', 2) }\n"
            "if ($end -gt 1) {\n"
            "  $exe = $cmd.Substring(1, $end - 1).Trim()\n"
            "  $argList = $cmd.Substring($end + 1).Trim()\n"
            "} else {\n"
            "  $parts = $cmd -split '\\s+', 2\n"
            "  $exe = $parts[0]\n"
            "  if ($parts.Count -gt 1) { $argList = $parts[1].Trim() }\n"
            "}\n"
            "$trackReg = Test-Present $regPath\n"
            "$trackDir = Test-Present $installLoc\n"
            "try {\n"
            "  if ($argList -ne '') {\n"
            "    $proc = Start-Process -FilePath $exe -ArgumentList $argList -PassThru -ErrorAction Stop\n"
            "  } else {\n"
            "    $proc = Start-Process -FilePath $exe -PassThru -ErrorAction Stop\n"
            "  }\n"
            "} catch {\n"
            "  'ERROR:' + $_.Exception.Message\n"
            "  return\n"
            "}\n"
            "if (-not $trackReg -and -not $trackDir) {\n"
            "  if ($proc) {\n"
            "    if ($proc.WaitForExit(300000)) { 'OK' } else {\n"
            "      try { $proc.Kill() } catch { [Console]::Error.WriteLine('the uninstaller could not be "
            "stopped: ' "
            "+ $_.Exception.Message) }\n"
            "      'TIMEOUT'\n"
            "    }\n"
            "  } else { 'OK' }\n"
            "  return\n"
            "}\n"
            "for ($i = 0; $i -lt 300; $i++) {\n"
            "  Start-Sleep -Seconds 2\n"
            "  if ($trackReg) {\n"
            "    if (-not (Test-Present $regPath)) { 'OK'; return }\n"
            "    if ($proc -and $proc.HasExited) {\n"
            "      Start-Sleep -Seconds 3\n"
            "      if (-not (Test-Present $regPath)) { 'OK'; return }\n"
            "    }\n"
            "  } elseif (-not (Test-Present $installLoc)) { 'OK'; return }\n"
            "}\n"
            "if ($trackReg) { $gone = -not (Test-Present $regPath) } else { $gone = -not (Test-Present "
            "$installLoc) }\n"
            "if ($gone) { 'OK' } else { 'TIMEOUT' }"));
    // An unquoted command and a bracketed folder: the text is the same but for the three values.
    const QString bracketed =
        _launchUninstallScript(QStringLiteral("C:\\Games\\Foo\\uninstall.exe /S"), QString(),
                               QStringLiteral("C:\\Games\\Foo [x64] *beta*"));
    // Brackets and asterisks go in as they are, since single quotes give them no meaning, and a
    // null registry path becomes an empty string literal, so the assignment stays valid.
    EXPECT_TRUE(
        bracketed.mid(bracketed.indexOf(QLatin1String("$cmd = ")))
            .startsWith(QStringLiteral("$cmd = 'C:\\Games\\Foo\\uninstall.exe /S'\n$regPath = ''\n"
                                       "$installLoc = 'C:\\Games\\Foo [x64] *beta*'\n$argList = ''\n")));
    // From the first $argList on, the two scripts must be identical. The caller's values appear in
    // the three assignments above it and nowhere in the logic, so no value can change what the
    // script does next.
    EXPECT_EQ(bracketed.mid(bracketed.indexOf(QLatin1String("$argList"))),
              script.mid(script.indexOf(QLatin1String("$argList"))));
}

// The removal's own result does not decide the outcome; the lookup after it does. If
// Remove-AppxPackage throws but the package is no longer listed, the answer is OK. If it is still
// listed, the removal's message is reported, or a fixed text when the removal raised none. A
// failing lookup supplies its message only when there is no earlier one, so the first cause is
// kept.
TEST(UninstallScripts, StoreRemovalSaysOkOnlyWhenThePackageIsGone) {
    EXPECT_EQ(
        composed(_launchStoreUninstallScript(QStringLiteral("Vendor.L'app\u2019_1.0.0.0_x64__abc"))),
        QStringLiteral(
            "$pkg = 'Vendor.L''app\u2019\u2019_1.0.0.0_x64__abc'\n"
            "$failure = ''\n"
            "try { Remove-AppxPackage -Package $pkg -ErrorAction Stop } catch { $failure = "
            "$_.Exception.Message }\n"
            "try {\n"
            "  if (@(Get-AppxPackage -ErrorAction Stop | Where-Object { $_.PackageFullName -eq $pkg }).Count "
            "-eq 0) { 'OK'; return }\n"
            "} catch { if ($failure -eq '') { $failure = $_.Exception.Message } }\n"
            "if ($failure -eq '') { $failure = 'the package is still installed' }\n"
            "'ERROR:' + $failure"));
}

TEST(UninstallScripts, VerificationTreatsBlankValuesAsGone) {
    // GONE needs both the key and the folder to be absent: a key already deleted with its folder
    // still on disk gives PRESENT.
    const QString check = composed(_isAppGoneScript(QStringLiteral("HKCU:\\Software\\x\\L'app"),
                                                    QStringLiteral("D:\\Jeux\\\u2019[x64]")));
    // The same presence check as the launch's, then the verdict.
    const QString launch = composed(_launchUninstallScript(QStringLiteral("x.exe"), {}, {}));
    // Whatever stands before the first assignment is the presence check, and it has to be the same
    // text in both scripts. If the two drifted apart, the launch could report OK for a program
    // that the later check still finds.
    EXPECT_EQ(check.left(check.indexOf(QLatin1String("$regPath = "))),
              launch.left(launch.indexOf(QLatin1String("$cmd = "))));
    EXPECT_EQ(check.mid(check.indexOf(QLatin1String("$regPath = "))),
              QStringLiteral("$regPath = 'HKCU:\\Software\\x\\L''app'\n"
                             "$installLoc = 'D:\\Jeux\\\u2019\u2019[x64]'\n"
                             "$regGone = -not (Test-Present $regPath)\n"
                             "$dirGone = -not (Test-Present $installLoc)\n"
                             "if ($regGone -and $dirGone) { 'GONE' } else { 'PRESENT' }"));
}

// The name is cleaned before it becomes a pattern. Characters that Windows forbids in file names
// are dropped, so "Foo [x64] *beta*" turns into "Foo [x64] beta"; the brackets are then escaped
// and an asterisk put at each end. A cleaned name of three characters or fewer, such as "Foo", is
// not searched for, as it would match too many unrelated items. The given folder and key are still
// looked at, and services are then matched by folder alone.
TEST(UninstallScripts, ScanEscapesTheNameForLikeAndReadsPathsLiterally) {
    const QString script = composed(_scanResidualScript(kBracketName, QStringLiteral("C:\\Games\\Foo [x64]"),
                                                        QStringLiteral("HKLM:\\Software\\Foo")));
    // Get-Listed takes a missing location as empty but ends the script with exit code 1 on other
    // errors, so a partial scan is not passed off as a complete one. The -notcontains tests matter
    // because two bases can be the same folder, as ProgramFiles and ProgramW6432 are in a 64-bit
    // process. A service joins by name or because its image path contains the install folder. The
    // @() around each list keeps a single hit an array in the JSON, which the decoder requires.
    EXPECT_EQ(
        script,
        QStringLiteral(
            "$appName = 'Foo [x64] *beta*'\n"
            "$installLoc = 'C:\\Games\\Foo [x64]'\n"
            "$regPath = 'HKLM:\\Software\\Foo'\n"
            "$files = @()\n"
            "$dirs = @()\n"
            "$regKeys = @()\n"
            "$services = @()\n"
            "function Get-Listed([string]$Path, [switch]$Directory, [switch]$File) {\n"
            "  if (-not $Path) { return @() }\n"
            "  try {\n"
            "    if ($Directory) { return @(Get-ChildItem -LiteralPath $Path -Directory -Force -ErrorAction "
            "Stop) "
            "}\n"
            "    if ($File) { return @(Get-ChildItem -LiteralPath $Path -File -Force -ErrorAction Stop) }\n"
            "    return @(Get-ChildItem -LiteralPath $Path -ErrorAction Stop)\n"
            "  } catch {\n"
            "    if ([string]$_.CategoryInfo.Category -eq 'ObjectNotFound') { return @() }\n"
            "    [Console]::Error.WriteLine($Path + ' : ' + $_.Exception.Message)\n"
            "    exit 1\n"
            "  }\n"
            "}\n"
            "if (-not [string]::IsNullOrWhiteSpace($installLoc) -and (Test-Path -LiteralPath $installLoc "
            "-PathType Container)) { $dirs += $installLoc }\n"
            "$searchName = $appName -replace '[<>:\"/\\\\|?*]', ''\n"
            "if ($searchName.Length -gt 3) {\n"
            "  $pattern = '*' + [WildcardPattern]::Escape($searchName) + '*'\n"
            "  $local = $env:LOCALAPPDATA\n"
            "  $bases = @($env:ProgramFiles, $env:ProgramW6432, $local, $env:APPDATA)\n"
            "  if ($local) { $bases += @((Join-Path $local 'Programs'), (Join-Path $local 'Temp')) }\n"
            "  $bases += $env:ProgramData\n"
            "  foreach ($base in $bases) {\n"
            "    foreach ($d in (Get-Listed $base -Directory)) {\n"
            "      if ($d.Name -like $pattern -and $dirs -notcontains $d.FullName) { $dirs += $d.FullName }\n"
            "    }\n"
            "  }\n"
            "  foreach ($f in (Get-Listed $env:TEMP -File)) {\n"
            "    if ($f.Name -like $pattern) { $files += $f.FullName }\n"
            "  }\n"
            "  foreach ($root in @('HKLM:\\Software\\', 'HKLM:\\Software\\WOW6432Node\\', "
            "'HKCU:\\Software\\')) {\n"
            "    foreach ($k in (Get-Listed $root)) {\n"
            "      if ($k.PSChildName -like $pattern) { $regKeys += $k.PSPath }\n"
            "    }\n"
            "  }\n"
            "}\n"
            "if (-not [string]::IsNullOrWhiteSpace($regPath) -and (Test-Path -LiteralPath $regPath) -and "
            "$regKeys -notcontains $regPath) { $regKeys += $regPath }\n"
            "$serviceImages = [ordered]@{}\n"
            "try { $allServices = @(Get-CimInstance -ClassName Win32_Service -ErrorAction Stop) }\n"
            "catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }\n"
            "foreach ($s in $allServices) {\n"
            "  $name = [string]$s.Name\n"
            "  $image = [string]$s.PathName\n"
            "  $byName = $searchName.Length -gt 3 -and ($name -like $pattern -or [string]$s.DisplayName "
            "-like $pattern)\n"
            "  $inFolder = -not [string]::IsNullOrWhiteSpace($installLoc) -and "
            "$image.IndexOf($installLoc, [StringComparison]::OrdinalIgnoreCase) -ge 0\n"
            "  if (($byName -or $inFolder) -and $name -ne '' -and $services -notcontains $name) {\n"
            "    $services += $name\n"
            "    $serviceImages[$name] = $image\n"
            "  }\n"
            "}\n"
            "[ordered]@{ files = @($files); dirs = @($dirs); regKeys = @($regKeys); services = "
            "@($services); serviceImages = $serviceImages } | ConvertTo-Json -Depth 3 -Compress"));
    // Accented letters pass through untouched, and missing paths still get their assignments, as
    // empty strings.
    EXPECT_TRUE(_scanResidualScript(kQuotedName, QString(), QString())
                    .startsWith(QStringLiteral("$appName = 'L''app \u2019\u2019Pro\u2019\u2019 Été'\n"
                                               "$installLoc = ''\n$regPath = ''\n")));
}

// What each removal does is run for real in the engine tests; here, how the values go in and that no
// removal's failure is silenced.
TEST(UninstallScripts, RemovalsNeverGoThroughLinksAndNeverSilenceTheirFailure) {
    const QString file = composed(_removeFileScript(QStringLiteral("C:\\Temp\\l'app.log")));
    EXPECT_TRUE(file.contains(QStringLiteral("$p = 'C:\\Temp\\l''app.log'\n")));
    // Without -ErrorAction Stop a refused delete would be a non-terminating error, which a catch
    // block does not see.
    EXPECT_TRUE(file.contains(QStringLiteral("Remove-Item -LiteralPath $p -Force -ErrorAction Stop")));
    const QString key = composed(_removeRegistryKeyScript(QStringLiteral("HKCU:\\Software\\Foo [x64]")));
    EXPECT_TRUE(key.contains(QStringLiteral("$p = 'HKCU:\\Software\\Foo [x64]'\n")));
    // Without -Recurse, Remove-Item asks for confirmation when a key has subkeys, and there is
    // nobody to answer.
    EXPECT_TRUE(
        key.contains(QStringLiteral("Remove-Item -LiteralPath $p -Recurse -Force -ErrorAction Stop")));
    const QString folder = composed(_removeFolderScript(QStringLiteral("C:\\Games\\L\u2019app")));
    EXPECT_TRUE(folder.contains(QStringLiteral("$p = 'C:\\Games\\L\u2019\u2019app'\n")));
    // Remove-Item -Recurse would walk into a junction: folders never use it.
    EXPECT_FALSE(folder.contains(QLatin1String("Remove-Item")));
    // The recursive .NET delete removes a link found inside the folder as a link and leaves its
    // target's contents alone.
    EXPECT_TRUE(folder.contains(QLatin1String("[System.IO.Directory]::Delete($p, $true)")));
    const QString service = composed(_removeServiceScript(QStringLiteral("FooSvc")));
    EXPECT_TRUE(service.startsWith(QStringLiteral("$n = 'FooSvc'\n")));
    // The service script is left out because it starts with its name and not with the presence
    // check.
    for (const QString& script : {file, key, folder}) {
        EXPECT_TRUE(script.startsWith(QStringLiteral("function Test-Present([string]$p) {\n")));
        EXPECT_FALSE(script.contains(QLatin1String("catch {}"))) << script.toStdString();
    }
    // The lookup after a refused delete: only "not found" is gone.
    EXPECT_FALSE(service.contains(QLatin1String("Get-Service -Name $n -ErrorAction SilentlyContinue")));
}

// The decoder reads each key on its own: a wrong type empties that key's list and leaves the
// others. Inside an array null and empty text are dropped, while the number 7 becomes the text
// "7". Output that is no JSON object, is cut short or is an error message gives an empty result.
TEST(ResidualScanDecoding, ReadsArraysOfTextAndNothingElse) {
    // The expected lists follow the order files, dirs, regKeys, services. In the raw strings the
    // double backslash is the JSON escape, so C:\\T decodes to C:\T.
    const struct {
        const char* output;
        ResidualScanResult expected;
    } cases[] = {
        {R"({"files":["C:\\T\\a.log"],"dirs":["C:\\P\\Foo","C:\\D\\Foo"],"regKeys":["HKLM:\\Software\\Foo"],"services":["FooSvc"]})",
         {{QStringLiteral("C:\\T\\a.log")},
          {QStringLiteral("C:\\P\\Foo"), QStringLiteral("C:\\D\\Foo")},
          {QStringLiteral("HKLM:\\Software\\Foo")},
          {QStringLiteral("FooSvc")}}},
        // One text where an array belongs (and other types) gives an empty list for that key only.
        {R"({"files":"C:\\T\\a.log","dirs":["C:\\P\\É"],"regKeys":null,"services":{"a":1}})",
         {{}, {QStringLiteral("C:\\P\\É")}, {}, {}}},
        {R"({"files":[null,"",7,"x"]})", {{QStringLiteral("7"), QStringLiteral("x")}, {}, {}, {}}},
        {"  {\"dirs\":[]}\r\n", {}},
        {"", {}},
        {"null", {}},
        {"[\"C:\\\\x\"]", {}},
        {"Get-ChildItem : Access denied", {}},
        {"{\"files\":[\"a\"", {}},
        {"\xff\xfe{", {}},
    };
    // Bytes that are not valid UTF-8 become replacement characters here, so the last row reaches
    // the parser as ordinary text that is not JSON.
    for (const auto& c : cases)
        EXPECT_EQ(_parseResidualScan(QString::fromUtf8(c.output)), c.expected) << c.output;
}

TEST_F(UninstallServiceTest, CleanRunsFilesFoldersAndKeysDirectlyAndServicesElevated) {
    // The line break is part of the test: PowerShell ends its output with one, and the answer must
    // still count as OK.
    answerDirect("OK\r\n");
    const ResidualScanResult scan{{QStringLiteral("C:\\T\\a.log"), QStringLiteral("C:\\T\\b.log")},
                                  {QStringLiteral("C:\\P\\Foo")},
                                  {},
                                  {QStringLiteral("FooSvc")}};
    const ResidualCleanResult result = await(cleanResidualFiles(scan));
    // Two files, one folder and one service. The empty key list adds neither a call nor a count.
    EXPECT_EQ(result.removed, 4);
    EXPECT_TRUE(result.complete());
    // The order is checked too: files in scan order, then folders. The service must not appear
    // here, since it goes through the elevated run below.
    EXPECT_EQ(direct(), (QStringList{_removeFileScript(scan.files[0]), _removeFileScript(scan.files[1]),
                                     _removeFolderScript(scan.dirs[0])}));
    EXPECT_EQ(elevated, QStringList{_removeServiceScript(QStringLiteral("FooSvc"))});
}

// Only what is confirmed gone counts; every other item is named with why it stayed, in Windows' words
// where Windows gave them.
TEST_F(UninstallServiceTest, CleanCountsOnlyItemsThatAreGoneAndNamesTheRest) {
    // This is the general answer, which the first file gets. The two entries below replace it for
    // scripts that contain their text.
    answerDirect("OK");
    // The second file's removal printed nothing, the key's was refused, the service's prompt declined.
    fake.onScript(QStringLiteral("b.log"), QByteArray());
    fake.onScript(QStringLiteral("Software\\Foo"),
                  QByteArray("ERROR:Requested registry access is not allowed.\r\n"));
    // The declined prompt outweighs the OK beside it, so the service counts as refused.
    answerElevated(QStringLiteral("OK"), true);
    const ResidualScanResult scan{{QStringLiteral("C:\\T\\a.log"), QStringLiteral("C:\\T\\b.log")},
                                  {},
                                  {QStringLiteral("HKCU:\\Software\\Foo")},
                                  {QStringLiteral("FooSvc")}};
    const ResidualCleanResult result = await(cleanResidualFiles(scan));
    EXPECT_EQ(result.removed, 1);
    // The refused items come back in the same type as a scan, each in the list it came from.
    EXPECT_EQ(result.refused, (ResidualScanResult{{QStringLiteral("C:\\T\\b.log")},
                                                  {},
                                                  {QStringLiteral("HKCU:\\Software\\Foo")},
                                                  {QStringLiteral("FooSvc")}}));
    // Reasons follow the order files, keys, services, each with the item's name in front. For the
    // key, the ERROR: mark and the line break are cut off and Windows' own message is kept; where
    // there is no message, a fixed text says why.
    EXPECT_EQ(result.reasons,
              (QStringList{QStringLiteral("C:\\T\\b.log : la suppression n'a pas été confirmée"),
                           QStringLiteral("HKCU:\\Software\\Foo : Requested registry access is not allowed."),
                           QStringLiteral("FooSvc : l'autorisation administrateur a été refusée")}));
    EXPECT_TRUE(elevated.isEmpty());
}

TEST_F(UninstallServiceTest, CleanRunsNothingForAnInvalidServiceNameOrAnEmptyScan) {
    EXPECT_EQ(await(cleanResidualFiles(ResidualScanResult{})).removed, 0);
    // The first name holds quotes and further commands, the second a wildcard that Get-Service
    // would expand to several services. Both are turned down before a script is run.
    const ResidualScanResult bad{
        {}, {}, {}, {QStringLiteral("Foo'; Restart-Computer; '"), QStringLiteral("a*")}};
    const ResidualCleanResult result = await(cleanResidualFiles(bad));
    EXPECT_EQ(result.removed, 0);
    // Not removed is not dropped: the names stay, said to be no service names.
    EXPECT_EQ(result.refused, bad);
    // Covers both cleanups above: neither the empty scan nor the two bad names started a process.
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(UninstallServiceTest, CleanGoesOnWhenPowerShellCannotStart) {
    fake.failToStart(QStringLiteral("powershell"));
    const ResidualScanResult scan{{QStringLiteral("a"), QStringLiteral("b")}, {}, {}, {}};
    const ResidualCleanResult result = await(cleanResidualFiles(scan));
    EXPECT_EQ(result.removed, 0);
    // A failed start has its own reason, distinct from a script that ran and confirmed nothing.
    EXPECT_EQ(
        result.reasons,
        (QStringList{QStringLiteral("a : PowerShell n'a pas pu être lancé (le programme est introuvable)"),
                     QStringLiteral("b : PowerShell n'a pas pu être lancé (le programme est introuvable)")}));
    // Two attempts for two files: the failure on the first does not end the loop.
    EXPECT_EQ(fake.calls().size(), 2u);
}

}  // namespace
}  // namespace vantrel::BoostService
