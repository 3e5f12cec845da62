// The cleaner tab over the real cleaners, their scripts run under PowerShell 7: a Windows step that failed
// is shown as a failure, never as a cleaning done. Renders the failed states into the build folder's
// review/ as well.
#include "app/platform/windows_facilities.h"
#include "app/services/boost/full_clean.h"
#include "app/services/boost/junk_places.h"
#include "app/widgets/palette.h"
#include "tests/app/cleaner_tab/cleaner_tab_fixture.h"
#include "tests/support/layout_checks.h"
#include "tests/support/real_powershell.h"
#include "tests/support/scoped_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace vantrel::testing {
namespace live_cleaner_failures {

class LiveCleanerTab : public CleanerTabTest {
protected:
    void SetUp() override {
        VANTREL_REQUIRE_PWSH();
        ps = std::make_unique<RealPowerShell>();
        platform::overrideWindowsFacilitiesForTests(true);
        // The folder cleaners work on the test's own tree, never on this machine's folders.
        env.set(BoostService::kWindowsRootVariable, ps->home().root());
        env.unset("TEMP");
        env.unset("ProgramData");
        env.unset("ProgramFiles(x86)");
    }
    void TearDown() override {
        CleanerTabTest::TearDown();
        ps.reset();
        platform::overrideWindowsFacilitiesForTests(std::nullopt);
    }

    void openLive() { openCleaner(boosttabs::CleanerServices::live()); }
    void failingProgram(const QString& program, const QString& match) {
        ToolRule rule;
        rule.command = program;
        rule.match = match;
        rule.err = {QStringLiteral("Accès refusé.")};
        rule.exitCode = 1;
        ps->on(rule);
    }
    void failingCmdlet(const QString& cmdlet, const QString& message) {
        ToolRule rule;
        rule.command = cmdlet;
        rule.error = message;
        ps->on(rule);
    }
    void binWithAFile() {
        ps->home().file(QStringLiteral("$Recycle.Bin/") + kAccountSid + QStringLiteral("/$RABC123.txt"),
                        QByteArray(700, 'x'));
    }
    void save(const char* name) {
        settle();
        SCOPED_TRACE(name);
        expectLaidOut(screen.get());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        EXPECT_TRUE(screen->grab().toImage().save(folder + QStringLiteral("/cleaner_live_") +
                                                  QLatin1String(name) + QStringLiteral(".png")));
    }

    ScopedEnv env;
    std::unique_ptr<RealPowerShell> ps;
};

class LiveCleanerItem;

struct ItemCase {
    const char* name;
    const char* item;
    void (LiveCleanerItem::*arrange)();  // null: Windows does the work
    const char* snack;
    bool success;
};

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
    VANTREL_EVENTUALLY_EQ(snack(), QString::fromUtf8(c.snack));
    EXPECT_EQ(shownSnackColour(screen.get()) == QColor(palette::kErrorSnack), !c.success);
    if (!c.success) save(c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Items, LiveCleanerItem,
    ::testing::Values(ItemCase{"iconCacheRebuilt", "icon", nullptr, "Cache icônes reconstruit", true},
                      ItemCase{"iconCacheFailed", "icon", &LiveCleanerItem::failIconCache,
                               "Échec du nettoyage : Cache icônes", false},
                      ItemCase{"binCleared", "recycleBin", &LiveCleanerItem::fileInBin, "Corbeille vidée ",
                               true},
                      ItemCase{"binRefused", "recycleBin", &LiveCleanerItem::refuseBin,
                               "Échec du nettoyage : Corbeille", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveCleanerTab, AFullCleanWhoseDnsFlushFailedEndsIncomplete) {
    failingProgram(QStringLiteral("ipconfig"), QStringLiteral("/flushdns"));
    openLive();
    click(QStringLiteral("cleanerAnalyseButton"));
    VANTREL_EVENTUALLY_WITHIN(find(QStringLiteral("cleanerSummaryCard")) != nullptr, 20000);
    fullClean();
    VANTREL_EVENTUALLY_WITHIN(!module()->cleaning() && find(QStringLiteral("cleanerResult")) != nullptr,
                              30000);
    QStringList failed;
    for (const boosttabs::FullCleanLogEntry& entry : module()->fullCleanProgress().log) {
        if (entry.status == QLatin1String(BoostService::kStepError)) failed << entry.label;
    }
    EXPECT_EQ(failed, QStringList{QStringLiteral("Vidage du cache DNS")});
    const QString banner = labelTextsIn(find(QStringLiteral("cleanerResultBanner"))).join(QLatin1Char(' '));
    EXPECT_TRUE(banner.contains(QStringLiteral("Nettoyage incomplet : 1 étape(s)"))) << banner.toStdString();
    save("full_clean_dns_failed");
}

}  // namespace live_cleaner_failures
}  // namespace vantrel::testing
