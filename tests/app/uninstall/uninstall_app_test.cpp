#include "app/models/installed_app_info.h"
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

class UninstallProgram : public testing::UninstallServiceTest {
protected:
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
        fake.on(
            [](const testing::FakeProcessLauncher::Call& c) {
                return c.script().contains(QLatin1String("$cmd = "));
            },
            [out](const testing::FakeProcessLauncher::Call&) { return output(out); });
    }
};

TEST_F(UninstallProgram, RunsTheNormalizedCommandAndTrustsOnlyOk) {
    for (const auto& [out, removed] :
         std::vector<std::pair<QByteArray, bool>>{{"OK\r\n", true},
                                                  {"TIMEOUT", false},
                                                  {"ERROR:The system cannot find the file specified.", false},
                                                  {"", false}}) {
        fake.clearCalls();
        answerLaunch(out);
        EXPECT_EQ(await(launchUninstall(app(QStringLiteral("  MsiExec.exe /I{AB-12}  ")))), removed)
            << out.toStdString();
        ASSERT_EQ(direct().size(), 1);
        EXPECT_EQ(direct()[0], _launchUninstallScript(QStringLiteral("MsiExec.exe /X{AB-12}"),
                                                      app({}).registryPath, app({}).installLocation));
    }
}

TEST_F(UninstallProgram, StorePackagesUseTheirOwnScript) {
    answerDirect("ERROR:the package is still installed");
    EXPECT_FALSE(await(launchUninstall(app(QStringLiteral("appx:Vendor.App_1.0_x64__abc")))));
    answerDirect("OK");
    EXPECT_TRUE(await(launchUninstall(app(QStringLiteral("appx:Vendor.App_1.0_x64__abc")))));
    EXPECT_EQ(direct(),
              (QStringList{_launchStoreUninstallScript(QStringLiteral("Vendor.App_1.0_x64__abc")),
                           _launchStoreUninstallScript(QStringLiteral("Vendor.App_1.0_x64__abc"))}));
}

TEST_F(UninstallProgram, NoCommandRunsNothing) {
    EXPECT_FALSE(await(launchUninstall(app(QStringLiteral("   ")))));
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(UninstallProgram, VerificationReadsGone) {
    answerDirect("GONE\r\n");
    EXPECT_TRUE(await(isAppActuallyGone(app({}))));
    answerDirect("PRESENT");
    EXPECT_FALSE(await(isAppActuallyGone(app({}))));
    EXPECT_EQ(direct().first(), _isAppGoneScript(app({}).registryPath, app({}).installLocation));
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(isAppActuallyGone(app({}))), ProcessStartError);
}

// The scan on a real tree: the install folder is passed only when it is the program's own, and name
// matches that belong to others never come back.
TEST_F(UninstallProgram, ScanPassesOnlyAnOwnInstallFolderAndDropsSharedMatches) {
    testing::ScopedEnv env;
    const QString programs = home.root() + QStringLiteral("/ProgramFiles");
    env.set("ProgramFiles", programs);
    for (const char* sub : {"Foo", "Vendor/Other"})
        QDir().mkpath(programs + QLatin1Char('/') + QLatin1String(sub));
    InstalledAppInfo own = app({});
    own.name = QStringLiteral("Foo [x64]");
    own.installLocation = programs + QStringLiteral("/Foo");
    InstalledAppInfo other = app({});
    other.id = QStringLiteral("Other|HKLM");
    other.installLocation = programs + QStringLiteral("/Vendor/Other");
    other.registryPath = QStringLiteral("HKLM:\\Software\\Vendor\\Uninstall\\Other");
    const QString json =
        QStringLiteral(
            R"({"files":[],"dirs":["%1","%2"],"regKeys":["HKLM:\\Software\\Vendor","%3"],"services":["FooSvc"]})")
            .arg(own.installLocation, programs + QStringLiteral("/Vendor"),
                 QString(own.registryPath).replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
    answerDirect(json.toUtf8());
    const ResidualScanResult result = await(scanResidualFiles(own, {own, other}));
    EXPECT_EQ(result, (ResidualScanResult{
                          {}, {own.installLocation}, {own.registryPath}, {QStringLiteral("FooSvc")}}));
    EXPECT_EQ(direct().first(), _scanResidualScript(own.name, own.installLocation, own.registryPath));

    // A program whose folder is the base folder itself: the scan gets none.
    own.installLocation = programs;
    fake.clearCalls();
    await(scanResidualFiles(own, {own, other}));
    EXPECT_EQ(direct().first(), _scanResidualScript(own.name, QString(), own.registryPath));
}

TEST_F(UninstallProgram, AScanThatCannotRunIsEmpty) {
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_TRUE(await(scanResidualFiles(app({}), {})).isEmpty());
}

}  // namespace
}  // namespace vantrel::BoostService
