/*
 * Checks that the colour picker keeps its sliders and its hex field in step, which of the two
 * decides the chosen colour, and how the settings page uses the result. The first tests own a
 * dialog directly and drive its widgets by object name; the last ones open it with the page's
 * button and watch the provider's accent colour. Colours are compared as 32-bit values with alpha
 * in the top byte, so a lost or invented transparency fails too.
 */
#include "app/screens/settings/accent_color_picker_dialog.h"
#include "app/screens/settings/settings_parts.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/support/eventually.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace vantrel::testing {
namespace {

// A picker opened on its own, with nothing behind it.
class AccentPickerTest : public ::testing::Test {
protected:
    // Builds the dialog without showing it, and must come before the helpers below, which use it
    // unchecked. fromRgba keeps the alpha byte, which the plain QColor constructor from a QRgb
    // would drop.
    AccentColorPickerDialog& open(QRgb initial) {
        dialog = std::make_unique<AccentColorPickerDialog>(nullptr, QColor::fromRgba(initial));
        return *dialog;
    }
    QLineEdit* hexField() const { return dialog->findChild<QLineEdit*>(QStringLiteral("hexField")); }
    QSlider* slider(const char* name) const { return dialog->findChild<QSlider*>(QString::fromLatin1(name)); }

    // The dialog has no parent, so this pointer alone owns it.
    std::unique_ptr<AccentColorPickerDialog> dialog;
};

struct HexCase {
    const char* name;
    QRgb color;
    const char* hex;
};
class ColorToHexTest : public ::testing::TestWithParam<HexCase> {};

// The two leading digits are alpha and must not appear: 0x80FF0000 gives #FF0000. Bytes below 0x10
// keep their zero, so 0xFF0A0B0C gives #0A0B0C and not a shorter code.
TEST_P(ColorToHexTest, GivesSixUpperCaseDigitsWithoutAlpha) {
    EXPECT_EQ(AccentColorPickerDialog::_colorToHex(QColor::fromRgba(GetParam().color)),
              QString::fromLatin1(GetParam().hex));
}

INSTANTIATE_TEST_SUITE_P(Colors, ColorToHexTest,
                         ::testing::Values(HexCase{"halfTransparentRed", 0x80FF0000, "#FF0000"},
                                           HexCase{"smallBytesPadded", 0xFF0A0B0C, "#0A0B0C"},
                                           HexCase{"lettersInUpperCase", 0xFFABCDEF, "#ABCDEF"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccentPickerTest, OpensOnTheInitialColourWithItsCode) {
    open(0x80FF0000);
    EXPECT_EQ(hexField()->text(), QStringLiteral("#FF0000"));
    // The field shows no alpha, yet the half transparency of the initial colour must survive
    // inside the picker.
    EXPECT_EQ(dialog->hsv().toColor().alpha(), 0x80);
    EXPECT_EQ(slider("saturationSlider")->value(), slider("saturationSlider")->maximum());
}

// The code typed before "Choisir": a valid one wins over the sliders, an invalid one is ignored.
struct ApplyHexCase {
    const char* name;
    const char* typed;
    std::optional<QRgb> chosen;  // none: the sliders' colour
};
// Takes the parameter interface rather than TestWithParam, which would bring in a second
// ::testing::Test base beside the one of the fixture.
class ApplyHexTest : public AccentPickerTest, public ::testing::WithParamInterface<ApplyHexCase> {};

TEST_P(ApplyHexTest, ChoosingReadsTheCodeOrKeepsTheSliders) {
    open(0xFF3366CC);
    slider("hueSlider")->setValue(40);  // the sliders moved: their colour is no longer the initial one
    // Read before the field is filled, because a valid code can move the sliders and the fallback
    // colour would be lost.
    const QColor fromSliders = dialog->hsv().toColor();
    hexField()->setText(QString::fromLatin1(GetParam().typed));
    const QColor chosen = dialog->chosenColor();
    // Cases without a colour expect the sliders' one, which differs from the initial colour since
    // the hue was moved. A code that was wrongly reset to the start would therefore fail.
    EXPECT_EQ(chosen.rgba(), GetParam().chosen.value_or(fromSliders.rgba()));
}

// The prefix and sign cases are eight characters long, so a length check alone would let them
// through, and number parsers often accept both forms. In the spaces case, trimming and dropping
// both hashes leaves 00FF00, which is opaque.
INSTANTIATE_TEST_SUITE_P(Codes, ApplyHexTest,
                         ::testing::Values(ApplyHexCase{"sixDigitsAreOpaque", "#00ff00", 0xFF00FF00},
                                           ApplyHexCase{"eightDigitsCarryAlpha", "80FF0000", 0x80FF0000},
                                           ApplyHexCase{"spacesAroundAndEveryHashIgnored", "  ##00FF00 ",
                                                        0xFF00FF00},
                                           ApplyHexCase{"fiveDigitsIgnored", "12345", std::nullopt},
                                           ApplyHexCase{"nineDigitsIgnored", "FF00FF00F", std::nullopt},
                                           ApplyHexCase{"notHexadecimalIgnored", "GG00FF00", std::nullopt},
                                           ApplyHexCase{"aPrefixIsNotADigit", "0x00FF00", std::nullopt},
                                           ApplyHexCase{"aSignIsNotADigit", "+0FF00FF", std::nullopt},
                                           ApplyHexCase{"emptyIgnored", "", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccentPickerTest, MovingASliderRewritesTheCode) {
    open(0xFFFF0000);
    // Red has full saturation and value, so turning only the hue to 120 gives pure green. A value
    // of 0 then gives black whatever the hue.
    slider("hueSlider")->setValue(120);
    EXPECT_EQ(hexField()->text(), QStringLiteral("#00FF00"));
    slider("valueSlider")->setValue(0);
    EXPECT_EQ(hexField()->text(), QStringLiteral("#000000"));
}

TEST_F(AccentPickerTest, TypingAWholeCodeMovesThePreviewWithoutEnter) {
    open(0xFFFF0000);
    // open() shows the dialog and returns at once, whereas exec() would block the test before any
    // key is sent.
    dialog->open();
    // The field already holds #FF0000; with it selected, the first key replaces it instead of
    // adding to it.
    hexField()->selectAll();
    QTest::keyClicks(hexField(), QStringLiteral("#00FF0"));
    EXPECT_EQ(slider("hueSlider")->value(), 0) << "five digits are no code yet";
    QTest::keyClicks(hexField(), QStringLiteral("0"));
    EXPECT_EQ(slider("hueSlider")->value(), 120);
    EXPECT_EQ(dialog->hsv().toColor().rgba(), 0xFF00FF00u);
    // The sliders have just moved because of the typing, and the field must still hold the same
    // code.
    EXPECT_EQ(hexField()->text(), QStringLiteral("#00FF00"));
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(AccentPickerTest, EnterAppliesTheCodeAsTypedAndKeepsTheDialogOpen) {
    open(0xFFFF0000);
    dialog->open();
    // Lower case and without a hash, so a field rewritten by the picker would read #0000FF and
    // fail the check below.
    hexField()->setText(QStringLiteral("0000ff"));
    QTest::keyClick(hexField(), Qt::Key_Return);
    // Return usually presses the default button of a QDialog, which here would close the picker.
    // The visibility check matters because a result of 0 is also the value before any answer.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(hexField()->text(), QStringLiteral("0000ff"));
    EXPECT_EQ(slider("hueSlider")->value(), 240);
    EXPECT_EQ(dialog->hsv().toColor().rgba(), 0xFF0000FFu);
}

// The picker as the settings page opens it.
class CustomAccentTest : public SettingsFixture {
protected:
    AccentColorPickerDialog* picker() const { return screen->findChild<AccentColorPickerDialog*>(); }
};

TEST_F(CustomAccentTest, ChoosingACodeSetsTheAccentAndMarksItsOwnSwatch) {
    showScreen();
    click("customAccentButton");
    // The pointer is tested first, since the dialog may not exist yet when the wait begins.
    VANTREL_EVENTUALLY(picker() && picker()->isVisible());
    picker()->findChild<QLineEdit*>(QStringLiteral("hexField"))->setText(QStringLiteral("#123456"));
    picker()->findChild<QPushButton*>(QStringLiteral("accentPickerChoose"))->click();
    VANTREL_EVENTUALLY_EQ(provider->accentColor().rgba(), 0xFF123456u);
    // Lets the page update before the swatch is looked up, so the pointer is taken from the page
    // as it stands after the change.
    settle();
    auto* current = find<settings::ColorSwatch>("accentSwatchCurrent");
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->isMarked());
    EXPECT_EQ(current->color().rgba(), 0xFF123456u);
}

TEST_F(CustomAccentTest, CancellingChangesNothing) {
    showScreen();
    const QRgb before = provider->accentColor().rgba();
    click("customAccentButton");
    VANTREL_EVENTUALLY(picker() && picker()->isVisible());
    picker()->findChild<QLineEdit*>(QStringLiteral("hexField"))->setText(QStringLiteral("#123456"));
    picker()->findChild<QPushButton*>(QStringLiteral("accentPickerCancel"))->click();
    // Waits until the dialog is no longer among the screen's children, not merely hidden, before
    // the colour is compared.
    VANTREL_EVENTUALLY(!picker());
    EXPECT_EQ(provider->accentColor().rgba(), before);
}

TEST_F(CustomAccentTest, ThePickerEndsWithThePage) {
    showScreen();
    click("customAccentButton");
    VANTREL_EVENTUALLY(picker() != nullptr);
    // A QPointer turns null when the dialog is destroyed; a plain pointer would dangle and could
    // not show that.
    QPointer<AccentColorPickerDialog> open = picker();
    const QRgb before = provider->accentColor().rgba();
    // Destroys the page while the picker is still open: the dialog must go with it and leave the
    // accent as it was.
    screen.reset();
    settle();
    EXPECT_TRUE(open.isNull());
    EXPECT_EQ(provider->accentColor().rgba(), before);
}

}  // namespace
}  // namespace vantrel::testing
