$script:VantrelPollingMessage = ''
$targetKey = '{{TARGET_KEY}}'
# Read before anything changes: the device's filter list is written back from it, with ours added.
$deviceValues = Read-DeviceKey $targetKey
$filters = @(Get-LowerFilterList $deviceValues)
$driver = $null
if ($deviceValues -and $deviceValues.PSObject.Properties['Driver']) { $driver = [string]$deviceValues.Driver }
$stepsDone = $false
try {
{{DETACH_BLOCK}}
    Start-Sleep -Milliseconds 2500
    Update-VantrelDriver -PatchXhci {{PATCH_XHCI}} -ShowProgress $false

    if (-not (Test-Path -LiteralPath $targetKey)) { Stop-PollingStep ('Clé du registre introuvable : ' + $targetKey) }
    if (-not ($filters | Where-Object { ([string]$_).ToLowerInvariant() -eq 'hidusbf' })) {
        Set-RegistryValue -Path $targetKey -Name 'LowerFilters' -Value ([string[]](@('hidusbf') + $filters)) -Kind MultiString
    }
    if ($driver) {
        Set-RegistryValue -Path ('HKLM:\SYSTEM\CurrentControlSet\Control\Class\' + $driver) -Name 'bInterval' -Value {{B_INTERVAL}} -Kind DWord
    }
    Set-RegistryValue -Path ($targetKey + '\Device Parameters') -Name 'Rate' -Value {{RATE_VALUE}} -Kind DWord
    Set-RegistryValue -Path ($targetKey + '\Device Parameters') -Name 'PollingRate' -Value {{TARGET_HZ}} -Kind DWord
    $stepsDone = $true
} finally {
    # Every detached device comes back, even when a step above failed; one that does not is to be
    # plugged in again, which a failure says too. A failure is read back here, before its error ends
    # the run; a success after the pause below.
{{REENUM_BLOCK}}
    if (-not $stepsDone) { Confirm-DevNodesBack }
}

Start-Sleep -Seconds 6
Confirm-DevNodesBack
$applied = $false
try {
    if (Test-Path -LiteralPath $targetKey) {
        $parent = (Get-PnpDeviceProperty -InstanceId '{{TARGET_INSTANCE_ID}}' -KeyName 'DEVPKEY_Device_Parent').Data
        $location = (Get-PnpDeviceProperty -InstanceId '{{TARGET_INSTANCE_ID}}' -KeyName 'DEVPKEY_Device_LocationInfo').Data
        if ($parent -and $location -and ([string]$location -match 'Port_#([0-9]+)')) {
            $live = [VantrelHubPipes]::GetPortInterruptInterval([string]$parent, [int]$Matches[1])
            $applied = ($live -eq {{B_INTERVAL}})
        }
    }
} catch { $applied = $false }
if (-not $applied) { $script:VantrelPollingNeedsReplug = $true }
if ($script:VantrelPollingNeedsRestart) {
    # The old build runs until Windows swaps the file in: no re-plug can apply the rate before that.
    $script:VantrelPollingNeedsReplug = $false
    $script:VantrelPollingMessage = 'Réglage enregistré : redémarrez le PC pour terminer la mise à jour du pilote et appliquer {{HZ_LABEL}}.'
} elseif ($script:VantrelPollingNeedsReplug) {
    $script:VantrelPollingMessage = 'Le redémarrage du périphérique a échoué — débranchez puis rebranchez la manette pour appliquer le réglage.'
} else {
    $script:VantrelPollingMessage = 'Taux appliqué : {{HZ_LABEL}}'
}
