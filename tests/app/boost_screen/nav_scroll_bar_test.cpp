// The side navigation's scroll bar keeps clear of the items, the current one's accent border included.
#include "app/screens/boost/boost_nav.h"
#include "tests/app/boost_screen/boost_screen_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace vantrel::testing {
namespace {

// Adds nothing to the fixture; it gives the test a suite name of its own.
class NavScrollBarTest : public BoostScreenTest {};

TEST_F(NavScrollBarTest, ScrollBarLeavesTheCurrentItemWhole) {
    open();
    screen->resize(900, 600);
    screen->show();
    settle();
    // Opens the seven groups by clicking their headers, as a user would, to make the list longer
    // than the window. The wait that follows gives them time to unfold.
    for (const char* id :
         {"system", "optim", "network", "benchmark", "speedtest", "depannage", "peripheriques"})
        QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("navGroupHeader_") + QLatin1String(id)),
                          Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(400);
    // Makes tab 1 the current one, so that its item carries the accent border while the positions
    // are measured.
    await(screen->_selectTab(1));
    settle();
    auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("boostNavScroll"));
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    // The rest of the test compares positions with the bar, which would mean nothing if the bar
    // were hidden.
    ASSERT_TRUE(bar->isVisible()) << "every group open must overflow the navigation";
    QWidget* nav = screen->findChild<QWidget*>(QStringLiteral("boostSideNav"));
    // The bar and the items have different parents, so both are mapped to the navigation before
    // they are compared.
    const QRect barRect(bar->mapTo(nav, QPoint(0, 0)), bar->size());
    for (auto* item : screen->findChildren<boostnav::NavItem*>()) {
        if (!item->isVisible()) continue;
        const QRect itemRect(item->mapTo(nav, QPoint(0, 0)), item->size());
        // right() is the last pixel inside the rectangle. With the bar starting at x = 200, an
        // item may reach 198 at most, which leaves column 199 free.
        EXPECT_LE(itemRect.right(), barRect.left() - 2) << item->objectName().toStdString();
    }
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    nav->grab().save(folder + QStringLiteral("/boost_nav_scrolled.png"));
}

// Every group title and tab label shows whole, the scroll bar shown or not: none ends in "…".
class NavLabelsWhole : public BoostScreenTest, public ::testing::WithParamInterface<bool> {};

// Runs once with the groups as they open by default and once with the seven below clicked open,
// because a visible scroll bar takes width away from the labels.
TEST_P(NavLabelsWhole, EveryTitleAndLabelFits) {
    const bool allOpen = GetParam();
    open();
    screen->resize(1100, 640);
    screen->show();
    settle();
    if (allOpen) {
        for (const char* id :
             {"system", "optim", "network", "benchmark", "speedtest", "depannage", "peripheriques"})
            QTest::mouseClick(
                screen->findChild<QWidget*>(QStringLiteral("navGroupHeader_") + QLatin1String(id)),
                Qt::LeftButton, {}, QPoint(10, 10));
        QTest::qWait(400);
    }
    settle();
    auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("boostNavScroll"));
    ASSERT_NE(scroll, nullptr);
    // Confirms that the parameter really produced the state it stands for; otherwise both runs
    // could measure the same layout.
    EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), allOpen);
    int titles = 0;
    for (QLabel* title : screen->findChildren<QLabel*>(QStringLiteral("navGroupTitle"))) {
        if (!title->isVisible()) continue;
        ++titles;
        // contentsRect() leaves out the label's margins, so the text is compared with the room it
        // really has.
        EXPECT_GE(title->contentsRect().width(), title->fontMetrics().horizontalAdvance(title->text()))
            << title->text().toStdString();
    }
    // Keeps the loop above from passing merely because it found no visible title.
    EXPECT_GE(titles, 8);
    for (auto* item : screen->findChildren<boostnav::NavItem*>()) {
        if (!item->isVisible()) continue;
        // An item is asked for the width it needs to show its label uncut.
        EXPECT_GE(item->width(), item->wholeWidth()) << item->objectName().toStdString();
    }
    if (!allOpen) {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        screen->findChild<QWidget*>(QStringLiteral("boostSideNav"))
            ->grab()
            .save(folder + QStringLiteral("/boost_nav_titles.png"));
    }
}

// The parameter is whether the scroll bar is expected, and the test names say the same.
INSTANTIATE_TEST_SUITE_P(ScrollBar, NavLabelsWhole, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Shown" : "Hidden"; });

}  // namespace
}  // namespace vantrel::testing
