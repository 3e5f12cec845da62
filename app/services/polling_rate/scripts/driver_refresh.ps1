# The chosen build is copied into $vr, which only administrators can write, and checked there against
# the digest shipped with the application; only that checked copy goes on.
function Update-VantrelDriver([int]$PatchXhci, [bool]$ShowProgress) {
    $variant = '{{VARIANT_SYS}}'
    if (-not (Test-Path -LiteralPath $variant -PathType Leaf)) { throw ('Pilote introuvable: ' + $variant) }
    $checked = Join-Path $vr 'hidusbf.sys'
    Copy-Item -LiteralPath $variant -Destination $checked -Force
    $checkedHash = (Get-FileHash -LiteralPath $checked -Algorithm SHA256).Hash
    if ([string]::IsNullOrEmpty($checkedHash) -or $checkedHash -ne '{{VARIANT_SHA256}}') {
        throw ('Pilote invalide : ' + $variant)
    }
    Copy-Item -LiteralPath $checked -Destination '{{PARENT_SYS}}' -Force

    $serviceKey = 'HKLM:\SYSTEM\CurrentControlSet\Services\hidusbf'
    & sc.exe query hidusbf | Out-Null
    if ($LASTEXITCODE -eq 1060) {
        & sc.exe create hidusbf type= kernel start= demand error= normal binPath= 'System32\drivers\hidusbf.sys' DisplayName= 'USB Mouse Rate Adjuster Lower Filter' | Out-Null
        if ($LASTEXITCODE -ne 0) {
            Remove-Item -LiteralPath $serviceKey -Recurse -Force -ErrorAction SilentlyContinue
            & sc.exe create hidusbf type= kernel start= demand error= normal binPath= 'System32\drivers\hidusbf.sys' DisplayName= 'USB Mouse Rate Adjuster Lower Filter' | Out-Null
        }
    }
    if (-not (Test-Path -LiteralPath $serviceKey)) { New-Item -Path $serviceKey -Force | Out-Null }
    Set-RegistryValue -Path $serviceKey -Name 'Type' -Value 1 -Kind DWord
    Set-RegistryValue -Path $serviceKey -Name 'Start' -Value 3 -Kind DWord
    Set-RegistryValue -Path $serviceKey -Name 'ErrorControl' -Value 1 -Kind DWord
    Set-RegistryValue -Path $serviceKey -Name 'DisplayName' -Value 'USB Mouse Rate Adjuster Lower Filter' -Kind String
    Set-RegistryValue -Path $serviceKey -Name 'ImagePath' -Value '\SystemRoot\System32\drivers\hidusbf.sys' -Kind ExpandString

    if ($ShowProgress) { Set-Progress 40 "Arrêt de l'ancien pilote..." }
    Stop-Service -Name hidusbf -Force -ErrorAction SilentlyContinue
    & sc.exe stop hidusbf | Out-Null
    $stopDeadline = (Get-Date).AddSeconds(10)
    while ((Get-Date) -lt $stopDeadline) {
        $state = (& sc.exe query hidusbf | Select-String -Pattern 'STATE' | Select-Object -First 1)
        if (-not $state -or -not ([string]$state).Contains('RUNNING')) { break }
        Start-Sleep -Milliseconds 300
    }

    if ($ShowProgress) { Set-Progress 55 'Copie du pilote...' }
    $dest = '{{DEST_SYS}}'
    $destHash = $null
    if (Test-Path -LiteralPath $dest -PathType Leaf) {
        try { $destHash = (Get-FileHash -LiteralPath $dest -Algorithm SHA256).Hash } catch { $destHash = $null }
    }
    if (-not $destHash -or $destHash -ne $checkedHash) { Copy-DriverFileWithRetry -Source $checked -Dest $dest }

    Set-RegistryValue -Path ($serviceKey + '\Parameters') -Name 'PatchUSBPort' -Value 1 -Kind DWord
    Set-RegistryValue -Path ($serviceKey + '\Parameters') -Name 'PatchUSBXHCI' -Value $PatchXhci -Kind DWord

    if ($ShowProgress) { Set-Progress 80 'Démarrage du pilote...' }
    & sc.exe start hidusbf | Out-Null
}
