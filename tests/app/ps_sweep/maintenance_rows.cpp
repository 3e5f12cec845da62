// The maintenance tools: Defender, the disk and file checks, a drive's optimisation, the firewall, the
// network repairs and the DNS cache.
#include "app/models/boost_result.h"
#include "app/models/tool_run.h"
#include "app/services/boost/cleaners.h"
#include "app/services/boost/large_files.h"
#include "app/services/boost/network_repair.h"
#include "app/services/boost/upkeep.h"
#include "tests/app/ps_sweep/sweep.h"

namespace vantrel::testing::sweep {
namespace maintenance_rows {

namespace BS = BoostService;

// The callable is copied into the returned lambda, so the tool starts only when the row's runner
// is called, not while the table is being built. The RealPowerShell argument goes unused because
// the row's world has its own function to script the answers.
std::function<Outcome(RealPowerShell&)> tool(std::function<QCoro::Task<ToolRun>()> run) {
    return [run](RealPowerShell&) {
        // The try spans both run() and the await, so a throw while the task is being created ends
        // up in the same handler as one raised inside it. Only types derived from std::exception
        // are turned into a failed outcome.
        try {
            const ToolRun r = await(run());
            // A failed run reports its error text, or its output when the error is empty: ok
            // false, error "" and output "code 5" give failed("code 5"). Tools that explain
            // themselves on standard output therefore still leave a reason.
            return r.ok ? Outcome::done(text(r.output))
                        : Outcome::failed(text(r.error.isEmpty() ? r.output : r.error));
        } catch (const std::exception& e) {
            return Outcome::failed(e.what());
        }
    };
}

// Works as tool() does, but for NetworkResetResult, where done is the verdict. A success carries
// no text, and a failure passes on the error as it stands, with no other field to fall back on.
std::function<Outcome(RealPowerShell&)> reset(std::function<QCoro::Task<BS::NetworkResetResult>()> run) {
    return [run](RealPowerShell&) {
        try {
            const BS::NetworkResetResult r = await(run());
            return r.done ? Outcome::done() : Outcome::failed(text(r.error));
        } catch (const std::exception& e) {
            return Outcome::failed(e.what());
        }
    };
}

// Adapts the operations that return a BoostResult. This type can report a partial success, which
// the two adapters above have no branch for.
std::function<Outcome(RealPowerShell&)> cleaner(std::function<QCoro::Task<BoostResult>()> run) {
    return [run](RealPowerShell&) {
        try {
            const BoostResult r = await(run());
            // Failed parts are looked at before the freed amount, so one failure is enough to lose
            // the plain success. With parts "A" and "B" failed the outcome is partial("A, B"), and
            // the freed text is not reported.
            if (!r.failedParts.isEmpty())
                return Outcome::partial(text(r.failedParts.join(QStringLiteral(", "))));
            return Outcome::done(text(r.freedText()));
        } catch (const std::exception& e) {
            return Outcome::failed(e.what());
        }
    };
}

void answers(RealPowerShell& ps, const QString& program, const QString& match, const QStringList& out) {
    ps.answer(program, match, out);
}

// The reply is tied to a chkdsk call whose arguments match /scan. The sentence is French, so the
// row also exercises a Windows that does not answer in English.
void chkdskClean(RealPowerShell& ps) {
    answers(ps, QStringLiteral("chkdsk"), QStringLiteral("/scan"),
            {QStringLiteral("Windows a analysé le système de fichiers et n'a trouvé aucun problème.")});
}

void sfcClean(RealPowerShell& ps) {
    answers(
        ps, QStringLiteral("sfc"), {},
        {QStringLiteral("La protection des ressources Windows n'a trouvé aucune violation d'intégrité.")});
}

// Both adapter rows pass the name "Ethernet" to the service, so the Name in these two replies has
// to change together with those rows. Each cmdlet gets its own rule, registered once its fields
// are filled in.
void ethernet(RealPowerShell& ps) {
    ToolRule rule;
    rule.command = QStringLiteral("Get-NetAdapter");
    rule.json = QStringLiteral(R"([{"Name":"Ethernet","ifIndex":12,"Status":"Up"}])");
    ps.on(rule);
    ToolRule advanced;
    advanced.command = QStringLiteral("Get-NetAdapterAdvancedProperty");
    advanced.json = QStringLiteral(R"([{"Name":"Ethernet","DisplayName":"Jumbo Packet"}])");
    ps.on(advanced);
    // The fixed waits between steps return at once.
    ps.answer(QStringLiteral("Start-Sleep"), {}, {});
}

// All three profiles read as enabled. The same world serves the row that reads the firewall and
// the one that turns it on, so the write also finds the profiles enabled.
void firewallOn(RealPowerShell& ps) {
    ToolRule rule;
    rule.command = QStringLiteral("Get-NetFirewallProfile");
    rule.json = QStringLiteral(
        R"([{"Name":"Domain","Enabled":true},{"Name":"Private","Enabled":true},{"Name":"Public","Enabled":true}])");
    ps.on(rule);
}

// Each row joins a test name, the operation's name, the world that scripts Windows' answers and
// the runner. The service call sits inside a lambda so that its task is created when the row runs.
// The adapter has to fit the operation's return type: flushDns and flushDnsCache look alike but
// need writeRaises and cleaner.
INSTANTIATE_TEST_SUITE_P(
    Maintenance, Sweep,
    ::testing::Values(
        Row{"DefenderScan", "runDefenderQuickScan", noWorld, tool([] { return BS::runDefenderQuickScan(); })},
        Row{"DefenderSignatures", "updateDefenderSignatures", noWorld,
            tool([] { return BS::updateDefenderSignatures(); })},
        Row{"DiskCheck", "runDiskCheck", chkdskClean, tool([] { return BS::runDiskCheck(); })},
        Row{"SystemFileRepair", "runSystemFileRepair", sfcClean,
            tool([] { return BS::runSystemFileRepair(); })},
        Row{"OptimizeDrive", "optimizeDrive", noWorld,
            tool([] { return BS::optimizeDrive(QStringLiteral("D:")); })},
        Row{"FirewallRead", "isWindowsFirewallEnabled", firewallOn,
            readingBool([] { return BS::isWindowsFirewallEnabled(); })},
        Row{"FirewallOn", "setWindowsFirewallEnabled", firewallOn,
            writeBool([] { return BS::setWindowsFirewallEnabled(); })},
        Row{"TcpIpReset", "resetTcpIp", noWorld, reset([] { return BS::resetTcpIp(); })},
        Row{"WinsockReset", "resetWinsock", noWorld, reset([] { return BS::resetWinsock(); })},
        Row{"AdapterDns", "resetNetworkAdapterDns", ethernet,
            reset([] { return BS::resetNetworkAdapterDns(QStringLiteral("Ethernet")); })},
        Row{"AdapterReset", "resetNetworkAdapter", ethernet,
            reset([] { return BS::resetNetworkAdapter(QStringLiteral("Ethernet")); })},
        Row{"FlushDns", "flushDns", noWorld, writeRaises([] { return BS::flushDns(); })},
        Row{"FlushDnsCache", "flushDnsCache", noWorld, cleaner([] { return BS::flushDnsCache(); })},
        Row{"EventLogs", "clearOldEventLogs", noWorld, cleaner([] { return BS::clearOldEventLogs(); })}),
    rowName);

}  // namespace maintenance_rows
}  // namespace vantrel::testing::sweep
