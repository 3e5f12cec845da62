#include "app/services/boost/leftover_guard.h"

#include "app/platform/user_folders.h"
#include "app/services/boost/script_values.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace vantrel::BoostService {

namespace {

const QRegularExpression& driveForm() {
    static const QRegularExpression kDrive(QStringLiteral("^[a-z]:(/|$)"));
    return kDrive;
}

// Absolute in the sense of the platform the path comes from: a drive or a share; a '/' path only
// where '/' is the root of everything (on Windows it would be the current drive's).
bool isAbsoluteForm(const QString& p) {
    if (p.isEmpty()) return false;
    if (p.startsWith(QLatin1String("//"))) return true;
    if (driveForm().match(p).hasMatch()) return true;
#ifdef Q_OS_WIN
    return false;
#else
    return p.startsWith(QLatin1Char('/'));
#endif
}

bool isRootForm(const QString& p) {
    if (p == QLatin1String("/")) return true;
    if (p.size() == 2 && p[1] == QLatin1Char(':')) return true;
    if (p.startsWith(QLatin1String("//")))
        return p.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts).size() <= 2;
    return false;
}

bool isAtOrAbove(const QString& folder, const QString& other) {
    return other == folder || other.startsWith(folder + QLatin1Char('/'));
}

QString parentForm(const QString& p) {
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QString() : p.left(slash);
}

// The path as written and, when it exists, as the file system resolves it (links followed).
QStringList forms(const QString& path) {
    QStringList out;
    const QString written = _comparableFolder(path);
    if (!written.isEmpty()) out << written;
    const QFileInfo info(path.trimmed());
    if (!path.trimmed().isEmpty() && info.exists()) {
        const QString resolved = _comparableFolder(info.canonicalFilePath());
        if (!resolved.isEmpty() && !out.contains(resolved)) out << resolved;
    }
    return out;
}

QStringList allForms(const QStringList& paths) {
    QStringList out;
    for (const QString& path : paths)
        for (const QString& form : forms(path))
            if (!out.contains(form)) out << form;
    return out;
}

void addFolder(QStringList& into, const QString& path) {
    if (!path.trimmed().isEmpty() && !into.contains(path)) into << path;
}

QString environmentFolder(const char* name) {
    return qEnvironmentVariable(name).trimmed();
}

QString joinedFolder(const QString& base, const char* child) {
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + QLatin1String(child);
}

// The keys directly below a hive's Software key that hold Windows' own or every program's settings.
bool isSharedSoftwareChild(const QString& name) {
    static const QStringList kShared = {
        QStringLiteral("microsoft"), QStringLiteral("classes"),     QStringLiteral("policies"),
        QStringLiteral("clients"),   QStringLiteral("wow6432node"), QStringLiteral("registeredapplications"),
        QStringLiteral("windows"),   QStringLiteral("odbc")};
    return kShared.contains(name);
}

bool isAtOrAboveKey(const QString& key, const QString& other) {
    return other == key || other.startsWith(key + QLatin1Char('\\'));
}

}  // namespace

QString _comparableFolder(const QString& path) {
    QString p = path.trimmed();
    if (p.size() >= 2 && p.startsWith(QLatin1Char('"')) && p.endsWith(QLatin1Char('"')))
        p = p.mid(1, p.size() - 2).trimmed();
    if (p.isEmpty()) return {};
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool share = p.startsWith(QLatin1String("//"));
    QString rest = QDir::cleanPath(share ? p.mid(2) : p);
    // A ".." that climbs above the start cannot be judged: such a path compares as nothing.
    if (rest == QLatin1String("..") || rest.startsWith(QLatin1String("../")) ||
        rest.contains(QLatin1String("/../")) || rest.endsWith(QLatin1String("/..")) ||
        rest == QLatin1String("."))
        return {};
    while (rest.size() > 1 && rest.endsWith(QLatin1Char('/'))) rest.chop(1);
    rest = rest.toLower();
    return share ? QStringLiteral("//") + rest : rest;
}

QString _comparableRegistryKey(const QString& key) {
    QString k = key.trimmed().toLower();
    for (const QString& prefix :
         {QStringLiteral("microsoft.powershell.core\\registry::"), QStringLiteral("registry::")}) {
        if (k.startsWith(prefix)) {
            k = k.mid(prefix.size());
            break;
        }
    }
    QStringList parts = k.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return {};
    QString hive = parts.first();
    if (hive.endsWith(QLatin1Char(':'))) hive.chop(1);
    if (hive == QLatin1String("hkey_local_machine")) hive = QStringLiteral("hklm");
    if (hive == QLatin1String("hkey_current_user")) hive = QStringLiteral("hkcu");
    if (hive == QLatin1String("hkey_users")) hive = QStringLiteral("hku");
    if (hive == QLatin1String("hkey_classes_root")) hive = QStringLiteral("hkcr");
    parts.first() = hive;
    return parts.join(QLatin1Char('\\'));
}

SharedFolders SharedFolders::fromEnvironment() {
    SharedFolders shared;
    QStringList& f = shared.folders;
    const QString localAppData = environmentFolder("LOCALAPPDATA");
    for (const char* name : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)", "CommonProgramFiles",
                             "CommonProgramW6432", "CommonProgramFiles(x86)", "LOCALAPPDATA", "APPDATA",
                             "ProgramData", "ALLUSERSPROFILE", "TEMP", "TMP", "PUBLIC"})
        addFolder(f, environmentFolder(name));
    addFolder(f, joinedFolder(localAppData, "Programs"));
    addFolder(f, joinedFolder(localAppData, "Temp"));
    addFolder(f, UserFolders::localAppData());
    addFolder(f, UserFolders::appData());
    addFolder(f, UserFolders::temp());
    addFolder(f, UserFolders::documents());
    shared.userProfile = UserFolders::userProfile();
    shared.windowsFolder = environmentFolder("SystemRoot");
    if (shared.windowsFolder.isEmpty()) shared.windowsFolder = environmentFolder("windir");
    return shared;
}

bool _isOwnFolder(const QString& folder, const SharedFolders& shared, const OtherPrograms& others) {
    const QStringList mine = forms(folder);
    if (mine.isEmpty()) return false;
    const QStringList sharedForms = allForms(shared.folders);
    const QStringList profiles = allForms({shared.userProfile});
    const QStringList windows = allForms({shared.windowsFolder});
    const QStringList otherForms = allForms(others.installLocations);
    for (const QString& f : mine) {
        if (!isAbsoluteForm(f) || isRootForm(f)) return false;
        for (const QString& s : sharedForms)
            if (isAtOrAbove(f, s)) return false;
        for (const QString& p : profiles)
            if (isAtOrAbove(f, p) || parentForm(f) == p) return false;
        for (const QString& w : windows)
            if (isAtOrAbove(f, w) || f.startsWith(w + QLatin1Char('/'))) return false;
        for (const QString& o : otherForms)
            if (isAtOrAbove(f, o)) return false;
    }
    return true;
}

bool _isOwnRegistryKey(const QString& key, const OtherPrograms& others) {
    const QString k = _comparableRegistryKey(key);
    const QStringList parts = k.split(QLatin1Char('\\'));
    if (parts.size() < 2) return false;
    qsizetype software = -1;
    if (parts[0] == QLatin1String("hklm") || parts[0] == QLatin1String("hkcu"))
        software = 1;
    else if (parts[0] == QLatin1String("hku"))
        software = 2;
    if (software < 0 || parts.size() <= software || parts[software] != QLatin1String("software"))
        return false;
    qsizetype first = software + 1;
    if (parts.size() > first && parts[first] == QLatin1String("wow6432node")) ++first;
    // The Software key itself, its 32-bit view, and Windows' shared keys there are nobody's own.
    if (parts.size() <= first) return false;
    if (parts.size() == first + 1 && isSharedSoftwareChild(parts[first])) return false;
    for (const QString& other : others.registryPaths) {
        const QString o = _comparableRegistryKey(other);
        if (!o.isEmpty() && isAtOrAboveKey(k, o)) return false;
    }
    return true;
}

ResidualScanResult _keepOwnLeftovers(const ResidualScanResult& scan, const SharedFolders& shared,
                                     const OtherPrograms& others) {
    ResidualScanResult kept;
    kept.files = scan.files;
    for (const QString& dir : scan.dirs)
        if (_isOwnFolder(dir, shared, others)) kept.dirs << dir;
    for (const QString& key : scan.regKeys)
        if (_isOwnRegistryKey(key, others)) kept.regKeys << key;
    for (const QString& service : scan.services)
        if (_isServiceName(service)) kept.services << service;
    return kept;
}

ResidualScanResult _surelyOwnLeftovers(const ResidualScanResult& scan, const QString& installLocation,
                                       const QString& registryPath) {
    ResidualScanResult own;
    const QString folder = _comparableFolder(installLocation);
    const QString key = _comparableRegistryKey(registryPath);
    for (const QString& dir : scan.dirs)
        if (!folder.isEmpty() && _comparableFolder(dir) == folder) own.dirs << dir;
    for (const QString& regKey : scan.regKeys)
        if (!key.isEmpty() && _comparableRegistryKey(regKey) == key) own.regKeys << regKey;
    return own;
}

}  // namespace vantrel::BoostService
