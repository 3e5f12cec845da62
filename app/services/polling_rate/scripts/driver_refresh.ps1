# The chosen build is copied into $vr, which only administrators can write, and checked there against
# the digest shipped with the application; only that checked copy goes on.
function Update-VantrelDriver([int]$PatchXhci, [bool]$ShowProgress) {
    $variant = '{{VARIANT_SYS}}'
    if (-not (Test-Path -LiteralPath $variant -PathType Leaf)) { Stop-PollingStep ('Pilote introuvable : ' + $variant) }
    $checked = Join-Path $vr 'hidusbf.sys'
    Copy-Item -LiteralPath $variant -Destination $checked -Force
    $checkedHash = (Get-FileHash -LiteralPath $checked -Algorithm SHA256).Hash
    if ([string]::IsNullOrEmpty($checkedHash) -or $checkedHash -ne '{{VARIANT_SHA256}}') {
        Stop-PollingStep ('Pilote invalide : ' + $variant)
    }
    Copy-Item -LiteralPath $checked -Destination '{{PARENT_SYS}}' -Force

    $serviceKey = 'HKLM:\SYSTEM\CurrentControlSet\Services\hidusbf'
    $query = Invoke-ServiceTool query hidusbf
    if ($query.Code -eq 1060) {
        $created = Invoke-ServiceTool create hidusbf type= kernel start= demand error= normal binPath= 'System32\drivers\hidusbf.sys' DisplayName= 'USB Mouse Rate Adjuster Lower Filter'
        if ($created.Code -ne 0) {
            # A key left behind by an earlier removal can stand in the way: once more without it.
            Remove-Item -LiteralPath $serviceKey -Recurse -Force -ErrorAction SilentlyContinue
            $created = Invoke-ServiceTool create hidusbf type= kernel start= demand error= normal binPath= 'System32\drivers\hidusbf.sys' DisplayName= 'USB Mouse Rate Adjuster Lower Filter'
        }
        # The values written below would only name a service Windows does not know of.
        if ($created.Code -ne 0) {
            Stop-PollingStep ('Impossible de créer le service du pilote : ' + (Get-ServiceErrorText $created.Code) + '.')
        }
    } elseif ($query.Code -ne 0) {
        Stop-PollingStep ("Impossible de lire l'état du service du pilote : " + (Get-ServiceErrorText $query.Code) + '.')
    }
    if (-not (Test-Path -LiteralPath $serviceKey)) { New-Item -Path $serviceKey -Force | Out-Null }
    Set-RegistryValue -Path $serviceKey -Name 'Type' -Value 1 -Kind DWord
    Set-RegistryValue -Path $serviceKey -Name 'Start' -Value 3 -Kind DWord
    Set-RegistryValue -Path $serviceKey -Name 'ErrorControl' -Value 1 -Kind DWord
    Set-RegistryValue -Path $serviceKey -Name 'DisplayName' -Value 'USB Mouse Rate Adjuster Lower Filter' -Kind String
    Set-RegistryValue -Path $serviceKey -Name 'ImagePath' -Value '\SystemRoot\System32\drivers\hidusbf.sys' -Kind ExpandString

    if ($ShowProgress) { Set-Progress 40 "Arrêt de l'ancien pilote..." }
    Stop-Service -Name hidusbf -Force -ErrorAction SilentlyContinue
    # A service that is not running, or that its devices hold, answers the stop with an error code: what
    # counts is the state after. Except a refusal (5): the driver may run on, and what follows would
    # replace a file it still holds.
    $stopped = Invoke-ServiceTool stop hidusbf
    if ($stopped.Code -eq 5) {
        Stop-PollingStep ("Impossible d'arrêter l'ancien pilote : " + (Get-ServiceErrorText 5) + '.')
    }
    $stopDeadline = (Get-Date).AddSeconds(10)
    while ((Get-Date) -lt $stopDeadline) {
        $state = Invoke-ServiceTool query hidusbf
        if ($state.Code -ne 0 -or -not $state.Text.Contains('RUNNING')) { break }
        Start-Sleep -Milliseconds 300
    }

    if ($ShowProgress) { Set-Progress 55 'Copie du pilote...' }
    $dest = '{{DEST_SYS}}'
    $destHash = $null
    if (Test-Path -LiteralPath $dest -PathType Leaf) {
        try { $destHash = (Get-FileHash -LiteralPath $dest -Algorithm SHA256).Hash } catch { $destHash = $null }
    }
    if (-not $destHash -or $destHash -ne $checkedHash) {
        Copy-DriverFileWithRetry -Source $checked -Dest $dest
        if (-not $script:VantrelPollingNeedsRestart) {
            $copiedHash = (Get-FileHash -LiteralPath $dest -Algorithm SHA256).Hash
            if ($copiedHash -ne $checkedHash) { Stop-PollingStep ("Le fichier du pilote copié dans Windows n'est pas celui attendu : " + $dest) }
        }
    }

    Set-RegistryValue -Path ($serviceKey + '\Parameters') -Name 'PatchUSBPort' -Value 1 -Kind DWord
    Set-RegistryValue -Path ($serviceKey + '\Parameters') -Name 'PatchUSBXHCI' -Value $PatchXhci -Kind DWord

    if ($ShowProgress) { Set-Progress 80 'Démarrage du pilote...' }
    # A lower filter is loaded by Windows when a device that names it starts; the start of the service
    # alone fails when no such device is present, so its answer confirms nothing. Except two: a service
    # still marked for deletion (an uninstall waiting for its restart) is gone after that restart, and a
    # start Windows refused (5) would refuse the devices' start of it too.
    $started = Invoke-ServiceTool start hidusbf
    if ($started.Code -eq 1072) {
        Stop-PollingStep ('Impossible de mettre en place le service du pilote : ' + (Get-ServiceErrorText 1072) + '.')
    }
    if ($started.Code -eq 5) {
        Stop-PollingStep ('Impossible de démarrer le pilote : ' + (Get-ServiceErrorText 5) + '.')
    }
}
