#include "tests/app/tweak_tabs/tweak_tabs_fixture.h"
#include "tests/support/layout_checks.h"

#include "app/common/async.h"

#include <QDialog>
#include <QDir>

namespace vantrel::testing {
namespace {

// Renders tabs 5, 6, 9, 10, 11 and 17 to PNG files for a person to look at, at two window widths, with
// readings loaded and with every reading failed. Runs only when VANTREL_RENDER_DIR names a folder.
class TweakTabsRender : public TweakTabsTest {
protected:
    void SetUp() override {
        _dir = qEnvironmentVariable("VANTREL_RENDER_DIR");
        if (_dir.isEmpty()) GTEST_SKIP() << "VANTREL_RENDER_DIR not set";
        QDir().mkpath(_dir);
    }
    void snap(const QString& name, int width, int height) {
        screen->resize(width, height);
        screen->show();
        QTest::qWait(250);  // past the tab's cross-fade
        settle();
        SCOPED_TRACE(QString(name + QStringLiteral(" at %1").arg(width)).toStdString());
        expectLaidOut(screen.get());
        screen->grab().save(_dir + QLatin1Char('/') + name + QStringLiteral("_") + QString::number(width) +
                            QStringLiteral("x") + QString::number(height) + QStringLiteral(".png"));
    }
    void snapAll(const QString& prefix) {
        for (int tab :
             {kLowLatencyTab, kPerformanceTab, kNetworkTab, kStartupTab, kServicesTab, kOptimisationsTab}) {
            show(tab);
            // The window's smallest and default widths, and a tall one that shows every part at once.
            for (const QSize size : {QSize(900, 720), QSize(1100, 720), QSize(1100, 1500)})
                snap(prefix + QStringLiteral("_tab") + QString::number(tab), size.width(), size.height());
        }
    }
    QString _dir;
};

TEST_F(TweakTabsRender, Loaded) {
    answerLoadedReadings();
    timerEngine.active = true;
    timerEngine.reading.globalTimerActive = false;
    open();
    sharedState<TimerResolutionState>().setTimerWanted100ns(10000);
    await(performance()._loadPerformance());
    await(network()._loadNetwork());
    await(settings()._loadStartupEntries());
    await(settings()._loadFeatures());
    await(settings()._loadOptimisations());
    snapAll(QStringLiteral("loaded"));
}

// A switch Windows refused in part, with its snack, and a product plan it applied in part.
TEST_F(TweakTabsRender, RefusedInPart) {
    answerLoadedReadings();
    open();
    await(performance()._loadPerformance());
    await(settings()._loadOptimisations());
    fake.onScript(QStringLiteral("'PARTS|||'"), [](const FakeProcessLauncher::Call& call) {
        QByteArray out = acceptedParts(call.body());
        out.replace("PART|||AllowAutoGameMode|||OK", "PART|||AllowAutoGameMode|||FAILED|||Accès refusé.");
        return output(out);
    });
    show(kPerformanceTab);
    fireAndForget(performance().switchSetting(0, false));
    snap(QStringLiteral("partial_tab5"), 1100, 720);
    fake.onScript(QStringLiteral("Vantrel Performance"),
                  planRecords(1, {{QStringLiteral("1 AC"), 0}, {QStringLiteral("1 DC"), 0}}).toUtf8());
    show(kOptimisationsTab);
    fireAndForget(settings().applyPowerPlan(boosttabs::WindowsSettingsModule::Plan::VantrelPerformance));
    snap(QStringLiteral("partial_tab11"), 1100, 720);
}

// The services tab with rows Windows did not answer for and a stop that was refused.
TEST_F(TweakTabsRender, ServicesPartlyUnread) {
    answerLoadedReadings();
    fake.onScript(QStringLiteral("Get-Service -Name $n -ErrorAction Stop"),
                  servicesAnswer({QStringLiteral("Fax"), QStringLiteral("CDPSvc")}));
    answerElevated(QStringLiteral("OK"), true);
    open();
    await(settings()._loadFeatures());
    show(kServicesTab);
    await(settings().toggleFeature(QStringLiteral("sysMain")));
    snap(QStringLiteral("services_partly_unread"), 1100, 1500);
}

TEST_F(TweakTabsRender, Failed) {
    fake.failToStart(QStringLiteral("powershell"));
    timerEngine.readFailure =
        QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)");
    open();
    await(performance()._loadPerformance());
    await(network()._loadNetwork());
    await(settings()._loadStartupEntries());
    await(settings()._loadFeatures());
    await(settings()._loadOptimisations());
    snapAll(QStringLiteral("failed"));
}

// A mode the companion could not hold, then a reset the timer could not be read after: each says why.
TEST_F(TweakTabsRender, LowLatencyModeFailed) {
    timerEngine.companionStarts = false;
    open();
    sharedState<TimerResolutionState>().setTimerInfo(timerEngine.reading);
    show(kLowLatencyTab);
    fireAndForget(lowLatency()._applyTimerResolutionBoost());
    snap(QStringLiteral("low_latency_failed"), 1100, 720);
    // A reset whose readings after the stop failed: "--", the cause, and a snack that says so.
    closeShownSnack(screen.get());
    timerEngine.afterStop = TimerResolutionInfo{};
    timerEngine.readFailure = QStringLiteral("NtQueryTimerResolution : -1073741790");
    fireAndForget(lowLatency()._resetTimerResolutionDefault());
    snap(QStringLiteral("low_latency_reset_unread"), 1100, 720);
}

// A list read once, then a reading that failed: the list stays, under the note that it is the older one.
TEST_F(TweakTabsRender, StartupKeptAfterAFailedReading) {
    answerLoadedReadings();
    open();
    await(settings()._loadStartupEntries());
    fake.onScript(QStringLiteral("Get-VantrelEnabled"), "", 1);
    await(settings()._loadStartupEntries());
    show(kStartupTab);
    snap(QStringLiteral("startup_kept"), 1100, 720);
}

// Two sources Windows would not let be read: the entries of the others, under the sources' names.
TEST_F(TweakTabsRender, StartupWithUnreadSources) {
    fake.onScript(
        QStringLiteral("Get-VantrelEnabled"),
        R"({"Entries":[{"Name":"Discord","Command":"C:\\Discord\\Update.exe","Location":"Utilisateur",)"
        R"("Enabled":true,"CanToggle":true},{"Name":"Steam","Command":"C:\\Steam\\steam.exe -silent",)"
        R"("Location":"Utilisateur","Enabled":false,"CanToggle":true}],)"
        R"J("Unread":["registre (système)","tâches planifiées"]})J");
    open();
    await(settings()._loadStartupEntries());
    show(kStartupTab);
    snap(QStringLiteral("startup_unread_sources"), 1100, 720);
}

// A tap on a row whose state could not be read: the snack names the cause whole.
TEST_F(TweakTabsRender, UnreadRowTapped) {
    fake.failToStart(QStringLiteral("powershell"));
    open();
    await(performance()._loadPerformance());
    show(kPerformanceTab);
    screen->resize(1100, 720);
    screen->show();
    QTest::qWait(250);
    click(screen->findChild<QWidget*>(QStringLiteral("toggleRow")));
    snap(QStringLiteral("unread_row_tapped_tab5"), 1100, 720);
}

TEST_F(TweakTabsRender, AdapterPicker) {
    fake.onScript(QStringLiteral("Get-NetAdapter"),
                  "Ethernet|||Intel(R) Ethernet Connection I219-V|||Up\r\nWi-Fi||||||Disconnected\r\n");
    open();
    screen->resize(1100, 720);
    screen->show();
    auto pick = network()._pickNetworkAdapterForReset();
    QTest::qWait(250);
    auto* dialog = screen->findChild<QDialog*>(QStringLiteral("networkAdapterPicker"));
    ASSERT_NE(dialog, nullptr);
    expectLaidOut(dialog);
    dialog->grab().save(_dir + QStringLiteral("/adapter_picker.png"));
    dialog->reject();
    await(std::move(pick));
}

}  // namespace
}  // namespace vantrel::testing
