// What a new user meets in the first minutes on the home screen: the tutorial, selection mode and the
// tiles' looks. Each case also renders what it checks into build/linux/review for a look.
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/screens/dashboard/library_grid.h"
#include "app/widgets/app_tile.h"
#include "app/widgets/coachmark_overlay.h"
#include "tests/app/home/home_fixture.h"
#include "tests/app/home/tile_pointer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace vantrel {
namespace first_minutes {
namespace {

using testing::HomeFixture;

class FirstMinutesTest : public HomeFixture {};

// The home tutorial's seven steps, each drawn whole and on screen going forwards and coming back.
TEST_F(FirstMinutesTest, TutorialStepsAreWholeForwardsAndBack) {
    addEntries({{"a", "Steam", ""}, {"b", "Discord", "Jeux"}});
    showScreen();
    screen->showTutorial();
    settle();
    CoachmarkOverlay* overlay = screen->tutorialOverlay();
    ASSERT_NE(overlay, nullptr);
    auto* bubble = overlay->findChild<QWidget*>(QStringLiteral("coachmarkBubble"));
    ASSERT_NE(bubble, nullptr);
    auto check = [&](const QString& where) {
        SCOPED_TRACE(where.toStdString());
        EXPECT_TRUE(overlay->rect().contains(bubble->geometry()));
        for (QLabel* label : bubble->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(bubble) || !label->wordWrap()) continue;
            EXPECT_TRUE(bubble->rect().contains(rectIn(label, bubble))) << label->text().toStdString();
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
        saveForReview(where);
    };
    const int n = overlay->stepCount();
    ASSERT_EQ(n, 7);
    for (int i = 0; i < n; ++i) {
        check(QStringLiteral("tutorial_%1_forward").arg(i + 1));
        if (i < n - 1)
            QTest::mouseClick(bubble->findChild<QPushButton*>(QStringLiteral("coachmarkNext")),
                              Qt::LeftButton);
    }
    for (int i = n - 1; i > 0; --i) {
        QTest::mouseClick(bubble->findChild<QPushButton*>(QStringLiteral("coachmarkBack")), Qt::LeftButton);
        check(QStringLiteral("tutorial_%1_back").arg(i));
    }
}

// The count badge sits in the panel's top-right corner and leaves every button of the bar free: a click
// on the top edge of "Annuler" still ends selection mode.
TEST_F(FirstMinutesTest, SelectionBadgeLeavesTheBarsButtonsFree) {
    addEntries({{"a", "Steam", ""}, {"b", "Discord", ""}});
    showScreen();
    longPress(QStringLiteral("a"));
    ASSERT_TRUE(screen->selectionMode());
    auto* panel = find("appsPanel");
    auto* badge = find<QLabel>("selectionBadge");
    ASSERT_TRUE(panel && badge && badge->isVisible());
    EXPECT_EQ(badge->text(), QStringLiteral("1 sélectionnée(s)"));
    const QRect badgeRect = rectIn(badge, panel);
    EXPECT_LE(panel->width() - badgeRect.right(), 16);
    EXPECT_LE(badgeRect.top(), 16);
    for (QPushButton* b : find("selectionBar")->findChildren<QPushButton*>())
        EXPECT_FALSE(badgeRect.intersects(rectIn(b, panel))) << b->text().toStdString();
    saveForReview(QStringLiteral("selection_mode"));
    QTest::mouseClick(find<QPushButton>("cancelSelectionButton"), Qt::LeftButton, {},
                      QPoint(find<QPushButton>("cancelSelectionButton")->width() / 2, 2));
    settle();
    EXPECT_FALSE(screen->selectionMode());
}

// Cards are exactly the tile width apart by the spacing (9 at scale 0.75), whatever room the tile
// widgets keep around them.
TEST_F(FirstMinutesTest, CardsAreTileWideWithTheSpacingBetween) {
    addEntries({{"a", "Steam", ""}, {"b", "Discord", ""}, {"c", "Battle.net Launcher Édition", ""}});
    showScreen();
    testing::await(provider->setIconScale(0.75));
    settle();
    AppTile* a = tile(QStringLiteral("a"));
    AppTile* b = tile(QStringLiteral("b"));
    ASSERT_TRUE(a && b);
    const int margin = AppTile::kCardMargin;
    const QRect cardA = a->geometry().adjusted(margin, margin, -margin, -margin);
    const QRect cardB = b->geometry().adjusted(margin, margin, -margin, -margin);
    const auto m = DashboardScreen::gridMetrics(0.75, grid()->width() - 2 * 12 * 0.75);
    EXPECT_EQ(cardA.width(), int(m.tileWidth));
    EXPECT_NEAR(cardB.left() - cardA.right() - 1, m.spacing, 1.0);
    // Hovered, the name keeps clear of the menu button (rendered for a look, four times the size).
    AppTile* c = tile(QStringLiteral("c"));
    QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), QPointF(c->mapToGlobal(QPoint(30, 30))));
    QCoreApplication::sendEvent(c, &enter);
    QTest::qWait(200);
    saveForReview(QStringLiteral("tiles_scale_075"));
    const QImage strip =
        screen->grab(QRect(grid()->mapTo(screen.get(), QPoint(0, 0)), QSize(420, 130))).toImage();
    strip.scaled(strip.size() * 3).save(reviewFolder() + QStringLiteral("/tiles_scale_075_hovered.png"));
}

// A right-click while the tile's tool-tip shows: the menu opens and the tool-tip goes, and does not come
// back while the menu is open.
TEST_F(FirstMinutesTest, ContextMenuHidesTheToolTip) {
    addEntries({{"a", "Steam", ""}});
    showScreen();
    AppTile* t = tile(QStringLiteral("a"));
    ASSERT_TRUE(t);
    QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), QPointF(t->mapToGlobal(QPoint(30, 30))));
    QCoreApplication::sendEvent(t, &enter);
    QToolTip::showText(t->mapToGlobal(QPoint(30, 30)), t->toolTip(), t);
    ASSERT_TRUE(QToolTip::isVisible());
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(30, 30), t->mapToGlobal(QPoint(30, 30)));
    QCoreApplication::sendEvent(t, &menuEvent);
    settle();
    auto* menu = t->findChild<QMenu*>(QStringLiteral("tileMenu"));
    ASSERT_TRUE(menu && menu->isVisible());
    QTest::qWait(AppTile::kToolTipRestMs + 150);
    EXPECT_FALSE(QToolTip::isVisible());
    menu->close();
}

// A ticked selection box shows a tick: white strokes on the accent fill.
TEST_F(FirstMinutesTest, TickedSelectionBoxShowsATick) {
    addEntries({{"a", "Steam", ""}, {"b", "Discord", ""}});
    showScreen();
    longPress(QStringLiteral("a"));
    auto* box = tile(QStringLiteral("a"))->findChild<QCheckBox*>(QStringLiteral("tileCheckBox"));
    ASSERT_TRUE(box && box->isVisible() && box->isChecked());
    const QImage image = box->grab().toImage();
    int white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 230 && c.green() > 230 && c.blue() > 230) ++white;
        }
    EXPECT_GT(white, 6) << "no tick drawn";
    image.scaled(image.size() * 6).save(reviewFolder() + QStringLiteral("/tile_checkbox.png"));
}

// The tile moved by a drop ends up away from the pointer: it shows neither its grip nor its hover look.
TEST_F(FirstMinutesTest, MovedTileLosesItsGripWhenItLeavesThePointer) {
    addEntries({{"a", "Steam", ""}, {"b", "Discord", ""}, {"c", "OBS", ""}});
    showScreen();
    testing::TilePointer pointer;
    AppTile* t = tile(QStringLiteral("c"));
    ASSERT_TRUE(t);
    pointer.moveTo(t->mapToGlobal(QPoint(30, 30)));
    QEnterEvent enter(QPointF(30, 30), QPointF(30, 30), QPointF(t->mapToGlobal(QPoint(30, 30))));
    QCoreApplication::sendEvent(t, &enter);
    ASSERT_TRUE(t->isHovered());
    auto* grip = t->findChild<QWidget*>(QStringLiteral("tileDragGrip"));
    ASSERT_TRUE(grip && grip->isVisible());
    // Dropped before "a": the grid moves it to the first place, the pointer stays where the drop was.
    pointer.moveTo(tile(QStringLiteral("b"))->mapToGlobal(QPoint(30, 30)));
    testing::await(provider->moveApp(QStringLiteral("c"), QStringLiteral("a"), std::nullopt));
    settle();
    ASSERT_EQ(tile(QStringLiteral("c")), t);
    EXPECT_FALSE(t->isHovered());
    EXPECT_FALSE(grip->isVisible());
}

}  // namespace
}  // namespace first_minutes
}  // namespace vantrel
