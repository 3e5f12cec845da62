/*
 * Opens the tab on fake services, brings it into a chosen state and saves pictures of it. Each
 * test sets up the fakes, opens the tab, then calls snap() for the whole window or snapDialog()
 * for a dialog together with its window. Both helpers wait for the layout to settle and run
 * expectLaidOut before they save, so a picture run is also a layout check. Run results are
 * pictured after an awaited run, and the running state is held by a Gate.
 */
#include "tests/app/ririzero/ririzero_screen_fixture.h"
#include "tests/support/layout_checks.h"

#include "app/common/async.h"

#include <QApplication>
#include <QDialog>
#include <QDir>

namespace vantrel::testing {
namespace {

// Renders tab 1's views and dialogs to PNG files for a person to look at. Runs only when
// VANTREL_RENDER_DIR names a folder.
class RirIzeroRender : public RirIzeroScreenTest {
protected:
    // The base fixture is built before the variable is read. GTEST_SKIP returns from SetUp, and
    // gtest then leaves the test body out, so no picture is attempted with an empty _dir.
    void SetUp() override {
        RirIzeroScreenTest::SetUp();
        _dir = qEnvironmentVariable("VANTREL_RENDER_DIR");
        if (_dir.isEmpty()) GTEST_SKIP() << "VANTREL_RENDER_DIR not set";
        QDir().mkpath(_dir);
    }
    // The screen width that gives the tab this width (the side navigation takes the rest).
    void snap(const QString& name, int tabWidth, int height = 820) {
        // The difference is measured on the current layout. If the screen is 1400 wide and its tab
        // 1160, chrome is 240, and a tab of 1100 needs a screen of 1340.
        const int chrome = screen->width() - tab()->width();
        screen->resize(tabWidth + chrome, height);
        QTest::qWait(250);
        settle();
        SCOPED_TRACE(name.toStdString());
        expectLaidOut(screen.get());
        // The name carries the width the tab really got, so pictures of one view at several widths
        // do not overwrite each other.
        screen->grab().save(_dir + QLatin1Char('/') + QStringLiteral("ririzero_") + name + QLatin1Char('_') +
                            QString::number(tab()->width()) + QStringLiteral(".png"));
    }
    // Returns null while no visible widget has the name, and also when the one found is not a
    // QDialog. Hidden widgets are passed over.
    QDialog* dialogNamed(const QString& name) {
        // A sheet inside the window, or a window of its own over a window not shown.
        for (QWidget* w : QApplication::allWidgets()) {
            if (w->objectName() == name && w->isVisible()) return qobject_cast<QDialog*>(w);
        }
        return nullptr;
    }
    // The dialog is looked up again at each use, so no pointer is kept across the waits. The
    // second picture shows the dialog's place in the window.
    void snapDialog(const QString& name, const QString& file) {
        VANTREL_EVENTUALLY(dialogNamed(name) != nullptr);
        QTest::qWait(100);
        SCOPED_TRACE(file.toStdString());
        expectLaidOut(dialogNamed(name));
        expectLaidOut(screen.get());
        dialogNamed(name)->grab().save(_dir + QStringLiteral("/ririzero_") + file + QStringLiteral(".png"));
        screen->grab().save(_dir + QStringLiteral("/ririzero_") + file + QStringLiteral("_window.png"));
    }
    QString _dir;
};

TEST_F(RirIzeroRender, Views) {
    openRirIzero(1400);
    // Neighbouring widths such as 760 and 759 show the layout on both sides of a one-pixel change.
    snap(QStringLiteral("choice"), 1100);
    snap(QStringLiteral("choice"), 760);
    snap(QStringLiteral("choice"), 759);
    module()->_setRirIzeroMode(boosttabs::kGameMode);
    snap(QStringLiteral("game"), 1080);
    snap(QStringLiteral("game"), 1079);
    module()->_setRirIzeroMode(boosttabs::kMaintenanceMode);
    snap(QStringLiteral("maintenance"), 1080, 900);
    snap(QStringLiteral("maintenance"), 1079, 900);
    snap(QStringLiteral("maintenance"), 700, 900);
    snap(QStringLiteral("maintenance"), 699, 900);

    windows.values["junk"] = 123456789;
    windows.values["sfc"] = QStringLiteral("ERROR: refus");
    windows.failing << QStringLiteral("optimizeAllDrives");
    windows.values["quickScan"] = QString();  // an unconfirmed step: a grey line among the others
    run().setServices(windows.services());
    boosttabs::RirIzeroOptions all = boosttabs::defaultMaintenanceBoostOptions();
    // Ticks what the defaults leave off as well, so that the log gets every step.
    for (auto it = all.begin(); it != all.end(); ++it) it.value() = true;
    await(run()._runRirIzero(all));  // 18 steps: a log longer than its panel
    snap(QStringLiteral("run_result"), 1100);

    Gate gate;
    // The map keeps the address of a local Gate, so the test opens it and waits for the run to end
    // before returning.
    windows.holds[QStringLiteral("flushDns")] = &gate;
    run().setServices(windows.services());
    // Kept as a task and not awaited: the picture must be taken while the DNS step is still held.
    auto running = run()._runRirIzero(all);
    snap(QStringLiteral("run_running"), 1100);
    gate.open();
    VANTREL_EVENTUALLY(!run().running());
}

// A game run whose plan and Game Mode Windows refused in part.
TEST_F(RirIzeroRender, GameRunRefusedInPart) {
    windows.planResult.outcome = BoostService::VantrelPlanResult::Outcome::Partial;
    windows.planResult.confirmed = {QStringLiteral("état minimal du processeur")};
    windows.planResult.failed = {QStringLiteral("mise en veille"),
                                 QStringLiteral("veille hybride (sur batterie)")};
    windows.partlyRefused << QStringLiteral("setGameMode");
    openRirIzero(1400);
    module()->_setRirIzeroMode(boosttabs::kGameMode);
    await(run()._runRirIzero(boosttabs::defaultGameBoostOptions()));
    snap(QStringLiteral("game_run_partial"), 1100);
}

// Runs whose steps failed for causes of Windows' or the tools' own: the junk step's parts, the timer.
TEST_F(RirIzeroRender, StepsThatNameTheirCauses) {
    openRirIzero(1400);
    module()->_setRirIzeroMode(boosttabs::kMaintenanceMode);
    boosttabs::RirIzeroServices ops = windows.services();
    ops.cleanMaintenanceJunk = []() -> QCoro::Task<BoostResult> {
        // No freed bytes are set, so the step has only its failed parts to report.
        BoostResult result;
        result.failedParts = {
            QStringLiteral(
                "Fichiers temporaires utilisateur : Emplacement introuvable (son dossier n'a pas pu "
                "être déterminé)"),
            QStringLiteral("Fichiers temporaires Windows : Impossible de lire le dossier C:\\Windows\\Temp : "
                           "Accès refusé")};
        co_return result;
    };
    run().setServices(ops);
    const boosttabs::RirIzeroOptions steps{{QStringLiteral("junkCleanup"), true},
                                           {QStringLiteral("clearIconCache"), true},
                                           {QStringLiteral("flushDnsHealth"), true}};
    await(run()._runRirIzero(steps));
    snap(QStringLiteral("maintenance_causes"), 1100);

    module()->_setRirIzeroMode(boosttabs::kGameMode);
    windows.timerResult = std::nullopt;
    windows.timerFailure =
        QStringLiteral("Impossible de lancer VantrelTimerBoost : l'accès au programme est refusé.");
    // Puts the plain fake services back in place of the set whose junk cleaning was replaced
    // above.
    run().setServices(windows.services());
    await(run()._runRirIzero({{QStringLiteral("timerResolution"), true}}));
    snap(QStringLiteral("game_timer_cause"), 1100);
}

TEST_F(RirIzeroRender, PermanentSelector) {
    env.permanentGameBoost = true;
    env.permanentBackupId = QStringLiteral("42");
    env.permanentSince = nowMicros();
    openRirIzero(1400);
    module()->_setRirIzeroMode(boosttabs::kGameMode);
    snap(QStringLiteral("game_permanent"), 1100);
    // The permanent flag stays on while its backup id is now empty, which is the state of the
    // second picture.
    env.permanentBackupId.clear();
    module()->_setRirIzeroMode(boosttabs::kGameMode);
    snap(QStringLiteral("game_permanent_unknown"), 1100);
}

TEST_F(RirIzeroRender, Dialogs) {
    // Makes the first-analysis dialog appear on opening, so it must be rejected before the next
    // one is asked for.
    env.firstEverSeen = false;
    openRirIzero(1400);
    snapDialog(QStringLiteral("firstEverAnalyseDialog"), QStringLiteral("first_ever_dialog"));
    dialogNamed(QStringLiteral("firstEverAnalyseDialog"))->reject();
    settle();
    // Started without being awaited, because this same test must still picture its dialog and
    // reject it.
    fireAndForget(module()->_enterGameBoostMode());
    snapDialog(QStringLiteral("gameBoostModeDialog"), QStringLiteral("mode_dialog"));
    dialogNamed(QStringLiteral("gameBoostModeDialog"))->reject();
    settle();
}

}  // namespace
}  // namespace vantrel::testing
