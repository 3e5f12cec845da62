$script:VantrelPollingMessage = ''
Set-Progress 10 'Préparation...'
$filtered = @()
try {
    foreach ($entity in @(Get-CimInstance -ClassName Win32_PnPEntity | Where-Object { ([string]$_.DeviceID).StartsWith('USB\') })) {
        $id = ([string]$entity.DeviceID).ToUpperInvariant()
        # A device whose filters could not be read may run the old build on: the install stops there.
        $filters = @(Get-LowerFilterList (Read-DeviceKey ('HKLM:\SYSTEM\CurrentControlSet\Enum\' + $id)))
        if ($filters | Where-Object { ([string]$_).ToLowerInvariant() -eq 'hidusbf' }) {
            $filtered += $id
            Remove-DevNode $id | Out-Null
        }
    }
    Set-Progress 25 'Préparation du système...'
    Start-Sleep -Milliseconds 2500
    Update-VantrelDriver -PatchXhci 0 -ShowProgress $true
} finally {
    # The detached devices come back whatever happened above; one that does not is to be plugged in
    # again, which a failure says as well as a success.
    foreach ($id in $filtered) { Restore-DevNode $id }
    Confirm-DevNodesBack
}
Set-Progress 95 'Finalisation...'
if ($script:VantrelPollingNeedsRestart) {
    $script:VantrelPollingMessage = "Le pilote sera mis en place au prochain redémarrage du PC : redémarrez pour terminer l'installation."
} elseif ($script:VantrelPollingNeedsReplug) {
    $script:VantrelPollingMessage = "Pilote polling rate installé, mais un périphérique n'a pas redémarré : débranchez-le puis rebranchez-le pour qu'il prenne le nouveau pilote."
} else {
    $script:VantrelPollingMessage = 'Pilote polling rate installé.'
}
