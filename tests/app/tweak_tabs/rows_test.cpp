/*
 * Builds single rows and pills of the boost tabs without a screen, then checks their look and
 * their answer to a click. Labels are found by object name, so renaming one in the widgets breaks
 * these tests. Toggle rows are compared with a table of value against recommendation, and clicks
 * are sent to rows that may or may not act. The last part measures the painted pixels of a pill's
 * text in several fonts.
 */
#include "app/screens/boost/tweak_rows.h"
#include "app/widgets/icons.h"
#include "tests/support/label_ink.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include <memory>
#include <optional>

namespace vantrel::testing {
namespace rows_test {

using namespace boostview;

// Reads the colour from the label's palette. A missing label gives an invalid QColor, which equals
// no real colour, so the comparison fails instead of the test crashing.
QColor textColor(QWidget* root, const QString& name) {
    auto* label = root->findChild<QLabel*>(name);
    return label ? label->palette().color(QPalette::WindowText) : QColor();
}

// A missing label and an empty one both give an empty text, so this cannot prove that a label is
// absent.
QString text(QWidget* root, const QString& name) {
    auto* label = root->findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

struct ToggleCase {
    const char* name;
    // Empty when the reading failed, which is different from false.
    std::optional<bool> value;
    // Empty when neither state is advised.
    std::optional<bool> recommended;
    const char* pill;
    QColor pillColor;
    const char* badge;  // nullptr: no badge
    QColor badgeColor;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ToggleCase; otherwise a failure prints the raw bytes of the struct.
void PrintTo(const ToggleCase& c, std::ostream* os) {
    *os << c.name;
}

class ToggleRowLook : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ToggleRowLook, PillAndBadgeFollowTheValueAndTheRecommendation) {
    const ToggleCase& c = GetParam();
    // The null argument is the tap handler: this test only looks at the row and never clicks it.
    std::unique_ptr<QWidget> row(_toggleRow({QStringLiteral("Game Mode"), QStringLiteral("Sous-titre"),
                                             namedIcon(QStringLiteral("gamepad"), Qt::white), c.value,
                                             QStringLiteral("Bulle"), nullptr, c.recommended}));
    EXPECT_EQ(text(row.get(), QStringLiteral("toggleRowPillText")), QString::fromUtf8(c.pill));
    EXPECT_EQ(textColor(row.get(), QStringLiteral("toggleRowPillText")), c.pillColor);
    if (c.badge) {
        EXPECT_EQ(text(row.get(), QStringLiteral("toggleRowBadgeText")), QString::fromUtf8(c.badge));
        EXPECT_EQ(textColor(row.get(), QStringLiteral("toggleRowBadgeText")), c.badgeColor);
    } else {
        // Looks for the badge itself, not its text, because a badge with an empty label would pass
        // a text check.
        EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("toggleRowBadge")), nullptr);
    }
}

// An "off" pill is grey whatever is advised; an "on" pill turns amber only against the advice. For
// example, value false with recommended true gives a grey DÉSACTIVÉ and an amber "Recommandé :
// activer". A failed reading has its badge even without a recommendation.
INSTANTIATE_TEST_SUITE_P(ValueByRecommendation, ToggleRowLook,
                         ::testing::Values(ToggleCase{"OnAsRecommended", true, true, "ACTIVÉ", kStateGreen,
                                                      "Optimal pour le jeu", kStateGreen},
                                           ToggleCase{"OnAgainstTheRecommendation", true, false, "ACTIVÉ",
                                                      kStateAmber, "Recommandé : désactiver", kStateAmber},
                                           ToggleCase{"OnWithoutRecommendation", true, std::nullopt, "ACTIVÉ",
                                                      kStateGreen, nullptr, QColor()},
                                           ToggleCase{"OffAsRecommended", false, false, "DÉSACTIVÉ",
                                                      kStateGrey, "Optimal pour le jeu", kStateGreen},
                                           ToggleCase{"OffAgainstTheRecommendation", false, true, "DÉSACTIVÉ",
                                                      kStateGrey, "Recommandé : activer", kStateAmber},
                                           ToggleCase{"OffWithoutRecommendation", false, std::nullopt,
                                                      "DÉSACTIVÉ", kStateGrey, nullptr, QColor()},
                                           // A reading that failed is no value, whatever is recommended.
                                           ToggleCase{"UnreadWithRecommendation", std::nullopt, true, "—",
                                                      kStateGrey, "Lecture impossible", kStateGrey},
                                           ToggleCase{"UnreadWithoutRecommendation", std::nullopt,
                                                      std::nullopt, "—", kStateGrey, "Lecture impossible",
                                                      kStateGrey}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToggleRow, ATapAsksForTheOppositeAndLeavesTheRowAsItIs) {
    for (const bool value : {true, false}) {
        QList<bool> asked;
        std::unique_ptr<QWidget> row(_toggleRow({QStringLiteral("Transparence"), QString(), QIcon(), value,
                                                 QString(), [&asked](bool v) { asked << v; }, false}));
        // The row is never shown, so it gets a definite size here for the click at its centre.
        row->resize(400, 60);
        QTest::mouseClick(row.get(), Qt::LeftButton, Qt::NoModifier, row->rect().center());
        // Comparing the whole list also catches a handler called twice: a row at true must give
        // exactly [false].
        EXPECT_EQ(asked, QList<bool>{!value});
        // The tap is only a request. The row keeps its old value and pill, since the write behind
        // it may still be refused.
        EXPECT_EQ(row->property("value").toBool(), value);
        EXPECT_EQ(text(row.get(), QStringLiteral("toggleRowPillText")),
                  value ? QStringLiteral("ACTIVÉ") : QStringLiteral("DÉSACTIVÉ"));
    }
}

TEST(ToggleRow, AnUnknownStateOffersNoSwitch) {
    QList<bool> asked;
    std::unique_ptr<QWidget> row(_toggleRow({QStringLiteral("Transparence"), QString(), QIcon(), std::nullopt,
                                             QString(), [&asked](bool v) { asked << v; }, true}));
    row->resize(400, 60);
    QTest::mouseClick(row.get(), Qt::LeftButton, Qt::NoModifier, row->rect().center());
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(row->property("known").toBool());
    // The property must be unset, not false: toBool() would return false for both and hide the
    // difference between unread and off.
    EXPECT_FALSE(row->property("value").isValid());
}

TEST(CleanRow, RunsItsActionUnlessInert) {
    for (const bool inert : {false, true}) {
        // Declared inside the loop, so the inert row starts from zero again.
        int taps = 0;
        std::unique_ptr<QWidget> row(
            _cleanRow({QStringLiteral("Flush DNS"), QString(), QIcon(), QString(),
                       QStringLiteral("Action réseau"), [&taps] { ++taps; }, inert}));
        row->resize(400, 60);
        QTest::mouseClick(row.get(), Qt::LeftButton, Qt::NoModifier, row->rect().center());
        EXPECT_EQ(taps, inert ? 0 : 1) << "inert " << inert;
        EXPECT_EQ(row->cursor().shape(), inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }
}

// The pill's text, accents of capitals included, is drawn inside the label (which clips what it paints)
// and inside the pill's border, in every face of the family the application may fall back to.
struct PillCase {
    const char* text;
    const char* family;
};

void PrintTo(const PillCase& c, std::ostream* os) {
    *os << c.text << " in " << c.family;
}

// The application font is global to the process. It is saved and put back around each case, even
// after a failed assertion, so that later tests do not inherit the face.
class StatusPillText : public ::testing::TestWithParam<PillCase> {
protected:
    void SetUp() override { _font = QApplication::font(); }
    void TearDown() override { QApplication::setFont(_font); }
    QFont _font;
};

TEST_P(StatusPillText, AccentsAndDescendersFitInsideThePill) {
    const PillCase& c = GetParam();
    QFont family = QApplication::font();
    family.setFamily(QString::fromUtf8(c.family));
    // Set before the pill is built, so that the pill is created and sized with the face under
    // test.
    QApplication::setFont(family);
    QWidget parent;
    QWidget* pill =
        _statusPill(QString::fromUtf8(c.text), kStateGreen, true, QStringLiteral("pill"), &parent);
    parent.show();
    // The parent has no layout, so the pill must take its preferred size by itself before anything
    // is measured.
    pill->adjustSize();
    auto* label = pill->findChild<QLabel*>(QStringLiteral("pillText"));
    ASSERT_NE(label, nullptr);
    QTest::qWait(1);

    const QRect ink = labelInk(*label);
    EXPECT_GE(ink.top(), 0) << "cut at the label's top";
    // QRect::bottom() is the last row inside the rectangle: a label 20 px high has rows 0 to 19,
    // hence the minus one.
    EXPECT_LE(ink.bottom(), label->height() - 1) << "cut at the label's bottom";
    // Moves the ink from label to pill coordinates. This holds only while the label is a direct
    // child of the pill, as pos() is relative to the parent.
    const QRect inPill = ink.translated(label->pos());
    // For a pill 24 px high, rows 0 to 23, the text must stay within rows 1 to 22.
    const QRect inside = pill->rect().adjusted(1, 1, -1, -1);  // within the 1 px border
    EXPECT_GE(inPill.top(), inside.top());
    EXPECT_LE(inPill.bottom(), inside.bottom());
    EXPECT_GE(inPill.left(), inside.left());
    EXPECT_LE(inPill.right(), inside.right());
}

// The same word runs in three faces because their metrics differ. The last text joins accented
// capitals, a cedilla and descenders, to reach both the top and the bottom edge.
INSTANTIATE_TEST_SUITE_P(
    TextsByFace, StatusPillText,
    ::testing::Values(PillCase{"ACTIVÉ", "DejaVu Sans"}, PillCase{"DÉSACTIVÉ", "DejaVu Sans"},
                      PillCase{"ARRÊTÉ", "DejaVu Sans"}, PillCase{"ÉQUILIBRÉ", "DejaVu Sans"},
                      PillCase{"DÉSACTIVÉ", "DejaVu Serif"}, PillCase{"DÉSACTIVÉ", "DejaVu Sans Condensed"},
                      PillCase{"ÀÔÇ gjpq", "DejaVu Sans"}));

}  // namespace rows_test
}  // namespace vantrel::testing
