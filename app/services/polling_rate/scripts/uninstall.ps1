# A device that still names the filter would be left with a filter whose service is gone, and stop
# working: the uninstall refuses while any present USB device carries it.
$stillFiltered = @()
foreach ($entity in @(Get-CimInstance -ClassName Win32_PnPEntity | Where-Object { ([string]$_.DeviceID).StartsWith('USB\') })) {
    $id = ([string]$entity.DeviceID).ToUpperInvariant()
    # A device whose filters could not be read may carry it: the uninstall stops there.
    $filters = @(Get-LowerFilterList (Read-DeviceKey ('HKLM:\SYSTEM\CurrentControlSet\Enum\' + $id)))
    if ($filters | Where-Object { ([string]$_).ToLowerInvariant() -eq 'hidusbf' }) {
        if ($entity.Name) { $stillFiltered += [string]$entity.Name } else { $stillFiltered += $id }
    }
}
if ($stillFiltered.Count -gt 0) {
    Stop-PollingStep ('Désinstallation refusée : le filtre est encore posé sur ' + ($stillFiltered -join ', ') + '. Restaurez d''abord ces périphériques.')
}
Stop-Service -Name hidusbf -Force -ErrorAction SilentlyContinue
$deleted = Invoke-ServiceTool delete hidusbf
$serviceKey = 'HKLM:\SYSTEM\CurrentControlSet\Services\hidusbf'
# 1060: there is no such service, nothing is left to delete. 1072: Windows already marked it for deletion.
if ($deleted.Code -eq 1072) {
    $script:VantrelPollingNeedsRestart = $true
} elseif ($deleted.Code -ne 0 -and $deleted.Code -ne 1060) {
    Stop-PollingStep ('Impossible de supprimer le service du pilote : ' + (Get-ServiceErrorText $deleted.Code) + '.')
} elseif ($deleted.Code -eq 0) {
    # A driver still loaded keeps its service, marked for deletion, until the next start of Windows: the
    # service is gone only once the service manager no longer knows it.
    $after = Invoke-ServiceTool query hidusbf
    if ($after.Code -ne 1060) { $script:VantrelPollingNeedsRestart = $true }
}
# A service marked for deletion keeps its key until the service manager drops both at the next start.
if (-not $script:VantrelPollingNeedsRestart -and (Test-Path -LiteralPath $serviceKey)) {
    Remove-Item -LiteralPath $serviceKey -Recurse -Force -ErrorAction SilentlyContinue
    if (Test-Path -LiteralPath $serviceKey) {
        Stop-PollingStep "La clé du service du pilote n'a pas pu être supprimée du registre."
    }
}
$systemRoot = $env:SystemRoot
if (-not $systemRoot) { $systemRoot = 'C:\Windows' }
$installed = Join-Path $systemRoot 'System32\drivers\hidusbf.sys'
# Whatever stops the removal, what counts is whether the file is still there afterwards; why it stayed
# is told when it cannot go at the next start either.
$removalRefused = ''
try { Remove-Item -LiteralPath $installed -Force -ErrorAction Stop } catch {
    if ([string]$_.CategoryInfo.Category -ne 'ObjectNotFound') { $removalRefused = [string]$_.Exception.Message }
}
if (Test-Path -LiteralPath $installed) {
    # Still loaded: Windows deletes it at its next start (4: delay until reboot).
    $code = Invoke-DelayedMove $installed ([NullString]::Value) 4
    if ($code -ne 0) {
        $refusal = ''
        if ($removalRefused) { $refusal = ' ; ' + $removalRefused }
        Stop-PollingStep ("Le fichier du pilote n'a pas pu être supprimé, ni sa suppression planifiée au redémarrage (erreur Windows " + $code + ')' + $refusal + '.')
    }
    $script:VantrelPollingNeedsRestart = $true
}
if ($script:VantrelPollingNeedsRestart) {
    $script:VantrelPollingMessage = 'La désinstallation se terminera au prochain redémarrage du PC : redémarrez pour la terminer.'
} else {
    $script:VantrelPollingMessage = 'Pilote polling rate désinstallé.'
}
