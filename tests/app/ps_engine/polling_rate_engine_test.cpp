// The polling-rate driver scripts under a real PowerShell 7: the elevated wrapper with its result,
// transcript and progress files, the uninstall's check of every present device, and the failure paths
// that need no Windows device API.
#include "app/services/polling_rate/polling_rate_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using PRS = PollingRateService;

const QString kPadId = QStringLiteral("USB\\VID_054C&PID_0CE6\\5&ABC&0&3");
const QString kEnum = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Enum\\");
const QString kServiceKey = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\hidusbf");

class PollingRateEngine : public EngineTest {
protected:
    void presentDevices(const QString& json) {
        ToolRule rule;
        rule.command = QStringLiteral("Get-CimInstance");
        rule.json = json;
        ps->on(rule);
    }
    QStringList runFolders() const {
        return QDir(ps->home().temp())
            .entryList({QStringLiteral("vantrel-polling-*")}, QDir::AllEntries | QDir::Hidden);
    }
};

TEST_F(PollingRateEngine, UninstallRefusesWhileAPresentDeviceStillNamesTheFilter) {
    presentDevices(QStringLiteral(R"([{"DeviceID":"USB\\VID_046D&PID_C08B\\1","Name":"Souris G502"},
        {"DeviceID":"USB\\VID_054C&PID_0CE6\\5&abc&0&3","Name":""}, {"DeviceID":"HID\\X\\1","Name":"HID"}])"));
    ps->setValue(kEnum + QStringLiteral("USB\\VID_046D&PID_C08B\\1"), QStringLiteral("LowerFilters"),
                 PsJson::array({"kbdclass", "HidUsbF"}));
    ps->setValue(kEnum + kPadId, QStringLiteral("LowerFilters"), PsJson::array({"hidusbf"}));
    ps->addKey(kServiceKey);
    const QString installed = file(QStringLiteral("Windows/System32/drivers/hidusbf.sys"));

    const PollingApplyResult result = await(PRS::uninstallDriver());
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.message.toStdString(),
                StartsWith("Désinstallation refusée : le filtre est encore posé sur Souris G502, " +
                           kPadId.toStdString() + ". Restaurez d'abord ces périphériques."));
    EXPECT_FALSE(result.message.contains(QLatin1Char('\n')));
    EXPECT_TRUE(ps->callsOf(QStringLiteral("sc")).isEmpty());
    EXPECT_TRUE(ps->keyExists(kServiceKey));
    EXPECT_TRUE(QFileInfo::exists(installed));
    EXPECT_TRUE(runFolders().isEmpty());
}

TEST_F(PollingRateEngine, UninstallRemovesTheServiceAndTheDriverFile) {
    presentDevices(QStringLiteral(R"([{"DeviceID":"USB\\VID_046D&PID_C08B\\1","Name":"Souris"}])"));
    ps->setValue(kEnum + QStringLiteral("USB\\VID_046D&PID_C08B\\1"), QStringLiteral("LowerFilters"),
                 PsJson::array({"kbdclass"}));
    ps->addKey(kServiceKey + QStringLiteral("\\Parameters"));
    const QString installed = file(QStringLiteral("Windows/System32/drivers/hidusbf.sys"));

    const PollingApplyResult result = await(PRS::uninstallDriver());
    EXPECT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(result.message.isEmpty());
    EXPECT_FALSE(result.needsReplug);
    EXPECT_THAT(ps->callsOf(QStringLiteral("sc")),
                ::testing::Contains(QStringLiteral("sc.exe delete hidusbf")));
    EXPECT_FALSE(ps->keyExists(kServiceKey));
    EXPECT_FALSE(QFileInfo::exists(installed));
    EXPECT_TRUE(runFolders().isEmpty());
}

// No driver build beside the program: the install fails naming it, before any service or driver file
// is written.
TEST_F(PollingRateEngine, InstallWithoutTheDriverBuildInstallsNothing) {
    presentDevices(QStringLiteral("[]"));
    QList<std::pair<int, QString>> steps;
    const PollingApplyResult result =
        await(PRS::installDriverOnly([&steps](int percent, const QString& label) {
            steps.append({percent, label});
        }));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_TRUE(ps->callsOf(QStringLiteral("sc")).isEmpty());
    EXPECT_THAT(result.message.toStdString(), ::testing::HasSubstr("Pilote introuvable"));
    EXPECT_FALSE(ps->keyExists(kServiceKey));
    for (const auto& [percent, label] : steps) EXPECT_LT(percent, 100);
    EXPECT_TRUE(runFolders().isEmpty());
}

// The filter comes off first; the detach then needs the configuration manager, which this machine lacks:
// the run fails with that error, never as a success.
TEST_F(PollingRateEngine, RestoreTakesTheFilterOffAndReportsAFailedDetach) {
    ps->setValue(kEnum + kPadId, QStringLiteral("LowerFilters"), PsJson::array({"HIDUSBF"}));
    PollingDevice device;
    device.name = QStringLiteral("DualSense (PS5)");
    device.instanceId = kPadId;
    device.usbInstanceId = kPadId;
    const PollingApplyResult result = await(PRS::restoreDevice(device));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_FALSE(ps->value(kEnum + kPadId, QStringLiteral("LowerFilters")).has_value());
    EXPECT_TRUE(runFolders().isEmpty());
}

}  // namespace
}  // namespace vantrel::testing
