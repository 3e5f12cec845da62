/*
 * Covers the two sources a scan reads from: the runner _ps, which sends a command to PowerShell
 * and returns its decoded text, and the search for known tools' files, where _resolve turns a
 * table entry into a path and _scanFiles reports the ones that exist. The runner tests script a
 * fake launcher, including runs that hang or cannot start. The file tests set environment
 * variables and create files in a temporary home before scanning.
 */
#include "tests/app/conflict_detection/conflict_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

namespace vantrel::testing {
namespace {

using Service = ConflictDetectionService;

// --- the runner ---

class ConflictRunnerTest : public ConflictTest {};

TEST_F(ConflictRunnerTest, RunsTheCommandFormThroughTheSharedRunnerAndDecodesUtf8) {
    // What Windows PowerShell writes once told to use UTF-8 for a redirected output: a byte-order mark,
    // then the text.
    fake.onScript(QStringLiteral("Write-Output"),
                  QByteArray("\xEF\xBB\xBF  D\xC3\xA9sactiv\xC3\xA9 \xE2\x80\x94 ok\r\n"));
    // The byte-order mark, the leading blanks and the line end are all gone, so callers can parse
    // the text directly.
    const QString out = await(Service()._ps(QStringLiteral("Write-Output 'x'")));
    EXPECT_EQ(out, QStringLiteral("Désactivé — ok"));

    // Has to hold before front() is used on the recorded calls.
    ASSERT_EQ(fake.calls().size(), 1u);
    const auto& call = fake.calls().front();
    EXPECT_EQ(call.program, QStringLiteral("powershell"));
    ASSERT_EQ(call.arguments.size(), 6);
    EXPECT_EQ(call.arguments.mid(0, 5),
              (QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                           QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                           QStringLiteral("-Command")}));
    // The sixth argument holds more than the command: the UTF-8 setting checked next travels with
    // it, and body() gives the command without it.
    EXPECT_EQ(call.body(), QStringLiteral("Write-Output 'x'"));
    EXPECT_TRUE(call.arguments[5].contains(
        QStringLiteral("[Console]::OutputEncoding = [System.Text.Encoding]::UTF8;")));
    // The default limit of one minute, in force because the service was built without options.
    EXPECT_EQ(call.options.timeoutMs, 60000);
}

TEST_F(ConflictRunnerTest, APowerShellThatCannotStartGivesTheEmptyText) {
    // _ps gives no cause, only the empty text; the reason for a failed start is reported through
    // scan() and quickCheck().
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_EQ(await(Service()._ps(QStringLiteral("Get-Process"))), QString());
}

TEST_F(ConflictRunnerTest, ARunThatNeverAnswersEndsAtTheTimeOutWithNothing) {
    // The predicate accepts every call, so the lone command and all six scanners of the later scan
    // hang alike.
    fake.hangUntilTimeout([](const FakeProcessLauncher::Call&) { return true; });
    Service::Options options;
    // Short enough to keep the test quick; the check on timeoutMs shows that the option reaches
    // the launcher unchanged.
    options.psTimeout = std::chrono::milliseconds(40);
    const Service service(options);
    EXPECT_EQ(await(service._ps(QStringLiteral("Start-Sleep 3600"))), QString());
    EXPECT_EQ(fake.calls().back().options.timeoutMs, 40);
    // A whole scan of scanners that never answer ends too, with what the files show.
    QFile(home.userProfile() + QStringLiteral("/winutil.ps1")).open(QIODevice::WriteOnly);
    const ConflictScan scan = await(service.scan());
    // The file finding survives although every PowerShell reading was lost, since the seventh
    // reading is independent of them.
    ASSERT_EQ(scan.conflicts.size(), 1);
    EXPECT_EQ(scan.conflicts[0].id, QStringLiteral("winutil_script"));
    // The six readings that did not answer are not "nothing found".
    EXPECT_EQ(scan.failedReadings, 6);
    EXPECT_EQ(scan.readings, 7);
    EXPECT_EQ(scan.failures, QStringList{QStringLiteral("une lecture n'a pas répondu à temps")});
}

TEST_F(ConflictRunnerTest, OutputCutOffByTheTimeOutIsNotRead) {
    fake.on([](const FakeProcessLauncher::Call&) { return true; },
            [](const FakeProcessLauncher::Call&) {
                // The cut-off text is deliberately complete, valid JSON, so only the timedOut flag
                // can be the reason for dropping it.
                ProcessResult killed = output(R"([{"Id":"half"}])");
                killed.timedOut = true;
                return killed;
            });
    EXPECT_EQ(await(Service()._ps(QStringLiteral("x"))), QString());
}

// --- file locations ---

struct ResolveCase {
    const char* name;
    const char* variable;  // nullptr: a fixed path
    const char* value;     // nullptr: the variable is not set
    const char* path;
    // Empty when the location must not be looked up at all, as opposed to a path that merely does
    // not exist.
    std::optional<QString> expected;
};

class ResolveLocation : public ConflictTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveLocation, TestsOnlyPathsThatMeanSomethingHere) {
    const ResolveCase& c = GetParam();
    Service::ToolPath location;
    // A fixed path leaves location.variable at its default. An unset variable is removed
    // explicitly, because the machine running the test may define it.
    if (c.variable) {
        location.variable = QString::fromLatin1(c.variable);
        if (c.value)
            env.set(c.variable, QString::fromUtf8(c.value));
        else
            env.unset(c.variable);
    }
    location.path = QString::fromUtf8(c.path);
    // _resolve builds the path without requiring it to exist: /home/joueur/winutil.ps1 is expected
    // although no test creates it.
    EXPECT_EQ(Service::_resolve(location), c.expected);
}

// A variable's value and the suffix are simply joined. A missing or blank value gives nothing,
// otherwise the bare suffix "/AtlasOS" could be tested at the root of the disk. A drive letter is
// no absolute path outside Windows, so that row is compiled only there.
INSTANTIATE_TEST_SUITE_P(
    Locations, ResolveLocation,
    ::testing::Values(ResolveCase{"variableAndSuffix", "USERPROFILE", "/home/joueur", "/winutil.ps1",
                                  QStringLiteral("/home/joueur/winutil.ps1")},
                      ResolveCase{"missingVariable", "LOCALAPPDATA", nullptr, "/Hone", std::nullopt},
                      ResolveCase{"blankVariable", "PROGRAMDATA", "  ", "/AtlasOS", std::nullopt},
                      ResolveCase{"fixedAbsolute", nullptr, nullptr, "/opt/AtlasOS",
                                  QStringLiteral("/opt/AtlasOS")}
#ifndef Q_OS_WIN
                      ,
                      ResolveCase{"driveLetterWithoutDrives", nullptr, nullptr, "C:/AtlasOS", std::nullopt}
#endif
                      ),
    [](const auto& info) { return std::string(info.param.name); });

class FilesScannerTest : public ConflictTest {
protected:
    QList<DetectedConflict> scanFiles() { return await(Service()._scanFiles()); }
    // The pointer refers into the given list, so it is valid only while that list lives and is not
    // reassigned; null when the id is absent.
    static const DetectedConflict* byId(const QList<DetectedConflict>& list, const char* id) {
        for (const DetectedConflict& c : list)
            if (c.id == QLatin1String(id)) return &c;
        return nullptr;
    }
    // Creates the parent folders first, because opening a file for writing does not create them.
    static void touch(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile(path).open(QIODevice::WriteOnly);
    }
};

TEST_F(FilesScannerTest, NothingInstalledFindsNothingAndRunsNoPowerShell) {
    EXPECT_TRUE(scanFiles().isEmpty());
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(FilesScannerTest, TheFirstExistingPathOfEachToolWins) {
    // The losing Desktop script is created before the winning one, so creation order cannot decide
    // the result.
    touch(home.userProfile() + QStringLiteral("/Desktop/winutil.ps1"));
    touch(home.userProfile() + QStringLiteral("/winutil.ps1"));
    makeFolder(programData() + QStringLiteral("/Revision"));
    makeFolder(home.userProfile() + QStringLiteral("/Desktop/Revision"));
    makeFolder(home.localAppData() + QStringLiteral("/Hone"));

    QList<DetectedConflict> found = scanFiles();
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].id, QStringLiteral("winutil_script"));  // table order
    EXPECT_EQ(found[0].evidence, home.userProfile() + QStringLiteral("/winutil.ps1"));
    EXPECT_EQ(found[1].id, QStringLiteral("revision_tool"));
    // The winning location is a matter of each tool's own table order: the Desktop comes last for
    // the script but ahead of ProgramData here.
    EXPECT_EQ(found[1].evidence, home.userProfile() + QStringLiteral("/Desktop/Revision"));
    EXPECT_EQ(found[2].id, QStringLiteral("optimizer_hone"));
    EXPECT_EQ(found[2].evidence, home.localAppData() + QStringLiteral("/Hone"));

    // An earlier path of the table appearing later takes over.
    touch(home.localAppData() + QStringLiteral("/winutil.ps1"));
    found = scanFiles();
    // The local application data entry stands ahead of the user profile one, although the older
    // file is still there.
    EXPECT_EQ(byId(found, "winutil_script")->evidence, home.localAppData() + QStringLiteral("/winutil.ps1"));
}

TEST_F(FilesScannerTest, AFindingCarriesItsToolsEntry) {
    makeFolder(programData() + QStringLiteral("/AtlasOS"));
    // The entry is found all the same, so the scan tests for existence and not for the kind of
    // entry.
    touch(programFiles() + QStringLiteral("/OO Software/ShutUp10"));  // a file where a folder was expected
    const QList<DetectedConflict> found = scanFiles();
    const DetectedConflict* atlas = byId(found, "atlasos");
    // Stops before the dereferences below if the tool was not found.
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->name, QStringLiteral("AtlasOS"));
    EXPECT_EQ(atlas->category, QStringLiteral("tool"));
    EXPECT_EQ(atlas->severity, ConflictSeverity::Critical);
    EXPECT_EQ(atlas->origin, PriorOptOrigin::ThirdParty);
    EXPECT_TRUE(atlas->description.startsWith(QStringLiteral("AtlasOS est installé.")));
    EXPECT_FALSE(atlas->recommendation.isEmpty());
    const DetectedConflict* shutUp = byId(found, "oo_shutup10");
    ASSERT_NE(shutUp, nullptr);
    EXPECT_EQ(shutUp->severity, ConflictSeverity::Info);
    EXPECT_EQ(shutUp->evidence, programFiles() + QStringLiteral("/OO Software/ShutUp10"));
}

TEST_F(FilesScannerTest, EvidenceUsesForwardSlashesWhateverTheVariableHolds) {
    // A Windows-style value: the separators are those of this system's native form.
    env.set("LOCALAPPDATA", QDir::toNativeSeparators(home.localAppData()));
    // Creating the program file also creates its folder, and the folder is what the table names,
    // so the evidence ends at Hone and not at hone.exe.
    touch(home.localAppData() + QStringLiteral("/Programs/Hone/hone.exe"));
    const QList<DetectedConflict> found = scanFiles();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].evidence, home.localAppData() + QStringLiteral("/Programs/Hone"));
    EXPECT_FALSE(found[0].evidence->contains(QLatin1Char('\\')));
}

}  // namespace
}  // namespace vantrel::testing
