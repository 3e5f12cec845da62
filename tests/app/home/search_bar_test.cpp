/*
 * Drives a shown SearchBar through its child field and clear button, while the two callbacks given
 * to it record into the fixture: reported texts go into a list, clears into a counter. The tests
 * act on the field or the bar, then compare that record with the field's text, the clear button's
 * opacity or the focus state.
 */
#include "app/widgets/search_bar.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include "tests/support/eventually.h"

namespace vantrel {
namespace {

class SearchBarTest : public ::testing::Test {
protected:
    SearchBarTest()
        : bar(
              QStringLiteral("Rechercher une application..."), [this](const QString& t) { changes << t; },
              [this] { ++clears; }) {
        bar.resize(500, 60);
        bar.show();
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // wait is recorded and the test still runs.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }
    // Declared before the bar, whose callbacks write to these members: the bar is then destroyed
    // first.
    QStringList changes;
    int clears = 0;
    SearchBar bar;
};

TEST_F(SearchBarTest, EveryKeystrokeReachesOnChangedAndTheClearButtonFollows) {
    QLineEdit* field = bar.findChild<QLineEdit*>("searchInput");
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Rechercher une application..."));
    EXPECT_EQ(bar.clearOpacity(), 0.0);
    QTest::keyClick(field, Qt::Key_D);
    QTest::keyClick(field, Qt::Key_O);
    // Each report carries the whole text so far, not the key typed.
    EXPECT_EQ(changes, (QStringList{QStringLiteral("d"), QStringLiteral("do")}));
    VANTREL_EVENTUALLY_EQ(bar.clearOpacity(), 1.0);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(changes.last(), QString());
    VANTREL_EVENTUALLY_EQ(bar.clearOpacity(), 0.0);
    // Emptying the field with Backspace reports an empty text but does not count as a clear.
    EXPECT_EQ(clears, 0);
}

TEST_F(SearchBarTest, ClearEmptiesReportsEmptyTextAndCallsOnClear) {
    QLineEdit* field = bar.findChild<QLineEdit*>("searchInput");
    QTest::keyClicks(field, QStringLiteral("zel"));
    // Drops the reports made while typing, so the click must account for exactly one.
    changes.clear();
    bar.findChild<QToolButton*>("searchClear")->click();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(changes, QStringList{QString()});
    EXPECT_EQ(clears, 1);
    VANTREL_EVENTUALLY_EQ(bar.clearOpacity(), 0.0);
}

TEST_F(SearchBarTest, RebuiltFieldShowsTheTextStillFilteringWithoutReportingIt) {
    bar.setText(QStringLiteral("doc"));
    EXPECT_EQ(bar.findChild<QLineEdit*>("searchInput")->text(), QStringLiteral("doc"));
    // Read without polling: setText() has to bring the button to full opacity before it returns.
    EXPECT_EQ(bar.clearOpacity(), 1.0);
    EXPECT_TRUE(changes.isEmpty());
}

// The focus events go to the field itself: whether the window is the active one belongs to the display,
// which other programs share (an inactive window's field gets no focus event from setFocus()).
TEST_F(SearchBarTest, FocusIsTracked) {
    QLineEdit* field = bar.findChild<QLineEdit*>("searchInput");
    const auto sendFocus = [field](QEvent::Type type) {
        QFocusEvent event(type, Qt::TabFocusReason);
        QCoreApplication::sendEvent(field, &event);
    };
    // Starts from a known unfocused state, whatever focus showing the window gave.
    sendFocus(QEvent::FocusOut);
    EXPECT_FALSE(bar.hasFocusedField());
    sendFocus(QEvent::FocusIn);
    EXPECT_TRUE(bar.hasFocusedField());
    sendFocus(QEvent::FocusOut);
    EXPECT_FALSE(bar.hasFocusedField());
}

}  // namespace
}  // namespace vantrel
