#include "app/screens/boost/boost_nav.h"
#include "tests/app/boost_screen/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/layout_checks.h"

#include <gmock/gmock.h>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QStandardPaths>

namespace vantrel::testing {
namespace {

TEST(TabTable, HasTwentyNineEntriesAndTheDocumentedGroups) {
    EXPECT_EQ(tabTable().size(), 29u);
    EXPECT_EQ(tabTable()[0].label, QStringLiteral("Vue d'ensemble"));
    EXPECT_EQ(tabTable()[17].label, QStringLiteral("Faible Latence"));
    EXPECT_EQ(tabTable()[28].label, QStringLiteral("Optimisation AMD"));
    QList<int> listed = primaryTabs();
    QStringList ids;
    for (const TabGroupDef& g : tabGroups()) {
        listed += g.tabs;
        ids << g.id;
    }
    EXPECT_EQ(ids, (QStringList{"safety", "system", "optim", "network", "benchmark", "speedtest", "depannage",
                                "peripheriques"}));
    // Every tab but the removed one and the low-latency one has exactly one place in the navigation.
    for (int id = 0; id < kTabCount; ++id) EXPECT_EQ(listed.count(id), (id == 2 || id == 17) ? 0 : 1) << id;
}

class NavigationTest : public BoostScreenTest {
protected:
    void SetUp() override {
        open();
        screen->resize(1100, 720);
        screen->show();
        settle();
    }
    QWidget* item(int id) { return screen->findChild<QWidget*>(QStringLiteral("navItem_%1").arg(id)); }
    boostnav::NavGroup* group(const QString& id) {
        return screen->findChild<boostnav::NavGroup*>(QStringLiteral("navGroup_") + id);
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, 10)); }
};

TEST_F(NavigationTest, OnlyListedTabsHaveItems) {
    EXPECT_EQ(item(2), nullptr);
    EXPECT_EQ(item(17), nullptr);
    for (int id : {0, 1, 26, 19, 18, 3, 27, 28, 22, 25}) EXPECT_NE(item(id), nullptr) << id;
    EXPECT_EQ(screen->findChildren<boostnav::NavItem*>().size(), 27);
}

TEST_F(NavigationTest, ClickingAnItemSelectsItsTab) {
    ASSERT_TRUE(group(QStringLiteral("system"))->isOpen() == false);
    click(screen->findChild<QWidget*>(QStringLiteral("navGroupHeader_system")));
    EXPECT_TRUE(screen->isGroupExpanded(QStringLiteral("system")));
    EXPECT_TRUE(item(4)->isVisible());
    clearLog();
    click(item(4));
    settle();
    EXPECT_EQ(screen->currentTab(), 4);
    EXPECT_TRUE(log.contains(QStringLiteral("env:watchdog boost 4")));
    EXPECT_TRUE(item(4)->property("current").toBool());
    EXPECT_FALSE(item(0)->property("current").toBool());
    EXPECT_TRUE(group(QStringLiteral("system"))->isHighlighted());
    EXPECT_FALSE(group(QStringLiteral("primary"))->isHighlighted());
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("tabPlaceholder")), nullptr);
}

TEST_F(NavigationTest, GroupsStayOpenAcrossSelections) {
    click(screen->findChild<QWidget*>(QStringLiteral("navGroupHeader_system")));
    click(item(7));
    settle();
    click(screen->findChild<QWidget*>(QStringLiteral("navGroupHeader_benchmark")));
    click(item(13));
    settle();
    EXPECT_EQ(screen->currentTab(), 13);
    EXPECT_TRUE(screen->isGroupExpanded(QStringLiteral("system")));
    EXPECT_TRUE(group(QStringLiteral("system"))->isOpen());
    // Selecting does not open a group by itself.
    await(screen->_selectTab(20));
    EXPECT_FALSE(screen->isGroupExpanded(QStringLiteral("optim")));
    click(screen->findChild<QWidget*>(QStringLiteral("navGroupHeader_system")));
    EXPECT_FALSE(group(QStringLiteral("system"))->isOpen());
}

TEST_F(NavigationTest, BodyShowsTheOverviewForIdsWithoutAView) {
    await(screen->_selectTab(40));
    settle();
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("overviewTab")), nullptr);
    for (auto* navItem : screen->findChildren<boostnav::NavItem*>()) EXPECT_FALSE(navItem->isCurrent());
}

TEST_F(NavigationTest, HelpButtonShowsTheTutorial) {
    click(screen->findChild<QWidget*>(QStringLiteral("boostHelpButton")));
    EXPECT_TRUE(screen->showBoostTutorial());
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("fakeTutorialOverlay")), nullptr);
    env.finish();
    EXPECT_FALSE(screen->showBoostTutorial());
    EXPECT_TRUE(log.contains(QStringLiteral("env:tutorialSeen")));
}

TEST_F(NavigationTest, LeaveButtonEndsBoostMode) {
    click(screen->findChild<QWidget*>(QStringLiteral("leaveBoostButton")));
    EXPECT_TRUE(log.contains(QStringLiteral("env:boostMode=0")));
}

// While another tab is shown, "Vue d'ensemble" is drawn as a plain item (as "Chat IA", neither current nor
// hovered), however the tab was reached: from the overview through the shell, by a click in an open
// group, after the pointer passed over it, or when the screen opens on the tab.
class OverviewItemAtRest : public NavigationTest {
protected:
    // The item's fill at a spot its icon and label never reach.
    QColor fill(int id) {
        QWidget* w = item(id);
        return w->grab().toImage().pixelColor(w->width() - 12, w->height() / 2);
    }
    void expectOnlyTheCurrentLit(int current) {
        for (auto* navItem : screen->findChildren<boostnav::NavItem*>()) {
            EXPECT_EQ(navItem->isCurrent(), navItem->tabId() == current) << navItem->tabId();
        }
        // Once the items' 150 ms fades have run, however late a loaded machine runs them.
        VANTREL_EVENTUALLY(fill(0) == fill(26))
            << "Vue d'ensemble looks lit while tab " << current << " is shown";
        if (item(current)->isVisible()) {
            VANTREL_EVENTUALLY(fill(current) != fill(26));
        }
    }
};

TEST_F(OverviewItemAtRest, WhateverWayTheTabWasReached) {
    await(screen->_selectTab(kTemperaturesTab));
    expectOnlyTheCurrentLit(kTemperaturesTab);

    click(item(0));
    settle();
    click(screen->findChild<QWidget*>(QStringLiteral("navGroupHeader_system")));
    click(item(kTemperaturesTab));
    settle();
    expectOnlyTheCurrentLit(kTemperaturesTab);

    // The pointer rests on the item, then goes: the light of the hover goes with it.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), item(0)->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(item(0), &enter);
    VANTREL_EVENTUALLY(fill(0) != fill(26));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(item(0), &leave);
    expectOnlyTheCurrentLit(kTemperaturesTab);

    screen.reset();
    open({kTemperaturesTab});
    screen->resize(1100, 720);
    screen->show();
    settle();
    expectOnlyTheCurrentLit(kTemperaturesTab);
}

// Not an assertion on pixels: writes the screen for a person to look at (build folder only).
TEST_F(NavigationTest, RendersForReview) {
    modules = {{QStringLiteral("Kingston"), 3200, 16 * 1073741824LL, QStringLiteral("DDR4"),
                QStringLiteral("DIMM"), QStringLiteral("BANK 0"), QStringLiteral("KF432C16BB/16")},
               {QStringLiteral("Kingston"), 3200, 16 * 1073741824LL, QStringLiteral("DDR4"),
                QStringLiteral("DIMM"), QStringLiteral("BANK 2"), QStringLiteral("KF432C16BB/16")}};
    processTable.count = 231;
    screen.reset();
    open();
    screen->resize(1100, 720);
    screen->show();
    settle();
    click(screen->findChild<QWidget*>(QStringLiteral("navGroupHeader_system")));
    QTest::qWait(400);
    expectLaidOut(screen.get());
    const QString out = QCoreApplication::applicationDirPath() + QStringLiteral("/boost_screen.png");
    ASSERT_TRUE(screen->grab().save(out));
    await(screen->_selectTab(7));
    QTest::qWait(300);
    expectLaidOut(screen.get());
    ASSERT_TRUE(screen->grab().save(QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/boost_screen_tab7.png")));
}

}  // namespace
}  // namespace vantrel::testing
