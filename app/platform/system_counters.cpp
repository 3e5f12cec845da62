/*
 * Pure calculations on text and counters the caller has already read; nothing here touches the
 * system or keeps state between calls. The memory and processor parsers answer none when a needed
 * field is missing or malformed, while the mount parser skips lines it cannot use. Two results of
 * _parseProcStat taken at different moments, the earlier one first, are what processorLoadPercent
 * turns into a load.
 */
#include "app/platform/system_counters.h"

#include <QSet>

namespace vantrel::platform {

std::optional<double> processorLoadPercent(const ProcessorTimes& before, const ProcessorTimes& after) {
    // The counters are unsigned, so a step backwards must be ruled out before subtracting. A total
    // grown by 100 with idle grown by 30 gives 70.0.
    if (after.total <= before.total || after.idle < before.idle) return std::nullopt;
    const quint64 total = after.total - before.total;
    const quint64 idle = after.idle - before.idle;
    if (idle > total) return std::nullopt;
    return 100.0 * double(total - idle) / double(total);
}

std::optional<PhysicalMemory> _parseMeminfo(const QByteArray& text) {
    std::optional<qint64> totalKib;
    std::optional<qint64> availableKib;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray key = line.left(colon).trimmed();
        std::optional<qint64>* slot = key == "MemTotal"       ? &totalKib
                                      : key == "MemAvailable" ? &availableKib
                                                              : nullptr;
        // The first value that parses wins; a malformed line leaves its slot empty for a later
        // one.
        if (!slot || slot->has_value()) continue;
        QByteArray value = line.mid(colon + 1).trimmed();
        if (!value.endsWith(" kB")) continue;
        value.chop(3);
        bool ok = false;
        const qint64 kib = value.trimmed().toLongLong(&ok);
        if (ok && kib >= 0) *slot = kib;
    }
    if (!totalKib || !availableKib || *totalKib <= 0 || *availableKib > *totalKib) return std::nullopt;
    return PhysicalMemory{*totalKib * 1024, *availableKib * 1024};
}

std::optional<ProcessorTimes> _parseProcStat(const QByteArray& text) {
    const QByteArray first = text.left(text.indexOf('\n'));
    // simplified() folds the double blank after "cpu", which puts the numbers at fields 1 to 8:
    // "cpu  10 0 5 80 5 0 0 0" gives idle 85 and total 100.
    const QList<QByteArray> fields = first.simplified().split(' ');
    if (fields.size() < 9 || fields[0] != "cpu") return std::nullopt;
    quint64 values[8] = {};
    for (int i = 0; i < 8; ++i) {
        bool ok = false;
        values[i] = fields[i + 1].toULongLong(&ok);
        if (!ok) return std::nullopt;
    }
    ProcessorTimes times;
    times.idle = values[3] + values[4];
    for (const quint64 value : values) times.total += value;
    return times;
}

namespace {

// The mount table writes blanks, tabs, new lines and backslashes in a path as three octal digits.
QString unescapeMountPath(const QByteArray& field) {
    // Gathered as bytes and decoded as UTF-8 only once whole, since an escape stands for one byte,
    // not one character.
    QByteArray path;
    path.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (const char c : digits) ok = ok && c >= '0' && c <= '7';
            if (ok) {
                path.append(char(digits.toInt(nullptr, 8)));
                // Passes the three digits, while the loop's own step passes the backslash: "\040"
                // becomes one blank.
                i += 3;
                continue;
            }
        }
        path.append(field[i]);
    }
    return QString::fromUtf8(path);
}

}  // namespace

QList<QString> _parseBlockMounts(const QByteArray& text) {
    QList<QString> mounts;
    QSet<QByteArray> devices;
    for (const QByteArray& line : text.split('\n')) {
        // Splitting on blanks keeps a path in one field because blanks inside it are still escaped
        // here.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3) continue;
        const QByteArray& device = fields[0];
        // Loop devices are images mounted read-only (packages, snaps), not drives of the machine.
        if (!device.startsWith("/dev/") || device.startsWith("/dev/loop")) continue;
        if (devices.contains(device)) continue;
        devices.insert(device);
        mounts.append(unescapeMountPath(fields[1]));
    }
    return mounts;
}

}  // namespace vantrel::platform
