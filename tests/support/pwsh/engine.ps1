# Runs one script the way "powershell -NoProfile -EncodedCommand <script>" would, inside this PowerShell:
# a fresh runspace, the prelude of shadows first, the script as a file so that "exit N" ends it with N.
# Shared by the server (one job per request) and the prelude's Start-Process (the elevated run in place).

# .NET Framework members that .NET has not, which Windows PowerShell 5.1 scripts call: each is pointed at
# its shadow in the prelude. The elevated bootstrap runs the text of its script file only once the digest
# matched, so its "[ScriptBlock]::Create" is pointed here too and the file's bytes stay what is checked.
function ConvertTo-VantrelPortable([string]$Text) {
    $shadows = [ordered]@{
        '[System.IO.Directory]::CreateDirectory(' = '[VantrelDirectory]::CreateDirectory('
        '[ScriptBlock]::Create($text)'            = '[ScriptBlock]::Create((ConvertTo-VantrelPortable $text))'
        # System.Drawing draws nothing off Windows: its stand-ins are in the prelude.
        '[System.Drawing.Image]::FromFile('            = '[VantrelDrawing]::FromFile('
        '[System.Drawing.Icon]::ExtractAssociatedIcon(' = '[VantrelDrawing]::ExtractAssociatedIcon('
        '[System.Drawing.Imaging.ImageFormat]::Png'    = '[VantrelDrawing]::Png'
        # System.Media's sounds and the console's beep play nothing here: each is a recorded call.
        '[System.Media.SystemSounds]::Asterisk.Play()' = "(Invoke-VantrelSound 'SystemSounds.Asterisk')"
        '[Console]::Beep('                             = "Invoke-VantrelSound 'Console.Beep' ("
        # The .NET registry classes have no hive off Windows: the local-machine key is the fake hive's.
        '[Microsoft.Win32.Registry]::LocalMachine'      = "(Get-VantrelRegistryKey 'HKLM')"
        # Windows Runtime's default audio endpoints: answered from the table (rule commands
        # "MediaDevice.GetDefaultAudioRenderId" and "MediaDevice.GetDefaultAudioCaptureId").
        "[Type]::GetType('Windows.Media.Devices.MediaDevice, Windows.Media.Devices, ContentType=WindowsRuntime')" = '[VantrelMediaDevice]' 
        # Child runspaces start without the prelude: their pool is made by a stand-in that can refuse it
        # or the scripts it runs (rule commands "RunspacePool.Create" and "RunspacePool.Loop").
        '[runspacefactory]::CreateRunspacePool('       = '[VantrelRunspaces]::CreateRunspacePool('
    }
    # The file calls that a refused path makes fail (the prelude's VantrelFile and VantrelDirectory).
    foreach ($space in '[System.IO.', '[IO.') {
        foreach ($call in 'Delete', 'WriteAllText', 'WriteAllBytes', 'AppendAllText', 'Copy', 'Move') {
            $shadows[$space + 'File]::' + $call + '('] = '[VantrelFile]::' + $call + '('
        }
        $shadows[$space + 'Directory]::Delete('] = '[VantrelDirectory]::Delete('
        $shadows[$space + 'Directory]::CreateDirectory('] = '[VantrelDirectory]::CreateDirectory('
    }
    foreach ($k in $shadows.Keys) { $Text = $Text.Replace($k, $shadows[$k]) }
    return $Text
}

# The runner wraps a direct run's script as "try { <script> } finally { '<record>' }". When an error leaves
# that try, powershell -EncodedCommand prints the record and ends with exit code 1, its message on standard
# error; a script file run here would go on past the error under "SilentlyContinue" and end with 0. So the
# error is caught and ends the job as the command would.
function ConvertTo-VantrelCommandEnd([string]$Text) {
    $end = "(?s)\n\} finally \{ '(VANTREL-RAN:[0-9a-f]{32})' \}\s*$"
    # A replacement pattern: "$$" is one "$", "$1" the record.
    $caught = @'

} catch { $$global:__vantrelThrown = $$_ } finally { '$1' }
if ($$global:__vantrelThrown) { [Console]::Error.WriteLine($$global:__vantrelThrown.Exception.Message); exit 1 }
'@
    return [regex]::Replace($Text, $end, $caught)
}

function Invoke-VantrelJob {
    param([string]$Script, [string]$WorkFolder, [string]$Location, [int]$TimeoutMs = -1)
    $prelude = Join-Path $PSScriptRoot 'prelude.ps1'
    $file = Join-Path $WorkFolder ('job-' + [guid]::NewGuid().ToString('N') + '.ps1')
    # A line after the script tells a script that ended by itself from one that called "exit".
    $text = (ConvertTo-VantrelPortable (ConvertTo-VantrelCommandEnd $Script)) + "`n`$global:__vantrelFellThrough = `$true`n"
    [System.IO.File]::WriteAllText($file, $text, (New-Object System.Text.UTF8Encoding $true))
    if (-not $script:VantrelSessionState) { $script:VantrelSessionState = [initialsessionstate]::CreateDefault() }
    $runspace = [runspacefactory]::CreateRunspace($script:VantrelSessionState)
    $runspace.Open()
    $result = [ordered]@{ stdout = ''; stderr = ''; exit = 0; timedOut = $false }
    try {
        if ($Location) { $null = $runspace.SessionStateProxy.Path.SetLocation($Location) }
        $ps = [powershell]::Create()
        $ps.Runspace = $runspace
        # No try around the script: one would turn its statement-ending errors into script-ending ones.
        $invocation = ". '" + $prelude.Replace("'", "''") + "'; `$global:LASTEXITCODE = 0; & '" +
            $file.Replace("'", "''") + "' 6>&1"
        $null = $ps.AddScript($invocation).AddCommand('Out-String').AddParameter('Stream').AddParameter('Width', 4096)
        # Collected as it comes, so that what a script printed before it failed is kept.
        $collected = New-Object 'System.Management.Automation.PSDataCollection[psobject]'
        $none = New-Object 'System.Management.Automation.PSDataCollection[psobject]'
        $none.Complete()
        # What a script writes to [Console]::Error is the standard error of powershell.exe on Windows;
        # here every runspace shares the server's console, so it is caught per job.
        $consoleError = New-Object System.IO.StringWriter
        $serverError = [Console]::Error
        [Console]::SetError($consoleError)
        try {
            $pending = $ps.BeginInvoke($none, $collected)
            $finished = $pending.AsyncWaitHandle.WaitOne($TimeoutMs)
        } finally {
            [Console]::SetError($serverError)
        }
        if (-not $finished) {
            $ps.Stop()
            $result.timedOut = $true
            $result.exit = -1
            return $result
        }
        $failure = $null
        try { $null = $ps.EndInvoke($pending) } catch { $failure = $_.Exception }
        $lines = @($collected)
        $result.stdout = ($lines | ForEach-Object { "$_" }) -join "`r`n"
        $errors = @(@($consoleError.ToString() -split "`r?`n" | Where-Object { $_ }) +
            @($ps.Streams.Error | ForEach-Object { $_.ToString() }))
        if ($failure) {
            $inner = $failure
            while ($inner.InnerException) { $inner = $inner.InnerException }
            $errors += $inner.Message
        }
        $result.stderr = $errors -join "`r`n"
        $fell = $runspace.SessionStateProxy.GetVariable('__vantrelFellThrough')
        if ($failure) { $result.exit = 1 }
        elseif ($fell) { $result.exit = 0 }
        else {
            $code = $runspace.SessionStateProxy.GetVariable('LASTEXITCODE')
            if ($null -eq $code) { $code = 0 }
            $result.exit = [int]$code
        }
        return $result
    } finally {
        $runspace.Dispose()
        Remove-Item -LiteralPath $file -Force -ErrorAction SilentlyContinue
    }
}
