# Dot-sourced before every script the tests run under PowerShell 7: stands in for what Linux lacks.
# PowerShell resolves functions before cmdlets and programs, so each Windows cmdlet below is a function
# that records its call and answers from the test's table; Windows programs (netsh, powercfg, reg, sc.exe,
# winget, ...) are real programs on PATH (the tool shadow) that do the same. The registry is a folder
# (the keys) and a JSON file (the values). Environment (set by the harness):
#   VANTREL_PS_TABLE  the answers: {"rules": [{"index", "command", "match" (regex on the arguments),
#                     "stdout" [], "stderr" [], "exit", "json" (a JSON text whose values are output),
#                     "error" (a message written as the cmdlet's error), "decline" (Start-Process -Verb
#                     RunAs only), "times" (answers only that many calls)}]}, and the refusals: {"index", "command": "*registry", "scope":
#                     "write"|"create", "key" ("hklm\..." in lower case), "name" (one value only)} and
#                     {"index", "command": "*path", "path" (regex on a full path)}
#   VANTREL_PS_CALLS  the calls, one JSON line each: {"command", "args" [], "input" [], "rule" (the index of
#                     the rule that answered it, if one did)}
#   VANTREL_PS_HIVE   the registry folder

. (Join-Path $PSScriptRoot 'engine.ps1')

# Windows PowerShell 5.1, where the scripts run, writes UTF-16 with Out-File and ">" unless told
# otherwise; what a script writes without naming an encoding is written so here too.
$PSDefaultParameterValues['Out-File:Encoding'] = 'unicode'
# Arguments reach programs as 5.1 passes them.
$PSNativeCommandArgumentPassing = 'Legacy'
# Error records written into the output read as 5.1 writes them ("command : message", then the place).
$ErrorView = 'NormalView'

# Windows PowerShell 5.1 turns a program's standard-error lines into error records once the error stream
# is redirected (as "2>&1" does), and they obey $ErrorActionPreference: under "Stop" the first one ends
# the script. PowerShell 7 never does; this puts that behaviour back for every program a script runs.
$ExecutionContext.InvokeCommand.PostCommandLookupAction = {
    param($commandName, $lookup)
    # The program's own start below is looked up too: that one runs as it is.
    if ($lookup.Command.CommandType -ne 'Application' -or $global:VantrelInProgram) { return }
    $path = $lookup.Command.Path.Replace("'", "''")
    $lookup.CommandScriptBlock = [ScriptBlock]::Create(@"
`$vantrelErr = [System.IO.Path]::GetTempFileName()
`$vantrelExit = `$env:VANTREL_PS_CALLS + '.exit'
if (`$env:VANTREL_PS_CALLS) { [System.IO.File]::Delete(`$vantrelExit) }
`$global:VantrelInProgram = `$true
try {
    if (`$MyInvocation.ExpectingInput) { `$input | & '$path' @args 2> `$vantrelErr } else { & '$path' @args 2> `$vantrelErr }
} finally {
    `$global:VantrelInProgram = `$false
}
`$vantrelCode = `$global:LASTEXITCODE
# The tool shadow's whole code: this system's exit status keeps only its low byte.
if (`$env:VANTREL_PS_CALLS -and [System.IO.File]::Exists(`$vantrelExit)) { `$vantrelCode = [int][System.IO.File]::ReadAllText(`$vantrelExit) }
`$vantrelLines = [System.IO.File]::ReadAllLines(`$vantrelErr)
Remove-Item -LiteralPath `$vantrelErr -Force -ErrorAction SilentlyContinue
`$global:LASTEXITCODE = `$vantrelCode
foreach (`$vantrelLine in `$vantrelLines) {
    Write-Error -Message `$vantrelLine -Category NotSpecified -ErrorId NativeCommandError
}
"@)
}

# The elevated wrapper puts a program hook of its own in place of the one above (engine.ps1 hands its
# script block here): its programs would give the script only the low byte of their exit code (1072 as
# 48). Its hook still decides how a program runs; the tool shadow's whole code is put back after it.
function Join-VantrelProgramHook([scriptblock]$Hook) {
    return {
        param($commandName, $lookup)
        # Read first: a script block put in place makes the lookup's command a function.
        $program = $lookup.Command.CommandType -eq 'Application'
        $before = $lookup.CommandScriptBlock
        & $Hook $commandName $lookup
        $inner = $lookup.CommandScriptBlock
        if (-not $program -or $null -eq $inner -or [object]::ReferenceEquals($inner, $before)) { return }
        $lookup.CommandScriptBlock = {
            $vantrelExit = $env:VANTREL_PS_CALLS + '.exit'
            if ($env:VANTREL_PS_CALLS) { [System.IO.File]::Delete($vantrelExit) }
            if ($MyInvocation.ExpectingInput) { $input | & $inner @args } else { & $inner @args }
            if ($env:VANTREL_PS_CALLS -and [System.IO.File]::Exists($vantrelExit)) {
                $global:LASTEXITCODE = [int][System.IO.File]::ReadAllText($vantrelExit)
            }
        }.GetNewClosure()
    }.GetNewClosure()
}

# Windows finds a program in any letter case ("PowerCfg", "DISM.exe"); the shadow folder's links are in
# lower case.
$ExecutionContext.InvokeCommand.CommandNotFoundAction = {
    param($commandName, $lookup)
    $lower = $commandName.ToLowerInvariant()
    if ($lower -ceq $commandName) { return }
    $found = Get-Command -Name $lower -CommandType Application -ErrorAction Ignore | Select-Object -First 1
    if ($found) {
        $lookup.Command = $found
        $lookup.StopSearch = $true
    }
}

# The table, read once per script: the tests set it before a script starts.
function Get-VantrelTable {
    if ($null -eq $global:VantrelTable) {
        $rules = @()
        if ($env:VANTREL_PS_TABLE -and (Test-Path -LiteralPath $env:VANTREL_PS_TABLE)) {
            $rules = @((Get-Content -LiteralPath $env:VANTREL_PS_TABLE -Raw | ConvertFrom-Json).rules)
        }
        $global:VantrelTable = $rules
    }
    return $global:VantrelTable
}

# $Rule: the rule that answered the call, whose index the harness checks refusals against.
function Write-VantrelCall([string]$Command, [object[]]$Arguments, [object[]]$Piped, $Rule = $null) {
    if (-not $env:VANTREL_PS_CALLS) { return }
    $record = [ordered]@{
        command = $Command
        args    = @($Arguments | ForEach-Object { if ($null -eq $_) { '' } else { [string]$_ } })
        input   = @($Piped | ForEach-Object { if ($_.Name) { [string]$_.Name } else { [string]$_ } })
    }
    if ($null -ne $Rule) { $record['rule'] = [int]$Rule.index }
    $line = ($record | ConvertTo-Json -Compress -Depth 3) + "`n"
    [System.IO.File]::AppendAllText($env:VANTREL_PS_CALLS, $line)
}

# How many recorded calls the rule with this index answered.
function Get-VantrelRuleUses([int]$Index) {
    if (-not $env:VANTREL_PS_CALLS -or -not [System.IO.File]::Exists($env:VANTREL_PS_CALLS)) { return 0 }
    $pattern = '"rule":' + $Index + '[,}]'
    return @([System.IO.File]::ReadAllLines($env:VANTREL_PS_CALLS) | Where-Object { $_ -match $pattern }).Count
}

# The last rule whose command is this one and whose pattern (if any) matches the arguments; a rule with
# "times" only while it has answered fewer calls than that.
function Find-VantrelRule([string]$Command, [object[]]$Arguments) {
    $text = (@($Arguments | ForEach-Object { [string]$_ })) -join ' '
    $found = $null
    foreach ($rule in Get-VantrelTable) {
        if ($rule.command -ne $Command) { continue }
        if ($rule.match -and $text -notmatch $rule.match) { continue }
        if ($rule.times -gt 0 -and (Get-VantrelRuleUses $rule.index) -ge $rule.times) { continue }
        $found = $rule
    }
    return $found
}

# An error record as a cmdlet writes it.
function New-VantrelError([System.Exception]$Exception, [string]$Id, [string]$Category, $Target = $null) {
    return [System.Management.Automation.ErrorRecord]::new($Exception, $Id, $Category, $Target)
}

# A rule's error as the cmdlet writes it: "InvalidOperation" unless the rule names the category; a
# refusal ("PermissionDenied") comes as Windows' access error.
function New-VantrelRuleError($Rule, $Target) {
    $category = if ($Rule.category) { [string]$Rule.category } else { 'InvalidOperation' }
    $exception = if ($category -eq 'PermissionDenied') { [System.UnauthorizedAccessException]::new([string]$Rule.error) }
    else { [System.InvalidOperationException]::new([string]$Rule.error) }
    return New-VantrelError $exception 'VantrelRuleError' $category $Target
}

# The stand-ins of cmdlets are advanced functions, so that -ErrorAction, $ErrorActionPreference, $? and
# try/catch behave as for the cmdlet: an error goes through $Cmdlet.WriteError. Their arguments reach
# them as written (a named one as "-Name" then its value), -ErrorAction given back at the end.
# "-Verb" is declared: PowerShell would otherwise take it for the common -Verbose.
function Get-VantrelWrittenArguments($Bound, [object[]]$Rest) {
    $all = @($Rest)
    if ($Bound.ContainsKey('Verb')) { $all += @('-Verb', [string]$Bound['Verb']) }
    if ($Bound.ContainsKey('ErrorAction')) { $all += @('-ErrorAction', [string]$Bound['ErrorAction']) }
    return , $all
}

$global:VantrelShadowBody = @'
[CmdletBinding(PositionalBinding = $false)]
param([Parameter(ValueFromPipeline)]$VantrelPiped, [string]$Verb,
    [Parameter(ValueFromRemainingArguments)][object[]]$Rest)
begin { $piped = [System.Collections.Generic.List[object]]::new() }
process { if ($MyInvocation.ExpectingInput) { $piped.Add($VantrelPiped) } }
end { & '{0}' $PSCmdlet '{1}' (Get-VantrelWrittenArguments $PSBoundParameters $Rest) @($piped) $MyInvocation.ExpectingInput }
'@

# Defines the cmdlet $Name as a stand-in whose work is the function $Handler ($Cmdlet, $Name, $Arguments,
# $Piped, $ExpectingInput).
function Set-VantrelShadow([string]$Name, [string]$Handler) {
    Set-Item -Path ('Function:global:' + $Name) -Value ([ScriptBlock]::Create(
            $global:VantrelShadowBody.Replace('{0}', $Handler).Replace('{1}', $Name)))
}

function Invoke-VantrelShadow($Cmdlet, [string]$Command, [object[]]$Arguments, [object[]]$Piped) {
    $rule = Find-VantrelRule $Command $Arguments
    Write-VantrelCall $Command $Arguments $Piped $rule
    if (-not $rule) { return }
    foreach ($l in @($rule.stdout)) { if ($null -ne $l) { $l } }
    if ($rule.json) { $rule.json | ConvertFrom-Json | ForEach-Object { $_ } }
    if ($rule.error) {
        $Cmdlet.WriteError((New-VantrelRuleError $rule $Command))
    }
}

# A stand-in's arguments as the real cmdlet takes them: a name resolved through the cmdlet's own
# parameters (aliases and prefixes included, a switch taking no value), positional words apart. Arguments
# collected by an advanced function lose what tells a parameter's name from a word, unlike $args.
function ConvertTo-VantrelSplat($Real, [object[]]$Arguments) {
    $named = @{}
    $positional = [System.Collections.Generic.List[object]]::new()
    for ($i = 0; $i -lt $Arguments.Count; $i++) {
        $a = $Arguments[$i]
        if ($a -is [string] -and $a -match '^-([A-Za-z][A-Za-z0-9_]*)(:?)$') {
            $colon = $Matches[2]
            $parameter = $null
            try { $parameter = $Real.ResolveParameter($Matches[1]) } catch { }
            if ($parameter) {
                if ($parameter.SwitchParameter -and -not $colon) { $named[$parameter.Name] = $true; continue }
                $named[$parameter.Name] = $Arguments[$i + 1]
                $i++
                continue
            }
        }
        $positional.Add($a)
    }
    return @{ Named = $named; Positional = $positional.ToArray() }
}

# The real cmdlet, for a call its stand-in leaves to it; its errors become the stand-in's own.
function Invoke-VantrelRealCmdlet($Cmdlet, [string]$Name, [object[]]$Arguments, [object[]]$Piped, [bool]$ExpectingInput) {
    $real = Get-Command -Name $Name -CommandType Cmdlet
    $splat = ConvertTo-VantrelSplat $real $Arguments
    $named = $splat.Named
    # The stand-in took -ErrorAction: its preference is the one in force here.
    $named.Remove('ErrorAction')
    $positional = $splat.Positional
    if ($ErrorActionPreference -eq 'Stop') {
        if ($ExpectingInput) { return $Piped | & $real @positional @named -ErrorAction Stop }
        return & $real @positional @named -ErrorAction Stop
    }
    $failures = $null
    if ($ExpectingInput) { $Piped | & $real @positional @named -ErrorAction Ignore -ErrorVariable failures }
    else { & $real @positional @named -ErrorAction Ignore -ErrorVariable failures }
    foreach ($f in @($failures)) { $Cmdlet.WriteError($f) }
}

# Windows-only cmdlets: record and answer.
foreach ($name in @(
        'Get-Service', 'Set-Service', 'Start-Service', 'Stop-Service', 'Restart-Service', 'Get-CimInstance',
        'Get-WmiObject', 'Invoke-CimMethod', 'Set-CimInstance', 'Get-ScheduledTask', 'Enable-ScheduledTask',
        'Disable-ScheduledTask', 'Unregister-ScheduledTask', 'Register-ScheduledTask', 'Get-NetAdapter',
        'Enable-NetAdapter', 'Disable-NetAdapter', 'Restart-NetAdapter', 'Get-NetIPConfiguration',
        'Get-NetIPInterface', 'Get-NetAdapterAdvancedProperty', 'Set-NetAdapterAdvancedProperty',
        'Reset-NetAdapterAdvancedProperty', 'Set-DnsClientServerAddress', 'Clear-DnsClientCache',
        'Get-NetFirewallProfile', 'Set-NetFirewallProfile', 'Get-AppxPackage', 'Remove-AppxPackage',
        'Checkpoint-Computer', 'Get-ComputerRestorePoint', 'Enable-ComputerRestore', 'Optimize-Volume',
        'Get-Volume', 'Get-PhysicalDisk', 'Clear-RecycleBin', 'Start-MpScan', 'Update-MpSignature',
        'Get-MpComputerStatus', 'Get-MpPreference', 'Set-MpPreference', 'Test-Connection',
        'Invoke-RestMethod', 'Invoke-WebRequest', 'Restart-Computer', 'Stop-Computer',
        'Get-AuthenticodeSignature', 'Get-Acl', 'Set-Acl', 'Get-PnpDevice', 'Add-AppxPackage',
        'Get-StorageReliabilityCounter',
        'Get-WindowsOptionalFeature', 'Get-Counter', 'Get-EventLog', 'Clear-EventLog', 'Get-WinEvent',
        'Get-Process', 'Stop-Process', 'Get-Printer', 'Get-PrintJob', 'Remove-PrintJob', 'Get-Disk',
        'Get-Partition', 'Get-HotFix', 'Get-LocalUser', 'Get-ItemPropertyValue-Unused')) {
    Set-VantrelShadow $name 'Invoke-VantrelShadow'
}

# A sound played: recorded with its arguments; a rule's error is the exception the player raises.
function Invoke-VantrelSound([string]$Name, [object[]]$Arguments) {
    $rule = Find-VantrelRule $Name $Arguments
    Write-VantrelCall $Name $Arguments @() $rule
    if ($rule -and $rule.error) { throw $rule.error }
}

# Whether the account's token holds a role: the rule's first line ("True", "False"); a rule's error is the
# exception the token's reading raises. Without a rule the token cannot be read, as off Windows.
function Invoke-VantrelIsInRole([string]$Role) {
    $rule = Find-VantrelRule 'WindowsPrincipal.IsInRole' @($Role)
    Write-VantrelCall 'WindowsPrincipal.IsInRole' @($Role) @() $rule
    if ($rule -and $rule.error) { throw $rule.error }
    $answer = @(@($rule.stdout) | Where-Object { $null -ne $_ })
    if ($rule -and $answer.Count -gt 0) { return [bool]::Parse([string]$answer[0]) }
    throw [System.PlatformNotSupportedException]::new('Windows Principal functionality is not supported on this platform.')
}

# --- Access control: Windows-only in .NET. A folder's rights are recorded as a text, "protected" or
# "inherits" then "SID=rights" per grant, on the call that set them (Set-Acl, or the creation below) ---

function New-Object {
    [CmdletBinding()]
    param([Parameter(Position = 0)][string]$TypeName, [Parameter(Position = 1)][object[]]$ArgumentList,
        [System.Collections.IDictionary]$Property, [string]$ComObject, [switch]$Strict)
    switch ($TypeName) {
        'System.Security.AccessControl.DirectorySecurity' {
            $o = [pscustomobject]@{ Protected = $false; Rules = [System.Collections.ArrayList]@(); Owner = $null }
            $o | Add-Member ScriptMethod SetAccessRuleProtection { param($isProtected, $keep) $this.Protected = $isProtected }
            $o | Add-Member ScriptMethod AddAccessRule { param($rule) $null = $this.Rules.Add($rule) }
            # The owner shows only when one was set: "owner=S-1-5-32-544;protected;…".
            $o | Add-Member ScriptMethod SetOwner { param($sid) $this.Owner = "$sid" }
            $o | Add-Member ScriptMethod ToString -Force {
                $owner = @($(if ($this.Owner) { 'owner=' + $this.Owner }))
                ($owner + @($(if ($this.Protected) { 'protected' } else { 'inherits' })) + @($this.Rules | ForEach-Object { "$_" })) -join ';'
            }
            return $o
        }
        'System.Security.Principal.SecurityIdentifier' {
            $o = [pscustomobject]@{ Value = [string]$ArgumentList[0] }
            $o | Add-Member ScriptMethod ToString -Force { $this.Value }
            return $o
        }
        'System.Security.AccessControl.FileSystemAccessRule' {
            $o = [pscustomobject]@{ Identity = $ArgumentList[0]; Rights = [string]$ArgumentList[1]; Type = [string]$ArgumentList[-1] }
            $o | Add-Member ScriptMethod ToString -Force { "$($this.Identity)=$($this.Rights)" }
            return $o
        }
    }
    Microsoft.PowerShell.Utility\New-Object @PSBoundParameters
}

# [System.IO.Directory]::CreateDirectory(path, security) of .NET Framework (see engine.ps1), and the
# folder calls that a refused path makes fail (see VantrelFile below).
class VantrelDirectory {
    static [System.IO.DirectoryInfo] CreateDirectory([string]$Path) {
        Assert-VantrelPathChange 'CreateDirectory' 1 @($Path) $false
        return [System.IO.Directory]::CreateDirectory($Path)
    }
    static [System.IO.DirectoryInfo] CreateDirectory([string]$Path, [object]$Security) {
        Assert-VantrelPathChange 'CreateDirectory' 2 @($Path) $false
        # A rule's error, as the call is recorded: the folder is not made and .NET throws it.
        $made = @($Path, [string]$Security)
        $rule = Find-VantrelRule 'CreateDirectory' $made
        if ($rule -and $rule.error) {
            Write-VantrelCall 'CreateDirectory' $made @() $rule
            $e = [System.UnauthorizedAccessException]::new([string]$rule.error)
            throw [System.Management.Automation.MethodInvocationException]::new(
                "Exception calling `"CreateDirectory`" with `"2`" argument(s): `"$($e.Message)`"", $e)
        }
        Write-VantrelCall 'CreateDirectory' $made @()
        return [System.IO.Directory]::CreateDirectory($Path)
    }
    static [void] Delete([string]$Path) {
        Assert-VantrelPathChange 'Delete' 1 @($Path) $false
        [System.IO.Directory]::Delete($Path)
    }
    static [void] Delete([string]$Path, [bool]$Recursive) {
        Assert-VantrelPathChange 'Delete' 2 @($Path) $Recursive
        [System.IO.Directory]::Delete($Path, $Recursive)
    }
}

# [System.IO.File]'s writes, which a refused path makes fail (see engine.ps1).
class VantrelFile {
    static [void] Delete([string]$Path) {
        Assert-VantrelPathChange 'Delete' 1 @($Path) $false
        [System.IO.File]::Delete($Path)
    }
    static [void] WriteAllText([string]$Path, [string]$Text) {
        Assert-VantrelPathChange 'WriteAllText' 2 @($Path) $false
        [System.IO.File]::WriteAllText($Path, $Text)
    }
    static [void] WriteAllText([string]$Path, [string]$Text, [System.Text.Encoding]$Encoding) {
        Assert-VantrelPathChange 'WriteAllText' 3 @($Path) $false
        [System.IO.File]::WriteAllText($Path, $Text, $Encoding)
    }
    static [void] WriteAllBytes([string]$Path, [byte[]]$Bytes) {
        Assert-VantrelPathChange 'WriteAllBytes' 2 @($Path) $false
        [System.IO.File]::WriteAllBytes($Path, $Bytes)
    }
    static [void] AppendAllText([string]$Path, [string]$Text) {
        Assert-VantrelPathChange 'AppendAllText' 2 @($Path) $false
        [System.IO.File]::AppendAllText($Path, $Text)
    }
    static [void] AppendAllText([string]$Path, [string]$Text, [System.Text.Encoding]$Encoding) {
        Assert-VantrelPathChange 'AppendAllText' 3 @($Path) $false
        [System.IO.File]::AppendAllText($Path, $Text, $Encoding)
    }
    static [void] Copy([string]$From, [string]$To) {
        Assert-VantrelPathChange 'Copy' 2 @($To) $false
        [System.IO.File]::Copy($From, $To)
    }
    static [void] Copy([string]$From, [string]$To, [bool]$Overwrite) {
        Assert-VantrelPathChange 'Copy' 3 @($To) $false
        [System.IO.File]::Copy($From, $To, $Overwrite)
    }
    static [void] Move([string]$From, [string]$To) {
        Assert-VantrelPathChange 'Move' 2 @($From, $To) $false
        [System.IO.File]::Move($From, $To)
    }
}

# What a hostile value would call if it ever broke out of its string: the tests look for its calls.
function Invoke-VantrelMarker { Write-VantrelCall 'Invoke-VantrelMarker' $args @() }

# A Windows command line as the program's C runtime splits it into arguments.
function Split-VantrelCommandLine([string]$Line) {
    $words = [System.Collections.Generic.List[string]]::new()
    $word = [System.Text.StringBuilder]::new()
    $inWord = $false
    $quoted = $false
    for ($i = 0; $i -lt $Line.Length; $i++) {
        $c = $Line[$i]
        if ($c -eq '\') {
            $n = 0
            while ($i -lt $Line.Length -and $Line[$i] -eq '\') { $n++; $i++ }
            if ($i -lt $Line.Length -and $Line[$i] -eq '"') {
                $null = $word.Append('\', [int][math]::Floor($n / 2))
                if ($n % 2 -eq 1) { $null = $word.Append('"') } else { $quoted = -not $quoted }
            } else {
                $null = $word.Append('\', $n)
                $i--
            }
            $inWord = $true
            continue
        }
        if ($c -eq '"') {
            if ($quoted -and $i + 1 -lt $Line.Length -and $Line[$i + 1] -eq '"') { $null = $word.Append('"'); $i++ }
            else { $quoted = -not $quoted }
            $inWord = $true
            continue
        }
        if (-not $quoted -and ($c -eq ' ' -or $c -eq "`t")) {
            if ($inWord) { $words.Add($word.ToString()); $null = $word.Clear(); $inWord = $false }
            continue
        }
        $null = $word.Append($c)
        $inWord = $true
    }
    if ($inWord) { $words.Add($word.ToString()) }
    return , $words.ToArray()
}

# A Windows program started with Start-Process: the tool shadow, run to its end (as -Wait would); what it
# writes goes where -RedirectStandardOutput and -RedirectStandardError say, else nowhere the script sees.
function Invoke-VantrelStartedProgram($Program, $Split) {
    $line = @($Split.Named['ArgumentList']) -join ' '
    if (-not $Split.Named.ContainsKey('ArgumentList') -and $Split.Positional.Count -gt 1) { $line = @($Split.Positional[1]) -join ' ' }
    $words = Split-VantrelCommandLine $line
    $errFile = [System.IO.Path]::GetTempFileName()
    $exitFile = $env:VANTREL_PS_CALLS + '.exit'
    if ($env:VANTREL_PS_CALLS) { [System.IO.File]::Delete($exitFile) }
    $saved = $global:LASTEXITCODE
    $global:VantrelInProgram = $true
    try { $out = @(& $Program.Source @words 2> $errFile) } finally { $global:VantrelInProgram = $false }
    $code = $global:LASTEXITCODE
    if ($env:VANTREL_PS_CALLS -and [System.IO.File]::Exists($exitFile)) { $code = [int][System.IO.File]::ReadAllText($exitFile) }
    $global:LASTEXITCODE = $saved
    $err = [System.IO.File]::ReadAllLines($errFile)
    [System.IO.File]::Delete($errFile)
    if ($Split.Named['RedirectStandardOutput']) { [System.IO.File]::WriteAllLines([string]$Split.Named['RedirectStandardOutput'], [string[]]$out) }
    if ($Split.Named['RedirectStandardError']) { [System.IO.File]::WriteAllLines([string]$Split.Named['RedirectStandardError'], [string[]]$err) }
    if ($Split.Named['PassThru']) {
        $process = [pscustomobject]@{ ExitCode = $code; HasExited = $true; Id = 0; ProcessName = $Program.Name }
        $process | Add-Member ScriptMethod WaitForExit { $true }
        $process | Add-Member ScriptMethod Kill { }
        $process | Add-Member ScriptMethod Refresh { }
        $process
    }
}

# Start-Process: "-Verb RunAs" with PowerShell and "-EncodedCommand" runs that command here, in place
# and to its end, as the elevated process would (unless the table declines the prompt); a Windows program
# of the shadow folder runs as the tool shadow (its rules give the process's ExitCode); anything else is
# recorded and answered from the table (its lines, and its objects for "-PassThru").
function Invoke-VantrelStartProcess($Cmdlet, [string]$Name, [object[]]$Arguments) {
    $all = @($Arguments)
    $split = Split-VantrelArguments $all @('Wait', 'PassThru', 'NoNewWindow', 'UseNewEnvironment', 'LoadUserProfile')
    $rule = Find-VantrelRule 'Start-Process' $all
    $runAs = [string]$split.Named['Verb'] -eq 'RunAs'
    $filePath = [string]$split.Named['FilePath']
    if (-not $split.Named.ContainsKey('FilePath') -and $split.Positional.Count -gt 0) { $filePath = [string]$split.Positional[0] }
    $argumentList = @($split.Named['ArgumentList'])
    if ($runAs -and $rule -and $rule.decline) {
        Write-VantrelCall 'Start-Process' $all @() $rule
        $refused = [System.ComponentModel.Win32Exception]::new(1223)
        $message = 'This command cannot be run due to the error: ' + $refused.Message
        $Cmdlet.WriteError((New-VantrelError ([System.InvalidOperationException]::new($message, $refused)) `
                    'InvalidOperationException,Microsoft.PowerShell.Commands.StartProcessCommand' 'InvalidOperation'))
        return
    }
    if ($rule -and $rule.error) {
        Write-VantrelCall 'Start-Process' $all @() $rule
        $Cmdlet.WriteError((New-VantrelError ([System.InvalidOperationException]::new([string]$rule.error)) `
                    'InvalidOperationException,Microsoft.PowerShell.Commands.StartProcessCommand' 'InvalidOperation'))
        return
    }
    $encoded = $null
    for ($i = 0; $i -lt $argumentList.Count - 1; $i++) {
        if ([string]$argumentList[$i] -eq '-EncodedCommand') { $encoded = [string]$argumentList[$i + 1] }
    }
    if ($runAs -and $encoded) {
        Write-VantrelCall 'Start-Process' $all @()
        $script = [System.Text.Encoding]::Unicode.GetString([System.Convert]::FromBase64String($encoded))
        $null = Invoke-VantrelJob -Script $script -WorkFolder $env:TEMP -Location (Get-Location).Path
        return
    }
    if ($rule -and -not $rule.decline) {
        Write-VantrelCall 'Start-Process' $all @() $rule
        foreach ($l in @($rule.stdout)) { $l }
        # "-PassThru": the process as the table gives it (its ExitCode, say).
        if ($rule.json) { $rule.json | ConvertFrom-Json | ForEach-Object { $_ } }
        return
    }
    Write-VantrelCall 'Start-Process' $all @()
    if ($filePath -and -not $filePath.Contains('/') -and -not $filePath.Contains('\')) {
        $program = Get-Command -Name $filePath.ToLowerInvariant() -CommandType Application -ErrorAction Ignore |
            Select-Object -First 1
        if ($program) { Invoke-VantrelStartedProgram $program $split }
    }
}
Set-VantrelShadow 'Start-Process' 'Invoke-VantrelStartProcess'

# --- The registry: keys are folders under VANTREL_PS_HIVE, values live in its values.json (a binary value
# as {"binary": [bytes]}) ---

foreach ($root in @('HKLM', 'HKCU', 'HKCR', 'HKU')) {
    if ($env:VANTREL_PS_HIVE) {
        $folder = Join-Path $env:VANTREL_PS_HIVE $root
        $null = New-Item -ItemType Directory -Path $folder -Force
        $null = New-PSDrive -Name $root -PSProvider FileSystem -Root $folder -Scope Global
    }
}

# "HKLM\A\B" for any way of writing a registry path (a drive, Registry::, a key folder's PSPath); null
# for a path that is not the registry's.
function ConvertTo-VantrelKey([string]$Path) {
    if (-not $Path) { return $null }
    # Kept inside: a script file run with "&" has a script scope of its own, where "$script:" variables of
    # this prelude are not found when the prelude's functions are called from it.
    $hiveRoots = @{
        'HKEY_LOCAL_MACHINE' = 'HKLM'; 'HKEY_CURRENT_USER' = 'HKCU'; 'HKEY_CLASSES_ROOT' = 'HKCR';
        'HKEY_USERS' = 'HKU'; 'HKLM' = 'HKLM'; 'HKCU' = 'HKCU'; 'HKCR' = 'HKCR'; 'HKU' = 'HKU'
    }
    $p = $Path -replace '^Microsoft\.PowerShell\.Core\\', ''
    if ($env:VANTREL_PS_HIVE -and $p -like 'FileSystem::*') {
        $fs = $p.Substring(12)
        $hive = [System.IO.Path]::GetFullPath($env:VANTREL_PS_HIVE).TrimEnd('/')
        if ($fs.StartsWith($hive + '/')) { return ($fs.Substring($hive.Length + 1) -replace '/', '\').TrimEnd('\') }
        return $null
    }
    $p = $p -replace '^Registry::', ''
    if ($p -match '^(HKLM|HKCU|HKCR|HKU)(:\\?|\\|$)(.*)$') { return ($Matches[1] + '\' + $Matches[3]).TrimEnd('\') }
    if ($p -match '^(HKEY_[A-Z_]+)\\?(.*)$' -and $hiveRoots.ContainsKey($Matches[1])) {
        return ($hiveRoots[$Matches[1]] + '\' + $Matches[2]).TrimEnd('\')
    }
    return $null
}

function Get-VantrelKeyFolder([string]$Key) {
    return Join-Path $env:VANTREL_PS_HIVE ($Key -replace '\\', '/')
}

function Read-VantrelValues {
    $file = Join-Path $env:VANTREL_PS_HIVE 'values.json'
    if (-not (Test-Path -LiteralPath $file)) { return @{} }
    $all = @{}
    # As hashtables: a key's default value has the empty name, which an object cannot hold.
    $parsed = Get-Content -LiteralPath $file -Raw | ConvertFrom-Json -AsHashtable
    if ($null -eq $parsed) { return $all }
    foreach ($k in $parsed.Keys) {
        $values = [ordered]@{}
        foreach ($name in $parsed[$k].Keys) {
            $x = $parsed[$k][$name]
            # A binary value keeps its type: JSON alone would bring it back as a list of numbers.
            if ($x -is [System.Collections.IDictionary] -and $x.Contains('binary')) {
                $x = [byte[]]@($x['binary'])
            } elseif ($x -is [System.Collections.IList]) {
                $x = @($x)
            }
            $values[$name] = $x
        }
        $all[$k] = $values
    }
    return $all
}

function Write-VantrelValues($All) {
    $file = Join-Path $env:VANTREL_PS_HIVE 'values.json'
    foreach ($values in $All.Values) {
        foreach ($n in @($values.Keys)) {
            $x = $values[$n]
            if ($x -is [byte[]]) { $values[$n] = [ordered]@{ binary = @($x | ForEach-Object { [int]$_ }) } }
        }
    }
    [System.IO.File]::WriteAllText($file, ($All | ConvertTo-Json -Depth 5))
}

# The named parameters and positional words of a simple function's arguments.
function Split-VantrelArguments([object[]]$Arguments, [string[]]$Switches) {
    $named = @{}
    $positional = @()
    for ($i = 0; $i -lt $Arguments.Count; $i++) {
        $a = $Arguments[$i]
        if ($a -is [string] -and $a -match '^-([A-Za-z]+):?$') {
            $name = $Matches[1]
            if ($Switches -contains $name) { $named[$name] = $true; continue }
            $named[$name] = $Arguments[$i + 1]
            $i++
            continue
        }
        $positional += , $a
    }
    return @{ Named = $named; Positional = $positional }
}

function Get-VantrelPaths($Split, [object[]]$Piped) {
    $paths = @()
    foreach ($n in @('LiteralPath', 'Path', 'PSPath', 'FilePath')) { if ($Split.Named.ContainsKey($n)) { $paths += @($Split.Named[$n]) } }
    if (-not $paths -and $Split.Positional.Count -gt 0) { $paths += @($Split.Positional[0]) }
    if (-not $paths) { foreach ($p in $Piped) { if ($p.PSPath) { $paths += $p.PSPath } } }
    return @($paths | ForEach-Object { [string]$_ })
}

function Write-VantrelRegistryError([string]$Message, $Split, [string]$Category = 'ObjectNotFound') {
    if ($Split.Named.ContainsKey('ErrorAction')) { $ErrorActionPreference = [string]$Split.Named['ErrorAction'] }
    Write-Error -Message $Message -Category $Category
}

function Get-ItemProperty {
    $piped = @($input)
    $split = Split-VantrelArguments $args @('Force')
    # A rule with an error stands for a value Windows refuses to read (access denied), unlike one missing.
    $refused = Find-VantrelRule 'Get-ItemProperty' $args
    if ($refused -and $refused.error) {
        Write-VantrelCall 'Get-ItemProperty' $args @() $refused
        if ($split.Named.ContainsKey('ErrorAction')) { $ErrorActionPreference = [string]$split.Named['ErrorAction'] }
        Write-Error -Message $refused.error -Category PermissionDenied
        return
    }
    $paths = Get-VantrelPaths $split $piped
    $keys = @($paths | ForEach-Object { ConvertTo-VantrelKey $_ })
    # A wildcard in the last part names every sub-key that matches it.
    $keys = @(foreach ($k in $keys) {
        if ($null -eq $k -or $k -notmatch '[*?]') { $k; continue }
        $cut = $k.LastIndexOf('\')
        $parent = $k.Substring(0, $cut)
        $pattern = $k.Substring($cut + 1)
        $folder = Get-VantrelKeyFolder $parent
        if (Test-Path -LiteralPath $folder) {
            foreach ($child in [System.IO.Directory]::GetDirectories($folder)) {
                $leaf = [System.IO.Path]::GetFileName($child)
                if ($leaf -like $pattern) { $parent + '\' + $leaf }
            }
        }
    })
    if ($paths -and -not $keys) { return }
    if (-not $paths -or $keys -contains $null) {
        if ($piped) { return $piped | Microsoft.PowerShell.Management\Get-ItemProperty @args }
        return Microsoft.PowerShell.Management\Get-ItemProperty @args
    }
    $wanted = $split.Named['Name']
    if (-not $wanted -and $split.Positional.Count -gt 1) { $wanted = $split.Positional[1] }
    $all = Read-VantrelValues
    foreach ($key in $keys) {
        # A rule may also name the key and value as the call is recorded: one read refused alone.
        $one = Find-VantrelRule 'Get-ItemProperty' @($key, $wanted)
        if ($one -and $one.error) {
            Write-VantrelCall 'Get-ItemProperty' @($key, $wanted) @() $one
            Write-VantrelRegistryError ([string]$one.error) $split 'PermissionDenied'
            continue
        }
        Write-VantrelCall 'Get-ItemProperty' @($key, $wanted) @()
        if (-not (Test-Path -LiteralPath (Get-VantrelKeyFolder $key))) {
            Write-VantrelRegistryError "Cannot find path '$key' because it does not exist." $split
            continue
        }
        if (Test-Path -LiteralPath (Join-Path (Get-VantrelKeyFolder $key) '.denied')) {
            Write-VantrelRegistryError "Requested registry access is not allowed." $split 'PermissionDenied'
            continue
        }
        $values = $all[$key.ToLowerInvariant()]
        if (-not $values) { $values = @{} }
        $object = [ordered]@{}
        # The key's default value shows as "(default)", as the registry provider shows it.
        foreach ($n in $values.Keys) { $object[$(if ($n -eq '') { '(default)' } else { $n })] = $values[$n] }
        if ($wanted) {
            $missing = @(@($wanted) | Where-Object { -not $values.Contains([string]$_) })
            if ($missing) {
                Write-VantrelRegistryError "Property $($missing[0]) does not exist at path $key." $split
                continue
            }
        }
        $object['PSPath'] = 'Microsoft.PowerShell.Core\Registry::' + $key
        $object['PSChildName'] = ($key -split '\\')[-1]
        [pscustomobject]$object
    }
}

function Get-ItemPropertyValue {
    $split = Split-VantrelArguments $args @()
    $name = $split.Named['Name']
    if (-not $name -and $split.Positional.Count -gt 1) { $name = $split.Positional[1] }
    $item = Get-ItemProperty @args
    if ($item) { $item.$name }
}

# "HKEY_LOCAL_MACHINE\A": the key as the registry provider names it in its errors.
function ConvertTo-VantrelProviderPath([string]$Key) {
    $long = @{ 'HKLM' = 'HKEY_LOCAL_MACHINE'; 'HKCU' = 'HKEY_CURRENT_USER'; 'HKCR' = 'HKEY_CLASSES_ROOT'; 'HKU' = 'HKEY_USERS' }
    $root, $rest = $Key -split '\\', 2
    if ($rest) { return $long[$root] + '\' + $rest }
    return $long[$root]
}

function Test-VantrelKey([string]$Key) {
    return [System.IO.Directory]::Exists((Get-VantrelKeyFolder $Key))
}

function Get-VantrelParentKey([string]$Key) {
    $cut = $Key.LastIndexOf('\')
    if ($cut -lt 0) { return '' }
    return $Key.Substring(0, $cut)
}

# The refusal ("*registry" rule) that answers a write of the registry, or none. $Kind: "value" (the value
# $Name of $Key), "create" ($Key itself) or "remove" ($Key with what it holds). Creating or removing a
# key writes its parent, as on Windows.
function Find-VantrelRegistryRefusal([string]$Kind, [string]$Key, [string]$Name) {
    $k = $Key.ToLowerInvariant()
    $parent = (Get-VantrelParentKey $k)
    $found = $null
    foreach ($rule in Get-VantrelTable) {
        if ($rule.command -ne '*registry') { continue }
        $rk = [string]$rule.key
        $wholeKey = $null -eq $rule.name
        $hit = switch ($Kind) {
            'value' { $rule.scope -eq 'write' -and $rk -eq $k -and ($wholeKey -or [string]$rule.name -eq $Name) }
            'create' { ($rule.scope -eq 'create' -and $rk -eq $k) -or ($rule.scope -eq 'write' -and $wholeKey -and ($rk -eq $k -or $rk -eq $parent)) }
            'remove' { $rule.scope -eq 'write' -and $wholeKey -and ($rk -eq $k -or $rk -eq $parent -or $rk.StartsWith($k + '\')) }
        }
        if ($hit) { $found = $rule }
    }
    return $found
}

# What the registry provider writes when Windows refuses to open a key for writing.
function Write-VantrelRegistryDenial($Cmdlet, [string]$Key) {
    $e = [System.Security.SecurityException]::new('Requested registry access is not allowed.')
    $Cmdlet.WriteError((New-VantrelError $e 'System.Security.SecurityException' 'PermissionDenied' (ConvertTo-VantrelProviderPath $Key)))
}

function Write-VantrelKeyNotFound($Cmdlet, [string]$Path) {
    $e = [System.Management.Automation.ItemNotFoundException]::new("Cannot find path '$Path' because it does not exist.")
    $Cmdlet.WriteError((New-VantrelError $e 'PathNotFound' 'ObjectNotFound' $Path))
}

# A rule of the test's for this cmdlet with an error: the call fails with it and does nothing.
function Test-VantrelRuleError($Cmdlet, [string]$Command, [object[]]$Arguments) {
    $rule = Find-VantrelRule $Command $Arguments
    if (-not $rule -or -not $rule.error) { return $false }
    Write-VantrelCall $Command $Arguments @() $rule
    $Cmdlet.WriteError((New-VantrelRuleError $rule $Command))
    return $true
}

# A value as the registry stores it when the cmdlet names its kind (-Type, -PropertyType).
function ConvertTo-VantrelRegistryValue($Value, [string]$Kind) {
    switch ($Kind) {
        'DWord' { return [int]$Value }
        'QWord' { return [long]$Value }
        'String' { return [string]$Value }
        'ExpandString' { return [string]$Value }
        'MultiString' { return , [string[]]@($Value) }
        'Binary' { return , [byte[]]@($Value) }
    }
    return $Value
}

# Set-ItemProperty and New-ItemProperty of the registry: the key must exist and be writable; New- refuses a
# value that exists unless -Force.
function Invoke-VantrelSetValue($Cmdlet, [string]$Command, [object[]]$Arguments, [object[]]$Piped, [bool]$ExpectingInput) {
    $split = Split-VantrelArguments $Arguments @('Force', 'PassThru')
    $paths = @(Get-VantrelPaths $split $Piped)
    $keys = @($paths | ForEach-Object { ConvertTo-VantrelKey $_ })
    if (-not $paths -or $keys -contains $null) { return Invoke-VantrelRealCmdlet $Cmdlet $Command $Arguments $Piped $ExpectingInput }
    $name = $split.Named['Name']
    if (-not $split.Named.ContainsKey('Name') -and $split.Positional.Count -gt 1) { $name = $split.Positional[1] }
    $value = $split.Named['Value']
    if (-not $split.Named.ContainsKey('Value') -and $split.Positional.Count -gt 2) { $value = $split.Positional[2] }
    $kind = [string]$(if ($split.Named.ContainsKey('PropertyType')) { $split.Named['PropertyType'] } else { $split.Named['Type'] })
    try { $value = ConvertTo-VantrelRegistryValue $value $kind }
    catch {
        # A DWord of 4294967295, say: the provider's own refusal of the value.
        $e = [System.ArgumentException]::new('The type of the value object did not match the specified RegistryValueKind or the object could not be properly converted.')
        $Cmdlet.WriteError((New-VantrelError $e 'System.ArgumentException' 'InvalidArgument' $paths[0]))
        return
    }
    for ($i = 0; $i -lt $keys.Count; $i++) {
        $key = $keys[$i]
        $written = @($key, $name, $value)
        if (Test-VantrelRuleError $Cmdlet $Command $written) { continue }
        if (-not (Test-VantrelKey $key)) {
            Write-VantrelCall $Command $written @()
            Write-VantrelKeyNotFound $Cmdlet $paths[$i]
            continue
        }
        $refusal = Find-VantrelRegistryRefusal 'value' $key ([string]$name)
        Write-VantrelCall $Command $written @() $refusal
        if ($refusal) {
            Write-VantrelRegistryDenial $Cmdlet $key
            continue
        }
        $all = Read-VantrelValues
        $lower = $key.ToLowerInvariant()
        if (-not $all[$lower]) { $all[$lower] = [ordered]@{} }
        if ($Command -eq 'New-ItemProperty' -and $all[$lower].Contains([string]$name) -and -not $split.Named['Force']) {
            $Cmdlet.WriteError((New-VantrelError ([System.IO.IOException]::new('The property already exists.')) `
                        'System.IO.IOException' 'ResourceExists' (ConvertTo-VantrelProviderPath $key)))
            continue
        }
        $all[$lower][[string]$name] = $value
        Write-VantrelValues $all
        if ($Command -eq 'New-ItemProperty' -or $split.Named['PassThru']) {
            [pscustomobject]@{ $([string]$name) = $value; PSPath = 'Microsoft.PowerShell.Core\Registry::' + (ConvertTo-VantrelProviderPath $key) }
        }
    }
}
Set-VantrelShadow 'Set-ItemProperty' 'Invoke-VantrelSetValue'
Set-VantrelShadow 'New-ItemProperty' 'Invoke-VantrelSetValue'

function Invoke-VantrelRemoveValue($Cmdlet, [string]$Command, [object[]]$Arguments, [object[]]$Piped, [bool]$ExpectingInput) {
    $split = Split-VantrelArguments $Arguments @('Force')
    $paths = @(Get-VantrelPaths $split $Piped)
    $keys = @($paths | ForEach-Object { ConvertTo-VantrelKey $_ })
    if (-not $paths -or $keys -contains $null) { return Invoke-VantrelRealCmdlet $Cmdlet $Command $Arguments $Piped $ExpectingInput }
    $names = $split.Named['Name']
    if (-not $split.Named.ContainsKey('Name') -and $split.Positional.Count -gt 1) { $names = $split.Positional[1] }
    for ($i = 0; $i -lt $keys.Count; $i++) {
        $key = $keys[$i]
        foreach ($name in @($names)) {
            $written = @($key, $name)
            if (Test-VantrelRuleError $Cmdlet $Command $written) { continue }
            if (-not (Test-VantrelKey $key)) {
                Write-VantrelCall $Command $written @()
                Write-VantrelKeyNotFound $Cmdlet $paths[$i]
                continue
            }
            $all = Read-VantrelValues
            $lower = $key.ToLowerInvariant()
            if (-not $all[$lower] -or -not $all[$lower].Contains([string]$name)) {
                Write-VantrelCall $Command $written @()
                $e = [System.Management.Automation.PSArgumentException]::new("Property $name does not exist at path $(ConvertTo-VantrelProviderPath $key).")
                $Cmdlet.WriteError((New-VantrelError $e 'System.Management.Automation.PSArgumentException' 'InvalidArgument' $name))
                continue
            }
            $refusal = Find-VantrelRegistryRefusal 'value' $key ([string]$name)
            Write-VantrelCall $Command $written @() $refusal
            if ($refusal) {
                Write-VantrelRegistryDenial $Cmdlet $key
                continue
            }
            $all[$lower].Remove([string]$name)
            Write-VantrelValues $all
        }
    }
}
Set-VantrelShadow 'Remove-ItemProperty' 'Invoke-VantrelRemoveValue'

# The keys a registry path names ("*" in its last part: every sub-key that matches).
function Resolve-VantrelKeys([string]$Path) {
    $key = ConvertTo-VantrelKey $Path
    if ($null -eq $key -or $key -notmatch '[*?]') { return $key }
    $parent = Get-VantrelParentKey $key
    $pattern = $key.Substring($parent.Length + 1)
    $folder = Get-VantrelKeyFolder $parent
    if ([System.IO.Directory]::Exists($folder)) {
        foreach ($child in [System.IO.Directory]::GetDirectories($folder)) {
            $leaf = [System.IO.Path]::GetFileName($child)
            if ($leaf -like $pattern) { $parent + '\' + $leaf }
        }
    }
}

# A key and what it holds, gone: its folder and its values and those of its sub-keys.
function Remove-VantrelKeyTree([string]$Key) {
    [System.IO.Directory]::Delete((Get-VantrelKeyFolder $Key), $true)
    $all = Read-VantrelValues
    $lower = $Key.ToLowerInvariant()
    foreach ($k in @($all.Keys)) { if ($k -eq $lower -or $k.StartsWith($lower + '\')) { $all.Remove($k) } }
    Write-VantrelValues $all
}

# New-Item of a registry key, as the provider makes one: an existing key is an error, or with -Force is
# made again empty; a missing parent is an error, or with -Force is made first. Nothing is made when any
# key on the way is refused.
function New-VantrelKey($Cmdlet, [string]$Key, [string]$Path, [bool]$Force) {
    if (Test-VantrelRuleError $Cmdlet 'New-Item' @($Key)) { return }
    $refusal = $null
    $toMake = @()
    if (Test-VantrelKey $Key) {
        if (-not $Force) {
            Write-VantrelCall 'New-Item' @($Key) @()
            $Cmdlet.WriteError((New-VantrelError ([System.IO.IOException]::new('A key at this path already exists.')) `
                        'System.IO.IOException' 'ResourceExists' (ConvertTo-VantrelProviderPath $Key)))
            return
        }
        $refusal = Find-VantrelRegistryRefusal 'remove' $Key ''
        $toMake = @($Key)
    } else {
        for ($k = $Key; $k.Contains('\') -and -not (Test-VantrelKey $k); $k = Get-VantrelParentKey $k) { $toMake += $k }
        if ($toMake.Count -gt 1 -and -not $Force) {
            Write-VantrelCall 'New-Item' @($Key) @()
            $e = [System.ArgumentException]::new('The registry key at the specified path does not exist.')
            $Cmdlet.WriteError((New-VantrelError $e 'System.ArgumentException' 'InvalidArgument' (ConvertTo-VantrelProviderPath (Get-VantrelParentKey $Key))))
            return
        }
    }
    foreach ($k in $toMake) { if (-not $refusal) { $refusal = Find-VantrelRegistryRefusal 'create' $k '' } }
    Write-VantrelCall 'New-Item' @($Key) @() $refusal
    if ($refusal) {
        Write-VantrelRegistryDenial $Cmdlet $Key
        return
    }
    if (Test-VantrelKey $Key) { Remove-VantrelKeyTree $Key }
    [System.IO.Directory]::CreateDirectory((Get-VantrelKeyFolder $Key))
}

function Remove-VantrelKey($Cmdlet, [string]$Key, [string]$Path) {
    if (Test-VantrelRuleError $Cmdlet 'Remove-Item' @($Key)) { return }
    if (-not (Test-VantrelKey $Key)) {
        Write-VantrelCall 'Remove-Item' @($Key) @()
        Write-VantrelKeyNotFound $Cmdlet $Path
        return
    }
    $refusal = Find-VantrelRegistryRefusal 'remove' $Key ''
    Write-VantrelCall 'Remove-Item' @($Key) @() $refusal
    if ($refusal) {
        Write-VantrelRegistryDenial $Cmdlet $Key
        return
    }
    Remove-VantrelKeyTree $Key
}

# The full paths a file cmdlet's path arguments name (wildcards expanded for -Path and positional ones).
function Resolve-VantrelFilePaths([object[]]$Paths, [bool]$Literal) {
    foreach ($p in $Paths) {
        $text = [string]$p
        if ($text -match '^Microsoft\.PowerShell\.Core\\FileSystem::') { $text = $text.Substring($Matches[0].Length) }
        $resolved = @()
        if (-not $Literal -and $text -match '[*?\[]') {
            $resolved = @(Resolve-Path -Path $text -ErrorAction Ignore | ForEach-Object { $_.ProviderPath })
        }
        if ($resolved) { $resolved } else { $ExecutionContext.SessionState.Path.GetUnresolvedProviderPathFromPSPath($text) }
    }
}

# The refusal ("*path" rule) that answers a change of one of these full paths (with $Within, of a folder
# and what it holds), or none.
function Find-VantrelPathRefusal([string[]]$Paths, [bool]$Within) {
    $rules = @(Get-VantrelTable | Where-Object { $_.command -eq '*path' })
    if (-not $rules) { return $null }
    foreach ($path in $Paths) {
        $candidates = @($path.Replace('\', '/'))
        if ($Within -and [System.IO.Directory]::Exists($path)) {
            $candidates += @([System.IO.Directory]::EnumerateFileSystemEntries($path, '*', 'AllDirectories') | ForEach-Object { $_.Replace('\', '/') })
        }
        foreach ($rule in $rules) {
            foreach ($c in $candidates) {
                if ($c -match [string]$rule.path) { return [pscustomobject]@{ Rule = $rule; Path = $c } }
            }
        }
    }
    return $null
}

# A .NET file call on a refused path throws what .NET throws there, as PowerShell reports a method's
# exception.
function Assert-VantrelPathChange([string]$Method, [int]$Count, [string[]]$Paths, [bool]$Within) {
    $full = @($Paths | ForEach-Object { [System.IO.Path]::GetFullPath($_, (Get-Location).Path) })
    $refused = Find-VantrelPathRefusal $full $Within
    if (-not $refused) { return }
    Write-VantrelCall $Method $full @() $refused.Rule
    $e = [System.UnauthorizedAccessException]::new("Access to the path '$($refused.Path)' is denied.")
    throw [System.Management.Automation.MethodInvocationException]::new(
        "Exception calling `"$Method`" with `"$Count`" argument(s): `"$($e.Message)`"", $e)
}

# A file cmdlet on a refused path: the error the file system provider writes, and nothing done.
function Test-VantrelPathDenied($Cmdlet, [string]$Command, [string[]]$Paths, [bool]$Within) {
    $refused = Find-VantrelPathRefusal $Paths $Within
    if (-not $refused) { return $false }
    Write-VantrelCall $Command $Paths @() $refused.Rule
    $e = [System.UnauthorizedAccessException]::new("Access to the path '$($refused.Path)' is denied.")
    $id = switch ($Command) {
        'Remove-Item' { 'RemoveFileSystemItemUnAuthorizedAccess' }
        'New-Item' { 'NewItemUnauthorizedAccessError' }
        'Copy-Item' { 'CopyFileInfoItemUnauthorizedAccessError' }
        'Move-Item' { 'MoveFileInfoItemUnauthorizedAccessError' }
        default { 'GetContentWriterUnauthorizedAccessError' }
    }
    $record = New-VantrelError $e $id 'PermissionDenied' $refused.Path
    if ($Command -eq 'Remove-Item') {
        $record.ErrorDetails = [System.Management.Automation.ErrorDetails]::new(
            "Cannot remove item $($Paths[0]): Access to the path '$([System.IO.Path]::GetFileName($refused.Path))' is denied.")
    }
    $Cmdlet.WriteError($record)
    return $true
}

# The full paths a file cmdlet changes, with "/", as a rule of the test's for that cmdlet matches them.
function ConvertTo-VantrelRulePaths([string[]]$Paths) {
    return @($Paths | ForEach-Object { $_.Replace('\', '/') })
}

function Invoke-VantrelNewItem($Cmdlet, [string]$Command, [object[]]$Arguments, [object[]]$Piped, [bool]$ExpectingInput) {
    $split = Split-VantrelArguments $Arguments @('Force')
    $paths = @(Get-VantrelPaths $split @())
    if (-not $paths) { $paths = @('.') }
    $keys = @($paths | ForEach-Object { ConvertTo-VantrelKey $_ })
    if ($keys -notcontains $null) {
        if ($split.Named['Name']) { $keys = @($keys | ForEach-Object { $_ + '\' + [string]$split.Named['Name'] }) }
        for ($i = 0; $i -lt $keys.Count; $i++) { New-VantrelKey $Cmdlet $keys[$i] $paths[$i] ([bool]$split.Named['Force']) }
        return
    }
    if ($split.Named['Name']) { $paths = @($paths | ForEach-Object { Join-Path ([string]$_) ([string]$split.Named['Name']) }) }
    $files = @(Resolve-VantrelFilePaths $paths $true)
    if (Test-VantrelRuleError $Cmdlet $Command (ConvertTo-VantrelRulePaths $files)) { return }
    if (Test-VantrelPathDenied $Cmdlet $Command $files $false) { return }
    Invoke-VantrelRealCmdlet $Cmdlet $Command $Arguments $Piped $ExpectingInput
}
Set-VantrelShadow 'New-Item' 'Invoke-VantrelNewItem'

function Invoke-VantrelRemoveItem($Cmdlet, [string]$Command, [object[]]$Arguments, [object[]]$Piped, [bool]$ExpectingInput) {
    $split = Split-VantrelArguments $Arguments @('Force', 'Recurse')
    $paths = @(Get-VantrelPaths $split $Piped)
    if ($paths -and -not @($paths | Where-Object { $null -eq (ConvertTo-VantrelKey $_) })) {
        foreach ($path in $paths) {
            foreach ($key in @(Resolve-VantrelKeys $path)) { Remove-VantrelKey $Cmdlet $key $path }
        }
        return
    }
    $files = @(Resolve-VantrelFilePaths $paths ($split.Named.ContainsKey('LiteralPath') -or $ExpectingInput))
    if (Test-VantrelRuleError $Cmdlet $Command (ConvertTo-VantrelRulePaths $files)) { return }
    if (Test-VantrelPathDenied $Cmdlet $Command $files $true) { return }
    Invoke-VantrelRealCmdlet $Cmdlet $Command $Arguments $Piped $ExpectingInput
}
Set-VantrelShadow 'Remove-Item' 'Invoke-VantrelRemoveItem'

# The file cmdlets that write or move what a refused path names, or that a rule of the test's fails by
# name (matched against the full paths they change); defined only when the test refuses one of those, so
# that the others run the cmdlets themselves.
function Invoke-VantrelFileWrite($Cmdlet, [string]$Command, [object[]]$Arguments, [object[]]$Piped, [bool]$ExpectingInput) {
    $split = Split-VantrelArguments $Arguments @('Force', 'Recurse', 'PassThru', 'NoNewline', 'Container', 'Append', 'NoClobber')
    $literal = $split.Named.ContainsKey('LiteralPath')
    $sources = @(Get-VantrelPaths $split $(if ($Command -in 'Copy-Item', 'Move-Item') { $Piped } else { @() }))
    $changed = @()
    if ($Command -in 'Copy-Item', 'Move-Item') {
        $destination = $split.Named['Destination']
        if (-not $split.Named.ContainsKey('Destination') -and $split.Positional.Count -gt 1) { $destination = $split.Positional[1] }
        $to = @(Resolve-VantrelFilePaths @($destination) $true)[0]
        foreach ($from in @(Resolve-VantrelFilePaths $sources $literal)) {
            $changed += $(if ([System.IO.Directory]::Exists($to)) { Join-Path $to ([System.IO.Path]::GetFileName($from)) } else { $to })
            if ($Command -eq 'Move-Item') { $changed += $from }
        }
    } else {
        $changed = @(Resolve-VantrelFilePaths $sources $literal)
    }
    if (Test-VantrelRuleError $Cmdlet $Command (ConvertTo-VantrelRulePaths $changed)) { return }
    if (Test-VantrelPathDenied $Cmdlet $Command $changed ($Command -in 'Copy-Item', 'Move-Item')) { return }
    Invoke-VantrelRealCmdlet $Cmdlet $Command $Arguments $Piped $ExpectingInput
}
# Also for a rule of the test's that fails one of them by name.
$vantrelFileWrites = @('Set-Content', 'Add-Content', 'Clear-Content', 'Out-File', 'Copy-Item', 'Move-Item')
if (@(Get-VantrelTable | Where-Object { $_.command -eq '*path' -or ($_.error -and $vantrelFileWrites -contains $_.command) })) {
    foreach ($name in $vantrelFileWrites) {
        Set-VantrelShadow $name 'Invoke-VantrelFileWrite'
    }
}

# Get-FileHash of a file a rule of the test's fails by its full path (with "/"): the rule's error, no
# digest. Defined only when the test fails one.
function Invoke-VantrelFileRead($Cmdlet, [string]$Command, [object[]]$Arguments, [object[]]$Piped, [bool]$ExpectingInput) {
    $split = Split-VantrelArguments $Arguments @()
    $files = @(Resolve-VantrelFilePaths @(Get-VantrelPaths $split @()) $split.Named.ContainsKey('LiteralPath'))
    if (Test-VantrelRuleError $Cmdlet $Command (ConvertTo-VantrelRulePaths $files)) { return }
    Invoke-VantrelRealCmdlet $Cmdlet $Command $Arguments $Piped $ExpectingInput
}
if (@(Get-VantrelTable | Where-Object { $_.error -and $_.command -eq 'Get-FileHash' })) {
    Set-VantrelShadow 'Get-FileHash' 'Invoke-VantrelFileRead'
}

# Folders whose full path a "*list" rule of the test's matches cannot be listed: Get-ChildItem of one
# writes Windows' "Access to the path … is denied." (PermissionDenied) and gives nothing; a recursive
# listing above one gives the rest and that error for each. Defined only when the test refuses one.
function Get-VantrelListingRefusals([string]$Root, [bool]$Recurse) {
    $rules = @(Get-VantrelTable | Where-Object { $_.command -eq '*list' })
    $folders = @($Root)
    if ($Recurse -and [System.IO.Directory]::Exists($Root)) {
        $folders += @([System.IO.Directory]::EnumerateDirectories($Root, '*', 'AllDirectories'))
    }
    foreach ($folder in $folders) {
        foreach ($rule in $rules) {
            if ($folder.Replace('\', '/') -match [string]$rule.path) { [pscustomobject]@{ Rule = $rule; Path = $folder }; break }
        }
    }
}
function Invoke-VantrelListing($Cmdlet, [string]$Command, [object[]]$Arguments, [object[]]$Piped, [bool]$ExpectingInput) {
    $split = Split-VantrelArguments $Arguments @('Force', 'Recurse', 'File', 'Directory', 'Hidden', 'ReadOnly', 'System', 'Name')
    $paths = @(Get-VantrelPaths $split @())
    $literal = $split.Named.ContainsKey('LiteralPath')
    $files = @(Resolve-VantrelFilePaths $paths $literal | Where-Object { [System.IO.Directory]::Exists($_) })
    $refused = @(foreach ($f in $files) { Get-VantrelListingRefusals $f ([bool]$split.Named['Recurse']) })
    if (-not $refused -or $ExpectingInput -or $files.Count -ne 1) {
        Invoke-VantrelRealCmdlet $Cmdlet $Command $Arguments $Piped $ExpectingInput
        return
    }
    $closed = @($refused | ForEach-Object { $_.Path })
    if ($closed -notcontains $files[0]) {
        $items = @(Invoke-VantrelRealCmdlet $Cmdlet $Command $Arguments $Piped $ExpectingInput)
        foreach ($item in $items) {
            $full = if ($item -is [System.IO.FileSystemInfo]) { $item.FullName } else { [string]$item }
            $inside = $closed | Where-Object { $full.StartsWith($_ + [System.IO.Path]::DirectorySeparatorChar) }
            if (-not $inside) { $item }
        }
    }
    foreach ($r in $refused) {
        Write-VantrelCall $Command @($r.Path) @() $r.Rule
        $e = [System.UnauthorizedAccessException]::new("Access to the path '$($r.Path)' is denied.")
        $Cmdlet.WriteError((New-VantrelError $e 'DirUnauthorizedAccessError' 'PermissionDenied' $r.Path))
    }
}
if (@(Get-VantrelTable | Where-Object { $_.command -eq '*list' })) {
    Set-VantrelShadow 'Get-ChildItem' 'Invoke-VantrelListing'
}

# The account's own security identifier (see engine.ps1): the rule's first line, else the harness
# account's; a rule's error is the exception the token's reading raises.
function Get-VantrelUserSid {
    $rule = Find-VantrelRule 'WindowsIdentity.User' @()
    Write-VantrelCall 'WindowsIdentity.User' @() @() $rule
    if ($rule -and $rule.error) { throw $rule.error }
    $answer = @(@($rule.stdout) | Where-Object { $null -ne $_ })
    if ($answer.Count -gt 0) { return [string]$answer[0] }
    return 'S-1-5-21-1001'
}

# A key's folder read as the key Get-Item and Get-ChildItem give on Windows: its values by name.
Update-TypeData -TypeName System.IO.DirectoryInfo -MemberType ScriptMethod -MemberName GetValue -Force -Value {
    param($name)
    $key = ConvertTo-VantrelKey ('FileSystem::' + $this.FullName)
    if (-not $key) { return $null }
    $values = (Read-VantrelValues)[$key.ToLowerInvariant()]
    if ($values -and $values.Contains([string]$name)) { return $values[[string]$name] }
    return $null
}

# ======================================================================================================
# COM objects, compiled Win32 types and downloads. On Linux PowerShell has no COM, no Windows DLL behind a
# [DllImport] and no business reaching the network: each gets a stand-in that records its calls and
# answers from the test's table. Rule commands: "New-Object" (match "-ComObject <ProgId>") and "Add-Type"
# (match the names the call declares) fail with their "error"; the stand-ins' own methods are commands of
# their own ("IUpdateSearcher.Search", "WebClient.DownloadFile", "EmptyWorkingSet", ...).
# ======================================================================================================

# The first object a stand-in method answers with: a line of the rule, else its first JSON value.
function Get-VantrelAnswer([string]$Command, [object[]]$Arguments) {
    $rule = Find-VantrelRule $Command $Arguments
    Write-VantrelCall $Command $Arguments @() $rule
    if (-not $rule) { return $null }
    if ($rule.error) { throw $rule.error }
    $answer = @(@($rule.stdout) | Where-Object { $null -ne $_ })
    if ($rule.json) { $answer += @($rule.json | ConvertFrom-Json | ForEach-Object { $_ }) }
    if ($answer.Count -gt 0) { return , $answer[0] }
    return $null
}

# [runspacefactory]::CreateRunspacePool(min, max) (see engine.ps1): the scripts a pool runs live in child
# runspaces, which no shadow of the prelude reaches. A "RunspacePool.Create" rule's error is thrown as the
# pool is made (a system whose language policy refuses it); with a "RunspacePool.Loop" rule's error the
# pool is made in a runspace that runs no script, so every script given to it fails when invoked, as one
# Windows stopped would. Both are recorded when the pool is made.
class VantrelRunspaces {
    static [System.Management.Automation.Runspaces.RunspacePool] CreateRunspacePool([int]$Min, [int]$Max) {
        $refused = Find-VantrelRule 'RunspacePool.Create' @($Min, $Max)
        Write-VantrelCall 'RunspacePool.Create' @($Min, $Max) @() $refused
        if ($refused -and $refused.error) {
            throw [System.Management.Automation.PSInvalidOperationException]::new([string]$refused.error)
        }
        $state = [initialsessionstate]::CreateDefault()
        $loop = Find-VantrelRule 'RunspacePool.Loop' @()
        if ($loop -and $loop.error) {
            Write-VantrelCall 'RunspacePool.Loop' @() @() $loop
            $state.LanguageMode = [System.Management.Automation.PSLanguageMode]::NoLanguage
        }
        $pool = [runspacefactory]::CreateRunspacePool($state)
        [void]$pool.SetMaxRunspaces($Max)
        [void]$pool.SetMinRunspaces($Min)
        return $pool
    }
}

# Windows.Media.Devices.MediaDevice: the default endpoint's id is the rule's first line; a rule's error is
# the exception Windows Runtime raises.
class VantrelMediaDevice {
    static [string] GetDefaultAudioRenderId([int]$Role) { return [string](Get-VantrelAnswer 'MediaDevice.GetDefaultAudioRenderId' @($Role)) }
    static [string] GetDefaultAudioCaptureId([int]$Role) { return [string](Get-VantrelAnswer 'MediaDevice.GetDefaultAudioCaptureId' @($Role)) }
}

# A shortcut file of the tests is the JSON of its properties (TargetPath, Arguments, IconLocation, ...).
function New-VantrelShortcut([string]$Path) {
    $shortcut = [pscustomobject]@{
        FullName = $Path; TargetPath = ''; Arguments = ''; IconLocation = ','; WorkingDirectory = ''; Description = ''
    }
    if (Test-Path -LiteralPath $Path -PathType Leaf) {
        $saved = $null
        try { $saved = [System.IO.File]::ReadAllText($Path) | ConvertFrom-Json } catch { }
        if (-not $saved) { throw "The shortcut '$Path' cannot be read." }
        foreach ($p in $saved.PSObject.Properties) { $shortcut.($p.Name) = [string]$p.Value }
    }
    $shortcut | Add-Member ScriptMethod Save {
        $o = [ordered]@{}
        foreach ($n in 'TargetPath', 'Arguments', 'IconLocation', 'WorkingDirectory', 'Description') { $o[$n] = $this.$n }
        [System.IO.File]::WriteAllText($this.FullName, ($o | ConvertTo-Json))
    }
    return $shortcut
}

# Windows Update: the searches, the download and the install answer from the table; an update is the
# JSON the test gives (Title, Identity.UpdateID, DriverHardwareID, ...).
function New-VantrelUpdateSession {
    $session = [pscustomobject]@{}
    $session | Add-Member ScriptMethod CreateUpdateSearcher {
        $searcher = [pscustomobject]@{}
        $searcher | Add-Member ScriptMethod Search {
            param($criteria)
            $rule = Find-VantrelRule 'IUpdateSearcher.Search' @($criteria)
            Write-VantrelCall 'IUpdateSearcher.Search' @($criteria) @() $rule
            if ($rule -and $rule.error) { throw $rule.error }
            $updates = @()
            if ($rule -and $rule.json) { $updates = @($rule.json | ConvertFrom-Json | ForEach-Object { $_ }) }
            return [pscustomobject]@{ ResultCode = 2; Updates = $updates }
        }
        return $searcher
    }
    $session | Add-Member ScriptMethod CreateUpdateDownloader {
        $downloader = [pscustomobject]@{ Updates = $null }
        $downloader | Add-Member ScriptMethod Download {
            $ids = @($this.Updates | ForEach-Object { [string]$_.Identity.UpdateID })
            return Get-VantrelAnswer 'IUpdateDownloader.Download' $ids
        }
        return $downloader
    }
    $session | Add-Member ScriptMethod CreateUpdateInstaller {
        $installer = [pscustomobject]@{ Updates = $null }
        $installer | Add-Member ScriptMethod Install {
            $ids = @($this.Updates | ForEach-Object { [string]$_.Identity.UpdateID })
            return Get-VantrelAnswer 'IUpdateInstaller.Install' $ids
        }
        return $installer
    }
    return $session
}

function New-VantrelComObject([string]$ProgId) {
    Write-VantrelCall 'New-Object' @('-ComObject', $ProgId) @()
    switch ($ProgId) {
        'WScript.Shell' {
            $shell = [pscustomobject]@{}
            $shell | Add-Member ScriptMethod CreateShortcut { param($path) New-VantrelShortcut $path }
            return $shell
        }
        'Shell.Application' {
            $shell = [pscustomobject]@{}
            $shell | Add-Member ScriptMethod Namespace {
                param($folder)
                $f = [pscustomobject]@{ Folder = [string]$folder }
                $f | Add-Member ScriptMethod ParseName {
                    param($leaf)
                    $path = Join-Path $this.Folder $leaf
                    if (-not (Test-Path -LiteralPath $path)) { return $null }
                    $item = [pscustomobject]@{ Path = $path; GetLink = $null }
                    if ($path -like '*.lnk') { $item.GetLink = [pscustomobject]@{ Path = (New-VantrelShortcut $path).TargetPath } }
                    return $item
                }
                return $f
            }
            return $shell
        }
        'Microsoft.Update.Session' { return New-VantrelUpdateSession }
        'Microsoft.Update.UpdateColl' { return New-Object System.Collections.ArrayList }
        'Microsoft.Update.ServiceManager' {
            $manager = [pscustomobject]@{}
            $manager | Add-Member ScriptMethod AddService2 {
                param($id, $flags, $certificate)
                Get-VantrelAnswer 'IUpdateServiceManager.AddService2' @($id, $flags)
            }
            return $manager
        }
    }
    throw "Retrieving the COM class factory for component $ProgId failed: class not registered."
}

# System.Net.WebClient: DownloadFile writes the rule's lines as the file, or fails with its error.
function New-VantrelWebClient {
    $client = [pscustomobject]@{ Headers = (Microsoft.PowerShell.Utility\New-Object System.Net.WebHeaderCollection) }
    $client | Add-Member ScriptMethod DownloadFile {
        param($address, $fileName)
        $rule = Find-VantrelRule 'WebClient.DownloadFile' @([string]$address, [string]$fileName)
        Write-VantrelCall 'WebClient.DownloadFile' @([string]$address, [string]$fileName) @() $rule
        if (-not $rule) { throw 'The remote name could not be resolved.' }
        if ($rule.error) { throw $rule.error }
        [System.IO.File]::WriteAllText([string]$fileName, (@($rule.stdout) -join "`n"))
    }
    $client | Add-Member ScriptMethod Dispose { }
    return $client
}

Set-Item -Path Function:global:Invoke-VantrelPlainNewObject -Value ${function:New-Object}
function New-Object {
    [CmdletBinding()]
    param([Parameter(Position = 0)][string]$TypeName, [Parameter(Position = 1)][object[]]$ArgumentList,
        [System.Collections.IDictionary]$Property, [string]$ComObject, [switch]$Strict)
    # A rule's error: the object cannot be made, and the statement ends there as the cmdlet's does.
    $made = $(if ($ComObject) { @('-ComObject', $ComObject) } else { @($TypeName) })
    $rule = Find-VantrelRule 'New-Object' $made
    if ($rule -and $rule.error) {
        Write-VantrelCall 'New-Object' $made @() $rule
        $PSCmdlet.ThrowTerminatingError((New-VantrelRuleError $rule $made[-1]))
    }
    if ($ComObject) { return New-VantrelComObject $ComObject }
    if ($TypeName -eq 'System.Net.WebClient' -or $TypeName -eq 'Net.WebClient') { return New-VantrelWebClient }
    # System.Media's player plays nothing here: PlaySync is a recorded call ("SoundPlayer.PlaySync", the
    # file), which a rule can refuse; a file that is not there, or not a wave file, fails as on Windows.
    if ($TypeName -eq 'System.Media.SoundPlayer') {
        $player = [pscustomobject]@{ SoundLocation = [string]$ArgumentList[0] }
        $player | Add-Member ScriptMethod PlaySync {
            Invoke-VantrelSound 'SoundPlayer.PlaySync' @($this.SoundLocation)
            if (-not (Test-Path -LiteralPath $this.SoundLocation)) {
                throw [System.IO.FileNotFoundException]::new('Please be sure a sound file exists at the specified location.')
            }
            $bytes = [System.IO.File]::ReadAllBytes($this.SoundLocation)
            $header = [System.Text.Encoding]::ASCII.GetString($bytes, 0, [Math]::Min(12, $bytes.Length))
            if ($header.Length -lt 12 -or $header.Substring(0, 4) -ne 'RIFF' -or $header.Substring(8, 4) -ne 'WAVE') {
                throw [System.InvalidOperationException]::new('The wave header is corrupt.')
            }
        }
        return $player
    }
    # System.Drawing's pictures: the stand-ins of Add-Type -AssemblyName System.Drawing.
    if ($TypeName -eq 'System.Drawing.Bitmap') { return [VantrelDrawing]::Bitmap($ArgumentList[0]) }
    if ($TypeName -eq 'System.Drawing.Icon') {
        if ($ArgumentList.Count -eq 1) { return [VantrelDrawing]::Icon([string]$ArgumentList[0]) }
        return [VantrelDrawing]::Bitmap($ArgumentList[0])
    }
    Invoke-VantrelPlainNewObject @PSBoundParameters
}

# Add-Type: what the call declares is recorded ("Vantrel.WsTrim", "System.Drawing", ...). A declared type
# with a stand-in below gets it, compiled once per PowerShell; its methods call back into the table
# through VantrelStandIn. Anything else is compiled as it is, as Windows would.
$global:VantrelStandInSources = @{
    'Vantrel.WsTrim'      = @'
namespace Vantrel {
    public static class WsTrim {
        public static System.IntPtr OpenProcess(int access, bool inherit, int processId) {
            return new System.IntPtr(VantrelStandIn.Long("OpenProcess", access, inherit, processId));
        }
        public static bool CloseHandle(System.IntPtr handle) { return VantrelStandIn.Bool("CloseHandle", handle.ToInt64()); }
        public static bool EmptyWorkingSet(System.IntPtr handle) { return VantrelStandIn.Bool("EmptyWorkingSet", handle.ToInt64()); }
    }
}
'@
    # System.Drawing (engine.ps1 points the scripts' [System.Drawing.*] members here): a picture can be
    # drawn from a file that starts as an image file does; a saved picture is "VANTREL-PNG <source>".
    'System.Drawing'      = @'
public class VantrelPicture : System.IDisposable {
    public string Source;
    public VantrelPicture(string source) { Source = source; }
    public VantrelPicture ToBitmap() { return new VantrelPicture(Source); }
    public void Save(string path, object format) {
        System.IO.File.WriteAllText(path, "VANTREL-PNG " + Source);
    }
    public void Dispose() { }
}
public static class VantrelDrawing {
    public static readonly object Png = "Png";
    static bool Starts(string path, params byte[] head) {
        byte[] bytes = System.IO.File.ReadAllBytes(path);
        if (bytes.Length < head.Length) return false;
        for (int i = 0; i < head.Length; i++) { if (bytes[i] != head[i]) return false; }
        return true;
    }
    static bool Drawable(string path) {
        return Starts(path, 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A) || Starts(path, 0xFF, 0xD8, 0xFF) ||
            Starts(path, 0x42, 0x4D) || Starts(path, 0x47, 0x49, 0x46, 0x38);
    }
    // GDI+ says "Out of memory." for a file it cannot draw.
    public static VantrelPicture FromFile(string path) {
        if (!Drawable(path)) throw new System.OutOfMemoryException("Out of memory.");
        return new VantrelPicture(path);
    }
    public static VantrelPicture ExtractAssociatedIcon(string path) {
        if (!System.IO.File.Exists(path)) throw new System.IO.FileNotFoundException(path);
        return new VantrelPicture(path);
    }
    public static VantrelPicture Bitmap(VantrelPicture from) { return new VantrelPicture(from.Source); }
    public static VantrelPicture Icon(string path) {
        if (!Starts(path, 0x00, 0x00, 0x01, 0x00)) throw new System.ArgumentException("Argument 'picture' must be a picture that can be used as a Icon.");
        return new VantrelPicture(path);
    }
}
'@
    # ExtractIconEx's answer is how many icons it found at that index.
    'VantrelIconExtractor' = @'
public static class VantrelIconExtractor {
    public static VantrelPicture Get(string file, int index) {
        if (VantrelStandIn.Long("ExtractIconEx", file, index) == 0) return null;
        return new VantrelPicture(file + "," + index);
    }
}
'@
    # The timer's ntdll calls: the table answers "NtQueryTimerResolution" with "<status> <minimum>
    # <maximum> <current>" and "NtSetTimerResolution" (arguments: the period, then True to set) with
    # "<status> <current>", periods in 100 ns units; without a rule, the status of a failed call.
    'NativeMethods'       = @'
namespace VantrelTimerResolution {
    public static class NativeMethods {
        const int Unsuccessful = unchecked((int)0xC0000001);
        static string[] Answer(string name, params object[] arguments) {
            string text = VantrelStandIn.Text(name, arguments);
            return text == null ? null : text.Split(new char[] { ' ' }, System.StringSplitOptions.RemoveEmptyEntries);
        }
        static uint Value(string[] answer, int index) {
            return answer != null && index < answer.Length ? uint.Parse(answer[index]) : 0;
        }
        public static int NtQueryTimerResolution(out uint MinimumResolution, out uint MaximumResolution, out uint CurrentResolution) {
            string[] a = Answer("NtQueryTimerResolution");
            MinimumResolution = Value(a, 1);
            MaximumResolution = Value(a, 2);
            CurrentResolution = Value(a, 3);
            return a == null ? Unsuccessful : int.Parse(a[0]);
        }
        public static int NtSetTimerResolution(uint DesiredResolution, bool SetResolution, out uint CurrentResolution) {
            string[] a = Answer("NtSetTimerResolution", DesiredResolution, SetResolution);
            CurrentResolution = Value(a, 1);
            return a == null ? Unsuccessful : int.Parse(a[0]);
        }
    }
}
'@
    'VantrelAudioDefault' = @'
public static class VantrelAudioDefault {
    public static int Set(string deviceId) {
        int failed = 0;
        for (int role = 0; role < 3; role++) { if (VantrelStandIn.Long("SetDefaultEndpoint", deviceId, role) != 0) failed++; }
        return failed;
    }
}
'@
}

$global:VantrelStandInBase = @'
public static class VantrelStandIn {
    public static System.Func<string, object[], object> Handler;
    public static object Call(string name, object[] arguments) { return Handler == null ? null : Handler(name, arguments); }
    public static long Long(string name, params object[] arguments) {
        object r = Call(name, arguments);
        return r == null ? 0 : System.Convert.ToInt64(r.ToString(), System.Globalization.CultureInfo.InvariantCulture);
    }
    public static string Text(string name, params object[] arguments) {
        object r = Call(name, arguments);
        return r == null ? null : r.ToString();
    }
    public static bool Bool(string name, params object[] arguments) {
        object r = Call(name, arguments);
        return r != null && System.String.Equals(r.ToString(), "true", System.StringComparison.OrdinalIgnoreCase);
    }
}
'@

# The stand-ins answer through this runspace's table. Their types outlive the runspace that compiled
# them, so each script's runspace binds them again: a script that finds the type already there (and
# skips its Add-Type, as Windows lets it) still reaches the table of its own test.
function Set-VantrelStandInHandler {
    [VantrelStandIn]::Handler = [System.Func[string, object[], object]] {
        param($name, $arguments)
        Get-VantrelAnswer $name $arguments
    }
}
if ('VantrelStandIn' -as [type]) { Set-VantrelStandInHandler }

function Invoke-VantrelAddType($Cmdlet, [string]$Name, [object[]]$Arguments, [object[]]$Piped, [bool]$ExpectingInput) {
    $split = Split-VantrelArguments $Arguments @('PassThru', 'IgnoreWarnings')
    $declared = @()
    if ($split.Named['AssemblyName']) { $declared += @($split.Named['AssemblyName'] | ForEach-Object { [string]$_ }) }
    if ($split.Named['Name']) {
        $declared += $(if ($split.Named['Namespace']) { [string]$split.Named['Namespace'] + '.' + $split.Named['Name'] } else { [string]$split.Named['Name'] })
    }
    $source = [string]$split.Named['TypeDefinition']
    if (-not $source -and $split.Positional.Count -gt 0) { $source = [string]$split.Positional[0] }
    if ($source) {
        foreach ($m in [regex]::Matches($source, 'public\s+(?:static\s+)?(?:sealed\s+)?(?:class|struct|enum)\s+(\w+)')) {
            $declared += $m.Groups[1].Value
        }
    }
    $rule = Find-VantrelRule 'Add-Type' $declared
    if ($rule -and $rule.error) {
        # As the cmdlet's own failure (a refused compile): it obeys -ErrorAction, else the caller's
        # preference.
        Write-VantrelCall 'Add-Type' $declared @() $rule
        $Cmdlet.WriteError((New-VantrelError ([System.InvalidOperationException]::new([string]$rule.error)) `
                    'COMPILER_ERRORS' 'InvalidOperation' $declared[0]))
        return
    }
    Write-VantrelCall 'Add-Type' $declared @()
    $standIns = @($declared | Where-Object { $global:VantrelStandInSources.ContainsKey($_) })
    if ($standIns) {
        # One source for every stand-in: compiled once per PowerShell, its types stay for the next runs.
        $all = $global:VantrelStandInBase + "`n" + (($global:VantrelStandInSources.Keys | Sort-Object |
                    ForEach-Object { $global:VantrelStandInSources[$_] }) -join "`n")
        Microsoft.PowerShell.Utility\Add-Type -TypeDefinition $all
        Set-VantrelStandInHandler
        return
    }
    # The Windows libraries themselves: nothing to load here.
    if ($split.Named['AssemblyName']) { return }
    Invoke-VantrelRealCmdlet $Cmdlet 'Add-Type' $Arguments $Piped $ExpectingInput
}
Set-VantrelShadow 'Add-Type' 'Invoke-VantrelAddType'

# The device calls of the driver scripts (configuration manager, hub pipes, delayed moves, the .NET
# registry key).
. (Join-Path $PSScriptRoot 'devices.ps1')
