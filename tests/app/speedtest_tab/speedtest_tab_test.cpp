// Tab 23: the idle gauge, a run followed live to its result panel, failures that show an error and no
// figure, a second start, the publication and what it says, and a run that goes on across tab changes.
#include "app/common/async.h"
#include "app/config/api_endpoint.h"
#include "tests/app/speedtest_tab/speedtest_tab_fixture.h"
#include "tests/support/unit_text.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace speedtest_tab_test {

using namespace boostview;

TEST_F(SpeedtestTabTest, AtRestTheGaugeShowsADashAndTheStartButton) {
    openSpeedtest();
    ASSERT_NE(gauge(), nullptr);
    EXPECT_EQ(text(QStringLiteral("speedGaugeNumber")), QStringLiteral("—"));
    // Searched with findChild because the label exists but is hidden, and find() would not return
    // it.
    QWidget* label = view()->findChild<QWidget*>(QStringLiteral("speedGaugeLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isHidden());
    ASSERT_NE(find(QStringLiteral("speedtestStartButton")), nullptr);
    EXPECT_EQ(find(QStringLiteral("speedtestStartButton"))->accessibleName(),
              QStringLiteral("Démarrer le test"));
    EXPECT_EQ(find(QStringLiteral("speedtestPhase")), nullptr);
    EXPECT_EQ(find(QStringLiteral("speedtestError")), nullptr);
    EXPECT_EQ(find(QStringLiteral("speedtestResultPanel")), nullptr);
    // Opening the tab must not start a measurement by itself.
    EXPECT_TRUE(starter.starts.empty());
}

TEST_F(SpeedtestTabTest, ARunIsFollowedLiveThenItsResultPanelReplacesTheGauge) {
    openSpeedtest();
    click(QStringLiteral("speedtestStartButton"));
    ASSERT_EQ(starter.starts.size(), 1u);
    // The program path is compared in the platform's own notation, with backslashes on Windows.
    EXPECT_EQ(starter.starts[0].program, QDir::toNativeSeparators(toolPath));
    EXPECT_TRUE(module()->speedtestRunning());
    // Until the tool's first line arrives the run has no server to name, so the phase shows this
    // text.
    EXPECT_EQ(text(QStringLiteral("speedtestPhase")), QStringLiteral("Sélection du serveur…"));
    EXPECT_EQ(find(QStringLiteral("speedtestStartButton")), nullptr);

    say(toolLines::kStart);
    EXPECT_EQ(text(QStringLiteral("speedtestPhase")), QStringLiteral("Serveur : Orange — Paris, France"));
    say(toolLines::kDownload);
    EXPECT_EQ(text(QStringLiteral("speedtestPhase")), nb("Test de téléchargement — 100_Mb/s"));
    auto* bar = qobject_cast<ThinBar*>(find(QStringLiteral("speedtestProgress")));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->value().has_value());
    // 2400 ms of a 3000 ms phase is 0.8, and the download is the first half of the run, hence
    // 0.40.
    EXPECT_NEAR(*bar->value(), 0.40, 1e-9);
    EXPECT_EQ(bar->color(), palette::kToneSuccess);
    EXPECT_EQ(text(QStringLiteral("speedGaugeLabel")), QStringLiteral("DOWNLOAD EN COURS"));
    // The target value changes as soon as the line is read, while the needle and its number travel
    // there. The number is therefore read only after the gauge rests.
    EXPECT_EQ(gauge()->config().value, 100);
    letGaugeRest();
    EXPECT_EQ(text(QStringLiteral("speedGaugeNumber")), QStringLiteral("100"));
    EXPECT_EQ(colorOf(find(QStringLiteral("speedGaugeNumber"))), palette::kToneSuccess);

    // The upload phase starts a fresh gauge: its needle leaves from 0 again, in blue.
    say(toolLines::kUpload);
    // The key differs between the phases, and this value belongs to the upload. A new key is what
    // makes the gauge start afresh rather than swing from 100 down to 40.
    EXPECT_EQ(gauge()->config().key, QStringLiteral("sg_true"));
    EXPECT_EQ(text(QStringLiteral("speedGaugeLabel")), QStringLiteral("UPLOAD EN COURS"));
    // Read without waiting for the needle: below 40 shows that it is climbing from 0. Had it come
    // from the download's 100, it would still be above 40.
    EXPECT_LT(gauge()->shownValue(), 40);
    EXPECT_EQ(qobject_cast<ThinBar*>(find(QStringLiteral("speedtestProgress")))->color(), palette::kToneInfo);
    letGaugeRest();
    // Below 100 the figure keeps one decimal, unlike the plain "100" of the download.
    EXPECT_EQ(text(QStringLiteral("speedGaugeNumber")), QStringLiteral("40,0"));

    say(toolLines::kResult);
    endTool(0);
    QWidget* panel = find(QStringLiteral("speedtestResultPanel"));
    ASSERT_NE(panel, nullptr);
    // 940.4 Mbps is shown without decimals, and the 1250 Mbps of the upload below switch to Gbps
    // with two.
    EXPECT_EQ(textsOf(find(QStringLiteral("speedtestDownload"))),
              (QStringList{QStringLiteral("Download"), QStringLiteral("940"), QStringLiteral(" Mbps")}));
    EXPECT_EQ(textsOf(find(QStringLiteral("speedtestUpload"))),
              (QStringList{QStringLiteral("Upload"), QStringLiteral("1,25"), QStringLiteral(" Gbps")}));
    // The latency of 8.64 is rounded to one decimal, while the jitter of 1.5 is filled up to two.
    EXPECT_EQ(textIn(find(QStringLiteral("speedtestPing")), QStringLiteral("metricValue")), nb("8,6_ms"));
    EXPECT_EQ(textIn(find(QStringLiteral("speedtestJitter")), QStringLiteral("metricValue")), nb("1,50_ms"));
    EXPECT_EQ(text(QStringLiteral("speedtestServer")), QStringLiteral("Orange — Paris, France"));
    EXPECT_EQ(text(QStringLiteral("speedtestAddress")), QStringLiteral("203.0.113.7"));
    // Once faded, the gauge view is gone.
    VANTREL_EVENTUALLY(find(QStringLiteral("speedtestGaugeView")) == nullptr);
}

// Ping and jitter take the colour of their grade; an empty server and address say so alone.
TEST_F(SpeedtestTabTest, TheResultPanelColoursItsGradesAndNamesAMissingServer) {
    openSpeedtest();
    click(QStringLiteral("speedtestStartButton"));
    // Neither speeds nor server nor address are given, which isolates the grades: 40 ms of latency
    // falls in the worst colour and 0.99 ms of jitter in the best.
    say(toolLines::line(R"({"type":"result","ping":{"latency":40,"jitter":0.99}})"));
    endTool(0);
    QWidget* ping = find(QStringLiteral("speedtestPing"));
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(colorOf(ping->findChild<QLabel*>(QStringLiteral("metricValue"))), palette::kToneDanger);
    EXPECT_EQ(
        colorOf(find(QStringLiteral("speedtestJitter"))->findChild<QLabel*>(QStringLiteral("metricValue"))),
        palette::kToneSuccess);
    EXPECT_EQ(text(QStringLiteral("speedtestServer")), QStringLiteral("Serveur non renseigné"));
    // The missing address has no line of its own, while the missing server is spelled out above.
    EXPECT_EQ(find(QStringLiteral("speedtestAddress")), nullptr);
}

// A result line without a figure: the panel says it was not measured, never "0 Mbps" under "Mesure
// terminée", and the result cannot be published.
TEST_F(SpeedtestTabTest, AFigureTheToolDidNotGiveIsShownUnmeasuredAndNotPublishable) {
    // Signed in on purpose: otherwise the missing account alone would explain why nothing is sent.
    username = QStringLiteral("kevin");
    openSpeedtest();
    click(QStringLiteral("speedtestStartButton"));
    say(toolLines::line(
        R"({"type":"result","ping":{"latency":9,"jitter":0.5},"download":{"bandwidth":117550000}})"));
    endTool(0);
    ASSERT_NE(find(QStringLiteral("speedtestResultPanel")), nullptr);
    EXPECT_EQ(textsOf(find(QStringLiteral("speedtestUpload"))),
              (QStringList{QStringLiteral("Upload"), QStringLiteral("--"), QStringLiteral(" non mesuré")}));
    EXPECT_EQ(textsOf(find(QStringLiteral("speedtestDownload"))),
              (QStringList{QStringLiteral("Download"), QStringLiteral("940"), QStringLiteral(" Mbps")}));
    EXPECT_EQ(text(QStringLiteral("speedtestResultSubtitle")),
              QStringLiteral("Mesure incomplète : upload non mesuré par l'outil"));
    QWidget* submit = find(QStringLiteral("speedtestSubmitButton"));
    ASSERT_NE(submit, nullptr);
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_TRUE(textsOf(submit).contains(QStringLiteral("Non publiable")));
    // Qt does not pass mouse clicks on to a disabled button, so this press must have no effect,
    // and the request count below confirms it.
    click(submit);
    settle();
    EXPECT_EQ(requestsTo("POST"), 0u);
}

TEST_F(SpeedtestTabTest, ASecondStartWhileRunningIsIgnored) {
    openSpeedtest();
    click(QStringLiteral("speedtestStartButton"));
    say(toolLines::kDownload);
    // The start button is hidden during a run, so the second start goes straight to the module.
    // Its task must finish without starting another tool or resetting the phase.
    await(module()->_runSpeedtest());
    settle();
    EXPECT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(text(QStringLiteral("speedtestPhase")), nb("Test de téléchargement — 100_Mb/s"));
}

// One way for a run to fail: what the test does to cause it, and the message the user must then
// read.
struct FailureCase {
    const char* name;
    // Takes the base fixture by reference, from outside the class, which is why the fixture's
    // helpers are public.
    std::function<void(SpeedtestTabTest&)> act;
    // <folder> and <name> stand for the tool's place, which is known only at run time because it
    // lies in a temporary folder and its name depends on the platform.
    QString error;
};

// WithParamInterface adds the parameter to a fixture that already has its own base, where
// TestWithParam would bring in a second one.
class SpeedtestFailures : public SpeedtestTabTest, public ::testing::WithParamInterface<FailureCase> {};

// A test that could not measure shows its error under the start button, and never a figure.
TEST_P(SpeedtestFailures, ShowTheErrorAndNoFigure) {
    openSpeedtest();
    GetParam().act(*this);
    VANTREL_EVENTUALLY(!module()->speedtestRunning());
    settle();
    letGaugeRest();
    EXPECT_EQ(find(QStringLiteral("speedtestResultPanel")), nullptr);
    // Checked on the module as well as on the screen, so a result that was kept but not shown
    // would fail too.
    EXPECT_FALSE(module()->lastResult().has_value());
    EXPECT_EQ(text(QStringLiteral("speedGaugeNumber")), QStringLiteral("—"));
    QString expected = GetParam().error;
    // The folder is filled in with native separators, as the message shows it to the user.
    expected.replace(QStringLiteral("<folder>"), QDir::toNativeSeparators(QFileInfo(toolPath).path()));
    expected.replace(QStringLiteral("<name>"), QFileInfo(toolPath).fileName());
    EXPECT_EQ(text(QStringLiteral("speedtestError")), QStringLiteral("Erreur : ") + expected);
    ASSERT_NE(find(QStringLiteral("speedtestStartButton")), nullptr);
    // A new start, the tool back in place, clears the error.
    starter.failStart = false;
    // Creates the empty file again for the case that removed it. For the other cases it only
    // truncates a file that is empty anyway.
    QFile(toolPath).open(QIODevice::WriteOnly);
    // The new child prints a ping as it starts and does not end, so the run stays open while the
    // error is looked for.
    starter.behaviour = [](FakeChild& child) { child.say(toolLines::kPing); };
    click(QStringLiteral("speedtestStartButton"));
    EXPECT_EQ(find(QStringLiteral("speedtestError")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SpeedtestFailures,
    ::testing::Values(
        FailureCase{"NoResultLine",
                    [](SpeedtestTabTest& t) {
                        t.click(QStringLiteral("speedtestStartButton"));
                        t.say(toolLines::kStart);
                        t.say(toolLines::kDownload);
                        // Two lines in one go: one that is no JSON, and a result whose ping is a
                        // number instead of an object. Neither may count as a measurement, and
                        // neither may stop the reading.
                        t.say("not json\n{\"type\":\"result\",\"ping\":3}\n");
                        // Ended directly rather than with endTool(), because the test body does
                        // the waiting for every case.
                        t.tool().end(2);
                    },
                    QStringLiteral("Test échoué (code 2). Vérifiez votre connexion et réessayez.")},
        FailureCase{"ToolNamesItsError",
                    [](SpeedtestTabTest& t) {
                        t.click(QStringLiteral("speedtestStartButton"));
                        // When the tool logs an error, its own words replace the general advice to
                        // check the connection.
                        t.say(R"({"type":"log","level":"error","message":"no loopback server given"})"
                              "\n");
                        t.tool().end(3);
                    },
                    QStringLiteral("Test échoué (code 3) : no loopback server given")},
        FailureCase{"ToolDiesMidUpload",
                    [](SpeedtestTabTest& t) {
                        t.click(QStringLiteral("speedtestStartButton"));
                        t.say(toolLines::kUpload);
                        // A killed tool has no exit code worth naming, so the message speaks of a
                        // sudden stop and shows no number.
                        t.tool().kill();
                    },
                    QStringLiteral("Test échoué : l'outil de mesure s'est arrêté brutalement.")},
        FailureCase{
            "ToolMissing",
            [](SpeedtestTabTest& t) {
                // Removed only after the screen is open, so the presence of the tool has to be
                // checked at each start and not once when the module is built.
                QFile::remove(t.toolPath);
                t.click(QStringLiteral("speedtestStartButton"));
            },
            QStringLiteral("L'outil de mesure <name> n'est pas inclus dans cette version de Vantrel.\n"
                           "Placez-le dans le dossier <folder> puis relancez le test.")},
        FailureCase{"ToolCannotStart",
                    [](SpeedtestTabTest& t) {
                        // The file stays in place here, so the run gets as far as the starter,
                        // which then refuses. The cause Denied selects the explanation in the
                        // message.
                        t.starter.failStart = true;
                        t.starter.startFailure = StartFailureCause::Denied;
                        t.click(QStringLiteral("speedtestStartButton"));
                    },
                    QStringLiteral("Impossible de lancer l'outil de mesure <name> : l'accès au programme est "
                                   "refusé (il n'est pas exécutable pour votre compte).")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeedtestTabTest, ARerunClearsTheResultAndShowsTheGaugeAgain) {
    openSpeedtest();
    finishOneTest();
    ASSERT_NE(find(QStringLiteral("speedtestResultPanel")), nullptr);
    click(QStringLiteral("speedtestRerunButton"));
    // The rerun button starts the tool at once, with no second press on the start button, and the
    // old result is dropped as the new run begins.
    EXPECT_EQ(starter.starts.size(), 2u);
    EXPECT_FALSE(module()->lastResult().has_value());
    ASSERT_NE(find(QStringLiteral("speedtestGaugeView")), nullptr);
    EXPECT_EQ(text(QStringLiteral("speedtestPhase")), QStringLiteral("Sélection du serveur…"));
}

// The run belongs to the module: it goes on while another tab is shown, and the view built on return
// shows it as it is.
TEST_F(SpeedtestTabTest, ARunGoesOnWhileAnotherTabIsShown) {
    openSpeedtest();
    click(QStringLiteral("speedtestStartButton"));
    showTab(kOverviewTab);
    // The overview tab has neither of the two views, so a line said now can reach nothing but the
    // module.
    EXPECT_EQ(view(), nullptr);
    say(toolLines::kUpload);
    showTab(kSpeedtestTab);
    // 5000000 bytes per second are 40 Mbps. The new view must take this from the module's state,
    // since it was not there when the line came.
    EXPECT_EQ(text(QStringLiteral("speedtestPhase")), nb("Test d'upload — 40_Mb/s"));
    EXPECT_EQ(gauge()->config().key, QStringLiteral("sg_true"));
    showTab(kOverviewTab);
    say(toolLines::kResult);
    // The run even ends unseen, and the panel must still be there when the tab is opened again.
    endTool(0);
    showTab(kSpeedtestTab);
    EXPECT_NE(find(QStringLiteral("speedtestResultPanel")), nullptr);
}

// The screen closing mid-run ends nothing badly: the run's callbacks find no module and stay quiet.
TEST_F(SpeedtestTabTest, ClosingTheScreenMidRunIsQuiet) {
    openSpeedtest();
    click(QStringLiteral("speedtestStartButton"));
    // This copy of the pointer keeps the child alive once the screen and its module are gone, so
    // the test can go on speaking as the tool.
    std::shared_ptr<FakeChild> child = starter.starts.back().child;
    // Destroys the module while its run is still open. What the child says from here on arrives
    // with no receiver.
    screen.reset();
    child->say(toolLines::kDownload);
    child->say(toolLines::kResult);
    child->end(0);
    settle();
    // There is no value left to compare: the test passes when the late callbacks run through
    // without a crash.
    SUCCEED();
}

// --- Publication ---

TEST_F(SpeedtestTabTest, PublishingSignedOutAsksToSignInAndSendsNothing) {
    openSpeedtest();
    finishOneTest();
    // Drops what was requested up to now, so the count below covers the press alone.
    web->clearRequests();
    click(QStringLiteral("speedtestSubmitButton"));
    EXPECT_EQ(snacks.shown, QStringList{QStringLiteral("Connectez-vous pour soumettre au classement.")});
    EXPECT_EQ(requestsTo("POST"), 0u);
}

// One answer of the service to a submission, with the message it must lead to.
struct PublishCase {
    const char* name;
    Reply reply;
    QString snack;
    bool reloads;  // the leaderboard is fetched again
};

class SpeedtestPublish : public SpeedtestTabTest, public ::testing::WithParamInterface<PublishCase> {};

// Sends one complete result per row and checks the request as well as the reaction, so the request
// must be right however the service replies.
TEST_P(SpeedtestPublish, SaysWhatTheServiceAnsweredAndReloadsOnlyAfterSuccess) {
    // The accent shows that the name reaches the service as UTF-8, unharmed, which the check on
    // the body repeats below.
    username = QStringLiteral("Kévin");
    web->on("POST", "/api/speedtest.php", GetParam().reply);
    openSpeedtest();
    finishOneTest();
    web->clearRequests();
    click(QStringLiteral("speedtestSubmitButton"));
    VANTREL_EVENTUALLY(!snacks.shown.isEmpty());
    EXPECT_EQ(snacks.shown, QStringList{GetParam().snack});

    ASSERT_EQ(requestsTo("POST"), 1u);
    const auto post = web->requestsTo("/api/speedtest.php").front();
    // The account is named in the body, and no credential goes along in the header.
    EXPECT_FALSE(post.header("Authorization").has_value());
    const WireJson body = post.json();
    std::vector<std::string> keys;
    // The comparison covers the order of the keys too, so an added, missing or moved field fails
    // the test.
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"username", "download_mbps", "upload_mbps", "ping_ms",
                                              "jitter_ms", "server"}));
    EXPECT_EQ(body["username"], "Kévin");
    // 117550000 × 8 / 1000000 = 940.4. The unrounded figure is sent, not the "940" of the panel.
    EXPECT_NEAR(body["download_mbps"].get<double>(), 940.4, 1e-9);
    EXPECT_EQ(body["server"], "Orange — Paris, France");

    if (GetParam().reloads) {
        VANTREL_EVENTUALLY(requestsTo("GET") == 1u);
    } else {
        // An absent request cannot be waited for, so the test gives a wrong reload 200 ms to show
        // itself.
        QTest::qWait(200);
        EXPECT_EQ(requestsTo("GET"), 0u);
    }
}

// A submission succeeds only with a good HTTP status and a success field that is exactly true. A
// 500 is refused even with success set, and the number 1 does not pass for true. Text sent by the
// service is shown where there is some, otherwise a fixed sentence takes its place.
INSTANTIATE_TEST_SUITE_P(
    Replies, SpeedtestPublish,
    ::testing::Values(
        PublishCase{"MessageShown",
                    Reply::json(WireJson{{"success", true}, {"message", "Bravo, 12e place !"}}),
                    QStringLiteral("Bravo, 12e place !"), true},
        PublishCase{"NoMessage", Reply::json(WireJson{{"success", true}}),
                    QStringLiteral("Classement mis à jour."), true},
        PublishCase{"Status500IsARefusal", Reply::json(WireJson{{"success", true}}, 500),
                    QStringLiteral("Erreur de soumission : le service Vantrel a refusé la demande "
                                   "(HTTP 500)"),
                    false},
        PublishCase{"Status503", Reply::html(503),
                    QStringLiteral("Erreur de soumission : le service Vantrel a refusé la demande "
                                   "(HTTP 503)"),
                    false},
        PublishCase{"Status401", Reply::json(WireJson{{"error", "Non autorisé"}}, 401),
                    QStringLiteral("Erreur de soumission : le service Vantrel a refusé la demande "
                                   "(HTTP 401 : Non autorisé)"),
                    false},
        PublishCase{"RefusedWithItsError",
                    Reply::json(WireJson{{"success", false}, {"error", "Trop de soumissions"}}),
                    QStringLiteral("Erreur de soumission : Trop de soumissions"), false},
        PublishCase{"RefusedWithoutError", Reply::json(WireJson{{"success", false}}),
                    QStringLiteral("Erreur de soumission : Erreur serveur"), false},
        PublishCase{"SuccessNotExactlyTrue", Reply::json(WireJson{{"success", 1}}),
                    QStringLiteral("Erreur de soumission : Erreur serveur"), false},
        PublishCase{"NotJson", Reply::html(200),
                    QStringLiteral("Erreur de soumission : réponse illisible du service Vantrel "
                                   "(HTTP 200)"),
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpeedtestTabTest, APublicationThatCannotReachTheServiceNeverSaysItWasSent) {
    username = QStringLiteral("kevin");
    openSpeedtest();
    finishOneTest();
    // Nothing listens at the service's address any more (never the configured one).
    const QString unused = web->baseUrl();
    // The screen is already open and the result measured, so only the publication meets the closed
    // address. web is null after this.
    web.reset();
    ApiEndpoint::setBaseUrlOverride(unused);
    click(QStringLiteral("speedtestSubmitButton"));
    VANTREL_EVENTUALLY(!snacks.shown.isEmpty());
    // Put back before the checks, because a failing ASSERT leaves the test at once and the
    // override would then remain for the tests that follow.
    ApiEndpoint::setBaseUrlOverride(std::nullopt);
    ASSERT_EQ(snacks.shown.size(), 1);
    // Only the beginning is compared, since the reason in the brackets comes from the failed
    // connection and can vary.
    EXPECT_TRUE(snacks.shown.first().startsWith(
        QStringLiteral("Erreur de soumission : le service Vantrel est injoignable (")))
        << snacks.shown.first().toStdString();
    // Not sent: it can be sent again.
    EXPECT_TRUE(find(QStringLiteral("speedtestSubmitButton"))->isEnabled());
}

// A result goes to the leaderboard once: a second press while it is on its way, or once it is there,
// sends nothing (the leaderboard held two identical rows).
TEST_F(SpeedtestTabTest, AResultIsPublishedOnce) {
    username = QStringLiteral("kevin");
    // Keeps the answer back until release(), which holds the publication in its "on its way" state
    // for as long as the checks need it.
    FakeWebService::HeldReply held(Reply::json(WireJson{{"success", true}}));
    web->on("POST", "/api/speedtest.php", held.handler());
    openSpeedtest();
    finishOneTest();
    web->clearRequests();
    click(QStringLiteral("speedtestSubmitButton"));
    // The count rises when the service has received the request, so from here on the submission is
    // certainly under way.
    VANTREL_EVENTUALLY(requestsTo("POST") == 1u);
    EXPECT_TRUE(
        textsOf(find(QStringLiteral("speedtestSubmitButton"))).contains(QStringLiteral("Publication…")));
    EXPECT_FALSE(find(QStringLiteral("speedtestSubmitButton"))->isEnabled());
    // The button is disabled, so the second submission calls the module directly to test its own
    // guard. It is not awaited, because the first answer is still held and is released only by the
    // next line.
    fireAndForget(module()->_submitSpeedtestResult(*module()->lastResult()), "[test]");
    held.release();
    // The reload follows a successful publication, so its GET marks the moment when the whole
    // exchange is over.
    VANTREL_EVENTUALLY(requestsTo("GET") == 1u);
    settle();
    EXPECT_EQ(requestsTo("POST"), 1u);
    // A single message shows that the second attempt was ignored without a word.
    EXPECT_EQ(snacks.shown, QStringList{QStringLiteral("Classement mis à jour.")});
    QWidget* submit = find(QStringLiteral("speedtestSubmitButton"));
    EXPECT_TRUE(textsOf(submit).contains(QStringLiteral("Publié au classement")));
    EXPECT_FALSE(submit->isEnabled());
    // The same guard once the result is published. This call can be awaited, as no answer is
    // outstanding, and the count must not move.
    await(module()->_submitSpeedtestResult(*module()->lastResult()));
    EXPECT_EQ(requestsTo("POST"), 1u);
}

}  // namespace speedtest_tab_test
}  // namespace vantrel::testing
