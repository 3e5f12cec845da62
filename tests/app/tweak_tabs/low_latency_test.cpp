/*
 * Checks the timer part of the low latency tab, with periods counted in units of 100 ns, so 5000
 * is 0.5 ms and 156250 is 15.625 ms. The first tests feed readings to the rules that choose a
 * label, a mode, a balanced target and the restart notice. The others open a screen over a fake
 * timer engine, click chips or run the periodic refresh, and compare the engine's recorded calls
 * with the shared timer state, the preference file and the snack message. Engine settings that
 * affect start-up must be made before open(), because opening the screen already restores a saved
 * choice.
 */
#include "app/common/async.h"
#include "app/screens/boost/tabs/low_latency/low_latency_tab.h"
#include "app/services/boost/timer_resolution.h"
#include "tests/app/tweak_tabs/tweak_tabs_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/unit_text.h"

#include <gmock/gmock.h>
#include <QFile>
#include <QLayout>
#include <QSet>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace low_latency_test {

using boosttabs::LowLatencyModule;
using boosttabs::TimerModeChips;

// --- Rules ---

struct ModeCase {
    const char* name;
    // Empty when the timer could not be read.
    std::optional<TimerResolutionInfo> info;
    // The period the user chose, empty when there is no choice. When set, it decides the result in
    // place of the current period.
    std::optional<int> wanted;
    const char* status;
    // The internal key of the chip to mark: custom matches none of the three chips, and none
    // stands for no usable reading.
    const char* mode;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ModeCase. Without it, a failure would print the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

// The minimum resolution is the longest period, so the usual call passes 156250 before 5000. The
// last field, globalTimerActive, is left unknown.
TimerResolutionInfo reading(int minimum, int maximum, int current) {
    return {minimum, maximum, current, std::nullopt};
}

class TimerStatusAndMode : public ::testing::TestWithParam<ModeCase> {};

// The label and the mode are computed by separate functions from the same input, so testing them
// together keeps the pill and the marked chip in agreement.
TEST_P(TimerStatusAndMode, FollowTheReadingAndTheWantedPeriod) {
    const ModeCase& c = GetParam();
    EXPECT_EQ(LowLatencyModule::_timerResolutionStatusLabel(c.info, c.wanted), QString::fromUtf8(c.status));
    EXPECT_EQ(LowLatencyModule::_timerResolutionActiveMode(c.info, c.wanted), QString::fromUtf8(c.mode));
}

// A period within 1 of a bound counts as that bound: 5001 is boost and a wanted 156249 is default.
// A wanted period outweighs the current one, so WantedFinest is boost while the timer still runs
// at 156250, but a wanted 0 counts as no choice. When both bounds are equal, boost wins over
// default. Without a usable reading the result is none, even if a period is wanted.
INSTANTIATE_TEST_SUITE_P(
    Readings, TimerStatusAndMode,
    ::testing::Values(
        ModeCase{"DefaultPeriod", reading(156250, 5000, 156250), std::nullopt, "Par défaut", "default"},
        ModeCase{"FinestPeriod", reading(156250, 5000, 5000), std::nullopt, "Boost détecté", "boost"},
        ModeCase{"OneMillisecond", reading(156250, 5000, 10000), std::nullopt, "Personnalisé", "balanced"},
        ModeCase{"OtherPeriod", reading(156250, 5000, 20000), std::nullopt, "Personnalisé", "custom"},
        ModeCase{"BoundsTheOtherWayRound", reading(5000, 156250, 5001), std::nullopt, "Boost détecté",
                 "boost"},
        ModeCase{"WantedFinest", reading(156250, 5000, 156250), 5000, "Boost activé", "boost"},
        ModeCase{"WantedBalanced", reading(156250, 5000, 5000), 10000, "Mode réduit", "balanced"},
        ModeCase{"WantedDefault", reading(156250, 5000, 5000), 156249, "Par défaut", "default"},
        ModeCase{"WantedZeroIsNone", reading(156250, 5000, 5000), 0, "Boost détecté", "boost"},
        ModeCase{"EqualBoundsAtTheBound", reading(5000, 5000, 5001), std::nullopt, "Boost détecté", "boost"},
        ModeCase{"EqualBoundsElsewhere", reading(5000, 5000, 7000), std::nullopt, "Personnalisé", "custom"},
        ModeCase{"EqualBoundsWanted", reading(5000, 5000, 7000), 5000, "Boost activé", "boost"},
        ModeCase{"NoReading", std::nullopt, 5000, "Indisponible", "none"},
        ModeCase{"ZeroRecord", TimerResolutionInfo{}, std::nullopt, "Indisponible", "none"},
        ModeCase{"NoMinimum", reading(0, 5000, 5000), std::nullopt, "Indisponible", "none"}),
    [](const auto& info) { return std::string(info.param.name); });

class BalancedTarget : public ::testing::TestWithParam<std::pair<int, int>> {};

// The pairs are minimum and maximum in either order, so the checks go through finest() and
// coarsest() and never assume which one is smaller.
TEST_P(BalancedTarget, LiesWithinTheBoundsAndApartFromThemWhenTheyAllowIt) {
    const auto [minimum, maximum] = GetParam();
    const TimerResolutionInfo info = reading(minimum, maximum, maximum);
    const int target = _timerResolutionReducedTarget(info);
    EXPECT_GE(target, info.finest());
    EXPECT_LE(target, info.coarsest());
    // A target more than 1 away from both bounds needs a gap of at least 4. Between 5000 and 5004
    // only 5002 fits, and between 5000 and 5003 nothing does, so that pair is held to the range
    // check alone.
    if (info.coarsest() - info.finest() > 3) {
        // A distance of 1 would not be enough, because the mode rule treats 5001 as the bound 5000
        // and would mark the boost chip instead.
        EXPECT_GT(target - info.finest(), 1);
        EXPECT_GT(info.coarsest() - target, 1);
        // Then the balanced chip is marked for its own period, never boost or default.
        EXPECT_EQ(LowLatencyModule::_timerResolutionActiveMode(info, target), QStringLiteral("balanced"));
        EXPECT_EQ(LowLatencyModule::_timerResolutionStatusLabel(info, target), QStringLiteral("Mode réduit"));
    }
    // One millisecond is the preferred target when it is clear of both bounds. With 5000 and 10002
    // it is exactly 2 below the coarsest and must be used; with 5000 and 10001 it is too close and
    // another value has to be found.
    if (10000 - info.finest() > 1 && info.coarsest() - 10000 > 1) {
        EXPECT_EQ(target, 10000);
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, BalancedTarget,
                         ::testing::Values(std::pair{156250, 5000}, std::pair{5000, 156250},
                                           std::pair{10000, 156250}, std::pair{5000, 10000},
                                           std::pair{5000, 10001}, std::pair{5000, 10002},
                                           std::pair{9999, 10001}, std::pair{5000, 5004},
                                           std::pair{5000, 5003}, std::pair{5000, 5000}, std::pair{1, 2},
                                           std::pair{20000, 156250}));

struct NoticeCase {
    const char* name;
    bool companion;
    std::optional<TimerResolutionInfo> info;
    bool shown;
};

void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << c.name;
}

class RestartNotice : public ::testing::TestWithParam<NoticeCase> {};

// The notice needs four things together: a companion, a reading, a current period of at least
// 10000, and a global flag that is explicitly false. An unknown flag is not taken as false, so no
// restart is asked for on a guess.
TEST_P(RestartNotice, OnlyForAHeldPeriodThatIsNotGlobalYet) {
    const NoticeCase& c = GetParam();
    EXPECT_EQ(LowLatencyModule::showsRestartNotice(c.info, c.companion), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, RestartNotice,
    ::testing::Values(
        NoticeCase{"HeldNotGlobal", true, TimerResolutionInfo{156250, 5000, 10000, false}, true},
        NoticeCase{"Global", true, TimerResolutionInfo{156250, 5000, 10000, true}, false},
        NoticeCase{"GlobalUnknown", true, TimerResolutionInfo{156250, 5000, 10000, std::nullopt}, false},
        NoticeCase{"FinerThanOneMillisecond", true, TimerResolutionInfo{156250, 5000, 9999, false}, false},
        NoticeCase{"NoCompanion", false, TimerResolutionInfo{156250, 5000, 10000, false}, false},
        NoticeCase{"NoReading", true, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimerModeChipsLayout, StandInARowFrom720Pixels) {
    TimerModeChips chips;
    for (int i = 0; i < 3; ++i) {
        // The chip becomes a direct child of the container, as the search below relies on, and is
        // therefore deleted with it.
        auto* chip = new QWidget;
        // Gives the chips a real height, so that stacked chips have different top edges.
        chip->setMinimumHeight(60);
        chips.addChip(chip);
    }
    chips.show();
    // Counts the distinct top edges at a given width: three chips in a row share one, stacked
    // chips have three. activate() applies a pending layout at once, so the geometry read next is
    // that of the new width.
    const auto rows = [&chips](int width) {
        chips.resize(width, 400);
        QCoreApplication::processEvents();
        chips.layout()->activate();
        QSet<int> tops;
        for (QWidget* chip : chips.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            tops.insert(chip->geometry().top());
        return tops.size();
    };
    EXPECT_EQ(rows(719), 3);
    EXPECT_TRUE(chips.stacked());
    EXPECT_EQ(rows(720), 1);
    EXPECT_FALSE(chips.stacked());
    // Going back below the limit must stack the chips again, so the switch works in both
    // directions on the same widget.
    EXPECT_EQ(rows(719), 3);
}

// --- The tab over a screen ---

class LowLatencyTabTest : public TweakTabsTest {
protected:
    TimerResolutionState& timer() { return sharedState<TimerResolutionState>(); }
    // The three chips share an object name and differ in their title property. The result is null
    // when no chip has the title.
    QWidget* chip(const QString& title) {
        for (QWidget* w : screen->findChildren<QWidget*>(QStringLiteral("timerModeChip")))
            if (w->property("title").toString() == title) return w;
        return nullptr;
    }
    // A missing file and an empty one both give an empty string; tests that care about the
    // difference use QFile::exists.
    QString prefFileText() const {
        QFile file(BoostService::_timerPrefFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The tab over a reading of 15.63 ms with 0.5 ms at best.
    void openOnDefault() {
        open();
        // The reading is placed in the shared state directly, not fetched from the engine. The
        // engine's call list therefore starts without a read, which the tests comparing the whole
        // list depend on.
        timer().setTimerInfo(timerEngine.reading);
        show(kLowLatencyTab);
    }
};

TEST_F(LowLatencyTabTest, ShowsTheReadingAndItsModes) {
    openOnDefault();
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("timerStatusPillText"))->text(),
              QStringLiteral("Par défaut"));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("timerCurrentValue"))->text(), nb("15,63_ms"));
    QStringList values;
    for (auto* label : screen->findChildren<QLabel*>(QStringLiteral("timerModeChipValue")))
        values << label->text();
    // The values come from the reading in chip order: the finest period 5000 gives 0,500, the
    // balanced target 10000 gives 1,00, and the coarsest 156250, which is 15.625 ms, is rounded to
    // 15,63.
    EXPECT_EQ(values, (QStringList{nb("0,500_ms"), nb("1,00_ms"), nb("15,63_ms")}));
    EXPECT_TRUE(chip(QStringLiteral("Par défaut"))->property("active").toBool());
    EXPECT_FALSE(chip(QStringLiteral("Boost"))->property("active").toBool());
}

TEST_F(LowLatencyTabTest, WithoutAReadingEverythingIsInert) {
    open();
    show(kLowLatencyTab);
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("timerStatusPillText"))->text(),
              QStringLiteral("Indisponible"));
    for (auto* label : screen->findChildren<QLabel*>(QStringLiteral("timerModeChipValue")))
        EXPECT_EQ(label->text(), QStringLiteral("--"));
    for (const QString& title :
         {QStringLiteral("Boost"), QStringLiteral("Équilibré"), QStringLiteral("Par défaut")})
        click(chip(title));
    settle();
    // Clicking must not even ask the engine for a reading: with no bounds there is no period to
    // request.
    EXPECT_TRUE(timerEngine.calls.isEmpty());
}

TEST_F(LowLatencyTabTest, BoostSavesThePermanentChoiceAndAsksForTheLogonTask) {
    openOnDefault();
    click(chip(QStringLiteral("Boost")));
    settle();
    EXPECT_TRUE(timerEngine.calls.contains(QStringLiteral("start 5000")));
    // The whole text is compared, so the key order and the absence of spaces are part of the
    // expectation.
    EXPECT_EQ(prefFileText(), QStringLiteral(R"({"resolution100ns":5000,"permanent":true})"));
    EXPECT_TRUE(timerEngine.calls.contains(QStringLiteral("logon")));
    EXPECT_EQ(snack(), nb("Faible latence activée (0,500_ms)"));
    EXPECT_EQ(timer().timerWanted100ns(), std::optional<int>(5000));
    // The pill says activé because a wanted period is now stored. The same current period without
    // a stored choice would read Boost détecté.
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("timerStatusPillText"))->text(),
              QStringLiteral("Boost activé"));
    EXPECT_TRUE(chip(QStringLiteral("Boost"))->property("active").toBool());
    EXPECT_FALSE(timer().timerBusy());

    // Back to the default: the companion is stopped and the choice forgotten.
    click(chip(QStringLiteral("Par défaut")));
    settle();
    EXPECT_TRUE(timerEngine.calls.contains(QStringLiteral("stop")));
    // The file is removed, not rewritten with another value, so the next start finds nothing to
    // restore.
    EXPECT_FALSE(QFile::exists(BoostService::_timerPrefFile()));
    EXPECT_EQ(timer().timerWanted100ns(), std::nullopt);
    EXPECT_EQ(snack(), nb("Latence remise au comportement par défaut (15,63_ms)"));
    EXPECT_TRUE(chip(QStringLiteral("Par défaut"))->property("active").toBool());
}

// An instance Windows would not end still holds its period: the reset is not said done.
TEST_F(LowLatencyTabTest, AResetThatLeftACompanionRunningSaysSo) {
    openOnDefault();
    timer().setTimerWanted100ns(5000);
    // A copy of the normal reading with a cause added: the periods look fine, so stopFailure is
    // the one sign that the reset did not succeed.
    TimerResolutionInfo left = timerEngine.reading;
    left.stopFailure = QStringLiteral("VantrelTimerBoost.exe n'a pas pu être arrêté : Accès refusé.");
    timerEngine.afterStop = left;
    click(chip(QStringLiteral("Par défaut")));
    settle();
    EXPECT_EQ(snack(), QStringLiteral("Latence non remise au comportement par défaut : VantrelTimerBoost.exe "
                                      "n'a pas pu être arrêté : Accès refusé."));
    EXPECT_FALSE(timer().timerBusy());
}

// The stop's reading failed (the zero record, no cause): a second reading gives the period now in force,
// or why there is none. The period shown before the reset is no reading of after it.
struct ResetReadCase {
    const char* name;
    const char* readFailure;  // the second reading's; empty: it reads the default period
    const char* snack;
    // True when the second reading fails, in which case the snack gives the cause instead of a
    // period.
    bool unread;
};

void PrintTo(const ResetReadCase& c, std::ostream* os) {
    *os << c.name;
}

class LowLatencyResetReading : public LowLatencyTabTest,
                               public ::testing::WithParamInterface<ResetReadCase> {};

TEST_P(LowLatencyResetReading, ReadsAgainAndSaysWhyWhenItCannot) {
    const ResetReadCase& c = GetParam();
    openOnDefault();
    // The state holds 5000 before the reset while the engine would read 156250, so a stale period
    // left in place cannot pass for the new reading.
    timer().setTimerInfo(TimerResolutionInfo{156250, 5000, 5000, std::nullopt});
    timer().setTimerWanted100ns(5000);
    // The zero record stands for a stop whose reading failed. It has no stopFailure, so the reset
    // goes on to the second reading instead of reporting an error.
    timerEngine.afterStop = TimerResolutionInfo{};
    timerEngine.readFailure = QString::fromUtf8(c.readFailure);
    click(chip(QStringLiteral("Par défaut")));
    settle();
    EXPECT_EQ(timerEngine.calls, (QStringList{QStringLiteral("stop"), QStringLiteral("read")}));
    EXPECT_EQ(snack(), c.unread ? QString::fromUtf8(c.snack) : nb(c.snack));
    // The choice is forgotten in both cases: the companion was stopped, and failing to read the
    // timer afterwards does not undo that.
    EXPECT_EQ(timer().timerWanted100ns(), std::nullopt);
    if (c.unread) {
        EXPECT_EQ(timer().timerInfo(), std::nullopt);
        // The state keeps the engine's text with its final full stop, while the snack puts it in
        // parentheses without one, as the Failed case expects.
        EXPECT_EQ(timer().timerReadFailure(), QString::fromUtf8(c.readFailure));
    } else {
        EXPECT_EQ(timer().timerInfo(), std::optional<TimerResolutionInfo>(timerEngine.reading));
    }
    EXPECT_FALSE(timer().timerBusy());
}

INSTANTIATE_TEST_SUITE_P(
    SecondReading, LowLatencyResetReading,
    ::testing::Values(
        ResetReadCase{"Read", "", "Latence remise au comportement par défaut (15,63_ms)", false},
        ResetReadCase{"Failed", "NtQueryTimerResolution : -1073741790.",
                      "Latence remise au comportement par défaut, mais la résolution du minuteur "
                      "système n'a pas pu être relue (NtQueryTimerResolution : -1073741790)",
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LowLatencyTabTest, BalancedAppliesTheBalancedTarget) {
    openOnDefault();
    click(chip(QStringLiteral("Équilibré")));
    settle();
    // The bounds 5000 and 156250 leave room for the preferred 1 ms, hence 10000.
    EXPECT_TRUE(timerEngine.calls.contains(QStringLiteral("start 10000")));
    EXPECT_EQ(snack(), nb("Faible latence équilibrée activée (1,00_ms)"));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("timerStatusPillText"))->text(),
              QStringLiteral("Mode réduit"));
    EXPECT_TRUE(chip(QStringLiteral("Équilibré"))->property("active").toBool());
}

struct FailureCase {
    const char* name;
    // When false, the companion is not installed and the period can only be asked for through the
    // one-shot request.
    bool installed;
    bool starts;
    // When false, the companion is running but never confirms the period, which must count as a
    // failure just like one that did not start.
    bool replies;
    bool oneShotReads;  // without the companion, the PowerShell request's reading
    const char* cause;  // after "Impossible d'… : "
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class LowLatencyModeFailure : public LowLatencyTabTest, public ::testing::WithParamInterface<FailureCase> {};

// The choice is saved, but without the logon task it will not come back after a restart: said, in red.
TEST_F(LowLatencyTabTest, BoostWhoseLogonTaskIsRefusedSaysItWillNotComeBack) {
    // The companion itself still starts, so the mode works for this session and the choice is
    // kept. Only the part about the next restart fails.
    timerEngine.logonTaskMade = false;
    openOnDefault();
    click(chip(QStringLiteral("Boost")));
    settle();
    EXPECT_TRUE(timerEngine.calls.contains(QStringLiteral("logon")));
    EXPECT_EQ(prefFileText(), QStringLiteral(R"({"resolution100ns":5000,"permanent":true})"));
    EXPECT_EQ(snack(), nb("Faible latence activée (0,500_ms) — non rétablie au redémarrage : lancement avec "
                          "Windows refusé."));
    EXPECT_FALSE(timer().timerBusy());
    screen->grab().save(QStringLiteral("/tmp/wb_low_latency_logon_refused.png"));
    // The close button tells an error bar from a plain confirmation, so this checks the kind of
    // bar and not just its text.
    EXPECT_TRUE(closeShownSnack(screen.get())) << "an error's bar, which has a close button";
}

TEST_P(LowLatencyModeFailure, SavesNothingAndAsksForNoLogonTask) {
    const FailureCase& c = GetParam();
    timerEngine.companionInstalled = c.installed;
    timerEngine.companionStarts = c.starts;
    timerEngine.companionReplies = c.replies;
    // An empty one-shot reading makes that request fail as well, and the message then has to give
    // both causes.
    if (!c.oneShotReads) timerEngine.oneShotReading.reset();
    openOnDefault();
    click(chip(QStringLiteral("Boost")));
    settle();
    EXPECT_EQ(snack(),
              QStringLiteral("Impossible d'activer le mode faible latence : ") + QString::fromUtf8(c.cause));
    EXPECT_FALSE(QFile::exists(BoostService::_timerPrefFile()));
    EXPECT_FALSE(timerEngine.calls.contains(QStringLiteral("logon")));
    // An unconfirmed period must not be stored as wanted, or the refresh would keep trying to
    // bring back something that never held.
    EXPECT_EQ(timer().timerWanted100ns(), std::nullopt);
    EXPECT_FALSE(timer().timerBusy());
    // A second mode can be tried straight away because the busy flag was cleared. The cause is the
    // same, but the introduction names the balanced mode.
    click(chip(QStringLiteral("Équilibré")));
    settle();
    EXPECT_EQ(snack(), QStringLiteral("Impossible d'appliquer la faible latence équilibrée : ") +
                           QString::fromUtf8(c.cause));

    // The tick then shows the plain reading, not a period nothing holds.
    await(lowLatency()._refreshTimerResolutionPeriodic());
    EXPECT_EQ(timer().timerInfo()->current, 156250);
}

// Each cause in the engine's words where it has some: the companion's start error, its silence, the
// one-shot request's error.
INSTANTIATE_TEST_SUITE_P(
    Companion, LowLatencyModeFailure,
    ::testing::Values(FailureCase{"Missing", false, true, true, true,
                                  "timer_boost\\VantrelTimerBoost.exe n'est pas fourni avec "
                                  "cette version de Vantrel"},
                      FailureCase{"MissingAndTheRequestFailed", false, true, true, false,
                                  "timer_boost\\VantrelTimerBoost.exe n'est pas fourni avec cette version de "
                                  "Vantrel, et Windows n'a pas confirmé la résolution demandée "
                                  "(NtSetTimerResolution : -1073741790)"},
                      FailureCase{"SilentButRunning", true, true, false, true,
                                  "VantrelTimerBoost.exe n'a pas confirmé la résolution "
                                  "demandée (VantrelTimerBoost.exe n'a pas répondu)"},
                      FailureCase{"DoesNotStart", true, false, false, true,
                                  "VantrelTimerBoost.exe n'a pas confirmé la résolution demandée "
                                  "(VantrelTimerBoost.exe n'a pas pu être lancé : Accès refusé)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A reading that failed says why on the tab, in the engine's words, and drops the period read before;
// the next reading that succeeds takes its place.
TEST_F(LowLatencyTabTest, AFailedReadingSaysWhyOnTheTab) {
    openOnDefault();
    const QString why = QStringLiteral("Impossible de lancer PowerShell : le programme est introuvable");
    timerEngine.readFailure = why;
    await(lowLatency()._refreshTimerResolutionPeriodic());
    settle();
    // The last good reading is dropped instead of being kept beside the error, so the pill and the
    // current value cannot show a period that may no longer apply.
    EXPECT_EQ(timer().timerInfo(), std::nullopt);
    EXPECT_EQ(timer().timerReadFailure(), why);
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("timerStatusPillText"))->text(),
              QStringLiteral("Indisponible"));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("timerCurrentValue"))->text(), QStringLiteral("--"));
    auto* unread = screen->findChild<QLabel*>(QStringLiteral("timerReadFailure"));
    ASSERT_NE(unread, nullptr);
    EXPECT_EQ(unread->text(), QStringLiteral("Timer Windows non lu : ") + why);

    timerEngine.readFailure.clear();
    await(lowLatency()._refreshTimerResolutionPeriodic());
    settle();
    EXPECT_EQ(timer().timerReadFailure(), QString());
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("timerCurrentValue"))->text(), nb("15,63_ms"));
    // The label is removed from the tab, not just emptied, once a reading succeeds.
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("timerReadFailure")), nullptr);
}

// The performance load's reading of the timer: its failure reaches the tab with its words, whether the
// load's other readings came in (the failure holds none of them back) or failed too (with no reading
// kept from before, the tab says why it has none).
class LowLatencyLoad : public LowLatencyTabTest, public ::testing::WithParamInterface<bool> {};

// The engine's failure and the PowerShell launcher's are set separately, which is what lets the
// timer fail alone or together with the rest of the load.
TEST_P(LowLatencyLoad, ATimerReadingThatFailedSaysWhyOnTheTab) {
    const bool othersAnswer = GetParam();
    if (othersAnswer)
        answerLoadedReadings();
    else
        fake.failToStart(QStringLiteral("powershell"));
    const QString why = QStringLiteral("NtQueryTimerResolution : -1073741790");
    timerEngine.readFailure = why;
    openWithoutWarmUp();
    await(performance()._loadPerformance());
    show(kLowLatencyTab);
    EXPECT_EQ(timer().timerInfo(), std::nullopt);
    auto* unread = screen->findChild<QLabel*>(QStringLiteral("timerReadFailure"));
    ASSERT_NE(unread, nullptr);
    EXPECT_EQ(unread->text(), QStringLiteral("Timer Windows non lu : ") + why);
    // Five processes prove that the other readings were stored despite the timer's failure; zero
    // proves that the second case really had them fail.
    EXPECT_EQ(performance().topMemoryProcesses().size(), othersAnswer ? 5 : 0);
}

INSTANTIATE_TEST_SUITE_P(OtherReadings, LowLatencyLoad, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Answer" : "Fail"); });

// A mode with no reading to start from reads the timer, and says why it could not.
TEST_F(LowLatencyTabTest, AModeWithoutAReadingSaysWhyItCouldNotRead) {
    open();
    timerEngine.readFailure =
        QStringLiteral("Impossible de lancer PowerShell : le programme est introuvable.");
    // The mode is called directly because the chips are inert without a reading, as the test with
    // no reading shows.
    await(lowLatency()._applyTimerResolutionBoost());
    EXPECT_EQ(snack(),
              QStringLiteral("Impossible d'activer le mode faible latence : la résolution du minuteur "
                             "système n'a pas pu être lue (Impossible de lancer PowerShell : le "
                             "programme est introuvable)"));
    await(lowLatency()._resetTimerResolutionDefault());
    EXPECT_EQ(snack(),
              QStringLiteral("Latence non remise au comportement par défaut : la résolution du "
                             "minuteur système n'a pas pu être lue (Impossible de lancer PowerShell : "
                             "le programme est introuvable)"));
    // Two reads and nothing else: with no known bounds, neither mode goes on to start or stop the
    // companion.
    EXPECT_EQ(timerEngine.calls, (QStringList{QStringLiteral("read"), QStringLiteral("read")}));
    EXPECT_FALSE(timer().timerBusy());
}

TEST_F(LowLatencyTabTest, WhileAModeRunsTapsAndTicksDoNothing) {
    Gate gate;
    // Start now waits on this local gate, which keeps the mode busy while the other clicks and the
    // refresh arrive.
    timerEngine.holdStart = &gate;
    openOnDefault();
    click(chip(QStringLiteral("Boost")));
    settle();
    EXPECT_TRUE(timer().timerBusy());
    click(chip(QStringLiteral("Équilibré")));
    click(chip(QStringLiteral("Par défaut")));
    await(lowLatency()._refreshTimerResolutionPeriodic());
    settle();
    // The whole list is compared, so the refresh is shown to skip its reading too, not merely to
    // avoid a second start.
    EXPECT_EQ(timerEngine.calls, QStringList{QStringLiteral("start 5000")});
    // Cleared before the gate opens, so a later start would not wait on it.
    timerEngine.holdStart = nullptr;
    gate.open();
    settle();
    EXPECT_FALSE(timer().timerBusy());
    EXPECT_EQ(timer().timerWanted100ns(), std::optional<int>(5000));
}

// The companion answers after the screen closed: the module went with the screen, so nothing runs
// after the start (no preference saved, no logon task asked for) and nothing touches the freed module.
TEST_F(LowLatencyTabTest, AModeEndingAfterTheScreenClosedEndsQuietly) {
    Gate gate;
    timerEngine.holdStart = &gate;
    openOnDefault();
    click(chip(QStringLiteral("Boost")));
    settle();
    // Confirms that the start is pending before the screen goes; otherwise the test would say
    // nothing about an answer that comes too late.
    ASSERT_EQ(timerEngine.calls, QStringList{QStringLiteral("start 5000")});
    screen.reset();
    timerEngine.holdStart = nullptr;
    gate.open();
    settle();
    EXPECT_EQ(timerEngine.calls, QStringList{QStringLiteral("start 5000")});
    EXPECT_TRUE(prefFileText().isEmpty()) << prefFileText().toStdString();
}

TEST_F(LowLatencyTabTest, AnErrorInAModeClearsTheBusyFlagAndReachesTheErrorHook) {
    timerEngine.raiseOnStart = true;
    open();
    timer().setTimerInfo(timerEngine.reading);
    // The mode is awaited directly so that the exception has a caller to reach. The flag must be
    // cleared on this path as well, since a flag left set would block later modes and refreshes.
    EXPECT_THROW(await(lowLatency()._applyTimerResolutionBoost()), std::runtime_error);
    EXPECT_FALSE(timer().timerBusy());
}

TEST_F(LowLatencyTabTest, TheTickStartsADeadCompanionAgain) {
    openOnDefault();
    timer().setTimerWanted100ns(5000);
    timerEngine.active = false;
    // A wanted period with no running companion is what makes the refresh start it again; without
    // a wanted period it would just read the timer.
    await(lowLatency()._refreshTimerResolutionPeriodic());
    EXPECT_TRUE(timerEngine.calls.contains(QStringLiteral("start 5000")));
    EXPECT_EQ(timer().timerInfo()->current, 5000);
    EXPECT_EQ(timer().timerInfo()->globalTimerActive, std::nullopt);

    // A companion that cannot start: the plain reading.
    timerEngine.active = false;
    timerEngine.companionStarts = false;
    timerEngine.calls.clear();
    await(lowLatency()._refreshTimerResolutionPeriodic());
    // The restart above succeeded, so this new failure is met with an immediate attempt and no
    // waiting. When the start fails, the refresh falls back to a reading, and the state shows
    // 156250 instead of the wanted 5000.
    EXPECT_EQ(timerEngine.calls, (QStringList{QStringLiteral("start 5000"), QStringLiteral("read")}));
    EXPECT_EQ(timer().timerInfo()->current, 156250);
}

// Each re-assert starts programs: one that did not hold is not tried again on every tick, but after a
// wait that doubles (1, 2, 4... ticks); one that holds ends the waits.
TEST_F(LowLatencyTabTest, AReassertThatDoesNotHoldWaitsLongerEachTime) {
    openOnDefault();
    timer().setTimerWanted100ns(5000);
    timerEngine.active = false;
    timerEngine.companionStarts = false;
    QList<bool> started;
    for (int tick = 0; tick < 8; ++tick) {
        timerEngine.calls.clear();
        await(lowLatency()._refreshTimerResolutionPeriodic());
        started << timerEngine.calls.contains(QStringLiteral("start 5000"));
        // The reading takes place on waiting ticks too, so the displayed period stays current
        // while attempts are spaced out.
        EXPECT_TRUE(timerEngine.calls.contains(QStringLiteral("read")));
    }
    // Tried, a wait of 1 tick, tried, 2 ticks, tried, then a wait of 4 ticks.
    EXPECT_EQ(started, (QList<bool>{true, false, true, false, false, true, false, false}));

    timerEngine.companionStarts = true;
    // The last failed attempt, at tick 5, opened a wait covering ticks 6 to 9. These four calls
    // are ticks 8 to 11, so the third one, tick 10, makes the attempt that succeeds. Fewer than
    // three would end inside the wait.
    for (int tick = 0; tick < 4; ++tick) await(lowLatency()._refreshTimerResolutionPeriodic());
    ASSERT_TRUE(timerEngine.active);
    // Held again: the next death is asked about at the next tick.
    timerEngine.active = false;
    timerEngine.calls.clear();
    await(lowLatency()._refreshTimerResolutionPeriodic());
    EXPECT_TRUE(timerEngine.calls.contains(QStringLiteral("start 5000")));
}

TEST_F(LowLatencyTabTest, TheTickShowsTheHeldPeriodWhileTheCompanionRuns) {
    openOnDefault();
    timer().setTimerWanted100ns(5000);
    timerEngine.active = true;
    // The engine's reading says false while the state is expected to hold no value. The restart
    // notice needs an explicit false, so it does not appear after this refresh.
    timerEngine.reading.globalTimerActive = false;
    await(lowLatency()._refreshTimerResolutionPeriodic());
    EXPECT_EQ(timerEngine.calls, QStringList{QStringLiteral("read")});
    EXPECT_EQ(timer().timerInfo()->current, 5000);
    EXPECT_EQ(timer().timerInfo()->globalTimerActive, std::nullopt);
}

// The notice wrote "1.0ms" beside "0,500 ms": one decimal separator, and each figure kept with its unit.
TEST_F(LowLatencyTabTest, TheRestartNoticeWritesItsFiguresAsTheRestOfTheTab) {
    open();
    timerEngine.active = true;
    TimerResolutionInfo reading = timerEngine.reading;
    // An explicit false, together with the active companion and a current period above 10000, is
    // what makes the notice appear.
    reading.globalTimerActive = false;
    timer().setTimerInfo(reading);
    show(kLowLatencyTab);
    QWidget* notice = screen->findChild<QWidget*>(QStringLiteral("timerRestartNotice"));
    ASSERT_NE(notice, nullptr);
    QStringList texts;
    for (auto* label : notice->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    // The period to unlock comes from the finest bound, 5000, and is written 0,500 as on the boost
    // chip. The notice must hold this one text and no other.
    EXPECT_EQ(texts, QStringList{nb("Redémarrez le PC une fois pour activer 0,500_ms globalement — le timer "
                                    "tourne déjà à 1,00_ms tant que Vantrel est ouvert.")});
}

struct RestoreCase {
    const char* name;
    const char* file;
    bool installed;
    // The choice expected in the shared state after start-up; empty when nothing was taken over.
    std::optional<int> wanted;
    // Whether a start is requested, which is not the same as being held: without the companion the
    // request is made, yet no choice is kept.
    bool starts;
};

class LowLatencyRestore : public LowLatencyTabTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(LowLatencyRestore, AppliesOnlyAPermanentChoiceTheCompanionHolds) {
    const RestoreCase& c = GetParam();
    timerEngine.companionInstalled = c.installed;
    // Must be written before open(), because the screen reads the preference while it starts.
    home.file(QStringLiteral("AppData/Vantrel/timer_pref.json"), QByteArray(c.file));
    open();  // the screen's start restores
    settle();
    EXPECT_EQ(timerEngine.calls.contains(QStringLiteral("start 5000")), c.starts);
    EXPECT_EQ(timer().timerWanted100ns(), c.wanted);
    if (c.wanted) {
        EXPECT_EQ(timer().timerInfo()->current, *c.wanted);
        // The restored state carries the timer's bounds as well as the period, so the chips have
        // values to show without waiting for a refresh.
        EXPECT_EQ(timer().timerInfo()->minimum, 156250);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Preferences, LowLatencyRestore,
    ::testing::Values(RestoreCase{"Permanent", R"({"resolution100ns":5000,"permanent":true})", true, 5000,
                                  true},
                      RestoreCase{"NotPermanent", R"({"resolution100ns":5000,"permanent":false})", true,
                                  std::nullopt, false},
                      RestoreCase{"WithoutCompanion", R"({"resolution100ns":5000,"permanent":true})", false,
                                  std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace low_latency_test
}  // namespace vantrel::testing
