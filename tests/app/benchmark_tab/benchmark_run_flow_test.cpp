// Tab 13's run: one at a time, the scene's metrics handed to the engine once, the name dialog, the
// named result stored, uploaded and opened in tab 14 through the screen's tab change.
#include "app/screens/boost/tabs/benchmark/benchmark_name_dialog.h"
#include "tests/app/benchmark_tab/benchmark_tab_fixture.h"
#include "tests/support/layout_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace benchmark_run_flow_test {

// Drives the benchmark tab of a real screen over the fixture's fake services and checks what a run
// leaves behind. A test sets fields of `bench`, opens the screen, starts a run by clicking the
// card or by awaiting `_runBenchmark()`, then reads what the fake recorded and what the screen
// shows. The fake reads most of its fields when a service is called, but `useRealDialogs` when the
// services are built, so that flag must be set before `openBenchmark()`. Tests that need a run
// caught halfway hold it on a `Gate`, and later ones answer the real name dialog instead of a
// canned reply.
class BenchmarkRunFlow : public BenchmarkTabTest {};

TEST_F(BenchmarkRunFlow, ASuccessfulRunNamesStoresUploadsAndOpensTheDetailInTheHistoryTab) {
    openBenchmark();
    // Drops what opening the screen logged, so the tab change looked for below can only come from
    // the run.
    clearLog();
    click(QStringLiteral("benchRunCard"));
    ASSERT_TRUE(eventually([&] { return !module()->running(); }));
    settle();

    EXPECT_EQ(bench.runCalls, 1);
    EXPECT_EQ(bench.sceneCalls, 1);
    // Asserted because the optional is dereferenced on the next line.
    ASSERT_TRUE(bench.metricsRead);
    EXPECT_EQ(*bench.metricsRead, bench.sceneMetrics);
    // The fake result was created at 09:00 plus 30 minutes on 7 March, and the offered name
    // carries that same day and time.
    EXPECT_EQ(bench.promptedDefaults, QStringList{"Benchmark 07/03 09:30"});
    ASSERT_FALSE(bench.saved.isEmpty());
    // A reference into `bench.saved`: one more save could reallocate the list, so it is last used
    // before the wait for the upload.
    const BenchmarkResult& named = bench.saved.first();
    EXPECT_EQ(named.id, bench.runResult.id);
    EXPECT_EQ(named.benchmarkName, QStringLiteral("Mon PC"));
    EXPECT_EQ(named.machineName, QStringLiteral("DESKTOP-GAMER"));
    EXPECT_EQ(module()->lastResult()->benchmarkName, QStringLiteral("Mon PC"));

    // Tab 14 came through the screen's tab change: reported and stored like a click.
    EXPECT_EQ(screen->currentTab(), kBenchmarkHistoryTab);
    EXPECT_TRUE(log.contains(QStringLiteral("env:watchdog boost 14")));
    EXPECT_TRUE(module()->detailOpen());
    ASSERT_NE(find(QStringLiteral("benchDetail")), nullptr);
    EXPECT_EQ(find(QStringLiteral("benchDetail"))->property("resultId").toString(), bench.runResult.id);
    // The scores are taken from the stored result rather than written out, so the test checks the
    // message and not the scoring formula.
    const QString expected = QStringLiteral("Test terminé : performance brute %1 • score global %2")
                                 .arg(named.purePerformanceScore())
                                 .arg(named.cumulativeScore());
    EXPECT_TRUE(snacks.shown.contains(expected)) << snacks.shown.join(" | ").toStdString();
    // The upload has its own wait, since `running()` turning false does not tell that it was made.
    ASSERT_TRUE(eventually([&] { return !bench.submits.isEmpty(); }));
    EXPECT_EQ(bench.submits.first().result.id, bench.runResult.id);
    // Before naming it, the user was told it would be published.
    ASSERT_EQ(bench.promptedNotices.size(), 1);
    EXPECT_TRUE(bench.promptedNotices.first().startsWith(
        QStringLiteral("Ce résultat sera publié dans le comparatif en ligne")));
}

// A run whose GPU nothing measured: kept, shown as partial, never published, and the name dialog says so.
TEST_F(BenchmarkRunFlow, APartialRunIsKeptMarkedAndNeverUploaded) {
    // The GPU score is the floor of 100 with `measured.gpu` false; it is that flag, kept in the
    // stored copy, that makes the result partial.
    bench.runResult = partialResult("1741334400000", 30);
    openBenchmark();
    click(QStringLiteral("benchRunCard"));
    ASSERT_TRUE(eventually([&] { return !module()->running(); }));
    settle();
    QTest::qWait(50);  // an upload started without waiting would have been made by now

    EXPECT_TRUE(bench.submits.isEmpty());
    ASSERT_EQ(bench.promptedNotices.size(), 1);
    EXPECT_EQ(bench.promptedNotices.first(),
              QStringLiteral("Résultat partiel (GPU non mesuré) : il reste dans votre historique et ne sera "
                             "pas publié dans le comparatif en ligne."));
    ASSERT_FALSE(bench.saved.isEmpty());
    EXPECT_TRUE(bench.saved.first().isPartial());
    EXPECT_EQ(screen->currentTab(), kBenchmarkHistoryTab);
    EXPECT_TRUE(
        snacks.shown.contains(QStringLiteral("Test terminé avec un score partiel (GPU non mesuré) : résultat "
                                             "gardé dans l'historique, non publié.")))
        << snacks.shown.join(" | ").toStdString();
    // No message at all may claim a global score, not just the last one.
    for (const QString& shown : snacks.shown) EXPECT_FALSE(shown.contains(QStringLiteral("score global")));
    EXPECT_EQ(text(QStringLiteral("benchDetailTier")), QStringLiteral("Score partiel"));
}

TEST_F(BenchmarkRunFlow, WhileARunGoesOnTheCardShowsItsProgressAndASecondClickStartsNothing) {
    // `bench.holdRun` keeps a plain pointer to this local, so the run has to get past the gate
    // before the test returns.
    Gate hold;
    bench.holdRun = &hold;
    openBenchmark();
    click(QStringLiteral("benchRunCard"));
    // The click also settles, so the fake has by now reported 0.62, opened the scene and stopped
    // at the gate.
    ASSERT_TRUE(module()->running());
    EXPECT_EQ(text(QStringLiteral("benchRunTitle")), QStringLiteral("Initialisation scène GPU..."));
    EXPECT_EQ(text(QStringLiteral("benchRunSubtitle")), QStringLiteral("62% terminé"));
    EXPECT_NE(find(QStringLiteral("benchRunBar")), nullptr);
    EXPECT_EQ(find(QStringLiteral("benchRunChip")), nullptr);
    click(QStringLiteral("benchRunCard"));
    // A direct call while the first run is held must come back by itself: were it to join that
    // run, it would wait on a gate that is still closed.
    await(module()->_runBenchmark());
    EXPECT_EQ(bench.runCalls, 1);

    // Another tab meanwhile: the run goes on, and coming back shows it as it is now.
    showTab(kOverviewTab);
    // The fake reports no progress while held, so the 62% read after coming back is kept state and
    // not a fresh report.
    showTab(kBenchmarkTab);
    EXPECT_EQ(text(QStringLiteral("benchRunSubtitle")), QStringLiteral("62% terminé"));
    hold.open();
    ASSERT_TRUE(eventually([&] { return !module()->running(); }));
}

TEST_F(BenchmarkRunFlow, AnEngineFailureSaysSoLeavesTheCardIdleAndStaysOnTheTab) {
    // The fake throws after two progress reports and before the scene, so the card has already
    // left its idle look and must return to it.
    bench.runFails = true;
    openBenchmark();
    click(QStringLiteral("benchRunCard"));
    ASSERT_TRUE(eventually([&] { return !module()->running(); }));
    settle();
    EXPECT_TRUE(snacks.shown.contains(QStringLiteral("Le test n'a pas pu se terminer. Réessayez.")));
    EXPECT_EQ(screen->currentTab(), kBenchmarkTab);
    EXPECT_EQ(text(QStringLiteral("benchRunTitle")), QStringLiteral("Lancer le benchmark"));
    EXPECT_TRUE(bench.promptedDefaults.isEmpty());
    EXPECT_TRUE(bench.submits.isEmpty());
}

TEST_F(BenchmarkRunFlow, AFailingSceneGivesTheEngineTheAllZeroValue) {
    // The scene throws, yet the fake engine still waits on its metrics slot. The run can finish
    // only if the slot is filled all the same, here with the all-zero value.
    bench.sceneFails = true;
    openBenchmark();
    await(module()->_runBenchmark());
    ASSERT_TRUE(bench.metricsRead);
    EXPECT_EQ(*bench.metricsRead, kNoGpuVisualMetrics);
}

TEST_F(BenchmarkRunFlow, AFailingSaveAfterTheEngineEndsTheRunWithTheMessage) {
    openBenchmark();
    // Only the named save fails. The fake engine stores its own result through `putFirst()`, which
    // ignores this flag, and so the unnamed entry survives.
    bench.saveFails = true;
    await(module()->_runBenchmark());
    settle();
    EXPECT_FALSE(module()->running());
    EXPECT_TRUE(snacks.shown.contains(QStringLiteral("Le test n'a pas pu se terminer. Réessayez.")));
    EXPECT_EQ(screen->currentTab(), kBenchmarkTab);
    // The engine's unnamed entry stays.
    ASSERT_FALSE(bench.local.isEmpty());
    EXPECT_EQ(bench.local.first().benchmarkName, QString());
}

struct OwnerCase {
    // Used as the test's name suffix, which gtest limits to letters, digits and underscores.
    const char* label;
    // In the order of the cases: token, account name, local name.
    boosttabs::BenchmarkAccount account;
    const char* owner;
};

// The parameter interface is mixed in because the base is a plain fixture without parameters.
class BenchmarkRunOwner : public BenchmarkRunFlow, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(BenchmarkRunOwner, TheOwnerIsTheAccountNameWithATokenElseTheLocalName) {
    bench.account = GetParam().account;
    openBenchmark();
    await(module()->_runBenchmark());
    ASSERT_FALSE(bench.saved.isEmpty());
    EXPECT_EQ(bench.saved.first().ownerName, QString::fromUtf8(GetParam().owner));
}

// "signedOut" is the telling case: the account name "neo" is still there, but without a token the
// owner is "Thomas".
INSTANTIATE_TEST_SUITE_P(Accounts, BenchmarkRunOwner,
                         ::testing::Values(OwnerCase{"signedIn", {"tok", "neo", "Thomas"}, "neo"},
                                           OwnerCase{"signedOut", {"", "neo", "Thomas"}, "Thomas"},
                                           OwnerCase{"nobody", {"", "", ""}, ""}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(BenchmarkRunFlow, AResultThatAlreadyHasANameOffersItAsTheDefault) {
    bench.runResult.benchmarkName = QStringLiteral("Déjà nommé");
    // The dialog gives no answer; the result is still saved, under the name that was offered.
    bench.nameAnswer = std::nullopt;
    openBenchmark();
    await(module()->_runBenchmark());
    EXPECT_EQ(bench.promptedDefaults, QStringList{"Déjà nommé"});
    EXPECT_EQ(bench.saved.first().benchmarkName, QStringLiteral("Déjà nommé"));
}

TEST_F(BenchmarkRunFlow, TheScreenClosedMidRunKeepsTheUnnamedResultAndAsksNothing) {
    Gate hold;
    bench.holdRun = &hold;
    openBenchmark();
    click(QStringLiteral("benchRunCard"));
    ASSERT_EQ(bench.runCalls, 1);
    // Destroys the module, a child of the screen, while its run is suspended. The fake belongs to
    // the fixture and lives on, so opening the gate still lets the engine store its unnamed
    // result, but nothing may follow from it.
    screen.reset();
    hold.open();
    settle();
    EXPECT_TRUE(bench.promptedDefaults.isEmpty());
    EXPECT_TRUE(bench.saved.isEmpty());
    EXPECT_TRUE(bench.submits.isEmpty());
    ASSERT_EQ(bench.local.size(), 1);
    EXPECT_EQ(bench.local.first().benchmarkName, QString());
}

// The real name dialog, driven as a user would.
class BenchmarkNameDialog : public BenchmarkRunFlow {
protected:
    // With the flag set, `services()` leaves the live `promptName` and `confirmDelete` in place
    // instead of the canned answers.
    void SetUp() override { bench.useRealDialogs = true; }
    // Starts a run and waits for its name dialog.
    QDialog* runUntilAsked() {
        openBenchmark();
        click(QStringLiteral("benchRunCard"));
        QDialog* asked = nullptr;
        // The result of the wait is ignored: on a timeout the last lookup is returned, possibly
        // null, so callers assert it before use.
        eventually(
            [&] { return (asked = dialog(QStringLiteral("benchmarkNameDialog"))) && asked->isVisible(); });
        return asked;
    }
    QString storedName() {
        eventually([&] { return !module()->running(); });
        settle();
        return bench.saved.isEmpty() ? QStringLiteral("<none>") : bench.saved.first().benchmarkName;
    }
};

TEST_F(BenchmarkNameDialog, FieldCounterAndLimit) {
    QDialog* asked = runUntilAsked();
    ASSERT_NE(asked, nullptr);
    auto* field = asked->findChild<QLineEdit*>(QStringLiteral("benchmarkNameField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Benchmark 07/03 09:30"));
    EXPECT_EQ(labelText(asked->findChild<QLabel*>(QStringLiteral("benchmarkNameCounter"))),
              QStringLiteral("21/60"));
    field->clear();
    // Typed key by key so that the field's own limit applies: of 70 characters the last 10 are
    // dropped.
    QTest::keyClicks(field, QString(70, QLatin1Char('x')));
    EXPECT_EQ(field->text().size(), boosttabs::kBenchmarkNameMaxLength);
    EXPECT_EQ(labelText(asked->findChild<QLabel*>(QStringLiteral("benchmarkNameCounter"))),
              QStringLiteral("60/60"));
    asked->findChild<QPushButton*>(QStringLiteral("benchmarkNameConfirm"))->click();
    EXPECT_EQ(storedName(), QString(60, QLatin1Char('x')));
}

// The dialog says in one sentence what becomes of the result once named.
TEST_F(BenchmarkNameDialog, SaysWhetherTheResultWillBePublished) {
    for (const bool partial : {false, true}) {
        if (partial) {
            // The second pass needs a fresh screen, closed before the fake's result is swapped for
            // a partial one.
            screen.reset();
            bench.runResult = partialResult("1741334400000", 30);
        }
        QDialog* asked = runUntilAsked();
        ASSERT_NE(asked, nullptr);
        auto* notice = asked->findChild<QLabel*>(QStringLiteral("benchmarkNameNotice"));
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        // One check for both passes: the refusal to publish must appear exactly when the result is
        // partial.
        EXPECT_EQ(labelText(notice).contains(QStringLiteral("ne sera pas publié")), partial)
            << labelText(notice).toStdString();
        EXPECT_TRUE(labelText(notice).contains(QStringLiteral("comparatif en ligne")));
        asked->findChild<QPushButton*>(QStringLiteral("benchmarkNameKeep"))->click();
        // Called for its wait alone, so that the run is over before the next pass closes the
        // screen.
        storedName();
    }
}

TEST_F(BenchmarkNameDialog, RenderedForReview) {
    QDialog* asked = runUntilAsked();
    ASSERT_NE(asked, nullptr);
    QTest::qWait(80);
    expectLaidOut(screen.get());
    expectLaidOut(asked);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    // `grab()` draws a widget and its children but no separate window, so the dialog's picture is
    // painted over the screen's.
    QImage image = screen->grab().toImage();
    QPainter painter(&image);
    const QPoint at =
        asked->mapTo(asked->window(), QPoint(0, 0)) - screen->mapTo(screen->window(), QPoint(0, 0));
    painter.drawPixmap(at, asked->grab());
    painter.end();
    EXPECT_TRUE(image.save(folder + QStringLiteral("/benchmark_tab13_name_dialog.png")));
    asked->findChild<QPushButton*>(QStringLiteral("benchmarkNameKeep"))->click();
    storedName();
}

TEST_F(BenchmarkNameDialog, KeepGivesTheDefaultUnchanged) {
    QDialog* asked = runUntilAsked();
    ASSERT_NE(asked, nullptr);
    // The typed text must be ignored: this button gives back the offered name, whatever the field
    // holds.
    asked->findChild<QLineEdit*>(QStringLiteral("benchmarkNameField"))->setText(QStringLiteral("autre"));
    asked->findChild<QPushButton*>(QStringLiteral("benchmarkNameKeep"))->click();
    EXPECT_EQ(storedName(), QStringLiteral("Benchmark 07/03 09:30"));
}

TEST_F(BenchmarkNameDialog, BlankValidateStoresAnEmptyName) {
    QDialog* asked = runUntilAsked();
    ASSERT_NE(asked, nullptr);
    // Three spaces are trimmed to nothing, and confirming stores that empty name instead of
    // falling back to the default.
    asked->findChild<QLineEdit*>(QStringLiteral("benchmarkNameField"))->setText(QStringLiteral("   "));
    asked->findChild<QPushButton*>(QStringLiteral("benchmarkNameConfirm"))->click();
    EXPECT_EQ(storedName(), QString());
}

TEST_F(BenchmarkNameDialog, DismissedWithEscapeStoresTheDefault) {
    QDialog* asked = runUntilAsked();
    ASSERT_NE(asked, nullptr);
    // Escape counts as keeping the default, unlike confirming a blank field.
    QTest::keyClick(asked, Qt::Key_Escape);
    EXPECT_EQ(storedName(), QStringLiteral("Benchmark 07/03 09:30"));
}

TEST(BenchmarkDefaultName, DayMonthHourMinuteZeroFilled) {
    // Day before month, no year, and each part padded to two digits: 9:05 gives "09:05".
    EXPECT_EQ(boosttabs::BenchmarkModule::_defaultBenchmarkName(QDateTime(QDate(2026, 3, 7), QTime(9, 5))),
              QStringLiteral("Benchmark 07/03 09:05"));
    EXPECT_EQ(
        boosttabs::BenchmarkModule::_defaultBenchmarkName(QDateTime(QDate(2025, 12, 31), QTime(23, 59))),
        QStringLiteral("Benchmark 31/12 23:59"));
}

}  // namespace benchmark_run_flow_test
}  // namespace vantrel::testing
