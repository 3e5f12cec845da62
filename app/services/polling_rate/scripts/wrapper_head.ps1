$ErrorActionPreference = 'Stop'
$script:VantrelProgressPath = '{{PROGRESS}}'
function Set-Progress([int]$Percent, [string]$Label) {
    try {
        [System.IO.File]::WriteAllText($script:VantrelProgressPath, ([string]$Percent + '|' + $Label),
            (New-Object System.Text.UTF8Encoding($true)))
    } catch { }
}
try {
