/*
 * Turns processor and graphics power draw, asked of two sources, into at most one reading per
 * family. readComponentPowerReadings starts a walk of the monitor's sensor tree and a native
 * reading side by side, each under a time limit, then passes the joined list through
 * _dedupePowerReadings and _summarizeBasicPowerReadings. That order matters: the summary compares
 * categories as they stand and relies on the canonical ones the first step stores. A source that
 * fails or times out leaves the other's readings in place, and the reason travels beside them in
 * PowerReadings. Tree decoding and hwmon reads go through onWorker, and no reading is kept between
 * calls.
 */
#include "app/services/boost/power_readings.h"

#include "app/common/keyword_table.h"
#include "app/common/worker_task.h"
#include "app/platform/hwmon.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/sensor_detail.h"
#include "app/services/boost/sensor_powershell.h"
#include "app/services/boost/sensor_reader.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vantrel::BoostService {

using namespace sensors;

namespace {

// Substring test on text the callers have already lowered. The empty fallback stands for "no
// match", so the label in the table has to stay non-empty.
bool namesGraphics(const QString& text) {
    return !firstContained(
                text,
                {{{"gpu", "nvidia", "radeon", "geforce", "rtx", "gtx", "graphics", "intel arc"}, "GPU"}},
                QString())
                .isEmpty();
}

// The category an ancestor of a power node names, nearest ancestor first.
std::optional<QString> powerAncestorCategory(const QString& lower) {
    // Graphics words are tested first, so a name with both kinds counts as graphics: "amd ryzen 7
    // with radeon graphics" gives kGpu.
    if (namesGraphics(lower)) return kGpu;
    // "cpu" counts here only at the start of an ancestor's name, while visitPowerNode accepts it
    // anywhere in the path once no ancestor has decided.
    if (lower.startsWith(QLatin1String("cpu")) ||
        !firstContained(lower, {{{"intel core", "amd ryzen", "processor"}, "Processeur"}}, QString())
             .isEmpty())
        return kProcessor;
    return std::nullopt;
}

// Appends at most one reading for a node, and drops it silently when its type, value, category,
// range or label does not qualify. Duplicates are left for _dedupePowerReadings.
void visitPowerNode(const Json& node, const QString& text, const SensorBranch& branch,
                    QList<ComponentPowerReading>& out) {
    const QString type = nodeText(node, "Type").toLower();
    if (type != QLatin1String("power") && type != QLatin1String("puissance")) return;
    const QString valueText = nodeText(node, "Value");
    if (valueText.isEmpty()) return;
    const QString name = text.toLower();
    const QString image = nodeText(node, "ImageURL").toLower();
    // A node with no image that is called min, max or average is taken for a column heading, not a
    // sensor. The same name with an image is still read.
    if (image.isEmpty() &&
        (name == QLatin1String("min") || name == QLatin1String("max") || name == QLatin1String("average")))
        return;
    const std::optional<double> value = firstNumberIn(valueText);
    if (!value) return;

    QString category = branch.decided ? branch.decided->first : kOther;
    QString hardware = branch.decided ? branch.decided->second : QString();
    if (!branch.decided) {
        // No ancestor says what it is: the whole path with the node's own name may ("CPU Package" under a
        // plain group).
        const QString full = branch.hasAncestor ? branch.joinedLower + QLatin1Char(' ') + name : name;
        if (namesGraphics(full)) {
            category = kGpu;
        } else if (containsAny(full, {"cpu", "processor", "intel core", "amd ryzen"})) {
            category = kProcessor;
        }
        hardware = branch.nearest;
    }
    // A node that neither its ancestors nor its path could place is still kOther here and is
    // dropped.
    if (category != kProcessor && category != kGpu) return;
    if (!_isPlausiblePower(category, *value)) return;
    // Every accepted processor node gets the same label "CPU", so they later share one key and the
    // highest wins: a package at 65 W and cores at 48 W end as one reading of 65 W. Graphics nodes
    // carry their hardware name, so two differently named cards stay apart.
    const std::optional<QString> label = _friendlyPowerLabel(text, category, hardware);
    if (!label) return;
    out.append({*label, *value, category, category == kGpu ? QStringLiteral("gpu") : QStringLiteral("cpu"),
                hardware, false});
}

// Whether a reading should take the place of the one held under its key.
bool replaces(const ComponentPowerReading& incoming, const ComponentPowerReading& held) {
    // When just one of the two is an estimate, the watts are not compared: a measured 40 W
    // replaces an estimated 90 W, and never the reverse. Between two of the same sort, a tie keeps
    // the held reading.
    if (incoming.estimated != held.estimated) return held.estimated;
    return incoming.watts > held.watts;
}

// Returns a reference into group, which must be non-empty and outlive the result. The first
// reading whose label or hardware has a preferred word wins even if a later one is higher, so list
// order matters. With no such word the highest wins: "AMD Radeon Graphics" at 15 W loses to
// "NVIDIA GeForce RTX 3070" at 180 W.
const ComponentPowerReading& pick(const QString& category, const QList<ComponentPowerReading>& group) {
    const bool processor = category == kProcessor;
    for (const ComponentPowerReading& r : group) {
        const QString text = (r.label + QLatin1Char(' ') + r.hardware).toLower();
        if (processor ? containsAny(text, {"package", "cpu", "ppt"})
                      : containsAny(text, {"board", "gpu", "power"}))
            return r;
    }
    // The first of the highest.
    return *std::max_element(group.begin(), group.end(),
                             [](const auto& a, const auto& b) { return a.watts < b.watts; });
}

// A body that does not decode gives an empty list, the same as a tree without power nodes.
QList<ComponentPowerReading> powerOfBody(const QByteArray& body) {
    QList<ComponentPowerReading> readings;
    if (const std::optional<Json> tree = HwinfoService::_decodeSensorTree(body))
        _walkLhmPowerNode(*tree, readings);
    return readings;
}

// As the temperatures: decoded and walked off the UI thread.
QCoro::Task<QList<ComponentPowerReading>> powerOfBodyOnWorker(const QByteArray& body) {
    // The body is captured by value, so the worker holds its own copy and does not depend on the
    // caller's reference.
    return onWorker([body] { return powerOfBody(body); });
}

QCoro::Task<QList<platform::HwmonSensor>> hwmonPowerOnWorker(const QString& folder) {
    return onWorker([folder] { return platform::readHwmonPower(folder); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Rules

bool _isPlausiblePower(const QString& category, double watts) {
    // Both bounds apply to the canonical category, with the upper one inclusive: a processor
    // passes at 350.0 W and fails at 350.1 W. Zero, negative and infinite values fail too.
    if (std::isnan(watts)) return false;
    const QString c = _canonicalTempCategory(category);
    double high = 1000.0;
    if (c == kProcessor) high = 350.0;
    if (c == kGpu) high = 700.0;
    return watts > 0.0 && watts <= high;
}

// Builds the name half of the dedupe key, so labels that differ only in case, spacing or
// punctuation meet: "CPU Package (PPT)" and "cpu-package ppt" both give "cpu package ppt". A blank
// label becomes "power".
QString _normalizePowerName(const QString& label) {
    static const QRegularExpression others = compiledPattern(QStringLiteral("[^a-z0-9]+"));
    const QString lower = label.trimmed().toLower();
    if (lower.isEmpty()) return QStringLiteral("power");
    return QString(lower).replace(others, QStringLiteral(" ")).simplified();
}

QList<ComponentPowerReading> _dedupePowerReadings(const QList<ComponentPowerReading>& readings) {
    QList<ComponentPowerReading> kept;
    QHash<QString, qsizetype> positions;
    for (const ComponentPowerReading& r : readings) {
        const QString category = _canonicalTempCategory(r.category);
        if (category != kProcessor && category != kGpu) continue;
        // Implausible values leave before the key is looked up, so a spurious high reading cannot
        // displace a good one.
        if (!_isPlausiblePower(category, r.watts)) continue;
        const QString key = category + QLatin1Char('|') + _normalizePowerName(r.label);
        const auto held = positions.constFind(key);
        // The iterator found above stays valid down to its last use, because positions is modified
        // only in the branch where nothing was held.
        if (held != positions.constEnd() && !replaces(r, kept[*held])) continue;
        const QString label = r.label.trimmed();
        ComponentPowerReading stored{label.isEmpty() ? QStringLiteral("Puissance") : label,
                                     r.watts,
                                     category,
                                     r.kind,
                                     r.hardware,
                                     r.estimated};
        if (held != positions.constEnd()) {
            // Overwriting in place keeps the index stored in positions correct and the order of
            // first appearance intact.
            kept[*held] = std::move(stored);
        } else {
            // The size is taken before the append, so it is the index the new reading is about to
            // get.
            positions.insert(key, kept.size());
            kept.append(std::move(stored));
        }
    }
    return kept;
}

// Expects the output of _dedupePowerReadings: categories are matched exactly, and a reading under
// another spelling would be left out. The loop's fixed order puts the processor before the
// graphics card whatever the input order.
QList<ComponentPowerReading> _summarizeBasicPowerReadings(const QList<ComponentPowerReading>& readings) {
    if (readings.isEmpty()) return readings;
    QList<ComponentPowerReading> summary;
    for (const QString& category : {kProcessor, kGpu}) {
        QList<ComponentPowerReading> group;
        for (const ComponentPowerReading& r : readings)
            if (r.category == category) group.append(r);
        if (group.isEmpty()) continue;
        const ComponentPowerReading& picked = pick(category, group);
        const bool cpu = category == kProcessor;
        // The label is reduced to the family name, so the detail moves to the hardware field,
        // which falls back to the picked reading's label when no hardware is known.
        summary.append({cpu ? QStringLiteral("CPU") : QStringLiteral("GPU"), picked.watts, category,
                        cpu ? QStringLiteral("cpu") : QStringLiteral("gpu"),
                        picked.hardware.isEmpty() ? picked.label : picked.hardware, picked.estimated});
    }
    return summary;
}

// ---------------------------------------------------------------------------------------------------
// The hardware monitor's tree

std::optional<QString> _friendlyPowerLabel(const QString& nodeText, const QString& category,
                                           const QString& hardware) {
    const QString t = nodeText.trimmed().toLower();
    if (category == kProcessor) {
        // DRAM and uncore draw is refused because the shared "CPU" label would let it compete with
        // the processor's own figure. Graphics memory is refused below in the same way.
        if (t.contains(QLatin1String("dram")) || t.contains(QLatin1String("uncore"))) return std::nullopt;
        return QStringLiteral("CPU");
    }
    if (category == kGpu) {
        if (t.contains(QLatin1String("memory")) || t.contains(QStringLiteral("mémoire"))) return std::nullopt;
        const QString collapsed = hardware.simplified();
        return collapsed.isEmpty() ? QStringLiteral("GPU") : collapsed;
    }
    return std::nullopt;
}

// Appends to out without clearing it. The path lists ancestors already passed, and the same
// category rule is applied to them and to those met during the walk.
void _walkLhmPowerNode(const Json& node, QList<ComponentPowerReading>& out, const QStringList& path) {
    walkSensorTree(node, branchOf(path, powerAncestorCategory), powerAncestorCategory,
                   [&out](const Json& n, const QString& text, const SensorBranch& branch) {
                       visitPowerNode(n, text, branch, out);
                   });
}

// The monitor is taken by value so that it lives in the coroutine's frame across the wait. No body
// gives an empty list here, whereas monitorPower keeps that case distinct.
QCoro::Task<QList<ComponentPowerReading>> _readPowerFromHwinfoSharedMemory(HwinfoService monitor) {
    const std::optional<QByteArray> body = co_await monitor._fetchSensorTreeBody();
    if (!body) co_return QList<ComponentPowerReading>{};
    co_return co_await powerOfBodyOnWorker(*body);
}

// ---------------------------------------------------------------------------------------------------
// Native sources

QList<ComponentPowerReading> _parseNativePowerOutput(const QString& output) {
    QList<ComponentPowerReading> readings;
    for (const QStringList& fields : pipeLines(output, 4)) {
        if (fields[0] == kUnreadTag) continue;
        bool ok = false;
        // A decimal comma is accepted, so "45,20" reads as 45.2. Text that is not a number, such
        // as "[N/A]", clears ok and the line is skipped.
        const double watts = QString(fields[2]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok || !_isPlausiblePower(fields[3], watts)) continue;
        const bool estimated = fields.size() >= 5 && fields[4] == QLatin1String("EST");
        readings.append({fields[1].isEmpty() ? QStringLiteral("GPU") : fields[1], watts,
                         fields[3].isEmpty() ? kOther : fields[3], QStringLiteral("gpu"), fields[1],
                         estimated});
    }
    return _dedupePowerReadings(readings);
}

QCoro::Task<PowerReadings> _readNativeWindowsPower() {
    const SensorScriptRun run = co_await _runSensorScriptRead(kNativePowerScript, SensorScriptForm::Direct);
    PowerReadings result;
    if (run.output) {
        result.readings = _parseNativePowerOutput(*run.output);
        result.unread = _unreadSensorSources(*run.output);
    }
    // A reason found in the output takes precedence over the run's own. Readings and a reason can
    // both be present, as when a run printed some lines and then ended early.
    if (!result.unread) result.unread = run.unread;
    co_return result;
}

QCoro::Task<QList<ComponentPowerReading>> _readPowerFromNativeWindows() {
    PowerReadings result = co_await _readNativeWindowsPower();
    co_return std::move(result.readings);
}

QCoro::Task<QList<ComponentPowerReading>> _readPowerFromHwmon(QString root) {
    const QList<platform::HwmonSensor> sensors = co_await hwmonPowerOnWorker(platform::hwmonRoot(root));
    QList<ComponentPowerReading> readings;
    for (const platform::HwmonSensor& sensor : sensors) {
        const QString category = _hwmonChipCategory(sensor.chip);
        if (category != kProcessor && category != kGpu) continue;
        // The chip name stands in for a missing label or device, so the reading keeps a usable
        // dedupe key and a hardware name. Range checks are left to _dedupePowerReadings.
        const QString label = sensor.label.isEmpty() ? sensor.chip : sensor.label;
        const QString hardware = sensor.device.isEmpty() ? sensor.chip : sensor.device;
        readings.append({label, sensor.value, category,
                         category == kGpu ? QStringLiteral("gpu") : QStringLiteral("cpu"), hardware, false});
    }
    co_return _dedupePowerReadings(readings);
}

QCoro::Task<PowerReadings> _readNativePowerReadings(QString hwmonRoot,
                                                    std::shared_ptr<NativeSensorReader> reader) {
    if (platform::windowsFacilitiesAvailable()) {
        // With a reader, its power lines go through the same parser as the script's output and no
        // separate power script is run.
        if (reader) {
            const SensorPart part = co_await _readReaderPart(std::move(reader), &SensorTick::powerLines);
            co_return PowerReadings{_parseNativePowerOutput(part.lines), part.unread, std::nullopt};
        }
        co_return co_await _readNativeWindowsPower();
    }
    PowerReadings result;
    // As for the temperatures: a tree that is not there is a source not read, never "no sensor".
    if (std::optional<QString> why = platform::hwmonTreeUnreadable(platform::hwmonRoot(hwmonRoot))) {
        result.unread = ReadFailure{std::move(*why), false};
        co_return result;
    }
    result.readings = co_await _readPowerFromHwmon(std::move(hwmonRoot));
    co_return result;
}

// Passes no reader, so on Windows this runs the power script itself, and the reason for an unread
// source is dropped.
QCoro::Task<QList<ComponentPowerReading>> _readNativePower(QString hwmonRoot) {
    PowerReadings result = co_await _readNativePowerReadings(std::move(hwmonRoot));
    co_return std::move(result.readings);
}

// ---------------------------------------------------------------------------------------------------
// The combined reading

namespace {

// The monitor's power readings; none when it gave no tree.
QCoro::Task<std::optional<QList<ComponentPowerReading>>> monitorPower(HwinfoService monitor) {
    // An absent value means no answer, while an empty list means a tree without usable power
    // nodes. readComponentPowerReadings sets monitorUnread only for the first.
    const std::optional<QByteArray> body = co_await monitor._fetchSensorTreeBody();
    if (!body) co_return std::nullopt;
    co_return co_await powerOfBodyOnWorker(*body);
}

// The same within its limit; none when it failed or ran out of time.
QCoro::Task<std::optional<QList<ComponentPowerReading>>> boundedMonitorPower(
    HwinfoService monitor, std::chrono::milliseconds limit) {
    try {
        // Two optionals are nested here: the outer one is empty when time ran out, the inner one
        // when the monitor gave no tree. Both reach the caller as no value.
        auto read = co_await waitAtMost(monitorPower(monitor), limit, "[Temperatures]");
        if (read) co_return std::move(*read);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Temperatures] the monitor's power reading failed:" << e.what();
    }
    co_return std::nullopt;
}

// The native reading within its limit; one that raised or ran out of time is unread, with why.
QCoro::Task<PowerReadings> boundedNativePower(QString hwmonRoot, std::shared_ptr<NativeSensorReader> reader,
                                              std::chrono::milliseconds limit) {
    try {
        std::optional<PowerReadings> result = co_await waitAtMost(
            _readNativePowerReadings(std::move(hwmonRoot), std::move(reader)), limit, "[Temperatures]");
        if (result) co_return std::move(*result);
        co_return PowerReadings{
            {}, ReadFailure{QStringLiteral("la lecture n'a pas répondu à temps"), true}, std::nullopt};
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Temperatures] the native power reading failed:" << e.what();
    }
    co_return PowerReadings{{}, ReadFailure{QStringLiteral("la lecture a échoué"), true}, std::nullopt};
}

// The monitor not asked: no answer.
QCoro::Task<std::optional<QList<ComponentPowerReading>>> noPower() {
    co_return std::nullopt;
}

}  // namespace

QCoro::Task<PowerReadings> readComponentPowerReadings(SensorSources sources) {
    // QCoro tasks start when they are called, so both sources are already running before the first
    // wait. The total wait then follows the slower source, not the sum of the two.
    auto monitor = sources.askMonitor ? boundedMonitorPower(sources.monitor, sources.powerLimit) : noPower();
    auto native = boundedNativePower(sources.hwmonRoot, sources.nativeReader, sources.powerLimit);
    std::optional<QList<ComponentPowerReading>> fromMonitor = co_await std::move(monitor);
    PowerReadings result = co_await std::move(native);
    QList<ComponentPowerReading> readings;
    // Outside Windows, a monitor that gave nothing leaves monitorUnread unset. On Windows the
    // reason separates a monitor that was not asked from one that did not answer.
    if (fromMonitor)
        readings = std::move(*fromMonitor);
    else if (platform::windowsFacilitiesAvailable() && !sources.askMonitor)
        result.monitorUnread = ReadFailure{QStringLiteral("module de mesure absent"), false};
    else if (platform::windowsFacilitiesAvailable())
        result.monitorUnread = ReadFailure{QStringLiteral("le module de mesure n'a pas répondu"), true};
    // Monitor readings go first, which gives them the earlier positions and the ties. If both
    // sources name the same card, at 120 W from the monitor and 118 W natively, both measured, one
    // reading of 120 W remains.
    readings += result.readings;
    result.readings = _summarizeBasicPowerReadings(_dedupePowerReadings(readings));
    co_return result;
}

QCoro::Task<QList<ComponentPowerReading>> getComponentPowerReadings(SensorSources sources) {
    PowerReadings result = co_await readComponentPowerReadings(std::move(sources));
    co_return std::move(result.readings);
}

}  // namespace vantrel::BoostService
