#pragma once

#include "app/common/json.h"
#include "app/models/speedtest_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

// The speed test: the outside command-line tool beside the program, read line by line while it runs,
// the community leaderboard and the publication of a result to it.
namespace vantrel::BoostService {

// A failure of the speed test or of its web calls, with a French message for the user.
class SpeedtestError : public std::runtime_error {
public:
    explicit SpeedtestError(const QString& message);
    const QString& message() const { return _message; }

private:
    QString _message;
};

// The live speed of a transfer phase in Mbps, `upload` set during the upload phase.
using SpeedtestSpeedCallback = std::function<void(double mbps, bool upload)>;
// The text to show and the overall progress, 0 to 1.
using SpeedtestPhaseCallback = std::function<void(const QString& text, double fraction)>;

// Runs the tool (`_speedtestExePath`, "--format=jsonl --accept-license --accept-gdpr") and reports its
// phases as its lines arrive, on the caller's thread. Its output is read as UTF-8 with bad sequences
// replaced; lines that are blank, not JSON objects or of unexpected types are skipped. Gives the last
// "result" line's measurement once the output has ended and the tool exited. Raises SpeedtestError, whose
// message names what happened (_speedtestEndText): the tool missing (the message names the expected
// path); the tool there but not startable (why, in the user's words); no result (the tool's own error
// line when it wrote one); a minute without a line, after which the tool is ended, unless a result had
// already come, which is then given.
QCoro::Task<SpeedtestResult> runSpeedtest(SpeedtestSpeedCallback onSpeed, SpeedtestPhaseCallback onPhase);

// One entry of the leaderboard as read. A figure is none when the entry lacks it, when it is not a JSON
// number, or when it is out of range (below 0, above kLeaderboardMaxMbps or kLeaderboardMaxMs): the
// tab shows it as unread, never as a number nor with a grade.
struct LeaderboardEntry {
    QString username;  // "???" when absent or not a text
    std::optional<double> downloadMbps;
    std::optional<double> uploadMbps;
    std::optional<double> pingMs;
    std::optional<double> jitterMs;
    bool operator==(const LeaderboardEntry&) const = default;
};
// The entries read, in the order the service ranked them, and how many it sent that were left out.
struct LeaderboardRead {
    QList<LeaderboardEntry> entries;
    int leftOut = 0;
    bool operator==(const LeaderboardRead&) const = default;
};
// 100 Gbit/s and a minute: beyond either, the figure is no measurement of a connection.
inline constexpr double kLeaderboardMaxMbps = 100'000;
inline constexpr double kLeaderboardMaxMs = 60'000;
// An element of "entries" as the tab shows it; none (left out and counted) when it is not an object or
// carries none of the four figures: there is nothing of it to rank.
std::optional<LeaderboardEntry> _leaderboardEntryOf(const Json& element);

// The leaderboard (GET "/api/speedtest.php?limit=500", no "Authorization", at most 15 s). One bad entry
// never hides the others: it is left out and counted. Raises SpeedtestError, whose message names the
// cause (WebOutcome's words), when the call fails, the status is outside 2xx, the body is not strict
// UTF-8 JSON, not an object or has no "entries" list.
QCoro::Task<LeaderboardRead> getSpeedtestLeaderboard();

// Publishes a result: POST "/api/speedtest.php" with {"username", "download_mbps", "upload_mbps",
// "ping_ms", "jitter_ms", "server"} in this order, JSON in UTF-8, no "Authorization" even when signed
// in, no time limit. Gives the reply object of a 2xx reply whose "success" is exactly true. Raises
// SpeedtestError for a result with a figure not measured (nothing is sent: a missing figure would go
// out as 0), a failed call or a status outside 2xx (WebOutcome's words), a body that is not a strict
// UTF-8 JSON object, or a "success" that is not true (the reply's "error", else "Erreur serveur").
// The user name is not checked: the tab never sends an empty one.
QCoro::Task<Json> submitSpeedtestResult(SpeedtestResult result, QString username);

// The tool: tools\speedtest\speedtest.exe beside the running program (tools/speedtest/speedtest on
// builds without Windows), never one from the working folder.
QString _speedtestExePath();

// --- Parts, for tests and the benchmark ---
inline constexpr int kLeaderboardLimit = 500;
inline constexpr std::chrono::milliseconds kLeaderboardTimeout{15000};

struct SpeedtestLineState {
    std::optional<SpeedtestResult> result;  // the last "result" line's measurement
    QString toolError;                      // the last "log" line of level "error": the tool's own words
};
// Takes one line of the tool's output: reports its phase and speed and keeps a result.
void _handleSpeedtestLine(const QString& line, SpeedtestLineState& state,
                          const SpeedtestSpeedCallback& onSpeed, const SpeedtestPhaseCallback& onPhase);
// "Test échoué (code <exit code>). Vérifiez votre connexion et réessayez.": a tool that failed without
// saying why, most often for want of a connection.
QString _speedtestFailureText(int exitCode);
// How a run without a result ended, for its message.
struct SpeedtestEnd {
    enum class Kind {
        Exited,   // the tool exited on its own with `exitCode`
        Crashed,  // it was ended by a crash
        Silent,   // it said nothing for `silence` and was ended
    };
    Kind kind = Kind::Exited;
    int exitCode = 0;
    QString toolError;  // the tool's last error line, if it wrote one
    std::chrono::milliseconds silence{0};
};
// The message of a run without a result: the tool's own error when it gave one, else what was seen.
QString _speedtestEndText(const SpeedtestEnd& end);
// The tool is at `tool` but could not be started, for `reason` (startFailureReason's words).
QString _speedtestStartFailureText(const QString& tool, const QString& reason);
// The tool is not at `tool`: it is not shipped, so the text names it and the folder it goes into.
QString _speedtestMissingText(const QString& tool);
// Why a result with a figure not measured is not published: "Mesure incomplète (upload non mesuré) : …".
QString _speedtestIncompleteText(const SpeedtestResult& result);
// The request body of a publication.
Json _speedtestSubmitBody(const SpeedtestResult& result, const QString& username);

// Tests point the run at their own program folder and shorten the silence it tolerates.
struct SpeedtestSettings {
    std::chrono::milliseconds silenceLimit{60000};
    std::optional<QString> programFolder;  // default: the running program's folder
};
void _setSpeedtestSettingsForTests(const SpeedtestSettings& settings);

}  // namespace vantrel::BoostService
