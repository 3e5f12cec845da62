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
        # Windows' account token: whether this user is an administrator is answered from the table (rule
        # command "WindowsPrincipal.IsInRole", its line "True" or "False").
        '([Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::GetCurrent()).IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)' = "(Invoke-VantrelIsInRole 'Administrator')"
        # The account's security identifier: answered from the table (rule command "WindowsIdentity.User").
        '[System.Security.Principal.WindowsIdentity]::GetCurrent().User.Value' = '(Get-VantrelUserSid)'
        # The .NET registry classes have no hive off Windows: the local-machine key is the fake hive's.
        '[Microsoft.Win32.Registry]::LocalMachine'      = "(Get-VantrelRegistryKey 'HKLM')"
        # Windows Runtime's default audio endpoints: answered from the table (rule commands
        # "MediaDevice.GetDefaultAudioRenderId" and "MediaDevice.GetDefaultAudioCaptureId").
        "[Type]::GetType('Windows.Media.Devices.MediaDevice, Windows.Media.Devices, ContentType=WindowsRuntime')" = '[VantrelMediaDevice]' 
        # Child runspaces start without the prelude: their pool is made by a stand-in that can refuse it
        # or the scripts it runs (rule commands "RunspacePool.Create" and "RunspacePool.Loop").
        '[runspacefactory]::CreateRunspacePool('       = '[VantrelRunspaces]::CreateRunspacePool('
        # The elevated wrapper's program hook replaces the prelude's: joined to it, so that a program's
        # exit code above 255 reaches the elevated script whole.
        '$ExecutionContext.InvokeCommand.PostCommandLookupAction = {' = '$ExecutionContext.InvokeCommand.PostCommandLookupAction = Join-VantrelProgramHook {'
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

# One string as PowerShell's serializer writes it between <S> and </S>: XML entities, and "_xHHHH_" for
# line ends, other controls and a literal "_x".
function ConvertTo-VantrelClixmlText([string]$Text) {
    $xml = [System.Management.Automation.PSSerializer]::Serialize($Text)
    return [regex]::Match($xml, '(?s)<S>(.*)</S>').Groups[1].Value
}

# What "powershell -EncodedCommand" writes for its error and warning streams once its standard error is
# redirected: a "#< CLIXML" line, then one document whose S="Error" strings are the lines of each error
# record as Windows PowerShell 5.1 prints it ("command : message", "At line:…", "+ …"), each with its
# CRLF.
function ConvertTo-VantrelClixml($Records, $Warnings) {
    $ErrorView = 'NormalView'
    $parts = New-Object System.Collections.Generic.List[string]
    foreach ($w in $Warnings) { $parts.Add('<S S="warning">' + (ConvertTo-VantrelClixmlText "$w") + '</S>') }
    foreach ($r in $Records) {
        $text = if ($r -is [System.Management.Automation.ErrorRecord]) { $r | Out-String -Width 4096 } else { "$r" }
        foreach ($line in ($text.TrimEnd() -split "`r?`n")) {
            $parts.Add('<S S="Error">' + (ConvertTo-VantrelClixmlText ($line + "`r`n")) + '</S>')
        }
    }
    return "#< CLIXML`r`n" + '<Objs Version="1.1.0.1" xmlns="http://schemas.microsoft.com/powershell/2004/04">' +
        (-join $parts) + '</Objs>'
}

function Invoke-VantrelJob {
    # Clixml: the command line was "-EncodedCommand", whose error stream PowerShell writes as CLIXML.
    param([string]$Script, [string]$WorkFolder, [string]$Location, [int]$TimeoutMs = -1, [switch]$Clixml)
    $prelude = Join-Path $PSScriptRoot 'prelude.ps1'
    $file = Join-Path $WorkFolder ('job-' + [guid]::NewGuid().ToString('N') + '.ps1')
    # A line after the script tells a script that ended by itself from one that called "exit".
    $text = (ConvertTo-VantrelPortable $Script) + "`n`$global:__vantrelFellThrough = `$true`n"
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
        # What a script writes to [Console]::Error (the runner's wrap writes its ending error's message so)
        # reaches standard error as it is; the error stream's records as PowerShell writes them.
        $errors = @($consoleError.ToString() -split "`r?`n" | Where-Object { $_ })
        $records = @($ps.Streams.Error)
        if ($failure) {
            $inner = $failure
            while ($inner.InnerException) { $inner = $inner.InnerException }
            $records += if ($inner -is [System.Management.Automation.RuntimeException] -and $inner.ErrorRecord) {
                $inner.ErrorRecord
            } else { $inner.Message }
        }
        $warnings = @($ps.Streams.Warning)
        if ($Clixml) {
            if ($records.Count -or $warnings.Count) { $errors += ConvertTo-VantrelClixml $records $warnings }
        } else {
            $errors += @($records | ForEach-Object { "$_" })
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
