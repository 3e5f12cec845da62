#include "app/services/boost/network_repair.h"
#include "app/services/boost/startup_entries.h"
#include "app/services/boost/tweaks.h"
#include "app/services/boost/windows_services.h"
#include "tests/app/tweaks/tweak_fixture.h"
#include "tests/support/async.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace vantrel::BoostService {
namespace {

using testing::await;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TweakTest;

StartupEntry userRunValue() {
    StartupEntry e;
    e.name = QStringLiteral("Discord");
    e.command =
        QStringLiteral("C:\\Users\\Léa\\AppData\\Local\\Discord\\Update.exe --processStart Discord.exe");
    e.location = QStringLiteral("Utilisateur");
    e.canToggle = true;
    e.runKeyPath = QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    e.approvedKeyPath =
        QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
    return e;
}

// The adapter resets also say why they did not happen (tests/app/tweaks/network_repair_test.cpp).
QCoro::Task<bool> doneOf(QCoro::Task<NetworkResetResult> reset) {
    co_return (co_await std::move(reset)).done;
}

// Every elevated write that tells whether it happened.
struct Write {
    const char* name;
    std::function<QCoro::Task<bool>()> call;
};

const Write kWrites[] = {
    {"setMsiMode", [] { return setMsiMode(true); }},
    {"setDiagTrack", [] { return setDiagTrack(false); }},
    {"setCoreParking", [] { return setCoreParking(false); }},
    {"setNetworkThrottling", [] { return setNetworkThrottling(true); }},
    {"stopService", [] { return stopService(QStringLiteral("SysMain")); }},
    {"startService", [] { return startService(QStringLiteral("SysMain")); }},
    {"resetNetworkAdapterDns", [] { return doneOf(resetNetworkAdapterDns(QStringLiteral("Ethernet 2"))); }},
    {"resetNetworkAdapter", [] { return doneOf(resetNetworkAdapter(QStringLiteral("Ethernet 2"))); }},
    {"resetTcpIp", [] { return doneOf(resetTcpIp()); }},
    {"resetWinsock", [] { return doneOf(resetWinsock()); }},
    {"disableStartupEntry", [] { return disableStartupEntry(userRunValue()); }},
    {"enableStartupEntry", [] { return enableStartupEntry(userRunValue()); }},
};

enum class End { OkAlone, OkLast, OkNotLast, Empty, Declined, ErrorRecord, CannotStart };

struct Outcome {
    const char* name;
    End end;
    bool expected;
};

const Outcome kOutcomes[] = {
    {"okAlone", End::OkAlone, true},
    {"okAfterOtherLines", End::OkLast, true},
    {"okNotLast", End::OkNotLast, false},
    {"nothingPrinted", End::Empty, false},
    {"declinedPrompt", End::Declined, false},
    {"errorRecord", End::ErrorRecord, false},
    {"powershellCannotStart", End::CannotStart, false},
};

void PrintTo(const Write& w, std::ostream* os) {
    *os << w.name;
}
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << o.name;
}

class ConfirmedWrite : public testing::TweakTest,
                       public ::testing::WithParamInterface<std::tuple<Write, Outcome>> {};

TEST_P(ConfirmedWrite, IsTrueOnlyWhenItsScriptEndedWithOk) {
    const auto& [write, outcome] = GetParam();
    switch (outcome.end) {
        case End::OkAlone:
            answerElevated(QStringLiteral("OK"));
            break;
        case End::OkLast:
            answerElevated(QChar(0xFEFF) + QStringLiteral("L'opération a réussi.\r\n  OK  \r\n"));
            break;
        case End::OkNotLast:
            answerElevated(QStringLiteral("OK\r\nAVERTISSEMENT : redémarrage nécessaire"));
            break;
        case End::Empty:
            answerElevated(QString());
            break;
        case End::Declined:
            answerElevated(QString(), true);
            break;
        case End::ErrorRecord:
            testing::answerSharedElevationError(fake, QStringLiteral("Accès refusé. OK"));
            break;
        case End::CannotStart:
            fake.failToStart(QStringLiteral("powershell"));
            break;
    }
    bool result = !outcome.expected;
    EXPECT_NO_THROW(result = await(write.call()));
    EXPECT_EQ(result, outcome.expected);
}

INSTANTIATE_TEST_SUITE_P(Writes, ConfirmedWrite,
                         ::testing::Combine(::testing::ValuesIn(kWrites), ::testing::ValuesIn(kOutcomes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------- elevated toggle scripts

TEST_F(TweakTest, ElevatedTogglesRunTheirOwnScriptElevated) {
    const std::vector<std::pair<std::function<QCoro::Task<bool>()>, QString>> cases{
        {[] { return setMsiMode(true); }, _setMsiModeScript(true)},
        {[] { return setMsiMode(false); }, _setMsiModeScript(false)},
        {[] { return setDiagTrack(true); }, _setDiagTrackScript(true)},
        {[] { return setDiagTrack(false); }, _setDiagTrackScript(false)},
        {[] { return setCoreParking(true); }, _setCoreParkingScript(true)},
        {[] { return setCoreParking(false); }, _setCoreParkingScript(false)},
        {[] { return setNetworkThrottling(true); }, _setNetworkThrottlingScript(true)},
        {[] { return setNetworkThrottling(false); }, _setNetworkThrottlingScript(false)},
    };
    for (const auto& [call, script] : cases) {
        elevated.clear();
        EXPECT_TRUE(await(call()));
        ASSERT_EQ(elevated.size(), 1);
        EXPECT_EQ(elevated.front(), script);
    }
    EXPECT_TRUE(direct().isEmpty());
    EXPECT_NE(_setMsiModeScript(true), _setMsiModeScript(false));
}

TEST(ElevatedToggleScripts, MsiModeWritesEveryPciAdapterAndCountsWhatReadsBack) {
    for (const bool on : {true, false}) {
        const std::string s = _setMsiModeScript(on).toStdString();
        const std::string v = on ? "1" : "0";
        EXPECT_THAT(s, HasSubstr("foreach ($gpu in @(Get-WmiObject Win32_VideoController | Where-Object { "
                                 "$_.PNPDeviceID -like 'PCI\\*' }))"));
        EXPECT_THAT(s, Not(HasSubstr("-First 1")));
        EXPECT_THAT(
            s, HasSubstr("\\Device Parameters\\Interrupt Management\\MessageSignaledInterruptProperties"));
        EXPECT_THAT(s, HasSubstr("-Name 'MSISupported' -Value " + v + " -Type DWord -Force"));
        EXPECT_THAT(s, HasSubstr("[int64]$v -eq " + v + ") { $written++ }"));
        EXPECT_TRUE(QString::fromStdString(s).endsWith(QStringLiteral("if ($written -gt 0) { 'OK' }")));
    }
}

TEST(ElevatedToggleScripts, TelemetryOffStopsThenDisablesAndSetsThePolicy) {
    const QString off = _setDiagTrackScript(false);
    EXPECT_LT(off.indexOf(QStringLiteral("Stop-Service -Name $n -Force -ErrorAction SilentlyContinue")),
              off.indexOf(QStringLiteral(
                  "Set-Service -Name $n -StartupType Disabled -ErrorAction SilentlyContinue")));
    EXPECT_TRUE(off.contains(QStringLiteral("@('DiagTrack', 'dmwappushservice')")));
    EXPECT_TRUE(off.contains(QStringLiteral(
        "Set-ItemProperty -Path 'HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection' -Name "
        "'AllowTelemetry' -Value 0 -Type DWord -Force -ErrorAction SilentlyContinue")));
    // The check: a service that kept another start type, or a policy that did not stick, is no success.
    EXPECT_TRUE(off.contains(QStringLiteral("[string]$s.StartType -ne 'Disabled') { $ok = $false }")));
    EXPECT_TRUE(off.contains(QStringLiteral("if ($null -eq $v -or [int64]$v -ne 0) { $ok = $false }")));

    const QString on = _setDiagTrackScript(true);
    EXPECT_LT(on.indexOf(QStringLiteral("Set-Service -Name $n -StartupType Automatic")),
              on.indexOf(QStringLiteral("Start-Service -Name $n")));
    EXPECT_FALSE(on.contains(QStringLiteral("AllowTelemetry")))
        << "switching telemetry on leaves the policy alone";
    EXPECT_TRUE(on.contains(QStringLiteral("[string]$s.StartType -ne 'Automatic') { $ok = $false }")));
}

TEST(ElevatedToggleScripts, CoreParkingWritesItsValueInAllThreePlaces) {
    for (const auto& [enabled, value] :
         {std::pair{true, QStringLiteral("0")}, std::pair{false, QStringLiteral("100")}}) {
        const QString s = _setCoreParkingScript(enabled);
        EXPECT_TRUE(s.startsWith(QStringLiteral("$ErrorActionPreference = 'Continue'\n")));
        const QString setting = QStringLiteral(
            " $scheme 54533251-82be-4824-96c1-47b60b740d00 0cc5b647-c1df-4637-891a-dec35c318583 ");
        // 1. powercfg, mains then battery
        const qsizetype ac =
            s.indexOf(QStringLiteral("powercfg /setacvalueindex") + setting + value + " 2>$null");
        const qsizetype dc =
            s.indexOf(QStringLiteral("powercfg /setdcvalueindex") + setting + value + " 2>$null");
        EXPECT_GE(ac, 0);
        EXPECT_GT(dc, ac);
        // 2. the user override, created when missing
        const qsizetype user = s.indexOf(QStringLiteral(
            "$user = ('HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Power\\User\\PowerSchemes\\' + $scheme + "
            "'\\54533251-82be-4824-96c1-47b60b740d00\\0cc5b647-c1df-4637-891a-dec35c318583')"));
        EXPECT_GT(user, dc);
        EXPECT_TRUE(
            s.contains(QStringLiteral("if (-not (Test-Path -LiteralPath $user)) { New-Item -Path $user")));
        EXPECT_TRUE(
            s.contains(QStringLiteral("Set-ItemProperty -LiteralPath $user -Name 'ACSettingIndex' -Value ") +
                       value + " -Type DWord -Force"));
        EXPECT_TRUE(
            s.contains(QStringLiteral("Set-ItemProperty -LiteralPath $user -Name 'DCSettingIndex' -Value ") +
                       value + " -Type DWord -Force"));
        // 3. the defaults, only when present, never created
        EXPECT_TRUE(s.contains(QStringLiteral(
            "$defaults = "
            "('HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Power\\PowerSettings\\54533251-82be-4824-96c1-"
            "47b60b740d00\\0cc5b647-c1df-4637-891a-dec35c318583\\DefaultPowerSchemeValues\\' + $scheme)")));
        EXPECT_TRUE(s.contains(QStringLiteral("if (Test-Path -LiteralPath $defaults) {")));
        EXPECT_FALSE(s.contains(QStringLiteral("New-Item -Path $defaults")));
        EXPECT_TRUE(s.contains(
            QStringLiteral("Set-ItemProperty -LiteralPath $defaults -Name 'ACSettingIndex' -Value ") +
            value));
        EXPECT_TRUE(s.contains(
            QStringLiteral("Set-ItemProperty -LiteralPath $defaults -Name 'DCSettingIndex' -Value ") +
            value));
        // Nothing changes, and nothing says OK, without an active scheme.
        EXPECT_TRUE(s.contains(QStringLiteral("if ($scheme) {")));
        EXPECT_LT(s.indexOf(QStringLiteral("powercfg /setactive $scheme")),
                  s.indexOf(QStringLiteral("'OK'")));
    }
}

TEST(ElevatedToggleScripts, NetworkThrottlingWritesWithoutForceAndReadsBackUnsigned) {
    const QString off = _setNetworkThrottlingScript(true);
    EXPECT_TRUE(
        off.startsWith(QStringLiteral("Set-ItemProperty -Path 'HKLM:\\SOFTWARE\\Microsoft\\Windows "
                                      "NT\\CurrentVersion\\Multimedia\\SystemProfile' "
                                      "-Name 'NetworkThrottlingIndex' -Value 4294967295 -Type DWord\n")));
    EXPECT_TRUE(off.endsWith(QStringLiteral("([int64]$v -band 4294967295) -eq 4294967295) { 'OK' }")));
    const QString on = _setNetworkThrottlingScript(false);
    EXPECT_TRUE(on.contains(QStringLiteral("-Value 10 -Type DWord\n")));
    EXPECT_TRUE(on.endsWith(QStringLiteral("-eq 10) { 'OK' }")));
}

}  // namespace
}  // namespace vantrel::BoostService
