// A tab's column holds its rows at a readable width on a wide window, centred, and leaves a laptop's
// window as it was.
#include "app/screens/boost/tabs/boost_tab_modules.h"
#include "app/widgets/view_parts.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/temp_home.h"

#include <QLayout>
#include <QVBoxLayout>

namespace vantrel::testing {
namespace {

using boostview::kTabColumnMaxWidth;

TEST(TabColumnCap, RowsStopAtTheCapCentredAndKeepTheirSidesBelowIt) {
    QWidget page;
    QVBoxLayout* column = boostview::tabColumn(&page, {});
    auto* row = new QWidget(&page);
    row->setMinimumHeight(20);
    column->addWidget(row);
    page.show();
    struct Case {
        int pageWidth, rowWidth, rowLeft;
    };
    for (const Case& c :
         {Case{1700, kTabColumnMaxWidth, (1700 - kTabColumnMaxWidth) / 2}, Case{900, 852, 24},
          Case{kTabColumnMaxWidth + 48, kTabColumnMaxWidth, 24}, Case{1920, kTabColumnMaxWidth, 360}}) {
        page.resize(c.pageWidth, 300);
        QCoreApplication::processEvents();
        column->activate();
        EXPECT_EQ(row->width(), c.rowWidth) << c.pageWidth;
        EXPECT_EQ(row->x(), c.rowLeft) << c.pageWidth;
    }
    // Room kept for a scroll bar beside the page: the column is centred in what is left.
    EXPECT_TRUE(boostview::setTabColumnReserve(&page, 10));
    page.resize(1700, 300);
    QCoreApplication::processEvents();
    column->activate();
    EXPECT_EQ(row->width(), kTabColumnMaxWidth);
    EXPECT_EQ(row->x(), (1690 - kTabColumnMaxWidth) / 2);
    EXPECT_FALSE(boostview::setTabColumnReserve(row, 10));
}

class TabColumnsInTheScreen : public BoostScreenTest {
protected:
    void SetUp() override { tabModules = boosttabs::boostTabModules(); }
    // The pages laid out by a tab column in the shown tab, and their rows.
    QList<QWidget*> pages() const {
        QList<QWidget*> out;
        for (QWidget* w : screen->findChildren<QWidget*>()) {
            if (w->isVisible() &&
                w->findChild<QObject*>(QStringLiteral("tabColumnCap"), Qt::FindDirectChildrenOnly))
                out << w;
        }
        return out;
    }
    TempHome home;
};

TEST_F(TabColumnsInTheScreen, NoRowWiderThanTheCapAtFullHdAndNoChangeOnALaptop) {
    open();
    screen->show();
    // Rir Izero's mode choice sizes a block of its own, narrower than the cap.
    const QList<int> tabs = {kCleanerTab,       kPerformanceTab, kStartupTab, kServicesTab,
                             kOptimisationsTab, kBackupsTab,     kAnalyseTab};
    for (const int tab : tabs) {
        await(screen->_selectTab(tab));
        screen->resize(1920, 1080);
        QTest::qWait(300);
        settle();
        const QList<QWidget*> shownPages = pages();
        EXPECT_FALSE(shownPages.isEmpty()) << tab;
        for (QWidget* page : shownPages) {
            for (QWidget* row : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!row->isVisible() || !page->layout() || page->layout()->indexOf(row) < 0) continue;
                EXPECT_LE(row->width(), kTabColumnMaxWidth) << tab << " " << row->objectName().toStdString()
                                                            << " in " << page->objectName().toStdString();
            }
        }
        screen->resize(1280, 800);
        QTest::qWait(100);
        settle();
        for (QWidget* page : pages()) {
            ASSERT_NE(page->layout(), nullptr);
            EXPECT_EQ(page->layout()->contentsMargins().left(), 24)
                << tab << " " << page->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace vantrel::testing
