/*
 * Reads the active Windows power plan, switches to a given plan, and builds and activates the
 * app's own performance plan, in each case by running a PowerShell script around powercfg. The
 * scripts print records, and a parser turns them back into a result, because powercfg reports
 * refusals by exit code and not by an exception. For the app's plan, one table of values feeds the
 * script, the parser and the message, and a row's position in it is the number that ties a record
 * to its value. Values are written before the plan is activated, and what Windows confirmed is
 * then noted in the optimization ledger.
 */
#include "app/services/boost/power_plans.h"

#include "app/services/boost/confirmed_parts.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_records.h"
#include "app/services/boost/script_steps.h"
#include "app/services/boost/script_values.h"
#include "app/services/vantrel_optimization_ledger.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>

#include <array>
#include <exception>
#include <optional>

namespace vantrel::BoostService {

// Serves both to find an existing plan in the powercfg list and to name a new one. If it changes,
// plans created under the old name are no longer found and the next run creates another.
const QString kVantrelPlanName = QStringLiteral("Vantrel Performance");

namespace {

// Written only when the plan is created; a plan that is found again keeps the description it has.
const QString kVantrelPlanDescription =
    QStringLiteral("Plan personnalisé Vantrel - toutes les performances au maximum");
// The plan that is duplicated when the list holds none under our name; it is not itself modified.
const QString kHighPerformanceScheme = QStringLiteral("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c");
const QString kPowerSaverScheme = QStringLiteral("a1841308-3541-4fab-bc81-f71556f20b4a");
const QString kBalancedScheme = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");

// One setting of the plan. The row's position plus one is its number in the VALUE records, so
// script and parser must come from the same table.
struct PlanValue {
    // Subgroup and setting are a powercfg alias or a GUID. They go onto the command line unquoted,
    // so they must not contain spaces, and together they form the ledger id: changing one changes
    // the id under which the value is recorded.
    const char* subgroup;
    const char* setting;
    int value;
    const char* label;  // what the user reads when Windows refused it
};

// Applied in this order, each on mains power first and then on battery.
constexpr std::array<PlanValue, 23> kPlanValues{{
    {"SUB_PROCESSOR", "PROCTHROTTLEMIN", 5, "état minimal du processeur"},
    {"SUB_PROCESSOR", "PROCTHROTTLEMAX", 100, "état maximal du processeur"},
    {"SUB_PROCESSOR", "PERFBOOSTMODE", 3, "mode turbo du processeur"},
    {"SUB_PROCESSOR", "PERFINCTHRESHOLD", 15, "seuil de montée en performance"},
    {"SUB_PROCESSOR", "PERFDECTHRESHOLD", 60, "seuil de baisse de performance"},
    {"SUB_PROCESSOR", "PERFINCTIME", 1, "délai de montée en performance"},
    {"SUB_PROCESSOR", "PERFDECTIME", 1000, "délai de baisse de performance"},
    {"SUB_PROCESSOR", "CPMINCORES", 10, "cœurs actifs minimum"},
    {"SUB_PROCESSOR", "SYSCOOLPOL", 1, "stratégie de refroidissement"},
    {"SUB_PROCESSOR", "LATENCYHINTPERF", 80, "performance sur indice de latence"},
    {"SUB_DISK", "DISKIDLE", 0, "mise en veille du disque"},
    {"SUB_DISK", "0b2d69d7-a2a1-449c-9680-f91c70521c60", 0, "états d'alimentation NVMe"},
    {"19caa586-e017-445c-aa8f-b7c0351b1f61", "12bbebe6-58d6-4636-95bb-3217ef867c1a", 0,
     "économie d'énergie de la carte réseau"},
    {"2a737441-1930-4402-8d77-b2bebba308a3", "48e6b7a6-50f5-4782-a5d4-53bb8f07e226", 1,
     "suspension sélective USB"},
    {"2a737441-1930-4402-8d77-b2bebba308a3", "d4e98f31-5ffe-4ce1-be31-1b38b384c009", 1,
     "gestion d'alimentation des liens USB 3"},
    {"SUB_PCIEXPRESS", "ASPM", 0, "gestion d'alimentation PCI Express"},
    {"SUB_VIDEO", "GPUPREFERENCE", 2, "préférence de carte graphique"},
    {"SUB_VIDEO", "VIDEOIDLE", 0, "extinction de l'écran"},
    {"SUB_VIDEO", "ADAPTBRIGHT", 0, "luminosité adaptative"},
    {"SUB_SLEEP", "STANDBYIDLE", 0, "mise en veille"},
    {"SUB_SLEEP", "HIBERNATEIDLE", 0, "mise en veille prolongée"},
    {"SUB_SLEEP", "HYBRIDSLEEP", 0, "veille hybride"},
    {"54533251-82be-4824-96c1-47b60b740d00", "4d2b0152-7d5c-498b-88e2-34345392a2c5", 0,
     "intervalle de contrôle des performances du processeur"},
}};

// Stands in the list of failures for a refused renaming. It is appended after the value labels and
// looked up again by message(), so it must differ from every label in the table.
const QString kPlanName = QStringLiteral("nom du plan");

// The ledger's id of one value of the plan.
QString planValueId(const PlanValue& row) {
    // For the disk idle row this gives "vantrel_plan:SUB_DISK/DISKIDLE". The label is left out, so
    // rewording it does not affect what is recorded.
    return QStringLiteral("vantrel_plan:") + QLatin1String(row.subgroup) + QLatin1Char('/') +
           QLatin1String(row.setting);
}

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
        // Called on a single line here, so an identifier elsewhere in the output cannot vouch for
        // this line.
        const QString id = _parseActivePlanGuid(line);
        if (id.isEmpty()) continue;
        // The search starts after the identifier, so parentheses in the text before it are
        // skipped. With the last ')' as the end, "… (Mon plan (2))" gives "Mon plan (2)".
        const qsizetype open = line.indexOf(QLatin1Char('('), line.indexOf(id) + id.size());
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        if (open >= 0 && close > open) return line.mid(open + 1, close - open - 1).trimmed();
    }
    return {};
}

// Takes the first identifier in the text. Without a match captured(0) is an empty string, which
// callers treat as "no plan".
QString _parseActivePlanGuid(const QString& output) {
    return _powerSchemeIdSearch().match(output).captured(0);
}

namespace {

// Shared by the name and the identifier reading, which differ only in the parser passed in. An
// empty answer is raised as an error, so a caller never receives an empty plan name or identifier.
QCoro::Task<QString> readActivePlan(QString (*part)(const QString&)) {
    const QString value = part(co_await _runPsChecked(kActiveSchemeScript));
    if (value.isEmpty())
        throw ReadingUnavailable(QStringLiteral("Windows n'a nommé aucun mode d'alimentation actif"));
    co_return value;
}

// The step's name in the script and the key under which its record is looked up; both sides must
// use this constant.
const QString kActivation = QStringLiteral("activation");

// The activation step's failure in Windows' words, or null when powercfg confirmed it.
QString activationFailure(const PsResult& run) {
    // Success needs all three: a complete set of records, a record for this step, and an Ok
    // outcome. The null string is the success value, so callers test isNull() and not isEmpty():
    // an empty but non-null text would still be a failure.
    const StepRecords records = _parseStepRecords(run.output);
    const StepRecord* step = records.find(kActivation);
    if (records.complete() && step && step->outcome == StepOutcome::Ok) return {};
    return _stepFailure(records, kActivation);
}

// Takes the scheme by value, since a coroutine's reference parameter could dangle once it is
// suspended. Three failures are told apart: PowerShell did not start, the run failed, or the run
// ended well but powercfg refused the plan.
QCoro::Task<> activateBuiltInPlan(QString scheme) {
    PsResult run = co_await runPowerShell(_setPowerPlanByGuidScript(scheme));
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    if (!run.ok()) throw PsRunError(run);
    const QString failure = activationFailure(run);
    if (failure.isNull()) co_return;
    // The run itself succeeded here, so its status and error are overwritten before it is thrown;
    // otherwise the exception would be built from a run that looks successful.
    run.status = PsStatus::Error;
    run.error = failure;
    throw PsRunError(run);
}

}  // namespace

// Also raises ReadingUnavailable when the plan's line has an identifier but no name in
// parentheses.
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

// Used for the built-in plans and for any plan chosen by identifier. The activation runs as a
// named step, so its outcome comes back as a record that activationFailure() can read.
QString _setPowerPlanByGuidScript(const QString& guid) {
    // powercfg reports an unknown plan by its exit code; it raises nothing a catch block would see.
    return kStepFunctions % QStringLiteral("Invoke-VantrelProgram ") % _psQuoted(kActivation) %
           QStringLiteral(" { powercfg /setactive ") % _psQuoted(guid) % QStringLiteral(" }\n") %
           kWritePartsEnd;
}

// Unlike the built-in plan setters, this reports failures as false and writes the reason to the
// debug log; standard exceptions from the run are caught as well.
QCoro::Task<bool> setPowerPlanByGuid(QString guid) {
    const QString id = guid.trimmed();
    // An identifier that is not well formed is turned away before PowerShell is started.
    if (!_isPowerSchemeId(id)) co_return false;
    try {
        const PsResult run = co_await runPowerShell(_setPowerPlanByGuidScript(id));
        if (run.ok() && activationFailure(run).isNull()) co_return true;
        qDebug().noquote() << "[BoostService] power plan not set:"
                           << (run.ok() ? activationFailure(run) : run.errorText());
        co_return false;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostService] power plan not set:" << e.what();
        co_return false;
    }
}

// The script looks for the plan by name and duplicates the high-performance one only if none is
// found, so running it again rewrites the values of the same plan. NAME is printed only for a new
// plan. PLAN with the identifier comes before the values, and activation comes last.
QString _vantrelPerformancePlanScript() {
    // Every powercfg call's exit code is printed as its own record ($global: so that a program that
    // could not be found leaves -1, not the code of the call before).
    const auto call = [](const QString& command, const QString& record) -> QString {
        // The record argument is a quoted PowerShell string to which the exit code is appended:
        // "'VALUE|||11|||AC|||'" prints VALUE|||11|||AC|||0 on success. The lambda's explicit
        // QString return type matters, because an unevaluated string builder could refer to
        // temporaries that are gone after the return.
        return QStringLiteral("    $global:LASTEXITCODE = -1\n    powercfg ") % command %
               QStringLiteral(" 2>&1 | Out-Null\n    ") % record %
               QStringLiteral(" + $global:LASTEXITCODE\n");
    };
    QString values;
    for (std::size_t i = 0; i < kPlanValues.size(); ++i) {
        const PlanValue& row = kPlanValues[i];
        // $id stays a PowerShell variable, since the plan's identifier is known only while the
        // script runs. The row for disk idle gives " $id SUB_DISK DISKIDLE 0".
        const QString tail = QStringLiteral(" $id ") % QLatin1String(row.subgroup) % QLatin1Char(' ') %
                             QLatin1String(row.setting) % QLatin1Char(' ') % QString::number(row.value);
        // Rows are numbered from 1 in the records; the parser subtracts 1 again.
        const QString record = QStringLiteral("'VALUE|||") % QString::number(i + 1) % QStringLiteral("|||");
        values += call(QStringLiteral("/setacvalueindex") % tail, record % QStringLiteral("AC|||'"));
        values += call(QStringLiteral("/setdcvalueindex") % tail, record % QStringLiteral("DC|||'"));
    }
    return QString::fromLatin1(scriptrecords::kCleanFunction) %
           QStringLiteral(
               "try {\n"
               "  $id = $null\n"
               "  $list = @(powercfg /list 2>$null)\n"
               "  if ($LASTEXITCODE -ne 0) {\n"
               "    'PLAN|||NONE|||' + (Clean ('powercfg /list : code ' + $LASTEXITCODE))\n"
               "  } else {\n"
               "    foreach ($line in $list) {\n"
               "      if ($line -match ") %
           _psQuoted(kVantrelPlanName) %
           QStringLiteral(
               " -and $line -match '([0-9a-fA-F-]{36})') { $id = $Matches[1]; break }\n"
               "    }\n"
               "    if (-not $id) {\n"
               "      $created = (powercfg /duplicatescheme ") %
           kHighPerformanceScheme %
           QStringLiteral(
               " 2>$null) | Out-String\n"
               "      $code = $LASTEXITCODE\n"
               "      if ($code -eq 0 -and $created -match '([0-9a-fA-F-]{36})') {\n"
               "        $id = $Matches[1]\n"
               "        powercfg /changename $id ") %
           _psQuoted(kVantrelPlanName) % QLatin1Char(' ') % _psQuoted(kVantrelPlanDescription) %
           QStringLiteral(
               " 2>&1 | Out-Null\n"
               "        'NAME|||' + $LASTEXITCODE\n"
               "      } elseif ($code -eq 0) {\n"
               "        'PLAN|||NONE|||' + (Clean \"powercfg /duplicatescheme n'a donné aucun identifiant de "
               "plan\")\n"
               "      } else {\n"
               "        'PLAN|||NONE|||' + (Clean ('powercfg /duplicatescheme : code ' + $code))\n"
               "      }\n"
               "    }\n"
               "  }\n"
               "  if ($id) {\n"
               "    'PLAN|||' + $id\n") %
           values % call(QStringLiteral("/setactive $id"), QStringLiteral("'ACTIVE|||'")) %
           QStringLiteral(
               "  }\n"
               "} catch {\n"
               "  'ERROR|||' + (Clean $_.Exception.Message)\n"
               "}");
}

// Same order as the table, which message() relies on when it compares this list with the failures.
QStringList _vantrelPlanValueLabels() {
    QStringList labels;
    for (const PlanValue& row : kPlanValues) labels << QString::fromUtf8(row.label);
    return labels;
}

// Decides in steps: no PLAN or ERROR record means Unconfirmed, no plan identifier or no confirmed
// activation means Failed, and only then are the values judged one by one.
VantrelPlanResult _parseVantrelPlanOutput(const QString& output) {
    using Outcome = VantrelPlanResult::Outcome;
    VantrelPlanResult result;
    // Per row: the exit code of the mains and the battery call, none until its record came.
    std::array<std::array<std::optional<int>, 2>, kPlanValues.size()> codes{};
    // Stays empty when an existing plan was reused, which is not counted as a failure.
    std::optional<int> nameCode;
    std::optional<int> activeCode;
    // Set by a PLAN or ERROR record only; VALUE or ACTIVE records alone do not make an answer.
    bool told = false;
    QString none;
    QString error;
    // A code that is not a number becomes "none", the same as a record that never came.
    const auto code = [](const QString& text) -> std::optional<int> {
        bool ok = false;
        const int n = text.toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    };
    for (const QStringView line : scriptrecords::lines(output)) {
        const QStringList f = scriptrecords::recordFields(line);
        const QString kind = f.value(0);
        if (kind == QLatin1String("PLAN") && f.size() == 2 && _isPowerSchemeId(f[1])) {
            result.planId = f[1];
            told = true;
        } else if (kind == QLatin1String("PLAN") && f.size() == 3 && f[1] == QLatin1String("NONE")) {
            none = f[2];
            told = true;
        } else if (kind == QLatin1String("NAME") && f.size() == 2) {
            nameCode = code(f[1]);
        } else if (kind == QLatin1String("VALUE") && f.size() == 4) {
            const std::optional<int> row = code(f[1]);
            const int mode = f[2] == QLatin1String("AC") ? 0 : f[2] == QLatin1String("DC") ? 1 : -1;
            // The range check protects the array index below. VALUE|||11|||DC|||0 sets
            // codes[10][1] to 0, while row 0, row 24 or an unknown mode is ignored.
            if (row && *row >= 1 && *row <= int(kPlanValues.size()) && mode >= 0)
                codes[std::size_t(*row - 1)][std::size_t(mode)] = code(f[3]);
        } else if (kind == QLatin1String("ACTIVE") && f.size() == 2) {
            activeCode = code(f[1]);
        } else if (kind == QLatin1String("ERROR") && f.size() == 2) {
            error = f[1];
            told = true;
        }
    }
    if (!told) return result;  // Unconfirmed
    result.outcome = Outcome::Failed;
    if (result.planId.isEmpty()) {
        // A NONE record names the powercfg step that gave no plan, so it is preferred to the
        // general error.
        result.error = !none.isEmpty()    ? none
                       : !error.isEmpty() ? error
                                          : QStringLiteral("aucun plan trouvé ni créé");
        return result;
    }
    // A plan that was filled but not activated counts as failed, however many values were
    // accepted.
    if (!activeCode || *activeCode != 0) {
        result.error =
            !error.isEmpty() ? error
            : activeCode
                ? QStringLiteral("activation refusée (powercfg /setactive : code %1)").arg(*activeCode)
                : QStringLiteral("activation non confirmée");
        return result;
    }
    for (std::size_t i = 0; i < kPlanValues.size(); ++i) {
        const QString label = QString::fromUtf8(kPlanValues[i].label);
        // An empty optional does not equal 0, so a value whose record is missing counts as
        // refused.
        const bool mains = codes[i][0] == 0;
        const bool battery = codes[i][1] == 0;
        if (mains && battery) {
            // Only a value accepted on both power sources is confirmed and gets its ledger id. One
            // accepted on a single source is listed as failed, with the source that refused it.
            result.confirmed << label;
            result.confirmedIds << planValueId(kPlanValues[i]);
        } else if (mains) {
            result.failed << label + QStringLiteral(" (sur batterie)");
        } else if (battery) {
            result.failed << label + QStringLiteral(" (sur secteur)");
        } else {
            result.failed << label;
        }
    }
    // Must come after the loop: message() expects the value labels at the front of the list.
    if (nameCode && *nameCode != 0) result.failed << kPlanName;
    result.outcome = result.failed.isEmpty() ? Outcome::Applied : Outcome::Partial;
    return result;
}

QString VantrelPlanResult::message() const {
    const QString plan = QStringLiteral("Plan Vantrel Performance");
    switch (outcome) {
        case Outcome::Applied:
            return {};
        case Outcome::Partial: {
            // "None of its values" only when every value was refused on both power sources: a value
            // refused on one of them alone is named with it.
            const QStringList labels = _vantrelPlanValueLabels();
            // Compares the first 23 failures with the full list of labels. A value refused on one
            // source only carries a suffix such as " (sur batterie)", so it breaks the match and
            // the detailed list is used.
            if (failed.mid(0, labels.size()) == labels)
                return plan +
                       QStringLiteral(
                           " partiellement appliqué : plan activé, mais Windows n'a accepté aucun de ses %1 "
                           "réglages")
                           .arg(kPlanValues.size()) +
                       (failed.contains(kPlanName) ? QStringLiteral(" ni son nom") : QString());
            // A long list would not fit a message: the first ones, and how many more.
            constexpr qsizetype kNamed = 4;
            // Up to four failures are all named. From five on, three are named and the rest
            // counted, so 5 failures give three names "et 2 autre(s)" and the count is never 1.
            QStringList named = failed.mid(0, failed.size() > kNamed ? kNamed - 1 : kNamed);
            QString list = named.join(QStringLiteral(", "));
            if (failed.size() > named.size())
                list += QStringLiteral(" et %1 autre(s)").arg(failed.size() - named.size());
            return plan + QStringLiteral(" partiellement appliqué : échec pour ") + list;
        }
        case Outcome::Failed:
            return plan + QStringLiteral(" non appliqué : ") + error;
        case Outcome::Unconfirmed:
            return plan + QStringLiteral(" non confirmé par Windows (vérification conseillée)");
    }
    return {};
}

// Raises only when PowerShell cannot start, as far as the run is concerned; a failed run comes
// back as a Failed result with its reason.
QCoro::Task<VantrelPlanResult> setVantrelPerformancePlan() {
    const PsResult run = co_await runPowerShell(_vantrelPerformancePlanScript());
    if (run.status == PsStatus::NotStarted) throw ProcessStartError(kPowerShellProgram, run.error);
    if (!run.ok()) {
        // A run that failed confirms nothing, whatever it printed before failing.
        VantrelPlanResult failed;
        failed.outcome = VantrelPlanResult::Outcome::Failed;
        failed.error = _writeFailure(run);
        co_return failed;
    }
    VantrelPlanResult result = _parseVantrelPlanOutput(run.output);
    if (result.applied()) co_await VantrelOptimizationLedger::markAllApplied();
    // A partial plan still records the values that were confirmed, so the ledger does not claim
    // those Windows refused.
    if (result.applied() || result.outcome == VantrelPlanResult::Outcome::Partial)
        co_await VantrelOptimizationLedger::markApplied(result.confirmedIds);
    co_return result;
}

}  // namespace vantrel::BoostService
