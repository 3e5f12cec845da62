#include "app/services/boost/leftover_guard.h"

#include "app/common/windows_names.h"
#include "app/platform/final_path.h"
#include "app/platform/user_folders.h"
#include "app/services/boost/script_values.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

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

QString unquoted(const QString& path) {
    QString p = path.trimmed();
    if (p.size() >= 2 && p.startsWith(QLatin1Char('"')) && p.endsWith(QLatin1Char('"')))
        p = p.mid(1, p.size() - 2).trimmed();
    return p;
}

// A path Windows takes as written: a drive path (or, on POSIX, a path from '/') whose every name is
// plain. Shares and device paths ("\\server", "\\?\", "\\.\", "\\??\") are never judged: the
// comparison below knows drive paths only, and a device path skips the normalisation Windows applies
// to everything else.
bool isPlainWrittenForm(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.startsWith(QLatin1String("//"))) return false;
    qsizetype from = 0;
    static const QRegularExpression kDrive(QStringLiteral("^[A-Za-z]:/"));
    if (kDrive.match(p).hasMatch()) {
        from = 3;
    } else {
#ifdef Q_OS_WIN
        return false;
#else
        if (!p.startsWith(QLatin1Char('/'))) return false;
#endif
    }
    const QStringList names = p.mid(from).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::all_of(names.begin(), names.end(), [](const QString& name) {
        return name == QLatin1String(".") || name == QLatin1String("..") || isPlainWindowsName(name);
    });
}

// A name in the 8.3 form Windows makes for long names ("PROGRA~1"): which folder it stands for only the
// file system can say.
bool hasShortName(const QString& path) {
    static const QRegularExpression kShort(QStringLiteral("(^|[\\\\/])[^\\\\/]{1,8}~[0-9][^\\\\/]*"));
    return kShort.match(path).hasMatch();
}

// The text the file system is asked about: on Windows the lexical form it resolves itself ("." and
// ".." taken out before any link is followed), elsewhere the path as written.
std::string systemText(const QString& path) {
#ifdef Q_OS_WIN
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QDir::toNativeSeparators(QDir::cleanPath(p)).toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString fromSystemText(const std::string& path) {
#ifdef Q_OS_WIN
    return QString::fromStdString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

// The forms a folder is judged by: as written and, when it exists, as the file system resolves it.
// Empty when it cannot be judged at all.
QStringList judgedForms(const QString& folder) {
    const QString written = unquoted(folder);
    if (!isPlainWrittenForm(written)) return {};
    const QString mine = _comparableFolder(written);
    if (mine.isEmpty()) return {};
    QStringList out{mine};
    const platform::FinalPath final = platform::finalPathOf(systemText(written));
    switch (final.status) {
        case platform::FinalPath::Status::Missing:
            if (hasShortName(written)) return {};
            break;
        case platform::FinalPath::Status::Failed:
            return {};
        case platform::FinalPath::Status::Resolved: {
            const QString resolved = fromSystemText(final.path);
            if (!isPlainWrittenForm(resolved)) return {};
            const QString form = _comparableFolder(resolved);
            if (form.isEmpty()) return {};
            if (!out.contains(form)) out << form;
            break;
        }
    }
    return out;
}

// A folder it must be compared with, as written and as resolved where it exists; a form that cannot
// be told is left out (it cannot be at or above a drive path).
QStringList referenceForms(const QString& path) {
    QStringList out;
    const QString written = unquoted(path);
    if (written.isEmpty()) return out;
    const QString mine = _comparableFolder(written);
    if (!mine.isEmpty()) out << mine;
    if (!isPlainWrittenForm(written)) return out;
    const platform::FinalPath final = platform::finalPathOf(systemText(written));
    if (final.status == platform::FinalPath::Status::Resolved) {
        const QString resolved = _comparableFolder(fromSystemText(final.path));
        if (!resolved.isEmpty() && !out.contains(resolved)) out << resolved;
    }
    return out;
}

QStringList allForms(const QStringList& paths) {
    QStringList out;
    for (const QString& path : paths)
        for (const QString& form : referenceForms(path))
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

// The folder beside `base` (LocalLow beside LOCALAPPDATA).
QString siblingFolder(const QString& base, const char* name) {
    if (base.isEmpty()) return {};
    QString p = base;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QString() : p.left(slash + 1) + QLatin1String(name);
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
    const QString localLow = siblingFolder(localAppData, "LocalLow");
    addFolder(f, localLow);
    addFolder(f, UserFolders::localAppData());
    addFolder(f, UserFolders::appData());
    addFolder(f, UserFolders::temp());
    addFolder(f, UserFolders::documents());
    shared.userProfile = UserFolders::userProfile();
    shared.publicProfile = environmentFolder("PUBLIC");
    shared.windowsFolder = environmentFolder("SystemRoot");
    if (shared.windowsFolder.isEmpty()) shared.windowsFolder = environmentFolder("windir");

    // What Windows and its own components keep where programs install too.
    QStringList& system = shared.systemFolders;
    for (const char* programs : {"ProgramFiles", "ProgramW6432", "ProgramFiles(x86)"}) {
        const QString base = environmentFolder(programs);
        for (const char* child :
             {"WindowsApps", "ModifiableWindowsApps", "Windows Defender",
              "Windows Defender Advanced Threat Protection", "Windows Mail", "Windows Media Player",
              "Windows NT", "Windows Photo Viewer", "Windows Portable Devices", "Windows Security",
              "Windows Sidebar", "WindowsPowerShell", "Internet Explorer", "Microsoft Update Health Tools"})
            addFolder(system, joinedFolder(base, child));
    }
    for (const char* data : {"ProgramData", "ALLUSERSPROFILE", "LOCALAPPDATA", "APPDATA"})
        addFolder(system, joinedFolder(environmentFolder(data), "Microsoft"));
    addFolder(system, joinedFolder(localLow, "Microsoft"));
    const QString drive = environmentFolder("SystemDrive");
    for (const char* child :
         {"$Recycle.Bin", "System Volume Information", "Recovery", "Documents and Settings"})
        addFolder(system, joinedFolder(drive, child));
    return shared;
}

bool _isOwnFolder(const QString& folder, const SharedFolders& shared, const OtherPrograms& others) {
    const QStringList mine = judgedForms(folder);
    if (mine.isEmpty()) return false;
    const QStringList sharedForms = allForms(shared.folders);
    const QStringList profiles = allForms({shared.userProfile, shared.publicProfile});
    QStringList systemForms = allForms({shared.windowsFolder});
    systemForms << allForms(shared.systemFolders);
    const QStringList otherForms = allForms(others.installLocations);
    // The folder that holds the user's profile holds the other profiles too (another user's, Default).
    QStringList usersFolders;
    for (const QString& p : allForms({shared.userProfile})) {
        const QString users = parentForm(p);
        if (!users.isEmpty() && !isRootForm(users)) usersFolders << users;
    }
    for (const QString& f : mine) {
        if (!isAbsoluteForm(f) || isRootForm(f)) return false;
        for (const QString& s : sharedForms)
            if (isAtOrAbove(f, s)) return false;
        for (const QString& p : profiles)
            if (isAtOrAbove(f, p) || parentForm(f) == p) return false;
        for (const QString& u : usersFolders)
            if (parentForm(f) == u) return false;
        for (const QString& w : systemForms)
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
