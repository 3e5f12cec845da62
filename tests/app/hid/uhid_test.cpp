// The real Linux path, hidapi over hidraw, against a virtual controller made with the kernel's uhid:
// found by the scan, opened, streamed, and answering feature reports. Needs /dev/uhid (root, or a
// rule granting it); skipped where it cannot be opened, as on CI.
#if defined(__linux__)

#include "app/services/hid_controller_service.h"
#include "app/services/hid_poller.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

// A game pad of our own design with a DualSense's ids: input report 1 of 64 bytes (six axes, then
// vendor bytes), feature reports 0x82 and 0x83 of 63 data bytes each.
const unsigned char kReportDescriptor[] = {
    0x05, 0x01,                    // usage page: generic desktop
    0x09, 0x05,                    // usage: game pad
    0xA1, 0x01,                    // collection: application
    0x85, 0x01,                    //   report id 1
    0x09, 0x30, 0x09, 0x31,        //   X, Y
    0x09, 0x32, 0x09, 0x35,        //   Z, Rz
    0x09, 0x33, 0x09, 0x34,        //   Rx, Ry
    0x15, 0x00, 0x26, 0xFF, 0x00,  //   logical 0..255
    0x75, 0x08, 0x95, 0x06,        //   6 bytes
    0x81, 0x02,                    //   input
    0x06, 0x00, 0xFF,              //   usage page: vendor
    0x09, 0x20, 0x95, 0x39,        //   57 bytes
    0x81, 0x02,                    //   input
    0x85, 0x82, 0x09, 0x21,        //   report id 0x82
    0x95, 0x3F, 0xB1, 0x02,        //   63 bytes, feature
    0x85, 0x83, 0x09, 0x22,        //   report id 0x83
    0x95, 0x3F, 0xB1, 0x02,        //   63 bytes, feature
    0xC0,                          // end collection
};

class VirtualDualSense {
public:
    // nullptr where /dev/uhid cannot be opened.
    static std::unique_ptr<VirtualDualSense> create() {
        const int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
        if (fd < 0) return nullptr;
        auto device = std::unique_ptr<VirtualDualSense>(new VirtualDualSense(fd));
        uhid_event event{};
        event.type = UHID_CREATE2;
        std::strcpy(reinterpret_cast<char*>(event.u.create2.name), "Vantrel test pad");
        event.u.create2.rd_size = sizeof(kReportDescriptor);
        // On the I2C bus no kernel driver for PlayStation controllers takes it: the generic driver gives
        // the plain hidraw node a wired controller has without one.
        event.u.create2.bus = 0x18;  // BUS_I2C
        event.u.create2.vendor = kSonyVendorId;
        event.u.create2.product = 0x0CE6;
        std::memcpy(event.u.create2.rd_data, kReportDescriptor, sizeof(kReportDescriptor));
        if (!device->write(event)) return nullptr;
        device->_answerer = std::thread([d = device.get()] { d->answer(); });
        return device;
    }

    ~VirtualDualSense() {
        unplug();
        _stop = true;
        if (_answerer.joinable()) _answerer.join();
        ::close(_fd);
    }

    bool sendInput(const QByteArray& report) {
        uhid_event event{};
        event.type = UHID_INPUT2;
        event.u.input2.size = std::uint16_t(report.size());
        std::memcpy(event.u.input2.data, report.constData(), std::size_t(report.size()));
        return write(event);
    }

    void unplug() {
        if (_unplugged.exchange(true)) return;
        uhid_event event{};
        event.type = UHID_DESTROY;
        write(event);
    }

    std::vector<QByteArray> featureWrites() const {
        std::lock_guard lock(_mutex);
        return _featureWrites;
    }

private:
    explicit VirtualDualSense(int fd) : _fd(fd) {}

    bool write(const uhid_event& event) {
        std::lock_guard lock(_writeMutex);
        return ::write(_fd, &event, sizeof(event)) == ssize_t(sizeof(event));
    }

    // Answers the kernel's report requests: 0x83 with a good calibration status, any other with zeros;
    // every feature write is accepted and kept.
    void answer() {
        while (!_stop) {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            uhid_event event{};
            if (::read(_fd, &event, sizeof(event)) <= 0) continue;
            if (event.type == UHID_GET_REPORT) {
                uhid_event reply{};
                reply.type = UHID_GET_REPORT_REPLY;
                reply.u.get_report_reply.id = event.u.get_report.id;
                reply.u.get_report_reply.size = 64;
                reply.u.get_report_reply.data[0] = event.u.get_report.rnum;
                if (event.u.get_report.rnum == 0x83) {
                    reply.u.get_report_reply.data[1] = 1;
                    reply.u.get_report_reply.data[2] = 1;
                }
                write(reply);
            } else if (event.type == UHID_SET_REPORT) {
                {
                    std::lock_guard lock(_mutex);
                    _featureWrites.emplace_back(reinterpret_cast<const char*>(event.u.set_report.data),
                                                qsizetype(event.u.set_report.size));
                }
                uhid_event reply{};
                reply.type = UHID_SET_REPORT_REPLY;
                reply.u.set_report_reply.id = event.u.set_report.id;
                write(reply);
            }
        }
    }

    const int _fd;
    std::thread _answerer;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _unplugged{false};
    std::mutex _writeMutex;
    mutable std::mutex _mutex;
    std::vector<QByteArray> _featureWrites;
};

QStringList scannedPaths() {
    QStringList paths;
    for (const ControllerInfo& info : HidControllerService::scanAll()) paths << info.devicePath;
    return paths;
}

TEST(UhidController, FoundOpenedStreamedAndCalibratedThroughHidraw) {
    HidControllerService::installBackend(nullptr);
    const QStringList before = scannedPaths();
    const std::unique_ptr<VirtualDualSense> pad = VirtualDualSense::create();
    if (!pad) GTEST_SKIP() << "/dev/uhid cannot be opened here";

    std::optional<ControllerInfo> found;
    VANTREL_EVENTUALLY([&] {
        for (const ControllerInfo& info : HidControllerService::scanAll())
            if (!before.contains(info.devicePath)) found = info;
        return found.has_value();
    }());
    EXPECT_EQ(found->type, ControllerType::ds5);
    EXPECT_TRUE(found->devicePath.startsWith(QStringLiteral("/dev/hidraw")));
    EXPECT_EQ(HidControllerService::_gamepadScore(found->devicePath), 2);

    HidControllerService service(*found);
    ASSERT_TRUE(testing::await(service.connectAsync())) << "no access to " << found->devicePath.toStdString();

    EXPECT_TRUE(testing::await(HidControllerService::sendFeatureReport(found->devicePath, 0x82, {1, 1, 1})));
    ASSERT_EQ(pad->featureWrites().size(), 1u);
    EXPECT_EQ(pad->featureWrites()[0].left(4), QByteArray::fromHex("82 01 01 01"));
    const std::optional<QByteArray> status =
        testing::await(HidControllerService::receiveFeatureReport(found->devicePath));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->left(3), QByteArray::fromHex("83 01 01"));

    HidPoller poller;
    QList<HidPollerMessage> messages;
    QObject::connect(&poller, &HidPoller::message, &poller,
                     [&](const HidPollerMessage& m) { messages << m; });
    poller.start(found->devicePath);
    VANTREL_EVENTUALLY(!messages.isEmpty());
    ASSERT_EQ(messages[0].type, HidPollerMessage::Type::ready);

    QByteArray report(64, '\0');
    report[0] = 1;
    report[1] = char(0x20);
    report[8] = char(0x28);
    for (int i = 0; i < 3; ++i) {
        report[2] = char(i);
        ASSERT_TRUE(pad->sendInput(report));
    }
    VANTREL_EVENTUALLY(messages.size() >= 4);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(messages[i].type, HidPollerMessage::Type::state);
        const std::optional<ControllerState> state =
            HidControllerService::parseBytes(messages[i].bytes, found->type);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->lx, 0x20);
        EXPECT_EQ(state->ly, i - 1);
        EXPECT_TRUE(state->isCross());
    }

    pad->unplug();
    VANTREL_EVENTUALLY(messages.last().type == HidPollerMessage::Type::error);
    EXPECT_EQ(messages.last().error, HidPollerError::disconnected);
}

}  // namespace
}  // namespace vantrel

#endif
