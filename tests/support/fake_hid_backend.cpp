/*
 * Plays HID devices from memory for code that calls in from worker threads. One mutex guards the
 * devices, report queues, faults and records, and one condition variable serves every wait: reads
 * with nothing to give, held opens, and tests waiting for a worker to get that far. The set-up
 * methods change that state, the backend calls answer from it and record what was asked, and
 * streams hand their reads back to the backend by path.
 */
#include "tests/support/fake_hid_backend.h"

#include "app/services/hid_controller_service.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace vantrel::testing {

class FakeHidBackend::Stream final : public hid::HidInputStream {
public:
    Stream(std::shared_ptr<FakeHidBackend> owner, hid::Handle handle, std::string path)
        : HidInputStream(handle), _owner(std::move(owner)), _path(std::move(path)) {}
    // Closed here and not left to the base destructor: by then this class's closeHandle and
    // `_owner` are gone.
    ~Stream() override { close(); }

    ReadResult read(std::uint8_t* buffer, std::size_t capacity) override {
        // The flag goes by reference, so a read already waiting sees interrupt() change it.
        return _owner->readFor(_path, buffer, capacity, _interrupted);
    }

    void interrupt() override {
        // Without the lock, the flag could change between a reader's check and its wait, and the
        // wake-up would be lost.
        std::lock_guard lock(_owner->_mutex);
        _interrupted = true;
        _owner->_changed.notify_all();
    }

protected:
    void closeHandle(hid::Handle handle) override { _owner->recordClose(handle); }

private:
    const std::shared_ptr<FakeHidBackend> _owner;
    const std::string _path;
    bool _interrupted = false;  // guarded by the owner's mutex
};

void FakeHidBackend::addDevice(Device device) {
    std::lock_guard lock(_mutex);
    _devices.push_back(std::move(device));
}

void FakeHidBackend::removeDevice(const std::string& path) {
    std::lock_guard lock(_mutex);
    std::erase_if(_devices, [&](const Device& device) { return device.path == path; });
}

void FakeHidBackend::setLoadFails(bool fails) {
    std::lock_guard lock(_mutex);
    _loadFails = fails;
}

void FakeHidBackend::setUsageQueryAvailable(bool available) {
    std::lock_guard lock(_mutex);
    _usageAvailable = available;
}

void FakeHidBackend::setListUnavailable(bool unavailable) {
    std::lock_guard lock(_mutex);
    _listUnavailable = unavailable;
}

void FakeHidBackend::setStatusReport(QByteArray bytes) {
    std::lock_guard lock(_mutex);
    _statusReport = std::move(bytes);
}

void FakeHidBackend::refuseTransferAt(int n) {
    std::lock_guard lock(_mutex);
    // Faults are stored by absolute number: after 4 transfers, n = 1 is stored under 5, the number
    // the next transfer takes. A second fault for the same number replaces the first.
    _faults[_transferCount + n] = Fault::refuse;
}

void FakeHidBackend::failTransferAt(int n) {
    std::lock_guard lock(_mutex);
    _faults[_transferCount + n] = Fault::fail;
}

void FakeHidBackend::unplugAtTransfer(int n) {
    std::lock_guard lock(_mutex);
    _faults[_transferCount + n] = Fault::unplug;
}

void FakeHidBackend::playReports(const std::string& path, QList<QByteArray> reports, AfterReports after) {
    std::lock_guard lock(_mutex);
    // Creates the entry when there is none, so reports can be queued before a stream is opened. A
    // later call adds to the queue but replaces `after`.
    Feed& feed = _feeds[path];
    for (QByteArray& report : reports) feed.queued.push_back(std::move(report));
    feed.after = after;
    _changed.notify_all();
}

void FakeHidBackend::feed(const std::string& path, QByteArray report) {
    std::lock_guard lock(_mutex);
    _feeds[path].queued.push_back(std::move(report));
    _changed.notify_all();
}

void FakeHidBackend::unplug(const std::string& path) {
    std::lock_guard lock(_mutex);
    // Touches only the reads of this path; scans, opens and feature transfers go by the device
    // list and the transfer faults.
    _feeds[path].unplugged = true;
    _changed.notify_all();
}

void FakeHidBackend::holdOpens() {
    std::lock_guard lock(_mutex);
    _holdOpens = true;
}

void FakeHidBackend::releaseOpens() {
    std::lock_guard lock(_mutex);
    _holdOpens = false;
    _changed.notify_all();
}

void FakeHidBackend::holdOpenTests(const std::string& path) {
    std::lock_guard lock(_mutex);
    _holdOpenTests[path] = true;
}

void FakeHidBackend::releaseOpenTests(const std::string& path) {
    std::lock_guard lock(_mutex);
    _holdOpenTests[path] = false;
    _changed.notify_all();
}

void FakeHidBackend::releaseAllHolds() {
    std::lock_guard lock(_mutex);
    _holdOpens = false;
    for (auto& [path, held] : _holdOpenTests) held = false;
    _changed.notify_all();
}

void FakeHidBackend::setReadObserver(std::function<void(const QByteArray&)> observer) {
    std::lock_guard lock(_mutex);
    _readObserver = std::move(observer);
}

std::vector<FakeHidBackend::Transfer> FakeHidBackend::transfers() const {
    std::lock_guard lock(_mutex);
    return _transfers;
}

QStringList FakeHidBackend::timeline() const {
    std::lock_guard lock(_mutex);
    return _timeline;
}

void FakeHidBackend::note(const QString& text) {
    std::lock_guard lock(_mutex);
    _timeline << text;
}

int FakeHidBackend::streamsOpened() const {
    std::lock_guard lock(_mutex);
    return _streamsOpened;
}

int FakeHidBackend::closeCount(hid::Handle handle) const {
    std::lock_guard lock(_mutex);
    // A handle that was never closed has no entry and counts as 0.
    const auto it = _closes.find(handle);
    return it == _closes.end() ? 0 : it->second;
}

std::vector<hid::Handle> FakeHidBackend::openedHandles() const {
    std::lock_guard lock(_mutex);
    return _opened;
}

bool FakeHidBackend::waitForHeldOpen(int timeoutMs) {
    std::unique_lock lock(_mutex);
    // The count is checked before waiting, so a worker already held gives true at once; false
    // means the time ran out.
    return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _heldOpens > 0; });
}

bool FakeHidBackend::waitForHeldOpenTest(const std::string& path, int timeoutMs) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return _heldOpenTests[path] > 0; });
}

std::vector<std::string> FakeHidBackend::streamPaths() const {
    std::lock_guard lock(_mutex);
    return _streamPaths;
}

bool FakeHidBackend::waitForBlockedRead(int timeoutMs) {
    std::unique_lock lock(_mutex);
    // Counts blocked reads of all paths together.
    return _changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return _blockedReads > 0; });
}

int FakeHidBackend::loadCalls() const {
    std::lock_guard lock(_mutex);
    return _loadCalls;
}

bool FakeHidBackend::load() {
    std::lock_guard lock(_mutex);
    ++_loadCalls;
    return !_loadFails;
}

bool FakeHidBackend::usageQueryAvailable() {
    std::lock_guard lock(_mutex);
    return _usageAvailable;
}

std::optional<std::vector<std::string>> FakeHidBackend::interfacePaths() {
    std::lock_guard lock(_mutex);
    // No list at all (nullopt) is a different answer from an empty list, which means no devices.
    if (_listUnavailable) return std::nullopt;
    std::vector<std::string> paths;
    for (const Device& device : _devices) paths.push_back(device.path);
    return paths;
}

std::optional<hid::DeviceIds> FakeHidBackend::readAttributes(const std::string& path) {
    std::lock_guard lock(_mutex);
    const Device* device = findLocked(path);
    // An unknown path and a device without attributes give the same answer, nullopt.
    return device ? device->attributes : std::nullopt;
}

hid::UsageReading FakeHidBackend::readUsage(const std::string& path) {
    std::lock_guard lock(_mutex);
    const Device* device = findLocked(path);
    if (!device) return {hid::UsageStatus::OpenFailed, 0, 0, -1};
    return device->usage;
}

bool FakeHidBackend::canOpen(const std::string& path) {
    std::unique_lock lock(_mutex);
    if (_holdOpenTests[path]) {
        // The count goes up and the waiters are told before this thread sleeps, which is what
        // waitForHeldOpenTest looks for. wait() gives the mutex up while it sleeps, so the test
        // can change devices or release the hold.
        ++_heldOpenTests[path];
        _changed.notify_all();
        _changed.wait(lock, [&] { return !_holdOpenTests[path]; });
        --_heldOpenTests[path];
    }
    // Looked up after the hold, so a device removed or added in the meantime changes the answer.
    const Device* device = findLocked(path);
    return device && device->openable;
}

bool FakeHidBackend::setFeature(const std::string& path, const hid::FeatureReport& report) {
    // A unique_lock because transferLocked may have to unlock it before it throws.
    std::unique_lock lock(_mutex);
    return transferLocked({Transfer::Kind::set, path, report, false}, lock);
}

std::optional<hid::FeatureReport> FakeHidBackend::getFeature(const std::string& path, std::uint8_t reportId) {
    std::unique_lock lock(_mutex);
    hid::FeatureReport asked{};
    asked[0] = reportId;
    // The request goes through the same count, faults and timeline as a write; a refused one gives
    // nullopt.
    if (!transferLocked({Transfer::Kind::get, path, asked, false}, lock)) return std::nullopt;
    hid::FeatureReport answer{};
    answer[0] = reportId;
    // The status bytes carry their own report id, so they overwrite answer[0] too; bytes beyond
    // the report's size are cut off. Other ids get the id followed by zeros.
    if (reportId == 0x83)
        std::memcpy(answer.data(), _statusReport.constData(),
                    std::min<std::size_t>(answer.size(), _statusReport.size()));
    return answer;
}

std::shared_ptr<hid::HidInputStream> FakeHidBackend::openInputStream(const std::string& path) {
    std::unique_lock lock(_mutex);
    if (_holdOpens) {
        ++_heldOpens;
        _changed.notify_all();
        _changed.wait(lock, [&] { return !_holdOpens; });
        --_heldOpens;
    }
    // As in canOpen, the device is looked up only once the hold is over, so one removed while the
    // worker was held gives no stream.
    const Device* device = findLocked(path);
    if (!device || !device->openable) return nullptr;
    // Handles are not reused, so closeCount can tell one stream's closes from another's, even on
    // the same path.
    const hid::Handle handle = _nextHandle++;
    _opened.push_back(handle);
    _streamPaths.push_back(path);
    ++_streamsOpened;
    return std::make_shared<Stream>(shared_from_this(), handle, path);
}

// The caller must hold the mutex for as long as it uses the pointer: adding or removing a device
// can move the elements. With two devices on one path, the first added is found.
const FakeHidBackend::Device* FakeHidBackend::findLocked(const std::string& path) const {
    const auto it = std::find_if(_devices.begin(), _devices.end(),
                                 [&](const Device& device) { return device.path == path; });
    return it == _devices.end() ? nullptr : &*it;
}

// Runs with the caller's lock held, decides the transfer's fate and records it whatever the
// outcome.
bool FakeHidBackend::transferLocked(Transfer transfer, std::unique_lock<std::mutex>& lock) {
    // Refused and failed transfers take a number too, so a fault's place does not depend on
    // earlier outcomes.
    const int number = ++_transferCount;
    const auto fault = _faults.find(number);
    const Fault kind = fault == _faults.end() ? Fault::none : fault->second;
    // Stays set, so later transfers are refused on every path, not just this one.
    if (kind == Fault::unplug) _transfersUnplugged = true;
    const Device* device = findLocked(transfer.path);
    transfer.accepted = device && device->openable && !_transfersUnplugged && kind == Fault::none;

    // "set 82 01 01 01": the id and the data up to the last byte that is not zero.
    std::size_t used = transfer.report.size();
    while (used > 1 && transfer.report[used - 1] == 0) --used;
    QString line = transfer.kind == Transfer::Kind::set ? QStringLiteral("set") : QStringLiteral("get");
    // For a set of 82 00 05 and then zeros, `used` ends at 3 and the line reads "set 82 00 05":
    // zeros inside the data stay, trailing ones go. A get shows its id alone.
    for (std::size_t i = 0; i < (transfer.kind == Transfer::Kind::set ? used : 1); ++i)
        line += QStringLiteral(" %1").arg(transfer.report[i], 2, 16, QLatin1Char('0'));
    if (!transfer.accepted) line += QStringLiteral(" (refused)");
    _timeline << line;
    // Recorded before the throw below, so a failed transfer shows up as well, as not accepted.
    _transfers.push_back(transfer);

    if (kind == Fault::fail) {
        // The lock object belongs to the caller and knows it no longer owns the mutex, so its
        // destructor will not unlock a second time.
        lock.unlock();
        throw std::runtime_error("fake HID transfer failure");
    }
    return transfer.accepted;
}

void FakeHidBackend::recordClose(hid::Handle handle) {
    std::lock_guard lock(_mutex);
    ++_closes[handle];
}

hid::HidInputStream::ReadResult FakeHidBackend::readFor(const std::string& path, std::uint8_t* buffer,
                                                        std::size_t capacity, const bool& interrupted) {
    using Status = hid::HidInputStream::ReadStatus;
    std::unique_lock lock(_mutex);
    // The order of the checks matters. An interrupt wins over queued reports, which stay for the
    // next stream of the path; queued reports win over an unplug, so they are all read before the
    // failure. The wait has no condition of its own: each wake-up, whatever caused it, goes round
    // and checks again.
    for (;;) {
        if (interrupted) return {Status::Interrupted, 0};
        Feed& feed = _feeds[path];
        if (!feed.queued.empty()) {
            const QByteArray report = std::move(feed.queued.front());
            feed.queued.pop_front();
            // A report longer than the buffer is cut: 64 bytes into a buffer of 10 give 10, and
            // the rest is gone, as the report has left the queue. The observer still gets the
            // whole report.
            const std::size_t size = std::min<std::size_t>(capacity, std::size_t(report.size()));
            std::memcpy(buffer, report.constData(), size);
            // Copied under the lock and called without it: the mutex is not recursive, so an
            // observer that calls back into the fake would otherwise deadlock.
            const std::function<void(const QByteArray&)> observer = _readObserver;
            lock.unlock();
            if (observer) observer(report);
            return {Status::Report, size};
        }
        if (feed.unplugged || feed.after == AfterReports::unplug) return {Status::Failed, 0};
        // Announces the blocked read to waitForBlockedRead before sleeping.
        ++_blockedReads;
        _changed.notify_all();
        _changed.wait(lock);
        --_blockedReads;
    }
}

FakeHidInstall::FakeHidInstall() : _fake(std::make_shared<FakeHidBackend>()) {
    HidControllerService::installBackend(_fake);
}

FakeHidInstall::~FakeHidInstall() {
    // Uninstalled before `_fake` lets go of its reference, as members are destroyed after this
    // body.
    HidControllerService::installBackend(nullptr);
}

}  // namespace vantrel::testing
