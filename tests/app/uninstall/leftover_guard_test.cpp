/*
 * Checks which leftovers of an uninstalled program count as its own and which must stay because
 * Windows, the user or another program shares them. Folder verdicts are tried on a real tree, on
 * bare Windows paths and on folders taken from the environment, and key verdicts on a table of
 * registry paths. Each verdict depends on a description of the shared places, of the other
 * installed programs, or of both. Later tests pass whole scan results through the filters, then
 * check how results are subtracted, counted and merged.
 */
#include "app/services/boost/leftover_guard.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::BoostService {
namespace {

// A small Windows-like tree on the real file system: base folders, a profile, a Windows folder and two
// programs sharing a vendor folder; a link in Program Files leads to the profile.
class InstallFolderCheck : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so every one starts from a fresh tree. A failed ASSERT
    // here also keeps the test body from running on a half-built tree.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"ProgramFiles/Foo/bin", "ProgramFiles/Vendor/A", "ProgramFiles/Vendor/B",
                                   "Windows/System32/drivers", "Users/me/Games/X", "Users/me/Documents",
                                   "Users/me/AppData/Local/Programs/Y", "Users/me/AppData/Roaming"})
            ASSERT_TRUE(QDir().mkpath(at(QString::fromLatin1(folder))));
        // By its text the link is an ordinary child of Program Files, which would pass. Only
        // resolving it shows that the folder is really the profile.
        ASSERT_TRUE(
            QFile::link(at(QStringLiteral("Users/me")), at(QStringLiteral("ProgramFiles/ToProfile"))));
        // Local/Programs is listed beside its parent Local. Without its own entry it would look
        // like one more program folder inside Local, yet it holds many programs.
        shared.folders = {at(QStringLiteral("ProgramFiles")), at(QStringLiteral("Users/me/AppData/Local")),
                          at(QStringLiteral("Users/me/AppData/Local/Programs")),
                          at(QStringLiteral("Users/me/AppData/Roaming"))};
        shared.userProfile = at(QStringLiteral("Users/me"));
        shared.windowsFolder = at(QStringLiteral("Windows"));
        // The empty text stands for a program without a known install location. It must match
        // nothing: taken as a path prefix, it would make every folder look like another program's.
        others.installLocations = {at(QStringLiteral("ProgramFiles/Vendor/A")), QString()};
    }
    // Joins the text without cleaning it, so "..", letter case and trailing slashes reach the
    // check exactly as a test wrote them.
    QString at(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }

    QTemporaryDir dir;
    SharedFolders shared;
    OtherPrograms others;
};

// Letter case, a closing slash and surrounding quotes must not change the verdict. Vendor/B passes
// although its neighbour Vendor/A is another program, while Vendor itself fails because removing
// it would take A along. In the profile, depth decides: Games is refused as a direct child,
// Games/X is accepted. Roots, shares, relative and blank paths name no program's folder.
TEST_F(InstallFolderCheck, TakesOnlyAProgramsOwnFolder) {
    const struct {
        QString folder;
        bool own;
    } cases[] = {
        {at(QStringLiteral("ProgramFiles/Foo")), true},
        {at(QStringLiteral("PROGRAMFILES/foo/")), true},
        {QLatin1Char('"') + at(QStringLiteral("ProgramFiles/Foo")) + QLatin1Char('"'), true},
        {at(QStringLiteral("ProgramFiles/Vendor/B")), true},
        {at(QStringLiteral("Users/me/Games/X")), true},
        {at(QStringLiteral("Users/me/AppData/Local/Programs/Y")), true},
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("Foo/bin"), false},
        {QStringLiteral("/"), false},
        {QStringLiteral("C:\\"), false},
        {QStringLiteral("c:"), false},
        {QStringLiteral("\\\\server\\share"), false},
        {QStringLiteral("\\\\server\\share\\"), false},
        {dir.path(), false},                                       // holds every base folder
        {at(QStringLiteral("ProgramFiles")), false},               // a base folder
        {at(QStringLiteral("ProgramFiles/Foo/..")), false},        // the same, spelled otherwise
        {at(QStringLiteral("ProgramFiles/Foo/../../..")), false},  // above the tree
        {at(QStringLiteral("Windows")), false},
        {at(QStringLiteral("Windows/System32/drivers")), false},  // inside Windows
        {at(QStringLiteral("Users")), false},                     // above the profile
        {at(QStringLiteral("Users/me")), false},
        {at(QStringLiteral("Users/me/Games")), false},  // directly in the profile
        {at(QStringLiteral("Users/me/Documents")), false},
        {at(QStringLiteral("Users/me/AppData")), false},  // above base folders
        {at(QStringLiteral("Users/me/AppData/Local/Programs")), false},
        {at(QStringLiteral("ProgramFiles/Vendor")), false},     // holds another program
        {at(QStringLiteral("ProgramFiles/Vendor/A")), false},   // is another program
        {at(QStringLiteral("ProgramFiles/ToProfile")), false},  // leads to the profile
    };
    for (const auto& c : cases)
        EXPECT_EQ(_isOwnFolder(c.folder, shared, others), c.own) << c.folder.toStdString();
}

// These paths are plain text with backslashes and need not exist on the machine running the test,
// so the verdicts rest on comparing the spelling.
TEST(InstallFolderCheckWindowsPaths, ComparesDrivesAndCaseAsWindowsDoes) {
    SharedFolders shared;
    shared.folders = {QStringLiteral("C:\\Program Files"), QStringLiteral("C:\\ProgramData")};
    shared.userProfile = QStringLiteral("C:\\Users\\me");
    shared.windowsFolder = QStringLiteral("C:\\WINDOWS");
    // The first list holds install locations, the second registry keys. The keys play no part in a
    // folder verdict and stay empty.
    const OtherPrograms others{{QStringLiteral("D:\\Games\\Shared\\Other")}, {}};
    // Square brackets are wildcards in PowerShell, but here they are ordinary characters of a
    // folder name.
    EXPECT_TRUE(_isOwnFolder(QStringLiteral("C:\\Program Files\\Foo [x64]"), shared, others));
    // A folder need not lie below a known base folder: a neighbour of another program on a second
    // drive is accepted.
    EXPECT_TRUE(_isOwnFolder(QStringLiteral("D:\\Games\\Mine"), shared, others));
    EXPECT_FALSE(_isOwnFolder(QStringLiteral("c:\\program files\\"), shared, others));
    EXPECT_FALSE(_isOwnFolder(QStringLiteral("C:\\Windows\\System32\\Foo"), shared, others));
    // The profile matches despite ME against me, and Foo is its direct child, so it is refused
    // like Documents in the tree above.
    EXPECT_FALSE(_isOwnFolder(QStringLiteral("C:\\Users\\ME\\Foo"), shared, others));
    EXPECT_FALSE(_isOwnFolder(QStringLiteral("C:\\Users"), shared, others));
    EXPECT_FALSE(_isOwnFolder(QStringLiteral("d:\\games\\shared"), shared, others));
    EXPECT_FALSE(_isOwnFolder(QStringLiteral("D:\\"), shared, others));
    // Without a backslash after the colon, the path is relative to the current folder of drive D,
    // so it names no fixed place.
    EXPECT_FALSE(_isOwnFolder(QStringLiteral("D:Games\\Mine"), shared, others));
}

TEST(InstallFolderCheckEnvironment, TheSystemsFoldersComeFromTheEnvironment) {
    testing::TempHome home;
    testing::ScopedEnv env;
    env.set("ProgramFiles", QStringLiteral("C:\\Program Files"));
    env.set("ProgramData", QStringLiteral("C:\\ProgramData"));
    env.set("SystemRoot", QStringLiteral("C:\\Windows"));
    // Windows may define this variable itself. Removing it keeps a value inherited from the
    // machine out of the test.
    env.unset("ProgramW6432");
    const SharedFolders shared = SharedFolders::fromEnvironment();
    // With no other programs listed, each refusal below has to come from the shared folders alone.
    const OtherPrograms none;
    EXPECT_FALSE(_isOwnFolder(QStringLiteral("C:\\Program Files"), shared, none));
    EXPECT_FALSE(_isOwnFolder(QStringLiteral("C:\\ProgramData"), shared, none));
    EXPECT_FALSE(_isOwnFolder(QStringLiteral("C:\\Windows\\Temp\\x"), shared, none));
    EXPECT_FALSE(_isOwnFolder(home.localAppData(), shared, none));
    // No variable names this folder in the test; it has to be derived from the local application
    // data folder. A program one level deeper is accepted at the end.
    EXPECT_FALSE(_isOwnFolder(home.localAppData() + QStringLiteral("/Programs"), shared, none));
    EXPECT_FALSE(_isOwnFolder(home.appData(), shared, none));
    EXPECT_FALSE(_isOwnFolder(home.userProfile() + QStringLiteral("/Desktop"), shared, none));
    EXPECT_TRUE(_isOwnFolder(QStringLiteral("C:\\Program Files\\Foo"), shared, none));
    EXPECT_TRUE(_isOwnFolder(home.localAppData() + QStringLiteral("/Programs/Foo"), shared, none));
}

TEST(LeftoverKeyCheck, TakesOnlyAProgramsOwnKeyBelowSoftware) {
    // PowerShell's full provider path for the hive. The table mixes it with the short HKLM: form,
    // and both must be understood as the same place.
    const QString hklm = QStringLiteral("Microsoft.PowerShell.Core\\Registry::HKEY_LOCAL_MACHINE\\");
    const QString uninstall =
        hklm + QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
    const OtherPrograms others{{},
                               {uninstall + QStringLiteral("{B}"),
                                hklm + QStringLiteral("SOFTWARE\\GOG.com\\Games\\1207"), QString()}};
    // The level below Software decides. Foo is accepted there, but Microsoft, Classes and Policies
    // are shared. WOW6432Node counts as a second Software level, so Foo below it passes and
    // Microsoft below it does not. Below HKEY_USERS the user's identifier belongs to the root. A
    // key under Uninstall is accepted although it lies inside Microsoft, unless another program
    // has it: {b} equals the listed {B}.
    const struct {
        QString key;
        bool own;
    } cases[] = {
        {hklm + QStringLiteral("Software\\Foo"), true},
        {QStringLiteral("HKLM:\\Software\\WOW6432Node\\Foo [x64]"), true},
        {QStringLiteral("Microsoft.PowerShell.Core\\Registry::HKEY_USERS\\S-1-5-21-7\\Software\\Foo"), true},
        {uninstall + QStringLiteral("{A}"), true},
        {QStringLiteral("HKCU:\\Software\\Foo\\"), true},
        {QString(), false},
        {QStringLiteral("HKLM:\\Software"), false},
        {QStringLiteral("HKLM:\\Software\\Microsoft"), false},
        {hklm + QStringLiteral("SOFTWARE\\WOW6432Node"), false},
        {QStringLiteral("HKLM:\\Software\\WOW6432Node\\Microsoft"), false},
        {QStringLiteral("HKCU:\\Software\\Classes"), false},
        {QStringLiteral("HKCU:\\Software\\Policies"), false},
        {QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Foo"), false},
        {QStringLiteral("HKCR:\\Software\\Foo"), false},
        {uninstall, false},                                   // holds every program's key
        {uninstall + QStringLiteral("{b}"), false},           // another program's own
        {QStringLiteral("HKLM:\\SOFTWARE\\GOG.com"), false},  // holds a listed game
    };
    for (const auto& c : cases) EXPECT_EQ(_isOwnRegistryKey(c.key, others), c.own) << c.key.toStdString();
}

TEST_F(InstallFolderCheck, NameMatchesThatAreNotTheProgramsOwnAreDropped) {
    // Works on a copy, because the fixture's own description lists no registry keys.
    OtherPrograms withKeys = others;
    withKeys.registryPaths = {
        QStringLiteral("HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\B")};
    // The lists are files, folders, registry keys and services, in that order. The second service
    // name holds a quote and a semicolon, which could end a quoted PowerShell text and start
    // another command.
    const ResidualScanResult scan{
        {at(QStringLiteral("Temp/foo.log"))},
        {at(QStringLiteral("ProgramFiles/Foo")), at(QStringLiteral("ProgramFiles/Vendor")),
         at(QStringLiteral("Users/me/AppData/Local/Programs"))},
        {QStringLiteral("HKLM:\\Software\\Foo"), QStringLiteral("HKLM:\\Software\\Microsoft")},
        {QStringLiteral("FooSvc"), QStringLiteral("Foo Svc'; Stop-Computer")}};
    const ResidualScanResult kept = _keepOwnLeftovers(scan, shared, withKeys);
    // Files pass through unchanged, even this one, whose Temp folder was not created in the tree.
    EXPECT_EQ(kept.files, scan.files);
    // Vendor goes because it holds the other program A, and Local/Programs because it is a base
    // folder.
    EXPECT_EQ(kept.dirs, QStringList{at(QStringLiteral("ProgramFiles/Foo"))});
    EXPECT_EQ(kept.regKeys, QStringList{QStringLiteral("HKLM:\\Software\\Foo")});
    EXPECT_EQ(kept.services, QStringList{QStringLiteral("FooSvc")});
}

// The narrow choice keeps just what equals the given install folder or uninstall key.
// ProgramData\Foo, Software\Foo, the log file and the service match by name alone and are left
// out.
TEST(SurelyOwnLeftovers, AreTheInstallFolderAndTheOwnUninstallKey) {
    const QString key = QStringLiteral(
        "Microsoft.PowerShell.Core\\Registry::HKEY_LOCAL_"
        "MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
        "Uninstall\\Foo");
    const ResidualScanResult scan{
        {QStringLiteral("C:\\Temp\\foo.log")},
        {QStringLiteral("C:\\Program Files\\Foo\\"), QStringLiteral("C:\\ProgramData\\Foo")},
        {QStringLiteral("HKLM:\\Software\\Foo"), key},
        {QStringLiteral("FooSvc")}};
    const ResidualScanResult own = _surelyOwnLeftovers(scan, QStringLiteral("c:\\program files\\foo"), key);
    // The folder was asked for in lower case and without the closing backslash, but comes back in
    // the scan's spelling.
    EXPECT_EQ(own, (ResidualScanResult{{}, {QStringLiteral("C:\\Program Files\\Foo\\")}, {key}, {}}));
    // Subtracting splits the scan without loss: of its six entries two are surely own and four
    // remain.
    EXPECT_EQ(scan.without(own), (ResidualScanResult{{QStringLiteral("C:\\Temp\\foo.log")},
                                                     {QStringLiteral("C:\\ProgramData\\Foo")},
                                                     {QStringLiteral("HKLM:\\Software\\Foo")},
                                                     {QStringLiteral("FooSvc")}}));
    // An empty folder and an empty key select nothing, rather than matching everything.
    EXPECT_TRUE(_surelyOwnLeftovers(scan, QString(), QString()).isEmpty());
}

TEST(ResidualScanResultRecord, CountsAndMergesWithoutDuplicates) {
    const ResidualScanResult a{{QStringLiteral("f1")}, {QStringLiteral("C:\\A")}, {}, {QStringLiteral("S")}};
    const ResidualScanResult b{
        {QStringLiteral("f2")}, {QStringLiteral("c:\\a"), QStringLiteral("C:\\B")}, {}, {}};
    EXPECT_EQ(a.totalCount(), 3);
    EXPECT_FALSE(a.isEmpty());
    EXPECT_TRUE(ResidualScanResult{}.isEmpty());
    // Folders are compared without regard to case, so c:\a is dropped as a repeat of C:\A and the
    // first spelling stays. The total is therefore two files, two folders and one service, five
    // instead of six.
    const ResidualScanResult merged = a.mergedWith(b);
    EXPECT_EQ(merged.files, (QStringList{QStringLiteral("f1"), QStringLiteral("f2")}));
    EXPECT_EQ(merged.dirs, (QStringList{QStringLiteral("C:\\A"), QStringLiteral("C:\\B")}));
    EXPECT_EQ(merged.totalCount(), 5);
}

}  // namespace
}  // namespace vantrel::BoostService
