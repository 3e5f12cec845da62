/*
 * Runs the real speed-test module on a boost screen while the test plays both the measuring tool
 * and the web service. A test may set the account name and the service's replies, then calls
 * openSpeedtest(), presses buttons by object name and feeds the tool's output line by line with
 * say(). endTool() finishes the run and returns once the module has noticed. The lookups go
 * through whichever speed-test view is in place and so give nothing while another tab is shown.
 * The helpers that act also let the event loop settle, so a check can follow at once.
 */
#pragma once

#include "app/screens/boost/tabs/speedtest/leaderboard_tab.h"
#include "app/screens/boost/tabs/speedtest/speedometer_gauge.h"
#include "app/screens/boost/tabs/speedtest/speedtest_module.h"
#include "app/screens/boost/tabs/speedtest/speedtest_tab.h"
#include "app/services/boost/speedtest.h"
#include "app/widgets/view_parts.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_child_process.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/shown_widgets.h"
#include "tests/support/snack_recorder.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <memory>
#include <stdexcept>

namespace vantrel::testing {

using Reply = FakeWebService::Reply;
using WireJson = FakeWebService::Json;

// Lines the speed-test tool prints, for a played tool.
namespace toolLines {
// The newline ends the message, as the tool's output is one JSON object per line.
inline QByteArray line(const char* json) {
    return QByteArray(json) + '\n';
}
inline const QByteArray kStart =
    line(R"({"type":"testStart","server":{"name":"Orange","location":"Paris","country":"France"}})");
// A message with no speed in it, for keeping a run alive without a figure.
inline const QByteArray kPing = line(R"({"type":"ping","ping":{"latency":9.25}})");
// 100 Mbps at 0.40 of the run.
inline const QByteArray kDownload =
    line(R"({"type":"download","download":{"bandwidth":12500000,"elapsed":2400}})");
// 40 Mbps at 0.70.
inline const QByteArray kUpload = line(R"({"type":"upload","upload":{"bandwidth":5000000,"elapsed":1200}})");
// 117550000 bytes per second are 940.4 Mbps, and 156250000 are 1250 Mbps, shown as 1,25 Gbps.
inline const QByteArray kResult = line(
    R"({"type":"result","ping":{"jitter":1.5,"latency":8.64},"download":{"bandwidth":117550000},)"
    R"("upload":{"bandwidth":156250000},"server":{"name":"Orange","location":"Paris","country":"France"},)"
    R"("interface":{"externalIp":"203.0.113.7"}})");
}  // namespace toolLines

// A boost screen, shown, with the speed-test module; the tool is played by the test (FakeChildStarter)
// and the web service is the fake one.
class SpeedtestTabTest : public BoostScreenTest {
public:
    // Must stay declared before programFolder, whose initialiser calls home.root(): members are
    // initialised in the order of their declaration.
    TempHome home;
    // Held by pointer so that a test can destroy the service midway and see what happens when
    // nobody answers.
    std::unique_ptr<FakeWebService> web = std::make_unique<FakeWebService>();
    FakeChildStarter starter;
    SnackRecorder snacks;
    QString username;  // the signed-in account; empty: signed out
    QString programFolder = home.root() + QStringLiteral("/program");
    QString toolPath;

    void SetUp() override {
        BoostScreenTest::SetUp();
#ifdef _WIN32
        toolPath = home.file(QStringLiteral("program/tools/speedtest/speedtest.exe"));
#else
        toolPath = home.file(QStringLiteral("program/tools/speedtest/speedtest"));
#endif
        QFile tool(toolPath);
        // An empty file is enough, because FakeChildStarter stands in for the real start and only
        // the file's presence counts.
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        // Each phase counts for half the progress and lasts 3000 ms here. A download at 2400 ms is
        // therefore at 2400 / 3000 / 2 = 0.40, and an upload at 1200 ms at 0.5 + 0.20 = 0.70.
        BoostService::_setSpeedtestSettingsForTests({std::chrono::milliseconds(3000), programFolder});
    }
    // The settings are static and outlive the fixture, so they go back to their defaults for the
    // next test.
    void TearDown() override {
        BoostScreenTest::TearDown();
        BoostService::_setSpeedtestSettingsForTests({});
    }

    void openSpeedtest(int tab = kSpeedtestTab) {
        tabModules = {boosttabs::makeOverviewModule,
                      [this](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                          // The module gets a function and not a copy of the name, so it reads
                          // username as it is at the moment of asking.
                          return std::make_unique<boosttabs::SpeedtestModule>(c, [this] { return username; });
                      }};
        open();
        screen->resize(1100, 760);
        screen->show();
        showTab(tab);
    }
    void showTab(int tab) {
        await(screen->_selectTab(tab));
        settle();
    }

    boosttabs::SpeedtestModule* module() const {
        return screen->findChild<boosttabs::SpeedtestModule*>();
    }
    // Null when the screen is gone or when neither tab is built, as on the overview tab.
    QWidget* view() const {
        if (!screen) return nullptr;
        if (auto* tab = screen->findChild<boosttabs::SpeedtestTab*>()) return tab;
        return screen->findChild<boosttabs::LeaderboardTab*>();
    }
    // Finds shown widgets only, so a null result means absent or hidden. To examine a hidden
    // widget, call findChild on view().
    QWidget* find(const QString& name) const {
        return shownChild(view(), name);
    }
    QList<QWidget*> findAll(const QString& name) const {
        return shownChildren(view(), name);
    }
    QString text(const QString& name) const {
        return labelText(find(name));
    }
    static QString textIn(QWidget* root, const QString& name) {
        auto* label = root ? root->findChild<QLabel*>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }
    static QStringList textsOf(QWidget* widget) {
        return labelTextsIn(widget);
    }
    // A widget that is missing or no label gives an invalid colour, which matches no real one.
    static QColor colorOf(QWidget* widget) {
        auto* label = qobject_cast<QLabel*>(widget);
        return label ? label->palette().color(QPalette::WindowText) : QColor();
    }
    boosttabs::SpeedometerGauge* gauge() const {
        return qobject_cast<boosttabs::SpeedometerGauge*>(find(QStringLiteral("speedGauge")));
    }
    void click(QWidget* target) {
        // A failed ASSERT leaves only this function. The calling test goes on, with the failure
        // recorded.
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    void click(const QString& name) {
        click(find(name));
    }

    // The played tool of the run started last; the run must have started.
    FakeChild& tool() {
        // back() on an empty list is undefined behaviour, so a run that never started ends the
        // test with a readable message instead.
        if (starter.starts.empty()) throw std::logic_error("no tool started");
        return *starter.starts.back().child;
    }
    void say(const QByteArray& bytes) {
        tool().say(bytes);
        settle();
    }
    void endTool(int exitCode) {
        tool().end(exitCode);
        // The module learns of the exit through the event loop, so the state after a run may be
        // read only once it reports that nothing is running.
        VANTREL_EVENTUALLY(!module()->speedtestRunning());
        settle();
    }
    // Waits until the needle rests.
    void letGaugeRest() {
        // A gauge that is no longer shown counts as resting, so this also returns after the result
        // panel has replaced it.
        VANTREL_EVENTUALLY(!gauge() || !gauge()->animating());
        settle();
    }
    // A finished test, its result panel shown.
    void finishOneTest() {
        click(QStringLiteral("speedtestStartButton"));
        // The result line is enough by itself: a run need not report its phases first.
        say(toolLines::kResult);
        endTool(0);
    }
    // The leaderboard and the publication share one path, so the method is what tells a fetch from
    // a submission.
    size_t requestsTo(const char* method) const {
        size_t count = 0;
        for (const auto& request : web->requestsTo("/api/speedtest.php"))
            if (request.method == method) ++count;
        return count;
    }
};

}  // namespace vantrel::testing
