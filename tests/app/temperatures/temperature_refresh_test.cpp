#include "app/screens/boost/tabs/temperatures/temperature_refresh.h"
#include "app/common/async.h"
#include "tests/support/async.h"
#include "tests/support/boost_fakes.h"
#include "tests/support/component_readings.h"
#include "tests/support/eventually.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::Gate;
using testing::power;
using testing::temperature;

const QList<ComponentTemperature> kFirstTemperatures{temperature("CPU", 45, "Processeur", "Ryzen")};
const QList<ComponentPowerReading> kFirstPower{power("CPU", 65, "Processeur", "Ryzen")};
const QList<ComponentTemperature> kLaterTemperatures{temperature("CPU", 70, "Processeur", "Ryzen")};
const QList<ComponentPowerReading> kLaterPower{power("CPU", 120, "Processeur", "Ryzen")};

// Sources that count their calls and answer what the test sets, when the test lets them.
class RefreshTest : public ::testing::Test {
protected:
    QCoro::Task<TemperatureReadings> readTemperatures() {
        ++temperatureReads;
        const QList<ComponentTemperature> answer = nextTemperatures;
        if (holdTemperatures) co_await qCoro(&temperaturesGate, &Gate::opened);
        if (temperaturesFail) throw std::runtime_error("sensor host crashed");
        co_return TemperatureReadings{answer, std::nullopt};
    }
    QCoro::Task<PowerReadings> readPower() {
        ++powerReads;
        const QList<ComponentPowerReading> answer = nextPower;
        if (holdPower) co_await qCoro(&powerGate, &Gate::opened);
        if (powerFails) throw std::runtime_error("script crashed");
        co_return PowerReadings{answer, nextPowerUnread, std::nullopt};
    }
    QCoro::Task<std::optional<bool>> checkRunning() {
        ++runningChecks;
        const std::optional<bool> answer = monitorRunning;
        if (holdCheck) co_await qCoro(&checkGate, &Gate::opened);
        co_return answer;
    }

    std::unique_ptr<TemperatureRefresh> make(bool monitorModule, std::chrono::milliseconds pairLimit = 5000ms,
                                             bool moduleInstallable = true) {
        TemperatureRefreshSources sources;
        sources.temperatures = [this] { return readTemperatures(); };
        sources.powerReadings = [this] { return readPower(); };
        sources.monitorRunning = [this] { return checkRunning(); };
        sources.monitorModule = monitorModule;
        sources.moduleInstallable = moduleInstallable;
        auto refresh = std::make_unique<TemperatureRefresh>([this] { return tabShown; }, sources,
                                                            TemperatureRefreshTimings{kPeriod, pairLimit});
        changes = std::make_unique<QSignalSpy>(refresh.get(), &TemperatureRefresh::changed);
        return refresh;
    }

    static constexpr std::chrono::milliseconds kPeriod{20};
    // Long enough for several ticks even on a slow machine's timers.
    static void severalPeriods() { QTest::qWait(int(kPeriod.count()) * 8); }

    Gate temperaturesGate;
    Gate powerGate;
    Gate checkGate;
    bool holdCheck = false;
    bool holdTemperatures = false;
    bool holdPower = false;
    bool temperaturesFail = false;
    bool powerFails = false;
    std::optional<ReadFailure> nextPowerUnread;
    QList<ComponentTemperature> nextTemperatures = kFirstTemperatures;
    QList<ComponentPowerReading> nextPower = kFirstPower;
    // None: the check gave no answer (PowerShell did not start or not in time).
    std::optional<bool> monitorRunning = true;
    bool tabShown = true;
    int temperatureReads = 0;
    int powerReads = 0;
    int runningChecks = 0;
    std::unique_ptr<QSignalSpy> changes;
};

// --- The timer ---

TEST_F(RefreshTest, TheFirstTickComesAPeriodAfterTheStart) {
    auto refresh = make(false);
    refresh->_startTemperaturesAutoRefresh();
    EXPECT_TRUE(refresh->temperaturesTimerActive());
    EXPECT_EQ(temperatureReads, 0);
    VANTREL_EVENTUALLY(temperatureReads >= 1);
}

// Were a second start to add a timer, stopping would cancel only one of them and the other would go on.
TEST_F(RefreshTest, TwoStartsLeaveOneTimerThatOneStopEnds) {
    auto refresh = make(false);
    refresh->_startTemperaturesAutoRefresh();
    refresh->_startTemperaturesAutoRefresh();
    VANTREL_EVENTUALLY(temperatureReads >= 2);
    refresh->_stopTemperaturesAutoRefresh();
    EXPECT_FALSE(refresh->temperaturesTimerActive());
    const int reads = temperatureReads;
    severalPeriods();
    EXPECT_EQ(temperatureReads, reads);
}

TEST_F(RefreshTest, ATickOnAnotherTabStopsTheTimerAndLoadsNothing) {
    auto refresh = make(false);
    tabShown = false;
    refresh->_startTemperaturesAutoRefresh();
    VANTREL_EVENTUALLY(!refresh->temperaturesTimerActive());
    severalPeriods();
    EXPECT_EQ(temperatureReads, 0);
}

// --- The tick's rules ---

TEST_F(RefreshTest, WithoutTheMonitorModuleEveryTickLoadsAndNothingIsChecked) {
    auto refresh = make(false);
    refresh->_startTemperaturesAutoRefresh();
    VANTREL_EVENTUALLY(temperatureReads >= 3);
    EXPECT_EQ(powerReads, temperatureReads);
    EXPECT_EQ(runningChecks, 0);
    EXPECT_FALSE(refresh->hwinfoRunning());
}

TEST_F(RefreshTest, WhileTheModuleIsNotInstalledOrInstallingTicksDoNothing) {
    auto refresh = make(true);
    refresh->_startTemperaturesAutoRefresh();
    severalPeriods();
    EXPECT_EQ(runningChecks, 0);
    EXPECT_EQ(temperatureReads, 0);

    refresh->setHwinfoInstalled(true);
    refresh->setHwinfoInstalling(true);
    severalPeriods();
    EXPECT_EQ(runningChecks, 0);
    EXPECT_EQ(temperatureReads, 0);

    refresh->setHwinfoInstalling(false);
    VANTREL_EVENTUALLY(temperatureReads >= 1);
    EXPECT_GE(runningChecks, 1);
}

TEST_F(RefreshTest, AStoppedMonitorIsNotedAndLoadsNothingUntilItComesBack) {
    auto refresh = make(true);
    refresh->setHwinfoInstalled(true);
    refresh->setHwinfoRunning(true);
    monitorRunning = false;
    refresh->_startTemperaturesAutoRefresh();
    VANTREL_EVENTUALLY(!refresh->hwinfoRunning());
    // Checked again at the next ticks: as many as come, which a loaded machine can make fewer than the
    // periods that pass.
    VANTREL_EVENTUALLY(runningChecks >= 2);
    EXPECT_EQ(temperatureReads, 0);

    monitorRunning = true;
    VANTREL_EVENTUALLY(temperatureReads >= 1);
    EXPECT_TRUE(refresh->hwinfoRunning());
}

// The process check starts PowerShell: one that is slow to answer is waited for, never joined by a
// second (and a third...) at the next ticks.
TEST_F(RefreshTest, ACheckStillRunningIsNotJoinedByAnother) {
    auto refresh = make(true);
    refresh->setHwinfoInstalled(true);
    holdCheck = true;
    refresh->_startTemperaturesAutoRefresh();
    VANTREL_EVENTUALLY(runningChecks == 1);
    EXPECT_TRUE(refresh->monitorCheckRunning());
    severalPeriods();
    EXPECT_EQ(runningChecks, 1);
    EXPECT_EQ(temperatureReads, 0);

    holdCheck = false;
    checkGate.open();
    VANTREL_EVENTUALLY(temperatureReads >= 1);
    VANTREL_EVENTUALLY(runningChecks >= 2);
}

// A check without an answer says nothing of the monitor: the start panel does not come for it, and a
// monitor known to run keeps being read.
TEST_F(RefreshTest, ACheckWithoutAnAnswerKeepsWhatWasKnown) {
    auto refresh = make(true);
    refresh->setHwinfoInstalled(true);
    refresh->setHwinfoRunning(true);
    monitorRunning = std::nullopt;
    refresh->_startTemperaturesAutoRefresh();
    VANTREL_EVENTUALLY(runningChecks >= 2 && temperatureReads >= 1);
    EXPECT_TRUE(refresh->hwinfoRunning());

    refresh->setHwinfoRunning(false);
    const int reads = temperatureReads;
    const int checks = runningChecks;
    VANTREL_EVENTUALLY(runningChecks >= checks + 2);
    EXPECT_FALSE(refresh->hwinfoRunning());
    EXPECT_LE(temperatureReads, reads + 1) << "at most the load already under way";
}

// A version that cannot install the module, on a PC without it: the native readings are all there is,
// loaded at every tick; once the module is there (installed by an earlier version) it is checked again.
TEST_F(RefreshTest, WithoutAnInstallableModuleTheNativeReadingsLoadEveryTick) {
    auto refresh = make(true, 5000ms, /*moduleInstallable=*/false);
    EXPECT_TRUE(refresh->nativeReadingsOnly());
    refresh->_startTemperaturesAutoRefresh();
    VANTREL_EVENTUALLY(temperatureReads >= 3);
    EXPECT_EQ(runningChecks, 0);

    refresh->setHwinfoInstalled(true);
    EXPECT_FALSE(refresh->nativeReadingsOnly());
    VANTREL_EVENTUALLY(runningChecks >= 1);
}

TEST_F(RefreshTest, ATickDuringALoadStartsNoOtherLoad) {
    auto refresh = make(false);
    holdTemperatures = true;
    refresh->_startTemperaturesAutoRefresh();
    VANTREL_EVENTUALLY(temperatureReads == 1);
    severalPeriods();
    EXPECT_EQ(temperatureReads, 1);
    EXPECT_TRUE(refresh->temperaturesLoading());

    holdTemperatures = false;
    temperaturesGate.open();
    VANTREL_EVENTUALLY(temperatureReads >= 2);
}

// --- The load ---

TEST_F(RefreshTest, ALoadReplacesBothListsAndStampsTheTime) {
    auto refresh = make(true);
    EXPECT_FALSE(refresh->temperaturesInitialised());
    EXPECT_EQ(refresh->temperaturesUpdatedAt(), std::nullopt);

    const QDateTime before = QDateTime::currentDateTime();
    await(refresh->_loadTemperatures());
    EXPECT_EQ(refresh->temperatures(), kFirstTemperatures);
    EXPECT_EQ(refresh->powerReadings(), kFirstPower);
    EXPECT_TRUE(refresh->temperaturesInitialised());
    EXPECT_FALSE(refresh->temperaturesLoading());
    ASSERT_TRUE(refresh->temperaturesUpdatedAt());
    EXPECT_GE(*refresh->temperaturesUpdatedAt(), before);
    // Loading on, then the readings and loading off together: two rebuilds.
    EXPECT_EQ(changes->count(), 2);
}

// A load that read nothing updated nothing: no "Mis à jour" beside "Aucun capteur".
TEST_F(RefreshTest, ALoadWithNoSensorsStoresTwoEmptyListsAndNoTime) {
    auto refresh = make(true);
    await(refresh->_loadTemperatures());
    ASSERT_TRUE(refresh->temperaturesUpdatedAt());
    nextTemperatures.clear();
    nextPower.clear();
    await(refresh->_loadTemperatures());
    EXPECT_TRUE(refresh->temperatures().isEmpty());
    EXPECT_TRUE(refresh->powerReadings().isEmpty());
    EXPECT_TRUE(refresh->temperaturesInitialised());
    EXPECT_EQ(refresh->temperaturesUpdatedAt(), std::nullopt);
    // Power alone is a reading.
    nextPower = kFirstPower;
    await(refresh->_loadTemperatures());
    EXPECT_TRUE(refresh->temperaturesUpdatedAt());
}

TEST_F(RefreshTest, ATimeOutKeepsTheOldReadingsAndTheLateOnesAreDropped) {
    auto refresh = make(true, 100ms);
    await(refresh->_loadTemperatures());
    const std::optional<QDateTime> firstTime = refresh->temperaturesUpdatedAt();

    holdTemperatures = true;
    nextTemperatures = kLaterTemperatures;
    nextPower = kLaterPower;
    await(refresh->_loadTemperatures());
    EXPECT_EQ(refresh->temperatures(), kFirstTemperatures);
    EXPECT_EQ(refresh->powerReadings(), kFirstPower);
    EXPECT_EQ(refresh->temperaturesUpdatedAt(), firstTime);
    EXPECT_TRUE(refresh->temperaturesInitialised());
    EXPECT_FALSE(refresh->temperaturesLoading());

    const int changesBefore = changes->count();
    temperaturesGate.open();
    QTest::qWait(50);
    EXPECT_EQ(refresh->temperatures(), kFirstTemperatures);
    EXPECT_EQ(changes->count(), changesBefore);
}

// Temperatures in time, power too late: neither list changes, so the tab never shows a mix of two loads.
TEST_F(RefreshTest, BothListsAreReplacedTogetherOrNotAtAll) {
    auto refresh = make(true, 100ms);
    await(refresh->_loadTemperatures());
    holdPower = true;
    nextTemperatures = kLaterTemperatures;
    nextPower = kLaterPower;
    await(refresh->_loadTemperatures());
    EXPECT_EQ(refresh->temperatures(), kFirstTemperatures);
    EXPECT_EQ(refresh->powerReadings(), kFirstPower);
    powerGate.open();
}

TEST_F(RefreshTest, AFailingReadingIsAnEmptyListNotAFailedLoad) {
    auto refresh = make(true);
    await(refresh->_loadTemperatures());
    temperaturesFail = true;
    nextPower = kLaterPower;
    await(refresh->_loadTemperatures());
    EXPECT_TRUE(refresh->temperatures().isEmpty());
    EXPECT_EQ(refresh->powerReadings(), kLaterPower);
}

// What was not read is kept with the readings, and goes when a load reads it.
TEST_F(RefreshTest, WhyThePowerWasNotReadComesWithItsReadings) {
    auto refresh = make(true);
    nextPowerUnread = ReadFailure{QStringLiteral("nvidia-smi : code 5 : Access is denied"), true};
    await(refresh->_loadTemperatures());
    EXPECT_EQ(refresh->powerReadings(), kFirstPower);
    EXPECT_EQ(refresh->powerUnread(), nextPowerUnread);
    powerFails = true;
    await(refresh->_loadTemperatures());
    EXPECT_TRUE(refresh->powerReadings().isEmpty());
    EXPECT_EQ(refresh->powerUnread(), (ReadFailure{QStringLiteral("la lecture a échoué"), true}));
    EXPECT_EQ(refresh->temperatures(), kFirstTemperatures);
    powerFails = false;
    nextPowerUnread.reset();
    await(refresh->_loadTemperatures());
    EXPECT_EQ(refresh->powerUnread(), std::nullopt);
}

TEST_F(RefreshTest, ALoadAskedForDuringAnotherDoesNothing) {
    auto refresh = make(true);
    holdTemperatures = true;
    fireAndForget(refresh->_loadTemperatures());
    EXPECT_TRUE(refresh->temperaturesLoading());
    await(refresh->_loadTemperatures());  // ends at once
    EXPECT_EQ(temperatureReads, 1);
    EXPECT_EQ(powerReads, 1);

    temperaturesGate.open();
    VANTREL_EVENTUALLY(!refresh->temperaturesLoading());
    EXPECT_EQ(refresh->temperatures(), kFirstTemperatures);
}

// The screen closed while a load waited: the readings arrive to nobody, and nothing is touched.
TEST_F(RefreshTest, AClosedScreenGetsNothing) {
    auto refresh = make(false);
    holdTemperatures = true;
    refresh->_startTemperaturesAutoRefresh();
    VANTREL_EVENTUALLY(temperatureReads == 1);
    refresh.reset();
    changes.reset();
    temperaturesGate.open();
    severalPeriods();
    EXPECT_EQ(temperatureReads, 1);
}

// --- The fields the module management writes ---

TEST_F(RefreshTest, EachRealChangeIsOneSignal) {
    auto refresh = make(true);
    refresh->setHwinfoInstalled(true);
    refresh->setHwinfoInstalled(true);
    refresh->setHwinfoInstallProgress(0.1, QStringLiteral("Téléchargement du module température Vantrel..."));
    refresh->setHwinfoInstallProgress(0.1, QStringLiteral("Téléchargement du module température Vantrel..."));
    refresh->setTemperaturesInitialised(true);
    EXPECT_EQ(changes->count(), 3);
    EXPECT_DOUBLE_EQ(refresh->hwinfoInstallProgress(), 0.1);
    EXPECT_EQ(refresh->hwinfoInstallStatus(),
              QStringLiteral("Téléchargement du module température Vantrel..."));
}

}  // namespace
}  // namespace vantrel
