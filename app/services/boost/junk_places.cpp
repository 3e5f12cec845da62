/*
 * Turns environment variables and a Windows root into concrete junk paths, then filters them. Data
 * takes one direction: the root and variables go through join to form a complete JunkPlaces, and
 * only then does Confinement overwrite each path with either its cleaned form or a blank. Blank is
 * the single failure signal throughout: a blank base gives blank paths, and a refused path becomes
 * blank too. Nothing is cached, so each call to junkPlaces reads the environment and the root
 * again.
 */
#include "app/services/boost/junk_places.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace vantrel::BoostService {

namespace {

// Windows' relative parts are written as Windows writes them and take the base's separator, so the
// same table serves "C:\" and a generated tree.
QString join(const QString& base, QString relative) {
    // Blankness is passed on: with no root, join(root, "Windows") is blank, and so is everything
    // then built on that folder. Without this test a blank base would yield "/Windows", an
    // absolute path.
    if (base.trimmed().isEmpty()) return {};
    const QChar sep = base.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
    if (sep == QLatin1Char('/')) relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Trailing separators are trimmed and one is put back: "C:\" becomes "C:", then "C:\Windows".
    // The size test keeps a base of "/" whole, and it then gets no second separator, so the result
    // is "/Windows".
    QString out = base;
    while (out.size() > 1 && out.endsWith(sep)) out.chop(1);
    if (!out.endsWith(sep)) out += sep;
    return out + relative;
}

// A folder is `inside` when it is the folder itself or lies below it.
bool within(const QString& path, const QString& folder) {
    if (path == folder) return true;
    // The prefix ends in a slash so that a sibling sharing the first letters does not match:
    // "/a/bc" is not within "/a/b". Both arguments must already be cleaned, since the comparison
    // is on plain text with forward slashes.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

class Confinement {
public:
    // When confinement is on but the root is missing or relative, _root stays empty, and keep
    // reads that as a reason to refuse every place.
    Confinement(bool confined, const std::optional<QString>& root, const QStringList& protectedFolders)
        : _confined(confined) {
        if (!confined || !root || !QDir::isAbsolutePath(*root)) return;
        _root = QDir::cleanPath(*root);
        for (const QString& folder : protectedFolders) {
            if (QDir::isAbsolutePath(folder)) _protected << QDir::cleanPath(folder);
        }
    }

    // Returns the place to use, or a blank when it is refused. Unconfined, the text comes back
    // untouched, so Windows separators survive; confined, it comes back cleaned.
    QString keep(const QString& place) const {
        if (!_confined || place.isEmpty()) return place;
        if (_root.isEmpty() || !QDir::isAbsolutePath(place)) return {};
        // Cleaning comes before the comparison because it folds "..": with root "/r", "/r/../home"
        // becomes "/home" and is refused, though its raw text starts with "/r/".
        QString clean = QDir::cleanPath(place);
        if (clean == _root || !within(clean, _root)) return {};
        for (const QString& folder : _protected) {
            // The arguments are deliberately this way round: the test is whether the protected
            // folder lies in the place, not the reverse. With "/tmp" protected, "/tmp" is refused
            // but "/tmp/tree/Windows/Temp" is kept, so a generated tree under the temporary folder
            // still works.
            if (within(folder, clean)) return {};  // the folder itself, or one that holds it
        }
        return clean;
    }

private:
    bool _confined;
    QString _root;
    QStringList _protected;
};

}  // namespace

JunkPlaces _junkPlaces(const QProcessEnvironment& environment, const std::optional<QString>& windowsRoot,
                       bool confined, const QStringList& protectedFolders) {
    const QString root = windowsRoot.value_or(QString());
    // An unset variable and an empty one both take the fallback.
    const auto variable = [&](const QString& name, const QString& fallback) {
        const QString value = environment.value(name);
        return value.isEmpty() ? fallback : value;
    };
    const QString windows = join(root, QStringLiteral("Windows"));
    const QString temp = variable(QStringLiteral("TEMP"), join(windows, QStringLiteral("Temp")));
    const QString local = environment.value(QStringLiteral("LOCALAPPDATA"));
    const QString roaming = environment.value(QStringLiteral("APPDATA"));
    // These two folders have a standard spot under the root to fall back on. The per-user folders
    // above have none, so they stay blank when unset.
    const QString programData =
        variable(QStringLiteral("ProgramData"), join(root, QStringLiteral("ProgramData")));
    const QString programFilesX86 =
        variable(QStringLiteral("ProgramFiles(x86)"), join(root, QStringLiteral("Program Files (x86)")));

    JunkPlaces p;
    // With TEMP unset this is the same path as windowsTemp, so the two fields can name one folder.
    p.userTemp = temp;
    p.windowsTemp = join(windows, QStringLiteral("Temp"));
    p.prefetch = join(windows, QStringLiteral("Prefetch"));
    p.updateDownload = join(windows, QStringLiteral("SoftwareDistribution\\Download"));
    p.windowsOld = join(root, QStringLiteral("Windows.old"));
    p.memoryDump = join(windows, QStringLiteral("MEMORY.DMP"));
    // A blank LOCALAPPDATA or APPDATA leaves its places out, never as a path from the drive's root.
    p.browserCaches =
        QStringList{join(local, QStringLiteral("Google\\Chrome\\User Data\\Default\\Cache")),
                    join(local, QStringLiteral("Google\\Chrome\\User Data\\Default\\Code Cache")),
                    join(local, QStringLiteral("Microsoft\\Edge\\User Data\\Default\\Cache")),
                    join(local, QStringLiteral("Microsoft\\Edge\\User Data\\Default\\Code Cache"))};
    p.firefoxProfiles = join(roaming, QStringLiteral("Mozilla\\Firefox\\Profiles"));
    p.explorerCache = join(local, QStringLiteral("Microsoft\\Windows\\Explorer"));
    p.errorReports = QStringList{join(local, QStringLiteral("Microsoft\\Windows\\WER")),
                                 join(programData, QStringLiteral("Microsoft\\Windows\\WER\\ReportArchive")),
                                 join(programData, QStringLiteral("Microsoft\\Windows\\WER\\ReportQueue")),
                                 join(programData, QStringLiteral("Microsoft\\Windows\\WER\\Temp"))};
    p.deliveryOptimization =
        QStringList{join(windows, QStringLiteral("SoftwareDistribution\\DeliveryOptimization")),
                    join(windows, QStringLiteral("ServiceProfiles\\NetworkService\\AppData\\Local\\Microsoft"
                                                 "\\Windows\\DeliveryOptimization\\Cache"))};
    p.appCaches = QStringList{join(roaming, QStringLiteral("discord\\Cache")),
                              join(roaming, QStringLiteral("discord\\Code Cache")),
                              join(roaming, QStringLiteral("discord\\GPUCache")),
                              join(local, QStringLiteral("Spotify\\Storage")),
                              join(local, QStringLiteral("Spotify\\Data")),
                              join(programFilesX86, QStringLiteral("Steam\\appcache\\httpcache")),
                              join(programFilesX86, QStringLiteral("Steam\\appcache\\shader")),
                              join(local, QStringLiteral("Microsoft\\Teams\\Cache")),
                              join(local, QStringLiteral("Microsoft\\Teams\\GPUCache")),
                              join(local, QStringLiteral("Microsoft\\Teams\\Code Cache"))};
    p.officeCaches = QStringList{join(local, QStringLiteral("Microsoft\\Office\\16.0\\OfficeFileCache")),
                                 join(local, QStringLiteral("Microsoft\\Office\\15.0\\OfficeFileCache"))};
    p.storeCaches =
        QStringList{join(local, QStringLiteral("Packages\\Microsoft.WindowsStore_8wekyb3d8bbwe\\LocalCache")),
                    join(local, QStringLiteral("Microsoft\\Windows\\INetCache\\IE"))};
    p.crashDumpFolders =
        QStringList{join(local, QStringLiteral("CrashDumps")), join(windows, QStringLiteral("Minidump")),
                    join(windows, QStringLiteral("LiveKernelReports"))};

    // The filter runs after every place is built, so paths taken from variables and paths derived
    // from the root meet the same test.
    const Confinement confinement(confined, windowsRoot, protectedFolders);
    const auto single = [&](QString& place) { place = confinement.keep(place); };
    // A place that could not be resolved stays in its list as a blank: its cleaner says so instead of
    // passing over it as if there were nothing there.
    const auto list = [&](QStringList& places) {
        for (QString& place : places) place = confinement.keep(place);
    };
    // A field added to JunkPlaces must also be named in this loop or the next one; otherwise it
    // would leave here unconfined.
    for (QString* place : {&p.userTemp, &p.windowsTemp, &p.prefetch, &p.updateDownload, &p.windowsOld,
                           &p.memoryDump, &p.firefoxProfiles, &p.explorerCache})
        single(*place);
    for (QStringList* places : {&p.browserCaches, &p.errorReports, &p.deliveryOptimization, &p.appCaches,
                                &p.officeCaches, &p.storeCaches, &p.crashDumpFolders})
        list(*places);
    return p;
}

std::optional<QString> _windowsRoot() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    const QString root = qEnvironmentVariable(kWindowsRootVariable);
    // The absolute test matters because isDir would resolve a relative path against the current
    // directory, making the root depend on where the process was started.
    if (root.isEmpty() || !QDir::isAbsolutePath(root) || !QFileInfo(root).isDir()) return std::nullopt;
    return QDir::cleanPath(root);
#endif
}

JunkPlaces junkPlaces() {
#ifdef Q_OS_WIN
    return _junkPlaces(QProcessEnvironment::systemEnvironment(), _windowsRoot(), false);
#else
    // "/tmp" is listed beside tempPath because the latter follows TMPDIR on Unix and may name
    // another folder.
    const QStringList protectedFolders{QDir::homePath(), QDir::tempPath(), QStringLiteral("/tmp")};
    return _junkPlaces(QProcessEnvironment::systemEnvironment(), _windowsRoot(), true, protectedFolders);
#endif
}

}  // namespace vantrel::BoostService
