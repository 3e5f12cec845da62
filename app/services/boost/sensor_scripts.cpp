// The native sensor scripts. Each collects "TAG|name|value|category" lines and prints them at the end;
// a step that fails ends alone, and the lines gathered before it are still printed. PowerShell expands
// numbers in strings with the invariant culture, so values always carry a decimal point. Tool outputs
// are matched in the wording they have on a French Windows (rocm-smi's in English); where a machine words
// them otherwise, that step finds nothing and the others still run.
//
// A source that Windows refused, or that failed, adds an "UNREAD|source|why" line with Windows' own
// words after the readings: what it did not read must never pass for a sensor that is not there. A
// source this Windows does not have (no such class, namespace or program) adds nothing.

#include "app/services/boost/power_readings.h"
#include "app/services/boost/sensor_reader.h"
#include "app/services/boost/temperatures.h"

namespace vantrel::BoostService {

namespace {

// The lists and the helpers both scripts start with.
const QString kSensorScriptStart =
    QStringLiteral(R"PS($lines = New-Object System.Collections.Generic.List[string]
$unread = New-Object System.Collections.Generic.List[string]
function Add-SensorUnread([string]$Source, [string]$Why) {
  $unread.Add('UNREAD|' + $Source + '|' + ($Why -replace '[\r\n|]+', ' ').Trim())
}
# The CIM cmdlets' words for a class or namespace this Windows does not have (MetadataError), an object
# that is not there (ObjectNotFound) and a provider that does not serve the class on this machine
# (NotImplemented: WMI's "Not supported"): no such sensor, which is no refusal. A cmdlet this Windows
# lacks is ObjectNotFound too.
function Add-SensorFailure([string]$Source, $Failure) {
  if (@('ObjectNotFound', 'MetadataError', 'NotImplemented') -contains [string]$Failure.CategoryInfo.Category) { return }
  Add-SensorUnread $Source $Failure.Exception.Message
}
# A Windows program's standard output when it exits with 0; otherwise none, and the source is unread with
# the code and what the program wrote, unless its code is one of $Absent (no such sensor).
function Invoke-SensorTool([string]$Source, [string]$Path, [string[]]$Arguments, [int[]]$Absent = @()) {
  $ErrorActionPreference = 'Continue'
  $global:LASTEXITCODE = 0
  try { $said = @(& $Path @Arguments 2>&1) }
  catch { Add-SensorUnread $Source $_.Exception.Message; return $null }
  $code = $global:LASTEXITCODE
  if ($code -eq 0) { return , @($said | Where-Object { $_ -isnot [System.Management.Automation.ErrorRecord] } | ForEach-Object { [string]$_ }) }
  if ($Absent -contains $code) { return , @() }
  $why = 'code ' + $code
  $words = @($said | ForEach-Object { ([string]$_).Trim() } | Where-Object { $_ })
  if ($words.Count -gt 0) { $why += ' : ' + ($words -join ' ') }
  Add-SensorUnread $Source $why
  return $null
}
)PS");

const QString kSensorScriptEnd = QStringLiteral(R"PS(
$lines | ForEach-Object { $_ }
$unread | ForEach-Object { $_ }
)PS");

// The temperature steps alone: the one-shot script and the long-lived reader run the same text.
const QString kNativeTemperatureSteps = QStringLiteral(R"PS(
# 1. ACPI thermal zones
try {
  Get-CimInstance -Namespace 'root\WMI' -ClassName MSAcpi_ThermalZoneTemperature -ErrorAction Stop | ForEach-Object {
    $t = [math]::Round(($_.CurrentTemperature - 2732) / 10, 1)
    if ($t -gt 0 -and $t -lt 120) {
      $zone = [string]$_.InstanceName
      if ([string]::IsNullOrWhiteSpace($zone)) { $zone = 'Zone thermique' } else { $zone = ($zone -split '\\')[-1] -replace '_0$', '' }
      if ($zone -match 'TZS|TZSK|MOBO|SYS|Skin') { $cat = 'Carte mère' } else { $cat = 'Processeur' }
      $lines.Add("ACPI|$zone|$t|$cat")
    }
  }
} catch { Add-SensorFailure 'ACPI' $_ }

# 2. The disks, and their names by device id
$disks = @()
$diskNames = @{}
try {
  $disks = @(Get-PhysicalDisk -ErrorAction Stop)
  foreach ($disk in $disks) {
    $key = [string]$disk.DeviceId
    $name = $disk.FriendlyName
    if ([string]::IsNullOrWhiteSpace($name)) { $name = $disk.Model }
    if ([string]::IsNullOrWhiteSpace($name)) { $name = "Disque $key" }
    $diskNames[$key] = $name
  }
} catch { Add-SensorFailure 'DISKS' $_ }

# 3. Reliability counters through the storage namespace
try {
  Get-CimInstance -Namespace 'root\Microsoft\Windows\Storage' -ClassName MSFT_PhysicalDisk -ErrorAction Stop | ForEach-Object {
    $disk = $_
    try {
      $counter = Invoke-CimMethod -InputObject $disk -MethodName GetStorageReliabilityCounter -ErrorAction Stop
      $t = $counter.StorageReliabilityCounter.Temperature
      if ($null -ne $t -and $t -gt 0 -and $t -lt 100) {
        $nice = $disk.FriendlyName
        if ([string]::IsNullOrWhiteSpace($nice)) { $nice = $disk.Model }
        if ([string]::IsNullOrWhiteSpace($nice)) { $nice = "Disque $($disk.DeviceId)" }
        $lines.Add("SMART|$nice|$t|Stockage")
      }
    } catch { Add-SensorFailure 'SMART' $_ }
  }
} catch { Add-SensorFailure 'SMART' $_ }

# 4. Reliability counters of the disks of step 2 (a refused list is unread there already)
if ($disks.Count -gt 0) {
  try {
    $disks | Get-StorageReliabilityCounter -ErrorAction Stop | ForEach-Object {
      $t = $_.Temperature
      if ($null -ne $t -and $t -gt 0 -and $t -lt 100) {
        $key = [string]$_.DeviceId
        $name = $diskNames[$key]
        if ([string]::IsNullOrWhiteSpace($name)) { $name = "Disque $key" }
        $lines.Add("STORAGE|$name|$t|Stockage")
      }
    }
  } catch { Add-SensorFailure 'STORAGE' $_ }
}

# 5. ATA SMART attributes 0xC2 and 0xBE (temperature), one line per disk at most
try {
  $instanceIndex = 0
  Get-CimInstance -Namespace 'root\wmi' -ClassName MSStorageDriver_ATAPISmartData -ErrorAction Stop | ForEach-Object {
    $bytes = $_.VendorSpecific
    if ($bytes) {
      $instName = "Disque physique $instanceIndex"
      if ($_.InstanceName) { $instName = ([string]$_.InstanceName -split '\\\\')[-1] }
      for ($i = 2; $i -lt $bytes.Length - 12; $i += 12) {
        if ($bytes[$i] -eq 0xC2 -or $bytes[$i] -eq 0xBE) {
          $raw = $bytes[$i + 5]
          if ($raw -gt 15 -and $raw -lt 90) {
            $lines.Add("ATA|$instName|$raw|Stockage")
            break
          }
        }
      }
      $instanceIndex++
    }
  }
} catch { Add-SensorFailure 'ATA' $_ }

# 6. Thermal zones of the performance counters, in kelvin. The counter's class has the same name in
#    every display language; its path is translated with Windows, so it is asked for in English and in
#    French only when the class gave nothing. Get-Counter words a path this Windows does not know as it
#    words any other failure, so the class alone says whether the zones were refused.
$zones = @()
$zonesRead = $false
$zonesFailure = $null
try {
  $zones = @(Get-CimInstance -ClassName Win32_PerfFormattedData_Counters_ThermalZoneInformation -ErrorAction Stop | ForEach-Object { [pscustomobject]@{ Name = [string]$_.Name; Kelvin = $_.Temperature } })
  $zonesRead = $true
} catch { $zonesFailure = $_ }
foreach ($path in @('\Thermal Zone Information(*)\Temperature', '\Thermal Zone Information(*)\Température')) {
  if ($zones.Count -eq 0) {
    try {
      $zones = @((Get-Counter -Counter $path -ErrorAction Stop).CounterSamples | ForEach-Object { [pscustomobject]@{ Name = [string]$_.InstanceName; Kelvin = $_.CookedValue } })
      $zonesRead = $true
    } catch { continue }
  }
}
if (-not $zonesRead -and $null -ne $zonesFailure) { Add-SensorFailure 'PERF' $zonesFailure }
try {
  $zones | ForEach-Object {
    $raw = [double]$_.Kelvin
    if ($raw -gt 200) { $c = $raw - 273.15 } else { $c = $raw }
    $c = [math]::Round($c, 1)
    if ($c -gt 0 -and $c -lt 130) {
      $name = $_.Name
      if ([string]::IsNullOrWhiteSpace($name) -or $name -eq '_total') { $name = 'Zone thermique' } else { $name = ($name -split '\\')[-1] }
      if ($name -match 'TZS|MOBO|SYS|Skin|Battery') { $cat = 'Carte mère' } else { $cat = 'Processeur' }
      $lines.Add("PERF|$name|$c|$cat")
    }
  }
} catch { Add-SensorUnread 'PERF' $_.Exception.Message }

# 7. NVIDIA cards; a card that reports no temperature ("[N/A]") has none to show
try {
  $smi = Get-Command 'nvidia-smi.exe' -ErrorAction SilentlyContinue
  if (-not $smi) { $smi = Get-Command 'nvidia-smi' -ErrorAction SilentlyContinue }
  if ($smi) {
    $read = Invoke-SensorTool 'NVIDIA' $smi.Source @('--query-gpu=name,temperature.gpu', '--format=csv,noheader,nounits')
    foreach ($row in $read) {
      $line = ([string]$row).Trim()
      if ($line -and $line.Contains(',')) {
        $parts = $line -split ',', 2
        $name = $parts[0].Trim()
        $temp = 0.0
        if ([double]::TryParse($parts[1].Trim(), [System.Globalization.NumberStyles]::Float, [System.Globalization.CultureInfo]::InvariantCulture, [ref]$temp) -and $temp -gt 0 -and $temp -lt 130) {
          $lines.Add("NVIDIA|$name|$([math]::Round($temp, 1))|GPU")
        }
      }
    }
  }
} catch { Add-SensorUnread 'NVIDIA' $_.Exception.Message }

# 8. AMD cards
try {
  $rocm = Get-Command 'rocm-smi.exe' -ErrorAction SilentlyContinue
  if (-not $rocm) { $rocm = Get-Command 'rocm-smi' -ErrorAction SilentlyContinue }
  if ($rocm) {
    $read = Invoke-SensorTool 'AMD' $rocm.Source @('--showtemp')
    foreach ($row in $read) {
      $line = ([string]$row).Trim()
      $t = 0.0
      if ($line -match 'Temp.{1,2}rature.*?:\s*([\d\.]+)' -and [double]::TryParse($Matches[1], [System.Globalization.NumberStyles]::Float, [System.Globalization.CultureInfo]::InvariantCulture, [ref]$t)) {
        if ($t -gt 0 -and $t -lt 130) { $lines.Add("AMD|GPU AMD|$([math]::Round($t, 1))|GPU") }
      }
    }
  }
} catch { Add-SensorUnread 'AMD' $_.Exception.Message }

# 9. wmic, only when nothing else answered. It exits with WMI's return code; these four say the object,
#    the class or the namespace is not there, or the class is not served on this machine.
if ($lines.Count -eq 0) {
  try {
    $wmic = Get-Command 'wmic' -ErrorAction SilentlyContinue
    if ($wmic) {
      $read = Invoke-SensorTool 'WMIC' $wmic.Source @('/namespace:\\root\wmi', 'PATH', 'MSAcpi_ThermalZoneTemperature', 'get', 'CurrentTemperature') @(-2147217406, -2147217396, -2147217394, -2147217392)
      foreach ($row in $read) {
        $line = ([string]$row).Trim()
        if ($line -match '^\d+$') {
          $c = [math]::Round(([double]$line - 2732) / 10, 1)
          if ($c -gt 0 -and $c -lt 120) { $lines.Add("WMIC|CPU|$c|Processeur") }
        }
      }
    }
  } catch { Add-SensorUnread 'WMIC' $_.Exception.Message }
}

# 10. Temperature probes, only when still nothing answered
if ($lines.Count -eq 0) {
  try {
    Get-CimInstance -ClassName Win32_TemperatureProbe -ErrorAction Stop | ForEach-Object {
      $t = $_.CurrentReading
      if ($null -ne $t -and $t -gt 0 -and $t -lt 120) { $lines.Add("PROBE|$($_.Description)|$t|Processeur") }
    }
  } catch { Add-SensorFailure 'PROBE' $_ }
}
)PS");

}  // namespace

const QString kNativeTemperatureScript = kSensorScriptStart + kNativeTemperatureSteps + kSensorScriptEnd;

namespace {

// A card that reports no draw gets an estimate from its enforced (else its configured) power limit and
// its load; such a line says so in a fifth field, "EST", so that it is never shown as a measurement. A
// number that does not parse ends the script's reading: what came before is kept, and the card's reading
// is unread.
const QString kNativePowerSteps = QStringLiteral(R"PS(
try {
  function Parse-Number([string]$text) {
    if ([string]::IsNullOrWhiteSpace($text)) { return $null }
    $clean = $text.Trim() -replace '[^0-9\.,\-]', ''
    if ([string]::IsNullOrWhiteSpace($clean)) { return $null }
    return [double]::Parse($clean.Replace(',', '.'), [System.Globalization.CultureInfo]::InvariantCulture)
  }

  $smiPath = $null
  $smi = Get-Command 'nvidia-smi.exe' -ErrorAction SilentlyContinue
  if (-not $smi) { $smi = Get-Command 'nvidia-smi' -ErrorAction SilentlyContinue }
  if ($smi) {
    $smiPath = $smi.Source
  } else {
    foreach ($root in @($env:ProgramFiles, $env:ProgramW6432)) {
      if (-not $smiPath -and $root) {
        $candidate = Join-Path $root 'NVIDIA Corporation\NVSMI\nvidia-smi.exe'
        if (Test-Path -LiteralPath $candidate) { $smiPath = $candidate }
      }
    }
  }

  if ($smiPath) {
    $read = Invoke-SensorTool 'NVIDIA' $smiPath @('--query-gpu=name,power.draw,power.limit,enforced.power.limit,utilization.gpu', '--format=csv,noheader,nounits')
    foreach ($row in $read) {
      $line = ([string]$row).Trim()
      if ($line) {
        $parts = $line -split ','
        if ($parts.Count -ge 2) {
          $name = $parts[0].Trim()
          $watts = Parse-Number $parts[1]
          $estimated = $false
          if (($null -eq $watts -or $watts -le 0) -and $parts.Count -ge 5) {
            $limit = Parse-Number $parts[3]
            if ($null -eq $limit -or $limit -le 0) { $limit = Parse-Number $parts[2] }
            $util = Parse-Number $parts[4]
            if ($limit -gt 0 -and $null -ne $util) {
              $load = [math]::Min([math]::Max([double]$util, 0.0), 100.0) / 100
              # Doubles on both sides: with an integer first, PowerShell picks the integer Max and rounds.
              $watts = [math]::Max(5.0, $limit * (0.08 + 0.92 * [math]::Pow($load, 1.1)))
              $estimated = $true
            }
          }
          if ($watts -gt 0 -and $watts -lt 700) {
            $value = [string]::Format([System.Globalization.CultureInfo]::InvariantCulture, '{0:F1}', $watts)
            if ($estimated) { $lines.Add("NVIDIA|$name|$value|GPU|EST") } else { $lines.Add("NVIDIA|$name|$value|GPU") }
          }
        }
      }
    }
  }
} catch { Add-SensorUnread 'NVIDIA' $_.Exception.Message }
)PS");

}  // namespace

const QString kNativePowerScript = kSensorScriptStart + kNativePowerSteps + kSensorScriptEnd;

// Starting PowerShell costs a few hundred milliseconds of processor time on Windows, more than all the
// steps it then runs: a tab that starts one each second heats what it measures. So one PowerShell stays
// and reads once per request line on its standard input ("<number>"), answering with one record:
//   BEGIN|<number>, TEMPERATURES, the temperature steps' lines, POWER, the power steps' lines, END|<number>
// written whole and flushed, so the application never reads half a reading. Each request runs the steps
// in a scope of its own, so nothing of one reading leaks into the next. The loop ends when its input
// closes: when the application ends it, and when the application is gone, however it went.
const QString kNativeSensorReaderScript = kSensorScriptStart + QStringLiteral(R"PS(
# Below normal: the reader must not take time from the game it measures. A refusal changes nothing else;
# it is said outside any record, where the application reads it as no reading.
try { [System.Diagnostics.Process]::GetCurrentProcess().PriorityClass = 'BelowNormal' }
catch { [Console]::Out.WriteLine('NOTE|priorité inchangée : ' + $_.Exception.Message) }
$temperatureSteps = {
)PS") + kNativeTemperatureSteps + QStringLiteral(R"PS(
}
$powerSteps = {
)PS") + kNativePowerSteps + QStringLiteral(R"PS(
}
$parts = @(@('TEMPERATURES', $temperatureSteps), @('POWER', $powerSteps))
# Standard error does not reach the application from a streamed run: the reader's own failure is said on
# standard output, in Windows' words, before it ends.
try {
while ($true) {
  $asked = [Console]::In.ReadLine()
  if ($null -eq $asked) { break }
  $asked = $asked.Trim()
  if ($asked -notmatch '^[0-9]{1,18}$') { continue }
  $said = New-Object System.Text.StringBuilder
  [void]$said.Append("BEGIN|$asked`n")
  foreach ($part in $parts) {
    $lines.Clear()
    $unread.Clear()
    # A step that fails where its own catch cannot see it ends this part of this reading only, said so.
    try { $null = & $part[1] } catch { Add-SensorUnread 'READER' $_.Exception.Message }
    [void]$said.Append($part[0] + "`n")
    foreach ($line in $lines) { [void]$said.Append($line + "`n") }
    foreach ($line in $unread) { [void]$said.Append($line + "`n") }
  }
  [void]$said.Append("END|$asked`n")
  [Console]::Out.Write($said.ToString())
  [Console]::Out.Flush()
}
} catch {
  [Console]::Out.WriteLine('READER-FAILED|' + ($_.Exception.Message -replace '[\r\n]+', ' ').Trim())
  [Console]::Out.Flush()
  exit 1
}
)PS");

}  // namespace vantrel::BoostService
