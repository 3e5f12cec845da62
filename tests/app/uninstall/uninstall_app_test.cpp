/*
 * Tests launching an uninstaller, confirming that the program is gone and scanning for what it
 * left, all without a real PowerShell. A fake launcher is given an answer, the service call is
 * awaited, and then both its result and the script it sent are compared. A launch without a clear
 * success yields false, whereas a removal check or scan without a usable answer throws, so that
 * silence is not mistaken for a finding. The remaining tests check how a service's program path
 * decides whether the service belongs to the program.
 */
#include "app/models/installed_app_info.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/uninstall.h"
#include "tests/app/uninstall/uninstall_fixture.h"
#include "tests/support/async.h"
#include "tests/support/scoped_env.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vantrel::BoostService {
namespace {

using testing::await;
using testing::output;

// Expected scripts are built with the service's own script functions. The comparisons therefore
// prove which values were passed on, not how the script text is written.
class UninstallProgram : public testing::UninstallServiceTest {
protected:
    // The name and paths carry a straight apostrophe and the name curly ones too, which PowerShell
    // also accepts as single quotes. Tests that need no command pass {}, which becomes an empty
    // text.
    InstalledAppInfo app(const QString& command) const {
        InstalledAppInfo a;
        a.id = QStringLiteral("Foo|HKLM");
        a.name = QStringLiteral("L'app \u2019Pro\u2019");
        a.uninstallCommand = command;
        a.installLocation = QStringLiteral("C:\\Games\\L'app");
        a.registryPath = QStringLiteral("HKLM:\\Software\\Uninstall\\L'app");
        return a;
    }
    // Answers the uninstall scripts (they start a process themselves) with `out`.
    void answerLaunch(const QByteArray& out) {
        // Recognizes the launch by a piece of its script, so changing that variable's name in the
        // script means changing it here too. The answer is captured by copy because the handler
        // outlives this call.
        fake.on(
            [](const testing::FakeProcessLauncher::Call& c) {
                return c.script().contains(QLatin1String("$cmd = "));
            },
            [out](const testing::FakeProcessLauncher::Call&) { return output(out); });
    }
};

// Surrounding line breaks are ignored, so "OK\r\n" succeeds, while a timeout, an error text and an
// empty output all count as not removed.
TEST_F(UninstallProgram, RunsTheNormalizedCommandAndTrustsOnlyOk) {
    for (const auto& [out, removed] :
         std::vector<std::pair<QByteArray, bool>>{{"OK\r\n", true},
                                                  {"TIMEOUT", false},
                                                  {"ERROR:The system cannot find the file specified.", false},
                                                  {"", false}}) {
        // Forgets the previous round's script; otherwise the count of one below would fail from
        // the second answer on.
        fake.clearCalls();
        answerLaunch(out);
        // The command is trimmed and its /I becomes /X, since /I asks Windows Installer to install
        // or configure and /X to remove.
        EXPECT_EQ(await(launchUninstall(app(QStringLiteral("  MsiExec.exe /I{AB-12}  ")))), removed)
            << out.toStdString();
        // Must stop the test when the list is empty, because the next line reads its first
        // element.
        ASSERT_EQ(direct().size(), 1);
        EXPECT_EQ(direct()[0], _launchUninstallScript(QStringLiteral("MsiExec.exe /X{AB-12}"),
                                                      app({}).registryPath, app({}).installLocation));
    }
}

// The prefix "appx:" selects the Store script and is cut off: the script receives just the package
// name. Both launches are recorded, so the same script is expected twice.
TEST_F(UninstallProgram, StorePackagesUseTheirOwnScript) {
    answerDirect("ERROR:the package is still installed");
    EXPECT_FALSE(await(launchUninstall(app(QStringLiteral("appx:Vendor.App_1.0_x64__abc")))));
    answerDirect("OK");
    EXPECT_TRUE(await(launchUninstall(app(QStringLiteral("appx:Vendor.App_1.0_x64__abc")))));
    EXPECT_EQ(direct(),
              (QStringList{_launchStoreUninstallScript(QStringLiteral("Vendor.App_1.0_x64__abc")),
                           _launchStoreUninstallScript(QStringLiteral("Vendor.App_1.0_x64__abc"))}));
}

// PowerShell that ended with an error after printing the words of success: nothing is confirmed.
TEST_F(UninstallProgram, ARunThatFailedConfirmsNothingWhateverItPrinted) {
    // The second argument is the exit code. A value other than zero outweighs the printed OK.
    fake.setDefault(output("OK", 1));
    EXPECT_FALSE(await(launchUninstall(app(QStringLiteral("appx:Vendor.App_1.0_x64__abc")))));
    // Nor is the removal check a "still installed": it is no verdict at all.
    fake.setDefault(output("GONE", 1));
    EXPECT_THROW(await(isAppActuallyGone(app({}))), ReadingUnavailable);
    fake.setDefault(output("PRESENT", 1));
    EXPECT_THROW(await(isAppActuallyGone(app({}))), ReadingUnavailable);
}

TEST_F(UninstallProgram, NoCommandRunsNothing) {
    // Three spaces shrink to an empty command, which is treated like a missing one.
    EXPECT_FALSE(await(launchUninstall(app(QStringLiteral("   ")))));
    // Looks at all recorded calls, not just the direct scripts, so an elevated run would be
    // noticed as well.
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(UninstallProgram, VerificationReadsGone) {
    answerDirect("GONE\r\n");
    EXPECT_TRUE(await(isAppActuallyGone(app({}))));
    answerDirect("PRESENT");
    EXPECT_FALSE(await(isAppActuallyGone(app({}))));
    // Reads the first recorded script, the one answered with GONE. It needs the registry key and
    // the install folder, not the uninstall command.
    EXPECT_EQ(direct().first(), _isAppGoneScript(app({}).registryPath, app({}).installLocation));
    // An answer that is neither word decides nothing.
    for (const QByteArray& junk : {QByteArray(), QByteArray("GONE\r\nPRESENT"), QByteArray("Gone.")}) {
        // The whole output has to be one of the two words. Searching for GONE inside it would
        // accept the answer that holds both.
        answerDirect(junk);
        EXPECT_THROW(await(isAppActuallyGone(app({}))), ReadingUnavailable) << junk.toStdString();
    }
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(isAppActuallyGone(app({}))), ProcessStartError);
}

// The scan on a real tree: the install folder is passed only when it is the program's own, and name
// matches that belong to others never come back.
TEST_F(UninstallProgram, ScanPassesOnlyAnOwnInstallFolderAndDropsSharedMatches) {
    testing::ScopedEnv env;
    const QString programs = home.root() + QStringLiteral("/ProgramFiles");
    // Must be set before the scan, so that this temporary folder counts as a shared base folder
    // and Foo below it as a program's own.
    env.set("ProgramFiles", programs);
    for (const char* sub : {"Foo", "Vendor/Other"})
        QDir().mkpath(programs + QLatin1Char('/') + QLatin1String(sub));
    InstalledAppInfo own = app({});
    own.name = QStringLiteral("Foo [x64]");
    own.installLocation = programs + QStringLiteral("/Foo");
    InstalledAppInfo other = app({});
    // The helper gives every program the same id, so the second one needs its own to be told apart
    // from the first.
    other.id = QStringLiteral("Other|HKLM");
    other.installLocation = programs + QStringLiteral("/Vendor/Other");
    other.registryPath = QStringLiteral("HKLM:\\Software\\Vendor\\Uninstall\\Other");
    // The folder %1 appears twice, as a leftover and inside the service's command. Backslashes in
    // the registry path are doubled because JSON reads a single one as an escape.
    const QString json =
        QStringLiteral(
            R"({"files":[],"dirs":["%1","%2"],"regKeys":["HKLM:\\Software\\Vendor","%3"],"services":["FooSvc"],)"
            R"("serviceImages":{"FooSvc":"\"%1/bin/foosvc.exe\" -service"}})")
            .arg(own.installLocation, programs + QStringLiteral("/Vendor"),
                 QString(own.registryPath).replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
    answerDirect(json.toUtf8());
    // The list of installed programs includes the scanned one. Its own entry must not count as
    // another program, or its folder would be refused. Software\Vendor is dropped because the
    // other program's key lies below it.
    const ResidualScanResult result = await(scanResidualFiles(own, {own, other}));
    EXPECT_EQ(result, (ResidualScanResult{
                          {}, {own.installLocation}, {own.registryPath}, {QStringLiteral("FooSvc")}}));
    EXPECT_EQ(direct().first(), _scanResidualScript(own.name, own.installLocation, own.registryPath));

    // A program whose folder is the base folder itself: the scan gets none.
    own.installLocation = programs;
    // Makes first() below return the second scan's script instead of the earlier one.
    fake.clearCalls();
    await(scanResidualFiles(own, {own, other}));
    EXPECT_EQ(direct().first(), _scanResidualScript(own.name, QString(), own.registryPath));
}

// Removing the Store app "Xbox" once listed Windows' own Xbox services, found by their names, and
// "Nettoyer" deleted them with sc.exe. Only a service whose program lies in the program's own folder
// is offered.
TEST_F(UninstallProgram, ServicesFoundByNameAloneAreNeverOffered) {
    testing::ScopedEnv env;
    env.set("SystemRoot", QStringLiteral("C:\\WINDOWS"));
    const QString folder = home.root() + QStringLiteral("/Jeux/Xbox Tools");
    QDir().mkpath(folder);
    InstalledAppInfo xbox = app({});
    xbox.name = QStringLiteral("Xbox");
    xbox.installLocation = folder;
    // Seven names match, but their programs differ: some run from the Windows folder, written as a
    // full path, with a variable or relative to it, one lies on another drive, and NoImage has no
    // path at all. %SystemRoot% survives arg() because a place marker needs a number after the
    // percent sign.
    const QString json =
        QStringLiteral(
            R"({"files":[],"dirs":["%1"],"regKeys":[],)"
            R"("services":["XblAuthManager","XblGameSave","XboxGipSvc","XboxNetApiSvc","XboxHelper","XboxLegacy","NoImage"],)"
            R"("serviceImages":{)"
            R"("XblAuthManager":"C:\\WINDOWS\\system32\\svchost.exe -k netsvcs -p",)"
            R"("XblGameSave":"%SystemRoot%\\system32\\svchost.exe -k netsvcs",)"
            R"("XboxGipSvc":"\\SystemRoot\\System32\\XboxGipSvc.exe",)"
            R"("XboxNetApiSvc":"System32\\drivers\\xboxnet.sys",)"
            R"("XboxHelper":"\"%1/helper/xboxhelper.exe\" /service",)"
            R"("XboxLegacy":"D:\\Xbox Tools Legacy\\legacy.exe"}})")
            .arg(folder);
    answerDirect(json.toUtf8());
    const ResidualScanResult result = await(scanResidualFiles(xbox, {xbox}));
    EXPECT_EQ(result.services, QStringList{QStringLiteral("XboxHelper")});
    EXPECT_EQ(result.dirs, QStringList{folder});

    // A program without a folder of its own has no service to remove, whatever the names say.
    xbox.installLocation.clear();
    answerDirect(json.toUtf8());
    EXPECT_TRUE(await(scanResidualFiles(xbox, {xbox})).services.isEmpty());
}

// The name becomes part of the test's name, where GoogleTest does not allow spaces or punctuation
// such as dots.
struct ServiceImageCase {
    const char* name;
    const char* image;
    bool own;
};
class ServiceImages : public ::testing::TestWithParam<ServiceImageCase> {};

// Arguments are the service's command, the install folder and the Windows folder, all as text.
// None of these paths has to exist.
TEST_P(ServiceImages, OnlyAProgramInsideTheInstallFolderIsTheProgramsOwn) {
    EXPECT_EQ(_isProgramsOwnService(QString::fromUtf8(GetParam().image), QStringLiteral("C:\\Games\\Foo"),
                                    QStringLiteral("C:\\Windows")),
              GetParam().own)
        << GetParam().image;
}

INSTANTIATE_TEST_SUITE_P(
    Images, ServiceImages,
    ::testing::Values(ServiceImageCase{"quotedWithArguments", R"("C:\Games\Foo\bin\svc.exe" -run)", true},
                      ServiceImageCase{"unquotedWithSpaces", R"(C:\Games\Foo\Anti Cheat\ac.exe /s)", true},
                      ServiceImageCase{"otherCase", R"(c:\games\foo\SVC.EXE)", true},
                      ServiceImageCase{"ntPrefix", R"(\??\C:\Games\Foo\drv.sys)", true},
                      ServiceImageCase{"siblingWithTheSamePrefix", R"(C:\Games\FooBar\svc.exe)", false},
                      ServiceImageCase{"theFolderItself", R"(C:\Games\Foo)", false},
                      ServiceImageCase{"climbingOut", R"(C:\Games\Foo\..\Other\svc.exe)", false},
                      ServiceImageCase{"serviceHost", R"(C:\Windows\system32\svchost.exe -k netsvcs)", false},
                      ServiceImageCase{"serviceHostRelative", R"(svchost.exe -k LocalService)", false},
                      ServiceImageCase{"windowsFolder", R"(%SystemRoot%\System32\spoolsv.exe)", false},
                      ServiceImageCase{"windowsDriver", R"(System32\drivers\foo.sys)", false},
                      ServiceImageCase{"elsewhere", R"(C:\Program Files\Common Files\Foo\svc.exe)", false},
                      ServiceImageCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceImagesDecoding, AnObjectOfTextsAndNothingElse) {
    // The number under B is skipped without spoiling A, and the list of service names is not read
    // here.
    EXPECT_EQ(
        _parseServiceImages(QStringLiteral(R"({"services":["A"],"serviceImages":{"A":"C:\\a.exe","B":7}})")),
        (QHash<QString, QString>{{QStringLiteral("A"), QStringLiteral("C:\\a.exe")}}));
    // A wrong shape or unreadable text gives an empty table instead of an error. That errs towards
    // keeping: a service without a known path is not offered for removal.
    EXPECT_TRUE(_parseServiceImages(QStringLiteral(R"({"serviceImages":["A"]})")).isEmpty());
    EXPECT_TRUE(_parseServiceImages(QStringLiteral("not json")).isEmpty());
}

// A scan that could not run, failed or printed no object found nothing out: it is never "no leftover".
TEST_F(UninstallProgram, AScanThatDidNotAnswerIsNoCleanScan) {
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(scanResidualFiles(app({}), {})), ReadingUnavailable);
    // The first answer is valid JSON but with exit code 1, the second succeeds and prints nothing,
    // the third succeeds with an error message instead of an object. Each must throw; returning an
    // empty result would read as nothing left behind.
    for (const ProcessResult& answer :
         {ProcessResult{1, QByteArray(R"({"dirs":[]})"), {}, false, false}, vantrel::testing::output(""),
          vantrel::testing::output("Get-ChildItem : accès refusé")}) {
        // The fixture's launcher was told above to fail at starting PowerShell, so each answer is
        // set on a new launcher that lasts for one round.
        vantrel::testing::FakeProcessLauncher answering;
        answering.setDefault(answer);
        EXPECT_THROW(await(scanResidualFiles(app({}), {})), ReadingUnavailable)
            << answer.standardOutput.constData();
    }
}

}  // namespace
}  // namespace vantrel::BoostService
