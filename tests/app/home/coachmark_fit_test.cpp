// The tutorial bubble sizes itself to the step it shows, whichever step came before.
#include "app/widgets/coachmark_overlay.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vantrel {
namespace coachmark_fit {
namespace {

// Makes text of a chosen length whose spaces let it wrap; 0 gives an empty string.
QString words(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << QStringLiteral("fichiers");
    return out.join(QLatin1Char(' '));
}

// Short and long steps in turn, with and without bullets, bullets of one and of several lines.
QList<CoachmarkStep> mixedSteps(QWidget* target) {
    // The order matters to the tests: the five-bullet step is at index 4, which the low-target
    // test reaches with four presses of Next.
    QList<CoachmarkStep> steps;
    auto add = [&](QString title, QString body, QStringList bullets, CoachmarkSide side, bool centered) {
        CoachmarkStep s;
        // Centred steps get the target too, so all steps differ only in text, side and centring.
        s.targetKey = target;
        s.title = std::move(title);
        s.body = std::move(body);
        s.bullets = std::move(bullets);
        s.side = side;
        s.centered = centered;
        s.accent = QColor(0xFF60A5FA);
        steps << s;
    };
    add(QStringLiteral("Bienvenue"), words(4), {QStringLiteral("Une ligne")}, CoachmarkSide::Auto, true);
    add(QStringLiteral("Ajouter vos applications avec un titre qui passe à la ligne"), words(30),
        {words(9), words(3), words(12)}, CoachmarkSide::Right, false);
    add(QStringLiteral("Court"), words(2), {}, CoachmarkSide::Bottom, false);
    add(QStringLiteral("Votre tableau de bord"), words(20), {words(8), words(8), words(8)},
        CoachmarkSide::Left, false);
    add(QStringLiteral("Mode Boost"), words(10), {words(7), words(7), words(7), words(7), words(7)},
        CoachmarkSide::Right, false);
    add(QStringLiteral("Préférences"), words(5), {}, CoachmarkSide::Top, false);
    add(QStringLiteral("Prêt"), words(6), {}, CoachmarkSide::Auto, true);
    return steps;
}

// Puts the overlay over a shown window with one target button. Both are children of `screen`,
// which deletes them.
class CoachmarkFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen.resize(1100, 720);
        target = new QPushButton(QStringLiteral("cible"), &screen);
        target->setGeometry(40, 330, 200, 44);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        overlay = new CoachmarkOverlay(
            mixedSteps(target), [] {}, [] {}, &screen);
        overlay->show();
        QCoreApplication::processEvents();
    }

    // Looked up by object name on each call; gives null if there is no such widget, which
    // expectWholeStep() checks.
    QWidget* bubble() const { return overlay->findChild<QWidget*>(QStringLiteral("coachmarkBubble")); }

    void step(const char* button) {
        auto* b = overlay->findChild<QPushButton*>(QString::fromLatin1(button));
        // A hidden button counts as a failure, as a user could not press it. ASSERT leaves this
        // helper but not the calling test.
        ASSERT_TRUE(b && b->isVisible());
        b->click();
        // What a user sees: everything queued by the step change has run.
        QCoreApplication::processEvents();
        // Handlers run by the first pass may post further events, such as layout requests; the
        // second pass picks those up.
        QCoreApplication::processEvents();
    }

    // Every text at full height inside the bubble, bullets one under the other, the buttons inside, and
    // the bubble on screen.
    void expectWholeStep(const QString& where) {
        SCOPED_TRACE(where.toStdString());
        QWidget* b = bubble();
        ASSERT_TRUE(b);
        EXPECT_TRUE(overlay->rect().contains(b->geometry())) << "bubble leaves the screen";
        const QRect inside = b->rect();
        QList<QRect> bullets;
        for (QLabel* label : b->findChildren<QLabel*>()) {
            // Labels this step does not use are skipped, since a hidden one may keep the geometry
            // of an earlier step.
            if (!label->isVisibleTo(b) || label->text().isEmpty()) continue;
            // A label's own position is relative to its direct parent, so it is mapped to the
            // bubble before being compared with it.
            const QRect r(label->mapTo(b, QPoint(0, 0)), label->size());
            EXPECT_TRUE(inside.contains(r)) << label->objectName().toStdString() << " outside the bubble";
            if (label->wordWrap()) {
                // heightForWidth gives the height the wrapped text needs at the current width;
                // anything less would cut off lines.
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->objectName().toStdString() << " cut: " << label->text().left(30).toStdString();
            }
            if (label->objectName() == QLatin1String("coachmarkBullet")) bullets << r;
        }
        // Each bullet is compared with the one before it, so steps with no bullet or one check
        // nothing here. QRect's bottom() is the last row inside: a bullet at 10 that is 20 high
        // ends at 29, and the next may start at 30.
        for (qsizetype i = 1; i < bullets.size(); ++i)
            EXPECT_LE(bullets[i - 1].bottom(), bullets[i].top()) << "bullets " << i << " overlap";
        for (const char* name : {"coachmarkNext", "coachmarkProgress"}) {
            auto* w = b->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_TRUE(w);
            EXPECT_TRUE(inside.contains(QRect(w->mapTo(b, QPoint(0, 0)), w->size()))) << name;
        }
    }

    QWidget screen;
    QPushButton* target = nullptr;
    CoachmarkOverlay* overlay = nullptr;
};

TEST_F(CoachmarkFitTest, EveryStepIsWholeForwardsAndBackwards) {
    const int n = overlay->stepCount();
    QList<int> forwardHeights;
    for (int i = 0; i < n; ++i) {
        expectWholeStep(QStringLiteral("forward to step %1").arg(i + 1));
        forwardHeights << bubble()->height();
        // No press on the last step, where Next would finish the tutorial instead of moving on.
        if (i < n - 1) step("coachmarkNext");
    }
    // After Back from index i, the step shown is i - 1, and its height was stored at that index.
    // With seven steps, the first round goes from index 6 to 5 and reports "back to step 6".
    for (int i = n - 1; i > 0; --i) {
        step("coachmarkBack");
        expectWholeStep(QStringLiteral("back to step %1").arg(i));
        // The same step reached the other way is drawn alike.
        EXPECT_EQ(bubble()->height(), forwardHeights.at(i - 1)) << "step " << i;
    }
}

// Fitting must not ask for another layout pass each time it runs: the event loop goes quiet.
TEST_F(CoachmarkFitTest, FittingSettles) {
    struct Counter : QObject {
        int requests = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::LayoutRequest) ++requests;
            // Returning false lets the event through, so counting does not disturb the layout
            // being observed.
            return false;
        }
    } counter;
    // Installed after SetUp() has run the first layout, so the count covers the step change alone.
    bubble()->installEventFilter(&counter);
    step("coachmarkNext");
    QTest::qWait(100);
    // A few requests are normal for a change of text; a fit that triggers itself would pile up far
    // more in 100 ms.
    EXPECT_LT(counter.requests, 5);
    bubble()->removeEventFilter(&counter);
}

TEST_F(CoachmarkFitTest, ATallBubbleBesideALowTargetStaysOnScreen) {
    // The target ends at 704 in a window 720 high, so a tall bubble centred beside it would run
    // off the bottom.
    target->setGeometry(40, 660, 200, 44);
    step("coachmarkNext");
    step("coachmarkNext");
    step("coachmarkNext");
    step("coachmarkNext");  // the five-bullet step, to the right of the target
    expectWholeStep(QStringLiteral("low target"));
    EXPECT_LE(bubble()->geometry().bottom(), overlay->height() - 20);
}

struct TallCase {
    const char* name;
    CoachmarkSide side;
};

class CoachmarkTallPlacementTest : public ::testing::TestWithParam<TallCase> {};

// A bubble of 320 keeps 20 from the bottom beside a target, and sits 28 above a target it points down to.
TEST_P(CoachmarkTallPlacementTest, TallBubbleStaysOnScreen) {
    // Centred on the target's middle at 640, a bubble of 320 would span 480 to 800. To end by 700
    // it has to start at 380 or higher.
    const QSizeF area(1100, 720);
    const QRectF target(500, 620, 100, 40);
    const auto p = detail::placeCoachmark(area, target, GetParam().side, 320);
    EXPECT_GE(p.bubbleTopLeft.y(), 20);
    EXPECT_LE(p.bubbleTopLeft.y() + 320, area.height() - 20);
    // Above the target there is room: the bubble ends at 620 - 28 = 592 and starts at 272, so no
    // clamping interferes and the exact gap can be checked. The arrow leaves from that bottom
    // edge.
    if (GetParam().side == CoachmarkSide::Top) {
        EXPECT_EQ(p.bubbleTopLeft.y() + 320, target.top() - 28);
        EXPECT_EQ(p.arrowStart.y(), target.top() - 28);
    }
}

// The lambda turns each case's name into the test's suffix, so names must be unique and limited to
// characters GoogleTest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(Sides, CoachmarkTallPlacementTest,
                         ::testing::Values(TallCase{"Left", CoachmarkSide::Left},
                                           TallCase{"Right", CoachmarkSide::Right},
                                           TallCase{"Top", CoachmarkSide::Top},
                                           TallCase{"Bottom", CoachmarkSide::Bottom}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace coachmark_fit
}  // namespace vantrel
