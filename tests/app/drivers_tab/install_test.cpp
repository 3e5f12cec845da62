/*
 * Runs the single, batch and restore-point flows of the drivers tab against a scripted engine
 * whose calls are read back as "engine:" log lines. A test sets the engine's plans, calls
 * analyse() so that rows and cards exist, starts a flow, answers its dialogs by button name, then
 * awaits it and checks the snack, the log and the row. A flow stays suspended while its question
 * is open, so the answer has to come before the await or the test would wait without end. A Gate
 * keeps an install running in the same way: whatever must be seen in between is checked before
 * open(), and the flow is awaited after it.
 */
#include "tests/app/drivers_tab/drivers_tab_fixture.h"
#include "tests/support/unit_text.h"

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace {

// Finds cards by the name they display, so checks go through what is on screen. The pointers are
// looked up again after a change, because an update of the tab may replace its cards.
class DriverInstallTest : public DriversTabTest {
protected:
    // Gives the first visible card with that name, so names within a test must differ. Cards that
    // are hidden, or that sit in a hidden parent, are passed over.
    QWidget* card(const QString& name) const {
        for (QWidget* c : screen->findChildren<QWidget*>(QStringLiteral("driverUpdateCard"))) {
            auto* label = c->findChild<QLabel*>(QStringLiteral("driverName"));
            if (c->isVisible() && label && label->text() == name) return c;
        }
        return nullptr;
    }
    // Null means either no such card or a card without the button. A test that wants to prove the
    // button is gone first checks that the card is there.
    QWidget* installButton(const QString& name) const {
        QWidget* c = card(name);
        return c ? c->findChild<QWidget*>(QStringLiteral("driverInstallButton")) : nullptr;
    }
    // A null button, or one without the property, reads as not inert. Only a true answer therefore
    // proves that the button was found.
    static bool inert(QWidget* button) { return button && button->property("inert").toBool(); }
};

TEST_F(DriverInstallTest, OneUpdateWithARestorePoint) {
    analyse({driverRow(QStringLiteral("Intel Wi-Fi"))});
    // Starts from the button rather than from module->_installDriverUpdate, so the link from the
    // card to the flow is covered too.
    tap(installButton(QStringLiteral("Intel Wi-Fi")));
    auto* text = shown<QLabel>(QStringLiteral("restorePointText"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains(QStringLiteral("\"Intel Wi-Fi\"")));
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("restorePointSkip"))->text(),
              QStringLiteral("Continuer sans point"));
    ASSERT_TRUE(press(QStringLiteral("restorePointCreate")));
    // The tap gives back nothing to await, so the row's final text is polled instead.
    VANTREL_EVENTUALLY(row(QStringLiteral("Intel Wi-Fi"))->progressText == QStringLiteral("Installé"));
    // The list read when the screen opened on the tab, then the analysis's own reading.
    EXPECT_EQ(lines(QStringLiteral("engine:")),
              (QStringList{QStringLiteral("engine:driverList"), QStringLiteral("engine:driverList"),
                           QStringLiteral("engine:scan"), QStringLiteral("engine:isAdmin"),
                           QStringLiteral("engine:restorePoint Avant mise à jour driver - Vantrel"),
                           QStringLiteral("engine:install Intel Wi-Fi flag=0")}));
    EXPECT_EQ(snack(), QStringLiteral("Pilote installé."));
    settle();
    // The card stays in the list after the install and trades its button for a badge.
    EXPECT_TRUE(
        card(QStringLiteral("Intel Wi-Fi"))->findChild<QWidget*>(QStringLiteral("driverInstalledBadge")));
    EXPECT_FALSE(installButton(QStringLiteral("Intel Wi-Fi")));
    // Only non-graphics work: nothing stored for a recovery, the window untouched.
    EXPECT_TRUE(env.settingWrites.isEmpty());
    EXPECT_TRUE(lines(QStringLiteral("window:")).isEmpty());
}

TEST_F(DriverInstallTest, WithoutARestorePointAndWithoutRightsTheUserIsWarned) {
    engine.admin = false;
    // An empty message from the installer makes the flow fall back on its own success sentence,
    // the second snack expected below.
    engine.installs[QStringLiteral("Realtek Audio")].result.message.clear();
    analyse({driverRow(QStringLiteral("Realtek Audio"))});
    auto run = module->_installDriverUpdate(row(QStringLiteral("Realtek Audio")));
    ASSERT_TRUE(press(QStringLiteral("restorePointSkip")));
    await(std::move(run));
    EXPECT_TRUE(lines(QStringLiteral("engine:restorePoint")).isEmpty());
    // The full list is compared, not just the last snack: the warning about the Windows prompt has
    // to come before the result.
    EXPECT_EQ(
        snacks(),
        (QStringList{
            QStringLiteral("Une demande administrateur Windows peut apparaître pour installer le driver."),
            QStringLiteral("Driver mis à jour avec succès")}));  // an empty message
}

// A raised administrator check reads "not administrator"; a raised restore point reads "not created".
TEST_F(DriverInstallTest, RaisedChecksReadAsRefusalsAndTheInstallGoesOn) {
    engine.adminThrows = true;
    engine.restorePointThrows = true;
    // Holds the install so that the snack about the failed restore point is still the latest one
    // when it is read. The install's own snack would replace it.
    Gate install;
    engine.installs[QStringLiteral("A")].hold = &install;
    analyse({driverRow(QStringLiteral("A"))});
    auto run = module->_installDriverUpdate(row(QStringLiteral("A")));
    ASSERT_TRUE(press(QStringLiteral("restorePointCreate")));
    // The install line in the log shows that the flow went past both raised errors. It is written
    // while the gate is still closed.
    VANTREL_EVENTUALLY(!lines(QStringLiteral("engine:install")).isEmpty());
    EXPECT_EQ(
        snack(),
        QStringLiteral("Impossible de créer le point de restauration : PowerShell n'a pas pu être lancé (le "
                       "programme est introuvable)"));
    install.open();
    await(std::move(run));
    EXPECT_EQ(row(QStringLiteral("A"))->progressText, QStringLiteral("Installé"));
}

// Dismissed by a click beside it or by Escape: nothing installed, nothing said, the row untouched.
class DismissTest : public DriverInstallTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DismissTest, InstallsNothingAndShowsNothing) {
    const bool batch = GetParam();
    analyse({driverRow(QStringLiteral("A")), driverRow(QStringLiteral("B"))});
    // Both flows open the same dialog; false takes the single install of A, true the batch over A
    // and B.
    auto run =
        batch ? module->_installAllDriverUpdates() : module->_installDriverUpdate(row(QStringLiteral("A")));
    auto* dialog = shown<QDialog>(QStringLiteral("driverRestorePointDialog"));
    ASSERT_TRUE(dialog);
    // Each way of closing is tried once: Escape for the batch, a click for the single install. The
    // point (4, 4) lies in the dialog's corner, beside the card that holds the question.
    if (batch)
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    await(std::move(run));
    settle();
    EXPECT_TRUE(lines(QStringLiteral("engine:install")).isEmpty());
    // Rights are read after the answer, so a dismissed question leaves no trace of that check
    // either.
    EXPECT_TRUE(lines(QStringLiteral("engine:isAdmin")).isEmpty());
    EXPECT_EQ(snack(), QString());
    // Compares the whole row with a fresh one, which would reveal a leftover progress text or
    // installing flag.
    EXPECT_EQ(*row(QStringLiteral("A")), driverRow(QStringLiteral("A")));
    EXPECT_FALSE(module->installRunning());
    // A dismissed flow has to release the exclusive state, or the next install could not start.
    EXPECT_FALSE(inert(shown(QStringLiteral("driversInstallAllButton"))));
}

INSTANTIATE_TEST_SUITE_P(Questions, DismissTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "batch" : "single"; });

// The counterpart of DismissTest: a click that lands inside the card must leave the question open
// and the flow waiting for an answer.
TEST_F(DriverInstallTest, AClickOnTheCardDoesNotDismissIt) {
    analyse({driverRow(QStringLiteral("A"))});
    auto run = module->_installDriverUpdate(row(QStringLiteral("A")));
    auto* card = shown<QWidget>(QStringLiteral("sheetCard"));
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    // Checked after settle(), so that a dismissal still under way would have taken effect.
    EXPECT_TRUE(shown(QStringLiteral("driverRestorePointDialog"), 0));
    ASSERT_TRUE(press(QStringLiteral("restorePointSkip")));
    await(std::move(run));
}

TEST_F(DriverInstallTest, InstallAllPutsGraphicsLastAndTakesFailedRowsAgain) {
    // The graphics row is put first on purpose, so that finding it last in the log proves the
    // reordering.
    analyse({gpuRow(QStringLiteral("NVIDIA GeForce RTX 3060")), driverRow(QStringLiteral("Intel Chipset")),
             driverRow(QStringLiteral("Done")), driverRow(QStringLiteral("Failed before")),
             driverRow(QStringLiteral("Busy"))});
    // Of the five rows, the installed one and the one being installed are left out, while the
    // failed one counts as pending: 5 - 2 = 3, the number the question shows.
    row(QStringLiteral("Done"))->progressText = QStringLiteral("Installé");
    row(QStringLiteral("Failed before"))->progressText = QStringLiteral("Échec");
    row(QStringLiteral("Busy"))->isInstalling = true;
    auto run = module->_installAllDriverUpdates();
    auto* text = shown<QLabel>(QStringLiteral("restorePointText"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains(QStringLiteral(" 3 pilotes.")));
    // The batch words its skip button differently from the single install, which says "Continuer
    // sans point".
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("restorePointSkip"))->text(),
              QStringLiteral("Installer sans point"));
    ASSERT_TRUE(press(QStringLiteral("restorePointCreate")));
    await(std::move(run));
    // The other rows keep their order from the list. The flag is 1 for the graphics row and 0 for
    // the rest.
    EXPECT_EQ(lines(QStringLiteral("engine:install")),
              (QStringList{QStringLiteral("engine:install Intel Chipset flag=0"),
                           QStringLiteral("engine:install Failed before flag=0"),
                           QStringLiteral("engine:install NVIDIA GeForce RTX 3060 flag=1")}));
    // One restore point covers the whole batch, under a label of its own.
    EXPECT_EQ(lines(QStringLiteral("engine:restorePoint")),
              QStringList{QStringLiteral("engine:restorePoint Avant installation lot drivers - Vantrel")});
    EXPECT_EQ(snack(), QStringLiteral("Installation terminée : 3 réussies, 0 échec."));
    // The batch state is cleared at the end, total included, so the button does not keep an old
    // count.
    EXPECT_FALSE(module->installingAllDrivers());
    EXPECT_EQ(module->installAllTotal(), 0);
}

TEST_F(DriverInstallTest, InstallAllWithNothingPendingSaysSoWithoutAQuestion) {
    analyse({driverRow(QStringLiteral("A")), driverRow(QStringLiteral("B"))});
    row(QStringLiteral("A"))->progressText = QStringLiteral("Installé");
    row(QStringLiteral("B"))->isInstalling = true;
    // Awaited without pressing anything: the call can finish because no question is asked when no
    // row is left to install.
    await(module->_installAllDriverUpdates());
    EXPECT_EQ(snack(), QStringLiteral("Aucun pilote installable en attente."));
    EXPECT_FALSE(visibleNow(QStringLiteral("driverRestorePointDialog")));
}

// The count snack that ends a batch: failures show their own snack on the way, successes do not.
struct SummaryCase {
    // Also the suffix of the test's name, so it may hold letters, digits and underscores but no
    // spaces.
    const char* name;
    QList<bool> outcomes;  // per row, in order
    const char* summary;
};
class BatchSummaryTest : public DriverInstallTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(BatchSummaryTest, CountsSuccessesAndFailures) {
    QList<DriverUpdateInfo> rows;
    for (int i = 0; i < GetParam().outcomes.size(); ++i) {
        const QString name = QStringLiteral("Row %1").arg(i);
        rows << driverRow(name);
        // Rows without a plan succeed by default, so only the failures are scripted. The code 8
        // and the message come back joined in the snack "Refusé (install=8)".
        if (!GetParam().outcomes[i]) {
            engine.installs[name].result = {false, false, std::nullopt, 8, QStringLiteral("Refusé"), {}};
        }
    }
    analyse(rows);
    auto run = module->_installAllDriverUpdates();
    ASSERT_TRUE(press(QStringLiteral("restorePointSkip")));
    await(std::move(run));
    // The local name hides the fixture's method, hence the explicit this->.
    const QStringList& snacks = this->snacks();
    ASSERT_FALSE(snacks.isEmpty());
    // The count has to be the last snack, after those of the failures. With {true, false, true},
    // rows 0 and 2 succeed and row 1 fails: "2 réussies, 1 échec".
    EXPECT_EQ(snacks.last(), QString::fromUtf8(GetParam().summary));
    const int failures = int(GetParam().outcomes.count(false));
    EXPECT_EQ(snacks.count(QStringLiteral("Refusé (install=8)")), failures > 0 ? 1 : 0);
    // A success inside a batch stays silent; the sentence of a single install must not appear.
    EXPECT_FALSE(snacks.contains(QStringLiteral("Pilote installé.")));
}

// The second case is there for the singular: one success reads "1 réussie", and zero failures keep
// "échec" without an s.
INSTANTIATE_TEST_SUITE_P(
    Batches, BatchSummaryTest,
    ::testing::Values(SummaryCase{"threeWithOneFailure",
                                  {true, false, true},
                                  "Installation terminée : 2 réussies, 1 échec."},
                      SummaryCase{"oneWithNone", {true}, "Installation terminée : 1 réussie, 0 échec."}),
    [](const auto& info) { return std::string(info.param.name); });

struct RestartCase {
    const char* name;
    bool batch;
    const char* answer;  // the button pressed
    bool restarts;
};
class RestartQuestionTest : public DriverInstallTest, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartQuestionTest, FollowsAnyInstallThatNeedsARestart) {
    const RestartCase& c = GetParam();
    // Only B asks for a restart. In the batch case A does not, so a single row is enough to bring
    // up the question for the whole run.
    engine.installs[QStringLiteral("B")].result.needsReboot = true;
    analyse({driverRow(QStringLiteral("A")), driverRow(QStringLiteral("B"))});
    auto run =
        c.batch ? module->_installAllDriverUpdates() : module->_installDriverUpdate(row(QStringLiteral("B")));
    ASSERT_TRUE(press(QStringLiteral("restorePointSkip")));
    // The restart question belongs to the same flow, so it is answered before the await, just like
    // the restore-point one.
    ASSERT_TRUE(shown(QStringLiteral("driverRestartDialog")));
    ASSERT_TRUE(press(QString::fromUtf8(c.answer)));
    await(std::move(run));
    // Choosing later must not reach the engine at all, so the log is counted in both cases.
    EXPECT_EQ(lines(QStringLiteral("engine:restart")).size(), c.restarts ? 1 : 0);
    if (c.restarts) {
        EXPECT_EQ(snack(), QStringLiteral("Redémarrage en cours..."));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, RestartQuestionTest,
                         ::testing::Values(RestartCase{"singleNow", false, "restartNow", true},
                                           RestartCase{"singleLater", false, "restartLater", false},
                                           RestartCase{"batchNow", true, "restartNow", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverInstallTest, ARestartThatCannotStartSaysSo) {
    // The user agrees to the restart but the engine reports that it did not start. The flow must
    // say so rather than announce a restart under way.
    engine.restartStarts = false;
    engine.installs[QStringLiteral("A")].result.needsReboot = true;
    analyse({driverRow(QStringLiteral("A"))});
    auto run = module->_installDriverUpdate(row(QStringLiteral("A")));
    ASSERT_TRUE(press(QStringLiteral("restorePointSkip")));
    ASSERT_TRUE(press(QStringLiteral("restartNow")));
    await(std::move(run));
    EXPECT_EQ(snack(), QStringLiteral("Impossible de lancer le redémarrage automatique."));
}

TEST_F(DriverInstallTest, NoRestartQuestionWithoutANeed) {
    analyse({driverRow(QStringLiteral("A"))});
    auto run = module->_installDriverUpdate(row(QStringLiteral("A")));
    ASSERT_TRUE(press(QStringLiteral("restorePointSkip")));
    await(std::move(run));
    // Gives a late dialog the time to appear before its absence is checked.
    settle();
    EXPECT_FALSE(visibleNow(QStringLiteral("driverRestartDialog")));
}

// While one install runs, no second one can start: from a card, from "Installer tout" or from a
// screen opened meanwhile. A new analysis and a restore point stay available.
TEST_F(DriverInstallTest, InstallsAreExclusiveWhileOneRuns) {
    Gate hold;
    engine.installs[QStringLiteral("A")].hold = &hold;
    analyse({driverRow(QStringLiteral("A")), driverRow(QStringLiteral("B"))});
    auto run = module->_installDriverUpdate(row(QStringLiteral("A")));
    ASSERT_TRUE(press(QStringLiteral("restorePointSkip")));
    // The flow is known to be inside the installer once this line is logged; before that, the
    // buttons could still be in their earlier state.
    VANTREL_EVENTUALLY(lines(QStringLiteral("engine:install")).size() == 1);
    settle();
    EXPECT_TRUE(inert(installButton(QStringLiteral("B"))));
    EXPECT_TRUE(inert(shown(QStringLiteral("driversInstallAllButton"))));
    EXPECT_FALSE(inert(shown(QStringLiteral("driversNewAnalysisButton"))));
    EXPECT_FALSE(inert(shown(QStringLiteral("driversRestorePointButton"))));

    // Tries both levels: taps on the inert buttons, then direct calls to the module. The direct
    // calls would hang on a question if the module relied on the buttons alone to refuse.
    tap(installButton(QStringLiteral("B")));
    tap(shown(QStringLiteral("driversInstallAllButton")));
    await(module->_installDriverUpdate(row(QStringLiteral("B"))));
    await(module->_installAllDriverUpdates());
    settle();
    EXPECT_FALSE(visibleNow(QStringLiteral("driverRestorePointDialog")));

    // A restore point made by hand does not count as an install, so it goes through while A is
    // held, with a label different from those of the install flows.
    tap(shown(QStringLiteral("driversRestorePointButton")));
    VANTREL_EVENTUALLY(snack() == QStringLiteral("Point de restauration créé"));
    EXPECT_EQ(lines(QStringLiteral("engine:restorePoint")),
              QStringList{QStringLiteral("engine:restorePoint Point de restauration Vantrel")});

    hold.open();
    await(std::move(run));
    settle();
    // Still one line, that of A: the refused attempts on B were dropped, not queued until A ended.
    EXPECT_EQ(lines(QStringLiteral("engine:install")).size(), 1);
    EXPECT_FALSE(inert(installButton(QStringLiteral("B"))));
    EXPECT_FALSE(inert(shown(QStringLiteral("driversInstallAllButton"))));
}

TEST_F(DriverInstallTest, AScreenOpenedDuringAnInstallStartsNoSecondOne) {
    Gate hold;
    engine.installs[QStringLiteral("A")].hold = &hold;
    analyse({driverRow(QStringLiteral("A"))});
    auto run = module->_installDriverUpdate(row(QStringLiteral("A")));
    ASSERT_TRUE(press(QStringLiteral("restorePointSkip")));
    VANTREL_EVENTUALLY(lines(QStringLiteral("engine:install")).size() == 1);
    screen.reset();  // the user went home; the installer runs on

    // Brings up a new screen whose analysis lists B alone, while the held install of A belongs to
    // the earlier one.
    analyse({driverRow(QStringLiteral("B"))});
    // The running state lives in the module, so it outlives the screen that started the install.
    EXPECT_TRUE(module->installRunning());
    await(module->_installAllDriverUpdates());
    EXPECT_FALSE(visibleNow(QStringLiteral("driverRestorePointDialog")));
    hold.open();
    await(std::move(run));
    EXPECT_FALSE(module->installRunning());
}

// The reason is Windows' own: one point a day is no missing right, and neither is a refused prompt.
TEST_F(DriverInstallTest, ThePointButtonReportsAFailureWithWindowsReason) {
    // The engine answers normally here but reports that no point was made; the throwing case comes
    // at the end of the test.
    engine.restorePointCreated = false;
    analyse({driverRow(QStringLiteral("A"))});
    await(module->_createRestorePointNow());
    EXPECT_EQ(snack(), QStringLiteral("Impossible de créer le point de restauration : l'autorisation "
                                      "administrateur a été refusée"));
    // The first half of the sentence is fixed and the part after the colon comes from the engine,
    // so a new reason changes only the end.
    engine.restorePointWhy =
        QStringLiteral("Windows n'a pas créé de nouveau point de restauration (un seul par 24 h)");
    await(module->_createRestorePointNow());
    EXPECT_EQ(snack(), QStringLiteral("Impossible de créer le point de restauration : Windows n'a pas créé "
                                      "de nouveau point de restauration (un seul par 24 h)"));
    screen->grab().save(QStringLiteral("/tmp/wb_restore_point_refused.png"));
    engine.restorePointThrows = true;
    await(module->_createRestorePointNow());
    EXPECT_EQ(
        snack(),
        QStringLiteral("Impossible de créer le point de restauration : PowerShell n'a pas pu être lancé (le "
                       "programme est introuvable)"));
}

TEST_F(DriverInstallTest, CardsShowTheirRowAsItIs) {
    DriverUpdateInfo bare = driverRow(QStringLiteral("Bare"));
    // Empties each optional field in turn to bring out its fallback text; the row named "Full"
    // keeps the defaults for comparison.
    bare.provider.clear();
    bare.component.clear();
    bare.sizeMb = 0;
    bare.newVersion = QStringLiteral("Non communiquée");
    bare.installedDate.clear();
    analyse({driverRow(QStringLiteral("Full")), bare});
    QWidget* full = card(QStringLiteral("Full"));
    QWidget* plain = card(QStringLiteral("Bare"));
    ASSERT_TRUE(full && plain);
    const auto text = [](QWidget* c, const char* name) {
        auto* label = c->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    };
    EXPECT_EQ(text(full, "driverSize"), nb("12_Mo"));
    EXPECT_EQ(text(full, "driverNew"), QStringLiteral("2.0.0.5  -  03/04/2024"));
    // A size of 0 means unknown: the card drops the label instead of showing "0 Mo".
    EXPECT_EQ(text(plain, "driverSize"), QStringLiteral("<none>"));
    EXPECT_EQ(text(plain, "driverProvider"), QStringLiteral("Non communiqué"));
    EXPECT_EQ(text(plain, "driverComponent"), QStringLiteral("Système"));
    EXPECT_EQ(text(plain, "driverNew"), QStringLiteral("Non communiquée  -  03/04/2024"));
    // Only the end is compared: the date falls back to the same words as a missing version,
    // whatever version stands before it.
    EXPECT_TRUE(text(plain, "driverInstalled").endsWith(QStringLiteral("  -  Non communiquée")))
        << text(plain, "driverInstalled").toStdString();
    EXPECT_EQ(full->findChild<QLabel*>(QStringLiteral("driverStatusIcon"))->property("icon").toString(),
              QStringLiteral("update"));

    // A row that installs shows its progress and no button; a failed one offers the install again.
    row(QStringLiteral("Full"))->isInstalling = true;
    row(QStringLiteral("Full"))->progress = 0.4;
    row(QStringLiteral("Full"))->progressText = QStringLiteral("Téléchargement en cours...");
    row(QStringLiteral("Bare"))->progressText = QStringLiteral("Échec");
    // The rows were edited directly, behind the module's back, so the signal has to be sent by
    // hand for the cards to follow.
    emit module->changed();
    settle();
    // Fetched again, since the refresh may have replaced the widgets behind the old pointers.
    full = card(QStringLiteral("Full"));
    plain = card(QStringLiteral("Bare"));
    EXPECT_EQ(text(full, "driverInstallText"), QStringLiteral("Téléchargement en cours..."));
    EXPECT_FALSE(full->findChild<QWidget*>(QStringLiteral("driverInstallButton")));
    EXPECT_TRUE(plain->findChild<QWidget*>(QStringLiteral("driverInstallButton")));
    EXPECT_EQ(plain->findChild<QLabel*>(QStringLiteral("driverStatusIcon"))->property("icon").toString(),
              QStringLiteral("error"));
}

TEST_F(DriverInstallTest, InstallAllShowsItsCountOnTheButton) {
    Gate hold;
    // Holding the second row freezes the batch halfway: A is finished, B is running.
    engine.installs[QStringLiteral("B")].hold = &hold;
    analyse({driverRow(QStringLiteral("A")), driverRow(QStringLiteral("B"))});
    auto run = module->_installAllDriverUpdates();
    ASSERT_TRUE(press(QStringLiteral("restorePointSkip")));
    VANTREL_EVENTUALLY(module->installAllDone() == 1);
    settle();
    QWidget* button = shown(QStringLiteral("driversInstallAllButton"));
    ASSERT_TRUE(button);
    EXPECT_TRUE(inert(button));
    // The label counts finished rows, not the position of the current one: with A done and B in
    // progress it reads 1/2.
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Installation 1/2"));
    EXPECT_TRUE(visibleNow(QStringLiteral("driversInstallAllBar")));
    hold.open();
    await(std::move(run));
}

}  // namespace
}  // namespace vantrel::testing
