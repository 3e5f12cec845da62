// The long-lived reader of Windows' sensors: one PowerShell for many readings, its records, its deaths
// and its end, played by the fake child starter; and the loop script itself under PowerShell 7.
#include "app/services/boost/sensor_reader.h"
#include "app/platform/child_process.h"
#include "app/screens/boost/tabs/temperatures/temperature_refresh.h"
#include "app/services/boost/power_readings.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/temperatures.h"
#include "tests/app/temperatures/sensor_tree_fixture.h"
#include "tests/support/async.h"
#include "tests/support/component_readings.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_child_process.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/real_powershell.h"
#include "tests/support/refusing_port.h"
#include "tests/support/scoped_env.h"
#include "tests/support/windows_facilities_override.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace vantrel::BoostService {
namespace {

using ::testing::HasSubstr;
using vantrel::testing::await;
using vantrel::testing::FakeChild;
using vantrel::testing::FakeChildStarter;
using vantrel::testing::FakeProcessLauncher;
using vantrel::testing::FakeWebService;
using vantrel::testing::power;
using vantrel::testing::temperature;
using vantrel::testing::WindowsFacilitiesOverride;
using namespace std::chrono_literals;

// Timings under which every reading is a new request, and a death waits as the test says.
SensorReaderTimings fastTimings(std::chrono::milliseconds firstRetry = 0ms) {
    SensorReaderTimings timings;
    timings.answerLimit = 5000ms;
    timings.firstRetry = firstRetry;
    timings.lastRetry = std::max(firstRetry, 1ms);
    timings.freshFor = 0ms;
    return timings;
}

// A reader process as the loop script behaves: one record per request line, in these lines.
void answerWith(FakeChild& child, const QByteArray& request, const QByteArray& temperatures,
                const QByteArray& power) {
    const QByteArray number = request.trimmed();
    child.say("BEGIN|" + number + "\r\nTEMPERATURES\r\n" + temperatures + "POWER\r\n" + power + "END|" +
              number + "\r\n");
}

class SensorReaderTest : public ::testing::Test {
protected:
    // The monitor refuses: nothing answers on its port.
    SensorSources withoutMonitor() const {
        SensorSources sources;
        sources.monitor = HwinfoService(nobody.port(), {300ms, 300ms, 300ms, 300ms});
        return sources;
    }

    const testing::RefusingPort nobody;
    WindowsFacilitiesOverride windows{true};
    FakeProcessLauncher launcher;
    FakeChildStarter starter;
};

TEST_F(SensorReaderTest, OnePowerShellServesEveryReadingAndSaysWhatEachRead) {
    int answered = 0;
    starter.onInput = [&answered](FakeChild& child, const QByteArray& request) {
        ++answered;
        answerWith(child, request, "ACPI|CPUZ|" + QByteArray::number(40 + answered) + "|Processeur\r\n",
                   "NVIDIA|RTX 4070|" + QByteArray::number(100 + answered) + ".5|GPU\r\n");
    };
    NativeSensorReader reader(fastTimings());
    for (int i = 1; i <= 5; ++i) {
        const SensorTick tick = await(reader.nextTick());
        EXPECT_EQ(tick.unread, std::nullopt);
        EXPECT_EQ(_parseNativeTemperatureOutput(tick.temperatureLines),
                  QList<ComponentTemperature>({temperature("CPUZ", 40 + i, "Processeur")}));
        EXPECT_EQ(tick.powerLines, QStringLiteral("NVIDIA|RTX 4070|%1.5|GPU").arg(100 + i));
    }
    // One start, with its input open, running the loop script; no one-shot run at all.
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(starter.starts[0].output, ChildOutput::CaptureOutputAndInput);
    EXPECT_THAT(FakeChildStarter::scriptOf(starter.starts[0]).toStdString(),
                HasSubstr(kNativeSensorReaderScript.toStdString()));
    EXPECT_EQ(starter.starts[0].child->written, QByteArrayList({"1\n", "2\n", "3\n", "4\n", "5\n"}));
    EXPECT_TRUE(launcher.calls().empty());
}

TEST_F(SensorReaderTest, TemperaturesAndPowerOfOneRefreshShareOneReading) {
    starter.onInput = [](FakeChild& child, const QByteArray& request) {
        answerWith(child, request, "ACPI|CPUZ|45.5|Processeur\r\nUNREAD|SMART|Accès refusé.\r\n",
                   "NVIDIA|RTX 4070|120.5|GPU\r\n");
    };
    SensorSources sources = withoutMonitor();
    sources.nativeReader = std::make_shared<NativeSensorReader>();
    auto temperatures = readAllTemperatures(sources);
    auto powerRead = readComponentPowerReadings(sources);
    const TemperatureReadings t = await(std::move(temperatures));
    const PowerReadings p = await(std::move(powerRead));
    EXPECT_EQ(t.readings, QList<ComponentTemperature>({temperature("CPU", 45.5, "Processeur")}));
    ASSERT_TRUE(t.unread.has_value());
    EXPECT_EQ(t.unread->why, QStringLiteral("compteurs de fiabilité des disques : Accès refusé"));
    EXPECT_EQ(p.readings, QList<ComponentPowerReading>({power("GPU", 120.5, "GPU", "RTX 4070")}));
    EXPECT_EQ(p.unread, std::nullopt);
    // The monitor, which alone reads the processor's draw on Windows, was not read: said so.
    ASSERT_TRUE(p.monitorUnread.has_value());
    EXPECT_EQ(p.monitorUnread->why, QStringLiteral("le module de mesure n'a pas répondu"));
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(starter.starts[0].child->written.size(), 1);
}

// Elsewhere the system's own source (hwmon) reads the processor too: no monitor is missed there.
TEST(PowerMonitorUnread, IsNotSaidWhereTheSystemReadsTheProcessor) {
    WindowsFacilitiesOverride windows(false);
    QTemporaryDir hwmon;
    ASSERT_TRUE(hwmon.isValid());
    const testing::RefusingPort nobody;
    SensorSources sources;
    sources.monitor = HwinfoService(nobody.port(), {300ms, 300ms, 300ms, 300ms});
    sources.hwmonRoot = hwmon.path();
    const PowerReadings read = await(readComponentPowerReadings(sources));
    EXPECT_EQ(read.monitorUnread, std::nullopt);
}

// --- A reader that ends on its own ---

struct DeathCase {
    const char* name;
    bool startFails;
    QByteArray lastWords;  // said before it ends with code 1
    const char* why;
    friend void PrintTo(const DeathCase& c, std::ostream* os) { *os << c.name; }
};

class SensorReaderDeath : public SensorReaderTest, public ::testing::WithParamInterface<DeathCase> {};

TEST_P(SensorReaderDeath, IsSaidAndStartedAgainOnlyAfterItsWait) {
    starter.failStart = GetParam().startFails;
    const QByteArray words = GetParam().lastWords;
    starter.onInput = [words](FakeChild& child, const QByteArray&) {
        if (!words.isEmpty()) child.say(words + "\r\n");
        child.end(1);
    };
    NativeSensorReader reader(fastTimings(1h));
    const SensorTick died = await(reader.nextTick());
    ASSERT_TRUE(died.unread.has_value());
    EXPECT_EQ(died.unread->why, QString::fromUtf8(GetParam().why));
    EXPECT_TRUE(died.temperatureLines.isEmpty());
    EXPECT_FALSE(reader.running());

    // Within its wait no reading starts it again: the reading says why, and when it will be tried.
    const SensorTick waiting = await(reader.nextTick());
    ASSERT_TRUE(waiting.unread.has_value());
    EXPECT_THAT(waiting.unread->why.toStdString(), HasSubstr(GetParam().why));
    EXPECT_THAT(waiting.unread->why.toStdString(), HasSubstr("nouvel essai à "));
    EXPECT_EQ(reader.starts(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, SensorReaderDeath,
    ::testing::Values(DeathCase{"with_windows_words", false,
                                "READER-FAILED|Le canal de communication est fermé.",
                                "le lecteur des capteurs s'est arrêté (Le canal de communication est fermé)"},
                      DeathCase{"without_words", false, "",
                                "le lecteur des capteurs s'est arrêté (PowerShell a terminé avec le code 1)"},
                      DeathCase{"not_started", true, "",
                                "PowerShell n'a pas pu être lancé (le programme est introuvable)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SensorReaderTest, AReaderThatDiedStartsAgainOnceItsWaitIsOver) {
    int requests = 0;
    starter.onInput = [&requests](FakeChild& child, const QByteArray& request) {
        // The first reader dies at its first request; the next one answers.
        if (++requests == 1) {
            child.end(1);
            return;
        }
        answerWith(child, request, "ACPI|CPUZ|50|Processeur\r\n", "");
    };
    NativeSensorReader reader(fastTimings(0ms));
    EXPECT_TRUE(await(reader.nextTick()).unread.has_value());
    const SensorTick again = await(reader.nextTick());
    EXPECT_EQ(again.unread, std::nullopt);
    EXPECT_EQ(again.temperatureLines, QStringLiteral("ACPI|CPUZ|50|Processeur"));
    EXPECT_EQ(reader.starts(), 2);
}

// Deaths in a row, on a clock the test steps: the wait after each one, and how long each reader lived
// before it died (a reader that lived long enough starts the row again).
struct DeathRowCase {
    const char* name;
    bool runsNothing;  // PowerShell exits at once without running anything, as Wine's stand-in does
    std::vector<std::chrono::milliseconds> lives;
    std::vector<std::chrono::milliseconds> waits;
    friend void PrintTo(const DeathRowCase& c, std::ostream* os) { *os << c.name; }
};

class SensorReaderDeathRow : public SensorReaderTest, public ::testing::WithParamInterface<DeathRowCase> {};

TEST_P(SensorReaderDeathRow, WaitsLongerAfterEachDeathAndNeverStartsInsideAWait) {
    const DeathRowCase& row = GetParam();
    std::chrono::steady_clock::time_point now{};
    std::size_t dying = 0;
    starter.powerShellRunsNothing = row.runsNothing;
    starter.onInput = [&](FakeChild& child, const QByteArray&) {
        if (dying < row.lives.size()) now += row.lives[dying];
        child.end(1);
    };
    SensorReaderTimings timings = fastTimings();
    timings.firstRetry = 1s;
    timings.lastRetry = 8s;
    timings.healthyAfter = 60s;
    timings.now = [&now] { return now; };
    NativeSensorReader reader(timings);
    for (dying = 0; dying < row.waits.size(); ++dying) {
        // The wait is over (or this is the first reading): this reading starts a reader, which dies.
        const SensorTick died = await(reader.nextTick());
        ASSERT_TRUE(died.unread.has_value());
        ASSERT_EQ(reader.starts(), int(dying) + 1);
        ASSERT_FALSE(reader.running());
        // A refresh every second of the wait, up to its last moment: none starts a reader, and each
        // says the same words.
        const std::chrono::steady_clock::time_point diedAt = now;
        std::optional<QString> said;
        for (auto at = diedAt; at < diedAt + row.waits[dying]; at += 250ms) {
            now = at;
            const SensorTick waiting = await(reader.nextTick());
            ASSERT_TRUE(waiting.unread.has_value());
            EXPECT_THAT(waiting.unread->why.toStdString(), HasSubstr("nouvel essai à "));
            if (said) {
                EXPECT_EQ(waiting.unread->why, *said);
            }
            said = waiting.unread->why;
        }
        now = diedAt + row.waits[dying] - 1ms;
        EXPECT_TRUE(await(reader.nextTick()).unread.has_value());
        EXPECT_EQ(reader.starts(), int(dying) + 1) << "death " << dying + 1;
        now = diedAt + row.waits[dying];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reader, SensorReaderDeathRow,
    ::testing::Values(
        DeathRowCase{"dies_at_its_first_request", false, {0s, 0s, 0s, 0s, 0s, 0s}, {1s, 2s, 4s, 8s, 8s, 8s}},
        DeathRowCase{"runs_nothing", true, {}, {1s, 2s, 4s, 8s, 8s}},
        DeathRowCase{"a_long_life_starts_the_row_again", false, {0s, 0s, 60s, 0s}, {1s, 2s, 1s, 2s}},
        DeathRowCase{"a_shorter_life_does_not", false, {0s, 0s, 59s, 0s}, {1s, 2s, 4s, 8s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SensorReaderTest, AReaderThatStopsAnsweringIsUnreadAndEnded) {
    // It reads its requests and says nothing.
    starter.onInput = [](FakeChild&, const QByteArray&) {};
    SensorReaderTimings timings = fastTimings(1h);
    timings.answerLimit = 50ms;
    NativeSensorReader reader(timings);
    const SensorTick tick = await(reader.nextTick());
    ASSERT_TRUE(tick.unread.has_value());
    EXPECT_EQ(tick.unread->why, QStringLiteral("le lecteur des capteurs n'a pas répondu à temps"));
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_TRUE(starter.starts[0].child->killed);
    VANTREL_EVENTUALLY(!reader.running());
    const SensorTick next = await(reader.nextTick());
    ASSERT_TRUE(next.unread.has_value());
    EXPECT_THAT(next.unread->why.toStdString(), HasSubstr("ne répondait plus"));
}

TEST_F(SensorReaderTest, ARecordOfAnEarlierRequestIsNotThisReading) {
    // Each request is answered with the record of the one before it, then its own.
    starter.onInput = [](FakeChild& child, const QByteArray& request) {
        const QByteArray number = request.trimmed();
        if (number == "2") answerWith(child, "1", "ACPI|OLD|90|Processeur\r\n", "");
        answerWith(child, request, "ACPI|CPUZ|4" + number + "|Processeur\r\n", "");
    };
    NativeSensorReader reader(fastTimings());
    EXPECT_EQ(await(reader.nextTick()).temperatureLines, QStringLiteral("ACPI|CPUZ|41|Processeur"));
    EXPECT_EQ(await(reader.nextTick()).temperatureLines, QStringLiteral("ACPI|CPUZ|42|Processeur"));
}

// --- Its end ---

TEST_F(SensorReaderTest, StopEndsTheProcessAndTheReadingWaitedFor) {
    starter.onInput = [](FakeChild&, const QByteArray&) {};
    NativeSensorReader reader(fastTimings());
    auto waiting = reader.nextTick();
    VANTREL_EVENTUALLY(starter.starts.size() == 1u && !starter.starts[0].child->written.isEmpty());
    reader.stop();
    const SensorTick tick = await(std::move(waiting));
    ASSERT_TRUE(tick.unread.has_value());
    EXPECT_EQ(tick.unread->why, QStringLiteral("lecture arrêtée"));
    EXPECT_TRUE(starter.starts[0].child->inputClosed);
    EXPECT_TRUE(starter.starts[0].child->killed);
    // A stop is no death: the next reading starts a reader at once.
    starter.onInput = [](FakeChild& child, const QByteArray& request) { answerWith(child, request, "", ""); };
    EXPECT_EQ(await(reader.nextTick()).unread, std::nullopt);
    EXPECT_EQ(starter.starts.size(), 2u);
}

struct EndCase {
    const char* name;
    bool destroy;  // the refresh destroyed (the engine ends, the application quits), else stopped
};

class RefreshReaderEnd : public SensorReaderTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RefreshReaderEnd, EndsTheReader) {
    starter.onInput = [](FakeChild& child, const QByteArray& request) {
        answerWith(child, request, "ACPI|CPUZ|45|Processeur\r\n", "");
    };
    TemperatureRefreshSources sources = TemperatureRefreshSources::real(withoutMonitor());
    sources.monitorModule = false;
    auto refresh = std::make_unique<TemperatureRefresh>([] { return true; }, sources);
    await(refresh->_loadTemperatures());
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_FALSE(starter.starts[0].child->killed);
    if (GetParam().destroy)
        refresh.reset();
    else
        refresh->_stopTemperaturesAutoRefresh();
    EXPECT_TRUE(starter.starts[0].child->killed);
}

INSTANTIATE_TEST_SUITE_P(Reader, RefreshReaderEnd,
                         ::testing::Values(EndCase{"stopped", false}, EndCase{"destroyed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SensorReaderTest, TheRefreshStartsOnePowerShellForManyLoads) {
    starter.onInput = [](FakeChild& child, const QByteArray& request) {
        answerWith(child, request, "ACPI|CPUZ|45|Processeur\r\n", "NVIDIA|RTX 4070|120.5|GPU\r\n");
    };
    TemperatureRefreshSources sources = TemperatureRefreshSources::real(withoutMonitor());
    sources.monitorModule = false;
    TemperatureRefresh refresh([] { return true; }, sources);
    for (int i = 0; i < 10; ++i) {
        await(refresh._loadTemperatures());
        EXPECT_EQ(refresh.temperatures(),
                  QList<ComponentTemperature>({temperature("CPU", 45, "Processeur")}));
        EXPECT_EQ(refresh.temperaturesUnread(), std::nullopt);
    }
    // Every PowerShell the loads started, long-lived or not: the one reader.
    EXPECT_EQ(starter.starts.size(), 1u);
    EXPECT_TRUE(launcher.calls().empty());
}

// Where the platform has the monitor's module and it is not installed, nobody serves the monitor's
// port: the loads do not ask it (three reads a second cost the runner more than the rest of the load).
// Where it is installed, and where the platform has no module, the monitor is read as before.
struct MonitorAskCase {
    const char* name;
    bool monitorModule;
    bool installed;
    bool asked;
    friend void PrintTo(const MonitorAskCase& c, std::ostream* os) { *os << c.name; }
};

class RefreshMonitorAsk : public SensorReaderTest, public ::testing::WithParamInterface<MonitorAskCase> {};

TEST_P(RefreshMonitorAsk, AsksTheMonitorOnlyWhereItMayBe) {
    FakeWebService web{false};
    web.on("GET", "/data.json",
           FakeWebService::Reply::text(200, testing::kDesktopSensorTree, "application/json"));
    starter.onInput = [](FakeChild& child, const QByteArray& request) {
        answerWith(child, request, "ACPI|CPUZ|45|Processeur\r\n", "");
    };
    SensorSources read;
    read.monitor = HwinfoService(quint16(web.port()));
    TemperatureRefreshSources sources = TemperatureRefreshSources::real(read);
    sources.monitorModule = GetParam().monitorModule;
    sources.moduleInstallable = false;
    TemperatureRefresh refresh([] { return true; }, sources);
    refresh.setHwinfoInstalled(GetParam().installed);
    for (int i = 0; i < 3; ++i) await(refresh._loadTemperatures());
    EXPECT_EQ(web.requestsTo("/data.json").empty(), !GetParam().asked);
    ASSERT_FALSE(refresh.temperatures().isEmpty());
    if (GetParam().asked) {
        // The monitor's tree, which names the processor's package.
        EXPECT_NE(refresh.temperatures()[0].celsius, 45);
    } else {
        EXPECT_EQ(refresh.temperatures(),
                  QList<ComponentTemperature>({temperature("CPU", 45, "Processeur")}));
        ASSERT_TRUE(refresh.powerMonitorUnread().has_value());
        EXPECT_EQ(refresh.powerMonitorUnread()->why, QStringLiteral("module de mesure absent"));
    }
}

INSTANTIATE_TEST_SUITE_P(Refresh, RefreshMonitorAsk,
                         ::testing::Values(MonitorAskCase{"module_not_installed", true, false, false},
                                           MonitorAskCase{"module_installed", true, true, true},
                                           MonitorAskCase{"no_module_on_this_platform", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A monitor that counts the connections made to it, and answers every request with the tree, keeping
// the connection open as a real web server does.
class CountingMonitor {
public:
    CountingMonitor() {
        EXPECT_TRUE(_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }
    int connections = 0;
    int requests = 0;

private:
    void serve(QTcpSocket* socket) {
        QByteArray& pending = _pending[socket];
        pending += socket->readAll();
        for (qsizetype end = pending.indexOf("\r\n\r\n"); end >= 0; end = pending.indexOf("\r\n\r\n")) {
            pending.remove(0, end + 4);
            ++requests;
            const QByteArray body(testing::kDesktopSensorTree);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }
    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _pending;
};

// The refresh reads the monitor several times a second: through one kept client, whose connection
// stays open, not a new client (with a connection thread of its own) and a new connection per read.
TEST_F(SensorReaderTest, TheRefreshReadsTheMonitorThroughOneKeptConnection) {
    starter.onInput = [](FakeChild& child, const QByteArray& request) { answerWith(child, request, "", ""); };
    CountingMonitor monitor;
    SensorSources read;
    read.monitor = HwinfoService(monitor.port());
    TemperatureRefreshSources sources = TemperatureRefreshSources::real(read);
    sources.monitorModule = true;
    sources.moduleInstallable = false;
    TemperatureRefresh refresh([] { return true; }, sources);
    refresh.setHwinfoInstalled(true);
    for (int i = 0; i < 5; ++i) await(refresh._loadTemperatures());
    EXPECT_FALSE(refresh.temperatures().isEmpty());
    // The temperatures' and the power's reads of each load: two each time.
    EXPECT_EQ(monitor.requests, 10);
    // They overlap within a load, so up to two connections; never one per read.
    EXPECT_LE(monitor.connections, 2);
}

// --- The loop script under PowerShell 7 ---

#ifndef Q_OS_WIN
// Keeps the child the real starter started, so the test can close its input as a vanished parent would.
class KeepingStarter final : public ChildProcessStarter {
public:
    explicit KeepingStarter(ChildProcessStarter& real) : _real(real) { ChildProcessStarter::install(this); }
    ~KeepingStarter() override { ChildProcessStarter::install(nullptr); }
    QCoro::Task<std::shared_ptr<ChildProcess>> start(QString program, QStringList arguments,
                                                     ChildOutput output) override {
        std::shared_ptr<ChildProcess> child = co_await _real.start(program, arguments, output);
        children.push_back(child);
        co_return child;
    }
    std::vector<std::shared_ptr<ChildProcess>> children;

private:
    ChildProcessStarter& _real;
};

// Windows' cmdlets as a PC answers them that has one thermal zone and refuses the list of its disks;
// everything else (the counters, the card tools) is not there.
const char* const kReaderStandIns = R"PS(
function Get-CimInstance {
  [CmdletBinding()] param([string]$Namespace, [string]$ClassName)
  if ($ClassName -eq 'MSAcpi_ThermalZoneTemperature') { [pscustomobject]@{ InstanceName = 'ACPI\ThermalZone\CPUZ_0'; CurrentTemperature = 3182 } }
}
function Get-PhysicalDisk {
  [CmdletBinding()] param()
  $denied = New-Object System.UnauthorizedAccessException('Accès refusé.')
  $PSCmdlet.WriteError((New-Object System.Management.Automation.ErrorRecord($denied, 'Denied', 'PermissionDenied', $null)))
}
function Get-Counter { [CmdletBinding()] param([string]$Counter) }
function Get-Command { [CmdletBinding()] param([Parameter(Position = 0)][string]$Name) }
)PS";

TEST(SensorReaderScript, AnswersEachRequestAndEndsWhenItsInputCloses) {
    VANTREL_REQUIRE_PWSH();
    // "powershell" is PowerShell 7 with the stand-ins defined first, then the script of its
    // -EncodedCommand run in the same scope.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString prelude = bin.filePath(QStringLiteral("standins.ps1"));
    QFile standIns(prelude);
    ASSERT_TRUE(standIns.open(QIODevice::WriteOnly));
    standIns.write(kReaderStandIns);
    standIns.close();
    QFile wrapper(bin.filePath(QStringLiteral("powershell")));
    ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
    wrapper.write(
        QStringLiteral("#!/bin/sh\n"
                       "for last; do :; done\n"
                       "exec '%1' -NoProfile -NonInteractive -Command \". '%2'; "
                       "\\$s = [Text.Encoding]::Unicode.GetString([Convert]::FromBase64String('$last')); "
                       ". ([scriptblock]::Create(\\$s))\"\n")
            .arg(vantrel::testing::findPwsh().program, prelude)
            .toUtf8());
    wrapper.close();
    ASSERT_TRUE(wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeOwner));
    vantrel::testing::ScopedEnv env;
    env.set("PATH", bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    WindowsFacilitiesOverride windows(true);
    KeepingStarter starter(ChildProcessStarter::current());

    SensorReaderTimings timings = fastTimings(1h);
    timings.answerLimit = 60s;  // PowerShell's first start on a busy machine
    NativeSensorReader reader(timings);
    for (int i = 0; i < 3; ++i) {
        const SensorTick tick = await(reader.nextTick());
        ASSERT_EQ(tick.unread, std::nullopt) << tick.unread->why.toStdString();
        EXPECT_EQ(_parseNativeTemperatureOutput(tick.temperatureLines),
                  QList<ComponentTemperature>({temperature("CPUZ", 45, "Processeur")}));
        // The refusal in Windows' words, accents and all, and no other source said unread.
        const std::optional<ReadFailure> unread = _unreadSensorSources(tick.temperatureLines);
        ASSERT_TRUE(unread.has_value());
        EXPECT_EQ(unread->why, QStringLiteral("liste des disques : Accès refusé"));
        EXPECT_EQ(tick.powerLines, QString());
    }
    EXPECT_EQ(reader.starts(), 1);
    ASSERT_EQ(starter.children.size(), 1u);

    // Its input closed (the application gone, however it went): the loop ends, and PowerShell with it.
    std::shared_ptr<ChildProcess> child = starter.children[0];
    std::optional<int> exitCode;
    QObject::connect(child.get(), &ChildProcess::finished, child.get(),
                     [&exitCode](int code) { exitCode = code; });
    child->closeInput();
    VANTREL_EVENTUALLY_WITHIN(exitCode.has_value(), 30000);
    EXPECT_EQ(*exitCode, 0);
    VANTREL_EVENTUALLY(!reader.running());
}
#endif

}  // namespace
}  // namespace vantrel::BoostService
