/*
 * Checks how a PowerShell script is composed, started and judged, with fake launchers that record
 * each start and return prepared output. Pure text helpers come first; direct runs then show how
 * the preference prefix, the completion record and the exit code turn into a PsResult. Elevated
 * runs add a folder holding the script, its output and its status, and the fixture plays the
 * elevated side of that exchange. Answers must be registered on a fake before the run, and its
 * recorded calls are read back afterwards. The last cases reduce what PowerShell wrote on standard
 * error to one message.
 */
#include "app/services/boost/runner.h"
#include "app/models/installed_app_info.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/drivers.h"
#include "app/services/boost/elevated_script.h"
#include "app/services/boost/installed_apps.h"
#include "app/services/boost/network_repair.h"
#include "app/services/boost/uninstall.h"
#include "app/services/driver_scanner_service.h"
#include "tests/support/async.h"
#include "tests/support/elevation.h"
#include "tests/support/fake_child_process.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vantrel {
namespace {

using testing::await;
using testing::FakeProcessLauncher;
namespace BS = BoostService;

// Expected text is compared character for character, so the closing "; " belongs to it: the script
// follows on the same line. Under "SilentlyContinue" a cmdlet's non-terminating error is not shown
// and the script goes on. The two encoding settings make PowerShell write UTF-8, which is how the
// output is decoded.
const QString kPrefixDirect = QStringLiteral(
    "$ProgressPreference = 'SilentlyContinue'; $ErrorActionPreference = 'SilentlyContinue'; $OutputEncoding "
    "= "
    "[System.Text.Encoding]::UTF8; [Console]::OutputEncoding = [System.Text.Encoding]::UTF8; ");
// Differs from kPrefixDirect only in "Stop", which turns a cmdlet's non-terminating error into one
// that a catch block sees. The elevated wrapper starts with this prefix, and
// _splitCompletionRecord does not take a script apart when it begins this way.
const QString kPrefixStop = QStringLiteral(
    "$ProgressPreference = 'SilentlyContinue'; $ErrorActionPreference = 'Stop'; $OutputEncoding = "
    "[System.Text.Encoding]::UTF8; [Console]::OutputEncoding = [System.Text.Encoding]::UTF8; ");

// ---------------------------------------------------------------- pure text operations

TEST(BoostRunnerText, BuildPsScriptPutsThePreferencePrefixBeforeTheScript) {
    EXPECT_EQ(BS::_buildPsScript(QStringLiteral("Get-Date"), QStringLiteral("SilentlyContinue")),
              kPrefixDirect + QStringLiteral("Get-Date"));
    // An empty script still gives the whole prefix, trailing space included: nothing is trimmed
    // where the two parts meet.
    EXPECT_EQ(BS::_buildPsScript(QString(), QStringLiteral("Stop")), kPrefixStop);
}

// One text and the exact bytes "-EncodedCommand" needs before Base64. No byte-order mark is
// expected, unlike the elevated script file, which must start with one.
struct Utf16Case {
    QString text;
    QByteArray bytes;
};
class BoostRunnerUtf16 : public ::testing::TestWithParam<Utf16Case> {};
TEST_P(BoostRunnerUtf16, LowByteThenHighByteWithoutMark) {
    EXPECT_EQ(BS::_utf16LeBytes(GetParam().text), GetParam().bytes);
}
// The byte arrays give their length because a zero byte would otherwise end the literal:
// "\x41\x00" would come out as one byte. Low byte first, U+00E9 is E9 00 and U+20AC is AC 20.
// U+1F3AE becomes the surrogates D83C and DFAE, hence 3C D8 AE DF.
INSTANTIATE_TEST_SUITE_P(Cases, BoostRunnerUtf16,
                         ::testing::Values(Utf16Case{QString(), QByteArray()},
                                           Utf16Case{QStringLiteral("A"), QByteArray("\x41\x00", 2)},
                                           Utf16Case{QStringLiteral("é€"), QByteArray("\xE9\x00\xAC\x20", 4)},
                                           // Outside the Basic Multilingual Plane: the two surrogate units.
                                           Utf16Case{QString::fromUcs4(U"\U0001F3AE"),
                                                     QByteArray("\x3C\xD8\xAE\xDF", 4)}));

// `name` ends up in the name of the generated test, so it must be unique in its table and hold
// only characters GoogleTest accepts there: no spaces or dashes. The other named case tables here
// follow the same rule.
struct EscapeCase {
    const char* name;
    QString in;
    QString out;
};
// PowerShell ends a single-quoted string at the ASCII quote and also at the typographic single
// quotes U+2018 to U+201B. Each is escaped by doubling it with itself, not by turning it into an
// ASCII quote, so the value PowerShell reads is the original text.
class BoostRunnerEscape : public ::testing::TestWithParam<EscapeCase> {};
TEST_P(BoostRunnerEscape, DoublesEveryQuotePowerShellEndsAStringAt) {
    EXPECT_EQ(BS::_escapePsSingleQuoted(GetParam().in), GetParam().out);
}
// "O'Brien" becomes "O''Brien", while the accents and backslashes of the "plain" case stay
// untouched. In "breakOut" both typographic quotes are doubled, so the Remove-Item text stays
// inside the quoted value instead of becoming a command of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoostRunnerEscape,
    ::testing::Values(
        EscapeCase{"empty", QString(), QString()},
        EscapeCase{"plain", QStringLiteral("C:\\Jeux\\Été.exe"), QStringLiteral("C:\\Jeux\\Été.exe")},
        EscapeCase{"ascii", QStringLiteral("O'Brien"), QStringLiteral("O''Brien")},
        EscapeCase{"rightQuote", QStringLiteral("L’Aventure.exe"), QStringLiteral("L’’Aventure.exe")},
        EscapeCase{"leftQuote", QStringLiteral("‘a"), QStringLiteral("‘‘a")},
        EscapeCase{"lowQuote", QStringLiteral("a‚b"), QStringLiteral("a‚‚b")},
        EscapeCase{"reversedQuote", QStringLiteral("‛"), QStringLiteral("‛‛")},
        EscapeCase{"breakOut", QStringLiteral("x’; Remove-Item C:\\ -Recurse; ’"),
                   QStringLiteral("x’’; Remove-Item C:\\ -Recurse; ’’")},
        EscapeCase{"mixedRun", QStringLiteral("''’"), QStringLiteral("''''’’")}),
    [](const auto& info) { return std::string(info.param.name); });

struct CleanCase {
    const char* name;
    QString in;
    QString out;
};
// Cleaning removes complete <Objs ...>...</Objs> spans first and trims the ends afterwards;
// "blockOnly" needs that order, since line breaks are left on both sides of the removed block.
class BoostRunnerClean : public ::testing::TestWithParam<CleanCase> {};
TEST_P(BoostRunnerClean, RemovesSerialisationBlocksAndTrims) {
    EXPECT_EQ(BS::_cleanPsOutput(GetParam().in), GetParam().out);
}
// "textAround" has an attribute in the opening tag and a line break inside the block, so the match
// must allow both; its two ends then join as "avantaprès". "shortestSpan" keeps "keep" because
// each block ends at its nearest closing tag. A block without a closing tag stays as text, so a
// cut-off stream loses nothing. The "#< CLIXML" line is outside the block and therefore survives.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoostRunnerClean,
    ::testing::Values(
        CleanCase{"empty", QString(), QString()},
        CleanCase{"whiteSpace", QStringLiteral(" \r\n\t "), QString()},
        CleanCase{"blockOnly", QStringLiteral("\r\n<Objs Version=\"1.1.0.1\">\r\n<S>x</S>\r\n</Objs>\r\n"),
                  QString()},
        CleanCase{"textAround", QStringLiteral("avant<Objs a>b\nc</Objs>après"),
                  QStringLiteral("avantaprès")},
        CleanCase{"twoBlocks", QStringLiteral("a<Objs>1</Objs>b<Objs>2</Objs>c"), QStringLiteral("abc")},
        CleanCase{"headerLineStays", QStringLiteral("#< CLIXML\r\n<Objs>e</Objs>"),
                  QStringLiteral("#< CLIXML")},
        CleanCase{"shortestSpan", QStringLiteral("<Objs>a</Objs>keep<Objs>b</Objs>"), QStringLiteral("keep")},
        CleanCase{"unclosedStays", QStringLiteral("a<Objs>b"), QStringLiteral("a<Objs>b")},
        CleanCase{"unclosedAfterBlock", QStringLiteral("<Objs>x</Objs>a<Objs>b"), QStringLiteral("a<Objs>b")},
        CleanCase{"caseSensitive", QStringLiteral("<objs>x</objs>"), QStringLiteral("<objs>x</objs>")},
        CleanCase{"byteOrderMark", QStringLiteral("\uFEFFOK\r\n"), QStringLiteral("OK")},
        CleanCase{"innerSpaceKept", QStringLiteral("  a  b  "), QStringLiteral("a  b")}),
    [](const auto& info) { return std::string(info.param.name); });

// Decoding alone does not trim: the string with spaces comes back with them, and trimming is left
// to _cleanPsOutput. An invalid QVariant gives an empty string, bytes are read as UTF-8, and a
// number goes through its text form.
TEST(BoostRunnerText, DecodePsOutputHandlesEveryKindOfValue) {
    EXPECT_EQ(BS::_decodePsOutput(QVariant()), QString());
    EXPECT_EQ(BS::_decodePsOutput(QVariant(QStringLiteral("  déjà  "))), QStringLiteral("  déjà  "));
    EXPECT_EQ(BS::_decodePsOutput(QVariant(QByteArray("caf\xc3\xa9"))), QStringLiteral("café"));
    // The literal is in two pieces because a hex escape swallows each hex digit after it: written
    // together, "\xffb" would be one escape too large for a char. The lone FF byte is never valid
    // UTF-8 and becomes U+FFFD, with "a" and "b" kept.
    EXPECT_EQ(BS::_decodePsOutput(QVariant(QByteArray("a\xff"
                                                      "b"))),
              QStringLiteral("a\uFFFDb"));
    EXPECT_EQ(BS::_decodePsOutput(QVariant(42)), QStringLiteral("42"));
}

// ---------------------------------------------------------------- direct runs

class BoostRunnerDirect : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so recorded calls and registered answers
    // start empty and the call counts below need no reset.
    FakeProcessLauncher fake;
};

// The script mixes accents, doubled typographic quotes and a check mark, so a wrong encoding
// anywhere between the script and the argument list would change the compared text. The answer is
// matched by a piece of the script, not by the whole of it.
TEST_F(BoostRunnerDirect, PassesTheEncodedScriptWithTheFixedArguments) {
    fake.onScript(QStringLiteral("Write-Output"), "  résultat\r\n");
    const QString script = QStringLiteral("Write-Output 'Paramètres d’’été ✓'");
    EXPECT_EQ(await(BS::runPowerShell(script)).output, QStringLiteral("résultat"));

    ASSERT_EQ(fake.calls().size(), 1u);
    const auto& call = fake.calls().front();
    EXPECT_EQ(call.program, QStringLiteral("powershell"));
    // Five fixed arguments and the encoded script. The size is asserted before the sixth is read
    // by index, because reading past the end of the list would end the whole test program.
    ASSERT_EQ(call.arguments.size(), 6);
    EXPECT_EQ(call.arguments.mid(0, 5),
              (QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                           QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                           QStringLiteral("-EncodedCommand")}));
    // Standard Base64 of the UTF-16LE bytes, so accents and typographic quotes arrive unchanged: the
    // prefix, then the script inside its completion wrap.
    const QString full = kPrefixDirect + BS::_withCompletionRecord(script, call.record());
    EXPECT_EQ(call.arguments[5], QString::fromLatin1(BS::_utf16LeBytes(full).toBase64()));
    // rawScript() is what PowerShell would really receive, completion wrap included; script() is
    // the same with the wrap taken off. That lets other tests compare scripts without knowing the
    // random record of the run.
    EXPECT_EQ(call.rawScript(), full);
    EXPECT_EQ(call.script(), kPrefixDirect + script);
    EXPECT_TRUE(call.options.workingDirectory.isEmpty());
    // No time limit was asked for, and -1 stands for that. ATimeLimitEndsTheRunAsTimedOut shows a
    // limit of 30 ms arriving in the same field as 30.
    EXPECT_EQ(call.options.timeoutMs, -1);
}

TEST_F(BoostRunnerDirect, TheOutputComesCleaned) {
    fake.onScript(QStringLiteral("x"), "<Objs>noise</Objs>y");
    EXPECT_EQ(await(BS::runPowerShell(QStringLiteral("x"))).output, QStringLiteral("y"));
    EXPECT_EQ(fake.scripts(), QStringList{kPrefixDirect + QStringLiteral("x")});
}

// What a failed run printed is never a reading: the entries that give a text judge the exit code.
TEST_F(BoostRunnerDirect, AFailedRunsOutputIsNoAnswer) {
    // Both streams are filled and the exit code is 1, so the expectations below can tell which
    // part of the result each entry looks at.
    ProcessResult r;
    r.exitCode = 1;
    r.standardOutput = "partiel\n";
    r.standardError = "Get-Thing : introuvable";
    fake.on([](const auto&) { return true; }, [r](const auto&) { return r; });
    const BS::PsResult result = await(BS::runPowerShell(QStringLiteral("Get-Thing")));
    EXPECT_EQ(result.status, BS::PsStatus::Error);
    // The partial output is kept in the result for a caller that wants to show or log it; what
    // makes it unusable as an answer is the status next to it.
    EXPECT_EQ(result.output, QStringLiteral("partiel"));
    // One failed run, three forms: _runPsChecked throws PsRunError, _readPs throws
    // ReadingUnavailable, and _runPsReading gives none. A caller of any of them cannot take
    // "partiel" for a value.
    EXPECT_THROW(await(BS::_runPsChecked(QStringLiteral("Get-Thing"))), BS::PsRunError);
    EXPECT_THROW(await(BS::_readPs(QStringLiteral("Get-Thing"))), BS::ReadingUnavailable);
    EXPECT_EQ(await(BS::_runPsReading(QStringLiteral("Get-Thing"))), std::nullopt);
}

TEST_F(BoostRunnerDirect, InvalidUtf8BecomesReplacementCharacters) {
    // C3 opens a two-byte sequence, but "(" cannot continue it, so C3 alone becomes U+FFFD and the
    // bracket is kept. FF is replaced in the same way: each bad byte costs one character and its
    // neighbours survive.
    fake.onScript(QStringLiteral("x"), QByteArray("ok\xc3(\xff"));
    EXPECT_EQ(await(BS::runPowerShell(QStringLiteral("x"))).output, QStringLiteral("ok\uFFFD(\uFFFD"));
}

TEST_F(BoostRunnerDirect, StartFailureReachesTheCaller) {
    fake.failToStart(QStringLiteral("powershell"));
    // The administrator check turns the failed start into ReadingUnavailable. Returning false
    // instead would tell the caller that the rights are missing, when nothing was learned about
    // them.
    EXPECT_THROW(await(BS::_runPsChecked(QStringLiteral("x"))), ProcessStartError);
    // Not a "no": the rights could not be checked.
    EXPECT_THROW(await(BS::isRunningAsAdmin()), BS::ReadingUnavailable);
}

// The runner keeps the bare cause and raises again from it: the user reads one French sentence, the
// launcher's words said once.
TEST_F(BoostRunnerDirect, AStartFailureIsToldOnceInFrench) {
    fake.failToStart(QStringLiteral("powershell"));
    // The elevated pass starts its own launcher script through the same program, so both passes
    // must end in the same sentence. A cause already wrapped in a sentence and then wrapped again
    // would show its opening words twice.
    for (const bool elevated : {false, true}) {
        try {
            await(BS::_runPsChecked(QStringLiteral("x"), elevated));
            // The comparison sits in the catch block, so without this line a call that returned
            // normally would let the test pass with nothing checked.
            ADD_FAILURE() << "no error, elevated " << elevated;
        } catch (const ProcessStartError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Impossible de lancer PowerShell : le programme est introuvable."));
        }
    }
}

// Every reading whose PowerShell could not start names the start's cause, the one thing the user can act
// on; the lists said only "PowerShell n'a pas pu être lancé".
struct UnstartedReadingCase {
    // std::function<void()> lets readings with different result types share one table: each lambda
    // waits for its own reading and drops the value, since only the exception matters.
    const char* name;
    std::function<void()> read;
};
class BoostRunnerUnstartedReading : public BoostRunnerDirect,
                                    public ::testing::WithParamInterface<UnstartedReadingCase> {};

TEST_P(BoostRunnerUnstartedReading, NamesTheStartsCause) {
    fake.failToStart(QStringLiteral("powershell"));
    try {
        GetParam().read();
        ADD_FAILURE() << "a reading that could not start has no value";
    } catch (const BS::ReadingUnavailable& e) {
        // The cause appears in brackets and without its full stop, so it can stand inside a longer
        // sentence. The same start failure told by ProcessStartError ends with the full stop.
        EXPECT_EQ(e.why(), QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)"));
        // Trying again would look for the same absent program, so the reading must not invite the
        // user to retry.
        EXPECT_FALSE(e.retryHelps());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, BoostRunnerUnstartedReading,
    ::testing::Values(
        UnstartedReadingCase{"anyReading", [] { (void)await(BS::_readPs(QStringLiteral("Get-Thing"))); }},
        UnstartedReadingCase{"installedApps",
                             [] {
                                 // Read only where Windows' facilities are.
                                 struct OnWindows {
                                     // The override is undone by the destructor because the
                                     // reading below is expected to throw. A plain call placed
                                     // after it would be skipped, and the tests that follow would
                                     // still run as if Windows' facilities were there.
                                     OnWindows() { platform::overrideWindowsFacilitiesForTests(true); }
                                     ~OnWindows() {
                                         platform::overrideWindowsFacilitiesForTests(std::nullopt);
                                     }
                                 } onWindows;
                                 (void)await(BS::getInstalledApps());
                             }},
        UnstartedReadingCase{"installedDrivers", [] { (void)await(BS::getInstalledDrivers()); }},
        UnstartedReadingCase{"leftovers", [] { (void)await(BS::scanResidualFiles(InstalledAppInfo{}, {})); }},
        UnstartedReadingCase{"networkAdapters", [] { (void)await(BS::getResettableNetworkAdapters()); }},
        UnstartedReadingCase{"driverSources",
                             [] { (void)await(DriverScannerService::enumerateHardware()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// What the check printed, how it exited, and the verdict. An empty optional is a third answer
// beside yes and no, so an unreadable reply cannot pass for "not an administrator".
struct AdminCase {
    QByteArray output;
    int exitCode;
    std::optional<bool> admin;  // none: the check raises, it could not be made
};
class BoostRunnerAdmin : public ::testing::TestWithParam<AdminCase> {};
TEST_P(BoostRunnerAdmin, TrueOrFalseOnlyForThoseWords) {
    FakeProcessLauncher fake;
    fake.onScript(QStringLiteral("IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)"),
                  GetParam().output, GetParam().exitCode);
    // Stays empty when the check throws, so one comparison covers the three outcomes and the catch
    // block has nothing to do.
    std::optional<bool> admin;
    try {
        admin = await(BS::isRunningAsAdmin());
    } catch (const BS::ReadingUnavailable&) {
    }
    EXPECT_EQ(admin, GetParam().admin);
    // Exactly one script per check: an answer that is not understood is reported at once and the
    // question is not asked again.
    EXPECT_EQ(fake.scripts().size(), 1);
}
// "  tRUE " and a leading byte-order mark still count as yes, so trimming and case folding come
// before the comparison. "True True" and "1" are neither word and give none. "False" with exit
// code 1 also gives none: the exit code is looked at before the word.
INSTANTIATE_TEST_SUITE_P(Cases, BoostRunnerAdmin,
                         ::testing::Values(AdminCase{"True\r\n", 0, true}, AdminCase{"  tRUE ", 0, true},
                                           AdminCase{"\xef\xbb\xbfTrue", 0, true},
                                           AdminCase{"False", 0, false}, AdminCase{"", 0, std::nullopt},
                                           AdminCase{"True True", 0, std::nullopt},
                                           AdminCase{"1", 0, std::nullopt},
                                           // A failed check prints whatever it printed first.
                                           AdminCase{"False", 1, std::nullopt}));

// ---------------------------------------------------------------- restart

class BoostRunnerRestart : public ::testing::Test {
protected:
    // The restart goes ahead only where Windows' facilities are reported, so the fixture switches
    // them on for the test and TearDown removes the override, even after a failed assertion.
    void SetUp() override { platform::overrideWindowsFacilitiesForTests(true); }
    void TearDown() override { platform::overrideWindowsFacilitiesForTests(std::nullopt); }
    FakeProcessLauncher fake;
};

TEST_F(BoostRunnerRestart, RunsShutdownAndTrustsItsExitCode) {
    // An exit code of 0 means that Windows accepted the request. The arguments checked below ask
    // for a restart ("/r") with a delay of zero seconds ("/t 0").
    fake.onProgram(QStringLiteral("shutdown"), "", 0);
    EXPECT_TRUE(await(BS::restartComputerNow()));
    ASSERT_EQ(fake.calls().size(), 1u);
    EXPECT_EQ(fake.calls().front().program, QStringLiteral("shutdown"));
    EXPECT_EQ(fake.calls().front().arguments,
              (QStringList{QStringLiteral("/r"), QStringLiteral("/t"), QStringLiteral("0")}));

    // The same program now gets a second answer, and the expectation relies on the later
    // registration winning over the first. Exit code 5 must give false although the program did
    // start.
    fake.onProgram(QStringLiteral("shutdown"), "Accès refusé.", 5);
    EXPECT_FALSE(await(BS::restartComputerNow()));
    // A start failure also ends as false here, without an exception, unlike the PowerShell entries
    // above. The caller gets one plain answer: the restart is under way or it is not.
    fake.failToStart(QStringLiteral("shutdown"));
    EXPECT_FALSE(await(BS::restartComputerNow()));
}

TEST_F(BoostRunnerRestart, WithoutWindowsNothingIsStarted) {
    // Replaces what SetUp had set. The refusal must come before any launch, which the empty call
    // list proves; a false result alone could also come from a shutdown that failed.
    platform::overrideWindowsFacilitiesForTests(false);
    EXPECT_FALSE(await(BS::restartComputerNow()));
    EXPECT_TRUE(fake.calls().empty());
}

// ---------------------------------------------------------------- elevated runs

// Plays the elevated PowerShell: finds the script the launcher's bootstrap names, runs what the
// bootstrap would run, and writes the files the wrapper would write.
struct ElevatedScenario {
    const char* name;
    QByteArray launcherOutput = "OK\r\n";  // what Start-Process printed
    // None means the file is never written, which differs from an empty QByteArray that leaves an
    // empty file. Scenarios use both, because a missing status and an existing file with nothing
    // in it lead to different results.
    std::optional<QByteArray> stdoutFile;
    std::optional<QByteArray> statusFile;
    QString expected = {};
};

// GoogleTest finds this overload by the type of the argument and uses it to describe a parameter.
// Without it a struct like this one is printed as raw bytes in test listings and failure messages.
void PrintTo(const ElevatedScenario& s, std::ostream* os) {
    *os << s.name;
}

// Empty when the script is not an elevated start, so a caller gets an empty path and not an
// exception.
QString commandPathOf(const QString& launcherScript) {
    const std::optional<testing::ElevatedStart> start = testing::elevatedStartOf(launcherScript);
    return start ? start->scriptPath : QString();
}

// An elevated run as one text: its output when it succeeded, else the runner's "ERROR:" text.
QString elevatedText(const QString& script) {
    const BS::PsResult r = await(BS::runPowerShell(script, BS::_elevatedOptions()));
    // runPowerShell reports a failed start as a status and does not throw. It is raised again here
    // so that tests can tell it from a run that started and ended with an "ERROR:" text.
    if (r.status == BS::PsStatus::NotStarted) throw ProcessStartError(BS::kPowerShellProgram, r.error);
    return r.ok() ? r.output : r.errorText();
}

// Used after a run to show that its folder is gone. Hidden entries are listed as well, so a folder
// left behind under that prefix is found whatever its attributes.
QStringList adminFolders(const QString& temp) {
    return QDir(temp).entryList({QStringLiteral("vantrel-admin-*")}, QDir::AllEntries | QDir::Hidden);
}

// Shared by the elevated suites. A test registers a scenario with answerElevation, runs a script,
// then looks at `seen`. The handler runs in the middle of the launch, at the point where the real
// launcher would ask for elevation, so it finds the script already on disk and can write the
// result files before the runner reads them.
class ElevatedFixture : public ::testing::Test {
protected:
    // Gives the test its own temporary folder, where the runner creates its "vantrel-admin-"
    // folders. Declared before `fake`, it is destroyed after it.
    testing::TempHome home;
    FakeProcessLauncher fake;

    struct Seen {
        QString folder;
        QString command;   // what the elevated side ran; empty when it refused
        QByteArray bytes;  // the script file as the elevated side found it
        unsigned mode = 0;
    };
    // Filled while the launch is being played. The runner removes its folder before it returns, so
    // path, mode, bytes and command have to be copied here to be examined afterwards.
    Seen seen;
    // Runs between the application's writing of the script and the elevated start.
    std::function<void(const QString& commandPath)> beforeElevatedStart;

    // The scenario is captured by copy because callers pass temporaries, while the handler runs
    // later, inside the run. The order of its steps matters: note the folder, let the test change
    // the script, read the bytes, play the start, and only then write the result files.
    void answerElevation(const ElevatedScenario& s) {
        fake.onScript(
            QStringLiteral("Start-Process -FilePath 'powershell' -Verb RunAs"), [this, s](const auto& call) {
                const std::optional<testing::ElevatedStart> start = testing::elevatedStartOf(call.script());
                if (!start) return testing::output("ERROR:no elevated start");
                seen.folder = QFileInfo(start->scriptPath).absolutePath();
                struct stat st {};
                // The mask drops the file-type bits and keeps the permission bits, including
                // set-id and sticky, so an extra bit would also make the comparison with 0700
                // fail.
                if (::stat(QFile::encodeName(seen.folder).constData(), &st) == 0)
                    seen.mode = st.st_mode & 07777;
                // Comes before the script is read and played, so both `seen.bytes` and the digest
                // check meet the changed file, as they would if it changed while the user was
                // answering the prompt.
                if (beforeElevatedStart) beforeElevatedStart(start->scriptPath);
                QFile command(start->scriptPath);
                if (command.open(QIODevice::ReadOnly)) seen.bytes = command.readAll();
                // None means the elevated side refused the script. The scenario's output and
                // status are then left unwritten and `seen.command` stays empty, yet the
                // launcher's own output is still returned, because starting the elevated process
                // had worked.
                const std::optional<QString> ran = testing::playElevatedStart(*start);
                if (!ran) return testing::output(s.launcherOutput);
                seen.command = *ran;
                auto write = [&](const char* name, const std::optional<QByteArray>& body) {
                    if (!body) return;
                    QFile f(seen.folder + QLatin1Char('/') + QLatin1String(name));
                    if (f.open(QIODevice::WriteOnly)) f.write(*body);
                };
                write("stdout.txt", s.stdoutFile);
                write("status.txt", s.statusFile);
                return testing::output(s.launcherOutput);
            });
    }
};

class BoostRunnerElevated : public ElevatedFixture, public ::testing::WithParamInterface<ElevatedScenario> {};

// Runs each scenario through the whole exchange and checks the folder too: it lies directly under
// the temporary folder, has mode 0700 so that other accounts cannot open it, and is gone whatever
// the outcome of the run.
TEST_P(BoostRunnerElevated, ResultFollowsStatusAndOutputFiles) {
    const ElevatedScenario& s = GetParam();
    answerElevation(s);
    EXPECT_EQ(elevatedText(QStringLiteral("Set-Thing -Value 1")), s.expected);
    EXPECT_TRUE(seen.folder.startsWith(home.temp() + QStringLiteral("/vantrel-admin-")))
        << seen.folder.toStdString();
    EXPECT_EQ(seen.mode, 0700u);
    EXPECT_TRUE(seen.command.contains(QStringLiteral("Set-Thing -Value 1")));
    EXPECT_TRUE(adminFolders(home.temp()).isEmpty()) << "the elevation folder must be gone";
}

// Kept as a constant of its own and joined with +. In one literal with "ERROR:", the last escape
// would run on into the letter E, which is a hex digit, and the bytes would no longer be the mark.
const QByteArray kBom = "\xef\xbb\xbf";
// The launcher's word is read first, then the status file, then the output. In
// "launcherSaysNothing" the status file says OK, yet the blank launcher output already decides for
// failure. "noStatusButOutput" drops "moitié", since without a status nothing shows that the
// script reached its end. In "silentSuccessIsEmptyNotOk" the output is a mark alone, which gives
// an empty text and not the word OK from the status.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, BoostRunnerElevated,
    ::testing::Values(
        ElevatedScenario{"silentSuccessIsEmptyNotOk", "OK\r\n", kBom, kBom + "OK\r\n", QString()},
        ElevatedScenario{"successGivesCleanedOutput", "OK", kBom + "  Terminé ✓\r\n<Objs>x</Objs>",
                         kBom + "OK", QStringLiteral("Terminé ✓")},
        // The error record is the script's output, never its status: an "ERROR:" reader must see one.
        ElevatedScenario{"failureGivesTheStatusNotTheErrorRecord", "OK", kBom + "Accès refusé au chemin.\r\n",
                         kBom + "ERROR:Accès refusé au chemin.",
                         QStringLiteral("ERROR:Accès refusé au chemin.")},
        ElevatedScenario{"failureWithoutOutputGivesStatus", "OK", QByteArray(), QByteArray("ERROR:boom\r\n"),
                         QStringLiteral("ERROR:boom")},
        ElevatedScenario{"noStatusNoOutput", "OK", std::nullopt, std::nullopt,
                         QStringLiteral("ERROR:Commande admin terminée sans statut.")},
        ElevatedScenario{"noStatusButOutput", "OK", QByteArray("moitié"), std::nullopt,
                         QStringLiteral("ERROR:Commande admin terminée sans statut.")},
        ElevatedScenario{"declinedPrompt", "ERROR:L’opération a été annulée par l’utilisateur.\r\n",
                         std::nullopt, std::nullopt,
                         QStringLiteral("ERROR:L’opération a été annulée par l’utilisateur.")},
        ElevatedScenario{"launcherSaysNothing", "\r\n", QByteArray("ignored"), QByteArray("OK"),
                         QStringLiteral("ERROR:Le lancement administrateur a échoué.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoostRunnerElevated, WrapperAndLauncherAreTheDocumentedScripts) {
    answerElevation({"ok", "OK", QByteArray(), QByteArray("OK"), QString()});
    elevatedText(QStringLiteral("Get-Thing"));

    // Windows PowerShell reads a script file without the mark in the ANSI code page.
    EXPECT_TRUE(seen.bytes.startsWith("\xEF\xBB\xBF"));
    // The expected paths are rebuilt from the folder seen during the launch, because its name
    // changes with each run and cannot be written into the test.
    const QString folder = QDir::toNativeSeparators(seen.folder);
    const QString out = folder + QStringLiteral("/stdout.txt");
    const QString status = folder + QStringLiteral("/status.txt");
    // What the wrapper does is run under PowerShell 7 in tests/app/ps_engine; here, that it holds the
    // caller's script once, under "Stop", and sends output and status to this call's own files.
    EXPECT_TRUE(seen.command.startsWith(kPrefixStop));
    // "2>&1" sends the script's errors into the same stream as its output, so error records land
    // in stdout.txt. Hence the scenarios where that file holds an error text, while the verdict
    // has to come from status.txt.
    EXPECT_EQ(
        seen.command.count(QStringLiteral("& {\nGet-Thing\n  } 2>&1 | Out-File -FilePath '") + out + u'\''),
        1);
    EXPECT_EQ(seen.command.count(QStringLiteral("Set-Content -Path '") + status + u'\''), 2);
    // The elevated PowerShell is handed the bootstrap, never the file by name.
    ASSERT_EQ(fake.scripts().size(), 1);
    const std::optional<testing::ElevatedStart> start = testing::elevatedStartOf(fake.scripts().front());
    ASSERT_TRUE(start.has_value());
    // The digest covers the file's raw bytes, mark included, since the elevated side compares what
    // is on disk. Hashing the text before encoding would give another value, and each script would
    // be refused.
    EXPECT_EQ(start->digest, BS::_sha256Hex(seen.bytes)) << "the digest of the file as written";
    EXPECT_EQ(fake.scripts().front(),
              kPrefixDirect + BS::_elevationLauncher(BS::_elevatedBootstrap(
                                  folder + QStringLiteral("/command.ps1"), start->digest, status)));
    // Started with "-File", PowerShell would run whatever the file held at that moment. The
    // bootstrap reads it, compares the digest and only then runs what it has read.
    EXPECT_FALSE(fake.scripts().front().contains(QStringLiteral("'-File'")));
}

// Windows PowerShell 5.1 reads a script file without a byte-order mark in the ANSI code page: "ё" is
// D1 91 in UTF-8, and 0x91 there is a typographic quote that would end the quoted value early.
TEST_F(BoostRunnerElevated, TheScriptFileIsUtf8WithAByteOrderMark) {
    answerElevation({"ok", "OK", QByteArray(), QByteArray("OK"), QString()});
    const QString value = QStringLiteral("C:\\Users\\Фёдор Zoë");
    elevatedText(QStringLiteral("Get-Item -LiteralPath '") + value + QStringLiteral("'"));
    ASSERT_TRUE(seen.bytes.startsWith("\xEF\xBB\xBF")) << seen.bytes.left(8).toHex().toStdString();
    // Skips the three bytes of the mark. The rest must equal the command that ran, so the Cyrillic
    // and accented letters went to disk and back without a change.
    EXPECT_EQ(QString::fromUtf8(seen.bytes.mid(3)), seen.command);
    EXPECT_TRUE(seen.command.contains(value));
}

// Another program of the same user can write the folder; what runs elevated is only what was composed.
struct TamperCase {
    // A name and the change made to the script file between its writing and its start; the path
    // handed over is that of the file the bootstrap will read.
    const char* name;
    std::function<void(const QString& commandPath)> tamper;
};
void PrintTo(const TamperCase& c, std::ostream* os) {
    *os << c.name;
}
class BoostRunnerTampered : public ElevatedFixture, public ::testing::WithParamInterface<TamperCase> {};

// The scenario would return "owned" with an OK status if the changed script ran. The expected text
// is the refusal instead, `seen.command` must be empty, and the folder is removed after a refusal
// as after any other run.
TEST_P(BoostRunnerTampered, AScriptChangedAfterComposingIsRefused) {
    beforeElevatedStart = GetParam().tamper;
    answerElevation({"ok", "OK", QByteArray("owned"), QByteArray("OK"), QString()});
    const QString result = elevatedText(QStringLiteral("Set-Thing -Value 1"));
    EXPECT_EQ(result, BS::kRefusedScript);
    EXPECT_TRUE(seen.command.isEmpty()) << "ran: " << seen.command.toStdString();
    EXPECT_TRUE(adminFolders(home.temp()).isEmpty());
}

// "appended" keeps the composed script whole and adds to it, so looking for the script inside the
// file would not be enough. "replaced" also starts with a byte-order mark, so the mark proves
// nothing either. "removed" shows that a file which cannot be read counts as changed and not as an
// empty script.
INSTANTIATE_TEST_SUITE_P(Swaps, BoostRunnerTampered,
                         ::testing::Values(TamperCase{"appended",
                                                      [](const QString& path) {
                                                          QFile f(path);
                                                          if (f.open(QIODevice::Append))
                                                              f.write("\nRemove-Item C:\\ -Recurse");
                                                      }},
                                           TamperCase{"replaced",
                                                      [](const QString& path) {
                                                          QFile::remove(path);
                                                          QFile f(path);
                                                          if (f.open(QIODevice::WriteOnly))
                                                              f.write("\xEF\xBB\xBFStart-Evil");
                                                      }},
                                           TamperCase{"removed",
                                                      [](const QString& path) { QFile::remove(path); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoostRunnerElevated, QuotesInTheTemporaryPathAreEscapedEverywhere) {
    const QString odd = home.temp() + QStringLiteral("/L’Aventure d'O'Brien");
    ASSERT_TRUE(QDir().mkpath(odd));
    // Has to be set before the run, which takes the temporary folder from this variable. The name
    // holds one typographic and two ASCII quotes, and the path goes into single-quoted strings of
    // the wrapper and of the launcher.
    qputenv("TMPDIR", odd.toUtf8());  // TempHome puts the variable back
    answerElevation({"ok", "OK", QByteArray("fait"), QByteArray("OK"), QString()});
    EXPECT_EQ(elevatedText(QStringLiteral("x")), QStringLiteral("fait"));
    EXPECT_TRUE(seen.folder.startsWith(odd)) << seen.folder.toStdString();
    // Built with the same escape helper as the runner, so this shows where the path is escaped;
    // the literal check two lines below shows that the helper's result is right, with each of the
    // three quotes doubled.
    EXPECT_TRUE(seen.command.contains(QStringLiteral("-FilePath '") + BS::_escapePsSingleQuoted(seen.folder) +
                                      QStringLiteral("/stdout.txt'")));
    EXPECT_TRUE(seen.command.contains(QStringLiteral("L’’Aventure d''O''Brien")));
    EXPECT_TRUE(adminFolders(odd).isEmpty());
}

// The launcher names the script and its digest, so folder and file already exist when the start
// fails. Removal must therefore also happen on the path that ends in an exception.
TEST_F(BoostRunnerElevated, StartFailureRemovesTheFolderAndReachesTheCaller) {
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(elevatedText(QStringLiteral("x")), ProcessStartError);
    EXPECT_TRUE(adminFolders(home.temp()).isEmpty());
}

TEST_F(BoostRunnerElevated, FolderThatCannotBeCreatedIsAnErrorWithNothingLeft) {
    const QString notAFolder = home.file(QStringLiteral("Temp/plain-file"), "x");
    // Two ways for the folder's creation to fail: the parent does not exist, or the parent is an
    // ordinary file. The runner must not create missing parents to get round the first.
    const QStringList unusable{home.temp() + QStringLiteral("/missing/deeper"), notAFolder};
    for (const QString& temp : unusable) {
        SCOPED_TRACE(temp.toStdString());
        qputenv("TMPDIR", temp.toUtf8());
        EXPECT_THROW(elevatedText(QStringLiteral("x")), std::runtime_error);
        // Without a folder there is nowhere for output or status to go, so the runner must give up
        // before asking for elevation. The line below looks in the working directory, where a
        // fallback would have left its folder.
        EXPECT_TRUE(fake.calls().empty());
        EXPECT_TRUE(adminFolders(QDir::currentPath()).isEmpty());
    }
}

TEST_F(BoostRunnerElevated, ParallelCallsUseTheirOwnFolders) {
    QStringList folders;
    // Answers OK without writing a status file, so both runs end as errors. That does not matter
    // here: the handler only notes which folder each launch was given.
    fake.onScript(QStringLiteral("Start-Process"), [&folders](const auto& call) {
        folders << QFileInfo(commandPathOf(call.script())).absolutePath();
        return testing::output("OK");
    });
    // Both runs are created before either is awaited, so their files may exist at the same time.
    // With a shared folder one run could read the other's status or remove the script the other
    // still needs.
    auto first = BS::runPowerShell(QStringLiteral("a"), BS::_elevatedOptions());
    auto second = BS::runPowerShell(QStringLiteral("b"), BS::_elevatedOptions());
    await(std::move(first));
    await(std::move(second));
    ASSERT_EQ(folders.size(), 2);
    EXPECT_NE(folders[0], folders[1]);
}

// ---------------------------------------------------------------- the result value

class BoostRunnerResult : public ElevatedFixture {};

// Covers the two ends of a direct run. A success has its line end trimmed; a failure keeps output,
// message and exit code in separate fields, so a caller does not have to search the output for an
// error.
TEST_F(BoostRunnerResult, ADirectRunsStatusFollowsItsEnd) {
    fake.onScript(QStringLiteral("fine"), "sortie\r\n");
    const BS::PsResult ok = await(BS::runPowerShell(QStringLiteral("fine")));
    EXPECT_EQ(ok.status, BS::PsStatus::Ok);
    EXPECT_EQ(ok.output, QStringLiteral("sortie"));

    ProcessResult failed;
    failed.exitCode = 1;
    failed.standardOutput = "partiel";
    // The message is the first line that is not blank: the empty line before it is skipped, and
    // the "At line:1" position after it is left out as of no use to the user.
    failed.standardError = "\r\nGet-Thing : introuvable\r\nAt line:1 char:1\r\n";
    fake.on([](const auto& c) { return c.script().contains(QLatin1String("broken")); },
            [failed](const auto&) { return failed; });
    const BS::PsResult error = await(BS::runPowerShell(QStringLiteral("broken")));
    EXPECT_EQ(error.status, BS::PsStatus::Error);
    EXPECT_EQ(error.error, QStringLiteral("Get-Thing : introuvable"));
    EXPECT_EQ(error.output, QStringLiteral("partiel"));
    EXPECT_EQ(error.exitCode, 1);
}

TEST_F(BoostRunnerResult, NothingRaisesWhenPowerShellCannotStartOrAnswer) {
    fake.failToStart(QStringLiteral("powershell"));
    const BS::PsResult missing = await(BS::runPowerShell(QStringLiteral("x")));
    EXPECT_EQ(missing.status, BS::PsStatus::NotStarted);
    // The bare cause only. ProcessStartError puts "Impossible de lancer PowerShell : " in front of
    // it, so a full sentence stored here would be doubled when the error is raised again.
    EXPECT_EQ(missing.error, QStringLiteral("le programme est introuvable."));
    BS::PsOptions elevated = BS::_elevatedOptions();
    // The elevated form reports the failed start with the same status as the direct one, although
    // it fails later, once its folder has been made; the next line checks that this folder is
    // gone.
    EXPECT_EQ(await(BS::runPowerShell(QStringLiteral("x"), elevated)).status, BS::PsStatus::NotStarted);
    EXPECT_TRUE(adminFolders(home.temp()).isEmpty());
}

// The fake does not answer until the limit has passed, so the test takes about 30 ms. The outcome
// has its own status, which keeps a run that was cut short apart from one that failed by itself.
TEST_F(BoostRunnerResult, ATimeLimitEndsTheRunAsTimedOut) {
    fake.hangUntilTimeout([](const auto&) { return true; });
    BS::PsOptions options;
    options.timeLimit = std::chrono::milliseconds(30);
    const BS::PsResult r = await(BS::runPowerShell(QStringLiteral("Start-Sleep 3600"), options));
    EXPECT_EQ(r.status, BS::PsStatus::TimedOut);
    EXPECT_EQ(fake.calls().back().options.timeoutMs, 30);
}

// In this form the script travels as readable text in the last argument, not as Base64. The four
// arguments before "-Command", the prefix and the completion wrap are the same as in the encoded
// form.
TEST_F(BoostRunnerResult, TheCommandFormHasTheSameArgumentsAndPrefix) {
    BS::PsOptions options;
    options.form = BS::PsForm::Command;
    await(BS::runPowerShell(QStringLiteral("Get-Date"), options));
    ASSERT_EQ(fake.calls().size(), 1u);
    EXPECT_EQ(fake.calls()[0].program, QStringLiteral("powershell"));
    // The record is random for each run, so it is taken from the recorded call before the expected
    // argument can be built around it.
    const QString record = fake.calls()[0].record();
    EXPECT_EQ(
        fake.calls()[0].arguments,
        (QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                     QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"), QStringLiteral("-Command"),
                     kPrefixDirect + BS::_withCompletionRecord(QStringLiteral("Get-Date"), record)}));
    // The wrap holds no double quote: the "-Command" form's one rule still holds.
    EXPECT_FALSE(fake.calls()[0].arguments.last().contains(QLatin1Char('"')));
}

// ---------------------------------------------------------------- the completion record

TEST(BoostRunnerRecord, TheWrapAndItsRecordComeApart) {
    // A fixed prefix and 32 lower-case hex digits. Since each run draws its own, a script that
    // prints an old record, or the prefix alone, cannot pass for a finished run.
    const QString record = BS::_newCompletionRecord();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^VANTREL-RAN:[0-9a-f]{32}$")).match(record).hasMatch())
        << record.toStdString();
    EXPECT_NE(record, BS::_newCompletionRecord()) << "each run has its own";
    const QString script = QStringLiteral("'a'\nexit 3");
    const QString full =
        BS::_buildPsScript(BS::_withCompletionRecord(script, record), QStringLiteral("SilentlyContinue"));
    // The script stands on lines of its own, so a comment on its last line cannot swallow the
    // closing brace. The catch block sends the message to standard error and exits with 1. The
    // record is printed in the finally block, which is why it also appears after "exit 3" or an
    // error.
    EXPECT_EQ(full, kPrefixDirect +
                        QStringLiteral("try {\n'a'\nexit 3\n} catch { [Console]::Error.WriteLine("
                                       "$_.Exception.Message); exit 1 } finally { '") +
                        record + QStringLiteral("' }"));
    // Splitting gives back the prefix and the bare script as if no wrap had been added. A script
    // without the wrap gives none, and so does a wrapped one under the "Stop" prefix: only the
    // exact form of a direct run is recognised.
    const std::optional<BS::RecordedScript> split = BS::_splitCompletionRecord(full);
    ASSERT_TRUE(split.has_value());
    EXPECT_EQ(split->script, kPrefixDirect + script);
    EXPECT_EQ(split->record, record);
    EXPECT_FALSE(BS::_splitCompletionRecord(kPrefixDirect + script).has_value());
    EXPECT_FALSE(
        BS::_splitCompletionRecord(kPrefixStop + BS::_withCompletionRecord(script, record)).has_value());
}

// What the process printed, with "<R>" standing for the run's own record, and how it ended.
struct RecordCase {
    const char* name;
    QByteArray printed;
    int exitCode;
    BS::PsStatus status;
    QString output;
    bool completed;
    // Left empty, it means the test does not check the message, not that the message must be
    // empty; "failedWithoutRecord" relies on this.
    QString error = {};
};
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}
class BoostRunnerRecordCases : public ::testing::TestWithParam<RecordCase> {
protected:
    FakeProcessLauncher fake;
};

// onRaw returns the bytes as they are. Answers given through onScript lead to successful runs
// without naming a record, so there the fake supplies it; here each case must say itself whether
// and where the record is printed.
TEST_P(BoostRunnerRecordCases, OnlyARunThatPrintedItsRecordLastRanTheScript) {
    const RecordCase& c = GetParam();
    fake.onRaw([](const auto&) { return true; },
               [c](const FakeProcessLauncher::Call& call) {
                   return testing::output(QByteArray(c.printed).replace("<R>", call.record().toLatin1()),
                                          c.exitCode);
               });
    const BS::PsResult r = await(BS::runPowerShell(QStringLiteral("Get-Thing")));
    EXPECT_EQ(r.status, c.status);
    // The placeholder is replaced on the expected side too, because a record that is not on the
    // last line stays in the output like any other text ("recordNotLast").
    EXPECT_EQ(r.output, QString(c.output).replace(QStringLiteral("<R>"), fake.calls().back().record()));
    EXPECT_EQ(r.completed, c.completed);
    if (!c.error.isEmpty()) {
        EXPECT_EQ(r.error, c.error);
    }
}

// The message for exit code 0 without a record. Buffered runs, streamed runs, readings and the
// elevation launcher are all expected to use this one sentence.
const QString kRanNothing = QStringLiteral("PowerShell s'est terminé sans exécuter le script.");

// The last line that is not blank must be exactly this run's record. For "un", "deux" and the
// record, that line is cut off and "un\r\ndeux" is the output. A record inside a longer line,
// followed by other text, or from another run does not count, and exit code 0 then becomes an
// error. With exit code 3 and the record present, `completed` is true although the status is
// Error: the script ran and failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoostRunnerRecordCases,
    ::testing::Values(
        RecordCase{"printedAndRecorded", "un\r\ndeux\r\n<R>\r\n", 0, BS::PsStatus::Ok,
                   QStringLiteral("un\r\ndeux"), true},
        RecordCase{"onlyTheRecord", "\xEF\xBB\xBF<R>\r\n", 0, BS::PsStatus::Ok, QString(), true},
        RecordCase{"blankLinesAfter", "OK\n<R>\n\n  \n", 0, BS::PsStatus::Ok, QStringLiteral("OK"), true},
        // Wine's stand-in powershell.exe, or one a security product blocks.
        RecordCase{"ranNothing", "", 0, BS::PsStatus::Error, QString(), false, kRanNothing},
        RecordCase{"printedWithoutRecord", "OK\r\n", 0, BS::PsStatus::Error, QStringLiteral("OK"), false,
                   kRanNothing},
        RecordCase{"recordNotLast", "<R>\r\nOK\r\n", 0, BS::PsStatus::Error, QStringLiteral("<R>\r\nOK"),
                   false, kRanNothing},
        RecordCase{"recordInsideALine", "OK <R>\r\n", 0, BS::PsStatus::Error, QStringLiteral("OK <R>"), false,
                   kRanNothing},
        RecordCase{"anotherRunsRecord", "VANTREL-RAN:00000000000000000000000000000000\r\n", 0,
                   BS::PsStatus::Error, QStringLiteral("VANTREL-RAN:00000000000000000000000000000000"), false,
                   kRanNothing},
        // "exit 3" inside the wrap still prints the record: the script ran, and failed.
        RecordCase{"exitedWithACode", "partiel\r\n<R>\r\n", 3, BS::PsStatus::Error, QStringLiteral("partiel"),
                   true, QStringLiteral("PowerShell a terminé avec le code 3.")},
        RecordCase{"failedWithoutRecord", "", 1, BS::PsStatus::Error, QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- streamed runs

// How a streamed run's process ended: its lines, whether it printed its record after them, its exit code.
struct StreamCase {
    const char* name;
    QByteArray printed;
    // Kept apart from `printed` because the fake child adds the record itself when it ends, after
    // whatever the case has printed.
    bool recorded;
    int exitCode;
    BS::PsStatus status;
};
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}
class BoostRunnerStream : public ::testing::TestWithParam<StreamCase> {
protected:
    testing::FakeChildStarter starter;
};

// A streamed run hands over lines before its end is known, so the record has to be held back while
// reading and the verdict comes only with the exit. The same two lines are therefore expected in
// each case, failed ones included.
TEST_P(BoostRunnerStream, TheRecordNeverReachesTheCallerAndTheExitDecides) {
    const StreamCase& c = GetParam();
    starter.behaviour = [c](testing::FakeChild& child) {
        // Set before end(), since it decides whether the record is printed when the child
        // finishes.
        child.ranScript = c.recorded;
        child.say(c.printed);
        child.end(c.exitCode);
    };
    QStringList lines;
    BS::PsOptions options;
    options.onLine = [&lines](const QString& line) {
        lines << line;
        return true;
    };
    const BS::PsResult r = await(BS::runPowerShell(QStringLiteral("'un'; 'deux'"), options));
    EXPECT_EQ(r.status, c.status);
    // Line ends are stripped, and in "lastLineWithoutEnd" the unfinished "deux" must arrive as a
    // line of its own, neither lost nor joined to the record that follows it.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("un"), QStringLiteral("deux")}));
    EXPECT_EQ(r.exitCode, c.exitCode);
    // A negative exit code marks a crash. Such a run is not complete even when its record was
    // printed, whereas exit code 3 with the record is complete and still an error.
    EXPECT_EQ(r.completed, c.recorded && c.exitCode >= 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, BoostRunnerStream,
    ::testing::Values(StreamCase{"recordedAndZero", "un\r\ndeux\r\n", true, 0, BS::PsStatus::Ok},
                      StreamCase{"lastLineWithoutEnd", "un\r\ndeux", true, 0, BS::PsStatus::Ok},
                      StreamCase{"noRecord", "un\r\ndeux\r\n", false, 0, BS::PsStatus::Error},
                      StreamCase{"failedExit", "un\r\ndeux\r\n", true, 3, BS::PsStatus::Error},
                      StreamCase{"crashed", "un\r\ndeux\r\n", true, -1, BS::PsStatus::Error}),
    [](const auto& info) { return std::string(info.param.name); });

// The callback must not be called at all, not even with an empty line: a caller that counts lines
// or parses them would otherwise take an empty stream for an answer. The error is the same as for
// a buffered run.
TEST(BoostRunnerStreamNothing, APowerShellThatRunsNothingIsNoStream) {
    testing::FakeChildStarter starter;
    starter.powerShellRunsNothing = true;
    int lines = 0;
    BS::PsOptions options;
    options.onLine = [&lines](const QString&) {
        ++lines;
        return true;
    };
    const BS::PsResult r = await(BS::runPowerShell(QStringLiteral("'un'"), options));
    EXPECT_EQ(r.status, BS::PsStatus::Error);
    EXPECT_EQ(r.error, QStringLiteral("PowerShell s'est terminé sans exécuter le script."));
    EXPECT_EQ(lines, 0);
}

// A parser is never handed the empty text of a PowerShell that ran nothing: every entry raises or
// answers none.
TEST_F(BoostRunnerDirect, ATextEntryRaisesForARunWithoutItsRecord) {
    fake.setPowerShellRunsNothing(true);
    EXPECT_THROW(await(BS::_runPsChecked(QStringLiteral("Get-Thing"))), BS::PsRunError);
    EXPECT_THROW(await(BS::_readPs(QStringLiteral("Get-Thing"))), BS::ReadingUnavailable);
    EXPECT_EQ(await(BS::_runPsReading(QStringLiteral("Get-Thing"))), std::nullopt);
    // That the reading throws is already asserted above, so this block only looks at the wording
    // and the retry advice of the exception.
    try {
        await(BS::_readPs(QStringLiteral("Get-Thing")));
    } catch (const BS::ReadingUnavailable& e) {
        // Said as it is, and not to be retried: that PowerShell runs nothing on every try.
        EXPECT_EQ(e.why(), kRanNothing);
        EXPECT_FALSE(e.retryHelps());
    }
}

// The elevation launcher is a direct run too: an "OK" without its record started nothing elevated.
TEST_F(BoostRunnerResult, ALauncherThatPrintedOkWithoutItsRecordIsNotAnElevatedRun) {
    // onRaw is needed here because the missing record is the point: the launcher prints its usual
    // "OK" and exits with 0, and the run must still fail.
    fake.onRaw([](const auto&) { return true; }, [](const auto&) { return testing::output("OK\r\n"); });
    const BS::PsResult r = await(BS::runPowerShell(QStringLiteral("Set-Thing"), BS::_elevatedOptions()));
    EXPECT_EQ(r.status, BS::PsStatus::Error);
    EXPECT_EQ(r.error, kRanNothing);
    EXPECT_FALSE(r.completed);
    // A second run, through the text form. It gives the same sentence behind "ERROR:", and the
    // folders of both runs must be gone by the next line.
    EXPECT_EQ(elevatedText(QStringLiteral("Set-Thing")), QStringLiteral("ERROR:") + kRanNothing);
    EXPECT_TRUE(adminFolders(home.temp()).isEmpty());
}

struct StatusCase {
    const char* name;
    QByteArray launcher;
    std::optional<QByteArray> stdoutFile;
    std::optional<QByteArray> statusFile;
    BS::PsStatus status;
    QString error;
    // The status file's text without mark and line end, or empty when no status file was written.
    // `error` is the same failure with its "ERROR:" marker removed, ready to be shown.
    QString verdict;
};
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}
class BoostRunnerElevatedStatus : public ElevatedFixture, public ::testing::WithParamInterface<StatusCase> {};

// Looks at the fields that the text form in elevatedText folds together: status, message and
// verdict are compared one by one. The scenario's `expected` field plays no part here and is left
// empty.
TEST_P(BoostRunnerElevatedStatus, TheVerdictDecidesAndStaysApartFromTheOutput) {
    const StatusCase& c = GetParam();
    answerElevation({c.name, c.launcher, c.stdoutFile, c.statusFile, QString()});
    const BS::PsResult r = await(BS::runPowerShell(QStringLiteral("Set-Thing"), BS::_elevatedOptions()));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.verdict, c.verdict);
}

// In "ok" the script itself printed a line starting with "ERROR:", yet the run succeeds because
// its verdict is OK. "thrown" gives the verdict "ERROR:boom" and the message "boom". A launcher
// line starting with "DECLINED:" has a status of its own, so a prompt the user refused can be told
// from a start that failed.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoostRunnerElevatedStatus,
    ::testing::Values(StatusCase{"ok", "OK", kBom + "ERROR:printed by the script\r\n", kBom + "OK",
                                 BS::PsStatus::Ok, QString(), QStringLiteral("OK")},
                      StatusCase{"thrown", "OK", QByteArray("record"), QByteArray("ERROR:boom"),
                                 BS::PsStatus::Error, QStringLiteral("boom"), QStringLiteral("ERROR:boom")},
                      StatusCase{"noStatus", "OK", QByteArray("moitié"), std::nullopt, BS::PsStatus::Error,
                                 QStringLiteral("Commande admin terminée sans statut."), QString()},
                      StatusCase{"declined", "DECLINED:L’opération a été annulée par l’utilisateur.\r\n",
                                 std::nullopt, std::nullopt, BS::PsStatus::Declined,
                                 QStringLiteral("L’opération a été annulée par l’utilisateur."), QString()},
                      StatusCase{"launcherFailed", "ERROR:Fichier introuvable.\r\n", std::nullopt,
                                 std::nullopt, BS::PsStatus::Error, QStringLiteral("Fichier introuvable."),
                                 QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoostRunnerDecode, AByteOrderMarkGoesAndBadLinesDoNotSpoilTheOthers) {
    EXPECT_EQ(BS::_decodePsOutput(QVariant(QByteArray("\xEF\xBB\xBFOK"))), QStringLiteral("OK"));
    // The first line holds a valid two-byte "é", the second a lone E9 as an ANSI code page would
    // write it. Only that byte is replaced; falling back to another encoding for the whole text
    // would have garbled the first line. The line ends stay, since decoding does not trim.
    EXPECT_EQ(BS::_decodePsOutput(QVariant(QByteArray("Réseau\r\nr\xE9seau\r\n"))),
              QStringLiteral("Réseau\r\nr\uFFFDseau\r\n"));
}

// ---------------------------------------------------------------- the error stream

#define VANTREL_OBJS R"(<Objs Version="1.1.0.1" xmlns="http://schemas.microsoft.com/powershell/2004/04">)"
// Windows PowerShell 5.1's first-use progress record, which comes before anything else.
#define VANTREL_PROGRESS                                                                                  \
    R"(<Obj S="progress" RefId="0"><TN RefId="0"><T>System.Management.Automation.PSCustomObject</T>)"     \
    R"(<T>System.Object</T></TN><MS><I64 N="SourceId">1</I64><PR N="Record"><AV>Preparing modules for )"  \
    R"(first use.</AV><AI>0</AI><Nil /><PI>-1</PI><PC>-1</PC><T>Completed</T><SR>-1</SR><SD> </SD></PR>)" \
    R"(</MS></Obj>)"

// What PowerShell wrote on standard error, and the message the user reads.
struct ErrorStreamCase {
    // Raw text of the error stream on one side, the sentence shown to the user on the other. An
    // empty message means that no error was reported, while unreadable markup has its own fixed
    // sentence.
    const char* name;
    QString standardError;
    QString message;
};
void PrintTo(const ErrorStreamCase& c, std::ostream* os) {
    *os << c.name;
}
class BoostRunnerErrorStream : public ::testing::TestWithParam<ErrorStreamCase> {};
TEST_P(BoostRunnerErrorStream, GivesWindowsOwnMessageAndNeverMarkup) {
    const QString message = BS::_psErrorMessage(GetParam().standardError);
    EXPECT_EQ(message, GetParam().message);
    // Signs of markup left behind: the stream's header, its tags, the "_x000D_" style escapes and
    // the escape character of colour codes. "_x00" is used and not "_x" because "multiRecord"
    // rightly ends with a literal "_x1" in a path.
    for (const char* markup : {"#<", "<Objs", "_x00", "\x1B", "<S "})
        EXPECT_FALSE(message.contains(QLatin1String(markup))) << markup;
}
// "windowsPowerShell" joins the error strings, drops the "Get-Item : " label and stops at the "At
// line:2" position. PowerShell 7 puts its message after the last "|" lines instead, so
// "powerShell7Wrapped" joins "Access to the path 'C:\x'" and "is denied." into one sentence.
// Escapes must be decoded in one pass: "_x005F_x1" becomes "_x1" and is not looked at again, and
// "_xD83C__xDFAE_" joins as a surrogate pair. A truncated document gives the fixed sentence, never
// the half message it holds.
INSTANTIATE_TEST_SUITE_P(
    Samples, BoostRunnerErrorStream,
    ::testing::Values(
        ErrorStreamCase{"empty", QString(), QString()},
        // A plain stream (a "-Command" run, a script's own [Console]::Error line) stays as it is.
        ErrorStreamCase{"plain", QStringLiteral("\r\nGet-Thing : introuvable\r\nAt line:1 char:1\r\n"),
                        QStringLiteral("Get-Thing : introuvable")},
        ErrorStreamCase{
            "windowsPowerShell",
            QStringLiteral(
                "#< CLIXML\r\n" VANTREL_OBJS VANTREL_PROGRESS
                R"(<S S="Error">Get-Item : Cannot find path 'HKEY_CURRENT_USER\nope' because it )"
                R"(does not exist._x000D__x000A_</S><S S="Error">At line:2 char:1_x000D__x000A_</S>)"
                R"(<S S="Error">+ Get-Item HKCU:\nope -ErrorAction Stop_x000D__x000A_</S>)"
                R"(<S S="Error">+ ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~_x000D__x000A_</S>)"
                R"(<S S="Error">    + CategoryInfo          : ObjectNotFound: )"
                R"((HKEY_CURRENT_USER\nope:String) [Get-Item], ItemNotFoundException_x000D__x000A_)"
                R"(</S><S S="Error">    + FullyQualifiedErrorId : PathNotFound,)"
                R"(Microsoft.PowerShell.Commands.GetItemCommand_x000D__x000A_</S>)"
                R"(<S S="Error"> _x000D__x000A_</S></Objs>)"),
            QStringLiteral("Cannot find path 'HKEY_CURRENT_USER\\nope' because it does not exist.")},
        // PowerShell 7 as measured ("Get-Item HKCU:\nope -ErrorAction Stop"), colour codes and all.
        ErrorStreamCase{
            "powerShell7",
            QStringLiteral(
                "#< CLIXML\n" VANTREL_OBJS
                R"(<S S="Error">_x001B_[31;1mGet-Item: _x001B_[0m_x000A_</S><S S="Error">_x001B_[31;1m)"
                R"(_x001B_[36;1mLine |_x001B_[0m_x000A_</S><S S="Error">_x001B_[31;1m_x001B_[36;1m)"
                R"(_x001B_[36;1m   2 | _x001B_[0m _x001B_[36;1mGet-Item HKCU:\nope -ErrorAction )"
                R"(Stop_x001B_[0m_x000A_</S><S S="Error">_x001B_[31;1m_x001B_[36;1m_x001B_[36;1m)"
                R"(_x001B_[0m_x001B_[36;1m_x001B_[0m_x001B_[36;1m     | _x001B_[31;1m )"
                R"(~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~_x001B_[0m_x000A_</S><S S="Error">_x001B_[31;1m)"
                R"(_x001B_[36;1m_x001B_[36;1m_x001B_[0m_x001B_[36;1m_x001B_[0m_x001B_[36;1m_x001B_[31;1m)"
                R"(_x001B_[31;1m_x001B_[36;1m     | _x001B_[31;1mCannot find drive. A drive with the )"
                R"(name 'HKCU' does not exist._x001B_[0m_x000A_</S></Objs>)"),
            QStringLiteral("Cannot find drive. A drive with the name 'HKCU' does not exist.")},
        // A message the view wrapped over two "| " lines reads as one sentence.
        ErrorStreamCase{
            "powerShell7Wrapped",
            QStringLiteral("#< CLIXML\n" VANTREL_OBJS
                           R"(<S S="Error">Set-Content: _x000A_</S><S S="Error">Line |_x000A_</S>)"
                           R"(<S S="Error">   3 |  Set-Content x y_x000A_</S>)"
                           R"(<S S="Error">     |  ~~~~~~~~~~~~~~~_x000A_</S>)"
                           R"(<S S="Error">     | Access to the path 'C:\x' _x000A_</S>)"
                           R"(<S S="Error">     | is denied._x000A_</S></Objs>)"),
            QStringLiteral("Access to the path 'C:\\x' is denied.")},
        // Two records: the first one is the run's error. Entities, "_x005F_" (a literal "_x") and a
        // character outside the Basic Multilingual Plane decode; warnings and verbose lines are left out.
        ErrorStreamCase{
            "multiRecord",
            QStringLiteral(
                "#< CLIXML\r\n" VANTREL_OBJS R"(<S S="warning">prudence</S><S S="verbose">détail</S>)"
                R"(<S S="Error">Remove-Item : Accès refusé au chemin « C:\a&amp;b &lt;c&gt;\_x005F_x1 )"
                R"(_xD83C__xDFAE_ ».&#x9;_x000D__x000A_</S><S S="Error">At C:\s.ps1:4 char:1_x000D__x000A_</S>)"
                R"(<S S="Error">+ Remove-Item x_x000D__x000A_</S>)"
                R"(<S S="Error">Stop-Service : second_x000D__x000A_</S>)"
                R"(<S S="Error">At line:5 char:1_x000D__x000A_</S></Objs>)"),
            QStringLiteral("Accès refusé au chemin « C:\\a&b <c>\\_x1 \U0001F3AE ».")},
        ErrorStreamCase{
            "powerShell7OneLine",
            QStringLiteral("#< CLIXML\n" VANTREL_OBJS
                           R"(<S S="Error">Write-Error: la sauvegarde a échoué_x000A_</S></Objs>)"),
            QStringLiteral("la sauvegarde a échoué")},
        // Progress and the other streams only: nothing was said about an error.
        ErrorStreamCase{"progressOnly",
                        QStringLiteral("#< CLIXML\r\n" VANTREL_OBJS VANTREL_PROGRESS
                                       R"(<S S="warning">prudence</S></Objs>)"),
                        QString()},
        // What the runner's wrap writes to [Console]::Error comes as it is, before the document or
        // inside it between the records of the other streams.
        ErrorStreamCase{
            "consoleLineFirst",
            QStringLiteral("Accès refusé.\r\n#< CLIXML\r\n" VANTREL_OBJS VANTREL_PROGRESS "</Objs>"),
            QStringLiteral("Accès refusé.")},
        ErrorStreamCase{
            "consoleLineInside",
            QStringLiteral("#< CLIXML\r\n" VANTREL_OBJS VANTREL_PROGRESS "Accès refusé.\r\n</Objs>"),
            QStringLiteral("Accès refusé.")},
        // Markup that cannot be read is said to be unreadable, never shown.
        ErrorStreamCase{"truncated",
                        QStringLiteral("#< CLIXML\r\n" VANTREL_OBJS R"(<S S="Error">Get-Item : Cannot fi)"),
                        BS::kUnreadableErrorMessage},
        ErrorStreamCase{"notXml", QStringLiteral("#< CLIXML\r\n<Objs <S S=Error>x</S>"),
                        BS::kUnreadableErrorMessage},
        ErrorStreamCase{"markOnly", QStringLiteral("#< CLIXML\r\n"), BS::kUnreadableErrorMessage},
        ErrorStreamCase{"documentWithoutMark", QStringLiteral(VANTREL_OBJS R"(<S S="Error">x</S></Objs>)"),
                        BS::kUnreadableErrorMessage}),
    [](const auto& info) { return std::string(info.param.name); });

// The runner's error, whatever filled it, never starts with markup in front of the user: the reading's
// "la lecture a échoué : …" and the "ERROR:" text say it was unreadable instead.
TEST(BoostRunnerErrorStream, MarkupNeverReachesTheUsersText) {
    // Filled by hand and not through a run, because a run would already have translated the
    // markup. It shows that the conversion to user text checks the error once more: in the
    // reading's reason, in errorText() and in PsRunError.
    BS::PsResult failed;
    failed.status = BS::PsStatus::Error;
    failed.completed = true;
    failed.error = QStringLiteral("#< CLIXML");
    EXPECT_EQ(BS::_unreadReason(failed),
              QStringLiteral("la lecture a échoué : ") + BS::kUnreadableErrorMessage);
    EXPECT_EQ(failed.errorText(), QStringLiteral("ERROR:") + BS::kUnreadableErrorMessage);
    EXPECT_EQ(BS::PsRunError(failed).reason(), BS::kUnreadableErrorMessage);
    // Plain text goes through unchanged, even with "ERROR:" in front; only markup is replaced.
    EXPECT_EQ(BS::_shownErrorText(QStringLiteral("ERROR: Access is denied.")),
              QStringLiteral("ERROR: Access is denied."));
}

// Follows one serialised error through the whole path: standard error of a failed process, the
// decoded message, then the reading's exception. The "Get-Item : " label and the position line are
// gone, and the reading puts its own French opening in front of Windows' words.
TEST_F(BoostRunnerResult, ADirectRunsClixmlErrorReadsAsWindowsMessage) {
    ProcessResult failed;
    failed.exitCode = 1;
    failed.standardError = QByteArray(
        "#< CLIXML\r\n" VANTREL_OBJS
        R"(<S S="Error">Get-Item : Accès refusé._x000D__x000A_</S><S S="Error">At line:1 char:1_x000D__x000A_</S></Objs>)");
    fake.on([](const auto&) { return true; }, [failed](const auto&) { return failed; });
    try {
        (void)await(BS::_readPs(QStringLiteral("Get-Item x")));
        ADD_FAILURE() << "a failed reading has no value";
    } catch (const BS::ReadingUnavailable& e) {
        EXPECT_EQ(e.why(), QStringLiteral("la lecture a échoué : Accès refusé."));
    }
}

#undef VANTREL_OBJS
#undef VANTREL_PROGRESS

}  // namespace
}  // namespace vantrel
