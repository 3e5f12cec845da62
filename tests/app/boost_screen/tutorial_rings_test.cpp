// The boost tutorial in a shown window at the usual sizes: every step that names a part of the screen
// highlights it whole, inside the window, with the skip button clear of it and of the bubble.
#include "app/widgets/coachmark_overlay.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/layout_checks.h"
#include "tests/support/tutorial_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QSize>

#include <gtest/gtest.h>

namespace vantrel {
namespace boost_tutorial_rings {
namespace {

// The steps as the application's surroundings hand them to the overlay.
QList<CoachmarkStep> shownSteps(const QList<BoostTutorialStep>& steps) {
    QList<CoachmarkStep> out;
    for (const BoostTutorialStep& step : steps) {
        CoachmarkStep s;
        s.targetKey = step.target;
        s.title = step.title;
        s.body = step.body;
        s.side = step.side == QLatin1String("bottom")  ? CoachmarkSide::Bottom
                 : step.side == QLatin1String("right") ? CoachmarkSide::Right
                 : step.side == QLatin1String("left")  ? CoachmarkSide::Left
                 : step.side == QLatin1String("top")   ? CoachmarkSide::Top
                                                       : CoachmarkSide::Auto;
        s.accent = QColor(0x6B, 0x4F, 0xBB);
        s.bullets = step.bullets;
        s.centered = step.centered;
        out << s;
    }
    return out;
}

class BoostTutorialRings : public testing::BoostScreenTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(BoostTutorialRings, EveryStepIsClear) {
    env.tutorialSeen = true;
    BoostScreen& boost = open();
    boost.resize(GetParam());
    boost.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&boost));
    settle();
    const QList<BoostTutorialStep> steps = boost.boostTutorialSteps();
    // Every step but the welcome, the backups note and the farewell shows a part of the screen.
    int pointing = 0;
    for (const BoostTutorialStep& step : steps) pointing += step.centered ? 0 : 1;
    EXPECT_EQ(pointing, 4);
    auto* overlay = new CoachmarkOverlay(
        shownSteps(steps), [] {}, [] {}, &boost);
    overlay->show();
    settle();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    auto* skip = overlay->findChild<QPushButton*>(QStringLiteral("coachmarkSkip"));
    ASSERT_NE(skip, nullptr);
    testing::expectEveryTutorialStepClear(overlay, QStringLiteral("boostHelpButton"), [&](int step) {
        settle();
        testing::expectLaidOut(&boost);
        // "Passer le tutoriel" sat over the header's logo and "Mode Boost", then over "Quitter le mode
        // boost": the product's mark, the screen's name and the way out stay in sight at every step.
        const QRect skipRect(skip->mapTo(&boost, QPoint(0, 0)), skip->size());
        for (const char* name : {"boostLogo", "boostTitle", "leaveBoostButton"}) {
            const QWidget* mark = boost.findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(mark, nullptr) << name;
            EXPECT_FALSE(skipRect.intersects(QRect(mark->mapTo(&boost, QPoint(0, 0)), mark->size())))
                << "the skip button covers " << name;
        }
        boost.grab().save(folder +
                          QStringLiteral("/boost_tutorial_%1_%2.png").arg(step + 1).arg(GetParam().width()));
    });
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, BoostTutorialRings,
                         ::testing::Values(QSize(1100, 720), QSize(1280, 800), QSize(1920, 1080)),
                         [](const auto& info) { return std::to_string(info.param.width()); });

}  // namespace
}  // namespace boost_tutorial_rings
}  // namespace vantrel
