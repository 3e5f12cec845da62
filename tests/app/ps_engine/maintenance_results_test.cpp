// Maintenance results under a real PowerShell 7: what the leftover scan offers of the services it
// finds, whether a repair whose step failed says so, the sleep reading of a French Windows, and the
// freed size of a Windows.old that holds folders no one may measure.
#include "app/models/installed_app_info.h"
#include "app/services/boost/cleaners.h"
#include "app/services/boost/junk_places.h"
#include "app/services/boost/uninstall.h"
#include "app/services/troubleshoot_service.h"
#include "tests/app/ps_engine/engine_fixture.h"
#include "tests/app/troubleshoot/powercfg_outputs.h"
#include "tests/support/faulty_file_tree.h"
#include "tests/support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace vantrel::testing {
namespace maintenance_results {

namespace BS = BoostService;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each helper only registers a rule with `ps`; nothing runs until a test awaits a service call.
// Rules therefore have to be in place before that call. Tests that go through two situations
// register the same command and pattern again in between, and rely on the newer rule being the one
// that answers.
class MaintenanceResults : public EngineTest {
protected:
    // A cmdlet that answers with objects.
    void objects(const QString& command, const QString& match, const QString& json) {
        ToolRule rule;
        rule.command = command;
        rule.match = match;
        rule.json = json;
        ps->on(rule);
    }
    // A cmdlet that fails with `message` (it obeys -ErrorAction).
    void failing(const QString& command, const QString& match, const QString& message) {
        ToolRule rule;
        rule.command = command;
        rule.match = match;
        rule.error = message;
        ps->on(rule);
    }
    // A program that prints a recorded output, line by line.
    void recorded(const QString& program, const QString& match, const char* output) {
        // The recorded text has to use CRLF line ends: with bare LF it would stay one single line.
        // The final line end yields an empty last element, which the loop below drops, while blank
        // lines in the middle are kept, so "a\r\n\r\nb\r\n" becomes "a", "", "b".
        QStringList lines = QString::fromUtf8(output).split(QStringLiteral("\r\n"));
        while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        ps->answer(program, match, lines);
    }
    // Backslashes must be doubled before quotes are escaped. C:\a"b becomes C:\\a"b, then
    // C:\\a\"b; in the other order the backslash added before the quote would itself be doubled,
    // and the quote would end the JSON string early. The text is taken by value because replace()
    // changes it in place.
    static QString jsonText(QString text) {
        return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    }
};

// --- The leftover scan and Windows' own services ---

TEST_F(MaintenanceResults, TheLeftoverScanOffersOnlyServicesWhoseProgramLiesInTheFolder) {
    // The local variable hides the fixture's folder() from its own initializer on, hence the
    // this->. The space in "Xbox Tools" matters for the service paths below.
    const QString folder = this->folder(QStringLiteral("Jeux/Xbox Tools"));
    file(QStringLiteral("Jeux/Xbox Tools/helper/xboxhelper.exe"), "MZ");
    const QString helper = folder + QStringLiteral("/helper/xboxhelper.exe");
    // Only a path: no such file is created, yet its service is expected in the result, so the
    // match has to rest on the path Windows gives for the service.
    const QString updater = folder + QStringLiteral("/maj/updater.exe");
    // One entry for each way a service may relate to the program: a shared svchost.exe, a
    // \SystemRoot path, a quoted path with an argument, an unquoted path with a space, and an
    // unrelated service. VendorUpdate has nothing of "Xbox" in its names, so only its path can
    // find it, and cutting that path at its first space would leave ".../Jeux/Xbox", outside the
    // folder. Both paths go into one arg() call, so a % sequence inside the first is not filled in
    // by the second.
    objects(
        QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_Service"),
        QStringLiteral(
            R"([{"Name":"XblAuthManager","DisplayName":"Xbox Live Auth Manager","PathName":"C:\\WINDOWS\\system32\\svchost.exe -k netsvcs -p"},)"
            R"({"Name":"XblGameSave","DisplayName":"Xbox Live Game Save","PathName":"C:\\WINDOWS\\system32\\svchost.exe -k netsvcs -p"},)"
            R"({"Name":"XboxGipSvc","DisplayName":"Xbox Accessory Management Service","PathName":"C:\\WINDOWS\\System32\\svchost.exe -k netsvcs"},)"
            R"({"Name":"XboxNetApiSvc","DisplayName":"Xbox Live Networking Service","PathName":"\\SystemRoot\\System32\\XboxNetApiSvc.exe"},)"
            R"({"Name":"XboxHelper","DisplayName":"Xbox Tools Helper","PathName":"\"%1\" /service"},)"
            R"({"Name":"VendorUpdate","DisplayName":"Mises à jour","PathName":"%2"},)"
            R"({"Name":"Spooler","DisplayName":"Print Spooler","PathName":"C:\\WINDOWS\\System32\\spoolsv.exe"}])")
            .arg(jsonText(helper), jsonText(updater)));
    // The program bears the very word that Windows' own services carry in their names, so a match
    // on the name alone would offer those too.
    InstalledAppInfo xbox;
    xbox.id = QStringLiteral("Xbox|HKLM");
    xbox.name = QStringLiteral("Xbox");
    xbox.installLocation = folder;
    const ResidualScanResult scan = await(BS::scanResidualFiles(xbox, {xbox}));
    // Windows' own Xbox services, found by their names, never come back; the program's own, found by
    // its name or by where its program lies, do.
    EXPECT_EQ(scan.services, (QStringList{QStringLiteral("XboxHelper"), QStringLiteral("VendorUpdate")}));
    // Exactly one entry: the helper subfolder is covered by its parent and is not listed on its
    // own.
    EXPECT_EQ(scan.dirs, QStringList{folder});
}

// --- Repairs whose step failed ---

DiagnoseResult stoppedServices(QList<ServiceCheckResult> services) {
    // Builds the diagnosis by hand, so fix() is tested without running diagnose() first. The state
    // of each service comes from the caller; nothing here sets it to stopped.
    DiagnoseResult d;
    d.hasProblem = true;
    d.services = std::move(services);
    return d;
}

// The repair takes the services in the order of the diagnosis, one step each. With three services
// and the refusal set on the second, the message has to read "2 sur 3" and give the display name,
// not the service name.
TEST_F(MaintenanceResults, ARepairWhoseServiceWouldNotStartSaysWhichStepFailed) {
    failing(
        QStringLiteral("Start-Service"), QStringLiteral("XblGameSave"),
        QStringLiteral("Service 'Xbox Live Game Save (XblGameSave)' cannot be started due to the following "
                       "error: Access is denied."));
    const QString message = await(TroubleshootService::fix(
        QStringLiteral("xbox_games"),
        stoppedServices({{QStringLiteral("XblAuthManager"), QStringLiteral("Xbox Live Auth Manager"),
                          QStringLiteral("Stopped"), QStringLiteral("Manual")},
                         {QStringLiteral("XblGameSave"), QStringLiteral("Xbox Live Game Save"),
                          QStringLiteral("Stopped"), QStringLiteral("Manual")},
                         {QStringLiteral("XboxGipSvc"), QStringLiteral("Xbox Accessory Management"),
                          QStringLiteral("Stopped"), QStringLiteral("Manual")}})));
    EXPECT_TRUE(TroubleshootService::isFixFailure(message)) << message.toStdString();
    EXPECT_THAT(message.toStdString(),
                HasSubstr("l'étape 2 sur 3 (réactivation de Xbox Live Game Save) a échoué"));
    EXPECT_THAT(message.toStdString(), HasSubstr("Access is denied"));
    // The first step ran, the third was never tried.
    std::vector<std::string> starts;
    for (const QString& call : ps->callsOf(QStringLiteral("Start-Service")))
        starts.push_back(call.toStdString());
    // A refused call is recorded like one that worked, so two entries are expected. ElementsAre
    // also checks their order and number: a call for XboxGipSvc would be a third entry and fail
    // here.
    EXPECT_THAT(starts, ElementsAre(HasSubstr("XblAuthManager"), HasSubstr("XblGameSave")));
}

// This repair stops the service, then starts it. The rule matches the full name with its suffix,
// so the repair has to use the name found by the diagnosis rather than a fixed "cbdhsvc".
TEST_F(MaintenanceResults, ADirectRestartThatFailedIsNotReportedDone) {
    failing(QStringLiteral("Stop-Service"), QStringLiteral("cbdhsvc_5e2c1"),
            QStringLiteral("Service 'Clipboard User Service_5e2c1 (cbdhsvc_5e2c1)' cannot be stopped."));
    const QString message = await(TroubleshootService::fix(
        QStringLiteral("clipboard"),
        stoppedServices({{QStringLiteral("cbdhsvc_5e2c1"), QStringLiteral("cbdhsvc_5e2c1"),
                          QStringLiteral("Stopped"), QStringLiteral("Manual")}})));
    EXPECT_TRUE(TroubleshootService::isFixFailure(message)) << message.toStdString();
    EXPECT_THAT(message.toStdString(), HasSubstr("cannot be stopped"));
    // A start recorded here would mean the repair went on after the refused stop. This is checked
    // before the second run, whose stop is let through.
    EXPECT_TRUE(ps->callsOf(QStringLiteral("Start-Service")).isEmpty());

    // The same restart, let through, is reported done.
    ps->on(
        ToolRule{QStringLiteral("Stop-Service"), QStringLiteral("cbdhsvc_5e2c1"), {}, {}, 0, {}, {}, false});
    EXPECT_EQ(await(TroubleshootService::fix(
                  QStringLiteral("clipboard"),
                  stoppedServices({{QStringLiteral("cbdhsvc_5e2c1"), QStringLiteral("cbdhsvc_5e2c1"),
                                    QStringLiteral("Stopped"), QStringLiteral("Manual")}}))),
              QStringLiteral("Service Presse-papiers redémarré. Testez à nouveau Ctrl+C / Ctrl+V."));
}

// --- Sleep on a French Windows ---

TEST_F(MaintenanceResults, TheSleepDiagnosisFindsNeverOnAFrenchWindows) {
    // The three calls differ by their first argument, and the ^ ties each pattern to it: /a lists
    // the sleep states, /query gives the timeouts, /requests tells what keeps the PC awake.
    recorded(QStringLiteral("powercfg"), QStringLiteral("^/a"), powercfg::kStatesFrench);
    recorded(QStringLiteral("powercfg"), QStringLiteral("^/query"), powercfg::kStandbyFrench);
    recorded(QStringLiteral("powercfg"), QStringLiteral("^/requests"), powercfg::kRequestsNoneFrench);
    const DiagnoseResult never = await(TroubleshootService::diagnose(QStringLiteral("sleep")));
    EXPECT_TRUE(never.hasProblem);
    EXPECT_EQ(never.summary, QStringLiteral("Mise en veille désactivée (timeout = jamais)."));
    // A timeout of 0 means "never", not an immediate sleep, which is why it counts as a problem.
    EXPECT_EQ(never.data.value(QStringLiteral("acTimeoutSec")).toLongLong(), 0);

    // Only the /query answer changes; the sleep states and requests registered above still serve,
    // so the timeout alone turns the verdict.
    recorded(QStringLiteral("powercfg"), QStringLiteral("^/query"), powercfg::kStandbyFrenchThirtyMinutes);
    const DiagnoseResult thirty = await(TroubleshootService::diagnose(QStringLiteral("sleep")));
    EXPECT_FALSE(thirty.hasProblem);
    // The data holds seconds and the text shows minutes: 1800 / 60 = 30.
    EXPECT_EQ(thirty.data.value(QStringLiteral("acTimeoutSec")).toLongLong(), 1800);
    EXPECT_THAT(thirty.details.join(QLatin1Char('|')).toStdString(), HasSubstr("après 30 minute(s)"));
}

// A refused powercfg is named with its own words, never only "the reading failed".
TEST_F(MaintenanceResults, ASleepReadingPowercfgRefusedSaysItsWords) {
    // The empty pattern covers any powercfg arguments, so the refusal is met whichever call the
    // diagnosis makes first.
    ps->toolFails(QStringLiteral("powercfg"), {}, 1, {QStringLiteral("Accès refusé.")});
    const DiagnoseResult refused = await(TroubleshootService::diagnose(QStringLiteral("sleep")));
    EXPECT_THAT(refused.summary.toStdString(), HasSubstr("Configuration de veille non vérifiée"));
    EXPECT_THAT(refused.summary.toStdString(), HasSubstr("Accès refusé"));
}

// --- Windows.old ---

TEST_F(MaintenanceResults, WindowsOldWithAFolderNoOneMayMeasureGivesAtLeastWhatItCounted) {
    ScopedEnv env;
    // The cleaner looks for Windows.old under this root, so the variable has to be set before
    // clearWindowsOld() is called.
    env.set(BS::kWindowsRootVariable, root());
    FaultyFileTree files;
    // The three sizes make every partial sum distinct: 221 can only be a.bin plus c.bin (100 +
    // 121). A measure that gave up at the unreadable folder after a.bin would report 100.
    file(QStringLiteral("Windows.old/a.bin"), QByteArray(100, 'a'));
    file(QStringLiteral("Windows.old/b/config/SYSTEM"), QByteArray(277, 'b'));
    file(QStringLiteral("Windows.old/c.bin"), QByteArray(121, 'c'));
    // Only listing "b" fails, which hides the 277 bytes two levels down.
    files.failListing(root() + QStringLiteral("/Windows.old/b"));
    const BoostResult result = await(BS::clearWindowsOld());
    // The removal (elevated, for real) took everything; the measure could read 221 of the 498 bytes.
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/Windows.old")));
    EXPECT_EQ(result.freedBytes, 221);
    // Marks the figure as a lower bound, so that 221 is not taken for the whole size.
    EXPECT_TRUE(result.partial);
}

}  // namespace maintenance_results
}  // namespace vantrel::testing
