/*
 * Looks for traces of other tuning tools and for changed Windows settings, and reports them as
 * findings with a severity, an evidence text and an origin. Fixed tables describe what to look
 * for; the script builders turn them into PowerShell text, the runner executes it, and the parsers
 * turn the output back into findings or reasons. The full scan starts its scanners together, then
 * merges their findings by id and marks those the ledger knows as the application's own. The quick
 * check reads its sources one after another and skips some once it has enough reasons. In both, a
 * reading that fails is reported beside the results, so that an empty list is not mistaken for a
 * clean PC.
 */
#include "app/services/conflict_detection_service.h"

#include "app/common/json.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"
#include "app/services/vantrel_optimization_ledger.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace vantrel {

namespace {

const char* const kConflictTag = "[ConflictDetection]";

using BoostService::_psQuoted;

// The word travels through the script as Sev and is mapped back by _parseConflictJson(), so both
// places must use the same words. A word the parser does not know comes back as Info.
QString severityText(ConflictSeverity severity) {
    switch (severity) {
        case ConflictSeverity::Critical:
            return QStringLiteral("critical");
        case ConflictSeverity::Warning:
            return QStringLiteral("warning");
        case ConflictSeverity::Info:
            break;
    }
    return QStringLiteral("info");
}

// The fields every finding of a scanner script carries, as PowerShell hashtable entries.
QString findingFields(const QString& id, ConflictSeverity severity, const QString& name,
                      const QString& description, const QString& recommendation) {
    // The names Id, Sev, Name, Desc and Reco are the ones New-Finding reads from $c. The texts
    // hold apostrophes, which would end a PowerShell string early, so they go through _psQuoted
    // instead of being pasted in. The result has no final semicolon: callers add their own fields
    // starting with one, such as ";K=".
    return QStringLiteral("Id=") + _psQuoted(id) + QStringLiteral(";Sev=") +
           _psQuoted(severityText(severity)) + QStringLiteral(";Name=") + _psQuoted(name) +
           QStringLiteral(";Desc=") + _psQuoted(description) + QStringLiteral(";Reco=") +
           _psQuoted(recommendation);
}

// `rows` as one PowerShell array of hashtables named $checks, one per line.
QString checksArray(const QStringList& rows) {
    // PowerShell collects the output of each line inside @( ), so the rows need no commas. The
    // form also gives an array for one row, and an empty one for no rows, in which case the loop
    // over $checks does not run.
    QString out = QStringLiteral("$checks = @(\n");
    for (const QString& row : rows) out += QStringLiteral("  @{") + row + QStringLiteral("}\n");
    return out + QStringLiteral(")\n");
}

// What every scanner script shares: a finding as an object, and all of them out as one compact JSON
// text (nothing at all when there is none).
const QString kFindingFunction = QStringLiteral(
    "function New-Finding($c, $e) { [pscustomobject]@{ Id = $c.Id; Name = $c.Name; Sev = $c.Sev; "
    "Desc = $c.Desc; Reco = $c.Reco; Evidence = [string]$e } }\n");
// A foreach that yields one finding leaves a single object in $out. Wrapping it in @( ) and
// passing it by -InputObject keeps the brackets in the JSON; piping it would unroll the array and
// print a bare object.
const QString kEmitFindings = QStringLiteral("if ($out) { ConvertTo-Json -InputObject @($out) -Compress }\n");

// A reading Windows refused (access denied, a service that would not answer) ends the script with an
// error, so the scan counts it as a reading that could not be made: under a silenced error it would read
// as nothing found, a clean PC. A key or value that is not there is Windows' default, an answer.
const QString kFailOnError =
    QStringLiteral("trap { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }\n");
// Reads a key's values; none for a key that does not exist, any other failure raised.
const QString kReadKeyFunction = QStringLiteral(
    "function Read-Key($k) {\n"
    "  try { Get-ItemProperty -LiteralPath $k -ErrorAction Stop }\n"
    "  catch { if ($_.CategoryInfo.Category -ne 'ObjectNotFound') { throw } }\n"
    "}\n");

// A missing key and a JSON null both give nullopt, while a number or an object raises.
// _parseConflictJson() catches that exception and gives up the whole output, so one field of the
// wrong type costs every finding of that scanner.
std::optional<QString> optionalText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

// The fallback replaces a missing or null field, not an empty text: a "Name" of "" stays empty.
QString text(const Json& object, const char* key, const QString& fallback) {
    return optionalText(object, key).value_or(fallback);
}

// What one PowerShell reading gave: its output, or why it could not be made.
struct Reading {
    // Left empty whenever a failure is set, so code that parses it without looking at the failure
    // finds nothing rather than half a result.
    QString output;
    std::optional<QString> failure;  // French, for the user
};

// The scanners' scripts are long: they travel in the "-Command" form, which is half the length of the
// encoded one on the command line. A reading that could not run or did not end in time has no output
// and says why: what it would have found is unknown.
QCoro::Task<Reading> readFindingsOrFailure(QString script, std::chrono::milliseconds timeout) {
    // The script is taken by value because this is a coroutine: a reference to a caller's
    // temporary could be dead once the co_await resumes. The two statuses below are tested before
    // ok(), so that a start failure and a timeout get their own wording instead of the general
    // one.
    BoostService::PsOptions options;
    options.form = BoostService::PsForm::Command;
    options.timeLimit = timeout;
    const BoostService::PsResult r = co_await BoostService::runPowerShell(std::move(script), options);
    if (r.status == BoostService::PsStatus::NotStarted) {
        qDebug().noquote() << kConflictTag << "PS error:" << r.error;
        // With the start's own cause (a missing program, a refusal), as the other readings say it.
        co_return Reading{QString(), BoostService::_notStartedFailure(r.error).why};
    }
    // A timeout is given one fixed sentence without details. Several scanners that time out in the
    // same scan therefore give equal texts, which noteFailure() folds into one.
    if (r.status == BoostService::PsStatus::TimedOut) {
        qDebug().noquote() << kConflictTag << "PS error:" << r.error;
        co_return Reading{QString(), QStringLiteral("une lecture n'a pas répondu à temps")};
    }
    // A script that stopped on an error read only part of what it looks for: what it printed is no
    // answer, and nothing found would read as a clean PC.
    if (!r.ok()) {
        qDebug().noquote() << kConflictTag << "PS error:" << r.error;
        // Windows' own words (the refusal, the error that stopped it, PowerShell running nothing) go with
        // it: "a reading failed" alone left the user nothing to act on.
        QString why = BoostService::_shownErrorText(r.error).simplified();
        while (why.endsWith(QLatin1Char('.'))) why.chop(1);
        // simplified() has put the text on one line and the loop has taken off its final dots, as
        // it follows a colon in the message. If nothing is left, the exit code stands in: a script
        // that ends with "exit 1" and no message would give "PowerShell s'est arrêté avec le code
        // 1".
        if (why.isEmpty())
            why = QStringLiteral("PowerShell s'est arrêté avec le code ") + QString::number(r.exitCode);
        co_return Reading{QString(), QStringLiteral("une lecture a échoué : ") + why};
    }
    co_return Reading{r.output, std::nullopt};
}

// Drops the failure and keeps the output. An empty text can then mean either that nothing was
// found or that the reading failed, so code that must tell the two apart has to use
// readFindingsOrFailure().
QCoro::Task<QString> readFindings(QString script, std::chrono::milliseconds timeout) {
    const Reading reading = co_await readFindingsOrFailure(std::move(script), timeout);
    co_return reading.output;
}

using ScannerFindings = ConflictDetectionService::ScannerReading;

// Runs one scanner script and returns its findings together with the reason they may be
// incomplete. The category is not part of the script's output: it is supplied here and stamped on
// each finding by the parser, and _combine() later uses it to decide which findings the ledger may
// claim.
QCoro::Task<ScannerFindings> runScannerChecked(QString script, QString category,
                                               std::chrono::milliseconds timeout) {
    // A reading that failed has an empty output. It passes the readable test below for that
    // reason, and keeps its own failure text instead of being called unreadable.
    const Reading reading = co_await readFindingsOrFailure(std::move(script), timeout);
    // A scanner prints one JSON text or nothing: anything else is a reading that went wrong.
    const bool readable = reading.output.trimmed().isEmpty() || parseJson(reading.output.trimmed());
    if (!readable) qDebug().noquote() << kConflictTag << "unreadable" << category << "reading";
    // Output that is not JSON makes the parser return no findings, which looks the same as a
    // scanner that found nothing. The failure text set here is what separates the two, even though
    // PowerShell itself ended well.
    co_return ScannerFindings{ConflictDetectionService::_parseConflictJson(reading.output, category),
                              readable ? reading.failure : QStringLiteral("une lecture est illisible")};
}

// The same run without its failure, for callers that want the findings alone.
QCoro::Task<QList<DetectedConflict>> runScanner(QString script, QString category,
                                                std::chrono::milliseconds timeout) {
    const ScannerFindings found = co_await runScannerChecked(std::move(script), std::move(category), timeout);
    co_return found.conflicts;
}

// Equal texts are kept once, so this list can be shorter than the number of failed readings. If
// six scanners time out, the scan counts 6 failures but shows one sentence.
void noteFailure(QStringList& failures, const std::optional<QString>& failure) {
    if (failure && !failures.contains(*failure)) failures << *failure;
}

bool exists(const QString& path) {
    // A folder first, then a file; a path that cannot be examined counts as absent.
    const QFileInfo info(path);
    return info.isDir() || info.isFile();
}

// "a::b::c": the id before the first "::", the rest (which may hold "::") after it; none for a part
// without the separator.
std::optional<std::pair<QString, QString>> splitItem(const QString& part) {
    // An example from the quick check: "priority_separation::Priorité processus" gives the id
    // "priority_separation" and the label "Priorité processus". The id must not hold "::" itself,
    // since the first separator ends it.
    const QStringList pieces = part.split(QStringLiteral("::"));
    if (pieces.size() < 2) return std::nullopt;
    return std::make_pair(pieces.front().trimmed(), pieces.mid(1).join(QStringLiteral("::")).trimmed());
}

// Reads the "|" separated line the quick scripts print. Splitting an empty text gives one empty
// part, which is dropped here, so no output gives an empty list. "a::x| |b::y" gives two parts. A
// label in the quick tables must therefore not contain "|".
QStringList nonEmptyParts(const QString& output) {
    QStringList out;
    for (const QString& part : output.trimmed().split(QLatin1Char('|'))) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

}  // namespace

ConflictDetectionService::ConflictDetectionService() : _options() {}

ConflictDetectionService::ConflictDetectionService(Options options) : _options(options) {}

// --- tables ---

const QList<ConflictDetectionService::ToolFiles>& ConflictDetectionService::toolFiles() {
    // Paths of one tool are tried in this order and the first that exists becomes the evidence, so
    // the most telling place goes first. A path with a variable starts with "/" and is appended to
    // the variable's value; one with an empty variable must be absolute already. The ids differ
    // from those of the registry markers, so a tool seen in both places gives two findings.
    static const QList<ToolFiles> k = {
        {QStringLiteral("winutil_script"),
         QStringLiteral("WinUtil"),
         ConflictSeverity::Warning,
         {{QStringLiteral("LOCALAPPDATA"), QStringLiteral("/winutil.ps1")},
          {QStringLiteral("USERPROFILE"), QStringLiteral("/winutil.ps1")},
          {QStringLiteral("USERPROFILE"), QStringLiteral("/Desktop/winutil.ps1")}},
         QStringLiteral("Le script WinUtil a été détecté. Il modifie de nombreux paramètres système, "
                        "services et registre."),
         QStringLiteral(
             "Créez une sauvegarde Vantrel avant tout boost. Évitez d'appliquer le boost «\u00A0tout "
             "au max\u00A0» : préférez le profil compétitif.")},
        {QStringLiteral("atlasos"),
         QStringLiteral("AtlasOS"),
         ConflictSeverity::Critical,
         {{QStringLiteral("PROGRAMDATA"), QStringLiteral("/AtlasOS")},
          {QStringLiteral("ProgramFiles"), QStringLiteral("/AtlasOS")},
          {QString(), QStringLiteral("C:/AtlasOS")}},
         QStringLiteral("AtlasOS est installé. Cette modification système agressive désactive de nombreux "
                        "services et composants Windows."),
         QStringLiteral("Beaucoup d'optimisations Vantrel sont déjà en place. Ne réactivez pas les services "
                        "désactivés via Vantrel.")},
        {QStringLiteral("revision_tool"),
         QStringLiteral("Revision Tool"),
         ConflictSeverity::Warning,
         {{QString(), QStringLiteral("C:/Revision")},
          {QStringLiteral("USERPROFILE"), QStringLiteral("/Desktop/Revision")},
          {QStringLiteral("PROGRAMDATA"), QStringLiteral("/Revision")}},
         QStringLiteral("Revision Tool a été détecté. Il applique des tweaks gaming similaires à Vantrel."),
         QStringLiteral("Les modifications peuvent se cumuler ou s'annuler. Faites une sauvegarde avant un "
                        "nouveau boost.")},
        {QStringLiteral("oo_shutup10"),
         QStringLiteral("O&O ShutUp10++"),
         ConflictSeverity::Info,
         {{QStringLiteral("ProgramFiles"), QStringLiteral("/OO Software/ShutUp10")},
          {QStringLiteral("USERPROFILE"), QStringLiteral("/Downloads/OOSU10.exe")},
          {QStringLiteral("USERPROFILE"), QStringLiteral("/Desktop/OOSU10.exe")}},
         QStringLiteral(
             "O&O ShutUp10++ a été utilisé. Il modifie les paramètres de confidentialité et de télémétrie."),
         QStringLiteral(
             "Compatible avec Vantrel mais évitez de réactiver télémétrie / Cortana via Vantrel.")},
        {QStringLiteral("optimizer_hone"),
         QStringLiteral("Hone (gaming optimizer)"),
         ConflictSeverity::Warning,
         {{QStringLiteral("LOCALAPPDATA"), QStringLiteral("/Programs/Hone")},
          {QStringLiteral("LOCALAPPDATA"), QStringLiteral("/Hone")}},
         QStringLiteral("Hone est installé. Il applique des optimisations gaming en arrière-plan."),
         QStringLiteral("Désactivez Hone avant de lancer un benchmark Vantrel pour des mesures fiables.")},
    };
    return k;
}

const QList<ConflictDetectionService::RegistryMarker>& ConflictDetectionService::registryMarkers() {
    // The presence of the key is the whole test: its values are not read, and the key's own path
    // becomes the evidence. quickMarkers() lists the same keys under other ids and shorter labels,
    // so a key changed here has to be changed there too.
    static const QList<RegistryMarker> k = {
        {QStringLiteral("atlasos_reg"), QStringLiteral("HKLM:\\SOFTWARE\\AtlasOS"),
         ConflictSeverity::Critical, QStringLiteral("AtlasOS (registre)"),
         QStringLiteral("AtlasOS détecté via registre."), QStringLiteral("Voir avertissement AtlasOS.")},
        {QStringLiteral("revision_reg"), QStringLiteral("HKLM:\\SOFTWARE\\Revision"),
         ConflictSeverity::Warning, QStringLiteral("Revision (registre)"),
         QStringLiteral("Revision détecté via registre."), QStringLiteral("Sauvegarde recommandée.")},
        {QStringLiteral("hone_reg"), QStringLiteral("HKCU:\\Software\\Hone"), ConflictSeverity::Warning,
         QStringLiteral("Hone (registre)"), QStringLiteral("Hone détecté via registre."),
         QStringLiteral("Désactiver Hone avant benchmark.")},
    };
    return k;
}

const QList<ConflictDetectionService::NamePattern>& ConflictDetectionService::processPatterns() {
    // These are regular expressions, matched without regard to case against the whole process
    // name, without ".exe" as Get-Process gives it. A space followed by "?" makes that space
    // optional. Characters such as "." or "+" in a new name have to be escaped.
    static const QList<NamePattern> k = {
        {QStringLiteral("winutil_proc"), QStringLiteral("winutil"), ConflictSeverity::Info,
         QStringLiteral("WinUtil en cours"), QStringLiteral("Le script WinUtil tourne actuellement."),
         QStringLiteral("Attendre la fin avant de boost avec Vantrel.")},
        {QStringLiteral("hone_proc"), QStringLiteral("hone"), ConflictSeverity::Warning,
         QStringLiteral("Hone en cours"), QStringLiteral("Hone tourne en arrière-plan."),
         QStringLiteral("Quitter Hone avant benchmark.")},
        // Its process is "RazerCortex": a name pattern with the product's space never matched it.
        {QStringLiteral("razer_cortex"), QStringLiteral("razer ?cortex"), ConflictSeverity::Info,
         QStringLiteral("Razer Cortex"), QStringLiteral("Razer Cortex (game booster) actif."),
         QStringLiteral("Peut entrer en conflit avec le mode boost Vantrel.")},
    };
    return k;
}

const QList<ConflictDetectionService::TweakValue>& ConflictDetectionService::tweakValues() {
    // The number is the value Windows is expected to hold: a finding needs a value that is present
    // and different from it, and an absent value gives none. The comparison is numeric, unlike in
    // registryCatalogue(). The id "priority_separation" appears in both tables on purpose of the
    // merge: _combine() keeps one finding for it.
    static const QList<TweakValue> k = {
        {QStringLiteral("priority_separation"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl"),
         QStringLiteral("Win32PrioritySeparation"), 2, ConflictSeverity::Info,
         QStringLiteral("Win32PrioritySeparation modifié"),
         QStringLiteral("Cette clé contrôle la priorité processus. Sa valeur a été modifiée."),
         QStringLiteral("Vantrel ajustera cette valeur. Faites une sauvegarde avant.")},
        {QStringLiteral("system_responsiveness"),
         QStringLiteral("HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile"),
         QStringLiteral("SystemResponsiveness"), 20, ConflictSeverity::Info,
         QStringLiteral("SystemResponsiveness modifié"),
         QStringLiteral("Ce paramètre a été modifié par un script tiers."),
         QStringLiteral("Sauvegarde Vantrel recommandée.")},
        {QStringLiteral("hags_off"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers"),
         QStringLiteral("HwSchMode"), 2, ConflictSeverity::Info,
         QStringLiteral("Hardware GPU Scheduling désactivé"),
         QStringLiteral("HAGS a été modifié manuellement (ou par un autre outil)."),
         QStringLiteral("Vérifiez le réglage avant boost - certains jeux préfèrent HAGS off.")},
    };
    return k;
}

const QList<ConflictDetectionService::NamePattern>& ConflictDetectionService::taskPatterns() {
    // Unlike process patterns, these match anywhere in a task's name, so a short word takes in
    // each task whose name contains it, in upper or lower case.
    static const QList<NamePattern> k = {
        {QStringLiteral("atlas_task"), QStringLiteral("Atlas"), ConflictSeverity::Warning,
         QStringLiteral("Tâches AtlasOS"), QStringLiteral("Tâches planifiées AtlasOS."),
         QStringLiteral("Ne pas réactiver les services désactivés.")},
        {QStringLiteral("winutil_task"), QStringLiteral("WinUtil"), ConflictSeverity::Info,
         QStringLiteral("Tâches WinUtil"), QStringLiteral("Tâches planifiées créées par WinUtil."),
         QStringLiteral("Sauvegarde recommandée.")},
    };
    return k;
}

const QList<ConflictDetectionService::CatalogueCheck>& ConflictDetectionService::registryCatalogue() {
    // The fourth field is the expected value as text, because these values can be numbers or
    // strings: a DWORD 5000 is compared as "5000", a text as "Medium". With nullopt there is no
    // value to compare with, and the mere presence of the value is a finding. A key ending in "\*"
    // stands for its direct sub-keys, such as one per network interface. Ids shared with
    // tweakValues() or quickSettings() must keep the same meaning, since they are looked up in the
    // same ledger.
    static const QList<CatalogueCheck> k = {
        {QStringLiteral("tcp_ack_freq"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\*"),
         QStringLiteral("TcpAckFrequency"), std::nullopt, ConflictSeverity::Warning,
         QStringLiteral("TcpAckFrequency tweaké"),
         QStringLiteral("TcpAckFrequency défini sur une interface réseau (tweak latence)."),
         QStringLiteral("Conflit possible avec Vantrel. Sauvegarde recommandée.")},
        {QStringLiteral("tcp_no_delay"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\*"),
         QStringLiteral("TCPNoDelay"), std::nullopt, ConflictSeverity::Warning,
         QStringLiteral("TCPNoDelay tweaké"),
         QStringLiteral("TCPNoDelay défini (Nagle algorithm désactivé manuellement)."),
         QStringLiteral("Conflit possible avec le tweak réseau Vantrel.")},
        {QStringLiteral("tcp_delayed_ack"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\*"),
         QStringLiteral("TcpDelAckTicks"), std::nullopt, ConflictSeverity::Info,
         QStringLiteral("TcpDelAckTicks tweaké"), QStringLiteral("Tick d'ACK TCP modifié."),
         QStringLiteral("Sauvegarde recommandée.")},
        {QStringLiteral("tcp_max_user_port"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"),
         QStringLiteral("MaxUserPort"), QStringLiteral("5000"), ConflictSeverity::Info,
         QStringLiteral("MaxUserPort modifié"),
         QStringLiteral("Plage de ports utilisateur étendue manuellement."),
         QStringLiteral("Compatible Vantrel.")},
        {QStringLiteral("tcp_time_wait"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters"),
         QStringLiteral("TcpTimedWaitDelay"), QStringLiteral("240"), ConflictSeverity::Info,
         QStringLiteral("TcpTimedWaitDelay modifié"),
         QStringLiteral("Délai TCP TIME_WAIT modifié (tweak gaming connu)."),
         QStringLiteral("Compatible Vantrel.")},
        {QStringLiteral("ndu_disabled"), QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Ndu"),
         QStringLiteral("Start"), QStringLiteral("2"), ConflictSeverity::Warning,
         QStringLiteral("NDU service désactivé"),
         QStringLiteral("Service NDU (Network Diagnostic Usage) désactivé manuellement."),
         QStringLiteral("Tweak gaming agressif.")},
        {QStringLiteral("ipv6_disabled"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\TCPIP6\\Parameters"),
         QStringLiteral("DisabledComponents"), QStringLiteral("0"), ConflictSeverity::Warning,
         QStringLiteral("IPv6 partiellement désactivé"),
         QStringLiteral("IPv6 désactivé via DisabledComponents (tweak avancé)."),
         QStringLiteral("Peut casser certaines fonctions Windows.")},
        {QStringLiteral("mmcss_responsiveness"),
         QStringLiteral("HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile"),
         QStringLiteral("SystemResponsiveness"), QStringLiteral("20"), ConflictSeverity::Info,
         QStringLiteral("SystemResponsiveness modifié"),
         QStringLiteral("Réservation CPU multimédia modifiée (MMCSS)."),
         QStringLiteral("Vantrel ajustera. Sauvegarde recommandée.")},
        {QStringLiteral("games_gpu_priority"),
         QStringLiteral("HKLM:\\SOFTWARE\\Microsoft\\Windows "
                        "NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games"),
         QStringLiteral("GPU Priority"), QStringLiteral("8"), ConflictSeverity::Info,
         QStringLiteral("GPU Priority Games tweaké"), QStringLiteral("Priorité GPU pour Games modifiée."),
         QStringLiteral("Tweak MMCSS courant.")},
        {QStringLiteral("games_priority_int"),
         QStringLiteral("HKLM:\\SOFTWARE\\Microsoft\\Windows "
                        "NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games"),
         QStringLiteral("Priority"), QStringLiteral("2"), ConflictSeverity::Info,
         QStringLiteral("Priority Games tweaké"), QStringLiteral("Priorité scheduling Games modifiée."),
         QStringLiteral("Compatible Vantrel.")},
        {QStringLiteral("games_scheduling_cat"),
         QStringLiteral("HKLM:\\SOFTWARE\\Microsoft\\Windows "
                        "NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\Games"),
         QStringLiteral("Scheduling Category"), QStringLiteral("Medium"), ConflictSeverity::Info,
         QStringLiteral("Scheduling Category Games modifié"),
         QStringLiteral("Catégorie scheduling Games changée."), QStringLiteral("Tweak gaming connu.")},
        {QStringLiteral("gamedvr_off"), QStringLiteral("HKCU:\\System\\GameConfigStore"),
         QStringLiteral("GameDVR_Enabled"), QStringLiteral("1"), ConflictSeverity::Info,
         QStringLiteral("GameDVR désactivé"), QStringLiteral("Game DVR désactivé manuellement."),
         QStringLiteral("Compatible Vantrel.")},
        {QStringLiteral("fso_off_global"), QStringLiteral("HKCU:\\System\\GameConfigStore"),
         QStringLiteral("GameDVR_FSEBehavior"), QStringLiteral("0"), ConflictSeverity::Info,
         QStringLiteral("Fullscreen Optimizations OFF"),
         QStringLiteral("Optimisations plein écran désactivées globalement."),
         QStringLiteral("Tweak avancé.")},
        {QStringLiteral("priority_separation"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl"),
         QStringLiteral("Win32PrioritySeparation"), QStringLiteral("2"), ConflictSeverity::Info,
         QStringLiteral("Win32PrioritySeparation tweaké"), QStringLiteral("Priorité processus modifiée."),
         QStringLiteral("Vantrel ajustera.")},
        {QStringLiteral("hags_state"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers"),
         QStringLiteral("HwSchMode"), QStringLiteral("2"), ConflictSeverity::Info,
         QStringLiteral("Hardware GPU Scheduling modifié"), QStringLiteral("HAGS modifié manuellement."),
         QStringLiteral("Vérifiez avant boost.")},
        {QStringLiteral("power_throttling_off"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling"),
         QStringLiteral("PowerThrottlingOff"), QStringLiteral("0"), ConflictSeverity::Info,
         QStringLiteral("Power Throttling désactivé"), QStringLiteral("Power Throttling Windows désactivé."),
         QStringLiteral("Tweak performance courant.")},
        {QStringLiteral("spectre_off"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management"),
         QStringLiteral("FeatureSettingsOverride"), QStringLiteral("0"), ConflictSeverity::Warning,
         QStringLiteral("Mitigations Spectre/Meltdown désactivées"),
         QStringLiteral("Mitigations CPU (Spectre/Meltdown) désactivées via registre."),
         QStringLiteral("Risque sécurité. À vérifier avant boost.")},
        {QStringLiteral("spectre_mask"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management"),
         QStringLiteral("FeatureSettingsOverrideMask"), QStringLiteral("0"), ConflictSeverity::Warning,
         QStringLiteral("Mitigations CPU mask actif"), QStringLiteral("Mask des mitigations CPU défini."),
         QStringLiteral("Souvent associé à un tweak FPS. Sauvegarde.")},
        {QStringLiteral("clear_pagefile"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management"),
         QStringLiteral("ClearPageFileAtShutdown"), QStringLiteral("0"), ConflictSeverity::Info,
         QStringLiteral("ClearPageFileAtShutdown actif"),
         QStringLiteral("Effacement pagefile au shutdown activé."), QStringLiteral("Compatible Vantrel.")},
        {QStringLiteral("large_system_cache"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management"),
         QStringLiteral("LargeSystemCache"), QStringLiteral("0"), ConflictSeverity::Info,
         QStringLiteral("LargeSystemCache modifié"),
         QStringLiteral("LargeSystemCache modifié (vieux tweak)."), QStringLiteral("Compatible Vantrel.")},
        {QStringLiteral("disable_paging_exec"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management"),
         QStringLiteral("DisablePagingExecutive"), QStringLiteral("0"), ConflictSeverity::Info,
         QStringLiteral("DisablePagingExecutive actif"),
         QStringLiteral("Code kernel forcé en RAM (tweak performance)."),
         QStringLiteral("Compatible Vantrel.")},
        {QStringLiteral("ntfs_lastaccess"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\FileSystem"),
         QStringLiteral("NtfsDisableLastAccessUpdate"), std::nullopt, ConflictSeverity::Info,
         QStringLiteral("NtfsDisableLastAccessUpdate modifié"),
         QStringLiteral("NTFS Last Access Time modifié."), QStringLiteral("Tweak SSD courant.")},
        {QStringLiteral("prefetch_off"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory "
                        "Management\\PrefetchParameters"),
         QStringLiteral("EnablePrefetcher"), QStringLiteral("3"), ConflictSeverity::Info,
         QStringLiteral("Prefetch désactivé"), QStringLiteral("Prefetch désactivé ou modifié."),
         QStringLiteral("Tweak SSD courant.")},
        {QStringLiteral("superfetch_param"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory "
                        "Management\\PrefetchParameters"),
         QStringLiteral("EnableSuperfetch"), QStringLiteral("3"), ConflictSeverity::Info,
         QStringLiteral("Superfetch paramètre modifié"), QStringLiteral("EnableSuperfetch modifié."),
         QStringLiteral("Compatible Vantrel.")},
        {QStringLiteral("mouse_speed_off"), QStringLiteral("HKCU:\\Control Panel\\Mouse"),
         QStringLiteral("MouseSpeed"), QStringLiteral("1"), ConflictSeverity::Info,
         QStringLiteral("MouseSpeed à 0 (accélération off)"),
         QStringLiteral("Accélération souris désactivée manuellement."),
         QStringLiteral("Tweak gaming standard.")},
        {QStringLiteral("mouse_thresh1"), QStringLiteral("HKCU:\\Control Panel\\Mouse"),
         QStringLiteral("MouseThreshold1"), QStringLiteral("6"), ConflictSeverity::Info,
         QStringLiteral("MouseThreshold1 modifié"), QStringLiteral("Seuil accélération souris modifié."),
         QStringLiteral("Tweak gaming.")},
        {QStringLiteral("mouse_thresh2"), QStringLiteral("HKCU:\\Control Panel\\Mouse"),
         QStringLiteral("MouseThreshold2"), QStringLiteral("10"), ConflictSeverity::Info,
         QStringLiteral("MouseThreshold2 modifié"), QStringLiteral("Seuil accélération souris modifié."),
         QStringLiteral("Tweak gaming.")},
        {QStringLiteral("telemetry_policy"),
         QStringLiteral("HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection"),
         QStringLiteral("AllowTelemetry"), std::nullopt, ConflictSeverity::Info,
         QStringLiteral("Telemetry désactivée par policy"),
         QStringLiteral("AllowTelemetry défini par policy."), QStringLiteral("Compatible Vantrel.")},
        {QStringLiteral("defender_off"),
         QStringLiteral("HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows Defender"),
         QStringLiteral("DisableAntiSpyware"), std::nullopt, ConflictSeverity::Warning,
         QStringLiteral("Defender désactivé via registre"),
         QStringLiteral("Defender désactivé via policy registre."),
         QStringLiteral("Risque sécurité majeur.")},
        {QStringLiteral("defender_realtime_off"),
         QStringLiteral("HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Real-Time Protection"),
         QStringLiteral("DisableRealtimeMonitoring"), std::nullopt, ConflictSeverity::Warning,
         QStringLiteral("Defender Real-Time off"),
         QStringLiteral("Protection temps réel Defender désactivée par policy."),
         QStringLiteral("Risque sécurité.")},
        {QStringLiteral("spynet_off"),
         QStringLiteral("HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Spynet"),
         QStringLiteral("SpynetReporting"), std::nullopt, ConflictSeverity::Info,
         QStringLiteral("Defender SpyNet désactivé"), QStringLiteral("Defender SpyNet reporting désactivé."),
         QStringLiteral("Tweak privacy.")},
        {QStringLiteral("uac_off"),
         QStringLiteral("HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"),
         QStringLiteral("EnableLUA"), QStringLiteral("1"), ConflictSeverity::Warning,
         QStringLiteral("UAC désactivé"), QStringLiteral("Contrôle de compte utilisateur (UAC) désactivé."),
         QStringLiteral("Risque sécurité.")},
        {QStringLiteral("uac_consent"),
         QStringLiteral("HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"),
         QStringLiteral("ConsentPromptBehaviorAdmin"), QStringLiteral("5"), ConflictSeverity::Info,
         QStringLiteral("ConsentPromptBehaviorAdmin modifié"),
         QStringLiteral("Comportement prompt UAC admin modifié."), QStringLiteral("Vérifier avant boost.")},
        {QStringLiteral("visual_perf"),
         QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\VisualEffects"),
         QStringLiteral("VisualFXSetting"), QStringLiteral("0"), ConflictSeverity::Info,
         QStringLiteral("VisualFXSetting tweaké"), QStringLiteral("Effets visuels Windows modifiés."),
         QStringLiteral("Vantrel gère cette option.")},
        {QStringLiteral("menu_show_delay"), QStringLiteral("HKCU:\\Control Panel\\Desktop"),
         QStringLiteral("MenuShowDelay"), QStringLiteral("400"), ConflictSeverity::Info,
         QStringLiteral("MenuShowDelay tweaké"),
         QStringLiteral("Délai affichage menus modifié (tweak responsiveness)."),
         QStringLiteral("Compatible Vantrel.")},
        {QStringLiteral("wu_disabled"),
         QStringLiteral("HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU"),
         QStringLiteral("NoAutoUpdate"), std::nullopt, ConflictSeverity::Info,
         QStringLiteral("Windows Update désactivé via policy"),
         QStringLiteral("Windows Update auto désactivé par policy."), QStringLiteral("Tweak courant.")},
        {QStringLiteral("cortana_off"),
         QStringLiteral("HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Search"),
         QStringLiteral("AllowCortana"), std::nullopt, ConflictSeverity::Info,
         QStringLiteral("Cortana désactivée"), QStringLiteral("Cortana désactivée via policy."),
         QStringLiteral("Compatible Vantrel.")},
    };
    return k;
}

const QList<ConflictDetectionService::ServiceCheck>& ConflictDetectionService::serviceChecks() {
    // The number is the Start value the service is expected to have. It does not trigger a finding
    // by itself: the script reports a service when its Start is 4, and prints this number in the
    // evidence. The entries here expect 2 or 3.
    static const QList<ServiceCheck> k = {
        {QStringLiteral("svc_diagtrack"), QStringLiteral("DiagTrack"), 2, ConflictSeverity::Info,
         QStringLiteral("DiagTrack désactivé"),
         QStringLiteral("Connected User Experiences and Telemetry désactivé."),
         QStringLiteral("Tweak privacy courant.")},
        {QStringLiteral("svc_dmwap"), QStringLiteral("dmwappushservice"), 3, ConflictSeverity::Info,
         QStringLiteral("dmwappushservice désactivé"), QStringLiteral("Service WAP push désactivé."),
         QStringLiteral("Tweak privacy.")},
        {QStringLiteral("svc_wsearch"), QStringLiteral("WSearch"), 2, ConflictSeverity::Warning,
         QStringLiteral("Windows Search désactivé"),
         QStringLiteral("Indexation Windows complètement désactivée."), QStringLiteral("Tweak agressif.")},
        {QStringLiteral("svc_sysmain"), QStringLiteral("SysMain"), 2, ConflictSeverity::Info,
         QStringLiteral("SysMain (Superfetch) désactivé"), QStringLiteral("Superfetch désactivé."),
         QStringLiteral("Compatible Vantrel.")},
        {QStringLiteral("svc_xbl_auth"), QStringLiteral("XblAuthManager"), 3, ConflictSeverity::Info,
         QStringLiteral("Xbox Live Auth désactivé"), QStringLiteral("Service Xbox Auth désactivé."),
         QStringLiteral("OK pour gaming non-Xbox.")},
        {QStringLiteral("svc_xbl_save"), QStringLiteral("XblGameSave"), 3, ConflictSeverity::Info,
         QStringLiteral("Xbox Game Save désactivé"), QStringLiteral("Sauvegarde Xbox cloud désactivée."),
         QStringLiteral("OK.")},
        {QStringLiteral("svc_xbox_net"), QStringLiteral("XboxNetApiSvc"), 3, ConflictSeverity::Info,
         QStringLiteral("Xbox Networking désactivé"), QStringLiteral("Réseau Xbox désactivé."),
         QStringLiteral("OK.")},
        {QStringLiteral("svc_spooler"), QStringLiteral("Spooler"), 2, ConflictSeverity::Warning,
         QStringLiteral("Spouleur impression désactivé"), QStringLiteral("Spouleur d'impression désactivé."),
         QStringLiteral("Tweak agressif. Imprimer = impossible.")},
        {QStringLiteral("svc_wer"), QStringLiteral("WerSvc"), 3, ConflictSeverity::Info,
         QStringLiteral("Windows Error Reporting désactivé"),
         QStringLiteral("Rapports d'erreur Windows désactivés."), QStringLiteral("OK.")},
        {QStringLiteral("svc_biometric"), QStringLiteral("WbioSrvc"), 3, ConflictSeverity::Info,
         QStringLiteral("Service Biométrique désactivé"),
         QStringLiteral("Service biométrique (Hello) désactivé."), QStringLiteral("OK si pas de Hello.")},
        {QStringLiteral("svc_cdp"), QStringLiteral("CDPSvc"), 2, ConflictSeverity::Info,
         QStringLiteral("Connected Devices off"),
         QStringLiteral("Connected Devices Platform Service désactivé."), QStringLiteral("Tweak privacy.")},
        {QStringLiteral("svc_geoloc"), QStringLiteral("lfsvc"), 3, ConflictSeverity::Info,
         QStringLiteral("Géolocalisation désactivée"),
         QStringLiteral("Service de géolocalisation désactivé."), QStringLiteral("Tweak privacy.")},
        {QStringLiteral("svc_maps"), QStringLiteral("MapsBroker"), 3, ConflictSeverity::Info,
         QStringLiteral("Cartes hors-ligne désactivé"),
         QStringLiteral("Téléchargement cartes hors-ligne désactivé."), QStringLiteral("OK.")},
        {QStringLiteral("svc_wpn"), QStringLiteral("WpnService"), 2, ConflictSeverity::Info,
         QStringLiteral("Windows Push Notifications off"),
         QStringLiteral("Windows Push Notifications désactivé."), QStringLiteral("Tweak gaming/privacy.")},
        {QStringLiteral("svc_themes"), QStringLiteral("Themes"), 2, ConflictSeverity::Warning,
         QStringLiteral("Service Themes désactivé"),
         QStringLiteral("Service Themes désactivé (Windows perd son thème)."),
         QStringLiteral("Tweak agressif type AtlasOS.")},
        {QStringLiteral("svc_audio"), QStringLiteral("AudioSrv"), 2, ConflictSeverity::Critical,
         QStringLiteral("Audio désactivé"), QStringLiteral("Service audio Windows désactivé."),
         QStringLiteral("Aucun son. Tweak cassé probable.")},
    };
    return k;
}

const QList<ConflictDetectionService::KnownPath>& ConflictDetectionService::knownPaths() {
    // Each row holds one place and is tested by itself, so a tool present in two listed places
    // gives two reasons, where the full scan would stop at the first. The table has six rows,
    // which equals the number of reasons at which quickCheckAll() stops reading more.
    static const QList<KnownPath> k = {
        {QStringLiteral("tool_winutil_user"),
         {QStringLiteral("USERPROFILE"), QStringLiteral("/winutil.ps1")},
         QStringLiteral("Outil détecté : WinUtil")},
        {QStringLiteral("tool_atlasos_pd"),
         {QStringLiteral("PROGRAMDATA"), QStringLiteral("/AtlasOS")},
         QStringLiteral("OS modifié : AtlasOS")},
        {QStringLiteral("tool_atlasos_root"),
         {QString(), QStringLiteral("C:/AtlasOS")},
         QStringLiteral("OS modifié : AtlasOS (racine C:)")},
        {QStringLiteral("tool_revision"),
         {QString(), QStringLiteral("C:/Revision")},
         QStringLiteral("OS modifié : Revision Tool")},
        {QStringLiteral("tool_hone"),
         {QStringLiteral("LOCALAPPDATA"), QStringLiteral("/Programs/Hone")},
         QStringLiteral("Outil détecté : Hone (optimiseur gaming)")},
        {QStringLiteral("tool_razer_cortex"),
         {QStringLiteral("ProgramFiles"), QStringLiteral("/Razer/Razer Cortex")},
         QStringLiteral("Outil détecté : Razer Cortex")},
    };
    return k;
}

const QList<ConflictDetectionService::QuickSetting>& ConflictDetectionService::quickSettings() {
    // _changedSettingReasons() asks for at least two changed values, which with two rows means
    // both. A third row would loosen that to two out of three. The ids are the ones the full scan
    // uses for the same values, so the ledger answers alike in both checks.
    static const QList<QuickSetting> k = {
        {QStringLiteral("priority_separation"),
         QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl"),
         QStringLiteral("Win32PrioritySeparation"), 2, QStringLiteral("Priorité processus")},
        {QStringLiteral("mmcss_responsiveness"),
         QStringLiteral("HKLM:\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile"),
         QStringLiteral("SystemResponsiveness"), 20, QStringLiteral("Réactivité système (MMCSS)")},
    };
    return k;
}

const QList<ConflictDetectionService::QuickMarker>& ConflictDetectionService::quickMarkers() {
    // The labels end up after "::" in a line split on "|", so they must not contain that
    // character. One marker found is enough for a reason, unlike the settings above.
    static const QList<QuickMarker> k = {
        {QStringLiteral("reg_atlasos"), QStringLiteral("HKLM:\\SOFTWARE\\AtlasOS"),
         QStringLiteral("AtlasOS")},
        {QStringLiteral("reg_revision"), QStringLiteral("HKLM:\\SOFTWARE\\Revision"),
         QStringLiteral("Revision")},
        {QStringLiteral("reg_hone"), QStringLiteral("HKCU:\\Software\\Hone"), QStringLiteral("Hone")},
    };
    return k;
}

// --- scripts ---
// Each one travels as a "-Command" argument: no double quotes, every table text single-quoted.

QString ConflictDetectionService::_registryMarkersScript() {
    // The key is added as K beside the common fields; New-Finding copies just the common ones, so
    // K serves the test and comes back as the evidence argument.
    QStringList rows;
    for (const RegistryMarker& m : registryMarkers())
        rows << findingFields(m.id, m.severity, m.name, m.description, m.recommendation) +
                    QStringLiteral(";K=") + _psQuoted(m.key);
    // The order of the pieces matters. PowerShell knows a function once its definition has run,
    // $checks must exist before the loop, and the last piece prints what the loop left in $out.
    // -LiteralPath keeps special characters in a key from being read as wildcards.
    return kFindingFunction + checksArray(rows) +
           QStringLiteral(
               "$out = foreach ($c in $checks) { if (Test-Path -LiteralPath $c.K) { New-Finding $c $c.K } "
               "}\n") +
           kEmitFindings;
}

QString ConflictDetectionService::_processesScript() {
    // Several processes can share one name, so the script reduces them to unique names before
    // matching; otherwise the evidence would repeat a name for each instance. The non-capturing
    // group in '^(?:' + $c.P + ')$' makes the anchors hold for a pattern with alternatives: "a|b"
    // without it would mean "starts with a, or ends with b".
    QStringList rows;
    for (const NamePattern& p : processPatterns())
        rows << findingFields(p.id, p.severity, p.name, p.description, p.recommendation) +
                    QStringLiteral(";P=") + _psQuoted(p.pattern);
    // A pattern names whole processes: unanchored, "hone" matched Windows' own PhoneExperienceHost.
    return kFailOnError + kFindingFunction + checksArray(rows) +
           QStringLiteral(
               "$names = @(Get-Process -ErrorAction Stop | ForEach-Object { $_.ProcessName } | Sort-Object "
               "-Unique)\n"
               "$out = foreach ($c in $checks) {\n"
               "  $m = @($names | Where-Object { $_ -match ('^(?:' + $c.P + ')$') })\n"
               "  if ($m.Count -gt 0) { New-Finding $c ($m -join ', ') }\n"
               "}\n") +
           kEmitFindings;
}

QString ConflictDetectionService::_tweakValuesScript() {
    // Both sides are converted to 64-bit integers before they are compared. With an expected 2 and
    // a stored 38, the evidence reads "Valeur actuelle: 0x26"; a stored value that reads back as
    // -1 shows as 0xFFFFFFFF. A value that is not a number makes the conversion raise, and the
    // trap turns that into a failed reading.
    QStringList rows;
    for (const TweakValue& t : tweakValues())
        rows << findingFields(t.id, t.severity, t.name, t.description, t.recommendation) +
                    QStringLiteral(";K=") + _psQuoted(t.key) + QStringLiteral(";V=") + _psQuoted(t.value) +
                    QStringLiteral(";D=") + QString::number(t.defaultValue);
    // A DWORD reads back as a signed 32-bit number; the mask shows it as Windows does.
    return kFailOnError + kReadKeyFunction + kFindingFunction + checksArray(rows) +
           QStringLiteral(
               "$out = foreach ($c in $checks) {\n"
               "  $p = Read-Key $c.K\n"
               "  if ($null -eq $p) { continue }\n"
               "  $v = $p.($c.V)\n"
               "  if ($null -ne $v -and [int64]$v -ne [int64]$c.D) {\n"
               "    New-Finding $c ('Valeur actuelle: 0x' + ('{0:X}' -f (([int64]$v) -band 4294967295)))\n"
               "  }\n"
               "}\n") +
           kEmitFindings;
}

QString ConflictDetectionService::_scheduledTasksScript() {
    QStringList rows;
    for (const NamePattern& p : taskPatterns())
        rows << findingFields(p.id, p.severity, p.name, p.description, p.recommendation) +
                    QStringLiteral(";P=") + _psQuoted(p.pattern);
    // The selection stops at three names, which is enough to prove the finding and keeps the
    // evidence short: ten matching tasks still show three. @( ) around the pipeline makes Count
    // valid when a single name matches. A refusal by Get-ScheduledTask reaches the trap because of
    // -ErrorAction Stop.
    return kFailOnError + kFindingFunction + checksArray(rows) +
           QStringLiteral(
               "$names = @(Get-ScheduledTask -ErrorAction Stop | ForEach-Object { $_.TaskName })\n"
               "$out = foreach ($c in $checks) {\n"
               "  $m = @($names | Where-Object { $_ -match $c.P } | Select-Object -First 3)\n"
               "  if ($m.Count -gt 0) { New-Finding $c ($m -join ', ') }\n"
               "}\n") +
           kEmitFindings;
}

// Builds the script for the whole catalogue, which mixes two kinds of key and two kinds of test.
// The C++ side settles both beforehand as the fields W and D, so one loop in PowerShell can treat
// every row.
QString ConflictDetectionService::_deepRegistryScript() {
    static const QString kEverySubKey = QStringLiteral("\\*");
    QStringList rows;
    for (const CatalogueCheck& c : registryCatalogue()) {
        // For a key such as "...\Interfaces\*", the last two characters are cut off, K becomes
        // "...\Interfaces" and W becomes 1. The script then puts the wildcard back when it lists
        // the sub-keys. Other keys pass unchanged with W at 0, which PowerShell takes as false.
        const bool subKeys = c.key.endsWith(kEverySubKey);
        const QString key = subKeys ? c.key.chopped(kEverySubKey.size()) : c.key;
        // D is $null for an entry without an expected value, and the script tests that first: any
        // value present is then a finding. It must be the bare $null, since a quoted one would be
        // a text to compare with. The break in the loop limits a check to one finding:
        // TcpAckFrequency set to 1 on two interfaces gives a single "TcpAckFrequency = 1".
        rows << findingFields(c.id, c.severity, c.name, c.description, c.recommendation) +
                    QStringLiteral(";K=") + _psQuoted(key) + QStringLiteral(";W=") + (subKeys ? u'1' : u'0') +
                    QStringLiteral(";V=") + _psQuoted(c.value) + QStringLiteral(";D=") +
                    (c.defaultText ? _psQuoted(*c.defaultText) : QStringLiteral("$null"));
    }
    // -ne on texts ignores case, as Windows does for these values. A key ending in "\*" is read through
    // each of its sub-keys, which -Path expands.
    return kFailOnError + kReadKeyFunction + kFindingFunction + checksArray(rows) +
           QStringLiteral(
               "$out = foreach ($c in $checks) {\n"
               "  if ($c.W) { $items = @(Get-ItemProperty -Path ($c.K + '\\' + '*') -ErrorAction Stop) }\n"
               "  else { $items = @(Read-Key $c.K) }\n"
               "  foreach ($p in $items) {\n"
               "    if ($null -eq $p) { continue }\n"
               "    $v = $p.($c.V)\n"
               "    if ($null -eq $v) { continue }\n"
               "    $t = [string]$v\n"
               "    if ($null -eq $c.D -or $t -ne $c.D) { New-Finding $c ($c.V + ' = ' + $t); break }\n"
               "  }\n"
               "}\n") +
           kEmitFindings;
}

// Reads each service's Start value from the registry instead of asking the service manager. Only
// the change to disabled is reported: a service moved from 2 to 3 gives no finding. A missing key
// means the service is not there, and gives none either.
QString ConflictDetectionService::_servicesStateScript() {
    QStringList rows;
    for (const ServiceCheck& s : serviceChecks()) {
        // The name becomes part of a registry path, so a name that fails this test gets no row.
        // Such an entry goes unchecked without an error, which matters when adding to the table.
        if (!BoostService::_isServiceName(s.service)) continue;
        rows << findingFields(s.id, s.severity, s.name, s.description, s.recommendation) +
                    QStringLiteral(";K=") +
                    _psQuoted(QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\") + s.service) +
                    QStringLiteral(";S=") + _psQuoted(s.service) + QStringLiteral(";D=") +
                    QString::number(s.defaultStart);
    }
    // The evidence is assembled in PowerShell from a quoted piece prepared here, because that text
    // must stay one string between the two plus signs. For DiagTrack it reads "Service DiagTrack
    // Start=4 (Disabled), défaut=2". The test on D leaves out a service whose expected state is
    // already disabled.
    return kFailOnError + kReadKeyFunction + kFindingFunction + checksArray(rows) +
           QStringLiteral(
               "$out = foreach ($c in $checks) {\n"
               "  $p = Read-Key $c.K\n"
               "  if ($null -eq $p -or $null -eq $p.Start) { continue }\n"
               "  if ([int]$p.Start -eq 4 -and [int]$c.D -ne 4) {\n"
               "    New-Finding $c ('Service ' + $c.S + ") +
           _psQuoted(QStringLiteral(" Start=4 (Disabled), défaut=")) +
           QStringLiteral(
               " + $c.D)\n"
               "  }\n"
               "}\n") +
           kEmitFindings;
}

QString ConflictDetectionService::_changedSettingsScript() {
    // The array is opened here and closed by the ")" that starts the text after the loop, so
    // neither piece is valid alone.
    QString items = QStringLiteral("$items = @(\n");
    for (const QuickSetting& s : quickSettings())
        items += QStringLiteral("  @{Id=") + _psQuoted(s.id) + QStringLiteral(";K=") + _psQuoted(s.key) +
                 QStringLiteral(";V=") + _psQuoted(s.value) + QStringLiteral(";D=") +
                 QString::number(s.defaultValue) + QStringLiteral(";L=") + _psQuoted(s.label) +
                 QStringLiteral("}\n");
    // Prints one line instead of JSON, for example "priority_separation::Priorité
    // processus|mmcss_responsiveness::Réactivité système (MMCSS)". With nothing changed, the join
    // gives an empty text, which _changedSettingReasons() reads as no parts. A refused key ends
    // the script through the trap, so a partial line is not taken for the answer.
    return kFailOnError + kReadKeyFunction + items +
           QStringLiteral(
               ")\n"
               "$found = foreach ($i in $items) {\n"
               "  $p = Read-Key $i.K\n"
               "  if ($null -eq $p) { continue }\n"
               "  $v = $p.($i.V)\n"
               "  if ($null -ne $v -and [int64]$v -ne [int64]$i.D) { $i.Id + '::' + $i.L }\n"
               "}\n"
               "@($found) -join '|'\n");
}

QString ConflictDetectionService::_quickMarkersScript() {
    // Uses the same "id::label" parts joined by "|" as the settings script, but the test is
    // whether the key exists, so the rows carry no value name or expected number.
    QString items = QStringLiteral("$items = @(\n");
    for (const QuickMarker& m : quickMarkers())
        items += QStringLiteral("  @{Id=") + _psQuoted(m.id) + QStringLiteral(";K=") + _psQuoted(m.key) +
                 QStringLiteral(";L=") + _psQuoted(m.label) + QStringLiteral("}\n");
    return items + QStringLiteral(
                       ")\n"
                       "$found = foreach ($i in $items) { if (Test-Path -LiteralPath $i.K) { $i.Id + '::' + "
                       "$i.L } }\n"
                       "@($found) -join '|'\n");
}

// powercfg failing prints no plan: that must end the run with an error, not count as none.
QString ConflictDetectionService::_powerPlanCountScript() {
    // The exit code is checked before the lines are filtered, since an empty list and a failed
    // command look alike after that. -like ignores case. A successful run prints a number even
    // when no plan matches: "0" is an answer, and a blank output is not.
    return QStringLiteral(
        "$plans = @(powercfg /list 2>$null)\n"
        "if ($LASTEXITCODE -ne 0) { exit 1 }\n"
        "@($plans | Where-Object { $_ -like '*vantrel*' }).Count\n");
}

// --- runner and parser ---

QCoro::Task<ConflictDetectionService::ScannerReading> ConflictDetectionService::_readScanner(
    QString script, QString category) const {
    // Not a coroutine itself: the time limit is copied into the runner's parameters, so the
    // returned task does not touch this object again.
    return runScannerChecked(std::move(script), std::move(category), _options.psTimeout);
}

QCoro::Task<QString> ConflictDetectionService::_ps(QString script) const {
    // Gives the raw text without any failure: a script that timed out and one that printed nothing
    // both return an empty text here.
    return readFindings(std::move(script), _options.psTimeout);
}

// Turns a scanner's JSON into findings. It accepts an array or a lone object, fills absent fields
// with neutral values, and returns either the complete list or, on an error, none of it. The error
// goes to the log only; runScannerChecked() is the one that reports unreadable JSON to the user.
QList<DetectedConflict> ConflictDetectionService::_parseConflictJson(const QString& output,
                                                                     const QString& category) {
    QList<DetectedConflict> found;
    const QString trimmed = output.trimmed();
    // A scanner with nothing to report prints nothing, and parsing an empty text would raise, so
    // this normal case leaves before the parser.
    if (trimmed.isEmpty()) return found;
    try {
        const Json json = Json::parse(trimmed.toStdString());
        // A lone object is wrapped so that the loop below can treat both shapes alike. Iterating
        // over the object directly would go through its field values instead.
        const Json items = json.is_array() ? json : Json::array({json});
        for (const Json& item : items) {
            if (!item.is_object()) continue;
            DetectedConflict c;
            // The id is the merge key in _combine(). Findings that lack one share "unknown" and
            // are therefore reduced to a single finding there.
            c.id = text(item, "Id", QStringLiteral("unknown"));
            c.name = text(item, "Name", QStringLiteral("?"));
            c.description = text(item, "Desc", QString());
            c.recommendation = text(item, "Reco", QString());
            const QString severity = text(item, "Sev", QString()).toLower();
            // Case is ignored, and an absent or unknown word becomes Info, so a wording mismatch
            // lowers a finding's rank instead of losing it.
            c.severity = severity == QLatin1String("critical")  ? ConflictSeverity::Critical
                         : severity == QLatin1String("warning") ? ConflictSeverity::Warning
                                                                : ConflictSeverity::Info;
            c.evidence = optionalText(item, "Evidence");
            c.category = category;
            // A first assumption: the output cannot tell who made the change. _combine() asks the
            // ledger afterwards and corrects it where needed.
            c.origin = PriorOptOrigin::ThirdParty;
            found << c;
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << kConflictTag << "parse error:" << e.what();
        // Findings already read before the error are given up too, so a caller does not get a list
        // that looks complete but stops midway.
        return {};
    }
    return found;
}

// Builds the finding for a tool whose file or folder was seen, with that place as evidence. The
// category "tool" also keeps it out of the ledger test in _combine(), so its origin stays
// ThirdParty.
DetectedConflict ConflictDetectionService::_make(const ToolFiles& tool, const QString& path) {
    DetectedConflict c;
    c.id = tool.id;
    c.name = tool.name;
    c.category = QStringLiteral("tool");
    c.description = tool.description;
    c.recommendation = tool.recommendation;
    c.severity = tool.severity;
    c.evidence = path;
    c.origin = PriorOptOrigin::ThirdParty;
    return c;
}

// Gives the full path of a listed place, or none when it cannot exist on this system; whether it
// does exist is left to the caller. With a variable holding "C:\Data" and the path "/App", the
// result is "C:/Data/App".
std::optional<QString> ConflictDetectionService::_resolve(const ToolPath& location) {
    QString path = location.path;
    if (!location.variable.isEmpty()) {
        // Without its variable the path would name the root of the current drive.
        const QString value = qEnvironmentVariable(location.variable.toLatin1().constData()).trimmed();
        // A variable that is unset and one that holds just blanks are treated alike, since the
        // value was trimmed.
        if (value.isEmpty()) return std::nullopt;
        path = QDir::fromNativeSeparators(value) + location.path;
    }
    // A drive-letter path means nothing on a system without drives.
    if (!QDir::isAbsolutePath(path)) return std::nullopt;
    return path;
}

// --- scanners ---

QCoro::Task<QList<DetectedConflict>> ConflictDetectionService::_scanFiles() const {
    // Works on the disk in the calling thread, without PowerShell and without waiting on anything,
    // so the task is finished when it is returned. It has no failure to report: a place that
    // cannot be resolved or examined counts as absent.
    QList<DetectedConflict> found;
    for (const ToolFiles& tool : toolFiles()) {
        for (const ToolPath& location : tool.paths) {
            const std::optional<QString> path = _resolve(location);
            if (!path || !exists(*path)) continue;
            found << _make(tool, *path);
            // Stops at the first place found, so a tool gives one finding however many of its
            // paths exist.
            break;
        }
    }
    co_return found;
}

QCoro::Task<QList<DetectedConflict>> ConflictDetectionService::_scanRegistryMarkers() const {
    // This scanner and the five after it run the same scripts, with the same categories, as the
    // full scan, but hand back findings without the failure. An empty list from them can mean a
    // reading that was refused.
    return runScanner(_registryMarkersScript(), QStringLiteral("tweak"), _options.psTimeout);
}

QCoro::Task<QList<DetectedConflict>> ConflictDetectionService::_scanProcesses() const {
    return runScanner(_processesScript(), QStringLiteral("process"), _options.psTimeout);
}

QCoro::Task<QList<DetectedConflict>> ConflictDetectionService::_scanTweakValues() const {
    return runScanner(_tweakValuesScript(), QStringLiteral("tweak"), _options.psTimeout);
}

QCoro::Task<QList<DetectedConflict>> ConflictDetectionService::_scanScheduledTasks() const {
    return runScanner(_scheduledTasksScript(), QStringLiteral("task"), _options.psTimeout);
}

QCoro::Task<QList<DetectedConflict>> ConflictDetectionService::_scanDeepRegistry() const {
    return runScanner(_deepRegistryScript(), QStringLiteral("tweak"), _options.psTimeout);
}

QCoro::Task<QList<DetectedConflict>> ConflictDetectionService::_scanServicesState() const {
    return runScanner(_servicesStateScript(), QStringLiteral("service"), _options.psTimeout);
}

// Accepts a whole number of zero or more, with the line ending trimmed: "2\r\n" gives 2. An empty
// text, other words or "-1" give nullopt, which the caller must keep apart from 0: one is unknown,
// the other means no plan.
std::optional<int> ConflictDetectionService::_readPlanCount(const QString& output) {
    bool ok = false;
    const int count = output.trimmed().toInt(&ok, 10);
    if (!ok || count < 0) return std::nullopt;
    return count;
}

namespace {

// Gives the ledger the plain function shape that _combine() and _changedSettingReasons() take. As
// they receive the test as a parameter, they can run with another one, or with none.
bool ledgerHolds(const QString& id) {
    return VantrelOptimizationLedger::isApplied(id);
}

}  // namespace

// --- scan ---

QList<DetectedConflict> ConflictDetectionService::_combine(const QList<QList<DetectedConflict>>& scanners,
                                                           const IsApplied& isApplied) {
    // Merges in three steps whose order matters: one finding per id, then the origin of those
    // kept, then the sort. The origin comes after the merge because a replacement overwrites the
    // whole finding, and the sort comes last because it makes the stored positions useless.
    QList<DetectedConflict> merged;
    QHash<QString, qsizetype> position;
    for (const QList<DetectedConflict>& findings : scanners) {
        for (const DetectedConflict& f : findings) {
            const auto at = position.constFind(f.id);
            if (at == position.cend()) {
                // The size before the append is the index the new finding is about to take, so
                // this line has to come before the append.
                position.insert(f.id, merged.size());
                merged << f;
            } else if (f.severity > merged[*at].severity) {
                // Replaced in place, which keeps the stored index right. With equal severity the
                // earlier finding stays: "priority_separation" is Info in both tables, so the one
                // from tweakValues(), scanned before the catalogue, is kept along with its
                // hexadecimal evidence.
                merged[*at] = f;
            }
        }
    }
    for (DetectedConflict& f : merged) {
        // Settings and services are what the application changes itself, so just these two
        // categories are looked up. A tool, a process or a task stays third-party even if its id
        // were in the ledger. Without a test function, nothing is relabelled.
        const bool ownKind = f.category == QLatin1String("tweak") || f.category == QLatin1String("service");
        if (ownKind && isApplied && isApplied(f.id)) f = f.withOrigin(PriorOptOrigin::Vantrel);
    }
    // The gravest findings come first, then names in alphabetical order without regard to case.
    // The first rule relies on the enum's own order. Findings equal in both keep the scanners'
    // order, because the sort is stable, so repeated scans of the same PC list them alike.
    std::stable_sort(merged.begin(), merged.end(), [](const DetectedConflict& a, const DetectedConflict& b) {
        if (a.severity != b.severity) return a.severity > b.severity;
        return a.name.toLower() < b.name.toLower();
    });
    return merged;
}

namespace {

// Runs the full scan: six scripts side by side plus the file check, then one merge. The options
// are taken by value, so the task keeps them for as long as it runs, whatever happens to the
// object that asked for the scan.
QCoro::Task<ConflictScan> scanAll(ConflictDetectionService::Options options) {
    using S = ConflictDetectionService;
    const S service(options);
    const auto timeout = options.psTimeout;
    // Started together: each waits for its own PowerShell, so the scan lasts about one run.
    auto markers = runScannerChecked(S::_registryMarkersScript(), QStringLiteral("tweak"), timeout);
    // A QCoro task starts running when it is created, not when it is awaited. Creating the six
    // before the first co_await is what makes them overlap; awaiting each one on creation would
    // add up their durations.
    auto processes = runScannerChecked(S::_processesScript(), QStringLiteral("process"), timeout);
    auto tweaks = runScannerChecked(S::_tweakValuesScript(), QStringLiteral("tweak"), timeout);
    auto tasks = runScannerChecked(S::_scheduledTasksScript(), QStringLiteral("task"), timeout);
    auto catalogue = runScannerChecked(S::_deepRegistryScript(), QStringLiteral("tweak"), timeout);
    auto services = runScannerChecked(S::_servicesStateScript(), QStringLiteral("service"), timeout);
    auto files = service._scanFiles();
    ConflictScan scan;
    QList<QList<DetectedConflict>> results;
    // The place in this list decides ties in _combine(): files come first, then markers,
    // processes, tweak values, tasks, catalogue and services.
    results << co_await std::move(files);
    // The file check counts as one reading that cannot fail, so a scan ends with 7 readings and at
    // most 6 failures.
    scan.readings = 1;
    // The tasks are awaited in this fixed order, whichever ends first, so the merge does not
    // depend on timing. The pointers stay valid because the tasks are locals of this coroutine and
    // outlive the loop.
    QCoro::Task<ScannerFindings>* const scanners[] = {&markers, &processes, &tweaks,
                                                      &tasks,   &catalogue, &services};
    for (QCoro::Task<ScannerFindings>* scanner : scanners) {
        const ScannerFindings found = co_await std::move(*scanner);
        results << found.conflicts;
        ++scan.readings;
        // Counts each failed reading, while noteFailure() keeps a repeated cause once; the two
        // numbers are not meant to agree. A failure does not stop the loop, and what the other
        // scanners found is still returned.
        if (found.failure) ++scan.failedReadings;
        noteFailure(scan.failures, found.failure);
    }
    // What was found is merged even when some readings failed, so the caller has to look at
    // failedReadings before taking a short list as complete.
    scan.conflicts = S::_combine(results, ledgerHolds);
    co_return scan;
}

// Gathers reasons to believe the PC was already tuned, starting with the cheapest source. File
// places need no PowerShell; the settings and the markers are read while there are fewer than six
// reasons, and the power plan is read in each case. Unlike the full scan, these readings run one
// after another, because each depends on the count so far.
QCoro::Task<PriorOptimizationVerdict> quickCheckAll(ConflictDetectionService::Options options) {
    using S = ConflictDetectionService;
    constexpr int kEnoughReasons = 6;
    PriorOptimizationVerdict verdict;
    verdict.reasons = S::_knownPathReasons();
    // Four known places are under six, so the settings are read; if these add two reasons, the
    // total is 6 and the markers are skipped. Six known places skip both readings.
    if (verdict.reasons.size() < kEnoughReasons) {
        const Reading r = co_await readFindingsOrFailure(S::_changedSettingsScript(), options.psTimeout);
        noteFailure(verdict.failures, r.failure);
        // After a failure the output is empty, so this adds nothing and the failure noted above is
        // the only trace of the reading.
        verdict.reasons << S::_changedSettingReasons(r.output, ledgerHolds);
    }
    if (verdict.reasons.size() < kEnoughReasons) {
        const Reading r = co_await readFindingsOrFailure(S::_quickMarkersScript(), options.psTimeout);
        noteFailure(verdict.failures, r.failure);
        verdict.reasons << S::_markerReasons(r.output);
    }
    // Outside the threshold, because this is the one source that looks for the application's own
    // power plan, an answer the other reasons cannot replace.
    const Reading plans = co_await readFindingsOrFailure(S::_powerPlanCountScript(), options.psTimeout);
    noteFailure(verdict.failures, plans.failure);
    // A count that did not read leaves our plan unknown: said as a failure, not taken as none.
    const std::optional<int> planCount = plans.failure ? std::nullopt : S::_readPlanCount(plans.output);
    // Covers a run that ended well but did not print a count. A run that failed was noted two
    // steps above with its own cause, and the first test keeps it from being reported twice.
    if (!plans.failure && !planCount)
        noteFailure(verdict.failures, QStringLiteral("une lecture est illisible"));
    // Several matching plans still give one reason. Its origin is fixed without asking the ledger,
    // since the plan's name is the evidence.
    if (planCount && *planCount > 0) {
        verdict.reasons << PriorOptReason{QStringLiteral("vantrel_power_plan"),
                                          QStringLiteral("Plan d'alimentation Vantrel Performance déjà créé"),
                                          PriorOptOrigin::Vantrel};
    }
    co_return verdict;
}

}  // namespace

QCoro::Task<ConflictScan> ConflictDetectionService::scan() const {
    // The options are copied into the coroutine, so the task can outlive this service object.
    return scanAll(_options);
}

// --- quick check ---

QCoro::Task<PriorOptimizationVerdict> ConflictDetectionService::quickCheck() const {
    return quickCheckAll(_options);
}

// Tests the listed places on the disk and returns at once, without a failure to report. Origin is
// fixed to ThirdParty, as these places belong to other tools.
QList<PriorOptReason> ConflictDetectionService::_knownPathReasons() {
    QList<PriorOptReason> reasons;
    for (const KnownPath& known : knownPaths()) {
        const std::optional<QString> path = _resolve(known.path);
        if (path && exists(*path))
            reasons << PriorOptReason{known.id, known.label, PriorOptOrigin::ThirdParty};
    }
    return reasons;
}

// Turns the settings script's line into reasons, or into none when fewer than two values changed.
// The ledger decides the origin of a reason, not whether it is given: a value the application
// changed itself still counts toward the two and is still listed.
QList<PriorOptReason> ConflictDetectionService::_changedSettingReasons(const QString& output,
                                                                       const IsApplied& isApplied) {
    QList<PriorOptReason> reasons;
    const QStringList parts = nonEmptyParts(output);
    // One changed value alone is common after ordinary use; both together point at a tuning tool.
    if (parts.size() < 2) return reasons;
    for (const QString& part : parts) {
        const auto item = splitItem(part);
        // A part without "::" has no id to look up, so it is left out. It has already counted
        // toward the minimum of two, which is tested on the raw parts.
        if (!item) continue;
        // Without a test function the origin falls back to ThirdParty, the same assumption the
        // full scan starts from.
        const bool ours = isApplied && isApplied(item->first);
        reasons << PriorOptReason{item->first, QStringLiteral("Paramètre Windows modifié : ") + item->second,
                                  ours ? PriorOptOrigin::Vantrel : PriorOptOrigin::ThirdParty};
    }
    return reasons;
}

// One marker is enough here, since such a key is not created by ordinary use of Windows as a
// changed value can be. An empty output gives no reasons, and so does the empty text left by a
// failed reading, whose cause the caller has noted separately.
QList<PriorOptReason> ConflictDetectionService::_markerReasons(const QString& output) {
    QList<PriorOptReason> reasons;
    for (const QString& part : nonEmptyParts(output)) {
        const auto item = splitItem(part);
        if (!item) continue;
        reasons << PriorOptReason{item->first, QStringLiteral("OS personnalisé / tweaker : ") + item->second,
                                  PriorOptOrigin::ThirdParty};
    }
    return reasons;
}

}  // namespace vantrel
