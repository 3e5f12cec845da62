#include "app/screens/boost/boost_tab_registry.h"
#include "app/screens/boost/shared/cleaning_state.h"
#include "app/screens/boost/tabs/boost_tab_modules.h"
#include "app/screens/boost/tabs/polling_rate/polling_rate_module.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_home.h"

#include <gmock/gmock.h>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace vantrel::testing {
namespace {

using ::testing::ElementsAreArray;

std::vector<std::string> logLines(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

// What outlives a screen, as a test module counts it.
struct ModuleCounters {
    int made = 0;
    int ticks = 0;
    int writesAfterWait = 0;
};

// A tab module as a feature would write one: state that outlives its view, a loop of its own, loads
// that may wait, and views that show the state as it is now. Logs every call it serves as
// "<name>:<operation>" (the operation of the tab the call is for); it answers for the calls of several
// tabs, so a call that reaches the wrong module shows.
class RecordingModule final : public BoostTabModule {
public:
    RecordingModule(const BoostModuleContext& context, QString name, QList<int> ids, QStringList& log)
        : BoostTabModule(context), _name(std::move(name)), _ids(std::move(ids)), _log(log) {
        setObjectName(_name);
        ++session().get<ModuleCounters>().made;
        _loop.setInterval(5);
        connect(&_loop, &QTimer::timeout, this, [this] { ++session().get<ModuleCounters>().ticks; });
    }

    QList<int> tabIds() const override { return _ids; }
    QWidget* buildTabView(int tabId, QWidget* parent) override {
        auto* view = new QLabel(parent);
        view->setObjectName(QStringLiteral("moduleView"));
        const auto show = [this, view, tabId] {
            view->setText(QStringLiteral("%1 %2: %3").arg(_name).arg(tabId).arg(_note));
        };
        connect(this, &BoostTabModule::changed, view, show);
        show();
        return view;
    }

    // The module's state: what its work did so far.
    QString note() const { return _note; }
    void setNote(QString note) {
        _note = std::move(note);
        emit changed();
    }
    template <typename T>
    T& sharedState() const {
        return shared<T>();
    }
    bool loopRunning() const { return _loop.isActive(); }

    Gate* holdLoads = nullptr;  // set: loads wait until it opens

    // Temperatures: a loop while shown. Polling rate: a scan (its device list is always empty) and a
    // watch while shown. Performance and startup: a load each.
    void openedOn(int tabId) override {
        if (tabId == kTemperaturesTab) startTemperatures();
    }
    QCoro::Task<> startWork(int tabId) override {
        if (tabId == kPollingRateTab) return load("checkHidusbf");
        return BoostTabModule::startWork(tabId);
    }
    QCoro::Task<> warmUp(int tabId) override { return load(loadOf(tabId)); }
    void tabShown(int tabId) override {
        if (tabId == kTemperaturesTab) startTemperatures();
        if (tabId == kPollingRateTab) {
            startTabWork(load("prScan"));
            record("prEnableWatch");
        }
    }
    void tabHidden(int tabId) override {
        if (tabId == kTemperaturesTab) stopTemperatures();
        if (tabId == kPollingRateTab) {
            record("prStopMeasure");
            record("prDisableWatch");
        }
    }
    QCoro::Task<> ensureLoaded(int tabId) override { return load(_note.isEmpty() ? loadOf(tabId) : nullptr); }
    void stopWork(int tabId) override {
        if (tabId == kTemperaturesTab) stopTemperatures();
        if (tabId == kPollingRateTab) {
            record("prStopMeasure");
            record("prStopWatch");
        }
    }

private:
    void record(const char* hook) { _log << _name + QLatin1Char(':') + QLatin1String(hook); }
    void startTemperatures() {
        record("startTemperatures");
        _loop.start();
    }
    void stopTemperatures() {
        record("stopTemperatures");
        _loop.stop();
    }
    static const char* loadOf(int tabId) {
        if (tabId == kPerformanceTab) return "loadPerformance";
        if (tabId == kStartupTab) return "loadStartupEntries";
        return nullptr;
    }

    // A load that may wait; none: nothing to load.
    QCoro::Task<> load(const char* hook) {
        QPointer self(this);
        if (!hook) co_return;
        record(hook);
        if (holdLoads) co_await qCoro(holdLoads, &Gate::opened);
        if (!self) co_return;
        ++session().get<ModuleCounters>().writesAfterWait;
        setNote(QStringLiteral("loaded by ") + QLatin1String(hook));
    }

    QString _name;
    QList<int> _ids;
    QStringList& _log;
    QString _note;
    QTimer _loop;
};

// Screens whose tabs are served by recording modules; the fake hooks answer for the other tabs.
class TabModulesTest : public BoostScreenTest {
protected:
    // Registers a recording module; `made` lists every instance, newest last.
    void add(const QString& name, QList<int> ids) {
        tabModules.append([this, name, ids](const BoostModuleContext& context) {
            auto module = std::make_unique<RecordingModule>(context, name, ids, log);
            made.append(module.get());
            return module;
        });
    }
    RecordingModule* module(const QString& name) const {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (*it && (*it)->objectName() == name) return *it;
        return nullptr;
    }
    QString shownText() const {
        auto* view = screen->findChild<QLabel*>(QStringLiteral("moduleView"));
        return view && view->isVisibleTo(screen.get()) ? view->text() : QString();
    }
    BoostTabRegistry& router() { return screen->tabs(); }

    QList<QPointer<RecordingModule>> made;
};

// --- Routing in the shell's order ---

struct RouteCase {
    const char* name;
    int id;
    std::vector<std::string> expected;  // after the report and the stored tab
};
class ModuleRouting : public TabModulesTest, public ::testing::WithParamInterface<RouteCase> {};

// "sensors" serves temperatures and polling rate, "tuning" performance and startup; the fake serves
// the rest. Each call reaches the module of its tab, in the shell's unchanged order.
TEST_P(ModuleRouting, EachCallReachesTheModuleOfItsTabInOrder) {
    add(QStringLiteral("sensors"), {kTemperaturesTab, kPollingRateTab});
    add(QStringLiteral("tuning"), {kPerformanceTab, kStartupTab});
    open();
    settle();
    clearLog();
    await(screen->_selectTab(GetParam().id));
    settle();
    std::vector<std::string> expected = {
        "env:watchdog boost " + std::to_string(GetParam().id),
        "env:setting gpu_recovery_saved_tab=" + std::to_string(GetParam().id)};
    expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_THAT(logLines(log), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, ModuleRouting,
    ::testing::Values(RouteCase{"Temperatures",
                                kTemperaturesTab,
                                {"sensors:startTemperatures", "stopControllerScan", "sensors:prStopMeasure",
                                 "sensors:prDisableWatch"}},
                      RouteCase{"PollingRate",
                                kPollingRateTab,
                                {"sensors:stopTemperatures", "stopControllerScan", "sensors:prScan",
                                 "sensors:prEnableWatch"}},
                      RouteCase{"Performance",
                                kPerformanceTab,
                                {"sensors:stopTemperatures", "stopControllerScan", "sensors:prStopMeasure",
                                 "sensors:prDisableWatch", "tuning:loadPerformance"}},
                      RouteCase{"Startup",
                                kStartupTab,
                                {"sensors:stopTemperatures", "stopControllerScan", "sensors:prStopMeasure",
                                 "sensors:prDisableWatch", "tuning:loadStartupEntries"}},
                      RouteCase{"UnservedTabKeepsTheFake",
                                kAppUpdatesTab,
                                {"sensors:stopTemperatures", "stopControllerScan", "sensors:prStopMeasure",
                                 "sensors:prDisableWatch", "loadAppUpdates"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TabModulesTest, StartAndEndReachTheModulesInTheShellsOrder) {
    add(QStringLiteral("sensors"), {kTemperaturesTab, kPollingRateTab});
    add(QStringLiteral("tuning"), {kPerformanceTab, kStartupTab});
    open({kTemperaturesTab, std::nullopt, {}});
    VANTREL_EVENTUALLY(log.contains(QStringLiteral("loadDrivers")));
    // The screen's start, then the warm-up 700 ms later: the tuning module loads its two tabs there.
    EXPECT_THAT(
        logLines(log.mid(0, 6)),
        ElementsAreArray({"sensors:startTemperatures", "loadNvidiaSupport", "loadAmdSupport",
                          "captureRirIzeroDefaults", "loadBenchmarkHistory", "restoreTimerResolution"}));
    EXPECT_EQ(log[6], QStringLiteral("sensors:checkHidusbf"));
    EXPECT_TRUE(log.contains(QStringLiteral("tuning:loadPerformance")));
    EXPECT_TRUE(log.contains(QStringLiteral("tuning:loadStartupEntries")));
    EXPECT_TRUE(module(QStringLiteral("sensors"))->loopRunning());

    clearLog();
    screen.reset();
    EXPECT_THAT(logLines(log), ElementsAreArray({"releaseChat", "sensors:stopTemperatures",
                                                 "stopControllerPolling", "disconnectController",
                                                 "cancelControllerTimers", "releaseControllerNotifiers",
                                                 "sensors:prStopMeasure", "sensors:prStopWatch"}));
    EXPECT_TRUE(made.front().isNull()) << "a module dies with its screen";
}

TEST_F(TabModulesTest, ATabServedTwiceStaysWithItsFirstModule) {
    add(QStringLiteral("first"), {kTemperaturesTab});
    add(QStringLiteral("second"), {kTemperaturesTab, kPollingRateTab, kRemovedTab, 40});
    open();
    EXPECT_EQ(router().owner(kTemperaturesTab), module(QStringLiteral("first")));
    EXPECT_EQ(router().owner(kPollingRateTab), module(QStringLiteral("second")));
    EXPECT_EQ(router().owner(kRemovedTab), nullptr);
    EXPECT_EQ(router().owner(kCleanerTab), nullptr);
    clearLog();
    await(screen->_selectTab(kTemperaturesTab));
    EXPECT_TRUE(log.contains(QStringLiteral("first:startTemperatures")));
    EXPECT_FALSE(log.join(' ').contains(QStringLiteral("second:startTemperatures")));
}

// --- State that outlives the view ---

TEST_F(TabModulesTest, StateSurvivesASwitchAwayAndTheViewShowsItAsItIsNow) {
    add(QStringLiteral("tuning"), {kPerformanceTab, kStartupTab});
    open();
    screen->show();
    settle();
    clearLog();
    await(screen->_selectTab(kPerformanceTab));
    settle();
    EXPECT_EQ(shownText(), QStringLiteral("tuning 5: loaded by loadPerformance"));

    // The module's other tab shows the same state; the overview shows none of it.
    await(screen->_selectTab(kStartupTab));
    settle();
    EXPECT_EQ(shownText(), QStringLiteral("tuning 9: loaded by loadPerformance"));
    await(screen->_selectTab(kOverviewTab));
    settle();
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("moduleView")), nullptr);

    // Work goes on while the user is away; coming back shows where it is, without a second load.
    RecordingModule* tuning = module(QStringLiteral("tuning"));
    Gate never;
    tuning->holdLoads = &never;  // the warm-up may come meanwhile: it must not change what is shown
    tuning->setNote(QStringLiteral("queue 3/10"));
    await(screen->_selectTab(kPerformanceTab));
    settle();
    EXPECT_EQ(shownText(), QStringLiteral("tuning 5: queue 3/10"));
    EXPECT_EQ(module(QStringLiteral("tuning")), tuning);
    EXPECT_FALSE(log.mid(log.lastIndexOf(QStringLiteral("env:watchdog boost 5")))
                     .contains(QStringLiteral("tuning:loadPerformance")))
        << "its data is there: no lazy load";

    // A view that is shown follows the module's changes.
    tuning->setNote(QStringLiteral("queue 4/10"));
    EXPECT_EQ(shownText(), QStringLiteral("tuning 5: queue 4/10"));
}

TEST_F(TabModulesTest, ScreenClosedWhileAModuleLoadWaitsEndsTheLoadQuietly) {
    add(QStringLiteral("tuning"), {kPerformanceTab});
    open();
    settle();
    Gate gate;
    module(QStringLiteral("tuning"))->holdLoads = &gate;
    await(screen->_selectTab(kPerformanceTab));
    ASSERT_TRUE(log.contains(QStringLiteral("tuning:loadPerformance")));
    const int writes = env.boostSession.get<ModuleCounters>().writesAfterWait;
    screen.reset();
    gate.open();
    settle();
    EXPECT_EQ(env.boostSession.get<ModuleCounters>().writesAfterWait, writes)
        << "the load wrote after its screen";
}

TEST_F(TabModulesTest, AModulesLoopStopsAtTheScreensEnd) {
    add(QStringLiteral("sensors"), {kTemperaturesTab});
    open({kTemperaturesTab, std::nullopt, {}});
    const ModuleCounters& counters = env.boostSession.get<ModuleCounters>();
    VANTREL_EVENTUALLY(counters.ticks >= 2);
    screen.reset();
    const int ticks = counters.ticks;
    QTest::qWait(50);
    EXPECT_EQ(counters.ticks, ticks);
}

// --- What is shared, and for how long ---

TEST_F(TabModulesTest, SessionOutlivesTheScreenWhileSharedStateIsPerScreen) {
    add(QStringLiteral("cleaner"), {kCleanerTab});
    add(QStringLiteral("network"), {kNetworkTab});
    open();
    RecordingModule* cleaner = module(QStringLiteral("cleaner"));
    RecordingModule* network = module(QStringLiteral("network"));
    // One module publishes, another reads and hears the change, neither knowing the other.
    CleaningState& published = cleaner->sharedState<CleaningState>();
    EXPECT_EQ(&network->sharedState<CleaningState>(), &published);
    int heard = 0;
    QObject::connect(&network->sharedState<CleaningState>(), &SharedTabState::changed, [&] { ++heard; });
    published.setCleaning(true);
    published.setCleaning(true);  // no change, no notice
    EXPECT_TRUE(network->sharedState<CleaningState>().cleaning());
    EXPECT_EQ(heard, 1);

    screen.reset();
    open();
    EXPECT_EQ(env.boostSession.get<ModuleCounters>().made, 4) << "two screens of two modules, one session";
    EXPECT_FALSE(module(QStringLiteral("network"))->sharedState<CleaningState>().cleaning())
        << "a new screen starts with fresh shared state";
}

TEST(BoostStateStore, MakesEachTypeOnceAndDestroysNewestFirst) {
    static QStringList destroyed;
    struct First {
        ~First() { destroyed << QStringLiteral("first"); }
        int value = 0;
    };
    struct Second {
        ~Second() { destroyed << QStringLiteral("second"); }
    };
    destroyed.clear();
    {
        BoostStateStore store;
        EXPECT_EQ(store.find<First>(), nullptr);
        store.get<First>().value = 7;
        store.get<Second>();
        EXPECT_EQ(store.get<First>().value, 7);
        EXPECT_EQ(store.find<First>(), &store.get<First>());
    }
    EXPECT_EQ(destroyed, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
}

TEST(TabRequest, AnswersOnlyWhileItsServerLives) {
    TabRequest<int(int)> doubled;
    EXPECT_FALSE(doubled.served());
    EXPECT_THROW(doubled(1), std::logic_error);
    {
        QObject server;
        doubled.serve(&server, [](int value) { return 2 * value; });
        ASSERT_TRUE(doubled.served());
        EXPECT_EQ(doubled(21), 42);
    }
    EXPECT_FALSE(doubled.served()) << "the handler went with its module";
    EXPECT_THROW(doubled(1), std::logic_error);
}

// --- A module's overlay ---

// A module with an overlay it shows on demand, as the controller's calibration wizard does.
class OverlayModule final : public BoostTabModule {
public:
    explicit OverlayModule(const BoostModuleContext& context) : BoostTabModule(context) {}
    QList<int> tabIds() const override { return {kControllerTab}; }
    bool overlayShown() const override { return _shown; }
    QWidget* buildOverlay(QWidget* parent) override {
        auto* overlay = new QWidget(parent);
        overlay->setObjectName(QStringLiteral("moduleOverlay"));
        return overlay;
    }
    void setShown(bool shown) {
        _shown = shown;
        host().overlayChanged();
    }

private:
    bool _shown = false;
};

TEST_F(TabModulesTest, AModulesOverlayCoversTheScreenUnderTheTutorialWhileItSaysSo) {
    OverlayModule* wizard = nullptr;
    tabModules.append([&wizard](const BoostModuleContext& context) {
        auto module = std::make_unique<OverlayModule>(context);
        wizard = module.get();
        return module;
    });
    env.tutorialSeen = false;
    open();
    screen->resize(1100, 720);
    screen->show();
    VANTREL_EVENTUALLY(screen->showBoostTutorial());
    const auto overlay = [&] { return screen->findChild<QWidget*>(QStringLiteral("moduleOverlay")); };
    EXPECT_EQ(overlay(), nullptr);

    wizard->setShown(true);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->geometry(), screen->rect());
    EXPECT_TRUE(overlay()->isVisible());
    auto* tutorial = screen->findChild<QWidget*>(QStringLiteral("fakeTutorialOverlay"));
    ASSERT_NE(tutorial, nullptr);
    const QObjectList& layers = screen->children();
    EXPECT_LT(layers.indexOf(overlay()), layers.indexOf(tutorial)) << "the tutorial stays on top";
    QWidget* shown = overlay();
    wizard->setShown(true);  // no change: the same overlay stays
    EXPECT_EQ(overlay(), shown);

    screen->resize(1280, 800);
    settle();
    EXPECT_EQ(overlay()->geometry(), screen->rect());

    wizard->setShown(false);
    settle();
    EXPECT_EQ(overlay(), nullptr);
}

// --- The application's modules ---

class ApplicationModulesTest : public BoostScreenTest {
protected:
    void SetUp() override { tabModules = boosttabs::boostTabModules(); }
    TempHome home;  // the modules read their files (the benchmark history) from here
};

TEST_F(ApplicationModulesTest, TabsNoModuleServesShowThePlaceholder) {
    // Every tab of the table has its module now: the polling-rate module is left out here, so that its
    // tab is one no module serves.
    using Factory = std::unique_ptr<BoostTabModule> (*)(const BoostModuleContext&);
    tabModules.removeIf([](const BoostModuleFactory& factory) {
        const Factory* made = factory.target<Factory>();
        return made && *made == &boosttabs::makePollingRateModule;
    });
    ASSERT_EQ(tabModules.size(), boosttabs::boostTabModules().size() - 1);
    open();
    screen->resize(1100, 720);
    screen->show();
    settle();
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("overviewTab")), nullptr);
    struct Case {
        int id;
        const char* shown;
    };
    // Polling rate: served by nobody; drivers and comparison: served with their views; 40: outside the
    // table.
    for (const Case& c : {Case{kPollingRateTab, "tabPlaceholder"}, Case{kDriversTab, "driversTab"},
                          Case{kBenchmarkCompareTab, "benchmarkCompareTab"}, Case{40, "overviewTab"}}) {
        await(screen->_selectTab(c.id));
        settle();
        auto* view = screen->findChild<QWidget*>(QString::fromLatin1(c.shown));
        ASSERT_NE(view, nullptr) << c.id;
        EXPECT_EQ(view->property("tabId").toInt(), c.id);
    }
}

TEST_F(ApplicationModulesTest, TheNetworkModuleAsksBeforeTheNetworkTab) {
    open({kCleanerTab, std::nullopt, {}});
    screen->show();
    settle();
    clearLog();
    auto selecting = screen->_selectTab(kNetworkTab);
    QPushButton* cancel = nullptr;
    VANTREL_EVENTUALLY((cancel = screen->window()->findChild<QPushButton*>(
                            QStringLiteral("networkWarningCancel"))) != nullptr);
    cancel->click();
    await(std::move(selecting));
    EXPECT_EQ(screen->currentTab(), kCleanerTab);
    EXPECT_TRUE(log.isEmpty());
}

// Once accepted, the warning stays accepted for the screen; declining it or a new screen asks again.
TEST_F(ApplicationModulesTest, TheNetworkWarningIsAcceptedOncePerScreen) {
    auto answerWarning = [&](const char* button) {
        QPushButton* pressed = nullptr;
        VANTREL_EVENTUALLY(
            (pressed = screen->window()->findChild<QPushButton*>(QString::fromLatin1(button))) != nullptr);
        pressed->click();
    };
    auto warningShown = [&] {
        return screen->window()->findChild<QDialog*>(QStringLiteral("networkWarningDialog")) != nullptr;
    };
    open({kCleanerTab, std::nullopt, {}});
    screen->show();
    settle();

    auto declined = screen->_selectTab(kNetworkTab);
    answerWarning("networkWarningCancel");
    await(std::move(declined));
    settle();
    EXPECT_EQ(screen->currentTab(), kCleanerTab);

    auto accepted = screen->_selectTab(kNetworkTab);
    answerWarning("networkWarningAccept");
    await(std::move(accepted));
    settle();
    EXPECT_EQ(screen->currentTab(), kNetworkTab);

    await(screen->_selectTab(kCleanerTab));
    auto back = screen->_selectTab(kNetworkTab);
    settle();
    EXPECT_FALSE(warningShown());
    if (warningShown()) answerWarning("networkWarningAccept");  // so that a failing case still ends
    await(std::move(back));
    EXPECT_EQ(screen->currentTab(), kNetworkTab);

    // A new boost screen asks again.
    open({kCleanerTab, std::nullopt, {}});
    screen->show();
    settle();
    auto again = screen->_selectTab(kNetworkTab);
    VANTREL_EVENTUALLY(warningShown());
    answerWarning("networkWarningCancel");
    await(std::move(again));
    EXPECT_EQ(screen->currentTab(), kCleanerTab);
}

TEST_F(ApplicationModulesTest, TheDriversModuleShowsTheInstallationReport) {
    int shown = 0;
    open({kOverviewTab, QStringLiteral("Pilote installé."), [&] { ++shown; }});
    screen->show();
    QPushButton* ok = nullptr;
    VANTREL_EVENTUALLY(
        (ok = screen->window()->findChild<QPushButton*>(QStringLiteral("gpuInstallSuccessOk"))) != nullptr);
    EXPECT_EQ(shown, 0);
    ok->click();
    VANTREL_EVENTUALLY(shown == 1);
}

}  // namespace
}  // namespace vantrel::testing
