// The system's own HID layer (hid.dll and setupapi.dll on Windows, run here under Wine; hidapi over
// hidraw on Linux) on a machine without controllers.
#include "app/platform/hid_backend.h"
#include "app/services/hid_controller_service.h"
#include "app/services/hid_poller.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

TEST(SystemHidBackend, ConcurrentFirstLoadsAllSeeOneWholeBinding) {
    for (int round = 0; round < 5; ++round) {
        const std::shared_ptr<hid::HidBackend> backend = hid::makeSystemHidBackend({});
        constexpr int kThreads = 12;
        std::atomic<int> waiting{kThreads};
        std::vector<int> loaded(kThreads, -1), usage(kThreads, -1);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                // Everyone starts together: the first calls race for the binding.
                --waiting;
                while (waiting.load() > 0) std::this_thread::yield();
                loaded[i] = backend->load();
                usage[i] = backend->usageQueryAvailable();
            });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(loaded, std::vector<int>(kThreads, 1));
        EXPECT_EQ(usage, std::vector<int>(kThreads, usage[0]));
        // Bound once, bound for good.
        EXPECT_TRUE(backend->load());
        EXPECT_TRUE(backend->interfacePaths().has_value());
    }
}

TEST(SystemHidBackend, AScanWithoutControllersIsEmpty) {
    HidControllerService::installBackend(nullptr);
    const QList<ControllerInfo> found = HidControllerService::scanAll();
#ifdef _WIN32
    EXPECT_TRUE(found.isEmpty());
#else
    // A developer's desk may have a controller plugged in; here only that a scan runs through.
    for (const ControllerInfo& info : found) EXPECT_EQ(info.vid, kSonyVendorId);
#endif
}

TEST(SystemHidBackend, AMissingDeviceRefusesEveryOperation) {
    HidControllerService::installBackend(nullptr);
#ifdef _WIN32
    const QString path = QStringLiteral(
        "\\\\?\\hid#vid_054c&pid_0ce6&mi_03#0&0000&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
#else
    const QString path = QStringLiteral("/dev/hidraw-vantrel-missing");
#endif
    HidControllerService service({path, kSonyVendorId, 0x0CE6, ControllerType::ds5});
    EXPECT_FALSE(testing::await(service.connectAsync()));
    EXPECT_FALSE(service.connected());
    EXPECT_FALSE(testing::await(HidControllerService::sendFeatureReport(path, 0x82, {1, 1, 1})));
    EXPECT_EQ(testing::await(HidControllerService::receiveFeatureReport(path)), std::nullopt);

    HidPoller poller;
    QStringList errors;
    QObject::connect(&poller, &HidPoller::message, &poller, [&](const HidPollerMessage& m) {
        errors << (m.type == HidPollerMessage::Type::error ? hidPollerErrorText(m.error)
                                                           : QStringLiteral("other"));
    });
    poller.start(path);
    VANTREL_EVENTUALLY(!errors.isEmpty());
    EXPECT_EQ(errors, QStringList{QStringLiteral("open_failed")});
    EXPECT_TRUE(poller.waitForWorkerEnd(5000));
}

}  // namespace
}  // namespace vantrel
