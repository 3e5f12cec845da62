// Tooltips stay inside the window: placed by Qt at the pointer or below a view, near the window's right or
// bottom edge they ran past it and were cut off where the window ends.
#include "app/widgets/tooltip_bounds.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

struct PlaceCase {
    const char* name;
    QRect tip;
    QRect window;
    QRect screen;
    QPoint expected;
};

class TooltipPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(TooltipPlace, EndsInsideTheWindowThenTheScreen) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(TooltipBounds::_placeInside(c.tip, c.window, c.screen), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TooltipPlace,
    ::testing::Values(
        PlaceCase{"AlreadyInside", {120, 130, 100, 30}, {100, 100, 400, 300}, {0, 0, 1920, 1080}, {120, 130}},
        PlaceCase{
            "PastTheRightEdge", {450, 130, 100, 30}, {100, 100, 400, 300}, {0, 0, 1920, 1080}, {346, 130}},
        PlaceCase{
            "PastTheBottomEdge", {120, 390, 100, 30}, {100, 100, 400, 300}, {0, 0, 1920, 1080}, {120, 336}},
        // Flipped above, it would start above the window: pushed down to its top edge.
        PlaceCase{
            "FlippedPastTheTop", {120, 110, 100, 300}, {100, 100, 400, 300}, {0, 0, 1920, 1080}, {120, 100}},
        PlaceCase{
            "WiderThanTheWindow", {300, 130, 600, 30}, {100, 100, 400, 300}, {0, 0, 1920, 1080}, {100, 130}},
        // A window partly off the screen: the screen's edge wins, so the whole text is seen.
        PlaceCase{"WindowPastTheScreen",
                  {1850, 130, 100, 30},
                  {1700, 100, 400, 300},
                  {0, 0, 1920, 1080},
                  {1820, 130}}),
    [](const auto& info) { return std::string(info.param.name); });

QWidget* shownTooltip() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible()) return top;
    return nullptr;
}

TEST(TooltipBoundsWindow, ATooltipAtTheWindowsCornerIsMovedInside) {
    QWidget window;
    window.setGeometry(QRect(QPoint(60, 60), QSize(420, 300)));
    TooltipBounds keeper(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
    // Where a view near the bottom-right corner shows its tip.
    QToolTip::showText(window.mapToGlobal(QPoint(410, 292)),
                       QStringLiteral("Rafraîchir l'état des services, une description assez longue"),
                       &window);
    QWidget* tip = nullptr;
    for (int i = 0; i < 50 && !(tip = shownTooltip()); ++i) QTest::qWait(10);
    ASSERT_NE(tip, nullptr);
    QTest::qWait(20);
    const QRect shown(tip->pos(), tip->size());
    EXPECT_TRUE(inside.contains(shown))
        << "tip " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height()
        << " window " << inside.x() << "," << inside.y() << " " << inside.width() << "x" << inside.height();
    QToolTip::hideText();
}

}  // namespace
}  // namespace vantrel::testing
