/*
 * Checks how a launcher entry is started and what is reported when it is not. A windowed program
 * starts detached in its own folder; console programs, shortcuts and failed detached starts go to
 * the link opener. If the opener refuses, a command is the last way: xdg-open off Windows, `cmd /c
 * start` on it, and the latter just for paths cmd reads literally. Process launcher and opener are
 * both fakes, so the tests tell which way was taken from what each one recorded. The Windows
 * override outlives a test unless TearDown clears it.
 */
#include "app/services/launcher_service.h"
#include "app/platform/link_opener.h"
#include "app/platform/windows_facilities.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::await;
using testing::FakeProcessLauncher;

// ---------------------------------------------------------------- console test on the PE header

void putLe(QByteArray& bytes, qsizetype at, quint32 value, int size) {
    // Grows the buffer with zeros when the field lies past its end, which lets `peImage` write
    // fields at any distance without sizing the array first.
    if (bytes.size() < at + size) bytes.resize(at + size, '\0');
    // Writes the low byte first: 0x00004550 becomes 50 45 00 00, the bytes of "PE\0\0". `size`
    // must not exceed 4, since shifting a 32-bit value further is undefined.
    for (int i = 0; i < size; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

// A minimal image: "MZ", e_lfanew at 60, "PE\0\0" there, the Subsystem field 92 bytes further.
QByteArray peImage(quint16 subsystem, quint32 peOffset = 0x80) {
    QByteArray bytes(64, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // Bytes 60 to 63 are the last four of the 64-byte DOS header, so a PE header can start at 64
    // at the earliest without overlapping it.
    putLe(bytes, 60, peOffset, 4);
    putLe(bytes, peOffset, 0x00004550, 4);  // "PE\0\0"
    // The 92 bytes are the 4-byte signature, the 20-byte file header and 68 bytes of optional
    // header. With the default offset the field sits at 128 + 92 = 220 and the file ends right
    // after it, at 222 bytes.
    putLe(bytes, peOffset + 92, subsystem, 2);
    return bytes;
}

struct PeCase {
    const char* name;
    QByteArray bytes;
    bool console;
};

// Works on its own copy of the array. Unlike `putLe` it does not grow it, so `at` must lie inside.
QByteArray withByte(QByteArray bytes, qsizetype at, char value) {
    bytes[at] = value;
    return bytes;
}

class LauncherPeTest : public ::testing::TestWithParam<PeCase> {
protected:
    testing::TempHome home;
};

TEST_P(LauncherPeTest, ConsoleOnlyForTheCharacterSubsystem) {
    const QString path = home.file(QStringLiteral("Jeux/prog.exe"), GetParam().bytes);
    EXPECT_EQ(LauncherService::_isConsoleSubsystemExe(path), GetParam().console);
}

// Subsystem 3 is the console one; 2 is windowed and 1 native. The cut files end at a boundary:
// 0x80 bytes stop just before the signature, and 0x80 + 93 = 221 bytes keep the field's low byte
// but lose its high one. 0x0103 has 3 as its low byte, so a reader that looks at one byte alone
// would wrongly call it console.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, LauncherPeTest,
    ::testing::Values(PeCase{"console", peImage(3), true}, PeCase{"windowed", peImage(2), false},
                      PeCase{"nativeSubsystem", peImage(1), false},
                      PeCase{"peRightAfterDosHeader", peImage(3, 64), true},
                      PeCase{"notMz", withByte(peImage(3), 0, 'N'), false},
                      PeCase{"mzShorterThanHeader", QByteArray("MZ\x90\x00", 4), false},
                      PeCase{"empty", QByteArray(), false},
                      PeCase{"lfanewBeyondFile", peImage(3).left(0x80), false},
                      PeCase{"lfanewHuge",
                             [] {
                                 QByteArray b = peImage(3);
                                 // Near the top of the 32-bit range, adding 92 would wrap:
                                 // 0xFFFFFFF0 + 0x5C gives 0x4C, or 76, which lies inside the
                                 // file. The bounds check has to hold for such an offset too.
                                 putLe(b, 60, 0xFFFFFFF0u, 4);
                                 return b;
                             }(),
                             false},
                      PeCase{"wrongSignature", withByte(peImage(3), 0x81, 'X'), false},
                      // The two bytes after "PE" are not looked at.
                      PeCase{"signatureTailIgnored", withByte(peImage(3), 0x82, 'Z'), true},
                      PeCase{"cutBeforeSubsystem", peImage(3).left(0x80 + 93), false},
                      PeCase{"subsystemHighByte", peImage(0x0103), false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be read counts as not console instead of raising an error.
TEST(LauncherPe, MissingFileIsNotConsole) {
    EXPECT_FALSE(LauncherService::_isConsoleSubsystemExe(QStringLiteral("/nonexistent/vantrel/prog.exe")));
}

// ---------------------------------------------------------------- launching

class FakeLinkOpener final : public LinkOpener {
public:
    // Takes the place of the installed opener for the object's lifetime; the destructor leaves
    // none installed.
    FakeLinkOpener() { LinkOpener::install(this); }
    ~FakeLinkOpener() override { LinkOpener::install(nullptr); }
    bool canOpen(const QUrl& url) override {
        // Recorded before the answer is given, so an empty `asked` shows that the opener was not
        // consulted, even in tests where it would refuse.
        asked << url;
        return canOpenAnswer;
    }
    bool open(const QUrl& url) override {
        opened << url;
        return openAnswer;
    }
    // The two answers are separate because the opener can refuse in two places: when asked whether
    // it can open the URL, and when the opening itself fails.
    bool canOpenAnswer = true;
    bool openAnswer = true;
    QList<QUrl> asked;
    QList<QUrl> opened;
};

class LauncherLaunchTest : public ::testing::Test {
protected:
    // The override is cleared here for all the derived fixtures as well, so their tests set it
    // without cleaning up.
    void TearDown() override { platform::overrideWindowsFacilitiesForTests(std::nullopt); }

    AppItem entry(const QString& path) {
        AppItem item;
        item.name = QStringLiteral("Jeu");
        item.executablePath = path;
        return item;
    }
    bool launch(const QString& path) { return await(LauncherService().launchApp(entry(path))); }

    testing::TempHome home;
    FakeProcessLauncher fake;
    FakeLinkOpener opener;
};

// A missing file, a blank path and a folder are all turned down before either the process launcher
// or the opener is reached.
TEST_F(LauncherLaunchTest, MissingFileStartsNothing) {
    EXPECT_FALSE(launch(home.root() + QStringLiteral("/Jeux/supprimé.exe")));
    EXPECT_FALSE(launch(QStringLiteral("   ")));
    EXPECT_FALSE(launch(home.root()));  // a folder is not a file
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_TRUE(opener.asked.isEmpty());
}

TEST_F(LauncherLaunchTest, WindowedProgramStartsDetachedInItsFolder) {
    const QString path = home.file(QStringLiteral("Mes Jeux/jeu.exe"), peImage(2));
    // The blanks and the line break around the path must be trimmed: the recorded program below
    // has to equal the bare path.
    EXPECT_TRUE(launch(QStringLiteral("  ") + path + QStringLiteral(" \n")));
    ASSERT_EQ(fake.calls().size(), 1u);
    const auto& call = fake.calls().front();
    EXPECT_TRUE(call.detached);
    EXPECT_EQ(call.program, path);
    EXPECT_TRUE(call.arguments.isEmpty());
    // The working directory is the program's own folder, not that of the launcher.
    EXPECT_EQ(call.options.workingDirectory, home.root() + QStringLiteral("/Mes Jeux"));
    EXPECT_TRUE(opener.asked.isEmpty());
}

// The upper-case .LNK shows that the suffix is matched whatever its case. The console program is
// told apart by its header, since it shares the .exe suffix with windowed ones.
TEST_F(LauncherLaunchTest, ConsoleProgramAndShortcutsGoToTheShell) {
    const QStringList files{home.file(QStringLiteral("Outils/outil.exe"), peImage(3)),
                            home.file(QStringLiteral("Bureau/Jeu.LNK"), "x"),
                            home.file(QStringLiteral("Bureau/Steam.url"), "[InternetShortcut]"),
                            home.file(QStringLiteral("Bureau/services.msc"), "x")};
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        // One opener serves all four files, so its record is emptied each round to keep the count
        // of one meaningful.
        opener.opened.clear();
        EXPECT_TRUE(launch(path));
        ASSERT_EQ(opener.opened.size(), 1);
        EXPECT_EQ(opener.opened.front(), QUrl::fromLocalFile(path));
    }
    EXPECT_TRUE(fake.calls().empty());
}

// The header says windowed, so the detached start is tried first. When it fails, the same path
// goes to the opener, and the launch still counts as a success.
TEST_F(LauncherLaunchTest, FailedDetachedStartFallsBackToTheShell) {
    const QString path = home.file(QStringLiteral("Jeux/jeu.exe"), peImage(2));
    fake.failToStart(path);
    EXPECT_TRUE(launch(path));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(path)});
}

TEST_F(LauncherLaunchTest, ShellRefusalGoesToTheDesktopOpenerCommand) {
    platform::overrideWindowsFacilitiesForTests(false);
    const QString path = home.file(QStringLiteral("Bureau/L’Aventure d'O'Brien.lnk"), "x");
    // Covers both refusals: `canOpen` says no, or it says yes and `open` then fails. Either must
    // lead to the command.
    for (const auto& [canOpen, open] : {std::pair{false, true}, std::pair{true, false}}) {
        fake.clearCalls();
        opener.canOpenAnswer = canOpen;
        opener.openAnswer = open;
        fake.onProgram(QStringLiteral("xdg-open"), "", 0);
        EXPECT_TRUE(launch(path));
        ASSERT_EQ(fake.calls().size(), 1u);
        EXPECT_EQ(fake.calls().front().program, QStringLiteral("xdg-open"));
        // The path is one list element and no shell parses it here, so its quotes must arrive
        // without any escaping.
        EXPECT_EQ(fake.calls().front().arguments, QStringList{path});
        EXPECT_EQ(fake.calls().front().options.workingDirectory, home.root() + QStringLiteral("/Bureau"));
    }
}

TEST_F(LauncherLaunchTest, OnWindowsTheFallbackIsCmdStart) {
    platform::overrideWindowsFacilitiesForTests(true);
    opener.canOpenAnswer = false;
    const QString path = home.file(QStringLiteral("Mes Jeux/Jeu (x86).lnk"), "x");
    fake.onProgram(QStringLiteral("cmd"), "", 0);
    EXPECT_TRUE(launch(path));
    ASSERT_EQ(fake.calls().size(), 1u);
    EXPECT_EQ(fake.calls().front().program, QStringLiteral("cmd"));
    // The empty argument is the window title. `start` takes a first quoted argument as the title,
    // so without it a path quoted for its blanks would be read as one and the file not opened. /D
    // sets the working folder.
    EXPECT_EQ(fake.calls().front().arguments,
              (QStringList{QStringLiteral("/c"), QStringLiteral("start"), QString(), QStringLiteral("/D"),
                           QDir::toNativeSeparators(home.root() + QStringLiteral("/Mes Jeux")),
                           QDir::toNativeSeparators(path)}));
}

// Both ways are closed here: the opener refuses and xdg-open does not start, so the result has to
// be false.
TEST_F(LauncherLaunchTest, FallbackThatCannotRunIsFalse) {
    platform::overrideWindowsFacilitiesForTests(false);
    opener.canOpenAnswer = false;
    fake.failToStart(QStringLiteral("xdg-open"));
    EXPECT_FALSE(launch(home.file(QStringLiteral("Bureau/Jeu.lnk"), "x")));
}

// Each way a launch fails carries its cause, for the line the library shows under the entry's name.
struct LaunchFailureCase {
    const char* name;
    bool windows;
    const char* file;  // under the temporary home; empty: a file that is not there
    const char* cause;
};

class LaunchFailures : public LauncherLaunchTest, public ::testing::WithParamInterface<LaunchFailureCase> {};

TEST_P(LaunchFailures, SayWhy) {
    platform::overrideWindowsFacilitiesForTests(GetParam().windows);
    opener.canOpenAnswer = false;
    fake.failToStart(QStringLiteral("xdg-open"));
    // An empty `file` selects a path that is never created; otherwise the file exists and the
    // failure comes from a later step.
    const QString path = *GetParam().file ? home.file(QString::fromUtf8(GetParam().file), "x")
                                          : home.root() + QStringLiteral("/Jeux/parti.exe");
    const LauncherService::LaunchOutcome outcome = await(LauncherService().launchAppWithCause(entry(path)));
    EXPECT_FALSE(outcome.launched);
    EXPECT_EQ(outcome.failure, QString::fromUtf8(GetParam().cause));
}

// In the last case cmd reads & as the start of another command, so no command is tried and the
// message names Windows instead of a tool.
INSTANTIATE_TEST_SUITE_P(
    Ways, LaunchFailures,
    ::testing::Values(LaunchFailureCase{"FileGone", false, "", "le fichier est introuvable"},
                      LaunchFailureCase{"NoProgramToOpenIt", false, "Bureau/Aventure.lnk",
                                        "aucun programme n'a pu l'ouvrir (Impossible de lancer xdg-open : le "
                                        "programme est introuvable)"},
                      // A path cmd would act on is never handed to it: Windows' shell was the last way.
                      LaunchFailureCase{"ShellRefusedAndNoSafeFallback", true, "Bureau/A&B.lnk",
                                        "Windows n'a pas pu ouvrir ce fichier"}),
    [](const auto& info) { return std::string(info.param.name); });

// The last way ran but took nothing: its exit code says so and its error stream says why. Counting any
// run as a start showed "Lancement de …" for a file no program opens, and nothing started. What the user
// reads first is why the file itself did not start, in Windows' words: the fallback's cause only beside
// it ("File not found" alone, for a text file named .exe that is there, sent the user looking for it).
struct RefusalCase {
    const char* name;
    bool windows;
    const char* program;
    ProcessResult result;
    const char* cause;
};

class FallbackRefusals : public LauncherLaunchTest, public ::testing::WithParamInterface<RefusalCase> {};

// Goes through the whole chain: the text file has no MZ header, so it is tried as a windowed
// program and refused, the opener says no, and the command runs and ends with the given result.
TEST_P(FallbackRefusals, AreFailuresInTheToolsWords) {
    platform::overrideWindowsFacilitiesForTests(GetParam().windows);
    opener.canOpenAnswer = false;
    fake.onProgram(QString::fromUtf8(GetParam().program), GetParam().result);
    const QString path = home.file(QStringLiteral("Jeux/Casse.exe"), "pas un programme");
    // Not a program: Windows does not start it, and says why.
    fake.failToStartSaying(path, QStringLiteral("%1 n'est pas une application Win32 valide."));
    const LauncherService::LaunchOutcome outcome = await(LauncherService().launchAppWithCause(entry(path)));
    EXPECT_FALSE(outcome.launched);
    // The start error loses its final full stop before the fallback's cause is added in brackets:
    // "... Win32 valide." becomes "... Win32 valide (cmd ...)". The %1 is literal text from the
    // system message and must come through unfilled.
    EXPECT_EQ(outcome.failure, QStringLiteral("%1 n'est pas une application Win32 valide (") +
                                   QString::fromUtf8(GetParam().cause) + QLatin1Char(')'));
}

// Keeps exit code, both streams and the crash flag independent, so a case can put the reason on
// either stream or leave both empty.
ProcessResult ended(int code, QByteArray out, QByteArray err, bool crashed = false) {
    ProcessResult r;
    r.exitCode = code;
    r.standardOutput = std::move(out);
    r.standardError = std::move(err);
    r.crashed = crashed;
    return r;
}

// The reason may come from the error stream or from standard output, and loses its line break and
// final full stop: "fichier.\r\n" ends as "fichier". With both streams empty the exit code is
// given instead, and a crash has its own sentence without a code.
INSTANTIATE_TEST_SUITE_P(
    Ways, FallbackRefusals,
    ::testing::Values(
        RefusalCase{
            "XdgOpenFoundNoApplication", false, "xdg-open",
            ended(4, "",
                  "gio: file:///Jeux/Casse.exe: Aucune application pour « application/octet-stream »\n"),
            "xdg-open n'a pas pu l'ouvrir : gio: file:///Jeux/Casse.exe: Aucune application pour « "
            "application/octet-stream »"},
        RefusalCase{"CmdUnderWineSaidFileNotFound", true, "cmd",
                    ended(1, "", "File not found - Casse.exe\r\n"),
                    "cmd n'a pas pu l'ouvrir : File not found - Casse.exe"},
        RefusalCase{"CmdStartSaidWhyOnItsOutput", true, "cmd",
                    ended(1, "Windows ne trouve pas le fichier.\r\n", ""),
                    "cmd n'a pas pu l'ouvrir : Windows ne trouve pas le fichier"},
        RefusalCase{"SilentRefusalGivesTheCode", true, "cmd", ended(9059, "", ""),
                    "cmd n'a pas pu l'ouvrir (code de sortie 9059)"},
        RefusalCase{"ToolCrashed", false, "xdg-open", ended(-1, "", "", true),
                    "xdg-open s'est arrêté en cours de route, le fichier n'a pas été ouvert"}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal is seen from the outside here: no cmd call is recorded at all, and the launch
// reports failure.
TEST_F(LauncherLaunchTest, PathCmdWouldActOnIsNotHandedToIt) {
    platform::overrideWindowsFacilitiesForTests(true);
    opener.canOpenAnswer = false;
    EXPECT_FALSE(launch(home.file(QStringLiteral("Bureau/a&calc.lnk"), "x")));
    EXPECT_TRUE(fake.calls().empty());
}

struct CmdCase {
    const char* name;
    QString path;
    bool handedToCmd;
};
class LauncherCmdTest : public ::testing::TestWithParam<CmdCase> {
protected:
    // The fallback is cmd only with Windows facilities on; off Windows the same paths would go to
    // xdg-open.
    void SetUp() override { platform::overrideWindowsFacilitiesForTests(true); }
    void TearDown() override { platform::overrideWindowsFacilitiesForTests(std::nullopt); }
};
TEST_P(LauncherCmdTest, OnlyPathsCmdReadsLiterally) {
    const QString path = GetParam().path;
    // Only builds the command, so nothing is started. An empty optional means the path must not be
    // given to cmd.
    const auto command = LauncherService::_shellFallbackCommand(QFileInfo(path).path(), path);
    EXPECT_EQ(command.has_value(), GetParam().handedToCmd);
}
// Blanks decide the borderline cases. A path with a blank is quoted, and cmd then reads commas and
// brackets in it literally; "C:/Jeux/a,b.lnk" has none, goes unquoted and is refused. & and % are
// refused even in a path that would be quoted, and cmd does expand %PATH% inside quotes. The
// typographic apostrophe means nothing to cmd and passes.
INSTANTIATE_TEST_SUITE_P(
    Paths, LauncherCmdTest,
    ::testing::Values(CmdCase{"plain", QStringLiteral("C:/Jeux/jeu.lnk"), true},
                      CmdCase{"blanksAndBrackets",
                              QStringLiteral("C:/Program Files (x86)/Jeu, le retour.lnk"), true},
                      CmdCase{"typographicQuote", QStringLiteral("C:/Jeux/L’Aventure.lnk"), true},
                      CmdCase{"ampersand", QStringLiteral("C:/Jeux/a&calc.lnk"), false},
                      CmdCase{"ampersandQuoted", QStringLiteral("C:/Mes Jeux/a & b.lnk"), false},
                      CmdCase{"percent", QStringLiteral("C:/Mes Jeux/%PATH%.lnk"), false},
                      CmdCase{"pipe", QStringLiteral("C:/Jeux/a|b.lnk"), false},
                      CmdCase{"caret", QStringLiteral("C:/Jeux/a^b.lnk"), false},
                      CmdCase{"commaUnquoted", QStringLiteral("C:/Jeux/a,b.lnk"), false},
                      CmdCase{"bracketUnquoted", QStringLiteral("C:/Jeux/(a).lnk"), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel
