#pragma once

#include <QColor>
#include <QString>

#include <chrono>
#include <optional>

// What the speed-test and leaderboard tabs print and how the speed gauge moves, without a widget: the
// views read these, and the tests read them as tables.
namespace vantrel::speedfigures {

// --- The speed gauge ---------------------------------------------------------------------------------

inline constexpr double kGaugeFullScale = 2500;  // Mbps
inline constexpr std::chrono::milliseconds kFirstGlide{1300};
inline constexpr std::chrono::milliseconds kLaterGlide{480};
inline constexpr double kStillBelowChange = 0.4;  // Mbps

// The needle's motion of one gauge (one test phase): where it is at a moment of the caller's clock.
// The first value glides from 0 in 1300 ms (not at all when it is 0); every later value that differs
// from the previous one by more than 0.4 glides from wherever the needle is, in 480 ms; smaller
// changes leave the running glide alone. Ease-out cubic throughout.
class GaugeMotion {
public:
    using Clock = std::chrono::steady_clock;

    GaugeMotion(double value, Clock::time_point now);

    // A new value from the caller; compared with the previous one given, not with what is shown.
    void setValue(double value, Clock::time_point now);
    // The number shown at that moment.
    double shown(Clock::time_point now) const;
    // Still gliding at that moment (the view repaints only then).
    bool moving(Clock::time_point now) const;
    // The length of the current glide: 1300 ms for the first, 480 ms after it.
    std::chrono::milliseconds duration() const { return _duration; }

private:
    double _configured;
    double _from = 0;
    double _to;
    Clock::time_point _start;
    std::chrono::milliseconds _duration = kFirstGlide;
    bool _running;
};

// 1 − (1 − t)³ for t limited to 0..1.
double easeOutCubic(double t);
// The share of the dial to fill: value / 2500, limited to 0..1.
double gaugeFraction(double value);
// The dial's height for its width: width / 2 + 14, limited to 78..180.
int gaugeDialHeight(int width);
// The number under the dial: "—" below 0.5, one decimal below 100, none from 100 on.
QString gaugeNumberText(double value);
// Whether that number is the dim dash.
bool gaugeShowsDash(double value);

// --- The result panel --------------------------------------------------------------------------------

struct SpeedText {
    QString number;
    QString unit;  // " Mbps" or " Gbps", printed smaller
    bool operator==(const SpeedText&) const = default;
};
// Below 1000 Mbps no decimals and " Mbps"; from 1000 the value / 1000 with two decimals and " Gbps".
SpeedText primarySpeedText(double mbps);

enum class Grade { Good, Fair, Poor };  // green, amber, red
// The colour of a grade: green, amber, red.
QColor gradeColor(Grade grade);

// The speed-test tabs' own blue (headers, leaderboard, result panel).
inline constexpr QColor kSpeedtestSky{0x38, 0xBD, 0xF8};
// Ping: below 10 good, below 40 fair, else poor.
Grade pingGrade(double ms);
// Jitter: below 1 good, below 5 fair, else poor.
Grade jitterGrade(double ms);
// Latencies: one decimal (ping) or two (jitter) + " ms"; below 1 ms as many decimals as two significant
// digits need, at most three ("0.038 ms"), and "< 0.001 ms" below that. A missing figure (0) reads
// "0.0 ms" / "0.00 ms".
QString pingText(double ms);
QString jitterText(double ms);

// --- The leaderboard ---------------------------------------------------------------------------------

// What a leaderboard cell shows for a figure the entry did not carry readably.
inline constexpr char16_t kUnreadCell[] = u"--";
// A leaderboard speed cell: below 1000 no decimals + " Mb"; from 1000 the value / 1000 with two
// decimals + " Gb"; "--" for a figure not read.
QString leaderboardSpeedText(std::optional<double> mbps);
// A leaderboard ping or jitter cell: as the result panel's ping; "--" for a figure not read.
QString leaderboardMsText(std::optional<double> ms);
// The colour of a leaderboard ping cell: its grade's, and the dim text's for a figure not read (an
// unread ping has no grade).
QColor leaderboardPingColor(std::optional<double> ms, const QColor& unread);
// "1 entrée illisible du classement n'est pas affichée." / "3 entrées illisibles … ne sont pas
// affichées."; empty for none.
QString leaderboardLeftOutText(int leftOut);

}  // namespace vantrel::speedfigures
