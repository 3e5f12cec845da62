#include "app/models/installed_app_info.h"

#include "app/common/byte_format.h"
#include "app/common/json.h"
#include "app/platform/file_tree.h"
#include "app/platform/user_folders.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

using platform::EntryKind;
using platform::FileTree;
using platform::FolderListing;
using platform::NativePath;

// The text form of any JSON value: texts as they are, other values as JSON writes them, null as "".
QString textOf(const Json* value) {
    if (!value || value->is_null()) return {};
    if (value->is_string()) return toQ(value->get<std::string>());
    return QString::fromUtf8(dumpJson(*value));
}

const Json* memberOf(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QDateTime> dateOf(const Json* value) {
    const QString text = textOf(value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    // The registry's own "yyyyMMdd", should a record come from elsewhere than the script.
    static const QRegularExpression kEightDigits(QStringLiteral("^\\d{8}$"));
    if (kEightDigits.match(text).hasMatch()) {
        const QDate day = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        if (!day.isValid()) return std::nullopt;
        return QDateTime(day, QTime(0, 0));
    }
    // .NET's round-trip form carries seven fraction digits; Qt reads at most three of them.
    static const QRegularExpression kLongFraction(QStringLiteral("(\\.\\d{3})\\d+"));
    QString iso = text;
    iso.replace(kLongFraction, QStringLiteral("\\1"));
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

qint64 sizeOf(const Json* value) {
    if (!value || value->is_null()) return 0;
    if (value->is_number_integer()) return value->get<qint64>();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return 0;
        return static_cast<qint64>(number);  // truncated towards zero
    }
    bool ok = false;
    const qint64 parsed = textOf(value).trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

NativePath nativeOf(const QString& path) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(path).toStdWString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString fromNative(const NativePath& path) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(path);
#else
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

// One spelling per folder for comparisons: forward slashes, no trailing slash (except a root's), lower
// case, as Windows compares paths.
QString comparable(const QString& path) {
    const QString slashed = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A share keeps its two leading slashes, which cleanPath folds into one outside Windows.
    const bool share = slashed.startsWith(QLatin1String("//"));
    QString text = QDir::cleanPath(share ? slashed.mid(1) : slashed);
    if (share) text.prepend(QLatin1Char('/'));
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')) &&
           !(text.size() == 3 && text[1] == QLatin1Char(':')))
        text.chop(1);
    return text.toLower();
}

bool isDriveForm(const QString& comparablePath) {
    return comparablePath.size() >= 2 && comparablePath[0].isLetter() && comparablePath[0].unicode() < 128 &&
           comparablePath[1] == QLatin1Char(':');
}

bool isRoot(const QString& comparablePath) {
    static const QRegularExpression kShareRoot(QStringLiteral("^//[^/]+(/[^/]+)?$"));
    if (comparablePath == QLatin1String("/")) return true;
    if (isDriveForm(comparablePath) && comparablePath.size() <= 3) return true;
    return kShareRoot.match(comparablePath).hasMatch();
}

// The folders every program, or every user's data, shares: never listed themselves, nor a folder that
// holds one of them. Below them a program's own folder is fine ("Program Files\\Jeu").
QStringList sharedFolders() {
    QStringList folders;
    const auto add = [&folders](const QString& path) {
        const QString value = path.trimmed();
        if (!value.isEmpty()) folders << comparable(value);
    };
    for (const char* name :
         {"SystemRoot", "windir", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "CommonProgramFiles",
          "CommonProgramFiles(x86)", "CommonProgramW6432", "ProgramData", "ALLUSERSPROFILE", "PUBLIC",
          "LOCALAPPDATA", "APPDATA", "TEMP", "TMP"})
        add(qEnvironmentVariable(name));
    for (const char* name : {"ProgramFiles", "ProgramW6432"}) {
        const QString programs = qEnvironmentVariable(name).trimmed();
        if (!programs.isEmpty()) add(programs + QStringLiteral("/WindowsApps"));
    }
    const QString local = UserFolders::localAppData().trimmed();
    add(local);
    if (!local.isEmpty()) add(local + QStringLiteral("/Programs"));
    add(UserFolders::appData());
    add(UserFolders::temp());
    add(UserFolders::documents());
    const QString profile = UserFolders::userProfile().trimmed();
    if (!profile.isEmpty()) {
        const QString home = comparable(profile);
        folders << home;
        const qsizetype slash = home.lastIndexOf(QLatin1Char('/'));
        if (slash > 0) folders << home.left(slash);  // the Users folder
    }
    return folders;
}

// The Windows folders: nothing in them or below them is a program's own install folder.
QStringList windowsFolders() {
    QStringList folders;
    for (const char* name : {"SystemRoot", "windir"}) {
        const QString value = qEnvironmentVariable(name).trimmed();
        if (!value.isEmpty()) folders << comparable(value);
    }
    return folders;
}

bool isWindowsFolderOrBelow(const QString& comparablePath) {
    static const QRegularExpression kWindowsOnAnyDrive(QStringLiteral("^[a-z]:/windows(/|$)"));
    if (kWindowsOnAnyDrive.match(comparablePath).hasMatch()) return true;
    for (const QString& windows : windowsFolders())
        if (comparablePath == windows || comparablePath.startsWith(windows + QLatin1Char('/'))) return true;
    return false;
}

// An icon holder Windows Installer keeps for a product ("<Windows>\Installer\{GUID}\icon.exe"): it
// shows the program's icon but is not the program.
bool isInstallerIconHolder(const QString& path) {
    static const QRegularExpression kVariableForm(QStringLiteral("^%(systemroot|windir)%/installer/"));
    static const QRegularExpression kAnyDrive(QStringLiteral("^[a-z]:/windows/installer/"));
    const QString p = comparable(path);
    if (kVariableForm.match(p).hasMatch() || kAnyDrive.match(p).hasMatch()) return true;
    for (const QString& windows : windowsFolders())
        if (p.startsWith(windows + QStringLiteral("/installer/"))) return true;
    return false;
}

bool isFilteredOut(const QString& lowerBaseName) {
    static const std::array<QLatin1String, 10> kWords{
        QLatin1String("uninstall"), QLatin1String("unins0"),        QLatin1String("setup"),
        QLatin1String("installer"), QLatin1String("update"),        QLatin1String("updater"),
        QLatin1String("crashpad"),  QLatin1String("crashreporter"), QLatin1String("vcredist"),
        QLatin1String("redist")};
    return std::any_of(kWords.begin(), kWords.end(),
                       [&](QLatin1String word) { return lowerBaseName.contains(word); });
}

QString baseNameOf(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString file = path.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? file : file.left(dot);
}

// Lower case, letters a-z and digits only.
QString matchKey(const QString& text) {
    QString key;
    key.reserve(text.size());
    for (const QChar c : text.toLower()) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) key.append(c);
    }
    return key;
}

// Every executable below the folder, links neither followed nor taken, folders deeper than the limit
// not entered. Nullopt when a folder could not be listed (a partial list could name the wrong
// program) or when the folder holds more entries than the limit (`interrupted` then set).
std::optional<QStringList> executablesBelow(const QString& folder, const ExecutableSearchLimits& limits,
                                            bool& interrupted, bool& truncated) {
    FileTree& tree = FileTree::current();
    const QString root = QDir::toNativeSeparators(folder);
    const QString separator = QDir::separator();
    std::unique_ptr<FolderListing> top = tree.list(nativeOf(root), nullptr);
    if (!top) return std::nullopt;
    QStringList found;
    int entries = 0;
    std::vector<std::pair<std::unique_ptr<FolderListing>, QString>> open;
    open.emplace_back(std::move(top), root.endsWith(separator) ? root.chopped(1) : root);
    while (!open.empty()) {
        FolderListing& listing = *open.back().first;
        if (!listing.next()) {
            if (listing.error()) return std::nullopt;
            open.pop_back();
            continue;
        }
        if (++entries > limits.maxEntries) {
            interrupted = true;
            return std::nullopt;
        }
        const std::optional<platform::EntryStatus> status = listing.status(nullptr);
        if (!status) return std::nullopt;
        QString path = open.back().second + separator + fromNative(listing.name());
        if (status->kind == EntryKind::File) {
            if (path.toLower().endsWith(QLatin1String(".exe"))) found << path;
        } else if (status->kind == EntryKind::Folder) {
            // A program's main executable sits near the top of its folder; what lies deeper (libraries,
            // packaged modules) is not searched.
            if (int(open.size()) > limits.maxDepth) {
                truncated = true;
                continue;
            }
            std::unique_ptr<FolderListing> inner = listing.open(nullptr);
            if (!inner) return std::nullopt;
            open.emplace_back(std::move(inner), std::move(path));
        }
    }
    return found;
}

bool isExistingFile(const QString& path) {
    if (path.isEmpty()) return false;
    const std::optional<platform::EntryStatus> status = FileTree::current().status(nativeOf(path), nullptr);
    // A link to an executable is how some launchers register themselves: judged by its target here, as
    // nothing below it is listed.
    if (status && status->kind == EntryKind::Link) return QFileInfo(path).isFile();
    return status && status->kind == EntryKind::File;
}

}  // namespace

QString InstalledAppInfo::sizeFormatted() const {
    return estimatedSizeBytes < 1 ? QStringLiteral("Inconnue") : formatBytes(estimatedSizeBytes);
}

bool InstalledAppInfo::hasUninstaller() const {
    return !uninstallCommand.trimmed().isEmpty();
}

InstalledAppInfo InstalledAppInfo::fromJson(const Json& object) {
    InstalledAppInfo app;
    app.id = textOf(memberOf(object, "id"));
    app.name = textOf(memberOf(object, "name"));
    app.version = textOf(memberOf(object, "version"));
    app.publisher = textOf(memberOf(object, "publisher"));
    app.installDate = dateOf(memberOf(object, "installDate"));
    app.installLocation = textOf(memberOf(object, "installLocation"));
    app.uninstallCommand = textOf(memberOf(object, "uninstallCommand"));
    app.estimatedSizeBytes = sizeOf(memberOf(object, "estimatedSizeBytes"));
    app.drive = textOf(memberOf(object, "drive"));
    app.registryPath = textOf(memberOf(object, "registryPath"));
    app.displayIcon = textOf(memberOf(object, "displayIcon"));
    return app;
}

std::optional<QString> InstalledAppInfo::resolveExecutablePath() const {
    return resolveExecutable().path;
}

ExecutableSearch InstalledAppInfo::resolveExecutable(ExecutableSearchLimits limits) const {
    ExecutableSearch search;
    try {
        const QString candidate = _stripSurroundingQuotes(displayIcon.section(QLatin1Char(','), 0, 0));
        if (candidate.toLower().endsWith(QLatin1String(".exe")) && !isInstallerIconHolder(candidate) &&
            isExistingFile(candidate)) {
            search.path = candidate;
            return search;
        }

        const QString folder = _stripSurroundingQuotes(installLocation);
        if (folder.isEmpty() || !_isSearchableInstallFolder(folder)) return search;
        bool truncated = false;
        const std::optional<QStringList> listed =
            executablesBelow(folder, limits, search.interrupted, truncated);
        if (!listed) return search;

        QStringList files;
        for (const QString& path : *listed) {
            if (!isFilteredOut(baseNameOf(path).toLower())) files << path;
        }
        // Nothing near the top, and the deeper folders were not searched: not "not found".
        if (files.isEmpty()) {
            search.interrupted = truncated;
            return search;
        }
        if (files.size() == 1) {
            search.path = files.front();
            return search;
        }

        const QString key = matchKey(name);
        const auto related = [&key](const QString& path) {
            const QString base = matchKey(baseNameOf(path));
            return key.contains(base) || base.contains(key);
        };
        std::vector<std::pair<bool, QString>> ranked;
        ranked.reserve(std::size_t(files.size()));
        for (const QString& path : std::as_const(files)) ranked.emplace_back(related(path), path);
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first;
            if (a.second.size() != b.second.size()) return a.second.size() < b.second.size();
            return a.second < b.second;  // any fixed order between equals keeps the answer stable
        });
        search.path = ranked.front().second;
        return search;
    } catch (...) {
        return ExecutableSearch{};
    }
}

QString _stripSurroundingQuotes(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('"')) && trimmed.endsWith(QLatin1Char('"')))
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    return trimmed;
}

bool _isSearchableInstallFolder(const QString& folder) {
    const QString path = comparable(folder.trimmed());
    if (path.isEmpty() || isRoot(path)) return false;
    const bool absolute = path.startsWith(QLatin1Char('/')) ||
                          (isDriveForm(path) && path.size() > 2 && path[2] == QLatin1Char('/'));
    if (!absolute) return false;
    if (isWindowsFolderOrBelow(path)) return false;
    if (isDriveForm(path)) {
        static const std::array<QLatin1String, 8> kSystemFolders{
            QLatin1String("program files"),
            QLatin1String("program files (x86)"),
            QLatin1String("program files/common files"),
            QLatin1String("program files (x86)/common files"),
            QLatin1String("program files/windowsapps"),
            QLatin1String("programdata"),
            QLatin1String("users"),
            QLatin1String("users/public")};
        const QString below = path.mid(3);
        if (std::find(kSystemFolders.begin(), kSystemFolders.end(), below) != kSystemFolders.end())
            return false;
        // Every user's own shared folders, whoever the user: "Users\<name>", its AppData and the
        // folders Windows keeps there.
        static const QRegularExpression kProfileFolders(QStringLiteral(
            "^users/[^/]+(/appdata(/(local|roaming|locallow)(/(programs|temp))?)?|/documents|/desktop|"
            "/downloads)?$"));
        if (kProfileFolders.match(below).hasMatch()) return false;
    }
    for (const QString& shared : sharedFolders()) {
        if (path == shared || shared.startsWith(path + QLatin1Char('/'))) return false;
    }
    return true;
}

}  // namespace vantrel
