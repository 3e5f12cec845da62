/*
 * Opens a boost screen whose one real module is the controller tab, with its scans, history and
 * clock routed to fields of the fixture. A test sets those fields, calls openController, then acts
 * through click and selectTab and reads the outcome from the widgets, the link or the recorded
 * writes. Scans run on a worker thread, which is why the counters and switches they share with the
 * test are largely atomic. TearDown lets held scans go before it destroys the screen.
 */
#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/screens/boost/shared/controller_link.h"
#include "app/screens/boost/tabs/controller/controller_module.h"
#include "tests/support/boost_screen_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_hid_backend.h"
#include "tests/support/snack_recorder.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

namespace vantrel::testing {

// Interface paths in the form SetupAPI gives them.
inline std::string controllerPath(const char* ids, const char* instance) {
    // The parts are joined by "#", so the first path begins
    // \\?\hid#vid_054c&pid_0ce6&mi_03#8&1f3a&0&0000# and ends with the braced GUID.
    return std::string("\\\\?\\hid#") + ids + "#" + instance + "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}
inline const std::string kDualSensePath = controllerPath("vid_054c&pid_0ce6&mi_03", "8&1f3a&0&0000");
inline const std::string kDualShockPath = controllerPath("vid_054c&pid_09cc&mi_03", "7&aa&0&0000");

// One DualSense USB input report: sticks, triggers, the three button bytes (dpad in the low nibble of
// the first).
inline QByteArray dualSenseReport(int lx = 128, int ly = 128, int rx = 128, int ry = 128, int buttons0 = 0x08,
                                  int buttons1 = 0, int buttons2 = 0, int l2 = 0, int r2 = 0) {
    // Bytes not set below stay zero, byte 7 among them. Each value is cut to one byte: 255 is
    // stored as 0xFF, 256 would wrap to 0. A test that passes buttons0 must keep the low nibble at
    // 8 to leave the dpad at rest, as in 0x28.
    QByteArray bytes(64, '\0');
    bytes[0] = 0x01;
    bytes[1] = char(lx);
    bytes[2] = char(ly);
    bytes[3] = char(rx);
    bytes[4] = char(ry);
    bytes[5] = char(l2);
    bytes[6] = char(r2);
    bytes[8] = char(buttons0);
    bytes[9] = char(buttons1);
    bytes[10] = char(buttons2);
    return bytes;
}

inline CalibRecord calibRecordAt(const char* isoLocal, CalibType type, bool success,
                                 ControllerType controller) {
    CalibRecord record;
    record.type = type;
    // The parsed time is dereferenced at once, so isoLocal must be a text that parseIsoTime
    // accepts.
    record.calibratedAt = *parseIsoTime(QString::fromLatin1(isoLocal));
    record.success = success;
    record.controllerType = controller;
    return record;
}

// A boost screen with the controller tab over the fake HID stack, with a clock the test moves and
// the history file in memory.
class ControllerTabTest : public BoostScreenTest {
protected:
    FakeHidInstall fake;
    SnackRecorder snacks;
    // Read afresh on each nowMs call, so moving it takes effect on a screen that is already open.
    std::atomic<qint64> clockMs{1000};
    // An hour keeps the automatic scan from firing during a case. services() copies the value, so
    // a test that wants another sets it before openController.
    std::chrono::milliseconds autoScanInterval{std::chrono::hours(1)};
    QList<CalibRecord> storedHistory;
    bool storedHistoryUnreadable = false;  // the history file could not be read at all
    int storedHistoryLeftOut = 0;          // entries of it that are no records
    // One entry per save, each the whole list that was handed over.
    QList<QList<CalibRecord>> historyWrites;
    std::atomic<int> scans{0};
    std::atomic<bool> scanOnUiThread{false};
    bool scanThrows = false;
    // Set: each scan waits for a release of scanGate (on its worker thread).
    std::atomic<bool> gateScans{false};
    QSemaphore scanGate;
    boosttabs::ControllerModule* module = nullptr;

    void addDualSense(bool openable = true) {
        fake->addDevice({kDualSensePath, std::nullopt, {hid::UsageStatus::Ok, 1, 5, 0}, openable});
    }
    void addDualShock() { fake->addDevice({kDualShockPath, std::nullopt, {hid::UsageStatus::Ok, 1, 5, 0}}); }

    boosttabs::ControllerServices services() {
        boosttabs::ControllerServices s;
        // Taken while the services are built, on the test's own thread, so that a scan can tell
        // whether it runs there.
        QThread* uiThread = QThread::currentThread();
        s.scanDevices = [this, uiThread] {
            // Counted before the gate: a test can wait for the count to rise and know that a scan
            // has started and is being held. A scan that throws is counted too.
            ++scans;
            if (gateScans) scanGate.acquire();
            if (QThread::currentThread() == uiThread) scanOnUiThread = true;
            if (scanThrows) throw std::runtime_error("pilote HID indisponible");
            return HidControllerService::scanAll();
        };
        s.loadHistory = [this] {
            return ControllerCalibrationService::CalibHistory{storedHistory, storedHistoryUnreadable,
                                                              storedHistoryLeftOut};
        };
        // Saving leaves storedHistory as it was, so a later load still gives what the test put
        // there. With no wait inside, the write is recorded before the call returns.
        s.saveHistory = [this](QList<CalibRecord> records) -> QCoro::Task<> {
            historyWrites << records;
            co_return;
        };
        s.autoScanInterval = autoScanInterval;
        s.nowMs = [this] { return clockMs.load(); };
        return s;
    }

    void TearDown() override {
        fake->releaseAllHolds();
        // The flag drops before the permits are released, so scans that start later skip the
        // semaphore and the 100 permits serve those already waiting. All this comes before the
        // base class destroys the screen, while a parked worker can still finish.
        gateScans = false;
        scanGate.release(100);
        BoostScreenTest::TearDown();
    }

    void openController(int initialTab = kControllerTab) {
        tabModules = {[this](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
            auto made = std::make_unique<boosttabs::ControllerModule>(c, services());
            // Kept before ownership passes to the screen; the pointer is good only as long as that
            // screen lives.
            module = made.get();
            return made;
        }};
        open({.initialTab = initialTab});
        screen->resize(1100, 760);
        screen->show();
        settle();
    }

    // Needs openController first, as module is null until then.
    ControllerLink& link() const { return module->link(); }

    template <typename T = QWidget*>
    T find(const QString& name) const {
        return screen->findChild<T>(name);
    }
    // A missing label reads "<absent>", which keeps it apart from a label whose text is empty.
    QString textOf(const QString& name) const {
        auto* label = find<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<absent>");
    }
    // A left click in the middle of the named widget.
    void click(const QString& name) {
        QWidget* widget = find(name);
        // A failed assertion leaves only this helper; the calling test goes on without the click.
        ASSERT_NE(widget, nullptr) << name.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void selectTab(int tab) {
        // Returns only once the selection task has ended, and rethrows what it raised.
        await(screen->_selectTab(tab));
        settle();
    }
};

}  // namespace vantrel::testing
