#pragma once

#include "app/models/network_adapter_info.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// Network repair: the adapters a user may reset, per-adapter DNS and full resets, the TCP/IP and
// Winsock resets and the DNS cache flush.
//
// The resets are elevated (one prompt per run) and return whether they happened: not for a declined
// prompt, a failed run or a PowerShell that cannot start; the adapter resets also say why. They never
// raise.
namespace vantrel::BoostService {

// What an adapter reset did. Not done: why, in the user's words (French), never empty; it is the
// script's own message when the script stopped on one (no adapter of that name, a cmdlet's error).
struct NetworkResetResult {
    bool done = false;
    QString error;  // empty when done
    bool operator==(const NetworkResetResult&) const = default;
};

// Visible adapters with an alias, by interface metric then index. Raises ReadingUnavailable, with why
// in the user's words, when the run did not succeed (never an empty list in its place).
QCoro::Task<QList<NetworkAdapterInfo>> getResettableNetworkAdapters();
// DNS servers (IPv4 and IPv6) and WINS back to automatic. True when the IPv4 servers were put back
// (by the cmdlet or by netsh) and the run reached its end; the IPv6 and WINS steps ignore their own
// failure.
QCoro::Task<NetworkResetResult> resetNetworkAdapterDns(QString adapterName);
// The DNS reset, then (second prompt) advanced properties back to their defaults and the adapter
// disabled and enabled again. No second prompt when the first run did not happen. Done when both
// runs reached their end; when only the second failed, its error says that the DNS was put back.
QCoro::Task<NetworkResetResult> resetNetworkAdapter(QString adapterName);
// "netsh int ip reset" / "netsh winsock reset" (elevated, one prompt each); done when netsh ended with 0,
// otherwise why (netsh's exit code, a refused prompt). Never raise.
QCoro::Task<NetworkResetResult> resetTcpIp();
QCoro::Task<NetworkResetResult> resetWinsock();
// Direct; reports nothing. Raises ProcessStartError when PowerShell cannot start and MaintenanceError
// when ipconfig did not exit with 0 or the script did not confirm it ran to its end.
QCoro::Task<> flushDns();

// --- Scripts and parser, exposed for their tests ---
extern const QString kNetworkAdaptersScript;
QList<NetworkAdapterInfo> _parseNetworkAdapters(const QString& output);
QString _resetAdapterDnsScript(const QString& adapterName);
QString _resetAdapterScript(const QString& adapterName);
QString _exactAdapterLookup(const QString& adapterName);
QString _netshResetScript(const QString& netshArguments);

}  // namespace vantrel::BoostService
