// The winget calls: availability, the listing's reading and limit, the install's id check, escapes,
// verdict and limit, and the icon lookup's input, script and answer.
#include "app/common/json.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/app_updates.h"
#include "app/services/boost/installed_apps.h"
#include "app/services/boost/runner.h"
#include "tests/support/async.h"
#include "tests/support/boost_fakes.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/shared_elevation.h"
#include "tests/support/temp_home.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace vantrel::testing {
namespace winget_calls_test {

namespace BS = BoostService;
using namespace std::chrono_literals;

// Windows' paths on, so the calls compose their scripts here.
class WingetCalls : public ::testing::Test {
protected:
    FakeProcessLauncher fake;
    void SetUp() override { platform::overrideWindowsFacilitiesForTests(true); }
    // Drops the override so that the choice made here does not reach later tests.
    void TearDown() override { platform::overrideWindowsFacilitiesForTests(std::nullopt); }
};

// A child that runs until the test lets it end, then prints what it was given; how long it lived and
// whether anyone still listened is recorded.
class HeldLauncher final : public ProcessLauncher {
public:
    // Takes over from the fixture's `fake` for the rest of the test; the destructor leaves no
    // launcher installed.
    HeldLauncher() { ProcessLauncher::install(this); }
    ~HeldLauncher() override { ProcessLauncher::install(nullptr); }

    // Holds each run back until the test calls `open()` on it.
    Gate release;
    QByteArray answer;
    int started = 0;
    int ended = 0;
    // The limit the caller asked the launcher for; empty until a run has started.
    std::optional<int> timeoutMs;

    // The arguments are taken by value because the coroutine outlives the call that made it.
    // `started` goes up before the wait and `ended` after it, so 1 and 0 mean a child that is
    // still running.
    QCoro::Task<ProcessResult> run(QString, QStringList, ProcessOptions options) override {
        ++started;
        timeoutMs = options.timeoutMs;
        QPointer<Gate> gate(&release);
        co_await qCoro(gate.data(), &Gate::opened);
        ++ended;
        ProcessResult result;
        result.exitCode = 0;
        result.standardOutput = answer;
        co_return result;
    }
    bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }
};

// ---------------------------------------------------------------- availability and listing

TEST_F(WingetCalls, AvailabilityAsksForTheCommandAndReadsItsAnswer) {
    fake.onScript(QStringLiteral("Get-Command winget.exe"), QByteArray("YES\r\n"));
    EXPECT_TRUE(await(BS::isWingetAvailable()));
    ASSERT_EQ(fake.scripts().size(), 1);
    EXPECT_TRUE(
        fake.scripts()[0].contains(QLatin1String("Get-Command winget.exe -ErrorAction SilentlyContinue")));

    // The second reply for the same fragment replaces the first. Both end in a line break as
    // PowerShell prints it, so the answer has to be read without its line ending.
    fake.onScript(QStringLiteral("Get-Command winget.exe"), QByteArray("NO\r\n"));
    EXPECT_FALSE(await(BS::isWingetAvailable()));

    // No answer, or a run that failed, says nothing about winget.
    FakeProcessLauncher nothing;
    // The newer launcher has taken over from `fake`, and no reply was set on it.
    EXPECT_THROW(await(BS::isWingetAvailable()), BS::WingetListingError);
    // The text alone would mean yes, but the exit code of 1 is looked at first.
    nothing.setDefault(output("YES", 1));
    EXPECT_THROW(await(BS::isWingetAvailable()), BS::PsRunError);
}

TEST_F(WingetCalls, WithoutWindowsNothingStartsAndWingetIsMissing) {
    platform::overrideWindowsFacilitiesForTests(false);
    // Any process that did start would answer "YES", so the negative results below can only come
    // from the platform check.
    fake.setDefault(output("YES"));
    EXPECT_FALSE(await(BS::isWingetAvailable()));
    EXPECT_TRUE(await(BS::getWingetUpdates()).isEmpty());
    EXPECT_FALSE(await(BS::installWingetUpdate(QStringLiteral("Mozilla.Firefox"))));
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(WingetCalls, TheListingRunsTheRawLinesScriptAndReadsItsTable) {
    // Only the third line is an update. The heading, the rule, the count and the exit marker must
    // not turn into entries, and the Source column is left out of the result.
    const QByteArray table =
        "Name            Id                 Version  Available  Source\r\n"
        "-------------------------------------------------------------\r\n"
        "Mozilla Firefox Mozilla.Firefox    120.0.1  121.0      winget\r\n"
        "1 upgrades available.\r\n"
        "__WINGET_EXIT__:0\r\n";
    fake.onScript(QStringLiteral("winget"), table);
    const QList<AppUpdateInfo> updates = await(BS::getWingetUpdates());
    ASSERT_EQ(fake.scripts().size(), 1);
    // Compared at the end because the runner may put lines of its own in front of the script.
    EXPECT_TRUE(fake.scripts()[0].endsWith(BS::kWingetListScript));
    EXPECT_EQ(updates,
              (QList<AppUpdateInfo>{{QStringLiteral("Mozilla Firefox"), QStringLiteral("Mozilla.Firefox"),
                                     QStringLiteral("120.0.1"), QStringLiteral("121.0")}}));
}

// Only winget's own "nothing to upgrade" is the empty list; an answer that says nothing, a missing winget
// or a failed run is an unknown listing, never "everything is up to date".
TEST_F(WingetCalls, OnlyWingetsOwnNothingIsTheEmptyList) {
    // The sentence is recognised in English and in French, and the third output shows that the
    // exit code is enough without any text.
    for (const QByteArray& out :
         {QByteArray("No installed package found matching input criteria.\r\n__WINGET_EXIT__:0\r\n"),
          QByteArray("Aucune mise à niveau disponible n'a été trouvée.\r\n__WINGET_EXIT__:0\r\n"),
          QByteArray("__WINGET_EXIT__:-1978335212\r\n")}) {
        // A new launcher per output, so no reply or recorded call carries over from the one
        // before.
        FakeProcessLauncher answering;
        answering.setDefault(output(out));
        EXPECT_TRUE(await(BS::getWingetUpdates()).isEmpty()) << out.constData();
    }
    // The last output ends with exit code 0 and still fails: a text that is neither a table nor a
    // known sentence is not taken for an empty list.
    for (const QByteArray& out :
         {QByteArray(), QByteArray("  \r\n"), QByteArray("__WINGET_MISSING__\r\n"),
          QByteArray("Failed in attempting to update the source: winget\r\n__WINGET_EXIT__:-1978335217\r\n"),
          QByteArray("Unerwartete Antwort\r\n__WINGET_EXIT__:0\r\n")}) {
        FakeProcessLauncher answering;
        answering.setDefault(output(out));
        EXPECT_THROW(await(BS::getWingetUpdates()), BS::WingetListingError) << out.constData();
    }
    FakeProcessLauncher failing;
    // Two exit codes are in play: the marker's 0 is winget's, the 1 is PowerShell's own. The
    // latter makes it a failed run and not an unreadable listing.
    failing.setDefault(output("__WINGET_EXIT__:0", 1));
    EXPECT_THROW(await(BS::getWingetUpdates()), BS::PsRunError);
}

TEST_F(WingetCalls, AListingPastItsLimitFailsWhileWingetRunsOnAndItsLateTableIsDropped) {
    HeldLauncher held;
    held.answer = "Name  Id  Version  Available\r\n";
    // The gate is still closed, so the 20 ms run out first. The limit ends the caller's wait and
    // not the child, which the counts below show.
    EXPECT_THROW(await(BS::getWingetUpdates(20ms)), BS::WingetTimeoutError);
    EXPECT_EQ(held.started, 1);
    EXPECT_EQ(held.ended, 0);
    EXPECT_EQ(held.timeoutMs, -1);  // the launcher's own limit would kill it
    held.release.open();
    // Lets the held run resume and finish. Its table arrives after the caller has already had the
    // exception, and it must do no harm.
    QCoreApplication::processEvents();
    EXPECT_EQ(held.ended, 1);
}

TEST_F(WingetCalls, APowerShellThatCannotStartFailsTheListing) {
    // The launcher's own error reaches the caller as it is, not wrapped as a listing or run error.
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(BS::getWingetUpdates()), ProcessStartError);
}

// ---------------------------------------------------------------- install

struct ArgumentCase {
    // Becomes part of the test's name, so it has to be unique within the suite and made of letters
    // and digits.
    const char* name;
    const char* id;
    const char* quoted;  // the id as it must appear on winget's command line
};

class UpgradeArguments : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(UpgradeArguments, QuoteTheIdByWindowsRules) {
    // The id is always put in quotes, even when it has no character that needs them, and the
    // options after it are fixed.
    const QString expected = QStringLiteral("upgrade --id ") + QString::fromUtf8(GetParam().quoted) +
                             QStringLiteral(
                                 " --exact --accept-package-agreements --accept-source-agreements "
                                 "--disable-interactivity --silent");
    EXPECT_EQ(BS::_wingetUpgradeArguments(QString::fromUtf8(GetParam().id)), expected);
}

// A backslash counts only in front of a quote. In `a\"b` the one backslash is doubled and the
// quote gets its own, which makes three in a row. In `a\` it is doubled because the closing quote
// follows, while `a\b` stays as it is. In the last case the inner quotes are escaped, so
// `--location` remains text within the id's argument.
INSTANTIATE_TEST_SUITE_P(
    Ids, UpgradeArguments,
    ::testing::Values(ArgumentCase{"Plain", "Notepad++.Notepad++", R"("Notepad++.Notepad++")"},
                      ArgumentCase{"InnerQuote", R"(a"b)", R"("a\"b")"},
                      ArgumentCase{"SingleQuote", "O'Brien.Tool", R"("O'Brien.Tool")"},
                      ArgumentCase{"BackslashBeforeQuote", R"(a\"b)", R"("a\\\"b")"},
                      ArgumentCase{"TrailingBackslash", R"(a\)", R"("a\\")"},
                      ArgumentCase{"InnerBackslash", R"(a\b)", R"("a\b")"},
                      ArgumentCase{"BreakOut", R"(x" --location "C:\evil)", R"("x\" --location \"C:\evil")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WingetInstallScript, HoldsTheArgumentLineAsOneSingleQuotedLiteral) {
    // The id passes through two layers of quoting. For the command line its double quote becomes
    // `\"`; then the whole line becomes a PowerShell literal, where the apostrophe is doubled. So
    // `it's"x` ends up as `it''s\"x`.
    const QString args = BS::_wingetUpgradeArguments(QStringLiteral("it's\"x"));
    const QString script = BS::_wingetInstallScript(args);
    EXPECT_TRUE(script.contains(
        QLatin1String(R"($psi.Arguments = 'upgrade --id "it''s\"x" --exact --accept-package-agreements )"
                      R"(--accept-source-agreements --disable-interactivity --silent')")))
        << script.toStdString();
    // The typographic quotes PowerShell also ends a literal at are doubled as well.
    EXPECT_TRUE(BS::_wingetInstallScript(QString::fromUtf8("a\u2019b"))
                    .contains(QString::fromUtf8("'a\u2019\u2019b'")));
}

struct IdCase {
    const char* name;
    const char* id;
    // Stands for three results at once: the check's answer, the install's answer, and whether one
    // process or none was started.
    bool accepted;
};

// `WingetCalls` is a gtest `Test` already, so the parameter comes in through the interface alone;
// `TestWithParam` would add a second `Test` base.
class PackageIds : public WingetCalls, public ::testing::WithParamInterface<IdCase> {};

TEST_P(PackageIds, OnlyPlainWingetIdsReachACommandLine) {
    // Every install that starts succeeds, so a false answer can only come from the id check.
    fake.setDefault(output("OK"));
    const QString id = QString::fromUtf8(GetParam().id);
    EXPECT_EQ(BS::_isWingetPackageId(id), GetParam().accepted);
    EXPECT_EQ(await(BS::installWingetUpdate(id)), GetParam().accepted);
    EXPECT_EQ(fake.calls().size(), GetParam().accepted ? 1u : 0u);
}

// Some cases pin a particular edge. "TrailingLineFeed" would pass a pattern that ends in a plain
// `$`, which also matches before a final line feed. "CutByWinget" ends in the ellipsis of a
// shortened column, so it is no full id. "TooLong" has only letters and digits and is refused for
// its length.
INSTANTIATE_TEST_SUITE_P(
    Ids, PackageIds,
    ::testing::Values(
        IdCase{"Dotted", "Mozilla.Firefox.fr", true}, IdCase{"Plusses", "Notepad++.Notepad++", true},
        IdCase{"DashUnderscoreDigits", "Microsoft.VCRedist.2015+.x64_v-2", true}, IdCase{"Empty", "", false},
        IdCase{"SingleQuote", "Foo'Bar", false}, IdCase{"DoubleQuote", "Foo\"Bar", false},
        IdCase{"Space", "Foo Bar", false}, IdCase{"Semicolon", "Foo;calc", false},
        IdCase{"Subexpression", "Foo$(calc)", false}, IdCase{"TrailingLineFeed", "Foo.Bar\n", false},
        IdCase{"Accented", "Créa.Vidéo", false},
        IdCase{"CutByWinget", "Microsoft.VisualStudio.2022.Commun…", false},
        IdCase{"Backslash", "Foo\\Bar", false},
        IdCase{"TooLong",
               "A123456789012345678901234567890123456789012345678901234567890123456789012345678901234"
               "5678901234567890123456789012345678901234567890",
               false}),
    [](const auto& info) { return std::string(info.param.name); });

struct VerdictCase {
    const char* name;
    const char* output;
    bool installed;
    // PowerShell's exit code, not winget's; winget's own code appears inside the output after
    // `FAIL:`.
    int exitCode = 0;
};

class InstallVerdicts : public WingetCalls, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(InstallVerdicts, OnlyAFinalOkOfARunThatEndedWellIsAnInstall) {
    // The fragment occurs in the install script, so the reply goes to that call.
    fake.onScript(QStringLiteral("ProcessStartInfo"), QByteArray(GetParam().output), GetParam().exitCode);
    EXPECT_EQ(await(BS::installWingetUpdate(QStringLiteral("Mozilla.Firefox"))), GetParam().installed);
}

// The last line decides. In "FailAfterAnOkOfWinget" a line that is exactly `OK` comes earlier, yet
// the `FAIL` after it wins; in "OkAfterWingetsOwnLines" the text before the final `OK` is ignored.
// A verdict without a line ending, as in "TimedOutInside", is read as well.
INSTANTIATE_TEST_SUITE_P(
    Outputs, InstallVerdicts,
    ::testing::Values(
        VerdictCase{"Ok", "OK\r\n", true},
        VerdictCase{"OkAfterWingetsOwnLines",
                    "Found Mozilla Firefox [Mozilla.Firefox]\r\nSuccessfully installed\r\nOK\r\n", true},
        VerdictCase{"Fail", "FAIL:1\r\n", false}, VerdictCase{"Missing", "MISSING\r\n", false},
        VerdictCase{"FailAfterAnOkOfWinget", "Installer said OK\r\nOK\r\nFAIL:-1978335215\r\n", false},
        VerdictCase{"TimedOutInside", "FAIL:timeout", false}, VerdictCase{"Nothing", "", false},
        // PowerShell itself failed after the verdict line.
        VerdictCase{"OkOfARunThatFailed", "OK\r\n", false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WingetCalls, TheInstallScriptAcceptsUpToDateAndWaitsTenMinutesInside) {
    fake.setDefault(output("OK"));
    await(BS::installWingetUpdate(QStringLiteral("Mozilla.Firefox")));
    ASSERT_EQ(fake.scripts().size(), 1);
    const QString script = fake.scripts()[0];
    EXPECT_TRUE(script.contains(QLatin1String("$ErrorActionPreference = 'Continue'")));
    // 600000 ms is 10 × 60 × 1000, ten minutes. This wait runs inside the script, apart from the
    // limit that `installWingetUpdate` takes as an argument.
    EXPECT_TRUE(script.contains(QLatin1String("$proc.WaitForExit(600000)")));
    // The second code counts as success beside 0, so a package that is already up to date is no
    // failed install.
    EXPECT_TRUE(script.contains(QLatin1String("$code -eq 0 -or $code -eq -1978335189")));
    // In double quotes, unlike the argument line, so that PowerShell fills in the environment
    // variable when the script runs.
    EXPECT_TRUE(script.contains(QLatin1String(R"("$env:LOCALAPPDATA\Microsoft\WindowsApps\winget.exe")")));
    // Has .NET start the program directly and not through the Windows shell.
    EXPECT_TRUE(script.contains(QLatin1String("$psi.UseShellExecute = $false")));
    EXPECT_TRUE(script.contains(QLatin1String("'upgrade --id \"Mozilla.Firefox\" --exact")));
}

TEST_F(WingetCalls, AnInstallPastItsLimitFailsWhileTheChildRunsOn) {
    HeldLauncher held;
    held.answer = "OK\r\n";
    // Running out of time is an exception and not `false`, so the caller can tell an install that
    // may still finish from one that failed.
    EXPECT_THROW(await(BS::installWingetUpdate(QStringLiteral("Mozilla.Firefox"), 20ms)),
                 BS::WingetTimeoutError);
    EXPECT_EQ(held.started, 1);
    EXPECT_EQ(held.ended, 0);
    // The launcher is given no limit, so it does not stop an installer halfway; only the caller
    // stops waiting.
    EXPECT_EQ(held.timeoutMs, -1);
    held.release.open();
    QCoreApplication::processEvents();
    EXPECT_EQ(held.ended, 1);
}

// ---------------------------------------------------------------- icon lookup

TEST(UpdateIconInput, IsAnArrayOfIdThenNameInListOrder) {
    // The records hold the name first, the JSON the id first, and the versions are left out. The
    // quotes in the first name have to be escaped, while its accents stay plain UTF-8.
    const QList<AppUpdateInfo> updates = {
        {QString::fromUtf8("Éditeur \"Vidéo\""), QStringLiteral("Crea.Video"), QStringLiteral("1"),
         QStringLiteral("2")},
        {QStringLiteral("Git"), QStringLiteral("Git.Git"), QString(), QStringLiteral("2.43")}};
    EXPECT_EQ(
        BS::_updateIconInput(updates),
        QByteArray(R"([{"id":"Crea.Video","name":"Éditeur \"Vidéo\""},{"id":"Git.Git","name":"Git"}])"));
    // No updates still make a valid, empty array.
    EXPECT_EQ(BS::_updateIconInput({}), QByteArray("[]"));
}

TEST(UpdateIconLookup, ReadsItsQuotedInputAsUtf8AndWalksTheThreeKeysInOrder) {
    const QString script = BS::_updateIconLookupScript(
        QStringLiteral(R"(C:\Users\O'Brien\AppData\Local\Temp\vantrel_upd_icons_in.json)"));
    // The apostrophe in the folder name is doubled inside the literal. `-LiteralPath` keeps
    // characters such as `[` from acting as wildcards, `-Raw` hands over the text in one piece,
    // and the encoding is named because Windows PowerShell reads a file without a byte order mark
    // in the system's code page.
    EXPECT_TRUE(script.startsWith(QLatin1String(
        R"($items = Get-Content -LiteralPath 'C:\Users\O''Brien\AppData\Local\Temp\vantrel_upd_icons_in.json' )"
        R"(-Raw -Encoding UTF8 | ConvertFrom-Json)")))
        << script.toStdString();
    const qsizetype machine =
        script.indexOf(QLatin1String(R"('HKLM:\Software\Microsoft\Windows\CurrentVersion\Uninstall\*')"));
    const qsizetype wow = script.indexOf(
        QLatin1String(R"('HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\*')"));
    const qsizetype user =
        script.indexOf(QLatin1String(R"('HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\*')"));
    // `indexOf` gives -1 for a missing text, so the first comparison also proves that the key is
    // there, and the other two follow from it. The order decides which icon is kept when a program
    // is listed under several keys.
    EXPECT_TRUE(machine > 0 && wow > machine && user > wow);
    // The first icon found for a name wins; names compare as whole texts without case.
    EXPECT_TRUE(script.contains(
        QLatin1String("($names -contains $displayName) -and -not $icons.ContainsKey($displayName)")));
    EXPECT_TRUE(script.trimmed().endsWith(QLatin1String("$result | ConvertTo-Json -Compress")));
}

struct MapCase {
    const char* name;
    const char* output;
    // Empty for everything that is not a JSON object, whether it is valid JSON of another kind,
    // cut off, or an error text.
    QHash<QString, QString> expected;
};

class UpdateIconMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(UpdateIconMap, DecodesAnObjectOnly) {
    EXPECT_EQ(BS::_parseUpdateIconMap(QString::fromUtf8(GetParam().output)), GetParam().expected);
}

// In "Icons" one level of escaping goes away, so the quotes around the second path and the `,0`
// after the first stay part of the value. In "OtherValuesAsText" 5 becomes "5" and true becomes
// "true", while null keeps its key with an empty text.
INSTANTIATE_TEST_SUITE_P(
    Outputs, UpdateIconMap,
    ::testing::Values(
        MapCase{"Empty", "", {}}, MapCase{"Blank", " \r\n", {}}, MapCase{"Null", "null", {}},
        MapCase{"EmptyObject", "{}", {}}, MapCase{"Array", R"(["a","b"])", {}},
        MapCase{"Text", R"("C:\\x.ico")", {}}, MapCase{"Broken", R"({"Git.Git":"C:\\Program)", {}},
        MapCase{"ErrorRecord", "Get-Content : Cannot find path", {}},
        MapCase{
            "Icons",
            R"({"Git.Git":"C:\\Program Files\\Git\\git-bash.exe,0","Crea.Video":"\"C:\\Créa\\app.exe\""})",
            {{QStringLiteral("Git.Git"), QStringLiteral(R"(C:\Program Files\Git\git-bash.exe,0)")},
             {QStringLiteral("Crea.Video"), QString::fromUtf8(R"("C:\Créa\app.exe")")}}},
        MapCase{"OtherValuesAsText",
                R"({"A":5,"B":null,"C":true})",
                {{QStringLiteral("A"), QStringLiteral("5")},
                 {QStringLiteral("B"), QString()},
                 {QStringLiteral("C"), QStringLiteral("true")}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateIconRecords, CarryOnlyTheIdTheNameAndTheIconFoundInListOrder) {
    const QList<AppUpdateInfo> updates = {
        {QStringLiteral("Git"), QStringLiteral("Git.Git"), QStringLiteral("2.42"), QStringLiteral("2.43")},
        {QStringLiteral("VLC"), QStringLiteral("VideoLAN.VLC"), QStringLiteral("3.0"), QStringLiteral("3.1")},
        {QStringLiteral("7-Zip"), QStringLiteral("7zip.7zip"), QStringLiteral("22"), QStringLiteral("23")}};
    // The hash has no order of its own, so the result must take its order from `updates`: Git
    // before 7-Zip. VLC has no icon here and `Other.Id` has no update, so neither yields a record.
    const QHash<QString, QString> icons = {
        {QStringLiteral("7zip.7zip"), QStringLiteral(R"(C:\7-Zip\7zFM.exe)")},
        {QStringLiteral("Git.Git"), QStringLiteral(R"("C:\Git\git.ico",0)")},
        {QStringLiteral("Other.Id"), QStringLiteral(R"(C:\other.exe)")}};
    InstalledAppInfo git;
    git.id = QStringLiteral("Git.Git");
    git.name = QStringLiteral("Git");
    git.displayIcon = QStringLiteral(R"("C:\Git\git.ico",0)");
    InstalledAppInfo zip;
    zip.id = QStringLiteral("7zip.7zip");
    zip.name = QStringLiteral("7-Zip");
    zip.displayIcon = QStringLiteral(R"(C:\7-Zip\7zFM.exe)");
    EXPECT_EQ(BS::_updateIconRecords(updates, icons), (QList<InstalledAppInfo>{git, zip}));
}

// The whole lookup on a Windows host as the fake launcher plays it: the input file, the lookup, then the
// inventory's extraction of the icons found.
class UpdateIconRuns : public WingetCalls {
protected:
    TempHome home;
    // Read when the lookup is played, not when the reply is registered, so a test can change it
    // and the exit code between two calls.
    QByteArray lookupAnswer;
    int lookupExitCode = 0;
    QStringList extracted;  // the programs whose icon the extraction makes
    Json extractionInput;
    int extractions = 0;

    void SetUp() override {
        WingetCalls::SetUp();
        // The lookup script is known by the name of its input file, which it has to mention.
        fake.onScript(BS::kUpdateIconInputName, [this](const FakeProcessLauncher::Call&) {
            return output(lookupAnswer, lookupExitCode);
        });
        fake.on(
            [](const FakeProcessLauncher::Call& call) {
                // Tells the extraction from the lookup by a variable that is set in its body.
                return call.body().contains(QStringLiteral("$iconDir = "));
            },
            [this](const FakeProcessLauncher::Call& call) {
                ++extractions;
                // Both patterns take a whole single-quoted literal, in which a doubled quote does
                // not end the text: from `'C:\O''Brien\in'` they capture `C:\O''Brien\in`, and
                // `unquotePs` turns that into `C:\O'Brien\in`.
                static const QRegularExpression kInput(QStringLiteral("\\$inPath = '((?:[^']|'')*)'"));
                static const QRegularExpression kPngs(QStringLiteral("\\$iconDir = '((?:[^']|'')*)'"));
                // The script names the input file, and the fake looks for the input and leaves its
                // output in that same folder.
                const QDir folder = QFileInfo(unquotePs(kInput.match(call.body()).captured(1))).dir();
                QFile input(folder.filePath(BS::kIconInputName));
                // An input that is missing or unreadable as JSON leaves no list behind, so the
                // comparison in the test fails.
                if (input.open(QIODevice::ReadOnly))
                    extractionInput = parseJson(input.readAll()).value_or(Json());
                // As the script does: a PNG per program into the folder it names, and their map.
                const QDir pngs(unquotePs(kPngs.match(call.body()).captured(1)));
                Json made = Json::object();
                for (const QString& id : std::as_const(extracted)) {
                    const QString png = QDir::toNativeSeparators(pngs.filePath(BS::_iconFileName(id)));
                    QFile file(png);
                    if (file.open(QIODevice::WriteOnly)) file.write("PNG of " + id.toUtf8());
                    made[toStd(id)] = toStd(png);
                }
                // The map of ids to pictures goes back through this file; the process itself
                // prints nothing.
                QFile out(folder.filePath(BS::kIconOutputName));
                if (out.open(QIODevice::WriteOnly)) out.write(dumpJson(made));
                return output({});
            });
    }
    QString inputPath() const { return QDir(home.temp()).filePath(BS::kUpdateIconInputName); }
    // Kept in a static so that the returned reference stays valid. The accented name makes the
    // input file's encoding matter, and that program never gets an icon in these tests.
    static const QList<AppUpdateInfo>& updates() {
        static const QList<AppUpdateInfo> k = {
            {QStringLiteral("Git"), QStringLiteral("Git.Git"), QStringLiteral("2.42"),
             QStringLiteral("2.43")},
            {QString::fromUtf8("Éditeur"), QStringLiteral("Crea.Editor"), QString(), QStringLiteral("2")}};
        return k;
    }
};

TEST_F(UpdateIconRuns, LooksUpThenExtractsTheIconsFound) {
    // Once decoded, the value is a quoted path followed by `,0`. The extraction's input below
    // shows it split into the bare path and `iconIndex` 0.
    lookupAnswer = R"({"Git.Git":"\"C:\\Program Files\\Git\\git-bash.exe\",0"})";
    extracted = {QStringLiteral("Git.Git")};
    const QHash<QString, QString> icons = await(BS::getUpdateIcons(updates()));
    // Built with native separators because the result is compared as text.
    const QString cached = QDir::toNativeSeparators(
        QDir(home.temp())
            .filePath(QStringLiteral("vantrel_app_icons/") + BS::_iconFileName(QStringLiteral("Git.Git"))));
    EXPECT_EQ(icons, (QHash<QString, QString>{{QStringLiteral("Git.Git"), cached}}));
    EXPECT_TRUE(QFileInfo(cached).isFile());

    QFile input(inputPath());
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    // Compared byte by byte, which covers the accents too. The file is still there after the call.
    EXPECT_EQ(input.readAll(), BS::_updateIconInput(updates()));
    // The lookup, then one extraction.
    ASSERT_EQ(fake.calls().size(), 2u);
    EXPECT_TRUE(fake.calls()[0].script().endsWith(
        BS::_updateIconLookupScript(QDir::toNativeSeparators(inputPath()))));
    EXPECT_TRUE(fake.calls()[1].body().contains(QStringLiteral("$iconDir = ")));
    EXPECT_EQ(
        extractionInput,
        Json::parse(R"([{"id":"Git.Git","path":"C:\\Program Files\\Git\\git-bash.exe","iconIndex":0}])"));
}

TEST_F(UpdateIconRuns, NoIconFoundRunsNoExtraction) {
    // Four answers without a usable map: no output, null, an object with no entries, and an array.
    // The count at the end covers these runs and the failed one together.
    for (const QByteArray& answer : {QByteArray(), QByteArray("null"), QByteArray("{}"), QByteArray("[1]")}) {
        lookupAnswer = answer;
        EXPECT_TRUE(await(BS::getUpdateIcons(updates())).isEmpty()) << answer.constData();
    }
    // A lookup that failed after printing a map found nothing either.
    lookupAnswer = R"({"Git.Git":"\"C:\\Program Files\\Git\\git-bash.exe\",0"})";
    // The map is the one that leads to an extraction in the test above; only the exit code
    // differs.
    lookupExitCode = 1;
    EXPECT_TRUE(await(BS::getUpdateIcons(updates())).isEmpty());
    EXPECT_EQ(extractions, 0);
}

TEST_F(UpdateIconRuns, AnEmptyListOrNoWindowsStartsNothing) {
    // An empty list ends the call even with Windows' paths on; the second call has updates but no
    // Windows.
    EXPECT_TRUE(await(BS::getUpdateIcons({})).isEmpty());
    platform::overrideWindowsFacilitiesForTests(false);
    EXPECT_TRUE(await(BS::getUpdateIcons(updates())).isEmpty());
    EXPECT_TRUE(fake.calls().empty());
    // Nothing is written either, so both checks come before the input file is made.
    EXPECT_FALSE(QFile::exists(inputPath()));
}

TEST_F(UpdateIconRuns, AnInputThatCannotBeWrittenFailsTheCall) {
    ASSERT_TRUE(QDir().mkpath(inputPath()));  // a folder where the file should go
    // The input is written before the lookup starts, so a failure there means that no process has
    // run. It reaches the caller as an error and not as an empty result.
    EXPECT_THROW(await(BS::getUpdateIcons(updates())), std::runtime_error);
    EXPECT_TRUE(fake.calls().empty());
}

}  // namespace winget_calls_test
}  // namespace vantrel::testing
