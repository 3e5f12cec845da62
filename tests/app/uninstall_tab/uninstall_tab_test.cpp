/*
 * Drives the uninstall tab as a user would and checks three things: the texts shown, the state the
 * module keeps, and the calls that reached the fake. The list tests cover loading, errors, search
 * and selection. The queue tests hand programs to the module, let the queue run, then read the
 * rows, the summary and the leftover panel. There a leftover takes one of two ways: the program's
 * own key and folder are cleaned in the queue, the rest waits in the panel for a tick and
 * "Nettoyer". The remaining tests check the wording of the questions and the icon cache.
 */
#include "app/screens/boost/tabs/uninstall/uninstall_dialogs.h"
#include "tests/app/uninstall_tab/uninstall_tab_fixture.h"
#include "tests/support/unit_text.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace uninstall_tab_test {

using boosttabs::UninstallModule;

class UninstallList : public UninstallTabTest {};

TEST_F(UninstallList, LoadsOnFirstVisitShowsTheLoaderThenTheList) {
    // Holds the inventory back, as the loader could not be observed if the answer came at once.
    Gate hold;
    fake.inventoryHold = &hold;
    // Steam comes first here and second in the list, which shows that the tab sorts by name. The
    // size is 2 × 2^30 bytes, shown as 2,00 Go; the LL suffix is needed because the value does not
    // fit a 32-bit int. Discord's 0 adds nothing to the total.
    fake.inventory = {program(QStringLiteral("Steam"), QStringLiteral("C:"), 2LL << 30),
                      program(QStringLiteral("Discord"), QStringLiteral("D:"), 0)};
    openUninstall();
    EXPECT_NE(find(QStringLiteral("uninstallLoader")), nullptr);
    hold.open();
    settle();
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("Discord"), QStringLiteral("Steam")}));
    EXPECT_EQ(text(QStringLiteral("uninstallCount")), nb("2 logiciels · 2,00_Go"));
    // One inventory and one icon request for a first visit, the icons after the programs they
    // belong to.
    EXPECT_EQ(fake.calls, (QStringList{QStringLiteral("inventory"), QStringLiteral("icons")}));
}

TEST_F(UninstallList, EmptyTextsAndCountWithoutTotal) {
    openUninstall();
    EXPECT_EQ(text(QStringLiteral("uninstallEmpty")), QStringLiteral("Aucune application détectée"));
    // With no program there is nothing to select.
    EXPECT_FALSE(find(QStringLiteral("uninstallSelectAllButton"))->isEnabled());
    fake.inventory = {program(QStringLiteral("Steam"))};
    // Reloads through the module directly, which can be awaited, unlike a click on the button.
    await(module()->_loadInstalledApps());
    settle();
    // The only program has size 0, so the count carries no total at all rather than a zero one.
    EXPECT_EQ(text(QStringLiteral("uninstallCount")), QStringLiteral("1 logiciel"));
    qobject_cast<QLineEdit*>(find(QStringLiteral("uninstallSearch")))->setText(QStringLiteral("zzz"));
    settle();
    // A search without a match has its own text: programs exist, they are only filtered out.
    EXPECT_EQ(text(QStringLiteral("uninstallEmpty")), QStringLiteral("Aucun résultat"));
    EXPECT_EQ(text(QStringLiteral("uninstallCount")), QStringLiteral("0 logiciels"));
}

// An inventory that could not be read says so, never "no program", and "Actualiser" reads it again.
// PowerShell that could not start (always under Linux) is said as such, with no retry offered.
TEST_F(UninstallList, AnUnreadInventoryIsAnErrorNotAnEmptyList) {
    fake.inventoryError = BoostService::_readFailure(BoostService::PsResult{});  // not started
    openUninstall();
    // The error takes the place of the empty text; both at once would contradict each other.
    EXPECT_EQ(find(QStringLiteral("uninstallEmpty")), nullptr);
    EXPECT_EQ(
        text(QStringLiteral("uninstallError")),
        QStringLiteral("Impossible de lire la liste des programmes installés : PowerShell n'a pas pu être "
                       "lancé."));
    EXPECT_EQ(text(QStringLiteral("uninstallCount")), QStringLiteral("Liste des programmes non lue"));

    // Has to be cleared before the click, or the second read would fail like the first.
    fake.inventoryError.reset();
    fake.inventory = {program(QStringLiteral("Jeu"))};
    click(QStringLiteral("uninstallRefreshButton"));
    // The refresh runs on its own after the click, so the list is polled rather than read once.
    VANTREL_EVENTUALLY(listed() == QStringList{QStringLiteral("Jeu")});
    EXPECT_EQ(find(QStringLiteral("uninstallError")), nullptr);
    EXPECT_EQ(text(QStringLiteral("uninstallCount")), QStringLiteral("1 logiciel"));
}

// Windows that did not answer in time may answer the next time: that one offers "Actualiser".
TEST_F(UninstallList, AnInventoryThatTimedOutOffersARetry) {
    // Only the status differs from the failure above, and it alone brings the "Réessayez"
    // sentence. Both tests compare the full text, so a retry offered in the wrong case would show.
    BoostService::PsResult timedOut;
    timedOut.status = BoostService::PsStatus::TimedOut;
    fake.inventoryError = BoostService::_readFailure(timedOut);
    openUninstall();
    EXPECT_EQ(
        text(QStringLiteral("uninstallError")),
        QStringLiteral("Impossible de lire la liste des programmes installés : Windows n'a pas répondu à "
                       "temps. Réessayez avec «\u00A0Actualiser\u00A0»."));
}

// The rows are sorted Discord, Origin, Steam, so rows 0 and 2 are Discord and Steam. The search
// then hides Discord, which must remain selected.
TEST_F(UninstallList, HiddenSelectionsStayCountedAndAreShownInTheConfirmation) {
    fake.inventory = {program(QStringLiteral("Steam")), program(QStringLiteral("Discord")),
                      program(QStringLiteral("Origin"))};
    // Declines the question, so the test can look at the selection afterwards without a queue
    // starting.
    fake.confirmAnswer = false;
    openUninstall();
    clickRowPart(0, QStringLiteral("checkbox"));  // Discord
    clickRowPart(2, QStringLiteral("name"));      // Steam, by a tap on the row
    // The module keeps the selection by id, which is why filtering the list does not lose it.
    EXPECT_EQ(module()->selectedIds().size(), 2);
    qobject_cast<QLineEdit*>(find(QStringLiteral("uninstallSearch")))->setText(QStringLiteral("ste"));
    settle();
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Steam")});
    EXPECT_EQ(text(QStringLiteral("uninstallFloatingCount")), QStringLiteral("2 applications sélectionnées"));
    click(QStringLiteral("uninstallFloatingButton"));
    ASSERT_EQ(fake.confirmations.size(), 1);
    // A reference into the fake's list: valid as long as no other question is recorded.
    const boosttabs::UninstallConfirmation& asked = fake.confirmations.first();
    // The inventory's order, the hidden program marked.
    ASSERT_EQ(asked.apps.size(), 2);
    EXPECT_EQ(asked.apps[0].name, QStringLiteral("Steam"));
    EXPECT_EQ(asked.apps[1].name, QStringLiteral("Discord"));
    // Only Discord is hidden by the search "ste"; Steam is asked about too, but unmarked.
    EXPECT_EQ(asked.hiddenIds, QSet<QString>{asked.apps[1].id});
    // Declined: nothing starts and the selection stays.
    EXPECT_FALSE(module()->uninstallRunning());
    EXPECT_EQ(module()->selectedIds().size(), 2);
}

TEST_F(UninstallList, SelectAllWithASearchThenARefreshDropsVanishedPrograms) {
    fake.inventory = {program(QStringLiteral("Steam")), program(QStringLiteral("Steam Link")),
                      program(QStringLiteral("Discord"))};
    openUninstall();
    qobject_cast<QLineEdit*>(find(QStringLiteral("uninstallSearch")))->setText(QStringLiteral("steam"));
    settle();
    // Takes the programs the search shows, here 2 of 3: "steam" matches "Steam" and "Steam Link",
    // whatever the case.
    click(QStringLiteral("uninstallSelectAllButton"));
    EXPECT_EQ(module()->selectedIds().size(), 2);
    // The button turns into its opposite once the shown programs are selected, even though
    // Discord, hidden, is not.
    EXPECT_EQ(find(QStringLiteral("uninstallSelectAllButton"))->accessibleName(),
              QStringLiteral("Tout désélectionner"));
    // Takes out Steam Link, so index 0 is still Steam in the check below.
    fake.inventory.removeAt(1);
    click(QStringLiteral("uninstallRefreshButton"));
    // The reload drops ids that are no longer in the inventory; otherwise the count would still
    // include a program that is gone.
    EXPECT_EQ(module()->selectedIds(), QSet<QString>{fake.inventory[0].id});
    EXPECT_EQ(text(QStringLiteral("uninstallFloatingCount")), QStringLiteral("1 application sélectionnée"));
}

TEST_F(UninstallList, TheTrashButtonOfARowAsksForThatProgramAlone) {
    // Sorted by name, NoUninstaller is row 0 and Steam row 1, the reverse of the inventory's
    // order.
    fake.inventory = {program(QStringLiteral("Steam")), program(QStringLiteral("NoUninstaller"))};
    // An empty command is what takes the trash button away from the row.
    fake.inventory[1].uninstallCommand.clear();
    fake.confirmAnswer = false;
    openUninstall();
    clickRowPart(0, QStringLiteral("trash"));  // NoUninstaller: no button, the tap selects
    EXPECT_TRUE(fake.confirmations.isEmpty());
    EXPECT_EQ(module()->selectedIds(), QSet<QString>{fake.inventory[1].id});
    clickRowPart(1, QStringLiteral("trash"));
    ASSERT_EQ(fake.confirmations.size(), 1);
    // NoUninstaller is still selected from the earlier tap, yet the trash button asks about its
    // own row only.
    EXPECT_EQ(fake.confirmations[0].apps.size(), 1);
    EXPECT_EQ(fake.confirmations[0].apps[0].name, QStringLiteral("Steam"));
}

class UninstallQueue : public UninstallTabTest {
protected:
    // Appends to the inventory, opens the tab and starts the queue on the whole of it. Gates,
    // answers and scans must be set before this call, because the queue is already under way when
    // it returns.
    void startWith(const QStringList& names) {
        for (const QString& name : names) fake.inventory << program(name, QStringLiteral("C:"), 1 << 20);
        openUninstall();
        // Not awaited: with a gate set, the task would not end before the test opens it. The
        // question is still asked, and accepted by default.
        fireAndForget(module()->_confirmAndLaunchUninstall(fake.inventory), "[test]");
        settle();
    }
    // Reads each row's "state" property in the order shown; empty when the progress view is not
    // there.
    QStringList rowStates() const {
        QStringList out;
        for (QWidget* row : findAll(QStringLiteral("uninstallQueueRow")))
            out << row->property("state").toString();
        return out;
    }
};

TEST_F(UninstallQueue, CancelDuringTheSecondOfFourFinishesItAndStops) {
    Gate second;
    // Keeps B in its uninstaller, so the queue can be looked at and cancelled in the middle.
    fake.launchHolds.insert(QStringLiteral("B"), &second);
    startWith({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    // Finishes A and comes to rest on B's gate.
    runQueue();
    EXPECT_EQ(rowStates(), (QStringList{QStringLiteral("removed"), QStringLiteral("current"),
                                        QStringLiteral("pending"), QStringLiteral("pending")}));
    EXPECT_EQ(text(QStringLiteral("uninstallStatusText")),
              QStringLiteral("Désinstallation 2 sur 4 — suivez la fenêtre Windows"));
    // The counter gives the programs done, here 1, while the status text above gives the position
    // of the current one, 2.
    EXPECT_EQ(text(QStringLiteral("uninstallCounter")), QStringLiteral("1 / 4"));
    click(QStringLiteral("uninstallCancelButton"));
    EXPECT_EQ(text(QStringLiteral("uninstallStatusText")),
              QStringLiteral("Annulation — attente de la fenêtre active..."));
    // Cancelling is a one-time request, so the button goes while the open uninstaller is waited
    // for.
    EXPECT_EQ(find(QStringLiteral("uninstallCancelButton")), nullptr);
    // B ends normally: cancelling does not break off an uninstaller that has started, it keeps the
    // next ones from starting.
    second.open();
    runQueue();
    EXPECT_TRUE(module()->uninstallFinished());
    EXPECT_EQ(rowStates(), (QStringList{QStringLiteral("removed"), QStringLiteral("removed"),
                                        QStringLiteral("pending"), QStringLiteral("pending")}));
    EXPECT_EQ(text(QStringLiteral("uninstallSuccessLine")), QStringLiteral("2 désinstallations réussies"));
    EXPECT_FALSE(fake.calls.contains(QStringLiteral("launch C")));
    // The leftover phase still runs for what was removed before the queue stopped.
    EXPECT_TRUE(fake.calls.contains(QStringLiteral("scan B")));
}

// Covers three ways to fail. A's launch throws but the check finds it gone: removed. B's launch
// answers false and the check throws: unverified. C's launch answers false and the check, by
// default, finds it still there: failed.
TEST_F(UninstallQueue, TheVerificationDecidesWhenTheUninstallerFails) {
    fake.launchFails = {QStringLiteral("A")};
    fake.goneAnswers = {{QStringLiteral("A"), true}};
    fake.launchAnswers = {{QStringLiteral("B"), false}};
    fake.goneFails = {QStringLiteral("B")};
    fake.launchAnswers.insert(QStringLiteral("C"), false);
    startWith({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    runQueue();
    // B's check could not be made: B is neither removed nor said to be still installed.
    EXPECT_EQ(rowStates(), (QStringList{QStringLiteral("removed"), QStringLiteral("unverified"),
                                        QStringLiteral("failed")}));
    EXPECT_EQ(text(QStringLiteral("uninstallSuccessLine")), QStringLiteral("1 désinstallation réussie"));
    EXPECT_EQ(text(QStringLiteral("uninstallFailureLine")),
              QStringLiteral("1 échec — l'application est peut-être déjà absente ou protégée."));
    EXPECT_EQ(
        text(QStringLiteral("uninstallUnverifiedLine")),
        QStringLiteral("1 désinstallation non vérifiée — consultez la liste des programmes installés."));
    // Two lines for three rows: A needs no explanation, since it is gone.
    EXPECT_EQ(texts(QStringLiteral("uninstallQueueDetail")),
              (QStringList{QStringLiteral("Désinstallation non vérifiée : Windows n'a pas pu être interrogé"),
                           QStringLiteral("Impossible de lancer le désinstalleur")}));
    EXPECT_TRUE(fake.calls.contains(QStringLiteral("gone A")));
    // No leftovers are looked for when B may still be installed, as its files could be in use.
    EXPECT_FALSE(fake.calls.contains(QStringLiteral("scan B")));
}

// Zero takes the plural in the success line, and the failure is counted on its own line.
TEST_F(UninstallQueue, AllFailedShowsZeroWithPluralAndACleanSummary) {
    fake.launchAnswers = {{QStringLiteral("A"), false}};
    startWith({QStringLiteral("A")});
    runQueue();
    EXPECT_EQ(text(QStringLiteral("uninstallSuccessLine")), QStringLiteral("0 désinstallations réussies"));
    EXPECT_EQ(text(QStringLiteral("uninstallFailureLine")),
              QStringLiteral("1 échec — l'application est peut-être déjà absente ou protégée."));
    EXPECT_EQ(text(QStringLiteral("residualSummaryText")),
              QStringLiteral("Aucun fichier résiduel détecté — désinstallation propre."));
    // Nothing removed: no reload and no leftover phase.
    EXPECT_EQ(fake.calls.filter(QStringLiteral("inventory")).size(), 1);
    EXPECT_TRUE(fake.calls.filter(QStringLiteral("scan")).isEmpty());
}

// A's scan finds 5 items and B's finds 5. A's own folder and key are cleaned in the queue, which
// leaves 10 - 2 = 8 for the panel, merged across both programs.
TEST_F(UninstallQueue, OnlyTheSureLeftoversGoAutomaticallyAndTheRestWaitsMerged) {
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    QList<QString> names{a, b};
    for (const QString& name : names) fake.inventory << program(name, QStringLiteral("C:"), 1 << 20);
    // The four lists are files, folders, registry keys and services, in that order. Only the
    // folder equal to installLocation and the key equal to registryPath are A's own;
    // C:\ProgramData\A matches by name.
    fake.scans.insert(
        a, ResidualScanResult{{QStringLiteral("C:\\Temp\\a.log")},
                              {fake.inventory[0].installLocation, QStringLiteral("C:\\ProgramData\\A")},
                              {fake.inventory[0].registryPath},
                              {QStringLiteral("ASvc")}});
    // Five folders, none of them B's install folder, so no question is asked for B and nothing of
    // B goes by itself.
    fake.scans.insert(
        b, ResidualScanResult{{},
                              {QStringLiteral("C:\\ProgramData\\B1"), QStringLiteral("C:\\ProgramData\\B2"),
                               QStringLiteral("C:\\ProgramData\\B3"), QStringLiteral("C:\\ProgramData\\B4"),
                               QStringLiteral("C:\\ProgramData\\B5")},
                              {},
                              {}});
    openUninstall();
    fireAndForget(module()->_confirmAndLaunchUninstall(fake.inventory), "[test]");
    runQueue();
    // A's key went without asking, its folder once the user said so; B had nothing of its own.
    EXPECT_EQ(fake.calls.filter(QStringLiteral("folder ")),
              QStringList{QStringLiteral("folder A ") + fake.inventory[0].installLocation});
    // One clean in the queue phase, holding only the two sure items.
    ASSERT_EQ(fake.cleaned.size(), 1);
    EXPECT_EQ(
        fake.cleaned[0],
        (ResidualScanResult{{}, {fake.inventory[0].installLocation}, {fake.inventory[0].registryPath}, {}}));
    EXPECT_EQ(text(QStringLiteral("residualSummaryText")),
              QStringLiteral("2 éléments résiduels supprimés (dossiers, registre)."));
    // Both programs' name matches wait in the panel: 1 file, 6 folders, 1 service.
    EXPECT_EQ(text(QStringLiteral("residualPanelTitle")), QStringLiteral("8 éléments résiduels détectés"));
    EXPECT_EQ(texts(QStringLiteral("residualSectionTitle")),
              (QStringList{QStringLiteral("Dossiers (6)"), QStringLiteral("Fichiers (1)"),
                           QStringLiteral("Services Windows (1)")}));
    // A section shows five items when folded: 6 folders leave 1 behind the "more" line.
    EXPECT_EQ(texts(QStringLiteral("residualMore")), QStringList{QStringLiteral("+ 1 autre…")});
    // Five of the folders, the file and the service.
    EXPECT_EQ(findAll(QStringLiteral("residualItem")).size(), 5 + 1 + 1);
    // The scan never takes another listed program: it got the whole inventory.
    EXPECT_EQ(fake.scanListed.first().size(), 2);
    // Unfolding lists every item with its tick: only the service, whose program lies in the removed
    // program's folder, is ticked; what was found by its name waits for the user's tick.
    click(QStringLiteral("residualMore"));
    EXPECT_EQ(findAll(QStringLiteral("residualItem")).size(), 8);
    EXPECT_TRUE(findAll(QStringLiteral("residualMore")).isEmpty());
    EXPECT_EQ(tickedItems(), QStringList{QStringLiteral("ASvc")});
    EXPECT_TRUE(text(QStringLiteral("residualPanelNote"))
                    .startsWith(QStringLiteral("Dossiers, fichiers et clés trouvés par leur nom : vérifiez "
                                               "avant de supprimer")));
    click(tickOf(QStringLiteral("C:\\ProgramData\\B3")));
    // The panel's order puts folders before services, whatever the order of ticking.
    EXPECT_EQ(tickedItems(), (QStringList{QStringLiteral("C:\\ProgramData\\B3"), QStringLiteral("ASvc")}));
    click(QStringLiteral("residualCleanButton"));
    ASSERT_EQ(fake.cleaned.size(), 2);
    // Exactly the ticked items are handed over; the other six are not touched.
    EXPECT_EQ(
        fake.cleaned[1],
        (ResidualScanResult{{}, {QStringLiteral("C:\\ProgramData\\B3")}, {}, {QStringLiteral("ASvc")}}));
    EXPECT_EQ(snack(), QStringLiteral("2 éléments supprimés."));
    // Nothing was refused, so the panel closes, and the unticked items are not offered again.
    EXPECT_EQ(find(QStringLiteral("residualPanel")), nullptr);
    // "Fermer" brings the list back.
    click(QStringLiteral("uninstallCloseButton"));
    EXPECT_FALSE(module()->uninstallFinished());
    // -1 stands for no current program, the state before a queue has started.
    EXPECT_EQ(module()->uninstallCurrentIndex(), -1);
    EXPECT_EQ(find(QStringLiteral("uninstallProgressView")), nullptr);
}

// Eight folders with five shown leave three, hence the plural "autres". The key is the only sure
// item, hence the singular summary.
TEST_F(UninstallQueue, SingularTextsAndThreeMore) {
    const QString a = QStringLiteral("Alpha");
    fake.inventory << program(a);
    QStringList dirs;
    // Alpha0 to Alpha7 under ProgramData differ from the install folder, so they wait in the panel
    // without a folder question.
    for (int i = 0; i < 8; ++i) dirs << QStringLiteral("C:\\ProgramData\\Alpha") + QString::number(i);
    fake.scans.insert(a, ResidualScanResult{{}, dirs, {fake.inventory[0].registryPath}, {}});
    openUninstall();
    fireAndForget(module()->_confirmAndLaunchUninstall(fake.inventory), "[test]");
    runQueue();
    EXPECT_EQ(text(QStringLiteral("uninstallSuccessLine")), QStringLiteral("1 désinstallation réussie"));
    EXPECT_EQ(text(QStringLiteral("residualSummaryText")),
              QStringLiteral("1 élément résiduel supprimé (dossiers, registre)."));
    EXPECT_EQ(texts(QStringLiteral("residualMore")), QStringList{QStringLiteral("+ 3 autres…")});
}

// A scan that failed is not a clean uninstall: the summary names the program left unchecked, and the
// other programs of the queue are still looked at and cleaned.
TEST_F(UninstallQueue, AFailedLeftoverScanIsNeverACleanUninstall) {
    fake.scanFails = true;
    startWith({QStringLiteral("A")});
    runQueue();
    EXPECT_EQ(module()->residualCleanedCount(), 0);
    // No value at all, rather than an empty result, which would pass for a scan that found
    // nothing.
    EXPECT_FALSE(module()->residualScan().has_value());
    // The flag must fall after a failure too, or the tab would keep showing a clean in progress.
    EXPECT_FALSE(module()->residualAutoCleaning());
    EXPECT_EQ(text(QStringLiteral("residualSummaryText")),
              QStringLiteral("Aucun élément supprimé automatiquement."));
    EXPECT_EQ(
        text(QStringLiteral("residualUnscannedText")),
        QStringLiteral("Recherche des fichiers résiduels impossible pour A : la lecture a échoué. Ce qui "
                       "reste n'a pas été vérifié."));
}

TEST_F(UninstallQueue, AProgramWhoseScanFailedDoesNotStopTheOthersLeftovers) {
    for (const char* name : {"A", "B"}) fake.inventory << program(QString::fromLatin1(name));
    // Fails for A alone, with a cause, while B's scan answers as set.
    fake.scanFailsFor = {QStringLiteral("A")};
    fake.scans.insert(QStringLiteral("B"),
                      ResidualScanResult{{}, {fake.inventory[1].installLocation}, {}, {}});
    openUninstall();
    fireAndForget(module()->_confirmAndLaunchUninstall(fake.inventory), "[test]");
    runQueue();
    ASSERT_EQ(fake.cleaned.size(), 1);
    // B's install folder is removed because folderAnswer is true by default; A contributes
    // nothing.
    EXPECT_EQ(fake.cleaned[0].dirs, QStringList{fake.inventory[1].installLocation});
    EXPECT_EQ(text(QStringLiteral("residualSummaryText")),
              QStringLiteral("1 élément résiduel supprimé (dossiers, registre)."));
    // The start's cause keeps its brackets, with no other pair around it.
    EXPECT_EQ(
        module()->residualUnscanned(),
        QStringList{QStringLiteral("A : PowerShell n'a pas pu être lancé (le programme est introuvable)")});
    EXPECT_NE(find(QStringLiteral("residualUnscannedText")), nullptr);
}

// The queue belongs to the module, not to the view: leaving the tab takes the view away while A's
// uninstaller is still open.
TEST_F(UninstallQueue, TheQueueGoesOnWhileAnotherTabIsShown) {
    Gate first;
    fake.launchHolds.insert(QStringLiteral("A"), &first);
    startWith({QStringLiteral("A"), QStringLiteral("B")});
    await(screen->_selectTab(kCleanerTab));
    settle();
    // Makes sure the view is really gone before the queue goes on, otherwise the test would prove
    // nothing.
    EXPECT_EQ(view(), nullptr);
    first.open();
    runQueue();
    EXPECT_TRUE(module()->uninstallFinished());
    await(screen->_selectTab(kUninstallTab));
    settle();
    // The view shown on return reads its rows from the module's state, including what happened in
    // the meantime.
    EXPECT_EQ(rowStates(), (QStringList{QStringLiteral("removed"), QStringLiteral("removed")}));
    EXPECT_EQ(text(QStringLiteral("uninstallSuccessLine")), QStringLiteral("2 désinstallations réussies"));
}

// The screen is destroyed while A's uninstaller is open. When A ends, the queue must notice and
// stop: B is not launched, nothing is scanned and the inventory is not read again.
TEST_F(UninstallQueue, AClosedScreenStopsTheQueueAndRunsNoLeftoverPhase) {
    Gate first;
    fake.launchHolds.insert(QStringLiteral("A"), &first);
    startWith({QStringLiteral("A"), QStringLiteral("B")});
    screen.reset();
    // A's launch resumes only now, with the screen already gone; from here on the fake's log is
    // the one thing left to check.
    first.open();
    runQueue();
    EXPECT_EQ(fake.calls.filter(QStringLiteral("launch")), QStringList{QStringLiteral("launch A")});
    EXPECT_TRUE(fake.calls.filter(QStringLiteral("scan")).isEmpty());
    EXPECT_EQ(fake.calls.filter(QStringLiteral("inventory")).size(), 1);
}

// The question said every leftover would be "nettoyé automatiquement"; only the program's own folder
// and uninstall key are, the rest is offered in the panel.
TEST(UninstallConfirmTexts, SayOnlyWhatGoesWithoutAsking) {
    // Needs no screen: the text is worked out from the programs alone.
    const QString one = boosttabs::uninstallConfirmText({program(QStringLiteral("Alpha"))});
    EXPECT_TRUE(one.startsWith(QStringLiteral("Alpha sera désinstallée. Sa clé de désinstallation")))
        << one.toStdString();
    EXPECT_TRUE(
        one.contains(QStringLiteral("son dossier d'installation, s'il reste, ne sera supprimé qu'avec "
                                    "votre accord")));
    EXPECT_TRUE(one.contains(QStringLiteral("vous seront proposés avant toute suppression")));
    EXPECT_FALSE(one.contains(QStringLiteral("nettoyés automatiquement")));
    // More than one program changes the subject, the verb and the possessives, so the plural is
    // checked separately.
    const QString three = boosttabs::uninstallConfirmText(
        {program(QStringLiteral("A")), program(QStringLiteral("B")), program(QStringLiteral("C"))});
    EXPECT_TRUE(three.startsWith(QStringLiteral("3 applications seront désinstallées. Leurs clés")))
        << three.toStdString();
    EXPECT_TRUE(
        three.contains(QStringLiteral("leurs dossiers d'installation, s'il en reste, ne seront "
                                      "supprimés qu'avec votre accord")));
}

TEST_F(UninstallQueue, AnEmptyChoiceOnlySaysSo) {
    openUninstall();
    // Can be awaited, since an empty choice ends before the question and leaves nothing to wait
    // for.
    await(module()->_confirmAndLaunchUninstall({}));
    settle();
    EXPECT_EQ(snack(), QStringLiteral("Aucune application sélectionnée"));
    EXPECT_TRUE(fake.confirmations.isEmpty());
}

TEST_F(UninstallQueue, NothingFoundByNameAloneGoesUntilTicked) {
    fake.inventory << program(QStringLiteral("Alpha"));
    // A log file matched by name is not one of the sure items, so the queue phase cleans nothing
    // here.
    fake.scans.insert(QStringLiteral("Alpha"),
                      ResidualScanResult{{QStringLiteral("C:\\Temp\\alpha.log")}, {}, {}, {}});
    openUninstall();
    fireAndForget(module()->_confirmAndLaunchUninstall(fake.inventory), "[test]");
    runQueue();
    EXPECT_TRUE(tickedItems().isEmpty());
    EXPECT_FALSE(find(QStringLiteral("residualCleanButton"))->isEnabled());
    // The button is disabled, so this click must not reach the clean.
    click(QStringLiteral("residualCleanButton"));
    EXPECT_TRUE(fake.cleaned.isEmpty());
    // A tick changes what "Nettoyer" removes and nothing else: the panel (and its scroll) stays.
    const QPointer<QWidget> tick(tickOf(QStringLiteral("C:\\Temp\\alpha.log")));
    click(tick);
    EXPECT_TRUE(tick);
    EXPECT_TRUE(find(QStringLiteral("residualCleanButton"))->isEnabled());
    // A tick taken back leaves nothing to remove again.
    click(tickOf(QStringLiteral("C:\\Temp\\alpha.log")));
    EXPECT_FALSE(find(QStringLiteral("residualCleanButton"))->isEnabled());
    EXPECT_TRUE(fake.cleaned.isEmpty());
}

TEST_F(UninstallQueue, ANettoyerErrorSaysSo) {
    fake.inventory << program(QStringLiteral("Alpha"));
    fake.scans.insert(QStringLiteral("Alpha"),
                      ResidualScanResult{{QStringLiteral("C:\\Temp\\alpha.log")}, {}, {}, {}});
    // The queue phase has no sure item and makes no clean, so number 0 is the one started by
    // "Nettoyer".
    fake.cleanFailsAfter = 0;
    openUninstall();
    fireAndForget(module()->_confirmAndLaunchUninstall(fake.inventory), "[test]");
    runQueue();
    click(tickOf(QStringLiteral("C:\\Temp\\alpha.log")));
    click(QStringLiteral("residualCleanButton"));
    EXPECT_EQ(snack(), QStringLiteral("Erreur lors du nettoyage résiduel."));
    // Left set, this flag would keep the panel busy after the error.
    EXPECT_FALSE(module()->residualCleaning());
    // Nothing is known to be removed, so the panel stays and the items can be tried again.
    EXPECT_NE(find(QStringLiteral("residualPanel")), nullptr);
}

// The install folder an uninstaller left may be what the user kept (a cancelled uninstaller, saves):
// it goes only on the user's word, and a "Conserver" leaves it offered, unticked.
TEST_F(UninstallQueue, TheInstallFolderLeftBehindGoesOnlyOnTheUsersWord) {
    fake.inventory << program(QStringLiteral("Alpha"));
    // A copy, so the expected paths below do not depend on the fake's inventory.
    const InstalledAppInfo alpha = fake.inventory[0];
    fake.scans.insert(alpha.name, ResidualScanResult{{}, {alpha.installLocation}, {alpha.registryPath}, {}});
    // The answer "Conserver" to the folder question; the uninstall itself is still confirmed.
    fake.folderAnswer = false;
    openUninstall();
    fireAndForget(module()->_confirmAndLaunchUninstall(fake.inventory), "[test]");
    runQueue();
    EXPECT_TRUE(fake.calls.contains(QStringLiteral("folder Alpha ") + alpha.installLocation))
        << fake.calls.join(u'\n').toStdString();
    ASSERT_EQ(fake.cleaned.size(), 1);
    // The key goes without a question, so it is cleaned even though the folder is kept.
    EXPECT_EQ(fake.cleaned[0], (ResidualScanResult{{}, {}, {alpha.registryPath}, {}}));
    EXPECT_EQ(text(QStringLiteral("residualSummaryText")),
              QStringLiteral("1 élément résiduel supprimé (dossiers, registre)."));
    EXPECT_EQ(module()->residualScan(), (ResidualScanResult{{}, {alpha.installLocation}, {}, {}}));
    EXPECT_TRUE(tickedItems().isEmpty());
    // Kept does not mean forgotten: the folder is still in the panel, with its tick off.
    EXPECT_NE(tickOf(alpha.installLocation), nullptr);

    // With "Supprimer" the folder goes with the key:
    // OnlyTheSureLeftoversGoAutomaticallyAndTheRestWaitsMerged.
}

// The folder stands on a line of its own, so the user sees exactly which path would be removed.
TEST(UninstallFolderQuestion, NamesTheProgramAndTheFolder) {
    const QString text =
        boosttabs::folderRemovalText(QStringLiteral("Alpha"), QStringLiteral("D:\\Jeux\\Alpha"));
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Le désinstalleur de Alpha a laissé son dossier d'installation :\n"
                                       "D:\\Jeux\\Alpha\n")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Voulez-vous le supprimer avec tout son contenu ?")));
}

// A removal Windows refused is no clean uninstall and no removal: the summary and the snack name what
// was refused and why, and the item stays offered, ticked, for "Nettoyer".
TEST_F(UninstallQueue, ARefusedLeftoverRemovalNamesWhatWasRefusedAndKeepsItOffered) {
    fake.inventory << program(QStringLiteral("Alpha"));
    const InstalledAppInfo alpha = fake.inventory[0];
    fake.scans.insert(alpha.name, ResidualScanResult{{}, {}, {alpha.registryPath}, {}});
    // The key is a sure item, so the queue phase tries it without asking and meets the refusal
    // first.
    fake.cleanRefuses.insert(alpha.registryPath, QStringLiteral("Requested registry access is not allowed."));
    openUninstall();
    fireAndForget(module()->_confirmAndLaunchUninstall(fake.inventory), "[test]");
    runQueue();
    // One text used three times: in the summary, in the first snack and, after a count, in the
    // second.
    const QString refused =
        QStringLiteral("Suppression refusée par Windows pour ") + alpha.registryPath +
        QStringLiteral(" : Requested registry access is not allowed. Cet élément reste proposé.");
    EXPECT_EQ(text(QStringLiteral("residualSummaryText")),
              QStringLiteral("Aucun élément supprimé automatiquement."));
    EXPECT_EQ(text(QStringLiteral("residualRefusedText")), refused);
    EXPECT_EQ(snack(), refused);
    EXPECT_EQ(tickedItems(), QStringList{alpha.registryPath});

    // "Nettoyer", refused again: the panel keeps it, and the snack says so instead of a count.
    click(QStringLiteral("residualCleanButton"));
    // `cleaned` records attempts, not successes: the one in the queue and the one by the button.
    ASSERT_EQ(fake.cleaned.size(), 2);
    EXPECT_EQ(snack(), QStringLiteral("0 éléments supprimés. ") + refused);
    EXPECT_NE(find(QStringLiteral("residualPanel")), nullptr);
    EXPECT_EQ(tickedItems(), QStringList{alpha.registryPath});

    // Let go at last: the panel goes.
    fake.cleanRefuses.clear();
    click(QStringLiteral("residualCleanButton"));
    EXPECT_EQ(snack(), QStringLiteral("1 élément supprimé."));
    EXPECT_EQ(find(QStringLiteral("residualPanel")), nullptr);
}

// After a "Nettoyer" only what Windows refused stays offered, ticked for another try.
TEST_F(UninstallQueue, ANettoyerKeepsOnlyTheRefusedItemsOffered) {
    fake.inventory << program(QStringLiteral("Alpha"));
    const QString a = QStringLiteral("C:\\Temp\\alpha.log");
    const QString b = QStringLiteral("C:\\Temp\\alpha2.log");
    const QString c = QStringLiteral("C:\\Temp\\alpha3.log");
    fake.scans.insert(QStringLiteral("Alpha"), ResidualScanResult{{a, b, c}, {}, {}, {}});
    // Refuses b only. With a and b ticked and c not, a is removed, b stays offered and c leaves
    // the panel, since it was not asked for.
    fake.cleanRefuses.insert(b, QStringLiteral("Access to the path 'alpha2.log' is denied."));
    openUninstall();
    fireAndForget(module()->_confirmAndLaunchUninstall(fake.inventory), "[test]");
    runQueue();
    click(tickOf(a));
    click(tickOf(b));
    click(QStringLiteral("residualCleanButton"));
    // The module's result is cut down to the refused item; a is not offered a second time.
    EXPECT_EQ(module()->residualScan(), (ResidualScanResult{{b}, {}, {}, {}}));
    EXPECT_EQ(tickedItems(), QStringList{b});
    EXPECT_EQ(snack(),
              QStringLiteral("1 élément supprimé. Suppression refusée par Windows pour ") + b +
                  QStringLiteral(" : Access to the path 'alpha2.log' is denied. Cet élément reste proposé."));
}

// A service that still runs is only marked for deletion by Windows: it is not counted as removed, the
// snack says it goes at the restart, and it stays in the panel, marked and no longer to tick. It left the
// panel as "1 élément supprimé." before.
TEST_F(UninstallQueue, AServiceMarkedForDeletionStaysListedUntilTheRestart) {
    fake.inventory << program(QStringLiteral("Alpha"));
    const QString log = QStringLiteral("C:\\Temp\\alpha.log");
    fake.scans.insert(QStringLiteral("Alpha"), ResidualScanResult{{log}, {}, {}, {QStringLiteral("ASvc")}});
    fake.cleanAtRestart.insert(QStringLiteral("ASvc"));
    openUninstall();
    fireAndForget(module()->_confirmAndLaunchUninstall(fake.inventory), "[test]");
    runQueue();
    // The service is ticked from the start, so only the log needs a click and both go in the same
    // clean.
    click(tickOf(log));
    click(QStringLiteral("residualCleanButton"));
    ASSERT_EQ(fake.cleaned.size(), 1);
    // The count says 1, for the log; the service has its own sentence and is not added to it.
    EXPECT_EQ(snack(), QStringLiteral("1 élément supprimé. 1 élément supprimé au redémarrage : ASvc : marqué "
                                      "pour suppression. Redémarrez le PC pour terminer."));
    ASSERT_NE(find(QStringLiteral("residualPanel")), nullptr);
    EXPECT_EQ(module()->residualScan(), (ResidualScanResult{{}, {}, {}, {QStringLiteral("ASvc")}}));
    EXPECT_EQ(texts(QStringLiteral("residualItemAtRestart")),
              QStringList{QStringLiteral("supprimé au redémarrage")});
    EXPECT_TRUE(tickedItems().isEmpty());
    // The tick is disabled because another try would change nothing before the restart.
    EXPECT_FALSE(tickOf(QStringLiteral("ASvc"))->isEnabled());
    // The only item left cannot be ticked, so there is nothing for the button to remove.
    EXPECT_FALSE(find(QStringLiteral("residualCleanButton"))->isEnabled());
}

}  // namespace uninstall_tab_test
}  // namespace vantrel::testing

namespace vantrel::testing {
namespace uninstall_icon_test {

class UninstallIcons : public UninstallTabTest {};

TEST_F(UninstallIcons, EachFileIsDecodedOnceAndAMissingOneGivesTheFallback) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/steam.png");
    // One plain colour, so the picture can be told from the letter icon by a single pixel.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path));
    fake.inventory = {program(QStringLiteral("Steam")), program(QStringLiteral("Broken"))};
    // Both programs have a path; only Steam's leads to a file that exists.
    fake.icons = {{fake.inventory[0].id, path},
                  {fake.inventory[1].id, dir.path() + QStringLiteral("/none.png")}};
    openUninstall();
    // Made at the same scale as the icons below, as pictures of different sizes would never
    // compare equal.
    const QImage fallback = boosttabs::UninstallModule::_letterIcon(1.0).toImage();
    const QImage first = module()->appIcon(fake.inventory[0], 1.0).toImage();
    EXPECT_NE(first, fallback);
    EXPECT_EQ(first.pixelColor(14, 14), QColor(Qt::blue));
    // Decoded once: the file is not read again.
    ASSERT_TRUE(QFile::remove(path));
    // The file is gone, so an equal picture can only come from what the module kept.
    EXPECT_EQ(module()->appIcon(fake.inventory[0], 1.0).toImage(), first);
    // A path that cannot be read gives the letter icon, not an empty picture.
    EXPECT_EQ(module()->appIcon(fake.inventory[1], 1.0).toImage(), fallback);
}

}  // namespace uninstall_icon_test
}  // namespace vantrel::testing
