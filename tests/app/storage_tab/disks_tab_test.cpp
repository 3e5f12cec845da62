// Tab 7: one card per drive, its bar, and what the optimise button reports.
#include "app/platform/process_launcher.h"
#include "app/services/boost/large_files.h"
#include "app/services/boost/runner.h"
#include "app/widgets/view_parts.h"
#include "tests/app/storage_tab/storage_tab_fixture.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/shared_elevation.h"
#include "tests/support/unit_text.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace disks_tab_test {

using boostview::ThinBar;

// 2^30 bytes in 64 bits, so 500 * kGb does not overflow and 200 * kGb reads as "200,00 Go" on a
// card.
constexpr qint64 kGb = 1LL << 30;

// Tests think in used space while the struct takes free space: a total of 500 with 200 used is
// stored as 300 free.
DiskUsageInfo usedAt(const QString& drive, qint64 total, qint64 used) {
    return {drive, total, total - used};
}

class DisksTabTest : public StorageTabsTest {
protected:
    // Cards share one object name, so the accessible name, which holds the drive, tells them
    // apart. Gives null when no card matches, and the two helpers below pass that null on.
    QWidget* card(const QString& drive) const {
        for (QWidget* c : findAll(QStringLiteral("diskCard"))) {
            if (c->accessibleName() == drive) return c;
        }
        return nullptr;
    }
    // Null means either no card or a card without a bar; a test that expects no bar has to check
    // the card first.
    ThinBar* bar(const QString& drive) const {
        QWidget* c = card(drive);
        return c ? c->findChild<ThinBar*>(QStringLiteral("diskUsageBar")) : nullptr;
    }
    QWidget* button(const QString& drive) const {
        QWidget* c = card(drive);
        return c ? c->findChild<QWidget*>(QStringLiteral("diskOptimizeButton")) : nullptr;
    }
};

TEST_F(DisksTabTest, WithoutDrivesItSaysNoneWasFound) {
    openStorage(kDisksTab);
    EXPECT_EQ(text(QStringLiteral("diskNone")), QStringLiteral("Aucun disque détecté"));
}

// An empty list is "no drive" only from a reading that came in: before it the tab waits, and a reading
// that failed is not one that found nothing.
TEST_F(DisksTabTest, WithoutAReadingItNeitherClaimsNoDriveNorShowsOne) {
    // The reading is held at the gate and set to fail once released, so waiting and failure are
    // seen as two separate states.
    holdSystemInfo = true;
    systemInfoFails = true;
    openStorage(kDisksTab);
    EXPECT_NE(findAll(QStringLiteral("diskLoader")).size(), 0);
    EXPECT_TRUE(findAll(QStringLiteral("diskNone")).isEmpty());
    systemInfoGate.open();
    settle();
    EXPECT_TRUE(findAll(QStringLiteral("diskLoader")).isEmpty());
    EXPECT_TRUE(findAll(QStringLiteral("diskNone")).isEmpty());
    EXPECT_EQ(
        text(QStringLiteral("diskUnreadable")),
        QStringLiteral("Impossible de lire les disques : la lecture a échoué. Nouvel essai dans quelques "
                       "secondes."));
    // The next reading that comes in replaces the notice.
    systemInfoFails = false;
    holdSystemInfo = false;
    systemInfo.disks = {usedAt(QStringLiteral("C:"), 500 * kGb, 200 * kGb)};
    screen->refreshReadings();
    settle();
    EXPECT_TRUE(findAll(QStringLiteral("diskUnreadable")).isEmpty());
    EXPECT_EQ(findAll(QStringLiteral("diskCard")).size(), 1);
}

// A reading whose cause no new try mends (PowerShell ran nothing) can be read again at the user's word:
// once the cause is gone, the drives come.
TEST_F(DisksTabTest, AFailedReadingCanBeReadAgainAtTheUsersWord) {
    // The exception carries a whole run result, so a lambda called on the spot fills one in.
    systemInfoError = std::make_exception_ptr(BoostService::PsRunError([] {
        BoostService::PsResult run;
        run.status = BoostService::PsStatus::Error;
        run.error = BoostService::kRanNothingMessage;
        return run;
    }()));
    openStorage(kDisksTab);
    settle();
    // The notice and its button must both be there first, or their absence at the end would prove
    // nothing.
    ASSERT_FALSE(findAll(QStringLiteral("diskUnreadable")).isEmpty());
    ASSERT_FALSE(findAll(QStringLiteral("diskRereadButton")).isEmpty());
    systemInfoError = nullptr;
    systemInfo.disks = {usedAt(QStringLiteral("C:"), 500 * kGb, 200 * kGb)};
    // Counted after the tab has opened and settled, so the difference measures the press alone:
    // one press, one reading.
    const int before = systemInfoCalls;
    click(QStringLiteral("diskRereadButton"));
    settle();
    EXPECT_EQ(systemInfoCalls, before + 1);
    EXPECT_TRUE(findAll(QStringLiteral("diskUnreadable")).isEmpty());
    EXPECT_TRUE(findAll(QStringLiteral("diskRereadButton")).isEmpty());
    EXPECT_EQ(findAll(QStringLiteral("diskCard")).size(), 1);
}

// The notice names what stopped the reading as the runner saw it, and offers no new try where none helps.
struct DiskFailureCase {
    const char* name;
    // A factory rather than a ready exception, so each error is built when its test runs and not
    // while the cases are being registered.
    std::function<std::exception_ptr()> error;
    const char* shown;
};

class DiskReadingFailures : public DisksTabTest, public ::testing::WithParamInterface<DiskFailureCase> {};

TEST_P(DiskReadingFailures, NameTheirCause) {
    systemInfoError = GetParam().error();
    openStorage(kDisksTab);
    settle();
    // Compares the whole text, so a retry sentence that is wrongly added fails as surely as one
    // that is missing. Of the cases below, only WindowsRefused ends with "Nouvel essai dans
    // quelques secondes."
    EXPECT_EQ(text(QStringLiteral("diskUnreadable")), QString::fromUtf8(GetParam().shown));
}

// completed tells apart two runs with the same Error status: false where PowerShell ended without
// executing the script, true where the script ran and reported an error of its own.
BoostService::PsResult runOf(BoostService::PsStatus status, QString error, bool completed) {
    BoostService::PsResult run;
    run.status = status;
    run.error = std::move(error);
    run.completed = completed;
    return run;
}

INSTANTIATE_TEST_SUITE_P(
    Runner, DiskReadingFailures,
    ::testing::Values(
        DiskFailureCase{"PowerShellMissing",
                        [] {
                            return std::make_exception_ptr(
                                ProcessStartError(QStringLiteral("powershell"),
                                                  startFailureReason(StartFailureCause::Missing)));
                        },
                        "Impossible de lire les disques : PowerShell n'a pas pu être lancé (le programme est "
                        "introuvable)."},
        DiskFailureCase{"RanNothing",
                        [] {
                            return std::make_exception_ptr(BoostService::PsRunError(runOf(
                                BoostService::PsStatus::Error, BoostService::kRanNothingMessage, false)));
                        },
                        "Impossible de lire les disques : PowerShell s'est terminé sans exécuter le script."},
        DiskFailureCase{
            "WindowsRefused",
            [] {
                // The message brings its own full stop, and the expected text shows it once, not
                // doubled, before the retry sentence.
                return std::make_exception_ptr(BoostService::PsRunError(
                    runOf(BoostService::PsStatus::Error, QStringLiteral("Accès refusé."), true)));
            },
            "Impossible de lire les disques : la lecture a échoué : Accès refusé. Nouvel essai dans "
            "quelques secondes."}),
    [](const auto& info) { return std::string(info.param.name); });

// A reading that came in while Windows would not list the drives said "Aucun disque détecté".
TEST_F(DisksTabTest, DrivesWindowsWouldNotListAreUnreadNotNone) {
    openStorage(kDisksTab);
    // nullopt stands for a list Windows would not give; an empty list would mean that no drive was
    // found.
    systemInfo.disks = std::nullopt;
    processTable.count = 212;  // the header's count is read apart from the drives
    screen->refreshReadings();
    settle();
    EXPECT_TRUE(findAll(QStringLiteral("diskNone")).isEmpty());
    EXPECT_EQ(text(QStringLiteral("diskUnreadable")),
              QStringLiteral("Impossible de lire les disques : Windows n'a pas donné la liste des lecteurs. "
                             "Nouvel essai dans quelques secondes."));
    // The missing drive list must not discard the rest of the refresh: the process count still
    // arrives.
    EXPECT_EQ(screen->processCount(), std::optional<int>(212));

    // Listed once, then refused: the drives of before stay.
    systemInfo.disks = QList<DiskUsageInfo>{usedAt(QStringLiteral("C:"), 500 * kGb, 200 * kGb)};
    screen->refreshReadings();
    settle();
    systemInfo.disks = std::nullopt;
    screen->refreshReadings();
    settle();
    EXPECT_EQ(findAll(QStringLiteral("diskCard")).size(), 1);
}

// The drives' list refused by the system call that lists them: unread, with Windows' words.
TEST_F(DisksTabTest, ARefusedDriveListSaysWindowsWords) {
    openStorage(kDisksTab);
    systemInfo.disks = std::nullopt;
    // The full stop that ends this message is dropped inside the parentheses of the expected
    // notice.
    systemInfo.disksFailure = QStringLiteral("GetLogicalDriveStringsW : Accès refusé.");
    screen->refreshReadings();
    settle();
    EXPECT_TRUE(findAll(QStringLiteral("diskNone")).isEmpty());
    EXPECT_EQ(
        text(QStringLiteral("diskUnreadable")),
        QStringLiteral("Impossible de lire les disques : Windows n'a pas donné la liste des lecteurs "
                       "(GetLogicalDriveStringsW : Accès refusé). Nouvel essai dans quelques secondes."));
}

TEST_F(DisksTabTest, OneCardPerDriveInListOrderWithItsFigures) {
    openStorage(kDisksTab, {usedAt(QStringLiteral("C:"), 500 * kGb, 200 * kGb),
                            usedAt(QStringLiteral("D:"), 1000 * kGb, 10 * kGb)});
    const QList<QWidget*> cards = findAll(QStringLiteral("diskCard"));
    // Stops here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->accessibleName(), QStringLiteral("C:"));
    // Compares all texts of the card in order, so an extra, missing or moved label fails too.
    EXPECT_EQ(textsIn(cards[0]), (QStringList{QStringLiteral("Lecteur C:"), QStringLiteral("Optimiser"),
                                              nb("200,00_Go utilisés"), nb("300,00_Go libres")}));
    ASSERT_NE(bar(QStringLiteral("C:")), nullptr);
    // 200 used out of 500 gives 0.4; the bar holds a fraction, not a percentage.
    EXPECT_DOUBLE_EQ(*bar(QStringLiteral("C:"))->value(), 0.4);
}

// A drive Windows gave no size for (a locked volume) shows neither a bar nor "0 o" figures.
TEST_F(DisksTabTest, ADriveWithoutASizeIsShownAsUnknown) {
    // E: differs from a plain zero size by its last field, false. The NoTotal case further down
    // also has a total of 0 but leaves that field at its default, and there a bar at 0.0 is
    // expected.
    openStorage(kDisksTab, {usedAt(QStringLiteral("C:"), 500 * kGb, 200 * kGb),
                            DiskUsageInfo{QStringLiteral("E:"), 0, 0, false}});
    QWidget* unsized = card(QStringLiteral("E:"));
    ASSERT_NE(unsized, nullptr);
    EXPECT_EQ(bar(QStringLiteral("E:")), nullptr);
    EXPECT_EQ(textsIn(unsized), (QStringList{QStringLiteral("Lecteur E:"), QStringLiteral("Optimiser"),
                                             QStringLiteral("Occupation inconnue — Windows n'a pas donné la "
                                                            "taille de ce lecteur.")}));
    // One drive without a size must not cost the others their bars.
    EXPECT_NE(bar(QStringLiteral("C:")), nullptr);
}

struct BarCase {
    const char* name;
    qint64 total;
    qint64 used;
    double value;
    // Whether the bar's colour should differ from that of the half-full drive shown beside it.
    bool red;
};

class UsageBar : public DisksTabTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(UsageBar, TurnsRedAboveEightyFivePercent) {
    const BarCase& c = GetParam();
    // R: is half full: the normal colour to compare with.
    openStorage(kDisksTab,
                {usedAt(QStringLiteral("C:"), c.total, c.used), usedAt(QStringLiteral("R:"), 100, 50)});
    ThinBar* usage = bar(QStringLiteral("C:"));
    ThinBar* normal = bar(QStringLiteral("R:"));
    ASSERT_NE(usage, nullptr);
    ASSERT_NE(normal, nullptr);
    // The value is optional, so it is checked before being read.
    ASSERT_TRUE(usage->value().has_value());
    EXPECT_NEAR(*usage->value(), c.value, 1e-9);
    // Compares two bars instead of naming a colour, so the test does not depend on the exact
    // shades.
    EXPECT_EQ(usage->color() != normal->color(), c.red);
}

// The limit is strict: 850 of 1000 is exactly 0.85 and stays normal, 851 turns red. A total of 0
// must give 0.0 rather than the result of a division by zero.
INSTANTIATE_TEST_SUITE_P(Drives, UsageBar,
                         ::testing::Values(BarCase{"EightyFive", 1000, 850, 0.85, false},
                                           BarCase{"JustAbove", 1000, 851, 0.851, true},
                                           BarCase{"Empty", 1000, 0, 0.0, false},
                                           BarCase{"NoTotal", 0, 0, 0.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisksTabTest, TheFullColourIsNotTheNormalOne) {
    openStorage(kDisksTab,
                {usedAt(QStringLiteral("C:"), 1000, 850), usedAt(QStringLiteral("D:"), 1000, 851)});
    ASSERT_NE(bar(QStringLiteral("C:")), nullptr);
    ASSERT_NE(bar(QStringLiteral("D:")), nullptr);
    EXPECT_NE(bar(QStringLiteral("C:"))->color(), bar(QStringLiteral("D:"))->color());
    // Being different is not enough: the fuller bar must also have the stronger red component.
    EXPECT_GT(bar(QStringLiteral("D:"))->color().red(), bar(QStringLiteral("C:"))->color().red());
}

TEST_F(DisksTabTest, TwoDrivesCanBeOptimisedAtOnce) {
    // Each gate holds one drive's run until it is opened. The fixture keeps pointers to these
    // locals, so both are opened and settled before the test body ends.
    Gate c;
    Gate d;
    storage.optimizeHolds = {{QStringLiteral("C:"), &c}, {QStringLiteral("D:"), &d}};
    storage.optimizeAnswers = {{QStringLiteral("C:"), QStringLiteral("OK")},
                               {QStringLiteral("D:"), QStringLiteral("OK")}};
    openStorage(kDisksTab, {usedAt(QStringLiteral("C:"), 100, 50), usedAt(QStringLiteral("D:"), 100, 50)});
    click(button(QStringLiteral("C:")));
    EXPECT_EQ(snack(), QStringLiteral("Optimisation de C: en cours..."));
    click(button(QStringLiteral("D:")));
    // C: must still show its running state after D: was started. The two checks look at different
    // texts, the short "Optimisation..." and the longer progress line.
    EXPECT_TRUE(textsIn(card(QStringLiteral("C:"))).contains(QStringLiteral("Optimisation...")));
    EXPECT_TRUE(textsIn(card(QStringLiteral("D:")))
                    .contains(QStringLiteral("Optimisation en cours en temps réel...")));
    // A second press on a drive being optimised starts nothing.
    click(button(QStringLiteral("C:")));
    // Runs are recorded in the order they start, so a second run on C: would show up as a third
    // entry.
    EXPECT_EQ(storage.optimized, (QStringList{QStringLiteral("C:"), QStringLiteral("D:")}));

    // D: finishes first although it started second. Its end must reset only its own card, leaving
    // C: running until its own gate opens.
    d.open();
    settle();
    EXPECT_EQ(snack(), QStringLiteral("Optimisation D: terminée"));
    EXPECT_TRUE(textsIn(card(QStringLiteral("C:"))).contains(QStringLiteral("Optimisation...")));
    EXPECT_TRUE(textsIn(card(QStringLiteral("D:"))).contains(QStringLiteral("Optimiser")));
    c.open();
    settle();
    EXPECT_FALSE(module()->isOptimizing(QStringLiteral("C:")));
}

// ---------------------------------------------------------------- what the run says, through the service

enum class Answer { Ok, Declined, ErrorRecord, Silent };

// One answer from the elevated run and the message the user should see for it.
struct SnackCase {
    const char* name;
    const char* drive;
    Answer answer;
    const char* snack;
    // Whether the launcher should be reached at all; false for a drive that is refused beforehand.
    bool runs;
};

class OptimizeSnack : public DisksTabTest, public ::testing::WithParamInterface<SnackCase> {};

TEST_P(OptimizeSnack, TellsSuccessOnlyForAnOkLastLine) {
    const SnackCase& c = GetParam();
    FakeProcessLauncher fake;
    switch (c.answer) {
        case Answer::Ok:
            // A comment line comes before OK and a line break follows it, so success has to be
            // read from the last line with text, not from the whole output.
            answerSharedElevation(
                fake, [](const QString&) { return QStringLiteral("COMMENTAIRES : fait\r\nOK\r\n"); });
            break;
        case Answer::Declined:
            // No output function is given, since a declined elevation leaves no script to print
            // anything.
            answerSharedElevation(fake, nullptr, true);
            break;
        case Answer::ErrorRecord:
            answerSharedElevationError(fake,
                                       QStringLiteral("Le volume ne prend pas en charge l'optimisation."));
            break;
        case Answer::Silent:
            // The run itself succeeds but prints nothing, which must be told as a failure and not
            // taken for success.
            answerSharedElevation(fake, [](const QString&) { return QString(); });
            break;
    }
    // Sends the press through the service to the fake launcher, in place of the scripted answers
    // the previous test used.
    liveOptimize = true;
    const QString drive = QString::fromUtf8(c.drive);
    openStorage(kDisksTab, {usedAt(drive, 100, 50)});
    click(button(drive));
    // The answer arrives asynchronously. Reading the message before the run has ended could still
    // find the "en cours" one.
    VANTREL_EVENTUALLY(!module()->isOptimizing(drive));
    EXPECT_EQ(snack(), QString::fromUtf8(c.snack));
    // Calls are counted as well as the message, so a refused drive is shown to have started no
    // process.
    EXPECT_EQ(!fake.calls().empty(), c.runs);
}

// BadLetter is paired with an Ok answer on purpose: had the launcher been asked, it would have
// reported success, so the failure text can only come from the check on the drive name. The
// doubled colon in the failure texts is the drive's own, as in "C:", followed by the one that
// introduces the reason.
INSTANTIATE_TEST_SUITE_P(
    Answers, OptimizeSnack,
    ::testing::Values(
        SnackCase{"Ok", "C:", Answer::Ok, "Optimisation C: terminée", true},
        SnackCase{"Declined", "C:", Answer::Declined,
                  "Échec de l'optimisation de C: : l'autorisation administrateur a été refusée", true},
        SnackCase{"ErrorRecord", "D:", Answer::ErrorRecord,
                  "Échec de l'optimisation de D: : Le volume ne prend pas en charge l'optimisation.", true},
        SnackCase{"NothingPrinted", "C:", Answer::Silent,
                  "Échec de l'optimisation de C: : Windows n'a rien répondu", true},
        SnackCase{"BadLetter", "C1:", Answer::Ok, "Échec de l'optimisation de C1: : lecteur invalide",
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace disks_tab_test
}  // namespace vantrel::testing
