#include "app/services/boost/memory_purge.h"

#include "app/services/boost/runner.h"

namespace vantrel::BoostService {

// EmptyWorkingSet needs PROCESS_SET_QUOTA (0x0100) besides the query right; without it every call
// fails and nothing is freed. 0x0510 = set quota | query information | read memory.
const QString kFreeStandbyMemoryScript =
    QStringLiteral(R"PS($before = [int64](Get-CimInstance Win32_OperatingSystem).FreePhysicalMemory * 1024
Add-Type -Namespace Vantrel -Name WsTrim -MemberDefinition @'
[DllImport("kernel32.dll")] public static extern IntPtr OpenProcess(int access, bool inherit, int processId);
[DllImport("kernel32.dll")] public static extern bool CloseHandle(IntPtr handle);
[DllImport("psapi.dll")] public static extern bool EmptyWorkingSet(IntPtr handle);
'@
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
$after = [int64](Get-CimInstance Win32_OperatingSystem).FreePhysicalMemory * 1024
$freed = [int64]($after - $before)
if ($freed -lt 0) { $freed = 0 }
$freed)PS");

qint64 _parseFreedBytes(const QString& output) {
    bool ok = false;
    const qint64 bytes = output.trimmed().toLongLong(&ok);
    return ok && bytes > 0 ? bytes : 0;
}

QCoro::Task<qint64> freeStandbyMemory() {
    co_return _parseFreedBytes(co_await _runPs(kFreeStandbyMemoryScript));
}

}  // namespace vantrel::BoostService
