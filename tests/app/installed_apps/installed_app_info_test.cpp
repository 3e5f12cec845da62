// The installed-program record: reading the inventory's objects, and finding a program's executable on
// real folder trees.
#include "app/models/installed_app_info.h"
#include "app/common/json.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"
#include "tests/support/unit_text.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace installed_app_info_test {

// A text that does not parse is reported with its content, then read as an empty object. EXPECT
// does not stop the test, so the function still needs a record to return.
InstalledAppInfo fromText(const char* json) {
    const std::optional<Json> parsed = parseJson(QByteArray(json));
    EXPECT_TRUE(parsed.has_value()) << json;
    return InstalledAppInfo::fromJson(parsed.value_or(Json::object()));
}

// An empty expected value means that no date must be read, which differs from some default date.
struct DateCase {
    const char* name;
    const char* json;
    std::optional<QDateTime> expected;
};

class InstallDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(InstallDates, OnlyWholeDatesAreRead) {
    EXPECT_EQ(fromText(GetParam().json).installDate, GetParam().expected);
}

// Midnight in local time, the value both readable forms must give. The script's form carries no
// time zone, so none is applied.
const QDateTime kMidnight(QDate(2023, 1, 15), QTime(0, 0));

// Blanks around the eight digits are ignored. Eight digits are not enough by themselves: 20230231
// has the right shape but names 31 February, so it gives no date, just like a text that is one
// digit short.
INSTANTIATE_TEST_SUITE_P(
    InstalledAppInfo, InstallDates,
    ::testing::Values(DateCase{"RoundTripFormOfTheScript", R"({"installDate":"2023-01-15T00:00:00.0000000"})",
                               kMidnight},
                      DateCase{"EightDigits", R"({"installDate":" 20230115 "})", kMidnight},
                      DateCase{"SevenDigits", R"({"installDate":"2023011"})", std::nullopt},
                      DateCase{"EightCharactersNotAllDigits", R"({"installDate":"2023AB01"})", std::nullopt},
                      DateCase{"NoSuchDay", R"({"installDate":"20230231"})", std::nullopt},
                      DateCase{"Null", R"({"installDate":null})", std::nullopt},
                      DateCase{"Absent", R"({})", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Both the stored number and its display are checked, because a size of 0 is shown as unknown and
// not as zero bytes.
struct SizeCase {
    const char* name;
    const char* json;
    qint64 bytes;
    const char* formatted;
};

class Sizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Sizes, NumbersAndTextsAreReadUnknownIsZero) {
    const InstalledAppInfo app = fromText(GetParam().json);
    EXPECT_EQ(app.estimatedSizeBytes, GetParam().bytes);
    EXPECT_EQ(app.sizeFormatted(), nb(GetParam().formatted));
}

// 1536.9 is cut to 1536 and not rounded to 1537, and 1536 / 1024 gives 1,5. A text counts only
// when it is a number as a whole: "12 Ko" gives 0, not 12.
INSTANTIATE_TEST_SUITE_P(
    InstalledAppInfo, Sizes,
    ::testing::Values(SizeCase{"Integer", R"({"estimatedSizeBytes":2048})", 2048, "2,0_Ko"},
                      SizeCase{"FractionTruncated", R"({"estimatedSizeBytes":1536.9})", 1536, "1,5_Ko"},
                      SizeCase{"Text", R"({"estimatedSizeBytes":"1048576"})", 1048576, "1,0_Mo"},
                      SizeCase{"UnreadableText", R"({"estimatedSizeBytes":"12 Ko"})", 0, "Inconnue"},
                      SizeCase{"Absent", R"({})", 0, "Inconnue"},
                      SizeCase{"Zero", R"({"estimatedSizeBytes":0})", 0, "Inconnue"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstalledAppInfo, TextFieldsTakeTheTextFormAndNullIsEmpty) {
    const InstalledAppInfo app =
        fromText(R"({"id":"k|HKLM:\\x","name":"Jeu","version":2.5,"publisher":null,"uninstallCommand":"  ",)"
                 R"("drive":"D:","displayIcon":"\"D:\\Jeu\\jeu.exe\",0"})");
    EXPECT_EQ(app.id, QStringLiteral("k|HKLM:\\x"));
    EXPECT_EQ(app.version, QStringLiteral("2.5"));
    EXPECT_EQ(app.publisher, QString());
    EXPECT_EQ(app.installLocation, QString());
    EXPECT_EQ(app.displayIcon, QStringLiteral("\"D:\\Jeu\\jeu.exe\",0"));
    // The command holds two blanks. It counts as no uninstaller, so a caller is not led to run an
    // empty command.
    EXPECT_FALSE(app.hasUninstaller());
    EXPECT_TRUE(fromText(R"({"uninstallCommand":"MsiExec.exe /X{1}"})").hasUninstaller());
}

// Blanks are trimmed outside the quotes, then the pair is removed, then the blanks inside go as
// well. A quote without its partner is part of the text and stays.
TEST(InstalledAppInfo, SurroundingQuotesGoOnlyInPairs) {
    EXPECT_EQ(_stripSurroundingQuotes(QStringLiteral("  \" C:\\Jeu \"  ")), QStringLiteral("C:\\Jeu"));
    EXPECT_EQ(_stripSurroundingQuotes(QStringLiteral("\"C:\\Jeu")), QStringLiteral("\"C:\\Jeu"));
    // A lone quote is both the first and the last character. Taken for a pair it would be removed,
    // so a pair needs at least two characters.
    EXPECT_EQ(_stripSurroundingQuotes(QStringLiteral("\"")), QStringLiteral("\""));
    EXPECT_EQ(_stripSurroundingQuotes(QStringLiteral("\"\"")), QString());
}

// Executables are looked for on real trees below the test's own home.
class ExecutableSearch : public TempHomeTest {
protected:
    // Returns the full path of the new file, which the tests then compare with what the search
    // found.
    QString put(const QString& relative) const { return home.file(relative, QByteArray("MZ")); }
    // Fills the three fields the search is tested on and leaves the others at their defaults.
    InstalledAppInfo app(const QString& name, const QString& location, const QString& icon = {}) const {
        InstalledAppInfo info;
        info.name = name;
        info.installLocation = location;
        info.displayIcon = icon;
        return info;
    }
    QString games() const { return home.root() + QStringLiteral("/Games"); }
};

// The name "My Game" is matched against MyGame.exe although the file has no space.
// MyGameLauncher.exe is related as well, but its path is longer. The location is passed in quotes,
// as an inventory entry may hold it, so they must be removed before the folder is opened.
TEST_F(ExecutableSearch, RelatedAndShortestWinsAndUninstallersAreDropped) {
    const QString main = put(QStringLiteral("Games/My Game/MyGame.exe"));
    put(QStringLiteral("Games/My Game/bin/MyGameLauncher.exe"));
    put(QStringLiteral("Games/My Game/unins000.exe"));
    put(QStringLiteral("Games/My Game/zz.exe"));  // shortest, but unrelated
    EXPECT_EQ(
        app(QStringLiteral("My Game"), QStringLiteral("\"%1/My Game\"").arg(games())).resolveExecutablePath(),
        main);
}

TEST_F(ExecutableSearch, FilterWordsLeaveNothingAndNoneComesBack) {
    // The words count inside longer names and whatever the case of the letters. MyGameUpdater.exe
    // is dropped even though the rest of its name could belong to a game.
    for (const char* name : {"Setup.exe", "MyGameUpdater.exe", "vcredist_x64.exe", "CrashPad_handler.exe",
                             "Installer.EXE", "redist/dxsetup.exe"})
        put(QStringLiteral("Games/G/") + QLatin1String(name));
    // A file that is not an executable must not be returned when nothing else is left.
    put(QStringLiteral("Games/G/readme.txt"));
    EXPECT_EQ(app(QStringLiteral("G"), games() + QStringLiteral("/G")).resolveExecutablePath(), std::nullopt);
}

// This name leaves no characters to compare with file names. Without a key, refusing every file
// would find nothing, so all of them are candidates and length decides: b.exe is one character
// shorter than zz.exe.
TEST_F(ExecutableSearch, AnEmptyKeyRelatesEveryFileSoTheShortestPathWins) {
    put(QStringLiteral("Games/J/bin/longer.exe"));
    const QString shortest = put(QStringLiteral("Games/J/b.exe"));
    put(QStringLiteral("Games/J/zz.exe"));
    EXPECT_EQ(app(QStringLiteral("ゲーム"), games() + QStringLiteral("/J")).resolveExecutablePath(),
              shortest);
}

// The folder holds a perfect match for the name, so returning the icon shows that it is tried
// first. Its quotes and the ,0 index must be removed, and .EXE in capitals counts as an
// executable.
TEST_F(ExecutableSearch, AnExistingDisplayIconExecutableWinsOverTheFolder) {
    put(QStringLiteral("Games/Best/Best.exe"));
    const QString icon = put(QStringLiteral("Tools/launcher.EXE"));
    const InstalledAppInfo withIcon =
        app(QStringLiteral("Best"), games() + QStringLiteral("/Best"), QStringLiteral("\"%1\",0").arg(icon));
    EXPECT_EQ(withIcon.resolveExecutablePath(), icon);
    // A displayIcon that is a library, or gone, falls through to the folder.
    const QString best = games() + QStringLiteral("/Best/Best.exe");
    // The value becomes launcher.EXE.dll,3. It contains .EXE but ends in .dll once the index is
    // removed, so the ending decides and not the presence of the text.
    EXPECT_EQ(app(QStringLiteral("Best"), games() + QStringLiteral("/Best"), icon + QStringLiteral(".dll,3"))
                  .resolveExecutablePath(),
              best);
    EXPECT_EQ(
        app(QStringLiteral("Best"), games() + QStringLiteral("/Best"), games() + QStringLiteral("/gone.exe"))
            .resolveExecutablePath(),
        best);
}

// Both links lead to a Game.exe that matches the name, one through a folder and one directly.
// Taking either would return a program that lies outside the install folder.
TEST_F(ExecutableSearch, LinksInsideTheFolderAreNeitherFollowedNorTaken) {
    const QString other = put(QStringLiteral("Elsewhere/Other/Game.exe"));
    QDir().mkpath(games() + QStringLiteral("/L"));
    // ASSERT matters here: if the links could not be created the folder would be empty, and the
    // expectation below would hold without testing anything.
    ASSERT_TRUE(QFile::link(QFileInfo(other).absolutePath(), games() + QStringLiteral("/L/linked")));
    ASSERT_TRUE(QFile::link(other, games() + QStringLiteral("/L/Game.exe")));
    EXPECT_EQ(app(QStringLiteral("Game"), games() + QStringLiteral("/L")).resolveExecutablePath(),
              std::nullopt);
}

TEST_F(ExecutableSearch, SharedFoldersAndWhatHoldsThemAreNeverListed) {
    // Executables that fit the name are placed below the refused folders, so a walk that was
    // wrongly allowed would return one of them.
    put(QStringLiteral("Profile/Game.exe"));
    put(QStringLiteral("Programs/Game/Game.exe"));
    put(QStringLiteral("Root.exe"));
    ScopedEnv env;
    // Makes a folder of the test tree the shared programs folder. The refusal then follows the
    // system's setting and not a fixed path.
    env.set("ProgramFiles", home.root() + QStringLiteral("/Programs"));
    const QString name = QStringLiteral("Game");
    EXPECT_EQ(app(name, home.userProfile()).resolveExecutablePath(), std::nullopt);
    EXPECT_EQ(app(name, home.root()).resolveExecutablePath(), std::nullopt);  // holds the profile
    // The trailing slash must not make the folder look like a different one.
    EXPECT_EQ(app(name, home.root() + QStringLiteral("/Programs/")).resolveExecutablePath(), std::nullopt);
    EXPECT_EQ(app(name, QStringLiteral("/")).resolveExecutablePath(), std::nullopt);
    // A program's own folder below them is fine.
    EXPECT_EQ(app(name, home.root() + QStringLiteral("/Programs/Game")).resolveExecutablePath(),
              home.root() + QStringLiteral("/Programs/Game/Game.exe"));
}

// Many MSI programs point DisplayIcon at an icon holder Windows Installer keeps under the Windows
// folder: it is never the program, and the install folder is searched instead.
TEST_F(ExecutableSearch, AnInstallerIconHolderIsNeverTheProgram) {
    ScopedEnv env;
    // Moves the Windows folder into the test tree, which puts the icon holder created next below
    // it. The holder is an existing .exe, so only its place can rule it out.
    env.set("SystemRoot", home.root() + QStringLiteral("/Windows"));
    const QString stub =
        put(QStringLiteral("Windows/Installer/{1B2C3D4E-0000-1111-2222-333344445555}/icon.exe"));
    // The program that must be found once the icon has been set aside.
    const QString main = put(QStringLiteral("Games/Tool/Tool.exe"));
    EXPECT_EQ(app(QStringLiteral("Tool"), games() + QStringLiteral("/Tool"), stub + QStringLiteral(",0"))
                  .resolveExecutablePath(),
              main);
    // Without a folder to search, nothing rather than the holder.
    EXPECT_EQ(
        app(QStringLiteral("Tool"), QString(), QStringLiteral("\"%1\"").arg(stub)).resolveExecutablePath(),
        std::nullopt);
    // The same holder written with the variable and backslashes. This form must not get past the
    // check that refuses the plain path.
    EXPECT_EQ(app(QStringLiteral("Tool"), QString(),
                  QStringLiteral("%SystemRoot%\\Installer\\{1B2C3D4E-0000-1111-2222-333344445555}\\icon.exe"))
                  .resolveExecutablePath(),
              std::nullopt);
}

// A walk is bounded: too many entries interrupt it (and say so), folders too deep are not entered.
TEST_F(ExecutableSearch, ALargeFolderInterruptsTheSearchRatherThanStallingIt) {
    // With their folder and Big.exe the 30 files make 32 entries, which is over the first limit of
    // 20 and under the second of 100.
    for (int i = 0; i < 30; ++i) put(QStringLiteral("Games/Big/data/file%1.pak").arg(i));
    put(QStringLiteral("Games/Big/Big.exe"));
    const InstalledAppInfo big = app(QStringLiteral("Big"), games() + QStringLiteral("/Big"));
    // The fixture has the same name as the result type and hides it here, hence the qualified
    // name. The two limits are folder depth, then number of entries.
    const vantrel::ExecutableSearch stopped = big.resolveExecutable({8, 20});
    EXPECT_EQ(stopped.path, std::nullopt);
    // The flag separates "not found" from "not fully searched". The path is empty in both cases,
    // so a caller cannot tell them apart without it.
    EXPECT_TRUE(stopped.interrupted);
    const vantrel::ExecutableSearch whole = big.resolveExecutable({8, 100});
    EXPECT_EQ(whole.path, games() + QStringLiteral("/Big/Big.exe"));
    EXPECT_FALSE(whole.interrupted);
}

TEST_F(ExecutableSearch, FoldersDeeperThanTheLimitAreNotEntered) {
    // One folder down, within the depth limit of 2, whereas Deeper.exe lies four folders down.
    const QString top = put(QStringLiteral("Games/Deep/bin/Deep.exe"));
    put(QStringLiteral("Games/Deep/a/b/c/d/Deeper.exe"));
    // A program found near the top is returned although the deeper folders were skipped.
    EXPECT_EQ(app(QStringLiteral("Deep"), games() + QStringLiteral("/Deep")).resolveExecutable({2, 100}).path,
              top);
    // Nothing near the top and the rest not searched: the search says it was cut short.
    put(QStringLiteral("Games/Only/a/b/c/d/Only.exe"));
    const vantrel::ExecutableSearch cut =
        app(QStringLiteral("Only"), games() + QStringLiteral("/Only")).resolveExecutable({2, 100});
    EXPECT_EQ(cut.path, std::nullopt);
    EXPECT_TRUE(cut.interrupted);
    // The same tree with a limit of 8 reaches the file four folders down, so the empty result
    // above came from the limit alone.
    EXPECT_EQ(app(QStringLiteral("Only"), games() + QStringLiteral("/Only")).resolveExecutable({8, 100}).path,
              games() + QStringLiteral("/Only/a/b/c/d/Only.exe"));
}

// The Windows folder (wherever the system says it is) and all below it are never walked.
TEST_F(ExecutableSearch, NothingUnderTheWindowsFolderIsWalked) {
    ScopedEnv env;
    // The folder is deliberately not called Windows, so the refusal has to come from the variable
    // and not from the name.
    env.set("SystemRoot", home.root() + QStringLiteral("/OS/Win"));
    put(QStringLiteral("OS/Win/System32/Game.exe"));
    EXPECT_EQ(
        app(QStringLiteral("Game"), home.root() + QStringLiteral("/OS/Win/System32")).resolveExecutablePath(),
        std::nullopt);
    EXPECT_FALSE(_isSearchableInstallFolder(home.root() + QStringLiteral("/OS/Win")));
    // This folder was not created, yet it is accepted: the check judges the path and does not ask
    // whether the folder exists. Its neighbour shows that the refusal stops at the Windows folder
    // itself.
    EXPECT_TRUE(_isSearchableInstallFolder(home.root() + QStringLiteral("/OS/Jeux")));
}

// The folders are written mostly in Windows form and judged as text, which is why they can be
// tested on a machine without drives.
struct FolderCase {
    const char* name;
    const char* folder;
    bool searchable;
};

// The fixture supplies the temporary home and WithParamInterface adds the parameter, without a
// second ::testing::Test base.
class SearchableFolders : public TempHomeTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(SearchableFolders, DriveRootsAndSystemFoldersAreRefused) {
    EXPECT_EQ(_isSearchableInstallFolder(QString::fromUtf8(GetParam().folder)), GetParam().searchable);
}

// Case, slash direction, a trailing separator and the drive letter do not change the verdict.
// C:Jeux is refused because it is relative to the current folder of drive C. The Windows folder is
// refused with everything below it, while shared holders are refused themselves but a program's
// own folder inside them is accepted: WindowsApps is not searchable, a package under it is.
INSTANTIATE_TEST_SUITE_P(
    InstalledAppInfo, SearchableFolders,
    ::testing::Values(
        FolderCase{"DriveRoot", "C:\\", false}, FolderCase{"BareDrive", "D:", false},
        FolderCase{"DriveRootForwardSlash", "e:/", false}, FolderCase{"Windows", "C:\\WINDOWS\\", false},
        FolderCase{"ProgramFilesAnyDrive", "D:\\Program Files", false},
        FolderCase{"ProgramFilesX86", "C:\\Program Files (x86)", false},
        FolderCase{"ProgramData", "C:\\ProgramData", false}, FolderCase{"Users", "C:\\Users", false},
        FolderCase{"ShareRoot", "\\\\nas\\jeux", false}, FolderCase{"Relative", "Jeux\\Mon Jeu", false},
        FolderCase{"DriveRelative", "C:Jeux", false},
        // Below the shared folders: the Windows folder and what
        // holds every program's or user's files.
        FolderCase{"System32", "C:\\Windows\\System32", false},
        FolderCase{"WindowsInstaller", "D:\\windows\\Installer\\{AB}", false},
        FolderCase{"CommonFiles", "C:\\Program Files\\Common Files", false},
        FolderCase{"CommonFilesX86", "C:\\Program Files (x86)\\Common Files", false},
        FolderCase{"WindowsApps", "C:\\Program Files\\WindowsApps", false},
        FolderCase{"StorePackage", "C:\\Program Files\\WindowsApps\\Vendor.Jeu_1.0_x64__ab", true},
        FolderCase{"PublicProfile", "C:\\Users\\Public", false},
        FolderCase{"UserProfile", "C:\\Users\\ana", false},
        FolderCase{"LocalAppData", "C:\\Users\\ana\\AppData\\Local", false},
        FolderCase{"RoamingAppData", "C:\\Users\\ana\\AppData\\Roaming", false},
        FolderCase{"LocalPrograms", "C:\\Users\\ana\\AppData\\Local\\Programs", false},
        FolderCase{"OwnUnderLocalPrograms", "C:\\Users\\ana\\AppData\\Local\\Programs\\Discord", true},
        FolderCase{"ProgramFolder", "C:\\Program Files\\Mon Jeu", true},
        FolderCase{"GamesFolder", "D:\\Games\\Mon Jeu", true}, FolderCase{"LinuxFolder", "/opt/jeu", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace installed_app_info_test
}  // namespace vantrel::testing
