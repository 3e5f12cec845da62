/*
 * Runs the full driver scan and checks which stages run, in what order, and what they leave in the
 * progress reports, errors, devices and packages. The fixture binds fake sources to its own
 * fields: a test sets the inventory, the answers and the failing names, calls scan(), then reads
 * the log, the progress and the result. The last test uses the real sources instead, over a
 * launcher that holds the inventory script back, to show what the scan does once its time limit
 * has passed.
 */
#include "app/services/driver_scanner_service.h"
#include "tests/app/drivers/driver_fakes.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_process_launcher.h"

#include <QCoroSignal>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace vantrel::full_scan_test {
namespace {

using testing::await;
using testing::driverCandidate;
using testing::driverDevice;
using testing::FakeProcessLauncher;
namespace DS = DriverScannerService;

// Sources that record their calls and answer what the test set; any of them can fail.
class FullScanTest : public ::testing::Test {
protected:
    // One entry for each source call, in call order. scan() does not clear it, nor the progress
    // list, so a test that scans twice finds the entries of both runs one after the other.
    QStringList log;
    QList<std::pair<QString, double>> progress;
    QList<HardwareDevice> inventory;
    QList<DriverPackage> windowsUpdate;
    std::optional<DriverPackage> nvidia;
    QList<DriverPackage> problemDevices;
    // Compared with the part of the log name before the first colon, so "nvidia" fails the lookup
    // whichever device it is given.
    QStringList failing;  // names of the sources that raise

    // The lambdas read the fixture's fields when the scan calls them, not when they are built.
    // They hold `this`, so the returned sources must not outlive the fixture.
    DS::DriverScanSources sources() {
        DS::DriverScanSources s;
        s.enumerateHardware = [this] { return fakeInventory(); };
        s.scanWindowsUpdate = [this] { return fakeList(QStringLiteral("wu"), windowsUpdate); };
        // The lambda is a plain function that forwards to a coroutine taking its arguments by
        // value. The coroutine frame thus owns the name and the answer, and nothing in it refers
        // to the lambda's own parameters after a suension.
        s.scanNvidia = [this](HardwareDevice d) {
            return fakeOne(QStringLiteral("nvidia:") + d.name, nvidia);
        };
        s.scanAmd = [this](HardwareDevice d) {
            return fakeOne(QStringLiteral("amd:") + d.name, std::nullopt);
        };
        // Logging the list size shows how the scan filtered the inventory: two Intel devices among
        // eight give "intel:2".
        s.scanIntel = [this](QList<HardwareDevice> d) {
            return fakeList(QStringLiteral("intel:") + QString::number(d.size()), {});
        };
        s.scanRealtek = [this](QList<HardwareDevice> d) {
            return fakeOne(QStringLiteral("realtek:") + QString::number(d.size()), std::nullopt);
        };
        s.scanAmdChipset = [this] { return fakeList(QStringLiteral("amdcs"), {}); };
        s.scanPnpMissingDrivers = [this] { return fakeList(QStringLiteral("pnp"), problemDevices); };
        // A fixed noon on 15 June 2024, so driver ages in days come out the same whenever the
        // tests run.
        s.now = [] { return testing::localTime(2024, 6, 15, 12); };
        return s;
    }

    // Builds fresh sources on each call and returns only when the scan's task has finished, so log
    // and progress are complete for the assertions that follow.
    FullScanResult scan(DS::DriverScanTimings timings = {}) {
        return await(DS::fullScan(
            [this](const QString& text, double f) {
                progress.append({text, f});
            },
            sources(), timings));
    }

    QStringList progressTexts() const {
        QStringList out;
        for (const auto& p : progress) out << p.first;
        return out;
    }

    // A machine with one device of every vendor the scan looks for.
    void everyVendor() {
        // The first two entries carry the NVIDIA vendor id but must not get the lookup: one is a
        // display device with an unknown product, the other an audio function. The third has its
        // class in lower case, so the class comparison must ignore case. The Realtek entry has no
        // vendor id in its hardware id, which leaves its name and manufacturer to identify it.
        inventory = {
            driverDevice(QStringLiteral("GeForce (unknown product)"),
                         QStringLiteral("PCI\\VEN_10DE&DEV_1234"), QStringLiteral("Display")),
            driverDevice(QStringLiteral("NVIDIA HD Audio"),
                         QStringLiteral("HDAUDIO\\FUNC_01&VEN_10DE&DEV_0099"), QStringLiteral("MEDIA")),
            driverDevice(QStringLiteral("GeForce RTX 4090"), QStringLiteral("PCI\\VEN_10DE&DEV_2684"),
                         QStringLiteral("display")),
            driverDevice(QStringLiteral("Radeon RX 7900"), QStringLiteral("PCI\\VEN_1002&DEV_744C"),
                         QStringLiteral("Display")),
            driverDevice(QStringLiteral("Intel SMBus"), QStringLiteral("PCI\\VEN_8086&DEV_7A23"),
                         QStringLiteral("System")),
            driverDevice(QStringLiteral("Intel Wi-Fi"), QStringLiteral("PCI\\VEN_8086&DEV_2725"),
                         QStringLiteral("Net")),
            driverDevice(QStringLiteral("Realtek Audio"), QStringLiteral("HDAUDIO\\FUNC_01&SUBSYS_1"),
                         QStringLiteral("MEDIA"), QStringLiteral("Realtek Semiconductor Corp.")),
            driverDevice(QStringLiteral("AMD GPIO"), QStringLiteral("PCI\\VEN_1022&DEV_1483"),
                         QStringLiteral("System")),
        };
    }

private:
    // As this is a coroutine, the exception is kept in the task and comes out where the scan
    // awaits it, not at the call.
    QCoro::Task<QList<HardwareDevice>> fakeInventory() {
        log << QStringLiteral("inventory");
        if (failing.contains(QStringLiteral("inventory")))
            throw std::runtime_error("cannot start powershell");
        QList<HardwareDevice> copy = inventory;
        co_return copy;
    }
    QCoro::Task<QList<DriverPackage>> fakeList(QString name, QList<DriverPackage> answer) {
        log << name;
        // "intel:2" is cut to "intel", while a name without a colon, such as "wu", is compared
        // whole. The call is logged before the throw, so a failed source still shows in the log.
        if (failing.contains(name.section(QLatin1Char(':'), 0, 0))) throw std::runtime_error("source broke");
        co_return answer;
    }
    QCoro::Task<std::optional<DriverPackage>> fakeOne(QString name, std::optional<DriverPackage> answer) {
        log << name;
        if (failing.contains(name.section(QLatin1Char(':'), 0, 0))) throw std::runtime_error("source broke");
        co_return answer;
    }
};

TEST_F(FullScanTest, EachVendorStageRunsForItsDevicesInOrder) {
    everyVendor();
    const FullScanResult result = scan();
    // The NVIDIA lookup goes to the GPU the product table knows, though another one comes first.
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("inventory"), QStringLiteral("wu"),
                           QStringLiteral("nvidia:GeForce RTX 4090"), QStringLiteral("amd:Radeon RX 7900"),
                           QStringLiteral("intel:2"), QStringLiteral("realtek:1"), QStringLiteral("amdcs"),
                           QStringLiteral("pnp")}));
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    // The result keeps the whole inventory, including devices no vendor lookup was made for.
    EXPECT_EQ(result.devices.size(), inventory.size());

    // An ASSERT, because the indexed reads below need the entries to exist.
    ASSERT_EQ(progress.size(), 19);
    // Starts at 1 to compare each entry with the one before it. The comparison is strict, so a
    // repeated fraction fails just as a step backwards does.
    for (qsizetype i = 1; i < progress.size(); ++i) {
        EXPECT_LT(progress[i - 1].second, progress[i].second) << progress[i].first.toStdString();
    }
    EXPECT_EQ(progress.front(), std::make_pair(QStringLiteral("Détection du matériel..."), 0.05));
    EXPECT_EQ(progress[1].first, QStringLiteral("8 périphériques détectés"));
    EXPECT_EQ(progress.back(), std::make_pair(QStringLiteral("Scan terminé"), 1.0));
    EXPECT_TRUE(progressTexts().contains(QStringLiteral("Vérification Bluetooth & Wi-Fi...")));
}

TEST_F(FullScanTest, StagesWithoutTheirDevicesAreSkippedButStillReportDone) {
    // NVIDIA and AMD audio functions are no display adapters; Realtek is found by its vendor id.
    inventory = {
        driverDevice(QStringLiteral("NVIDIA HD Audio"), QStringLiteral("HDAUDIO\\FUNC_01&VEN_10DE&DEV_0099"),
                     QStringLiteral("MEDIA")),
        driverDevice(QStringLiteral("AMD HD Audio"), QStringLiteral("PCI\\VEN_1002&DEV_AB28"),
                     QStringLiteral("MEDIA")),
        driverDevice(QStringLiteral("Realtek 2.5GbE"), QStringLiteral("PCI\\VEN_10EC&DEV_8125"),
                     QStringLiteral("Keyboard")),
    };
    scan();
    // A skipped stage leaves no entry at all. "intel:0" here would mean the source had been called
    // with an empty list.
    EXPECT_EQ(log, (QStringList{QStringLiteral("inventory"), QStringLiteral("wu"),
                                QStringLiteral("realtek:1"), QStringLiteral("pnp")}));
    const QStringList texts = progressTexts();
    EXPECT_FALSE(texts.contains(QStringLiteral("Vérification pilotes NVIDIA...")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Vérification Bluetooth & Wi-Fi...")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Vérification chipset AMD / Ryzen...")));
    for (const char* done :
         {"Scan NVIDIA terminé", "Scan AMD terminé", "Scan Intel terminé", "Scan Realtek terminé"}) {
        EXPECT_TRUE(texts.contains(QString::fromUtf8(done))) << done;
    }
}

TEST_F(FullScanTest, FailedStagesBecomeErrorEntriesAndTheScanGoesOn) {
    everyVendor();
    // The inventory is left out of the list, so the devices are known and every vendor stage is
    // really entered before it fails.
    failing = {QStringLiteral("wu"),    QStringLiteral("nvidia"),  QStringLiteral("amd"),
               QStringLiteral("intel"), QStringLiteral("realtek"), QStringLiteral("amdcs"),
               QStringLiteral("pnp")};
    const FullScanResult result = scan();
    // Compared as a whole list, so the errors must also stand in stage order. Each is the stage's
    // label followed by the exception's text.
    EXPECT_EQ(
        result.errors,
        (QStringList{QStringLiteral("Windows Update : source broke"), QStringLiteral("NVIDIA : source broke"),
                     QStringLiteral("AMD : source broke"), QStringLiteral("Intel : source broke"),
                     QStringLiteral("Realtek : source broke"), QStringLiteral("AMD Chipset : source broke"),
                     QStringLiteral("Périphériques manquants : source broke")}));
    EXPECT_EQ(progress.back().second, 1.0);
}

TEST_F(FullScanTest, FailedInventorySkipsDeviceStagesOnly) {
    // The devices are set although the inventory will raise, so the skipped stages can only be due
    // to the failure and not to an empty machine.
    everyVendor();
    failing = {QStringLiteral("inventory")};
    const FullScanResult result = scan();
    // Exactly one entry: the note about an empty inventory is not added on top of the failure that
    // explains it.
    EXPECT_EQ(result.errors,
              QStringList{QStringLiteral("Échec énumération matériel : cannot start powershell")});
    EXPECT_TRUE(result.devices.isEmpty());
    // The two sources that remain need no devices. The AMD chipset source takes none as an
    // argument either, but it runs only when a matching device was found.
    EXPECT_EQ(log, (QStringList{QStringLiteral("inventory"), QStringLiteral("wu"), QStringLiteral("pnp")}));
}

TEST_F(FullScanTest, EmptyInventoryIsNoted) {
    const FullScanResult result = scan();
    // An inventory that succeeds with no devices gets the same message as one that ran out of
    // time.
    EXPECT_EQ(result.errors,
              QStringList{QStringLiteral("Détection matériel incomplète (timeout ou aucune réponse WMI).")});
    // Zero takes the singular form, while eight devices give "8 périphériques détectés".
    EXPECT_EQ(progress[1].first, QStringLiteral("0 périphérique détecté"));
}

TEST_F(FullScanTest, FireWireCandidatesNeverReachTheResult) {
    // The names cover both ways to recognise the bus, the number 1394 and the word FireWire in any
    // case. The third candidate shows that other offers of the same source stay.
    windowsUpdate = {
        driverCandidate(QStringLiteral("Texas Instruments 1394 OHCI"), QStringLiteral("windows_update")),
        driverCandidate(QStringLiteral("VIA fireWIRE Controller"), QStringLiteral("windows_update")),
        driverCandidate(QStringLiteral("Intel - System - 10.1.1.42"), QStringLiteral("windows_update"))};
    problemDevices = {
        driverCandidate(QStringLiteral("IEEE 1394 Bus - Driver manquant"), QStringLiteral("pnputil"))};
    const FullScanResult result = scan();
    ASSERT_EQ(result.packages.size(), 1);
    EXPECT_EQ(result.packages[0].name, QStringLiteral("Intel - System - 10.1.1.42"));
    // The count is taken before the filter: three candidates are announced though only one of them
    // is kept.
    EXPECT_EQ(progress[3].first, QStringLiteral("3 mises à jour Windows trouvées"));
}

TEST_F(FullScanTest, AgeAuditUsesTheScansClockAndResultIsDeduplicated) {
    inventory = {driverDevice(QStringLiteral("GeForce RTX 4090"), QStringLiteral("PCI\\VEN_10DE&DEV_2684"),
                              QStringLiteral("Display"), QStringLiteral("NVIDIA"),
                              QStringLiteral("31.0.15.3623"), QStringLiteral("01/01/2024"))};
    // The offer carries the hardware id of the inventory device, so the offer and the age audit
    // speak of the same device.
    nvidia =
        driverCandidate(QStringLiteral("NVIDIA Game Ready Driver 566.36"), QStringLiteral("nvidia"),
                        inventory[0].hardwareId, QStringLiteral("NVIDIA"), QStringLiteral("Carte graphique"));
    const FullScanResult result = scan();
    // 166 days old is within the display limit of 180 days: only the NVIDIA offer.
    ASSERT_EQ(result.packages.size(), 1);
    EXPECT_EQ(result.packages[0].source, QStringLiteral("nvidia"));

    // Read day first, this is 1 December 2023. The age passes the 180 day limit, so the audit now
    // has a finding of its own to merge with the offer.
    inventory[0].driverDate = QStringLiteral("01/12/2023");  // 197 days before the scan's clock
    const FullScanResult older = scan();
    ASSERT_EQ(older.packages.size(), 1);  // the audit finding joined the NVIDIA group and lost
    EXPECT_EQ(older.packages[0].source, QStringLiteral("nvidia"));
}

// ---------------------------------------------------------------- inventory time limit

// Holds the PowerShell child of one script until released, like a WMI query that hangs; every other
// call goes to the fake launcher at once.
class HoldingLauncher final : public ProcessLauncher {
public:
    // Takes the place of the inner launcher for the whole process, and the destructor puts the
    // inner one back. The inner launcher must therefore outlive this object; the test declares it
    // first for that reason.
    explicit HoldingLauncher(FakeProcessLauncher& inner, QString needle)
        : _inner(inner), _needle(std::move(needle)) {
        _release.setSingleShot(true);
        ProcessLauncher::install(this);
    }
    ~HoldingLauncher() override { ProcessLauncher::install(&_inner); }

    // started counts held calls as they arrive, ended counts them once the inner launcher has
    // answered. One started and none ended means the child is still hanging.
    int started = 0;
    int ended = 0;
    ProcessOptions heldOptions;
    // Only schedules the timer, so the waiting call resumes from the event loop and not inside
    // release(). A call held after the timer has fired waits for another release.
    void release() { _release.start(0); }

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options) override {
        // The script travels encoded in the arguments, so the needle is looked for in the decoded
        // text.
        const bool hold = FakeProcessLauncher::decodeEncodedCommand(arguments).contains(_needle);
        if (hold) {
            ++started;
            heldOptions = options;
            co_await qCoro(&_release, &QTimer::timeout);
        }
        // A held call reaches the inner launcher only after its release, so until then its script
        // is absent from the fake's list.
        ProcessResult result = co_await _inner.run(program, arguments, options);
        if (hold) ++ended;
        co_return result;
    }
    bool startDetached(const QString& program, const QStringList& arguments, const QString& folder) override {
        return _inner.startDetached(program, arguments, folder);
    }

private:
    FakeProcessLauncher& _inner;
    QString _needle;
    QTimer _release;
};

TEST(FullScanInventoryLimit, ScanGoesOnWithoutTheInventoryWhileTheChildRunsOn) {
    FakeProcessLauncher fake;
    fake.onScript(DS::kInventoryScript,
                  "GeForce RTX 4090|||PCI\\VEN_10DE&DEV_2684\\01|||PCI\\VEN_10DE&DEV_2684|||Display\r\n");
    HoldingLauncher launcher(fake, DS::kInventoryScript);

    DS::DriverScanTimings timings;
    // The held script does not answer by itself, so the scan can only get past the inventory
    // through this limit.
    timings.inventoryLimit = std::chrono::milliseconds(30);
    const FullScanResult result =
        await(DS::fullScan([](const QString&, double) {}, DS::DriverScanSources::real(), timings));

    EXPECT_TRUE(result.devices.isEmpty());
    EXPECT_EQ(result.errors,
              QStringList{QStringLiteral("Détection matériel incomplète (timeout ou aucune réponse WMI).")});
    // The child was neither given a time-out nor stopped: it is still running.
    EXPECT_EQ(launcher.started, 1);
    EXPECT_EQ(launcher.ended, 0);
    EXPECT_EQ(launcher.heldOptions.timeoutMs, -1);
    // Windows Update and the problem devices still ran; no device stage did.
    const QStringList scripts = fake.scripts();
    // The inventory script is not among them, as it is still held in front of the fake.
    ASSERT_EQ(scripts.size(), 2);
    EXPECT_TRUE(scripts[0].endsWith(DS::kWindowsUpdateScript));
    EXPECT_TRUE(scripts[1].endsWith(DS::kPnpMissingScript));

    // Its late answer is dropped quietly.
    launcher.release();
    // The release takes effect only when the event loop runs, hence the wait. The held coroutine
    // goes on after fullScan has returned, so launcher and fake must still be alive here.
    VANTREL_EVENTUALLY(launcher.ended == 1);
    EXPECT_TRUE(result.devices.isEmpty());
}

}  // namespace
}  // namespace vantrel::full_scan_test
