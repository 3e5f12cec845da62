#include "app/services/boost/network_repair.h"

#include "app/services/boost/cleaners.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_records.h"
#include "app/services/boost/script_values.h"

#include <QDebug>
#include <QStringList>

namespace vantrel::BoostService {

// Get-NetAdapter has no metric of its own: the IPv4 interface of the same index carries it. An
// adapter without one goes last (the metrics only order the list). Its texts go through Clean, so a
// name that starts or ends with '|' cannot move the fields after it. A refused adapter listing ends the
// run with its error: it is no list, never "no adapter".
const QString kNetworkAdaptersScript =
    QLatin1String(scriptrecords::kCleanFunction) %
    QStringLiteral(
        "$metric = @{}\n"
        "foreach ($i in @(Get-NetIPInterface -AddressFamily IPv4 -ErrorAction SilentlyContinue)) { "
        "$metric[[int]$i.ifIndex] = [int]$i.InterfaceMetric }\n"
        "try { $adapters = @(Get-NetAdapter -ErrorAction Stop) }\n"
        "catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }\n"
        "$adapters | Sort-Object -Property @{ Expression = { if "
        "($metric.ContainsKey([int]$_.ifIndex)) { $metric[[int]$_.ifIndex] } else { [int]::MaxValue } } }, "
        "ifIndex | "
        "ForEach-Object {\n"
        "  if (-not [string]::IsNullOrWhiteSpace($_.Name)) { @((Clean $_.Name), (Clean "
        "$_.InterfaceDescription), (Clean $_.Status)) -join '|||' }\n"
        "}");

QList<NetworkAdapterInfo> _parseNetworkAdapters(const QString& output) {
    QList<NetworkAdapterInfo> adapters;
    for (const QStringView line : scriptrecords::lines(output)) {
        if (!line.contains(QLatin1String("|||"))) continue;
        const QStringList parts = scriptrecords::recordFields(line);
        const auto part = [&parts](qsizetype i) { return scriptrecords::field(parts, i); };
        adapters.append(NetworkAdapterInfo{part(0), part(1), part(2)});
    }
    return adapters;
}

// The -Name and -InterfaceAlias of the adapter cmdlets take wildcard patterns: a connection named
// "Wi-Fi*" or "LAN [2]" would reach every adapter the pattern matches. Both resets first find the one
// adapter whose name is exactly the given one, fail before touching anything when there is none (or,
// against all odds, several), and then act on that adapter alone.
QString _exactAdapterLookup(const QString& adapterName) {
    return QStringLiteral("$name = ") % _psQuoted(adapterName) %
           QStringLiteral(
               "\n"
               "$found = @(Get-NetAdapter -ErrorAction Stop | Where-Object { [string]$_.Name -ceq $name })\n"
               "if ($found.Count -ne 1) {\n"
               "  $ErrorActionPreference = 'Stop'\n"
               "  if ($found.Count -eq 0) { throw ('Aucune carte réseau ne s''appelle «\u00A0{0}\u00A0».' -f "
               "$name) }\n"
               "  throw ('Plusieurs cartes réseau s''appellent «\u00A0{0}\u00A0» : aucune n''a été "
               "modifiée.' -f "
               "$name)\n"
               "}\n"
               "$adapter = $found[0]\n");
}

// The reset happened when either way of asking for the IPv4 servers from DHCP was taken: the cmdlet, or
// netsh ending with 0. The IPv6 and WINS resets are extras an adapter may not have, so they decide
// nothing. netsh splits its own command line: a double quote inside the name, or a backslash before
// the closing quote, would end the value early and hand it the rest as further arguments. Such a name
// is not given to netsh at all, and the reset then stands on the cmdlet alone.
QString _resetAdapterDnsScript(const QString& adapterName) {
    return _exactAdapterLookup(adapterName) %
           QStringLiteral(
               "$reset = $false\n"
               "$why = ''\n"
               "try { Set-DnsClientServerAddress -InterfaceIndex $adapter.ifIndex -ResetServerAddresses "
               "-ErrorAction Stop; $reset = $true } catch { $why = $_.Exception.Message }\n"
               "$ErrorActionPreference = 'Continue'\n"
               "if ($name -notmatch '\"|\\\\$') {\n"
               "  netsh interface ip set dns name=\"$name\" source=dhcp 2>&1 | Out-Null\n"
               "  if ($LASTEXITCODE -eq 0) { $reset = $true }\n"
               "  netsh interface ipv6 set dnsservers interface=\"$name\" source=dhcp 2>&1 | Out-Null\n"
               "  netsh interface ip set wins name=\"$name\" source=dhcp 2>&1 | Out-Null\n"
               "}\n"
               "if ($reset) { 'OK' } elseif ($why) {\n"
               "  throw ('Windows n''a pas remis les serveurs DNS IPv4 en automatique : ' + $why)\n"
               "}");
}

// The properties are read for every adapter and kept by exact name, since Get-NetAdapterAdvancedProperty
// -Name is a pattern too; each one is then handed itself to the reset, never its display name again.
// Once the adapter is off it is always switched on again, and one Windows keeps off is said to be off:
// the user is left without a network otherwise, told only of an error.
QString _resetAdapterScript(const QString& adapterName) {
    return _exactAdapterLookup(adapterName) %
           QStringLiteral(
               "$refused = @()\n"
               "try {\n"
               "  foreach ($p in @(Get-NetAdapterAdvancedProperty -ErrorAction Stop | Where-Object { "
               "[string]$_.Name -ceq $name })) {\n"
               "    try { $p | Reset-NetAdapterAdvancedProperty -NoRestart -ErrorAction Stop } catch { "
               "$refused += ([string]$p.DisplayName + ' : ' + $_.Exception.Message) }\n"
               "  }\n"
               "} catch { $refused += $_.Exception.Message }\n"
               "$adapter | Disable-NetAdapter -Confirm:$false -ErrorAction Stop\n"
               "try { Start-Sleep -Seconds 2 } finally {\n"
               "  try { $adapter | Enable-NetAdapter -Confirm:$false -ErrorAction Stop } catch {\n"
               "    throw ('La carte réseau est restée désactivée : ' + $_.Exception.Message)\n"
               "  }\n"
               "}\n"
               "if ($refused.Count -gt 0) { throw ('Carte réseau redémarrée, mais ses propriétés avancées "
               "n''ont pas été rétablies : ' + ($refused -join ' ; ')) }\n"
               "'OK'");
}

QString _netshResetScript(const QString& netshArguments) {
    // Under the elevated run any error stops the script; netsh's own complaints must not hide its exit
    // code, which is the one answer that counts and the one the user is told when it is not 0.
    return QStringLiteral("$ErrorActionPreference = 'Continue'\n$global:LASTEXITCODE = -1\nnetsh ") %
           netshArguments %
           QStringLiteral(
               " 2>&1 | Out-Null\n"
               "if ($global:LASTEXITCODE -eq 0) { 'OK' } "
               "else { throw ('netsh a échoué (code ' + $global:LASTEXITCODE + ')') }");
}

QCoro::Task<QList<NetworkAdapterInfo>> getResettableNetworkAdapters() {
    co_return _parseNetworkAdapters(co_await _readPs(kNetworkAdaptersScript));
}

namespace {

// A confirmed write (see _lastLineIsOk) that keeps why it did not happen. The elevated run holds the
// script's terminating error, which for these scripts is our own French message or Windows' own; a run
// that ended well without its 'OK' did not do the reset and says so with notConfirmed.
QCoro::Task<NetworkResetResult> runAdapterReset(QString script, QString notConfirmed) {
    const PsResult run = co_await runPowerShell(std::move(script), _elevatedOptions());
    NetworkResetResult result;
    result.done = run.ok() && _lastLineIsOk(run.output);
    if (result.done) co_return result;
    if (run.status == PsStatus::NotStarted) {
        qDebug().noquote() << "[BoostService] adapter reset not run:" << run.error;
        result.error = _notStartedFailure(run.error).why;
    } else {
        result.error = run.ok() ? notConfirmed : _writeFailure(run);
    }
    co_return result;
}

}  // namespace

QCoro::Task<NetworkResetResult> resetNetworkAdapterDns(QString adapterName) {
    co_return co_await runAdapterReset(
        _resetAdapterDnsScript(adapterName),
        QStringLiteral("Windows n'a pas remis les serveurs DNS IPv4 en automatique"));
}

QCoro::Task<NetworkResetResult> resetNetworkAdapter(QString adapterName) {
    const NetworkResetResult dns = co_await resetNetworkAdapterDns(adapterName);
    if (!dns.done) co_return dns;
    NetworkResetResult full =
        co_await runAdapterReset(_resetAdapterScript(adapterName),
                                 QStringLiteral("Windows n'a pas confirmé le redémarrage de la carte"));
    // The first run did change the adapter: the user must not take the whole reset for undone.
    if (!full.done) full.error += QStringLiteral(" (le DNS a bien été remis en automatique)");
    co_return full;
}

QCoro::Task<NetworkResetResult> resetTcpIp() {
    co_return co_await runAdapterReset(_netshResetScript(QStringLiteral("int ip reset")),
                                       QStringLiteral("Windows n'a pas confirmé la réinitialisation TCP/IP"));
}

QCoro::Task<NetworkResetResult> resetWinsock() {
    co_return co_await runAdapterReset(
        _netshResetScript(QStringLiteral("winsock reset")),
        QStringLiteral("Windows n'a pas confirmé la réinitialisation Winsock"));
}

QCoro::Task<> flushDns() {
    co_await _flushDnsConfirmed();
}

}  // namespace vantrel::BoostService
