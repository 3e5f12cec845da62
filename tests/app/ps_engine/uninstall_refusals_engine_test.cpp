// The uninstall's own scripts under PowerShell 7 where Windows says no: an uninstaller that ended while
// the folder it was to remove is still there, and leftover removals Windows refused. Neither may read as
// a removal: the program stays installed, and each refused leftover is named with Windows' reason.
#include "app/models/installed_app_info.h"
#include "app/services/boost/uninstall.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace uninstall_refusals_engine {

namespace BS = BoostService;
using ::testing::HasSubstr;

class UninstallRefusals : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // The uninstall's polls are recorded, not waited.
        ToolRule noWait;
        noWait.command = QStringLiteral("Start-Sleep");
        ps->on(noWait);
    }
    // What one removal gave: "removed", or "refused: <why>".
    static QString removalOf(const ResidualScanResult& scan) {
        const ResidualCleanResult result = await(BS::cleanResidualFiles(scan));
        if (result.removed == scan.totalCount() && result.complete()) return QStringLiteral("removed");
        if (!result.atRestart.isEmpty() && result.complete() &&
            result.removed + result.atRestart.totalCount() == scan.totalCount())
            return QStringLiteral("at restart: ") + result.restartNotes.join(QStringLiteral(" | "));
        return QStringLiteral("refused: ") + result.reasons.join(QStringLiteral(" | "));
    }
};

// A program known by its folder alone (no uninstall key): its uninstaller ended, cancelled, and left
// the folder. That is no removal, however the process ended; a folder that went is one.
TEST_F(UninstallRefusals, AFolderOnlyProgramIsGoneOnlyWithItsFolder) {
    InstalledAppInfo app;
    app.id = QStringLiteral("JeuDossier|folder");
    app.name = QStringLiteral("JeuDossier");
    // An uninstaller that ends at once and removes nothing.
    app.uninstallCommand = QStringLiteral("reg.exe query \"HKCU\\Software\\JeuDossier\"");
    app.installLocation = folder(QStringLiteral("Games/JeuDossier"));
    file(QStringLiteral("Games/JeuDossier/save.dat"));
    EXPECT_FALSE(await(BS::launchUninstall(app)));
    EXPECT_TRUE(QFileInfo::exists(app.installLocation));
    EXPECT_FALSE(await(BS::isAppActuallyGone(app)));

    QDir(app.installLocation).removeRecursively();
    EXPECT_TRUE(await(BS::launchUninstall(app)));
}

// Each leftover removal Windows refused stays, named with Windows' own words; what went counts.
TEST_F(UninstallRefusals, ARefusedLeftoverRemovalIsNamedWithWindowsReason) {
    const QString kept = file(QStringLiteral("Temp/jeu-kept.log"));
    const QString gone = file(QStringLiteral("Temp/jeu-gone.log"));
    const QString keptFolder = folder(QStringLiteral("ProgramData/JeuKept"));
    file(QStringLiteral("ProgramData/JeuKept/a.txt"));
    const QString key = QStringLiteral("HKCU\\Software\\JeuKept");
    ps->addKey(key);
    ps->refusePathChange(QStringLiteral("/Temp/jeu-kept\\.log$"));
    ps->refusePathChange(QStringLiteral("/ProgramData/JeuKept"));
    ps->refuseRegistryWrite(key);

    const ResidualScanResult scan{
        {kept, gone}, {keptFolder}, {QStringLiteral("HKCU:\\Software\\JeuKept")}, {}};
    const ResidualCleanResult result = await(BS::cleanResidualFiles(scan));
    EXPECT_EQ(result.removed, 1);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(QFileInfo::exists(keptFolder));
    EXPECT_TRUE(ps->keyExists(key));
    EXPECT_EQ(result.refused,
              (ResidualScanResult{{kept}, {keptFolder}, {QStringLiteral("HKCU:\\Software\\JeuKept")}, {}}));
    ASSERT_EQ(result.reasons.size(), 3);
    EXPECT_THAT(result.reasons[0].toStdString(), HasSubstr("is denied"));
    EXPECT_THAT(result.reasons[1].toStdString(), HasSubstr("is denied"));
    EXPECT_THAT(result.reasons[2].toStdString(), HasSubstr("Requested registry access is not allowed."));
    EXPECT_THAT(ps->unansweredRefusals(), ::testing::IsEmpty());
}

// The service's removal: whatever sc.exe answered, only Windows' "no such service" afterwards is a
// service gone; one still listed after a delete Windows took is marked for deletion (it still runs) and
// goes at the restart; a lookup Windows refused is no answer.
struct ServiceRemoval {
    const char* name;
    int deleteExit;
    const char* deleteText;
    const char* lookupJson;      // Get-Service's answer after the delete (empty: none)
    const char* lookupError;     // or its error ("not found": Windows no longer knows the service)
    const char* expected;        // "removed", "at restart: " and its note, or a part of the refusal
    const char* stopError = "";  // Stop-Service's refusal
};

const char* const kNotFound = "not found";

class UninstallServiceRemoval : public UninstallRefusals,
                                public ::testing::WithParamInterface<ServiceRemoval> {};

TEST_P(UninstallServiceRemoval, CountsOnlyAServiceWindowsLetGo) {
    const ServiceRemoval& c = GetParam();
    ToolRule sc;
    sc.command = QStringLiteral("sc");
    sc.match = QStringLiteral("^delete ");
    sc.exitCode = c.deleteExit;
    if (*c.deleteText) sc.out = QString::fromUtf8(c.deleteText).split(QLatin1Char('\n'));
    ps->on(sc);
    if (QLatin1String(c.lookupError) == QLatin1String(kNotFound)) {
        ToolRule gone;
        gone.command = QStringLiteral("Get-Service");
        gone.error = QStringLiteral("Cannot find any service with service name 'JeuSvc'.");
        gone.category = QStringLiteral("ObjectNotFound");
        ps->on(gone);
    } else if (*c.lookupJson || *c.lookupError) {
        cmdlet(QStringLiteral("Get-Service"), {}, QString::fromUtf8(c.lookupJson),
               QString::fromUtf8(c.lookupError));
    }
    if (*c.stopError) ps->cmdletFails(QStringLiteral("Stop-Service"), {}, QString::fromUtf8(c.stopError));
    const QString outcome = removalOf(ResidualScanResult{{}, {}, {}, {QStringLiteral("JeuSvc")}});
    const std::string expected = c.expected;
    if (expected == "removed" || expected.starts_with("at restart: "))
        EXPECT_EQ(outcome.toStdString(), expected);
    else
        EXPECT_THAT(outcome.toStdString(), HasSubstr(std::string("refused: JeuSvc : ") + c.expected));
    EXPECT_EQ(ps->callsOf(QStringLiteral("sc")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UninstallServiceRemoval,
    ::testing::Values(
        ServiceRemoval{"Deleted", 0, "[SC] DeleteService SUCCESS", "", kNotFound, "removed"},
        ServiceRemoval{"AlreadyGone", 1060, "[SC] OpenService FAILED 1060:", "", kNotFound, "removed"},
        // sc.exe answers 0 for a service that still runs: Windows only marks it for deletion.
        ServiceRemoval{"MarkedWhileItRuns", 0, "[SC] DeleteService SUCCESS",
                       R"({"Name":"JeuSvc","Status":"Running"})", "",
                       "at restart: JeuSvc : marqué pour suppression, supprimé au redémarrage (arrêt "
                       "refusé : Service 'JeuSvc' cannot be stopped.)",
                       "Service 'JeuSvc' cannot be stopped."},
        ServiceRemoval{"AlreadyMarked", 1072,
                       "[SC] DeleteService FAILED 1072:", R"({"Name":"JeuSvc","Status":"Running"})", "",
                       "at restart: JeuSvc : marqué pour suppression, supprimé au redémarrage"},
        ServiceRemoval{"DeletedButTheLookupRefused", 0, "[SC] DeleteService SUCCESS", "",
                       "Cannot open Service Control Manager on computer '.'.",
                       "Cannot open Service Control Manager"},
        ServiceRemoval{"RefusedAndStillListed", 5, "[SC] OpenService FAILED 5:\n\nAccess is denied.",
                       R"({"Name":"JeuSvc","Status":"Running"})", "",
                       "[SC] OpenService FAILED 5: Access is denied."},
        ServiceRemoval{"RefusedAndTheLookupRefusedToo", 5, "[SC] OpenService FAILED 5:\n\nAccess is denied.",
                       "", "Cannot open JeuSvc service on computer '.'.", "Cannot open JeuSvc service"}),
    [](const ::testing::TestParamInfo<ServiceRemoval>& info) { return std::string(info.param.name); });

}  // namespace uninstall_refusals_engine
}  // namespace vantrel::testing
