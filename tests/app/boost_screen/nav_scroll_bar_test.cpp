// The side navigation's scroll bar keeps clear of the items, the current one's accent border included.
#include "app/screens/boost/boost_nav.h"
#include "tests/app/boost_screen/boost_screen_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

namespace vantrel::testing {
namespace {

class NavScrollBarTest : public BoostScreenTest {};

TEST_F(NavScrollBarTest, ScrollBarLeavesTheCurrentItemWhole) {
    open();
    screen->resize(900, 600);
    screen->show();
    settle();
    for (const char* id :
         {"system", "optim", "network", "benchmark", "speedtest", "depannage", "peripheriques"})
        QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("navGroupHeader_") + QLatin1String(id)),
                          Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(400);
    await(screen->_selectTab(1));
    settle();
    auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("boostNavScroll"));
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "every group open must overflow the navigation";
    QWidget* nav = screen->findChild<QWidget*>(QStringLiteral("boostSideNav"));
    const QRect barRect(bar->mapTo(nav, QPoint(0, 0)), bar->size());
    for (auto* item : screen->findChildren<boostnav::NavItem*>()) {
        if (!item->isVisible()) continue;
        const QRect itemRect(item->mapTo(nav, QPoint(0, 0)), item->size());
        EXPECT_LE(itemRect.right(), barRect.left() - 2) << item->objectName().toStdString();
    }
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    nav->grab().save(folder + QStringLiteral("/boost_nav_scrolled.png"));
}

}  // namespace
}  // namespace vantrel::testing
