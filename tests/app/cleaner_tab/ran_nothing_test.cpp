// The full clean over the real cleaners with a PowerShell that runs nothing (exit code 0, no output): the
// steps that go through PowerShell, the recycle bin and the DNS cache among them, are failures, never
// ticked.
#include "tests/support/ran_nothing.h"
#include "app/services/boost/full_clean.h"
#include "app/services/boost/junk_places.h"
#include "tests/app/cleaner_tab/cleaner_tab_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace cleaner_ran_nothing {

class CleanerRanNothing : public CleanerTabTest {
protected:
    void SetUp() override {
        // The folder cleaners work on the test's own tree, never on this machine's folders.
        env.set(BoostService::kWindowsRootVariable, home.root());
        env.unset("ProgramData");
        env.unset("ProgramFiles(x86)");
    }

    TempHome home;
    ScopedEnv env;
    RanNothingWindows windows;
};

TEST_F(CleanerRanNothing, TheFullCleanTicksNoStepThatRanNothing) {
    openCleaner(boosttabs::CleanerServices::live());
    click(QStringLiteral("cleanerAnalyseButton"));
    VANTREL_EVENTUALLY_WITHIN(find(QStringLiteral("cleanerSummaryCard")) != nullptr, 20000);
    fullClean();
    VANTREL_EVENTUALLY_WITHIN(!module()->cleaning() && find(QStringLiteral("cleanerResult")) != nullptr,
                              30000);
    QHash<QString, QString> status;
    for (const boosttabs::FullCleanLogEntry& entry : module()->fullCleanProgress().log)
        status[entry.label] = entry.status;
    for (const QString& step : {QStringLiteral("Corbeille"), QStringLiteral("Vidage du cache DNS")})
        EXPECT_EQ(status.value(step), QLatin1String(BoostService::kStepError)) << step.toStdString();
    // Its folder is looked for on disk first: absent here, it has nothing to clean, never a tick.
    for (auto it = status.cbegin(); it != status.cend(); ++it)
        EXPECT_NE(it.value(), QLatin1String(BoostService::kStepDone)) << it.key().toStdString();
    const QString banner = labelTextsIn(find(QStringLiteral("cleanerResultBanner"))).join(QLatin1Char(' '));
    EXPECT_TRUE(banner.contains(QStringLiteral("Nettoyage incomplet"))) << banner.toStdString();
    settle();
    screen->grab().save(QStringLiteral("/tmp/ran_nothing_full_clean.png"));
}

// Linux without a tree to work on: no place can be resolved. Nothing is "rien à nettoyer", nothing is
// measured, and no category's sum is a figure.
TEST_F(CleanerRanNothing, WithoutATreeNoPlaceIsCleanOrMeasured) {
    env.unset(BoostService::kWindowsRootVariable);
    openCleaner(boosttabs::CleanerServices::live());
    click(QStringLiteral("cleanerAnalyseButton"));
    VANTREL_EVENTUALLY_WITHIN(find(QStringLiteral("cleanerSummaryCard")) != nullptr, 20000);
    QStringList badges;
    for (QWidget* w : findAll(QStringLiteral("cleanerCategoryBadge"))) badges << labelText(w);
    EXPECT_EQ(badges.first(), QStringLiteral("non mesuré"));
    EXPECT_EQ(badges.last(), QStringLiteral("non mesuré"))
        << "the recycle bin and update cache were not measured";
    EXPECT_EQ(text(QStringLiteral("cleanerTotal")), QStringLiteral("Non mesuré"));
    fullClean();
    VANTREL_EVENTUALLY_WITHIN(!module()->cleaning() && find(QStringLiteral("cleanerResult")) != nullptr,
                              30000);
    ASSERT_FALSE(module()->fullCleanProgress().log.isEmpty());
    for (const boosttabs::FullCleanLogEntry& entry : module()->fullCleanProgress().log)
        EXPECT_EQ(entry.status, QLatin1String(BoostService::kStepError)) << entry.label.toStdString();
    settle();
    const QString shown = labelTextsIn(screen.get()).join(QLatin1Char('\n'));
    EXPECT_FALSE(shown.contains(QStringLiteral("rien à nettoyer"))) << shown.toStdString();
    screen->grab().save(QStringLiteral("/tmp/truth72_cleaner_no_tree.png"));
}

}  // namespace cleaner_ran_nothing
}  // namespace vantrel::testing
