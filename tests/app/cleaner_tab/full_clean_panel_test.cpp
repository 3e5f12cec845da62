/*
 * Checks the full clean's progress panel from both ends: the texts and bar value computed from a
 * progress report, and the widgets built from one. Reports are put together by at(), with a log
 * from entries() or written out by hand; where a start time is needed it is set afterwards,
 * relative to the fixed clock kNow. The table cases compare title, bar, elapsed and remaining from
 * a single fullCleanPanelTexts call. The widget tests find children by object name, so a renamed
 * object in the panel breaks them.
 */
#include "app/screens/boost/tabs/cleaner/full_clean_panel.h"
#include "app/screens/boost/tabs/cleaner/cleaner_tab.h"
#include "app/widgets/view_parts.h"
#include "tests/support/unit_text.h"

#include <QLabel>

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel::boosttabs {
namespace full_clean_panel_test {

// A fixed clock: the functions under test take the current time as an argument, so elapsed times
// come out the same on every run.
const QDateTime kNow(QDate(2025, 3, 14), QTime(15, 9, 26));

// Errors go in after the done entries, so with errors > 0 the newest entry is a failure.
// entries(5, 1) gives "step 0" to "step 4", then "failed 0".
QList<FullCleanLogEntry> entries(int done, int errors = 0) {
    QList<FullCleanLogEntry> log;
    for (int i = 0; i < done; ++i) log.append({QStringLiteral("step %1").arg(i), QStringLiteral("done")});
    for (int i = 0; i < errors; ++i)
        log.append({QStringLiteral("failed %1").arg(i), QStringLiteral("error")});
    return log;
}

struct PanelCase {
    const char* name;
    FullCleanProgress progress;
    qint64 elapsedMs;  // -1: no start time
    const char* title;
    double bar;
    const char* elapsed;
    const char* remaining;
};

class PanelTexts : public ::testing::TestWithParam<PanelCase> {};

// The start time is worked out backwards from kNow: 30000 ms puts it at 15:08:56, and the panel
// has to read "30s" again.
TEST_P(PanelTexts, FollowTheLastReport) {
    FullCleanProgress p = GetParam().progress;
    if (GetParam().elapsedMs >= 0) p.startedAt = kNow.addMSecs(-GetParam().elapsedMs);
    const FullCleanPanelTexts t = fullCleanPanelTexts(p, kNow);
    EXPECT_EQ(t.title, QString::fromUtf8(GetParam().title));
    EXPECT_DOUBLE_EQ(t.progress, GetParam().bar);
    EXPECT_EQ(t.elapsed, QString::fromUtf8(GetParam().elapsed));
    EXPECT_EQ(t.remaining, QString::fromUtf8(GetParam().remaining));
}

// Leaves startedAt unset, along with the label and the freed bytes; tests that need them fill them
// in on the returned value.
FullCleanProgress at(int index, int count, const char* status, QList<FullCleanLogEntry> log) {
    FullCleanProgress p;
    p.stepIndex = index;
    p.stepCount = count;
    p.status = QString::fromLatin1(status);
    p.log = std::move(log);
    return p;
}

// Bar and estimate count differently. The bar follows the step index, plus one once the step is
// done; the estimate follows the log length. In errorDoesNotAdvance the bar stays at 4/13, while
// five logged steps in 125 s make 25 s each, times 8 left: 3m20s. In roundsToTheMillisecond 1001
// ms over 3 entries, times 12 left, is 4004 ms; cutting the average to 333 ms would give 3996 and
// show 3s. With no step logged or none left, the text stays "Estimation en cours…". Step numbers
// are held between 1 and the count, which itself shows as at least 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelTexts,
    ::testing::Values(
        PanelCase{"neverRun", FullCleanProgress{}, -1, "Nettoyage en cours • étape 1 / 1", 0.0, "Écoulé : 0s",
                  "Estimation en cours…"},
        PanelCase{"preparing", at(0, 0, "running", {}), 400, "Nettoyage en cours • étape 1 / 1", 0.0,
                  "Écoulé : 0s", "Estimation en cours…"},
        PanelCase{"runningThird", at(2, 13, "running", entries(2)), 30000,
                  "Nettoyage en cours • étape 3 / 13", 2.0 / 13, "Écoulé : 30s", "Restant estimé : 2m45s"},
        PanelCase{"thirdDone", at(2, 13, "done", entries(3)), 90000, "Nettoyage en cours • étape 3 / 13",
                  3.0 / 13, "Écoulé : 1m30s", "Restant estimé : 5m0s"},
        PanelCase{"errorDoesNotAdvance", at(4, 13, "error", entries(4, 1)), 125000,
                  "Nettoyage en cours • étape 5 / 13", 4.0 / 13, "Écoulé : 2m5s", "Restant estimé : 3m20s"},
        PanelCase{"roundsToTheMillisecond", at(1, 15, "done", entries(3)), 1001,
                  "Nettoyage en cours • étape 2 / 15", 2.0 / 15, "Écoulé : 1s", "Restant estimé : 4s"},
        PanelCase{"lastStepDone", at(12, 13, "done", entries(12, 1)), 60000,
                  "Nettoyage en cours • étape 13 / 13", 1.0, "Écoulé : 1m0s", "Estimation en cours…"},
        PanelCase{"indexBeyondTheCount", at(20, 13, "done", entries(13)), 0,
                  "Nettoyage en cours • étape 13 / 13", 1.0, "Écoulé : 0s", "Estimation en cours…"},
        PanelCase{"negativeIndex", at(-3, 13, "running", {}), 0, "Nettoyage en cours • étape 1 / 13", 0.0,
                  "Écoulé : 0s", "Estimation en cours…"},
        PanelCase{"startInTheFuture", at(0, 13, "running", {}), -5000, "Nettoyage en cours • étape 1 / 13",
                  0.0, "Écoulé : 0s", "Estimation en cours…"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CleanDurationText, MinutesAndSecondsWithoutPaddingOrSpaces) {
    using std::chrono::milliseconds;
    EXPECT_EQ(cleanDurationText(milliseconds(0)), QStringLiteral("0s"));
    // Part seconds are cut, not rounded: 59999 ms must not turn into a minute.
    EXPECT_EQ(cleanDurationText(milliseconds(59999)), QStringLiteral("59s"));
    EXPECT_EQ(cleanDurationText(milliseconds(60000)), QStringLiteral("1m0s"));
    EXPECT_EQ(cleanDurationText(milliseconds(90000)), QStringLiteral("1m30s"));
    EXPECT_EQ(cleanDurationText(milliseconds(125000)), QStringLiteral("2m5s"));
    // Minutes never roll over into hours: 3725 s is 62 × 60 + 5.
    EXPECT_EQ(cleanDurationText(milliseconds(3725000)), QStringLiteral("62m5s"));
}

TEST(FullCleanPanel, ListsTheLogNewestFirstInAShortScrollingList) {
    FullCleanProgress p = at(5, 13, "error", entries(5, 1));
    p.stepLabel = QStringLiteral("Cache des miniatures");
    p.freed = 5 * 1024 * 1024;
    p.startedAt = kNow.addSecs(-10);
    QWidget parent;
    QWidget* panel = CleanerTab::_buildFullCleanProgressPanel(p, kNow, &parent);
    const auto rows = panel->findChildren<QWidget*>(QStringLiteral("fullCleanLogRow"));
    // An assertion, because first() and last() below must not be called on an empty list.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.first()->property("status").toString(), QStringLiteral("error"));
    EXPECT_EQ(rows.first()->findChild<QLabel*>(QStringLiteral("fullCleanLogLabel"))->text(),
              QStringLiteral("failed 0"));
    EXPECT_EQ(rows.last()->findChild<QLabel*>(QStringLiteral("fullCleanLogLabel"))->text(),
              QStringLiteral("step 0"));
    EXPECT_LE(panel->findChild<QWidget*>(QStringLiteral("fullCleanLog"))->height(), 180);
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("fullCleanFreed"))->text(), nb("5,0_Mo libérés"));

    // An empty log builds no list widget at all, yet the freed label is still there and shows
    // zero.
    FullCleanProgress fresh;
    QWidget* empty = CleanerTab::_buildFullCleanProgressPanel(fresh, kNow, &parent);
    EXPECT_EQ(empty->findChild<QWidget*>(QStringLiteral("fullCleanLog")), nullptr);
    EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("fullCleanFreed"))->text(), nb("0_o libérés"));
}

// A step whose places do not exist cleaned nothing: grey and said in words, never a green tick; it
// still moves the bar on.
TEST(FullCleanPanel, AStepWithNothingToCleanIsNoTick) {
    FullCleanProgress p = at(1, 13, "nothing", {});
    // Written out by hand, since entries() only produces "done" and "error".
    p.log = {FullCleanLogEntry{QStringLiteral("Fichiers temporaires utilisateur"), QStringLiteral("done")},
             FullCleanLogEntry{QStringLiteral("Cache Microsoft Office"), QStringLiteral("nothing")}};
    p.startedAt = kNow.addSecs(-4);
    QWidget parent;
    QWidget* panel = CleanerTab::_buildFullCleanProgressPanel(p, kNow, &parent);
    const auto rows = panel->findChildren<QWidget*>(QStringLiteral("fullCleanLogRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.first()->property("status").toString(), QStringLiteral("nothing"));
    EXPECT_EQ(rows.first()->findChild<QLabel*>(QStringLiteral("fullCleanLogLabel"))->text(),
              QStringLiteral("Cache Microsoft Office : rien à nettoyer"));
    // Index 1 with "nothing" counts as finished, just as "done" would: (1 + 1) / 13.
    EXPECT_EQ(fullCleanPanelTexts(p, kNow).progress, 2.0 / 13);
    // The picture is optional: without the variable the test writes no file. The panel is never
    // shown, so it is given its size by hand before grab().
    const QString out = qEnvironmentVariable("VANTREL_RENDER_DIR");
    if (!out.isEmpty()) {
        panel->resize(560, panel->sizeHint().height());
        panel->grab().save(out + QStringLiteral("/full_clean_nothing.png"));
    }
}

}  // namespace full_clean_panel_test
}  // namespace vantrel::boosttabs
