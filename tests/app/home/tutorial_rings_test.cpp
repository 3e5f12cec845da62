// The home tutorial in a shown window at the usual sizes: every step highlights its target whole,
// inside the window, with the skip button clear of it and of the bubble.
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/widgets/coachmark_overlay.h"
#include "tests/app/home/home_fixture.h"
#include "tests/support/tutorial_checks.h"

#include <QSize>

#include <gtest/gtest.h>

namespace vantrel {
namespace home_tutorial_rings {
namespace {

class HomeTutorialRings : public testing::HomeFixture, public ::testing::WithParamInterface<QSize> {};

TEST_P(HomeTutorialRings, EveryStepIsClear) {
    addEntries({{"a", "Steam", ""}, {"b", "Discord", "Jeux"}});
    showScreen(GetParam().width(), GetParam().height());
    screen->showTutorial();
    settle();
    CoachmarkOverlay* overlay = screen->tutorialOverlay();
    ASSERT_NE(overlay, nullptr);
    testing::expectEveryTutorialStepClear(overlay, QStringLiteral("helpButton"), [&](int step) {
        saveForReview(QStringLiteral("home_tutorial_%1_%2").arg(step + 1).arg(GetParam().width()));
    });
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, HomeTutorialRings,
                         ::testing::Values(QSize(1280, 800), QSize(1920, 1080)),
                         [](const auto& info) { return std::to_string(info.param.width()); });

}  // namespace
}  // namespace home_tutorial_rings
}  // namespace vantrel
