    $vantrelResult = [ordered]@{ ok = $true }
    $vantrelMessage = Get-Variable -Name VantrelPollingMessage -Scope Script -ValueOnly -ErrorAction SilentlyContinue
    if ($vantrelMessage -and -not [string]::IsNullOrWhiteSpace([string]$vantrelMessage)) {
        $vantrelResult.message = [string]$vantrelMessage
    }
    $vantrelReplug = Get-Variable -Name VantrelPollingNeedsReplug -Scope Script -ErrorAction SilentlyContinue
    if ($vantrelReplug) { $vantrelResult.needsReplug = [bool]$vantrelReplug.Value }
    $vantrelRestart = Get-Variable -Name VantrelPollingNeedsRestart -Scope Script -ErrorAction SilentlyContinue
    if ($vantrelRestart) { $vantrelResult.needsRestart = [bool]$vantrelRestart.Value }
    [System.IO.File]::WriteAllText('{{RESULT}}', ($vantrelResult | ConvertTo-Json -Compress),
        (New-Object System.Text.UTF8Encoding($true)))
} catch {
    # Where it stopped is for the log (the transcript), not for the user.
    $vantrelWhere = ''
    try { $vantrelWhere = [string]$_.InvocationInfo.PositionMessage } catch { }
    Write-Host ('Échec : ' + [string]$_.Exception.Message + ' ' + ($vantrelWhere -replace '[\r\n]+', ' | '))
    $vantrelFailure = Get-PollingFailure $_
    $vantrelResult = [ordered]@{ ok = $false; error = $vantrelFailure.error -replace '[\r\n]+', ' ' }
    if ($vantrelFailure.detail) { $vantrelResult.detail = $vantrelFailure.detail -replace '[\r\n]+', ' ' }
    # Devices this run took off that may not have come back: the failure must say to plug them in again.
    $vantrelReplug = Get-Variable -Name VantrelPollingNeedsReplug -Scope Script -ErrorAction SilentlyContinue
    if ($vantrelReplug -and [bool]$vantrelReplug.Value) { $vantrelResult.needsReplug = $true }
    [System.IO.File]::WriteAllText('{{RESULT}}', ($vantrelResult | ConvertTo-Json -Compress),
        (New-Object System.Text.UTF8Encoding($true)))
}
try { Stop-Transcript | Out-Null } catch { }
