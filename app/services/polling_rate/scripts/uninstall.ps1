# A device that still names the filter would be left with a filter whose service is gone, and stop
# working: the uninstall refuses while any present USB device carries it.
$stillFiltered = @()
foreach ($entity in @(Get-CimInstance -ClassName Win32_PnPEntity | Where-Object { ([string]$_.DeviceID).StartsWith('USB\') })) {
    $id = ([string]$entity.DeviceID).ToUpperInvariant()
    $filters = (Get-ItemProperty -LiteralPath ('HKLM:\SYSTEM\CurrentControlSet\Enum\' + $id) -Name LowerFilters -ErrorAction SilentlyContinue).LowerFilters
    if (@($filters) | Where-Object { ([string]$_).ToLowerInvariant() -eq 'hidusbf' }) {
        if ($entity.Name) { $stillFiltered += [string]$entity.Name } else { $stillFiltered += $id }
    }
}
if ($stillFiltered.Count -gt 0) {
    throw ('Désinstallation refusée : le filtre est encore posé sur ' + ($stillFiltered -join ', ') + '. Restaurez d''abord ces périphériques.')
}
Stop-Service -Name hidusbf -Force -ErrorAction SilentlyContinue
& sc.exe delete hidusbf | Out-Null
$serviceKey = 'HKLM:\SYSTEM\CurrentControlSet\Services\hidusbf'
if (Test-Path -LiteralPath $serviceKey) { Remove-Item -LiteralPath $serviceKey -Recurse -Force -ErrorAction SilentlyContinue }
$systemRoot = $env:SystemRoot
if (-not $systemRoot) { $systemRoot = 'C:\Windows' }
$installed = Join-Path $systemRoot 'System32\drivers\hidusbf.sys'
if (Test-Path -LiteralPath $installed) { Remove-Item -LiteralPath $installed -Force -ErrorAction SilentlyContinue }
