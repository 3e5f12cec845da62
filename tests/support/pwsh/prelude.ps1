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

# A sound played: recorded with its arguments; a rule's error is the exception the player raises.
function Invoke-VantrelSound([string]$Name, [object[]]$Arguments) {
    Write-VantrelCall $Name $Arguments @()
    $rule = Find-VantrelRule $Name $Arguments
    if ($rule -and $rule.error) { throw $rule.error }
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
        Write-VantrelCall 'Get-ItemProperty' $args @()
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
    # A rule's error: the removal is refused, as Windows refuses a key it protects.
    $rule = Find-VantrelRule 'Remove-ItemProperty' @($key, $name)
    if ($rule -and $rule.error) {
        Write-VantrelRegistryError $rule.error $split
        return
    }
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

# ======================================================================================================
# COM objects, compiled Win32 types and downloads. On Linux PowerShell has no COM, no Windows DLL behind a
# [DllImport] and no business reaching the network: each gets a stand-in that records its calls and
# answers from the test's table. Rule commands: "New-Object" (match "-ComObject <ProgId>") and "Add-Type"
# (match the names the call declares) fail with their "error"; the stand-ins' own methods are commands of
# their own ("IUpdateSearcher.Search", "WebClient.DownloadFile", "EmptyWorkingSet", ...).
# ======================================================================================================

# The first object a stand-in method answers with: a line of the rule, else its first JSON value.
function Get-VantrelAnswer([string]$Command, [object[]]$Arguments) {
    Write-VantrelCall $Command $Arguments @()
    $rule = Find-VantrelRule $Command $Arguments
    if (-not $rule) { return $null }
    if ($rule.error) { throw $rule.error }
    $answer = @(@($rule.stdout) | Where-Object { $null -ne $_ })
    if ($rule.json) { $answer += @($rule.json | ConvertFrom-Json | ForEach-Object { $_ }) }
    if ($answer.Count -gt 0) { return , $answer[0] }
    return $null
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
            Write-VantrelCall 'IUpdateSearcher.Search' @($criteria) @()
            $rule = Find-VantrelRule 'IUpdateSearcher.Search' @($criteria)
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
    $rule = Find-VantrelRule 'New-Object' @('-ComObject', $ProgId)
    if ($rule -and $rule.error) { throw $rule.error }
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
        Write-VantrelCall 'WebClient.DownloadFile' @([string]$address, [string]$fileName) @()
        $rule = Find-VantrelRule 'WebClient.DownloadFile' @([string]$address, [string]$fileName)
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
    if ($ComObject) { return New-VantrelComObject $ComObject }
    if ($TypeName -eq 'System.Net.WebClient' -or $TypeName -eq 'Net.WebClient') { return New-VantrelWebClient }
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
    public static bool Bool(string name, params object[] arguments) {
        object r = Call(name, arguments);
        return r != null && System.String.Equals(r.ToString(), "true", System.StringComparison.OrdinalIgnoreCase);
    }
}
'@

function Add-Type {
    $split = Split-VantrelArguments $args @('PassThru', 'IgnoreWarnings')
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
    Write-VantrelCall 'Add-Type' $declared @()
    $rule = Find-VantrelRule 'Add-Type' $declared
    if ($rule -and $rule.error) {
        # As the cmdlet's own failure: it obeys -ErrorAction, else the caller's preference.
        $action = Get-VantrelErrorAction $args
        if ($action) { $ErrorActionPreference = $action }
        Write-Error -Message $rule.error -Category InvalidData -ErrorId 'COMPILER_ERRORS'
        return
    }
    $standIns = @($declared | Where-Object { $global:VantrelStandInSources.ContainsKey($_) })
    if ($standIns) {
        # One source for every stand-in: compiled once per PowerShell, its types stay for the next runs.
        $all = $global:VantrelStandInBase + "`n" + (($global:VantrelStandInSources.Keys | Sort-Object |
                    ForEach-Object { $global:VantrelStandInSources[$_] }) -join "`n")
        Microsoft.PowerShell.Utility\Add-Type -TypeDefinition $all
        [VantrelStandIn]::Handler = [System.Func[string, object[], object]] {
            param($name, $arguments)
            Get-VantrelAnswer $name $arguments
        }
        return
    }
    # The Windows libraries themselves: nothing to load here.
    if ($split.Named['AssemblyName']) { return }
    Microsoft.PowerShell.Utility\Add-Type @args
}

# The device calls of the driver scripts (configuration manager, hub pipes, delayed moves, the .NET
# registry key).
. (Join-Path $PSScriptRoot 'devices.ps1')
