    $vantrelResult = [ordered]@{ ok = $true }
    $vantrelMessage = Get-Variable -Name VantrelPollingMessage -Scope Script -ValueOnly -ErrorAction SilentlyContinue
    if ($vantrelMessage -and -not [string]::IsNullOrWhiteSpace([string]$vantrelMessage)) {
        $vantrelResult.message = [string]$vantrelMessage
    }
    $vantrelReplug = Get-Variable -Name VantrelPollingNeedsReplug -Scope Script -ErrorAction SilentlyContinue
    if ($vantrelReplug) { $vantrelResult.needsReplug = [bool]$vantrelReplug.Value }
    [System.IO.File]::WriteAllText('{{RESULT}}', ($vantrelResult | ConvertTo-Json -Compress),
        (New-Object System.Text.UTF8Encoding($true)))
} catch {
    $vantrelWhere = ''
    try { $vantrelWhere = [string]$_.InvocationInfo.PositionMessage } catch { }
    $vantrelWhere = $vantrelWhere -replace '[\r\n]+', ' | '
    $vantrelError = ([string]$_.Exception.Message + ' ' + $vantrelWhere) -replace '[\r\n]+', ' '
    $vantrelFailure = [ordered]@{ ok = $false; error = $vantrelError }
    [System.IO.File]::WriteAllText('{{RESULT}}', ($vantrelFailure | ConvertTo-Json -Compress),
        (New-Object System.Text.UTF8Encoding($true)))
}
try { Stop-Transcript | Out-Null } catch { }
