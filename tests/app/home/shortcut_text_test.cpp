/*
 * Checks the two steps of a shortcut's text: shortcutTextFor() turns modifiers and a key into
 * lower-case parts joined by "+", and formatShortcut() turns such text into the form shown. The
 * table feeds the first step's result into the second, and a separate test formats hand-written
 * text.
 */
#include "app/widgets/shortcut_text.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// An empty `text` means the keys make no shortcut, and `shown` is then not compared. `name`
// becomes part of the test's name, so it must be unique and free of spaces and punctuation.
struct ShortcutCase {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    int key;
    const char* text;
    const char* shown;
};

class ShortcutTextTest : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(ShortcutTextTest, BuildsAndFormats) {
    const auto& c = GetParam();
    const QString text = shortcutTextFor(c.modifiers, c.key);
    EXPECT_EQ(text, QString::fromUtf8(c.text));
    if (!text.isEmpty()) {
        EXPECT_EQ(formatShortcut(text), QString::fromUtf8(c.shown));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ShortcutTextTest,
    ::testing::Values(
        ShortcutCase{"CtrlShiftF5", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F5, "ctrl+shift+f5",
                     "Ctrl + Shift + F5"},
        ShortcutCase{"LetterAlone", Qt::NoModifier, Qt::Key_A, "a", "A"},
        ShortcutCase{"ShiftedLetterStaysLowerCase", Qt::ShiftModifier, Qt::Key_G, "shift+g", "Shift + G"},
        ShortcutCase{"ModifierOrderIsCtrlAltShift", Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier,
                     Qt::Key_K, "ctrl+alt+shift+k", "Ctrl + Alt + Shift + K"},
        ShortcutCase{"AltF5", Qt::AltModifier, Qt::Key_F5, "alt+f5", "Alt + F5"},
        ShortcutCase{"Tab", Qt::NoModifier, Qt::Key_Tab, "tab", "Tab"},
        ShortcutCase{"ShiftTabArrivesAsBacktab", Qt::ShiftModifier, Qt::Key_Backtab, "shift+tab",
                     "Shift + Tab"},
        ShortcutCase{"MetaNeverTakesPart", Qt::MetaModifier | Qt::ControlModifier, Qt::Key_J, "ctrl+j",
                     "Ctrl + J"},
        ShortcutCase{"ModifierAloneHasNoText", Qt::ControlModifier, Qt::Key_Control, "", ""},
        ShortcutCase{"PlusWouldBreakTheSeparator", Qt::ControlModifier, Qt::Key_Plus, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Spaces around a part go before the parts are joined again with " + ". Letters after the first
// keep their case, so "numPad" gives "NumPad" and not "Numpad".
TEST(FormatShortcut, TrimsPartsAndCapitalisesOnlyTheFirstLetter) {
    EXPECT_EQ(formatShortcut(QStringLiteral(" ctrl + pgup ")), QStringLiteral("Ctrl + Pgup"));
    EXPECT_EQ(formatShortcut(QStringLiteral("alt+numPad")), QStringLiteral("Alt + NumPad"));
}

}  // namespace
}  // namespace vantrel
