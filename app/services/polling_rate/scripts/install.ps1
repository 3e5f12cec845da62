$script:VantrelPollingMessage = ''
Set-Progress 10 'Préparation...'
$filtered = @()
try {
    foreach ($entity in @(Get-CimInstance -ClassName Win32_PnPEntity | Where-Object { ([string]$_.DeviceID).StartsWith('USB\') })) {
        $id = ([string]$entity.DeviceID).ToUpperInvariant()
        $filters = (Get-ItemProperty -LiteralPath ('HKLM:\SYSTEM\CurrentControlSet\Enum\' + $id) -Name LowerFilters -ErrorAction SilentlyContinue).LowerFilters
        if (@($filters) | Where-Object { ([string]$_).ToLowerInvariant() -eq 'hidusbf' }) {
            $filtered += $id
            Remove-DevNode $id | Out-Null
        }
    }
    Set-Progress 25 'Préparation du système...'
    Start-Sleep -Milliseconds 2500
    Update-VantrelDriver -PatchXhci 0 -ShowProgress $true
} finally {
    # The detached devices come back whatever happened above.
    foreach ($id in $filtered) { Reenumerate-Parent $id }
}
Set-Progress 95 'Finalisation...'
if ($script:VantrelPollingNeedsRestart) {
    $script:VantrelPollingMessage = "Le pilote sera mis en place au prochain redémarrage du PC : redémarrez pour terminer l'installation."
} else {
    $script:VantrelPollingMessage = 'Pilote polling rate installé.'
}
