// A whole run with a played tool: where it is looked for, how it is started, what its end gives.
#include "app/services/boost/speedtest.h"
#include "tests/support/async.h"
#include "tests/support/fake_child_process.h"
#include "tests/support/temp_home.h"
#include "tests/support/unit_text.h"

#include <QDir>
#include <QFile>
#include <QTimer>

#include <variant>

#include <gtest/gtest.h>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace speedtest_run_test {

using namespace vantrel::BoostService;
using namespace std::chrono_literals;

const QByteArray kResultLine =
    R"({"type":"result","ping":{"jitter":0.5,"latency":9.25},"download":{"bandwidth":12500000},)"
    R"("upload":{"bandwidth":2500000},"server":{"name":"Orange"}})"
    "\n";

class SpeedtestRun : public TempHomeTest {
protected:
    void SetUp() override {
        programFolder = home.root() + QStringLiteral("/program");
        installTool();
        _setSpeedtestSettingsForTests({1000ms, programFolder});
    }
    void TearDown() override { _setSpeedtestSettingsForTests({}); }

    void installTool() {
#ifdef Q_OS_WIN
        const QString relative = QStringLiteral("/tools/speedtest/speedtest.exe");
#else
        const QString relative = QStringLiteral("/tools/speedtest/speedtest");
#endif
        toolPath = QDir::toNativeSeparators(programFolder + relative);
        QDir().mkpath(programFolder + QStringLiteral("/tools/speedtest"));
        QFile tool(programFolder + relative);
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    }

    // Runs the test and gives its result or its error text.
    std::variant<SpeedtestResult, QString> run() {
        try {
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
    starter.behaviour = [](FakeChild& tool) {
        tool.say(R"({"type":"download","download":{"bandwidth":12500000,"elapsed":2400}})"
                 "\n");
        tool.say(kResultLine);
        tool.end(0);
    };
    const auto outcome = run();
    ASSERT_TRUE(std::holds_alternative<SpeedtestResult>(outcome)) << std::get<QString>(outcome).toStdString();
    EXPECT_EQ(std::get<SpeedtestResult>(outcome).downloadMbps, 100);
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(starter.starts[0].program, toolPath);
    EXPECT_EQ(starter.starts[0].arguments,
              (QStringList{QStringLiteral("--format=jsonl"), QStringLiteral("--accept-license"),
                           QStringLiteral("--accept-gdpr")}));
    EXPECT_EQ(starter.starts[0].output, ChildOutput::CaptureStandardOutput);
    EXPECT_EQ(phases, (QStringList{QStringLiteral("Sélection du serveur…"),
                                   nb("Test de téléchargement — 100_Mb/s"), QStringLiteral("Terminé")}));
    EXPECT_EQ(speeds, (std::vector<std::pair<double, bool>>{{100.0, false}}));
}

TEST_F(SpeedtestRun, AMissingToolNamesTheExpectedPathAndStartsNothing) {
    QFile::remove(toolPath);
    const auto outcome = run();
    ASSERT_TRUE(std::holds_alternative<QString>(outcome));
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

TEST_F(SpeedtestRun, NoResultLineGivesTheExitCode) {
    starter.behaviour = [](FakeChild& tool) {
        tool.say(R"({"type":"log","level":"error","message":"no servers"})"
                 "\n");
        tool.end(2);
    };
    EXPECT_EQ(std::get<QString>(run()),
              QStringLiteral("Test échoué (code 2). Vérifiez votre connexion et réessayez."));
}

TEST_F(SpeedtestRun, ResultThenANonZeroExitStillGivesTheResult) {
    starter.behaviour = [](FakeChild& tool) {
        tool.say(kResultLine);
        tool.end(1);
    };
    EXPECT_TRUE(std::holds_alternative<SpeedtestResult>(run()));
}

TEST_F(SpeedtestRun, BadBytesAreReplacedAndTheReadingGoesOn) {
    starter.behaviour = [](FakeChild& tool) {
        tool.say(
            "{\"type\":\"testStart\",\"server\":{\"name\":\"Caf\xE9\",\"location\":\"Paris\",\"country\":"
            "\"FR\"}}\n");
        tool.say(kResultLine);
        tool.end(0);
    };
    EXPECT_TRUE(std::holds_alternative<SpeedtestResult>(run()));
    EXPECT_TRUE(phases.contains(QStringLiteral("Serveur : Caf\uFFFD — Paris, FR")));
}

TEST_F(SpeedtestRun, ASilentToolIsEndedAndTheRunFailsWithCodeMinusOne) {
    starter.behaviour = [](FakeChild& tool) {
        tool.say(R"({"type":"testStart","server":{"name":"Orange"}})"
                 "\n");
        tool.say("{\"type\":\"ping\"");  // half a line, then nothing
    };
    EXPECT_EQ(std::get<QString>(run()),
              QStringLiteral("Test échoué (code -1). Vérifiez votre connexion et réessayez."));
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_TRUE(starter.starts[0].child->killed);
}

TEST_F(SpeedtestRun, AToolThatClosesItsOutputButNeverExitsIsEndedTooAndItsResultKept) {
    starter.behaviour = [](FakeChild& tool) {
        tool.say(kResultLine);
        emit tool.standardOutputClosed();
    };
    EXPECT_TRUE(std::holds_alternative<SpeedtestResult>(run()));
    EXPECT_TRUE(starter.starts[0].child->killed);
}

TEST_F(SpeedtestRun, AToolThatCannotStartFailsWithCodeMinusOne) {
    starter.failStart = true;
    EXPECT_EQ(std::get<QString>(run()),
              QStringLiteral("Test échoué (code -1). Vérifiez votre connexion et réessayez."));
}

TEST(SpeedtestTool, LivesInTheToolsFolderBesideTheProgram) {
    _setSpeedtestSettingsForTests({});
#ifdef Q_OS_WIN
    EXPECT_TRUE(_speedtestExePath().endsWith(QStringLiteral("\\tools\\speedtest\\speedtest.exe")));
#else
    EXPECT_TRUE(_speedtestExePath().endsWith(QStringLiteral("/tools/speedtest/speedtest")));
#endif
    EXPECT_TRUE(
        _speedtestExePath().startsWith(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())));
}

}  // namespace speedtest_run_test
}  // namespace vantrel::testing
