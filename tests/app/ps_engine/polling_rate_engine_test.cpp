// The polling-rate driver scripts under a real PowerShell 7: the elevated wrapper with its result,
// transcript and progress files, the driver's digest check, the service and device writes, and the
// device calls (configuration manager, hub pipes, delayed move) answered by the harness's stand-ins.
#include "app/services/polling_rate/polling_rate_service.h"
#include "tests/app/ps_engine/engine_fixture.h"
#include "tests/support/scoped_env.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using PRS = PollingRateService;

const QString kPadId = QStringLiteral("USB\\VID_054C&PID_0CE6\\5&ABC&0&3");
const QString kMouseId = QStringLiteral("USB\\VID_046D&PID_C08B\\7&1F&0&2");
const QString kEnum = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Enum\\");
const QString kServiceKey = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\hidusbf");
const QString kPadDriver = QStringLiteral("{745a17a0-74d3-11d0-b6fe-00a0c90f57da}\\0012");
const QString kHubId = QStringLiteral("USB\\ROOT_HUB30\\4&2A1B&0&0");
const QByteArray kBuild = "hidusbf build NoPatch";

// An instance id inside a JSON string.
QString inJson(QString id) {
    return id.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class PollingRateEngine : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (!ps) return;
        _driverDir = folder(QStringLiteral("usbpr/DRIVER"));
        folder(QStringLiteral("Windows/System32/drivers"));
        // The service names the installed file from the Windows folder the scripts see.
        _env.set("SystemRoot", ps->systemRoot());
        // The scripts' fixed waits (2.5 s after a detach, 6 s before the check) are recorded, not waited.
        ToolRule noWait;
        noWait.command = QStringLiteral("Start-Sleep");
        ps->on(noWait);
        // Every device Windows is asked about has started again, unless a case says otherwise.
        ToolRule started;
        started.command = QStringLiteral("Get-PnpDevice");
        started.json = QStringLiteral(R"({"Status":"OK","Present":true})");
        ps->on(started);
    }
    void TearDown() override {
        PRS::_overrideDriverForTests(std::nullopt);
        EngineTest::TearDown();
    }

    // A build of the driver beside the program, and the digest the program ships for it.
    void shipBuild(const QString& variant, const QByteArray& bytes, const QString& digest) {
        file(QStringLiteral("usbpr/DRIVER/AMD64_AS/%1/hidusbf.sys").arg(variant), bytes);
        PRS::_overrideDriverForTests(_driverDir, {{variant, digest}});
    }
    QString installedFile() const {
        return ps->systemRoot() + QStringLiteral("/System32/drivers/hidusbf.sys");
    }
    QString workingCopy() const { return _driverDir + QStringLiteral("/AMD64_AS/hidusbf.sys"); }
    static QByteArray contentOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void presentDevices(const QString& json) {
        ToolRule rule;
        rule.command = QStringLiteral("Get-CimInstance");
        rule.json = json;
        ps->on(rule);
    }
    // Windows reports the device in this state once it is asked about it again ("Error": it did not start).
    void deviceState(const QString& id, const QString& status) {
        ToolRule rule;
        rule.command = QStringLiteral("Get-PnpDevice");
        rule.match = QRegularExpression::escape(id);
        rule.json = QStringLiteral(R"({"Status":"%1","Present":true})").arg(status);
        ps->on(rule);
    }
    // A configuration-manager call (or another stand-in method) that answers `code` for matching arguments.
    void deviceCall(const QString& function, const QString& match, const QString& answer) {
        ToolRule rule;
        rule.command = function;
        rule.match = QRegularExpression::escape(match);
        rule.out = {answer};
        ps->on(rule);
    }
    // The service tool's answer to one of its commands ("query", "create", "delete"...): its exit code
    // and, as Windows prints it, its English text.
    void scAnswers(const QString& verb, int exitCode, const QString& text = {}) {
        ToolRule rule;
        rule.command = QStringLiteral("sc");
        rule.match = QStringLiteral("^") + verb + QStringLiteral("\\b");
        rule.exitCode = exitCode;
        if (!text.isEmpty()) rule.out = {text};
        ps->on(rule);
    }
    void failing(const QString& method, const QString& match, const QString& error) {
        ToolRule rule;
        rule.command = method;
        rule.match = QRegularExpression::escape(match);
        rule.error = error;
        ps->on(rule);
    }
    // The service exists and its driver file is the shipped build: an apply copies and creates nothing.
    void installedDriver() {
        shipBuild(QStringLiteral("NoPatch"), kBuild, sha256Of(kBuild));
        ps->addKey(kServiceKey);
        file(QStringLiteral("Windows/System32/drivers/hidusbf.sys"), kBuild);
    }
    // The pad is back on its hub after the restart, its interrupt pipe at `liveInterval`.
    void padOnHub(int liveInterval) {
        ToolRule parent;
        parent.command = QStringLiteral("Get-PnpDeviceProperty");
        parent.match = QStringLiteral("DEVPKEY_Device_Parent");
        parent.json =
            QStringLiteral(R"({"KeyName":"DEVPKEY_Device_Parent","Data":"%1"})").arg(inJson(kHubId));
        ps->on(parent);
        ToolRule location;
        location.command = QStringLiteral("Get-PnpDeviceProperty");
        location.match = QStringLiteral("DEVPKEY_Device_LocationInfo");
        location.json =
            QStringLiteral(R"({"KeyName":"DEVPKEY_Device_LocationInfo","Data":"Port_#0003.Hub_#0001"})");
        ps->on(location);
        deviceCall(QStringLiteral("GetPortInterruptInterval"), kHubId + QStringLiteral(" 3"),
                   QString::number(liveInterval));
    }
    static PollingDevice pad() {
        PollingDevice device;
        device.name = QStringLiteral("DualSense (PS5)");
        device.vid = 0x054C;
        device.pid = 0x0CE6;
        device.instanceId = kPadId;
        device.usbInstanceId = kPadId;
        device.portSpeed = 2;
        return device;
    }

    QStringList detached() const { return argumentsOf(QStringLiteral("CM_Query_And_Remove_SubTreeW")); }
    QStringList reenumerated() const { return argumentsOf(QStringLiteral("CM_Reenumerate_DevNode")); }
    // The first argument of each call, in order.
    QStringList argumentsOf(const QString& command) const {
        QStringList out;
        for (const ToolCall& call : ps->calls()) {
            if (call.command == command) out << call.args.value(0);
        }
        return out;
    }
    QString scCalls() const { return ps->callsOf(QStringLiteral("sc")).join(QLatin1Char('\n')); }
    std::optional<PsJson> valueOf(const QString& key, const QString& name) const {
        return ps->value(key, name);
    }
    QStringList runFolders() const {
        return QDir(ps->home().temp())
            .entryList({QStringLiteral("vantrel-polling-*")}, QDir::AllEntries | QDir::Hidden);
    }

    // The administrators' folders the builds are checked in.
    QStringList checkFolders() const {
        return QDir(ps->systemRoot() + QStringLiteral("/Temp"))
            .entryList({QStringLiteral("vantrel-*")}, QDir::AllEntries | QDir::Hidden);
    }

    QString _driverDir;
    ScopedEnv _env;
};

const QString kParentOfPad = QStringLiteral("parent of ") + kPadId;
const QString kParentOfMouse = QStringLiteral("parent of ") + kMouseId;

// --- Install ---

TEST_F(PollingRateEngine, InstallCopiesTheCheckedBuildRegistersTheServiceAndBringsFilteredDevicesBack) {
    shipBuild(QStringLiteral("NoPatch"), kBuild, sha256Of(kBuild));
    presentDevices(
        QStringLiteral(R"([{"DeviceID":"%1","Name":"Souris G502"},{"DeviceID":"%2","Name":"DualSense"}])")
            .arg(inJson(kMouseId), inJson(kPadId)));
    ps->setValue(kEnum + kMouseId, QStringLiteral("LowerFilters"), PsJson::array({"HidUsbF"}));
    ps->addKey(kEnum + kPadId);
    // No such service yet.
    scAnswers(QStringLiteral("query"), 1060);

    const PollingApplyResult result = await(PRS::installDriverOnly([](int, const QString&) {}));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.message, QStringLiteral("Pilote polling rate installé."));
    EXPECT_FALSE(result.needsReplug);
    EXPECT_FALSE(result.needsRestart);
    EXPECT_EQ(contentOf(installedFile()), kBuild);
    EXPECT_EQ(contentOf(workingCopy()), kBuild);
    EXPECT_TRUE(scCalls().contains(QStringLiteral("create hidusbf type= kernel"))) << scCalls().toStdString();
    EXPECT_TRUE(scCalls().contains(QStringLiteral("start hidusbf")));
    EXPECT_EQ(valueOf(kServiceKey, QStringLiteral("Type")), PsJson(1));
    EXPECT_EQ(valueOf(kServiceKey, QStringLiteral("Start")), PsJson(3));
    EXPECT_EQ(valueOf(kServiceKey, QStringLiteral("ImagePath")),
              PsJson("\\SystemRoot\\System32\\drivers\\hidusbf.sys"));
    EXPECT_EQ(valueOf(kServiceKey + QStringLiteral("\\Parameters"), QStringLiteral("PatchUSBPort")),
              PsJson(1));
    EXPECT_EQ(valueOf(kServiceKey + QStringLiteral("\\Parameters"), QStringLiteral("PatchUSBXHCI")),
              PsJson(0));
    // Only the filtered mouse went off, and it came back.
    EXPECT_EQ(detached(), QStringList{kMouseId});
    EXPECT_EQ(reenumerated(), QStringList{kParentOfMouse});
    EXPECT_TRUE(runFolders().isEmpty());
    EXPECT_TRUE(checkFolders().isEmpty());
}

// The build beside the program is copied into the administrators' folder and checked there: a copy whose
// digest is not the one shipped goes nowhere. (With no digest shipped at all the install is refused
// before anything runs: the service's own tests.)
class PollingRateBuildCheck : public PollingRateEngine, public ::testing::WithParamInterface<const char*> {};

TEST_P(PollingRateBuildCheck, ABuildThatIsNotTheShippedOneIsRefused) {
    shipBuild(QStringLiteral("NoPatch"), kBuild, QString::fromLatin1(GetParam()));
    // A filtered mouse went off before the check, and comes back after it failed.
    presentDevices(QStringLiteral(R"([{"DeviceID":"%1","Name":"Souris G502"}])").arg(inJson(kMouseId)));
    ps->setValue(kEnum + kMouseId, QStringLiteral("LowerFilters"), PsJson::array({"hidusbf"}));
    const PollingApplyResult result = await(PRS::installDriverOnly());
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.message.toStdString(), StartsWith("Pilote invalide : "));
    EXPECT_THAT(result.message.toStdString(), HasSubstr("NoPatch"));
    EXPECT_EQ(detached(), QStringList{kMouseId});
    EXPECT_EQ(reenumerated(), QStringList{kParentOfMouse});
    EXPECT_FALSE(QFileInfo::exists(installedFile()));
    EXPECT_FALSE(QFileInfo::exists(workingCopy()));
    EXPECT_THAT(ps->callsOf(QStringLiteral("sc")), IsEmpty());
    EXPECT_FALSE(ps->keyExists(kServiceKey));
    EXPECT_TRUE(runFolders().isEmpty());
    EXPECT_TRUE(checkFolders().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Digests, PollingRateBuildCheck,
    ::testing::Values("0000000000000000000000000000000000000000000000000000000000000000",
                      "5f70bf18a086007016e948b04aed3b82103a36bea41755b6cddfaf10ace3c6ef"));

// The installed file is locked all along: the checked build is planned to replace it at the next start,
// and the install says a restart finishes it (it is not installed yet), or it fails saying it could not
// be planned.
TEST_F(PollingRateEngine, ALockedDriverFileIsReplacedAtTheNextStartOrTheInstallFails) {
    shipBuild(QStringLiteral("NoPatch"), kBuild, sha256Of(kBuild));
    presentDevices(QStringLiteral("[]"));
    // A file no copy can overwrite.
    folder(QStringLiteral("Windows/System32/drivers/hidusbf.sys/hidusbf.sys"));

    PollingApplyResult result = await(PRS::installDriverOnly());
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(result.needsRestart);
    EXPECT_FALSE(result.message.contains(QStringLiteral("installé"))) << result.message.toStdString();
    EXPECT_THAT(result.message.toStdString(), HasSubstr("prochain redémarrage"));
    ASSERT_EQ(argumentsOf(QStringLiteral("MoveFileEx")).size(), 1);
    EXPECT_THAT(argumentsOf(QStringLiteral("MoveFileEx"))[0].toStdString(), HasSubstr("hidusbf.sys.new"));
    EXPECT_EQ(contentOf(installedFile() + QStringLiteral(".new")), kBuild);
    EXPECT_EQ(argumentsOf(QStringLiteral("Start-Sleep")).size(), 14 + 1);

    deviceCall(QStringLiteral("MoveFileEx"), QStringLiteral("hidusbf"), QStringLiteral("5"));
    result = await(PRS::installDriverOnly());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.needsRestart);
    EXPECT_EQ(result.message, QStringLiteral("Le fichier du pilote est verrouillé et son remplacement au "
                                             "redémarrage n'a pas pu être planifié (erreur Windows 5)."));
}

// The service tool refuses: the install stops there with the reason in French, before any value names a
// service Windows does not know of, and the tool's English text stays in the log.
struct ServiceToolFailure {
    const char* name;
    int queryExit;
    int createExit;
    const char* message;
    int creations;
};

class PollingRateServiceCreation : public PollingRateEngine,
                                   public ::testing::WithParamInterface<ServiceToolFailure> {};

TEST_P(PollingRateServiceCreation, FailsWithTheReasonAndWritesNoServiceValue) {
    shipBuild(QStringLiteral("NoPatch"), kBuild, sha256Of(kBuild));
    presentDevices(QStringLiteral(R"([{"DeviceID":"%1","Name":"Souris G502"}])").arg(inJson(kMouseId)));
    ps->setValue(kEnum + kMouseId, QStringLiteral("LowerFilters"), PsJson::array({"hidusbf"}));
    scAnswers(QStringLiteral("query"), GetParam().queryExit,
              QStringLiteral("[SC] EnumQueryServicesStatus:OpenService FAILED"));
    scAnswers(QStringLiteral("create"), GetParam().createExit,
              QStringLiteral("[SC] CreateService FAILED %1:").arg(GetParam().createExit));

    const PollingApplyResult result = await(PRS::installDriverOnly());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.needsRestart);
    EXPECT_EQ(result.message, QString::fromUtf8(GetParam().message));
    EXPECT_EQ(ps->callsOf(QStringLiteral("sc")).filter(QStringLiteral(" create ")).size(),
              GetParam().creations);
    EXPECT_FALSE(valueOf(kServiceKey, QStringLiteral("ImagePath")).has_value());
    EXPECT_FALSE(QFileInfo::exists(installedFile()));
    EXPECT_EQ(reenumerated(), QStringList{kParentOfMouse});
    EXPECT_TRUE(runFolders().isEmpty());
    EXPECT_TRUE(checkFolders().isEmpty());
    QFile log(ps->home().userProfile() + QStringLiteral("/Documents/Vantrel/logs/polling_rate.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_THAT(QString::fromUtf8(log.readAll()).toStdString(), HasSubstr("FAILED"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PollingRateServiceCreation,
    ::testing::Values(ServiceToolFailure{"CreateDenied", 1060, 5,
                                         "Impossible de créer le service du pilote : accès refusé.", 2},
                      ServiceToolFailure{"OldServiceMarkedForDeletion", 1060, 1072,
                                         "Impossible de créer le service du pilote : l'ancien service est "
                                         "marqué pour suppression, redémarrez le PC puis réessayez.",
                                         2},
                      ServiceToolFailure{"StateUnreadable", 5, 0,
                                         "Impossible de lire l'état du service du pilote : accès refusé.",
                                         0}),
    [](const ::testing::TestParamInfo<ServiceToolFailure>& info) { return std::string(info.param.name); });

// Windows refuses to stop or start the driver's service: a driver left running holds the file the install
// replaces, and a start refused is a start the devices are refused too. Either ends the install, in French.
struct ServiceControlRefusal {
    const char* name;
    const char* verb;
    const char* message;
};

class PollingRateServiceControl : public PollingRateEngine,
                                  public ::testing::WithParamInterface<ServiceControlRefusal> {};

TEST_P(PollingRateServiceControl, ARefusedStopOrStartFailsTheInstall) {
    installedDriver();
    presentDevices(QStringLiteral("[]"));
    scAnswers(QString::fromLatin1(GetParam().verb), 5,
              QStringLiteral("[SC] %1 FAILED 5:").arg(QString::fromLatin1(GetParam().verb)));
    const PollingApplyResult result = await(PRS::installDriverOnly());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.needsRestart);
    EXPECT_EQ(result.message, QString::fromUtf8(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Verbs, PollingRateServiceControl,
    ::testing::Values(
        ServiceControlRefusal{"StopRefused", "stop", "Impossible d'arrêter l'ancien pilote : accès refusé."},
        ServiceControlRefusal{"StartRefused", "start", "Impossible de démarrer le pilote : accès refusé."}),
    [](const ::testing::TestParamInfo<ServiceControlRefusal>& info) { return std::string(info.param.name); });

// A filtered device went off for the install and its parent would not find it again: the driver is in
// place, and the device runs the old build until it is plugged in again, which the user is asked to do.
TEST_F(PollingRateEngine, InstallWhoseDeviceDidNotComeBackAsksForAReplug) {
    shipBuild(QStringLiteral("NoPatch"), kBuild, sha256Of(kBuild));
    presentDevices(QStringLiteral(R"([{"DeviceID":"%1","Name":"Souris G502"}])").arg(inJson(kMouseId)));
    ps->setValue(kEnum + kMouseId, QStringLiteral("LowerFilters"), PsJson::array({"hidusbf"}));
    deviceCall(QStringLiteral("CM_Reenumerate_DevNode"), kParentOfMouse, QStringLiteral("13"));
    const PollingApplyResult result = await(PRS::installDriverOnly());
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(result.needsReplug);
    EXPECT_FALSE(result.needsRestart);
    EXPECT_THAT(result.message.toStdString(), StartsWith("Pilote polling rate installé, mais un périphérique "
                                                         "n'a pas redémarré"));
    EXPECT_EQ(contentOf(installedFile()), kBuild);
}

// An uninstall still waiting for its restart left the service marked for deletion: it answers the
// query, but goes with that restart, so an install over it is no install.
TEST_F(PollingRateEngine, InstallOverAServiceMarkedForDeletionFails) {
    shipBuild(QStringLiteral("NoPatch"), kBuild, sha256Of(kBuild));
    presentDevices(QStringLiteral("[]"));
    scAnswers(QStringLiteral("start"), 1072, QStringLiteral("[SC] StartService FAILED 1072:"));
    const PollingApplyResult result = await(PRS::installDriverOnly());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.needsRestart);
    EXPECT_EQ(result.message, QStringLiteral("Impossible de mettre en place le service du pilote : l'ancien "
                                             "service est marqué pour suppression, redémarrez le PC puis "
                                             "réessayez."));
}

// A Windows or .NET error reaches the user as a French sentence of its kind; its own English text only
// follows it, as the detail.
struct WindowsError {
    const char* name;
    void (*arrange)(PollingRateEngine&, RealPowerShell&);
    const char* sentence;
    const char* detail;
};

class PollingRateWindowsError : public PollingRateEngine,
                                public ::testing::WithParamInterface<WindowsError> {};

TEST_P(PollingRateWindowsError, IsAFrenchSentenceFollowedByItsDetail) {
    shipBuild(QStringLiteral("NoPatch"), kBuild, sha256Of(kBuild));
    presentDevices(QStringLiteral("[]"));
    GetParam().arrange(*this, *ps);
    const PollingApplyResult result = await(PRS::installDriverOnly());
    EXPECT_FALSE(result.ok);
    const std::string message = result.message.toStdString();
    EXPECT_THAT(message, StartsWith(std::string(GetParam().sentence) + " Détail : "));
    EXPECT_THAT(message, HasSubstr(GetParam().detail));
    EXPECT_THAT(message, ::testing::Not(HasSubstr("char:"))) << "where it stopped is for the log";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PollingRateWindowsError,
    ::testing::Values(
        WindowsError{"SystemFolderGone",
                     [](PollingRateEngine&, RealPowerShell& ps) {
                         QDir(ps.systemRoot() + QStringLiteral("/System32/drivers")).removeRecursively();
                     },
                     "Un fichier ou un dossier nécessaire est introuvable.",
                     "Could not find a part of the path"},
        WindowsError{"DeviceListUnreadable",
                     [](PollingRateEngine&, RealPowerShell& ps) {
                         ToolRule broken;
                         broken.command = QStringLiteral("Get-CimInstance");
                         broken.error = QStringLiteral("Invalid class");
                         ps.on(broken);
                     },
                     "Une étape de l'opération a échoué.", "Invalid class"}),
    [](const ::testing::TestParamInfo<WindowsError>& info) { return std::string(info.param.name); });

// --- Apply ---

TEST_F(PollingRateEngine, ApplyPutsTheFilterOnStoresTheRateAndConfirmsTheLiveInterval) {
    installedDriver();
    ps->setValue(kEnum + kPadId, QStringLiteral("LowerFilters"), PsJson::array({"kbdclass"}));
    ps->setValue(kEnum + kPadId, QStringLiteral("Driver"), kPadDriver.toStdString());
    padOnHub(4);

    const PollingApplyResult result = await(PRS::applyRate(pad(), 1000, {kMouseId}, {}));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.message, QStringLiteral("Taux appliqué : 1 kHz"));
    EXPECT_FALSE(result.needsReplug);
    EXPECT_EQ(valueOf(kEnum + kPadId, QStringLiteral("LowerFilters")),
              PsJson::array({"hidusbf", "kbdclass"}));
    EXPECT_EQ(valueOf(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\") + kPadDriver,
                      QStringLiteral("bInterval")),
              PsJson(4));
    EXPECT_EQ(valueOf(kEnum + kPadId + QStringLiteral("\\Device Parameters"), QStringLiteral("Rate")),
              PsJson(1000));
    EXPECT_EQ(valueOf(kEnum + kPadId + QStringLiteral("\\Device Parameters"), QStringLiteral("PollingRate")),
              PsJson(1000));
    EXPECT_EQ(detached(), (QStringList{kPadId, kMouseId}));
    EXPECT_EQ(reenumerated(), (QStringList{kParentOfPad, kParentOfMouse}));
    EXPECT_FALSE(scCalls().contains(QStringLiteral("create"))) << scCalls().toStdString();
    EXPECT_TRUE(runFolders().isEmpty());
}

// The build the rate needs could only be planned to replace the locked driver file: the old build runs
// until the next start, so the rate is not applied yet and no re-plug would change that.
TEST_F(PollingRateEngine, ApplyWhoseDriverFileIsLockedWaitsForTheNextStart) {
    shipBuild(QStringLiteral("NoPatch"), kBuild, sha256Of(kBuild));
    ps->addKey(kServiceKey);
    // A file no copy can overwrite.
    folder(QStringLiteral("Windows/System32/drivers/hidusbf.sys/hidusbf.sys"));
    ps->addKey(kEnum + kPadId);
    padOnHub(7);

    const PollingApplyResult result = await(PRS::applyRate(pad(), 1000, {}, {}));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(result.needsRestart);
    EXPECT_FALSE(result.needsReplug);
    EXPECT_EQ(result.message, QStringLiteral("Réglage enregistré : redémarrez le PC pour terminer la mise à "
                                             "jour du pilote et appliquer 1 kHz."));
    EXPECT_EQ(contentOf(installedFile() + QStringLiteral(".new")), kBuild);
}

// The pad did not restart and still polls at its old interval (another program held it, it did not come
// back, its hub did not answer): the rate is stored, and the user is asked to re-plug it.
struct RestartFailure {
    const char* name;
    const char* function;
    const char* answer;
    int liveInterval;  // 0: no hub answers
};

class PollingRateRestartFailure : public PollingRateEngine,
                                  public ::testing::WithParamInterface<RestartFailure> {};

TEST_P(PollingRateRestartFailure, TheRateIsStoredAndAReplugAsked) {
    installedDriver();
    ps->addKey(kEnum + kPadId);
    deviceCall(QString::fromLatin1(GetParam().function), kPadId, QString::fromLatin1(GetParam().answer));
    if (GetParam().liveInterval != 0) padOnHub(GetParam().liveInterval);

    const PollingApplyResult result = await(PRS::applyRate(pad(), 1000, {}, {}));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(result.needsReplug);
    EXPECT_THAT(result.message.toStdString(), StartsWith("Le redémarrage du périphérique a échoué"));
    EXPECT_EQ(valueOf(kEnum + kPadId, QStringLiteral("LowerFilters")), PsJson::array({"hidusbf"}));
    EXPECT_EQ(argumentsOf(QStringLiteral("CM_Reenumerate_DevNode")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, PollingRateRestartFailure,
    ::testing::Values(RestartFailure{"DetachVetoed", "CM_Query_And_Remove_SubTreeW", "23", 7},
                      RestartFailure{"NotReenumerated", "CM_Reenumerate_DevNode", "13", -2},
                      RestartFailure{"NoHubAnswers", "CM_Get_Parent", "0", 0}),
    [](const ::testing::TestParamInfo<RestartFailure>& info) { return std::string(info.param.name); });

// A step after the detach fails: the run is a failure with that step's error, and every detached node
// was brought back first.
struct ApplyFailure {
    const char* name;
    void (*arrange)(PollingRateEngine&, RealPowerShell&);
    const char* message;
};

class PollingRateApplyFailure : public PollingRateEngine,
                                public ::testing::WithParamInterface<ApplyFailure> {};

TEST_P(PollingRateApplyFailure, EveryDetachedNodeComesBackAndTheErrorIsTheResult) {
    installedDriver();
    GetParam().arrange(*this, *ps);

    const PollingApplyResult result = await(PRS::applyRate(pad(), 1000, {kMouseId}, {}));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.needsReplug);
    EXPECT_THAT(result.message.toStdString(), HasSubstr(GetParam().message));
    EXPECT_EQ(detached(), (QStringList{kPadId, kMouseId}));
    EXPECT_EQ(reenumerated(), (QStringList{kParentOfPad, kParentOfMouse}));
    EXPECT_TRUE(argumentsOf(QStringLiteral("GetPortInterruptInterval")).isEmpty());
    EXPECT_TRUE(runFolders().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PollingRateApplyFailure,
    ::testing::Values(ApplyFailure{"FilterWriteDenied",
                                   [](PollingRateEngine&, RealPowerShell& ps) {
                                       ps.addKey(kEnum + kPadId);
                                       ToolRule denied;
                                       denied.command = QStringLiteral("RegistryKey.SetValue");
                                       denied.match = QStringLiteral("LowerFilters");
                                       denied.error = QStringLiteral("Accès refusé au registre.");
                                       ps.on(denied);
                                   },
                                   "Accès refusé au registre."},
                      ApplyFailure{"DeviceKeyGone", [](PollingRateEngine&, RealPowerShell&) {},
                                   "Clé du registre introuvable : "},
                      ApplyFailure{"ParametersKeyNotOpened",
                                   [](PollingRateEngine&, RealPowerShell& ps) {
                                       ps.addKey(kEnum + kPadId);
                                       ToolRule none;
                                       none.command = QStringLiteral("RegistryKey.CreateSubKey");
                                       none.match = QStringLiteral("Device Parameters");
                                       none.out = {QStringLiteral("null")};
                                       ps.on(none);
                                   },
                                   "Impossible d'ouvrir la clé du registre en écriture : "},
                      ApplyFailure{"DriverParametersDenied",
                                   [](PollingRateEngine&, RealPowerShell& ps) {
                                       ps.addKey(kEnum + kPadId);
                                       ToolRule denied;
                                       denied.command = QStringLiteral("RegistryKey.SetValue");
                                       denied.match = QStringLiteral("PatchUSBXHCI");
                                       denied.error = QStringLiteral("Accès refusé au registre.");
                                       ps.on(denied);
                                   },
                                   "Accès refusé au registre."}),
    [](const ::testing::TestParamInfo<ApplyFailure>& info) { return std::string(info.param.name); });

// A step fails after devices were taken off, and one of them may not have come back: besides the step's
// error, the user is told to plug it in again, or the mouse or controller can stay without its driver.
// A failure before anything was taken off, or after everything came back, says only the error.
enum class DetachingOperation { Apply, Install };

struct DetachedDevicesCase {
    const char* name;
    DetachingOperation operation;
    void (*failedStep)(PollingRateEngine&, RealPowerShell&);
    void (*comeback)(PollingRateEngine&, RealPowerShell&);
    const char* error;  // the step's error, which the message starts with
    bool detaches;      // the step fails after the devices went off
    bool replug;
};

class PollingRateDetachedDevices : public PollingRateEngine,
                                   public ::testing::WithParamInterface<DetachedDevicesCase> {
public:
    using PollingRateEngine::deviceCall;
    using PollingRateEngine::deviceState;
    using PollingRateEngine::failing;
    using PollingRateEngine::scAnswers;
};

const char* const kReplugAfterFailure =
    "Des périphériques USB déconnectés pendant l'opération n'ont peut-être pas redémarré : débranchez puis "
    "rebranchez ceux qui ne répondent plus (manette, souris), ou redémarrez le PC.";

TEST_P(PollingRateDetachedDevices, AFailureAsksForAReplugOnlyWhenADeviceMayBeLeftOff) {
    const DetachedDevicesCase& c = GetParam();
    installedDriver();
    // The mouse carries the filter and goes off for either operation; the pad, the apply's target, for
    // the apply alone.
    presentDevices(
        QStringLiteral(R"([{"DeviceID":"%1","Name":"Souris G502"},{"DeviceID":"%2","Name":"DualSense"}])")
            .arg(inJson(kMouseId), inJson(kPadId)));
    ps->setValue(kEnum + kMouseId, QStringLiteral("LowerFilters"), PsJson::array({"hidusbf"}));
    ps->setValue(kEnum + kPadId, QStringLiteral("LowerFilters"), PsJson::array({"kbdclass"}));
    c.failedStep(*this, *ps);
    c.comeback(*this, *ps);

    const PollingApplyResult result = c.operation == DetachingOperation::Apply
                                          ? await(PRS::applyRate(pad(), 1000, {kMouseId}, {}))
                                          : await(PRS::installDriverOnly());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.needsRestart);
    EXPECT_EQ(result.needsReplug, c.replug);
    const std::string message = result.message.toStdString();
    EXPECT_THAT(message, StartsWith(c.error));
    if (c.replug) {
        EXPECT_THAT(message, HasSubstr(kReplugAfterFailure));
        // Windows' own text, when there is one, stays last.
        const qsizetype detail = result.message.indexOf(QStringLiteral("Détail : "));
        if (detail >= 0) {
            EXPECT_LT(result.message.indexOf(QString::fromUtf8(kReplugAfterFailure)), detail);
        }
    } else {
        EXPECT_THAT(message, ::testing::Not(HasSubstr("rebranchez"))) << message;
    }
    if (c.detaches) {
        EXPECT_FALSE(detached().isEmpty());
        // Every detached node was asked back, whatever came of it.
        EXPECT_EQ(reenumerated().size(), detached().size());
    } else {
        EXPECT_TRUE(detached().isEmpty());
    }
    EXPECT_TRUE(runFolders().isEmpty());
}

// The steps that fail.
void filterWriteDenied(PollingRateEngine&, RealPowerShell& ps) {
    ToolRule denied;
    denied.command = QStringLiteral("RegistryKey.SetValue");
    denied.match = QStringLiteral("LowerFilters");
    denied.error = QStringLiteral("Accès refusé au registre.");
    ps.on(denied);
}
void stopRefused(PollingRateEngine& t, RealPowerShell&) {
    static_cast<PollingRateDetachedDevices&>(t).scAnswers(QStringLiteral("stop"), 5,
                                                          QStringLiteral("[SC] ControlService FAILED 5:"));
}
void padFiltersUnread(PollingRateEngine&, RealPowerShell& ps) {
    ps.denyKey(kEnum + kPadId);
}
void deviceListUnreadable(PollingRateEngine&, RealPowerShell& ps) {
    ToolRule broken;
    broken.command = QStringLiteral("Get-CimInstance");
    broken.error = QStringLiteral("Invalid class");
    ps.on(broken);
}

// How the devices come back.
void allBack(PollingRateEngine&, RealPowerShell&) {}
// The mouse's parent would not look for it again.
void mouseNotReenumerated(PollingRateEngine& t, RealPowerShell&) {
    static_cast<PollingRateDetachedDevices&>(t).deviceCall(QStringLiteral("CM_Reenumerate_DevNode"),
                                                           kParentOfMouse, QStringLiteral("13"));
}
// Its parent took the request, but the mouse did not start again.
void mouseNotStarted(PollingRateEngine& t, RealPowerShell&) {
    static_cast<PollingRateDetachedDevices&>(t).deviceState(kMouseId, QStringLiteral("Error"));
}
// Windows would not say whether the pad started again.
void padStateRefused(PollingRateEngine& t, RealPowerShell&) {
    static_cast<PollingRateDetachedDevices&>(t).failing(QStringLiteral("Get-PnpDevice"), kPadId,
                                                        QStringLiteral("Access is denied."));
}

const char* const kWindowsRefused = "Une étape de l'opération a échoué.";
const char* const kStopRefused = "Impossible d'arrêter l'ancien pilote : accès refusé.";
const char* const kFiltersUnread = "Les filtres du périphérique n'ont pas pu être lus";

INSTANTIATE_TEST_SUITE_P(
    Steps, PollingRateDetachedDevices,
    ::testing::Values(DetachedDevicesCase{"ApplyFailsAllBack", DetachingOperation::Apply, filterWriteDenied,
                                          allBack, kWindowsRefused, true, false},
                      DetachedDevicesCase{"ApplyFailsMouseNotReenumerated", DetachingOperation::Apply,
                                          filterWriteDenied, mouseNotReenumerated, kWindowsRefused, true,
                                          true},
                      DetachedDevicesCase{"ApplyFailsMouseNotStarted", DetachingOperation::Apply, stopRefused,
                                          mouseNotStarted, kStopRefused, true, true},
                      DetachedDevicesCase{"ApplyFailsPadStateRefused", DetachingOperation::Apply, stopRefused,
                                          padStateRefused, kStopRefused, true, true},
                      DetachedDevicesCase{"ApplyFailsBeforeTheDetach", DetachingOperation::Apply,
                                          padFiltersUnread, mouseNotStarted, kFiltersUnread, false, false},
                      DetachedDevicesCase{"InstallFailsAllBack", DetachingOperation::Install, stopRefused,
                                          allBack, kStopRefused, true, false},
                      DetachedDevicesCase{"InstallFailsMouseNotReenumerated", DetachingOperation::Install,
                                          stopRefused, mouseNotReenumerated, kStopRefused, true, true},
                      DetachedDevicesCase{"InstallFailsMouseNotStarted", DetachingOperation::Install,
                                          stopRefused, mouseNotStarted, kStopRefused, true, true},
                      DetachedDevicesCase{"InstallFailsBeforeTheDetach", DetachingOperation::Install,
                                          deviceListUnreadable, mouseNotReenumerated, kWindowsRefused, false,
                                          false}),
    [](const ::testing::TestParamInfo<DetachedDevicesCase>& info) { return std::string(info.param.name); });

// --- Restore ---

struct RestoreCase {
    const char* name;
    PsJson filters;
    std::optional<PsJson> left;
};

class PollingRateRestore : public PollingRateEngine, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(PollingRateRestore, TakesTheFilterOffAndRestartsTheDevice) {
    ps->setValue(kEnum + kPadId, QStringLiteral("LowerFilters"), GetParam().filters);
    const PollingApplyResult result = await(PRS::restoreDevice(pad()));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.message, QStringLiteral("Taux par défaut restauré."));
    EXPECT_EQ(ps->value(kEnum + kPadId, QStringLiteral("LowerFilters")), GetParam().left);
    EXPECT_EQ(detached(), QStringList{kPadId});
    EXPECT_EQ(reenumerated(), QStringList{kParentOfPad});
    EXPECT_TRUE(runFolders().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Filters, PollingRateRestore,
    ::testing::Values(RestoreCase{"OnlyTheFilter", PsJson::array({"HIDUSBF"}), std::nullopt},
                      RestoreCase{"OthersKeptInOrder", PsJson::array({"kbdclass", "HidUsbF", "mouclass"}),
                                  PsJson::array({"kbdclass", "mouclass"})}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// The pad refused to go off: its filter is gone from the registry but still loaded until it restarts, so
// the restore is not done yet and the user is asked to re-plug it.
TEST_F(PollingRateEngine, RestoreWhoseDeviceDidNotRestartAsksForAReplug) {
    ps->setValue(kEnum + kPadId, QStringLiteral("LowerFilters"), PsJson::array({"hidusbf"}));
    deviceCall(QStringLiteral("CM_Query_And_Remove_SubTreeW"), kPadId, QStringLiteral("23"));
    const PollingApplyResult result = await(PRS::restoreDevice(pad()));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(result.needsReplug);
    EXPECT_THAT(result.message.toStdString(), StartsWith("Le redémarrage du périphérique a échoué"));
    EXPECT_FALSE(ps->value(kEnum + kPadId, QStringLiteral("LowerFilters")).has_value());
    EXPECT_EQ(reenumerated(), QStringList{kParentOfPad});
}

// The pad went off but its parent would not find it again (or the request could not be made): it stays
// off with the filter still loaded, so the restore is not done and the user is asked to re-plug it.
struct ReenumerationFailure {
    const char* name;
    const char* function;
    bool raises;  // the call fails as a refused one does, rather than answering a code
};

class PollingRateRestoreReenumeration : public PollingRateEngine,
                                        public ::testing::WithParamInterface<ReenumerationFailure> {};

TEST_P(PollingRateRestoreReenumeration, AsksForAReplug) {
    ps->setValue(kEnum + kPadId, QStringLiteral("LowerFilters"), PsJson::array({"hidusbf"}));
    const QString function = QString::fromLatin1(GetParam().function);
    const QString node = function == QLatin1String("CM_Reenumerate_DevNode") ? kParentOfPad : kPadId;
    if (GetParam().raises)
        failing(function, node, QStringLiteral("Access is denied."));
    else
        deviceCall(function, node, QStringLiteral("13"));
    const PollingApplyResult result = await(PRS::restoreDevice(pad()));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(result.needsReplug);
    EXPECT_THAT(result.message.toStdString(), StartsWith("Le redémarrage du périphérique a échoué"));
    EXPECT_FALSE(ps->value(kEnum + kPadId, QStringLiteral("LowerFilters")).has_value());
    EXPECT_EQ(detached(), QStringList{kPadId});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PollingRateRestoreReenumeration,
    ::testing::Values(ReenumerationFailure{"NotReenumerated", "CM_Reenumerate_DevNode", false},
                      ReenumerationFailure{"ReenumerationRefused", "CM_Reenumerate_DevNode", true},
                      ReenumerationFailure{"ParentRefused", "CM_Get_Parent", true}),
    [](const ::testing::TestParamInfo<ReenumerationFailure>& info) { return std::string(info.param.name); });

// Each operation's work is done, but a device it took off did not start again although its parent took
// the request (or Windows would not say): the run succeeds and asks for a re-plug.
struct NotStartedCase {
    const char* name;
    DetachingOperation operation;
    bool restore;        // the restore instead of the operation
    const char* status;  // Windows' state of the device afterwards; null: refused
    const char* message;
};

class PollingRateNotStarted : public PollingRateEngine,
                              public ::testing::WithParamInterface<NotStartedCase> {};

TEST_P(PollingRateNotStarted, TheRunAsksForAReplug) {
    const NotStartedCase& c = GetParam();
    installedDriver();
    presentDevices(QStringLiteral(R"([{"DeviceID":"%1","Name":"DualSense"}])").arg(inJson(kPadId)));
    ps->setValue(kEnum + kPadId, QStringLiteral("LowerFilters"),
                 c.restore || c.operation == DetachingOperation::Install ? PsJson::array({"hidusbf"})
                                                                         : PsJson::array({"kbdclass"}));
    ps->setValue(kEnum + kPadId, QStringLiteral("Driver"), kPadDriver.toStdString());
    // The live interval reads as applied: only the pad's state asks for the re-plug.
    padOnHub(4);
    if (c.status)
        deviceState(kPadId, QString::fromLatin1(c.status));
    else
        failing(QStringLiteral("Get-PnpDevice"), kPadId, QStringLiteral("Access is denied."));

    const PollingApplyResult result = c.restore ? await(PRS::restoreDevice(pad()))
                                      : c.operation == DetachingOperation::Apply
                                          ? await(PRS::applyRate(pad(), 1000, {}, {}))
                                          : await(PRS::installDriverOnly());
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(result.needsReplug);
    EXPECT_FALSE(result.needsRestart);
    EXPECT_THAT(result.message.toStdString(), StartsWith(c.message));
    EXPECT_EQ(detached(), QStringList{kPadId});
    EXPECT_EQ(reenumerated(), QStringList{kParentOfPad});
    // Asked again a few times before it is given up for not started.
    EXPECT_GT(ps->callsOf(QStringLiteral("Get-PnpDevice")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, PollingRateNotStarted,
    ::testing::Values(
        NotStartedCase{"Apply", DetachingOperation::Apply, false, "Error",
                       "Le redémarrage du périphérique a échoué — débranchez puis rebranchez la "
                       "manette pour appliquer le réglage."},
        NotStartedCase{"ApplyStateRefused", DetachingOperation::Apply, false, nullptr,
                       "Le redémarrage du périphérique a échoué"},
        NotStartedCase{"Install", DetachingOperation::Install, false, "Unknown",
                       "Pilote polling rate installé, mais un périphérique n'a pas redémarré"},
        NotStartedCase{"Restore", DetachingOperation::Apply, true, "Error",
                       "Le redémarrage du périphérique a échoué — débranchez puis rebranchez la "
                       "manette pour rétablir le taux par défaut."}),
    [](const ::testing::TestParamInfo<NotStartedCase>& info) { return std::string(info.param.name); });

// Unplugged since the scan: the filter is off and the device comes back without it when plugged in.
TEST_F(PollingRateEngine, RestoreOfAnAbsentDeviceNeedsNoReplug) {
    ps->setValue(kEnum + kPadId, QStringLiteral("LowerFilters"), PsJson::array({"hidusbf"}));
    deviceCall(QStringLiteral("CM_Locate_DevNodeW"), kPadId, QStringLiteral("13"));
    const PollingApplyResult result = await(PRS::restoreDevice(pad()));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_FALSE(result.needsReplug);
    EXPECT_EQ(result.message, QStringLiteral("Taux par défaut restauré."));
    EXPECT_FALSE(ps->value(kEnum + kPadId, QStringLiteral("LowerFilters")).has_value());
    EXPECT_TRUE(detached().isEmpty());
}

TEST_F(PollingRateEngine, RestoreWhoseFilterWriteFailsDetachesNothing) {
    ps->setValue(kEnum + kPadId, QStringLiteral("LowerFilters"), PsJson::array({"kbdclass", "hidusbf"}));
    failing(QStringLiteral("RegistryKey.SetValue"), QStringLiteral("LowerFilters"),
            QStringLiteral("Accès refusé au registre."));
    const PollingApplyResult result = await(PRS::restoreDevice(pad()));
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.message.toStdString(), HasSubstr("Accès refusé au registre."));
    EXPECT_EQ(ps->value(kEnum + kPadId, QStringLiteral("LowerFilters")),
              PsJson::array({"kbdclass", "hidusbf"}));
    EXPECT_TRUE(detached().isEmpty());
    EXPECT_TRUE(runFolders().isEmpty());
}

// Windows refuses to drop the value quietly (the removal runs under SilentlyContinue): the filter is
// still named, so nothing is restored and nothing is detached.
TEST_F(PollingRateEngine, RestoreWhoseFilterStaysNamedIsAnError) {
    ps->setValue(kEnum + kPadId, QStringLiteral("LowerFilters"), PsJson::array({"hidusbf"}));
    failing(QStringLiteral("Remove-ItemProperty"), QStringLiteral("LowerFilters"),
            QStringLiteral("Requested registry access is not allowed."));
    const PollingApplyResult result = await(PRS::restoreDevice(pad()));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Le filtre n'a pas pu être retiré du registre pour ") + kPadId +
                                  QStringLiteral("."));
    EXPECT_EQ(ps->value(kEnum + kPadId, QStringLiteral("LowerFilters")), PsJson::array({"hidusbf"}));
    EXPECT_TRUE(detached().isEmpty());
}

// --- Uninstall ---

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

// What the service tool and the file system answer decides between removed, removed at the next start
// of Windows, and failed; only the first says "désinstallé".
struct UninstallCase {
    const char* name;
    int deleteExit;
    int queryAfterExit;  // "sc query" once the service is deleted
    bool fileLocked;
    const char* moveError;  // the delayed deletion of a locked file; null: planned
    bool ok;
    bool needsRestart;
    bool serviceKeyGone;
    const char* message;
};

class PollingRateUninstall : public PollingRateEngine, public ::testing::WithParamInterface<UninstallCase> {};

TEST_P(PollingRateUninstall, SaysWhatWasConfirmed) {
    const UninstallCase& c = GetParam();
    presentDevices(QStringLiteral(R"([{"DeviceID":"USB\\VID_046D&PID_C08B\\1","Name":"Souris"}])"));
    ps->setValue(kEnum + QStringLiteral("USB\\VID_046D&PID_C08B\\1"), QStringLiteral("LowerFilters"),
                 PsJson::array({"kbdclass"}));
    ps->addKey(kServiceKey + QStringLiteral("\\Parameters"));
    const QString installed = c.fileLocked
                                  ? folder(QStringLiteral("Windows/System32/drivers/hidusbf.sys/in use"))
                                  : file(QStringLiteral("Windows/System32/drivers/hidusbf.sys"));
    scAnswers(QStringLiteral("delete"), c.deleteExit,
              c.deleteExit == 0 ? QStringLiteral("[SC] DeleteService SUCCESS")
                                : QStringLiteral("[SC] DeleteService FAILED %1:").arg(c.deleteExit));
    // A service Windows already said it does not know is not asked about again.
    if (c.deleteExit != 1060) scAnswers(QStringLiteral("query"), c.queryAfterExit);
    if (c.moveError)
        deviceCall(QStringLiteral("MoveFileEx"), QStringLiteral("hidusbf"), QString::fromLatin1(c.moveError));

    const PollingApplyResult result = await(PRS::uninstallDriver());
    EXPECT_EQ(result.ok, c.ok) << result.message.toStdString();
    EXPECT_EQ(result.needsRestart, c.needsRestart);
    EXPECT_FALSE(result.needsReplug);
    // A file that stays past the next start too is told with why its removal was refused, in the file
    // system's own words after the message.
    if (c.moveError)
        EXPECT_TRUE(result.message.startsWith(QString::fromUtf8(c.message))) << result.message.toStdString();
    else
        EXPECT_EQ(result.message, QString::fromUtf8(c.message));
    EXPECT_THAT(ps->callsOf(QStringLiteral("sc")), Contains(QStringLiteral("sc.exe delete hidusbf")));
    EXPECT_EQ(ps->keyExists(kServiceKey), !c.serviceKeyGone);
    if (!c.fileLocked) {
        EXPECT_EQ(QFileInfo::exists(installed), !c.ok);
    }
    EXPECT_TRUE(runFolders().isEmpty());
}

const char* const kUninstalled = "Pilote polling rate désinstallé.";
const char* const kUninstalledAtRestart =
    "La désinstallation se terminera au prochain redémarrage du PC : redémarrez pour la terminer.";

INSTANTIATE_TEST_SUITE_P(
    Answers, PollingRateUninstall,
    ::testing::Values(
        UninstallCase{"Removed", 0, 1060, false, nullptr, true, false, true, kUninstalled},
        UninstallCase{"NoServiceLeft", 1060, 1060, false, nullptr, true, false, true, kUninstalled},
        UninstallCase{"MarkedForDeletion", 1072, 0, false, nullptr, true, true, false, kUninstalledAtRestart},
        UninstallCase{"StillKnownAfterDeletion", 0, 0, false, nullptr, true, true, false,
                      kUninstalledAtRestart},
        UninstallCase{"DeletionDenied", 5, 0, false, nullptr, false, false, false,
                      "Impossible de supprimer le service du pilote : accès refusé."},
        UninstallCase{"DriverFileInUse", 0, 1060, true, nullptr, true, true, true, kUninstalledAtRestart},
        UninstallCase{"DriverFileInUseAndNotPlanned", 0, 1060, true, "5", false, false, true,
                      "Le fichier du pilote n'a pas pu être supprimé, ni sa suppression planifiée au "
                      "redémarrage (erreur Windows 5) ; "}),
    [](const ::testing::TestParamInfo<UninstallCase>& info) { return std::string(info.param.name); });

// A device's filter list Windows would not let be read: the apply would write it back as the filter
// alone (the other drivers' filters gone, their devices stopped), the restore would take no filter off
// and say it did, the install would leave a device on the old build unrestarted, the uninstall would
// remove a service a device may still name. Each stops instead,
// saying which key could not be read, before it changes anything.
enum class FilterOperation { Apply, Restore, Install, Uninstall };

struct UnreadFilterCase {
    const char* name;
    FilterOperation operation;
};

class PollingRateUnreadFilters : public PollingRateEngine,
                                 public ::testing::WithParamInterface<UnreadFilterCase> {};

TEST_P(PollingRateUnreadFilters, StopBeforeAnyChange) {
    installedDriver();
    presentDevices(QStringLiteral(R"([{"DeviceID":"%1","Name":"DualSense"}])").arg(inJson(kPadId)));
    const bool filtered = GetParam().operation != FilterOperation::Apply;
    ps->setValue(kEnum + kPadId, QStringLiteral("LowerFilters"),
                 filtered ? PsJson::array({"kbdclass", "hidusbf"}) : PsJson::array({"kbdclass"}));
    ps->setValue(kEnum + kPadId, QStringLiteral("Driver"), kPadDriver.toStdString());
    ps->denyKey(kEnum + kPadId);
    const PsJson before = ps->hive();

    PollingApplyResult result;
    switch (GetParam().operation) {
        case FilterOperation::Apply:
            result = await(PRS::applyRate(pad(), 1000, {}, {}));
            break;
        case FilterOperation::Restore:
            result = await(PRS::restoreDevice(pad()));
            break;
        case FilterOperation::Install:
            result = await(PRS::installDriverOnly());
            break;
        case FilterOperation::Uninstall:
            result = await(PRS::uninstallDriver());
            break;
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
              QStringLiteral("Les filtres du périphérique n'ont pas pu être lus (HKLM:\\SYSTEM\\"
                             "CurrentControlSet\\Enum\\") +
                  kPadId + QStringLiteral(") : Requested registry access is not allowed."));
    EXPECT_EQ(ps->hive(), before);
    EXPECT_TRUE(detached().isEmpty());
    EXPECT_TRUE(ps->callsOf(QStringLiteral("sc")).isEmpty()) << scCalls().toStdString();
    EXPECT_EQ(contentOf(installedFile()), kBuild);
    EXPECT_TRUE(runFolders().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Operations, PollingRateUnreadFilters,
                         ::testing::Values(UnreadFilterCase{"Apply", FilterOperation::Apply},
                                           UnreadFilterCase{"Restore", FilterOperation::Restore},
                                           UnreadFilterCase{"Install", FilterOperation::Install},
                                           UnreadFilterCase{"Uninstall", FilterOperation::Uninstall}),
                         [](const ::testing::TestParamInfo<UnreadFilterCase>& info) {
                             return std::string(info.param.name);
                         });

// No driver build beside the program: the install fails naming it, before any service or driver file
// is written.
TEST_F(PollingRateEngine, InstallWithoutTheDriverBuildInstallsNothing) {
    // The digest is shipped; the file it stands for is not there.
    PRS::_overrideDriverForTests(_driverDir, {{QStringLiteral("NoPatch"), sha256Of(kBuild)}});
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

}  // namespace
}  // namespace vantrel::testing
