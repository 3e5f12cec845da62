#include "app/widgets/coachmark_overlay.h"
#include "tests/support/eventually.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using detail::CoachmarkPlacement;
using detail::placeCoachmark;

struct PlacementCase {
    const char* name;
    QSizeF area;
    QRectF target;
    CoachmarkSide side;
    CoachmarkSide expectedSide;
    QPointF expectedBubble;
    QPointF expectedStart;
    QPointF expectedTip;
};

class CoachmarkPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(CoachmarkPlacementTest, PlacesBubbleAndArrow) {
    const PlacementCase& c = GetParam();
    const CoachmarkPlacement p = placeCoachmark(c.area, c.target, c.side);
    EXPECT_FALSE(p.centred);
    EXPECT_EQ(coachmarkSideText(p.side), coachmarkSideText(c.expectedSide));
    EXPECT_EQ(p.bubbleTopLeft, c.expectedBubble);
    EXPECT_EQ(p.arrowStart, c.expectedStart);
    EXPECT_EQ(p.arrowTip, c.expectedTip);
}

// Target 100 × 50. Rooms are measured from the rectangle's edges.
INSTANTIATE_TEST_SUITE_P(
    Sides, CoachmarkPlacementTest,
    ::testing::Values(
        // 300 above, 100 below, 50 right, 400 left: the left side has the most room.
        PlacementCase{"AutoPicksLeft",
                      {550, 450},
                      {400, 300, 100, 50},
                      CoachmarkSide::Auto,
                      CoachmarkSide::Left,
                      {16, 230},
                      {376, 325},
                      {394, 325}},
        // Equal room above and below: below wins the tie.
        PlacementCase{"AutoTieGoesBelow",
                      {700, 600},
                      {100, 275, 500, 50},
                      CoachmarkSide::Auto,
                      CoachmarkSide::Bottom,
                      {170, 353},
                      {350, 353},
                      {350, 331}},
        // Near the right edge: pushed back to W − 376, over the target, rather than off screen.
        PlacementCase{"RightClampedToScreen",
                      {1000, 700},
                      {880, 300, 100, 50},
                      CoachmarkSide::Right,
                      CoachmarkSide::Right,
                      {624, 245},
                      {624, 325},
                      {986, 325}},
        PlacementCase{"TopAssumesTwoHundredHigh",
                      {1000, 700},
                      {450, 500, 100, 50},
                      CoachmarkSide::Top,
                      CoachmarkSide::Top,
                      {320, 272},
                      {500, 472},
                      {500, 494}},
        PlacementCase{"TopClampedAtTwenty",
                      {1000, 700},
                      {450, 100, 100, 50},
                      CoachmarkSide::Top,
                      CoachmarkSide::Top,
                      {320, 20},
                      {500, 220},
                      {500, 94}},
        PlacementCase{"BottomClampedAboveBubble",
                      {1000, 700},
                      {450, 600, 100, 50},
                      CoachmarkSide::Bottom,
                      CoachmarkSide::Bottom,
                      {320, 460},
                      {500, 460},
                      {500, 656}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoachmarkPlacement, NoTargetIsCentred) {
    const CoachmarkPlacement p = placeCoachmark({1000, 700}, std::nullopt, CoachmarkSide::Right);
    EXPECT_TRUE(p.centred);
}

TEST(CoachmarkArrow, CurvesByThirtyAlongTheNormalAndHeadsToTheTip) {
    EXPECT_EQ(detail::coachmarkArrowControl({0, 0}, {100, 0}), QPointF(50, 30));
    // Start and tip at the same point: no normal, the control point is the point itself.
    EXPECT_EQ(detail::coachmarkArrowControl({10, 10}, {10, 10}), QPointF(10, 10));
    const QPolygonF head = detail::coachmarkArrowHead({0, 0}, {100, 0});
    ASSERT_EQ(head.size(), 3);
    EXPECT_EQ(head[0], QPointF(100, 0));
    // Both barbs are 14 from the tip.
    EXPECT_NEAR(QLineF(head[0], head[1]).length(), 14.0, 1e-9);
    EXPECT_NEAR(QLineF(head[0], head[2]).length(), 14.0, 1e-9);
}

TEST(CoachmarkSideText, NamesTheValue) {
    EXPECT_EQ(coachmarkSideText(CoachmarkSide::Auto), QStringLiteral("CoachmarkSide.auto"));
    EXPECT_EQ(coachmarkSideText(CoachmarkSide::Left), QStringLiteral("CoachmarkSide.left"));
}

// A screen of 1100 × 720 with one button to spotlight.
class CoachmarkOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen.resize(1100, 720);
        target = new QPushButton(QStringLiteral("cible"), &screen);
        target->setGeometry(100, 200, 180, 40);
        QObject::connect(target, &QPushButton::clicked, [this] { ++targetClicks; });
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    }

    QList<CoachmarkStep> steps(int n, QWidget* t = nullptr) {
        QList<CoachmarkStep> out;
        for (int i = 0; i < n; ++i) {
            CoachmarkStep s;
            s.targetKey = t;
            s.title = QStringLiteral("Étape %1").arg(i + 1);
            s.body = QStringLiteral("Texte");
            s.accent = QColor(0xFF60A5FA);
            out << s;
        }
        return out;
    }

    CoachmarkOverlay* mount(QList<CoachmarkStep> s) {
        auto* o = new CoachmarkOverlay(
            std::move(s), [this] { ++finished; }, [this] { ++skipped; }, &screen);
        o->show();
        QCoreApplication::processEvents();
        return o;
    }

    QString counter(CoachmarkOverlay* o) { return o->findChild<QLabel*>("coachmarkCounter")->text(); }
    QPushButton* button(CoachmarkOverlay* o, const char* name) { return o->findChild<QPushButton*>(name); }

    QWidget screen;
    QPushButton* target = nullptr;
    int targetClicks = 0;
    int finished = 0;
    int skipped = 0;
};

TEST_F(CoachmarkOverlayTest, OneStepShowsOnlyTerminerWhichFinishes) {
    CoachmarkOverlay* o = mount(steps(1));
    EXPECT_FALSE(button(o, "coachmarkBack")->isVisible());
    EXPECT_EQ(button(o, "coachmarkNext")->text(), QStringLiteral("Terminer"));
    QTest::mouseClick(button(o, "coachmarkNext"), Qt::LeftButton);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(o->index(), 0);
}

TEST_F(CoachmarkOverlayTest, StepsForwardAndBackWithCounter) {
    CoachmarkOverlay* o = mount(steps(7));
    EXPECT_EQ(counter(o), QStringLiteral("Tutoriel 1 / 7"));
    EXPECT_FALSE(button(o, "coachmarkBack")->isVisible());
    EXPECT_EQ(button(o, "coachmarkNext")->text(), QStringLiteral("Suivant"));
    QTest::mouseClick(button(o, "coachmarkNext"), Qt::LeftButton);
    EXPECT_EQ(counter(o), QStringLiteral("Tutoriel 2 / 7"));
    EXPECT_EQ(o->findChild<QLabel*>("coachmarkTitle")->text(), QStringLiteral("Étape 2"));
    EXPECT_TRUE(button(o, "coachmarkBack")->isVisible());
    QTest::mouseClick(button(o, "coachmarkBack"), Qt::LeftButton);
    EXPECT_EQ(o->index(), 0);
    for (int i = 0; i < 6; ++i) QTest::mouseClick(button(o, "coachmarkNext"), Qt::LeftButton);
    EXPECT_EQ(button(o, "coachmarkNext")->text(), QStringLiteral("Terminer"));
    EXPECT_EQ(finished, 0);
    QTest::mouseClick(button(o, "coachmarkNext"), Qt::LeftButton);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(skipped, 0);
}

TEST_F(CoachmarkOverlayTest, SkipCallsOnSkip) {
    CoachmarkOverlay* o = mount(steps(3));
    QPushButton* skip = button(o, "coachmarkSkip");
    EXPECT_EQ(skip->text(), QStringLiteral("Passer le tutoriel"));
    // 18 from the top and 22 from the right.
    EXPECT_EQ(skip->geometry().top(), 18);
    EXPECT_EQ(o->width() - skip->geometry().right() - 1, 22);
    QTest::mouseClick(skip, Qt::LeftButton);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(finished, 0);
}

// The skip button never covers what the step shows: a target under its usual corner sends it to
// another one.
TEST_F(CoachmarkOverlayTest, SkipLeavesATargetInItsCornerUncovered) {
    target->setGeometry(screen.width() - 200, 10, 180, 40);
    CoachmarkOverlay* o = mount(steps(2, target));
    ASSERT_TRUE(o->targetRect().has_value());
    const QRect skip = button(o, "coachmarkSkip")->geometry();
    EXPECT_FALSE(skip.intersects(o->targetRect()->toAlignedRect()));
    EXPECT_FALSE(skip.intersects(o->bubbleGeometry()));
    EXPECT_TRUE(o->rect().contains(skip));
}

// The keyboard drives the tutorial: Escape skips, Enter / Return / Right go on, Left goes back.
struct KeyCase {
    const char* name;
    QList<Qt::Key> keys;
    int index;
    int skipped;
    int finished;
};

class CoachmarkKeys : public CoachmarkOverlayTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CoachmarkKeys, MoveThroughTheSteps) {
    CoachmarkOverlay* o = mount(steps(3, target));
    QCoreApplication::processEvents();
    // The overlay holds the window's keyboard focus: keys go to it, not to the screen under the veil.
    EXPECT_EQ(screen.focusWidget(), o);
    for (Qt::Key key : GetParam().keys) QTest::keyClick(screen.focusWidget(), key);
    EXPECT_EQ(o->index(), GetParam().index);
    EXPECT_EQ(skipped, GetParam().skipped);
    EXPECT_EQ(finished, GetParam().finished);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CoachmarkKeys,
    ::testing::Values(KeyCase{"EscapeSkips", {Qt::Key_Escape}, 0, 1, 0},
                      KeyCase{"ReturnGoesOn", {Qt::Key_Return}, 1, 0, 0},
                      KeyCase{"EnterGoesOn", {Qt::Key_Enter}, 1, 0, 0},
                      KeyCase{"RightGoesOn", {Qt::Key_Right, Qt::Key_Right}, 2, 0, 0},
                      KeyCase{"LeftGoesBack", {Qt::Key_Right, Qt::Key_Left}, 0, 0, 0},
                      KeyCase{"LeftAtTheStartStays", {Qt::Key_Left}, 0, 0, 0},
                      KeyCase{
                          "RightOnTheLastFinishes", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, 2, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoachmarkOverlayTest, SpotlightsTheTargetAndSwallowsClicksOnIt) {
    CoachmarkOverlay* o = mount(steps(2, target));
    ASSERT_TRUE(o->targetRect().has_value());
    EXPECT_EQ(*o->targetRect(), QRectF(100, 200, 180, 40));
    EXPECT_FALSE(o->placement().centred);
    QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(150, 220));
    EXPECT_EQ(targetClicks, 0);
}

TEST_F(CoachmarkOverlayTest, MissingOrHiddenTargetShowsCentredWithoutHole) {
    auto* hidden = new QPushButton(&screen);
    hidden->hide();
    QList<CoachmarkStep> s = steps(2, hidden);
    s[1].targetKey = nullptr;
    CoachmarkOverlay* o = mount(s);
    EXPECT_FALSE(o->targetRect().has_value());
    EXPECT_TRUE(o->placement().centred);
    const QRect bubble = o->bubbleGeometry();
    EXPECT_NEAR(bubble.center().x(), o->width() / 2, 1);
    QTest::mouseClick(button(o, "coachmarkNext"), Qt::LeftButton);
    EXPECT_FALSE(o->targetRect().has_value());
}

TEST_F(CoachmarkOverlayTest, CenteredStepIgnoresItsTarget) {
    QList<CoachmarkStep> s = steps(1, target);
    s[0].centered = true;
    CoachmarkOverlay* o = mount(s);
    EXPECT_FALSE(o->targetRect().has_value());
    EXPECT_TRUE(o->placement().centred);
}

TEST_F(CoachmarkOverlayTest, NewStepListKeepsTheIndex) {
    CoachmarkOverlay* o = mount(steps(4));
    QTest::mouseClick(button(o, "coachmarkNext"), Qt::LeftButton);
    QTest::mouseClick(button(o, "coachmarkNext"), Qt::LeftButton);
    o->setSteps(steps(4));
    EXPECT_EQ(o->index(), 2);
    EXPECT_EQ(counter(o), QStringLiteral("Tutoriel 3 / 4"));
}

TEST_F(CoachmarkOverlayTest, FillsItsParentAfterResize) {
    CoachmarkOverlay* o = mount(steps(1));
    screen.resize(1300, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(o->geometry(), QRect(0, 0, 1300, 800));
}

TEST_F(CoachmarkOverlayTest, PulseBreathesBetweenSixAndTenTenths) {
    CoachmarkOverlay* o = mount(steps(1, target));
    double lo = 1.0, hi = 0.0;
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(40);
        lo = std::min(lo, o->pulse());
        hi = std::max(hi, o->pulse());
    }
    EXPECT_GE(lo, 0.6 - 1e-9);
    EXPECT_LE(hi, 1.0 + 1e-9);
    EXPECT_GT(hi - lo, 0.05);  // it moves
}

// Over one breath of the pulse (1100 ms up, 1100 ms down) the glow goes through each of its levels
// between the pulse's 0.6 and 1.0 and back, and the overlay wakes exactly once per level: never twice for
// the same pixels. Each wake-up repaints the band around the ring, which costs a Windows window far more
// than a Linux one: a glow that stepped through every level of its opacity kept a tutorial step at 3 to
// 15 % of a core under Wine. Ten steps a breath look as smooth on a glow that faint.
TEST(CoachmarkPulse, WakesOncePerStepAndTenTimesABreath) {
    qint64 at = 0;
    int level = detail::coachmarkPulseLevel(at);
    EXPECT_EQ(level, 0);
    QList<int> seen;
    for (at += detail::coachmarkPulseWait(at); at < 2200; at += detail::coachmarkPulseWait(at)) {
        const int next = detail::coachmarkPulseLevel(at);
        ASSERT_EQ(std::abs(next - level), 1) << "at " << at << " ms: " << level << " then " << next;
        level = next;
        seen << level;
    }
    EXPECT_LE(seen.size(), 10) << "wake-ups in one breath";
    EXPECT_EQ(seen.size(), 2 * detail::kCoachmarkPulseLevels);  // up and back down
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), detail::kCoachmarkPulseLevels);
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 0);
    EXPECT_DOUBLE_EQ(detail::coachmarkPulseOfLevel(0), 0.6);
    EXPECT_DOUBLE_EQ(detail::coachmarkPulseOfLevel(detail::kCoachmarkPulseLevels), 1.0);
}

// Notes the bounding rectangle of every paint a widget receives.
class PaintSpy : public QObject {
public:
    PaintSpy(QWidget* watched, QList<QRect>* painted) : _painted(painted) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            *_painted << static_cast<QPaintEvent*>(event)->region().boundingRect();
        return false;
    }

private:
    QList<QRect>* _painted;
};

// A screen that paints its own background, with a panel under the spotlighted target that reaches past
// the ring on every side; both count their paints.
class CoachmarkBand : public ::testing::Test {
protected:
    class Panel : public QWidget {
    public:
        Panel(QColor colour, QWidget* parent) : QWidget(parent), colour(colour) {}
        QColor colour;
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override {
            ++paints;
            QPainter(this).fillRect(rect(), colour);
        }
    };

    void SetUp() override {
        screen.resize(1100, 720);
        screen.setAutoFillBackground(true);
        panel = new Panel(QColor(200, 40, 40), &screen);
        panel->setGeometry(50, 150, 400, 200);
        target = new Panel(QColor(40, 40, 200), panel);
        target->setGeometry(50, 50, 180, 40);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        CoachmarkStep step;
        step.targetKey = target;
        step.title = QStringLiteral("Étape");
        step.body = QStringLiteral("Texte");
        step.accent = QColor(0xFF60A5FA);
        step.side = CoachmarkSide::Right;
        overlay = new CoachmarkOverlay(
            {step}, [] {}, [] {}, &screen);
        overlay->show();
        VANTREL_EVENTUALLY(overlay->ringRect().has_value());
        QTest::qWait(50);
    }

    // The colour shown 12 px left of the ring, on the panel, where the glow is faint.
    QColor besideTheRing() {
        const QPoint at = overlay->ringRect()->toAlignedRect().topLeft() + QPoint(-12, 20);
        return screen.grab().toImage().pixelColor(at);
    }

    QWidget screen;
    Panel* panel = nullptr;
    Panel* target = nullptr;
    CoachmarkOverlay* overlay = nullptr;
};

// The pulse used to repaint the ring and everything under it (the lit target, the screen's parts
// beneath the veil) at the animation's frame rate, for as long as the tutorial was shown.
TEST_F(CoachmarkBand, ThePulseRepaintsNeitherTheScreenBeneathNorTheTarget) {
    // A window system may still expose the new window once after it is shown (Windows does, late):
    // count only once the screen has been quiet for a while.
    for (int quiet = 0, waits = 0; quiet < 3 && waits < 40; ++waits) {
        const int before = panel->paints + target->paints;
        QTest::qWait(150);
        quiet = panel->paints + target->paints == before ? quiet + 1 : 0;
    }
    panel->paints = target->paints = 0;
    // A few steps of the glow.
    for (int step = 0; step < 3; ++step) {
        const double before = overlay->pulse();
        VANTREL_EVENTUALLY(overlay->pulse() != before);
    }
    EXPECT_EQ(target->paints, 0) << "the lit target does not change with the pulse";
    EXPECT_EQ(panel->paints, 0) << "the screen beneath is not repainted for the glow";
    EXPECT_FALSE(overlay->glowBand().intersects(QRect(target->mapTo(&screen, QPoint()), target->size())));
}

// Around a large target (a whole panel), a step of the pulse repaints the ring's sides one at a time:
// Windows sends each repaint to the screen as its bounding rectangle, and the band's would hold the lit
// target, copied through Wine's graphics at every step.
TEST_F(CoachmarkBand, AroundALargeTargetEachRepaintIsASideOfTheRing) {
    target->setGeometry(20, 20, 360, 160);
    overlay->rebuild();
    VANTREL_EVENTUALLY(overlay->ringRect() && overlay->ringRect()->width() > 360);
    auto* band = overlay->findChild<QWidget*>(QStringLiteral("coachmarkGlowBand"));
    ASSERT_NE(band, nullptr);
    ASSERT_TRUE(band->isVisible());
    const QPoint middle = band->mapFrom(&screen, target->mapTo(&screen, target->rect().center()));
    QList<QRect> painted;
    PaintSpy spy(band, &painted);
    // The new step's first paint is whole; count from the pulse's own steps.
    for (int step = 0; step < 2; ++step) {
        const double before = overlay->pulse();
        VANTREL_EVENTUALLY(overlay->pulse() != before);
    }
    painted.clear();
    for (int step = 0; step < 3; ++step) {
        const double before = overlay->pulse();
        VANTREL_EVENTUALLY(overlay->pulse() != before);
    }
    QCoreApplication::processEvents();
    ASSERT_FALSE(painted.isEmpty());
    for (const QRect& r : painted)
        EXPECT_FALSE(r.contains(middle)) << "a repaint spans the target: " << r.x() << "," << r.y() << " "
                                         << r.width() << "x" << r.height();
}

// The band shows a picture of the screen beneath the veil: a part that changes there shows through it.
TEST_F(CoachmarkBand, ShowsAChangeOfTheScreenBeneath) {
    const QColor before = besideTheRing();
    EXPECT_GT(before.red(), before.green() + 20) << "the red panel, dimmed";
    panel->colour = QColor(40, 200, 40);
    panel->update();
    VANTREL_EVENTUALLY(besideTheRing().green() > besideTheRing().red() + 20);
}

}  // namespace
}  // namespace vantrel
