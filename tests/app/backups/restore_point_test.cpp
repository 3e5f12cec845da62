/*
 * Checks the PowerShell text BoostService builds for a restore point, and how createRestorePoint
 * turns the output of the elevated run into true or false. The first test reads the script as
 * plain text and starts nothing. The parameterised test has a fake launcher answer the elevated
 * run with a fixed output, then checks both the answer and the script that was handed over.
 */
#include "app/services/boost/restore_point.h"
#include "tests/app/backups/backup_fakes.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::await;

TEST(RestorePointScript, QuotesTheDescriptionAndComparesTheNewestPointBeforeAndAfter) {
    // Inside single quotes PowerShell expands neither $(x) nor the backtick, so the quote alone is
    // doubled: L'été becomes L''été and the rest stays as typed.
    const QString script = BoostService::_restorePointScript(QStringLiteral("Vantrel - L'été \"$(x)\" `n"));
    EXPECT_TRUE(script.contains(QStringLiteral(
        "Checkpoint-Computer -Description 'Vantrel - L''été \"$(x)\" `n' -RestorePointType 'MODIFY_SETTINGS' "
        "-ErrorAction Stop\n")));
    const qsizetype before = script.indexOf(QStringLiteral("$before = Get-VantrelNewestRestorePoint"));
    const qsizetype checkpoint = script.indexOf(QStringLiteral("Checkpoint-Computer"));
    const qsizetype after = script.indexOf(QStringLiteral("$after = Get-VantrelNewestRestorePoint"));
    // indexOf gives -1 for a missing text, so before >= 0 and the rising order together also prove
    // that the other two were found.
    EXPECT_TRUE(before >= 0 && before < checkpoint && checkpoint < after);
    EXPECT_TRUE(script.contains(QStringLiteral("if ($after -gt $before) { 'OK' }")));
    // A list of points that cannot be read stops the run instead of counting as none.
    EXPECT_TRUE(script.contains(QStringLiteral("Get-ComputerRestorePoint -ErrorAction Stop")));
    // A typographic quote would end a single-quoted string just the same.
    EXPECT_TRUE(BoostService::_restorePointScript(QStringLiteral("a\u2019b"))
                    .contains(QStringLiteral("'a\u2019\u2019b'")));
}

struct Outcome {
    const char* name;
    const char* elevatedOutput;  // nullptr: the elevation prompt is declined
    bool made;
};

class RestorePointOutcome : public ::testing::TestWithParam<Outcome> {
protected:
    testing::TempHome home;
    testing::FakeProcessLauncher fake;
};

TEST_P(RestorePointOutcome, IsMadeOnlyWhenWindowsConfirmsANewPoint) {
    QString ran;
    const char* out = GetParam().elevatedOutput;
    testing::answerSharedElevation(
        fake,
        [&ran, out](const QString& script) {
            ran = script;
            return QString::fromUtf8(out ? out : "");
        },
        out == nullptr);
    EXPECT_EQ(await(BoostService::createRestorePoint(QStringLiteral("Point de restauration Vantrel"))),
              GetParam().made);
    // A declined prompt has no output to stand for a run, so the script is compared in the other
    // cases only.
    if (out) {
        EXPECT_EQ(ran, BoostService::_restorePointScript(QStringLiteral("Point de restauration Vantrel")));
    }
}

// The last line decides: a warning followed by OK confirms the point, while OK followed by a
// warning does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestorePointOutcome,
    ::testing::Values(
        Outcome{"confirmed", "OK", true},
        Outcome{"skipped_within_24h", "ERROR:no new restore point (Windows allows one per 24 h)", false},
        Outcome{"system_restore_off", "ERROR:La restauration du système est désactivée.", false},
        Outcome{"nothing_printed", "", false}, Outcome{"declined", nullptr, false},
        // Read whole: a longer word, or an "OK" that is not the last line, is no confirmation.
        Outcome{"longer_word", "OKAY", false},
        Outcome{"ok_then_a_warning", "OK\r\nAVERTISSEMENT : point non créé", false},
        Outcome{"confirmed_after_a_warning", "AVERTISSEMENT : lent\r\nOK", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel
