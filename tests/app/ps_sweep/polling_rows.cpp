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

// The scripts' fixed waits return at once; the drivers folder and the NoPatch build beside the program.
void base(RealPowerShell& ps) {
    ps.answer(QStringLiteral("Start-Sleep"), {}, {});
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

INSTANTIATE_TEST_SUITE_P(PollingRate, Sweep,
                         ::testing::Values(Row{"PollingUninstall", "uninstallDriver", driverToRemove,
                                               operation([] { return PRS::uninstallDriver(); })}),
                         rowName);

}  // namespace polling_rows
}  // namespace vantrel::testing::sweep
