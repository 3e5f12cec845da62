#include "app/services/boost/memory_purge.h"

#include "app/common/byte_format.h"
#include "app/services/boost/cleaners.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_records.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace vantrel::BoostService {

// EmptyWorkingSet needs PROCESS_SET_QUOTA (0x0100) besides the query right; without it every call
// fails and nothing is freed. 0x0510 = set quota | query information | read memory.
// Without both readings of the free memory, the process list, or the compiled helper (an Add-Type that
// policy refuses), the difference would be whatever the machine did meanwhile: the run fails instead.
// A process Windows will not open (its own protected ones, another user's) or will not trim is named
// with Windows' words: the figure is measured, but those processes kept their memory.
const QString kFreeStandbyMemoryScript = QString::fromLatin1(scriptrecords::kCleanFunction) +
                                         QString::fromLatin1(scriptrecords::kFailureFunction) +
                                         QStringLiteral(R"PS(function Get-FreeBytes {
  $free = (Get-CimInstance Win32_OperatingSystem -ErrorAction Stop).FreePhysicalMemory
  if ($null -eq $free) { throw 'Win32_OperatingSystem sans valeur FreePhysicalMemory' }
  return [int64]$free * 1024
}
try {
  $before = Get-FreeBytes
  Add-Type -ErrorAction Stop -Namespace Vantrel -Name WsTrim -MemberDefinition @'
[DllImport("kernel32.dll", SetLastError = true)] public static extern IntPtr OpenProcess(int access, bool inherit, int processId);
[DllImport("kernel32.dll")] public static extern bool CloseHandle(IntPtr handle);
[DllImport("psapi.dll", SetLastError = true)] public static extern bool EmptyWorkingSet(IntPtr handle);
'@
  $processes = @(Get-Process -ErrorAction Stop)
} catch { 'ERROR: ' + $_.Exception.Message; exit 1 }
$trimmed = 0
foreach ($p in $processes) {
  if ($p.Id -le 4 -or $p.ProcessName -eq 'System' -or $p.ProcessName -eq 'Idle') { continue }
  $why = $null
  $h = [IntPtr]::Zero
  try {
    $h = [Vantrel.WsTrim]::OpenProcess(0x0510, $false, $p.Id)
    if ($h -eq [IntPtr]::Zero) {
      $why = [ComponentModel.Win32Exception]::new([Runtime.InteropServices.Marshal]::GetLastWin32Error()).Message
    } elseif (-not [Vantrel.WsTrim]::EmptyWorkingSet($h)) {
      $why = [ComponentModel.Win32Exception]::new([Runtime.InteropServices.Marshal]::GetLastWin32Error()).Message
    }
  } catch { $why = Get-VantrelFailure $_ }
  if ($h -ne [IntPtr]::Zero) { [void][Vantrel.WsTrim]::CloseHandle($h) }
  if ($null -eq $why) { $trimmed++ } else { 'UNTRIMMED|||' + (Clean $p.ProcessName) + '|||' + (Clean $why) }
}
Start-Sleep -Milliseconds 900
try { $after = Get-FreeBytes } catch { 'ERROR: ' + $_.Exception.Message; exit 1 }
$freed = [int64]($after - $before)
if ($freed -lt 0) { $freed = 0 }
'FREED|||' + $freed + '|||' + $trimmed)PS");

std::optional<MemoryPurge> _parseMemoryPurge(const QString& output) {
    const QList<QStringView> lines = scriptrecords::lines(output);
    if (lines.isEmpty()) return std::nullopt;
    // The figure is the run's last word: a run cut short before it measured nothing.
    const QStringList last = scriptrecords::recordFields(lines.last());
    if (last.size() != 3 || last[0] != QLatin1String("FREED")) return std::nullopt;
    MemoryPurge purge;
    const std::optional<qint64> freed = _parseDecimalCount(last[1]);
    const std::optional<qint64> trimmed = _parseDecimalCount(last[2]);
    if (!freed || !trimmed) return std::nullopt;
    purge.freedBytes = *freed;
    purge.trimmed = int(std::min<qint64>(*trimmed, std::numeric_limits<int>::max()));
    for (const QStringView line : lines) {
        const QStringList f = scriptrecords::recordFields(line);
        if (f.size() != 3 || f[0] != QLatin1String("UNTRIMMED") || f[1].isEmpty()) continue;
        purge.untrimmed << f[1];
        if (purge.why.isEmpty()) purge.why = f[2];
    }
    return purge;
}

QString _memoryPurgeText(const MemoryPurge& purge) {
    QString text = purge.freedBytes < 1
                       ? QStringLiteral("Aucun gain détecté")
                       : QStringLiteral("Mémoire libérée : ") + formatBytes(purge.freedBytes);
    if (purge.complete())
        return purge.freedBytes < 1 ? text + QStringLiteral(" (mémoire déjà optimisée)") : text;
    // The names of the first few, then how many more: the list can run to dozens of Windows' own.
    constexpr qsizetype kNamed = 3;
    QStringList named = purge.untrimmed.mid(0, kNamed);
    if (purge.untrimmed.size() > kNamed)
        named << QStringLiteral("%1 autre(s)").arg(purge.untrimmed.size() - kNamed);
    text += QStringLiteral(" — %1 processus non vidé(s) (%2)")
                .arg(purge.untrimmed.size())
                .arg(named.join(QStringLiteral(", ")));
    if (!purge.why.trimmed().isEmpty()) text += QStringLiteral(" : ") + purge.why.trimmed();
    return text;
}

QCoro::Task<MemoryPurge> freeStandbyMemory() {
    const QString output = co_await _runPsChecked(kFreeStandbyMemoryScript);
    const std::optional<MemoryPurge> purge = _parseMemoryPurge(output);
    if (!purge) throw std::runtime_error("la purge de la mémoire n'a donné aucun chiffre");
    co_return *purge;
}

}  // namespace vantrel::BoostService
