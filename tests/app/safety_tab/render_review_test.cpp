// Renders the analysis and backups tabs in their main moments into the build folder's review/ for a
// visual review: idle, analysing, a verdict with both kinds of reasons over many findings, a clean PC;
// an empty list, a list with a backup that saved nothing and one that missed parts, and the delete
// question.
#include "tests/app/safety_tab/safety_fixture.h"
#include "tests/support/layout_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace safety_render_review_test {

// Only what the callers pass differs between findings; category, description and recommendation
// are the same for each. The name and the evidence are decoded as UTF-8 because they carry
// accented letters, which a Latin-1 reading would break into two characters each.
DetectedConflict finding(const char* id, const char* name, ConflictSeverity severity, const char* evidence,
                         PriorOptOrigin origin = PriorOptOrigin::ThirdParty) {
    DetectedConflict c;
    c.id = QString::fromLatin1(id);
    c.name = QString::fromUtf8(name);
    c.category = QStringLiteral("tweak");
    c.description = QStringLiteral("Mitigations CPU (Spectre/Meltdown) désactivées via registre.");
    c.recommendation = QStringLiteral("Risque sécurité. À vérifier avant boost.");
    c.severity = severity;
    c.evidence = QString::fromUtf8(evidence);
    c.origin = origin;
    return c;
}

// Each test walks one screen through several states and calls save() at each, so the order of the
// steps decides what every picture shows.
class SafetyRenderForReview : public SafetyTabsTest {
protected:
    // Writes one picture after letting the screen come to rest and checking its layout. The name
    // must be unique across the tests here: "analyse_idle" becomes safety_analyse_idle.png, and a
    // second use would overwrite the first.
    void save(QWidget* widget, const char* name) {
        settle();
        QTest::qWait(50);
        // A test saves many pictures through these same lines, so the trace tells which one a
        // failure belongs to.
        SCOPED_TRACE(name);
        expectLaidOut(widget);
        // Starts from the folder of the executable, not the current directory, so the pictures
        // land in the same place wherever the tests are run from.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        const QImage image = widget->grab().toImage();
        EXPECT_TRUE(
            image.save(folder + QStringLiteral("/safety_") + QLatin1String(name) + QStringLiteral(".png")));
    }
};

// The same screen goes through every state: the fake's fields are changed between runs and a rerun
// button reads them again. Each wait looks for a widget that marks the new state before the
// picture is taken.
TEST_F(SafetyRenderForReview, AnalyseTabFromIdleToResults) {
    fake.verdict.reasons = {
        {QStringLiteral("tool_atlasos_pd"), QStringLiteral("OS modifié : AtlasOS"),
         PriorOptOrigin::ThirdParty},
        {QStringLiteral("reg_hone"), QStringLiteral("OS personnalisé / tweaker : Hone"),
         PriorOptOrigin::ThirdParty},
        {QStringLiteral("vantrel_power_plan"),
         QStringLiteral("Plan d'alimentation Vantrel Performance déjà créé"), PriorOptOrigin::Vantrel}};
    // Covers the three severities used here (one critical, two warnings, two infos) and both
    // origins, so their different looks can be compared in one picture.
    fake.conflicts = {
        finding("atlasos", "AtlasOS", ConflictSeverity::Critical, "C:/ProgramData/AtlasOS"),
        finding("spectre_off", "Mitigations Spectre/Meltdown désactivées", ConflictSeverity::Warning,
                "FeatureSettingsOverride = 3"),
        finding("hags_state", "Hardware GPU Scheduling modifié", ConflictSeverity::Warning, "HwSchMode = 1",
                PriorOptOrigin::Vantrel),
        finding("menu_show_delay", "MenuShowDelay tweaké", ConflictSeverity::Info, "MenuShowDelay = 0"),
        finding("svc_sysmain", "SysMain (Superfetch) désactivé", ConflictSeverity::Info,
                "Service SysMain Start=4 (Disabled), défaut=2")};
    // Keeps the quick check suspended, which leaves the running state on screen long enough to be
    // saved. The fake only borrows the gate, so it must live until the pointer is cleared below.
    Gate gate;
    fake.holdAnalysis = &gate;
    BoostScreen& s = openOn(kAnalyseTab);
    s.show();
    save(&s, "analyse_idle");
    click(find(QStringLiteral("analyseStartButton")));
    save(&s, "analyse_running");
    gate.open();
    VANTREL_EVENTUALLY(find(QStringLiteral("priorVerdictCard")) != nullptr);
    save(&s, "analyse_results");
    auto* tab = find<QScrollArea>(QStringLiteral("analyseTab"));
    ASSERT_NE(tab, nullptr);
    // The list may be taller than the 760-pixel screen, so a second picture is taken from the far
    // end of the scroll range.
    tab->verticalScrollBar()->setValue(tab->verticalScrollBar()->maximum());
    save(&s, "analyse_results_bottom");

    // The gate was opened once already. Left in place, it would make the rerun wait for another
    // opened signal that nothing here sends.
    fake.holdAnalysis = nullptr;
    fake.verdict.reasons.clear();
    fake.conflicts.clear();
    click(find(QStringLiteral("analyseRerunButton")));
    VANTREL_EVENTUALLY(find(QStringLiteral("noConflictLine")) != nullptr);
    save(&s, "analyse_clean");

    // As on a PC where PowerShell cannot start: nothing was read, and the tab says so.
    fake.verdict.failures = {QStringLiteral("PowerShell n'a pas pu être lancé")};
    // The quick check and the scan report the same reason. With no count set, the fake derives one
    // failed reading from the single entry.
    fake.scanFailures = fake.verdict.failures;
    click(find(QStringLiteral("analyseRerunButton")));
    VANTREL_EVENTUALLY(find(QStringLiteral("scanFailureLine")) != nullptr);
    save(&s, "analyse_unreadable");

    // The task scheduler and the process list refused, a marker found by the others.
    fake.verdict.failures.clear();
    fake.scanFailures = {QStringLiteral("une lecture a échoué")};
    // One reason stands for two refused readings, so the count is set by hand: without it the fake
    // would report 1, the size of the list, instead of 2 out of 7.
    fake.scanFailedReadings = 2;
    fake.conflicts = {
        finding("atlasos_reg", "AtlasOS (registre)", ConflictSeverity::Critical, "HKLM:\\SOFTWARE\\AtlasOS")};
    click(find(QStringLiteral("analyseRerunButton")));
    VANTREL_EVENTUALLY(find(QStringLiteral("conflictList")) != nullptr);
    save(&s, "analyse_partial");
}

// Begins with nothing stored, then fills the fake and refreshes, so the empty state and the full
// list come from the same open tab. Both questions are answered with cancel, which keeps the four
// entries for the steps that follow.
TEST_F(SafetyRenderForReview, BackupsTabEmptyListedAndAsking) {
    BoostScreen& s = openOn(kBackupsTab);
    s.show();
    VANTREL_EVENTUALLY(find(QStringLiteral("backupsEmpty")) != nullptr);
    save(&s, "backups_empty");

    BoostBackupEntry full =
        backupEntry(QStringLiteral("3"), QStringLiteral("Sauvegarde manuelle"), 9, true, true);
    full.servicesSaved = full.powerPlanSaved = full.tweaksSaved = true;
    // Copied after the flags are set, so it keeps the registry digest and the saved services and
    // tweaks. Only the restore point and the power plan are taken away, and two services are
    // marked unread. It needs its own id because the fake deletes by id.
    BoostBackupEntry partial = full;
    partial.id = QStringLiteral("4");
    partial.hasRestorePoint = false;
    partial.powerPlanSaved = false;
    partial.servicesUnread = {QStringLiteral("Spooler"), QStringLiteral("WSearch")};
    // The fake returns this order unchanged, so it is written newest first by hand: ids 4, 3, 2, 1
    // on days 9, 9, 7, 5. Entry 2 is the one that saved nothing.
    fake.stored = {
        partial, full, backupEntry(QStringLiteral("2"), QStringLiteral("Sauvegarde manuelle"), 7, false),
        backupEntry(QStringLiteral("1"), QStringLiteral("Sauvegarde initiale (avant tout boost)"), 5)};
    // Changing the fake does not touch the open tab; the button asks for a new listing, and four
    // tiles show that it has arrived.
    click(find(QStringLiteral("refreshBackupsButton")));
    VANTREL_EVENTUALLY(all<QWidget>(QStringLiteral("backupTile")).size() == 4);
    save(&s, "backups_list");
    auto* tab = find<QScrollArea>(QStringLiteral("backupsTab"));
    if (tab) {
        tab->verticalScrollBar()->setValue(tab->verticalScrollBar()->maximum());
        save(&s, "backups_list_bottom");
    }

    // The restore question of a backup that missed parts says they stay as they are.
    click(all<QWidget>(QStringLiteral("backupTile"))
              .first()
              ->findChild<QWidget*>(QStringLiteral("restoreBackupButton")));
    VANTREL_EVENTUALLY(dialog(QStringLiteral("restoreBackupDialog")) != nullptr);
    save(&s, "backups_restore_partial_question");
    answerDialog(dialog(QStringLiteral("restoreBackupDialog")), "confirmCancel");
    // Waits until the first question is gone, so that it is not still there when the delete
    // question is opened and saved.
    VANTREL_EVENTUALLY(dialog(QStringLiteral("restoreBackupDialog")) == nullptr);

    // The permanent boost points to backup 1, the last stored entry and so the one behind the last
    // tile. The delete question is therefore asked about the backup that the permanent boost
    // refers to.
    env.permanentGameBoost = true;
    env.permanentBackupId = QStringLiteral("1");
    QWidget* tile = all<QWidget>(QStringLiteral("backupTile")).last();
    click(tile->findChild<QWidget*>(QStringLiteral("deleteBackupButton")));
    VANTREL_EVENTUALLY(dialog(QStringLiteral("deleteBackupDialog")) != nullptr);
    save(&s, "backups_delete_question");
    // Saved again from the dialog itself, which gives a picture of the question without the screen
    // around it.
    save(dialog(QStringLiteral("deleteBackupDialog")), "backups_delete_dialog");
    answer(dialog(QStringLiteral("deleteBackupDialog")), "confirmCancel");
}

// A restore whose registry copy Windows refused: its summary in the error colour, whole.
TEST_F(SafetyRenderForReview, BackupsTabRestoreSummaryWithAnError) {
    fake.stored = {backupEntry(QStringLiteral("3"), QStringLiteral("Sauvegarde manuelle"), 9)};
    // The text joins a success and an error with a long path that has no spaces, a hard case for
    // line wrapping.
    fake.restoreReport = {
        QStringLiteral("Services Windows restaurés • Erreur restauration registre : copie refusée de "
                       "reg_3.reg : Access to the path "
                       "'C:\\Windows\\Temp\\vantrel-0123456789abcdef0123456789abcdef\\reg_3.reg' is "
                       "denied."),
        1, 1};
    BoostScreen& s = openOn(kBackupsTab);
    s.show();
    VANTREL_EVENTUALLY(all<QWidget>(QStringLiteral("backupTile")).size() == 1);
    click(all<QWidget>(QStringLiteral("backupTile"))
              .first()
              ->findChild<QWidget*>(QStringLiteral("restoreBackupButton")));
    VANTREL_EVENTUALLY(dialog(QStringLiteral("restoreBackupDialog")) != nullptr);
    answerDialog(dialog(QStringLiteral("restoreBackupDialog")), "confirmAccept");
    // When another message is showing, the right side asks to end it and the comma operator still
    // yields false, so the wait goes on and checks again. Once the summary matches, the short
    // circuit leaves it on screen for the picture.
    VANTREL_EVENTUALLY(shownSnack(&s) == fake.restoreReport.summary || (endShownSnack(&s), false));
    save(&s, "backups_restore_error_summary");
}

}  // namespace safety_render_review_test
}  // namespace vantrel::testing
