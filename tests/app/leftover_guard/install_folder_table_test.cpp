// The install folder an uninstall entry names is removed with administrator rights once its program
// is gone, and any program of the user can write such an entry. This table holds the folder texts
// that must never be taken, whatever Windows would make of them, and the program folders that must be.
// It runs on Linux and, under Wine, on Windows, where existing folders are also judged by their final
// path: the verdicts are the same on both.

#include "app/services/boost/leftover_guard.h"
#include "tests/support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <string>

namespace vantrel::BoostService {
namespace {

struct FolderCase {
    const char* name;
    const char* folder;  // as the uninstall entry gives it
    bool own;
};

void PrintTo(const FolderCase& c, std::ostream* os) {
    *os << c.folder;
}

// A Windows machine as its environment describes it: the user "me" on drive C.
class InstallFolderTable : public ::testing::TestWithParam<FolderCase> {
protected:
    void SetUp() override {
        env.set("ProgramFiles", QStringLiteral("C:\\Program Files"));
        env.set("ProgramW6432", QStringLiteral("C:\\Program Files"));
        env.set("ProgramFiles(x86)", QStringLiteral("C:\\Program Files (x86)"));
        env.set("CommonProgramFiles", QStringLiteral("C:\\Program Files\\Common Files"));
        env.set("ProgramData", QStringLiteral("C:\\ProgramData"));
        env.set("ALLUSERSPROFILE", QStringLiteral("C:\\ProgramData"));
        env.set("LOCALAPPDATA", QStringLiteral("C:\\Users\\me\\AppData\\Local"));
        env.set("APPDATA", QStringLiteral("C:\\Users\\me\\AppData\\Roaming"));
        env.set("USERPROFILE", QStringLiteral("C:\\Users\\me"));
        env.set("PUBLIC", QStringLiteral("C:\\Users\\Public"));
        env.set("SystemRoot", QStringLiteral("C:\\Windows"));
        env.set("SystemDrive", QStringLiteral("C:"));
        shared = SharedFolders::fromEnvironment();
        others.installLocations = {QStringLiteral("D:\\Games\\Shared\\Other")};
    }

    testing::ScopedEnv env;
    SharedFolders shared;
    OtherPrograms others;
};

TEST_P(InstallFolderTable, IsTakenOnlyWhenSurelyAProgramsOwn) {
    EXPECT_EQ(_isOwnFolder(QString::fromUtf8(GetParam().folder), shared, others), GetParam().own);
}

// Shares and device paths: another machine, the same machine through a share, or a path that skips
// Windows' normalisation.
INSTANTIATE_TEST_SUITE_P(
    SharesAndDevices, InstallFolderTable,
    ::testing::Values(FolderCase{"AdminShareOfWindows", R"(\\localhost\C$\Windows)", false},
                      FolderCase{"AdminShareOfAnotherProfile", R"(\\127.0.0.1\C$\Users\bob)", false},
                      FolderCase{"ExtendedUncOfWindows", R"(\\?\UNC\localhost\C$\Windows)", false},
                      FolderCase{"ExtendedDrivePath", R"(\\?\C:\Windows)", false},
                      FolderCase{"DevicePath", R"(\\.\C:\Windows)", false},
                      FolderCase{"ExtendedFormOfAProgramFolder", R"(\\?\C:\Program Files\Foo)", false},
                      FolderCase{"ShareWithForwardSlashes", "//localhost/C$/Program Files/Foo", false},
                      FolderCase{"ObjectManagerPath", R"(\??\C:\Windows)", false},
                      FolderCase{"VolumeByDevice", R"(\\?\GLOBALROOT\Device\HarddiskVolume3\Windows)", false},
                      FolderCase{"PhysicalDrive", R"(\\.\PhysicalDrive0)", false},
                      FolderCase{"FolderOnAServer", R"(\\server\share\Games\Foo)", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Names Windows reads as other names: trailing dots and spaces dropped, a stream after ':', devices.
INSTANTIATE_TEST_SUITE_P(
    NamesWindowsRewrites, InstallFolderTable,
    ::testing::Values(FolderCase{"TrailingDot", R"(C:\Windows.)", false},
                      FolderCase{"TrailingDotsAndSpaces", R"(C:\Windows. . .)", false},
                      FolderCase{"ProgramFilesWithADot", R"(C:\Program Files.)", false},
                      FolderCase{"SpaceBeforeTheSeparator", R"(C:\Program Files \Foo)", false},
                      FolderCase{"DesktopWithADot", R"(C:\Users\me\Desktop.)", false},
                      FolderCase{"DotInTheMiddle", R"(C:\ProgramData. \Microsoft)", false},
                      FolderCase{"UsersWithADot", R"(C:\Users.\me)", false},
                      FolderCase{"IndexStreamOfWindows", R"(C:\Windows::$INDEX_ALLOCATION)", false},
                      FolderCase{"NamedIndexStream", R"(C:\Windows:$I30:$INDEX_ALLOCATION)", false},
                      FolderCase{"StreamOfAProgramFolder", R"(C:\Program Files\Foo:stream)", false},
                      FolderCase{"IndexStreamOfTheProfile", R"(C:\Users\me::$INDEX_ALLOCATION)", false},
                      FolderCase{"DeviceName", R"(C:\Program Files\CON)", false},
                      FolderCase{"DeviceNameWithExtension", R"(C:\Program Files\Foo\nul.txt)", false},
                      FolderCase{"DriveRelative", R"(C:Windows)", false},
                      FolderCase{"Relative", R"(..\..\Windows)", false}),
    [](const auto& info) { return std::string(info.param.name); });

// 8.3 names stand for a long name only the file system knows: taken only when they lead to a folder
// that is judged by its long name.
INSTANTIATE_TEST_SUITE_P(
    ShortNames, InstallFolderTable,
    ::testing::Values(FolderCase{"ProgramFiles", R"(C:\PROGRA~1)", false},
                      FolderCase{"ProgramFilesX86Child", R"(C:\PROGRA~2\Foo)", false},
                      FolderCase{"AppDataOfTheProfile", R"(C:\Users\me\APPDAT~1\Local)", false},
                      FolderCase{"ProgramDataMicrosoft", R"(C:\PROGRA~3\MICROS~1)", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows' and Microsoft's own folders, profiles and the folders directly in them.
INSTANTIATE_TEST_SUITE_P(
    WindowsOwned, InstallFolderTable,
    ::testing::Values(
        FolderCase{"LocalMicrosoft", R"(C:\Users\me\AppData\Local\Microsoft)", false},
        FolderCase{"RoamingMicrosoft", R"(C:\Users\me\AppData\Roaming\Microsoft)", false},
        FolderCase{"ProgramDataMicrosoft", R"(C:\ProgramData\Microsoft)", false},
        FolderCase{"StartMenuInsideProgramDataMicrosoft",
                   R"(C:\ProgramData\Microsoft\Windows\Start Menu\Programs)", false},
        FolderCase{"WindowsApps", R"(C:\Program Files\WindowsApps)", false},
        FolderCase{"PackageInsideWindowsApps",
                   R"(C:\Program Files\WindowsApps\Vendor.Game_1.0.0.0_x64__8wekyb3d8bbwe)", false},
        FolderCase{"WindowsDefender", R"(C:\Program Files\Windows Defender)", false},
        FolderCase{"WindowsNtOf32Bits", R"(C:\Program Files (x86)\Windows NT)", false},
        FolderCase{"LocalMicrosoftWindowsApps", R"(C:\Users\me\AppData\Local\Microsoft\WindowsApps)", false},
        FolderCase{"LocalLow", R"(C:\Users\me\AppData\LocalLow)", false},
        FolderCase{"PublicDesktop", R"(C:\Users\Public\Desktop)", false},
        FolderCase{"PublicProfile", R"(C:\Users\Public)", false},
        FolderCase{"AnotherProfile", R"(C:\Users\bob)", false},
        FolderCase{"DefaultProfile", R"(C:\Users\Default)", false},
        FolderCase{"RecycleBin", R"(C:\$Recycle.Bin)", false},
        FolderCase{"OldProfilesJunction", R"(C:\Documents and Settings)", false},
        FolderCase{"InsideWindowsWrittenOtherwise", "c:/windows/syswow64/foo", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Program folders as installers make them: these must stay removable.
INSTANTIATE_TEST_SUITE_P(
    ProgramFolders, InstallFolderTable,
    ::testing::Values(FolderCase{"ProgramFiles", R"(C:\Program Files\Foo)", true},
                      FolderCase{"QuotedVendorFolderOf32Bits", R"("C:\Program Files (x86)\Vendor\Foo Game")",
                                 true},
                      FolderCase{"GamesOnAnotherDrive", R"(D:\Games\Mine)", true},
                      FolderCase{"PerUserPrograms", R"(C:\Users\me\AppData\Local\Programs\Foo)", true},
                      FolderCase{"RoamingLauncher", R"(C:\Users\me\AppData\Roaming\Foo Launcher)", true},
                      FolderCase{"ForwardSlashesAndADotInside", "c:/program files/foo.bar/", true},
                      FolderCase{"DriveRootFolder", R"(C:\Riot Games\League of Legends)", true},
                      FolderCase{"ProgramDataVendor", R"(C:\ProgramData\Vendor)", true},
                      FolderCase{"DeepInTheProfile", R"(C:\Users\me\Games\Foo)", true},
                      FolderCase{"TildeThatIsNoShortName", R"(C:\Program Files\Foo~Bar)", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Folders that exist are also judged by where the file system resolves them.
class InstallFolderResolution : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = QFileInfo(dir.path()).canonicalFilePath();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Programs/Long Folder Name")));
        shared.folders = {root + QStringLiteral("/Programs")};
    }

    QTemporaryDir dir;
    QString root;
    SharedFolders shared;
    OtherPrograms others;
};

TEST_F(InstallFolderResolution, AShortNameCountsOnlyWhenItLeadsToAFolder) {
    QString shortForm;
#ifdef Q_OS_WIN
    const std::wstring longPath =
        QDir::toNativeSeparators(root + QStringLiteral("/Programs/Long Folder Name")).toStdWString();
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = ::GetShortPathNameW(longPath.c_str(), buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || longPath == buffer)
        GTEST_SKIP() << "this volume makes no short names";
    shortForm = QString::fromWCharArray(buffer);
#else
    // Linux keeps no short names: a folder may simply be called so, and then it exists as written.
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Programs/LONGFO~1")));
    shortForm = root + QStringLiteral("/Programs/LONGFO~1");
#endif
    EXPECT_TRUE(_isOwnFolder(shortForm, shared, others)) << shortForm.toStdString();
    EXPECT_FALSE(_isOwnFolder(root + QStringLiteral("/Programs/NOSUCH~1"), shared, others));
}

#ifndef Q_OS_WIN
TEST_F(InstallFolderResolution, AFolderWhoseFinalPathCannotBeToldIsNotTaken) {
    const QString loop = root + QStringLiteral("/Programs/Loop");
    ASSERT_TRUE(QFile::link(loop, loop));
    EXPECT_FALSE(_isOwnFolder(loop, shared, others));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Programs"),
                            root + QStringLiteral("/Programs/Long Folder Name/up")));
    EXPECT_FALSE(_isOwnFolder(root + QStringLiteral("/Programs/Long Folder Name/up"), shared, others))
        << "a link to the shared folder is the shared folder";
    EXPECT_TRUE(_isOwnFolder(root + QStringLiteral("/Programs/Long Folder Name"), shared, others));
}
#endif

}  // namespace
}  // namespace vantrel::BoostService
