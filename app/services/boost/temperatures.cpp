/*
 * Reads component temperatures from several sources and reduces them to at most one reading for
 * each of five categories. readAllTemperatures asks the hardware monitor's sensor tree first; if
 * that yields nothing, it runs the native reading (sensor script or reader on Windows, hwmon
 * elsewhere), a second try of the monitor and the sensor-host companion side by side. Each source
 * has its own parser, and they all produce ComponentTemperature values whose French category names
 * later steps compare exactly. _dedupeTemperatures then merges readings of the same name, and
 * _summarizeBasicTemperatures picks one per category. The native reading is the one source whose
 * failure reaches the caller as a reason; the others just end up as empty lists.
 */
#include "app/services/boost/temperatures.h"

#include "app/common/async.h"
#include "app/common/keyword_table.h"
#include "app/common/worker_task.h"
#include "app/platform/hwmon.h"
#include "app/platform/process_launcher.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/sensor_detail.h"
#include "app/services/boost/sensor_powershell.h"
#include "app/services/boost/sensor_reader.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vantrel::BoostService {

using namespace sensors;

namespace {

const QString kCompanionFolder = QStringLiteral("sensor_host");
const QString kCompanionName = QStringLiteral("VantrelSensorHost.exe");

// Which component an ancestor of a tree node is, by its lower-case name: the first ancestor, nearest
// first, that any row names decides. Graphics cards are tried first, since their makers' names
// (ASUS, MSI, Gigabyte) also name motherboards.
std::optional<QString> lhmAncestorCategory(const QString& lower) {
    const QString none;
    // The empty fallback is how "no row matched" is told from a category, here and for the next
    // table.
    QString found =
        firstContained(lower, {{{"gpu", "radeon", "geforce", "rtx", "gtx", "intel arc"}, "GPU"}}, none);
    if (!found.isEmpty()) return found;
    // Tested at the start of the name only; a name that holds "cpu" further on goes on to the
    // table below.
    if (lower.startsWith(QLatin1String("cpu"))) return kProcessor;
    // The trailing space in "msi " and "wd " asks for a word after it, so short maker names do not
    // match inside a longer word: "crowd" is not a drive.
    found = firstContained(
        lower,
        {{{"intel core", "amd ryzen", "processor"}, "Processeur"},
         {{"mainboard", "motherboard", "chipset", "asus", "asrock", "gigabyte", "msi "}, "Carte mère"},
         {{"ssd", "hdd", "nvme", "storage", "samsung", "wd ", "seagate", "crucial", "kingston", "sandisk"},
          "Stockage"},
         {{"ram", "memory"}, "RAM"}},
        none);
    if (!found.isEmpty()) return found;
    if (lower.contains(QStringLiteral("mémoire"))) return kRam;
    return std::nullopt;
}

// Matches a limit's word at the start of the name or after a space, and up to a word end:
// "critical temperature" and "t max" match, "unlimited" and "limits" do not. The pattern is in
// lower case, and visitTemperatureNode passes a lower-case name.
const QRegularExpression& thresholdName() {
    static const QRegularExpression pattern = compiledPattern(QStringLiteral(
        "(?:^|\\s)(warning|critical|threshold|composite\\s*max|max\\s*composite|tjmax|t\\s*max|limit)\\b"));
    return pattern;
}

// A row named exactly "min", "max" or "average" is a summary only when it has no image; with one,
// it is kept as a sensor. Expects lower-case texts.
bool isSummaryRow(const QString& name, const QString& image) {
    return image.isEmpty() &&
           (name == QLatin1String("min") || name == QLatin1String("max") || name == QLatin1String("average"));
}

// Called for the nodes of the tree walk. A node that fails one of the tests is skipped without a
// word, since most of a sensor tree is folders, fans, clocks and the like; what passes them is
// appended to out in tree order.
void visitTemperatureNode(const Json& node, const QString& text, const SensorBranch& branch,
                          QList<ComponentTemperature>& out) {
    const QString type = nodeText(node, "Type").toLower();
    if (type != QStringLiteral("température") && type != QLatin1String("temperature")) return;
    const QString valueText = nodeText(node, "Value");
    if (valueText.isEmpty()) return;
    const QString name = text.toLower();
    if (isSummaryRow(name, nodeText(node, "ImageURL").toLower()) || thresholdName().match(name).hasMatch())
        return;
    const std::optional<double> value = firstNumberIn(valueText);
    // Keeps 1.0 up to but not including 130: 0 and 130 are dropped, 1.0 and 129.9 are kept.
    if (!value || *value < 1.0 || *value >= 130.0) return;

    // No ancestor names a component: "Autre", after the nearest ancestor.
    const QString category = branch.decided ? branch.decided->first : kOther;
    const QString hardware = branch.decided ? branch.decided->second : branch.nearest;
    // The label also acts as a filter: no label means the row is not shown, as for a single
    // processor core.
    const std::optional<QString> label = _friendlyTempLabel(text, category, hardware);
    if (!label) return;
    out.append({*label, *value, category, _tempKind(category), hardware});
}

// The first reading whose lower-case label holds the word, else none.
const ComponentTemperature* firstLabelled(const QList<ComponentTemperature>& group, const char* word) {
    // The word must be in lower case. The pointer leads into the caller's list and holds only
    // while that list lives unchanged.
    for (const ComponentTemperature& r : group)
        if (r.label.toLower().contains(QLatin1String(word))) return &r;
    return nullptr;
}

// The order of the words outranks the order of the list: with "Core 1" first and "CPU Package"
// second, "package" finds the second. If no word matches, the first reading stands in, so the
// group must not be empty; the other pick functions need that too.
const ComponentTemperature& pickCpu(const QList<ComponentTemperature>& group) {
    for (const char* word : {"package", "cpu", "ccd", "core"})
        if (const ComponentTemperature* r = firstLabelled(group, word)) return *r;
    return group.first();
}

// Takes the first reading that is not a hot spot, and falls back on the first of the group when
// there are only hot spots.
const ComponentTemperature& pickGpu(const QList<ComponentTemperature>& group) {
    for (const ComponentTemperature& r : group)
        if (!containsAny(r.label.toLower(), {"hot spot", "hotspot", "junction"})) return r;
    return group.first();
}

// The monitor's memory rows all get one label, so _dedupeTemperatures has already reduced them to
// the hottest before this takes the first.
const ComponentTemperature& pickRam(const QList<ComponentTemperature>& group) {
    return group.first();
}

const ComponentTemperature& pickDisk(const QList<ComponentTemperature>& group) {
    // The first of the hottest.
    return *std::max_element(group.begin(), group.end(),
                             [](const auto& a, const auto& b) { return a.celsius < b.celsius; });
}

// Looks at label and hardware together, so a neutral label such as "Temperature 3" is still set
// aside when its hardware name speaks of the processor.
bool isCpuLike(const ComponentTemperature& r) {
    const QString text = (r.label + QLatin1Char(' ') + r.hardware).toLower();
    return containsAny(text, {"cpu", "socket", "package", "vrm", "vcore", "mosfet", "tctl", "tdie"});
}

// A motherboard has many sensors, several of them next to the processor's power stage and far hotter
// than the board itself: prefer the system sensor, then the board's own names, then the coolest one
// that is warm enough to be a real reading.
const ComponentTemperature& pickMotherboard(const QList<ComponentTemperature>& group) {
    QList<const ComponentTemperature*> candidates;
    for (const ComponentTemperature& r : group)
        if (!isCpuLike(r)) candidates.append(&r);
    // When every sensor looks like a processor's, they all compete again. This keeps candidates
    // from being empty, which the min_element below relies on.
    if (candidates.isEmpty())
        for (const ComponentTemperature& r : group) candidates.append(&r);

    const ComponentTemperature* chosen = nullptr;
    // The first label with "system" wins outright; the board's own names are tried only when there
    // is none.
    for (const ComponentTemperature* r : candidates) {
        if (r->label.toLower().contains(QLatin1String("system"))) {
            chosen = r;
            break;
        }
    }
    if (!chosen) {
        for (const ComponentTemperature* r : candidates) {
            const QString lower = r->label.toLower();
            if (lower == QLatin1String("mb") ||
                containsAny(lower, {"mainboard", "pch", "chipset", "motherboard"})) {
                chosen = r;
                break;
            }
        }
    }
    // Readings under 15 degrees are left out of the comparison, or a sensor stuck near zero would
    // win as the coolest. The sort is stable, so equal values stay in list order.
    QList<const ComponentTemperature*> warm;
    for (const ComponentTemperature* r : candidates)
        if (r->celsius >= 15.0) warm.append(r);
    const auto cooler = [](const ComponentTemperature* a, const ComponentTemperature* b) {
        return a->celsius < b->celsius;
    };
    std::stable_sort(warm.begin(), warm.end(), cooler);

    // No name decided. With 4, 31 and 38 degrees, warm holds 31 and 38 and the result is 31; with
    // nothing at 15 or above, the plain minimum is taken.
    if (!chosen)
        return warm.isEmpty() ? **std::min_element(candidates.begin(), candidates.end(), cooler)
                              : *warm.first();
    // A sensor chosen by name gives way too when it reads under 15 and a warm one exists: "System"
    // at 5 beside another at 31 gives 31. Without a warm one it stands.
    if (chosen->celsius < 15.0 && !warm.isEmpty()) return *warm.first();
    return *chosen;
}

// The fixed label ("CPU", "DISK") replaces the sensor's own. With labelForMissingHardware, as for
// board and disk, that own label moves into the hardware field when the field is empty, so it is
// not lost.
ComponentTemperature summaryOf(const ComponentTemperature& picked, const char* label, const QString& category,
                               bool labelForMissingHardware) {
    const QString hardware =
        picked.hardware.isEmpty() && labelForMissingHardware ? picked.label : picked.hardware;
    return {QString::fromUtf8(label), picked.celsius, category, _tempKind(category), hardware};
}

// The companion's value: a number, or a text with a decimal point or comma.
std::optional<double> probeValue(const Json& element) {
    const auto it = element.find("température");
    if (it == element.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    if (!it->is_string()) return std::nullopt;
    bool ok = false;
    // The whole text must be a number once commas are points: "41,5" gives 41.5, while "41,5 C"
    // and "1,234.5" give none.
    const double value =
        toQ(it->get<std::string>()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// Names of limits, extremes and offsets rather than of a live temperature.
bool isProbeSummaryName(const QString& lower) {
    return containsAny(lower,
                       {"max", "min", "avg", "average", "warning", "limit", "threshold", "tjmax", "tj max",
                        "tjunction max", "critical", "shutdown", "offset", "distance to tjmax", "remaining"});
}

// Sysfs reads can wait on a device (a drive's temperature asks the drive). Made outside any coroutine:
// GCC 12 destroys a lambda's captures twice when the lambda is made inside a co_await expression.
QCoro::Task<QList<platform::HwmonSensor>> hwmonTemperaturesOnWorker(const QString& folder) {
    // The folder is captured by value, because the caller's string may be gone while the worker
    // still reads.
    return onWorker([folder] { return platform::readHwmonTemperatures(folder); });
}

// A body that cannot be decoded gives an empty list, the same as a tree without temperatures.
QList<ComponentTemperature> temperaturesOfBody(const QByteArray& body) {
    QList<ComponentTemperature> readings;
    if (const std::optional<Json> tree = HwinfoService::_decodeSensorTree(body))
        _walkLhmNode(*tree, readings);
    return readings;
}

// Decoding and walking a large tree take milliseconds: off the UI thread, which refreshes every second.
QCoro::Task<QList<ComponentTemperature>> temperaturesOfBodyOnWorker(const QByteArray& body) {
    // Capturing the body by value keeps the bytes alive for the worker; QByteArray shares its
    // data, so this costs no deep copy.
    return onWorker([body] { return temperaturesOfBody(body); });
}

// hwmon names: the sensor's label, else the chip's name; the device's model, else the chip's name.
ComponentTemperature hwmonReading(const platform::HwmonSensor& sensor, const QString& category) {
    const QString label = sensor.label.isEmpty() ? sensor.chip : sensor.label;
    const QString hardware = sensor.device.isEmpty() ? sensor.chip : sensor.device;
    return {label, sensor.value, category, _tempKind(category), hardware};
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Rules

QString _canonicalTempCategory(const QString& text) {
    // Brings a free-form category to the names the rest of the code compares with: "disk 0"
    // becomes "Stockage". A text that no row knows is returned trimmed, and an empty one becomes
    // kOther, so the result is never empty.
    const QString trimmed = text.trimmed();
    QString found = firstContained(trimmed,
                                   {{{"cpu", "processeur"}, "Processeur"},
                                    {{"gpu"}, "GPU"},
                                    {{"ram", "memo"}, "RAM"},
                                    {{"stock", "disk", "drive"}, "Stockage"},
                                    {{"carte", "board", "mainboard"}, "Carte mère"}},
                                   QString());
    if (!found.isEmpty()) return found;
    if (trimmed.toLower().contains(QStringLiteral("mère"))) return kBoard;
    return trimmed.isEmpty() ? kOther : trimmed;
}

// Expects a canonical category; a category outside the four tested, kOther included, gets the
// board's kind.
QString _tempKind(const QString& category) {
    if (category == kGpu) return QStringLiteral("gpu");
    if (category == kProcessor) return QStringLiteral("cpu");
    if (category == kStorage) return QStringLiteral("disk");
    if (category == kRam) return QStringLiteral("ram");
    return QStringLiteral("board");
}

// Both bounds are inclusive and depend on the category: 90 is plausible for a processor (10 to
// 120) but not for storage (15 to 85). Categories without limits of their own use 10 to 120. NaN
// is refused first, and the category may be raw text, since it is made canonical here.
bool _isPlausibleTemperature(const QString& category, double celsius) {
    if (std::isnan(celsius)) return false;
    const QString c = _canonicalTempCategory(category);
    double low = 10.0;
    double high = 120.0;
    if (c == kBoard) {
        high = 110.0;
    } else if (c == kRam) {
        high = 100.0;
    } else if (c == kStorage) {
        low = 15.0;
        high = 85.0;
    }
    return celsius >= low && celsius <= high;
}

// Makes a key for comparing labels, not a text to show: "CPU Package #1" and "cpu-package 1" both
// give "cpu package 1". Lowering the case must come first, as the pattern treats capitals as
// separators; accented letters become spaces as well.
QString _normalizeTempName(const QString& label) {
    static const QRegularExpression others = compiledPattern(QStringLiteral("[^a-z0-9]+"));
    const QString lower = label.trimmed().toLower();
    if (lower.isEmpty()) return QStringLiteral("capteur");
    return QString(lower).replace(others, QStringLiteral(" ")).simplified();
}

// Keeps the hottest reading for each pair of canonical category and normalized label. A hotter one
// takes over the place of the first, so the order of first appearance stays: "Core 1" at 50, then
// "core-1" at 55, leaves one entry in the first position with 55 and the label "core-1". On equal
// values the earlier one stays.
QList<ComponentTemperature> _dedupeTemperatures(const QList<ComponentTemperature>& readings) {
    QList<ComponentTemperature> kept;
    QHash<QString, qsizetype> positions;
    for (const ComponentTemperature& r : readings) {
        const QString category = _canonicalTempCategory(r.category);
        const QString key = category + QLatin1Char('|') + _normalizeTempName(r.label);
        const auto held = positions.constFind(key);
        // NaN compares false: a reading that is not a number never replaces, nor is replaced.
        if (held != positions.constEnd() && !(r.celsius > kept[*held].celsius)) continue;
        const QString label = r.label.trimmed();
        ComponentTemperature stored{label.isEmpty() ? QStringLiteral("Capteur inconnu") : label, r.celsius,
                                    category, r.kind, r.hardware};
        if (held != positions.constEnd()) {
            kept[*held] = std::move(stored);
        } else {
            // The size before the append is the index of the element about to be added, so these
            // two lines must stay in this order.
            positions.insert(key, kept.size());
            kept.append(std::move(stored));
        }
    }
    return kept;
}

// The summary has a fixed order: board, processor, graphics card, memory, disk. Readings of other
// categories, such as kOther, drop out here.
QList<ComponentTemperature> _summarizeBasicTemperatures(const QList<ComponentTemperature>& readings) {
    if (readings.isEmpty()) return readings;
    // Compares categories exactly, so the readings must already carry canonical names, which
    // _dedupeTemperatures provides. It returns a copy; the pick functions return references into
    // that copy, which lives until its if statement ends.
    const auto group = [&](const QString& category) {
        QList<ComponentTemperature> members;
        for (const ComponentTemperature& r : readings)
            if (r.category == category) members.append(r);
        return members;
    };
    QList<ComponentTemperature> summary;
    if (const auto board = group(kBoard); !board.isEmpty())
        summary.append(summaryOf(pickMotherboard(board), "Carte mère", kBoard, true));
    if (const auto cpu = group(kProcessor); !cpu.isEmpty())
        summary.append(summaryOf(pickCpu(cpu), "CPU", kProcessor, false));
    if (const auto gpu = group(kGpu); !gpu.isEmpty())
        summary.append(summaryOf(pickGpu(gpu), "GPU", kGpu, false));
    if (const auto ram = group(kRam); !ram.isEmpty())
        summary.append(summaryOf(pickRam(ram), "RAM", kRam, false));
    if (const auto disk = group(kStorage); !disk.isEmpty())
        summary.append(summaryOf(pickDisk(disk), "DISK", kStorage, true));
    return summary;
}

// ---------------------------------------------------------------------------------------------------
// The hardware monitor's tree

std::optional<QString> _friendlyTempLabel(const QString& nodeText, const QString& category,
                                          const QString& hardware) {
    // Gives the label a row is shown under, or none to drop the row. Rows given the same label are
    // merged later by _dedupeTemperatures, which keeps the hottest, so giving two sensors one
    // label is a choice to show a single value for both.
    const QString trimmed = nodeText.trimmed();
    const QString t = trimmed.toLower();
    const QString collapsed = hardware.simplified();
    if (category == kBoard) {
        if (trimmed.isEmpty()) return std::nullopt;
        return trimmed;
    }
    if (category == kProcessor) {
        // Package, CCD and average rows all become "CPU" and so end as one reading, the hottest of
        // them. Single cores have no label and are dropped.
        if (t.contains(QLatin1String("package"))) return QStringLiteral("CPU");
        if (t.contains(QLatin1String("hot spot")) || t.contains(QLatin1String("hotspot")))
            return QStringLiteral("CPU Hotspot");
        if (t.contains(QLatin1String("ccd"))) return QStringLiteral("CPU");
        if (t == QLatin1String("core average") || t == QLatin1String("core (tctl)"))
            return QStringLiteral("CPU");
        return std::nullopt;
    }
    if (category == kGpu) {
        // The main sensor takes the card's name, which keeps two different cards apart, whereas
        // hot spots share one label whatever the card.
        if (t == QLatin1String("gpu core") || t == QLatin1String("gpu") || t == QLatin1String("core") ||
            t.contains(QStringLiteral("gpu température")) || t == QStringLiteral("température")) {
            return collapsed.isEmpty() ? QStringLiteral("GPU") : collapsed;
        }
        if (t.contains(QLatin1String("hot spot")) || t.contains(QLatin1String("hotspot")))
            return QStringLiteral("GPU Hotspot");
        return std::nullopt;
    }
    if (category == kRam) return QStringLiteral("Mémoire RAM");
    if (category == kStorage) {
        // Repeated here because these words are matched anywhere in the text, without the word
        // limits of thresholdName, and because this function can be called without that filter.
        if (containsAny(t, {"warning", "critical", "threshold", "composite max", "max composite"}))
            return std::nullopt;
        // Several sensors of one drive share the drive's name, so the hottest remains; two drives
        // with the same name merge as well.
        return collapsed.isEmpty() ? QStringLiteral("Disque") : collapsed;
    }
    // Rows under no known component (kOther) end here, so the monitor contributes no reading of
    // that category.
    return std::nullopt;
}

void _walkLhmNode(const Json& node, QList<ComponentTemperature>& out, const QStringList& path) {
    // The path names the ancestors above this node, so a walk that starts inside the tree still
    // knows the component it belongs to.
    walkSensorTree(node, branchOf(path, lhmAncestorCategory), lhmAncestorCategory,
                   [&out](const Json& n, const QString& text, const SensorBranch& branch) {
                       visitTemperatureNode(n, text, branch, out);
                   });
}

QCoro::Task<QList<ComponentTemperature>> _readTemperaturesFromHwinfoSharedMemory(HwinfoService monitor) {
    // No answer and a tree without temperatures look the same to the caller: both are an empty
    // list, and readAllTemperatures then turns to the other sources.
    const std::optional<QByteArray> body = co_await monitor._fetchSensorTreeBody();
    if (!body) co_return QList<ComponentTemperature>{};
    co_return co_await temperaturesOfBodyOnWorker(*body);
}

// ---------------------------------------------------------------------------------------------------
// Native sources

QList<ComponentTemperature> _parseNativeTemperatureOutput(const QString& output) {
    if (output.trimmed().isEmpty()) return {};
    QList<ComponentTemperature> readings;
    // A line holds a tag, a label, a value and a category. Lines tagged as unread share the same
    // output and are left to _unreadSensorSources.
    for (const QStringList& fields : pipeLines(output, 4)) {
        if (fields[0] == kUnreadTag) continue;
        bool ok = false;
        const double value = fields[2].toDouble(&ok);
        if (!ok || !(value > 0.0 && value < 130.0)) continue;
        const QString category = fields[3].isEmpty() ? kOther : fields[3];
        const QString label = fields[1].isEmpty() ? QStringLiteral("Capteur inconnu") : fields[1];
        // Memory is not among the script's categories: anything but these three is the board's.
        const QString kind = category == kRam ? QStringLiteral("board") : _tempKind(category);
        readings.append({label, value, category, kind, QString()});
    }
    return _dedupeTemperatures(readings);
}

std::optional<ReadFailure> _unreadSensorSources(const QString& output) {
    // The same words for several sources (every one refused alike) are said once.
    QStringList whys;
    // Runs parallel to whys: named[i] holds the sources refused with the words whys[i], so the two
    // lists must grow together.
    QList<QStringList> named;
    for (const QStringList& fields : pipeLines(output, 3)) {
        if (fields[0] != kUnreadTag) continue;
        const QString source = sensorSourceName(fields[1]);
        // The message may itself hold the separator and thus arrive in several fields; joining
        // from the third one restores it. Final points are cut because the reasons are joined into
        // one sentence, and so that "refused." and "refused" count as the same reason.
        QString why = fields.mid(2).join(QLatin1Char('|')).trimmed();
        while (why.endsWith(QLatin1Char('.'))) why.chop(1);
        if (why.isEmpty()) why = QStringLiteral("refusé sans message de Windows");
        const qsizetype at = whys.indexOf(why);
        if (at < 0) {
            whys << why;
            named << QStringList{source};
        } else if (!named[at].contains(source)) {
            named[at] << source;
        }
    }
    if (whys.isEmpty()) return std::nullopt;
    QStringList groups;
    for (qsizetype i = 0; i < whys.size(); ++i)
        groups << named[i].join(QStringLiteral(", ")) + QStringLiteral(" : ") + whys[i];
    // With A and B refused for reason x and C for reason y, the text is "A, B : x ; C : y".
    return ReadFailure{groups.join(QStringLiteral(" ; ")), true};
}

QCoro::Task<TemperatureReadings> _readNativeWindowsTemperatures() {
    const SensorScriptRun run =
        co_await _runSensorScriptRead(kNativeTemperatureScript, SensorScriptForm::Direct);
    TemperatureReadings result;
    // Readings and refused sources come from the same output, so one run can give both: some
    // temperatures, and the reason why others are missing.
    if (run.output) {
        result.readings = _parseNativeTemperatureOutput(*run.output);
        result.unread = _unreadSensorSources(*run.output);
    }
    // A script that ended early printed nothing of what it gathered: the sources it named, else why.
    if (!result.unread) result.unread = run.unread;
    co_return result;
}

QCoro::Task<QList<ComponentTemperature>> _readTemperaturesFromNativeWindows() {
    TemperatureReadings result = co_await _readNativeWindowsTemperatures();
    co_return std::move(result.readings);
}

QString _hwmonChipCategory(const QString& chip) {
    // Driver names are matched whole first, then by prefix. An unknown chip gives an empty text,
    // and _readTemperaturesFromHwmon skips its sensors instead of guessing.
    QString exact = firstExact(chip,
                               {{{"k10temp", "coretemp"}, "Processeur"},
                                {{"amdgpu", "nouveau"}, "GPU"},
                                {{"nvme", "drivetemp"}, "Stockage"},
                                {{"spd5118", "jc42"}, "RAM"},
                                {{"acpitz"}, "Carte mère"}},
                               QString());
    if (!exact.isEmpty()) return exact;
    // Super I/O chips carry their model number: nct6775, nct6798, it8792… The it87 driver also serves
    // ITE's it86xx chips (it8620, it8628) under their own names.
    const QString lower = chip.toLower();
    if (lower.startsWith(QLatin1String("nct")) || lower.startsWith(QLatin1String("it87")) ||
        lower.startsWith(QLatin1String("it86")))
        return kBoard;
    return {};
}

QCoro::Task<QList<ComponentTemperature>> _readTemperaturesFromHwmon(QString root) {
    const QList<platform::HwmonSensor> sensors =
        co_await hwmonTemperaturesOnWorker(platform::hwmonRoot(root));
    QList<ComponentTemperature> readings;
    for (const platform::HwmonSensor& sensor : sensors) {
        const QString category = _hwmonChipCategory(sensor.chip);
        // The limits follow the chip's category: 12 degrees passes on a board sensor (from 10) but
        // not on a drive (from 15).
        if (category.isEmpty() || !_isPlausibleTemperature(category, sensor.value)) continue;
        readings.append(hwmonReading(sensor, category));
    }
    co_return _dedupeTemperatures(readings);
}

QCoro::Task<TemperatureReadings> _readNativeTemperatureReadings(QString hwmonRoot,
                                                                std::shared_ptr<NativeSensorReader> reader) {
    if (platform::windowsFacilitiesAvailable()) {
        if (reader) {
            // The reader's lines have the form the script prints, so the same parser serves both.
            // Its unread reason is passed on as it stands, without going through
            // _unreadSensorSources.
            const SensorPart part =
                co_await _readReaderPart(std::move(reader), &SensorTick::temperatureLines);
            co_return TemperatureReadings{_parseNativeTemperatureOutput(part.lines), part.unread};
        }
        co_return co_await _readNativeWindowsTemperatures();
    }
    TemperatureReadings result;
    // A tree that is not there was not read: that is no "no sensor", and a new try finds it no more.
    if (std::optional<QString> why = platform::hwmonTreeUnreadable(platform::hwmonRoot(hwmonRoot))) {
        result.unread = ReadFailure{std::move(*why), false};
        co_return result;
    }
    result.readings = co_await _readTemperaturesFromHwmon(std::move(hwmonRoot));
    co_return result;
}

QCoro::Task<QList<ComponentTemperature>> _readNativeTemperatures(QString hwmonRoot) {
    // Keeps the readings and drops the reason for what was not read; a caller that must tell
    // "none" from "not read" needs _readNativeTemperatureReadings.
    TemperatureReadings result = co_await _readNativeTemperatureReadings(std::move(hwmonRoot));
    co_return std::move(result.readings);
}

// ---------------------------------------------------------------------------------------------------
// The sensor-host companion

QStringList _embeddedSensorLibCandidates(const QString& programFolder) {
    // An empty folder would otherwise give a path relative to the current directory, and a program
    // found there is not the companion.
    if (programFolder.isEmpty()) return {};
    return {QDir::toNativeSeparators(
        QDir(programFolder).filePath(kCompanionFolder + QLatin1Char('/') + kCompanionName))};
}

std::optional<QString> _findEmbeddedSensorLibPath(const QString& programFolder) {
    for (const QString& candidate : _embeddedSensorLibCandidates(programFolder))
        if (QFileInfo(candidate).isFile()) return candidate;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> _findTemperatureProbeExePath(std::optional<QString> programFolder) {
    // A Windows program: elsewhere there is nothing to start.
    if (!platform::windowsFacilitiesAvailable()) co_return std::nullopt;
    // No value means the application's own folder. An empty text is a value, and leads to no
    // candidate and so to no companion.
    co_return _findEmbeddedSensorLibPath(programFolder.value_or(QCoreApplication::applicationDirPath()));
}

QCoro::Task<std::optional<QString>> _runTemperatureProbeExe(QString path) {
    try {
        const ProcessResult result = co_await processLauncher().run(path, QStringList());
        // Output of a run that crashed or ended with an error code is thrown away whole, even if
        // it printed readings.
        if (result.crashed || result.exitCode != 0) co_return std::nullopt;
        co_return QString::fromUtf8(result.standardOutput).trimmed();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Temperatures] the sensor host did not start:" << e.what();
    }
    co_return std::nullopt;
}

QList<ComponentTemperature> _parseTemperatureProbeOutput(const QString& output) {
    const QString text = output.trimmed();
    if (text.isEmpty()) return {};
    const std::optional<Json> root = parseJson(text);
    // Text that is not JSON is an error, which _readTemperaturesFromProbeTool catches and logs;
    // valid JSON without a "readings" array is just an empty result.
    if (!root) throw std::runtime_error("the sensor host's output is not JSON");
    const Json* list = jsonArray(*root, "readings");
    if (!list) return {};

    QList<ComponentTemperature> readings;
    for (const Json& element : *list) {
        if (!element.is_object()) continue;
        const std::optional<double> value = probeValue(element);
        // The category is made canonical before the limits are applied and the kind is derived: a
        // reading with category "cpu" and the value "62,5" becomes 62.5 under "Processeur" and
        // passes its limits of 10 to 120.
        const QString category = _canonicalTempCategory(nodeText(element, "category"));
        if (!value || !_isPlausibleTemperature(category, *value)) continue;
        const QString label =
            element.contains("name") ? nodeText(element, "name").trimmed() : QStringLiteral("Capteur");
        if (isProbeSummaryName(label.toLower())) continue;
        readings.append({label, *value, category, _tempKind(category), QString()});
    }
    return _dedupeTemperatures(readings);
}

// No companion, a failed run and unreadable output all end in an empty list. The reason goes to
// the debug log at most, because this source is an extra one.
QCoro::Task<QList<ComponentTemperature>> _readTemperaturesFromProbeTool(
    std::optional<QString> programFolder) {
    const std::optional<QString> exe = co_await _findTemperatureProbeExePath(std::move(programFolder));
    if (!exe) co_return QList<ComponentTemperature>{};
    const std::optional<QString> output = co_await _runTemperatureProbeExe(*exe);
    if (!output) co_return QList<ComponentTemperature>{};
    try {
        co_return _parseTemperatureProbeOutput(*output);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Temperatures] the sensor host's output was unreadable:" << e.what();
    }
    co_return QList<ComponentTemperature>{};
}

// ---------------------------------------------------------------------------------------------------
// The combined reading

namespace {

// The native reading within its limit; one that raised or ran out of time is unread, with why.
QCoro::Task<TemperatureReadings> boundedNativeRead(QString hwmonRoot,
                                                   std::shared_ptr<NativeSensorReader> reader,
                                                   std::chrono::milliseconds limit) {
    try {
        // An empty result means the limit passed first. Time-out and exception both become an
        // unread reason, so the caller can await this beside the other sources without handling
        // errors.
        std::optional<TemperatureReadings> result = co_await waitAtMost(
            _readNativeTemperatureReadings(std::move(hwmonRoot), std::move(reader)), limit, "[Temperatures]");
        if (result) co_return std::move(*result);
        qDebug().noquote() << "[Temperatures] the native reading gave no answer within" << limit.count()
                           << "ms";
        co_return TemperatureReadings{
            {}, ReadFailure{QStringLiteral("la lecture n'a pas répondu à temps"), true}};
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Temperatures] the native reading failed:" << e.what();
    }
    co_return TemperatureReadings{{}, ReadFailure{QStringLiteral("la lecture a échoué"), true}};
}

// A source not asked: nothing.
QCoro::Task<QList<ComponentTemperature>> noTemperatures() {
    // Gives the conditional in readAllTemperatures a task of the same type for its other arm, so
    // the monitor's result can be awaited either way.
    co_return QList<ComponentTemperature>{};
}

}  // namespace

QCoro::Task<TemperatureReadings> readAllTemperatures(SensorSources sources) {
    TemperatureReadings result;
    if (sources.askMonitor) {
        // The monitor is asked alone first; when it gives a reading, the slower sources are not
        // started and unread stays empty.
        result.readings =
            co_await safeRead(_readTemperaturesFromHwinfoSharedMemory(sources.monitor), sources.monitorLimit);
    }
    if (result.readings.isEmpty()) {
        // The monitor may just be starting: it is asked once more beside the slower sources.
        auto native = boundedNativeRead(sources.hwmonRoot, sources.nativeReader, sources.nativeLimit);
        auto monitor = sources.askMonitor ? safeRead(_readTemperaturesFromHwinfoSharedMemory(sources.monitor),
                                                     sources.monitorLimit)
                                          : noTemperatures();
        auto companion =
            safeRead(_readTemperaturesFromProbeTool(sources.programFolder), sources.companionLimit);
        // The order of the awaits fixes the order of the merged list, not the order of the work.
        // It matters in _dedupeTemperatures: on equal values the native reading stays ahead of the
        // monitor's, and that ahead of the companion's.
        TemperatureReadings nativeReadings = co_await std::move(native);
        result.readings = std::move(nativeReadings.readings);
        // Kept even when the monitor or the companion then supplies readings, so the result can
        // hold both temperatures and a reason.
        result.unread = std::move(nativeReadings.unread);
        result.readings += co_await std::move(monitor);
        result.readings += co_await std::move(companion);
    }
    // Merging must come before the summary, which relies on the canonical categories that
    // _dedupeTemperatures writes.
    result.readings = _summarizeBasicTemperatures(_dedupeTemperatures(result.readings));
    co_return result;
}

QCoro::Task<QList<ComponentTemperature>> getAllTemperatures(SensorSources sources) {
    // For callers that want the values alone: the unread reason is dropped, so an empty list does
    // not say whether the sources were read.
    TemperatureReadings result = co_await readAllTemperatures(std::move(sources));
    co_return std::move(result.readings);
}

}  // namespace vantrel::BoostService
