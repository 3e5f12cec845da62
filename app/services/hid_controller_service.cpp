/*
 * Finds Sony controllers among the system's HID interfaces, decodes their input reports and moves
 * feature reports through a replaceable backend. A scan takes ids from the path or the device,
 * scores each Sony interface, sorts by score and keeps one result per device instance. The open
 * test and feature report operations pick their backend on the calling thread and hand it to a
 * worker, which loads it before touching the device.
 */
#include "app/services/hid_controller_service.h"

#include "app/common/worker_task.h"
#include "app/services/hid_poller.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <mutex>
#include <vector>

namespace vantrel {

namespace {

// Guards gInstalledBackend, which may be replaced on one thread while another asks for the
// backend.
std::mutex gBackendMutex;
std::shared_ptr<hid::HidBackend> gInstalledBackend;

void logHidLine(std::string_view line) {
    qDebug().noquote() << QString::fromUtf8(line.data(), qsizetype(line.size()));
}

}  // namespace

HidControllerService::HidControllerService(ControllerInfo info) : _info(std::move(info)) {}

// Hands out shared ownership, so work already under way keeps its backend alive when another is
// installed. The inner block releases the lock before the system backend is requested, so that
// call does not run under gBackendMutex.
std::shared_ptr<hid::HidBackend> HidControllerService::backend() {
    {
        std::lock_guard lock(gBackendMutex);
        if (gInstalledBackend) return gInstalledBackend;
    }
    return hid::systemHidBackend(&logHidLine);
}

void HidControllerService::installBackend(std::shared_ptr<hid::HidBackend> backend) {
    std::lock_guard lock(gBackendMutex);
    gInstalledBackend = std::move(backend);
}

bool HidControllerService::Ffi::load() {
    return backend()->load();
}

// The path is lower-cased first because the patterns accept lower-case hex only:
// "VID_054C&PID_0CE6" gives 0x054C and 0x0CE6. Four hex digits always fit the 16-bit casts.
std::optional<hid::DeviceIds> HidControllerService::_idsFromPath(const QString& path) {
    static const QRegularExpression vidPattern(QStringLiteral("vid_([0-9a-f]{4})"));
    static const QRegularExpression pidPattern(QStringLiteral("pid_([0-9a-f]{4})"));
    const QString lower = path.toLower();
    const QRegularExpressionMatch vid = vidPattern.match(lower);
    const QRegularExpressionMatch pid = pidPattern.match(lower);
    if (!vid.hasMatch() || !pid.hasMatch()) return std::nullopt;
    bool vidOk = false, pidOk = false;
    const uint vendor = vid.captured(1).toUInt(&vidOk, 16);
    const uint product = pid.captured(1).toUInt(&pidOk, 16);
    if (!vidOk || !pidOk) return std::nullopt;
    return hid::DeviceIds{std::uint16_t(vendor), std::uint16_t(product)};
}

// The path mark is checked first because it settles the score without asking the device. Each way
// the usage query can fail gives 1, not 0, so such an interface ranks below a confirmed game pad
// but is not treated as a rejected collection by scanAll.
int HidControllerService::_gamepadScore(const QString& path) {
    static const QRegularExpression collectionPattern(QStringLiteral("&col([0-9a-f]{2})"));
    const QRegularExpressionMatch collection = collectionPattern.match(path.toLower());
    if (collection.hasMatch()) {
        const int value = collection.captured(1).toInt(nullptr, 16);
        // The mark is hexadecimal: "&col01" goes on to the usage query, "&col02" scores 0 here,
        // and "&col0a" is read as 10.
        if (value > 1) {
            qDebug().noquote()
                << QStringLiteral("[HID]   → score 0 (collection non-gamepad col=%1)").arg(value);
            return 0;
        }
    }
    const std::shared_ptr<hid::HidBackend> hid = backend();
    if (!hid->usageQueryAvailable()) {
        qDebug().noquote() << "[HID]   → score 1 (heuristique défaut, HidP non dispo)";
        return 1;
    }
    const hid::UsageReading usage = hid->readUsage(path.toStdString());
    switch (usage.status) {
        case hid::UsageStatus::Unavailable:
            qDebug().noquote() << "[HID]   → score 1 (heuristique défaut, HidP non dispo)";
            return 1;
        case hid::UsageStatus::OpenFailed:
            qDebug().noquote() << QStringLiteral(
                                      "[HID]   → score 1 (CreateFile échoué pour scoring, handle=%1)")
                                      .arg(usage.openResult);
            return 1;
        case hid::UsageStatus::PreparsedDataFailed:
            qDebug().noquote() << "[HID]   → score 1 (GetPreparsedData échoué)";
            return 1;
        case hid::UsageStatus::CapsFailed:
            qDebug().noquote() << "[HID]   → score 1 (GetCaps NTSTATUS inattendu)";
            return 1;
        case hid::UsageStatus::Ok:
            break;
    }
    // In the HID standard, page 1 is Generic Desktop, where usage 4 is a joystick and usage 5 a
    // game pad. The page must match too, since usage numbers repeat across pages.
    if (usage.usagePage == 1 && (usage.usage == 5 || usage.usage == 4)) {
        qDebug().noquote() << "[HID]   → score 2 (Gamepad confirmé)";
        return 2;
    }
    qDebug().noquote() << "[HID]   → score 0 (usage non-gamepad)";
    return 0;
}

// For \\?\hid#vid_054c&pid_0ce6#8&1f3a&0&0000#{class} the parts at 0 and 1 are the prefix and the
// ids, and part 2 is 8&1f3a&0&0000.
QString HidControllerService::_instanceSegment(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('#'));
    return parts.size() > 2 ? parts[2] : path;
}

QList<ControllerInfo> HidControllerService::scanAll() {
    if (!Ffi::load()) {
        qDebug().noquote() << "[HID] ERREUR: _Ffi.load() a échoué → pas de scan";
        return {};
    }
    const std::shared_ptr<hid::HidBackend> hid = backend();
    const std::optional<std::vector<std::string>> paths = hid->interfacePaths();
    // A missing list is a failure; a list that is present but empty goes on and ends as a scan
    // with 0 controllers.
    if (!paths) {
        qDebug().noquote() << "[HID] ERREUR: deviceInfoSet invalide";
        return {};
    }

    struct Candidate {
        int score;
        ControllerInfo info;
    };
    std::vector<Candidate> candidates;
    for (const std::string& raw : *paths) {
        const QString path = QString::fromStdString(raw);
        std::optional<hid::DeviceIds> ids = _idsFromPath(path);
        // The device is asked for its ids only when the path does not carry both.
        if (!ids) ids = hid->readAttributes(raw);
        // Other vendors are dropped before scoring, so their interfaces are never queried for
        // usage.
        if (!ids || ids->vendorId != kSonyVendorId) continue;
        ControllerInfo info{path, ids->vendorId, ids->productId, controllerTypeForProductId(ids->productId)};
        candidates.push_back({_gamepadScore(path), std::move(info)});
    }
    // Highest score first, with ties left in the order the backend listed them. The loop below
    // relies on this: a score-0 interface is judged only after every better one has had its chance
    // to be kept.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });

    // One interface per device instance. A score-0 interface (another collection of a device) is kept
    // only when no kept instance shares its leading part: on Windows the collections of one device
    // differ after the first "&" of their instance (8&1f3a&0&0000, 8&1f3a&0&0001). A key without "&"
    // (a hidraw node) has no such part, and /dev/hidraw3 is no collection of /dev/hidraw30.
    QStringList taken;
    QList<ControllerInfo> result;
    for (Candidate& candidate : candidates) {
        const QString key = _instanceSegment(candidate.info.devicePath);
        // The first interface met for an instance has its best score, so later ones with the same
        // key can go.
        if (taken.contains(key)) continue;
        if (candidate.score == 0 && key.contains(QLatin1Char('&'))) {
            const QString prefix = key.section(QLatin1Char('&'), 0, 0);
            const bool sibling = std::any_of(taken.cbegin(), taken.cend(),
                                             [&](const QString& other) { return other.startsWith(prefix); });
            if (sibling) continue;
        }
        taken << key;
        result << std::move(candidate.info);
    }

    QStringList names;
    for (const ControllerInfo& info : result) names << controllerModelName(info.type);
    qDebug().noquote() << QStringLiteral("[HID] scanAll() → %1 manette(s): %2")
                              .arg(result.size())
                              .arg(names.join(QStringLiteral(", ")));
    return result;
}

// Byte 0 is skipped and bytes 1 to 4 hold the sticks in both layouts; after that the order depends
// on the type. The size check covers every index up to 9.
std::optional<ControllerState> HidControllerService::parseBytes(QByteArrayView report, ControllerType type) {
    if (report.size() < 10) return std::nullopt;
    // The unsigned cast keeps byte 0xFF at 255; a plain char could turn it into -1.
    const auto at = [&](qsizetype i) { return int(static_cast<unsigned char>(report[i])); };
    ControllerState s;
    s.type = type;
    s.lx = at(1);
    s.ly = at(2);
    s.rx = at(3);
    s.ry = at(4);
    if (type == ControllerType::ds5 || type == ControllerType::ds5Edge) {
        s.l2 = at(5);
        s.r2 = at(6);
        s.buttons0 = at(8);
        s.buttons1 = at(9);
        // A report of exactly 10 bytes passes the check above but ends at index 9, so the third
        // button byte counts as 0.
        s.buttons2 = report.size() > 10 ? at(10) : 0;
    } else {
        s.buttons0 = at(5);
        s.buttons1 = at(6);
        s.buttons2 = at(7);
        s.l2 = at(8);
        s.r2 = at(9);
    }
    // The low four bits of the first button byte hold the direction: 0x28 gives a dpad of 8, while
    // buttons0 keeps the whole byte.
    s.dpad = s.buttons0 & 0x0F;
    return s;
}

// Id 0x83 with data {1, 256} becomes 83 01 00 followed by zeros, as 256 has no low bits set. The
// count is capped at one less than the buffer because the id takes the first byte.
hid::FeatureReport HidControllerService::_featureBuffer(int reportId, const QList<int>& data) {
    hid::FeatureReport buffer{};
    buffer[0] = std::uint8_t(reportId & 0xFF);
    const qsizetype count = std::min<qsizetype>(data.size(), qsizetype(buffer.size() - 1));
    for (qsizetype i = 0; i < count; ++i) buffer[std::size_t(i) + 1] = std::uint8_t(data[i] & 0xFF);
    return buffer;
}

// The device work of the asynchronous operations. Plain functions, not coroutines: GCC 12 destroys the
// captures of a lambda written inside a coroutine's body twice.
namespace {

// The lambda owns the backend and the path, so neither depends on the caller while the worker
// runs. A failed load gives the same empty result as a failed read.
QCoro::Task<std::optional<hid::FeatureReport>> readStatusOnWorker(std::shared_ptr<hid::HidBackend> hid,
                                                                  std::string path) {
    return onWorker([hid = std::move(hid), path = std::move(path)] {
        return hid->load() ? hid->getFeature(path, 0x83) : std::optional<hid::FeatureReport>();
    });
}

QCoro::Task<bool> openTestOnWorker(std::shared_ptr<hid::HidBackend> hid, std::string path) {
    return onWorker(
        [hid = std::move(hid), path = std::move(path)] { return hid->load() && hid->canOpen(path); });
}

}  // namespace

// The path and the report are built in the capture list, before the function returns, so the
// worker needs none of the parameters.
QCoro::Task<bool> HidControllerService::sendFeatureReport(QString devicePath, int reportId, QList<int> data) {
    return onWorker(
        [hid = backend(), path = devicePath.toStdString(), report = _featureBuffer(reportId, data)] {
            return hid->load() && hid->setFeature(path, report);
        });
}

QCoro::Task<std::optional<QByteArray>> HidControllerService::receiveFeatureReport(QString devicePath) {
    const std::optional<hid::FeatureReport> report =
        co_await readStatusOnWorker(backend(), devicePath.toStdString());
    if (!report) co_return std::nullopt;
    // This constructor copies the bytes, which is required because the report is a local of this
    // coroutine.
    co_return QByteArray(reinterpret_cast<const char*>(report->data()), qsizetype(report->size()));
}

QCoro::Task<> HidControllerService::closeHandle(qint64 handle) {
    // -1 is the Windows invalid handle value and 0 a null handle; neither is looked up among the
    // pollers.
    if (handle == -1 || handle == 0) co_return;
    // The handle is never closed directly here: only the poller found to own it is stopped, and
    // when there is none the call just logs.
    if (!stopPollerOwning(handle))
        qDebug().noquote() << "[HID] closeHandle: handle" << handle << "already closed";
}

QCoro::Task<bool> HidControllerService::connectAsync() {
    if (*_connected) co_return true;
    // The flag and the path are copied before the wait. After it only these locals are used, never
    // a member, because the service may be gone by then.
    const std::shared_ptr<bool> connected = _connected;
    const QString path = _info.devicePath;
    const bool opened = co_await openTestOnWorker(backend(), path.toStdString());
    // A failed test writes nothing to the flag.
    if (opened) *connected = true;
    qDebug().noquote() << (opened ? QStringLiteral("[HID] connectAsync() OK : ")
                                  : QStringLiteral("[HID] connectAsync() ÉCHEC : ")) +
                              path;
    co_return opened;
}

// Only the flag changes, so the next connectAsync runs the open test again instead of returning at
// once.
void HidControllerService::disconnect() {
    *_connected = false;
    qDebug().noquote() << "[HID] disconnect() → logiquement déconnecté";
}

}  // namespace vantrel
