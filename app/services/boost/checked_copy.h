#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// A registry export a restore imports is first copied from the user's backup folder into the elevated
// run's own folder ($vr, see _adminOnlyFolderScript), and only a copy with the digest the application
// checked is used. The backup service and the GPU presets restore their exports this way; both read
// what the run said of each file the same way.
namespace vantrel::BoostService {

// PowerShell lines that copy `sourcePath` to `$c` in $vr as `fileName` and run `intact` only when that
// copy has the SHA-256 `digest` (hexadecimal, any case). A copy or a digest Windows refused prints
// "COPYFAILED:<fileName>|||<Windows' message>"; a copy with another digest, the file changed since the
// check, prints "CHANGED:<fileName>". `intact` is whole lines (each ending with a line break).
QString _checkedCopyLines(const QString& fileName, const QString& sourcePath, const QString& digest,
                          const QString& intact);

// What a run said of the files it copied and checked, by file name.
struct CheckedCopyRecords {
    QSet<QString> changed;
    QHash<QString, QString> refused;  // file name -> Windows' message (may be empty)
    bool any(const QString& fileName) const {
        return changed.contains(fileName) || refused.contains(fileName);
    }
};
CheckedCopyRecords _readCheckedCopies(const QStringList& outputLines);

// The user's words for a copy Windows refused: "copie refusée de <file> : <Windows' message>".
QString _copyRefusedText(const QString& fileName, const QString& message);

}  // namespace vantrel::BoostService
