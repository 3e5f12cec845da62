# A step's own failure: its French sentence is what the user reads, as it is written.
function Stop-PollingStep([string]$Message) {
    $failure = New-Object System.InvalidOperationException $Message
    throw (New-Object System.Management.Automation.ErrorRecord $failure, 'VantrelPollingStep', 'OperationStopped', $null)
}

# The service tool's error codes as the user reads them; its own text is in the user's language or in
# English, and goes to the log only.
function Get-ServiceErrorText([int]$Code) {
    switch ($Code) {
        5 { return 'accès refusé' }
        1058 { return 'le service est désactivé' }
        1072 { return "l'ancien service est marqué pour suppression, redémarrez le PC puis réessayez" }
        1073 { return 'un service du même nom existe déjà' }
        1078 { return "un autre service porte déjà ce nom d'affichage" }
        default { return ('erreur Windows ' + $Code) }
    }
}

# The run stops at any error: a line the tool writes on its error stream must not end it half way, so
# the tool runs under 'Continue' and its exit code alone tells how it went. Its text goes to the
# transcript, which the application logs.
function Invoke-ServiceTool {
    $ErrorActionPreference = 'Continue'
    $lines = @(& sc.exe @args 2>&1 | ForEach-Object { ([string]$_).Trim() } | Where-Object { $_ })
    $code = [int]$LASTEXITCODE
    Write-Host ('sc.exe ' + ($args -join ' ') + ' -> ' + $code + ' ' + ($lines -join ' | '))
    return [pscustomobject]@{ Code = $code; Text = ($lines -join ' ') }
}

function Set-RegistryValue {
    param(
        [Parameter(Mandatory = $true)][string]$Path,
        [Parameter(Mandatory = $true)][string]$Name,
        [Parameter(Mandatory = $true)]$Value,
        [Parameter(Mandatory = $true)][Microsoft.Win32.RegistryValueKind]$Kind
    )
    if ($Path.StartsWith('HKLM:\')) {
        $subKey = $Path.Substring(6)
        $key = [Microsoft.Win32.Registry]::LocalMachine.CreateSubKey($subKey)
        if ($null -eq $key) { Stop-PollingStep ("Impossible d'ouvrir la clé du registre en écriture : " + $Path) }
        try { $key.SetValue($Name, $Value, $Kind) } finally { $key.Close() }
    } else {
        if (-not (Test-Path -LiteralPath $Path)) { New-Item -Path $Path -Force | Out-Null }
        New-ItemProperty -LiteralPath $Path -Name $Name -Value $Value -PropertyType $Kind -Force | Out-Null
    }
}

Add-Type -TypeDefinition @'
using System;
using System.Runtime.InteropServices;
public static class VantrelCfgMgr {
    [DllImport("cfgmgr32.dll", CharSet = CharSet.Unicode)]
    public static extern int CM_Locate_DevNodeW(out uint devInst, string deviceId, int flags);
    [DllImport("cfgmgr32.dll")]
    public static extern int CM_Get_Parent(out uint parent, uint devInst, int flags);
    [DllImport("cfgmgr32.dll", CharSet = CharSet.Unicode)]
    public static extern int CM_Query_And_Remove_SubTreeW(uint devInst, IntPtr vetoType, IntPtr vetoName,
        int nameLength, int flags);
    [DllImport("cfgmgr32.dll")]
    public static extern int CM_Reenumerate_DevNode(uint devInst, int flags);
}
'@

# Flags 0 find only a node that is present.
function Test-DevNodePresent([string]$InstanceId) {
    $node = [uint32]0
    return ([VantrelCfgMgr]::CM_Locate_DevNodeW([ref]$node, $InstanceId, 0) -eq 0)
}

# The nodes this run took off: each must come back, or be plugged in again.
$script:VantrelPollingDetached = @()

function Remove-DevNode([string]$InstanceId) {
    $node = [uint32]0
    if ([VantrelCfgMgr]::CM_Locate_DevNodeW([ref]$node, $InstanceId, 0) -ne 0) { return $false }
    # 1: CM_REMOVE_UI_NOT_OK, the software form of unplugging.
    $removed = ([VantrelCfgMgr]::CM_Query_And_Remove_SubTreeW($node, [IntPtr]::Zero, [IntPtr]::Zero, 0, 1) -eq 0)
    if ($removed) { $script:VantrelPollingDetached += $InstanceId }
    return $removed
}

# Whether the node's parent took the request to find it again: a node this run took off and could not
# bring back stays off until it is plugged in again. A node that is not there (13, CR_NO_SUCH_DEVNODE)
# and that this run did not take off has nothing to come back from. Never raises: it runs where a
# failure must not stop the other devices from coming back; why it failed goes to the transcript.
function Reenumerate-Parent([string]$InstanceId) {
    try {
        $node = [uint32]0
        $code = [VantrelCfgMgr]::CM_Locate_DevNodeW([ref]$node, $InstanceId, 0)
        if ($code -eq 13 -and $script:VantrelPollingDetached -notcontains $InstanceId) { return $true }
        if ($code -eq 0) {
            $parent = [uint32]0
            $code = [VantrelCfgMgr]::CM_Get_Parent([ref]$parent, $node, 0)
            if ($code -eq 0) { $code = [VantrelCfgMgr]::CM_Reenumerate_DevNode($parent, 0) }
        }
        if ($code -eq 0) { return $true }
        Write-Host ('Réénumération de ' + $InstanceId + ' refusée : code ' + $code)
    } catch {
        Write-Host ('Réénumération de ' + $InstanceId + ' impossible : ' + $_.Exception.Message)
    }
    return $false
}

# Every device that did not come back is to be plugged in again.
function Restore-DevNode([string]$InstanceId) {
    if (-not (Reenumerate-Parent $InstanceId)) { $script:VantrelPollingNeedsReplug = $true }
}

# Whether Windows reports the device started without a problem. A device it would not report on is
# not known to be back. Never raises, as the re-enumeration.
function Test-DevNodeStarted([string]$InstanceId) {
    try {
        $device = Get-PnpDevice -InstanceId $InstanceId -ErrorAction Stop
        if (@($device | Where-Object { [string]$_.Status -eq 'OK' }).Count -gt 0) { return $true }
        Write-Host ($InstanceId + " n'a pas redémarré : état " + (@($device | ForEach-Object { [string]$_.Status }) -join ', '))
    } catch {
        Write-Host ("État de " + $InstanceId + ' illisible : ' + $_.Exception.Message)
    }
    return $false
}

# The parent's acceptance of a re-enumeration does not say the device started again: each node this
# run took off is read back, for a few seconds since a device takes a moment to restart. One still not
# back stays without its driver (a mouse that no longer moves) until it is plugged in again.
# Never raises: it runs where the run's own error must not be replaced.
function Confirm-DevNodesBack {
    $waiting = @($script:VantrelPollingDetached | Select-Object -Unique)
    try {
        for ($try = 1; $waiting.Count -gt 0; $try++) {
            if ($try -gt 1) { Start-Sleep -Milliseconds 500 }
            $waiting = @($waiting | Where-Object { -not (Test-DevNodeStarted $_) })
            if ($try -ge 20) { break }
        }
    } catch {
        Write-Host ('Retour des périphériques non vérifié : ' + $_.Exception.Message)
    }
    if ($waiting.Count -gt 0) { $script:VantrelPollingNeedsReplug = $true }
}

# The values of a device's key; none when Windows says the key does not exist. Any other failure stops
# the operation: a filter list rewritten from a value nobody could read would drop the other drivers'
# filters (and the devices they serve would stop working), and an unread list proves no filter gone.
function Read-DeviceKey([string]$Key) {
    try {
        return (Get-ItemProperty -LiteralPath $Key -ErrorAction Stop)
    } catch {
        if ($_.CategoryInfo.Category -eq 'ObjectNotFound') { return $null }
        Stop-PollingStep ("Les filtres du périphérique n'ont pas pu être lus (" + $Key + ') : ' + $_.Exception.Message)
    }
}

# The lower filters among a device key's values (Read-DeviceKey's); none when it has no such value.
function Get-LowerFilterList($Values) {
    if ($null -eq $Values -or -not $Values.PSObject.Properties['LowerFilters']) { return }
    @($Values.LowerFilters) | Where-Object { $null -ne $_ }
}

function Remove-HidusbfFilter {
    param([Parameter(Mandatory = $true)][string]$InstanceId)
    $key = 'HKLM:\SYSTEM\CurrentControlSet\Enum\' + $InstanceId
    $values = Read-DeviceKey $key
    if ($null -eq $values) { return }
    $current = @(Get-LowerFilterList $values)
    if ($current.Count -eq 0) { return }
    $kept = @(@($current) | Where-Object { $_ -and ([string]$_).ToLowerInvariant() -ne 'hidusbf' })
    if ($kept.Count -eq 0) {
        Remove-ItemProperty -LiteralPath $key -Name LowerFilters -ErrorAction SilentlyContinue
    } else {
        Set-RegistryValue -Path $key -Name 'LowerFilters' -Value ([string[]]$kept) -Kind MultiString
    }
    # The removal above may fail quietly: the device is restored only once its key no longer names the filter.
    $left = @(Get-LowerFilterList (Read-DeviceKey $key))
    if ($left | Where-Object { $_ -and ([string]$_).ToLowerInvariant() -eq 'hidusbf' }) {
        Stop-PollingStep ("Le filtre n'a pas pu être retiré du registre pour " + $InstanceId + '.')
    }
}

Add-Type -TypeDefinition @'
using System;
using System.Runtime.InteropServices;
public static class VantrelHubPipes {
    const uint DIGCF_PRESENT = 0x2, DIGCF_DEVICEINTERFACE = 0x10;
    const uint GENERIC_READ = 0x80000000, GENERIC_WRITE = 0x40000000;
    const uint FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2, OPEN_EXISTING = 3;
    const uint IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX = 0x220448;
    static Guid HubClass = new Guid("F18A0E88-C30C-11D0-8815-00A0C906BED8");

    [StructLayout(LayoutKind.Sequential)]
    struct InterfaceData { public int cbSize; public Guid classGuid; public int flags; public IntPtr reserved; }

    [DllImport("setupapi.dll", SetLastError = true)]
    static extern IntPtr SetupDiGetClassDevsW(ref Guid classGuid, IntPtr enumerator, IntPtr parent, uint flags);
    [DllImport("setupapi.dll", SetLastError = true)]
    static extern bool SetupDiEnumDeviceInterfaces(IntPtr set, IntPtr devInfo, ref Guid classGuid, uint index,
        ref InterfaceData data);
    [DllImport("setupapi.dll", SetLastError = true)]
    static extern bool SetupDiGetDeviceInterfaceDetailW(IntPtr set, ref InterfaceData data, IntPtr detail,
        int size, out int required, IntPtr devInfo);
    [DllImport("setupapi.dll")]
    static extern bool SetupDiDestroyDeviceInfoList(IntPtr set);
    [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
    static extern IntPtr CreateFileW(string path, uint access, uint share, IntPtr security, uint creation,
        uint flags, IntPtr template);
    [DllImport("kernel32.dll", SetLastError = true)]
    static extern bool DeviceIoControl(IntPtr device, uint code, IntPtr input, int inputSize, IntPtr output,
        int outputSize, out int returned, IntPtr overlapped);
    [DllImport("kernel32.dll")]
    static extern bool CloseHandle(IntPtr handle);

    // The live bInterval of the device's first interrupt pipe: -1 no hub answered, -2 no interrupt pipe.
    public static int GetPortInterruptInterval(string hubInstanceId, int port) {
        int cut = hubInstanceId.LastIndexOf('\\');
        string hubKey = (cut >= 0 ? hubInstanceId.Substring(cut + 1) : hubInstanceId).ToLowerInvariant();
        IntPtr set = SetupDiGetClassDevsW(ref HubClass, IntPtr.Zero, IntPtr.Zero, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == new IntPtr(-1)) return -1;
        try {
            for (uint index = 0; ; index++) {
                InterfaceData data = new InterfaceData();
                data.cbSize = Marshal.SizeOf(typeof(InterfaceData));
                if (!SetupDiEnumDeviceInterfaces(set, IntPtr.Zero, ref HubClass, index, ref data)) break;
                int required;
                SetupDiGetDeviceInterfaceDetailW(set, ref data, IntPtr.Zero, 0, out required, IntPtr.Zero);
                if (required <= 0 || required > 4096) continue;
                IntPtr detail = Marshal.AllocHGlobal(required);
                string path;
                try {
                    Marshal.WriteInt32(detail, IntPtr.Size == 8 ? 8 : 6);
                    if (!SetupDiGetDeviceInterfaceDetailW(set, ref data, detail, required, out required, IntPtr.Zero)) continue;
                    path = Marshal.PtrToStringUni(new IntPtr(detail.ToInt64() + 4));
                } finally { Marshal.FreeHGlobal(detail); }
                if (String.IsNullOrEmpty(path) || path.ToLowerInvariant().IndexOf(hubKey) < 0) continue;
                return QueryPort(path, port);
            }
            return -1;
        } finally { SetupDiDestroyDeviceInfoList(set); }
    }

    static int QueryPort(string path, int port) {
        IntPtr hub = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
            IntPtr.Zero, OPEN_EXISTING, 0, IntPtr.Zero);
        if (hub == new IntPtr(-1)) return -1;
        const int size = 600;
        IntPtr buffer = Marshal.AllocHGlobal(size);
        try {
            for (int i = 0; i < size; i++) Marshal.WriteByte(buffer, i, 0);
            Marshal.WriteInt32(buffer, port);
            int returned;
            if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, buffer, 4, buffer, size,
                    out returned, IntPtr.Zero)) return -1;
            int pipes = Marshal.ReadInt32(buffer, 27);
            for (int i = 0; i < pipes; i++) {
                int at = 35 + i * 11;
                if (at + 11 > size) break;
                if ((Marshal.ReadByte(buffer, at + 3) & 3) == 3) return Marshal.ReadByte(buffer, at + 6);
            }
            return -2;
        } finally {
            Marshal.FreeHGlobal(buffer);
            CloseHandle(hub);
        }
    }
}
'@

# A move Windows makes at its next start, for a driver file still in use: 0 once planned, else the Win32
# error. Its helper is compiled only when a locked file needs it; a failed compile ends the run.
function Invoke-DelayedMove([string]$Existing, $Replacement, [int]$Flags) {
    if (-not ('VantrelMoveFile' -as [type])) {
        Add-Type -TypeDefinition @'
using System;
using System.Runtime.InteropServices;
public static class VantrelMoveFile {
    [DllImport("kernel32.dll", CharSet = CharSet.Unicode, SetLastError = true)]
    public static extern bool MoveFileEx(string existing, string replacement, int flags);
}
'@
    }
    if ([VantrelMoveFile]::MoveFileEx($Existing, $Replacement, $Flags)) { return 0 }
    return [System.Runtime.InteropServices.Marshal]::GetLastWin32Error()
}

function Copy-DriverFileWithRetry {
    param([Parameter(Mandatory = $true)][string]$Source, [Parameter(Mandatory = $true)][string]$Dest)
    for ($attempt = 1; $attempt -le 15; $attempt++) {
        try {
            Copy-Item -LiteralPath $Source -Destination $Dest -Force
            return
        } catch {
            if ($attempt -lt 15) { Start-Sleep -Milliseconds 1000 }
        }
    }
    # Still locked: Windows swaps the file in at its next start (5: replace existing, delay until reboot).
    # Until then the old build runs, so the operation is not done and says so.
    $pending = $Dest + '.new'
    Copy-Item -LiteralPath $Source -Destination $pending -Force
    $code = Invoke-DelayedMove $pending $Dest 5
    if ($code -ne 0) {
        Stop-PollingStep ("Le fichier du pilote est verrouillé et son remplacement au redémarrage n'a pas pu être planifié (erreur Windows " + $code + ').')
    }
    $script:VantrelPollingNeedsRestart = $true
}
