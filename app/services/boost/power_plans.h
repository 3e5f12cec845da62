#pragma once

#include <QCoroTask>
#include <QString>

// Power plans: the active plan, the built-in plans, and the product's own "Vantrel Performance" plan.
// All direct runs. Unless noted, a PowerShell that cannot start reaches the caller (ProcessStartError).
namespace vantrel::BoostService {

// The active plan's display name, as powercfg prints it in the user's language. Never empty: a run
// that failed raises PsRunError, an answer that names no plan ReadingUnavailable (the plan is unknown then,
// and nothing may be decided on it).
QCoro::Task<QString> getCurrentPowerPlan();
// The active plan's identifier; raises as above when none is read.
QCoro::Task<QString> getCurrentPowerPlanGuid();
// Activate a built-in plan; raise PsRunError when powercfg did not confirm it.
QCoro::Task<> setPowerSaverPlan();
QCoro::Task<> setBalancedPlan();
// Activates the plan with that identifier (blanks around it ignored). False without any run for
// anything but 8-4-4-4-12 hexadecimal digits; false when powercfg refused it. Never raises.
QCoro::Task<bool> setPowerPlanByGuid(QString guid);
// Finds or creates the product plan, applies its values and activates it. Gives the script's one
// result line: "VANTREL_PLAN:<id>" once powercfg activated it (the ledger then records the plan's
// optimisations), "VANTREL_PLAN_ERR" when no plan could be found or made, "VANTREL_PLAN_ERR:<error>"
// otherwise (a refused activation, a run that failed whatever it printed).
QCoro::Task<QString> setVantrelPerformancePlan();

// --- Scripts, exposed for their tests ---
extern const QString kVantrelPlanName;
extern const QString kActiveSchemeScript;
// The display name inside the parentheses of powercfg's active-scheme line (the line with the plan's
// identifier); empty when no line has both.
QString _parseActivePlanName(const QString& output);
// The first identifier of the 8-4-4-4-12 hexadecimal form; empty when none.
QString _parseActivePlanGuid(const QString& output);
QString _setPowerPlanByGuidScript(const QString& guid);
QString _vantrelPerformancePlanScript();

}  // namespace vantrel::BoostService
