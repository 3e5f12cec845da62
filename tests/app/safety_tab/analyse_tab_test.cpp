/*
 * Drives the analysis tab through its widgets, with the services replaced by a fake whose verdict,
 * findings, failures and errors each test sets beforehand. A typical test fills the fake, opens
 * the tab, clicks the start button and waits for the verdict card, then looks widgets up by object
 * name and compares their French texts. Tests about timing hold the fake on a gate, act while the
 * analysis is pending, then open it. Tile content and list geometry are checked directly on the
 * tile and list classes, without the tab. Parameterised tables hold the expected titles, blocks
 * and line orders.
 */
#include "app/screens/boost/tabs/safety/analyse_tab.h"
#include "app/common/async.h"
#include "app/screens/boost/tabs/safety/conflict_tile.h"
#include "app/widgets/icons.h"
#include "app/widgets/palette.h"
#include "tests/app/safety_tab/safety_fixture.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>

namespace vantrel::testing {
namespace {

// The id is read as Latin-1 and the label as UTF-8, so accented text belongs in the label; an
// accent in the id would be split into wrong characters.
PriorOptReason reason(const char* id, const char* label, PriorOptOrigin origin) {
    return {QString::fromLatin1(id), QString::fromUtf8(label), origin};
}

// Fills every text field, so a tile built from the result has something to show for description,
// advice and evidence. Tests that need a missing line clear that field afterwards, and tests that
// compare texts read them back from the finding itself.
DetectedConflict conflict(const char* id, const char* name, ConflictSeverity severity,
                          PriorOptOrigin origin = PriorOptOrigin::ThirdParty) {
    DetectedConflict c;
    c.id = QString::fromLatin1(id);
    c.name = QString::fromUtf8(name);
    c.category = QStringLiteral("tweak");
    c.description = QStringLiteral("Une description.");
    c.recommendation = QStringLiteral("Une recommandation.");
    c.severity = severity;
    c.evidence = QStringLiteral("HwSchMode = 1");
    c.origin = origin;
    return c;
}

// Adds the steps shared by the tests that run an analysis to completion. The parameterised verdict
// and failure fixtures derive from it as well.
class AnalyseTabTest : public SafetyTabsTest {
protected:
    // Needs the start button of the idle card, and returns once a verdict card exists. It
    // therefore suits a first run that succeeds: after a failing first run no such card comes, and
    // on a rerun the earlier card would end the wait at once.
    void runAnalysis() {
        click(find(QStringLiteral("analyseStartButton")));
        VANTREL_EVENTUALLY(find(QStringLiteral("priorVerdictCard")) != nullptr);
    }
    // Object names of the verdict card's parts, top to bottom.
    QStringList verdictParts() const {
        // The list is also empty when there is no card, so an empty result says something only
        // once the card is known to be there; runAnalysis has waited for it.
        QStringList out;
        auto* card = find(QStringLiteral("priorVerdictCard"));
        if (!card) return out;
        // Layout items that hold no widget of their own, such as a nested layout or a spacer, give
        // null here and are skipped.
        for (int i = 0; i < card->layout()->count(); ++i)
            if (QWidget* w = card->layout()->itemAt(i)->widget()) out << w->objectName();
        return out;
    }
};

TEST_F(AnalyseTabTest, OpensOnTheIdleCardAndRunsNothingByItself) {
    openOn(kAnalyseTab);
    // Gives an analysis started by the opening itself time to show up before the counters are
    // read.
    settle();
    EXPECT_NE(find(QStringLiteral("analyseIdleCard")), nullptr);
    EXPECT_EQ(find(QStringLiteral("analyseLoadingCard")), nullptr);
    EXPECT_EQ(find(QStringLiteral("priorVerdictCard")), nullptr);
    EXPECT_EQ(all<QWidget>(QStringLiteral("bulletLine")).size(), 5);
    // The counters only need one check: a sum of zero means that neither the quick check nor the
    // scan was called.
    EXPECT_EQ(fake.quickChecks + fake.scans, 0);
}

// Before anything ran, the lists of what the analysis reads and what a save keeps are plain bullets: a
// tick there would read as something already confirmed.
class IdleBullets : public SafetyTabsTest, public ::testing::WithParamInterface<int> {};

// Compares the icon drawn on each line with a freshly rendered tick, as the pixmap carries no name
// that could be read back.
TEST_P(IdleBullets, AreNotTicks) {
    openOn(GetParam());
    settle();
    const QList<QWidget*> lines = all<QWidget>(QStringLiteral("bulletLine"));
    // Without this an empty list would skip the loop and the test would pass having compared
    // nothing.
    ASSERT_FALSE(lines.isEmpty());
    for (QWidget* line : lines) {
        QImage glyph;
        // Looks at direct children so that a pixmap nested deeper in the line is not mistaken for
        // its bullet. Text labels have a null pixmap and are passed over.
        for (QLabel* label : line->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (!label->pixmap().isNull()) glyph = label->pixmap().toImage();
        ASSERT_FALSE(glyph.isNull());
        // Rendered at the line's own pixel ratio: images of different dimensions compare as
        // unequal, so a tick at another scale would slip through the check below.
        const QImage tick =
            namedIconPixmap(QStringLiteral("check"), palette::kToneInfo, 15, line->devicePixelRatioF())
                .toImage();
        // QImage also treats images of different pixel formats as unequal. Converting both to one
        // format leaves the drawing itself as what is compared.
        EXPECT_NE(glyph.convertToFormat(QImage::Format_ARGB32), tick.convertToFormat(QImage::Format_ARGB32));
    }
}

// The generator gives readable test names; GoogleTest accepts only letters, digits and underscores
// in them.
INSTANTIATE_TEST_SUITE_P(Tabs, IdleBullets, ::testing::Values(kAnalyseTab, kBackupsTab),
                         [](const auto& info) {
                             return std::string(info.param == kAnalyseTab ? "Analyse" : "Backups");
                         });

// One row of the verdict table: the reasons given to the fake, and the title and blocks the card
// must then show.
struct VerdictCase {
    const char* name;
    QList<PriorOptReason> reasons;
    QString title;
    QStringList parts;  // what follows the title row in the card
};

class VerdictCard : public AnalyseTabTest, public ::testing::WithParamInterface<VerdictCase> {};

// The fake is filled before the tab opens and the analysis runs, so the card is built from this
// row's reasons.
TEST_P(VerdictCard, ShowsTheVerdictItsReasonsAndTheTip) {
    fake.verdict.reasons = GetParam().reasons;
    openOn(kAnalyseTab);
    runAnalysis();
    EXPECT_EQ(find<QLabel>(QStringLiteral("verdictTitle"))->text(), GetParam().title);
    EXPECT_EQ(verdictParts(), GetParam().parts);
    EXPECT_EQ(find(QStringLiteral("analyseIdleCard")), nullptr);
    EXPECT_NE(find(QStringLiteral("analyseRerunButton")), nullptr);
    // Each block lists its own reasons.
    if (auto* theirs = find(QStringLiteral("thirdPartyReasons"))) {
        // Labels are compared as ordered lists, so a reordered, missing or doubled reason fails.
        // For the row "both", which supplies kPlan then kTool, the expected list holds the label
        // of kTool alone.
        const QStringList labels = texts(theirs->findChildren<QLabel*>(QStringLiteral("reasonLabel")));
        QStringList expected;
        for (const PriorOptReason& r : GetParam().reasons)
            if (r.origin == PriorOptOrigin::ThirdParty) expected << r.label;
        EXPECT_EQ(labels, expected);
        EXPECT_EQ(theirs->findChild<QLabel*>(QStringLiteral("reasonsTitle"))->text(),
                  QStringLiteral("MODIFICATIONS EXTERNES DÉTECTÉES"));
    }
}

const PriorOptReason kTool =
    reason("tool_hone", "Outil détecté : Hone (optimiseur gaming)", PriorOptOrigin::ThirdParty);
const PriorOptReason kMarker =
    reason("reg_atlasos", "OS personnalisé / tweaker : AtlasOS", PriorOptOrigin::ThirdParty);
const PriorOptReason kPlan = reason("vantrel_power_plan", "Plan d'alimentation Vantrel Performance déjà créé",
                                    PriorOptOrigin::Vantrel);

// One third-party reason is enough for the "autre outil" title and the tip, even beside Vantrel's
// own. Blocks have a fixed order: "both" passes kPlan first, yet the third-party block is expected
// on top.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, VerdictCard,
    ::testing::Values(VerdictCase{"nothing", {}, QStringLiteral("NON — aucune optimisation détectée"), {}},
                      VerdictCase{"oursOnly",
                                  {kPlan},
                                  QStringLiteral("OUI — mais c'est Vantrel qui a optimisé ce PC"),
                                  {QStringLiteral("vantrelReasons")}},
                      VerdictCase{"othersOnly",
                                  {kTool, kMarker},
                                  QStringLiteral("OUI — ce PC a été optimisé par un autre outil"),
                                  {QStringLiteral("thirdPartyReasons"), QStringLiteral("analyseTip")}},
                      VerdictCase{"both",
                                  {kPlan, kTool},
                                  QStringLiteral("OUI — ce PC a été optimisé par un autre outil"),
                                  {QStringLiteral("thirdPartyReasons"), QStringLiteral("vantrelReasons"),
                                   QStringLiteral("analyseTip")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Leaves the fake's findings and failures at their defaults, so the line stands for a scan that
// ran and found nothing.
TEST_F(AnalyseTabTest, NoFindingSaysSo) {
    openOn(kAnalyseTab);
    runAnalysis();
    EXPECT_NE(find(QStringLiteral("noConflictLine")), nullptr);
    EXPECT_EQ(find(QStringLiteral("conflictList")), nullptr);
}

// Readings that could not be made (every one on a system without PowerShell) never read as a clean PC.
struct FailedReadingCase {
    const char* name;
    // Failures of the quick check, kept apart from those of the scan because either one may fail
    // while the other reads everything.
    QStringList verdictFailures;
    QStringList scanFailures;
    QList<PriorOptReason> reasons;
    QList<DetectedConflict> conflicts;
    // Separate from the list of reasons because several readings can fail for the same reason: in
    // "nothingRan" one message stands for 6 readings.
    std::optional<int> failedReadings;  // default: one per reason
    QString title;                      // the verdict's
    QString scanLine;                   // the findings card's failure line; empty: none
};

class FailedReadings : public AnalyseTabTest, public ::testing::WithParamInterface<FailedReadingCase> {};

// Sets the quick check and the scan independently, then checks both cards: the verdict's title,
// and the failure line, clean line and list of the findings.
TEST_P(FailedReadings, AreShownAsUnknownNeverAsNothingFound) {
    const FailedReadingCase& c = GetParam();
    fake.verdict.reasons = c.reasons;
    fake.verdict.failures = c.verdictFailures;
    fake.conflicts = c.conflicts;
    fake.scanFailures = c.scanFailures;
    fake.scanFailedReadings = c.failedReadings;
    openOn(kAnalyseTab);
    runAnalysis();
    const QString title = find<QLabel>(QStringLiteral("verdictTitle"))->text();
    EXPECT_EQ(title, c.title);
    // Holds for each row whatever its expected title says, so a row added with the plain "NON"
    // title fails here. "NON — rien détecté dans ce qui a pu être lu" is a different text and
    // passes.
    EXPECT_NE(title, QStringLiteral("NON — aucune optimisation détectée"));
    // "Aucun conflit détecté." only from a scan whose every reading ran.
    if (!c.scanFailures.isEmpty()) {
        EXPECT_EQ(find(QStringLiteral("noConflictLine")), nullptr);
    }
    auto* line = find<QLabel>(QStringLiteral("scanFailureLineText"));
    if (c.scanLine.isEmpty()) {
        EXPECT_EQ(line, nullptr);
    } else {
        // Stops the test before the null pointer is used on the next line.
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), c.scanLine);
    }
    // The list depends on the findings alone: in "oursFoundOthersUnread" it is shown together with
    // the failure line.
    EXPECT_EQ(find(QStringLiteral("conflictList")) != nullptr, !c.conflicts.isEmpty());
}

const QString kNoPs = QStringLiteral("PowerShell n'a pas pu être lancé");

// An empty count falls back to the number of reasons, so "oursFoundOthersUnread" reports 1 reading
// where "nothingRan" reports its explicit 6. Vantrel's own trace does not settle whether another
// tool was at work, so with the quick check unread the title stays "Analyse impossible". In
// "twoScannersRefused" the quick check has no failure, and the scan's failures alone soften the
// verdict.
INSTANTIATE_TEST_SUITE_P(
    Analyse, FailedReadings,
    ::testing::Values(
        FailedReadingCase{
            "nothingRan",
            {kNoPs},
            {kNoPs},
            {},
            {},
            6,
            QStringLiteral("Analyse impossible : PowerShell n'a pas pu être lancé"),
            QStringLiteral("Analyse incomplète : 6 lecture(s) impossible(s) (PowerShell n'a pas "
                           "pu être lancé).")},
        FailedReadingCase{
            "oursFoundOthersUnread",
            {kNoPs},
            {kNoPs},
            {kPlan},
            {conflict("hags", "HAGS modifié", ConflictSeverity::Info, PriorOptOrigin::Vantrel)},
            {},
            QStringLiteral("Analyse impossible : PowerShell n'a pas pu être lancé"),
            QStringLiteral("Analyse incomplète : 1 lecture(s) impossible(s) (PowerShell n'a pas "
                           "pu être lancé).")},
        // Two scanners refused (the tasks and the processes): the quick check read everything and
        // found nothing, yet the scan is no clean bill, and the verdict does not say "en toute confiance".
        FailedReadingCase{"twoScannersRefused",
                          {},
                          {QStringLiteral("une lecture a échoué : Accès refusé")},
                          {},
                          {},
                          2,
                          QStringLiteral("NON — rien détecté dans ce qui a pu être lu"),
                          QStringLiteral("Analyse incomplète : 2 lecture(s) impossible(s) (une lecture a "
                                         "échoué : Accès refusé).")},
        // A third party's trace is a finding whatever else could not be read.
        FailedReadingCase{"othersFound",
                          {kNoPs},
                          {},
                          {kTool},
                          {},
                          {},
                          QStringLiteral("OUI — ce PC a été optimisé par un autre outil"),
                          {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One finding with the badge and line roles expected from it; the texts of the lines are derived
// from the finding inside the test.
struct TileCase {
    const char* name;
    DetectedConflict finding;
    QString badge;
    QList<boosttabs::ConflictTile::LineRole> lines;  // below the name, top to bottom
};

using Role = boosttabs::ConflictTile::LineRole;

// Bears the same name as the class under test, so within this namespace that class has to be
// written boosttabs::ConflictTile.
class ConflictTile : public ::testing::TestWithParam<TileCase> {};

TEST_P(ConflictTile, ShowsItsBadgeAndTheLinesOfItsOrigin) {
    const TileCase& c = GetParam();
    boosttabs::ConflictTile tile(c.finding);
    EXPECT_EQ(tile.badgeText(), c.badge);
    EXPECT_EQ(tile.name(), c.finding.name);
    QList<Role> roles;
    for (const auto& line : tile.lines()) {
        // Roles are collected in display order while the switch checks each text. The comparison
        // after the loop is what catches a missing, extra or misplaced line.
        roles << line.role;
        switch (line.role) {
            case Role::Description:
                EXPECT_EQ(line.text, c.finding.description);
                break;
            case Role::Advice:
                EXPECT_EQ(line.text, QStringLiteral("Conseil : ") + c.finding.recommendation);
                break;
            // This fixed sentence takes the place of description and advice on a finding of
            // Vantrel's own, even though the finding still carries both texts.
            case Role::OwnWork:
                EXPECT_EQ(line.text,
                          QStringLiteral("Modification appliquée par Vantrel lors d'un précédent boost. "
                                         "Aucune action requise."));
                break;
            case Role::Evidence:
                // Evidence is optional; value_or lets a line shown without any evidence fail as a
                // text mismatch instead of reading an empty optional.
                EXPECT_EQ(line.text, c.finding.evidence.value_or(QString()));
                EXPECT_TRUE(tile.lineFont(line.role).italic());
                break;
        }
    }
    EXPECT_EQ(roles, c.lines);
}

TEST(ConflictTileLayout, GrowsWithWrappedTextAndStacksWithoutOverlap) {
    DetectedConflict c = conflict("long", "Un nom de réglage", ConflictSeverity::Warning);
    // Each unit is 40 letters plus " mot", 44 characters; six of them make 264, enough to wrap
    // into more lines at width 300 than at 1200.
    c.description = QString(40, QLatin1Char('x')).append(QStringLiteral(" mot")).repeated(6);
    const boosttabs::ConflictTile tile(c);
    const int wide = tile.heightAt(1200);
    const int narrow = tile.heightAt(300);
    EXPECT_GT(narrow, wide);
    // Asked after the narrow width on purpose: a height remembered from the last call without its
    // width would come back here as the narrow one.
    EXPECT_EQ(tile.heightAt(1200), wide);  // a width asked again gives the same answer

    boosttabs::ConflictList list({c, conflict("b", "Court", ConflictSeverity::Info), c});
    // Three tiles leave two gaps of 8 pixels, and nothing is added above the first or below the
    // last. Both long tiles have the height measured alone at the same width.
    EXPECT_EQ(list.heightForWidth(300),
              2 * narrow +
                  boosttabs::ConflictTile(conflict("b", "Court", ConflictSeverity::Info)).heightAt(300) +
                  2 * 8);
    // Gives the list exactly the height it asked for, so the last check shows that the tiles fit
    // within it.
    list.resize(300, list.heightForWidth(300));
    const QList<QRect> rects = list.tileRects();
    // Guards the loop and the call to back(), which needs a non-empty list.
    ASSERT_EQ(rects.size(), 3);
    // QRect's bottom is the last row inside the rectangle, top + height - 1: a tile at 0 with
    // height 50 ends at 49, and the next may start at 50 at the earliest.
    for (int i = 1; i < rects.size(); ++i) EXPECT_GT(rects[i].top(), rects[i - 1].bottom());
    EXPECT_LE(rects.back().bottom(), list.height());
    // Rendering into a pixmap runs the painting code without a visible window. The pixels are not
    // compared; the step is there to exercise the drawing.
    QPixmap canvas(list.size());
    list.render(&canvas);  // paints every tile at its place
}

// Evidence is present but empty here, unlike in withoutEvidence where the optional holds nothing.
// Both must leave the evidence line out.
DetectedConflict withoutRecommendation() {
    DetectedConflict c = conflict("x", "Sans conseil", ConflictSeverity::Warning);
    c.recommendation.clear();
    c.evidence = QString();
    return c;
}

// Also drops the description, which leaves the advice as the single line of the tile.
DetectedConflict withoutEvidence() {
    DetectedConflict c = conflict("y", "Sans preuve", ConflictSeverity::Info);
    c.description.clear();
    c.evidence.reset();
    return c;
}

// Origin is decided before severity: a critical finding made by Vantrel gets the "VANTREL" badge
// and its own two lines, not "CRITIQUE". For third-party findings the severity picks the badge,
// and each empty text simply drops its line.
INSTANTIATE_TEST_SUITE_P(
    Findings, ConflictTile,
    ::testing::Values(
        TileCase{"critical",
                 conflict("a", "Audio désactivé", ConflictSeverity::Critical),
                 QStringLiteral("CRITIQUE"),
                 {Role::Description, Role::Advice, Role::Evidence}},
        TileCase{"warning",
                 conflict("b", "UAC désactivé", ConflictSeverity::Warning),
                 QStringLiteral("ATTENTION"),
                 {Role::Description, Role::Advice, Role::Evidence}},
        TileCase{"info",
                 conflict("c", "Prefetch désactivé", ConflictSeverity::Info),
                 QStringLiteral("INFO"),
                 {Role::Description, Role::Advice, Role::Evidence}},
        TileCase{"oursWinsOverCritical",
                 conflict("hags_state", "Hardware GPU Scheduling modifié", ConflictSeverity::Critical,
                          PriorOptOrigin::Vantrel),
                 QStringLiteral("VANTREL"),
                 {Role::OwnWork, Role::Evidence}},
        TileCase{"noRecommendationNoEmptyEvidence",
                 withoutRecommendation(),
                 QStringLiteral("ATTENTION"),
                 {Role::Description}},
        TileCase{"noDescriptionNoEvidence", withoutEvidence(), QStringLiteral("INFO"), {Role::Advice}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnalyseTabTest, ShowsEveryFindingInTheServicesOrder) {
    // Vantrel's finding sits between two third-party ones, so grouping by origin would change the
    // order, and so would sorting by id.
    fake.conflicts = {conflict("svc_audio", "Audio désactivé", ConflictSeverity::Critical),
                      conflict("hags_state", "HAGS", ConflictSeverity::Info, PriorOptOrigin::Vantrel),
                      conflict("prefetch_off", "Prefetch désactivé", ConflictSeverity::Info)};
    openOn(kAnalyseTab);
    runAnalysis();
    QStringList ids;
    for (const auto& tile : find<boosttabs::ConflictList>(QStringLiteral("conflictList"))->tiles())
        ids << tile.id();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("svc_audio"), QStringLiteral("hags_state"),
                                QStringLiteral("prefetch_off")}));
    EXPECT_EQ(find(QStringLiteral("noConflictLine")), nullptr);
}

TEST_F(AnalyseTabTest, ADoublePressRunsOneAnalysisBehindTheLoadingCard) {
    Gate gate;
    // The fake keeps a pointer to this local gate, so the gate has to be opened, and the held
    // calls let go, before the test returns.
    fake.holdAnalysis = &gate;
    openOn(kAnalyseTab);
    settle();
    // The first click may rebuild the view and delete the button. QPointer then turns null, where
    // a plain pointer would dangle.
    QPointer<QWidget> start = find(QStringLiteral("analyseStartButton"));
    click(start);
    if (start) click(start);  // the same button again, before the view rebuilt
    // A third request made straight on the module, past the buttons: the refusal of a second run
    // must hold there, not just through the button disappearing.
    fireAndForget(module->_runFullSecurityAnalysis());
    settle();
    EXPECT_NE(find(QStringLiteral("analyseLoadingCard")), nullptr);
    EXPECT_EQ(find(QStringLiteral("analyseIdleCard")), nullptr);
    EXPECT_EQ(fake.quickChecks, 1);
    EXPECT_EQ(fake.scans, 1);
    // Both operations started at once: the scan did not wait for the quick check.
    gate.open();
    VANTREL_EVENTUALLY(find(QStringLiteral("priorVerdictCard")) != nullptr);
    EXPECT_EQ(find(QStringLiteral("analyseLoadingCard")), nullptr);
    // Counted again after the release: the refused requests were not queued to start once the
    // first run ended.
    EXPECT_EQ(fake.quickChecks, 1);
}

TEST_F(AnalyseTabTest, ANewRunShowsLoadingAboveTheEarlierResultsAndAFailureKeepsThem) {
    fake.verdict.reasons = {kTool};
    fake.conflicts = {conflict("svc_audio", "Audio désactivé", ConflictSeverity::Critical)};
    openOn(kAnalyseTab);
    // Completes a good run first, with neither gate nor error set, so there are results for the
    // failing rerun to preserve.
    runAnalysis();

    Gate gate;
    fake.holdAnalysis = &gate;
    fake.analysisError = QStringLiteral("PowerShell introuvable");
    click(find(QStringLiteral("analyseRerunButton")));
    settle();
    // Both cards are asserted because their positions are compared next; a lower index in the
    // list's layout means higher on screen.
    ASSERT_NE(find(QStringLiteral("analyseLoadingCard")), nullptr);
    ASSERT_NE(find(QStringLiteral("priorVerdictCard")), nullptr);
    auto* list = find(QStringLiteral("analyseTabList"));
    EXPECT_LT(list->layout()->indexOf(find(QStringLiteral("analyseLoadingCard"))),
              list->layout()->indexOf(find(QStringLiteral("priorVerdictCard"))));

    gate.open();
    // Waits for the loading card to go, since the verdict card is on screen throughout and cannot
    // mark the end of the rerun.
    VANTREL_EVENTUALLY(find(QStringLiteral("analyseLoadingCard")) == nullptr);
    EXPECT_FALSE(module->analysisRunning());
    EXPECT_EQ(find<QLabel>(QStringLiteral("verdictTitle"))->text(),
              QStringLiteral("OUI — ce PC a été optimisé par un autre outil"));
    EXPECT_EQ(find<boosttabs::ConflictList>(QStringLiteral("conflictList"))->tiles().size(), 1);
    EXPECT_EQ(snack(), QString());  // the user sees nothing of the failure
}

// Clicks by hand instead of calling runAnalysis, which would wait for a verdict card that a failed
// first run never shows.
TEST_F(AnalyseTabTest, AFirstRunThatFailsReturnsToTheIdleCard) {
    fake.analysisError = QStringLiteral("boom");
    openOn(kAnalyseTab);
    click(find(QStringLiteral("analyseStartButton")));
    VANTREL_EVENTUALLY(!module->analysisRunning());
    settle();
    EXPECT_NE(find(QStringLiteral("analyseIdleCard")), nullptr);
    // A failed run must not count as done, or the tab would have no reason to offer the idle card
    // again.
    EXPECT_FALSE(module->analysisDone());
}

TEST_F(AnalyseTabTest, AnAnalysisGoesOnWhileTheUserVisitsAnotherTab) {
    Gate gate;
    fake.holdAnalysis = &gate;
    fake.verdict.reasons = {kPlan};
    openOn(kAnalyseTab);
    click(find(QStringLiteral("analyseStartButton")));
    // The gate is still closed, so the tab changes while the analysis is pending.
    await(screen->_selectTab(kOverviewTab));
    gate.open();
    // Asks the module rather than a widget, as the analysis tab is not the one selected when the
    // run ends.
    VANTREL_EVENTUALLY(module->analysisDone());
    await(screen->_selectTab(kAnalyseTab));
    settle();
    EXPECT_EQ(find<QLabel>(QStringLiteral("verdictTitle"))->text(),
              QStringLiteral("OUI — mais c'est Vantrel qui a optimisé ce PC"));
}

TEST_F(AnalyseTabTest, AScreenClosedDuringTheAnalysisEndsItQuietly) {
    Gate gate;
    fake.holdAnalysis = &gate;
    openOn(kAnalyseTab);
    click(find(QStringLiteral("analyseStartButton")));
    // Destroys the screen before the gate opens, so the held analysis resumes with its widgets
    // already gone.
    screen.reset();
    gate.open();
    settle();
    // There is no widget left to inspect: the test passes by reaching this point without a crash
    // while settle runs the remaining work.
    SUCCEED();
}

}  // namespace
}  // namespace vantrel::testing
