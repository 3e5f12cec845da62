#include "app/services/boost/memory_purge.h"

#include "app/services/boost/cleaners.h"
#include "app/services/boost/runner.h"

#include <optional>
#include <stdexcept>

namespace vantrel::BoostService {

// EmptyWorkingSet needs PROCESS_SET_QUOTA (0x0100) besides the query right; without it every call
// fails and nothing is freed. 0x0510 = set quota | query information | read memory.
// Without both readings of the free memory, or without the compiled helper (an Add-Type that policy
// refuses), the difference would be whatever the machine did meanwhile: the run fails instead.
const QString kFreeStandbyMemoryScript = QStringLiteral(R"PS(function Get-FreeBytes {
  $free = (Get-CimInstance Win32_OperatingSystem -ErrorAction Stop).FreePhysicalMemory
  if ($null -eq $free) { throw 'Win32_OperatingSystem gave no FreePhysicalMemory' }
  return [int64]$free * 1024
}
try {
  $before = Get-FreeBytes
  Add-Type -ErrorAction Stop -Namespace Vantrel -Name WsTrim -MemberDefinition @'
[DllImport("kernel32.dll")] public static extern IntPtr OpenProcess(int access, bool inherit, int processId);
[DllImport("kernel32.dll")] public static extern bool CloseHandle(IntPtr handle);
[DllImport("psapi.dll")] public static extern bool EmptyWorkingSet(IntPtr handle);
'@
} catch { 'ERROR: ' + $_.Exception.Message; exit 1 }
foreach ($p in @(Get-Process)) {
  if ($p.Id -le 4 -or $p.ProcessName -eq 'System' -or $p.ProcessName -eq 'Idle') { continue }
  try {
    $h = [Vantrel.WsTrim]::OpenProcess(0x0510, $false, $p.Id)
    if ($h -ne [IntPtr]::Zero) {
      [void][Vantrel.WsTrim]::EmptyWorkingSet($h)
      [void][Vantrel.WsTrim]::CloseHandle($h)
    }
  } catch { }
}
Start-Sleep -Milliseconds 900
try { $after = Get-FreeBytes } catch { 'ERROR: ' + $_.Exception.Message; exit 1 }
$freed = [int64]($after - $before)
if ($freed -lt 0) { $freed = 0 }
$freed)PS");

QCoro::Task<qint64> freeStandbyMemory() {
    const QString output = co_await _runPsChecked(kFreeStandbyMemoryScript);
    const std::optional<qint64> freed = _parseDecimalCount(output);
    if (!freed) throw std::runtime_error("the memory purge gave no figure");
    co_return *freed;
}

}  // namespace vantrel::BoostService
