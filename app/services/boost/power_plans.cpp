#include "app/services/boost/power_plans.h"

#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"
#include "app/services/vantrel_optimization_ledger.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <exception>

namespace vantrel::BoostService {

const QString kVantrelPlanName = QStringLiteral("Vantrel Performance");

namespace {

const QString kVantrelPlanDescription =
    QStringLiteral("Plan personnalisé Vantrel - toutes les performances au maximum");
const QString kHighPerformanceScheme = QStringLiteral("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
const QString kPowerSaverScheme = QStringLiteral("a1841308-3541-4fab-bc81-f71556f20b4a");
const QString kBalancedScheme = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");
const QString kPlanMarker = QStringLiteral("VANTREL_PLAN:");

struct PlanValue {
    const char* subgroup;
    const char* setting;
    int value;
    bool quietErrors;  // the USB rows: not every PC has these settings
};

// Applied in this order, each on mains power first and then on battery.
constexpr std::array<PlanValue, 23> kPlanValues{{
    {"SUB_PROCESSOR", "PROCTHROTTLEMIN", 5, false},
    {"SUB_PROCESSOR", "PROCTHROTTLEMAX", 100, false},
    {"SUB_PROCESSOR", "PERFBOOSTMODE", 3, false},
    {"SUB_PROCESSOR", "PERFINCTHRESHOLD", 15, false},
    {"SUB_PROCESSOR", "PERFDECTHRESHOLD", 60, false},
    {"SUB_PROCESSOR", "PERFINCTIME", 1, false},
    {"SUB_PROCESSOR", "PERFDECTIME", 1000, false},
    {"SUB_PROCESSOR", "CPMINCORES", 10, false},
    {"SUB_PROCESSOR", "SYSCOOLPOL", 1, false},
    {"SUB_PROCESSOR", "LATENCYHINTPERF", 80, false},
    {"SUB_DISK", "DISKIDLE", 0, false},
    {"SUB_DISK", "0b2d69d7-a2a1-449c-9680-f91c70521c60", 0, false},  // NVMe power states
    {"19caa586-e017-445c-aa8f-b7c0351b1f61", "12bbebe6-58d6-4636-95bb-3217ef867c1a", 0,
     false},  // adapter power
    {"2a737441-1930-4402-8d77-b2bebba308a3", "48e6b7a6-50f5-4782-a5d4-53bb8f07e226", 1, true},  // USB suspend
    {"2a737441-1930-4402-8d77-b2bebba308a3", "d4e98f31-5ffe-4ce1-be31-1b38b384c009", 1, true},  // USB 3 link
    {"SUB_PCIEXPRESS", "ASPM", 0, false},
    {"SUB_VIDEO", "GPUPREFERENCE", 2, false},
    {"SUB_VIDEO", "VIDEOIDLE", 0, false},
    {"SUB_VIDEO", "ADAPTBRIGHT", 0, false},
    {"SUB_SLEEP", "STANDBYIDLE", 0, false},
    {"SUB_SLEEP", "HIBERNATEIDLE", 0, false},
    {"SUB_SLEEP", "HYBRIDSLEEP", 0, false},
    {"54533251-82be-4824-96c1-47b60b740d00", "4d2b0152-7d5c-498b-88e2-34345392a2c5", 0, false},
}};

}  // namespace

// powercfg's exit code decides, not PowerShell's: the script's own code follows its last statement.
const QString kActiveSchemeScript = QStringLiteral(
    "$active = powercfg /getactivescheme\n"
    "if ($LASTEXITCODE -ne 0) { exit 1 }\n"
    "$active");

QString _parseActivePlanName(const QString& output) {
    // "GUID du mode de gestion de l’alimentation : 381b… (Utilisation normale)": the name is what the
    // outer parentheses hold, and may hold parentheses of its own. A line without an identifier is no
    // plan line, whatever it holds (an error message has parentheses too).
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QString id = _parseActivePlanGuid(line);
        if (id.isEmpty()) continue;
        const qsizetype open = line.indexOf(QLatin1Char('('), line.indexOf(id) + id.size());
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        if (open >= 0 && close > open) return line.mid(open + 1, close - open - 1).trimmed();
    }
    return {};
}

QString _parseActivePlanGuid(const QString& output) {
    return _powerSchemeIdSearch().match(output).captured(0);
}

namespace {

QCoro::Task<QString> readActivePlan(QString (*part)(const QString&)) {
    const QString value = part(co_await _runPsChecked(kActiveSchemeScript));
    if (value.isEmpty())
        throw ReadingUnavailable(QStringLiteral("Windows n'a nommé aucun mode d'alimentation actif"));
    co_return value;
}

QCoro::Task<> activateBuiltInPlan(QString scheme) {
    PsResult run = co_await runPowerShell(_setPowerPlanByGuidScript(scheme));
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    if (run.ok() && run.output.trimmed() == QLatin1String("OK")) co_return;
    if (run.ok()) {
        run.status = PsStatus::Error;
        run.error = QStringLiteral("powercfg n'a pas activé le mode d'alimentation.");
    }
    throw PsRunError(run);
}

}  // namespace

QCoro::Task<QString> getCurrentPowerPlan() {
    co_return co_await readActivePlan(&_parseActivePlanName);
}

QCoro::Task<QString> getCurrentPowerPlanGuid() {
    co_return co_await readActivePlan(&_parseActivePlanGuid);
}

QCoro::Task<> setPowerSaverPlan() {
    co_await activateBuiltInPlan(kPowerSaverScheme);
}

QCoro::Task<> setBalancedPlan() {
    co_await activateBuiltInPlan(kBalancedScheme);
}

QString _setPowerPlanByGuidScript(const QString& guid) {
    // powercfg reports an unknown plan by its exit code; it raises nothing a catch block would see.
    return QStringLiteral("try {\n  powercfg /setactive ") % _psQuoted(guid) %
           QStringLiteral(
               " | Out-Null\n"
               "  if ($LASTEXITCODE -eq 0) { 'OK' } else { 'ERR' }\n"
               "} catch { 'ERR' }");
}

QCoro::Task<bool> setPowerPlanByGuid(QString guid) {
    const QString id = guid.trimmed();
    if (!_isPowerSchemeId(id)) co_return false;
    try {
        co_return (co_await _runPsChecked(_setPowerPlanByGuidScript(id))).trimmed() == QLatin1String("OK");
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostService] power plan not set:" << e.what();
        co_return false;
    }
}

QString _vantrelPerformancePlanScript() {
    QString values;
    for (const PlanValue& row : kPlanValues) {
        for (const char* mode : {"/setacvalueindex", "/setdcvalueindex"}) {
            values +=
                QStringLiteral("    powercfg ") % QLatin1String(mode) % QStringLiteral(" $id ") %
                QLatin1String(row.subgroup) % QLatin1Char(' ') % QLatin1String(row.setting) %
                QLatin1Char(' ') % QString::number(row.value) %
                (row.quietErrors ? QStringLiteral(" 2>$null | Out-Null\n") : QStringLiteral(" | Out-Null\n"));
        }
    }
    return QStringLiteral(
               "try {\n"
               "  $id = $null\n"
               "  foreach ($line in @(powercfg /list 2>$null)) {\n"
               "    if ($line -match ") %
           _psQuoted(kVantrelPlanName) %
           QStringLiteral(
               " -and $line -match '([0-9a-fA-F-]{36})') { $id = $Matches[1]; break }\n"
               "  }\n"
               "  if (-not $id) {\n"
               "    $created = (powercfg /duplicatescheme ") %
           kHighPerformanceScheme %
           QStringLiteral(
               " 2>$null) | Out-String\n"
               "    if ($created -match '([0-9a-fA-F-]{36})') {\n"
               "      $id = $Matches[1]\n"
               "      powercfg /changename $id ") %
           _psQuoted(kVantrelPlanName) % QLatin1Char(' ') % _psQuoted(kVantrelPlanDescription) %
           QStringLiteral(
               " | Out-Null\n"
               "    }\n"
               "  }\n"
               "  if (-not $id) {\n"
               "    'VANTREL_PLAN_ERR'\n"
               "  } else {\n") %
           values %
           QStringLiteral(
               "    powercfg /setactive $id | Out-Null\n"
               "    if ($LASTEXITCODE -ne 0) { 'VANTREL_PLAN_ERR:powercfg /setactive ' + $LASTEXITCODE }\n"
               "    else { 'VANTREL_PLAN:' + $id }\n"
               "  }\n"
               "} catch {\n"
               "  'VANTREL_PLAN_ERR:' + $_.Exception.Message\n"
               "}");
}

QCoro::Task<QString> setVantrelPerformancePlan() {
    const PsResult run = co_await runPowerShell(_vantrelPerformancePlanScript());
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    if (!run.ok()) co_return QStringLiteral("VANTREL_PLAN_ERR:") + run.error;
    const QString result = run.output.trimmed();
    if (result.startsWith(kPlanMarker)) co_await VantrelOptimizationLedger::markAllApplied();
    co_return result;
}

}  // namespace vantrel::BoostService
