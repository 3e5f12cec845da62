// The refusals that rightly change nothing the user is told, each with its reason and what the user
// sees instead. Reviewed: an entry here is a decision, never a way to quiet the sweep.
#include "tests/app/ps_sweep/sweep.h"

namespace vantrel::testing::sweep {

const std::vector<Excuse>& excuses() {
    static const std::vector<Excuse> k = {
        // A fixed pause between steps: its failure only shortens the wait; the steps after it are read
        // back on their own.
        {"*", "Start-Sleep", "", "a pause between steps; what follows is confirmed by its own reading"},
        // Explorer's refresh after a display setting: the values are written and read back; rundll32's
        // exit code says nothing about the function it called, and Windows applies the values at the
        // next sign-in anyway. The user sees the setting applied, which it is.
        {"*", "rundll32", "UpdatePerUserSystemParameters",
         "Explorer's refresh; the values are confirmed by their read-back"},
        // Every user's Store packages need an administrator: the inventory then lists this user's own
        // packages, which is what this user may uninstall.
        {"InstalledApps", "Get-AppxPackage", "-AllUsers", "the user's own packages are read instead"},
        // The boot time refused, the uptime is read from the system's tick counter instead: the same
        // figure from another source, which no refusal reaches.
        {"Uptime", "Get-CimInstance", "Win32_OperatingSystem", "the tick counter gives the same uptime"},
        // The interface metrics only order the adapters offered for a repair; without them the list is
        // whole, in Windows' own order.
        {"ResettableAdapters", "Get-NetIPInterface", "", "the metrics only order the list"},
        // An adapter's IPv4 DNS servers go back to DHCP by either of two ways, the cmdlet or netsh: one
        // refused, the other confirms it (each refused alone, the reset still holds). IPv6 and WINS are
        // extras an adapter may not have; the IPv4 servers are what the reset is confirmed by.
        {"AdapterDns", "Set-DnsClientServerAddress", "", "netsh confirmed the same reset"},
        {"AdapterDns", "netsh", "^interface ip set dns ", "the cmdlet confirmed the same reset"},
        {"AdapterDns", "netsh", "^interface (ipv6 set dnsservers|ip set wins) ",
         "an extra the adapter may not have"},
        {"AdapterReset", "Set-DnsClientServerAddress", "", "netsh confirmed the same reset"},
        {"AdapterReset", "netsh", "^interface ip set dns ", "the cmdlet confirmed the same reset"},
        {"AdapterReset", "netsh", "^interface (ipv6 set dnsservers|ip set wins) ",
         "an extra the adapter may not have"},
        // The logon task is registered and read back; an old Run value whose removal Windows refused
        // only starts a second copy, which the instance lock turns away. The switch shows on, which it is.
        {"StartAtLogonOn", "reg", "^delete ",
         "the task is read back; the old value only starts a second copy"},
        // reg's exit code cannot tell an absent value from a refused removal: the reading of the value
        // afterwards decides (refused on its own here, it holds), and this Windows had none.
        {"StartAtLogonOff", "reg", "^delete ", "the value's reading afterwards decides"},
        // A service's stop may be refused (one that keeps running is only marked for deletion): the
        // service manager's lookup after the delete decides what the user is told.
        {"LeftoversRemoved", "Stop-Service", "", "the lookup after the delete decides"},
        // Windows' list decides whatever sc.exe answered, and this world's lookup says the service is
        // no longer known: a delete refused for a service that is gone anyway leaves nothing to remove.
        // A refused delete whose service stays listed is UninstallServiceRemoval's RefusedAndStillListed.
        {"LeftoversRemoved", "sc", "^delete ", "the lookup after the delete finds no service"},
        {"PollingUninstall", "Stop-Service", "", "sc.exe's delete and the query after it decide"},
        // The driver's service is stopped quietly before sc.exe stops it: sc's refusal ends the run, and
        // the driver file's copy, checked by its digest, decides whether the build was replaced.
        {"PollingInstall", "Stop-Service", "", "sc.exe's stop and the copy's digest decide"},
        {"PollingApply", "Stop-Service", "", "sc.exe's stop and the copy's digest decide"},
        // The system sound refused, the test sound is the 1000 Hz beep instead: the user hears it, and
        // the beep's own refusal after it is what makes the test fail.
        {"TestSound", "SystemSounds.Asterisk", "", "the beep plays instead"},
        // The driver's operations ask whether this account is an administrator only to skip the prompt:
        // a check that could not be made goes through the prompt, and the elevated run's own confirmed
        // result is what the user is told.
        {"PollingInstall", "WindowsPrincipal.IsInRole", "", "unread, the run goes through the prompt"},
        {"PollingApply", "WindowsPrincipal.IsInRole", "", "unread, the run goes through the prompt"},
        {"PollingRestore", "WindowsPrincipal.IsInRole", "", "unread, the run goes through the prompt"},
        {"PollingUninstall", "WindowsPrincipal.IsInRole", "", "unread, the run goes through the prompt"},
        // A whole benchmark's telemetry: its maxima are shown nowhere, and one no sample raised stays 0,
        // which the result and the online upload take for no reading (the telemetry's own row refuses
        // each reading). The user sees the run's scores, which the telemetry does not enter.
        {"FullBenchmark", "Get-CimInstance",
         "^Win32_(Processor|OperatingSystem|VideoController)( -ErrorAction Stop)?$",
         "the telemetry maxima are shown nowhere; an unread one is 0, dropped from the upload"},
        {"FullBenchmark", "Get-Counter", "GPU Engine",
         "the telemetry maxima are shown nowhere; an unread one is 0, dropped from the upload"},
        // WinSAT's figures are blended into the run's own measurements when its assessment completed;
        // without them the scores are the run's own workloads', whole. Its own row reads it as unread.
        {"FullBenchmark", "winsat", "^formal", "an optional source blended into the run's own figures"},
        // Registering Microsoft Update beside Windows Update only widens a driver search: refused, the
        // search runs through Windows Update alone and is read on its own (its refusal is the source's
        // error). The user sees the drivers Windows Update offers, or the update installed from it.
        {"SourceWindowsUpdate", "New-Object", "Microsoft\\.Update\\.ServiceManager",
         "only widens the search, which is read on its own"},
        {"SourceWindowsUpdate", "IUpdateServiceManager.AddService2", "",
         "only widens the search, which is read on its own"},
        {"DriverFullScan", "New-Object", "Microsoft\\.Update\\.ServiceManager",
         "only widens the search, which is read on its own"},
        {"DriverFullScan", "IUpdateServiceManager.AddService2", "",
         "only widens the search, which is read on its own"},
        {"DriverAnalysis", "New-Object", "Microsoft\\.Update\\.ServiceManager",
         "only widens the search, which is read on its own"},
        {"DriverAnalysis", "IUpdateServiceManager.AddService2", "",
         "only widens the search, which is read on its own"},
        {"DriverUpdateFromWindowsUpdate", "New-Object", "Microsoft\\.Update\\.ServiceManager",
         "only widens the search; the install's own result is read"},
        {"DriverUpdateFromWindowsUpdate", "IUpdateServiceManager.AddService2", "",
         "only widens the search; the install's own result is read"},
        // The archive cmdlet loads .NET's compression classes for itself, which this PowerShell holds
        // already: the archive is extracted all the same, and each INF in it is confirmed installed by
        // pnputil's exit code. The user sees the drivers installed, which they are.
        {"DriverInstallZip", "Add-Type", "^System\\.IO\\.Compression",
         "the archive cmdlet's own load of classes already loaded; pnputil confirms each INF"},
        {"SoundOnEndpoint", "SystemSounds.Asterisk", "", "the beep plays instead"},
    };
    return k;
}

}  // namespace vantrel::testing::sweep
