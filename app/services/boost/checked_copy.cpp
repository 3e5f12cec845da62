#include "app/services/boost/checked_copy.h"

#include "app/services/boost/script_values.h"

#include <QStringBuilder>

namespace vantrel::BoostService {

namespace {
const QString kChangedMark = QStringLiteral("CHANGED:");
const QString kCopyFailedMark = QStringLiteral("COPYFAILED:");
const QString kWordsSeparator = QStringLiteral("|||");
}  // namespace

QString _checkedCopyLines(const QString& fileName, const QString& sourcePath, const QString& digest,
                          const QString& intact) {
    // Both steps keep their errors: a copy or a read Windows refused gives no digest, and must not read
    // as a file changed since the check. Each file starts from empty values, so that a refused copy
    // never meets the digest or the errors of the file before it. Windows' message goes on one line.
    return QStringLiteral("$c = Join-Path $vr ") % _psQuoted(fileName) %
           QStringLiteral(
               "\n$copyRefusal = @(); $hashRefusal = @(); $copyHash = $null\n"
               "Copy-Item -LiteralPath ") %
           _psQuoted(sourcePath) %
           QStringLiteral(
               " -Destination $c -Force -ErrorAction SilentlyContinue -ErrorVariable copyRefusal\n"
               "if ($copyRefusal.Count -eq 0) { $copyHash = Get-FileHash -LiteralPath $c -Algorithm SHA256 "
               "-ErrorAction SilentlyContinue -ErrorVariable hashRefusal }\n"
               "$copyFault = @($copyRefusal) + @($hashRefusal) | Select-Object -First 1\n"
               "if ($copyFault) { ") %
           _psQuoted(kCopyFailedMark + fileName + kWordsSeparator) %
           QStringLiteral(
               " + ([string]$copyFault.Exception.Message -replace '\\s+', ' ').Trim() } elseif "
               "($copyHash.Hash -eq ") %
           _psQuoted(digest) % QStringLiteral(") {\n") % intact % QStringLiteral("} else { ") %
           _psQuoted(kChangedMark + fileName) % QStringLiteral(" }\n");
}

CheckedCopyRecords _readCheckedCopies(const QStringList& outputLines) {
    CheckedCopyRecords records;
    for (const QString& line : outputLines) {
        const QString t = line.trimmed();
        if (t.startsWith(kChangedMark)) {
            records.changed.insert(t.mid(kChangedMark.size()));
        } else if (t.startsWith(kCopyFailedMark)) {
            const QString rest = t.mid(kCopyFailedMark.size());
            const qsizetype split = rest.indexOf(kWordsSeparator);
            if (split < 0) {
                records.refused.insert(rest, QString());
            } else {
                records.refused.insert(rest.left(split), rest.mid(split + kWordsSeparator.size()).trimmed());
            }
        }
    }
    return records;
}

QString _copyRefusedText(const QString& fileName, const QString& message) {
    if (message.isEmpty()) return QStringLiteral("copie refusée de ") + fileName;
    return QStringLiteral("copie refusée de ") + fileName + QStringLiteral(" : ") + message;
}

}  // namespace vantrel::BoostService
