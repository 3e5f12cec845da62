// The settings sub-tab's cards and the wizards' panels, built over a calibration on the fake HID stack.
#include "app/screens/boost/tabs/controller/calib_wizard_overlay.h"
#include "app/screens/boost/tabs/controller/controller_calib_view.h"
#include "app/screens/boost/tabs/controller/range_wizard_view.h"
#include "app/widgets/action_button.h"
#include "app/widgets/palette.h"
#include "tests/app/controller_calib_tab/calib_engine_fixture.h"
#include "tests/support/label_ink.h"
#include "tests/support/unit_text.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace {

using boosttabs::ControllerCalibration;
using boosttabs::ManetteReglages;

// Builds one view at a time in a window of its own over the fixture's calibration, clicks in it or
// drives the calibration directly, and reads the result from the widgets found by object name.
class CalibViews : public CalibEngineTest {
protected:
    // The window is taken down while the base fixture still stands, since the views in it refer to
    // the calibration.
    ~CalibViews() override { window.reset(); }

    // Each call replaces the window and deletes the earlier view with it, so widgets found before
    // the call must not be used after it.
    boosttabs::ManetteReglagesView& reglagesAt(int width) {
        window = std::make_unique<QWidget>();
        window->resize(width, 700);
        auto* view = new boosttabs::ManetteReglagesView(*calibration, window.get());
        view->setGeometry(0, 0, width, 700);
        window->show();
        settle();
        return *view;
    }
    // Shows whatever step the calibration is at, so a test can prepare the step first. The size is
    // set by hand, as there is no shell here to lay the overlay.
    QWidget* overlay() {
        window = std::make_unique<QWidget>();
        window->resize(1100, 820);
        auto* built = boosttabs::_buildCalibWizardOverlay(*calibration, window.get());
        built->setGeometry(window->rect());
        window->show();
        settle();
        return built;
    }
    // Searches the window at every depth and gives null when the name is absent; tests use the
    // null to show that a part is gone. Look widgets up again after a step, as a rebuild may have
    // replaced them.
    template <typename T = QWidget>
    T* find(const QString& name) {
        return window->findChild<T*>(name);
    }
    // isHidden asks about the label itself and not whether its window is on screen, so a label
    // inside a hidden parent still counts.
    QStringList texts(QWidget* root) {
        QStringList all;
        for (QLabel* label : root->findChildren<QLabel*>())
            if (!label->isHidden()) all << label->text();
        return all;
    }
    // All cards use the same name for their button, so the search begins at the card. The card has
    // to exist, as the result of the first search is used without a check.
    ActionButton* cardButton(const QString& card) {
        return find(card)->findChild<ActionButton*>("calibCardButton");
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(CalibViews, ThreeCardsPerRowFrom920AndTwoBelow) {
    make();
    reglagesAt(920);
    EXPECT_EQ(find("calibCardRange")->y(), find("calibCardGuided")->y());
    EXPECT_EQ(find("calibCardGuided")->height(), 232);
    // QRect::right() is x + width - 1, so the extra 1 is taken off to get the true gap of 12.
    EXPECT_EQ(find("calibCardQuick")->x() - find("calibCardGuided")->geometry().right() - 1, 12);
    reglagesAt(919);
    EXPECT_EQ(find("calibCardQuick")->y(), find("calibCardGuided")->y());
    // With two cards per row the third goes below: one card height of 232 plus the gap of 12.
    EXPECT_EQ(find("calibCardRange")->y(), find("calibCardGuided")->y() + 232 + 12);
    EXPECT_EQ(find("calibCardGuided")->width(), (919 - 12) / 2);
}

// The buttons depend on the connected controller, the reset on the stored values. A saved
// correction can therefore be removed with nothing plugged in.
TEST_F(CalibViews, WithoutAControllerEveryButtonReadsNonConnectéButACalibratedCardStillResets) {
    ManetteReglages start;
    start.calibCenterRX = 0.2;
    make(start);
    info.reset();
    reglagesAt(1000);
    for (const char* card : {"calibCardGuided", "calibCardQuick", "calibCardRange"}) {
        EXPECT_EQ(cardButton(card)->text(), "Non connecté") << card;
        EXPECT_FALSE(cardButton(card)->isEnabled()) << card;
    }
    ASSERT_NE(find("calibConnectHint"), nullptr);
    EXPECT_TRUE(
        texts(find("calibConnectHint")).contains("Connectez une manette pour activer la calibration."));
    // Only the centre was corrected, so the range card has nothing to reset.
    EXPECT_EQ(find("calibCardRange")->findChild<QPushButton*>("calibCardReset"), nullptr);
    auto* reset = find("calibCardQuick")->findChild<QPushButton*>("calibCardReset");
    ASSERT_NE(reset, nullptr);
    QTest::mouseClick(reset, Qt::LeftButton);
    settle();
    EXPECT_EQ(stored.calibCenterRX, 0.0);
    EXPECT_EQ(snacks, QStringList{"Calibration du centre réinitialisée"});
    // Both centre cards stand for the same stored offset, so resetting from the quick card leaves
    // no reset on the guided one either.
    EXPECT_EQ(find("calibCardGuided")->findChild<QPushButton*>("calibCardReset"), nullptr);
}

TEST_F(CalibViews, AQuickCalibrationMarksBothCentreCardsWithTheOffsetInGreen) {
    make();
    reglagesAt(1000);
    EXPECT_EQ(cardButton("calibCardQuick")->text(), "Calibrer vite");
    EXPECT_EQ(cardButton("calibCardGuided")->text(), "Lancer");
    EXPECT_EQ(cardButton("calibCardRange")->text(), "Lancer la portée");
    // The stick has to rest off centre before the click, since the measurement samples this state:
    // 3 / 128 on each axis, together 0.0331 or 3,3 %.
    state = rest(128, 128, 131, 125);
    QTest::mouseClick(cardButton("calibCardQuick"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(cardButton("calibCardQuick")->isBusy());
    EXPECT_EQ(cardButton("calibCardQuick")->shownText(), "Mesure...");
    EXPECT_FALSE(cardButton("calibCardQuick")->isEnabled());
    EXPECT_NE(find("calibCardQuick")->findChild<QWidget*>("centerCalibProgress"), nullptr);
    EXPECT_TRUE(cardButton("calibCardGuided")->isEnabled());  // the other cards stay usable
    // The 42 ticks complete the measurement; the message appears after it, so the cards are read
    // only once it is there.
    for (int i = 0; i < 42; ++i) restTimer().tick();
    VANTREL_EVENTUALLY(snacks.size() == 1);
    settle();
    for (const char* card : {"calibCardGuided", "calibCardQuick"}) {
        const QStringList shown = texts(find(card));
        EXPECT_TRUE(shown.contains(nb("offset 3,3_%"))) << card << shown.join('|').toStdString();
        auto* row = find(card)->findChild<QWidget*>("calibMiniRow");
        // The views keep their colour in a "tone" property, so the test can compare it without
        // reading pixels.
        EXPECT_EQ(row->property("tone").value<QColor>(), QColor(0x4A, 0xDE, 0x80));
    }
    EXPECT_EQ(cardButton("calibCardQuick")->text(), "Refaire rapide");
    EXPECT_EQ(cardButton("calibCardGuided")->text(), "Recalibrer");
}

// 0.985 is rounded up to 99 % and still counts as a correction, while 0.99 does not. The line
// between them is drawn on the value, not on the percentage shown.
TEST_F(CalibViews, AReachOf0985ShowsNinetyNinePercentAnd099CountsAsNone) {
    ManetteReglages start;
    start.stickRangeR = 0.985;
    start.stickRangeL = 0.99;
    make(start);
    reglagesAt(1000);
    ASSERT_NE(find("calibRangeResult"), nullptr);
    EXPECT_TRUE(texts(find("calibRangeResult")).contains(nb("99_%")));
    EXPECT_EQ(cardButton("calibCardRange")->text(), "Recalibrer");
    stored.stickRangeR = 1.0;
    calibration->_rwReset();  // 0.99 left alone is no correction
    settle();
    EXPECT_EQ(find("calibRangeResult"), nullptr);
}

// A click beside the panel must neither close the wizard nor reach the page under it, as a stray
// click would otherwise lose a capture.
TEST_F(CalibViews, TheOverlayTakesClicksOutsideItsPanel) {
    make();
    calibration->_cwStart();
    QWidget* shown = overlay();
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(calibration->cwStep(), 1);
    EXPECT_TRUE(shown->isVisible());
    ASSERT_NE(find("cwPrepareButton"), nullptr);
    QTest::mouseClick(find("cwPrepareButton"), Qt::LeftButton);
    settle();
    ASSERT_NE(find<QLabel>("cwCountdown"), nullptr);
    EXPECT_EQ(find<QLabel>("cwCountdown")->text(), "4");
    // The first 4 ticks run the countdown down and only the next 12 take samples, hence 12 of 36.
    for (int i = 0; i < 4 + 12; ++i) wizardTimer().tick();
    settle();
    EXPECT_EQ(find<QLabel>("cwSampleCount")->text(), "12 / 36");
}

TEST_F(CalibViews, TheCloseButtonCancelsACaptureStepAndOnlyClosesTheDoneView) {
    make();
    calibration->_cwStart();
    overlay();
    QTest::mouseClick(find("wizardCloseButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(calibration->cwStep(), 0);
    calibration->_rwStart();
    // Starting the range wizard runs a firmware step that ends in a poller start. Waiting for it
    // here makes the close button act on a calibration that is really under way.
    pollerStarted(1);
    settle();
    EXPECT_EQ(find<QLabel>("wizardTitle")->text(), "Calibration de portée");
    QTest::mouseClick(find("wizardCloseButton"), Qt::LeftButton);
    pollerStarted(2);
    EXPECT_TRUE(fake->timeline().contains("set 82 02 01 02"));  // the firmware range calibration ended
    // Cancelling writes nothing to the history.
    EXPECT_FALSE(history.has_value());
}

// rx and ry are fractions of full deflection; figures and badge are the texts expected for them,
// with "_" marking the special space that nb() puts in.
struct DriftCase {
    const char* name;
    double rx;
    double ry;
    const char* figures;
    const char* badge;
    bool good;
};

class DriftRows : public CalibViews, public ::testing::WithParamInterface<DriftCase> {};

// The row is built straight from the two numbers, so neither a calibration nor a shown window is
// needed.
TEST_P(DriftRows, BadgeAndFiguresOfTheRightStick) {
    const DriftCase& c = GetParam();
    window = std::make_unique<QWidget>();
    QWidget* row = boosttabs::_cwDriftRow("Stick droit", c.rx, c.ry, window.get());
    EXPECT_TRUE(texts(row).contains(nb(c.figures))) << texts(row).join('|').toStdString();
    auto* badge = row->findChild<QLabel*>("cwDriftBadge");
    EXPECT_EQ(badge->text(), nb(c.badge));
    EXPECT_EQ(badge->property("tone").value<QColor>(),
              c.good ? QColor(0x4A, 0xDE, 0x80) : QColor(0xFB, 0xBF, 0x24));
}

// The tolerance itself already counts as drift: 0.05 gives an amber 5,0 %. -0.0004 is -0.04 %,
// which rounds to zero but keeps its minus sign, and it does not spoil the OK.
INSTANTIATE_TEST_SUITE_P(
    Drifts, DriftRows,
    ::testing::Values(
        DriftCase{"Centred", 0.0, 0.0, "X : 0,0_%  ·  Y : 0,0_%", "✓ OK", true},
        DriftCase{"ExactlyTheToleranceIsDrift", 0.05, 0.0, "X : 5,0_%  ·  Y : 0,0_%", "5,0_%", false},
        DriftCase{"TinyNegativeKeepsItsSign", -0.0004, 0.01, "X : -0,0_%  ·  Y : 1,0_%", "✓ OK", true}),
    [](const ::testing::TestParamInfo<DriftCase>& info) { return std::string(info.param.name); });

// The six steps run without a view, each with 4 + 36 = 40 ticks; the overlay is built only
// afterwards and has to open directly on the done view.
TEST_F(CalibViews, DoneViewVerdictFollowsBothSticks) {
    make();
    calibration->_cwStart();
    for (int step = 0; step < 6; ++step) {
        calibration->_cwBeginCapture();
        for (int i = 0; i < 40; ++i) wizardTimer().tick();
    }
    pollerStarted(1);
    overlay();
    ASSERT_NE(find("cwDoneContent"), nullptr);
    EXPECT_EQ(find<QLabel>("cwVerdict")->text(),
              "Vos sticks sont bien centrés. La correction enregistrée est minimale.");
    // The step bar belongs to the captures and is left out once they are done.
    EXPECT_EQ(find("cwStepBar"), nullptr);
    QTest::mouseClick(find("cwCloseButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(calibration->cwStep(), 0);
}

// Samples at the middle of sectors 0 to 6 leave only sector 7 open, so the button must stay
// disabled one sector short of the full turn.
TEST_F(CalibViews, RangeNextWaitsForAllEightSectors) {
    make();
    calibration->_rwStart();
    pollerStarted(1);
    for (int k = 0; k < 7; ++k) {
        const double angle = -3.14159265358979 + (k + 0.5) * 3.14159265358979 / 4;
        state = rest(128, 128, 128 + int(std::lround(120 * std::cos(angle))),
                     128 + int(std::lround(120 * std::sin(angle))));
        calibration->onStatePublished();
    }
    overlay();
    EXPECT_EQ(find<QLabel>("rwStatus")->text(), "7 / 8 zones — continue la rotation.");
    EXPECT_FALSE(find("rwNextButton")->isEnabled());
    auto* ring = find<boosttabs::SectorRing>("rwSectorRing");
    EXPECT_EQ(ring->color(), QColor(0xB6, 0xA4, 0x6F));
    // (-111, 46) points at 157.5 degrees, the middle of sector 7, with y growing downwards. Its
    // length is about 120, like that of the seven samples before.
    state = rest(128, 128, 128 - 111, 128 + 46);  // the last sector, left then down
    calibration->onStatePublished();
    settle();
    EXPECT_EQ(find<QLabel>("rwStatus")->text(), "Toutes les zones couvertes.");
    EXPECT_EQ(find<boosttabs::SectorRing>("rwSectorRing")->color(), QColor(0x4A, 0xDE, 0x80));
    ASSERT_TRUE(find("rwNextButton")->isEnabled());
    QTest::mouseClick(find("rwNextButton"), Qt::LeftButton);
    EXPECT_EQ(calibration->rwStep(), 2);
    settle();
    EXPECT_EQ(find<QLabel>("rwCaptureTitle")->text(), "Rotation complète — stick GAUCHE");
}

// States arrive many times a second, so a ring that repainted on each unchanged one would waste
// work. The count is taken after settling, so that the first painting is already in it.
TEST_F(CalibViews, ASectorRingRepaintsOnlyWhenAFlagOrItsColourChanges) {
    window = std::make_unique<QWidget>();
    boosttabs::SectorFlags flags{};
    auto* ring = new boosttabs::SectorRing(flags, Qt::yellow, window.get());
    window->show();
    settle();
    const int painted = ring->repaints();
    ring->setReached(flags, Qt::yellow);
    settle();
    EXPECT_EQ(ring->repaints(), painted);
    flags[3] = true;
    ring->setReached(flags, Qt::yellow);
    settle();
    EXPECT_GT(ring->repaints(), painted);
}

// "after" stands before "before" here, in the same order as the arguments of _rwPreviewCard.
struct PreviewCase {
    const char* name;
    double after;
    double before;
    const char* afterError;
    QColor afterTone;
    const char* beforeError;
    QColor beforeTone;
};

class PreviewCards : public CalibViews, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewCards, ErrorsAndTheirColours) {
    const PreviewCase& c = GetParam();
    window = std::make_unique<QWidget>();
    QWidget* card = boosttabs::_rwPreviewCard("Stick droit", c.after, c.before, window.get());
    auto* after = card->findChild<QLabel*>("rwAfterError");
    auto* before = card->findChild<QLabel*>("rwBeforeError");
    EXPECT_EQ(after->text(), nb(c.afterError));
    EXPECT_EQ(after->property("tone").value<QColor>(), c.afterTone);
    EXPECT_EQ(before->text(), nb(c.beforeError));
    EXPECT_EQ(before->property("tone").value<QColor>(), c.beforeTone);
}

const QColor kGreen(0x4A, 0xDE, 0x80);
const QColor kAmber(0xFB, 0xBF, 0x24);
const QColor kRed(0xE8, 0x45, 0x45);
const QColor kDim = palette::white(0.4);

// The error is what is missing from 100 %: 0.40 gives 60 %. The two sides are coloured by
// different rules: after the correction 1 % is green and 2 % already amber, even at 60 %, while
// before it 4 % stays dim and 10 % is red.
INSTANTIATE_TEST_SUITE_P(
    Values, PreviewCards,
    ::testing::Values(
        PreviewCase{"FortyPercent", 0.40, 1.0, "Erreur : 60_%", kAmber, "Erreur : 0_%", kDim},
        PreviewCase{"AfterTwoPercentIsAmber", 0.98, 0.96, "Erreur : 2_%", kAmber, "Erreur : 4_%", kDim},
        PreviewCase{"AfterOnePercentIsGreen", 0.99, 0.90, "Erreur : 1_%", kGreen, "Erreur : 10_%", kRed}),
    [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

// The small bold headings over the preview keep the accent of "APRÈS" inside the label (which clips
// what it paints), in every face of the family the application may fall back to.
class PreviewHeadings : public CalibViews, public ::testing::WithParamInterface<const char*> {
protected:
    // The font belongs to the whole application, so it is saved here and put back in TearDown;
    // otherwise the last face would leak into the tests that follow.
    void SetUp() override {
        CalibViews::SetUp();
        _font = QApplication::font();
    }
    void TearDown() override {
        QApplication::setFont(_font);
        CalibViews::TearDown();
    }
    QFont _font;
};

TEST_P(PreviewHeadings, AccentsOfCapitalsAreDrawnInsideTheLabel) {
    QFont family = QApplication::font();
    // Only the family is changed on a copy of the current font, so size and weight stay as the
    // application set them.
    family.setFamily(QString::fromUtf8(GetParam()));
    QApplication::setFont(family);
    window = std::make_unique<QWidget>();
    QWidget* card = boosttabs::_rwPreviewCard("Stick droit", 0.97, 1.0, window.get());
    window->show();
    card->adjustSize();
    // Gives the event loop a turn, so that the new sizes are applied before the ink is measured.
    QTest::qWait(1);
    const QList<QLabel*> headings = card->findChildren<QLabel*>(QStringLiteral("rwPreviewHeading"));
    ASSERT_EQ(headings.size(), 2);
    EXPECT_EQ(headings[1]->text(), QStringLiteral("APRÈS"));
    for (const QLabel* heading : headings) {
        const QRect ink = labelInk(*heading);
        EXPECT_GE(ink.top(), 0) << heading->text().toStdString() << " cut at the label's top";
        // QRect::bottom() is the last row inside the rectangle, so the lowest allowed row is
        // height - 1.
        EXPECT_LE(ink.bottom(), heading->height() - 1) << heading->text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Faces, PreviewHeadings,
                         ::testing::Values("DejaVu Sans", "DejaVu Serif", "DejaVu Sans Condensed"));

// Follows one reach from sample to done view. 51 / 128 = 0.398 is shown as 40 % in the summary,
// but applying lifts it to the lower limit of 0.5, so the done view has to show 50 % for both
// sticks.
TEST_F(CalibViews, ApplyingFortyPercentShowsFiftyInTheDoneView) {
    make();
    calibration->_rwStart();
    pollerStarted(1);
    state = rest(128, 128, 128 + 51, 128);
    calibration->onStatePublished();
    // Called directly, because a deflection of 0.398 marks no sector and the button would stay
    // disabled.
    calibration->_rwNext();
    state = rest(128 - 51, 128, 128, 128);
    calibration->onStatePublished();
    calibration->_rwNext();
    overlay();
    EXPECT_TRUE(texts(find("rwStepContent")).contains(nb("40_%")));
    QTest::mouseClick(find("rwApplyButton"), Qt::LeftButton);
    // The done labels are read only after the second start of the poller, which follows the end of
    // the firmware step.
    pollerStarted(2);
    EXPECT_EQ(find<QLabel>("rwDoneRight")->text(), nb("Portée stick droit : 50_%"));
    EXPECT_EQ(find<QLabel>("rwDoneLeft")->text(), nb("Portée stick gauche : 50_%"));
    EXPECT_EQ(find("rwStepBar"), nullptr);
}

}  // namespace
}  // namespace vantrel::testing
