// The home screen's parts in a shown window: the main states rendered into build/linux/review for a look
// (home_*.png), and a user's round of clicks through the sidebar, the top bar, the selection bar and the
// library panel, each reaching what it asks for.
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/screens/dashboard/library_grid.h"
#include "app/services/vantrel_provider.h"
#include "app/widgets/app_tile.h"
#include "app/widgets/coachmark_overlay.h"
#include "tests/app/home/home_fixture.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantrel::testing {
namespace {

class HomePartsInAShownWindow : public HomeFixture {
protected:
    void click(const char* name) {
        auto* w = find(name);
        ASSERT_NE(w, nullptr) << name;
        ASSERT_TRUE(w->isVisible()) << name;
        QTest::mouseClick(w, Qt::LeftButton);
        settle();
    }
    QPushButton* chip(const QString& category) {
        for (auto* b : screen->findChildren<QPushButton*>(QStringLiteral("categoryChip")))
            if (b->property("category").toString() == category && b->isVisible()) return b;
        return nullptr;
    }
    void library() {
        addEntries({{"a", "Steam", ""},
                    {"b", "Discord", "Jeux"},
                    {"c", "Elden Ring", "Jeux"},
                    {"d", "Blender", "Création"},
                    {"e", "OBS Studio", "Outils"},
                    {"f", "Notepad++", "Outils"},
                    {"g", "Hades", "Jeux"},
                    {"h", "Firefox", ""}});
    }
    void save(const QString& name) { saveForReview(QStringLiteral("home_") + name); }
    // The colour painted inside a widget, away from its text: a part's accent shows there.
    static QColor fillOf(QWidget* w) { return w->grab().toImage().pixelColor(QPoint(7, w->height() / 2)); }
    static bool near(const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    }
};

TEST_F(HomePartsInAShownWindow, RendersTheLibraryAtTwoSizes) {
    library();
    showScreen();
    save(QStringLiteral("library"));
    const int sidebar = find("sidebar")->width();
    const int panel = find("appsPanel")->width();
    screen->resize(1400, 860);
    save(QStringLiteral("library_large"));
    // The panel takes the window's growth; the sidebar keeps its width.
    EXPECT_EQ(find("sidebar")->width(), sidebar);
    EXPECT_EQ(find("appsPanel")->width(), panel + 300);
}

TEST_F(HomePartsInAShownWindow, RendersTheEmptyLibrary) {
    showScreen();
    save(QStringLiteral("empty"));
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_TRUE(find("importButton")->isVisible());
}

// The count badge sits beside the selection bar, never over its buttons.
TEST_F(HomePartsInAShownWindow, RendersSelectionWithTheBadgeClearOfTheBar) {
    library();
    showScreen();
    longPress(QStringLiteral("b"));
    QTest::mouseClick(tile(QStringLiteral("e")), Qt::LeftButton, {}, QPoint(30, 30));
    settle();
    save(QStringLiteral("selection"));
    ASSERT_EQ(screen->selectedIds().size(), 2);
    auto* badge = find<QLabel>("selectionBadge");
    ASSERT_TRUE(badge && badge->isVisible());
    for (const char* button : {"selectAllButton", "cancelSelectionButton", "bulkDeleteButton"}) {
        EXPECT_FALSE(rectIn(badge, screen.get()).intersects(rectIn(find(button), screen.get()))) << button;
        EXPECT_TRUE(screen->rect().contains(rectIn(find(button), screen.get()))) << button;
    }
    EXPECT_TRUE(screen->rect().contains(rectIn(badge, screen.get())));
}

TEST_F(HomePartsInAShownWindow, RendersASearchAndACategoryFilter) {
    library();
    showScreen();
    QTest::keyClicks(find<QLineEdit>("searchInput"), QStringLiteral("e"));
    settle();
    save(QStringLiteral("search"));
    click("searchClear");
    QPushButton* tools = chip(QStringLiteral("Outils"));
    ASSERT_NE(tools, nullptr);
    QTest::mouseClick(tools, Qt::LeftButton);
    settle();
    save(QStringLiteral("filter"));
    ASSERT_EQ(screen->sectionsShown().size(), 3);
    EXPECT_EQ(find<QLabel>("statApplicationsValue")->text(), QStringLiteral("2"));
}

TEST_F(HomePartsInAShownWindow, RendersTheSplashAndTheRecoveryCoverOverIt) {
    introAtStart = true;
    showScreen();
    save(QStringLiteral("splash"));
    screen.reset();
    recovery = RecoveryNotice{RestartCause::DriverInstall,
                              QStringLiteral("Driver GPU installé — interface restaurée automatiquement."),
                              std::nullopt};
    showScreen();
    save(QStringLiteral("recovery_cover"));
    EXPECT_TRUE(screen->startup().showsIntro());
    EXPECT_TRUE(screen->startup().showsDriverRecovery());
}

// The parts take the accent when they are built: one chosen on the settings page shows on the way back.
TEST_F(HomePartsInAShownWindow, AnAccentChosenOnTheSettingsPageColoursThePartsOnTheWayBack) {
    library();
    showScreen();
    const QColor green(0xFF22AA55);
    click("settingsButton");
    ASSERT_TRUE(screen->showsSettings());
    await(provider->setAccentColor(green));
    click("settingsScreenBack");
    ASSERT_FALSE(screen->showsSettings());
    save(QStringLiteral("accent"));
    EXPECT_TRUE(near(fillOf(find("addAppsButton")), green))
        << fillOf(find("addAppsButton")).name().toStdString();
    EXPECT_TRUE(near(fillOf(find("categoryChipAll")), green))
        << fillOf(find("categoryChipAll")).name().toStdString();
}

// A user's round of the screen, one click after another in one window.
TEST_F(HomePartsInAShownWindow, EveryPartAnswersItsClicks) {
    library();
    showScreen();

    // Sidebar: a category chip, then "Toutes".
    QPushButton* games = chip(QStringLiteral("Jeux"));
    ASSERT_NE(games, nullptr);
    QTest::mouseClick(games, Qt::LeftButton);
    settle();
    EXPECT_EQ(provider->categoryFilter(), std::optional<QString>(QStringLiteral("Jeux")));
    ASSERT_TRUE(chip(QStringLiteral("Jeux")));
    EXPECT_TRUE(chip(QStringLiteral("Jeux"))->isChecked());
    click("categoryChipAll");
    EXPECT_EQ(provider->categoryFilter(), std::nullopt);

    // Top bar: typing filters, the clear button empties the field and the filter.
    QTest::keyClicks(find<QLineEdit>("searchInput"), QStringLiteral("ha"));
    settle();
    EXPECT_EQ(provider->searchQuery(), QStringLiteral("ha"));
    EXPECT_EQ(provider->filteredApps().size(), 1);
    click("searchClear");
    EXPECT_TRUE(provider->searchQuery().isEmpty());
    EXPECT_TRUE(find<QLineEdit>("searchInput")->text().isEmpty());

    // Top bar: help opens and closes; settings and back rebuild the library view.
    click("helpButton");
    // Closing deletes the dialog: a guarded pointer tells a closed one from freed memory.
    QPointer<QDialog> help = openDialog("helpDialog");
    ASSERT_NE(help, nullptr);
    QTest::mouseClick(help->findChild<QPushButton*>(QStringLiteral("helpClose")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(help && help->isVisible());
    click("settingsButton");
    EXPECT_TRUE(screen->showsSettings());
    click("settingsScreenBack");
    EXPECT_FALSE(screen->showsSettings());
    // The tutorial points at the parts of the rebuilt view, not at those gone with the settings trip.
    for (const auto& [label, name] :
         {std::pair{"tut-addapp", "addAppsButton"}, std::pair{"tut-boost", "boostButton"},
          std::pair{"tut-search", "searchBar"}, std::pair{"tut-settings", "settingsButton"},
          std::pair{"tut-grid", "appsPanel"}}) {
        QWidget* anchor = screen->anchor(QString::fromLatin1(label));
        ASSERT_NE(anchor, nullptr) << label;
        EXPECT_EQ(anchor, find(name)) << label;
        EXPECT_TRUE(anchor->isVisible()) << label;
    }

    // Sidebar: the add button opens the import collector, cancelled without adding.
    click("addAppsButton");
    QDialog* collector = openDialog("importCollectorDialog");
    ASSERT_NE(collector, nullptr);
    QTest::mouseClick(collector->findChild<QPushButton*>(QStringLiteral("importCancel")), Qt::LeftButton);
    settle();
    EXPECT_EQ(storedIds().size(), 8);

    // Library panel and selection bar: a long press starts the selection, select all, cancel.
    longPress(QStringLiteral("c"));
    ASSERT_TRUE(screen->selectionMode());
    EXPECT_TRUE(find("selectionBar")->isVisible());
    click("selectAllButton");
    EXPECT_EQ(screen->selectedIds().size(), 8);
    EXPECT_EQ(find<QLabel>("statSelectionValue")->text(), QStringLiteral("8"));
    click("cancelSelectionButton");
    EXPECT_FALSE(screen->selectionMode());
    EXPECT_FALSE(find("selectionBar")->isVisible());

    // Sidebar: the boost entry, signed out, asks for the account and stays home.
    click("boostButton");
    EXPECT_EQ(accountDialogs, 1);
    EXPECT_FALSE(provider->isBoostMode());

    // Help again: "Revoir le tutoriel" puts the tutorial over the parts.
    click("helpButton");
    help = openDialog("helpDialog");
    ASSERT_NE(help, nullptr);
    QTest::mouseClick(help->findChild<QPushButton*>(QStringLiteral("helpTutorialTile")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(screen->showsTutorial());
    EXPECT_TRUE(screen->tutorialOverlay()->isVisible());
    save(QStringLiteral("tutorial_from_help"));
}

}  // namespace
}  // namespace vantrel::testing
