// Power plans and Windows services: readings, switches and start/stop.
#include "app/services/boost/power_plans.h"
#include "app/services/boost/windows_services.h"
#include "tests/app/ps_sweep/sweep.h"

namespace vantrel::testing::sweep {
namespace plans_services_rows {

namespace BS = BoostService;

// The identifiers of two of Windows' built-in plans. They stay the same whatever the display
// language, while the plan names in the rows below are localised.
const QString kBalanced = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");
const QString kPowerSaver = QStringLiteral("a1841308-3541-4fab-bc81-f71556f20b4a");

// Returns a world built for one plan. The lambda keeps copies of guid and name because the
// parameters are gone by the time the world is applied.
World activePlan(QString guid, QString name) {
    return [guid, name](RealPowerShell& ps) {
        // Answers only arguments that begin with /getactivescheme. For kBalanced the line ends in
        // "381b4222-f694-41f0-9685-ff5bb260df2e  (Utilisation normale)", so the identifier and the
        // name can both be taken from one reply, whose label is in French.
        ps.answer(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme"),
                  {QStringLiteral("GUID du mode de gestion de l'alimentation : ") + guid +
                   QStringLiteral("  (") + name + QLatin1Char(')')});
    };
}

// Builds a world in which Get-Service returns the given JSON. The text is copied into the lambda,
// so one function serves both the running and the stopped service.
World service(QString json) {
    return [json](RealPowerShell& ps) {
        ToolRule rule;
        rule.command = QStringLiteral("Get-Service");
        rule.json = json;
        ps.on(rule);
    };
}

// Two states of the same service, WSearch, which is also the name the rows pass. The JSON is a
// single object, not an array.
const QString kRunning = QStringLiteral(R"({"Name":"WSearch","Status":"Running","StartType":"Automatic"})");
const QString kStopped = QStringLiteral(R"({"Name":"WSearch","Status":"Stopped","StartType":"Disabled"})");

// Gives reading<QString> the function that turns a plan's name or identifier into the outcome's
// text.
std::string plan(const QString& v) {
    return v.toStdString();
}

// The write rows use worlds that already show the state asked for: stopService meets a stopped
// service, startService a running one, and setPowerPlanByGuid finds kBalanced active. Swapping the
// two service worlds would make a later state check disagree with the request.
INSTANTIATE_TEST_SUITE_P(
    PlansAndServices, Sweep,
    ::testing::Values(
        Row{"ActivePlanName", "getCurrentPowerPlan",
            activePlan(kBalanced, QStringLiteral("Utilisation normale")),
            reading<QString>([] { return BS::getCurrentPowerPlan(); }, plan)},
        Row{"ActivePlanGuid", "getCurrentPowerPlanGuid",
            activePlan(kBalanced, QStringLiteral("Utilisation normale")),
            reading<QString>([] { return BS::getCurrentPowerPlanGuid(); }, plan)},
        Row{"PlanByGuid", "setPowerPlanByGuid", activePlan(kBalanced, QStringLiteral("Utilisation normale")),
            writeBool([] { return BS::setPowerPlanByGuid(kBalanced); })},
        Row{"BalancedPlan", "setBalancedPlan", activePlan(kBalanced, QStringLiteral("Utilisation normale")),
            writeRaises([] { return BS::setBalancedPlan(); })},
        Row{"PowerSaverPlan", "setPowerSaverPlan",
            activePlan(kPowerSaver, QStringLiteral("Économie d'énergie")),
            writeRaises([] { return BS::setPowerSaverPlan(); })},
        Row{"ServiceRunning", "isServiceRunning", service(kRunning),
            readingBool([] { return BS::isServiceRunning(QStringLiteral("WSearch")); })},
        Row{"ServicesRunning", "getServicesRunning", service(kRunning),
            [](RealPowerShell&) {
                try {
                    const auto states = await(BS::getServicesRunning({QStringLiteral("WSearch")}));
                    // One Unread state settles the whole outcome, even if other services were
                    // read.
                    for (const BS::ServiceState s : states)
                        if (s == BS::ServiceState::Unread) return Outcome::unread("a service unread");
                    // An empty list passes through the loop untouched, so it needs its own test or
                    // it would count as a success.
                    return states.isEmpty() ? Outcome::unread("no state") : Outcome::done("states");
                } catch (const std::exception& e) {
                    return Outcome::unread(e.what());
                }
            }},
        Row{"ServiceStop", "stopService", service(kStopped),
            writeBool([] { return BS::stopService(QStringLiteral("WSearch")); })},
        Row{"ServiceStart", "startService", service(kRunning),
            writeBool([] { return BS::startService(QStringLiteral("WSearch")); })}),
    rowName);

}  // namespace plans_services_rows
}  // namespace vantrel::testing::sweep
