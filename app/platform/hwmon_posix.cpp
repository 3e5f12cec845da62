/*
 * Reads sensors by walking a tree of small text files: chip folders first, then the channel files
 * of each chip, then one integer per channel, scaled to the unit the header gives. The two readers
 * share this path and differ in prefix, choice of suffix and divisor. Anything missing or
 * malformed becomes an empty optional at the lowest level, so one bad chip or channel is skipped
 * while the walk goes on. Nothing is cached: each call lists the folders afresh.
 */
#include "app/platform/hwmon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <optional>

namespace vantrel::platform {

namespace {

// A sysfs attribute is one short line; anything longer is not one of them.
constexpr qint64 kAttributeLimit = 4096;

// An attribute can open and still fail on read, as drivers report a sensor with no value that way;
// the error check keeps that apart from an empty text.
std::optional<QString> readAttribute(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.read(kAttributeLimit);
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return QString::fromUtf8(bytes).trimmed();
}

// Empty text fails the conversion too, so a returned 0 is a real reading of zero.
std::optional<qint64> readInteger(const QString& path) {
    const std::optional<QString> text = readAttribute(path);
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    if (!ok) return std::nullopt;
    return value;
}

struct Chip {
    QDir folder;
    QString name;
    QString device;
};

// Chip folders are links into the device tree in sysfs, plain folders in a recorded tree.
QList<Chip> chipsUnder(const QString& root) {
    QList<Chip> chips;
    const QDir rootDir(root);
    const QStringList entries = rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        const QDir folder(rootDir.filePath(entry));
        const std::optional<QString> name = readAttribute(folder.filePath(QStringLiteral("name")));
        if (!name || name->isEmpty()) continue;
        const QString device =
            readAttribute(folder.filePath(QStringLiteral("device/model"))).value_or(QString());
        chips.append({folder, *name, device});
    }
    return chips;
}

// The channel numbers of the files "<prefix><n>_<suffix>" in a chip folder, with the suffixes each has.
std::map<int, QStringList> channelsOf(const QDir& folder, const QString& prefix) {
    // Only one lowercase word may follow the number: temp1_input gives 1 and "input", while
    // temp1_crit_alarm does not match because of its second underscore.
    const QRegularExpression pattern(QStringLiteral("^%1(\\d+)_([a-z]+)$").arg(prefix));
    // Integer keys put temp2 before temp10, which sorting by text would not.
    std::map<int, QStringList> channels;
    const QStringList files = folder.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& file : files) {
        const QRegularExpressionMatch m = pattern.match(file);
        if (m.hasMatch()) channels[m.captured(1).toInt()].append(m.captured(2));
    }
    return channels;
}

HwmonSensor sensorOf(const Chip& chip, const QString& channel, double value) {
    const QString label =
        readAttribute(chip.folder.filePath(channel + QStringLiteral("_label"))).value_or(QString());
    return {chip.name, chip.device, channel, label, value};
}

}  // namespace

std::optional<QString> hwmonTreeUnreadable(const QString& root) {
    const QFileInfo folder(root);
    if (!folder.exists()) return QStringLiteral("le dossier des capteurs du noyau (%1) est absent").arg(root);
    // Listing needs the read right, and reaching the chips inside needs the execute right as well.
    if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())
        return QStringLiteral("le dossier des capteurs du noyau (%1) ne peut pas être lu").arg(root);
    return std::nullopt;
}

QList<HwmonSensor> readHwmonTemperatures(const QString& root) {
    QList<HwmonSensor> sensors;
    for (const Chip& chip : chipsUnder(root)) {
        for (const auto& [number, suffixes] : channelsOf(chip.folder, QStringLiteral("temp"))) {
            if (!suffixes.contains(QLatin1String("input"))) continue;
            const QString channel = QStringLiteral("temp%1").arg(number);
            const std::optional<qint64> milli =
                readInteger(chip.folder.filePath(channel + QStringLiteral("_input")));
            if (!milli) continue;
            // 45500 in the file becomes 45.5 degrees.
            sensors.append(sensorOf(chip, channel, double(*milli) / 1000.0));
        }
    }
    return sensors;
}

QList<HwmonSensor> readHwmonPower(const QString& root) {
    QList<HwmonSensor> sensors;
    for (const Chip& chip : chipsUnder(root)) {
        for (const auto& [number, suffixes] : channelsOf(chip.folder, QStringLiteral("power"))) {
            const QString channel = QStringLiteral("power%1").arg(number);
            // The driver's running average is steadier than its instant value, when it has one.
            std::optional<qint64> micro;
            // The average is tried first, and a value found there stops the input from being read;
            // an average that is listed but unreadable leaves micro empty, so the input still gets
            // its turn.
            for (const char* suffix : {"average", "input"}) {
                if (micro || !suffixes.contains(QLatin1String(suffix))) continue;
                micro = readInteger(chip.folder.filePath(channel + QLatin1Char('_') + QLatin1String(suffix)));
            }
            if (!micro) continue;
            // 15000000 in the file becomes 15.0 watts.
            sensors.append(sensorOf(chip, channel, double(*micro) / 1e6));
        }
    }
    return sensors;
}

}  // namespace vantrel::platform
