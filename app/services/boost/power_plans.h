#pragma once

#include <QCoroTask>
#include <QString>

// Power plans: the active plan, the built-in plans, and the product's own "Vantrel Performance" plan.
// All direct runs. Unless noted, a PowerShell that cannot start reaches the caller (ProcessStartError).
namespace vantrel::BoostService {

// The active plan's display name, as powercfg prints it in the user's language; empty when powercfg
// gives nothing.
QCoro::Task<QString> getCurrentPowerPlan();
// The active plan's identifier; empty when none is found.
QCoro::Task<QString> getCurrentPowerPlanGuid();
QCoro::Task<> setPowerSaverPlan();
QCoro::Task<> setBalancedPlan();
// Activates the plan with that identifier (blanks around it ignored). False without any run for
// anything but 8-4-4-4-12 hexadecimal digits; false when powercfg refused it. Never raises.
QCoro::Task<bool> setPowerPlanByGuid(QString guid);
// Finds or creates the product plan, applies its values and activates it. Gives the script's one
// result line: "VANTREL_PLAN:<id>" on success (the ledger then records the plan's optimisations),
// "VANTREL_PLAN_ERR" when no plan could be found or made, "VANTREL_PLAN_ERR:<error>" otherwise.
QCoro::Task<QString> setVantrelPerformancePlan();

// --- Scripts, exposed for their tests ---
extern const QString kVantrelPlanName;
extern const QString kActiveSchemeScript;
// The display name inside the parentheses of powercfg's active-scheme line; the whole trimmed output
// when no line has them.
QString _parseActivePlanName(const QString& output);
// The first 36-character run of hexadecimal digits and hyphens; empty when none.
QString _parseActivePlanGuid(const QString& output);
QString _setPowerPlanByGuidScript(const QString& guid);
QString _vantrelPerformancePlanScript();

}  // namespace vantrel::BoostService
