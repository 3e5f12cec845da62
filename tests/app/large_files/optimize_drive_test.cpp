// Drive optimisation: the letter check, the script, and what the run's answer says; the row action.
#include "app/platform/link_opener.h"
#include "app/services/boost/large_files.h"
#include "app/services/boost/script_values.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/shared_elevation.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace optimize_drive_test {

namespace BS = BoostService;

// Holds what the drive tests share: a process launcher that starts nothing real, and the scripts
// that reached the elevated run, in order.
class OptimizeDrive : public ::testing::Test {
protected:
    FakeProcessLauncher fake;
    QStringList elevated;
    // Stores each script before handing back `out`, so one call lets a test check both what was
    // sent and how the reply was read. The callback copies `out` but keeps `this`, so it must not
    // run after the fixture is gone.
    void answer(const QString& out, bool declined = false) {
        answerSharedElevation(
            fake,
            [this, out](const QString& script) {
                elevated << script;
                return out;
            },
            declined);
    }
};

// The reply ends with a line break after OK, so handing the raw text on unchanged would fail the
// trim check below. The script must hold the letter without its colon: "C:" becomes 'C'.
TEST_F(OptimizeDrive, RunsTheLetterAloneBetweenQuotesElevatedAndEndsWithOk) {
    answer(QStringLiteral("COMMENTAIRES : Optimisation de C:\r\n\r\nOK\r\n"));
    const ToolRun run = await(BS::optimizeDrive(QStringLiteral("C:")));
    ASSERT_EQ(elevated.size(), 1);
    EXPECT_TRUE(elevated[0].startsWith(QLatin1String("Optimize-Volume -DriveLetter 'C' ")));
    EXPECT_TRUE(elevated[0].contains(QLatin1String("-ErrorAction Stop")));
    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.output, run.output.trimmed());
}

struct LetterCase {
    const char* name;
    const char* drive;
    bool runs;
};

class DriveIds : public OptimizeDrive, public ::testing::WithParamInterface<LetterCase> {};

// The fake answers OK whatever it is sent, so a false result for a bad id has to come from the
// letter check. No process may start for such an id.
TEST_P(DriveIds, OnlyASingleLetterReachesTheScript) {
    answer(QStringLiteral("OK"));
    const ToolRun run = await(BS::optimizeDrive(QString::fromUtf8(GetParam().drive)));
    EXPECT_EQ(fake.calls().empty(), !GetParam().runs);
    EXPECT_EQ(run.ok, GetParam().runs);
}

// Blanks around the letter and a missing colon are accepted, as in " E ". "C:\" is refused
// although it starts with a valid drive, and "É:" because the letter must be ASCII. The quote case
// would close the script's string literal and add a second command.
INSTANTIATE_TEST_SUITE_P(Ids, DriveIds,
                         ::testing::Values(LetterCase{"Upper", "C:", true}, LetterCase{"Lower", "d:", true},
                                           LetterCase{"Bare", " E ", true}, LetterCase{"Empty", "", false},
                                           LetterCase{"Two", "CD:", false}, LetterCase{"Digit", "1:", false},
                                           LetterCase{"Quote", "C'; Format-Volume 'D", false},
                                           LetterCase{"NotAscii", "É:", false},
                                           LetterCase{"Path", "C:\\", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers four failures: elevation declined, an error from the script, output without the final OK,
// and PowerShell not starting. The middle two keep their launcher in a block, so each is destroyed
// before the next is made.
TEST_F(OptimizeDrive, ARefusalAnErrorOrAMissingOkFailsWithItsReason) {
    answer(QString(), true);
    const ToolRun refused = await(BS::optimizeDrive(QStringLiteral("C:")));
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());

    {
        FakeProcessLauncher failing;
        const QString why = QStringLiteral("Le volume ne prend pas en charge l'optimisation.");
        answerSharedElevationError(failing, why);
        const ToolRun failed = await(BS::optimizeDrive(QStringLiteral("C:")));
        EXPECT_FALSE(failed.ok);
        EXPECT_TRUE(failed.error.contains(why)) << failed.error.toStdString();
    }
    {
        // The run succeeded but the script stopped before its last line.
        FakeProcessLauncher cut;
        answerSharedElevation(cut,
                              [](const QString&) { return QStringLiteral("COMMENTAIRES : analyse\r\n"); });
        EXPECT_FALSE(await(BS::optimizeDrive(QStringLiteral("C:"))).ok);
    }
    FakeProcessLauncher missing;
    missing.failToStart(QStringLiteral("powershell"));
    const ToolRun notStarted = await(BS::optimizeDrive(QStringLiteral("C:")));
    EXPECT_FALSE(notStarted.ok);
    EXPECT_FALSE(notStarted.error.isEmpty());
}

// ---------------------------------------------------------------- the row action

class RecordingOpener final : public LinkOpener {
public:
    // The destructor installs nullptr and does not restore an earlier opener, so two of these must
    // not be alive at the same time.
    RecordingOpener() { install(this); }
    ~RecordingOpener() override { install(nullptr); }
    bool canOpen(const QUrl&) override { return true; }
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

// The opener must get the folder's URL, not the file's, and no process may be started for it.
TEST(ShowFileInFolder, OpensTheContainingFolderOnLinux) {
    FakeProcessLauncher fake;
    RecordingOpener opener;
    EXPECT_TRUE(BS::showFileInFolder(QStringLiteral("/home/ana/Vidéos/film.mkv")));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(QStringLiteral("/home/ana/Vidéos")));
    EXPECT_TRUE(fake.calls().empty());
}

}  // namespace optimize_drive_test
}  // namespace vantrel::testing
