#include "tests/support/real_pointer_filter.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

// Counts the crossings and pointer moves a widget hears.
class PointerCounter : public QWidget {
public:
    using QWidget::QWidget;
    int enters = 0, leaves = 0, moves = 0;

protected:
    void enterEvent(QEnterEvent*) override { ++enters; }
    void leaveEvent(QEvent*) override { ++leaves; }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
};

// Moved by QCursor::setPos, the offscreen platform's pointer crosses into the window under it and moves
// there, as a real display's does: a platform that shares no pointer, so the filter's work shows here.
class RealPointerFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            GTEST_SKIP() << "the real pointer is shared on this display";
        host.resize(300, 100);
        left = new PointerCounter(&host);
        left->setGeometry(0, 0, 150, 100);
        left->setMouseTracking(true);
        right = new PointerCounter(&host);
        right->setGeometry(150, 0, 150, 100);
        right->setMouseTracking(true);
        host.move(100, 100);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void pointTo(QWidget* widget) {
        QCursor::setPos(widget->mapToGlobal(QPoint(75, 50)));
        QCoreApplication::processEvents();
    }

    QWidget host;
    PointerCounter* left = nullptr;
    PointerCounter* right = nullptr;
};

TEST_F(RealPointerFilterTest, TheRealPointerReachesNoWidgetWhileEventsSentToThemStillDo) {
    {
        RealPointerFilter filter;
        QCoreApplication::instance()->installEventFilter(&filter);
        pointTo(left);
        pointTo(right);
        EXPECT_EQ(left->enters + left->leaves + left->moves, 0);
        EXPECT_EQ(right->enters + right->leaves + right->moves, 0);
        EXPECT_FALSE(right->underMouse());
        // What a test sends to a widget passes.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), right->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(right, &enter);
        QTest::mouseClick(right, Qt::LeftButton);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(right, &leave);
        EXPECT_EQ(right->enters, 1);
        EXPECT_EQ(right->leaves, 1);
    }
    // Without the filter the same pointer is heard: the platform does report it.
    QCursor::setPos(host.mapToGlobal(QPoint(-50, -50)));
    pointTo(left);
    EXPECT_GE(left->enters, 1);
    EXPECT_GE(left->moves, 1);
}

}  // namespace
}  // namespace vantrel::testing
