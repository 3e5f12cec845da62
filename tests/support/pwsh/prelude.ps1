# Dot-sourced before every script the tests run under PowerShell 7: stands in for what Linux lacks.
# PowerShell resolves functions before cmdlets and programs, so each Windows cmdlet below is a function
# that records its call and answers from the test's table; Windows programs (netsh, powercfg, reg, sc.exe,
# winget, ...) are real programs on PATH (the tool shadow) that do the same. The registry is a folder
# (the keys) and a JSON file (the values). Environment (set by the harness):
#   VANTREL_PS_TABLE  the answers: {"rules": [{"command", "match" (regex on the arguments), "stdout" [],
#                     "stderr" [], "exit", "json" (a JSON text whose values are output), "error" (a
#                     message written as an error), "decline" (Start-Process -Verb RunAs only)}]}
#   VANTREL_PS_CALLS  the calls, one JSON line each: {"command", "args" [], "input" []}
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

function Get-VantrelTable {
    if (-not $env:VANTREL_PS_TABLE -or -not (Test-Path -LiteralPath $env:VANTREL_PS_TABLE)) { return @() }
    $table = Get-Content -LiteralPath $env:VANTREL_PS_TABLE -Raw | ConvertFrom-Json
    return @($table.rules)
}

function Write-VantrelCall([string]$Command, [object[]]$Arguments, [object[]]$Piped) {
    if (-not $env:VANTREL_PS_CALLS) { return }
    $record = [ordered]@{
        command = $Command
        args    = @($Arguments | ForEach-Object { if ($null -eq $_) { '' } else { [string]$_ } })
        input   = @($Piped | ForEach-Object { if ($_.Name) { [string]$_.Name } else { [string]$_ } })
    }
    $line = ($record | ConvertTo-Json -Compress -Depth 3) + "`n"
    [System.IO.File]::AppendAllText($env:VANTREL_PS_CALLS, $line)
}

# The last rule whose command is this one and whose pattern (if any) matches the arguments.
function Find-VantrelRule([string]$Command, [object[]]$Arguments) {
    $text = (@($Arguments | ForEach-Object { [string]$_ })) -join ' '
    $found = $null
    foreach ($rule in Get-VantrelTable) {
        if ($rule.command -ne $Command) { continue }
        if ($rule.match -and $text -notmatch $rule.match) { continue }
        $found = $rule
    }
    return $found
}

# -ErrorAction X among a simple function's arguments.
function Get-VantrelErrorAction([object[]]$Arguments) {
    for ($i = 0; $i -lt $Arguments.Count - 1; $i++) {
        if ([string]$Arguments[$i] -match '^-(ErrorAction|EA)$') { return [string]$Arguments[$i + 1] }
    }
    return $null
}

function Invoke-VantrelShadow([string]$Command, [object[]]$Arguments, [object[]]$Piped) {
    Write-VantrelCall $Command $Arguments $Piped
    $rule = Find-VantrelRule $Command $Arguments
    if (-not $rule) { return }
    $action = Get-VantrelErrorAction $Arguments
    if ($action) { $ErrorActionPreference = $action }
    foreach ($l in @($rule.stdout)) { if ($null -ne $l) { $l } }
    if ($rule.json) { $rule.json | ConvertFrom-Json | ForEach-Object { $_ } }
    if ($rule.error) { Write-Error -Message $rule.error -Category InvalidOperation }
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
        'Get-WindowsOptionalFeature', 'Get-Counter', 'Get-EventLog', 'Clear-EventLog', 'Get-WinEvent',
        'Get-Process', 'Stop-Process', 'Get-Printer', 'Get-PrintJob', 'Remove-PrintJob', 'Get-Disk',
        'Get-Partition', 'Get-HotFix', 'Get-LocalUser', 'Get-ItemPropertyValue-Unused')) {
    Set-Item -Path ('Function:global:' + $name) -Value ([ScriptBlock]::Create(
            "Invoke-VantrelShadow '$name' `$args @(`$input)"))
}

# --- Access control: Windows-only in .NET. A folder's rights are recorded as a text, "protected" or
# "inherits" then "SID=rights" per grant, on the call that set them (Set-Acl, or the creation below) ---

function New-Object {
    [CmdletBinding()]
    param([Parameter(Position = 0)][string]$TypeName, [Parameter(Position = 1)][object[]]$ArgumentList,
        [System.Collections.IDictionary]$Property, [string]$ComObject, [switch]$Strict)
    switch ($TypeName) {
        'System.Security.AccessControl.DirectorySecurity' {
            $o = [pscustomobject]@{ Protected = $false; Rules = [System.Collections.ArrayList]@() }
            $o | Add-Member ScriptMethod SetAccessRuleProtection { param($isProtected, $keep) $this.Protected = $isProtected }
            $o | Add-Member ScriptMethod AddAccessRule { param($rule) $null = $this.Rules.Add($rule) }
            $o | Add-Member ScriptMethod ToString -Force {
                (@($(if ($this.Protected) { 'protected' } else { 'inherits' })) + @($this.Rules | ForEach-Object { "$_" })) -join ';'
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

# [System.IO.Directory]::CreateDirectory(path, security) of .NET Framework (see engine.ps1).
class VantrelDirectory {
    static [System.IO.DirectoryInfo] CreateDirectory([string]$Path) {
        return [System.IO.Directory]::CreateDirectory($Path)
    }
    static [System.IO.DirectoryInfo] CreateDirectory([string]$Path, [object]$Security) {
        Write-VantrelCall 'CreateDirectory' @($Path, [string]$Security) @()
        return [System.IO.Directory]::CreateDirectory($Path)
    }
}

# What a hostile value would call if it ever broke out of its string: the tests look for its calls.
function Invoke-VantrelMarker { Write-VantrelCall 'Invoke-VantrelMarker' $args @() }

# Start-Process: "-Verb RunAs" with PowerShell and "-EncodedCommand" runs that command here, in place
# and to its end, as the elevated process would (unless the table declines the prompt); anything else is
# recorded and answered from the table (its lines, and its objects for "-PassThru").
function Start-Process {
    $all = @($args)
    Write-VantrelCall 'Start-Process' $all @()
    $rule = Find-VantrelRule 'Start-Process' $all
    $runAs = $false
    $argumentList = @()
    for ($i = 0; $i -lt $all.Count; $i++) {
        $word = [string]$all[$i]
        if ($word -eq '-Verb' -and [string]$all[$i + 1] -eq 'RunAs') { $runAs = $true }
        if ($word -eq '-ArgumentList') { $argumentList = @($all[$i + 1]) }
    }
    $action = Get-VantrelErrorAction $all
    if ($action) { $ErrorActionPreference = $action }
    if ($runAs -and $rule -and $rule.decline) {
        $refused = New-Object System.ComponentModel.Win32Exception 1223
        $message = 'This command cannot be run due to the error: ' + $refused.Message
        Write-Error -Exception (New-Object System.InvalidOperationException $message, $refused) `
            -Category InvalidOperation
        return
    }
    $encoded = $null
    for ($i = 0; $i -lt $argumentList.Count - 1; $i++) {
        if ([string]$argumentList[$i] -eq '-EncodedCommand') { $encoded = [string]$argumentList[$i + 1] }
    }
    if ($runAs -and $encoded) {
        $script = [System.Text.Encoding]::Unicode.GetString([System.Convert]::FromBase64String($encoded))
        $null = Invoke-VantrelJob -Script $script -WorkFolder $env:TEMP -Location (Get-Location).Path
        return
    }
    if ($rule) {
        foreach ($l in @($rule.stdout)) { $l }
        # "-PassThru": the process as the table gives it (its ExitCode, say).
        if ($rule.json) { $rule.json | ConvertFrom-Json | ForEach-Object { $_ } }
    }
}

# --- The registry: keys are folders under VANTREL_PS_HIVE, values live in its values.json (a binary value
# as {"binary": [bytes]}) ---

foreach ($root in @('HKLM', 'HKCU', 'HKCR', 'HKU')) {
    if ($env:VANTREL_PS_HIVE) {
        $folder = Join-Path $env:VANTREL_PS_HIVE $root
        $null = New-Item -ItemType Directory -Path $folder -Force
        $null = New-PSDrive -Name $root -PSProvider FileSystem -Root $folder -Scope Global
    }
}

$script:VantrelHiveRoots = @{
    'HKEY_LOCAL_MACHINE' = 'HKLM'; 'HKEY_CURRENT_USER' = 'HKCU'; 'HKEY_CLASSES_ROOT' = 'HKCR';
    'HKEY_USERS' = 'HKU'; 'HKLM' = 'HKLM'; 'HKCU' = 'HKCU'; 'HKCR' = 'HKCR'; 'HKU' = 'HKU'
}

# "HKLM\A\B" for any way of writing a registry path (a drive, Registry::, a key folder's PSPath); null
# for a path that is not the registry's.
function ConvertTo-VantrelKey([string]$Path) {
    if (-not $Path) { return $null }
    $p = $Path -replace '^Microsoft\.PowerShell\.Core\\', ''
    if ($env:VANTREL_PS_HIVE -and $p -like 'FileSystem::*') {
        $fs = $p.Substring(12)
        $hive = [System.IO.Path]::GetFullPath($env:VANTREL_PS_HIVE).TrimEnd('/')
        if ($fs.StartsWith($hive + '/')) { return ($fs.Substring($hive.Length + 1) -replace '/', '\').TrimEnd('\') }
        return $null
    }
    $p = $p -replace '^Registry::', ''
    if ($p -match '^(HKLM|HKCU|HKCR|HKU)(:\\?|\\|$)(.*)$') { return ($Matches[1] + '\' + $Matches[3]).TrimEnd('\') }
    if ($p -match '^(HKEY_[A-Z_]+)\\?(.*)$' -and $script:VantrelHiveRoots.ContainsKey($Matches[1])) {
        return ($script:VantrelHiveRoots[$Matches[1]] + '\' + $Matches[2]).TrimEnd('\')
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
    $parsed = Get-Content -LiteralPath $file -Raw | ConvertFrom-Json
    foreach ($k in $parsed.PSObject.Properties) {
        $values = [ordered]@{}
        foreach ($v in $k.Value.PSObject.Properties) {
            $x = $v.Value
            # A binary value keeps its type: JSON alone would bring it back as a list of numbers.
            if ($x -is [System.Management.Automation.PSCustomObject] -and $x.PSObject.Properties['binary']) {
                $x = [byte[]]@($x.binary)
            }
            $values[$v.Name] = $x
        }
        $all[$k.Name] = $values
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
    foreach ($n in @('LiteralPath', 'Path', 'PSPath')) { if ($Split.Named.ContainsKey($n)) { $paths += @($Split.Named[$n]) } }
    if (-not $paths -and $Split.Positional.Count -gt 0) { $paths += @($Split.Positional[0]) }
    if (-not $paths) { foreach ($p in $Piped) { if ($p.PSPath) { $paths += $p.PSPath } } }
    return @($paths | ForEach-Object { [string]$_ })
}

function Write-VantrelRegistryError([string]$Message, $Split) {
    if ($Split.Named.ContainsKey('ErrorAction')) { $ErrorActionPreference = [string]$Split.Named['ErrorAction'] }
    Write-Error -Message $Message -Category ObjectNotFound
}

function Get-ItemProperty {
    $piped = @($input)
    $split = Split-VantrelArguments $args @('Force')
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
        Write-VantrelCall 'Get-ItemProperty' @($key, $wanted) @()
        if (-not (Test-Path -LiteralPath (Get-VantrelKeyFolder $key))) {
            Write-VantrelRegistryError "Cannot find path '$key' because it does not exist." $split
            continue
        }
        $values = $all[$key.ToLowerInvariant()]
        if (-not $values) { $values = @{} }
        $object = [ordered]@{}
        foreach ($n in $values.Keys) { $object[$n] = $values[$n] }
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

function Set-VantrelValue([string]$Command, [object[]]$Arguments, [bool]$Create) {
    $split = Split-VantrelArguments $Arguments @('Force', 'PassThru')
    $paths = Get-VantrelPaths $split @()
    $key = ConvertTo-VantrelKey ($paths | Select-Object -First 1)
    if (-not $key) { return $false }
    $name = $split.Named['Name']
    if (-not $name -and $split.Positional.Count -gt 1) { $name = $split.Positional[1] }
    $value = $split.Named['Value']
    if (-not $split.Named.ContainsKey('Value') -and $split.Positional.Count -gt 2) { $value = $split.Positional[2] }
    Write-VantrelCall $Command @($key, $name, $value) @()
    if (-not (Test-Path -LiteralPath (Get-VantrelKeyFolder $key))) {
        Write-VantrelRegistryError "Cannot find path '$key' because it does not exist." $split
        return $true
    }
    $all = Read-VantrelValues
    $lower = $key.ToLowerInvariant()
    if (-not $all[$lower]) { $all[$lower] = [ordered]@{} }
    if ($Create -and $all[$lower].Contains([string]$name) -and -not $split.Named['Force']) {
        Write-VantrelRegistryError "The property already exists." $split
        return $true
    }
    $all[$lower][[string]$name] = $value
    Write-VantrelValues $all
    return $true
}

function Set-ItemProperty {
    if (-not (Set-VantrelValue 'Set-ItemProperty' $args $false)) { Microsoft.PowerShell.Management\Set-ItemProperty @args }
}

function New-ItemProperty {
    if (-not (Set-VantrelValue 'New-ItemProperty' $args $true)) { Microsoft.PowerShell.Management\New-ItemProperty @args }
}

function Remove-ItemProperty {
    $split = Split-VantrelArguments $args @('Force')
    $key = ConvertTo-VantrelKey ((Get-VantrelPaths $split @()) | Select-Object -First 1)
    if (-not $key) { return Microsoft.PowerShell.Management\Remove-ItemProperty @args }
    $name = $split.Named['Name']
    if (-not $name -and $split.Positional.Count -gt 1) { $name = $split.Positional[1] }
    Write-VantrelCall 'Remove-ItemProperty' @($key, $name) @()
    $all = Read-VantrelValues
    $lower = $key.ToLowerInvariant()
    if (-not $all[$lower] -or -not $all[$lower].Contains([string]$name)) {
        Write-VantrelRegistryError "Property $name does not exist at path $key." $split
        return
    }
    $all[$lower].Remove([string]$name)
    Write-VantrelValues $all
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
