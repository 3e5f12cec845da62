#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace vantrel::usb {
struct UsbGamepadInfo;
}

namespace vantrel {

// One USB game controller as the polling-rate tab lists it.
struct PollingDevice {
    QString name;
    int vid = 0;
    int pid = 0;
    QString instanceId;     // the node that receives the filter (a composite device's parent)
    QString usbInstanceId;  // a second node handled with it; the scan gives the same id
    bool isComposite = false;
    bool hasHidusbfFilter = false;
    int currentRateHz = 0;
    bool isXbox = false;
    int portSpeed = -1;  // 0 low, 1 full, 2 high, 3 super speed, -1 unknown

    // "054C:0CE6"
    QString vidPidLabel() const;
};

struct PollingGlobalStatus {
    bool installed = false;    // the service key exists and the driver file is in place
    bool loadFailed = false;   // Windows recorded a failed start of the driver
    bool hvciEnabled = false;  // memory integrity is on
    // Windows answered for memory integrity; otherwise hvciEnabled says nothing and it may be on.
    bool hvciKnown = false;
    // Windows would not say whether the service key exists (a refused or failed query): `installed` then
    // says nothing, and the driver may well be there.
    bool installedUnread = false;
    // Windows would not say whether the driver's start failed (a refused or failed query, or a service
    // whose own state was not read): `loadFailed` then says nothing, and the driver may well be blocked.
    bool loadFailedUnread = false;
};

struct PollingApplyResult {
    bool ok = false;
    // The script's message on success; on failure a French sentence, then the technical text of the
    // error, when there is one, after "Détail : ".
    QString message;
    // A device the run took off may not have come back: it must be unplugged and plugged in again. On a
    // success the setting takes effect then; on a failure the message says so after the error.
    bool needsReplug = false;
    // Done only in part: Windows finishes it at its next start (a locked driver file replaced then, a
    // service or a file still in use deleted then). The message says so; it is no success yet.
    bool needsRestart = false;
    // The run passed its time limit and was given up: what it did is unknown, and the elevated script
    // may still be running. Always a failure; the message says what the user can do.
    bool timedOut = false;
};

// How long each step of an operation may take before it is given up. Each elevated run's limit covers
// the consent prompt as well as the script: the waits the scripts make themselves, PowerShell's start
// and the compile of their helper classes, and a user who takes a while to answer the prompt.
struct PollingTimeLimits {
    // One PowerShell start that asks Windows one question: seconds at worst on a slow, busy PC.
    std::chrono::milliseconds adminCheck{30'000};
    // Fixed waits of up to 2.5 s (detach) + 10 s (service stop) + 14 s (copy retries), a device scan
    // through WMI, three helper classes compiled, devices detached one by one: about a minute and a half
    // on a slow PC, plus the prompt.
    std::chrono::milliseconds install{240'000};
    // The same driver refresh, plus the 6 s before the check of the live interval.
    std::chrono::milliseconds apply{240'000};
    // The compile, the detach and its 2.5 s, the re-enumeration: under a minute, plus the prompt.
    std::chrono::milliseconds restore{180'000};
    // The compile, a device scan through WMI, the service's stop and removal: about a minute, plus the
    // prompt.
    std::chrono::milliseconds uninstall{180'000};
};

// What a target rate needs from the driver: its build, the controller patch and the stored rate code.
struct PollingVariant {
    QString name;  // "NoPatch", "2khz-4khz", "4khz-8khz"
    int patchXhci = 0;
    int rateValue = 0;
};

using PollingProgress = std::function<void(int percent, const QString& label)>;

// The polling-rate driver module ("Vantrel OC", the outside hidusbf lower filter): its status, the
// controllers it can act on, and its four operations, run elevated through scripts filled in here. No
// operation raises: a failure is a false flag, an empty list or a failed result. One operation at a
// time (the tab's busy flag sees to it).
class PollingRateService {
public:
    // Cached for the engine's life unless forced; a status whose service key could not be read is not.
    static QCoro::Task<PollingGlobalStatus> readStatus(bool force = false);
    static QString toolDir();
    static QString driverDir();
    static QCoro::Task<QList<PollingDevice>> scanDevices();
    static QString hzLabel(int hz);
    static int bIntervalFor(int hz, int portSpeed);
    static PollingVariant variantFor(int hz);
    // Whether this version carries the digest of a driver build ("NoPatch", "2khz-4khz", "4khz-8khz"):
    // without it every install or apply that needs that build would be refused by its own check, so it
    // is refused before anything runs and the tab does not offer it.
    static bool driverBuildShipped(const QString& variant);
    // The install needs the "NoPatch" build; an apply the build of its rate.
    static bool installAvailable() { return driverBuildShipped(QStringLiteral("NoPatch")); }
    static bool rateAvailable(int hz) { return driverBuildShipped(variantFor(hz).name); }
    static PollingTimeLimits timeLimits();

    static QCoro::Task<PollingApplyResult> applyRate(PollingDevice device, int hz, QStringList furtherIds,
                                                     PollingGlobalStatus status);
    static QCoro::Task<PollingApplyResult> restoreDevice(PollingDevice device);
    static QCoro::Task<PollingApplyResult> installDriverOnly(PollingProgress onProgress = {});
    static QCoro::Task<PollingApplyResult> uninstallDriver();

    // Given up (PollingApplyResult::timedOut) when the run passes the operation's limit.
    static QCoro::Task<PollingApplyResult> _runElevated(QString body, QString op,
                                                        PollingProgress onProgress = {});
    // None when the check itself failed.
    static QCoro::Task<std::optional<bool>> _isRunningAsAdmin();
    static QString _psSingle(const QString& text);
    static void _log(const QString& message);

    // The pieces, apart for the tests.
    // The REG_DWORD value `name` (case-insensitive, as Windows names values) from the output of
    // "reg query <key> /v <name>"; none when no such line is printed or its number does not read.
    static std::optional<quint32> _regDwordValue(const QString& output, const QString& name);
    // Whether "reg query <key>" printed the key itself ("HKLM\\…" as "HKEY_LOCAL_MACHINE\\…").
    static bool _regListsKey(const QString& output, const QString& key);
    static QList<PollingDevice> _devicesFrom(const std::vector<usb::UsbGamepadInfo>& found);
    // Why an apply or restore must not run, before anything does; none when it may.
    static std::optional<QString> _applyRefusal(const PollingDevice& device, int hz,
                                                const QStringList& furtherIds,
                                                const PollingGlobalStatus& status);
    static QString _applyScript(const PollingDevice& device, int hz, const QStringList& furtherIds);
    static QString _restoreScript(const PollingDevice& device);
    static QString _installScript();
    static QString _uninstallScript();
    // The file the elevated PowerShell runs: transcript, wrapper, the body, the result.
    static QString _runFile(const QString& body, const QString& transcriptPath, const QString& progressPath,
                            const QString& resultPath);
    // "<percent>|<label>" in 0..99; none for anything else.
    static std::optional<std::pair<int, QString>> _parseProgress(const QByteArray& bytes);
    // The result file's JSON object.
    static PollingApplyResult _parseResult(const QByteArray& bytes);
    // The digest shipped for a driver build (lower-case hexadecimal; empty when none was built in).
    static QString _variantDigest(const QString& variant);
    // Tests: a driver folder and the digests shipped for its builds, in place of the program's own
    // (none: the program's own again).
    static void _overrideDriverForTests(std::optional<QString> driverDir,
                                        QHash<QString, QString> digests = {});
    // Tests: shorter limits (none: the real ones again).
    static void _overrideTimeLimitsForTests(std::optional<PollingTimeLimits> limits);
};

}  // namespace vantrel
