#pragma once

#include "app/models/controller.h"
#include "app/platform/hid_backend.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel {

// The link to wired PlayStation controllers through the system's HID stack: finding them, testing an
// interface, moving feature reports and decoding input reports. The live input stream is HidPoller
// (hid_poller.h).
//
// Nothing here raises to the interface: a failure is false, an empty list or nullopt, with a "[HID]"
// line in the debug output. The static operations may be called from the interface thread; the
// asynchronous ones do their device work on a short-lived worker thread, each with its own handle, so
// they work while a poller holds the device open.
//
// Names with a leading underscore are public under their design names, for the tests.
class HidControllerService {
public:
    explicit HidControllerService(ControllerInfo info);
    HidControllerService(const HidControllerService&) = delete;
    HidControllerService& operator=(const HidControllerService&) = delete;

    const ControllerInfo& info() const { return _info; }
    // Logical: set by a successful open test, cleared by disconnect(); no handle is kept.
    bool connected() const { return *_connected; }

    // Open test of the interface on a worker thread; true sets connected. True at once when connected.
    // The service may be destroyed while it waits.
    QCoro::Task<bool> connectAsync();
    // Clears connected and closes nothing: the device handle belongs to the poller.
    void disconnect();

    // The Sony interfaces worth opening, best first: one per device instance, its game-pad collection
    // before the others. Runs on the calling thread and opens each Sony interface to score it. Empty
    // when the system's functions or its device list cannot be had.
    static QList<ControllerInfo> scanAll();

    // Decodes one input report for the type's layout; nullopt for a report under 10 bytes.
    static std::optional<ControllerState> parseBytes(QByteArrayView report, ControllerType type);

    // Writes feature report `reportId` with up to 63 data bytes (low 8 bits of each; more are dropped).
    // True when the device accepted it.
    static QCoro::Task<bool> sendFeatureReport(QString devicePath, int reportId, QList<int> data);
    // Reads feature report 0x83: its 64 bytes, id included, or nullopt.
    static QCoro::Task<std::optional<QByteArray>> receiveFeatureReport(QString devicePath);
    // Ends the poller that opened `handle` (HidPoller::stop's effect: its worker closes the handle
    // exactly once). A handle that is already closed, -1 or 0 is left alone: its value may belong to
    // another open by now.
    static QCoro::Task<> closeHandle(qint64 handle);

    // The system's HID functions, bound on first use (safe from any thread).
    struct Ffi {
        static bool load();
    };

    // The backend in use: the installed one, else the system's. Any thread.
    static std::shared_ptr<hid::HidBackend> backend();
    // Tests install a fake; nullptr puts the system's back.
    static void installBackend(std::shared_ptr<hid::HidBackend> backend);

    // 2: the interface's top-level usage is a game pad or joystick. 1: it could not be asked (no usage
    // query, the interface cannot be opened, its data cannot be read). 0: a collection mark "&colNN"
    // above 1 in the path, or any other usage.
    static int _gamepadScore(const QString& path);
    // The device instance of a Windows interface path (\\?\hid#vid_..&pid_..#<instance>#{class}): its
    // third "#" part; the whole path when it has fewer parts (a hidraw node, for one).
    static QString _instanceSegment(const QString& path);
    // Vendor and product id written in the path ("vid_054c", "pid_0ce6"), both or nothing.
    static std::optional<hid::DeviceIds> _idsFromPath(const QString& path);
    // The 64 bytes of a feature report: the id, then the data, then zeros.
    static hid::FeatureReport _featureBuffer(int reportId, const QList<int>& data);

private:
    ControllerInfo _info;
    // Shared with a pending open test, which may finish after the service is gone.
    std::shared_ptr<bool> _connected = std::make_shared<bool>(false);
};

}  // namespace vantrel
