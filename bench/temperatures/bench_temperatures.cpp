// The temperatures tab refreshes once a second, on the UI thread. What one refresh costs there:
// - walking the hardware monitor's sensor tree, here a generated one of 5,000 nodes, for temperatures
//   and for power (parsing its text is shown beside it);
// - one read of a Linux hwmon tree of 40 temperature sensors (the file reads themselves run on a worker);
// - one tick of the refresh with sources that answer at once (the machinery alone), and one with the
//   real Linux sources over that hwmon tree while the monitor refuses its connection (UI-thread CPU time:
//   what the tick takes from the frames, the worker's file reads not counted).
// Aim: a tick well under one frame (16 ms).
//
// Run: build/linux/bin/bench_temperatures [runs=200]
#include "app/common/json.h"
#include "app/platform/hwmon.h"
#include "app/platform/windows_facilities.h"
#include "app/screens/boost/tabs/temperatures/temperature_refresh.h"
#include "app/services/boost/power_readings.h"
#include "app/services/boost/temperatures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vantrel;

// Each piece of hardware is 1 + 4 groups + 45 sensors = 50 nodes: 100 give 5,002 nodes with the root
// and the machine, 10 give 502, about what the monitor publishes for a desktop PC.
constexpr int kLargeTree = 100;
constexpr int kTypicalTree = 10;

// sensorTree picks a name with h % 8, so the divisor there has to match the length of this list.
const char* const kHardwareNames[] = {
    "AMD Ryzen 9 7950X", "NVIDIA GeForce RTX 4090", "ASUS ROG STRIX X670E-E", "Samsung SSD 990 PRO 2TB",
    "Generic Memory",    "Intel Core i9-14900K",    "AMD Radeon RX 7900 XTX", "Nuvoton NCT6799D"};

// A leaf of the tree: it has a Type and a Value but no Children. The same text fills Min, Value
// and Max, and id and SensorId repeat in every sensor, so nothing can tell sensors apart by them.
Json sensor(const QString& text, const char* type, const QString& value) {
    return Json{{"id", 0},
                {"Text", toStd(text)},
                {"Min", toStd(value)},
                {"Value", toStd(value)},
                {"Max", toStd(value)},
                {"SensorId", "/bench/0"},
                {"Type", type},
                {"ImageURL", "images/transparent.png"}};
}

// An inner node: it has Children but no Type or Value. The list is taken by value and moved in, so
// a caller that moves its own list avoids copying the whole branch.
Json group(const char* text, Json children) {
    return Json{
        {"id", 0}, {"Text", text}, {"ImageURL", "images_icon/group.png"}, {"Children", std::move(children)}};
}

// Builds the tree from the leaves up and returns it as JSON text. `nodes` is an output: its old
// value is overwritten, first with 2 for the root and the machine, then raised by 50 for each
// piece of hardware.
QByteArray sensorTree(int hardware, int& nodes) {
    Json machine = Json::array();
    nodes = 2;
    for (int h = 0; h < hardware; ++h) {
        Json temperatures = Json::array();
        Json powers = Json::array();
        Json loads = Json::array();
        Json clocks = Json::array();
        // Values are written with a decimal comma: i = 0 gives "CPU Package" at "40,0 °C", i = 12
        // gives "Core #12" at "52,2 °C". These 15 sensors and the three lists of 10 below make the
        // 45 that the node count relies on.
        for (int i = 0; i < 15; ++i)
            temperatures.push_back(
                sensor(i == 0 ? QStringLiteral("CPU Package") : QStringLiteral("Core #%1").arg(i),
                       "Temperature", QStringLiteral("%1,%2 °C").arg(40 + i).arg(i % 10)));
        // From "10,5 W" for the package to "73,5 W" for rail 9.
        for (int i = 0; i < 10; ++i)
            powers.push_back(sensor(i == 0 ? QStringLiteral("Package") : QStringLiteral("Rail #%1").arg(i),
                                    "Power", QStringLiteral("%1,5 W").arg(10 + i * 7)));
        // The last % of the pattern has no digit after it, so arg() leaves it in place as the
        // unit: i = 9 gives "81,0 %".
        for (int i = 0; i < 10; ++i)
            loads.push_back(
                sensor(QStringLiteral("Load #%1").arg(i), "Load", QStringLiteral("%1,0 %").arg(i * 9)));
        for (int i = 0; i < 10; ++i)
            clocks.push_back(
                sensor(QStringLiteral("Clock #%1").arg(i), "Clock", QStringLiteral("%1 MHz").arg(3000 + i)));
        Json children =
            Json::array({group("Temperatures", std::move(temperatures)), group("Powers", std::move(powers)),
                         group("Load", std::move(loads)), group("Clocks", std::move(clocks))});
        // The number after the name keeps repeated hardware apart: h = 1 and h = 9 both take the
        // second name, but end in "#1" and "#9".
        machine.push_back(Json{{"id", 0},
                               {"Text", std::string(kHardwareNames[h % 8]) + " #" + std::to_string(h)},
                               {"ImageURL", "images_icon/chip.png"},
                               {"Children", std::move(children)}});
        // The piece itself, its groups and its sensors. This sum is written by hand, so it must
        // follow any change to the loops above.
        nodes += 1 + 4 + 45;
    }
    const Json root{
        {"id", 0},
        {"Text", "Sensor"},
        {"Children", Json::array({Json{{"id", 1}, {"Text", "BENCH-PC"}, {"Children", std::move(machine)}}})}};
    return dumpJson(root);
}

// A hwmon tree of 10 chips with 4 temperature channels each, labelled, and a power channel on the GPUs.
void writeHwmonTree(const QString& root) {
    // The order matters: the power channel below is given by position, 1 for amdgpu and 8 for
    // nouveau.
    const char* const chips[] = {"k10temp", "amdgpu",    "nvme",     "nct6798", "acpitz",
                                 "spd5118", "drivetemp", "coretemp", "nouveau", "jc42"};
    for (int c = 0; c < 10; ++c) {
        const QString folder = QStringLiteral("%1/hwmon%2").arg(root).arg(c);
        QDir().mkpath(folder);
        // The file is closed, and so written out, when `f` goes out of scope at the end of each
        // call. A file that can't be opened is skipped without a message, and would show only as a
        // lower sensor count in the output.
        const auto put = [&](const QString& name, const QByteArray& content) {
            QFile f(folder + QLatin1Char('/') + name);
            if (f.open(QIODevice::WriteOnly)) f.write(content);
        };
        put(QStringLiteral("name"), QByteArray(chips[c]) + '\n');
        for (int t = 1; t <= 4; ++t) {
            // hwmon gives temperatures in thousandths of a degree: chip 3, channel 2 is 30000 +
            // 3000 + 500 = 33500, or 33.5 °C. The values run from 30250 to 40000, with no two
            // alike, and all stay below the critical 100000.
            put(QStringLiteral("temp%1_input").arg(t), QByteArray::number(30000 + c * 1000 + t * 250) + '\n');
            put(QStringLiteral("temp%1_label").arg(t), "Sensor " + QByteArray::number(t) + '\n');
            put(QStringLiteral("temp%1_crit").arg(t), "100000\n");
        }
        // hwmon gives power in millionths of a watt, so this is 45 W.
        if (c == 1 || c == 8) put(QStringLiteral("power1_average"), "45000000\n");
    }
}

// The monitor's web server on a thread of its own (its work is not the UI thread's): every connection
// gets the tree and is closed.
class TreeServer {
public:
    // Opens the listener on the calling thread, so port() is valid as soon as the object exists.
    explicit TreeServer(QByteArray body) : _body(std::move(body)) {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // The port stays 0 from the zero initialisation, which lets the system choose a free one;
        // getsockname then tells which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        // Started last, because serve() uses the listener and the body at once. The socket already
        // listens by then, so an early client waits in its queue.
        _thread = std::thread([this] { serve(); });
    }
    // The flag goes up before the shutdown: the shutdown wakes a blocked accept with an error, and
    // serve() then finds the flag set and leaves its loop. The join also waits for an answer still
    // being sent.
    ~TreeServer() {
        _stopping = true;
        ::shutdown(_listener, SHUT_RDWR);
        ::close(_listener);
        _thread.join();
    }
    quint16 port() const { return _port; }

private:
    // Handles one connection at a time, so a second request made meanwhile waits in the listen
    // queue and its wait counts in the tick's wall time.
    void serve() {
        // Built once, as the body never changes. The length is in bytes of UTF-8, not characters,
        // which matters for the degree signs.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                QByteArray::number(_body.size()) + "\r\nConnection: close\r\n\r\n";
        while (!_stopping) {
            const int client = ::accept(_listener, nullptr, nullptr);
            // A failed accept goes back to the loop's test, which is how the thread ends once the
            // destructor has set the flag.
            if (client < 0) continue;
            char buffer[4096];
            std::string request;
            // The request may arrive in pieces, so reading goes on to the blank line that ends its
            // headers. The path is not looked at: any request gets the tree.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, std::size_t(got));
            }
            const QByteArray answer = head + _body;
            // One send may take only part of a large tree, so the loop goes on from the last byte
            // taken. MSG_NOSIGNAL turns a client that has gone away into an error return; without
            // it the signal would end the benchmark.
            for (qsizetype sent = 0; sent < answer.size();) {
                const ssize_t n = ::send(client, answer.constData() + sent, std::size_t(answer.size() - sent),
                                         MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += n;
            }
            ::close(client);
        }
    }

    QByteArray _body;
    int _listener = -1;
    quint16 _port = 0;
    // Set by the thread that destroys the server and read by the serving thread, hence atomic.
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

struct Stats {
    double min = 0, median = 0, max = 0;
};

// Needs at least one sample, which main ensures by raising the run count to 1 or more. Sorts its
// own copy. With an even count the median is the upper of the two middle samples: index 100 of
// 200.
Stats stats(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples.front(), samples[samples.size() / 2], samples.back()};
}

void print(const char* what, const Stats& s, const char* unit = "ms") {
    std::printf("%-58s min %8.3f  median %8.3f  max %8.3f %s\n", what, s.min, s.median, s.max, unit);
}

// Counts the calling thread only: work on other threads and time spent blocked in the event loop
// add nothing. Only differences between two calls on the same thread mean something.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Times each run on its own, in wall time. There is no warm-up run, so a slow first one stays in
// the figures, usually as the maximum.
template <typename Work>
Stats timed(int runs, Work work) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return stats(samples);
}

// Sources that answer at once: what the refresh itself costs.
QCoro::Task<TemperatureReadings> instantTemperatures() {
    // Nothing is awaited here, so the task is already finished when the call returns.
    co_return TemperatureReadings{
        QList<ComponentTemperature>{{"Carte mère", 33, "Carte mère", "board", "ASUS"},
                                    {"CPU", 45.5, "Processeur", "cpu", "AMD Ryzen 9 7950X"},
                                    {"GPU", 60, "GPU", "gpu", "NVIDIA GeForce RTX 4090"},
                                    {"RAM", 41, "RAM", "ram", "DIMM"},
                                    {"DISK", 38, "Stockage", "disk", "Samsung SSD 990 PRO 2TB"}},
        std::nullopt};
}
QCoro::Task<PowerReadings> instantPower() {
    co_return PowerReadings{{{"CPU", 88.4, "Processeur", "cpu", "AMD Ryzen 9 7950X", false},
                             {"GPU", 250.5, "GPU", "gpu", "NVIDIA GeForce RTX 4090", false}},
                            std::nullopt,
                            std::nullopt};
}

// One tick to the end of the load it starts: wall time and the UI thread's CPU time.
std::pair<Stats, Stats> ticks(TemperatureRefresh& refresh, int runs) {
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        QEventLoop loop;
        // The signal can also come while a load is still under way; only one that finds the load
        // over ends the wait.
        const auto done = QObject::connect(&refresh, &TemperatureRefresh::changed, &loop, [&] {
            if (!refresh.temperaturesLoading()) loop.quit();
        });
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = threadCpuMs();
        auto tick = refresh._onTemperaturesTick();
        // A load that ended inside the call above has already sent its signal, and quitting a loop
        // that isn't running does nothing. Entering the loop then would wait for a signal that no
        // longer comes.
        if (refresh.temperaturesLoading()) loop.exec();
        cpu.push_back(threadCpuMs() - cpuStart);
        wall.push_back(double(clock.nsecsElapsed()) / 1e6);
        QObject::disconnect(done);
    }
    return {stats(wall), stats(cpu)};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that isn't a number counts as 0 and so becomes 1 run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    platform::overrideWindowsFacilitiesForTests(false);

    int nodes = 0;
    const QByteArray text = sensorTree(kLargeTree, nodes);
    std::printf("sensor tree: %d nodes, %lld KiB; %d runs each\n", nodes, (long long)(text.size() / 1024),
                runs);
    print("parse the tree's text", timed(runs, [&] { (void)parseJson(text); }));
    // Parsed once outside the timing, so the figures below are for the walk alone.
    const Json tree = *parseJson(text);
    qsizetype found = 0;
    print("walk for temperatures (_walkLhmNode)", timed(runs, [&] {
              // A new list for each run; a shared one would grow and make `found` a total over the
              // runs.
              QList<ComponentTemperature> out;
              BoostService::_walkLhmNode(tree, out);
              found = out.size();
          }));
    std::printf("  %lld temperature readings\n", (long long)found);
    print("walk for power (_walkLhmPowerNode)", timed(runs, [&] {
              QList<ComponentPowerReading> out;
              BoostService::_walkLhmPowerNode(tree, out);
              found = out.size();
          }));
    std::printf("  %lld power readings\n", (long long)found);

    // Lives to the end of main, as the sources below read from this folder until the last tick.
    // Its destructor removes it.
    QTemporaryDir hwmon;
    writeHwmonTree(hwmon.path());
    print("hwmon read, 40 sensors (readHwmonTemperatures)",
          timed(runs, [&] { found = platform::readHwmonTemperatures(hwmon.path()).size(); }));
    std::printf("  %lld sensors\n", (long long)found);

    TemperatureRefreshSources instant;
    instant.temperatures = [] { return instantTemperatures(); };
    instant.powerReadings = [] { return instantPower(); };
    instant.monitorModule = false;
    TemperatureRefresh fakeRefresh([] { return true; }, instant);
    const auto [fakeWall, fakeCpu] = ticks(fakeRefresh, runs);
    print("tick, instant sources: wall", fakeWall);
    print("tick, instant sources: UI-thread CPU", fakeCpu);

    // The monitor's port is taken and closed again: its connection is refused, as on a PC without it.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        // Read while the server still listens, since serverPort() gives 0 once it is closed.
        closedPort = probe.serverPort();
    }
    BoostService::SensorSources onLinux;
    onLinux.monitor = HwinfoService(closedPort);
    onLinux.hwmonRoot = hwmon.path();
    TemperatureRefreshSources real;
    // Captured by value, so each source keeps its own copy of the settings.
    real.temperatures = [onLinux] { return BoostService::readAllTemperatures(onLinux); };
    real.powerReadings = [onLinux] { return BoostService::readComponentPowerReadings(onLinux); };
    real.monitorModule = false;
    TemperatureRefresh realRefresh([] { return true; }, real);
    // At most 100 ticks: the default of 200 gives 100, an argument of 30 gives 30.
    const auto [realWall, realCpu] = ticks(realRefresh, std::min(runs, 100));
    print("tick, hwmon + refused monitor: wall to the end of the load", realWall);
    print("tick, hwmon + refused monitor: UI-thread CPU", realCpu);
    std::printf("  %lld temperatures, %lld power readings shown\n",
                (long long)realRefresh.temperatures().size(), (long long)realRefresh.powerReadings().size());

    // The common path on Windows: the monitor answers, and temperatures and power each read its tree.
    for (const int hardware : {kTypicalTree, kLargeTree}) {
        int treeNodes = 0;
        // Declared before the refresh that reads from it, so it is destroyed after it and answers
        // for as long as the refresh exists.
        TreeServer server(sensorTree(hardware, treeNodes));
        BoostService::SensorSources monitored;
        monitored.monitor = HwinfoService(server.port());
        monitored.hwmonRoot = hwmon.path();
        TemperatureRefreshSources fromMonitor;
        fromMonitor.temperatures = [monitored] { return BoostService::readAllTemperatures(monitored); };
        fromMonitor.powerReadings = [monitored] {
            return BoostService::readComponentPowerReadings(monitored);
        };
        fromMonitor.monitorModule = false;
        TemperatureRefresh monitorRefresh([] { return true; }, fromMonitor);
        const auto [monitorWall, monitorCpu] = ticks(monitorRefresh, std::min(runs, 100));
        const QByteArray label = "tick, monitor serving " + QByteArray::number(treeNodes) + " nodes: ";
        // The temporary lives until print returns, which keeps the pointer valid for the call.
        print(QByteArray(label + "wall to the end of the load").constData(), monitorWall);
        print(QByteArray(label + "UI-thread CPU").constData(), monitorCpu);
        std::printf("  %lld temperatures, %lld power readings shown\n",
                    (long long)monitorRefresh.temperatures().size(),
                    (long long)monitorRefresh.powerReadings().size());
    }
    return 0;
}
