#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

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
// What the product plan's run confirmed, read from its records whole.
struct VantrelPlanResult {
    enum class Outcome {
        Applied,      // found or made, activated, and every value and its name confirmed
        Partial,      // activated, but Windows refused some of its values (or its name)
        Failed,       // no plan found or made, not activated, or a run that failed
        Unconfirmed,  // the run ended without saying anything of the plan
    };
    Outcome outcome = Outcome::Unconfirmed;
    QString planId;
    QStringList confirmed;     // the values Windows accepted on both power sources, as the user reads them
    QStringList failed;        // what it refused, in the plan's order (with the power source when only one)
    QStringList confirmedIds;  // the ledger ids of the confirmed values
    QString error;             // Failed: why, in the user's words

    bool applied() const { return outcome == Outcome::Applied; }
    // The user's sentence for anything but Applied ("Plan Vantrel Performance partiellement appliqué :
    // …", "… non appliqué : …"); empty when applied.
    QString message() const;
};

// Finds or creates the product plan, applies its values and activates it; every powercfg call's exit
// code is read. The ledger records the values Windows accepted, and the plan's optimisations
// (VantrelOptimizationLedger::markAllApplied) only once all of them were. A run that failed is Failed,
// whatever it printed; raises ProcessStartError when PowerShell cannot start.
QCoro::Task<VantrelPlanResult> setVantrelPerformancePlan();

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
// The plan run's records: "PLAN|||<id>" (or "PLAN|||NONE|||<why>"), "NAME|||<code>" for a plan it made,
// "VALUE|||<row>|||AC|DC|||<code>" for each powercfg call, "ACTIVE|||<code>", "ERROR|||<message>".
VantrelPlanResult _parseVantrelPlanOutput(const QString& output);
// The values the plan sets, in its order, as the user reads them.
QStringList _vantrelPlanValueLabels();

}  // namespace vantrel::BoostService
