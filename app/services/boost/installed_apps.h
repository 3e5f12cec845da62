#pragma once

#include "app/models/installed_app_info.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

// The programs installed on the PC and their icons, for the uninstall tab, the updates tab and the
// launcher's installed-programs picker. Off Windows both operations start nothing: the inventory
// raises, the icons are none.
namespace vantrel::BoostService {

// Every uninstall entry of the registry (the machine's, both views; the current user's; every loaded
// user hive; GOG games) and every Store package of any user, in one direct PowerShell run, sorted by
// name. Empty only when that run listed nothing. Raises ReadingUnavailable (runner.h), its message the
// reason in the user's words, off Windows, when PowerShell cannot start, when the run failed and when
// its output is not the list.
QCoro::Task<QList<InstalledAppInfo>> getInstalledApps();

// PNG icons of the programs, by id, for those whose icon could be made; reads only id and displayIcon.
// The PNGs are kept in the cache folder "vantrel_app_icons" of the temporary folder under the MD5 of
// the id, so a later run extracts only programs it has not seen; a cache that is not a real folder
// (a link, a file) is not used and gives an empty map. Each run writes its script, input, PNGs and
// output into a fresh folder that only the current user (administrators, when elevated) can write,
// removed afterwards; the application then copies the PNGs into the cache itself, refusing a link at
// the cache or at a file's name and taking back a file that did not land in the cache. Runs never
// overlap, whoever asks: a second one waits for the first.
// Raises when the run folder, the input or the script cannot be written or PowerShell cannot start; an
// output that is missing or unreadable gives an empty map.
QCoro::Task<QHash<QString, QString>> extractInstalledAppIcons(QList<InstalledAppInfo> apps);

// --- Parts, for tests ---
// The inventory script (a direct run).
extern const QString kInstalledAppsScript;
// The programs in the inventory's output: a lone object, or the objects of an array; blank names dropped.
QList<InstalledAppInfo> _parseInstalledApps(const QString& output);
// The same, for the whole output of a run that succeeded: raises ReadingUnavailable when it is not a
// JSON array or object (nothing at all included).
QList<InstalledAppInfo> _readInstalledApps(const QString& output);

inline const QString kIconCacheFolderName = QStringLiteral("vantrel_app_icons");
inline const QString kIconInputName = QStringLiteral("vantrel_icons_in.json");
inline const QString kIconOutputName = QStringLiteral("vantrel_icons_out.json");

// What the extraction gets for one displayIcon value: the file (quotes, index suffix and a leading '@'
// removed) and the icon index (0 when absent or negative).
struct IconSource {
    QString path;
    int iconIndex = 0;
    bool operator==(const IconSource&) const = default;
};
IconSource _iconSourceOf(const QString& displayIcon);
// The extraction script over its three paths: it writes each PNG into `pngFolder`.
QString _iconExtractionScript(const QString& inputPath, const QString& pngFolder, const QString& outputPath);
// The output file's content: the map, or empty for anything but an object of texts.
QHash<QString, QString> _parseIconOutput(const QByteArray& bytes);
// The PNG file name of a program id: upper-case hexadecimal MD5 of its UTF-8 bytes, plus ".png".
QString _iconFileName(const QString& id);

}  // namespace vantrel::BoostService
