// Whole runs through the stand-in tool, which measures for real against a loopback server the test
// starts. The stand-in is a Linux program: these cases are not built for Windows.
#if defined(VANTREL_SPEEDTEST_STANDIN) && !defined(_WIN32)

#include "app/services/boost/speedtest.h"
#include "tests/support/async.h"
#include "tests/support/scoped_env.h"
#include "tests/support/speedtest_standin/loopback_speed_server.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

namespace vantrel::testing {
namespace speedtest_standin_test {

using namespace vantrel::BoostService;
using namespace std::chrono_literals;
using Behaviour = LoopbackSpeedServer::Behaviour;

class SpeedtestStandIn : public TempHomeTest {
protected:
    void SetUp() override {
        const QString folder = home.root() + QStringLiteral("/program");
        QDir().mkpath(folder + QStringLiteral("/tools/speedtest"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VANTREL_SPEEDTEST_STANDIN),
                                folder + QStringLiteral("/tools/speedtest/speedtest")));
        _setSpeedtestSettingsForTests({3000ms, folder});
    }
    void TearDown() override { _setSpeedtestSettingsForTests({}); }

    std::variant<SpeedtestResult, QString> run(const LoopbackSpeedServer& server) {
        ScopedEnv env;
        env.set(LoopbackSpeedServer::kAddressVariable, QString::fromStdString(server.address()));
        env.set("VANTREL_SPEEDTEST_STANDIN_PHASE_MS", QStringLiteral("400"));
        env.set("VANTREL_SPEEDTEST_STANDIN_PINGS", QStringLiteral("5"));
        try {
            return await(runSpeedtest(
                [this](double mbps, bool upload) {
                    speeds.push_back({mbps, upload});
                },
                [this](const QString& text, double fraction) {
                    phases << text;
                    fractions.push_back(fraction);
                }));
        } catch (const SpeedtestError& e) {
            return e.message();
        }
    }

    QStringList phases;
    std::vector<double> fractions;
    std::vector<std::pair<double, bool>> speeds;
};

TEST_F(SpeedtestStandIn, AWholeRunMeasuresTheLoopback) {
    LoopbackSpeedServer server;
    const auto outcome = run(server);
    ASSERT_TRUE(std::holds_alternative<SpeedtestResult>(outcome)) << std::get<QString>(outcome).toStdString();
    const SpeedtestResult result = std::get<SpeedtestResult>(outcome);
    EXPECT_GT(result.downloadMbps, 10);
    EXPECT_GT(result.uploadMbps, 10);
    EXPECT_GT(result.pingMs, 0);
    EXPECT_GE(result.jitterMs, 0);
    EXPECT_EQ(result.server, QStringLiteral("Vantrel loopback — Localhost, Loopback"));
    EXPECT_EQ(result.externalIp, QStringLiteral("127.0.0.1"));

    ASSERT_GE(phases.size(), 4);
    EXPECT_EQ(phases.front(), QStringLiteral("Sélection du serveur…"));
    EXPECT_EQ(phases[1], QStringLiteral("Serveur : Vantrel loopback — Localhost, Loopback"));
    EXPECT_EQ(phases.back(), QStringLiteral("Terminé"));
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    // Download speeds come before the upload ones, both phases reported.
    const auto firstUpload =
        std::find_if(speeds.begin(), speeds.end(), [](const auto& s) { return s.second; });
    EXPECT_NE(firstUpload, speeds.begin());
    EXPECT_NE(firstUpload, speeds.end());
    EXPECT_TRUE(std::all_of(firstUpload, speeds.end(), [](const auto& s) { return s.second; }));
}

TEST_F(SpeedtestStandIn, ASlowServerGivesASlowResult) {
    LoopbackSpeedServer server(Behaviour{Behaviour::Mode::Slow, 2'000'000, 0});  // 16 Mbps each way
    const auto outcome = run(server);
    ASSERT_TRUE(std::holds_alternative<SpeedtestResult>(outcome)) << std::get<QString>(outcome).toStdString();
    EXPECT_LT(std::get<SpeedtestResult>(outcome).downloadMbps, 24);
    EXPECT_LT(std::get<SpeedtestResult>(outcome).uploadMbps, 24);
}

// The live upload speed is what the server has read, not what the tool handed to its socket: the two
// sockets' buffers take megabytes at once, which a slow server then needs seconds to read.
TEST_F(SpeedtestStandIn, TheLiveUploadSpeedIsWhatTheServerReceived) {
    LoopbackSpeedServer server(Behaviour{Behaviour::Mode::Slow, 2'000'000, 0});  // 16 Mbps each way
    const auto outcome = run(server);
    ASSERT_TRUE(std::holds_alternative<SpeedtestResult>(outcome)) << std::get<QString>(outcome).toStdString();
    std::vector<double> uploadSpeeds;
    for (const auto& [mbps, upload] : speeds)
        if (upload) uploadSpeeds.push_back(mbps);
    ASSERT_FALSE(uploadSpeeds.empty());
    for (const double mbps : uploadSpeeds) {
        EXPECT_GT(mbps, 4);
        EXPECT_LT(mbps, 24);
    }
}

TEST_F(SpeedtestStandIn, ACutConnectionFailsWithTheToolsOwnErrorAndExitCode) {
    LoopbackSpeedServer server(Behaviour{Behaviour::Mode::Cut, 0, 256 * 1024});
    EXPECT_EQ(std::get<QString>(run(server)),
              QStringLiteral("Test échoué (code 2) : connection cut during the download"));
}

// The stand-in run without its server (a walk on a machine that only has the stand-in): the tool says
// no server was given, which is not the user's connection.
TEST_F(SpeedtestStandIn, NoServerGivenIsWhatTheMessageSays) {
    ScopedEnv env;
    env.unset(LoopbackSpeedServer::kAddressVariable);
    try {
        await(runSpeedtest([](double, bool) {}, [](const QString&, double) {}));
        FAIL() << "a run without a server gave a result";
    } catch (const SpeedtestError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Test échoué (code 3) : no loopback server given"));
    }
}

TEST_F(SpeedtestStandIn, ASilentServerEndsTheToolAfterTheSilenceLimit) {
    _setSpeedtestSettingsForTests({800ms, home.root() + QStringLiteral("/program")});
    LoopbackSpeedServer server(Behaviour{Behaviour::Mode::Silent, 0, 0});
    EXPECT_EQ(std::get<QString>(run(server)),
              QStringLiteral("Test interrompu : l'outil de mesure n'a rien renvoyé pendant 1 s. Vérifiez "
                             "votre connexion et réessayez."));
    EXPECT_EQ(phases.back(), QStringLiteral("Serveur : Vantrel loopback — Localhost, Loopback"));
}

}  // namespace speedtest_standin_test
}  // namespace vantrel::testing

#endif
