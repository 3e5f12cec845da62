#include "app/services/boost/windows_services.h"

#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"

namespace vantrel::BoostService {

QList<WindowsFeatureInfo> getToggleableFeatures() {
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

QString _isServiceRunningScript(const QString& serviceName) {
    return QStringLiteral("try { (Get-Service -Name ") % _psQuoted(serviceName) %
           QStringLiteral(" -ErrorAction Stop).Status } catch { 'NotFound' }");
}

QString _servicesRunningScript(const QStringList& serviceNames) {
    QStringList quoted;
    for (const QString& name : serviceNames) quoted << _psQuoted(name);
    return QStringLiteral("foreach ($n in @(") % quoted.join(QStringLiteral(", ")) %
           QStringLiteral(
               ")) {\n"
               "  try { $s = [string](Get-Service -Name $n -ErrorAction Stop).Status } catch { $s = "
               "'NotFound' }\n"
               "  $n + '|' + $s\n"
               "}");
}

QHash<QString, bool> _parseServicesRunning(const QString& output, const QStringList& serviceNames) {
    QHash<QString, bool> running;
    for (const QString& name : serviceNames) running.insert(name, false);
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar <= 0) continue;
        const QString name = line.left(bar).trimmed();
        // Only the names asked for: a stray line of the output cannot add a row.
        if (!running.contains(name)) continue;
        running[name] = line.mid(bar + 1).toLower().contains(QLatin1String("running"));
    }
    return running;
}

QString _stopServiceScript(const QString& serviceName) {
    const QString name = _psQuoted(serviceName);
    return QStringLiteral("Stop-Service -Name ") % name %
           QStringLiteral(" -Force -ErrorAction SilentlyContinue\nSet-Service -Name ") % name %
           QStringLiteral(" -StartupType Disabled -ErrorAction SilentlyContinue\n$s = Get-Service -Name ") %
           name %
           QStringLiteral(
               " -ErrorAction SilentlyContinue\n"
               "if (-not $s -or ([string]$s.Status -eq 'Stopped' -and [string]$s.StartType -eq 'Disabled')) "
               "{ 'OK' "
               "}");
}

QString _startServiceScript(const QString& serviceName) {
    const QString name = _psQuoted(serviceName);
    return QStringLiteral("Set-Service -Name ") % name %
           QStringLiteral(" -StartupType Automatic -ErrorAction SilentlyContinue\nStart-Service -Name ") %
           name % QStringLiteral(" -ErrorAction SilentlyContinue\n$s = Get-Service -Name ") % name %
           QStringLiteral(
               " -ErrorAction SilentlyContinue\n"
               "if ($s -and [string]$s.StartType -eq 'Automatic' -and @('Running', 'StartPending') -contains "
               "[string]$s.Status) { 'OK' }");
}

QCoro::Task<bool> isServiceRunning(QString serviceName) {
    if (!_isServiceName(serviceName)) co_return false;
    const QString out = co_await _runPsChecked(_isServiceRunningScript(serviceName));
    co_return out.toLower().contains(QLatin1String("running"));
}

QCoro::Task<QHash<QString, bool>> getServicesRunning(QStringList serviceNames) {
    QStringList valid;
    for (const QString& name : serviceNames)
        if (_isServiceName(name) && !valid.contains(name)) valid << name;
    if (valid.isEmpty()) co_return _parseServicesRunning(QString(), serviceNames);
    const QString out = co_await _runPsChecked(_servicesRunningScript(valid));
    QHash<QString, bool> running = _parseServicesRunning(out, valid);
    for (const QString& name : serviceNames) running.insert(name, running.value(name, false));
    co_return running;
}

QCoro::Task<bool> stopService(QString serviceName) {
    if (!_isServiceName(serviceName)) co_return false;
    co_return co_await _runConfirmedWrite(_stopServiceScript(serviceName), true);
}

QCoro::Task<bool> startService(QString serviceName) {
    if (!_isServiceName(serviceName)) co_return false;
    co_return co_await _runConfirmedWrite(_startServiceScript(serviceName), true);
}

}  // namespace vantrel::BoostService
