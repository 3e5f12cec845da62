// Renders the cleaner tab in its moments into the build folder's review/ for a visual review: before
// any analysis, while analysing, the full clean's question, during a full clean, and after it.
#include "tests/app/cleaner_tab/cleaner_tab_fixture.h"
#include "tests/support/layout_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace render_review_test {

// The test below drives one open screen from moment to moment, so each picture starts from the
// state that the steps before it left. Moving a step also changes the pictures after it.
class RenderForReview : public CleanerTabTest {
protected:
    // Lets the screen settle and waits 50 ms more, then checks the layout before taking the
    // picture, so a broken layout fails the test even if nobody opens the image. The folder is
    // created first because saving an image does not create missing folders. For "idle" the file
    // is cleaner_idle.png.
    void save(const char* name) {
        settle();
        QTest::qWait(50);
        // Failures inside the layout check then carry the name of the moment, since the same check
        // runs for every picture.
        SCOPED_TRACE(name);
        expectLaidOut(screen.get());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        const QImage image = screen->grab().toImage();
        EXPECT_TRUE(
            image.save(folder + QStringLiteral("/cleaner_") + QLatin1String(name) + QStringLiteral(".png")));
        // The grabbed image is measured in device pixels, so this fails if content pushed the
        // window beyond 1100 x 720 and also on a scaled display, where a factor of 2 would give
        // 2200 x 1440.
        EXPECT_EQ(image.size(), QSize(1100, 720));
    }
};

TEST_F(RenderForReview, CleanerTabFromIdleToResult) {
    // The sizes are spread from 4 MiB (4194304) to about 2.1 GiB (2254857830), so the rows show
    // different units. The last one exceeds a signed 32-bit integer.
    cleaner.sizes = {{QStringLiteral("userTemp"), 734003200},
                     {QStringLiteral("windowsTemp"), 157286400},
                     {QStringLiteral("prefetch"), 24117248},
                     {QStringLiteral("recycleBin"), 1288490188},
                     {QStringLiteral("browser"), 412090368},
                     {QStringLiteral("thumb"), 35651584},
                     {QStringLiteral("update"), 2254857830},
                     {QStringLiteral("errorReports"), 10485760},
                     {QStringLiteral("deliveryOptimization"), 52428800},
                     {QStringLiteral("appCaches"), 318767104},
                     {QStringLiteral("store"), 4194304}};
    cleaner.steps = {{QStringLiteral("Fichiers temporaires utilisateur"), 734003200},
                     {QStringLiteral("Fichiers temporaires Windows"), 157286400},
                     {QStringLiteral("Corbeille"), 1288490188},
                     {QStringLiteral("Caches navigateurs"), 412090368},
                     {QStringLiteral("Cache des miniatures"), 35651584},
                     {QStringLiteral("Cache Windows Update"), -1},
                     {QStringLiteral("Rapports d'erreurs Windows (WER)"), 10485760},
                     {QStringLiteral("Crash dumps et minidumps"), 0},
                     {QStringLiteral("Cache Delivery Optimization"), 52428800},
                     {QStringLiteral("Caches applications (Discord, Spotify, Steam, Teams)"), 318767104},
                     {QStringLiteral("Cache Microsoft Office"), 0},
                     {QStringLiteral("Cache Microsoft Store"), 4194304},
                     {QStringLiteral("Vidage du cache DNS"), 0}};
    cleaner.holdBefore = 7;
    cleaner.fullCleanTime = std::chrono::seconds(47);
    // Holding one probe keeps the analysis unfinished while "analysing" is drawn. The fake stores
    // the address of this local gate, and the map is cleared once the summary has appeared, so the
    // pointer does not outlive the gate.
    Gate probes;
    cleaner.holds[QStringLiteral("update")] = &probes;
    openCleaner();
    save("idle");

    click(QStringLiteral("cleanerAnalyseButton"));
    save("analysing");
    probes.open();
    VANTREL_EVENTUALLY(find(QStringLiteral("cleanerSummaryCard")) != nullptr);
    cleaner.holds.clear();

    // The question lists the run's own steps.
    click(QStringLiteral("cleanerFullCleanButton"));
    VANTREL_EVENTUALLY(fullCleanQuestion() != nullptr);
    save("confirm");
    // Cancelled because only the picture was wanted; fullClean() starts the run.
    fullCleanQuestion()->findChild<QPushButton*>(QStringLiteral("confirmCancel"))->click();
    settle();

    fullClean();
    save("full_clean");

    // Opened only after "full_clean" is saved: the run must still be under way in that picture.
    cleaner.fullCleanGate.open();
    VANTREL_EVENTUALLY(!module()->cleaning());
    save("result");

    // Two causes, one of them shared: each is read once, with the items it stopped.
    cleaner.failing = {QStringLiteral("userTemp"), QStringLiteral("recycleBin"), QStringLiteral("update")};
    const QString unresolved =
        QStringLiteral("Emplacement introuvable (son dossier n'a pas pu être déterminé)");
    cleaner.failureWords = {
        {QStringLiteral("userTemp"), unresolved},
        {QStringLiteral("update"), unresolved},
        {QStringLiteral("recycleBin"),
         QStringLiteral("Impossible de lancer PowerShell : le programme est introuvable.")}};
    click(QStringLiteral("cleanerDeepSwitch"));
    click(QStringLiteral("cleanerReanalyseButton"));
    VANTREL_EVENTUALLY(find(QStringLiteral("cleanerUnmeasured")) != nullptr);
    save("incomplete_deep");

    // The question names the same causes for what the run cleans.
    click(QStringLiteral("cleanerFullCleanButton"));
    VANTREL_EVENTUALLY(fullCleanQuestion() != nullptr);
    save("confirm_incomplete");
    fullCleanQuestion()->findChild<QPushButton*>(QStringLiteral("confirmCancel"))->click();
    settle();

    // One item cleaned afterwards: its own line takes the full clean's place.
    cleaner.freed = {{QStringLiteral("cleanWindowsTemp"), 157286400}};
    // The freed bytes are keyed by the action, cleanWindowsTemp, while the button carries the
    // item's key, windowsTemp.
    click(QStringLiteral("cleanItem_windowsTemp"));
    VANTREL_EVENTUALLY(find(QStringLiteral("cleanerItemBanner")) != nullptr);
    save("item_result");
}

}  // namespace render_review_test
}  // namespace vantrel::testing
