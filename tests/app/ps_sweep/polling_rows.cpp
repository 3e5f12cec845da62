// The polling-rate driver's elevated operations, run with the driver build beside the program.
#include "app/services/polling_rate/polling_rate_service.h"
#include "tests/app/ps_sweep/sweep.h"
#include "tests/support/scoped_env.h"

#include <QCryptographicHash>
#include <QDir>

namespace vantrel::testing::sweep {
namespace polling_rows {

using PRS = PollingRateService;

const QString kEnum = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Enum\\");
const QString kServiceKey = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\hidusbf");
const QByteArray kBuild = "hidusbf build NoPatch";

QString driverDir(RealPowerShell& ps) {
    return ps.home().root() + QStringLiteral("/usbpr/DRIVER");
}

void cmdletAnswers(RealPowerShell& ps, const QString& command, const QString& match, const QString& json) {
    ToolRule rule;
    rule.command = command;
    rule.match = match;
    rule.json = json;
    ps.on(rule);
}

void scAnswers(RealPowerShell& ps, const QString& verb, int exitCode, const QString& said = {}) {
    ToolRule rule;
    rule.command = QStringLiteral("sc");
    rule.match = QStringLiteral("^") + verb + QStringLiteral("\\b");
    rule.exitCode = exitCode;
    if (!said.isEmpty()) rule.out = {said};
    // "no such service" is how this Windows answers; a refusal of the same call replaces it.
    rule.mayGoUnused = true;
    ps.on(rule);
}

// The scripts' fixed waits return at once; the drivers folder and the NoPatch build beside the program;
// every device taken off starts again.
void base(RealPowerShell& ps) {
    ps.answer(QStringLiteral("Start-Sleep"), {}, {});
    cmdletAnswers(ps, QStringLiteral("Get-PnpDevice"), {},
                  QStringLiteral(R"({"Status":"OK","Present":true})"));
    QDir().mkpath(ps.systemRoot() + QStringLiteral("/System32/drivers"));
    ps.home().file(QStringLiteral("usbpr/DRIVER/AMD64_AS/NoPatch/hidusbf.sys"), kBuild);
}

// The service and its driver file are in place.
void driverInstalled(RealPowerShell& ps) {
    base(ps);
    ps.addKey(kServiceKey + QStringLiteral("\\Parameters"));
    ps.home().file(QStringLiteral("Windows/System32/drivers/hidusbf.sys"), kBuild);
}

// The driver installed, no device names it; Windows deletes its service.
void driverToRemove(RealPowerShell& ps) {
    driverInstalled(ps);
    cmdletAnswers(ps, QStringLiteral("Get-CimInstance"), {},
                  QStringLiteral(R"([{"DeviceID":"USB\\VID_046D&PID_C08B\\1","Name":"Souris"}])"));
    ps.setValue(kEnum + QStringLiteral("USB\\VID_046D&PID_C08B\\1"), QStringLiteral("LowerFilters"),
                PsJson::array({"kbdclass"}));
    scAnswers(ps, QStringLiteral("delete"), 0, QStringLiteral("[SC] DeleteService SUCCESS"));
    scAnswers(ps, QStringLiteral("query"), 1060);
}

const QString kPadId = QStringLiteral("USB\\VID_054C&PID_0CE6\\5&ABC&0&3");
const QString kMouseId = QStringLiteral("USB\\VID_046D&PID_C08B\\7&1F&0&2");
const QString kHubId = QStringLiteral("USB\\ROOT_HUB30\\4&2A1B&0&0");

PollingDevice pad() {
    PollingDevice device;
    device.name = QStringLiteral("DualSense (PS5)");
    device.vid = 0x054C;
    device.pid = 0x0CE6;
    device.instanceId = kPadId;
    device.usbInstanceId = kPadId;
    device.portSpeed = 2;
    return device;
}

// An instance id inside a JSON string.
QString inJson(QString id) {
    return id.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

// The pad comes back on its hub with its interrupt pipe at 4, the interval of 1 kHz on a high-speed port.
void padBackAtOneKilohertz(RealPowerShell& ps) {
    cmdletAnswers(ps, QStringLiteral("Get-PnpDeviceProperty"), QStringLiteral("DEVPKEY_Device_Parent"),
                  QStringLiteral(R"({"KeyName":"DEVPKEY_Device_Parent","Data":"%1"})").arg(inJson(kHubId)));
    cmdletAnswers(
        ps, QStringLiteral("Get-PnpDeviceProperty"), QStringLiteral("DEVPKEY_Device_LocationInfo"),
        QStringLiteral(R"({"KeyName":"DEVPKEY_Device_LocationInfo","Data":"Port_#0003.Hub_#0001"})"));
    ToolRule live;
    live.command = QStringLiteral("GetPortInterruptInterval");
    live.out = {QStringLiteral("4")};
    ps.on(live);
}

// The driver in place, the pad with another driver's filter, its class key named: the apply adds the
// filter, stores the rate, restarts the pad and reads its live interval.
void padToApply(RealPowerShell& ps) {
    driverInstalled(ps);
    ps.setValue(kEnum + kPadId, QStringLiteral("LowerFilters"), PsJson::array({"kbdclass"}));
    ps.setValue(kEnum + kPadId, QStringLiteral("Driver"), "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}\\0012");
    padBackAtOneKilohertz(ps);
}

// The pad carries the filter after another driver's: the restore writes the list back without it.
void padToRestore(RealPowerShell& ps) {
    base(ps);
    ps.setValue(kEnum + kPadId, QStringLiteral("LowerFilters"), PsJson::array({"kbdclass", "hidusbf"}));
}

// No service yet; a mouse carries the filter from an earlier install and goes off and back, a pad does
// not. "No such service" is also what the stop's wait reads afterwards.
void freshInstall(RealPowerShell& ps) {
    base(ps);
    cmdletAnswers(
        ps, QStringLiteral("Get-CimInstance"), {},
        QStringLiteral(R"([{"DeviceID":"%1","Name":"Souris G502"},{"DeviceID":"%2","Name":"DualSense"}])")
            .arg(inJson(kMouseId), inJson(kPadId)));
    ps.setValue(kEnum + kMouseId, QStringLiteral("LowerFilters"), PsJson::array({"hidusbf"}));
    ps.addKey(kEnum + kPadId);
    scAnswers(ps, QStringLiteral("query"), 1060);
}

// An operation run with the Windows folder of the test's tree and the shipped build's digest.
std::function<Outcome(RealPowerShell&)> operation(std::function<QCoro::Task<PollingApplyResult>()> run) {
    return [run](RealPowerShell& ps) {
        ScopedEnv env;
        env.set("SystemRoot", ps.systemRoot());
        PRS::_overrideDriverForTests(
            driverDir(ps),
            {{QStringLiteral("NoPatch"),
              QString::fromLatin1(QCryptographicHash::hash(kBuild, QCryptographicHash::Sha256).toHex())}});
        struct Restore {
            ~Restore() { PRS::_overrideDriverForTests(std::nullopt); }
        } restore;
        const PollingApplyResult r = await(run());
        if (r.ok && !r.needsRestart && !r.needsReplug && !r.timedOut) return Outcome::done(text(r.message));
        if (r.ok) return Outcome::partial(text(r.message));
        return Outcome::failed(text(r.message));
    };
}

// The service key listed, the driver's start never failed (0), memory integrity off.
void statusReadable(RealPowerShell& ps) {
    driverInstalled(ps);
    ps.answer(QStringLiteral("reg"), QStringLiteral("hidusbf$"),
              {QStringLiteral("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\hidusbf")});
    ps.answer(QStringLiteral("reg"), QStringLiteral("INITSTARTFAILED"),
              {QStringLiteral("    INITSTARTFAILED    REG_DWORD    0x0")});
    ps.answer(QStringLiteral("reg"), QStringLiteral("HypervisorEnforcedCodeIntegrity"),
              {QStringLiteral("    Enabled    REG_DWORD    0x0")});
}

// The status as the tab shows it: each of its readings, or the flag that says it could not be read.
Outcome readStatus(RealPowerShell& ps) {
    ScopedEnv env;
    env.set("SystemRoot", ps.systemRoot());
    const PollingGlobalStatus s = await(PRS::readStatus(true));
    if (s.installedUnread || s.loadFailedUnread || !s.hvciKnown) return Outcome::unread();
    return Outcome::done(std::string(s.installed ? "installed" : "not installed") +
                         (s.loadFailed ? ", blocked" : "") + (s.hvciEnabled ? ", memory integrity on" : ""));
}

INSTANTIATE_TEST_SUITE_P(PollingRate, Sweep,
                         ::testing::Values(Row{"PollingUninstall", "uninstallDriver", driverToRemove,
                                               operation([] { return PRS::uninstallDriver(); })},
                                           Row{"PollingInstall", "installDriverOnly", freshInstall,
                                               operation([] { return PRS::installDriverOnly(); })},
                                           Row{"PollingApply", "applyRate", padToApply,
                                               operation([] { return PRS::applyRate(pad(), 1000, {}, {}); })},
                                           Row{"PollingRestore", "restoreDevice", padToRestore,
                                               operation([] { return PRS::restoreDevice(pad()); })},
                                           Row{"PollingStatus", "readStatus", statusReadable, readStatus}),
                         rowName);

}  // namespace polling_rows
}  // namespace vantrel::testing::sweep
