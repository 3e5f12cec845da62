/*
 * Lists the programs Windows starts at logon, and switches one of them on or off, by running
 * PowerShell scripts. A reading runs kStartupEntriesScript, and _parseStartupEntries turns the
 * JSON it prints into a StartupListing. A switch begins with an entry of such a listing:
 * _startupSwitch picks and builds the script from the shape of its taskScopedId and from its key
 * paths, and switchEntry hands that to _runConfirmedWrite. Script and C++ share the JSON property
 * names and the '|||' separator, so a change to one side must be made on the other. No state is
 * kept between calls: the entry itself carries what a later switch needs.
 */
#include "app/services/boost/startup_entries.h"

#include "app/common/json.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>
#include <QVariant>

namespace vantrel::BoostService {

// Gathers into $entries and $unread and prints one JSON record at the very end, so a run that
// stops early leaves no usable listing. TaskScopedId tells the three kinds apart for
// _startupSwitch: empty for a Run value, '|||' plus the file name for a Startup file, and folder,
// '|||', task name for a scheduled task. An entry without a StartupApproved value counts as
// enabled; with one, a first byte other than 2 means off. Commands under the Windows system
// folders are left out, as are tasks whose name holds a GUID or a SID.
const QString kStartupEntriesScript =
    QStringLiteral(R"PS($entries = New-Object System.Collections.Generic.List[object]
$unread = New-Object System.Collections.Generic.List[string]
function Test-VantrelSystemCommand([string]$command) {
  $c = [Environment]::ExpandEnvironmentVariables($command).ToLowerInvariant().Trim([char]34).Trim([char]39)
  return $c -match '\\windows\\system32\\|\\windows\\syswow64\\|\\windowsapps\\microsoft\.'
}
# A key that is not there is Windows' own "none" ($null); one Windows would not let us read is $false,
# never an empty key: its entries, or their states, are then unknown.
function Read-VantrelKey([string]$path) {
  try { return Get-ItemProperty -LiteralPath $path -ErrorAction Stop }
  catch {
    if ($_.CategoryInfo.Category -eq 'ObjectNotFound') { return $null }
    return $false
  }
}
function Get-VantrelEnabled($approved, [string]$name) {
  if ($null -eq $approved) { return $true }
  $p = $approved.PSObject.Properties[$name]
  if ($null -eq $p) { return $true }
  $v = $p.Value
  if ($v -is [byte[]] -and $v.Length -ge 1 -and $v[0] -ne 2) { return $false }
  return $true
}
$skip = @('PSPath', 'PSParentPath', 'PSChildName', 'PSDrive', 'PSProvider')
$sources = @(
  @('Utilisateur', 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Run', 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run', 'registre (utilisateur)'),
  @('Système', 'HKLM:\Software\Microsoft\Windows\CurrentVersion\Run', 'HKLM:\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run', 'registre (système)'),
  @('Système 32-bit', 'HKLM:\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Run', 'HKLM:\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run32', 'registre (système 32 bits)')
)
foreach ($s in $sources) {
  $run = Read-VantrelKey $s[1]
  if ($run -is [bool]) { $unread.Add($s[3]); continue }
  if ($null -eq $run) { continue }
  $approved = Read-VantrelKey $s[2]
  if ($approved -is [bool]) { $unread.Add($s[3]); continue }
  foreach ($p in $run.PSObject.Properties) {
    if ($skip -contains $p.Name) { continue }
    $command = [string]$p.Value
    if (Test-VantrelSystemCommand $command) { continue }
    $entries.Add([pscustomobject]@{ Name = $p.Name; Command = $command; Location = $s[0]; Enabled = (Get-VantrelEnabled $approved $p.Name); CanToggle = $true; RunKeyPath = $s[1]; ApprovedKeyPath = $s[2]; TaskScopedId = '' })
  }
}
$folderKey = '\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\StartupFolder'
foreach ($f in @(@('Dossier utilisateur', [Environment]::GetFolderPath('Startup'), ('HKCU:' + $folderKey), 'dossier de démarrage (utilisateur)'), @('Dossier commun', [Environment]::GetFolderPath('CommonStartup'), ('HKLM:' + $folderKey), 'dossier de démarrage (commun)'))) {
  if ([string]::IsNullOrWhiteSpace($f[1]) -or -not (Test-Path -LiteralPath $f[1])) { continue }
  $approvedFiles = Read-VantrelKey $f[2]
  if ($approvedFiles -is [bool]) { $unread.Add($f[3]); continue }
  try { $files = @(Get-ChildItem -LiteralPath $f[1] -File -ErrorAction Stop) }
  catch { $unread.Add($f[3]); continue }
  foreach ($file in $files) {
    $entries.Add([pscustomobject]@{ Name = $file.BaseName; Command = $file.FullName; Location = $f[0]; Enabled = (Get-VantrelEnabled $approvedFiles $file.Name); CanToggle = $true; RunKeyPath = ''; ApprovedKeyPath = $f[2]; TaskScopedId = '|||' + $file.Name })
  }
}
$tasks = @()
try { $tasks = @(Get-ScheduledTask -ErrorAction Stop) }
catch { $unread.Add('tâches planifiées') }
foreach ($t in $tasks) {
  if ($t.TaskPath -like '\Microsoft\*') { continue }
  $atLogon = $false
  foreach ($trigger in @($t.Triggers)) {
    if ($trigger -and @('MSFT_TaskLogonTrigger', 'MSFT_TaskBootTrigger') -contains $trigger.CimClass.CimClassName) { $atLogon = $true }
  }
  if (-not $atLogon) { continue }
  if ($t.TaskName -match '\{[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\}' -or $t.TaskName -match 'S-\d+-\d+-\d+') { continue }
  $command = ''
  $action = @($t.Actions) | Select-Object -First 1
  if ($action) { $command = ([string]$action.Execute + ' ' + [string]$action.Arguments).Trim() }
  if (Test-VantrelSystemCommand $command) { continue }
  $entries.Add([pscustomobject]@{ Name = $t.TaskName; Command = $command; Location = 'Application'; Enabled = ([string]$t.State -ne 'Disabled'); CanToggle = $true; RunKeyPath = ''; ApprovedKeyPath = ''; TaskScopedId = $t.TaskPath + '|||' + $t.TaskName })
}
$sorted = @($entries | Sort-Object -Property Location, Name)
ConvertTo-Json -InputObject ([pscustomobject]@{ Entries = $sorted; Unread = @($unread) }) -Depth 4)PS");

namespace {

// Must equal the separator the listing script writes. Where it stands matters: "|||tool.lnk" is a
// Startup file, "\Vendor\|||Updater" is the task Updater in the folder \Vendor\.
const QString kBars = QStringLiteral("|||");

// A name that PowerShell wrote as a number or a flag is still that text.
QString textOf(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (value.isString()) return value.toString().trimmed();
    if (value.isDouble() || value.isBool()) return value.toVariant().toString().trimmed();
    // A missing key, a null, an object or an array reads as empty text, which the callers treat as
    // "not given".
    return {};
}

// A missing value, or one that is not a JSON flag, matches neither true nor false. The caller thus
// chooses the default by the value it asks for: an entry without flags is enabled but cannot be
// toggled.
bool isJsonBool(const QJsonObject& object, QLatin1String key, bool wanted) {
    const QJsonValue value = object.value(key);
    return value.isBool() && value.toBool() == wanted;
}

// Twelve bytes, the first saying on (2) or off (3): the form Explorer itself writes.
QString approvedBytes(bool enable) {
    // The outer parentheses make PowerShell evaluate the cast when this text stands as the
    // argument of -Value.
    return enable ? QStringLiteral("([byte[]](2,0,0,0,0,0,0,0,0,0,0,0))")
                  : QStringLiteral("([byte[]](3,0,0,0,0,0,0,0,0,0,0,0))");
}

// Writes the StartupApproved value and sets $ok to whether its first byte reads back as written. Each
// write stops on its error; in a direct run (where a stop does not end the script) the read-back decides.
QString approvedWrite(const QString& key, const QString& valueName, bool enable) {
    const QString k = _psQuoted(key);
    const QString n = _psQuoted(valueName);
    // Set-ItemProperty needs an existing key, hence the New-Item first. $a and $v are cleared
    // before the read-back so that a failed read leaves $null, which is no byte array and makes
    // $ok false, instead of a value from earlier. Printing 'OK' is left to the caller, since
    // switching a Run value on has a second condition to join to $ok.
    return QStringLiteral("if (-not (Test-Path -LiteralPath ") % k % QStringLiteral(")) { New-Item -Path ") %
           k % QStringLiteral(" -Force -ErrorAction Stop | Out-Null }\nSet-ItemProperty -LiteralPath ") % k %
           QStringLiteral(" -Name ") % n % QStringLiteral(" -Value ") % approvedBytes(enable) %
           QStringLiteral(
               " -Type Binary -Force -ErrorAction Stop\n$a = $null\n$a = Get-ItemProperty -LiteralPath ") %
           k % QStringLiteral(" -ErrorAction Stop\n$v = $null\nif ($a) { $p = $a.PSObject.Properties[") % n %
           QStringLiteral(
               "]; if ($p) { $v = $p.Value } }\n$ok = $v -is [byte[]] -and $v.Length -ge 1 -and $v[0] -eq ") %
           (enable ? QStringLiteral("2") : QStringLiteral("3")) % QLatin1Char('\n');
}

QString taskSwitch(const QString& taskPath, const QString& taskName, bool enable) {
    // Folder and name go together into both commands, so a task of the same name in another folder
    // is neither switched nor read back.
    const QString where = QStringLiteral(" -TaskPath ") % _psQuoted(taskPath) %
                          QStringLiteral(" -TaskName ") % _psQuoted(taskName);
    // An enabled task may be Ready, Running or Queued, so switching on is confirmed by any state
    // but Disabled, while switching off asks for exactly Disabled. This is the same test the
    // listing script uses for Enabled.
    return (enable ? QStringLiteral("Enable-ScheduledTask") : QStringLiteral("Disable-ScheduledTask")) %
           where % QStringLiteral(" -ErrorAction Stop | Out-Null\n$t = Get-ScheduledTask") % where %
           QStringLiteral(" -ErrorAction Stop\nif ($t -and [string]$t.State ") %
           (enable ? QStringLiteral("-ne") : QStringLiteral("-eq")) % QStringLiteral(" 'Disabled') { 'OK' }");
}

// Takes the entry by value: the coroutine can suspend while the script runs, and a reference could
// outlive the caller's object. The script text lives in this frame for the same reason.
QCoro::Task<bool> switchEntry(StartupEntry entry, bool enable) {
    const std::optional<StartupSwitch> change = _startupSwitch(entry, enable);
    if (!change) co_return false;
    co_return co_await _runConfirmedWrite(change->script, change->elevated);
}

}  // namespace

StartupListing _parseStartupEntries(const QString& output) {
    const QString text = output.trimmed();
    // Blank output gives an empty listing with no unread source.
    if (text.isEmpty()) return {};
    // Qt's reader, not ours: a listing can hold a thousand entries, and this one is as fast in a
    // debug build as in a release one.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // A bare value is JSON too, just not an entry; anything else is no listing at all.
        if (parseJson(text)) return {};
        throw StartupListError("la liste des programmes de démarrage est illisible (" +
                               error.errorString().toStdString() + ")");
    }

    StartupListing listing;
    QList<StartupEntry>& entries = listing.entries;
    QSet<QString> seen;
    const auto add = [&](const QJsonValue& item) {
        if (!item.isObject()) return;
        const QJsonObject object = item.toObject();
        StartupEntry e;
        e.name = textOf(object, QLatin1String("Name"));
        if (e.name.isEmpty()) return;
        e.command = textOf(object, QLatin1String("Command"));
        e.location = textOf(object, QLatin1String("Location"));
        // Rows that differ in letter case alone are one entry, and the first one printed stays:
        // "Utilisateur|Tool|C:\t.exe" and "utilisateur|tool|c:\T.exe" share a key. The key is
        // taken before an empty location becomes "Inconnu", so that fallback plays no part in it.
        const QString key = (e.location % QLatin1Char('|') % e.name % QLatin1Char('|') % e.command).toLower();
        if (seen.contains(key)) return;
        seen.insert(key);
        // A missing flag must not make an entry switchable, so nothing but a literal true counts;
        // for the state below, nothing but a literal false means off.
        e.canToggle = isJsonBool(object, QLatin1String("CanToggle"), true);
        e.runKeyPath = textOf(object, QLatin1String("RunKeyPath"));
        e.approvedKeyPath = textOf(object, QLatin1String("ApprovedKeyPath"));
        e.taskScopedId = textOf(object, QLatin1String("TaskScopedId"));
        e.enabled = !isJsonBool(object, QLatin1String("Enabled"), false);
        if (e.location.isEmpty()) e.location = QStringLiteral("Inconnu");
        entries.append(e);
    };
    // A lone object is taken as a list of one. A null or missing value adds nothing, because add
    // ignores what is not an object.
    const auto addAll = [&](const QJsonValue& items) {
        if (!items.isArray()) return add(items);
        entries.reserve(items.toArray().size());
        for (const auto& item : items.toArray()) add(item);
    };
    const QJsonObject record = document.object();
    // Three shapes are accepted: the record with Entries and Unread, a bare array of entries, and
    // a single bare entry. The last two carry no unread sources, so their listing counts as
    // complete.
    if (document.isObject() && record.contains(QLatin1String("Entries"))) {
        addAll(record.value(QLatin1String("Entries")));
        const QJsonValue unread = record.value(QLatin1String("Unread"));
        // Without it nothing says the entries are all there.
        if (!unread.isArray() && !unread.isString())
            throw StartupListError(
                "la liste des programmes de démarrage ne dit pas quelles sources elle a lues");
        // One source alone may come as a bare text rather than a list of one.
        const QJsonArray sources = unread.isArray() ? unread.toArray() : QJsonArray{unread};
        // A source named twice is kept once, and an item that is not text becomes empty here and
        // is dropped.
        for (const auto& source : sources) {
            const QString name = source.toString().trimmed();
            if (!name.isEmpty() && !listing.unreadSources.contains(name)) listing.unreadSources << name;
        }
    } else if (document.isArray()) {
        addAll(document.array());
    } else {
        add(QJsonValue(record));
    }
    return listing;
}

// The taskScopedId decides the branch: bars further in mean a task, bars at the start a Startup
// file, and an empty id a Run value. An entry lacking what its branch needs gives no switch, so
// that no half-built script is ever run.
std::optional<StartupSwitch> _startupSwitch(const StartupEntry& entry, bool enable) {
    if (!entry.canToggle) return std::nullopt;
    const QString& id = entry.taskScopedId;
    if (!id.isEmpty() && !id.startsWith(kBars)) {
        // For "\Vendor\|||Updater" the bars stand at 8: the first 8 characters are the folder
        // \Vendor\, and the name starts at 8 + 3 = 11.
        const qsizetype bars = id.indexOf(kBars);
        if (bars < 0) return std::nullopt;
        const QString taskName = id.mid(bars + kBars.size());
        if (taskName.isEmpty()) return std::nullopt;
        return StartupSwitch{taskSwitch(id.left(bars), taskName, enable), true};
    }
    if (!id.isEmpty()) {
        // A file of a Startup folder: Windows keeps the state of the user's own folder under HKCU, and
        // that of the common (all users) folder under HKLM, which only an elevated run may write.
        if (entry.approvedKeyPath.isEmpty()) return std::nullopt;
        const bool machine = entry.approvedKeyPath.startsWith(QLatin1String("HKLM:"), Qt::CaseInsensitive);
        // The StartupApproved value of a Startup file is named after the whole file name, while
        // entry.name has lost the extension: "|||Tool.lnk" gives "Tool.lnk" here, where entry.name
        // is "Tool".
        return StartupSwitch{approvedWrite(entry.approvedKeyPath, id.mid(kBars.size()), enable) +
                                 QStringLiteral("if ($ok) { 'OK' }"),
                             machine};
    }
    // Switching a Run entry off leaves its Run value in place and marks it in the StartupApproved
    // key, so without that key's path there is nothing to write.
    if (!enable) {
        if (entry.approvedKeyPath.isEmpty()) return std::nullopt;
        return StartupSwitch{
            approvedWrite(entry.approvedKeyPath, entry.name, false) + QStringLiteral("if ($ok) { 'OK' }"),
            true};
    }
    if (entry.runKeyPath.isEmpty()) return std::nullopt;
    // The Run value may have been deleted meanwhile; the entry's own command brings it back, and it must
    // read back as that command whatever else is confirmed.
    const QString runKey = _psQuoted(entry.runKeyPath);
    const QString name = _psQuoted(entry.name);
    // The comparison is case-sensitive (-ceq), so a value that differs in letter case alone does
    // not confirm. This part keeps to $r, $rp and $run because approvedWrite, appended below, sets
    // $a, $v, $p and $ok; a shared name would overwrite $run before the last test.
    QString script =
        QStringLiteral("Set-ItemProperty -LiteralPath ") % runKey % QStringLiteral(" -Name ") % name %
        QStringLiteral(" -Value ") % _psQuoted(entry.command) %
        QStringLiteral(" -Force -ErrorAction Stop\n$r = Get-ItemProperty -LiteralPath ") % runKey %
        QStringLiteral(" -ErrorAction Stop\n$rp = $null\nif ($r) { $rp = $r.PSObject.Properties[") % name %
        QStringLiteral("] }\n$run = $rp -and [string]$rp.Value -ceq ") % _psQuoted(entry.command) %
        QLatin1Char('\n');
    // Without a StartupApproved key the listing counts an entry as enabled, so the restored Run
    // value is confirmation enough.
    if (entry.approvedKeyPath.isEmpty()) {
        script += QStringLiteral("if ($run) { 'OK' }");
    } else {
        script += approvedWrite(entry.approvedKeyPath, entry.name, true) %
                  QStringLiteral("if ($run -and $ok) { 'OK' }");
    }
    return StartupSwitch{script, true};
}

QCoro::Task<StartupListing> getStartupEntries() {
    // A listing that stopped on an error printed nothing, or part of its JSON: no answer either way, and
    // the run's error (Windows' words) is what the tab tells.
    const QString output = co_await _runPsChecked(kStartupEntriesScript);
    co_return _parseStartupEntries(output);
}

QCoro::Task<bool> disableStartupEntry(StartupEntry entry) {
    co_return co_await switchEntry(std::move(entry), false);
}

QCoro::Task<bool> enableStartupEntry(StartupEntry entry) {
    co_return co_await switchEntry(std::move(entry), true);
}

}  // namespace vantrel::BoostService
