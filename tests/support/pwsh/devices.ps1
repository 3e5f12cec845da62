# Dot-sourced at the end of the prelude: the device calls of the driver scripts. Their Win32 types are
# Add-Type stand-ins (compiled with the prelude's others) answering from the test's table:
#   CM_Locate_DevNodeW, CM_Get_Parent, CM_Query_And_Remove_SubTreeW, CM_Reenumerate_DevNode
#       the configuration manager's return code (a line of the rule; no rule: 0, success). A node is
#       recorded by its instance id; the parent of a node is "parent of <its id>".
#   GetPortInterruptInterval   the live bInterval of the port (no rule: -1, no hub answered)
#   MoveFileEx                 the Win32 error of a failed move (no rule: 0, the move is planned)
# The .NET registry classes are absent off Windows: engine.ps1 points the scripts' local-machine key at
# Get-VantrelRegistryKey, which writes the fake hive ("RegistryKey.CreateSubKey" and
# "RegistryKey.SetValue" fail with a rule's error; a CreateSubKey rule answering "null" gives no key).
# Start-Sleep waits as asked unless the table has a "Start-Sleep" rule: then it records the wait and
# returns at once, so a script's fixed waits cost a test nothing.

$global:VantrelStandInSources['VantrelCfgMgr'] = @'
public static class VantrelCfgMgr {
    static readonly System.Collections.Generic.List<string> Nodes = new System.Collections.Generic.List<string>();
    static uint Handle(string id) {
        lock (Nodes) {
            int at = Nodes.IndexOf(id);
            if (at < 0) { Nodes.Add(id); at = Nodes.Count - 1; }
            return (uint)(at + 1);
        }
    }
    static string Id(uint node) {
        lock (Nodes) { return node >= 1 && node <= Nodes.Count ? Nodes[(int)node - 1] : ""; }
    }
    public static int CM_Locate_DevNodeW(out uint devInst, string deviceId, int flags) {
        int code = (int)VantrelStandIn.Long("CM_Locate_DevNodeW", deviceId, flags);
        devInst = code == 0 ? Handle(deviceId) : 0;
        return code;
    }
    public static int CM_Get_Parent(out uint parent, uint devInst, int flags) {
        string id = Id(devInst);
        int code = (int)VantrelStandIn.Long("CM_Get_Parent", id, flags);
        parent = code == 0 ? Handle("parent of " + id) : 0;
        return code;
    }
    public static int CM_Query_And_Remove_SubTreeW(uint devInst, System.IntPtr vetoType, System.IntPtr vetoName,
        int nameLength, int flags) {
        return (int)VantrelStandIn.Long("CM_Query_And_Remove_SubTreeW", Id(devInst), flags);
    }
    public static int CM_Reenumerate_DevNode(uint devInst, int flags) {
        return (int)VantrelStandIn.Long("CM_Reenumerate_DevNode", Id(devInst), flags);
    }
}
'@

$global:VantrelStandInSources['VantrelHubPipes'] = @'
public static class VantrelHubPipes {
    public static int GetPortInterruptInterval(string hubInstanceId, int port) {
        object r = VantrelStandIn.Call("GetPortInterruptInterval", new object[] { hubInstanceId, port });
        return r == null ? -1 : System.Convert.ToInt32(r.ToString(), System.Globalization.CultureInfo.InvariantCulture);
    }
}
'@

$global:VantrelStandInSources['VantrelMoveFile'] = @'
public static class VantrelMoveFile {
    public static bool MoveFileEx(string existing, string replacement, int flags) {
        long error = VantrelStandIn.Long("MoveFileEx", existing, replacement, flags);
        if (error == 0) return true;
        System.Runtime.InteropServices.Marshal.SetLastPInvokeError((int)error);
        return false;
    }
}
'@

Set-VantrelShadow 'Get-PnpDeviceProperty' 'Invoke-VantrelShadow'

function Start-Sleep {
    $rule = Find-VantrelRule 'Start-Sleep' $args
    if ($rule) {
        Write-VantrelCall 'Start-Sleep' $args @() $rule
        return
    }
    Microsoft.PowerShell.Utility\Start-Sleep @args
}

# A key of [Microsoft.Win32.Registry]::LocalMachine: "HKLM\…" in the fake hive. A class, so that a refused
# key throws as .NET's RegistryKey does (a method's exception, whose inner one is the access error).
class VantrelRegistryKey {
    [string]$Name
    VantrelRegistryKey([string]$Name) { $this.Name = $Name }

    static [void] Deny([string]$Method, [int]$Count, [string]$Key) {
        $e = [System.UnauthorizedAccessException]::new("Access to the registry key '$(ConvertTo-VantrelProviderPath $Key)' is denied.")
        throw [System.Management.Automation.MethodInvocationException]::new(
            "Exception calling `"$Method`" with `"$Count`" argument(s): `"$($e.Message)`"", $e)
    }

    [object] CreateSubKey([string]$SubKey) {
        $path = ($this.Name + '\' + $SubKey.Trim('\')).TrimEnd('\')
        if ([string](Get-VantrelAnswer 'RegistryKey.CreateSubKey' @($path)) -eq 'null') { return $null }
        # The keys it has to make, the parent of each opened for writing first.
        $refusal = $null
        for ($k = $path; $k.Contains('\') -and -not (Test-VantrelKey $k); $k = Get-VantrelParentKey $k) {
            if (-not $refusal) { $refusal = Find-VantrelRegistryRefusal 'create' $k '' }
        }
        if ($refusal) {
            Write-VantrelCall 'RegistryKey.CreateSubKey' @($path) @() $refusal
            [VantrelRegistryKey]::Deny('CreateSubKey', 1, $path)
        }
        $null = [System.IO.Directory]::CreateDirectory((Get-VantrelKeyFolder $path))
        return [VantrelRegistryKey]::new($path)
    }

    [void] SetValue([string]$ValueName, [object]$Value, [object]$Kind) {
        $null = Get-VantrelAnswer 'RegistryKey.SetValue' @($this.Name, $ValueName, (@($Value) -join ','), [string]$Kind)
        $refusal = Find-VantrelRegistryRefusal 'value' $this.Name $ValueName
        if ($refusal) {
            Write-VantrelCall 'RegistryKey.SetValue' @($this.Name, $ValueName) @() $refusal
            [VantrelRegistryKey]::Deny('SetValue', 3, $this.Name)
        }
        $stored = [string]$Value
        switch ([string]$Kind) {
            'DWord' { $stored = [int]$Value }
            'QWord' { $stored = [long]$Value }
            'MultiString' { $stored = [string[]]@($Value) }
            'Binary' { $stored = [byte[]]@($Value) }
        }
        $all = Read-VantrelValues
        $lower = $this.Name.ToLowerInvariant()
        if (-not $all[$lower]) { $all[$lower] = [ordered]@{} }
        $all[$lower][$ValueName] = $stored
        Write-VantrelValues $all
    }

    [void] Close() { }
}

function Get-VantrelRegistryKey([string]$Key) {
    return [VantrelRegistryKey]::new($Key)
}
