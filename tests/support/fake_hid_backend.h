#pragma once

#include "app/platform/hid_backend.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

// A HID stack in memory: devices with the answers a scan asks for, input streams that play recorded
// reports, feature transfers that are recorded and answered, and faults at a chosen step. Thread-safe:
// the code under test calls it from its worker threads.
//
// Made with std::make_shared (its streams keep it alive) and installed with
// HidControllerService::installBackend; FakeHidInstall below does both for a scope.
class FakeHidBackend final : public hid::HidBackend, public std::enable_shared_from_this<FakeHidBackend> {
public:
    struct Device {
        std::string path;
        // What the device says when its attributes are asked (paths without vid_/pid_ marks); nullopt:
        // it cannot be opened for that.
        std::optional<hid::DeviceIds> attributes;
        hid::UsageReading usage{hid::UsageStatus::Ok, 1, 5, 0};
        // Whether it opens for the open test, the poller and feature transfers.
        bool openable = true;
    };

    // What happens once a stream has played its recorded reports.
    enum class AfterReports { wait, unplug };

    // One feature transfer as the device saw it.
    struct Transfer {
        enum class Kind { set, get };
        Kind kind = Kind::set;
        std::string path;
        hid::FeatureReport report{};  // set: the 64 bytes written; get: the id asked in byte 0
        bool accepted = false;
    };

    FakeHidBackend() = default;

    // --- set-up
    void addDevice(Device device);
    // The device leaves the system: scans no longer list it and nothing opens it.
    void removeDevice(const std::string& path);
    void setLoadFails(bool fails);
    void setUsageQueryAvailable(bool available);
    void setListUnavailable(bool unavailable);
    // What a read of feature report 0x83 gives (the rest of the 64 bytes zero); the default is a good
    // status, 0x83 1 1.
    void setStatusReport(QByteArray bytes);
    // The n-th feature transfer from now (1 for the next; writes and reads counted together) is
    // refused, raises an error, or finds the device gone (it and every later one refused).
    void refuseTransferAt(int n);
    void failTransferAt(int n);
    void unplugAtTransfer(int n);

    // Reports a stream of `path` gives, in order, and what comes after them. Streams opened later take
    // them; a stream already open takes them too.
    void playReports(const std::string& path, QList<QByteArray> reports,
                     AfterReports after = AfterReports::wait);
    // One more report for the open stream of `path` (or the next one).
    void feed(const std::string& path, QByteArray report);
    // The device goes: its pending and later reads fail once the reports already queued are read.
    void unplug(const std::string& path);
    // Holds the next openInputStream until releaseOpen(), so a test can act while a worker is opening.
    void holdOpens();
    void releaseOpens();
    // Holds the open tests (canOpen) of `path` until releaseOpenTests(path), so a test can act while a
    // connect waits for its answer.
    void holdOpenTests(const std::string& path);
    void releaseOpenTests(const std::string& path);
    // Lets every held open and open test go (a test's end, whatever it reached).
    void releaseAllHolds();

    // Called on the reading thread as each report is handed out (the benchmark times delivery with it).
    void setReadObserver(std::function<void(const QByteArray&)> observer);

    // --- what happened
    std::vector<Transfer> transfers() const;
    // The transfers and notes in order: "set 82 01 01 01" (report id and data up to the last non-zero
    // byte), "get 83", and whatever note() added.
    QStringList timeline() const;
    void note(const QString& text);
    int streamsOpened() const;
    // How many times the stream with this handle was closed (one is right).
    int closeCount(hid::Handle handle) const;
    std::vector<hid::Handle> openedHandles() const;
    // Waits (up to timeoutMs) until a worker is held in openInputStream / blocked in a read.
    bool waitForHeldOpen(int timeoutMs);
    bool waitForHeldOpenTest(const std::string& path, int timeoutMs);
    // The paths input streams were opened for, in order.
    std::vector<std::string> streamPaths() const;
    bool waitForBlockedRead(int timeoutMs);
    // Calls of load() (the poller and every transfer ask).
    int loadCalls() const;

    // --- hid::HidBackend
    bool load() override;
    bool usageQueryAvailable() override;
    std::optional<std::vector<std::string>> interfacePaths() override;
    std::optional<hid::DeviceIds> readAttributes(const std::string& path) override;
    hid::UsageReading readUsage(const std::string& path) override;
    bool canOpen(const std::string& path) override;
    bool setFeature(const std::string& path, const hid::FeatureReport& report) override;
    std::optional<hid::FeatureReport> getFeature(const std::string& path, std::uint8_t reportId) override;
    std::shared_ptr<hid::HidInputStream> openInputStream(const std::string& path) override;

private:
    class Stream;
    struct Feed {
        std::deque<QByteArray> queued;
        bool unplugged = false;
        AfterReports after = AfterReports::wait;
    };
    enum class Fault { none, refuse, fail, unplug };

    const Device* findLocked(const std::string& path) const;
    bool transferLocked(Transfer transfer, std::unique_lock<std::mutex>& lock);
    void recordClose(hid::Handle handle);
    hid::HidInputStream::ReadResult readFor(const std::string& path, std::uint8_t* buffer,
                                            std::size_t capacity, const bool& interrupted);

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Device> _devices;
    bool _loadFails = false;
    bool _usageAvailable = true;
    bool _listUnavailable = false;
    QByteArray _statusReport = QByteArray::fromHex("830101");
    std::map<int, Fault> _faults;  // by transfer number
    int _transferCount = 0;
    bool _transfersUnplugged = false;
    std::vector<Transfer> _transfers;
    QStringList _timeline;
    std::map<std::string, Feed> _feeds;
    bool _holdOpens = false;
    int _heldOpens = 0;
    std::map<std::string, bool> _holdOpenTests;
    std::map<std::string, int> _heldOpenTests;
    std::vector<std::string> _streamPaths;
    int _blockedReads = 0;
    int _streamsOpened = 0;
    int _loadCalls = 0;
    hid::Handle _nextHandle = 100;
    std::map<hid::Handle, int> _closes;
    std::vector<hid::Handle> _opened;
    std::function<void(const QByteArray&)> _readObserver;
};

// Installs a fresh fake for its scope and puts the system's backend back after.
class FakeHidInstall {
public:
    FakeHidInstall();
    ~FakeHidInstall();
    FakeHidInstall(const FakeHidInstall&) = delete;
    FakeHidInstall& operator=(const FakeHidInstall&) = delete;

    FakeHidBackend& operator*() const { return *_fake; }
    FakeHidBackend* operator->() const { return _fake.get(); }
    std::shared_ptr<FakeHidBackend> shared() const { return _fake; }

private:
    std::shared_ptr<FakeHidBackend> _fake;
};

}  // namespace vantrel::testing
