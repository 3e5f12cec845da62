/*
 * Checks the sentence that explains rows whose state could not be read, first as a plain function
 * from a list of unread rows to one text, then as labels on the real tabs. The tab tests script
 * the launcher's answers through the fixture's fake, open the screen, show a tab, await its load
 * and settle before they look, since notes() sees only the labels that exist at that moment. They
 * then change the scripted answer and read again, so that a note is seen to go away as well as to
 * appear.
 */
#include "app/screens/boost/tabs/performance/performance_module.h"
#include "app/screens/boost/tweak_rows.h"
#include "tests/app/tweak_tabs/tweak_tabs_fixture.h"

#include <gtest/gtest.h>
#include <QLabel>

// A setting whose state could not be read said "Lecture impossible" on its row and nothing more until
// the user clicked it: why (PowerShell that cannot start, Windows' refusal) was only in that snack. The
// cards now say it at rest, once per cause.
namespace vantrel::testing {
namespace unread_at_rest_test {

using boostview::UnreadRow;

// --- The text ---

struct RowsCase {
    // Becomes the end of the test's name through the lambda below, so it must be unique and hold
    // only letters, digits and underscores.
    const char* name;
    QList<UnreadRow> unread;
    // Rows on the card, read or not. When they are all unread for one cause the text names none of
    // them; one unread row out of 4 is named.
    int rowCount;
    QString said;
};

class UnreadRowsText : public ::testing::TestWithParam<RowsCase> {};

// The last argument is the retry hint. It belongs in the result only if at least one cause carries
// true, and then once, at the very end.
TEST_P(UnreadRowsText, NamesEachCauseOnce) {
    EXPECT_EQ(boostview::_unreadRowsText(GetParam().unread, GetParam().rowCount,
                                         QStringLiteral("Cliquez pour relire.")),
              GetParam().said);
}

// Written without a final full stop, which the expected sentences add. The false flag keeps the
// retry hint away.
const ReadFailure kNotStarted{
    QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)"), false};
// Ends with its own full stop, and the expected text still holds a single one there. The true flag
// brings the retry hint.
const ReadFailure kRefused{QStringLiteral("la lecture a échoué : Accès refusé."), true};

// In "twoCauses" A and C share a sentence although B stands between them, and the causes follow
// the order in which they first appear. "noWords" has an empty cause, for which the text falls
// back to "la lecture a échoué".
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadRowsText,
    ::testing::Values(
        RowsCase{"everyRowRead", {}, 3, QString()},
        RowsCase{"everyRowOneCause",
                 {{QStringLiteral("A"), kNotStarted}, {QStringLiteral("B"), kNotStarted}},
                 2,
                 QStringLiteral("Lecture impossible : PowerShell n'a pas pu être lancé (le programme est "
                                "introuvable).")},
        RowsCase{"oneRowOfSeveral",
                 {{QStringLiteral("Game Mode"), kRefused}},
                 4,
                 QStringLiteral(
                     "Lecture impossible pour «\u00A0Game Mode\u00A0» : la lecture a échoué : Accès refusé. "
                     "Cliquez pour relire.")},
        RowsCase{"threeRowsOfFour",
                 {{QStringLiteral("A"), kNotStarted},
                  {QStringLiteral("B"), kNotStarted},
                  {QStringLiteral("C"), kNotStarted}},
                 4,
                 QStringLiteral("Lecture impossible pour «\u00A0A\u00A0», «\u00A0B\u00A0» et «\u00A0C\u00A0» "
                                ": PowerShell n'a pas pu être "
                                "lancé (le programme est introuvable).")},
        RowsCase{
            "twoCauses",
            {{QStringLiteral("A"), kRefused},
             {QStringLiteral("B"), kNotStarted},
             {QStringLiteral("C"), kRefused}},
            3,
            QStringLiteral(
                "Lecture impossible pour «\u00A0A\u00A0» et «\u00A0C\u00A0» : la lecture a échoué : Accès "
                "refusé. "
                "Lecture impossible pour «\u00A0B\u00A0» : PowerShell n'a pas pu être lancé (le programme "
                "est introuvable). Cliquez pour relire.")},
        RowsCase{"noWords",
                 {{QStringLiteral("A"), ReadFailure{QString(), true}}},
                 1,
                 QStringLiteral("Lecture impossible : la lecture a échoué. Cliquez pour relire.")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The tabs ---

QStringList notes(QWidget* root) {
    // Hidden labels are collected too, so an empty result means that no such label exists below
    // root. The power plan's label comes before the cards' notes, whatever their place on screen.
    QStringList texts;
    for (const char* name : {"currentPowerPlanUnread", "unreadRowsNote"})
        for (auto* label : root->findChildren<QLabel*>(QLatin1String(name))) texts << label->text();
    return texts;
}

struct TabCase {
    const char* name;
    int tab;
    // Counts both label names that notes() gathers, so an unread power plan adds one.
    int notes;  // cards that hold rows that could not be read
};

// Uses WithParamInterface and not TestWithParam, because TweakTabsTest already brings the
// ::testing::Test base and a second one would be ambiguous.
class UnreadRowsAtRest : public TweakTabsTest, public ::testing::WithParamInterface<TabCase> {
protected:
    void load() {
        switch (GetParam().tab) {
            case kPerformanceTab:
                await(performance()._loadPerformance());
                break;
            case kNetworkTab:
                await(network()._loadNetwork());
                break;
            case kOptimisationsTab:
                await(settings()._loadOptimisations());
                break;
            default:
                // ADD_FAILURE does not stop the test, so the message tells why the comparisons
                // after it fail for a tab that has no case here.
                ADD_FAILURE() << "no load for tab " << GetParam().tab;
        }
        settle();
    }
};

TEST_P(UnreadRowsAtRest, SayWhyWithoutATap) {
    fake.failToStart(QStringLiteral("powershell"));
    openWithoutWarmUp();
    show(GetParam().tab);
    load();
    // QStringList(n, text) repeats the text n times: performance expects two equal notes, network
    // one.
    EXPECT_EQ(
        notes(screen.get()),
        QStringList(GetParam().notes,
                    QStringLiteral("Lecture impossible : PowerShell n'a pas pu être lancé (le programme "
                                   "est introuvable).")));

    // Once read, nothing is left to explain.
    answerLoadedReadings();
    // Loads again on the same open screen, so the labels from the first load must be removed.
    load();
    EXPECT_EQ(notes(screen.get()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Tabs, UnreadRowsAtRest,
                         ::testing::Values(TabCase{"performance", kPerformanceTab, 2},
                                           TabCase{"network", kNetworkTab, 1},
                                           TabCase{"optimisations", kOptimisationsTab, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// One row Windows would not read among others that it did: the note names it and offers the tap, and a
// tap that reads it takes the note away.
TEST_F(TweakTabsTest, AnUnreadPerformanceRowIsNamedAndATapThatReadsItClearsTheNote) {
    answerLoadedReadings();
    // Comes after the general answers to replace just this one. The last argument is the exit
    // code, and 1 makes the reading fail.
    fake.onScript(QStringLiteral("AutoGameModeEnabled"), "", 1);
    openWithoutWarmUp();
    show(kPerformanceTab);
    await(performance()._loadPerformance());
    settle();
    // Index 0 has to be the setting whose script mentions AutoGameModeEnabled; settingValue(0)
    // below counts on the same place.
    const QString title = boosttabs::performanceSettings()[0].title;
    const QStringList shown = notes(screen.get());
    // Stops here if the count is wrong, because shown[0] would be out of range on an empty list.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Lecture impossible pour «\u00A0") + title +
                                    QStringLiteral("\u00A0» : la lecture a échoué")))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(". Cliquez sur un réglage non lu pour le relire.")))
        << shown[0].toStdString();

    fake.onScript(QStringLiteral("AutoGameModeEnabled"), "1");
    // Rows share the object name "toggleRow", so the title picks one. If none matched, nothing
    // would be clicked and the value below would stay unread.
    for (QWidget* row : screen->findChildren<QWidget*>(QStringLiteral("toggleRow")))
        if (row->property("title").toString() == title) click(row);
    settle();
    EXPECT_EQ(performance().settingValue(0), std::optional<bool>(true));
    EXPECT_EQ(notes(screen.get()), QStringList());
}

// The throttling row offered nothing on a tap while its state was unknown: it reads it again now, and a
// try that fails again keeps its cause on the card.
TEST_F(TweakTabsTest, AnUnknownThrottlingRowReadsAgainWhenTapped) {
    fake.failToStart(QStringLiteral("powershell"));
    openWithoutWarmUp();
    show(kNetworkTab);
    await(network()._loadNetwork());
    settle();
    fake.clearCalls();
    // PowerShell still cannot start: this tap reads, fails again and must leave one note, neither
    // none nor two.
    click(screen->findChild<QWidget*>(QStringLiteral("throttlingRow")));
    settle();
    EXPECT_EQ(
        snack(),
        QStringLiteral("Lecture impossible pour «\u00A0Désactiver le Network Throttling\u00A0» : PowerShell "
                       "n'a pas pu être lancé (le programme est introuvable). Son état est inconnu, "
                       "il ne peut donc pas être modifié."));
    EXPECT_EQ(notes(screen.get()).size(), 1);

    // This answer wins over the failure to start set above. The largest 32 bit value reads as
    // throttling disabled, which for this row is true.
    fake.onScript(QStringLiteral("NetworkThrottlingIndex"), "4294967295");
    click(screen->findChild<QWidget*>(QStringLiteral("throttlingRow")));
    settle();
    EXPECT_EQ(network().networkThrottlingDisabled(), std::optional<bool>(true));
    EXPECT_EQ(snack(), QStringLiteral("État relu : Network Throttling désactivé."));
    EXPECT_EQ(notes(screen.get()), QStringList());
}

}  // namespace unread_at_rest_test
}  // namespace vantrel::testing
