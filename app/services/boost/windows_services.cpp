/*
 * Holds a catalogue of optional Windows services and reads, stops or starts services by running
 * PowerShell scripts built here as text. The script builders only quote the names they are given,
 * so the public coroutines first pass each name through _isServiceName. A reading prints one "|||"
 * separated record per service, which the parser turns into a map of states. A change runs
 * elevated, reads the service back and ends with a line "OK" only when the wanted state is there.
 * The code keeps no changing state of its own, so each call asks Windows again.
 */
#include "app/services/boost/windows_services.h"

#include "app/platform/process_launcher.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_records.h"
#include "app/services/boost/script_values.h"

#include <QDebug>
#include <QSet>

namespace vantrel::BoostService {

// The id is the catalogue's own key and can differ from the Windows service name: "bgApps" stands
// for CDPSvc and "wemgmt" for WerSvc. Scripts need the serviceName field, not the id. Rows of one
// category are not all adjacent ("biometric" is "unused" but follows the network rows), so group
// by the category field and not by position.
QList<WindowsFeatureInfo> getToggleableFeatures() {
    // The lambda takes the long description last to keep the rows readable, while
    // WindowsFeatureInfo takes it third. All five values are strings, so swapping two of them
    // would still compile and only show up as wrong text on screen or a wrong service name.
    const auto row = [](const char16_t* id, const char16_t* title, const char16_t* serviceName,
                        const char16_t* category, const char16_t* description) {
        return WindowsFeatureInfo{QString::fromUtf16(id), QString::fromUtf16(title),
                                  QString::fromUtf16(description), QString::fromUtf16(serviceName),
                                  QString::fromUtf16(category)};
    };
    return {
        row(u"sysMain", u"SysMain (Superfetch)", u"SysMain", u"performance",
            u"Met en cache les apps fréquemment utilisées. Désactiver peut réduire l'utilisation disque sur "
            u"un SSD."),
        row(u"search", u"Windows Search (Indexation)", u"WSearch", u"performance",
            u"Indexe vos fichiers en arrière-plan pour accélérer la recherche. Désactiver libère du CPU et "
            u"du "
            u"disque — utile sur HDD lent ou PC limité. Conséquence : la barre de recherche Windows devient "
            u"très "
            u"lente ou ne trouve plus vos fichiers/apps. Taper le nom d'une application dans le menu "
            u"Démarrer peut "
            u"ne rien afficher. Recommandé uniquement sur SSD rapide où l'indexation est déjà peu coûteuse, "
            u"ou si "
            u"vous n'utilisez jamais la recherche Windows."),
        row(u"bgApps", u"Connected Devices Platform", u"CDPSvc", u"performance",
            u"Permet la découverte et connexion d'appareils distants. Inutile pour le gaming."),
        row(u"compatAssist", u"Assistant de compatibilité", u"PcaSvc", u"performance",
            u"Détecte les problèmes de compatibilité des anciens programmes. Consomme des ressources "
            u"inutilement."),
        row(u"diagTrack", u"Télémétrie Microsoft (DiagTrack)", u"DiagTrack", u"privacy",
            u"Envoie des données de diagnostic à Microsoft. Désactiver améliore la confidentialité et réduit "
            u"le "
            u"CPU."),
        row(u"dmwappush", u"Télémétrie Push (dmwappushservice)", u"dmwappushservice", u"privacy",
            u"Service de routage des messages push WAP. Lié à la télémétrie Windows."),
        row(u"geoloc", u"Service de géolocalisation", u"lfsvc", u"privacy",
            u"Traque votre position géographique. Inutile sur un PC fixe de bureau."),
        row(u"wemgmt", u"Rapport d'erreurs Windows", u"WerSvc", u"privacy",
            u"Envoie des rapports de crash à Microsoft. Peut être désactivé en toute sécurité."),
        row(u"fax", u"Service de Fax", u"Fax", u"unused",
            u"Service ancien rarement utilisé. Peut être désactivé en toute sécurité."),
        row(u"printSpooler", u"Spouleur d'impression", u"Spooler", u"unused",
            u"Gère les files d'impression. Désactivez uniquement si vous n'imprimez pas."),
        row(u"maps", u"Gestionnaire de cartes téléchargées", u"MapsBroker", u"unused",
            u"Service pour l'application Cartes Windows. Inutile si vous n'utilisez pas Cartes."),
        row(u"remoteRegistry", u"Registre à distance", u"RemoteRegistry", u"unused",
            u"Permet l'accès distant au registre Windows. Risque de sécurité, à désactiver."),
        row(u"retailDemo", u"Service de démonstration", u"RetailDemo", u"unused",
            u"Mode démo pour les magasins. Totalement inutile sur un PC personnel."),
        row(u"tablet", u"Clavier tactile et écriture", u"TabletInputService", u"unused",
            u"Nécessaire uniquement pour les écrans tactiles et stylets."),
        row(u"phone", u"Service de téléphonie", u"PhoneSvc", u"unused",
            u"Intégration téléphonique. Inutile si vous n'utilisez pas l'app \"Votre téléphone\"."),
        row(u"alljoyn", u"AllJoyn Router (IoT)", u"AJRouter", u"unused",
            u"Protocole de communication IoT. Inutile pour la plupart des utilisateurs."),
        row(u"nfc", u"NFC / Paiements sans contact", u"SEMgrSvc", u"unused",
            u"Service de paiement NFC. Inutile sur les PC de bureau."),
        row(u"secondaryLogon", u"Ouverture de session secondaire", u"seclogon", u"unused",
            u"Permet de démarrer des processus avec d'autres identifiants. Rarement utilisé."),
        row(u"xblAuth", u"Xbox Live Auth Manager", u"XblAuthManager", u"xbox",
            u"Authentification Xbox Live. Désactivez si vous n'utilisez pas le Xbox Game Pass."),
        row(u"xblSave", u"Xbox Live Game Save", u"XblGameSave", u"xbox",
            u"Sauvegarde cloud des jeux Xbox. Désactivez si vous n'en avez pas besoin."),
        row(u"xboxNet", u"Xbox Live Networking", u"XboxNetApiSvc", u"xbox",
            u"Réseau Xbox Live. Inutile si vous ne jouez pas à des jeux Xbox/Microsoft Store."),
        row(u"xboxGip", u"Xbox Accessory Management", u"XboxGipSvc", u"xbox",
            u"Gestion des accessoires Xbox (manettes). Gardez actif si vous utilisez une manette Xbox."),
        row(u"themes", u"Thèmes Windows", u"Themes", u"appearance",
            u"Gère les thèmes visuels. Désactiver peut économiser des ressources."),
        row(u"bluetooth", u"Support Bluetooth", u"bthserv", u"network",
            u"Nécessaire pour les périphériques Bluetooth. Désactivez si non utilisé."),
        row(u"wisvc", u"Windows Insider", u"wisvc", u"network",
            u"Programme Windows Insider. Inutile si vous n'êtes pas beta-testeur."),
        row(u"biometric", u"Windows Biometric Service", u"WbioSrvc", u"unused",
            u"Empreinte digitale et reconnaissance faciale. Inutile sans matériel biométrique."),
    };
}

namespace {

// Get-Service's own error for a name no service has: Windows' answer "none", unlike a refused query.
const QString kNoSuchService = QStringLiteral("$_.FullyQualifiedErrorId -like 'NoServiceFoundForGivenName*'");

// $s: the services of that name, none when Windows has no such service; any other error stops the run.
QString serviceLookup(const QString& quotedName) {
    // The @( ) makes $s an array whatever Get-Service returns, so the caller can test $s.Count -eq
    // 0. The bare throw passes the original error on with Windows' own message, which keeps a
    // refused query from looking like a service that is not installed.
    return QStringLiteral("$s = $null\ntry { $s = @(Get-Service -Name ") % quotedName %
           QStringLiteral(" -ErrorAction Stop) } catch { if (-not (") % kNoSuchService %
           QStringLiteral(")) { throw }; $s = @() }\n");
}

// The state read back after a change, and the terminating error when it is not the one asked for.
QString readBack(const QString& quotedName, const QString& wanted, const QString& notConfirmed) {
    // The condition in wanted must be PowerShell text about $a, the service as read here. 'OK' has
    // to be the last line printed, because changeService looks for it there. On a mismatch the
    // thrown text gives the state found, for example "(état : Running, démarrage : Disabled)"
    // after the notConfirmed sentence.
    return QStringLiteral("$a = Get-Service -Name ") % quotedName %
           QStringLiteral(" -ErrorAction Stop\nif (") % wanted % QStringLiteral(") { 'OK' } else { throw (") %
           _psQuoted(notConfirmed) %
           QStringLiteral(
               " + ' (état : ' + [string]$a.Status + ', démarrage : ' + [string]$a.StartType + ')') }");
}

// Must stay equal to the 'SERVICE' written out in _servicesRunningScript; if the two differ, the
// parser skips every record and all services read as Unread.
const QString kRecordTag = QStringLiteral("SERVICE");

}  // namespace

// Each record repeats $n, the name as asked, and not the name Windows holds, so the parser's
// case-sensitive lookup matches even when the caller's capitals differ. The continue after an
// Unread record matters: $s is still $null there, its Count is 0, and a second record "NotFound"
// would follow.
QString _servicesRunningScript(const QStringList& serviceNames) {
    QStringList quoted;
    for (const QString& name : serviceNames) quoted << _psQuoted(name);
    // One record per name: a refused query is said as such, and a missing service as "NotFound".
    return QLatin1String(scriptrecords::kCleanFunction) % QStringLiteral("foreach ($n in @(") %
           quoted.join(QStringLiteral(", ")) %
           QStringLiteral(
               ")) {\n"
               "  $s = $null\n"
               "  try { $s = @(Get-Service -Name $n -ErrorAction Stop) } catch {\n"
               "    if (") %
           kNoSuchService %
           QStringLiteral(
               ") { $s = @() }\n"
               "    else { 'SERVICE|||' + $n + '|||Unread|||' + (Clean $_.Exception.Message); continue }\n"
               "  }\n"
               "  if ($s.Count -eq 0) { 'SERVICE|||' + $n + '|||NotFound' }\n"
               "  else { 'SERVICE|||' + $n + '|||' + [string]$s[0].Status }\n"
               "}");
}

QHash<QString, ServiceState> _parseServicesRunning(const QString& output, const QStringList& serviceNames) {
    // These words are listed rather than assumed: a status outside the list is left Unread instead
    // of passing for a stopped service.
    static const QStringList kNotRunning = {QStringLiteral("Stopped"),         QStringLiteral("StartPending"),
                                            QStringLiteral("StopPending"),     QStringLiteral("PausePending"),
                                            QStringLiteral("ContinuePending"), QStringLiteral("Paused"),
                                            QStringLiteral("NotFound")};
    QHash<QString, ServiceState> states;
    // Every requested name starts as Unread and only a well-formed record changes that, so a cut
    // or empty output leaves the missing services unknown, not stopped.
    for (const QString& name : serviceNames) states.insert(name, ServiceState::Unread);
    QSet<QString> seen;
    for (const QStringView line : scriptrecords::lines(output)) {
        const QStringList parts = scriptrecords::recordFields(line);
        // The size test comes first because parts[1] and parts[2] are read below.
        if (parts.size() < 3 || parts[0] != kRecordTag) continue;
        const QString& name = parts[1];
        // Only the names asked for, each once: a stray line cannot add a row or change one already read.
        if (!states.contains(name) || seen.contains(name)) continue;
        // The name is marked before its status is judged, so the first record counts even when it
        // is unreadable, and a later "Running" for the same name is ignored.
        seen.insert(name);
        const QString& status = parts[2];
        // Exactly three fields are required. "SERVICE|||Fax|||Stopped" gives NotRunning, while
        // "SERVICE|||Fax|||Unread|||reason" has four fields, matches neither branch and stays
        // Unread.
        if (parts.size() == 3 && status == QLatin1String("Running"))
            states[name] = ServiceState::Running;
        else if (parts.size() == 3 && kNotRunning.contains(status))
            states[name] = ServiceState::NotRunning;
    }
    return states;
}

QString _stopServiceScript(const QString& serviceName) {
    // The stop comes before the change of start type: if Windows refuses the stop, the script ends
    // with the start type untouched. If it refuses the second step, the service is already
    // stopped, a case changeService reports through mayHaveChanged. -Force lets the stop go ahead
    // when other services depend on this one.
    const QString name = _psQuoted(serviceName);
    // A service that is not installed runs nothing: stopping it is already done.
    return serviceLookup(name) % QStringLiteral("if ($s.Count -eq 0) { 'OK' } else {\nStop-Service -Name ") %
           name % QStringLiteral(" -Force -ErrorAction Stop\nSet-Service -Name ") % name %
           QStringLiteral(" -StartupType Disabled -ErrorAction Stop\n") %
           readBack(
               name,
               QStringLiteral("[string]$a.Status -eq 'Stopped' -and [string]$a.StartType -eq 'Disabled'"),
               QStringLiteral("Windows n'a pas confirmé l'arrêt du service")) %
           QStringLiteral("\n}");
}

QString _startServiceScript(const QString& serviceName) {
    const QString name = _psQuoted(serviceName);
    // The start type must be set first, since Windows does not start a disabled service, which is
    // how _stopServiceScript leaves it. There is no lookup here: a service that is not installed
    // makes Set-Service fail, so a start is refused where a stop would count as done.
    return QStringLiteral("Set-Service -Name ") % name %
           QStringLiteral(" -StartupType Automatic -ErrorAction Stop\nStart-Service -Name ") % name %
           QStringLiteral(" -ErrorAction Stop\n") %
           readBack(name,
                    QStringLiteral("[string]$a.StartType -eq 'Automatic' -and @('Running', 'StartPending') "
                                   "-contains [string]$a.Status"),
                    QStringLiteral("Windows n'a pas confirmé le démarrage du service"));
}

// The list is taken by value so that it lives in the coroutine's frame and can still be read after
// the co_await. Duplicates are dropped before the script is built, and the parser returns an entry
// for every valid name, so the last loop adds only the rejected ones.
QCoro::Task<QHash<QString, ServiceState>> getServicesRunning(QStringList serviceNames) {
    QStringList valid;
    for (const QString& name : serviceNames)
        if (_isServiceName(name) && !valid.contains(name)) valid << name;
    QHash<QString, ServiceState> states;
    if (!valid.isEmpty())
        states = _parseServicesRunning(co_await _runPsChecked(_servicesRunningScript(valid)), valid);
    // A name that cannot be a service's names none: Windows would answer "none" for it.
    for (const QString& name : serviceNames)
        if (!states.contains(name)) states.insert(name, ServiceState::NotRunning);
    co_return states;
}

namespace {

// Why one service's state was not read: Windows' own reason when it refused the query.
QString unreadReason(const QString& output) {
    // Takes the first Unread record without comparing names, so it suits only the output of a run
    // that asked for a single service.
    for (const QStringView line : scriptrecords::lines(output)) {
        const QStringList parts = scriptrecords::recordFields(line);
        if (parts.size() >= 4 && parts[0] == kRecordTag && parts[2] == QLatin1String("Unread"))
            return QStringLiteral("la lecture a échoué : ") + parts[3];
    }
    return QStringLiteral("Windows n'a pas donné l'état du service");
}

}  // namespace

QCoro::Task<bool> isServiceRunning(QString serviceName) {
    if (!_isServiceName(serviceName)) co_return false;
    const QStringList names{serviceName};
    const QString output = co_await _runPsChecked(_servicesRunningScript(names));
    // The parser always inserts the requested name, and this line relies on it: for an absent key,
    // QHash::value would return the enum's zero value, which is Running.
    const ServiceState state = _parseServicesRunning(output, names).value(serviceName);
    if (state == ServiceState::Unread) throw ReadingUnavailable(unreadReason(output));
    co_return state == ServiceState::Running;
}

namespace {

// Why a change did not happen, in the user's words.
QString changeFailure(const PsResult& run) {
    if (run.status == PsStatus::NotStarted) {
        qDebug().noquote() << "[BoostService] service change not run:" << run.error;
        return _notStartedFailure(run.error).why;
    }
    // A run that ended well still lands here when its last line was not "OK"; it has no error
    // text, so a fixed sentence is used.
    return run.ok() ? QStringLiteral("Windows n'a pas confirmé le changement") : _writeFailure(run);
}

}  // namespace

QCoro::Task<ServiceChange> changeService(QString serviceName, bool start) {
    ServiceChange change;
    if (!_isServiceName(serviceName)) {
        // started keeps its default of true here, so stopService and startService return false for
        // an invalid name instead of raising ProcessStartError.
        change.error = QStringLiteral("nom de service invalide");
        co_return change;
    }
    QString script = start ? _startServiceScript(serviceName) : _stopServiceScript(serviceName);
    const PsResult run = co_await runPowerShell(std::move(script), _elevatedOptions());
    // Both tests are needed: a clean end alone does not prove that the read-back reached its 'OK'.
    change.done = run.ok() && _lastLineIsOk(run.output);
    if (change.done) co_return change;
    change.error = changeFailure(run);
    change.started = run.status != PsStatus::NotStarted;
    if (!change.started) change.startFailure = run.error;
    // A script that ran (or was cut short) may have done a step; a refused prompt or a PowerShell that ran
    // nothing did none.
    change.mayHaveChanged = run.completed || run.status == PsStatus::TimedOut;
    co_return change;
}

namespace {

// Reduces a ServiceChange to a bool: every failure other than PowerShell not starting becomes
// false and its reason is dropped. Call changeService to show the user why.
QCoro::Task<bool> changeVerdict(QString serviceName, bool start) {
    const ServiceChange change = co_await changeService(std::move(serviceName), start);
    // The bare cause: the user's line already says that PowerShell did not start.
    if (!change.started) throw ProcessStartError(kPowerShellProgram, change.startFailure);
    co_return change.done;
}

}  // namespace

// Also true for a service that is not installed, since its script answers 'OK' without doing
// anything.
QCoro::Task<bool> stopService(QString serviceName) {
    co_return co_await changeVerdict(std::move(serviceName), false);
}

QCoro::Task<bool> startService(QString serviceName) {
    co_return co_await changeVerdict(std::move(serviceName), true);
}

}  // namespace vantrel::BoostService
