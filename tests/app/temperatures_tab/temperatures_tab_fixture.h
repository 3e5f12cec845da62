/*
 * Lets the tests of tab 3 script a hardware monitor and drive the real temperatures module on a
 * shown boost screen. The fake turns its public fields into the service callbacks the module
 * calls, and logs calls, pauses and snackbars for the test to compare. The fixture passes those
 * services to the module when the screen is built, then finds widgets by object name, clicks them
 * and reads their texts. Fields that services() copies, and the refresh period, must be set before
 * the screen opens; those read inside the callbacks can change during a test.
 */
#pragma once

#include "app/screens/boost/tabs/temperatures/temperatures_module.h"
#include "app/screens/boost/tabs/temperatures/temperatures_tab.h"
#include "app/services/boost/temperatures.h"
#include "app/widgets/view_parts.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/component_readings.h"
#include "tests/support/eventually.h"
#include "tests/support/layout_checks.h"
#include "tests/support/shown_widgets.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <stdexcept>

namespace vantrel::testing {

// One coloured snackbar as the module asked for it.
struct ShownSnack {
    QString text;
    int durationMs = 0;
    QColor background;
};

// The hardware-monitor module and the readings as the tab sees them; each call answers what the test
// set, at once unless held.
class FakeMonitorModule {
public:
    // This flag and `installable` are copied when services() runs, so changing them once the
    // module exists has no effect on it.
    bool monitorModule = true;
    // This version carries the archive's digest: the install can be offered.
    bool installable = true;
    // Read afresh at each isInstalled call. A successful fake install does not set it, so a test
    // that wants a later probe to find the module must set it itself.
    bool installed = false;
    // Answers both the ping and the running check, so the fake cannot show a process that runs
    // while its server stays silent.
    bool serving = false;
    bool launchResult = true;
    bool installResult = true;
    std::optional<QString> installError;
    HwinfoDiagnostic diagnosis{true, true, 4, QStringLiteral("4 capteurs de température disponibles.")};
    // The install reports these before it ends.
    QList<std::pair<double, QString>> installSteps;
    // While set, an install reports its steps and then waits for the next `opened` signal of
    // `installGate`.
    bool holdInstall = false;
    Gate installGate;

    QList<ComponentTemperature> temperatures;
    std::optional<ReadFailure> unread;  // the native reading did not run, for this reason
    QList<ComponentPowerReading> power;
    std::optional<ReadFailure> powerUnread;         // the power source was not read, for this reason
    std::optional<ReadFailure> powerMonitorUnread;  // the monitor gave no power readings, for this reason
    // Holds the temperature and the power reading on the same gate, so one opening releases both.
    // The flag stays set afterwards: a later load waits again and needs another opening.
    bool holdReadings = false;
    Gate readingsGate;

    // Names in the order the calls began, which lets a test compare a whole flow such as
    // isInstalled, ping, launch, pause, load. Power readings and lastInstallError are not logged.
    QStringList calls;
    QList<std::chrono::milliseconds> pauses;
    QList<ShownSnack> snacks;
    // Counts temperature readings begun, not ended: it rises before the gate is awaited, so a test
    // that needs the result must also wait for the loading state to clear.
    int loads = 0;

    // The callbacks keep a bare pointer to this object, so it must be alive whenever the module
    // calls one. The default period of one hour keeps the periodic refresh out of a test, which
    // makes exact load counts possible.
    boosttabs::TemperatureServices services(std::chrono::milliseconds period = std::chrono::hours(1)) {
        boosttabs::TemperatureServices s;
        s.monitorModule = monitorModule;
        s.moduleInstallable = installable;
        s.isInstalled = [this] { return answer(QStringLiteral("isInstalled"), installed); };
        s.pingServer = [this] { return answer(QStringLiteral("ping"), serving); };
        s.launchInBackground = [this] { return answer(QStringLiteral("launch"), launchResult); };
        s.downloadAndInstall = [this](HwinfoService::Progress progress) {
            return install(std::move(progress));
        };
        s.diagnose = [this] { return diagnose(); };
        s.lastInstallError = [this] { return installError; };
        s.pause = [this](std::chrono::milliseconds duration) { return pause(duration); };
        s.showSnack = [this](QWidget*, QString text, int durationMs, QColor background) {
            snacks.append({text, durationMs, background});
        };
        s.readings.temperatures = [this] { return readTemperatures(); };
        s.readings.powerReadings = [this] { return readPower(); };
        s.readings.monitorRunning = [this] { return checkRunning(); };
        s.timings.period = period;
        return s;
    }

private:
    // `value` is taken when the callback is called, so a change of the field after that only shows
    // in the next call.
    QCoro::Task<bool> answer(QString name, bool value) {
        calls << name;
        co_return value;
    }
    QCoro::Task<std::optional<bool>> checkRunning() {
        calls << QStringLiteral("isRunning");
        co_return std::optional<bool>(serving);
    }
    // All steps are reported before the wait, so a held install displays the last one: steps 0.1
    // and 0.45 leave the bar at 0.45. The result is read after the wait and can still be changed
    // while the install is held.
    QCoro::Task<bool> install(HwinfoService::Progress progress) {
        calls << QStringLiteral("install");
        for (const auto& [fraction, text] : installSteps) progress(fraction, text);
        if (holdInstall) co_await qCoro(&installGate, &Gate::opened);
        co_return installResult;
    }
    QCoro::Task<HwinfoDiagnostic> diagnose() {
        calls << QStringLiteral("diagnose");
        HwinfoDiagnostic copy = diagnosis;
        co_return copy;
    }
    // Records the duration and ends at once, so the two and three second waits after a start are
    // checked without being spent.
    QCoro::Task<> pause(std::chrono::milliseconds duration) {
        calls << QStringLiteral("pause");
        pauses << duration;
        co_return;
    }
    QCoro::Task<TemperatureReadings> readTemperatures() {
        ++loads;
        calls << QStringLiteral("load");
        if (holdReadings) co_await qCoro(&readingsGate, &Gate::opened);
        // Copied after the gate, so readings a test sets while the load is held are the ones
        // delivered.
        TemperatureReadings copy{temperatures, unread};
        co_return copy;
    }
    QCoro::Task<PowerReadings> readPower() {
        if (holdReadings) co_await qCoro(&readingsGate, &Gate::opened);
        PowerReadings copy{power, powerUnread, powerMonitorUnread};
        co_return copy;
    }
};

// A boost screen, shown, with the temperatures module over the fake.
class TemperaturesTabTest : public BoostScreenTest {
protected:
    FakeMonitorModule monitor;
    std::chrono::milliseconds period = std::chrono::hours(1);

    // The services are built inside the factory, from the fields as they stand when the screen
    // creates its modules. `tabModules` therefore has to be filled before open().
    void openTemperatures(bool onTab = true) {
        tabModules = {boosttabs::makeOverviewModule,
                      [this](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                          return std::make_unique<boosttabs::TemperaturesModule>(c, monitor.services(period));
                      }};
        open();
        screen->resize(1100, 720);
        screen->show();
        if (onTab) showTemperatures();
    }
    void showTemperatures() {
        await(screen->_selectTab(kTemperaturesTab));
        settle();
    }

    boosttabs::TemperaturesModule* module() const {
        return screen->findChild<boosttabs::TemperaturesModule*>();
    }
    // Dereferences the module without a check, so it needs an open screen; after `screen.reset()`
    // only view(), and what tests for a null screen like it, may be used.
    const TemperatureRefresh& state() const { return module()->state(); }
    QWidget* view() const { return screen ? screen->findChild<boosttabs::TemperaturesTab*>() : nullptr; }
    QWidget* find(const QString& name) const { return shownChild(view(), name); }
    QList<QWidget*> findAll(const QString& name) const { return shownChildren(view(), name); }
    QString text(const QString& name) const { return labelText(find(name)); }
    static QString textIn(QWidget* root, const QString& name) {
        auto* label = root ? root->findChild<QLabel*>(name) : nullptr;
        // The marker tells a label that is not there from one whose text is empty.
        return label ? label->text() : QStringLiteral("<none>");
    }
    void click(QWidget* target) {
        // A failed assertion leaves only this helper, not the calling test, which carries on with
        // its next line.
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    void click(const QString& name) { click(find(name)); }

    QDialog* installDialog() const {
        // Searched from the window because the dialog is not looked up among the tab's own
        // widgets, which find() is limited to.
        return screen ? screen->window()->findChild<QDialog*>(QStringLiteral("hwinfoInstallDialog"))
                      : nullptr;
    }
    // Answers the install offer with one of its buttons.
    void answerOffer(const char* button) {
        VANTREL_EVENTUALLY(installDialog() && installDialog()->isVisible());
        auto* b = installDialog()->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr);
        // Triggers the button directly, unlike click(), which sends a mouse event to the centre of
        // the widget.
        b->click();
        settle();
    }
    // Renders the screen's window, or the widget given (a dialog is a window of its own), into the build
    // folder's review/ as temperatures_<name>.png.
    void saveReview(const char* name, QWidget* shown = nullptr) {
        settle();
        QTest::qWait(60);
        SCOPED_TRACE(name);
        // Saving a picture is also a test: the layout is checked first, and the trace above adds
        // the picture's name to a failure.
        expectLaidOut(shown ? shown : screen->window());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        const QImage image = (shown ? shown : screen->window())->grab().toImage();
        // A picture that cannot be written fails the test.
        EXPECT_TRUE(image.save(folder + QStringLiteral("/temperatures_") + QLatin1String(name) +
                               QStringLiteral(".png")));
    }
    // The temperature tiles' "title|subtitle|value" in the order shown.
    QStringList tiles(const QString& name = QStringLiteral("temperatureTile")) const {
        // Value and unit are joined without a separator, as in "CPU|AMD Ryzen 5 5600X|52°". The
        // estimate mark is not included and has to be checked on its own through `tileEstimate`.
        QStringList out;
        for (QWidget* tile : findAll(name))
            out << textIn(tile, QStringLiteral("tileTitle")) + QLatin1Char('|') +
                       textIn(tile, QStringLiteral("tileSubtitle")) + QLatin1Char('|') +
                       textIn(tile, QStringLiteral("tileValue")) + textIn(tile, QStringLiteral("tileUnit"));
        return out;
    }
};

}  // namespace vantrel::testing
