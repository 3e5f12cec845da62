// The recycle bin, the adapters offered for a repair, and the start-up entries.
#include "app/models/boost_result.h"
#include "app/services/boost/cleaners.h"
#include "app/services/boost/network_repair.h"
#include "tests/app/ps_sweep/sweep.h"

namespace vantrel::testing::sweep {
namespace cleaners_rows {

namespace BS = BoostService;

// The user's bin holds a deleted file, on the system drive (the test's root).
void fullBin(RealPowerShell& ps) {
    // Windows keeps a separate bin folder for each account, named by its SID, and stores a deleted
    // file's content under a name starting with $R, so the file has to sit at this path to count
    // as the user's.
    ps.home().file(QStringLiteral("$Recycle.Bin/") + kAccountSid + QStringLiteral("/$R0A1B2C.txt"),
                   "supprimé");
}

// Both answers carry ifIndex 12, so the adapter and its metric of 25 describe the same interface;
// change one index and the other must follow.
void adapters(RealPowerShell& ps) {
    ToolRule rule;
    rule.command = QStringLiteral("Get-NetAdapter");
    rule.json = QStringLiteral(
        R"([{"Name":"Ethernet","InterfaceDescription":"Realtek PCIe GbE","Status":"Up","ifIndex":12}])");
    ps.on(rule);
    ToolRule metric;
    metric.command = QStringLiteral("Get-NetIPInterface");
    metric.json = QStringLiteral(R"([{"ifIndex":12,"InterfaceMetric":25}])");
    ps.on(metric);
}

// A partial result keeps its freed text, and only an exception counts as a failure.
Outcome emptyBin(RealPowerShell&) {
    try {
        const BoostResult r = await(BS::emptyRecycleBin());
        return r.partial ? Outcome::partial(text(r.freedText())) : Outcome::done(text(r.freedText()));
    } catch (const std::exception& e) {
        return Outcome::failed(e.what());
    }
}

// The second field must be the service function's exact name: the SweepTable test compares it with
// the names it finds in the sources and reports one that matches no composer as stale.
INSTANTIATE_TEST_SUITE_P(
    Cleaners, Sweep,
    ::testing::Values(
        Row{"EmptyRecycleBin", "emptyRecycleBin", fullBin, emptyBin},
        Row{"RecycleBinSize", "getRecycleBinSize", fullBin,
            reading<qint64>([] { return BS::getRecycleBinSize(); },
                            [](const qint64& size) { return std::to_string(size); })},
        Row{"ResettableAdapters", "getResettableNetworkAdapters", adapters,
            reading<QList<NetworkAdapterInfo>>([] { return BS::getResettableNetworkAdapters(); },
                                               [](const QList<NetworkAdapterInfo>& l) {
                                                   // Any non-empty list gives the same word, so adapter
                                                   // names and metrics are not compared here.
                                                   return l.isEmpty() ? std::string()
                                                                      : std::string("adapters");
                                               })}),
    rowName);

}  // namespace cleaners_rows
}  // namespace vantrel::testing::sweep
