#pragma once

#include "app/models/tool_run.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The upkeep operations of the PC maintenance run: one Windows tool or setting each. Scripts report
// through their output; an elevated run that did not succeed (a refused prompt, a step stopped by an
// error) reaches the text operations as the runner's status text ("ERROR:" and the message).
// Unless noted, they raise only ProcessStartError, when PowerShell cannot start.
namespace vantrel::BoostService {

// Direct. Succeeds once the quick scan has run to its end and the script said "OK"; otherwise the
// error is Defender's message.
QCoro::Task<ToolRun> runDefenderQuickScan();
// Direct. Succeeds once the update returned and the script said "OK"; otherwise Defender's message.
QCoro::Task<ToolRun> updateDefenderSignatures();
// Elevated (one prompt). The number of fixed, lettered volumes optimised. Raises MaintenanceError with a
// French text when any volume failed (naming each one with Windows' message: "partiellement appliquée"
// when others were optimised), when the volumes could not be listed, for a refused prompt, and for an
// answer without its end marker.
QCoro::Task<int> optimizeAllDrives();
// Elevated (one prompt). chkdsk's whole output for drive C, its error lines included, unparsed; a
// refused prompt or a step stopped by an error is a failed run.
QCoro::Task<ToolRun> runDiskCheck();
// Elevated (one prompt). The system file checker's whole output, unparsed; as above.
QCoro::Task<ToolRun> runSystemFileRepair();
// Elevated (one prompt). True only when the three profiles read back as on after the switch; a refused prompt
// or a failure is false. Never raises.
QCoro::Task<bool> setWindowsFirewallEnabled();
// Direct. True when at least one firewall profile is on. Raises PsRunError when the profiles could not
// be read and ReadingUnavailable when no count came: unknown, never "off".
QCoro::Task<bool> isWindowsFirewallEnabled();
// What a bundle of upkeep actions did, by the actions' French labels: those Windows confirmed and those
// it did not, in the bundle's order.
struct UpkeepActions {
    QStringList done;
    // Each failed action's label, followed by " : " and Windows' words for why when they are known.
    QStringList failed;
    bool operator==(const UpkeepActions&) const = default;
};
// The firewall on ("Pare-feu Windows"), then the remote registry stopped and disabled ("Registre à
// distance"), two prompts. Raises ProcessStartError when PowerShell cannot start.
QCoro::Task<UpkeepActions> applySecurityHardening();
// Direct. Removes the Desktop and Start-menu shortcuts whose target is gone, and gives how many. A
// shortcut with a blank target, a target on a network share or on a drive that is not there now (an
// unplugged disk) is kept: its target may come back. Raises when the run failed (no shell object to
// read shortcuts with) or gave no count: nothing was looked at then. Raises MaintenanceError too when
// Windows would not list a folder, or read or remove a shortcut: its text says how many were removed
// and names the first one left unjudged with Windows' words.
QCoro::Task<int> repairBrokenShortcuts();
// Stops and disables the four privacy services (one prompt each, labelled with their catalogue titles),
// then turns Windows' suggestions and the cloud clipboard off ("Suggestions Windows", "Presse-papiers
// cloud"). A service is done only when Windows confirmed it stopped; a setting when Windows confirmed
// every value it writes. Raises ProcessStartError when PowerShell cannot start.
QCoro::Task<UpkeepActions> applyPrivacyMaintenance();

// --- Scripts and parsers, exposed for their tests ---
// What optimizeAllDrives' records say: the drives ("C:") optimised, those that failed with Windows'
// message ("D: (…)"), and whether the run reached its end marker.
struct DriveOptimisations {
    QStringList optimised;
    QStringList failed;
    bool complete = false;
};
DriveOptimisations _parseDriveOptimisations(const QString& output);
extern const QString kDefenderQuickScanScript;
extern const QString kDefenderSignaturesScript;
extern const QString kOptimizeAllDrivesScript;
extern const QString kSystemFileRepairScript;
extern const QString kEnableFirewallScript;
extern const QString kFirewallEnabledCountScript;
extern const QString kRepairBrokenShortcutsScript;
// The disk check of one drive; the letter is normalised (colons dropped, trimmed, upper case) and must
// then be one letter A to Z, else the empty text (nothing to run).
QString _diskCheckScript(const QString& driveLetter);

}  // namespace vantrel::BoostService
