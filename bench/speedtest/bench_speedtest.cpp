// One speed test end to end through the stand-in tool against the loopback server, beside iperf3 (one
// stream, same duration, upload and -R for download) and sockperf's TCP ping-pong on the same
// loopback. Prints what the result panel would show next to the reference tools, and the UI-thread
// cost of one gauge animation frame and of one tool line. Everything listens on 127.0.0.1 only.
// bench/speedtest/run.sh installs iperf3 and sockperf when they are missing, builds and runs this:
//   build/release/bin/bench_speedtest [seconds=3] [runs=9]
#include "app/platform/user_folders.h"
#include "app/screens/boost/tabs/speedtest/speedometer_gauge.h"
#include "app/screens/boost/tabs/speedtest/speedtest_figures.h"
#include "app/services/boost/speedtest.h"
#include "tests/support/speedtest_standin/loopback_speed_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace vantrel;
using vantrel::testing::LoopbackSpeedServer;

namespace {

// Binding to port 0 lets the system pick an unused loopback port. The probe closes on return, so
// the port is free again for the server that is started with it. The number is not reserved after
// that, so hand it to its server straight away.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Figures of one complete test: rates in megabits per second, times in milliseconds. It is filled
// only once the result reports all four figures, so a zero here is a measured zero and not a gap.
struct Measured {
    double downloadMbps = 0;
    double uploadMbps = 0;
    double pingMs = 0;
    double jitterMs = 0;
};

// Runs one test and blocks until it is over, by spinning a local event loop that the coroutine
// below ends. An incomplete result and a thrown exception both print their reason and give
// nullopt, so the caller simply has one sample fewer.
std::optional<Measured> runOurs(const QString& programFolder, const LoopbackSpeedServer& server,
                                int seconds) {
    // These go into this process's environment before the test starts, because a child process
    // inherits the environment as it is at launch. With seconds = 3 the phase length is passed as
    // "3000".
    qputenv(LoopbackSpeedServer::kAddressVariable, QByteArray::fromStdString(server.address()));
    qputenv("VANTREL_SPEEDTEST_STANDIN_PHASE_MS", QByteArray::number(seconds * 1000));
    qputenv("VANTREL_SPEEDTEST_STANDIN_PINGS", "200");
    BoostService::_setSpeedtestSettingsForTests({std::chrono::milliseconds(60000), programFolder});
    QEventLoop loop;
    std::optional<Measured> measured;
    // The lambda captures nothing and takes pointers as parameters on purpose. A coroutine copies
    // its parameters into its own frame, while captures would live in the lambda object, a
    // temporary that is gone once this statement ends, possibly with the coroutine still
    // suspended.
    auto task = [](std::optional<Measured>* out, QEventLoop* loop) -> QCoro::Task<> {
        try {
            // Both callbacks discard the live progress; only the final result is compared.
            const SpeedtestResult r =
                co_await BoostService::runSpeedtest([](double, bool) {}, [](const QString&, double) {});
            // A figure the tool did not give is no measurement to compare.
            if (r.complete())
                *out = Measured{*r.downloadMbps, *r.uploadMbps, *r.pingMs, *r.jitterMs};
            else
                std::printf("speed test incomplete: %s not measured\n",
                            r.missingFigures().join(QStringLiteral(", ")).toUtf8().constData());
        } catch (const std::exception& e) {
            // The exception has to stop here: if it left the coroutine, the quit() below would be
            // skipped and loop.exec() would never return.
            std::printf("speed test failed: %s\n", e.what());
        }
        loop->quit();
    }(&measured, &loop);
    // The coroutine holds pointers to `measured` and `loop`, both locals of this function, so the
    // function must not return before the coroutine has finished with them.
    loop.exec();
    return measured;
}

// Runs a tool to its end and returns its standard output followed by its standard error. The exit
// code is not looked at: callers judge success by whether the figures they need can be found in
// the text. On a timeout, whatever was printed up to then is returned.
QByteArray runTool(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        // The second wait lets the killed process be collected before the QProcess object is
        // destroyed.
        p.kill();
        p.waitForFinished(2000);
    }
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// iperf3's receiver rate in Mbps, from its JSON report.
std::optional<double> iperfMbps(const QString& iperf, int port, int seconds, bool reverse) {
    // One stream (-P 1) and a JSON report (-J). The client sends by default, which is the upload
    // direction. The process gets 15 s more than the test itself, so a 3 s test is killed after 18
    // s.
    QStringList args = {QStringLiteral("-c"),  QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                        QString::number(port), QStringLiteral("-t"),        QString::number(seconds),
                        QStringLiteral("-P"),  QStringLiteral("1"),         QStringLiteral("-J")};
    // -R makes the server send and the client receive, which is the download direction.
    if (reverse) args << QStringLiteral("-R");
    const std::optional<Json> report = parseJson(runTool(iperf, args, (seconds + 15) * 1000));
    if (!report) return std::nullopt;
    // Each level may be absent, for instance when the report holds an error instead of results.
    // That gives no figure rather than a zero, which would pull the median down.
    const Json* end = jsonObject(*report, "end");
    const Json* received = end ? jsonObject(*end, "sum_received") : nullptr;
    const std::optional<double> bits = received ? jsonNumber(*received, "bits_per_second") : std::nullopt;
    if (!bits) return std::nullopt;
    // Bits to megabits per second: 940000000 becomes 940.
    return *bits / 1e6;
}

struct RoundTrip {
    double avgMs = 0;
    double stdDevMs = 0;
};

// sockperf's TCP ping-pong: average round trip and its standard deviation, in ms.
std::optional<RoundTrip> sockperfRoundTrip(const QString& sockperf, int port, int seconds) {
    const QStringList args = {
        QStringLiteral("ping-pong"), QStringLiteral("--tcp"),  QStringLiteral("-i"),
        QStringLiteral("127.0.0.1"), QStringLiteral("-p"),     QString::number(port),
        QStringLiteral("-t"),        QString::number(seconds), QStringLiteral("--full-rtt")};
    const QString out = QString::fromUtf8(runTool(sockperf, args, (seconds + 15) * 1000));
    // "avg-rtt=12.345 (std-dev=1.234" with --full-rtt; older releases say avg-latency and mean half a trip.
    static const QRegularExpression pattern(
        QStringLiteral(R"(avg-(rtt|latency)=([0-9.]+) \(std-dev=([0-9.]+))"));
    const QRegularExpressionMatch m = pattern.match(out);
    // Only the last 800 characters are shown, enough to see how the tool ended without flooding
    // the report.
    if (!m.hasMatch()) {
        std::printf("sockperf said:\n%s\n", qPrintable(out.right(800)));
        return std::nullopt;
    }
    // A half-trip figure is doubled, and so is its deviation, then microseconds become
    // milliseconds: avg-latency=12 with std-dev=1 gives 0.024 ms and 0.002 ms.
    const double factor = m.captured(1) == QLatin1String("rtt") ? 1.0 : 2.0;
    return RoundTrip{m.captured(2).toDouble() * factor / 1000.0, m.captured(3).toDouble() * factor / 1000.0};
}

// Takes a copy, so the caller's vector keeps its run order. With an even count it returns the
// upper of the two middle values: {1, 2, 3, 4} gives 3. An empty vector gives 0, so a series
// without samples is printed as 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Time per call of `work`, in microseconds, over `count` calls.
template <typename Work>
double microsPerCall(int count, Work work) {
    // One clock spans all the calls, since a single call can be too short to time alone: 100000
    // calls in 50 ms come out as 0.5 us each. `count` must not be zero.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) work(i);
    return clock.nsecsElapsed() / 1e3 / count;
}

}  // namespace

// The network runs come first, then the servers are stopped, and only then is the UI-thread work
// timed, so that the two do not disturb each other. The exit code is 2 when a reference tool is
// missing and 0 at the end, even if some runs gave no figures.
int main(int argc, char** argv) {
    // The gauge's painter draws text: a GUI application, on the offscreen platform unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    // atoi gives 0 for text that is not a number, and the lower bound turns that into 1.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 9;

    const QString iperf = QStandardPaths::findExecutable(QStringLiteral("iperf3"));
    const QString sockperf = QStandardPaths::findExecutable(QStringLiteral("sockperf"));
    if (iperf.isEmpty() || sockperf.isEmpty()) {
        std::printf("iperf3 and sockperf are needed: bench/speedtest/run.sh installs them\n");
        return 2;
    }

    // Holds the program folder that every run is pointed to, and is deleted with this object, so
    // it must outlive the runs. The subfolder is created first because QFile::copy does not create
    // missing folders.
    QTemporaryDir program;
    QDir().mkpath(program.filePath(QStringLiteral("tools/speedtest")));
    QFile::copy(QStringLiteral(VANTREL_SPEEDTEST_STANDIN),
                program.filePath(QStringLiteral("tools/speedtest/speedtest")));

    // Each reference server is started once and serves all the runs.
    const int iperfPort = freePort();
    QProcess iperfServer;
    iperfServer.start(iperf, {QStringLiteral("-s"), QStringLiteral("-B"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("-p"), QString::number(iperfPort)});
    const int sockperfPort = freePort();
    QProcess sockperfServer;
    sockperfServer.start(sockperf,
                         {QStringLiteral("server"), QStringLiteral("--tcp"), QStringLiteral("-i"),
                          QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(sockperfPort)});
    iperfServer.waitForStarted();
    sockperfServer.waitForStarted();
    // waitForStarted only says that the process was launched, not that it is listening already;
    // the pause gives both servers time to open their ports.
    QThread::msleep(500);

    // The series can differ in length, since a failed measurement adds nothing to its own series
    // and leaves the others alone.
    std::vector<double> ourDown, ourUp, ourPing, ourJitter, refDown, refUp, refRtt, refStdDev;
    // Per run, ours over the reference: the load of a shared machine drifts between runs more than
    // between the two measurements of one run, so the ratios are steadier than the medians' ratio.
    std::vector<double> downRatios, upRatios;
    {
        // Shared by all runs; the enclosing block destroys it before the UI-thread timings further
        // down.
        LoopbackSpeedServer server;
        for (int i = 0; i < runs; ++i) {
            const std::optional<Measured> m = runOurs(program.path(), server, seconds);
            if (m) {
                ourDown.push_back(m->downloadMbps);
                ourUp.push_back(m->uploadMbps);
                ourPing.push_back(m->pingMs);
                ourJitter.push_back(m->jitterMs);
            }
            // The measurements of a run follow one another and never overlap, so they do not
            // compete for the same loopback and processor.
            const std::optional<double> up = iperfMbps(iperf, iperfPort, seconds, false);
            const std::optional<double> down = iperfMbps(iperf, iperfPort, seconds, true);
            if (up) refUp.push_back(*up);
            if (down) refDown.push_back(*down);
            // A ratio needs all three figures from the same run and a reference above zero to
            // divide by. 900 against 1000 Mbps is stored as 0.9 and printed as -10.0 %.
            if (m && up && down && *up > 0 && *down > 0) {
                upRatios.push_back(m->uploadMbps / *up);
                downRatios.push_back(m->downloadMbps / *down);
                std::printf(
                    "run %d: download %.0f / %.0f Mbps (%+.1f %%), upload %.0f / %.0f Mbps (%+.1f %%)\n",
                    i + 1, m->downloadMbps, *down, (downRatios.back() - 1) * 100, m->uploadMbps, *up,
                    (upRatios.back() - 1) * 100);
            }
            if (const auto rt = sockperfRoundTrip(sockperf, sockperfPort, seconds)) {
                refRtt.push_back(rt->avgMs);
                refStdDev.push_back(rt->stdDevMs);
            }
        }
    }
    // The servers run until they are stopped; waiting afterwards makes sure they are gone before
    // the timings below.
    iperfServer.kill();
    sockperfServer.kill();
    iperfServer.waitForFinished();
    sockperfServer.waitForFinished();

    const auto shown = [](double mbps) {
        const speedfigures::SpeedText t = speedfigures::primarySpeedText(mbps);
        return QString(t.number + t.unit).toStdString();
    };
    // Relative difference in percent: 940 against a reference of 1000 gives -6. Without a
    // reference it is 0, which avoids the division.
    const auto gap = [](double ours, double ref) { return ref > 0 ? (ours - ref) / ref * 100 : 0; };
    std::printf("loopback, %d s per phase, median of %d runs\n", seconds, runs);
    std::printf("%-10s %16s %14s %14s %9s\n", "", "result panel", "ours (exact)", "reference", "gap");
    std::printf("%-10s %16s %11.0f Mbps %9.0f Mbps %8.1f %%   (iperf3 -R, 1 stream)\n", "download",
                shown(median(ourDown)).c_str(), median(ourDown), median(refDown),
                gap(median(ourDown), median(refDown)));
    std::printf("%-10s %16s %11.0f Mbps %9.0f Mbps %8.1f %%   (iperf3, 1 stream)\n", "upload",
                shown(median(ourUp)).c_str(), median(ourUp), median(refUp),
                gap(median(ourUp), median(refUp)));
    // Ratios 0.95, 0.98 and 1.01 read "-2.0 % (runs -5.0 to +1.0 %)". The empty case returns first
    // because front() and back() need at least one element.
    const auto spread = [](std::vector<double> ratios) {
        if (ratios.empty()) return std::string("no paired run");
        std::sort(ratios.begin(), ratios.end());
        char text[96];
        std::snprintf(text, sizeof text, "%+.1f %% (runs %+.1f to %+.1f %%)", (median(ratios) - 1) * 100,
                      (ratios.front() - 1) * 100, (ratios.back() - 1) * 100);
        return std::string(text);
    };
    std::printf("%-10s per-run gap, median: download %s, upload %s\n", "", spread(downRatios).c_str(),
                spread(upRatios).c_str());
    // The last figure is the absolute difference, turned from milliseconds into microseconds: 0.05
    // against 0.03 ms is +20.0 us.
    std::printf("%-10s %16s %11.4f ms %11.4f ms %8.1f %%   (sockperf TCP round trip; %+.1f us)\n", "ping",
                speedfigures::pingText(median(ourPing)).toStdString().c_str(), median(ourPing),
                median(refRtt), gap(median(ourPing), median(refRtt)),
                (median(ourPing) - median(refRtt)) * 1000);
    std::printf("%-10s %16s %11.4f ms %11.4f ms            (sockperf round-trip std-dev, for scale)\n",
                "jitter", speedfigures::jitterText(median(ourJitter)).toStdString().c_str(),
                median(ourJitter), median(refStdDev));

    // UI-thread work per gauge frame: where the needle is, the dial's share and height, the number.
    using Clock = speedfigures::GaugeMotion::Clock;
    speedfigures::GaugeMotion motion(800, Clock::now());
    QString sink;
    const double frameUs = microsPerCall(100000, [&](int i) {
        const auto now = Clock::now();
        // Every 50th frame sets a new target, from 800 up to 1150 in steps of 50 and then over
        // again, so the cost of changing the value is part of the average.
        if (i % 50 == 0) motion.setValue(800 + (i % 400), now);
        const double v = motion.shown(now);
        sink = speedfigures::gaugeNumberText(v);
        (void)speedfigures::gaugeFraction(v);
        (void)speedfigures::gaugeDialHeight(300 + i % 100);
    });
    // One state is carried through all the calls, as for successive lines of a single test.
    BoostService::SpeedtestLineState state;
    // The sample agrees with itself: 351750000 bytes in 3000 ms are 117250000 bytes per second, or
    // 938 Mbps.
    const QString line = QStringLiteral(
        R"({"type":"download","timestamp":"2025-03-01T14:05:09Z",)"
        R"("download":{"bandwidth":117250000,"bytes":351750000,"elapsed":3000,"progress":0.75}})");
    const double lineUs = microsPerCall(100000, [&](int) {
        BoostService::_handleSpeedtestLine(
            line, state, [](double, bool) {}, [](const QString&, double) {});
    });
    // One painted dial at the gauge's widest (430 x 180), as a frame of the glide repaints it.
    QImage canvas(430, 180, QImage::Format_ARGB32_Premultiplied);
    const double paintUs = microsPerCall(2000, [&](int i) {
        // The canvas is reused, so it is cleared each time; otherwise the translucent edges of
        // earlier frames would build up.
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        // The share runs from 0.10 to 0.89 in steps of 0.01, so the average covers short and long
        // arcs.
        boosttabs::GaugePainter(0.1 + (i % 80) / 100.0, QColor(0x66, 0xBB, 0x6A)).paint(p, QSizeF(430, 180));
    });
    // The same dial at rest: the track and the ticks, without the arc and its two blurs.
    const double restUs = microsPerCall(2000, [&](int) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        // Same canvas, size and number of calls as above, so the difference between the two
        // averages is the cost of the arc.
        boosttabs::GaugePainter(0, QColor(0x66, 0xBB, 0x6A)).paint(p, QSizeF(430, 180));
    });
    std::printf(
        "UI thread: %.2f us per gauge frame (needle, dial share and height, number), %.0f us per dial "
        "painted "
        "(430 x 180; %.0f us of it at rest, without the arc), %.2f us per tool line\n",
        frameUs, paintUs, restUs, lineUs);
    return 0;
}
