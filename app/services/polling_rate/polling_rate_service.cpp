/*
 * Reads the state of the hidusbf filter driver, lists USB gamepads and changes a gamepad's polling
 * rate through elevated PowerShell scripts. Each operation builds its script from text templates
 * and hands it to _runElevated(), which writes it to a fresh folder, runs it within a time limit
 * and turns the result file into a PollingApplyResult. applyRate() relies on the status its caller
 * passes in, normally from readStatus(), and refuses before anything elevated starts. A driver
 * build counts as available when a well-formed SHA-256 digest is configured for it, and that
 * digest travels inside the script.
 */
#include "app/services/polling_rate/polling_rate_service.h"

#include "app/common/engine_scope.h"
#include "app/common/iso_time.h"
#include "app/common/tool_not_found.h"
#include "app/common/worker_task.h"
#include "app/config/build_config.h"
#include "app/platform/process_launcher.h"
#include "app/platform/usb_gamepads.h"
#include "app/platform/user_folders.h"
#include "app/services/boost/elevated_script.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"
#include "app/services/polling_rate/polling_scripts_text.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vantrel {

namespace {

const QString kPollingInvalidId = QStringLiteral("Identifiant de périphérique invalide");
// Short hive form for the reg command line; _regListsKey() writes it out before comparing.
const QString kPollingServiceKey = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\hidusbf");

// Filled by readStatus() and not cleared by the operations below, so a caller has to pass force to
// see what an install, apply or uninstall changed.
EngineScoped<PollingGlobalStatus> gPollingStatusCache;

// Replaces the folder and the digests together. A build missing from the digests counts as not
// shipped, with no fallback to the configured value.
struct PollingDriverOverride {
    QString driverDir;
    QHash<QString, QString> digests;
};
// An empty optional means the configured driver is used. The static sits inside the function so
// that it is built on first use, whatever the order of static initialisation.
std::optional<PollingDriverOverride>& pollingDriverOverride() {
    static std::optional<PollingDriverOverride> driver;
    return driver;
}

std::optional<PollingTimeLimits>& pollingTimeLimitsOverride() {
    static std::optional<PollingTimeLimits> limits;
    return limits;
}

// The keys have the exact form vidPidLabel() gives, four upper-case hexadecimal digits on each
// side, and the lookup is case-sensitive. An unknown pair gives an empty string, and
// _devicesFrom() then keeps the name the scan reported.
QString pollingModelName(const QString& vidPid) {
    static const QHash<QString, QString> kModels = {
        {QStringLiteral("054C:05C4"), QStringLiteral("DualShock 4 (PS4)")},
        {QStringLiteral("054C:09CC"), QStringLiteral("DualShock 4 v2 (PS4)")},
        {QStringLiteral("054C:0BA0"), QStringLiteral("Adaptateur USB DualShock 4")},
        {QStringLiteral("054C:0CE6"), QStringLiteral("DualSense (PS5)")},
        {QStringLiteral("054C:0DF2"), QStringLiteral("DualSense Edge (PS5)")},
        {QStringLiteral("045E:028E"), QStringLiteral("Manette Xbox 360")},
        {QStringLiteral("045E:028F"), QStringLiteral("Manette Xbox 360")},
        {QStringLiteral("045E:02D1"), QStringLiteral("Manette Xbox One")},
        {QStringLiteral("045E:02DD"), QStringLiteral("Manette Xbox One")},
        {QStringLiteral("045E:02E3"), QStringLiteral("Manette Xbox One Elite")},
        {QStringLiteral("045E:02EA"), QStringLiteral("Manette Xbox One S")},
        {QStringLiteral("045E:0B00"), QStringLiteral("Manette Xbox Elite Series 2")},
        {QStringLiteral("045E:0B12"), QStringLiteral("Manette Xbox Series X|S")},
        {QStringLiteral("057E:2009"), QStringLiteral("Manette Switch Pro")},
        {QStringLiteral("28DE:1102"), QStringLiteral("Steam Controller")},
        {QStringLiteral("28DE:1205"), QStringLiteral("Steam Deck")},
    };
    return kModels.value(vidPid);
}

QString systemRoot() {
    const QString root = qEnvironmentVariable("SystemRoot");
    return root.isEmpty() ? QStringLiteral("C:\\Windows") : root;
}

// Used both as the file readStatus() looks for and as the destination written into the driver
// script, so the two have to stay the same path.
QString installedDriverFile() {
    return systemRoot() + QStringLiteral("\\System32\\drivers\\hidusbf.sys");
}

QString workingCopy() {
    return PollingRateService::driverDir() + QStringLiteral("\\AMD64_AS\\hidusbf.sys");
}

// For "2khz-4khz" this is AMD64_AS\2khz-4khz\hidusbf.sys under the driver folder, so the names
// variantFor() returns must match the folder names.
QString variantFile(const QString& variant) {
    return PollingRateService::driverDir() + QStringLiteral("\\AMD64_AS\\") + variant +
           QStringLiteral("\\hidusbf.sys");
}

// Values go in as given, so the caller escapes those that land inside quotes. A name the text does
// not hold changes nothing, and a placeholder without a value stays in the script as it is.
QString filled(QString text, const QList<std::pair<QString, QString>>& values) {
    for (const auto& [name, value] : values)
        text.replace(QStringLiteral("{{") + name + QStringLiteral("}}"), value);
    return text;
}

// For text that goes between single quotes the script already has, as in _runFile(). _psSingle()
// is for places where the script has no quotes of its own.
QString escaped(const QString& value) {
    return BoostService::_escapePsSingleQuoted(value);
}

QString library() {
    return QString::fromUtf8(pollingscripts::k_library);
}

// The chosen build's refresh, then the operation; both need $vr, the admin-only folder the build is
// checked in.
QString driverScript(const QString& variant, const QString& operation) {
    // The path and the expected digest go into the script side by side. The digest is empty for a
    // build that is not shipped, which is why applyRate() and installDriverOnly() check
    // availability before they ask for a script.
    const QString refresh =
        filled(QString::fromUtf8(pollingscripts::k_driver_refresh),
               {{QStringLiteral("VARIANT_SYS"), escaped(variantFile(variant))},
                {QStringLiteral("VARIANT_SHA256"), escaped(PollingRateService::_variantDigest(variant))},
                {QStringLiteral("PARENT_SYS"), escaped(workingCopy())},
                {QStringLiteral("DEST_SYS"), escaped(installedDriverFile())}});
    // PowerShell defines functions as it runs down a script, so the library has to stand ahead of
    // the steps that use it, and the refresh ahead of the operation.
    return BoostService::_adminOnlyFolderScript(library() + refresh + operation);
}

// instanceId, usbInstanceId and the further ids, in that order, each once, empty ones left out.
QStringList nodeSet(const PollingDevice& device, const QStringList& furtherIds) {
    // With A as both device ids and B and an empty string as further ids, the result is A, B.
    // Without the duplicate test the script would detach and restore A twice.
    QStringList nodes;
    for (const QString& id : QStringList{device.instanceId, device.usbInstanceId} + furtherIds) {
        if (!id.isEmpty() && !nodes.contains(id)) nodes << id;
    }
    return nodes;
}

// Two ids give two lines, each the command, a space, the quoted id and the tail. No ids give an
// empty block, which leaves nothing where the placeholder stood.
QString nodeLines(const QStringList& nodes, const QString& command, const QString& tail = {}) {
    QStringList lines;
    for (const QString& id : nodes)
        lines << command + QLatin1Char(' ') + PollingRateService::_psSingle(id) + tail;
    return lines.join(QLatin1Char('\n'));
}

// A present node that did not go off keeps the filter loaded until it is plugged in again: the apply
// finds that out from the live interval, the restore from the detach itself. An absent node comes back
// without the filter whenever it is plugged in.
QString restoreDetachLines(const QStringList& nodes) {
    QStringList lines;
    for (const QString& id : nodes) {
        const QString quoted = PollingRateService::_psSingle(id);
        // The one arg() call fills both %1 markers. -and stops at the first false test, so no
        // detach is tried on an absent node and it does not ask for a re-plug.
        lines << QStringLiteral(
                     "if ((Test-DevNodePresent %1) -and -not (Remove-DevNode %1)) { "
                     "$script:VantrelPollingNeedsReplug = $true }")
                     .arg(quoted);
    }
    return lines.join(QLatin1Char('\n'));
}

// The exit code has a meaning just when `ran` is true. The starting -1 can't be taken for reg's 0
// (found) or 1 (not found or refused).
struct RegQuery {
    bool ran = false;
    int exitCode = -1;
    QString output;
    QString error;  // reg's standard error: why it failed
};

// The arguments are taken by value because the coroutine needs them past its first suspension. A
// start that throws, a crash and a time-out all come back as `ran` false, so callers have one case
// to handle.
QCoro::Task<RegQuery> regQuery(QStringList arguments) {
    RegQuery query;
    try {
        const ProcessResult result = co_await processLauncher().run(QStringLiteral("reg"), arguments);
        query.ran = !result.crashed && !result.timedOut;
        query.exitCode = result.exitCode;
        query.output = QString::fromLocal8Bit(result.standardOutput);
        query.error = QString::fromLocal8Bit(result.standardError);
    } catch (const std::exception&) {
    }
    co_return query;
}

// The value `name` as reg printed it, when the query ran and succeeded; none otherwise.
std::optional<quint32> queriedDword(const RegQuery& query, const QString& name) {
    if (!query.ran || query.exitCode != 0) return std::nullopt;
    return PollingRateService::_regDwordValue(query.output, name);
}

// None means the file could not be opened. An empty file gives an empty array instead, so an empty
// refusal file still counts as a refusal in _runElevated().
std::optional<QByteArray> readFileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// Windows PowerShell puts this UTF-8 byte order mark at the head of files it writes as UTF-8.
QByteArray withoutMark(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    return bytes;
}

// The last value is needsReplug. The members not named here keep their defaults, so the time-out
// path sets its own flag afterwards.
PollingApplyResult failed(const QString& message) {
    return PollingApplyResult{false, message, false};
}

// The technical text (English, or the system's language) follows the French sentence, never leads.
QString withDetail(const QString& sentence, const QString& detail) {
    const QString trimmed = detail.trimmed();
    return trimmed.isEmpty() ? sentence : sentence + QStringLiteral(" Détail : ") + trimmed;
}

const QString kPollingUnreadableResult = QStringLiteral("Le résultat de l'opération est illisible.");
// A failed run that had taken devices off and could not confirm them back: without a re-plug a mouse or
// a controller can stay without its driver, and the error alone would not tell the user so.
const QString kPollingReplugAfterFailure = QStringLiteral(
    "Des périphériques USB déconnectés pendant l'opération n'ont peut-être pas redémarré : débranchez puis "
    "rebranchez ceux qui ne répondent plus (manette, souris), ou redémarrez le PC.");

// Two sentences one after the other, the first closed when it is not.
QString followedBy(const QString& first, const QString& second) {
    // "Accès refusé" followed by S becomes "Accès refusé. S", while a text ending in "!" or an
    // ellipsis just gets a space. An empty first text gives S alone, which also keeps back() off
    // an empty string.
    const QString head = first.trimmed();
    if (head.isEmpty()) return second;
    const QChar last = head.back();
    const bool closed = last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?') ||
                        last == QChar(0x2026);
    return head + (closed ? QStringLiteral(" ") : QStringLiteral(". ")) + second;
}

const QString kPollingCancelled = QStringLiteral("Opération annulée ou refus UAC");
// The elevated run started but left no result: whatever it did is unconfirmed, so an error.
const QString kPollingUnconfirmed = QStringLiteral("L'opération n'a pas confirmé son résultat.");

// An apply, install or restore takes devices off before its other steps: one that ended without a word
// may have left a mouse or a controller without its driver.
QString unconfirmedText(const QString& op) {
    if (op == QLatin1String("uninstall")) return kPollingUnconfirmed;
    return kPollingUnconfirmed + QStringLiteral(
                                     " Si une manette ou une souris ne répond plus, débranchez-la puis "
                                     "rebranchez-la, ou redémarrez le PC.");
}
const QString kPollingInstallUnavailable = QStringLiteral(
    "Installation indisponible dans cette version : aucun pilote Vantrel OC vérifié n'est fourni avec elle.");
const QString kPollingRateUnavailable = QStringLiteral(
    "Ce taux est indisponible dans cette version : aucun pilote Vantrel OC vérifié n'est fourni pour lui.");

// An operation name not listed here gets the uninstall limit, and timedOutText() falls back to the
// uninstall wording in the same way. A new operation therefore needs a branch in both, and a look
// at unconfirmedText().
std::chrono::milliseconds limitOf(const QString& op) {
    const PollingTimeLimits limits = PollingRateService::timeLimits();
    if (op == QLatin1String("install_only")) return limits.install;
    if (op == QLatin1String("apply")) return limits.apply;
    if (op == QLatin1String("restore")) return limits.restore;
    return limits.uninstall;
}

// Killing the launcher does not end the elevated PowerShell it started, which this user may not end:
// the operation may still finish, or still hang, after this is said.
QString timedOutText(const QString& op) {
    const QString what = op == QLatin1String("install_only") ? QStringLiteral("L'installation de Vantrel OC")
                         : op == QLatin1String("apply")      ? QStringLiteral("L'application du polling rate")
                         : op == QLatin1String("restore")
                             ? QStringLiteral("La restauration du taux par défaut")
                             : QStringLiteral("La désinstallation de Vantrel OC");
    return what + QStringLiteral(
                      " n'a pas répondu à temps : l'état du pilote et des manettes est inconnu. Elle peut "
                      "encore se terminer en arrière-plan : patientez une minute, puis cliquez sur "
                      "«\u00A0Scanner\u00A0» pour relire l'état avant de réessayer. Si une manette ne "
                      "répond plus, débranchez-la puis rebranchez-la, ou redémarrez le PC.");
}

}  // namespace

// The masks keep 16 bits and the padding gives four digits: 0x54C and 0x5C4 become "054c:05c4",
// then "054C:05C4". pollingModelName() depends on both the padding and the upper case.
QString PollingDevice::vidPidLabel() const {
    return QStringLiteral("%1:%2")
        .arg(vid & 0xFFFF, 4, 16, QLatin1Char('0'))
        .arg(pid & 0xFFFF, 4, 16, QLatin1Char('0'))
        .toUpper();
}

// Asks reg for the service key, then for a failed start if the service is there, then for memory
// integrity. A reading that failed is kept apart from a plain "no" through the two unread flags
// and hvciKnown, so callers have to look at those as well as at the values.
QCoro::Task<PollingGlobalStatus> PollingRateService::readStatus(bool force) {
    if (!force && gPollingStatusCache.has()) co_return gPollingStatusCache.get();
    PollingGlobalStatus status;
    const QStringList serviceQuery{QStringLiteral("query"), kPollingServiceKey};
    const RegQuery service = co_await regQuery(serviceQuery);
    // The key as reg lists it, not its exit code alone: a stand-in reg can end with 0 saying nothing.
    const bool servicePresent =
        service.ran && service.exitCode == 0 && _regListsKey(service.output, kPollingServiceKey);
    // Its exit code 1 is also "access is denied": only reg's "not found" is an absent service.
    const bool serviceAbsent = service.ran && service.exitCode == 1 &&
                               regSaysNotFound(service.error + QLatin1Char('\n') + service.output);
    // Exit code 1 with an "access is denied" text lands here: `installed` ends up false, but this
    // flag says that the answer is unknown.
    status.installedUnread = !servicePresent && !serviceAbsent;
    if (status.installedUnread)
        qDebug().noquote() << "[PollingRate] the driver's service key could not be read, exit code"
                           << service.exitCode << service.error.trimmed();
    const bool filePresent = QFileInfo::exists(installedDriverFile());
    if (servicePresent) {
        const QStringList failedQuery{QStringLiteral("query"), kPollingServiceKey + QStringLiteral("\\Enum"),
                                      QStringLiteral("/v"), QStringLiteral("INITSTARTFAILED")};
        const RegQuery failedStart = co_await regQuery(failedQuery);
        const std::optional<quint32> failedValue =
            queriedDword(failedStart, QStringLiteral("INITSTARTFAILED"));
        // A value of 1 is a failed start. A value of 0 was read as well, so it sets neither this
        // flag nor the unread one.
        status.loadFailed = failedValue == 1u;
        // Windows writes the value only once a start failed: "not found" is a driver never blocked. reg's
        // exit code 1 is also "access is denied", and anything else is no reading.
        const bool neverFailed = failedStart.ran && failedStart.exitCode == 1 &&
                                 regSaysNotFound(failedStart.error + QLatin1Char('\n') + failedStart.output);
        status.loadFailedUnread = !failedValue && !neverFailed;
        if (status.loadFailedUnread)
            qDebug().noquote() << "[PollingRate] the driver's failed start could not be read, exit code"
                               << failedStart.exitCode << failedStart.error.trimmed();
    } else {
        // A service known to be absent has no failed start to report. When its key could not be
        // read, the failed start is unknown too.
        status.loadFailedUnread = status.installedUnread;
    }
    const QStringList hvciQuery{
        QStringLiteral("query"),
        QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\"
                       "HypervisorEnforcedCodeIntegrity"),
        QStringLiteral("/v"), QStringLiteral("Enabled")};
    // Asked even when the driver is not installed, because _applyRefusal() needs the answer before
    // a first apply above 1000 Hz.
    const RegQuery hvci = co_await regQuery(hvciQuery);
    // reg ends with 1 when the value or its key is absent, which is how a Windows that never turned
    // memory integrity on reads: off. It also ends with 1 on a refused read, which its text tells apart
    // and which says nothing. Anything else (reg not started, stopped, another code, a value that does not
    // read, a number Windows does not write there) is no reading: it gates the fast rates as if it were on.
    const std::optional<quint32> hvciValue = queriedDword(hvci, QStringLiteral("Enabled"));
    // A value of 5 comes with exit code 0, so the "not found" branch does not apply either and
    // hvciKnown ends up false. hvciEnabled is false as well then, so it means "off" just when
    // hvciKnown is true.
    const bool hvciValueRead = hvciValue == 0u || hvciValue == 1u;
    status.hvciKnown = hvciValueRead || (hvci.ran && hvci.exitCode == 1 &&
                                         regSaysNotFound(hvci.error + QLatin1Char('\n') + hvci.output));
    status.hvciEnabled = hvciValue == 1u;
    // Needs both halves: a service key whose file is gone, or a file left without its service,
    // does not count as installed.
    status.installed = servicePresent && filePresent;
    // An unread state is asked again next time rather than kept for the engine's life.
    if (status.installedUnread || status.loadFailedUnread)
        gPollingStatusCache.reset();
    else
        gPollingStatusCache.get() = status;
    co_return status;
}

// Looks for "usbpr" beside the program first, then for "tools/usbpr" in the program's folder and
// up to seven parents. When neither exists it still returns the path beside the program, so a
// returned path does not prove that the folder is there.
QString PollingRateService::toolDir() {
    const QString exeDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    const QString beside = QDir(exeDir).filePath(QStringLiteral("usbpr"));
    if (QFileInfo(beside).isDir()) return QDir::toNativeSeparators(beside);
    QDir folder(exeDir);
    for (int level = 0; level < 8; ++level) {
        const QString candidate = folder.filePath(QStringLiteral("tools/usbpr"));
        if (QFileInfo(candidate).isDir()) return QDir::toNativeSeparators(candidate);
        // cdUp() fails at the root of the drive, which ends the search before the eighth level.
        if (!folder.cdUp()) break;
    }
    return QDir::toNativeSeparators(beside);
}

QString PollingRateService::driverDir() {
    if (pollingDriverOverride()) return QDir::toNativeSeparators(pollingDriverOverride()->driverDir);
    const QString tools = toolDir();
    const QString driver = QDir(tools).filePath(QStringLiteral("DRIVER"));
    // The DRIVER subfolder is optional: without it the tool folder itself is taken as the driver
    // folder.
    return QFileInfo(driver).isDir() ? QDir::toNativeSeparators(driver) : tools;
}

QList<PollingDevice> PollingRateService::_devicesFrom(const std::vector<usb::UsbGamepadInfo>& found) {
    QList<PollingDevice> devices;
    for (const usb::UsbGamepadInfo& info : found) {
        PollingDevice device;
        device.vid = info.vid;
        device.pid = info.pid;
        device.instanceId = QString::fromStdString(info.instanceId);
        device.usbInstanceId = QString::fromStdString(info.usbInstanceId);
        device.isComposite = info.isComposite;
        device.hasHidusbfFilter = info.hasHidusbfFilter;
        device.currentRateHz = info.currentRateHz;
        device.isXbox = info.isXbox;
        device.portSpeed = info.portSpeed;
        // Needs vid and pid, set above, for its label. A known model's name wins over the one the
        // system reports.
        const QString model = pollingModelName(device.vidPidLabel());
        device.name = model.isEmpty() ? QString::fromStdString(info.name) : model;
        devices << device;
    }
    // The stable sort keeps devices of the same name in scan order, so two identical controllers
    // keep their relative places for the same scan result.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const PollingDevice& a, const PollingDevice& b) { return a.name < b.name; });
    return devices;
}

// A failed scan gives the same empty list as a PC without a controller; the log line with the
// exception is what tells them apart.
QCoro::Task<QList<PollingDevice>> PollingRateService::scanDevices() {
    _log(QStringLiteral("scanDevices() démarrage (FFI natif)"));
    QElapsedTimer watch;
    watch.start();
    try {
        // The walk blocks in the system for a while: off the interface thread.
        const std::vector<usb::UsbGamepadInfo> found =
            co_await onWorker([] { return usb::scanUsbGamepads(); });
        QList<PollingDevice> devices = _devicesFrom(found);
        _log(QStringLiteral("scanDevices() → %1 manette(s) en %2 ms")
                 .arg(devices.size())
                 .arg(watch.elapsed()));
        co_return devices;
    } catch (const std::exception& e) {
        _log(QStringLiteral("scanDevices() exception: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return QList<PollingDevice>{};
}

// Whole thousands are shown in kHz: 500 gives "500 Hz", 1000 "1 kHz", 1500 "1500 Hz" and 8000 "8
// kHz".
QString PollingRateService::hzLabel(int hz) {
    if (hz < 1000 || hz % 1000 != 0) return QStringLiteral("%1 Hz").arg(hz);
    return QStringLiteral("%1 kHz").arg(hz / 1000);
}

// Gives the USB polling interval in the unit the port speed uses, and 0 for a rate of zero or
// less, which also avoids the division by zero.
int PollingRateService::bIntervalFor(int hz, int portSpeed) {
    if (hz <= 0) return 0;
    if (portSpeed == 2 || portSpeed == 3) {
        // Port speeds 2 and 3 count in steps of 125 µs as a power of two, so the halvings are
        // counted. 1000 Hz: 8, 4, 2, 1 is three halvings, interval 4. 8000 Hz: none, interval 1.
        // Stopping at 1.5 instead of 1 rounds rates in between: 3000 Hz goes 2.67, 1.33 and gives
        // 2.
        double x = 8000.0 / double(hz);
        int halvings = 0;
        while (x > 1.5) {
            x /= 2.0;
            ++halvings;
        }
        return halvings + 1;
    }
    // Other speeds count in whole milliseconds: 1000 Hz gives 1, 500 gives 2 and 125 gives 8. 4000
    // Hz would round to 0, a case _applyRefusal() keeps out by refusing more than 1000 Hz on these
    // ports.
    return int(std::lround(1000.0 / double(hz)));
}

// Picks the driver build, its patchXhci value and its rate value. Up to 1000 Hz the rate value is
// the rate itself; above that it is fixed per range: 2000 gives 31 and 4000 gives 62, both with
// "2khz-4khz", and 8000 gives 62 with "4khz-8khz". A rate in between takes the range above it, so
// 3000 is handled like 4000.
PollingVariant PollingRateService::variantFor(int hz) {
    if (hz <= 1000) return {QStringLiteral("NoPatch"), 0, hz};
    if (hz <= 2000) return {QStringLiteral("2khz-4khz"), 2, 31};
    if (hz <= 4000) return {QStringLiteral("2khz-4khz"), 2, 62};
    return {QStringLiteral("4khz-8khz"), 3, 62};
}

// Says that a usable digest is configured, not that the file is on disk.
bool PollingRateService::driverBuildShipped(const QString& variant) {
    return !_variantDigest(variant).isEmpty();
}

PollingTimeLimits PollingRateService::timeLimits() {
    // An override replaces the limits as a whole; it is not merged with the defaults one by one.
    return pollingTimeLimitsOverride().value_or(PollingTimeLimits{});
}

QString PollingRateService::_variantDigest(const QString& variant) {
    QString digest;
    if (pollingDriverOverride()) {
        digest = pollingDriverOverride()->digests.value(variant);
    } else {
        if (variant == QLatin1String("NoPatch"))
            digest = QString::fromUtf8(config::kPollingDriverSha256NoPatch);
        if (variant == QLatin1String("2khz-4khz"))
            digest = QString::fromUtf8(config::kPollingDriverSha256Patch2k4k);
        if (variant == QLatin1String("4khz-8khz"))
            digest = QString::fromUtf8(config::kPollingDriverSha256Patch4k8k);
    }
    // Done before the match because the pattern accepts lower-case digits alone, so a digest
    // configured in capitals or with spaces around it still passes. An unknown build name leaves
    // the digest empty, which fails the match.
    digest = digest.trimmed().toLower();
    // Anything but 64 hexadecimal digits trusts no file.
    static const QRegularExpression kSha256(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    return kSha256.match(digest).hasMatch() ? digest : QString();
}

bool PollingRateService::_regListsKey(const QString& output, const QString& key) {
    // reg names a key with its hive written out ("HKEY_LOCAL_MACHINE\\…") on a line of its own.
    QString full = key;
    // mid(4) drops "HKLM" and keeps the backslash after it, so the long hive name joins the rest
    // of the path correctly.
    if (full.startsWith(QLatin1String("HKLM\\"), Qt::CaseInsensitive))
        full = QStringLiteral("HKEY_LOCAL_MACHINE") + full.mid(4);
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        // The whole line has to match: a subkey line such as "…\hidusbf\Enum" does not prove that
        // the key itself was listed. Trimming also removes the carriage return left by the split.
        if (line.trimmed().compare(full, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

std::optional<quint32> PollingRateService::_regDwordValue(const QString& output, const QString& name) {
    // "    <name>    REG_DWORD    0x<hex>" on a line of its own; reg prints the type name untranslated.
    const QRegularExpression line(
        QStringLiteral("^[ \\t]*%1[ \\t]+REG_DWORD[ \\t]+0x([0-9a-f]{1,8})[ \\t]*\\r?$")
            .arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // "    Enabled    REG_DWORD    0x1" gives 1. The name is escaped so that it matches literally,
    // \r? allows for Windows line ends, and at most eight hexadecimal digits always fit in 32
    // bits.
    const QRegularExpressionMatch match = line.match(output);
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    const quint32 value = match.captured(1).toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return value;
}

// Gives the first reason to refuse, or none when the operation may go on. Only the id checks apply
// at 1000 Hz or less; the memory integrity and port checks are for faster rates.
std::optional<QString> PollingRateService::_applyRefusal(const PollingDevice& device, int hz,
                                                         const QStringList& furtherIds,
                                                         const PollingGlobalStatus& status) {
    // Every id goes into an elevated script: only the form Windows gives them passes.
    if (device.instanceId.isEmpty()) return kPollingInvalidId;
    // An empty usbInstanceId or further id is let through here because nodeSet() leaves it out of
    // the script. The instanceId has no such way out and was required above.
    for (const QString& id : QStringList{device.instanceId, device.usbInstanceId} + furtherIds) {
        if (!id.isEmpty() && !BoostService::_isDeviceInstanceId(id)) return kPollingInvalidId;
    }
    if (hz > 1000 && status.hvciEnabled)
        return QStringLiteral(
            "Memory Integrity (isolation du noyau) doit être désactivée pour dépasser 1000 Hz");
    if (hz > 1000 && !status.hvciKnown)
        return QStringLiteral(
            "État de Memory Integrity (isolation du noyau) inconnu : impossible de confirmer qu'elle est "
            "désactivée pour dépasser 1000 Hz");
    // Faster rates need an interval shorter than one millisecond, which bIntervalFor() can express
    // just for port speeds 2 and 3. An unknown speed is refused too, shown as "?".
    if (hz > 1000 && device.portSpeed != 2 && device.portSpeed != 3) {
        const QString speed = device.portSpeed == 0   ? QStringLiteral("LS")
                              : device.portSpeed == 1 ? QStringLiteral("FS")
                                                      : QStringLiteral("?");
        return QStringLiteral("La manette est sur un port %1 : %2 nécessite un port USB High Speed")
            .arg(speed, hzLabel(hz));
    }
    return std::nullopt;
}

// Detaches and restores the device, its USB parent and the further ids, but the registry key to
// change is that of instanceId alone. On a port of speed 3, 1000 Hz fills in PATCH_XHCI 0,
// B_INTERVAL 4 and RATE_VALUE 1000; 8000 Hz fills in 3, 1 and 62.
QString PollingRateService::_applyScript(const PollingDevice& device, int hz, const QStringList& furtherIds) {
    const PollingVariant variant = variantFor(hz);
    const QStringList nodes = nodeSet(device, furtherIds);
    const QString apply =
        filled(QString::fromUtf8(pollingscripts::k_apply),
               {{QStringLiteral("DETACH_BLOCK"),
                 nodeLines(nodes, QStringLiteral("Remove-DevNode"), QStringLiteral(" | Out-Null"))},
                {QStringLiteral("REENUM_BLOCK"), nodeLines(nodes, QStringLiteral("Restore-DevNode"))},
                {QStringLiteral("TARGET_KEY"),
                 escaped(QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Enum\\") + device.instanceId)},
                {QStringLiteral("TARGET_INSTANCE_ID"), escaped(device.instanceId)},
                {QStringLiteral("PATCH_XHCI"), QString::number(variant.patchXhci)},
                {QStringLiteral("B_INTERVAL"), QString::number(bIntervalFor(hz, device.portSpeed))},
                {QStringLiteral("RATE_VALUE"), QString::number(variant.rateValue)},
                {QStringLiteral("TARGET_HZ"), QString::number(hz)},
                {QStringLiteral("HZ_LABEL"), escaped(hzLabel(hz))}});
    return driverScript(variant.name, apply);
}

// Does without driverScript(), as no driver file is put in place: a restore therefore works even
// when no build is shipped.
QString PollingRateService::_restoreScript(const PollingDevice& device) {
    const QStringList nodes = nodeSet(device, {});
    const QString restore =
        filled(QString::fromUtf8(pollingscripts::k_restore),
               {{QStringLiteral("REMOVE_BLOCK"), nodeLines(nodes, QStringLiteral("Remove-HidusbfFilter"))},
                {QStringLiteral("DETACH_BLOCK"), restoreDetachLines(nodes)},
                {QStringLiteral("REENUM_BLOCK"), nodeLines(nodes, QStringLiteral("Restore-DevNode"))}});
    return library() + restore;
}

// Installs the build used up to 1000 Hz; a later apply brings in another build through the same
// refresh when its rate needs one.
QString PollingRateService::_installScript() {
    return driverScript(QStringLiteral("NoPatch"), QString::fromUtf8(pollingscripts::k_install));
}

// Needs no driver build either, so the driver can be removed where installing is unavailable.
QString PollingRateService::_uninstallScript() {
    return library() + QString::fromUtf8(pollingscripts::k_uninstall);
}

QCoro::Task<PollingApplyResult> PollingRateService::applyRate(PollingDevice device, int hz,
                                                              QStringList furtherIds,
                                                              PollingGlobalStatus status) {
    // Runs before the script is built, since the ids end up in text that runs elevated. The status
    // is not read again here, so it is as fresh as the caller made it.
    if (const std::optional<QString> refusal = _applyRefusal(device, hz, furtherIds, status))
        co_return failed(*refusal);
    if (!rateAvailable(hz)) co_return failed(kPollingRateUnavailable);
    const PollingVariant variant = variantFor(hz);
    _log(QStringLiteral("applyRate %1 target=%2Hz variant=%3 patchXhci=%4 bInterval=%5 filterId=%6")
             .arg(device.name)
             .arg(hz)
             .arg(variant.name)
             .arg(variant.patchXhci)
             .arg(bIntervalFor(hz, device.portSpeed))
             .arg(device.instanceId));
    co_return co_await _runElevated(_applyScript(device, hz, furtherIds), QStringLiteral("apply"));
}

QCoro::Task<PollingApplyResult> PollingRateService::restoreDevice(PollingDevice device) {
    // A rate of 0 switches off the checks for fast rates, so the default status passed here is not
    // looked at and just the ids are verified.
    if (const std::optional<QString> refusal = _applyRefusal(device, 0, {}, {})) co_return failed(*refusal);
    _log(QStringLiteral("restoreDevice %1 filterId=%2").arg(device.name, device.instanceId));
    co_return co_await _runElevated(_restoreScript(device), QStringLiteral("restore"));
}

// The one operation that takes a progress callback; the other three leave it empty, and
// _runElevated() then starts no progress timer.
QCoro::Task<PollingApplyResult> PollingRateService::installDriverOnly(PollingProgress onProgress) {
    _log(QStringLiteral("installDriverOnly()"));
    if (!installAvailable()) co_return failed(kPollingInstallUnavailable);
    co_return co_await _runElevated(_installScript(), QStringLiteral("install_only"), std::move(onProgress));
}

QCoro::Task<PollingApplyResult> PollingRateService::uninstallDriver() {
    _log(QStringLiteral("uninstallDriver()"));
    co_return co_await _runElevated(_uninstallScript(), QStringLiteral("uninstall"));
}

QString PollingRateService::_psSingle(const QString& text) {
    return BoostService::_psQuoted(text);
}

QString PollingRateService::_runFile(const QString& body, const QString& transcriptPath,
                                     const QString& progressPath, const QString& resultPath) {
    // The transcript starts first so that it covers the head, the body and the tail. The line
    // break is added when the body lacks one, as its last line would otherwise run into the first
    // line of the tail.
    return QStringLiteral("Start-Transcript -Path '") + escaped(transcriptPath) +
           QStringLiteral("' -Force | Out-Null\n") +
           filled(QString::fromUtf8(pollingscripts::k_wrapper_head),
                  {{QStringLiteral("PROGRESS"), escaped(progressPath)}}) +
           body + (body.endsWith(QLatin1Char('\n')) ? QString() : QStringLiteral("\n")) +
           filled(QString::fromUtf8(pollingscripts::k_wrapper_tail),
                  {{QStringLiteral("RESULT"), escaped(resultPath)}});
}

// "45|Copie" gives 45 and "Copie", and "45" alone gives 45 with an empty label. Text that is not a
// number from 0 to 99 gives none, so a file caught half-written is skipped until the next tick.
// 100 is left out too: the end is told by the result file.
std::optional<std::pair<int, QString>> PollingRateService::_parseProgress(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(withoutMark(bytes)).trimmed();
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    const QString number = (bar < 0 ? text : text.left(bar)).trimmed();
    const QString label = bar < 0 ? QString() : text.mid(bar + 1).trimmed();
    bool ok = false;
    const int percent = number.toInt(&ok);
    if (!ok || percent < 0 || percent > 99) return std::nullopt;
    return std::make_pair(percent, label);
}

// Members that are missing or null take their defaults, so an object without "ok" is a failure. A
// member of the wrong type, such as "ok" given as the text "true", makes the whole result
// unreadable.
PollingApplyResult PollingRateService::_parseResult(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(withoutMark(bytes), &error);
    if (error.error != QJsonParseError::NoError)
        return failed(withDetail(kPollingUnreadableResult, error.errorString()));
    if (!document.isObject()) return failed(kPollingUnreadableResult);
    const QJsonObject object = document.object();
    // Stores the member in `out` and says whether its type is acceptable, so the readings further
    // down can't meet an unexpected type.
    const auto member = [&](const QString& name, QJsonValue::Type type, QJsonValue& out) {
        out = object.value(name);
        return out.isUndefined() || out.isNull() || out.type() == type;
    };
    QJsonValue ok;
    QJsonValue replug;
    QJsonValue message;
    QJsonValue errorText;
    QJsonValue detail;
    QJsonValue restart;
    if (!member(QStringLiteral("ok"), QJsonValue::Bool, ok) ||
        !member(QStringLiteral("needsReplug"), QJsonValue::Bool, replug) ||
        !member(QStringLiteral("needsRestart"), QJsonValue::Bool, restart) ||
        !member(QStringLiteral("message"), QJsonValue::String, message) ||
        !member(QStringLiteral("error"), QJsonValue::String, errorText) ||
        !member(QStringLiteral("detail"), QJsonValue::String, detail)) {
        return failed(kPollingUnreadableResult);
    }
    PollingApplyResult result;
    result.ok = ok.toBool(false);
    result.needsReplug = replug.toBool(false);
    QString failure = errorText.toString();
    // On success the needsReplug flag alone tells the caller; on failure the advice is also added
    // to the message, ahead of the technical detail.
    if (!result.ok && result.needsReplug) failure = followedBy(failure, kPollingReplugAfterFailure);
    result.message = result.ok ? message.toString() : withDetail(failure, detail.toString());
    result.needsRestart = restart.toBool(false);
    return result;
}

// None means that the check itself failed. _runElevated() treats this like "not elevated" and just
// logs it differently.
QCoro::Task<std::optional<bool>> PollingRateService::_isRunningAsAdmin() {
    try {
        co_return co_await BoostService::isRunningAsAdminWithin(timeLimits().adminCheck);
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

// Prepares the files, runs the script and reads its outcome. `body` and `op` are taken by value
// because they are used after several suspensions.
QCoro::Task<PollingApplyResult> PollingRateService::_runElevated(QString body, QString op,
                                                                 PollingProgress onProgress) {
    // Everything of one run lives in a fresh folder only this user can write, gone when the run ends:
    // no other program can swap the script before the elevated start or plant a result.
    std::unique_ptr<QTemporaryDir> dir;
    QString scriptPath;
    QString resultPath;
    QString transcriptPath;
    QString progressPath;
    QString refusalPath;
    QString bootstrap;
    try {
        // `dir` is declared outside the try block because the folder has to last until the
        // function returns: its refusal, transcript and result files are read after the run.
        dir = BoostService::_makeElevationFolder(QStringLiteral("vantrel-polling-"));
        const QString base = QDir::toNativeSeparators(dir->path()) + QDir::separator();
        const QString stem = base + QStringLiteral("vantrel_polling_") + op;
        scriptPath = stem + QStringLiteral(".ps1");
        resultPath = stem + QStringLiteral("_result.json");
        transcriptPath = stem + QStringLiteral("_log.txt");
        progressPath = stem + QStringLiteral("_progress.txt");
        refusalPath = stem + QStringLiteral("_refused.txt");
        // The hash is made from the bytes the write returned, not from the script text, and goes
        // into the bootstrap, which can then refuse a file that no longer matches.
        const QByteArray written = BoostService::_writeScriptFile(
            scriptPath, _runFile(body, transcriptPath, progressPath, resultPath));
        bootstrap =
            BoostService::_elevatedBootstrap(scriptPath, BoostService::_sha256Hex(written), refusalPath);
    } catch (const std::exception& e) {
        co_return failed(withDetail(QStringLiteral("Impossible de préparer le script de l'opération."),
                                    QString::fromUtf8(e.what())));
    }

    // A failed check goes through the prompt: one prompt too many at worst, never an elevated step run
    // without elevation.
    const std::optional<bool> admin = co_await _isRunningAsAdmin();
    const bool elevated = admin.value_or(false);
    _log(QStringLiteral("runElevated op=%1 alreadyElevated=%2")
             .arg(op, !admin     ? QStringLiteral("unknown")
                      : elevated ? QStringLiteral("true")
                                 : QStringLiteral("false")));

    QTimer progressTimer;
    if (onProgress) {
        progressTimer.setInterval(300);
        // The lambda holds its own copies of the path and the callback. A missing file or an
        // unreadable figure is skipped, so the progress shown stays where it was.
        QObject::connect(&progressTimer, &QTimer::timeout, [progressPath, onProgress] {
            if (const std::optional<QByteArray> bytes = readFileBytes(progressPath)) {
                if (const auto reading = _parseProgress(*bytes)) onProgress(reading->first, reading->second);
            }
        });
        progressTimer.start();
    }
    // Already elevated: the bootstrap runs here. Otherwise one prompt, and the launcher waits for the
    // hidden elevated PowerShell to end. The scripts bound their own waits, but not a step that hangs
    // inside Windows, nor a prompt left unanswered: past the limit the run is given up.
    const QString command = elevated ? bootstrap : BoostService::_elevationLauncher(bootstrap);
    BoostService::PsOptions options;
    options.timeLimit = limitOf(op);
    const BoostService::PsResult launcher = co_await BoostService::runPowerShell(command, options);
    // Stopped before the outcome is examined, so no progress report follows the end of the run.
    progressTimer.stop();
    // When already elevated, the process started here is the bootstrap and its result counts
    // directly. Otherwise it is the launcher, whose output first has to be translated into what
    // happened to the elevated run.
    const BoostService::PsResult run = elevated ? launcher : BoostService::_launcherOutcome(launcher);

    if (run.status == BoostService::PsStatus::NotStarted)
        co_return failed(withDetail(QStringLiteral("Impossible de lancer PowerShell."), run.error));
    // The bootstrap's own refusal (a script changed after it was written) is the clearest reason.
    if (const std::optional<QByteArray> refusal = readFileBytes(refusalPath)) {
        QString text = QString::fromUtf8(withoutMark(*refusal)).trimmed();
        // Drops the six characters of the "ERROR:" prefix, which mean nothing to the user.
        if (text.startsWith(QLatin1String("ERROR:"))) text = text.mid(6);
        co_return failed(text);
    }
    if (run.status == BoostService::PsStatus::Declined) co_return failed(kPollingCancelled);
    // Returns without reading the result file, because the elevated run may still be at work in
    // the folder. The flag set below lets the caller tell this from an ordinary failure.
    if (run.status == BoostService::PsStatus::TimedOut) {
        _log(QStringLiteral("runElevated op=%1 gave up after %2 ms").arg(op).arg(options.timeLimit.count()));
        PollingApplyResult result = failed(timedOutText(op));
        result.timedOut = true;
        co_return result;
    }
    if (!run.ok()) {
        // A launcher that printed and reported nothing leaves only the runner's own generic words as
        // the error, which would say the sentence a second time.
        const bool silent =
            !elevated && launcher.output.trimmed().isEmpty() && launcher.error.trimmed().isEmpty();
        // The sentence names the exit code just when it is positive; zero or a negative one would
        // tell the user nothing.
        if (run.exitCode > 0) {
            const QString launchFailed =
                QStringLiteral("Le lancement en administrateur a échoué (code %1).").arg(run.exitCode);
            co_return failed(silent ? launchFailed : withDetail(launchFailed, run.error));
        }
        if (silent)
            co_return failed(QStringLiteral(
                "Le lancement en administrateur n'a pas été confirmé : PowerShell n'a rien répondu."));
        co_return failed(withDetail(QStringLiteral("Le lancement en administrateur a échoué."), run.error));
    }
    // Serves the log alone: a missing or empty transcript does not change the outcome.
    if (const std::optional<QByteArray> transcript = readFileBytes(transcriptPath)) {
        const QString text = QString::fromUtf8(withoutMark(*transcript)).trimmed();
        if (!text.isEmpty()) _log(QStringLiteral("runElevated op=%1 transcript:\n%2").arg(op, text));
    }
    const std::optional<QByteArray> result = readFileBytes(resultPath);
    // PowerShell ending well is not enough: without a result file the operation counts as failed.
    if (!result) co_return failed(unconfirmedText(op));
    _log(QStringLiteral("runElevated op=%1 result=%2").arg(op, QString::fromUtf8(withoutMark(*result))));
    co_return _parseResult(*result);
}

void PollingRateService::_overrideDriverForTests(std::optional<QString> driverDir,
                                                 QHash<QString, QString> digests) {
    // No folder goes back to the configured driver, and the digests passed with it are ignored.
    if (!driverDir) {
        pollingDriverOverride().reset();
        return;
    }
    pollingDriverOverride() = PollingDriverOverride{*driverDir, std::move(digests)};
}

void PollingRateService::_overrideTimeLimitsForTests(std::optional<PollingTimeLimits> limits) {
    pollingTimeLimitsOverride() = limits;
}

void PollingRateService::_log(const QString& message) {
    const QString line = QStringLiteral("[POLLING] ") + isoLocalNow() + QLatin1Char(' ') + message;
    // Written before the file is tried, so the message still reaches the debug output when the
    // profile folder is unknown or the log can't be opened. A logging problem does not stop the
    // operation being logged.
    qDebug().noquote() << line;
    const QString profile = UserFolders::userProfile();
    if (profile.isEmpty()) return;
    const QString folder = QDir(profile).filePath(QStringLiteral("Documents/Vantrel/logs"));
    if (!QDir().mkpath(folder)) return;
    QFile file(QDir(folder).filePath(QStringLiteral("polling_rate.log")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write((line + QLatin1Char('\n')).toUtf8());
    file.flush();
}

}  // namespace vantrel
