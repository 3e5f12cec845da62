// The cleaner tab over the real cleaners, their scripts run under PowerShell 7: a Windows step that failed
// is shown as a failure, never as a cleaning done. Renders the failed states into the build folder's
// review/ as well.
#include "app/platform/windows_facilities.h"
#include "app/services/boost/full_clean.h"
#include "app/services/boost/junk_places.h"
#include "app/widgets/palette.h"
#include "tests/app/cleaner_tab/cleaner_tab_fixture.h"
#include "tests/support/faulty_file_tree.h"
#include "tests/support/layout_checks.h"
#include "tests/support/real_powershell.h"
#include "tests/support/scoped_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::testing {
namespace live_cleaner_failures {

// Rules and files have to be in place before the click that runs the cleaner, so the tests arrange
// first and act afterwards. The fake failures are set on ps, while the folders come from
// ps->home().
class LiveCleanerTab : public CleanerTabTest {
protected:
    void SetUp() override {
        VANTREL_REQUIRE_PWSH();
        ps = std::make_unique<RealPowerShell>();
        // Makes the code take its Windows path whatever system runs the tests.
        platform::overrideWindowsFacilitiesForTests(true);
        // The folder cleaners work on the test's own tree, never on this machine's folders.
        env.set(BoostService::kWindowsRootVariable, ps->home().root());
        // Inherited values of these could still name the machine's real folders in spite of the
        // root set above.
        env.unset("TEMP");
        env.unset("ProgramData");
        env.unset("ProgramFiles(x86)");
    }
    // Googletest calls TearDown even when SetUp stopped early, so ps may still be null here;
    // reset() accepts that. The base goes first, while the shell and the override are still in
    // place. The override is not a member of the fixture, so it has to be cleared by hand or it
    // would carry over into later tests.
    void TearDown() override {
        CleanerTabTest::TearDown();
        ps.reset();
        platform::overrideWindowsFacilitiesForTests(std::nullopt);
    }

    void openLive() { openCleaner(boosttabs::CleanerServices::live()); }
    // A native program reports failure through its exit code and its error stream, so both are
    // set. match narrows the rule to certain calls, as with "/flushdns" for ipconfig.
    void failingProgram(const QString& program, const QString& match) {
        ToolRule rule;
        rule.command = program;
        rule.match = match;
        rule.err = {QStringLiteral("Accès refusé.")};
        rule.exitCode = 1;
        ps->on(rule);
    }
    // A cmdlet has no exit code of its own; its failure is an error carrying a message, hence
    // rule.error instead of err and exitCode.
    void failingCmdlet(const QString& cmdlet, const QString& message) {
        ToolRule rule;
        rule.command = cmdlet;
        rule.error = message;
        ps->on(rule);
    }
    // Windows keeps deleted files in a folder per account SID, their content under names starting
    // with $R. The 700 bytes give the cleaner something to empty.
    void binWithAFile() {
        ps->home().file(QStringLiteral("$Recycle.Bin/") + kAccountSid + QStringLiteral("/$RABC123.txt"),
                        QByteArray(700, 'x'));
    }
    // Checks the layout as well as taking the picture; the trace puts the state's name on any
    // layout failure. A later run overwrites the picture of the same name.
    void save(const char* name) {
        settle();
        SCOPED_TRACE(name);
        expectLaidOut(screen.get());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        EXPECT_TRUE(screen->grab().toImage().save(folder + QStringLiteral("/cleaner_live_") +
                                                  QLatin1String(name) + QStringLiteral(".png")));
    }

    // The assertion only leaves put() itself: the test is marked as failed, but its caller carries
    // on. The file is closed on return, so its full size is on disk before a cleaner looks at it.
    static void put(const QString& file, qint64 size) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
        out.write(QByteArray(size, 'x'));
    }

    ScopedEnv env;
    std::unique_ptr<RealPowerShell> ps;
};

// Declared ahead because ItemCase holds a pointer to one of its members, while the class itself
// needs ItemCase as its parameter type.
class LiveCleanerItem;

struct ItemCase {
    // Used both as the test's suffix and as the picture's file name, so it has to be unique and
    // made of letters and digits.
    const char* name;
    const char* item;
    void (LiveCleanerItem::*arrange)();  // null: Windows does the work
    // The whole message on success, only its beginning on failure.
    const char* snack;
    bool success;
    const char* why = "";  // for a failure: Windows' words the message must carry after the item's name
};

// The arrange steps are public because the case table takes their addresses from outside the
// class. They take no arguments, to fit the pointer type in ItemCase.
class LiveCleanerItem : public LiveCleanerTab, public ::testing::WithParamInterface<ItemCase> {
public:
    void failIconCache() { failingProgram(QStringLiteral("ie4uinit"), {}); }
    void fileInBin() { binWithAFile(); }
    void refuseBin() {
        binWithAFile();
        failingCmdlet(QStringLiteral("Clear-RecycleBin"), QStringLiteral("Access is denied."));
    }
};

TEST_P(LiveCleanerItem, ShowsAFailedStepAsAFailure) {
    const ItemCase& c = GetParam();
    if (c.arrange) (this->*c.arrange)();
    openLive();
    click(QStringLiteral("cleanItem_") + QLatin1String(c.item));
    const QString expected = QString::fromUtf8(c.snack);
    if (c.success) {
        VANTREL_EVENTUALLY_EQ(snack(), expected);
    } else {
        // What failed, then why, in Windows' words.
        VANTREL_EVENTUALLY(snack().startsWith(expected + QStringLiteral(" — ")));
        // Checked apart from the prefix, so other words may stand between the dash and the reason.
        // For binRefused the text given to Clear-RecycleBin has to come through to the message
        // unchanged.
        EXPECT_TRUE(snack().contains(QString::fromUtf8(c.why))) << snack().toStdString();
    }
    // Compares two booleans, so it works both ways: red for a failure, and any other colour for a
    // success.
    EXPECT_EQ(shownSnackColour(screen.get()) == QColor(palette::kErrorSnack), !c.success);
    if (!c.success) save(c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Items, LiveCleanerItem,
    ::testing::Values(ItemCase{"iconCacheRebuildAsked", "icon", nullptr,
                               "Reconstruction du cache des icônes demandée à Windows", true},
                      ItemCase{"iconCacheFailed", "icon", &LiveCleanerItem::failIconCache,
                               "Échec du nettoyage : Cache des icônes", false, "ie4uinit"},
                      ItemCase{"binCleared", "recycleBin", &LiveCleanerItem::fileInBin, "Corbeille vidée ",
                               true},
                      ItemCase{"binRefused", "recycleBin", &LiveCleanerItem::refuseBin,
                               "Échec du nettoyage : Corbeille", false, "Access is denied."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveCleanerTab, AFullCleanWhoseDnsFlushFailedEndsIncomplete) {
    // Only the DNS flush is made to fail, so any other label in the failed list below is a real
    // surprise.
    failingProgram(QStringLiteral("ipconfig"), QStringLiteral("/flushdns"));
    openLive();
    click(QStringLiteral("cleanerAnalyseButton"));
    VANTREL_EVENTUALLY_WITHIN(find(QStringLiteral("cleanerSummaryCard")) != nullptr, 20000);
    fullClean();
    // Both conditions are needed: cleaning() is also false before the clean has started, and only
    // the result widget shows that it ran to its end.
    VANTREL_EVENTUALLY_WITHIN(!module()->cleaning() && find(QStringLiteral("cleanerResult")) != nullptr,
                              30000);
    // Collects labels rather than a count, so a mismatch names the step that failed unexpectedly.
    QStringList failed;
    for (const boosttabs::FullCleanLogEntry& entry : module()->fullCleanProgress().log) {
        if (entry.status == QLatin1String(BoostService::kStepError)) failed << entry.label;
    }
    EXPECT_EQ(failed, QStringList{QStringLiteral("Vidage du cache DNS")});
    const QString banner = labelTextsIn(find(QStringLiteral("cleanerResultBanner"))).join(QLatin1Char(' '));
    EXPECT_TRUE(banner.contains(QStringLiteral("Nettoyage incomplet : 1 étape(s)"))) << banner.toStdString();
    save("full_clean_dns_failed");
}

// What Windows kept is still on the disk: the item says what went and what stayed, in red; the full
// clean leaves the steps that kept something without their tick, and counts only what went.
TEST_F(LiveCleanerTab, WhatWindowsKeptIsNamedAndNeverCountedAsFreed) {
    // One thumbnail file of 5 Ko is refused and one of 1 Ko goes, so the freed and kept amounts in
    // the message cannot be mistaken for each other.
    FaultyFileTree files;
    const QString explorer = ps->home().localAppData() + QStringLiteral("/Microsoft/Windows/Explorer/");
    put(explorer + QStringLiteral("thumbcache_32.db"), 5 * 1024);
    put(explorer + QStringLiteral("thumbcache_96.db"), 1024);
    put(explorer + QStringLiteral("iconcache_32.db"), 1024 * 1024);
    files.failDelete(explorer + QStringLiteral("thumbcache_32.db"));
    openLive();
    click(QStringLiteral("cleanerAnalyseButton"));
    VANTREL_EVENTUALLY_WITHIN(find(QStringLiteral("cleanerSummaryCard")) != nullptr, 20000);
    // Nobody measured the icon cache (its 1 Mo file is there): no figure, never "0 o".
    EXPECT_EQ(find(QStringLiteral("cleanItem_icon"))->findChild<QWidget*>(QStringLiteral("cleanItemSize")),
              nullptr);
    click(QStringLiteral("cleanItem_thumb"));
    // Only the beginning is fixed: 1024 bytes gone, 5120 kept. What follows the last colon is left
    // open.
    const QString said = QStringLiteral("Cache des miniatures : ") + formatBytes(1024) +
                         QStringLiteral(" — en échec : ") + formatBytes(5 * 1024) +
                         QStringLiteral(" conservés par Windows : ");
    VANTREL_EVENTUALLY(snack().startsWith(said));
    EXPECT_EQ(shownSnackColour(screen.get()), QColor(palette::kErrorSnack));
    save("thumbnail_kept");

    // A memory dump Windows keeps and a Delivery Optimization folder it will not list.
    const QString root = ps->home().root();
    put(root + QStringLiteral("/Windows/MEMORY.DMP"), 8 * 1024);
    put(root + QStringLiteral("/Windows/Minidump/a.dmp"), 2048);
    const QString delivery = root + QStringLiteral(
                                        "/Windows/ServiceProfiles/NetworkService/AppData/Local/Microsoft/"
                                        "Windows/DeliveryOptimization/Cache");
    put(delivery + QStringLiteral("/piece.bin"), 5000);
    files.failDelete(root + QStringLiteral("/Windows/MEMORY.DMP"));
    files.failListing(delivery);
    // The thumbnail clean has to be over before the full clean is started.
    VANTREL_EVENTUALLY(!module()->cleaning());
    fullClean();
    VANTREL_EVENTUALLY_WITHIN(!module()->cleaning() && find(QStringLiteral("cleanerResult")) != nullptr,
                              30000);
    // Keyed by label, so the order of the steps does not matter. value() returns an empty entry
    // for a missing label, which then fails the status check instead of crashing.
    QMap<QString, boosttabs::FullCleanLogEntry> steps;
    for (const boosttabs::FullCleanLogEntry& entry : module()->fullCleanProgress().log)
        steps[entry.label] = entry;
    const auto dumps = steps.value(QStringLiteral("Crash dumps et minidumps"));
    EXPECT_EQ(dumps.status, QLatin1String(BoostService::kStepError));
    EXPECT_TRUE(dumps.detail.startsWith(formatBytes(8 * 1024) + QStringLiteral(" conservés par Windows : ")))
        << dumps.detail.toStdString();
    const auto optimisation = steps.value(QStringLiteral("Cache Delivery Optimization"));
    EXPECT_EQ(optimisation.status, QLatin1String(BoostService::kStepError));
    // A folder that cannot be listed has no known size, so the detail names the folder where the
    // dump's gives an amount.
    EXPECT_TRUE(optimisation.detail.startsWith(delivery + QStringLiteral(" non lu : ")))
        << optimisation.detail.toStdString();
    // The dump's 8 Ko and the unread folder's bytes are still there: only what went is "libérés".
    ASSERT_TRUE(module()->lastFullCleanResult());
    // The minidump's 2048 bytes fit under the limit; adding the kept dump would make 10240 and
    // break it. So would counting the 1 Mo icon cache file.
    EXPECT_LT(module()->lastFullCleanResult()->freedBytes, 8 * 1024);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Windows/MEMORY.DMP")));
    // One refused file does not save its neighbour: the same step still removes the minidump.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Windows/Minidump/a.dmp")));
    const QString banner = labelTextsIn(find(QStringLiteral("cleanerResultBanner"))).join(QLatin1Char(' '));
    EXPECT_TRUE(banner.contains(QStringLiteral("Nettoyage incomplet"))) << banner.toStdString();
    save("full_clean_kept");
}

}  // namespace live_cleaner_failures
}  // namespace vantrel::testing
