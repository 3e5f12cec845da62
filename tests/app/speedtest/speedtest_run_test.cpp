// A whole run with a played tool: where it is looked for, how it is started, what its end gives.
#include "app/services/boost/speedtest.h"
#include "tests/support/async.h"
#include "tests/support/fake_child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/unit_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <variant>

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace speedtest_run_test {

using namespace vantrel::BoostService;
using namespace std::chrono_literals;

// The run reads its output line by line, so the line needs its newline. That sits in a separate
// ordinary literal because a raw string would keep the backslash and the n as two characters.
const QByteArray kResultLine =
    R"({"type":"result","ping":{"jitter":0.5,"latency":9.25},"download":{"bandwidth":12500000},)"
    R"("upload":{"bandwidth":2500000},"server":{"name":"Orange"}})"
    "\n";

// Plays whole runs against a fake process. The tool on disk is an empty file, which is enough for
// the check that it exists; what it "prints" and how it ends come from the starter's behaviour,
// set by a test before it calls run().
class SpeedtestRun : public TempHomeTest {
protected:
    void SetUp() override {
        // The folder must be set first, because installTool() builds its paths from it.
        programFolder = home.root() + QStringLiteral("/program");
        installTool();
        // The first setting is how long the tool may stay silent. One second keeps the tests of a
        // hung tool short, and it is the "1 s" in their message.
        _setSpeedtestSettingsForTests({1000ms, programFolder});
    }
    // The settings outlive the fixture, so they go back to their defaults here; otherwise later
    // tests would look in a folder of this one.
    void TearDown() override { _setSpeedtestSettingsForTests({}); }

    void installTool() {
#ifdef Q_OS_WIN
        const QString relative = QStringLiteral("/tools/speedtest/speedtest.exe");
#else
        const QString relative = QStringLiteral("/tools/speedtest/speedtest");
#endif
        // Native separators, because this path is compared with the program started and used to
        // build the expected message.
        toolPath = QDir::toNativeSeparators(programFolder + relative);
        QDir().mkpath(programFolder + QStringLiteral("/tools/speedtest"));
        QFile tool(programFolder + relative);
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    }

    // Runs the test and gives its result or its error text.
    std::variant<SpeedtestResult, QString> run() {
        try {
            // await() carries on until the run is over and throws its error here, so the catch
            // turns both endings into one value. The callbacks note speeds and phase texts in the
            // fixture and drop the progress fraction.
            return await(runSpeedtest(
                [this](double mbps, bool upload) {
                    speeds.push_back({mbps, upload});
                },
                [this](const QString& text, double) { phases << text; }));
        } catch (const SpeedtestError& e) {
            return e.message();
        }
    }

    FakeChildStarter starter;
    QString programFolder;
    QString toolPath;
    QStringList phases;
    std::vector<std::pair<double, bool>> speeds;
};

TEST_F(SpeedtestRun, StartsTheToolBesideTheProgramWithItsArgumentsAndGivesItsResult) {
    // The script is played when the run starts the tool, so it has to be in place before run().
    starter.behaviour = [](FakeChild& tool) {
        tool.say(R"({"type":"download","download":{"bandwidth":12500000,"elapsed":2400}})"
                 "\n");
        tool.say(kResultLine);
        tool.end(0);
    };
    const auto outcome = run();
    // The streamed text is evaluated on failure alone; otherwise std::get would throw for a run
    // that succeeded.
    ASSERT_TRUE(std::holds_alternative<SpeedtestResult>(outcome)) << std::get<QString>(outcome).toStdString();
    EXPECT_EQ(std::get<SpeedtestResult>(outcome).downloadMbps, 100);
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(starter.starts[0].program, toolPath);
    EXPECT_EQ(starter.starts[0].arguments,
              (QStringList{QStringLiteral("--format=jsonl"), QStringLiteral("--accept-license"),
                           QStringLiteral("--accept-gdpr")}));
    EXPECT_EQ(starter.starts[0].output, ChildOutput::CaptureStandardOutput);
    // The first phase comes from the run itself, before any line of the tool; the other two come
    // from the download and result lines.
    EXPECT_EQ(phases, (QStringList{QStringLiteral("Sélection du serveur…"),
                                   nb("Test de téléchargement — 100_Mb/s"), QStringLiteral("Terminé")}));
    EXPECT_EQ(speeds, (std::vector<std::pair<double, bool>>{{100.0, false}}));
}

TEST_F(SpeedtestRun, AMissingToolNamesTheExpectedPathAndStartsNothing) {
    // The check for the file comes before everything else, so neither a start nor the first phase
    // may be seen.
    QFile::remove(toolPath);
    const auto outcome = run();
    ASSERT_TRUE(std::holds_alternative<QString>(outcome));
    // The name differs by platform, with .exe on Windows, so the expected text is built from the
    // path.
    const QString name = QFileInfo(toolPath).fileName();
    // Not "reinstall": no package carries the tool. Its name and the folder it goes into, as the system
    // writes folders.
    EXPECT_EQ(
        std::get<QString>(outcome),
        QStringLiteral("L'outil de mesure ") + name +
            QStringLiteral(" n'est pas inclus dans cette version de Vantrel.\nPlacez-le dans le dossier ") +
            QDir::toNativeSeparators(QFileInfo(toolPath).path()) + QStringLiteral(" puis relancez le test."));
    EXPECT_TRUE(starter.starts.empty());
    EXPECT_TRUE(phases.isEmpty());
}

// A run without a result says why as far as the tool told: its own error line first, else how it ended.
struct EndCase {
    const char* name;
    QByteArray said;
    int exitCode;  // -1: killed
    QString shown;
};

// Joins the fixture with GoogleTest's parameter interface, so the table rows can use run() and the
// fake starter.
class SpeedtestEnds : public SpeedtestRun, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SpeedtestEnds, NameTheCauseTheToolGave) {
    starter.behaviour = [](FakeChild& tool) {
        tool.say(GetParam().said);
        // A negative code is a mark for the test and is not passed on: the tool is killed instead
        // of ending with a code.
        if (GetParam().exitCode < 0)
            tool.kill();
        else
            tool.end(GetParam().exitCode);
    };
    // If the run gave a result after all, std::get would throw and the test would fail.
    EXPECT_EQ(std::get<QString>(run()), GetParam().shown);
}

const QByteArray kInfoLine = R"({"type":"log","level":"info","message":"Selecting server"})"
                             "\n";
const QByteArray kPingLine = R"({"type":"ping","ping":{"latency":4}})"
                             "\n";

// The tool's error line wins and is shown with the exit code; an info line does not count as a
// cause. Without an error line the code alone is named. Exit code 0 is still a failure when no
// result came, and a killed tool has its own text without a code.
INSTANTIATE_TEST_SUITE_P(
    Tool, SpeedtestEnds,
    ::testing::Values(
        EndCase{"ItsErrorLine",
                kInfoLine + R"({"type":"log","level":"error","message":"Configuration - No servers defined"})"
                            "\n",
                3, QStringLiteral("Test échoué (code 3) : Configuration - No servers defined")},
        EndCase{"NoErrorLine", kInfoLine, 2,
                QStringLiteral("Test échoué (code 2). Vérifiez votre connexion et réessayez.")},
        EndCase{"EndsWellWithoutResult", kPingLine, 0,
                QStringLiteral("Test échoué : l'outil de mesure s'est terminé sans donner de résultat.")},
        EndCase{"Killed", kPingLine, -1,
                QStringLiteral("Test échoué : l'outil de mesure s'est arrêté brutalement.")}),
    [](const auto& info) { return std::string(info.param.name); });

// Once a result line has been read it decides the outcome, and exit code 1 no longer matters.
TEST_F(SpeedtestRun, ResultThenANonZeroExitStillGivesTheResult) {
    starter.behaviour = [](FakeChild& tool) {
        tool.say(kResultLine);
        tool.end(1);
    };
    EXPECT_TRUE(std::holds_alternative<SpeedtestResult>(run()));
}

TEST_F(SpeedtestRun, BadBytesAreReplacedAndTheReadingGoesOn) {
    starter.behaviour = [](FakeChild& tool) {
        // The lone byte E9 is not valid UTF-8. It becomes one replacement character and leaves the
        // closing quote intact, so the JSON still parses and the server line is shown.
        tool.say(
            "{\"type\":\"testStart\",\"server\":{\"name\":\"Caf\xE9\",\"location\":\"Paris\",\"country\":"
            "\"FR\"}}\n");
        tool.say(kResultLine);
        tool.end(0);
    };
    EXPECT_TRUE(std::holds_alternative<SpeedtestResult>(run()));
    EXPECT_TRUE(phases.contains(QStringLiteral("Serveur : Caf\uFFFD — Paris, FR")));
}

TEST_F(SpeedtestRun, ASilentToolIsEndedAndTheRunSaysItWentSilent) {
    starter.behaviour = [](FakeChild& tool) {
        tool.say(R"({"type":"testStart","server":{"name":"Orange"}})"
                 "\n");
        // Without a newline this never becomes a line. The script does not end the tool either, so
        // the silence limit is the one thing that can finish the run.
        tool.say("{\"type\":\"ping\"");  // half a line, then nothing
    };
    EXPECT_EQ(std::get<QString>(run()),
              QStringLiteral("Test interrompu : l'outil de mesure n'a rien renvoyé pendant 1 s. Vérifiez "
                             "votre connexion et réessayez."));
    ASSERT_EQ(starter.starts.size(), 1u);
    // Giving up on the tool is not enough: the run must also kill the process, or it would stay
    // behind.
    EXPECT_TRUE(starter.starts[0].child->killed);
}

TEST_F(SpeedtestRun, AToolThatClosesItsOutputButNeverExitsIsEndedTooAndItsResultKept) {
    starter.behaviour = [](FakeChild& tool) {
        tool.say(kResultLine);
        // Closed output does not count as the end, since the process still has to exit. The limit
        // applies here as well, and the kill that follows must not discard the result already
        // read.
        emit tool.standardOutputClosed();
    };
    EXPECT_TRUE(std::holds_alternative<SpeedtestResult>(run()));
    EXPECT_TRUE(starter.starts[0].child->killed);
}

// A tool that never started never reached the network: the message says why it did not start.
TEST_F(SpeedtestRun, AToolThatCannotStartSaysWhyAndNeverBlamesTheConnection) {
    // The starter reports this cause instead of starting a tool, so no behaviour is needed.
    starter.failStart = true;
    starter.startFailure = StartFailureCause::Denied;
    const QString shown = std::get<QString>(run());
    EXPECT_EQ(shown, QStringLiteral("Impossible de lancer l'outil de mesure ") +
                         QFileInfo(toolPath).fileName() +
                         QStringLiteral(" : l'accès au programme est refusé (il n'est pas exécutable pour "
                                        "votre compte)."));
}

#ifndef Q_OS_WIN
// The issue's own walk: the tool is there without its execute permission, and the real starter says so
// in French, never "execvp: …" nor a connection problem.
TEST_F(SpeedtestRun, ARealStartOfAToolWithoutExecutePermissionSaysAccessIsRefused) {
    // Takes away the fixture's fake, so that the run tries to start a real process.
    ChildProcessStarter::install(nullptr);
    // No execute bit is left for anyone, so the system refuses the start even to root.
    QFile(toolPath).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString shown = std::get<QString>(run());
    EXPECT_EQ(shown, QStringLiteral("Impossible de lancer l'outil de mesure speedtest : l'accès au programme "
                                    "est refusé (il n'est pas exécutable pour votre compte)."));
    EXPECT_FALSE(shown.contains(QLatin1String("execvp")));
}
#endif

TEST(SpeedtestTool, LivesInTheToolsFolderBesideTheProgram) {
    // This test has no fixture, so it asks for the defaults itself; with them the folder is that
    // of the running program.
    _setSpeedtestSettingsForTests({});
#ifdef Q_OS_WIN
    EXPECT_TRUE(_speedtestExePath().endsWith(QStringLiteral("\\tools\\speedtest\\speedtest.exe")));
#else
    EXPECT_TRUE(_speedtestExePath().endsWith(QStringLiteral("/tools/speedtest/speedtest")));
#endif
    // applicationDirPath() needs a living QCoreApplication, which must exist before the tests run.
    EXPECT_TRUE(
        _speedtestExePath().startsWith(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())));
}

}  // namespace speedtest_run_test
}  // namespace vantrel::testing
