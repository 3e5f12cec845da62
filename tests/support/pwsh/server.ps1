# The long-lived PowerShell of a test program: reads one job a line (JSON) on standard input, runs it with
# Invoke-VantrelJob and answers one line (JSON) on standard output. Ends when its input closes.
#   job:    {"script": "...", "env": {"NAME": "value", ...}, "work": "<folder>", "cwd": "<folder>",
#            "timeoutMs": -1, "clixml": true (an -EncodedCommand: the error stream as CLIXML)}
#   answer: {"stdout": "...", "stderr": "...", "exit": 0, "timedOut": false}
$ErrorActionPreference = 'Stop'
. (Join-Path $PSScriptRoot 'engine.ps1')
$utf8 = New-Object System.Text.UTF8Encoding $false
$reader = New-Object System.IO.StreamReader ([Console]::OpenStandardInput()), $utf8
$writer = New-Object System.IO.StreamWriter ([Console]::OpenStandardOutput()), $utf8
$writer.AutoFlush = $true
while ($null -ne ($line = $reader.ReadLine())) {
    try {
        $job = $line | ConvertFrom-Json
        foreach ($p in $job.env.PSObject.Properties) {
            [System.Environment]::SetEnvironmentVariable($p.Name, [string]$p.Value)
        }
        $answer = Invoke-VantrelJob -Script $job.script -WorkFolder $job.work -Location $job.cwd `
            -TimeoutMs ([int]$job.timeoutMs) -Clixml:([bool]$job.clixml)
    } catch {
        $answer = [ordered]@{ stdout = ''; stderr = 'harness: ' + $_.Exception.Message; exit = 255; timedOut = $false }
    }
    $writer.WriteLine(($answer | ConvertTo-Json -Compress -Depth 3))
}
