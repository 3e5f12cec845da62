#include "app/common/byte_format.h"
#include "app/widgets/view_parts.h"
#include "tests/app/cleaner_tab/cleaner_tab_fixture.h"
#include "tests/support/unit_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace cleaner_tab_test {

// Every row that frees space, deep ones included: the icon cache's rebuild and the DNS flush free none.
const QStringList kProbes{QStringLiteral("probe:userTemp"),   QStringLiteral("probe:windowsTemp"),
                          QStringLiteral("probe:prefetch"),   QStringLiteral("probe:recycleBin"),
                          QStringLiteral("probe:browser"),    QStringLiteral("probe:thumb"),
                          QStringLiteral("probe:update"),     QStringLiteral("probe:errorReports"),
                          QStringLiteral("probe:crashDumps"), QStringLiteral("probe:deliveryOptimization"),
                          QStringLiteral("probe:appCaches"),  QStringLiteral("probe:office"),
                          QStringLiteral("probe:store"),      QStringLiteral("probe:eventLogs"),
                          QStringLiteral("probe:windowsOld")};

// What the question says beside the figure whatever was measured: the flush frees no disk space, and
// the two rows the run leaves to their own click.
const QString kDnsLine = QStringLiteral("• Vidage du cache DNS : ne libère pas d'espace disque");
const QString kApart = QStringLiteral("\nNon compris (chacun par sa ligne) : Prefetch, Cache des icônes.");

// The run's own steps, by their labels.
QString runSteps(bool deep) {
    QStringList labels;
    for (const BoostService::CleanStep& step : BoostService::_fullCleanSteps(deep)) labels << step.label;
    return labels.join(QStringLiteral(", "));
}

class CleanerTab : public CleanerTabTest {
protected:
    void SetUp() override {
        cleaner.sizes = {{QStringLiteral("userTemp"), 1000}, {QStringLiteral("windowsTemp"), 2000},
                         {QStringLiteral("prefetch"), 500},  {QStringLiteral("recycleBin"), 4000},
                         {QStringLiteral("browser"), 8000},  {QStringLiteral("thumb"), 100},
                         {QStringLiteral("update"), 30000}};
    }
    QString sizeOf(const QString& item) const {
        return textIn(QStringLiteral("cleanItem_") + item, QStringLiteral("cleanItemSize"));
    }
    void analyse() {
        click(QStringLiteral("cleanerAnalyseButton"));
        VANTREL_EVENTUALLY(find(QStringLiteral("cleanerSummaryCard")) != nullptr);
    }
};

TEST_F(CleanerTab, NothingIsMeasuredUntilTheUserAsks) {
    openCleaner();
    EXPECT_NE(find(QStringLiteral("cleanerInviteCard")), nullptr);
    EXPECT_EQ(findAll(QStringLiteral("cleanerCategory")).size(), 3);
    EXPECT_EQ(find(QStringLiteral("cleanItemSize")), nullptr);
    EXPECT_EQ(find(QStringLiteral("cleanerCategoryBadge")), nullptr);
    EXPECT_TRUE(cleaner.calls.isEmpty());
}

TEST_F(CleanerTab, AnalyseMeasuresEveryRowAtOnceThenShowsTheTotalAndEachSize) {
    Gate update;
    cleaner.holds[QStringLiteral("update")] = &update;
    openCleaner();
    click(QStringLiteral("cleanerAnalyseButton"));
    EXPECT_NE(find(QStringLiteral("cleanerAnalysingCard")), nullptr);
    EXPECT_EQ(find(QStringLiteral("cleanerInviteCard")), nullptr);
    // All started while one still runs.
    EXPECT_EQ(cleaner.calls, kProbes);
    update.open();
    VANTREL_EVENTUALLY(find(QStringLiteral("cleanerSummaryCard")) != nullptr);

    EXPECT_EQ(text(QStringLiteral("cleanerTotal")),
              formatBytes(1000 + 2000 + 500 + 4000 + 8000 + 100 + 30000));
    EXPECT_EQ(sizeOf(QStringLiteral("userTemp")), formatBytes(1000));
    EXPECT_EQ(sizeOf(QStringLiteral("windowsTemp")), formatBytes(2000));
    EXPECT_EQ(sizeOf(QStringLiteral("prefetch")), formatBytes(500));
    EXPECT_EQ(sizeOf(QStringLiteral("errorReports")), formatBytes(0));
    // The deep mode's rows are not shown while it is off.
    EXPECT_EQ(find(QStringLiteral("cleanItem_windowsOld")), nullptr);
    // The icon cache's rebuild frees nothing anyone measured: no figure, never "0 o".
    EXPECT_EQ(find(QStringLiteral("cleanItem_icon"))->findChild<QWidget*>(QStringLiteral("cleanItemSize")),
              nullptr);
    EXPECT_EQ(sizeOf(QStringLiteral("update")), formatBytes(30000));
    QStringList badges;
    for (QWidget* w : findAll(QStringLiteral("cleanerCategoryBadge")))
        badges << qobject_cast<QLabel*>(w)->text();
    EXPECT_EQ(badges, (QStringList{formatBytes(3500), formatBytes(8100), formatBytes(34000)}));
    EXPECT_EQ(find(QStringLiteral("cleanerUnmeasured")), nullptr);
}

TEST_F(CleanerTab, AFailingEstimateKeepsWhatAnsweredAndSaysItIsIncomplete) {
    cleaner.failing = {QStringLiteral("recycleBin"), QStringLiteral("prefetch")};
    openCleaner();
    analyse();
    EXPECT_FALSE(module()->cleanerAnalysing());
    EXPECT_EQ(text(QStringLiteral("cleanerTotal")), formatBytes(1000 + 2000 + 8000 + 100 + 30000));
    // Each row whose size went unread says so itself, not an empty place that reads as nothing there.
    EXPECT_EQ(sizeOf(QStringLiteral("recycleBin")), QStringLiteral("non mesuré"));
    EXPECT_EQ(sizeOf(QStringLiteral("prefetch")), QStringLiteral("non mesuré"));
    EXPECT_TRUE(text(QStringLiteral("cleanerUnmeasured"))
                    .endsWith(QStringLiteral("Prefetch, Corbeille : probe failed")))
        << text(QStringLiteral("cleanerUnmeasured")).toStdString();
    // A category's sum counts only what was measured and says so: "Système" holds the unmeasured bin.
    QStringList badges;
    for (QWidget* w : findAll(QStringLiteral("cleanerCategoryBadge")))
        badges << qobject_cast<QLabel*>(w)->text();
    EXPECT_EQ(badges, (QStringList{formatBytes(3000) + QStringLiteral(" (partiel)"), formatBytes(8100),
                                   formatBytes(30000) + QStringLiteral(" (partiel)")}));
    cleaner.failing << QStringLiteral("userTemp") << QStringLiteral("windowsTemp") << QStringLiteral("update")
                    << QStringLiteral("errorReports") << QStringLiteral("crashDumps");
    await(module()->reanalyse());
    settle();
    badges.clear();
    for (QWidget* w : findAll(QStringLiteral("cleanerCategoryBadge")))
        badges << qobject_cast<QLabel*>(w)->text();
    EXPECT_EQ(badges.first(), QStringLiteral("non mesuré"));
    EXPECT_EQ(badges.last(), QStringLiteral("non mesuré"));
}

TEST_F(CleanerTab, EachUnmeasuredItemSaysWhyOnceForAllItShares) {
    const QString unresolved =
        QStringLiteral("Emplacement introuvable (son dossier n'a pas pu être déterminé)");
    const QString noPowerShell =
        QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)");
    cleaner.failing = {QStringLiteral("userTemp"), QStringLiteral("windowsTemp"),
                       QStringLiteral("recycleBin"), QStringLiteral("update")};
    cleaner.failureWords = {{QStringLiteral("userTemp"), unresolved},
                            {QStringLiteral("windowsTemp"), unresolved},
                            {QStringLiteral("recycleBin"), noPowerShell + QLatin1Char('.')},
                            {QStringLiteral("update"), unresolved}};
    openCleaner();
    analyse();
    const QStringList lines = text(QStringLiteral("cleanerUnmeasured")).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[1],
              QStringLiteral("• Fichiers temporaires utilisateur, Fichiers temporaires Windows, Cache "
                             "Windows Update : ") +
                  unresolved);
    // Its closing full stop goes: the words stand inside a sentence of ours.
    EXPECT_EQ(lines[2], QStringLiteral("• Corbeille : ") + noPowerShell);
    EXPECT_EQ(module()->unmeasuredItems(),
              (QStringList{QStringLiteral("Fichiers temporaires utilisateur"),
                           QStringLiteral("Fichiers temporaires Windows"), QStringLiteral("Corbeille"),
                           QStringLiteral("Cache Windows Update")}));
}

TEST_F(CleanerTab, AGuardedItemMakesEverythingElseInertUntilItEnds) {
    Gate hold;
    cleaner.holds[QStringLiteral("cleanUserTemp")] = &hold;
    cleaner.freed[QStringLiteral("cleanUserTemp")] = 1024;
    openCleaner();
    analyse();
    cleaner.calls.clear();
    click(QStringLiteral("cleanItem_userTemp"));
    ASSERT_TRUE(module()->cleaning());
    EXPECT_TRUE(network()->cleaningSeen()) << "the network tab's repair rows follow the flag";

    // The panel shows the values no full clean has set yet.
    EXPECT_EQ(text(QStringLiteral("fullCleanTitle")), QStringLiteral("Nettoyage en cours • étape 1 / 1"));
    EXPECT_EQ(text(QStringLiteral("fullCleanFreed")), nb("0_o libérés"));
    EXPECT_EQ(text(QStringLiteral("fullCleanRemaining")), QStringLiteral("Estimation en cours…"));
    EXPECT_TRUE(find(QStringLiteral("cleanItem_thumb"))->property("inert").toBool());
    EXPECT_FALSE(find(QStringLiteral("cleanerDeepSwitch"))->isEnabled());

    click(QStringLiteral("cleanItem_thumb"));
    click(QStringLiteral("cleanItem_update"));
    click(QStringLiteral("cleanerFullCleanButton"));
    EXPECT_EQ(fullCleanQuestion(), nullptr);
    EXPECT_EQ(cleaner.calls, QStringList{QStringLiteral("cleanUserTemp")});

    hold.open();
    VANTREL_EVENTUALLY(!module()->cleaning());
    EXPECT_FALSE(network()->cleaningSeen());
    EXPECT_EQ(snack(), nb("Fichiers temporaires utilisateur : 1,0_Ko"));
    EXPECT_EQ(find(QStringLiteral("cleanerProgressPanel")), nullptr);
    // A new estimate follows every action.
    VANTREL_EVENTUALLY(cleaner.calls.size() == 1 + kProbes.size());
}

TEST_F(CleanerTab, UnguardedItemsRunSideBySide) {
    Gate thumbs;
    cleaner.holds[QStringLiteral("clearThumbnailCache")] = &thumbs;
    openCleaner();
    click(QStringLiteral("cleanItem_thumb"));
    EXPECT_FALSE(module()->cleaning());
    click(QStringLiteral("cleanItem_recycleBin"));
    EXPECT_EQ(cleaner.callsOf(QStringLiteral("emptyRecycleBin")), 1);
    EXPECT_EQ(snack(), QStringLiteral("Corbeille vidée ")) << "nothing after the text when 0 o were freed";
    thumbs.open();
    VANTREL_EVENTUALLY(snack() == nb("Cache des miniatures : 0_o"));
}

TEST_F(CleanerTab, ItemMessagesSayWhatWasFreed) {
    cleaner.freed = {{QStringLiteral("cleanWindowsTemp"), 1024},
                     {QStringLiteral("emptyRecycleBin"), 2048},
                     {QStringLiteral("clearUpdateCache"), 3 * 1024 * 1024},
                     {QStringLiteral("errorReports"), 4096}};
    openCleaner();
    click(QStringLiteral("cleanItem_windowsTemp"));
    VANTREL_EVENTUALLY_EQ(snack(), nb("Fichiers temporaires Windows : 1,0_Ko"));
    click(QStringLiteral("cleanItem_recycleBin"));
    VANTREL_EVENTUALLY_EQ(snack(), nb("Corbeille vidée (2,0_Ko)"));
    click(QStringLiteral("cleanItem_update"));
    VANTREL_EVENTUALLY_EQ(snack(), nb("Cache Windows Update : 3,0_Mo"));
    click(QStringLiteral("cleanItem_errorReports"));
    VANTREL_EVENTUALLY_EQ(snack(), nb("Rapports d'erreurs Windows (WER) : 4,0_Ko"));
    // Work whose bytes are no figure says what it did.
    click(QStringLiteral("cleanItem_icon"));
    VANTREL_EVENTUALLY_EQ(snack(), QStringLiteral("Reconstruction du cache des icônes demandée à Windows"));
    click(QStringLiteral("cleanItem_dns"));
    VANTREL_EVENTUALLY_EQ(snack(), QStringLiteral("Cache DNS vidé"));
}

TEST_F(CleanerTab, AFailingItemSaysSoAndClearsTheFlag) {
    cleaner.failing = {QStringLiteral("clearUpdateCache"), QStringLiteral("cleanPrefetch")};
    openCleaner();
    click(QStringLiteral("cleanItem_update"));
    VANTREL_EVENTUALLY_EQ(snack(),
                          QStringLiteral("Échec du nettoyage : Cache Windows Update — cleaner failed"));
    EXPECT_FALSE(module()->cleaning());
    EXPECT_FALSE(network()->cleaningSeen());
    click(QStringLiteral("cleanItem_prefetch"));
    VANTREL_EVENTUALLY_EQ(snack(), QStringLiteral("Échec du nettoyage : Prefetch — cleaner failed"));
    EXPECT_FALSE(module()->cleaning());
}

// Part of the cache Windows kept: what was freed is said, and so is what stayed, never a plain ✓.
TEST_F(CleanerTab, AnItemThatLeftPartOfItsPlaceSaysWhatStayed) {
    cleaner.freed = {{QStringLiteral("clearUpdateCache"), 3 * 1024 * 1024}};
    cleaner.keptParts = {{QStringLiteral("clearUpdateCache"),
                          {QStringLiteral("Cache Windows Update (2 élément(s) conservé(s) par Windows)")}}};
    openCleaner();
    click(QStringLiteral("cleanItem_update"));
    VANTREL_EVENTUALLY_EQ(snack(), nb("Cache Windows Update : 3,0_Mo — en échec : Cache Windows Update (2 "
                                      "élément(s) conservé(s) par Windows)"));
    EXPECT_FALSE(module()->cleaning());
}

// Nothing measured as gone beside what stayed: the item failed, with no "0 o" shown as a figure.
TEST_F(CleanerTab, AnItemThatFreedNothingAndLeftPartSaysSoWithoutAFigure) {
    cleaner.keptParts = {{QStringLiteral("cleanUserTemp"),
                          {QStringLiteral("C:\\Users\\ana\\AppData\\Local\\Temp non lu : Accès refusé")}}};
    openCleaner();
    click(QStringLiteral("cleanItem_userTemp"));
    VANTREL_EVENTUALLY_EQ(snack(),
                          QStringLiteral("Échec du nettoyage : Fichiers temporaires utilisateur — "
                                         "C:\\Users\\ana\\AppData\\Local\\Temp non lu : Accès refusé"));
}

// One item cleaned after a full clean: the tab says that item's outcome, in its own line, in place of the
// full clean's banner, and after the snack has gone.
struct ItemOutcomeCase {
    const char* name;
    const char* item;
    QMap<QString, qint64> freed;
    QMap<QString, QStringList> kept;
    QStringList failing;
    const char* said;
    const char* tone;
};

void PrintTo(const ItemOutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class ItemOutcome : public CleanerTab, public ::testing::WithParamInterface<ItemOutcomeCase> {};

TEST_P(ItemOutcome, TakesThePlaceOfTheFullCleansBanner) {
    const ItemOutcomeCase& c = GetParam();
    cleaner.steps = {{QStringLiteral("Fichiers temporaires utilisateur"), 4096}};
    cleaner.freed = c.freed;
    cleaner.keptParts = c.kept;
    cleaner.failing = QSet<QString>(c.failing.cbegin(), c.failing.cend());
    openCleaner();
    analyse();
    fullClean();
    VANTREL_EVENTUALLY(find(QStringLiteral("cleanerResultBanner")) != nullptr);
    click(QStringLiteral("cleanItem_") + QString::fromUtf8(c.item));
    VANTREL_EVENTUALLY(find(QStringLiteral("cleanerItemBanner")) != nullptr);
    settle();
    EXPECT_EQ(find(QStringLiteral("cleanerResultBanner")), nullptr);
    EXPECT_EQ(textIn(QStringLiteral("cleanerItemBanner"), QStringLiteral("infoBannerText")), nb(c.said));
    EXPECT_EQ(find(QStringLiteral("cleanerItemBanner"))->property("tone").toString(),
              QString::fromUtf8(c.tone));
    // A full clean afterwards tells its own result again.
    fullClean();
    VANTREL_EVENTUALLY(find(QStringLiteral("cleanerResultBanner")) != nullptr);
    settle();
    EXPECT_EQ(find(QStringLiteral("cleanerItemBanner")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ItemOutcome,
    ::testing::Values(ItemOutcomeCase{"Freed",
                                      "windowsTemp",
                                      {{QStringLiteral("cleanWindowsTemp"), 2048}},
                                      {},
                                      {},
                                      "Fichiers temporaires Windows : 2,0_Ko libérés.",
                                      "#22c55e"},
                      ItemOutcomeCase{
                          "WindowsKeptPart",
                          "update",
                          {{QStringLiteral("clearUpdateCache"), 3 * 1024 * 1024}},
                          {{QStringLiteral("clearUpdateCache"),
                            {QStringLiteral("Cache Windows Update (2 élément(s) conservé(s) par Windows)")}}},
                          {},
                          "Cache Windows Update : 3,0_Mo libérés — en échec : Cache Windows Update (2 "
                          "élément(s) conservé(s) par Windows)",
                          "#f59e0b"},
                      ItemOutcomeCase{"Failed",
                                      "update",
                                      {},
                                      {},
                                      {QStringLiteral("clearUpdateCache")},
                                      "Échec du nettoyage : Cache Windows Update — cleaner failed",
                                      "#ef4444"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanerTab, AFullCleanShowsItsLiveProgressAndEndsWithItsResult) {
    cleaner.steps = {{QStringLiteral("Fichiers temporaires utilisateur"), 1000},
                     {QStringLiteral("Corbeille"), -1},
                     {QStringLiteral("Vidage du cache DNS"), 24}};
    cleaner.holdBefore = 2;
    cleaner.fullCleanTime = std::chrono::milliseconds(2900);
    openCleaner();
    analyse();
    fullClean();
    ASSERT_TRUE(module()->cleaning());
    EXPECT_EQ(cleaner.callsOf(QStringLiteral("fullClean")), 1);
    EXPECT_EQ(find(QStringLiteral("cleanerResultBanner")), nullptr);

    EXPECT_EQ(text(QStringLiteral("fullCleanTitle")), QStringLiteral("Nettoyage en cours • étape 2 / 3"));
    EXPECT_EQ(text(QStringLiteral("fullCleanLabel")), QStringLiteral("Corbeille"));
    EXPECT_EQ(text(QStringLiteral("fullCleanFreed")), formatBytes(1000) + QStringLiteral(" libérés"));
    EXPECT_DOUBLE_EQ(qobject_cast<boostview::ThinBar*>(find(QStringLiteral("fullCleanBar")))->value().value(),
                     1.0 / 3);
    QStringList log;
    for (QWidget* row : findAll(QStringLiteral("fullCleanLogRow"))) log << row->property("status").toString();
    EXPECT_EQ(log, (QStringList{QStringLiteral("error"), QStringLiteral("done")})) << "newest first";
    EXPECT_FALSE(find(QStringLiteral("cleanerDeepSwitch"))->isEnabled());

    // The run belongs to the module: another tab and back, and it is still there, further along.
    await(screen->_selectTab(kOverviewTab));
    settle();
    EXPECT_EQ(tab(), nullptr);
    cleaner.fullCleanGate.open();
    await(screen->_selectTab(kCleanerTab));
    settle();
    VANTREL_EVENTUALLY(!module()->cleaning());
    EXPECT_EQ(find(QStringLiteral("cleanerProgressPanel")), nullptr);
    // The step that failed is named, in amber, and the step list stays.
    EXPECT_EQ(textIn(QStringLiteral("cleanerResultBanner"), QStringLiteral("infoBannerText")),
              QStringLiteral("Nettoyage incomplet : 1 étape(s) sur 3 en échec (Corbeille). ") +
                  formatBytes(1024) + QStringLiteral(" libérés en 2 s"));
    EXPECT_EQ(find(QStringLiteral("cleanerResultBanner"))->property("tone").toString(),
              QStringLiteral("#f59e0b"));
    ASSERT_NE(find(QStringLiteral("cleanerResultSteps")), nullptr);
    QStringList kept;
    for (QWidget* row : findAll(QStringLiteral("fullCleanLogRow")))
        kept << row->property("status").toString();
    EXPECT_EQ(kept, (QStringList{QStringLiteral("done"), QStringLiteral("error"), QStringLiteral("done")}));
    EXPECT_EQ(module()->fullCleanProgress().log.size(), 3);
    EXPECT_EQ(module()->fullCleanProgress().freed, 1024);
    VANTREL_EVENTUALLY(cleaner.calls.count(QStringLiteral("probe:update")) == 2);
}

// A long run in a shown window: the step list stays inside its card, which stays above the categories;
// what does not fit scrolls, newest first, at every step and every window size.
TEST_F(CleanerTab, ALongRunsStepListStaysInsideItsCard) {
    for (int i = 0; i < 30; ++i) {
        cleaner.steps.append(
            {QStringLiteral("Étape %1 : caches applications (Discord, Spotify, Steam, Teams, "
                            "Battle.net, Epic Games Launcher)")
                 .arg(i + 1),
             i % 4 == 1 ? -1 : 1024 * (i + 1)});
    }
    cleaner.holdBefore = 26;
    openCleaner();
    analyse();
    fullClean();
    ASSERT_TRUE(module()->cleaning());
    for (const QSize size : {QSize(1100, 720), QSize(900, 560), QSize(1920, 1080)}) {
        screen->resize(size);
        QTest::qWait(50);
        settle();
        QWidget* card = find(QStringLiteral("cleanerProgressPanel"));
        ASSERT_NE(card, nullptr);
        auto* list = card->findChild<QScrollArea*>(QStringLiteral("fullCleanLog"));
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(card->rect().contains(list->geometry())) << size.width();
        EXPECT_LE(list->geometry().bottom(), card->height() - 14) << "the card's own margin stays below it";
        EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "26 steps scroll";
        // Each row inside the list's width, none cut at its side.
        for (QWidget* row : list->widget()->findChildren<QWidget*>(QStringLiteral("fullCleanLogRow")))
            EXPECT_LE(row->geometry().right(), list->viewport()->width()) << size.width();
        QWidget* below = find(QStringLiteral("cleanerCategories"));
        ASSERT_NE(below, nullptr);
        EXPECT_GT(below->mapTo(tab(), QPoint(0, 0)).y(), card->mapTo(tab(), QPoint(0, card->height())).y());
    }
    screen->resize(1100, 720);
    settle();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    screen->grab().save(folder + QStringLiteral("/cleaner_long_run.png"));
    cleaner.fullCleanGate.open();
    VANTREL_EVENTUALLY(!module()->cleaning());
}

// Windows.old holds folders no one may measure: the banner then gives its figure as a lower bound.
TEST_F(CleanerTab, AFullCleanThatCouldNotMeasureEverythingSaysAtLeast) {
    cleaner.steps = {{QStringLiteral("Dossier Windows.old (mise à jour majeure)"), 221}};
    cleaner.fullCleanPartial = true;
    openCleaner();
    analyse();
    fullClean();
    VANTREL_EVENTUALLY(!module()->cleaning());
    EXPECT_EQ(textIn(QStringLiteral("cleanerResultBanner"), QStringLiteral("infoBannerText")),
              QStringLiteral("Nettoyage terminé ! au moins ") + formatBytes(221) +
                  QStringLiteral(" libérés en moins d'une seconde"));
    EXPECT_EQ(find(QStringLiteral("cleanerResultSteps")), nullptr);
}

// How long the run took, written as a sentence says it.
struct DurationCase {
    const char* name;
    std::chrono::milliseconds elapsed;
    const char* said;
};

void PrintTo(const DurationCase& c, std::ostream* os) {
    *os << c.name;
}

class FullCleanDuration : public CleanerTab, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(FullCleanDuration, IsWrittenInWords) {
    cleaner.steps = {{QStringLiteral("Fichiers temporaires utilisateur"), 2048}};
    cleaner.fullCleanTime = GetParam().elapsed;
    openCleaner();
    analyse();
    fullClean();
    VANTREL_EVENTUALLY(!module()->cleaning());
    EXPECT_EQ(textIn(QStringLiteral("cleanerResultBanner"), QStringLiteral("infoBannerText")),
              QStringLiteral("Nettoyage terminé ! ") + formatBytes(2048) + QStringLiteral(" libérés ") +
                  QString::fromUtf8(GetParam().said));
}

INSTANTIATE_TEST_SUITE_P(
    Durations, FullCleanDuration,
    ::testing::Values(DurationCase{"UnderASecond", std::chrono::milliseconds(400), "en moins d'une seconde"},
                      DurationCase{"Seconds", std::chrono::milliseconds(3000), "en 3 s"},
                      DurationCase{"Minutes", std::chrono::milliseconds(125000), "en 2 min 5 s"},
                      DurationCase{"WholeMinutes", std::chrono::milliseconds(120000), "en 2 min"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing is deleted before the user said yes to what will be deleted and how much.
TEST_F(CleanerTab, TheFullCleanAsksFirstAndANoDeletesNothing) {
    cleaner.steps = {{QStringLiteral("Fichiers temporaires utilisateur"), 10}};
    openCleaner();
    analyse();
    fullClean("confirmCancel");
    EXPECT_EQ(cleaner.callsOf(QStringLiteral("fullClean")), 0);
    EXPECT_FALSE(module()->cleaning());
    click(QStringLiteral("cleanerFullCleanButton"));
    VANTREL_EVENTUALLY(fullCleanQuestion() != nullptr);
    const QString all = fullCleanQuestionText();
    // Exactly the run's steps, by the names the analysis gives them.
    EXPECT_TRUE(all.contains(QStringLiteral("Vantrel va effectuer, sans retour possible : ") +
                             runSteps(false) + QLatin1Char('.')))
        << all.toStdString();
    // The estimate of what the run cleans: the figure of every row it does (not the Prefetch folder's 500
    // bytes), exact since every one of them that frees space was measured.
    EXPECT_TRUE(all.contains(QStringLiteral("Espace estimé : ") +
                             formatBytes(module()->estimateTotal() - 500) +
                             QStringLiteral(".\nNon mesuré :\n") + kDnsLine + kApart))
        << all.toStdString();
    EXPECT_EQ(cleaner.callsOf(QStringLiteral("fullClean")), 0);
}

// What the question says of the space, from "Espace estimé" on: the figure of the rows the run does (a
// floor when one of them that frees space went unmeasured), then each row it could not measure with the
// probe's words, one line per cause as the analysis says them, then the rows left to their own click.
// `%1` stands for the figure.
struct QuestionCase {
    const char* name;
    QMap<QString, QString> failures;  // probe -> its words
    qint64 floor;
    const char* estimate;
};

void PrintTo(const QuestionCase& c, std::ostream* os) {
    *os << c.name;
}

class FullCleanQuestion : public CleanerTab, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(FullCleanQuestion, SaysWhyEachItemWentUnmeasured) {
    const QuestionCase& c = GetParam();
    for (auto it = c.failures.cbegin(); it != c.failures.cend(); ++it) cleaner.failing << it.key();
    cleaner.failureWords = c.failures;
    openCleaner();
    analyse();
    click(QStringLiteral("cleanerFullCleanButton"));
    VANTREL_EVENTUALLY(fullCleanQuestion() != nullptr);
    auto* body = fullCleanQuestion()->findChild<QLabel*>(QStringLiteral("dialogText"));
    ASSERT_NE(body, nullptr);
    const QString all = body->text();
    EXPECT_TRUE(all.startsWith(QStringLiteral("Vantrel va effectuer, sans retour possible : ") +
                               runSteps(false) + QStringLiteral(".\n\n")))
        << all.toStdString();
    QString expected = QString::fromUtf8(c.estimate);
    if (expected.contains(QStringLiteral("%1"))) expected = expected.arg(formatBytes(c.floor));
    expected.replace(QStringLiteral("{dns}"), kDnsLine);
    expected.replace(QStringLiteral("{apart}"), kApart);
    EXPECT_EQ(all.mid(all.indexOf(QStringLiteral("Espace estimé"))), expected);
    fullCleanQuestion()->reject();
    settle();
}

const QString kUnresolved = QStringLiteral("Emplacement introuvable (son dossier n'a pas pu être déterminé)");
const QString kDenied = QStringLiteral("Accès refusé");

// 1000 user temp, 2000 Windows\Temp (500 Prefetch, left out), 8000 browsers, 100 thumbnails, 4000 bin,
// 30000 update cache; the other rows measure 0.
INSTANTIATE_TEST_SUITE_P(
    Failures, FullCleanQuestion,
    ::testing::Values(
        QuestionCase{"AllMeasured", {}, 45100, "Espace estimé : %1.\nNon mesuré :\n{dns}{apart}"},
        // The closing full stop of the words goes: they stand inside a sentence of ours.
        QuestionCase{"OneItem",
                     {{QStringLiteral("recycleBin"), kDenied + QLatin1Char('.')}},
                     41100,
                     "Espace estimé : au moins %1.\nNon mesuré :\n• Corbeille : Accès refusé\n{dns}{apart}"},
        QuestionCase{
            "ACauseSharedByTwoItems",
            {{QStringLiteral("userTemp"), kUnresolved},
             {QStringLiteral("recycleBin"), kDenied},
             {QStringLiteral("update"), kUnresolved}},
            10100,
            "Espace estimé : au moins %1.\nNon mesuré :\n• Fichiers temporaires utilisateur, Cache Windows "
            "Update : Emplacement introuvable (son dossier n'a pas pu être déterminé)\n• Corbeille : "
            "Accès refusé\n{dns}{apart}"},
        // The run empties Windows\Temp only: the Prefetch probe's failure is no reason of its.
        QuestionCase{"WindowsTempAndPrefetch",
                     {{QStringLiteral("windowsTemp"), kDenied}, {QStringLiteral("prefetch"), kUnresolved}},
                     43100,
                     "Espace estimé : au moins %1.\nNon mesuré :\n• Fichiers temporaires Windows : Accès "
                     "refusé\n{dns}{apart}"},
        QuestionCase{"PrefetchOnly",
                     {{QStringLiteral("prefetch"), kDenied}},
                     45100,
                     "Espace estimé : %1.\nNon mesuré :\n{dns}{apart}"},
        // Nothing measured is no figure, not even "au moins 0 o".
        QuestionCase{
            "Nothing",
            {{QStringLiteral("userTemp"), kDenied},
             {QStringLiteral("windowsTemp"), kDenied},
             {QStringLiteral("prefetch"), kDenied},
             {QStringLiteral("recycleBin"), kDenied},
             {QStringLiteral("browser"), kDenied},
             {QStringLiteral("thumb"), kDenied},
             {QStringLiteral("update"), kDenied},
             {QStringLiteral("errorReports"), kDenied},
             {QStringLiteral("crashDumps"), kDenied},
             {QStringLiteral("deliveryOptimization"), kDenied},
             {QStringLiteral("appCaches"), kDenied},
             {QStringLiteral("office"), kDenied},
             {QStringLiteral("store"), kDenied}},
            0,
            "Espace estimé : non mesuré.\n• Fichiers temporaires utilisateur, Fichiers temporaires "
            "Windows, Corbeille, Caches navigateurs, Cache des miniatures, Cache Windows Update, "
            "Rapports d'erreurs Windows (WER), Crash dumps et minidumps, Cache Delivery Optimization, "
            "Caches applications (Discord, Spotify, Steam, Teams), Cache Microsoft Office, Cache "
            "Microsoft Store : Accès refusé\n{dns}{apart}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every step failed (as every Windows step does here): no green banner, the steps stay listed.
TEST_F(CleanerTab, AFullCleanWhoseStepsAllFailedSaysSo) {
    cleaner.steps = {{QStringLiteral("Corbeille"), -1}, {QStringLiteral("Vidage du cache DNS"), -1}};
    openCleaner();
    analyse();
    fullClean();
    VANTREL_EVENTUALLY(!module()->cleaning());
    EXPECT_EQ(textIn(QStringLiteral("cleanerResultBanner"), QStringLiteral("infoBannerText")),
              QStringLiteral("Nettoyage impossible : aucune des 2 étapes n'a abouti."));
    EXPECT_EQ(find(QStringLiteral("cleanerResultBanner"))->property("tone").toString(),
              QStringLiteral("#ef4444"));
    EXPECT_EQ(findAll(QStringLiteral("fullCleanLogRow")).size(), 2);
}

TEST_F(CleanerTab, AFullCleanWithoutAnAnalysisEndsAnalysedAndDeepModeIsPassedOn) {
    cleaner.steps = {{QStringLiteral("Fichiers temporaires utilisateur"), 10}};
    openCleaner();
    analyse();
    ASSERT_NE(find(QStringLiteral("cleanerDeepSwitch")), nullptr);
    EXPECT_TRUE(text(QStringLiteral("cleanerDeepText")).startsWith(QStringLiteral("Mode profond : ")));
    click(QStringLiteral("cleanerDeepSwitch"));
    EXPECT_TRUE(module()->deepCleanMode());
    EXPECT_TRUE(text(QStringLiteral("cleanerDeepText")).startsWith(QStringLiteral("Mode profond activé : ")));
    fullClean();
    VANTREL_EVENTUALLY(!module()->cleaning());
    EXPECT_EQ(cleaner.callsOf(QStringLiteral("fullClean:deep")), 1);
    // Leaving and coming back keeps the switch and the result.
    await(screen->_selectTab(kOverviewTab));
    await(screen->_selectTab(kCleanerTab));
    settle();
    EXPECT_TRUE(qobject_cast<boostview::ToggleSwitch*>(find(QStringLiteral("cleanerDeepSwitch")))->isOn());
    EXPECT_NE(find(QStringLiteral("cleanerResultBanner")), nullptr);
}

TEST_F(CleanerTab, ClosingTheScreenMidActionChangesNothingAfterwards) {
    Gate hold;
    cleaner.holds[QStringLiteral("cleanUserTemp")] = &hold;
    openCleaner();
    click(QStringLiteral("cleanItem_userTemp"));
    ASSERT_TRUE(module()->cleaning());
    screen.reset();
    hold.open();
    settle();
    EXPECT_EQ(cleaner.calls, QStringList{QStringLiteral("cleanUserTemp")})
        << "no estimate once the screen is gone";
}

TEST_F(CleanerTab, ClosingTheScreenMidFullCleanIgnoresTheLaterReports) {
    cleaner.steps = {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
    cleaner.holdBefore = 1;
    openCleaner();
    analyse();
    fullClean();
    ASSERT_TRUE(module()->cleaning());
    cleaner.calls.clear();
    screen.reset();
    cleaner.fullCleanGate.open();  // the run goes on and reports into nothing
    settle();
    EXPECT_TRUE(cleaner.calls.isEmpty());
}

// Files two rows both reach (TEMP pointing at Windows\Temp) are in each row's own figure, since cleaning
// either frees them, but in every sum once: the total, the card, the question.
TEST_F(CleanerTab, FilesSeveralRowsReachCountOnceInEverySum) {
    cleaner.shared = {{{QStringLiteral("userTemp"), QStringLiteral("windowsTemp")}, 1000}};
    openCleaner();
    analyse();
    EXPECT_EQ(sizeOf(QStringLiteral("userTemp")), formatBytes(1000));
    EXPECT_EQ(sizeOf(QStringLiteral("windowsTemp")), formatBytes(2000));
    EXPECT_EQ(text(QStringLiteral("cleanerTotal")), formatBytes(45600 - 1000));
    EXPECT_EQ(labelText(findAll(QStringLiteral("cleanerCategoryBadge")).first()), formatBytes(2500));
    click(QStringLiteral("cleanerFullCleanButton"));
    VANTREL_EVENTUALLY(fullCleanQuestion() != nullptr);
    EXPECT_TRUE(fullCleanQuestionText().contains(QStringLiteral("Espace estimé : ") + formatBytes(44100) +
                                                 QLatin1Char('.')))
        << fullCleanQuestionText().toStdString();
    fullCleanQuestion()->reject();
    settle();
}

// Deep mode adds its rows to the analysis and to the question under the run's names; the event logs,
// whose size Windows does not give, make the figure a floor and say why.
TEST_F(CleanerTab, DeepModeShowsAndAsksItsOwnRows) {
    cleaner.sizes[QStringLiteral("windowsOld")] = 7000;
    openCleaner();
    analyse();
    click(QStringLiteral("cleanerDeepSwitch"));
    EXPECT_EQ(sizeOf(QStringLiteral("windowsOld")), formatBytes(7000));
    EXPECT_EQ(sizeOf(QStringLiteral("eventLogs")), QStringLiteral("non mesuré"));
    EXPECT_EQ(text(QStringLiteral("cleanerTotal")), formatBytes(45600 + 7000));
    EXPECT_TRUE(
        text(QStringLiteral("cleanerUnmeasured"))
            .endsWith(QStringLiteral("• Anciens journaux d'événements : Windows ne donne pas la taille "
                                     "des journaux qu'il efface")))
        << text(QStringLiteral("cleanerUnmeasured")).toStdString();
    click(QStringLiteral("cleanerFullCleanButton"));
    VANTREL_EVENTUALLY(fullCleanQuestion() != nullptr);
    auto* body = fullCleanQuestion()->findChild<QLabel*>(QStringLiteral("dialogText"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->text(),
              QStringLiteral("Vantrel va effectuer, sans retour possible : ") + runSteps(true) +
                  QStringLiteral(".\n\nEspace estimé : au moins ") + formatBytes(45100 + 7000) +
                  QStringLiteral(".\nNon mesuré :\n") + kDnsLine +
                  QStringLiteral("\n• Anciens journaux d'événements : Windows ne donne pas la taille des "
                                 "journaux qu'il efface") +
                  kApart);
    fullCleanQuestion()->reject();
    settle();
}

// What the cleaner shows, asks and does is one list: every row of the table, under one name, is shown
// by the analysis, and when the run does it, the question names it in its list and either in its figure
// or among what it did not measure, and the run has a step of that name. Each row here fails its
// measure, so the question must name it with why.
class EveryRow : public CleanerTab, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryRow, IsShownAskedAndRunUnderOneName) {
    const QString key = QString::fromLatin1(GetParam());
    const BoostService::CleaningRow* row = BoostService::cleaningRow(key);
    ASSERT_NE(row, nullptr);
    const bool deep = row->scope == BoostService::CleaningScope::DeepFullClean;
    cleaner.failing = {key};
    cleaner.failureWords = {{key, QStringLiteral("lecture refusée")}};
    openCleaner();
    analyse();
    if (deep) click(QStringLiteral("cleanerDeepSwitch"));
    EXPECT_EQ(textIn(QStringLiteral("cleanItem_") + key, QStringLiteral("cleanItemLabel")), row->label);

    QStringList steps;
    for (const BoostService::CleanStep& step : BoostService::_fullCleanSteps(deep)) steps << step.label;
    click(QStringLiteral("cleanerFullCleanButton"));
    VANTREL_EVENTUALLY(fullCleanQuestion() != nullptr);
    const QString question = fullCleanQuestion()->findChild<QLabel*>(QStringLiteral("dialogText"))->text();
    const QString list = question.section(QLatin1Char('\n'), 0, 0);
    const QString why = row->unmeasured.isEmpty() ? QStringLiteral("lecture refusée") : row->unmeasured;
    if (row->scope == BoostService::CleaningScope::ItemOnly) {
        EXPECT_FALSE(steps.contains(row->label));
        EXPECT_FALSE(list.contains(row->label)) << question.toStdString();
        EXPECT_TRUE(question.endsWith(kApart.mid(1))) << question.toStdString();
    } else {
        EXPECT_TRUE(steps.contains(row->label));
        EXPECT_TRUE(list.contains(row->label)) << question.toStdString();
        EXPECT_TRUE(question.contains(QStringLiteral("• ") + row->label + QStringLiteral(" : ") + why))
            << question.toStdString();
    }
    fullCleanQuestion()->reject();
    settle();
}

INSTANTIATE_TEST_SUITE_P(Table, EveryRow,
                         ::testing::Values("userTemp", "windowsTemp", "prefetch", "recycleBin", "browser",
                                           "thumb", "icon", "update", "errorReports", "crashDumps",
                                           "deliveryOptimization", "appCaches", "office", "store", "dns",
                                           "eventLogs", "windowsOld"));

// The table has no other row than those above, and the run no step outside it.
TEST(CleaningTable, TheRunsStepsAreItsRowsInOrder) {
    QStringList rows;
    for (const BoostService::CleaningRow& row : BoostService::cleaningRows())
        if (row.inFullClean(true)) rows << row.label;
    EXPECT_EQ(runSteps(true), rows.join(QStringLiteral(", ")));
    EXPECT_EQ(BoostService::cleaningRows().size(), 17);
}

}  // namespace cleaner_tab_test
}  // namespace vantrel::testing
