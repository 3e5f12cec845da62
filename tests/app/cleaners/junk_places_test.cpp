/*
 * Feeds _junkPlaces hand-built environments, an optional root and a confinement flag, and compares
 * the folders it gives with exact paths. A place that cannot be resolved stays in its list as an
 * empty string, so positions are fixed and the tests can index them. Only the last test changes
 * the process environment, because _windowsRoot takes no argument and reads its variable from
 * there.
 */
#include "app/services/boost/junk_places.h"
#include "tests/support/scoped_env.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::BoostService {
namespace places_test {

// Starts from an empty QProcessEnvironment, so nothing of the machine running the tests leaks in.
// A name listed with "" is set but blank, which differs from a name left out.
QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> values) {
    QProcessEnvironment env;
    for (const auto& [name, value] : values) env.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    return env;
}

TEST(JunkPlaces, WindowsFormFromTheDriveRootAndTheVariables) {
    // The root already ends in a backslash, and the expected paths show that no second one is
    // added. ProgramData and ProgramFiles(x86) are not listed, so their places come from defaults
    // under the root.
    const JunkPlaces p = _junkPlaces(environment({{"LOCALAPPDATA", "C:\\Users\\ana\\AppData\\Local"},
                                                  {"APPDATA", "C:\\Users\\ana\\AppData\\Roaming"}}),
                                     QStringLiteral("C:\\"), false);
    EXPECT_EQ(p.userTemp, QStringLiteral("C:\\Windows\\Temp"));  // TEMP unset
    EXPECT_EQ(p.windowsTemp, QStringLiteral("C:\\Windows\\Temp"));
    EXPECT_EQ(p.prefetch, QStringLiteral("C:\\Windows\\Prefetch"));
    EXPECT_EQ(p.updateDownload, QStringLiteral("C:\\Windows\\SoftwareDistribution\\Download"));
    EXPECT_EQ(p.windowsOld, QStringLiteral("C:\\Windows.old"));
    EXPECT_EQ(p.memoryDump, QStringLiteral("C:\\Windows\\MEMORY.DMP"));
    EXPECT_EQ(p.firefoxProfiles,
              QStringLiteral("C:\\Users\\ana\\AppData\\Roaming\\Mozilla\\Firefox\\Profiles"));
    EXPECT_EQ(p.explorerCache,
              QStringLiteral("C:\\Users\\ana\\AppData\\Local\\Microsoft\\Windows\\Explorer"));
    EXPECT_EQ(p.errorReports,
              (QStringList{QStringLiteral("C:\\Users\\ana\\AppData\\Local\\Microsoft\\Windows\\WER"),
                           QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\WER\\ReportArchive"),
                           QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\WER\\ReportQueue"),
                           QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\WER\\Temp")}));
    EXPECT_EQ(p.appCaches.size(), 10);
    // Index 5 is the first Steam folder and index 6, used by the confined test, the second. A
    // cache added ahead of them shifts both lookups.
    EXPECT_EQ(p.appCaches[5], QStringLiteral("C:\\Program Files (x86)\\Steam\\appcache\\httpcache"));
    EXPECT_EQ(p.crashDumpFolders, (QStringList{QStringLiteral("C:\\Users\\ana\\AppData\\Local\\CrashDumps"),
                                               QStringLiteral("C:\\Windows\\Minidump"),
                                               QStringLiteral("C:\\Windows\\LiveKernelReports")}));
}

// A blank variable's places never start at the drive's root: they stay, blank, as places nobody could
// resolve, so that their cleaners fail instead of finding nothing.
TEST(JunkPlaces, BlankVariablesLeaveTheirPlacesUnresolvedInsteadOfStartingAtTheDriveRoot) {
    const JunkPlaces p = _junkPlaces(environment({{"LOCALAPPDATA", ""},
                                                  {"TEMP", "D:\\Tmp"},
                                                  {"ProgramData", "D:\\PD"},
                                                  {"ProgramFiles(x86)", "E:\\PF"}}),
                                     QStringLiteral("C:\\"), false);
    EXPECT_EQ(p.userTemp, QStringLiteral("D:\\Tmp"));
    // Four empty strings, not an empty list: a result that had dropped its unresolved places would
    // not match.
    EXPECT_EQ(p.browserCaches, QStringList(4, QString()));
    EXPECT_TRUE(p.firefoxProfiles.isEmpty());
    EXPECT_TRUE(p.explorerCache.isEmpty());
    EXPECT_EQ(p.officeCaches, QStringList(2, QString()));
    EXPECT_EQ(p.storeCaches, QStringList(2, QString()));
    EXPECT_EQ(p.errorReports,
              (QStringList{QString(), QStringLiteral("D:\\PD\\Microsoft\\Windows\\WER\\ReportArchive"),
                           QStringLiteral("D:\\PD\\Microsoft\\Windows\\WER\\ReportQueue"),
                           QStringLiteral("D:\\PD\\Microsoft\\Windows\\WER\\Temp")}));
    // APPDATA is unset too: Discord's three places and the LOCALAPPDATA ones are unresolved.
    EXPECT_EQ(p.appCaches, (QStringList{QString(), QString(), QString(), QString(), QString(),
                                        QStringLiteral("E:\\PF\\Steam\\appcache\\httpcache"),
                                        QStringLiteral("E:\\PF\\Steam\\appcache\\shader"), QString(),
                                        QString(), QString()}));
    EXPECT_EQ(p.crashDumpFolders, (QStringList{QString(), QStringLiteral("C:\\Windows\\Minidump"),
                                               QStringLiteral("C:\\Windows\\LiveKernelReports")}));
}

struct ConfinedCase {
    const char* name;
    const char* temp;          // relative to the root when it does not start with '/'; "" leaves TEMP unset
    const char* expectedTemp;  // relative to the root; "" when skipped
};

class ConfinedPlaces : public ::testing::TestWithParam<ConfinedCase> {};

// A place must lie strictly below the root and may neither be a protected folder nor contain one.
// Lying below a protected folder is no obstacle: the temporary folder is usually itself under
// /tmp, which is on the protected list here, and its places must still resolve.
TEST_P(ConfinedPlaces, StayInsideTheRootAndAwayFromProtectedFolders) {
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/root");
    const QString home = root + QStringLiteral("/Users/ana/home");
    const ConfinedCase& c = GetParam();
    QProcessEnvironment env;
    const QString temp = QString::fromUtf8(c.temp);
    // "Tmp/x" becomes the root followed by "/Tmp/x", while "/var/tmp" is passed unchanged. An
    // empty string is not inserted, since a blank TEMP is another case than an absent one.
    if (!temp.isEmpty())
        env.insert(QStringLiteral("TEMP"),
                   temp.startsWith(QLatin1Char('/')) ? temp : root + QLatin1Char('/') + temp);
    env.insert(QStringLiteral("LOCALAPPDATA"), QStringLiteral("/elsewhere/Local"));

    const JunkPlaces p = _junkPlaces(env, root, true, {home, QStringLiteral("/tmp")});
    const QString expected = QString::fromUtf8(c.expectedTemp);
    // A refused TEMP gives an empty place and does not fall back to Windows/Temp; that default is
    // for an unset TEMP.
    EXPECT_EQ(p.userTemp, expected.isEmpty() ? QString() : root + QLatin1Char('/') + expected);
    // LOCALAPPDATA lies outside the root: none of its places is resolved.
    EXPECT_EQ(p.browserCaches, QStringList(4, QString()));
    EXPECT_TRUE(p.explorerCache.isEmpty());
    EXPECT_EQ(p.windowsTemp, root + QStringLiteral("/Windows/Temp"));
    EXPECT_EQ(p.appCaches[6], root + QStringLiteral("/Program Files (x86)/Steam/appcache/shader"));
}

// "." gives the root itself. "Tmp/../../x" begins like a path inside the root, but the first ".."
// undoes Tmp and the second leaves the root, so it ends at a sibling "x"; comparing prefixes
// without cleaning the path would accept it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfinedPlaces,
    ::testing::Values(ConfinedCase{"unset", "", "Windows/Temp"}, ConfinedCase{"inside", "Tmp/x", "Tmp/x"},
                      ConfinedCase{"outside", "/var/tmp", ""}, ConfinedCase{"systemTemp", "/tmp", ""},
                      ConfinedCase{"theHomeItself", "Users/ana/home", ""},
                      ConfinedCase{"holdsTheHome", "Users/ana", ""}, ConfinedCase{"theRootItself", ".", ""},
                      ConfinedCase{"climbsOut", "Tmp/../../x", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JunkPlaces, ConfinedWithoutARootNothingIsResolved) {
    // With confinement on and no root there is nothing to be inside of, so even absolute variables
    // are ignored rather than used as they are.
    const JunkPlaces p = _junkPlaces(environment({{"TEMP", "/srv/tmp"}, {"LOCALAPPDATA", "/srv/local"}}),
                                     std::nullopt, true, {});
    EXPECT_TRUE(p.userTemp.isEmpty());
    EXPECT_TRUE(p.windowsOld.isEmpty());
    for (const QStringList& places : {p.browserCaches, p.errorReports, p.deliveryOptimization, p.appCaches,
                                      p.officeCaches, p.storeCaches, p.crashDumpFolders}) {
        // Joining an empty list gives an empty string too, so the list must first be shown to hold
        // entries; the join then proves each of them blank.
        EXPECT_FALSE(places.isEmpty());
        EXPECT_EQ(places.join(QString()), QString());
    }
}

TEST(JunkPlaces, TheDeveloperAidNamesAnExistingAbsoluteFolder) {
    QTemporaryDir dir;
    testing::ScopedEnv env;
    env.set(kWindowsRootVariable, dir.path());
    EXPECT_EQ(_windowsRoot(), dir.path());
    // Absolute but not on disk, then relative: both give nullopt, the same as an unset variable,
    // and never the raw value.
    env.set(kWindowsRootVariable, dir.path() + QStringLiteral("/missing"));
    EXPECT_EQ(_windowsRoot(), std::nullopt);
    env.set(kWindowsRootVariable, QStringLiteral("relative/root"));
    EXPECT_EQ(_windowsRoot(), std::nullopt);
    env.unset(kWindowsRootVariable);
    EXPECT_EQ(_windowsRoot(), std::nullopt);
}

}  // namespace places_test
}  // namespace vantrel::BoostService
