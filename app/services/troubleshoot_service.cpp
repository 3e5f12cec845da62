#include "app/services/troubleshoot_service.h"

#include "app/config/build_config.h"
#include "app/platform/process_launcher.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"

#include <QCoroTimer>
#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <exception>

namespace vantrel {

using BoostService::_isServiceName;
using BoostService::_psQuoted;
using ServiceTable = TroubleshootService::ServiceTable;
using FixPlan = TroubleshootService::FixPlan;
using FixStep = TroubleshootService::FixStep;

const QString TroubleshootService::kDiagnoseErrorPrefix = QStringLiteral("Erreur lors du diagnostic : ");
const QString TroubleshootService::kFixErrorPrefix = QStringLiteral("Erreur lors de la correction : ");
const QString TroubleshootService::kFixNotAppliedPrefix =
    QStringLiteral("La correction n'a pas été appliquée");

namespace {

const QString kUnknownProblem = QStringLiteral("Problème inconnu.");
const QString kNotFound = QStringLiteral("NotFound");
const QString kUnread = QStringLiteral("Unread");
const QString kUnknown = QStringLiteral("Unknown");
const QString kClipboardPrefix = QStringLiteral("cbdhsvc");
const QString kNotificationsPrefix = QStringLiteral("WpnUserService");

const ServiceTable& xboxServices() {
    static const ServiceTable k = {
        {QStringLiteral("XblAuthManager"), QStringLiteral("Xbox Live Auth Manager")},
        {QStringLiteral("XblGameSave"), QStringLiteral("Xbox Live Game Save")},
        {QStringLiteral("XboxGipSvc"), QStringLiteral("Xbox Accessory Management")},
        {QStringLiteral("XboxNetApiSvc"), QStringLiteral("Xbox Live Networking")}};
    return k;
}
const ServiceTable& searchServices() {
    static const ServiceTable k = {{QStringLiteral("WSearch"), QStringLiteral("Windows Search")}};
    return k;
}
const ServiceTable& networkServices() {
    static const ServiceTable k = {{QStringLiteral("Dnscache"), QStringLiteral("DNS Client")},
                                   {QStringLiteral("NlaSvc"), QStringLiteral("Network Location Awareness")},
                                   {QStringLiteral("Netman"), QStringLiteral("Network Connections")},
                                   {QStringLiteral("nsi"), QStringLiteral("Network Store Interface")}};
    return k;
}
const ServiceTable& updateServices() {
    static const ServiceTable k = {
        {QStringLiteral("wuauserv"), QStringLiteral("Windows Update")},
        {QStringLiteral("BITS"), QStringLiteral("Background Intelligent Transfer")},
        {QStringLiteral("cryptsvc"), QStringLiteral("Cryptographic Services")}};
    return k;
}
const ServiceTable& printerServices() {
    static const ServiceTable k = {{QStringLiteral("Spooler"), QStringLiteral("Print Spooler")}};
    return k;
}
const ServiceTable& controllerServices() {
    static const ServiceTable k = {
        {QStringLiteral("hidserv"), QStringLiteral("Human Interface Device Service")}};
    return k;
}
const ServiceTable& bluetoothServices() {
    static const ServiceTable k = {
        {QStringLiteral("bthserv"), QStringLiteral("Bluetooth Support Service")},
        {QStringLiteral("BthAvctpSvc"), QStringLiteral("Bluetooth Audio Gateway Service")}};
    return k;
}
const ServiceTable& firewallServices() {
    static const ServiceTable k = {{QStringLiteral("mpssvc"), QStringLiteral("Windows Firewall")}};
    return k;
}
const ServiceTable& defenderServices() {
    static const ServiceTable k = {
        {QStringLiteral("WinDefend"), QStringLiteral("Windows Defender Antivirus")},
        {QStringLiteral("WdNisSvc"), QStringLiteral("Defender Network Inspection")},
        {QStringLiteral("SecurityHealthService"), QStringLiteral("Windows Security Center")}};
    return k;
}
const ServiceTable& audioServices() {
    static const ServiceTable k = {
        {QStringLiteral("AudioSrv"), QStringLiteral("Windows Audio")},
        {QStringLiteral("AudioEndpointBuilder"), QStringLiteral("Windows Audio Endpoint Builder")}};
    return k;
}
const ServiceTable& microphoneServices() {
    static const ServiceTable k = {{QStringLiteral("AudioSrv"), QStringLiteral("Windows Audio")}};
    return k;
}
const ServiceTable& timeServices() {
    static const ServiceTable k = {{QStringLiteral("W32Time"), QStringLiteral("Windows Time")}};
    return k;
}

int problematicCount(const QList<ServiceCheckResult>& services) {
    int n = 0;
    for (const ServiceCheckResult& s : services) n += s.isProblematic() ? 1 : 0;
    return n;
}

// The services whose state could not be read, by the names the user reads; empty when all were read.
QStringList unreadNames(const QList<ServiceCheckResult>& services) {
    QStringList names;
    for (const ServiceCheckResult& s : services)
        if (s.isUnread()) names << (s.displayName.isEmpty() ? s.name : s.displayName);
    return names;
}

// Nothing wrong among the services that were read, but not every one was: no "all is well".
QString unreadSummary(const QStringList& names) {
    return QStringLiteral("Lecture impossible : l'état de ") + names.join(QStringLiteral(", ")) +
           QStringLiteral(" n'a pas pu être lu.");
}

QString counted(int n, const QString& text) {
    return QString::number(n) + text;
}

DiagnoseResult result(bool hasProblem, QString summary, QList<ServiceCheckResult> services = {},
                      QStringList details = {}, QVariantMap data = {}) {
    DiagnoseResult r;
    r.hasProblem = hasProblem;
    r.summary = std::move(summary);
    r.services = std::move(services);
    r.details = std::move(details);
    r.data = std::move(data);
    return r;
}

// One part of a diagnosis whose run failed is shown as unknown; the parts that were read still count. A
// PowerShell that cannot start fails the whole diagnosis.
QCoro::Task<std::optional<QString>> readPart(QString script) {
    co_return co_await BoostService::_runPsReading(std::move(script));
}

const QString kUnreadable = QStringLiteral("lecture impossible");

QCoro::Task<AudioDeviceList> readEndpointList(bool recording);

// --- Diagnoses ---

// A problem that is only its services: a finding when one of them is missing, stopped or disabled.
QCoro::Task<DiagnoseResult> diagnoseServices(ServiceTable table, QString (*problem)(int), QString healthy) {
    QList<ServiceCheckResult> services = co_await TroubleshootService::_checkServices(std::move(table));
    const int n = problematicCount(services);
    const QStringList unread = unreadNames(services);
    const QString summary = n >= 1 ? problem(n) : !unread.isEmpty() ? unreadSummary(unread) : healthy;
    DiagnoseResult r = result(n >= 1, summary, std::move(services));
    r.incomplete = !unread.isEmpty();
    co_return r;
}

QCoro::Task<DiagnoseResult> _diagnoseXbox() {
    co_return co_await diagnoseServices(
        xboxServices(),
        [](int n) { return counted(n, QStringLiteral(" service(s) Xbox désactivé(s) ou arrêté(s).")); },
        QStringLiteral("Tous les services Xbox sont actifs."));
}

QCoro::Task<DiagnoseResult> _diagnoseSearch() {
    co_return co_await diagnoseServices(
        searchServices(), [](int) { return QStringLiteral("Windows Search est arrêté ou désactivé."); },
        QStringLiteral("Le service Windows Search est actif."));
}

QCoro::Task<DiagnoseResult> _diagnoseWindowsUpdate() {
    co_return co_await diagnoseServices(
        updateServices(),
        [](int n) { return counted(n, QStringLiteral(" service(s) de mise à jour désactivé(s).")); },
        QStringLiteral("Services Windows Update actifs."));
}

QCoro::Task<DiagnoseResult> _diagnoseController() {
    co_return co_await diagnoseServices(
        controllerServices(),
        [](int) {
            return QStringLiteral(
                "Le service HID est arrêté ou désactivé — les manettes ne seront pas reconnues.");
        },
        QStringLiteral("Service HID actif."));
}

QCoro::Task<DiagnoseResult> _diagnoseBluetooth() {
    co_return co_await diagnoseServices(
        bluetoothServices(),
        [](int n) { return counted(n, QStringLiteral(" service(s) Bluetooth désactivé(s).")); },
        QStringLiteral("Services Bluetooth actifs."));
}

// The per-user services exist under a key with a per-user suffix, found by its prefix.
QCoro::Task<DiagnoseResult> diagnoseWildcard(QString prefix, QString label, QString problem,
                                             QString healthy) {
    // A probe Windows refused leaves the service unread, never "not found".
    const std::optional<QString> out = co_await readPart(TroubleshootService::_wildcardProbeScript(prefix));
    ServiceCheckResult service = out ? TroubleshootService::_readWildcardProbe(*out, prefix)
                                     : ServiceCheckResult{prefix, prefix, kUnread, kUnknown};
    // Without a key Windows reported, the user reads what the service is for.
    if (service.isUnread()) service.displayName = label;
    const bool found = service.isProblematic();
    const QStringList unread = unreadNames({service});
    DiagnoseResult r = result(found,
                              found               ? problem
                              : !unread.isEmpty() ? unreadSummary(unread)
                                                  : healthy,
                              {service});
    r.incomplete = !unread.isEmpty();
    co_return r;
}

QCoro::Task<DiagnoseResult> _diagnoseClipboard() {
    co_return co_await diagnoseWildcard(
        kClipboardPrefix, QStringLiteral("Presse-papiers"),
        QStringLiteral("Le service Presse-papiers est arrêté ou introuvable."),
        QStringLiteral("Service Presse-papiers actif."));
}

QCoro::Task<DiagnoseResult> _diagnoseNotifications() {
    co_return co_await diagnoseWildcard(kNotificationsPrefix, QStringLiteral("Notifications Windows"),
                                        QStringLiteral("Le service de notifications Windows est arrêté."),
                                        QStringLiteral("Service de notifications actif."));
}

QCoro::Task<DiagnoseResult> _diagnoseNetwork() {
    QList<ServiceCheckResult> services = co_await TroubleshootService::_checkServices(networkServices());
    const std::optional<QString> ping = co_await readPart(TroubleshootService::_connectivityScript());
    // Only the script's two verdicts are readings; any other text is a test that did not conclude.
    const QString verdict = ping ? ping->trimmed().toLower() : QString();
    const bool good = verdict == QLatin1String("ok");
    const bool noAnswer = verdict == QLatin1String("fail");
    const int n = problematicCount(services);
    const QStringList unread = unreadNames(services);
    QString line;
    if (good)
        line = QStringLiteral("Connectivité Internet : OK.");
    else if (noAnswer)
        line = QStringLiteral("Connectivité Internet : aucune réponse (ping ") +
               QString::fromUtf8(config::kConnectivityProbeAddress) + QStringLiteral(").");
    else
        line = QStringLiteral("Connectivité Internet : non vérifiée (le test n'a pas pu s'exécuter).");
    QString summary;
    if (n >= 1)
        summary = counted(n, QStringLiteral(" service(s) réseau désactivé(s)."));
    else if (noAnswer && !unread.isEmpty())
        summary = QStringLiteral("Pas de connectivité Internet. ") + unreadSummary(unread);
    else if (noAnswer)
        summary = QStringLiteral("Services réseau OK mais pas de connectivité Internet.");
    else if (!unread.isEmpty())
        summary = unreadSummary(unread);
    else if (good)
        summary = QStringLiteral("Services réseau actifs. Connectivité Internet disponible.");
    else
        summary = QStringLiteral("Services réseau actifs. Connectivité Internet non vérifiée.");
    const QString connectivity = good       ? QStringLiteral("ok")
                                 : noAnswer ? QStringLiteral("fail")
                                            : QStringLiteral("unknown");
    DiagnoseResult r = result(n >= 1 || noAnswer, summary, std::move(services), {line},
                              {{QStringLiteral("connectivity"), connectivity}});
    r.incomplete = (!good && !noAnswer) || !unread.isEmpty();
    co_return r;
}

QCoro::Task<DiagnoseResult> _diagnosePrinter() {
    QList<ServiceCheckResult> services = co_await TroubleshootService::_checkServices(printerServices());
    const std::optional<QString> output = co_await readPart(TroubleshootService::_printQueueScript());
    // A run that failed and one that printed no count alike leave the queue unknown.
    const std::optional<int> queue = output ? TroubleshootService::_readCount(*output) : std::nullopt;
    const int c = queue.value_or(0);
    const int n = problematicCount(services);
    const QStringList unread = unreadNames(services);
    QStringList details;
    if (!queue)
        details << QStringLiteral("File d'impression : ") + kUnreadable + QStringLiteral(".");
    else if (c > 0)
        details << counted(c, QStringLiteral(" fichier(s) bloqué(s) dans la file d'impression."));
    QString summary;
    if (n >= 1)
        summary = QStringLiteral("Le service Spooler est arrêté ou désactivé.");
    else if (c != 0)
        summary = counted(c, QStringLiteral(" travail(aux) bloqué(s) dans la file."));
    else if (!unread.isEmpty())
        summary = unreadSummary(unread);
    else if (!queue)
        summary = QStringLiteral("Service Spooler actif ; la file d'impression n'a pas pu être lue.");
    else
        summary = QStringLiteral("Service Spooler actif, file d'impression vide.");
    DiagnoseResult r = result(n >= 1 || c > 0, summary, std::move(services), details);
    r.incomplete = !queue || !unread.isEmpty();
    co_return r;
}

QCoro::Task<DiagnoseResult> _diagnoseLauncher() {
    QList<ServiceCheckResult> services = co_await TroubleshootService::_checkServices(firewallServices());
    // The script says UNKNOWN when Windows would not tell; a run that failed says no more.
    const QString s = (co_await readPart(TroubleshootService::kFirewallScript))
                          .value_or(QStringLiteral("UNKNOWN"))
                          .trimmed();
    const QString disabledMarker = QStringLiteral("DISABLED:");
    const bool partlyOff = s.startsWith(disabledMarker);
    QStringList details;
    if (partlyOff)
        details << QStringLiteral("Pare-feu désactivé sur les profils : ") + s.mid(disabledMarker.size()) +
                       QStringLiteral(".");
    else if (s == QLatin1String("ENABLED"))
        details << QStringLiteral("Pare-feu Windows actif sur tous les profils.");
    else
        details << QStringLiteral("État des profils du pare-feu : ") + kUnreadable + QStringLiteral(".");
    const int n = problematicCount(services);
    const QStringList unread = unreadNames(services);
    QString summary;
    if (n >= 1)
        summary = QStringLiteral("Le service Windows Firewall (mpssvc) est désactivé.");
    else if (partlyOff)
        summary = QStringLiteral("Pare-feu partiellement désactivé — peut bloquer Steam / Epic.");
    else if (!unread.isEmpty())
        summary = unreadSummary(unread);
    else if (s == QLatin1String("ENABLED"))
        summary = QStringLiteral("Service pare-feu actif sur tous les profils.");
    else
        summary = QStringLiteral("Service pare-feu actif ; l'état des profils n'a pas pu être lu.");
    DiagnoseResult r =
        result(n >= 1 || partlyOff, summary, std::move(services), details, {{QStringLiteral("fwStatus"), s}});
    r.incomplete = (!partlyOff && s != QLatin1String("ENABLED")) || !unread.isEmpty();
    co_return r;
}

// A part of a diagnosis with why it could not be read (Windows' words, or the runner's): a verdict that
// rests on no reading at all says why instead. A PowerShell that cannot start fails the whole diagnosis.
struct ReadPart {
    std::optional<QString> output;
    QString why;
};

QCoro::Task<ReadPart> readPartWithCause(QString script) {
    const BoostService::PsResult run = co_await BoostService::runPowerShell(std::move(script));
    if (run.status == BoostService::PsStatus::NotStarted)
        throw ProcessStartError(BoostService::kPowerShellProgram, run.error);
    if (!run.ok()) co_return ReadPart{std::nullopt, BoostService::_unreadReason(run)};
    co_return ReadPart{run.output, QString()};
}

// "a, b et c".
QString joinedWithEt(const QStringList& items) {
    if (items.size() < 2) return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" et ") + items.last();
}

QCoro::Task<DiagnoseResult> _diagnoseSleep() {
    // powercfg fails outright without the rights it wants (the requests list needs an administrator):
    // such a part is unknown, never "nothing found".
    const ReadPart statesRead = co_await readPartWithCause(TroubleshootService::kSleepStatesScript);
    const ReadPart timeoutRead = co_await readPartWithCause(TroubleshootService::kStandbyTimeoutScript);
    const ReadPart requestsRead = co_await readPartWithCause(TroubleshootService::kSleepRequestsScript);
    const std::optional<QString>& states = statesRead.output;
    const std::optional<QString>& timeout = timeoutRead.output;
    const std::optional<QString>& requests = requestsRead.output;
    const bool available = !states || TroubleshootService::_sleepAvailable(*states);
    const qint64 t = timeout ? TroubleshootService::_readStandbyTimeout(*timeout) : -1;
    const std::optional<QStringList> blockers =
        requests ? TroubleshootService::_readSleepBlockers(*requests) : std::nullopt;

    QStringList details;
    if (!states)
        details << QStringLiteral("États de veille disponibles : ") + kUnreadable + QStringLiteral(".");
    else if (!available)
        details << QStringLiteral("Attention : aucun état de veille disponible sur ce PC (pilote ou BIOS).");
    if (t == 0)
        details << QStringLiteral("Mise en veille (secteur) : Jamais — le PC ne dormira jamais branché.");
    else if (t > 0)
        details << QStringLiteral("Mise en veille (secteur) : après ") + QString::number(t / 60) +
                       QStringLiteral(" minute(s).");
    else
        details << QStringLiteral("Mise en veille (secteur) : délai inconnu (lecture impossible).");
    if (!requests)
        details << QStringLiteral("Applications bloquant la veille : ") + kUnreadable + QStringLiteral(".");
    else if (!blockers)
        details << QStringLiteral("Aucune application ne bloque activement la mise en veille.");
    else if (blockers->isEmpty())
        details << QStringLiteral("Une application empêche la mise en veille.");
    else
        details << QStringLiteral("Application(s) bloquant la veille : ") +
                       blockers->join(QStringLiteral(", ")) + QStringLiteral(".");

    QString summary;
    if (t == 0)
        summary = QStringLiteral("Mise en veille désactivée (timeout = jamais).");
    else if (!available)
        summary = QStringLiteral("Aucun état de veille disponible sur ce PC.");
    else if (blockers)
        summary = QStringLiteral("Une application empêche la mise en veille.");
    else {
        // No finding in what was read: a reassurance only when all of it was.
        QStringList unread;
        QStringList causes;
        const auto note = [&](const ReadPart& part, bool read, const QString& name) {
            if (read) return;
            unread << name;
            QString why = part.why.trimmed();
            while (why.endsWith(QLatin1Char('.'))) why.chop(1);
            if (!why.isEmpty() && !causes.contains(why)) causes << why;
        };
        note(statesRead, states.has_value(), QStringLiteral("les états de veille disponibles"));
        note(timeoutRead, t >= 0, QStringLiteral("le délai de mise en veille"));
        note(requestsRead, requests.has_value(), QStringLiteral("les applications bloquant la veille"));
        if (unread.isEmpty())
            summary = QStringLiteral("La configuration de veille semble correcte.");
        else if (unread.size() == 3)
            summary = QStringLiteral("Configuration de veille non vérifiée : aucune lecture n'a abouti") +
                      (causes.isEmpty()
                           ? QString()
                           : QStringLiteral(" (") + causes.join(QStringLiteral(" ; ")) + QLatin1Char(')')) +
                      QLatin1Char('.');
        else
            summary = QStringLiteral("Configuration de veille vérifiée en partie ; lecture impossible : ") +
                      joinedWithEt(unread) +
                      (causes.isEmpty()
                           ? QString()
                           : QStringLiteral(" (") + causes.join(QStringLiteral(" ; ")) + QLatin1Char(')')) +
                      QLatin1Char('.');
    }
    DiagnoseResult r = result(t == 0 || !available || blockers.has_value(), summary, {}, details,
                              {{QStringLiteral("acTimeoutSec"), t}});
    r.incomplete = !states || t < 0 || !requests;
    co_return r;
}

QCoro::Task<DiagnoseResult> _diagnoseDefender() {
    QList<ServiceCheckResult> services = co_await TroubleshootService::_checkServices(defenderServices());
    const std::optional<QString> policyRead = co_await readPart(TroubleshootService::kDefenderPolicyScript);
    // A key that could not be read is not an absent one: only "NotSet" and the value itself are readings.
    const QString value = policyRead ? policyRead->trimmed() : QString();
    bool numeric = false;
    value.toUInt(&numeric, 10);
    const bool policy = numeric && value == QLatin1String("1");
    const bool notSet = value == QLatin1String("NotSet");
    const bool known = numeric || notSet;
    QString line;
    if (policy)
        line = QStringLiteral("Clé de registre DisableAntiSpyware = 1 — Defender désactivé par stratégie.");
    else if (numeric)
        line = QStringLiteral("Clé de registre DisableAntiSpyware = ") + value + QStringLiteral(" (OK).");
    else if (notSet)
        line = QStringLiteral("Clé de registre DisableAntiSpyware : non définie (OK).");
    else
        line = QStringLiteral("Clé de registre DisableAntiSpyware : ") + kUnreadable + QStringLiteral(".");
    const int n = problematicCount(services);
    const QStringList unread = unreadNames(services);
    QString summary;
    if (policy)
        summary = QStringLiteral("Windows Defender désactivé par une clé de registre (stratégie de groupe).");
    else if (n >= 1)
        summary = counted(n, QStringLiteral(" service(s) Defender arrêté(s)."));
    else if (!unread.isEmpty())
        summary = unreadSummary(unread);
    else if (!known)
        summary = QStringLiteral("Services Defender actifs ; la clé de stratégie n'a pas pu être lue.");
    else
        summary = QStringLiteral("Windows Defender actif et fonctionnel.");
    DiagnoseResult r = result(policy || n >= 1, summary, std::move(services), {line},
                              {{QStringLiteral("policyDisabled"), policy}});
    r.incomplete = !known || !unread.isEmpty();
    co_return r;
}

QCoro::Task<DiagnoseResult> _diagnoseAudio() {
    QList<ServiceCheckResult> services = co_await TroubleshootService::_checkServices(audioServices());
    AudioDeviceList endpoints = co_await readEndpointList(false);
    QList<AudioDevice> devices = std::move(endpoints.devices);
    const int n = problematicCount(services);
    const QStringList unread = unreadNames(services);
    QString line;
    if (devices.isEmpty()) {
        line = QStringLiteral("Aucun périphérique audio opérationnel détecté.");
    } else if (endpoints.defaultUnread) {
        line = QStringLiteral("Périphérique par défaut : ") + kUnreadable + QStringLiteral(".");
    } else {
        QString name = devices.first().name;
        for (const AudioDevice& d : devices) {
            if (d.isDefault) {
                name = d.name;
                break;
            }
        }
        line = QStringLiteral("Périphérique par défaut : ") + name;
    }
    QString summary;
    if (n >= 1)
        summary = counted(n, QStringLiteral(" service(s) audio arrêté(s)."));
    else if (devices.isEmpty())
        summary = QStringLiteral("Aucun périphérique audio opérationnel trouvé.");
    else if (!unread.isEmpty())
        summary = unreadSummary(unread);
    else
        summary = counted(int(devices.size()),
                          QStringLiteral(" périphérique(s) audio trouvé(s). Services actifs."));
    DiagnoseResult r = result(n >= 1 || devices.isEmpty(), summary, std::move(services), {line});
    r.incomplete = !unread.isEmpty() || (!devices.isEmpty() && endpoints.defaultUnread);
    r.audioDevices = std::move(devices);
    co_return r;
}

QCoro::Task<DiagnoseResult> _diagnoseMicrophone() {
    QList<ServiceCheckResult> services = co_await TroubleshootService::_checkServices(microphoneServices());
    // "NotSet" is Windows' answer that no choice was recorded; a refused reading gives no value at all.
    const std::optional<QString> read = co_await readPart(TroubleshootService::kMicrophoneAccessScript);
    const QString access = read ? read->trimmed() : QString();
    AudioDeviceList endpoints = co_await readEndpointList(true);
    QList<AudioDevice> devices = std::move(endpoints.devices);
    const bool defaultUnread = !devices.isEmpty() && endpoints.defaultUnread;
    const QString lowered = access.toLower();
    const bool blocked = lowered == QLatin1String("deny");
    const bool allowed = lowered == QLatin1String("allow");
    const bool notSet = access == QLatin1String("NotSet");
    QString line;
    if (blocked)
        line = QStringLiteral("Accès au microphone : BLOQUÉ (registre Windows).");
    else if (allowed)
        line = QStringLiteral("Accès au microphone : Autorisé.");
    else if (notSet)
        line =
            QStringLiteral("Accès au microphone : aucun choix enregistré (réglage par défaut de Windows).");
    else if (!read || access.isEmpty())
        line = QStringLiteral("Accès au microphone : ") + kUnreadable + QStringLiteral(".");
    else
        line = QStringLiteral("Accès au microphone : valeur inattendue (") + access + QStringLiteral(").");
    const bool accessKnown = blocked || allowed || notSet;
    const int n = problematicCount(services);
    const QStringList unread = unreadNames(services);
    QString summary;
    if (blocked)
        summary = QStringLiteral("Accès au microphone bloqué dans les paramètres Windows.");
    else if (n >= 1)
        summary = QStringLiteral("Service audio arrêté — le micro ne fonctionnera pas.");
    else if (!unread.isEmpty())
        summary = unreadSummary(unread);
    else if (allowed)
        summary = QStringLiteral("Service audio actif et accès micro autorisé.");
    else if (notSet)
        summary = QStringLiteral("Service audio actif et accès micro non bloqué.");
    else
        summary = QStringLiteral("Service audio actif ; l'accès au micro n'a pas pu être vérifié.");
    QStringList details{line};
    // No microphone marked as the default is then not a reading.
    if (defaultUnread)
        details << QStringLiteral("Microphone par défaut : ") + kUnreadable + QStringLiteral(".");
    DiagnoseResult r =
        result(blocked || n >= 1, summary, std::move(services), std::move(details),
               {{QStringLiteral("micAccess"), access}, {QStringLiteral("micBlocked"), blocked}});
    r.audioDevices = std::move(devices);
    r.incomplete = !accessKnown || !unread.isEmpty() || defaultUnread;
    co_return r;
}

QCoro::Task<DiagnoseResult> _diagnoseTime() {
    QList<ServiceCheckResult> services = co_await TroubleshootService::_checkServices(timeServices());
    // w32tm fails when the service is stopped: the service line then says why.
    const std::optional<QString> status = co_await readPart(TroubleshootService::kTimeStatusScript);
    QStringList details;
    if (status) details = TroubleshootService::_readTimeStatus(*status);
    // A query that answered without its lines told nothing either.
    const bool statusRead = !details.isEmpty();
    if (!statusRead)
        details << QStringLiteral("Statut de synchronisation : ") + kUnreadable + QStringLiteral(".");
    const int n = problematicCount(services);
    const QStringList unread = unreadNames(services);
    DiagnoseResult r =
        result(n >= 1,
               n >= 1 ? QStringLiteral("Le service Windows Time est arrêté — l'heure ne se synchronise pas.")
               : !unread.isEmpty() ? unreadSummary(unread)
                                   : QStringLiteral("Service d'heure actif."),
               std::move(services), details);
    r.incomplete = !statusRead || !unread.isEmpty();
    co_return r;
}

// --- Repairs, planned from their diagnosis ---

FixStep reenableStep(const ServiceCheckResult& service) {
    const QString label = service.displayName.isEmpty() ? service.name : service.displayName;
    return {TroubleshootService::_reenableScript(service.name), true,
            QStringLiteral("réactivation de ") + label};
}

// Names from a diagnosis reach a script only when they are service names.
QList<FixStep> reenableProblematic(const QList<ServiceCheckResult>& services) {
    QList<FixStep> steps;
    for (const ServiceCheckResult& s : services) {
        if (s.isProblematic() && _isServiceName(s.name)) steps << reenableStep(s);
    }
    return steps;
}

// A per-user service whose key could not be read has no key to restart: nothing runs.
const QString kUnreadServiceNotFixed =
    TroubleshootService::kFixNotAppliedPrefix +
    QStringLiteral(" : l'état du service n'a pas pu être lu. Relancez le diagnostic.");

FixPlan _fixServices(const DiagnoseResult& diagnosis, QString message) {
    QList<FixStep> steps = reenableProblematic(diagnosis.services);
    if (steps.isEmpty()) return {{}, QStringLiteral("Aucun service problématique à corriger.")};
    return {std::move(steps), std::move(message)};
}

// Windows tools inside an elevated step: the runner keeps their notes on standard error from stopping
// the step, and each exit code is checked here, so a tool that failed stops the step and the repair
// says it was not applied.
QString checkedTools(const QStringList& commands) {
    QStringList out;
    for (const QString& command : commands) {
        out << command + QStringLiteral("; if ($LASTEXITCODE) { throw ('") + command +
                   QStringLiteral(" : code ' + $LASTEXITCODE) }");
    }
    return out.join(QStringLiteral("; "));
}

FixPlan _fixSearch() {
    return {{reenableStep({QStringLiteral("WSearch"), QStringLiteral("Windows Search"), {}, {}})},
            QStringLiteral("Service Windows Search réactivé. L'indexation va redémarrer — la recherche sera "
                           "pleinement fonctionnelle dans quelques minutes.")};
}

FixPlan _fixNetwork(const DiagnoseResult& diagnosis) {
    QList<FixStep> steps = reenableProblematic(diagnosis.services);
    // The network stack is reset only for an echo that went unanswered, never on a test that could not
    // run.
    if (diagnosis.data.value(QStringLiteral("connectivity")).toString() != QLatin1String("fail"))
        return {std::move(steps), QStringLiteral("Services réseau réactivés.")};
    steps << FixStep{
        checkedTools({QStringLiteral("ipconfig /flushdns"), QStringLiteral("netsh winsock reset catalog"),
                      QStringLiteral("netsh int ip reset")}),
        true, QStringLiteral("réinitialisation du DNS, de Winsock et d'IP")};
    return {std::move(steps),
            QStringLiteral("Services réseau réactivés + DNS vidé + Winsock réinitialisé. Un "
                           "redémarrage est recommandé pour appliquer la réinitialisation réseau.")};
}

FixPlan _fixWindowsUpdate() {
    return {
        {{TroubleshootService::_stopWorkStartScript(
              QStringLiteral("wuauserv"),
              QStringLiteral("Set-Service -Name 'BITS' -StartupType Manual -ErrorAction Stop; "
                             "Start-Service -Name 'BITS' -ErrorAction Stop; "
                             "Set-Service -Name 'cryptsvc' -StartupType Automatic -ErrorAction Stop; "
                             "Start-Service -Name 'cryptsvc' -ErrorAction Stop; "
                             "Set-Service -Name 'wuauserv' -StartupType Manual -ErrorAction Stop; "
                             "Start-Service -Name 'wuauserv' -ErrorAction Stop")),
          true, QStringLiteral("redémarrage des services Windows Update")}},
        QStringLiteral("Services Windows Update réactivés. Ouvrez Paramètres → Mise à jour et sécurité pour "
                       "lancer la recherche.")};
}

// Without SystemRoot the spool path would be relative to wherever the elevated PowerShell starts, so
// nothing is deleted then.
FixPlan _fixPrinter() {
    return {{{TroubleshootService::_stopWorkStartScript(
                  QStringLiteral("Spooler"),
                  QStringLiteral("if ($env:SystemRoot) { Remove-Item -Path (Join-Path $env:SystemRoot "
                                 "'System32\\spool\\PRINTERS\\*') -Force -ErrorAction Stop }; "
                                 "Set-Service -Name 'Spooler' -StartupType Automatic -ErrorAction Stop; "
                                 "Start-Service -Name 'Spooler' -ErrorAction Stop")),
              true, QStringLiteral("redémarrage du Spooler")}},
            QStringLiteral("Spooler redémarré et file d'impression vidée. Relancez l'impression depuis votre "
                           "application.")};
}

FixPlan _fixClipboard(const DiagnoseResult& diagnosis) {
    const QString missing = QStringLiteral(
        "Service Presse-papiers introuvable. Vérifiez que la fonctionnalité est activée dans Paramètres → "
        "Système → Presse-papiers.");
    if (diagnosis.services.isEmpty()) return {{}, missing};
    const ServiceCheckResult& first = diagnosis.services.first();
    if (first.isUnread()) return {{}, kUnreadServiceNotFixed};
    if ((first.name == kClipboardPrefix && first.status == kNotFound) || !_isServiceName(first.name))
        return {{}, missing};
    return {{{TroubleshootService::_restartScript(first.name), false,
              QStringLiteral("redémarrage du service Presse-papiers")}},
            QStringLiteral("Service Presse-papiers redémarré. Testez à nouveau Ctrl+C / Ctrl+V.")};
}

FixPlan _fixNotifications(const DiagnoseResult& diagnosis) {
    if (!diagnosis.services.isEmpty() && diagnosis.services.first().isUnread())
        return {{}, kUnreadServiceNotFixed};
    QString key = diagnosis.services.isEmpty() ? kNotificationsPrefix : diagnosis.services.first().name;
    if (!_isServiceName(key)) key = kNotificationsPrefix;
    return {{{TroubleshootService::_restartScript(key), false,
              QStringLiteral("redémarrage du service de notifications")}},
            QStringLiteral("Service de notifications redémarré.")};
}

FixPlan _fixLauncher(const DiagnoseResult& diagnosis) {
    QList<FixStep> steps{
        reenableStep({QStringLiteral("mpssvc"), QStringLiteral("Windows Firewall"), {}, {}})};
    if (!diagnosis.data.value(QStringLiteral("fwStatus")).toString().startsWith(QLatin1String("DISABLED:"))) {
        return {std::move(steps),
                QStringLiteral("Service Windows Firewall réactivé. Relancez Steam ou Epic Games "
                               "Launcher.")};
    }
    steps << FixStep{QStringLiteral("Set-NetFirewallProfile -Profile Domain,Private,Public -Enabled True "
                                    "-ErrorAction Stop"),
                     true, QStringLiteral("réactivation des profils du pare-feu")};
    return {std::move(steps),
            QStringLiteral(
                "Service pare-feu réactivé + profils restaurés. Relancez Steam ou Epic Games Launcher.")};
}

FixPlan _fixSleep(const DiagnoseResult& diagnosis) {
    const QVariant stored = diagnosis.data.value(QStringLiteral("acTimeoutSec"));
    const qint64 t = stored.isValid() ? stored.toLongLong() : -1;
    FixPlan plan;
    QStringList lines;
    if (t == 0) {
        plan.steps << FixStep{checkedTools({QStringLiteral("powercfg /change standby-timeout-ac 30"),
                                            QStringLiteral("powercfg /change standby-timeout-dc 15")}),
                              true, QStringLiteral("réglage du délai de mise en veille")};
        lines << QStringLiteral("Mise en veille réglée à 30 min (secteur) et 15 min (batterie).");
    }
    plan.steps << FixStep{checkedTools({QStringLiteral("powercfg -h on")}), true,
                          QStringLiteral("réactivation de l'hibernation")};
    lines << QStringLiteral("Hibernation réactivée.");
    plan.message = lines.join(QLatin1Char(' '));
    return plan;
}

FixPlan _fixDefender(const DiagnoseResult& diagnosis) {
    const bool policy = diagnosis.data.value(QStringLiteral("policyDisabled")).toBool();
    FixPlan plan;
    if (policy) {
        plan.steps << FixStep{
            QStringLiteral("Remove-ItemProperty -Path 'HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows "
                           "Defender' -Name 'DisableAntiSpyware' -ErrorAction Stop"),
            true, QStringLiteral("suppression de la clé DisableAntiSpyware")};
    }
    plan.steps << reenableProblematic(diagnosis.services);
    plan.message =
        policy ? QStringLiteral(
                     "Clé de registre supprimée. Un redémarrage est nécessaire pour que "
                     "Windows Defender se réactive complètement.")
               : QStringLiteral("Services Defender réactivés. Vérifiez l'état dans Sécurité Windows.");
    return plan;
}

FixPlan _fixAudio() {
    return {{{QStringLiteral(
                  "Set-Service -Name 'AudioEndpointBuilder' -StartupType Automatic -ErrorAction "
                  "Stop; Start-Service -Name 'AudioEndpointBuilder' -ErrorAction Stop; Set-Service -Name "
                  "'AudioSrv' -StartupType Automatic -ErrorAction Stop; Start-Service -Name 'AudioSrv' "
                  "-ErrorAction Stop"),
              true, QStringLiteral("redémarrage des services audio")}},
            QStringLiteral("Services audio redémarrés. Si le problème persiste, vérifiez le volume et le "
                           "périphérique par défaut dans les paramètres son Windows (clic droit sur l'icône "
                           "son).")};
}

FixPlan _fixMicrophone(const DiagnoseResult& diagnosis) {
    const bool blocked = diagnosis.data.value(QStringLiteral("micBlocked")).toBool();
    FixPlan plan;
    if (blocked) {
        plan.steps << FixStep{
            QStringLiteral("Set-ItemProperty -Path "
                           "'HKCU:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\"
                           "ConsentStore\\microphone' -Name 'Value' -Value 'Allow' -ErrorAction Stop"),
            false, QStringLiteral("réautorisation de l'accès au microphone")};
    }
    if (problematicCount(diagnosis.services) > 0)
        plan.steps << reenableStep({QStringLiteral("AudioSrv"), QStringLiteral("Windows Audio"), {}, {}});
    plan.message = blocked ? QStringLiteral(
                                 "Accès au microphone réautorisé. Relancez Discord ou votre jeu pour "
                                 "valider.")
                           : QStringLiteral(
                                 "Service audio redémarré. Vérifiez également Paramètres → "
                                 "Confidentialité → Microphone.");
    return plan;
}

FixPlan _fixTime() {
    return {
        {{TroubleshootService::_reenableScript(QStringLiteral("W32Time")) +
              QStringLiteral("; Start-Sleep -Seconds 2; ") +
              checkedTools({QStringLiteral("w32tm /resync /force | Out-Null")}),
          true, QStringLiteral("resynchronisation de l'horloge")}},
        QStringLiteral("Horloge resynchronisée avec les serveurs de temps Microsoft. La barre des tâches se "
                       "mettra à jour dans quelques secondes.")};
}

bool isEndpointId(const QString& id) {
    static const QRegularExpression kPattern(QRegularExpression::anchoredPattern(
        QStringLiteral("\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}")));
    return kPattern.match(id).hasMatch();
}

// The endpoint key inside a default id of the form "\\?\SWD#MMDEVAPI#{0.0.0.00000000}.{key}#{class}",
// or the id itself when it is a key.
QString endpointKeyOf(const QString& defaultId) {
    static const QRegularExpression kKey(QStringLiteral(
        "\\}\\.(\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\})"));
    QString id = defaultId.trimmed();
    if (isEndpointId(id)) return id;
    const QRegularExpressionMatch m = kKey.match(id);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Whether the default endpoint was read: an id Windows gave that names no endpoint key is no reading of
// one (an empty id is Windows' answer that there is no default).
bool defaultRead(const std::optional<QString>& defaultId) {
    return defaultId && (defaultId->trimmed().isEmpty() || !endpointKeyOf(*defaultId).isEmpty());
}

// Raises when the list could not be read: no list is not "no device". A default that could not be read
// marks none, and says so.
QCoro::Task<AudioDeviceList> readEndpointList(bool recording) {
    const QString list =
        co_await BoostService::_runPsChecked(TroubleshootService::_listEndpointsScript(recording));
    const std::optional<QString> defaultId =
        co_await readPart(TroubleshootService::_defaultEndpointScript(recording));
    const bool readable = defaultRead(defaultId);
    co_return AudioDeviceList{TroubleshootService::_readEndpoints(list, readable ? *defaultId : QString()),
                              !readable};
}

}  // namespace

bool TroubleshootService::isDiagnoseFailure(const DiagnoseResult& result) {
    return result.summary.startsWith(kDiagnoseErrorPrefix);
}

bool TroubleshootService::isFixFailure(const QString& message) {
    return message.startsWith(kFixErrorPrefix) || message.startsWith(kFixNotAppliedPrefix);
}

QCoro::Task<DiagnoseResult> TroubleshootService::diagnose(QString problemId) {
    QString error;
    try {
        co_return co_await _diagnose(std::move(problemId));
    } catch (const BoostService::PsRunError& e) {
        // The runner's status text carries its own "ERROR:" mark: the user reads the reason alone.
        error = QString::fromUtf8(e.what()).remove(QRegularExpression(QStringLiteral("^ERROR:\\s*")));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("erreur inconnue");
    }
    qDebug().noquote() << "[Troubleshoot] diagnosis failed:" << error;
    co_return result(false, kDiagnoseErrorPrefix + error);
}

QCoro::Task<DiagnoseResult> TroubleshootService::_diagnose(QString problemId) {
    using Routine = QCoro::Task<DiagnoseResult> (*)();
    static const QList<std::pair<QString, Routine>> kRoutines = {
        {QStringLiteral("xbox_games"), &_diagnoseXbox},
        {QStringLiteral("search"), &_diagnoseSearch},
        {QStringLiteral("network"), &_diagnoseNetwork},
        {QStringLiteral("windows_update"), &_diagnoseWindowsUpdate},
        {QStringLiteral("printer"), &_diagnosePrinter},
        {QStringLiteral("controller"), &_diagnoseController},
        {QStringLiteral("bluetooth"), &_diagnoseBluetooth},
        {QStringLiteral("clipboard"), &_diagnoseClipboard},
        {QStringLiteral("notifications"), &_diagnoseNotifications},
        {QStringLiteral("launcher"), &_diagnoseLauncher},
        {QStringLiteral("sleep"), &_diagnoseSleep},
        {QStringLiteral("defender"), &_diagnoseDefender},
        {QStringLiteral("audio"), &_diagnoseAudio},
        {QStringLiteral("microphone"), &_diagnoseMicrophone},
        {QStringLiteral("time"), &_diagnoseTime},
    };
    for (const auto& [id, routine] : kRoutines) {
        if (id == problemId) co_return co_await routine();
    }
    co_return result(false, kUnknownProblem);
}

std::optional<FixPlan> TroubleshootService::_fix(const QString& problemId, const DiagnoseResult& diagnosis) {
    if (problemId == QLatin1String("xbox_games"))
        return _fixServices(diagnosis, QStringLiteral("Services Xbox réactivés et démarrés."));
    if (problemId == QLatin1String("controller"))
        return _fixServices(
            diagnosis, QStringLiteral("Service HID redémarré. Débranchez puis rebranchez votre manette."));
    if (problemId == QLatin1String("bluetooth"))
        return _fixServices(diagnosis, QStringLiteral("Services Bluetooth réactivés."));
    if (problemId == QLatin1String("search")) return _fixSearch();
    if (problemId == QLatin1String("network")) return _fixNetwork(diagnosis);
    if (problemId == QLatin1String("windows_update")) return _fixWindowsUpdate();
    if (problemId == QLatin1String("printer")) return _fixPrinter();
    if (problemId == QLatin1String("clipboard")) return _fixClipboard(diagnosis);
    if (problemId == QLatin1String("notifications")) return _fixNotifications(diagnosis);
    if (problemId == QLatin1String("launcher")) return _fixLauncher(diagnosis);
    if (problemId == QLatin1String("sleep")) return _fixSleep(diagnosis);
    if (problemId == QLatin1String("defender")) return _fixDefender(diagnosis);
    if (problemId == QLatin1String("audio")) return _fixAudio();
    if (problemId == QLatin1String("microphone")) return _fixMicrophone(diagnosis);
    if (problemId == QLatin1String("time")) return _fixTime();
    return std::nullopt;
}

QCoro::Task<QString> TroubleshootService::fix(QString problemId, DiagnoseResult diagnosis) {
    const std::optional<FixPlan> plan = _fix(problemId, diagnosis);
    if (!plan) co_return kUnknownProblem;
    QString error;
    try {
        for (int i = 0; i < plan->steps.size(); ++i) {
            const FixStep& step = plan->steps[i];
            BoostService::PsOptions options;
            options.elevated = step.elevated;
            const BoostService::PsResult run = co_await BoostService::runPowerShell(step.script, options);
            if (run.status == BoostService::PsStatus::NotStarted)
                throw ProcessStartError(BoostService::kPowerShellProgram, run.error);
            // Each step stops on its first error, so its status is what it achieved. A refused prompt, a
            // step that failed or ran out of time: say which, and run (and prompt for) none after it.
            if (!run.ok()) co_return _notAppliedMessage(*plan, i, run.status, run.error);
        }
        co_return plan->message;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("erreur inconnue");
    }
    qDebug().noquote() << "[Troubleshoot] repair failed:" << error;
    co_return kFixErrorPrefix + error;
}

QString TroubleshootService::_notAppliedMessage(const FixPlan& plan, int failedStep,
                                                BoostService::PsStatus status, const QString& error) {
    const bool declined = status == BoostService::PsStatus::Declined;
    const QString detail = error.trimmed();
    const QString detailText = detail.isEmpty() ? QString() : QStringLiteral(" Détail : ") + detail;
    if (plan.steps.size() <= 1) {
        return kFixNotAppliedPrefix +
               (declined ? QStringLiteral(" : l'autorisation administrateur a été refusée.")
                         : QStringLiteral(" : la commande a échoué.")) +
               detailText;
    }
    const QString step = QStringLiteral("l'étape ") + QString::number(failedStep + 1) +
                         QStringLiteral(" sur ") + QString::number(plan.steps.size()) + QStringLiteral(" (") +
                         plan.steps[failedStep].label + QStringLiteral(")") +
                         (declined ? QStringLiteral(" a été refusée") : QStringLiteral(" a échoué"));
    if (failedStep == 0) {
        return kFixNotAppliedPrefix + QStringLiteral(" : ") + step +
               (declined ? QStringLiteral(" ; aucune étape n'a été exécutée.")
                         : QStringLiteral(" ; les étapes suivantes n'ont pas été exécutées.")) +
               detailText;
    }
    return kFixNotAppliedPrefix + QStringLiteral(" entièrement : ") + step +
           QStringLiteral(" ; les étapes précédentes ont été appliquées, pas les suivantes.") + detailText;
}

// --- Service probes ---

QCoro::Task<QList<ServiceCheckResult>> TroubleshootService::_checkServices(ServiceTable services) {
    if (services.isEmpty()) co_return QList<ServiceCheckResult>{};
    QStringList keys;
    for (const auto& entry : services) keys << entry.first;
    // The services are what most diagnoses are about: a probe that failed fails the diagnosis rather
    // than read every service as missing.
    const QString out = co_await BoostService::_runPsChecked(_buildMultiServiceScript(keys));
    co_return _readServiceProbe(out, services);
}

QString TroubleshootService::_buildMultiServiceScript(const QStringList& keys) {
    QStringList snippets;
    for (const QString& key : keys) {
        if (!_isServiceName(key)) continue;
        // Only Windows' "no such service" reads as not found; any other failure leaves it unread.
        const QString notFound = _psQuoted(key + QStringLiteral("|NotFound|Unknown"));
        snippets << QStringLiteral("try { $s = Get-Service -Name ") % _psQuoted(key) %
                        QStringLiteral(" -ErrorAction Stop; if ($s) { ") % _psQuoted(key + u'|') %
                        QStringLiteral(" + $s.Status + '|' + $s.StartType } else { ") % notFound %
                        QStringLiteral(" } } catch { if ($_.CategoryInfo.Category -eq 'ObjectNotFound') { ") %
                        notFound %
                        QStringLiteral(" } else { [Console]::Error.WriteLine($_.Exception.Message); ") %
                        _psQuoted(key + QStringLiteral("|Unread|Unknown")) % QStringLiteral(" } }");
    }
    return snippets.join(QStringLiteral("; "));
}

ServiceCheckResult TroubleshootService::_parseServiceLine(const QString& line,
                                                          const ServiceTable& displayNames) {
    const QStringList parts = line.split(QLatin1Char('|'));
    ServiceCheckResult r;
    r.name = parts.value(0).trimmed();
    r.status = parts.size() > 1 ? parts[1].trimmed() : kUnknown;
    r.startType = parts.size() > 2 ? parts[2].trimmed() : kUnknown;
    r.displayName = r.name;
    for (const auto& [key, display] : displayNames) {
        if (key == r.name) {
            r.displayName = display;
            break;
        }
    }
    return r;
}

QList<ServiceCheckResult> TroubleshootService::_readServiceProbe(const QString& output,
                                                                 const ServiceTable& services) {
    QList<ServiceCheckResult> results;
    const QStringList lines = output.trimmed().split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.contains(QLatin1Char('|'))) results << _parseServiceLine(line, services);
    }
    // The probe prints a line for every key it asked about: one left out was not read, which is not
    // "no such service".
    for (const auto& [key, display] : services) {
        bool present = false;
        for (const ServiceCheckResult& r : std::as_const(results)) present = present || r.name == key;
        if (!present)
            results << ServiceCheckResult{key, display.isEmpty() ? key : display, kUnread, kUnknown};
    }
    return results;
}

QString TroubleshootService::_wildcardProbeScript(const QString& prefix) {
    // Listing every service must work: a refused list is no answer, not "no such service".
    return QStringLiteral(
               "try { $list = @(Get-Service -ErrorAction Stop) } catch { "
               "[Console]::Error.WriteLine($_.Exception.Message); exit 1 }; "
               "$all = @($list | Where-Object { $_.Name -like ") %
           _psQuoted(prefix + u'*') % QStringLiteral(" }); $s = $all | Where-Object { $_.Name -like ") %
           _psQuoted(prefix + QStringLiteral("_*")) %
           QStringLiteral(
               " } | Select-Object -First 1; if (-not $s) { $s = $all | Select-Object -First 1 }; "
               "if ($s) { $s.Name + '|' + $s.Status + '|' + $s.StartType } else { ") %
           _psQuoted(prefix + QStringLiteral("|NotFound|Unknown")) % QStringLiteral(" }");
}

ServiceCheckResult TroubleshootService::_readWildcardProbe(const QString& output, const QString& prefix) {
    // The script always answers with one line: anything else is no answer at all.
    const auto unread = [&prefix] { return ServiceCheckResult{prefix, prefix, kUnread, kUnknown}; };
    const QString text = output.trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char('\n'))) return unread();
    ServiceCheckResult r = _parseServiceLine(text);
    if (r.name == prefix && r.status == kNotFound) return {prefix, prefix, kNotFound, kUnknown};
    // The key goes back into the restart script: only a service name with the asked prefix is taken.
    if (!_isServiceName(r.name) || !r.name.startsWith(prefix, Qt::CaseInsensitive)) return unread();
    return r;
}

// A repair step stops at its first error, direct or elevated, so that its status says whether it did
// its work: a service Windows refuses to start (a protected one, one disabled by policy) is a failed step.
QString TroubleshootService::_reenableScript(const QString& serviceKey) {
    const QString key = _psQuoted(serviceKey);
    return QStringLiteral("Set-Service -Name ") % key %
           QStringLiteral(" -StartupType Automatic -ErrorAction Stop; Start-Service -Name ") % key %
           QStringLiteral(" -ErrorAction Stop");
}

QString TroubleshootService::_restartScript(const QString& serviceKey) {
    return _stopWorkStartScript(serviceKey, QStringLiteral("Start-Service -Name ") % _psQuoted(serviceKey) %
                                                QStringLiteral(" -ErrorAction Stop"));
}

// A repair that stops a service for its work must not leave it stopped unnoticed: when a later command
// fails, the service is started again and the error says whether it runs again or stayed stopped, in
// Windows' words. The error is one line, as the runner shows the first line of a failed run; its no-break
// spaces stay, so « » keep to the service's name.
QString TroubleshootService::_stopWorkStartScript(const QString& serviceKey, const QString& work) {
    const QString key = _psQuoted(serviceKey);
    const QString named =
        _psQuoted(QStringLiteral(" Le service «\u00A0") % serviceKey % QStringLiteral("\u00A0» "));
    return QStringLiteral("Stop-Service -Name ") % key % QStringLiteral(" -Force -ErrorAction Stop; try { ") %
           work % QStringLiteral(" } catch { $failure = $_.Exception.Message; try { Start-Service -Name ") %
           key % QStringLiteral(" -ErrorAction Stop; $after = ") % named %
           QStringLiteral(" + 'a été redémarré.' } catch { $after = ") % named %
           QStringLiteral(
               " + 'est resté arrêté : ' + $_.Exception.Message }; throw (($failure + $after) "
               "-replace '[^\\S\\u00A0]+', ' ') }");
}

// --- Further probes ---

// An unanswered echo is "FAIL"; a test that could not be made (no ping facility, a refused request) ends
// the run with an error instead.
QString TroubleshootService::_connectivityScript() {
    return QStringLiteral("if (Test-Connection -ComputerName ") %
           _psQuoted(QString::fromUtf8(config::kConnectivityProbeAddress)) %
           QStringLiteral(" -Count 1 -Quiet -ErrorAction Stop) { 'OK' } else { 'FAIL' }");
}

// A spool folder that cannot be listed ends the run with an error: it is not an empty queue.
QString TroubleshootService::_printQueueScript() {
    return QStringLiteral(
        "(Get-ChildItem -Path (Join-Path $env:SystemRoot 'System32\\spool\\PRINTERS') -Force -ErrorAction "
        "Stop | Measure-Object).Count");
}

std::optional<int> TroubleshootService::_readCount(const QString& output) {
    bool ok = false;
    const int c = output.trimmed().toInt(&ok, 10);
    if (!ok || c < 0) return std::nullopt;
    return c;
}

namespace {

// A Windows tool's answer as the reading: its lines (error lines as their text), or, when the tool failed,
// an error of the run with the tool's own words. PowerShell's own exit code follows only its last
// statement, and Windows PowerShell drops a program's standard error under the run's "SilentlyContinue":
// the tool runs under "Continue".
QString toolReading(const QString& command) {
    return QStringLiteral(
               "$preference = $ErrorActionPreference; $ErrorActionPreference = 'Continue'; $o = @(") +
           command +
           QStringLiteral(
               " 2>&1 | ForEach-Object { [string]$_ }); $code = $LASTEXITCODE; $ErrorActionPreference = "
               "$preference; if ($code -ne 0) { [Console]::Error.WriteLine(((@($o) -join ' ').Trim() + ' "
               "(code ' + $code + ')').Trim()); exit 1 }; $o");
}

}  // namespace

// A refused query or a Windows that lists no profile is no answer: only "ENABLED" or the profiles that
// are off are readings.
const QString TroubleshootService::kFirewallScript = QStringLiteral(
    "try { $p = @(Get-NetFirewallProfile -ErrorAction Stop) } catch { "
    "[Console]::Error.WriteLine($_.Exception.Message); exit 1 }; "
    "if ($p.Count -eq 0) { [Console]::Error.WriteLine('aucun profil de pare-feu'); exit 1 }; "
    "$off = @($p | Where-Object { [string]$_.Enabled -eq 'False' }); "
    "if ($off.Count -gt 0) { 'DISABLED:' + (@($off | ForEach-Object { $_.Name }) -join ',') } else { "
    "'ENABLED' }");

// Only a key or value that is not there reads as "NotSet"; a key that cannot be read ends the run with an
// error.
const QString TroubleshootService::kDefenderPolicyScript = QStringLiteral(
    "try { $v = (Get-ItemProperty -LiteralPath 'HKLM:\\SOFTWARE\\Policies\\Microsoft\\Windows Defender' "
    "-ErrorAction Stop).DisableAntiSpyware } catch { if ($_.CategoryInfo.Category -ne 'ObjectNotFound') { "
    "throw }; $v = $null }; if ($null -eq $v) { 'NotSet' } else { $v }");

const QString TroubleshootService::kSleepStatesScript = toolReading(QStringLiteral("powercfg /a"));
const QString TroubleshootService::kStandbyTimeoutScript =
    toolReading(QStringLiteral("powercfg /query SCHEME_CURRENT SUB_SLEEP STANDBYIDLE"));
const QString TroubleshootService::kSleepRequestsScript = toolReading(QStringLiteral("powercfg /requests"));

bool TroubleshootService::_sleepAvailable(const QString& output) {
    // "powercfg /a" lists the available states, then under a heading of its own the states this PC lacks
    // ("Standby (S1)" among them): only the first list counts.
    qsizetype end = output.size();
    for (const QLatin1String heading : {QLatin1String("not available"), QLatin1String("pas disponible")}) {
        const qsizetype at = output.indexOf(heading, 0, Qt::CaseInsensitive);
        if (at < 0) continue;
        const qsizetype lineStart = output.lastIndexOf(QLatin1Char('\n'), at) + 1;
        end = std::min(end, lineStart);
    }
    // On a French Windows hibernation ("Veille prolongée") and hybrid sleep ("Veille hybride") carry the
    // word of standby as well; they are not a state the PC sleeps in.
    QString available = output.left(end);
    available.remove(QStringLiteral("Veille prolongée")).remove(QStringLiteral("Veille hybride"));
    for (const QLatin1String word :
         {QLatin1String("Veille"), QLatin1String("Standby"), QLatin1String("S3"), QLatin1String("S0")}) {
        if (available.contains(word)) return true;
    }
    return false;
}

qint64 TroubleshootService::_readStandbyTimeout(const QString& output) {
    // The labels are translated with Windows ("Index de paramètre d'alimentation secteur actuel" on a
    // French one), the layout is not: the setting's range (minimum, maximum, increment) and its units
    // come first, then the current mains (AC) and battery (DC) indexes, each a line that ends in a
    // hexadecimal value. They are the last two such lines, right after the units line, in that order.
    static const QRegularExpression kHexLine(QStringLiteral("^[^:]+:\\s*0x([0-9a-fA-F]+)$"));
    QStringList run;
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        const QRegularExpressionMatch m = kHexLine.match(line);
        if (m.hasMatch())
            run << m.captured(1);
        else
            run.clear();
    }
    // Only a full run of range and indexes is this query's answer: a cut output (no battery index, no
    // indexes at all) is not read as one.
    if (run.size() != 2 && run.size() != 5) return -1;
    const QString ac = run.at(run.size() - 2);
    if (ac.size() > 8) return -1;
    bool ok = false;
    const qint64 t = ac.toLongLong(&ok, 16);
    return ok ? t : -1;
}

std::optional<QStringList> TroubleshootService::_readSleepBlockers(const QString& output) {
    static const QRegularExpression kSystem(QStringLiteral("SYSTEM:\\s*(.*?)(?=\\n[A-Z]+:|$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression kProgram(QStringLiteral("\\\\([\\w\\.\\-]+\\.exe)"));
    const QRegularExpressionMatch m = kSystem.match(output);
    const QString section = m.hasMatch() ? m.captured(1).trimmed() : QString();
    const QString lowered = section.toLower();
    // "None." on an English Windows, "Aucun." on a French one.
    if (section.size() <= 2 || lowered.contains(QLatin1String("none")) ||
        lowered.contains(QLatin1String("aucun")))
        return std::nullopt;
    QStringList names;
    QRegularExpressionMatchIterator it = kProgram.globalMatch(section);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (!names.contains(name)) names << name;
    }
    return names;
}

// As the Defender policy: a value that is not there is "NotSet", a refused key ends the run with an error.
const QString TroubleshootService::kMicrophoneAccessScript = QStringLiteral(
    "try { $v = (Get-ItemProperty -LiteralPath "
    "'HKCU:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone'"
    " -ErrorAction Stop).Value } catch { if ($_.CategoryInfo.Category -ne 'ObjectNotFound') { throw }; $v = "
    "$null }; if ($null -eq $v) { 'NotSet' } else { $v }");

const QString TroubleshootService::kTimeStatusScript = toolReading(QStringLiteral("w32tm /query /status"));

QStringList TroubleshootService::_readTimeStatus(const QString& output) {
    QString stratum;
    QString source;
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // English labels, and the French "Strate" of a French Windows.
        if (stratum.isEmpty() &&
            (line.startsWith(QLatin1String("Stratum")) || line.startsWith(QLatin1String("Strate"))))
            stratum = line;
        else if (source.isEmpty() && line.startsWith(QLatin1String("Source")))
            source = line;
    }
    QStringList details;
    if (!stratum.isEmpty()) details << stratum;
    if (!source.isEmpty()) details << source;
    return details;
}

// --- Audio endpoints ---

QString TroubleshootService::_listEndpointsScript(bool recording) {
    const QString root =
        QStringLiteral("HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\") +
        (recording ? QStringLiteral("Capture") : QStringLiteral("Render"));
    // No endpoint key, or an endpoint without its properties, is Windows' answer; a key it refuses to
    // read ends the run with an error, so no list is never taken for "no device".
    return QStringLiteral(
               "trap { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }\n"
               "function Read-Key($k) {\n"
               "  try { Get-ItemProperty -LiteralPath $k -ErrorAction Stop }\n"
               "  catch { if ($_.CategoryInfo.Category -ne 'ObjectNotFound') { throw } }\n"
               "}\n"
               "try { $keys = @(Get-ChildItem -LiteralPath ") %
           _psQuoted(root) %
           QStringLiteral(
               " -ErrorAction Stop) } catch { if ($_.CategoryInfo.Category -ne 'ObjectNotFound') { throw }; "
               "$keys = @() }\n"
               "foreach ($k in $keys) {\n"
               "  $state = (Read-Key $k.PSPath).DeviceState\n"
               "  $name = (Read-Key ($k.PSPath + "
               "'\\Properties')).'{a45c254e-df1c-4efd-8020-67d146a850e0},2'\n"
               "  if ($name) { $k.PSChildName + '|' + $name + '|' + $state }\n"
               "}\n");
}

QString TroubleshootService::_defaultEndpointScript(bool recording) {
    // A default Windows would not give is unknown, not "none": the run then ends with an error.
    return QStringLiteral(
               "try { $media = [Type]::GetType('Windows.Media.Devices.MediaDevice, Windows.Media.Devices, "
               "ContentType=WindowsRuntime'); if (-not $media) { throw 'MediaDevice indisponible' }; "
               "$media::") %
           (recording ? QStringLiteral("GetDefaultAudioCaptureId")
                      : QStringLiteral("GetDefaultAudioRenderId")) %
           QStringLiteral("(0) } catch { [Console]::Error.WriteLine([string]$_); exit 1 }");
}

QList<AudioDevice> TroubleshootService::_readEndpoints(const QString& listOutput, const QString& defaultId) {
    const QString defaultKey = endpointKeyOf(defaultId);
    QList<AudioDevice> devices;
    for (const QString& raw : listOutput.split(QLatin1Char('\n'))) {
        const QStringList parts = raw.trimmed().split(QLatin1Char('|'));
        if (parts.size() < 3) continue;
        AudioDevice device;
        device.id = parts.first().trimmed();
        // A name may hold the separator itself: it is whatever lies between the key and the state.
        device.name = parts.mid(1, parts.size() - 2).join(QLatin1Char('|')).trimmed();
        if (parts.last().trimmed() != QLatin1String("1") || device.name.isEmpty()) continue;
        device.isDefault = !defaultKey.isEmpty() && device.id.compare(defaultKey, Qt::CaseInsensitive) == 0;
        devices << device;
    }
    return devices;
}

QCoro::Task<AudioDeviceList> TroubleshootService::listPlaybackDevices() {
    co_return co_await readEndpointList(false);
}

QCoro::Task<AudioDeviceList> TroubleshootService::listRecordingDevices() {
    co_return co_await readEndpointList(true);
}

// Windows offers no documented call that sets the default endpoint; its sound settings use the audio
// policy object, which is what this script reaches through COM. Only the methods before the one used
// are declared, to keep their order in the object's table.
QString TroubleshootService::_setDefaultEndpointScript(const QString& deviceId, bool recording) {
    const QString fullId =
        (recording ? QStringLiteral("{0.0.1.00000000}.") : QStringLiteral("{0.0.0.00000000}.")) + deviceId;
    return QStringLiteral(
               "Add-Type -ErrorAction Stop -TypeDefinition @'\n"
               "using System;\n"
               "using System.Runtime.InteropServices;\n"
               "[ComImport, Guid(\"f8679f50-850a-41cf-9c72-430f290290c8\"), "
               "InterfaceType(ComInterfaceType.InterfaceIsIUnknown)]\n"
               "interface IVantrelPolicyConfig {\n"
               "    int GetMixFormat(); int GetDeviceFormat(); int ResetDeviceFormat(); int "
               "SetDeviceFormat();\n"
               "    int GetProcessingPeriod(); int SetProcessingPeriod(); int GetShareMode(); int "
               "SetShareMode();\n"
               "    int GetPropertyValue(); int SetPropertyValue();\n"
               "    [PreserveSig] int SetDefaultEndpoint([MarshalAs(UnmanagedType.LPWStr)] string deviceId, "
               "int "
               "role);\n"
               "}\n"
               "[ComImport, Guid(\"870af99c-171d-4f9e-af0d-e63df40c2bc9\")]\n"
               "class VantrelPolicyConfigClient {}\n"
               "public static class VantrelAudioDefault {\n"
               "    public static int Set(string deviceId) {\n"
               "        var config = (IVantrelPolicyConfig)new VantrelPolicyConfigClient();\n"
               "        int failed = 0;\n"
               "        for (int role = 0; role < 3; role++) { if (config.SetDefaultEndpoint(deviceId, role) "
               "!= 0) "
               "failed++; }\n"
               "        return failed;\n"
               "    }\n"
               "}\n"
               "'@\n"
               "$refused = [VantrelAudioDefault]::Set(") %
           _psQuoted(fullId) %
           QStringLiteral(
               ")\n"
               "if ($refused -ne 0) { throw ('SetDefaultEndpoint refused for ' + $refused + ' role(s)') }\n"
               "'SUCCESS'");
}

namespace {

enum class DefaultSet {
    Taken,     // Windows took the endpoint for every role
    Declined,  // the prompt was refused: nothing changed
    Failed,    // anything else: some roles may have changed
};

QCoro::Task<DefaultSet> setDefaultEndpoint(QString deviceId, bool recording) {
    if (!isEndpointId(deviceId)) co_return DefaultSet::Declined;
    const BoostService::PsResult run = co_await BoostService::runPowerShell(
        TroubleshootService::_setDefaultEndpointScript(deviceId, recording),
        BoostService::_elevatedOptions());
    // The script ends with its one word only when every role was taken: the whole output is it.
    if (run.ok() && run.output.trimmed() == QLatin1String("SUCCESS")) co_return DefaultSet::Taken;
    qDebug().noquote() << "[Troubleshoot] default endpoint not set:" << run.error << run.output.left(200);
    co_return run.status == BoostService::PsStatus::Declined ? DefaultSet::Declined : DefaultSet::Failed;
}

}  // namespace

QCoro::Task<bool> TroubleshootService::setDefaultDevice(QString deviceId, bool recording) {
    const DefaultSet set = co_await setDefaultEndpoint(std::move(deviceId), recording);
    co_return set == DefaultSet::Taken;
}

QCoro::Task<TroubleshootService::PlaybackTest> TroubleshootService::testPlaybackDevice(QString deviceId) {
    PlaybackTest test;
    QStringList problems;
    try {
        // The default is changed only when the one it replaces is known: it could not be given back
        // otherwise.
        const std::optional<QString> previousId = co_await readPart(_defaultEndpointScript(false));
        const QString previous = previousId ? endpointKeyOf(*previousId) : QString();
        const bool previousKnown = defaultRead(previousId);
        DefaultSet set = DefaultSet::Declined;
        if (!previousKnown) {
            problems << QStringLiteral(
                "le périphérique par défaut actuel n'a pas pu être lu : il n'a pas été changé et le son de "
                "test joue sur lui");
        } else {
            set = co_await setDefaultEndpoint(deviceId, false);
            if (set != DefaultSet::Taken)
                problems << QStringLiteral(
                    "Windows n'a pas pris ce périphérique comme périphérique par défaut : le son de test "
                    "joue sur le périphérique par défaut actuel");
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        }
        test.onDevice = set == DefaultSet::Taken;
        test.played = co_await playTestSound();
        if (!test.played) problems << QStringLiteral("le son de test n'a pas pu être joué");
        // A refused prompt changed nothing; any other failure may have changed some roles.
        if (set != DefaultSet::Declined && !previous.isEmpty()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(2500));
            const DefaultSet back = co_await setDefaultEndpoint(previous, false);
            if (back != DefaultSet::Taken)
                problems << QStringLiteral("le périphérique par défaut précédent n'a pas pu être rétabli");
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Troubleshoot] endpoint test failed:" << e.what();
        problems << QStringLiteral("le test n'a pas pu être mené : ") + QString::fromUtf8(e.what());
    }
    test.problem = problems.join(QStringLiteral(" ; "));
    co_return test;
}

// A sound that could not play is an exception of the player; only when the beep fails as well does the
// run fail ("exit", since a direct run goes on past a throw).
const QString TroubleshootService::kTestSoundScript = QStringLiteral(
    "try { [System.Media.SystemSounds]::Asterisk.Play(); Start-Sleep -Milliseconds 2000 } catch { "
    "try { [Console]::Beep(1000, 800) } catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 } "
    "}");

namespace {

// Whether a direct run that fails by its status succeeded; never raises.
QCoro::Task<bool> ranToItsEnd(QString script, const char* what) {
    const BoostService::PsResult run = co_await BoostService::runPowerShell(std::move(script));
    if (!run.ok()) qDebug().noquote() << "[Troubleshoot]" << what << "did not play:" << run.error;
    co_return run.ok();
}

}  // namespace

QCoro::Task<bool> TroubleshootService::playTestSound() {
    co_return co_await ranToItsEnd(kTestSoundScript, "test sound");
}

// The application runs with administrator rights, so ffmpeg is taken only from the folders that only
// administrators can write (Program Files, the Windows folder), found on PATH or in its usual folder under
// Program Files, never from another entry of PATH. A file left by an earlier recording is removed first
// (a refusal ends the run), so only this recording's file is ever reported; the recorder's exit code
// decides, and the script prints the file's path alone, or its marker when the search, run to its end,
// found no recorder. A failure ends the run with the step it stopped at and Windows' words on one line
// of standard error, so the user is told what failed, and a missing recorder is never a guess.
// ffmpeg's error lines are its only words on a failure; Windows PowerShell drops a program's standard
// error under the run's "SilentlyContinue", so the recorder runs under "Continue".
// DirectShow knows a microphone by the endpoint's friendly name, "<description> (<adapter>)", never by its
// key: both parts are read from the endpoint's properties, and an endpoint without a description stops
// the run.
QString TroubleshootService::_recordMicrophoneScript(const QString& endpointKey) {
    return QStringLiteral(
               "$step = 'endpoint'\n"
               "trap { [Console]::Error.WriteLine($step + '|' + ([string]$_.Exception.Message -replace "
               "'\\s+', ' ').Trim()); exit 1 }\n"
               "$props = Get-ItemProperty -LiteralPath ") %
           _psQuoted(QStringLiteral(
                         "HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture\\") +
                     endpointKey + QStringLiteral("\\Properties")) %
           QStringLiteral(
               " -ErrorAction Stop\n"
               "$description = [string]$props.'{a45c254e-df1c-4efd-8020-67d146a850e0},2'\n"
               "$adapter = [string]$props.'{b3f8fa53-0004-438e-9003-51a46e139bfc},6'\n"
               "if (-not $description) { $step = 'unnamed'; throw 'the endpoint has no name' }\n"
               "$device = $description\n"
               "if ($adapter) { $device = $description + ' (' + $adapter + ')' }\n"
               "$step = 'earlier'\n"
               "$temp = $env:TEMP; if (-not $temp) { $temp = [IO.Path]::GetTempPath() }\n"
               "$out = Join-Path $temp 'vantrel_mic_record.wav'\n"
               "if (Test-Path -LiteralPath $out) { Remove-Item -LiteralPath $out -Force -ErrorAction Stop }\n"
               "$step = 'search'\n"
               "$roots = @($env:ProgramFiles, ${env:ProgramFiles(x86)}, $env:SystemRoot) | Where-Object { $_ "
               "} | ForEach-Object { [IO.Path]::GetFullPath($_).TrimEnd('\\', '/') + "
               "[IO.Path]::DirectorySeparatorChar }\n"
               "$candidates = @(Get-Command -Name 'ffmpeg.exe' -CommandType Application -All -ErrorAction "
               "Ignore | ForEach-Object { $_.Source })\n"
               "if ($env:ProgramFiles) { $candidates += Join-Path (Join-Path (Join-Path $env:ProgramFiles "
               "'ffmpeg') 'bin') 'ffmpeg.exe' }\n"
               "$ffmpeg = $null\n"
               "foreach ($candidate in $candidates) {\n"
               "  if (-not (Test-Path -LiteralPath $candidate -PathType Leaf)) { continue }\n"
               "  $path = [IO.Path]::GetFullPath($candidate)\n"
               "  foreach ($root in $roots) { if (-not $ffmpeg -and $path.StartsWith($root, "
               "[StringComparison]::OrdinalIgnoreCase)) { $ffmpeg = $path } }\n"
               "}\n"
               "if (-not $ffmpeg) { 'NO-RECORDER' } else {\n"
               "  $step = 'record'\n"
               "  $preference = $ErrorActionPreference; $ErrorActionPreference = 'Continue'\n"
               "  $said = @(& $ffmpeg -hide_banner -loglevel error -y -f dshow -i ('audio=' + $device) -t 3 "
               "-acodec pcm_s16le $out 2>&1 | ForEach-Object { [string]$_ })\n"
               "  $code = $LASTEXITCODE\n"
               "  $ErrorActionPreference = $preference\n"
               "  if ($code -ne 0) { throw (($said -join ' ') + ' (code ' + $code + ')') }\n"
               "  $step = 'nofile'\n"
               "  if (-not (Test-Path -LiteralPath $out -PathType Leaf)) { throw 'ffmpeg wrote no file' }\n"
               "  $out\n"
               "}\n");
}

const QString TroubleshootService::kRecordingUnavailable =
    QStringLiteral("Erreur : enregistrement non disponible (ffmpeg req.)");
const QString TroubleshootService::kRecordingErrorPrefix = QStringLiteral("Erreur d'enregistrement : ");

namespace {

// The recording's problem: the prefix, the cause in French, and the words it came with.
QString recordingProblem(const QString& cause, const QString& words = {}) {
    QString problem = TroubleshootService::kRecordingErrorPrefix + cause;
    const QString detail = BoostService::_shownErrorText(words.trimmed());
    if (!detail.isEmpty()) problem += QStringLiteral(" Détail : ") + detail;
    return problem;
}

}  // namespace

QString TroubleshootService::_recordingFailure(BoostService::PsStatus status, const QString& error) {
    switch (status) {
        case BoostService::PsStatus::NotStarted:
            return recordingProblem(BoostService::_notStartedFailure(error).why + QLatin1Char('.'));
        case BoostService::PsStatus::TimedOut:
            return recordingProblem(QStringLiteral("Windows n'a pas répondu à temps."));
        case BoostService::PsStatus::Declined:
        case BoostService::PsStatus::Ok:
        case BoostService::PsStatus::Error:
            break;
    }
    // Only a step the script named is taken at its word; anything else (a PowerShell that ran nothing,
    // an error before the first step) is the run's failure with the runner's text.
    static const QList<std::pair<QString, QString>> kSteps = {
        {QStringLiteral("endpoint"),
         QStringLiteral("Windows n'a pas pu lire la description de ce microphone.")},
        {QStringLiteral("unnamed"), QStringLiteral("Windows ne donne aucun nom à ce microphone.")},
        {QStringLiteral("earlier"), QStringLiteral("l'enregistrement précédent n'a pas pu être supprimé.")},
        {QStringLiteral("search"), QStringLiteral("la recherche de ffmpeg a échoué.")},
        {QStringLiteral("record"), QStringLiteral("ffmpeg n'a pas pu enregistrer ce microphone.")},
        {QStringLiteral("nofile"), QStringLiteral("ffmpeg n'a écrit aucun fichier.")},
    };
    const QString line = error.trimmed();
    const qsizetype bar = line.indexOf(QLatin1Char('|'));
    if (bar > 0) {
        const QString step = line.left(bar);
        for (const auto& [name, cause] : kSteps) {
            if (step != name) continue;
            // The recorder's missing file and the endpoint's missing name are the script's own findings.
            const bool ownWords = name == QLatin1String("unnamed") || name == QLatin1String("nofile");
            return recordingProblem(cause, ownWords ? QString() : line.mid(bar + 1));
        }
    }
    return recordingProblem(QStringLiteral("le script d'enregistrement a échoué."), line);
}

QCoro::Task<TroubleshootService::MicrophoneRecording> TroubleshootService::recordMicrophone(
    QString endpointId) {
    MicrophoneRecording recording;
    // Only an endpoint key reaches the script; anything else names no microphone.
    const QString key = endpointKeyOf(endpointId);
    if (key.isEmpty()) {
        recording.problem =
            recordingProblem(QStringLiteral("ce périphérique n'est pas un microphone de Windows."));
        co_return recording;
    }
    const BoostService::PsResult run = co_await BoostService::runPowerShell(_recordMicrophoneScript(key));
    if (!run.ok()) {
        qDebug().noquote() << "[Troubleshoot] recording failed:" << run.error;
        recording.problem = _recordingFailure(run.status, run.error);
        co_return recording;
    }
    // The marker or the path is the whole answer; the file must hold more than a WAV header, or nothing
    // was recorded.
    const QString answer = run.output.trimmed();
    if (answer == QLatin1String("NO-RECORDER")) {
        recording.noRecorder = true;
        recording.problem = kRecordingUnavailable;
        co_return recording;
    }
    if (answer.isEmpty() || answer.contains(QLatin1Char('\n'))) {
        qDebug().noquote() << "[Troubleshoot] recording gave no single path:" << answer.left(200);
        recording.problem =
            recordingProblem(QStringLiteral("le chemin de l'enregistrement n'a pas pu être lu."));
        co_return recording;
    }
    const QFileInfo file(answer);
    if (!file.isFile()) {
        qDebug().noquote() << "[Troubleshoot] recording file not found:" << answer;
        recording.problem =
            recordingProblem(QStringLiteral("le fichier de l'enregistrement est introuvable."));
        co_return recording;
    }
    constexpr qint64 kWavHeaderBytes = 44;
    if (file.size() <= kWavHeaderBytes) {
        qDebug().noquote() << "[Troubleshoot] recording gave no sound:" << answer;
        recording.problem = recordingProblem(QStringLiteral("l'enregistrement ne contient aucun son."));
        co_return recording;
    }
    recording.path = answer;
    co_return recording;
}

QString TroubleshootService::_playFileScript(const QString& path) {
    return QStringLiteral("try { (New-Object System.Media.SoundPlayer -ArgumentList ") % _psQuoted(path) %
           QStringLiteral(
               ").PlaySync() } catch { [Console]::Error.WriteLine($_.Exception.Message); exit 1 }");
}

QCoro::Task<bool> TroubleshootService::playRecordedFile(QString path) {
    co_return co_await ranToItsEnd(_playFileScript(path), "recording");
}

}  // namespace vantrel
