/*
 * Drives the troubleshooting tab through its widgets and checks both what it shows and what it
 * asks of the troubleshooter. Most cases load the fake service with diagnoses, click tiles and
 * buttons by object name, then read labels and dynamic properties such as tone. The service's log
 * records the calls made, and its gates keep a call pending so that a test can act while work
 * runs. A click settles the event loop by itself, but opening a gate must be followed by settle()
 * before checking. The last part puts the tab in the boost screen to see what a refresh keeps and
 * a tab change discards.
 */
#include "app/screens/boost/tabs/troubleshoot/troubleshoot_module.h"
#include "app/services/troubleshoot_service.h"
#include "tests/app/troubleshoot/tab_fixture.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"

#include <QScrollArea>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::testing {
namespace tab_tests {

// The same text fills the first two fields, so a row built here cannot show which of the two the
// tab displays. The arguments go through fromLatin1, so keep them plain ASCII.
ServiceCheckResult svcRow(const char* name, const char* status, const char* startType) {
    return {QString::fromLatin1(name), QString::fromLatin1(name), QString::fromLatin1(status),
            QString::fromLatin1(startType)};
}

// The 2 in the summary counts the Stopped and the NotFound service. It is fixed text that nothing
// derives from the rows, so change both together.
const DiagnoseResult kTwoStopped =
    findings(true, QStringLiteral("2 service(s) Xbox désactivé(s) ou arrêté(s)."),
             {svcRow("XblAuthManager", "Running", "Manual"), svcRow("XblGameSave", "Stopped", "Manual"),
              svcRow("XboxGipSvc", "NotFound", "Unknown")});
// Its summary differs from that of kTwoStopped, which lets a test tell a fresh diagnosis from the
// one shown before it.
const DiagnoseResult kOneStopped =
    findings(true, QStringLiteral("1 service(s) Xbox désactivé(s) ou arrêté(s)."),
             {svcRow("XblGameSave", "Stopped", "Manual")});
// The summary is deliberately not the sentence the tab shows for a healthy result, so a badge that
// merely copied it would be noticed.
const DiagnoseResult kHealthy = findings(false, QStringLiteral("Tous les services Xbox sont actifs."),
                                         {svcRow("XblAuthManager", "Running", "Automatic")});

// shown() relies on isVisibleTo, which asks whether a widget is hidden, not whether it is inside
// the viewport. Rows that need scrolling therefore count too, and the window height does not
// affect the total.
TEST_F(TroubleshootTabTest, ListsTheTwelveProblems) {
    EXPECT_TRUE(shown(QStringLiteral("troubleshootList")));
    int rows = 0;
    for (const TroubleshootProblem& p : troubleshootProblems())
        rows += shown(QStringLiteral("problemRow_") + p.id);
    EXPECT_EQ(rows, 12);
    // The row count alone would still be 12 if a thirteenth problem were added without a visible
    // row, so the size of the list is checked as well.
    EXPECT_EQ(troubleshootProblems().size(), 12);
}

// The empty log is the proof: a diagnosis writes its line as soon as it is called, before any
// gate, so even one still pending would show up here.
TEST_F(TroubleshootTabTest, OpeningAProblemStartsNothing) {
    open(QStringLiteral("printer"));
    EXPECT_TRUE(service.log.isEmpty());
    EXPECT_TRUE(shown(QStringLiteral("idleState")));
    EXPECT_EQ(text(QStringLiteral("idleText")), QStringLiteral("Prêt à analyser ce problème."));
    EXPECT_EQ(text(QStringLiteral("detailTitle")), QStringLiteral("Imprimante muette"));
    EXPECT_TRUE(shown(QStringLiteral("runDiagnosisButton")));
    EXPECT_FALSE(shown(QStringLiteral("troubleshootList")));
}

// The pointer rests on the row before the click, as a user's does: the row is hovered when the view
// it belongs to is replaced, and the replaced view must go without taking the application with it.
class ClickEveryRow : public TroubleshootTabTest, public ::testing::WithParamInterface<int> {};

TEST_P(ClickEveryRow, OpensItsProblemFromAHoveredRow) {
    const TroubleshootProblem& problem = troubleshootProblems().at(GetParam());
    auto* row = find<troubleshoot::HoverTile>(QStringLiteral("problemRow_") + problem.id);
    ASSERT_NE(row, nullptr);
    tab->activateWindow();
    // Scrolled into view first, so the pointer lands on the row itself.
    find<QScrollArea>(QStringLiteral("troubleshootList"))->ensureWidgetVisible(row);
    settle();
    // The point is in the row's own coordinates, which both mouseMove and mouseClick expect, so it
    // stays valid however far the list was scrolled.
    const QPoint centre = row->rect().center();
    QTest::mouseMove(row, centre);
    settle();
    // Stops the test if the hover did not register, because the click would then pass without
    // exercising the replacement of a hovered row.
    ASSERT_TRUE(row->hovered());
    QTest::mouseClick(row, Qt::LeftButton, {}, centre);
    settle();
    EXPECT_EQ(tab->selectedIndex(), std::optional<int>(GetParam()));
    EXPECT_EQ(text(QStringLiteral("detailTitle")), problem.title);

    // Back to the list from the hovered back button, the same shape the other way.
    auto* back = find<troubleshoot::HoverTile>(QStringLiteral("detailBack"));
    ASSERT_NE(back, nullptr);
    QTest::mouseMove(back, back->rect().center());
    settle();
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    settle();
    EXPECT_FALSE(tab->selectedIndex().has_value());
    EXPECT_TRUE(shown(QStringLiteral("troubleshootList")));
}

// The end of Range is excluded, so this gives the indexes 0 to 11. A change in the number of
// problems must be made here too, or new rows go unclicked, and a removed one makes at() fail.
INSTANTIATE_TEST_SUITE_P(TroubleshootTab, ClickEveryRow, ::testing::Range(0, 12));

// The three diagnoses are used up in order: the first run takes kTwoStopped, the run that follows
// the repair takes kOneStopped, and the rerun gets the last kTwoStopped.
TEST_F(TroubleshootTabTest, FixIsOfferedOnlyWithAProblemAndHiddenAfterItUntilRerun) {
    service.diagnoses = {kTwoStopped, kOneStopped, kTwoStopped};
    open(QStringLiteral("xbox_games"));
    click(QStringLiteral("runDiagnosisButton"));
    EXPECT_EQ(service.log, QStringList{QStringLiteral("diagnose xbox_games")});
    EXPECT_EQ(text(QStringLiteral("summaryBadgeText")), kTwoStopped.summary);
    EXPECT_TRUE(shown(QStringLiteral("fixButton")));

    click(QStringLiteral("fixButton"));
    // mid(1) skips the first diagnosis. What remains shows that the repair receives the diagnosis
    // on screen, recognised by its summary, and that the tab starts a new diagnosis by itself once
    // the repair returns.
    EXPECT_EQ(service.log.mid(1), (QStringList{QStringLiteral("fix xbox_games ") + kTwoStopped.summary,
                                               QStringLiteral("diagnose xbox_games")}));
    // The fresh diagnosis still finds a problem; the message is shown and the button stays hidden.
    EXPECT_EQ(text(QStringLiteral("summaryBadgeText")), kOneStopped.summary);
    EXPECT_EQ(text(QStringLiteral("fixMessageText")), service.fixMessage);
    // The tone belongs to the repair's message, not to the diagnosis: it is ok here although the
    // new diagnosis still reports a stopped service.
    EXPECT_EQ(find(QStringLiteral("fixMessage"))->property("tone").toString(), QStringLiteral("ok"));
    EXPECT_FALSE(shown(QStringLiteral("fixButton")));

    click(QStringLiteral("rerunButton"));
    EXPECT_TRUE(shown(QStringLiteral("fixButton")));
    EXPECT_FALSE(shown(QStringLiteral("fixMessage")));
}

TEST_F(TroubleshootTabTest, NoProblemShowsTheFixedGreenTextAndNoFix) {
    service.diagnoses = {kHealthy};
    open(QStringLiteral("xbox_games"));
    click(QStringLiteral("runDiagnosisButton"));
    EXPECT_EQ(find(QStringLiteral("summaryBadge"))->property("tone").toString(), QStringLiteral("ok"));
    // This is the tab's own sentence and not kHealthy.summary, so the service's wording is
    // replaced when there is no problem.
    EXPECT_EQ(text(QStringLiteral("summaryBadgeText")),
              QStringLiteral("Aucun problème détecté — Tout devrait fonctionner correctement."));
    EXPECT_FALSE(shown(QStringLiteral("fixButton")));
    EXPECT_TRUE(shown(QStringLiteral("rerunButton")));
}

// Nothing wrong in what could be read, but a part could not be: no green "everything works".
TEST_F(TroubleshootTabTest, AnIncompleteDiagnosisIsNotShownAsAllWell) {
    DiagnoseResult partial = kHealthy;
    // hasProblem stays false, so this flag is the one difference from the healthy result that
    // earns the green badge.
    partial.incomplete = true;
    service.diagnoses = {partial};
    open(QStringLiteral("xbox_games"));
    click(QStringLiteral("runDiagnosisButton"));
    EXPECT_EQ(find(QStringLiteral("summaryBadge"))->property("tone").toString(),
              QStringLiteral("incomplete"));
    EXPECT_THAT(text(QStringLiteral("summaryBadgeText")).toStdString(),
                ::testing::Not(::testing::HasSubstr("Tout devrait fonctionner")));
    EXPECT_FALSE(shown(QStringLiteral("fixButton")));
}

// Windows Search whose state could not be read (an empty or refused reading): no "arrêté ou désactivé",
// no red cross, no green tick, no repair; the row and the badge say it was not read.
TEST_F(TroubleshootTabTest, AnUnreadServiceIsShownUnreadNeverStoppedOrMissing) {
    DiagnoseResult unread =
        findings(false, QStringLiteral("Lecture impossible : l'état de Windows Search n'a pas pu être lu."),
                 {ServiceCheckResult{QStringLiteral("WSearch"), QStringLiteral("Windows Search"),
                                     QStringLiteral("Unread"), QStringLiteral("Unknown")}});
    unread.incomplete = true;
    service.diagnoses = {unread};
    open(QStringLiteral("search"));
    click(QStringLiteral("runDiagnosisButton"));
    EXPECT_EQ(find(QStringLiteral("summaryBadge"))->property("tone").toString(),
              QStringLiteral("incomplete"));
    EXPECT_EQ(text(QStringLiteral("summaryBadgeText")), unread.summary);
    // Rows share one object name, so they are found as a list. The click has already settled,
    // which lets deleted views go before the rows are counted.
    const QList<QWidget*> rows = tab->findChildren<QWidget*>(QStringLiteral("serviceRow"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_FALSE(rows[0]->property("problematic").toBool());
    EXPECT_TRUE(rows[0]->property("unread").toBool());
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("statusChip"))->text(),
              QStringLiteral("Lecture impossible"));
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("startTypeChip"))->text(),
              QStringLiteral("Inconnu"));
    const QString tone =
        rows[0]->findChild<QLabel*>(QStringLiteral("serviceMark"))->property("tone").toString();
    // On the service mark the tone property holds a colour code, whereas on the badges it holds a
    // word such as ok or error. The two values ruled out are the red and green marks expected for
    // missing and running services.
    EXPECT_NE(tone, QStringLiteral("#ef4444"));
    EXPECT_NE(tone, QStringLiteral("#22c55e"));
    EXPECT_FALSE(shown(QStringLiteral("fixButton")));
}

TEST_F(TroubleshootTabTest, LoadingTextFollowsTheWorkRunning) {
    service.diagnoses = {kTwoStopped};
    // The flag stays set for the whole test, so the first diagnosis and the one after the repair
    // both wait at the same gate and each needs its own open().
    service.holdDiagnose = true;
    open(QStringLiteral("xbox_games"));
    click(QStringLiteral("runDiagnosisButton"));
    EXPECT_EQ(text(QStringLiteral("loadingText")), QStringLiteral("Diagnostic en cours..."));
    service.diagnoseGate.open();
    settle();
    ASSERT_TRUE(shown(QStringLiteral("fixButton")));

    service.holdFix = true;
    click(QStringLiteral("fixButton"));
    EXPECT_EQ(text(QStringLiteral("loadingText")), QStringLiteral("Correction en cours..."));
    service.fixGate.open();
    settle();
    // The diagnosis after the repair still shows the repair's text.
    EXPECT_EQ(text(QStringLiteral("loadingText")), QStringLiteral("Correction en cours..."));
    EXPECT_TRUE(tab->fixing());
    // The earlier open() does not count for this diagnosis: the fake waits for a signal, and one
    // emitted before the wait began is not remembered. This second call is what lets the tab
    // finish fixing.
    service.diagnoseGate.open();
    settle();
    EXPECT_FALSE(tab->fixing());
    EXPECT_TRUE(shown(QStringLiteral("fixMessage")));
}

TEST_F(TroubleshootTabTest, SecondDiagnosisWhileOneRunsStartsNothing) {
    service.diagnoses = {kHealthy};
    service.holdDiagnose = true;
    tab->_selectProblem(0);
    // A QCoro task runs at once until its first suspension, so the first diagnosis is already
    // logged and waiting at the gate when the second call is made. The second must return without
    // reaching the service, leaving one line in the log.
    auto first = tab->_runDiagnosis();
    auto second = tab->_runDiagnosis();
    EXPECT_EQ(service.log.size(), 1);
    service.diagnoseGate.open();
    settle();
    EXPECT_TRUE(tab->result().has_value());
}

TEST_F(TroubleshootTabTest, FailuresAreShownInRedWithTheirOwnText) {
    const QString error =
        TroubleshootService::kDiagnoseErrorPrefix + QStringLiteral("cannot start powershell");
    // hasProblem is false, as for a healthy PC, so the prefix at the start of the summary is what
    // marks this as a failure. A tab that looked at the flag alone would show green.
    service.diagnoses = {findings(false, error)};
    open(QStringLiteral("network"));
    click(QStringLiteral("runDiagnosisButton"));
    EXPECT_EQ(find(QStringLiteral("summaryBadge"))->property("tone").toString(), QStringLiteral("error"));
    EXPECT_EQ(text(QStringLiteral("summaryBadgeText")), error);
    EXPECT_FALSE(shown(QStringLiteral("fixButton")));

    const QStringList messages = {
        TroubleshootService::kFixErrorPrefix + QStringLiteral("cannot start powershell"),
        TroubleshootService::kFixNotAppliedPrefix +
            QStringLiteral(" : l'autorisation administrateur a été refusée ou la commande a échoué.")};
    for (const QString& message : messages) {
        // Each round starts again from a diagnosis with a problem. The rerun is needed because the
        // repair button is absent after the failed diagnosis and, in the second round, stays
        // hidden after the previous repair.
        service.diagnoses = {kTwoStopped};
        service.fixMessage = message;
        click(QStringLiteral("rerunButton"));
        click(QStringLiteral("fixButton"));
        EXPECT_EQ(find(QStringLiteral("fixMessage"))->property("tone").toString(), QStringLiteral("error"))
            << message.toStdString();
        EXPECT_EQ(text(QStringLiteral("fixMessageText")), message);
    }
}

TEST_F(TroubleshootTabTest, SectionsOnlyForWhatTheResultHolds) {
    DiagnoseResult sleep = findings(true, QStringLiteral("Une application empêche la mise en veille."), {},
                                    {QStringLiteral("Application(s) bloquant la veille : steam.exe.")});
    service.diagnoses = {sleep};
    open(QStringLiteral("sleep"));
    click(QStringLiteral("runDiagnosisButton"));
    EXPECT_FALSE(shown(QStringLiteral("servicesSection")));
    EXPECT_TRUE(shown(QStringLiteral("detailsSection")));
    EXPECT_EQ(text(QStringLiteral("detailsSection")), QStringLiteral("INFORMATIONS SUPPLÉMENTAIRES"));

    // The same tab now gets a result with services and no details, so the section of the previous
    // result has to disappear as well as the new one appear.
    service.diagnoses = {kTwoStopped};
    click(QStringLiteral("rerunButton"));
    EXPECT_TRUE(shown(QStringLiteral("servicesSection")));
    EXPECT_FALSE(shown(QStringLiteral("detailsSection")));
}

TEST_F(TroubleshootTabTest, MissingServiceRowIsRedWithTranslatedChips) {
    service.diagnoses = {findings(
        true, QStringLiteral("1 service(s) Xbox désactivé(s) ou arrêté(s)."),
        {svcRow("XboxGipSvc", "NotFound", "Unknown"), svcRow("XblAuthManager", "Running", "Manual")})};
    open(QStringLiteral("xbox_games"));
    click(QStringLiteral("runDiagnosisButton"));
    const QList<QWidget*> rows = tab->findChildren<QWidget*>(QStringLiteral("serviceRow"));
    ASSERT_EQ(rows.size(), 2);
    // Rows are expected in the order the diagnosis gave them, so index 0 is the missing service
    // and index 1 the running one.
    EXPECT_TRUE(rows[0]->property("problematic").toBool());
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("statusChip"))->text(),
              QStringLiteral("Introuvable"));
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("startTypeChip"))->text(),
              QStringLiteral("Inconnu"));
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("serviceMark"))->property("tone").toString(),
              QStringLiteral("#ef4444"));
    EXPECT_FALSE(rows[1]->property("problematic").toBool());
    EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("statusChip"))->text(), QStringLiteral("En cours"));
    EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("startTypeChip"))->text(), QStringLiteral("Manuel"));
    EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("serviceMark"))->property("tone").toString(),
              QStringLiteral("#22c55e"));
}

// --- Chips and line colours ---

struct ChipCase {
    const char* value;
    const char* status;
    // Expected text when the same value is read as a start type; a value that is not a start type
    // is expected back unchanged.
    const char* startType;
};

class Chips : public ::testing::TestWithParam<ChipCase> {};

TEST_P(Chips, TranslateKnownValuesWhateverTheirCase) {
    const QString value = QString::fromLatin1(GetParam().value);
    EXPECT_EQ(TroubleshootTab::statusChipText(value), QString::fromUtf8(GetParam().status));
    EXPECT_EQ(TroubleshootTab::startTypeChipText(value), QString::fromUtf8(GetParam().startType));
}

// Each value goes through both translations. STOPPED, for example, becomes Arrêté as a status but
// stays STOPPED as a start type, and manual does the reverse. StartPending is known to neither, so
// it must appear as it came instead of turning into Inconnu.
INSTANTIATE_TEST_SUITE_P(Values, Chips,
                         ::testing::Values(ChipCase{"Running", "En cours", "Running"},
                                           ChipCase{"STOPPED", "Arrêté", "STOPPED"},
                                           ChipCase{"Disabled", "Désactivé", "Désactivé"},
                                           ChipCase{"NotFound", "Introuvable", "NotFound"},
                                           ChipCase{"Automatic", "Automatic", "Auto"},
                                           ChipCase{"manual", "manual", "Manuel"},
                                           ChipCase{"StartPending", "StartPending", "StartPending"},
                                           ChipCase{"Unknown", "Inconnu", "Inconnu"},
                                           ChipCase{"Unread", "Lecture impossible", "Unread"}));

struct LineColourCase {
    // Becomes part of the test's name, so it must be unique in the list and made of letters and
    // digits.
    const char* name;
    const char* text;
    QColor colour;
};

class LineColours : public ::testing::TestWithParam<LineColourCase> {};

// The line disabledWithOk shows the precedence: it holds both désactivé and OK and must come out
// amber. Harmless sentences can be amber too, as with Aucune application or Jamais, because the
// function is given the text and nothing else.
TEST_P(LineColours, WarningWordsWinOverGoodOnes) {
    EXPECT_EQ(TroubleshootTab::extraLineColor(QString::fromUtf8(GetParam().text)), GetParam().colour);
}

const QColor kAmberLine{0xF5, 0x9E, 0x0B};
const QColor kGreenLine{0x22, 0xC5, 0x5E};

INSTANTIATE_TEST_SUITE_P(
    Lines, LineColours,
    ::testing::Values(
        LineColourCase{"noApplicationBlocks", "Aucune application ne bloque activement la mise en veille.",
                       kAmberLine},
        LineColourCase{"policyNotSet", "Clé de registre DisableAntiSpyware : non définie (OK).", kGreenLine},
        LineColourCase{"disabledWithOk", "Pare-feu désactivé sur les profils : Public. OK", kAmberLine},
        LineColourCase{"never", "Mise en veille (secteur) : Jamais — le PC ne dormira jamais branché.",
                       kAmberLine},
        LineColourCase{"noAnswer", "Connectivité Internet : aucune réponse (ping 1.1.1.1).", kAmberLine},
        LineColourCase{"stoppedCapital", "Service ARRÊTÉ", kAmberLine},
        LineColourCase{"active", "Pare-feu Windows actif sur tous les profils.", kGreenLine},
        LineColourCase{"allowed", "Accès au microphone : Autorisé.", kGreenLine},
        LineColourCase{"available", "Mise à jour disponible", kGreenLine}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineColoursNeutral, OtherLinesAreNeitherAmberNorGreen) {
    // A line that was not read names no state, even when it names a good word ("disponibles").
    for (const QString& line :
         {QStringLiteral("Mise en veille (secteur) : après 30 minute(s)."),
          QStringLiteral("États de veille disponibles : lecture impossible."),
          QStringLiteral("Connectivité Internet : non vérifiée (le test n'a pas pu s'exécuter)."),
          QStringLiteral("Mise en veille (secteur) : délai inconnu (lecture impossible).")}) {
        // The exact neutral colour is left open; what matters is that the line claims neither a
        // good nor a bad state.
        const QColor c = TroubleshootTab::extraLineColor(line);
        EXPECT_NE(c, kAmberLine) << line.toStdString();
        EXPECT_NE(c, kGreenLine) << line.toStdString();
    }
}

// --- Outcomes for a problem the user left ---

TEST_F(TroubleshootTabTest, DiagnosisThatEndsAfterGoingBackIsDropped) {
    service.diagnoses = {kTwoStopped};
    service.holdDiagnose = true;
    open(QStringLiteral("xbox_games"));
    click(QStringLiteral("runDiagnosisButton"));
    click(QStringLiteral("detailBack"));
    ASSERT_TRUE(shown(QStringLiteral("troubleshootList")));
    service.diagnoseGate.open();
    settle();
    EXPECT_TRUE(shown(QStringLiteral("troubleshootList")));
    EXPECT_FALSE(tab->result().has_value());
    // A dropped result must still end the running state, or the next diagnosis would be refused as
    // a second one.
    EXPECT_FALSE(tab->diagnosing());
}

TEST_F(TroubleshootTabTest, DiagnosisThatEndsUnderAnotherProblemIsDropped) {
    service.diagnoses = {kTwoStopped};
    service.holdDiagnose = true;
    open(QStringLiteral("xbox_games"));
    click(QStringLiteral("runDiagnosisButton"));
    click(QStringLiteral("detailBack"));
    open(QStringLiteral("defender"));
    service.diagnoseGate.open();
    settle();
    EXPECT_TRUE(shown(QStringLiteral("idleState")));
    EXPECT_EQ(text(QStringLiteral("detailTitle")), QStringLiteral("Windows Defender désactivé"));
    EXPECT_FALSE(tab->result().has_value());
}

TEST_F(TroubleshootTabTest, RepairThatEndsUnderAnotherProblemIsDropped) {
    service.diagnoses = {kTwoStopped};
    open(QStringLiteral("xbox_games"));
    click(QStringLiteral("runDiagnosisButton"));
    service.holdFix = true;
    click(QStringLiteral("fixButton"));
    click(QStringLiteral("detailBack"));
    // The same problem is opened again, so comparing problem ids would not reveal that the repair
    // belongs to an earlier visit. The tab has to notice that the user left in between.
    open(QStringLiteral("xbox_games"));
    service.fixGate.open();
    settle();
    // Neither the repair's message nor a diagnosis after it reaches the reopened problem.
    EXPECT_EQ(service.log.filter(QStringLiteral("diagnose")).size(), 1);
    EXPECT_TRUE(shown(QStringLiteral("idleState")));
    EXPECT_FALSE(tab->fixMessage().has_value());
}

TEST_F(TroubleshootTabTest, DiagnosisThatEndsAfterTheTabWentIsDropped) {
    QWidget host;
    host.resize(900, 640);
    // The host becomes a parent that outlives the tab, so that anything built late would have
    // somewhere to appear. setParent hides a widget, hence the second show(). The tab is reset
    // before the host leaves scope, so it is destroyed once.
    tab->setParent(&host);
    tab->show();
    host.show();
    service.diagnoses = {kTwoStopped};
    service.holdDiagnose = true;
    open(QStringLiteral("xbox_games"));
    click(QStringLiteral("runDiagnosisButton"));
    ASSERT_TRUE(tab->diagnosing());
    tab.reset();
    // The host must be empty before the gate opens, otherwise the same check at the end could not
    // tell leftovers from widgets built by the late answer.
    ASSERT_TRUE(host.findChildren<QWidget*>().isEmpty());
    service.diagnoseGate.open();
    settle();
    // The answer came back to the tab's work, which ended without building, showing or asking anything.
    EXPECT_EQ(service.answered, 1);
    EXPECT_EQ(service.log, QStringList{QStringLiteral("diagnose xbox_games")});
    EXPECT_TRUE(host.findChildren<QWidget*>().isEmpty());
}

// --- In the boost screen ---

class TroubleshootInScreen : public BoostScreenTest {
protected:
    // Looks the tab up afresh on each call, because the screen destroys and rebuilds it; a pointer
    // kept across a tab change would dangle.
    TroubleshootTab* troubleshootTab() const {
        return screen->findChild<TroubleshootTab*>(QStringLiteral("troubleshootTab"));
    }
};

TEST_F(TroubleshootInScreen, LeavingTheTabAndComingBackStartsFromTheList) {
    tabModules = {boosttabs::makeTroubleshootModule};
    open({kTroubleshootTab, std::nullopt, {}});
    screen->resize(1100, 720);
    settle();
    ASSERT_NE(troubleshootTab(), nullptr);
    EXPECT_EQ(troubleshootTab()->primaryColor(), screen->accentColor());
    troubleshootTab()->_selectProblem(3);
    screen->_onRefreshTick();
    // The periodic tick and the changed signal are both triggered, since either could rebuild the
    // tab and lose the open problem.
    emit screen->changed();
    settle();
    ASSERT_EQ(troubleshootTab()->selectedIndex(), std::optional<int>(3));  // the refresh keeps the view

    await(screen->_selectTab(kOverviewTab));
    settle();
    // The tab is gone and not just hidden, which is why the selection cannot come back with it
    // below.
    EXPECT_EQ(troubleshootTab(), nullptr);
    await(screen->_selectTab(kTroubleshootTab));
    settle();
    ASSERT_NE(troubleshootTab(), nullptr);
    EXPECT_FALSE(troubleshootTab()->selectedIndex().has_value());
}

}  // namespace tab_tests
}  // namespace vantrel::testing
