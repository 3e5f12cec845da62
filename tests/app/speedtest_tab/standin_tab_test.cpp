// A whole test in the tab through the stand-in tool, which measures for real against a loopback server
// the test starts, then its publication to the fake service. The stand-in is a Linux program: this
// case is not built for Windows.
#if defined(VANTREL_SPEEDTEST_STANDIN) && !defined(_WIN32)

#include "tests/app/speedtest_tab/speedtest_tab_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/speedtest_standin/loopback_speed_server.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace speedtest_standin_tab_test {

class SpeedtestTabStandIn : public SpeedtestTabTest {
protected:
    void SetUp() override {
        SpeedtestTabTest::SetUp();
        // The real tool start, not the fixture's played one.
        ChildProcessStarter::install(nullptr);
        QFile::remove(toolPath);
        ASSERT_TRUE(QFile::copy(QStringLiteral(VANTREL_SPEEDTEST_STANDIN), toolPath));
        env.set(LoopbackSpeedServer::kAddressVariable, QString::fromStdString(server.address()));
        env.set("VANTREL_SPEEDTEST_STANDIN_PHASE_MS", QStringLiteral("400"));
        env.set("VANTREL_SPEEDTEST_STANDIN_PINGS", QStringLiteral("5"));
    }
    LoopbackSpeedServer server;
    ScopedEnv env;
};

TEST_F(SpeedtestTabStandIn, AWholeTestShowsTheGaugeThenTheMeasuredResultAndPublishesIt) {
    username = QStringLiteral("kevin");
    openSpeedtest();
    click(QStringLiteral("speedtestStartButton"));
    VANTREL_EVENTUALLY(text(QStringLiteral("speedGaugeLabel")) == QStringLiteral("DOWNLOAD EN COURS"));
    VANTREL_EVENTUALLY(text(QStringLiteral("speedGaugeLabel")) == QStringLiteral("UPLOAD EN COURS"));
    VANTREL_EVENTUALLY(!module()->speedtestRunning());
    settle();
    ASSERT_TRUE(module()->lastResult().has_value()) << text(QStringLiteral("speedtestError")).toStdString();
    const SpeedtestResult result = *module()->lastResult();
    ASSERT_TRUE(result.complete());
    EXPECT_GT(*result.downloadMbps, 10);
    EXPECT_GT(*result.uploadMbps, 10);
    ASSERT_NE(find(QStringLiteral("speedtestResultPanel")), nullptr);
    EXPECT_EQ(text(QStringLiteral("speedtestServer")),
              QStringLiteral("Vantrel loopback — Localhost, Loopback"));
    EXPECT_EQ(textsOf(find(QStringLiteral("speedtestDownload"))).mid(1),
              (QStringList{speedfigures::primarySpeedText(*result.downloadMbps).number,
                           speedfigures::primarySpeedText(*result.downloadMbps).unit}));

    click(QStringLiteral("speedtestSubmitButton"));
    VANTREL_EVENTUALLY(!snacks.shown.isEmpty());
    EXPECT_EQ(snacks.shown, QStringList{QStringLiteral("ok")});
    const auto posts = web->requestsTo("/api/speedtest.php");
    ASSERT_FALSE(posts.empty());
    EXPECT_NEAR(posts.front().json()["download_mbps"].get<double>(), *result.downloadMbps, 1e-6);
    VANTREL_EVENTUALLY(requestsTo("GET") == 1u);
}

}  // namespace speedtest_standin_tab_test
}  // namespace vantrel::testing

#endif
