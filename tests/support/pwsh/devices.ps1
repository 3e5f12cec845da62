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

Set-Item -Path Function:global:Get-PnpDeviceProperty -Value ([ScriptBlock]::Create(
        "Invoke-VantrelShadow 'Get-PnpDeviceProperty' `$args @(`$input)"))

function Start-Sleep {
    if (Find-VantrelRule 'Start-Sleep' $args) {
        Write-VantrelCall 'Start-Sleep' $args @()
        return
    }
    Microsoft.PowerShell.Utility\Start-Sleep @args
}

# A key of [Microsoft.Win32.Registry]::LocalMachine: "HKLM\…" in the fake hive.
function Get-VantrelRegistryKey([string]$Key) {
    $handle = [pscustomobject]@{ Name = $Key }
    $handle | Add-Member ScriptMethod CreateSubKey {
        param($subKey)
        $path = ($this.Name + '\' + ([string]$subKey).Trim('\')).TrimEnd('\')
        if ([string](Get-VantrelAnswer 'RegistryKey.CreateSubKey' @($path)) -eq 'null') { return $null }
        $null = New-Item -ItemType Directory -Path (Get-VantrelKeyFolder $path) -Force
        return Get-VantrelRegistryKey $path
    }
    $handle | Add-Member ScriptMethod SetValue {
        param($name, $value, $kind)
        $null = Get-VantrelAnswer 'RegistryKey.SetValue' @($this.Name, $name, (@($value) -join ','), [string]$kind)
        switch ([string]$kind) {
            'DWord' { $stored = [int]$value }
            'QWord' { $stored = [long]$value }
            'MultiString' { $stored = [string[]]@($value) }
            'Binary' { $stored = [byte[]]@($value) }
            default { $stored = [string]$value }
        }
        $all = Read-VantrelValues
        $lower = $this.Name.ToLowerInvariant()
        if (-not $all[$lower]) { $all[$lower] = [ordered]@{} }
        $all[$lower][[string]$name] = $stored
        Write-VantrelValues $all
    }
    $handle | Add-Member ScriptMethod Close { }
    return $handle
}
