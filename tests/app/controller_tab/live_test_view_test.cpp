// The live test: the stick drawing, the picture's recolouring and overlay, the card's chips per
// controller type, and a live stream that repaints without rebuilding.
#include "app/screens/boost/tabs/controller/controller_picture.h"
#include "app/screens/boost/tabs/controller/controller_test_view.h"
#include "app/screens/boost/tabs/controller/controller_widgets.h"
#include "app/widgets/palette.h"
#include "tests/support/controller_tab_fixture.h"

#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel::testing {
namespace {

using namespace boosttabs;

// --- Deflection and the stick drawing ---

struct NormCase {
    // The raw axis byte, 0 to 255; the centre beside it lies anywhere in the same range, both ends
    // included.
    int value;
    int centre;
    double expected;
};
class Deflection : public ::testing::TestWithParam<NormCase> {};

// The two functions normalise the same way in two places, so each pair goes through both and a
// change to one alone fails here.
TEST_P(Deflection, ReachesBothEndsWhateverTheCentre) {
    const NormCase& c = GetParam();
    EXPECT_DOUBLE_EQ(_normAxis(c.value, c.centre), c.expected);
    EXPECT_DOUBLE_EQ(StickVisualizerWidget::_norm(c.value, c.centre), c.expected);
}

// Each side of the centre is divided by its own span, so both ends reach full deflection. With the
// centre at 160, 255 gives 95/95 = 1 and 80 gives -80/160 = -0.5. With the centre at 0 or 255 one
// side has no span at all, and an axis resting there must read 0 instead of dividing by zero.
INSTANTIATE_TEST_SUITE_P(AroundCentres, Deflection,
                         ::testing::Values(NormCase{255, 160, 1.0}, NormCase{160, 160, 0.0},
                                           NormCase{0, 160, -1.0}, NormCase{80, 160, -0.5},
                                           NormCase{128, 128, 0.0}, NormCase{255, 128, 1.0},
                                           NormCase{0, 128, -1.0}, NormCase{0, 0, 0.0},
                                           NormCase{255, 255, 0.0}, NormCase{200, 0, 200.0 / 255}));

// The size of 110 fixes the geometry the tests below count on: the middle is at 55, 55. The colour
// is the one percentColor() must return at full deflection.
StickVisualizerWidget::Input stickInput(int x, int y, double reach = 1.0, QString caption = {}) {
    return {.rawX = x,
            .rawY = y,
            .color = QColor(0x6B, 0x4F, 0xBB),
            .size = 110,
            .caption = caption,
            .reach = reach};
}

TEST(StickView, AStickAtItsCentreSitsOnTheCentreAndReadsZero) {
    StickVisualizerWidget stick(stickInput(128, 128, 1.0, QStringLiteral("Gauche")));
    EXPECT_EQ(stick.knobCentre(), QPointF(55, 55));
    EXPECT_EQ(stick.percentText(), QStringLiteral("0%"));
    // At rest the text takes a faint white instead of the stick's own colour.
    EXPECT_EQ(stick.percentColor(), palette::white(0.3));
    EXPECT_TRUE(stick.insideDeadZone());
}

// The axes are placed independently, so the knob may leave the circle: the travel is 55 - 3 = 52
// and a full diagonal lands at 107, 107. The length of that deflection is about 1.41, yet the text
// must stop at 100%.
TEST(StickView, AFullDiagonalPutsTheKnobAtTheSquaresCorner) {
    StickVisualizerWidget stick(stickInput(255, 255, 1.0, QStringLiteral("Droit")));
    const double r = 55 - 3;
    EXPECT_EQ(stick.knobCentre(), QPointF(55 + r, 55 + r));
    EXPECT_EQ(stick.percentText(), QStringLiteral("100%"));
    EXPECT_EQ(stick.percentColor(), QColor(0x6B, 0x4F, 0xBB));
}

// The limit is exclusive: 0.97 draws the ring, while exactly 0.98 already counts as full reach.
TEST(StickView, TheReachRingShowsOnlyUnder098) {
    EXPECT_TRUE(StickVisualizerWidget(stickInput(128, 128, 0.97)).reachRingDrawn());
    EXPECT_FALSE(StickVisualizerWidget(stickInput(128, 128, 0.98)).reachRingDrawn());
    EXPECT_FALSE(StickVisualizerWidget(stickInput(128, 128, 1.0)).reachRingDrawn());
}

TEST(StickView, TheDeadZoneEndsAt012) {
    // 128 + 0.12 x 127 = 143.24: 143 is inside, 144 outside.
    EXPECT_TRUE(StickVisualizerWidget(stickInput(143, 128)).insideDeadZone());
    EXPECT_FALSE(StickVisualizerWidget(stickInput(144, 128)).insideDeadZone());
}

// --- The raw axis row and the trigger bar ---

struct AxisCase {
    int raw;
    const char* text;
    bool highlighted;
};
class AxisRow : public ::testing::TestWithParam<AxisCase> {};

// Only a difference of more than 10 in either direction is highlighted, so +10 and -10 are the
// last quiet values. The text carries an explicit sign, even for zero.
TEST_P(AxisRow, HighlightsADifferenceFrom11) {
    const AxisCase& c = GetParam();
    AxisReadout row(QStringLiteral("RX"), c.raw, 160);
    EXPECT_EQ(row.differenceText(), QString::fromUtf8(c.text));
    EXPECT_EQ(row.differenceHighlighted(), c.highlighted);
}

INSTANTIATE_TEST_SUITE_P(AroundCentre160, AxisRow,
                         ::testing::Values(AxisCase{171, "+11", true}, AxisCase{170, "+10", false},
                                           AxisCase{160, "+0", false}, AxisCase{150, "-10", false},
                                           AxisCase{149, "-11", true}));

TEST(TriggerBarView, FillsWithTheTravel) {
    TriggerBar bar(QStringLiteral("L2"), Qt::red, 0);
    EXPECT_FALSE(bar.active());
    EXPECT_EQ(bar.percentText(), QStringLiteral("0%"));
    // 3/255 is about 1.2%, which rounds to 1%; so small a travel already makes the bar active.
    bar.setValue(3);
    EXPECT_TRUE(bar.active());
    EXPECT_EQ(bar.percentText(), QStringLiteral("1%"));
    bar.setValue(255);
    EXPECT_EQ(bar.fraction(), 1.0);
    EXPECT_EQ(bar.percentText(), QStringLiteral("100%"));
}

// --- Recolouring ---

ControllerState stateWith(int buttons0 = 0x08, int buttons1 = 0, int buttons2 = 0,
                          ControllerType type = ControllerType::ds5) {
    // Builds a state as a report would give it: the low four bits of buttons0 are the hat and the
    // high four the face buttons. The default 0x08 is a released hat; passing 0 instead would mean
    // d-pad up.
    ControllerState s;
    s.buttons0 = buttons0;
    s.buttons1 = buttons1;
    s.buttons2 = buttons2;
    // The hat is held a second time in its own field, so both must be set from the same bits or
    // the state would contradict itself.
    s.dpad = buttons0 & 0x0F;
    s.type = type;
    return s;
}

struct DpadCase {
    int dpad;
    QStringList lit;
};
class DpadGroups : public ::testing::TestWithParam<DpadCase> {};

TEST_P(DpadGroups, DiagonalsLightBothDirections) {
    const DpadCase& c = GetParam();
    QStringList lit = litControllerGroups(stateWith(c.dpad)).keys();
    // Both lists are sorted because only the set of lit groups matters, not the order in which the
    // keys come out.
    lit.sort();
    QStringList expected = c.lit;
    expected.sort();
    EXPECT_EQ(lit, expected);
}

// The hat counts clockwise from up in eighths of a turn: even values are single directions, odd
// ones light both neighbours, and 7 wraps round to left and up. 8 is released and lights nothing.
INSTANTIATE_TEST_SUITE_P(
    Hat, DpadGroups,
    ::testing::Values(DpadCase{0, {"Up_infill"}}, DpadCase{1, {"Up_infill", "Right_infill"}},
                      DpadCase{2, {"Right_infill"}}, DpadCase{3, {"Right_infill", "Down_infill"}},
                      DpadCase{4, {"Down_infill"}}, DpadCase{5, {"Down_infill", "Left_infill"}},
                      DpadCase{6, {"Left_infill"}}, DpadCase{7, {"Left_infill", "Up_infill"}},
                      DpadCase{8, {}}));

struct FingerprintCase {
    const char* name;
    ControllerState state;
    int bits;
};
class Fingerprint : public ::testing::TestWithParam<FingerprintCase> {};

// Two states that light the same groups must give the same number, so buttons without a group have
// to stay out of it.
TEST_P(Fingerprint, HasOneBitPerLitGroup) {
    EXPECT_EQ(_buttonFingerprint(GetParam().state), GetParam().bits);
}

// Bits 0 to 3 hold triangle, cross, circle and square, which is not their order in buttons0. Bits
// 4 to 9 are the low six bits of buttons1 moved up by four, so 0x30 becomes 0x300. Bits 10 to 12
// are PS, touchpad and mute, and the hat's value starts at bit 13. The hat is stored as a number,
// not one bit per direction, so released leaves 8 << 13 and not 0. A DualShock ignores the mute
// bit.
INSTANTIATE_TEST_SUITE_P(
    Bits, Fingerprint,
    ::testing::Values(FingerprintCase{"Released", stateWith(0x08), 8 << 13},
                      FingerprintCase{"Triangle", stateWith(0x88), 1 | (8 << 13)},
                      FingerprintCase{"Cross", stateWith(0x28), 2 | (8 << 13)},
                      FingerprintCase{"Circle", stateWith(0x48), 4 | (8 << 13)},
                      FingerprintCase{"Square", stateWith(0x18), 8 | (8 << 13)},
                      FingerprintCase{"ShouldersAndTriggerBits", stateWith(0x08, 0x0F), 0xF0 | (8 << 13)},
                      FingerprintCase{"OptionsCreate", stateWith(0x08, 0x30), 0x300 | (8 << 13)},
                      FingerprintCase{"StickClicksAreNotInThePicture", stateWith(0x08, 0xC0), 8 << 13},
                      FingerprintCase{"PsTouchpadMute", stateWith(0x08, 0, 0x07), 0x1C00 | (8 << 13)},
                      FingerprintCase{"MuteBitOnADualShock", stateWith(0x08, 0, 0x04, ControllerType::ds4),
                                      8 << 13},
                      FingerprintCase{"DpadUpRight", stateWith(0x01), 1 << 13}),
    [](const auto& info) { return std::string(info.param.name); });

// The picture follows the digital bit 0x04 of buttons1 and not the analogue travel. The chip's
// half of the name is checked by TheCardLightsItsChipsFromTheState, which presses L2 with the same
// travel of 3.
TEST(Recolouring, ATriggerPulledWithoutItsDigitalBitLightsTheChipNotThePicture) {
    ControllerState s = stateWith();
    s.l2 = 3;
    EXPECT_FALSE(litControllerGroups(s).contains(QStringLiteral("L2_infill")));
    s.buttons1 = 0x04;
    EXPECT_TRUE(litControllerGroups(s).contains(QStringLiteral("L2_infill")));
}

struct GroupFillCase {
    const char* name;
    const char* svg;
    const char* id;
    const char* expected;
};
class GroupFill : public ::testing::TestWithParam<GroupFillCase> {};

// The recolouring edits the SVG as text, so the whole output is compared: anything outside the one
// opening tag must come back unchanged.
TEST_P(GroupFill, LeavesExactlyOneFillOnTheFirstMatch) {
    const GroupFillCase& c = GetParam();
    EXPECT_EQ(_setGroupFill(QString::fromUtf8(c.svg), QString::fromUtf8(c.id), QStringLiteral("#3ec9a7")),
              QString::fromUtf8(c.expected));
}

// Every old fill attribute goes together with the white space before it, and the new one is added
// at the end of the tag, before a closing slash if there is one. fill-opacity only shares the
// prefix and must survive. The id has to be the first attribute after the g and match as a whole;
// without a match the text is returned as it was.
INSTANTIATE_TEST_SUITE_P(
    Tags, GroupFill,
    ::testing::Values(
        GroupFillCase{"WithoutFill", R"(<g id="A"><path/></g>)", "A",
                      R"(<g id="A" fill="#3ec9a7"><path/></g>)"},
        GroupFillCase{"ExistingFillsAllGo", R"(<g id="A" fill="#555567" class="x"  fill="red"><path/></g>)",
                      "A", R"(<g id="A" class="x" fill="#3ec9a7"><path/></g>)"},
        GroupFillCase{"FillOpacityStays", R"(<g id="A" fill-opacity="0.5" fill="#000"/>)", "A",
                      R"(<g id="A" fill-opacity="0.5" fill="#3ec9a7"/>)"},
        GroupFillCase{"OnlyTheFirst", R"(<g id="A"/><g id="A"/>)", "A",
                      R"(<g id="A" fill="#3ec9a7"/><g id="A"/>)"},
        GroupFillCase{"WhiteSpaceAfterG", "<g\n  id=\"A\">", "A", "<g\n  id=\"A\" fill=\"#3ec9a7\">"},
        GroupFillCase{"IdMatchedLiterallyAndWhole", R"(<g id="AB"/><g id="A.B"/>)", "A.B",
                      R"(<g id="AB"/><g id="A.B" fill="#3ec9a7"/>)"},
        GroupFillCase{"CaseSensitive", R"(<g id="a"/>)", "A", R"(<g id="a"/>)"},
        GroupFillCase{"IdNotFirstIsNotMatched", R"(<g class="c" id="A"/>)", "A", R"(<g class="c" id="A"/>)"},
        GroupFillCase{"MissingId", R"(<svg><g id="B"/></svg>)", "A", R"(<svg><g id="B"/></svg>)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Recolouring, HexIsLowerCaseRgb) {
    EXPECT_EQ(_hex(QColor(0x3E, 0xC9, 0xA7)), QStringLiteral("#3ec9a7"));
    // The alpha of 0x80 is dropped, and each channel keeps its leading zero, so 5 is written as
    // 05.
    EXPECT_EQ(_hex(QColor::fromRgba(0x80050A0F)), QStringLiteral("#050a0f"));
}

// Both pictures: the frame and the 17 groups, each once and id first, drawable.
class PictureAsset : public ::testing::TestWithParam<const char*> {};

TEST_P(PictureAsset, HoldsEveryGroupOnTheReferenceFrame) {
    const std::optional<QString> text = ControllerSvgCache::_loadFromAsset(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains(QStringLiteral("viewBox=\"0 0 640 518\"")));
    // The search includes the opening tag because _setGroupFill finds a group only when its id
    // comes first, and recolours only the first match. A duplicate or a reordered attribute would
    // leave part of the picture unlit.
    for (const QString& id : controllerPictureGroupIds())
        EXPECT_EQ(text->count(QStringLiteral("<g id=\"") + id + QLatin1Char('"')), 1) << id.toStdString();
    // 0xF1 is all four face buttons with the hat at up-right, and the other two bytes set every
    // bit that has a group. The state's type stays ds5 for both pictures, so mute is lit in each.
    const QString lit = _buildSvg(*text, stateWith(0xF1, 0xFF, 0x07));
    // Parsing the rewritten text shows that the edits left valid SVG behind.
    QSvgRenderer renderer(lit.toUtf8());
    EXPECT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 640, 518));
    // All lit but the two directions the hat (up-right) leaves out.
    EXPECT_TRUE(lit.contains(QStringLiteral("<g id=\"Down_infill\" fill=\"#555567\"")));
    EXPECT_TRUE(lit.contains(QStringLiteral("<g id=\"Left_infill\" fill=\"#555567\"")));
    // Exactly two idle fills also means that no other group was missed and that the idle colour is
    // used nowhere else as a fill.
    EXPECT_EQ(lit.count(QStringLiteral("fill=\"#555567\"")), 2);
}

INSTANTIATE_TEST_SUITE_P(Assets, PictureAsset,
                         ::testing::Values("assets/images/dualshock-controller.svg",
                                           "assets/images/dualsense-controller.svg"));

// An unknown type gets the DualShock picture, although the card gives it the DualSense's labels
// (see the Unknown case of CardPerType).
TEST(PictureChoice, DualShockForDs4AndUnknown) {
    EXPECT_EQ(controllerPictureAsset(ControllerType::ds4),
              QStringLiteral("assets/images/dualshock-controller.svg"));
    EXPECT_EQ(controllerPictureAsset(ControllerType::unknown),
              QStringLiteral("assets/images/dualshock-controller.svg"));
    EXPECT_EQ(controllerPictureAsset(ControllerType::ds5),
              QStringLiteral("assets/images/dualsense-controller.svg"));
    EXPECT_EQ(controllerPictureAsset(ControllerType::ds5Edge),
              QStringLiteral("assets/images/dualsense-controller.svg"));
}

// --- The picture widget ---

class MockupTest : public ::testing::Test {
protected:
    // Each test gets a new cache, so a picture loaded or failed in one test cannot answer for
    // another. It outlives the widgets, which are locals of the test bodies.
    ControllerSvgCache cache;
    // Runs the event loop a few times so that a picture load, which completes on a later turn, has
    // arrived before the test looks at it.
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

TEST_F(MockupTest, RecoloursOnlyWhenAButtonChanges) {
    ControllerMockupWidget mockup(cache, stateWith(), ControllerType::ds5, 260, 128, 128, 128, 128);
    EXPECT_FALSE(mockup.pictureReady()) << "the load finishes on a later turn";
    settle();
    ASSERT_TRUE(mockup.pictureReady());
    // The first colouring after the load counts as one, so the numbers below start from 1.
    EXPECT_EQ(mockup.recolourings(), 1);
    ControllerState moved = stateWith();
    moved.lx = 250;
    moved.ry = 3;
    mockup.setState(moved);
    // Stick movement changes only the overlay; recolouring here would rewrite the SVG for every
    // report of a moving stick.
    EXPECT_EQ(mockup.recolourings(), 1);
    moved.buttons0 = 0x28;  // cross
    mockup.setState(moved);
    EXPECT_EQ(mockup.recolourings(), 2);
    EXPECT_TRUE(mockup.recolouredText().contains(QStringLiteral("<g id=\"Cross_infill\" fill=\"#5b9bd5\">")));
    // A release changes the fingerprint as much as a press does, so the group must go back to its
    // idle fill.
    moved.buttons0 = 0x08;
    mockup.setState(moved);
    EXPECT_EQ(mockup.recolourings(), 3);
    EXPECT_TRUE(mockup.recolouredText().contains(QStringLiteral("<g id=\"Cross_infill\" fill=\"#555567\">")));
}

TEST_F(MockupTest, AnUnreadablePictureKeepsThePlaceholderForTheWholeSession) {
    int reads = 0;
    // Stands in for a file that cannot be read and counts how often it is asked for.
    cache.setReader([&reads](const QString&) -> std::optional<QString> {
        ++reads;
        return std::nullopt;
    });
    ControllerMockupWidget first(cache, stateWith(), ControllerType::ds4, 260, 128, 128, 128, 128);
    settle();
    EXPECT_FALSE(first.pictureReady());
    // Unknown uses the same DualShock asset as ds4, so this second widget asks for the same path
    // and must get the remembered failure. Another type would have a path of its own and be read
    // again.
    ControllerMockupWidget second(cache, stateWith(0x28), ControllerType::unknown, 260, 128, 128, 128, 128);
    settle();
    EXPECT_FALSE(second.pictureReady());
    EXPECT_EQ(reads, 1) << "one read per path for the session";
    QImage drawn(first.size(), QImage::Format_ARGB32);
    first.render(&drawn);  // the overlay is still drawn over the placeholder
}

// Unlike StickVisualizerWidget, the overlay limits the length of the deflection, so a full
// diagonal stays on a circle.
TEST_F(MockupTest, TheOverlayKeepsAFullDiagonalInsideTheBase) {
    ControllerState s = stateWith();
    s.lx = 255;
    s.ly = 255;
    ControllerMockupWidget dualSense(cache, s, ControllerType::ds5, 260, 128, 128, 128, 128);
    const double scale = 260.0 / 640;
    const QPointF centre = QPointF(207, 295) * scale;
    // The picture is 640 units wide and drawn at 260, a scale of 0.40625. The base's radius of 33
    // becomes about 13.41, and the knob takes 0.35 of that, leaving about 8.71 of travel. On a
    // full diagonal each axis then moves by about 6.16.
    const double travel = 33 * scale * (1 - 0.35);
    const QPointF knob = dualSense.knobCentre(true);
    EXPECT_NEAR(std::hypot(knob.x() - centre.x(), knob.y() - centre.y()), travel, 1e-9);
    EXPECT_NEAR(knob.x() - centre.x(), travel / std::sqrt(2.0), 1e-9);
    ControllerMockupWidget unknown(cache, stateWith(), ControllerType::unknown, 260, 128, 128, 128, 128);
    // This stick is at rest, so its knob sits exactly on the layout's centre and the values can be
    // compared without a tolerance.
    EXPECT_EQ(unknown.knobCentre(false), QPointF(420.06, 314.85) * scale) << "DualShock layout";
}

TEST_F(MockupTest, TheTiltEasesTowardsThePointerAndStops) {
    ControllerMockupWidget mockup(cache, stateWith(), ControllerType::ds5, 260, 128, 128, 128, 128);
    // The tilt is worked out from the pointer's place within the widget, so the size has to be
    // settled before the event's position is taken from it.
    mockup.resize(mockup.sizeHint());
    // The top right corner is an extreme of both axes, giving the full 8 across and -6 up.
    QMouseEvent move(QEvent::MouseMove, QPointF(mockup.width(), 0), QPointF(mockup.width(), 0), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&mockup, &move);
    EXPECT_NEAR(mockup.targetTilt().x(), 8, 1e-9);
    EXPECT_NEAR(mockup.targetTilt().y(), -6, 1e-9);
    EXPECT_TRUE(mockup._tick());
    // One tick covers a tenth of the way: 0.1 x 8 = 0.8. At that rate the remainder is 8 x 0.9^n,
    // which falls below 0.1 after 42 ticks, well within the limit of 100 below.
    EXPECT_NEAR(mockup.currentTilt().x(), 0.8, 1e-9);
    int frames = 1;
    while (mockup._tick()) ++frames;
    EXPECT_LT(frames, 100);
    EXPECT_NEAR(mockup.currentTilt().x(), 8, 0.1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&mockup, &leave);
    // Leaving resets only the target; the current tilt has to ease back through further ticks.
    EXPECT_EQ(mockup.targetTilt(), QPointF(0, 0));
}

// --- The card, per controller type ---

struct TypeCase {
    const char* name;
    ControllerType type;
    const char* createLabel;
    bool mute;
};

// The parameter comes through WithParamInterface because TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class CardPerType : public ControllerTabTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(CardPerType, NamesTheCreateButtonAndShowsMuteOnlyWithOne) {
    const TypeCase& c = GetParam();
    openController(kOverviewTab);
    // The product id is the same for every case, so only the type given here can make the cards
    // differ.
    ControllerInfo info{QStringLiteral("pad"), kSonyVendorId, 0x0CE6, c.type};
    link().attach(std::make_unique<HidControllerService>(info), info);
    ControllerTestCard card(*module, QColor(0x6B, 0x4F, 0xBB), ControllerState::neutral(c.type));
    EXPECT_NE(card.chip(QString::fromUtf8(c.createLabel)), nullptr);
    EXPECT_EQ(card.chip(QStringLiteral("Mute")) != nullptr, c.mute);
    // Comparing with a std::string compares the characters; two const char pointers would be
    // compared by address.
    const bool share = c.createLabel == std::string("Share");
    EXPECT_EQ(card.chip(share ? QStringLiteral("Créer") : QStringLiteral("Share")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Types, CardPerType,
                         ::testing::Values(TypeCase{"DualShock", ControllerType::ds4, "Share", false},
                                           TypeCase{"DualSense", ControllerType::ds5, "Créer", true},
                                           TypeCase{"Edge", ControllerType::ds5Edge, "Créer", true},
                                           TypeCase{"Unknown", ControllerType::unknown, "Créer", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// L2 lights from its travel alone, the D-pad chip from the dpad field at any direction but 8, and
// L3 has a chip although the picture has no group for it.
TEST_F(ControllerTabTest, TheCardLightsItsChipsFromTheState) {
    openController(kOverviewTab);
    ControllerInfo info{QStringLiteral("pad"), kSonyVendorId, 0x0CE6, ControllerType::ds5};
    link().attach(std::make_unique<HidControllerService>(info), info);
    ControllerTestCard card(*module, QColor(0x6B, 0x4F, 0xBB), ControllerState::neutral(ControllerType::ds5));
    ControllerState s = ControllerState::neutral(ControllerType::ds5);
    s.l2 = 3;
    s.dpad = 1;
    s.buttons1 = 0x40;  // L3
    card.setState(s);
    EXPECT_TRUE(card.chip(QStringLiteral("L2"))->pressed());
    EXPECT_TRUE(card.chip(QStringLiteral("D-pad"))->pressed());
    EXPECT_TRUE(card.chip(QStringLiteral("L3"))->pressed());
    EXPECT_FALSE(card.chip(QStringLiteral("R2"))->pressed());
    s.dpad = 8;
    card.setState(s);
    EXPECT_FALSE(card.chip(QStringLiteral("D-pad"))->pressed());
}

// A live stream on the "Contrôles" sub-tab repaints the card it has; it never builds another.
TEST_F(ControllerTabTest, TheLiveTestRepaintsWithoutRebuilding) {
    addDualSense();
    openController();
    VANTREL_EVENTUALLY(link().linked());
    click(QStringLiteral("manetteSubTabChip1"));
    auto* card = find<ControllerTestCard*>(QStringLiteral("manetteTestCard"));
    ASSERT_NE(card, nullptr);
    // The same pointers in the same order afterwards show that no child was replaced, which
    // comparing the card alone would not.
    const QList<QWidget*> before = card->findChildren<QWidget*>();
    // The first five reports after a start are dropped, so these are spent before the ones that
    // count.
    for (int i = 0; i < 5; ++i) fake->feed(kDualSensePath, dualSenseReport());
    for (int i = 0; i < 40; ++i) {
        clockMs += 8;
        fake->feed(kDualSensePath, dualSenseReport(100 + i, 128 - i, 128, 128, i % 2 ? 0x28 : 0x08));
        // Every round has its own lx, so waiting for it proves that this very report got through
        // before the next one is fed.
        VANTREL_EVENTUALLY(link()._controllerStateNotifier().value()->lx == 100 + i);
    }
    settle();
    EXPECT_EQ(find<ControllerTestCard*>(QStringLiteral("manetteTestCard")), card);
    EXPECT_EQ(card->findChildren<QWidget*>(), before);
    EXPECT_EQ(card->leftStick()->input().rawX, 100 + 39);
    // The last round is i = 39, which is odd and so sent 0x28, with cross down.
    EXPECT_TRUE(card->chip(QStringLiteral("✕"))->pressed());

    // Unplugging replaces the live test with the no-controller view, so the card pointer must not
    // be used from here on.
    fake->unplug(kDualSensePath);
    VANTREL_EVENTUALLY(find(QStringLiteral("manetteNoController")) != nullptr);
}

}  // namespace
}  // namespace vantrel::testing
