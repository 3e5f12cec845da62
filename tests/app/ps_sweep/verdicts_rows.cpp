// The troubleshooter's diagnoses: a healthy verdict must come from every service read.
#include "app/services/troubleshoot_service.h"
#include "tests/app/ps_sweep/sweep.h"

namespace vantrel::testing::sweep {
namespace verdicts_rows {

void servicesRunning(RealPowerShell& ps) {
    ToolRule rule;
    rule.command = QStringLiteral("Get-Service");
    rule.json = QStringLiteral(R"({"Status":"Running","StartType":"Automatic"})");
    ps.on(rule);
}

std::function<Outcome(RealPowerShell&)> diagnosis(QString problem) {
    return [problem](RealPowerShell&) {
        try {
            const DiagnoseResult r = await(TroubleshootService::diagnose(problem));
            if (r.hasProblem) return Outcome::failed("problem found: " + text(r.summary));
            if (r.incomplete || TroubleshootService::isDiagnoseFailure(r))
                return Outcome::unread(text(r.summary));
            return Outcome::done(text(r.summary));
        } catch (const std::exception& e) {
            return Outcome::unread(e.what());
        }
    };
}

INSTANTIATE_TEST_SUITE_P(Verdicts, Sweep,
                         ::testing::Values(Row{"DiagnoseXbox", "diagnose", servicesRunning,
                                               diagnosis(QStringLiteral("xbox_games"))},
                                           Row{"DiagnoseSearch", "diagnose", servicesRunning,
                                               diagnosis(QStringLiteral("search"))}),
                         rowName);

}  // namespace verdicts_rows
}  // namespace vantrel::testing::sweep
