// Renders the troubleshoot tab inside the boost screen, in each of its states, into the build folder
// for a visual review.
#include "app/services/troubleshoot_service.h"
#include "tests/app/troubleshoot/powercfg_outputs.h"
#include "tests/app/troubleshoot/tab_fixture.h"
#include "tests/support/async.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/layout_checks.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace render_tests {

// The tab as the shell builds it, over the fake troubleshooter.
class ReviewModule final : public BoostTabModule {
public:
    // The context goes to the base class; the fake is kept by reference and has to outlive this
    // module.
    ReviewModule(const BoostModuleContext& context, FakeTroubleshooter& fake)
        : BoostTabModule(context), _fake(fake) {}
    QList<int> tabIds() const override { return {kTroubleshootTab}; }
    // The tab id is ignored because tabIds() announces a single one. The raw pointer is returned
    // with its parent already set, so Qt's parent ownership applies to it.
    QWidget* buildTabView(int, QWidget* parent) override {
        return new TroubleshootTab(accentColor(), parent, _fake.services());
    }

private:
    // A reference and not a copy, so the services given to the tab come from the very object the
    // test scripts between pictures.
    FakeTroubleshooter& _fake;
};

// A test calls showTab() once, then alternates between changing the fake, acting on the tab and
// calling save().
class TroubleshootRenderForReview : public BoostScreenTest {
protected:
    FakeTroubleshooter fake;

    // The module list is set before open(), so the fake-backed tab is in place when the screen
    // opens on it. The fixed size keeps the pictures comparable from run to run, and the tab is
    // then found among the screen's children by its object name.
    TroubleshootTab& showTab() {
        tabModules = {
            [this](const BoostModuleContext& c) { return std::make_unique<ReviewModule>(c, fake); }};
        open({kTroubleshootTab, std::nullopt, {}});
        screen->resize(1100, 720);
        screen->show();
        settle();
        return *screen->findChild<TroubleshootTab*>(QStringLiteral("troubleshootTab"));
    }
    // Settling comes first so that the layout check and the picture see the same finished state.
    // The trace puts the picture's name into any failure, which matters as one test saves many
    // states. The folder lies next to the one holding the test program, and mkpath() also succeeds
    // when it already exists.
    void save(const QString& name) {
        settle();
        SCOPED_TRACE(name.toStdString());
        expectLaidOut(screen.get());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        const QImage image = screen->grab().toImage();
        EXPECT_TRUE(image.save(folder + QStringLiteral("/troubleshoot_") + name + QStringLiteral(".png")));
    }
};

// Display names are read as UTF-8 so they may carry accents; keys, states and start types are
// plain ASCII, for which Latin-1 is enough.
ServiceCheckResult row(const char* key, const char* display, const char* status, const char* startType) {
    return {QString::fromLatin1(key), QString::fromUtf8(display), QString::fromLatin1(status),
            QString::fromLatin1(startType)};
}

// One test walks through all states in order, so each picture depends on the selection and results
// left by the steps before it. What each run returns stays in its own local until the test ends,
// so none is destroyed while a later picture is taken.
TEST_F(TroubleshootRenderForReview, EveryState) {
    TroubleshootTab& tab = showTab();
    save(QStringLiteral("1_list"));
    auto* list = screen->findChild<QScrollArea*>(QStringLiteral("troubleshootList"));
    ASSERT_NE(list, nullptr);
    // Rows that do not fit in the window would be missing from the first picture, so a second one
    // shows the end of the list.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    save(QStringLiteral("1_list_end"));

    // The index picks a row of the problem list, and the findings set afterwards have to suit it:
    // network texts for 2, Xbox for 0, sleep for 10 and search for 1.
    tab._selectProblem(2);
    save(QStringLiteral("2_idle"));

    // The hold has to be set before the run starts: the diagnosis then waits at the gate while the
    // loading picture is taken, and opening the gate lets it finish for the next one. The
    // summary's 2 counts NlaSvc (stopped and disabled) and nsi (not found).
    fake.holdDiagnose = true;
    fake.diagnoses = {findings(true, QStringLiteral("2 service(s) réseau désactivé(s)."),
                               {row("Dnscache", "DNS Client", "Running", "Automatic"),
                                row("NlaSvc", "Network Location Awareness", "Stopped", "Disabled"),
                                row("Netman", "Network Connections", "Running", "Manual"),
                                row("nsi", "Network Store Interface", "NotFound", "Unknown")},
                               {QStringLiteral("Connectivité Internet : aucune réponse (ping 1.1.1.1)."),
                                QStringLiteral("Clé de registre DisableAntiSpyware : non définie (OK)."),
                                QStringLiteral("Mise en veille (secteur) : après 30 minute(s).")})};
    auto running = tab._runDiagnosis();
    save(QStringLiteral("3_loading"));
    fake.diagnoseGate.open();
    save(QStringLiteral("4_problems"));

    // From here on runs no longer wait at the gate. The healthy findings are put in place before
    // the repair, so a reading taken after it finds the services running.
    fake.holdDiagnose = false;
    fake.diagnoses = {findings(false,
                               QStringLiteral("Services réseau actifs. Connectivité Internet disponible."),
                               {row("Dnscache", "DNS Client", "Running", "Automatic"),
                                row("NlaSvc", "Network Location Awareness", "Running", "Automatic")},
                               {QStringLiteral("Connectivité Internet : OK.")})};
    fake.fixMessage = QStringLiteral("Services réseau réactivés.");
    auto fixed = tab._runFix();
    save(QStringLiteral("5_fixed"));

    auto again = tab._runDiagnosis();
    save(QStringLiteral("6_no_problem"));

    // A failed diagnosis carries no problem flag; it is the prefix of its summary that sets it
    // apart from a healthy result.
    fake.diagnoses = {findings(false, TroubleshootService::kDiagnoseErrorPrefix +
                                          QStringLiteral("cannot start powershell: not found"))};
    auto failed = tab._runDiagnosis();
    save(QStringLiteral("7_failure"));

    tab._selectProblem(0);
    // The 3 counts the stopped rows; XblGameSave is both stopped and disabled but counts once, and
    // XboxGipSvc is running.
    fake.diagnoses = {findings(true, QStringLiteral("3 service(s) Xbox désactivé(s) ou arrêté(s)."),
                               {row("XblAuthManager", "Xbox Live Auth Manager", "Stopped", "Manual"),
                                row("XblGameSave", "Xbox Live Game Save", "Stopped", "Disabled"),
                                row("XboxGipSvc", "Xbox Accessory Management", "Running", "Manual"),
                                row("XboxNetApiSvc", "Xbox Live Networking", "Stopped", "Manual")})};
    auto xbox = tab._runDiagnosis();
    fake.fixMessage =
        TroubleshootService::kFixNotAppliedPrefix +
        QStringLiteral(
            " : l'étape 1 sur 3 (réactivation de Xbox Live Auth Manager) a été refusée ; aucune "
            "étape n'a été exécutée. Détail : L'opération a été annulée par l'utilisateur.");
    auto refused = tab._runFix();
    save(QStringLiteral("8_refused"));
    // A fresh diagnosis between the two repairs, so the second failure is not drawn on top of the
    // first. Here step 1 was applied before step 2 failed, whereas the refusal above came at step
    // 1 with nothing applied.
    auto rerun = tab._runDiagnosis();
    fake.fixMessage = TroubleshootService::kFixNotAppliedPrefix +
                      QStringLiteral(
                          " entièrement : l'étape 2 sur 3 (réactivation de Xbox Live Game Save) a échoué ; "
                          "les étapes précédentes ont été appliquées, pas les suivantes. Détail : Service "
                          "'Xbox Live Game Save (XblGameSave)' cannot be started due to the following error: "
                          "Access is denied.");
    auto failedStep = tab._runFix();
    save(QStringLiteral("8b_step_failed"));

    tab._selectProblem(10);
    fake.diagnoses = {
        findings(true, QStringLiteral("Une application empêche la mise en veille."), {},
                 {QStringLiteral("Mise en veille (secteur) : après 30 minute(s)."),
                  QStringLiteral("Application(s) bloquant la veille : steam.exe, Discord.exe.")})};
    auto sleep = tab._runDiagnosis();
    save(QStringLiteral("9_sleep"));

    // The sleep diagnosis as the service makes it when two of its readings could not run (powercfg
    // /requests without administrator rights, a failed query): those parts read as unknown.
    {
        // The launcher lives only inside this block, so the real service's diagnosis is awaited
        // here and its result stored; the tab then gets it through the fake. The state list
        // succeeds, while the other two commands exit with 1.
        FakeProcessLauncher launcher;
        launcher.onScript(QStringLiteral("powercfg /a"), powercfg::kStatesEnglish);
        launcher.onScript(QStringLiteral("powercfg /query"), "", 1);
        launcher.onScript(QStringLiteral("powercfg /requests"), "Access denied.", 1);
        fake.diagnoses = {await(TroubleshootService::diagnose(QStringLiteral("sleep")))};
    }
    auto unread = tab._runDiagnosis();
    save(QStringLiteral("9b_sleep_unread"));

    // Windows Search as the service reads it when its probe answered nothing (a PowerShell that ran
    // nothing): unread, neither stopped nor missing.
    tab._selectProblem(1);
    {
        // The fake matches on a piece of the script and answers with empty text, without giving a
        // failing exit code.
        FakeProcessLauncher launcher;
        launcher.onScript(QStringLiteral("Get-Service -Name"), "");
        fake.diagnoses = {await(TroubleshootService::diagnose(QStringLiteral("search")))};
    }
    auto search = tab._runDiagnosis();
    save(QStringLiteral("10_search_unread"));
}

}  // namespace render_tests
}  // namespace vantrel::testing
