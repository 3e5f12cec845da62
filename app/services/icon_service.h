#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

// Makes a PNG icon for a library entry's file and keeps it in the icon cache ("icons_cache" in the
// per-user application-support folder). Every extraction writes a new file; none is ever reused.
class IconService {
public:
    virtual ~IconService() = default;

    // The new PNG's path, or none (no such file, no icon, no support folder). Never raises.
    virtual QCoro::Task<std::optional<QString>> extractIconToCache(QString path);

    static QString _iconCacheFolder();
    // "<base name>_<ms>.png" in the cache; a later millisecond when that name is taken.
    static QString _newIconPath(const QString& cacheFolder, const QString& entryPath, qint64 nowMs);
    // The Windows extraction script, with both paths quoted for PowerShell.
    static QString _iconExtractionScript(const QString& entryPath, const QString& outputPath);
    // Windows: runs the script; true when PowerShell exits with 0 and the PNG exists.
    static QCoro::Task<bool> _extractWithPowerShell(QString entryPath, QString outputPath);
};

}  // namespace vantrel
