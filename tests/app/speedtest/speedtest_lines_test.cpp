// The speed-test tool's lines as the run handles them, recorded lines in, phases, speeds and the
// result out.
#include "app/services/boost/speedtest.h"
#include "tests/support/unit_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace speedtest_lines_test {

using namespace vantrel::BoostService;

struct Phase {
    QString text;
    // Progress over the whole run, from 0 to 1: the server line sets 0.08, ping 0.15, download
    // moves from 0.20 to 0.55, upload starts from 0.60, and the result sets 1.
    double fraction;
    // Fractions are computed from elapsed times, such as 0.20 + 1/12000, so exact equality could
    // fail on the last bits.
    bool operator==(const Phase& o) const { return text == o.text && std::abs(fraction - o.fraction) < 1e-9; }
};
struct Speed {
    double mbps;
    bool upload;
    bool operator==(const Speed& o) const { return std::abs(mbps - o.mbps) < 1e-9 && upload == o.upload; }
};

// GoogleTest finds these printers through the namespace of their argument, so they must stay
// beside the types. Without them a mismatch would be printed as raw bytes.
void PrintTo(const Phase& p, std::ostream* os) {
    *os << '"' << p.text.toStdString() << "\" " << p.fraction;
}
void PrintTo(const Speed& s, std::ostream* os) {
    *os << s.mbps << (s.upload ? " up" : " down");
}

// One recorded exchange: the lines go in order through a single state, and the other fields hold
// what must come out. An empty list means that the callback must not be called at all.
struct LinesCase {
    const char* name;
    QStringList lines;
    std::vector<Phase> phases;
    std::vector<Speed> speeds;
    // No value means that no result line was accepted. That differs from a result whose figures
    // are missing, which is present but holds empty optionals.
    std::optional<SpeedtestResult> result;
};

class SpeedtestLines : public ::testing::TestWithParam<LinesCase> {};

// Download and upload lines report both a speed and a phase. Server, ping and result lines report
// a phase at most, so the final speeds reach the caller through the state and not through the
// speed callback.
TEST_P(SpeedtestLines, ReportPhasesSpeedsAndTheResult) {
    std::vector<Phase> phases;
    std::vector<Speed> speeds;
    // The state is shared by all lines of a case. That lets a second result replace the first one
    // whole: its missing figures become empty and do not keep the earlier values.
    SpeedtestLineState state;
    for (const QString& line : GetParam().lines)
        _handleSpeedtestLine(
            line, state,
            [&](double mbps, bool upload) {
                // Calls are appended as they come, so the comparison also catches a wrong order, a
                // repeated call or a missing one.
                speeds.push_back({mbps, upload});
            },
            [&](const QString& text, double fraction) {
                phases.push_back({text, fraction});
            });
    EXPECT_EQ(phases, GetParam().phases);
    EXPECT_EQ(speeds, GetParam().speeds);
    // The result is read from the state after the last line, since the handler has no callback for
    // it.
    EXPECT_EQ(state.result, GetParam().result);
}

// A figure of none: the line did not carry it.
SpeedtestResult result(std::optional<double> down, std::optional<double> up, std::optional<double> ping,
                       std::optional<double> jitter, const char* server, const char* ip) {
    // The fields are filled by position, and the first four share one type, so swapping two of
    // them would still compile.
    return {down, up, ping, jitter, QString::fromUtf8(server), QString::fromUtf8(ip)};
}

// Bandwidth is in bytes per second: 12500000 * 8 / 1000000 gives 100 Mbps down, and 2500000 gives
// 20 up. The IP address comes from a block reserved for documentation.
const QString kFullResult = QStringLiteral(
    R"({"type":"result","ping":{"jitter":0.5,"latency":9.25},"download":{"bandwidth":12500000},)"
    R"("upload":{"bandwidth":2500000},"server":{"name":"Orange","location":"Paris","country":"France"},)"
    R"("interface":{"externalIp":"203.0.113.7"}})");

// Download progress is 0.20 + elapsed / 12000: 2400 ms gives 0.40, 9000 ms would give 0.95 but
// stops at 0.55, and -50 ms stays at 0.20. A missing elapsed time counts as 1 ms. Upload adds the
// same share to 0.60, so 1200 ms gives 0.70. The phase text rounds the speed while the callback
// gets it unrounded: 1562500 bytes per second reads 13 but reports 12.5. A missing field falls
// back to a default or stays empty, but a field of the wrong type drops its whole line, with no
// callback and no result.
INSTANTIATE_TEST_SUITE_P(
    Recorded, SpeedtestLines,
    ::testing::Values(
        LinesCase{
            "TestStartWithAServer",
            {QStringLiteral(
                R"({"type":"testStart","server":{"name":"Orange","location":"Paris","country":"France"}})")},
            {{QStringLiteral("Serveur : Orange — Paris, France"), 0.08}},
            {},
            std::nullopt},
        LinesCase{"TestStartWithoutAServer",
                  {QStringLiteral(R"({"type":"testStart"})"),
                   QStringLiteral(R"({"type":"testStart","server":{}})")},
                  {},
                  {},
                  std::nullopt},
        LinesCase{"Ping",
                  {QStringLiteral(R"({"type":"ping","ping":{"latency":12.34,"jitter":1}})")},
                  {{nb("Mesure du ping — 12,3_ms"), 0.15}},
                  {},
                  std::nullopt},
        LinesCase{"PingWithoutLatency",
                  {QStringLiteral(R"({"type":"ping"})")},
                  {{nb("Mesure du ping — 0,0_ms"), 0.15}},
                  {},
                  std::nullopt},
        LinesCase{"Download",
                  {QStringLiteral(R"({"type":"download","download":{"bandwidth":12500000,"elapsed":2400}})")},
                  {{nb("Test de téléchargement — 100_Mb/s"), 0.40}},
                  {{100.0, false}},
                  std::nullopt},
        LinesCase{"DownloadWithoutElapsed",
                  {QStringLiteral(R"({"type":"download","download":{"bandwidth":1000}})")},
                  {{nb("Test de téléchargement — 0_Mb/s"), 0.20 + 1.0 / 12000}},
                  {{0.008, false}},
                  std::nullopt},
        LinesCase{
            "DownloadCapped",
            {QStringLiteral(R"({"type":"download","download":{"bandwidth":0,"elapsed":9000}})"),
             QStringLiteral(R"({"type":"download","download":{"bandwidth":0,"elapsed":-50}})")},
            {{nb("Test de téléchargement — 0_Mb/s"), 0.55}, {nb("Test de téléchargement — 0_Mb/s"), 0.20}},
            {{0, false}, {0, false}},
            std::nullopt},
        LinesCase{
            "Upload",
            {QStringLiteral(R"({"type":"upload","upload":{"bandwidth":1562500,"elapsed":1200}})"),
             QStringLiteral(R"({"type":"upload","upload":{"bandwidth":1500000}})")},
            {{nb("Test d'upload — 13_Mb/s"), 0.70}, {nb("Test d'upload — 12_Mb/s"), 0.60 + 1.0 / 12000}},
            {{12.5, true}, {12.0, true}},
            std::nullopt},
        LinesCase{"Result",
                  {kFullResult},
                  {{QStringLiteral("Terminé"), 1.0}},
                  {},
                  result(100, 20, 9.25, 0.5, "Orange — Paris, France", "203.0.113.7")},
        // Read as 0 it showed "Upload 0 Mbps" under "Mesure terminée" and went to the leaderboard so.
        LinesCase{"ResultWithoutUpload",
                  {QStringLiteral(R"({"type":"result","ping":{"jitter":0.5,"latency":9.25},)"
                                  R"("download":{"bandwidth":12500000},"upload":{"elapsed":3000}})")},
                  {{QStringLiteral("Terminé"), 1.0}},
                  {},
                  result(100, std::nullopt, 9.25, 0.5, "", "")},
        LinesCase{"ResultWithoutLocation",
                  {QStringLiteral(
                      R"({"type":"result","server":{"name":"Orange","location":"","country":"France"}})")},
                  {{QStringLiteral("Terminé"), 1.0}},
                  {},
                  result(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Orange — France", "")},
        LinesCase{"ResultWithNeitherPlace",
                  {QStringLiteral(R"({"type":"result","server":{"name":"Orange"}})")},
                  {{QStringLiteral("Terminé"), 1.0}},
                  {},
                  result(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "Orange", "")},
        LinesCase{"ResultWithoutName",
                  {QStringLiteral(R"({"type":"result","server":{"location":"Lyon","country":"France"}})")},
                  {{QStringLiteral("Terminé"), 1.0}},
                  {},
                  result(std::nullopt, std::nullopt, std::nullopt, std::nullopt, "— Lyon, France", "")},
        LinesCase{"TwoResultsTheLastWins",
                  {kFullResult, QStringLiteral(R"({"type":"result","download":{"bandwidth":125000}})")},
                  {{QStringLiteral("Terminé"), 1.0}, {QStringLiteral("Terminé"), 1.0}},
                  {},
                  result(1, std::nullopt, std::nullopt, std::nullopt, "", "")},
        LinesCase{"BlankAndJunkLinesChangeNothing",
                  {QString(), QStringLiteral("   "), QStringLiteral("pas du json"), QStringLiteral("[1,2]"),
                   QStringLiteral("\"result\""), QStringLiteral(R"({"type":"log","level":"error"})"),
                   QStringLiteral(R"({"type":42})"), QStringLiteral("{\"type\":\"ping\"\uFFFD")},
                  {},
                  {},
                  std::nullopt},
        LinesCase{"WrongTypesSkipTheLine",
                  {QStringLiteral(R"({"type":"download","download":{"bandwidth":"fast"}})"),
                   QStringLiteral(R"({"type":"download","download":[1]})"),
                   QStringLiteral(R"({"type":"ping","ping":{"latency":"9"}})"),
                   QStringLiteral(R"({"type":"result","server":{"name":7}})"),
                   QStringLiteral(R"({"type":"testStart","server":"Orange"})")},
                  {},
                  {},
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpeedtestFailure, NamesTheExitCode) {
    // The code is printed as a signed number, so -1 keeps its sign. A run shows this same text
    // when the tool fails without an error line of its own.
    EXPECT_EQ(_speedtestFailureText(2),
              QStringLiteral("Test échoué (code 2). Vérifiez votre connexion et réessayez."));
    EXPECT_EQ(_speedtestFailureText(-1),
              QStringLiteral("Test échoué (code -1). Vérifiez votre connexion et réessayez."));
}

}  // namespace speedtest_lines_test
}  // namespace vantrel::testing
