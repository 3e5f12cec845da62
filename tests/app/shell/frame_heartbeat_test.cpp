#include "app/shell/frame_heartbeat.h"

#include "tests/support/eventually.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// Counts the paint events it receives.
class PaintCount : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// An idle window still beats at every forced frame, and the forced frame repaints next to nothing: the
// screen's widgets (all but the window's first pixel here) are left alone.
TEST(FrameHeartbeat, TheForcedFrameBeatsWithoutRepaintingTheScreen) {
    QWidget window;
    window.resize(400, 300);
    auto* screen = new PaintCount(&window);
    screen->setGeometry(1, 1, 399, 299);
    int beats = 0;
    FrameHeartbeat heartbeat(
        &window, [&beats] { ++beats; }, FrameHeartbeat::Timing{50ms, 3'000ms});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);  // the window's first paints
    heartbeat.start();
    const int paintsBefore = screen->paints;
    VANTREL_EVENTUALLY(beats >= 4);
    EXPECT_EQ(screen->paints, paintsBefore);
}

}  // namespace
}  // namespace vantrel
