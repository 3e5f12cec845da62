// The performance and services tabs over a PowerShell that runs nothing (exit code 0, no output): no
// setting or service shows a state that nothing read, and a switch that nothing applied says so.
#include "app/screens/boost/tweak_writes.h"
#include "tests/app/tweak_tabs/tweak_tabs_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/windows_facilities_override.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace tweak_tabs_ran_nothing {

using boosttabs::kActionNotApplied;
using boosttabs::kPerformanceSettingCount;
using boosttabs::performanceSettings;

// Each test runs in two phases: rules such as answerLoadedReadings() may first give the tab real
// values, then powerShellRunsNothing() cuts PowerShell off. Where that call falls decides what is
// tested: before the load, the readings themselves come back empty; after it, only the switch
// does. The helpers then check what the widgets display, next to what the tab objects hold.
class TweakTabsRanNothing : public TweakTabsTest {
protected:
    // From now on every PowerShell exits with 0 and prints nothing, whatever the rules answered before.
    void powerShellRunsNothing() {
        // The predicate is asked about each call's program, so only launches of PowerShell are
        // silenced.
        fake.runNothing(
            [](const FakeProcessLauncher::Call& call) { return isPowerShellProgram(call.program); });
    }
    // Returns the first match, or null. A widget lacking the property compares as an empty string,
    // so it cannot match a non-empty value.
    QWidget* row(const QString& objectName, const char* property, const QString& value) const {
        for (QWidget* w : screen->findChildren<QWidget*>(objectName))
            if (w->property(property).toString() == value) return w;
        return nullptr;
    }
    // Accepts a null root, so a row() that found nothing gives an empty text and a failed
    // comparison instead of a crash.
    static QString textOf(QWidget* root, const QString& name) {
        auto* label = root ? root->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QString();
    }
    // Settles first so that pending updates are in the picture. The result of the save is not
    // checked, so an unwritable path does not fail the test.
    void save(const char* name) {
        settle();
        screen->grab().save(QStringLiteral("/tmp/ran_nothing_") + QLatin1String(name) +
                            QStringLiteral(".png"));
    }

    WindowsFacilitiesOverride windowsTools{true};
};

TEST_F(TweakTabsRanNothing, PerformanceShowsNoStateThatNothingRead) {
    powerShellRunsNothing();
    openWithoutWarmUp();
    screen->resize(1100, 900);
    screen->show();
    show(kPerformanceTab);
    await(performance()._loadPerformance());
    settle();
    // Without this, the checks below would also pass if the load had never launched anything,
    // since an unread setting is nullopt too.
    EXPECT_GT(fake.calls().size(), 0u);
    for (int i = 0; i < kPerformanceSettingCount; ++i) {
        const QString title = performanceSettings()[i].title;
        EXPECT_EQ(performance().settingValue(i), std::nullopt) << title.toStdString();
        QWidget* setting = row(QStringLiteral("toggleRow"), "title", title);
        ASSERT_NE(setting, nullptr) << title.toStdString();
        EXPECT_EQ(textOf(setting, QStringLiteral("toggleRowPillText")), QStringLiteral("—"));
        EXPECT_EQ(textOf(setting, QStringLiteral("toggleRowBadgeText")),
                  QStringLiteral("Lecture impossible"));
    }
    save("performance");
}

TEST_F(TweakTabsRanNothing, AGameModeSwitchThatNothingAppliedKeepsTheStateItRead) {
    answerLoadedReadings();
    openWithoutWarmUp();
    show(kPerformanceTab);
    await(performance()._loadPerformance());
    settle();
    ASSERT_EQ(performance().settingValue(0), std::optional<bool>(true));
    // Must come after the load: with no state read, a tap would only read again and no write would
    // be tried.
    powerShellRunsNothing();
    const QString title = performanceSettings()[0].title;
    click(row(QStringLiteral("toggleRow"), "title", title));
    VANTREL_EVENTUALLY(!snack().isEmpty());
    settle();
    // Nothing ran, so nothing of it can be in Windows: the state read stays, and the snack says why.
    EXPECT_TRUE(snack().contains(BoostService::kRanNothingMessage)) << snack().toStdString();
    EXPECT_EQ(performance().settingValue(0), std::optional<bool>(true));
    // The row is looked up again, so the check does not depend on the widget clicked earlier still
    // being there.
    EXPECT_EQ(textOf(row(QStringLiteral("toggleRow"), "title", title), QStringLiteral("toggleRowPillText")),
              QStringLiteral("ACTIVÉ"));
}

TEST_F(TweakTabsRanNothing, ServicesShowNoStateThatNothingRead) {
    powerShellRunsNothing();
    openWithoutWarmUp();
    screen->resize(1100, 760);
    screen->show();
    show(kServicesTab);
    await(settings()._loadFeatures());
    settle();
    // An empty list alone could mean that no service was found; this flag tells a failed reading
    // apart.
    EXPECT_TRUE(settings().featuresUnreadable());
    EXPECT_TRUE(screen->findChildren<QWidget*>(QStringLiteral("serviceRow")).isEmpty())
        << "no row, so no \"ARRÊTÉ\" read from nothing";
    EXPECT_EQ(textOf(screen.get(), QStringLiteral("servicesEmpty")),
              QStringLiteral("Impossible de lire l'état des services Windows : PowerShell s'est terminé sans "
                             "exécuter le script."));
    save("services");
}

TEST_F(TweakTabsRanNothing, AServiceSwitchThatNothingAppliedSaysSo) {
    answerLoadedReadings();
    openWithoutWarmUp();
    await(settings()._loadFeatures());
    show(kServicesTab);
    const QString id = QStringLiteral("sysMain");
    // The service has to be running for the click to ask for a stop, which is the wording the
    // snack is checked for below.
    ASSERT_TRUE(settings().featureRunning(id));
    powerShellRunsNothing();
    click(row(QStringLiteral("serviceRow"), "featureId", id));
    VANTREL_EVENTUALLY(!snack().isEmpty());
    settle();
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Impossible d'arrêter"))) << snack().toStdString();
    EXPECT_TRUE(snack().contains(BoostService::kRanNothingMessage)) << snack().toStdString();
    // Both the stored state and the pill are checked, as either could change without the other.
    EXPECT_TRUE(settings().featureRunning(id));
    EXPECT_EQ(textOf(row(QStringLiteral("serviceRow"), "featureId", id), QStringLiteral("servicePillText")),
              QStringLiteral("ACTIF"));
}

}  // namespace tweak_tabs_ran_nothing
}  // namespace vantrel::testing
