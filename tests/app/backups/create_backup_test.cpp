/*
 * Runs BoostBackupService::createBackup against scripted process answers and compares three
 * things: the scripts it launched, the files left in the backup folder, and the entry it returned
 * or listed. The fixture registers a good answer for the registry export, the services, the power
 * plan and the tweaks, and a test then registers its own answer for the part it wants to go wrong.
 * Restore points go through the shared elevated runner, so they are answered separately. The
 * parameterised suites at the end go through partial and refused answers: a part that was not
 * fully confirmed must be recorded so, while the others are kept.
 */
#include "app/services/boost/runner.h"
#include "app/services/boost_backup_service.h"
#include "tests/app/backups/backup_fakes.h"
#include "tests/support/async.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::await;
using testing::FakeProcessLauncher;
using testing::output;
using testing::readText;

// A whole services reading as its script prints it; `items` replace a service's object (empty: left out).
QByteArray servicesReading(const QMap<QString, QByteArray>& items = {}) {
    // An empty value and an absent key mean different things here: {"WbioSrvc", {}} drops that
    // service from the array, while a service not in `items` gets the healthy Running/Auto object.
    // The order follows serviceNames(), and a dropped service leaves valid JSON that is one object
    // short.
    QByteArrayList objects;
    for (const QString& name : BoostBackupService::serviceNames()) {
        const QByteArray item =
            items.value(name, R"({"Name":")" + name.toUtf8() + R"(","Status":"Running","StartType":"Auto"})");
        if (!item.isEmpty()) objects << item;
    }
    return "[" + objects.join(',') + "]";
}

// A whole tweaks reading; `items` give a value's fields after its path and name, or its whole object when
// they start with "{" (empty: left out).
QByteArray tweaksReading(const QMap<QString, QByteArray>& items = {}) {
    QByteArrayList objects;
    for (const BoostBackupService::TweakValue& v : BoostBackupService::tweakValues()) {
        // Registry paths hold single backslashes, which JSON needs doubled: HKCU:\Software is
        // written as HKCU:\\Software. The head ends with a comma, so an override only supplies the
        // fields after it, such as "Value":null,"State":"absent".
        const QByteArray head = R"({"Path":")" + v.path.toUtf8().replace("\\", "\\\\") + R"(","Name":")" +
                                v.name.toUtf8() + R"(",)";
        const QByteArray item =
            items.contains(v.name) ? items.value(v.name) : head + R"("Value":1,"State":"set"})";
        // The default item already starts with the head, and so with "{", which is why it is taken
        // whole. An override starting with "Value" gets the head of its own path and name put in
        // front. Both end with their own closing brace.
        if (!item.isEmpty()) objects << (item.startsWith('{') ? item : head + item);
    }
    return "[" + objects.join(',') + "]";
}

// Fax is reported as NotFound with an empty start type, so the normal reading also covers a
// service that the machine does not have.
const QByteArray kServicesJson =
    servicesReading({{"Fax", R"({"Name":"Fax","Status":"NotFound","StartType":""})"}});
// The label is in French, as powercfg translates its text with the system language. The plan has
// to be recognised without relying on English words.
const QByteArray kPowerText =
    "GUID du mode de gestion de l'alimentation : 381b4222-f694-41f0-9685-ff5bb260df2e  (Utilisation normale)";
// TdrLevel has a null value with the state "absent", which is a complete answer: the value was
// looked for and does not exist. The same null with the state "set" is a contradiction and is
// refused in the tweakSetWithoutValue case.
const QByteArray kTweaksJson = tweaksReading({{"TdrLevel", R"("Value":null,"State":"absent"})"}});

class CreateBackupTest : public testing::BackupTest {
protected:
    // The base fixture is set up first because the answers are registered on its launcher. A test
    // that registers the same needle again counts on its own answer replacing the one given here.
    // No restore point is answered here, so a test that expects one calls restorePointMade()
    // before createBackup.
    void SetUp() override {
        BackupTest::SetUp();
        answerExports({});

        // The line ending is added as PowerShell would print it. The stored files are later
        // compared with the bare constants, so the service has to trim the output before writing
        // it.
        fake.onScript(QStringLiteral("Win32_Service"), kServicesJson + "\r\n");
        fake.onScript(QStringLiteral("powercfg /getactivescheme"), kPowerText + "\r\n");
        fake.onScript(QStringLiteral("Get-ItemProperty"), kTweaksJson);
    }

    // Windows confirms a new restore point (the shared runner's elevated run prints "OK").
    void restorePointMade() {
        testing::answerSharedElevation(fake, [this](const QString& script) {
            restorePointScript = script;
            return QStringLiteral("OK");
        });
    }

    // Keeps only PowerShell runs that pass their script with -Command, in launch order. The tests
    // count four of them: registry export, services, power plan and tweaks. The elevated restore
    // point is not among them.
    std::vector<FakeProcessLauncher::Call> backupRunnerCalls() const {
        std::vector<FakeProcessLauncher::Call> out;
        for (const auto& c : fake.calls())
            if (c.program == QLatin1String("powershell") && c.arguments.contains(QStringLiteral("-Command")))
                out.push_back(c);
        return out;
    }

    // reg.exe writes one file per existing key and the script says so; this machine has no TcpipNotify
    // key. `outcomes` give other answers by file name: "unread" (reg.exe failed after writing half a
    // file), "empty" (said exported, file empty).
    void answerExports(const QMap<QString, QString>& outcomes, int exitCode = 0) {
        fake.onScript(
            QStringLiteral("reg.exe export"), [outcomes, exitCode](const FakeProcessLauncher::Call& c) {
                // Matches one export line and captures the key and the target path. Inside single
                // quotes PowerShell writes a quote as two, so the pattern accepts '' as part of
                // the text: 'C:\O''Brien\reg_0.reg' is captured whole, and unquotePs gives back
                // the real path before the file is created.
                static const QRegularExpression kLine(
                    QStringLiteral("reg\\.exe export '((?:[^']|'')*)' '((?:[^']|'')*)' /y"));
                QByteArrayList said;
                // One script carries all the exports, so the reply has to hold one line for each
                // match, each naming its file.
                for (auto it = kLine.globalMatch(c.body()); it.hasNext();) {
                    const auto m = it.next();
                    const QString path = testing::unquotePs(m.captured(2));
                    const QByteArray name = QFileInfo(path).fileName().toUtf8();
                    // The absent key gets a reply line but no file, whatever `outcomes` says about
                    // it.
                    if (m.captured(1).endsWith(QLatin1String("TcpipNotify"))) {
                        said << "ABSENT:" + name;
                        continue;
                    }
                    const QString outcome = outcomes.value(QString::fromUtf8(name));
                    QFile f(path);
                    // The file is opened before the outcome is checked, so "empty" still leaves a
                    // file of zero bytes. Opening does not create folders, so the service must
                    // have made the backup folder before it runs this script. The "unread" text
                    // lacks the closing bracket of its key. The QFile closes at the end of each
                    // pass, so the content is on disk before the reply is returned.
                    if (f.open(QIODevice::WriteOnly) && outcome != QLatin1String("empty"))
                        f.write("Windows Registry Editor Version 5.00\r\n\r\n[" + m.captured(1).toUtf8() +
                                (outcome == QLatin1String("unread") ? "" : "]\r\n"));
                    // "empty" is reported as EXPORTED on purpose: the reply alone cannot reveal
                    // it, only a look at the file can.
                    said << (outcome == QLatin1String("unread") ? "UNREAD:" : "EXPORTED:") + name;
                }
                return output(said.join("\r\n") + "\r\n", exitCode);
            });
    }

    // Stays empty until the elevated run takes place, so a check on its content also proves that
    // the run was made.
    QString restorePointScript;
};

TEST_F(CreateBackupTest, RunsEachStepWithTheServiceRunnerAndWritesTheFolder) {
    restorePointMade();
    const std::optional<BoostBackupEntry> entry =
        await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle")));
    ASSERT_TRUE(entry);

    const auto calls = backupRunnerCalls();
    // The order matters below: calls[0] is the registry export and calls[2] the power plan.
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& c : calls) {
        EXPECT_EQ(c.arguments.mid(0, 5),
                  (QStringList{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                               QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
                               QStringLiteral("-Command")}));
        // Five fixed arguments and then the whole script as a single one. A script split over
        // several arguments would raise this count.
        EXPECT_EQ(c.arguments.size(), 6);
        EXPECT_FALSE(c.body().contains(QLatin1Char('"'))) << "double quotes do not survive a command line";
    }

    const QString folder = backupsRoot() + QLatin1Char('/') + entry->id;
    const QStringList exportLines = calls[0].body().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(exportLines.size(), 13);
    EXPECT_TRUE(exportLines[0].contains(
        QStringLiteral(
            "reg.exe export 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced' '") +
        QDir::toNativeSeparators(folder + QStringLiteral("/reg_0.reg")) + QStringLiteral("' /y")));
    EXPECT_TRUE(exportLines[12].contains(
        QStringLiteral("reg.exe export 'HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers' '")));
    EXPECT_TRUE(entry->registryUnread.isEmpty());
    EXPECT_TRUE(calls[2].body().contains(QStringLiteral("powercfg /getactivescheme")));

    EXPECT_EQ(readText(folder + QStringLiteral("/services.json")).toUtf8(), kServicesJson);
    EXPECT_EQ(readText(folder + QStringLiteral("/power.txt")).toUtf8(), kPowerText);
    EXPECT_EQ(readText(folder + QStringLiteral("/tweaks.json")).toUtf8(), kTweaksJson);

    EXPECT_EQ(entry->label, QStringLiteral("Sauvegarde manuelle"));
    EXPECT_EQ(entry->folderPath, QDir::toNativeSeparators(folder));
    EXPECT_TRUE(entry->hasRestorePoint);
    EXPECT_TRUE(restorePointScript.contains(QStringLiteral("-Description 'Vantrel - Sauvegarde manuelle'")));
    EXPECT_TRUE(entry->servicesSaved && entry->powerPlanSaved && entry->tweaksSaved);
    // Twelve exports, each recorded with the digest of its file.
    EXPECT_EQ(entry->registryDigests.size(), 12);
    // Thirteen keys less the absent TcpipNotify leave twelve digests, and reg_8.reg is the file
    // that key would have had. An absent key has no digest, but it is not counted as unread
    // either.
    EXPECT_FALSE(entry->registryDigests.contains(QStringLiteral("reg_8.reg")));
    QFile reg0(folder + QStringLiteral("/reg_0.reg"));
    ASSERT_TRUE(reg0.open(QIODevice::ReadOnly));
    // The digest is the SHA-256 of the file's raw bytes in lowercase hex, computed here again from
    // the disk rather than from what the fake wrote.
    EXPECT_EQ(
        entry->registryDigests.value(QStringLiteral("reg_0.reg")),
        QString::fromLatin1(QCryptographicHash::hash(reg0.readAll(), QCryptographicHash::Sha256).toHex()));

    const QList<BoostBackupEntry> listed = await(BoostBackupService::listBackups());
    ASSERT_EQ(listed.size(), 1);
    // Compares whole entries, so a field that is lost or altered between creating and listing
    // shows up here, as long as operator== covers it.
    EXPECT_EQ(listed.first(), *entry);
}

TEST_F(CreateBackupTest, ServicesAndTweakScriptsReadTheDocumentedItemsInOrder) {
    // The sixteen names are pinned in order, as the script's opening lines. A change to the list
    // of services therefore has to be made here as well.
    const QString services = BoostBackupService::_servicesScript();
    EXPECT_TRUE(services.startsWith(
        "$names = "
        "@('SysMain','WSearch','DiagTrack','dmwappushservice','XblAuthManager','XblGameSave','XboxGipSvc',"
        "'XboxNetApiSvc','WerSvc','Spooler','Fax','WMPNetworkSvc','RetailDemo','MapsBroker','PcaSvc','"
        "WbioSrvc')\n"));
    EXPECT_TRUE(services.contains("Get-CimInstance -ClassName Win32_Service -ErrorAction Stop"));
    // Passing @($out) by -InputObject keeps the result a JSON array even when it holds a single
    // service. Sent through the pipeline, one element would be printed as a bare object.
    EXPECT_TRUE(services.contains("ConvertTo-Json -InputObject @($out) -Compress"));

    const QString tweaks = BoostBackupService::_tweaksScript();
    const QStringList expected{
        "  ,@('HKLM:\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl','Win32PrioritySeparation')",
        "  ,@('HKLM:\\SOFTWARE\\Microsoft\\Windows "
        "NT\\CurrentVersion\\Multimedia\\SystemProfile','NetworkThrottlingIndex')",
        "  ,@('HKLM:\\SOFTWARE\\Microsoft\\Windows "
        "NT\\CurrentVersion\\Multimedia\\SystemProfile','SystemResponsiveness')",
        "  ,@('HKLM:\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers','HwSchMode')",
        "  ,@('HKLM:\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers','TdrLevel')",
        "  ,@('HKCU:\\Software\\Microsoft\\GameBar','AllowAutoGameMode')",
        "  ,@('HKCU:\\Software\\Microsoft\\GameBar','AutoGameModeEnabled')"};
    // The comma in front of each @(...) keeps the path and name together as one inner array.
    // Without it PowerShell would flatten the list into plain strings, and $i[0] and $i[1] would
    // pick single characters instead of a path and a name.
    EXPECT_TRUE(tweaks.startsWith(QStringLiteral("$items = @(\n") + expected.join(QLatin1Char('\n')) +
                                  QStringLiteral("\n)\n")));
    EXPECT_TRUE(tweaks.contains("Get-ItemProperty -LiteralPath $i[0] -Name $i[1] -ErrorAction Stop"));
}

// A quote in the user's folder has to be doubled inside the single-quoted path: O'Brien becomes
// O''Brien. Left as it is, it would end the string early and break the export command.
TEST_F(CreateBackupTest, APathWithAQuoteStaysOneQuotedValue) {
    const QString script =
        BoostBackupService::_registryExportScript(QStringLiteral("C:/Users/O'Brien/Backups/1"));
    EXPECT_TRUE(
        script.contains(QStringLiteral("'") +
                        QDir::toNativeSeparators(QStringLiteral("C:/Users/O''Brien/Backups/1/reg_3.reg")) +
                        QStringLiteral("' /y")));
}

TEST_F(CreateBackupTest, ADeclinedRestorePointIsRecordedAsMissing) {
    // The empty handler is never needed, as the elevation is refused before a script could run.
    // The backup must still succeed with its twelve digests, and both the returned and the listed
    // entry must say that there is no restore point.
    testing::answerSharedElevation(fake, {}, /*declined=*/true);
    const auto entry = await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle")));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->hasRestorePoint);
    EXPECT_EQ(entry->registryDigests.size(), 12);
    EXPECT_FALSE(await(BoostBackupService::listBackups()).first().hasRestorePoint);
}

TEST_F(CreateBackupTest, ARestorePointWindowsSkippedIsNotRecorded) {
    // Within 24 hours of the last one Windows only warns; the script sees no new sequence number.
    testing::answerSharedElevation(fake, [](const QString&) {
        // The elevated run itself works and answers, so the service has to read the reply: a run
        // that ended is not proof that a restore point exists.
        return QStringLiteral("ERROR:no new restore point (Windows allows one per 24 h)");
    });
    const auto entry = await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle")));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->hasRestorePoint);
}

TEST_F(CreateBackupTest, WithoutPowerShellTheBackupSaysNothingWasSaved) {
    fake.failToStart(QStringLiteral("powershell"));
    fake.failToStart(QStringLiteral("powershell"));
    const auto entry = await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle")));
    ASSERT_TRUE(entry);
    const QString folder = backupsRoot() + QLatin1Char('/') + entry->id;
    // The file is created even though nothing was read, with a size of zero. Whether a part was
    // captured must therefore be read from the entry's flags, not from the presence of its file.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/services.json")));
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/services.json")).size(), 0);
    EXPECT_TRUE(entry->registryDigests.isEmpty());
    EXPECT_FALSE(entry->servicesSaved || entry->powerPlanSaved || entry->tweaksSaved ||
                 entry->hasRestorePoint);
    EXPECT_TRUE(entry->holdsNothing());
    // Why, with the start's own cause: "empty" alone left the user guessing.
    EXPECT_TRUE(entry->unreadReason.startsWith(QStringLiteral("PowerShell n'a pas pu être lancé (")))
        << entry->unreadReason.toStdString();
}

TEST_F(CreateBackupTest, APowerShellThatRanNothingIsTheReasonTheBackupIsEmpty) {
    // Declared outside the block so that the result outlives the launcher used to make it.
    std::optional<BoostBackupEntry> entry;
    {
        FakeProcessLauncher ranNothing;  // Wine's stand-in: every PowerShell ends at once, having run nothing
        ranNothing.setPowerShellRunsNothing(true);
        entry = await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle")));
    }
    // The inner launcher took the place of the fixture's and is destroyed at the end of the block.
    // The fixture's launcher is put back so that later launches do not reach an object that is
    // gone.
    ProcessLauncher::install(&fake);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->holdsNothing());
    // Here PowerShell did start, so the reason differs from the one given when the launch itself
    // fails.
    EXPECT_EQ(entry->unreadReason, BoostService::kRanNothingMessage);
}

TEST_F(CreateBackupTest, AFileThatCannotBeWrittenEndsTheBackupAndLeavesNothing) {
    // Something occupies the name of services.json inside the new folder.
    fake.onScript(QStringLiteral("reg.exe export"), [](const FakeProcessLauncher::Call& c) {
        // The folder's name is only known once the backup runs, so it is taken from the export
        // script: the capture is the path up to reg_0.reg, with its last separator. A directory
        // called services.json is then made there, which keeps a file of that name from being
        // opened for writing.
        static const QRegularExpression kFile(QStringLiteral("'([^']*)reg_0\\.reg'"));
        QDir().mkpath(kFile.match(c.body()).captured(1) + QStringLiteral("services.json/blocker"));
        return output({});
    });
    EXPECT_THROW(await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle"))), BackupError);
    // The blocked directory has a child, so the clean-up has to remove the folder with all its
    // contents; removing known files alone would leave it behind.
    EXPECT_TRUE(QDir(backupsRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(await(BoostBackupService::listBackups()).isEmpty());
}

TEST_F(CreateBackupTest, AStoreClosedWhileAStepRunsEndsTheBackupAndLeavesNothing) {
    // The engine ends during the restore point (a graphics reset rebuilds it) and closes the store.
    testing::answerSharedElevation(fake, [](const QString&) {
        // The step still answers OK, so the failure can only come from the store having been
        // closed. A backup that cannot be recorded must not leave a folder that no entry points
        // to.
        BoostBackupService::reset();
        return QStringLiteral("OK");
    });
    EXPECT_THROW(await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle"))), BackupError);
    EXPECT_TRUE(QDir(backupsRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(CreateBackupTest, BackupsStartedTogetherGetTheirOwnIdsAndFolders) {
    restorePointMade();
    // Both tasks are started before either is awaited, so their steps can interleave. An id based
    // on a coarse clock alone, or on the number of stored backups, could come out the same for
    // both.
    auto first = BoostBackupService::createBackup(
        QStringLiteral("Sauvegarde initiale (avant tout boost)"),
        QStringLiteral("Créée automatiquement au premier lancement du Mode Boost."));
    auto second = BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle"));
    const auto a = await(std::move(first));
    const auto b = await(std::move(second));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
    EXPECT_NE(a->folderPath, b->folderPath);
    EXPECT_EQ(a->note, QStringLiteral("Créée automatiquement au premier lancement du Mode Boost."));
    EXPECT_EQ(await(BoostBackupService::listBackups()).size(), 2);
}

TEST_F(CreateBackupTest, WithoutTheBoxThereIsNoBackup) {
    // Holding the box open keeps the service from opening it. The result is then an empty optional
    // and not an exception, and no process is launched, since there would be nowhere to record its
    // work.
    auto holder = BoxStore::open(QStringLiteral("vantrel_boost_backups"));
    EXPECT_FALSE(await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle"))));
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_TRUE(await(BoostBackupService::listBackups()).isEmpty());
    holder->close();
    // The next call opens it.
    restorePointMade();
    EXPECT_TRUE(await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle"))));
}

// A key reg.exe did not export is not captured: no digest (so no import ever), no file left behind, and
// the record names it, unlike a key that does not exist.
struct ExportCase {
    const char* name;
    QMap<QString, QString> outcomes;
    // Applies to the single run that exports all the keys, so a value other than zero casts doubt
    // on each of them.
    int exitCode;
    // The file names expected in registryUnread, in key order.
    QStringList unread;
};

class RegistryExports : public CreateBackupTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(RegistryExports, KeepOnlyConfirmedExports) {
    // Replaces the all-good answer that SetUp registered.
    answerExports(GetParam().outcomes, GetParam().exitCode);
    const auto entry = await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle")));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->registryUnread, GetParam().unread);
    const QString folder = backupsRoot() + QLatin1Char('/') + entry->id;
    for (int i = 0; i < BoostBackupService::registryKeys().size(); ++i) {
        const QString name = QStringLiteral("reg_%1.reg").arg(i);
        const bool kept = entry->registryDigests.contains(name);
        // With halfWritten, reg_3.reg is unread and reg_8.reg absent, so eleven of the thirteen
        // are kept. With runFailed none is, although the fake wrote twelve files: these have to be
        // deleted again.
        EXPECT_EQ(kept, name != QLatin1String("reg_8.reg") && !GetParam().unread.contains(name))
            << name.toStdString();
        EXPECT_EQ(QFileInfo::exists(folder + QLatin1Char('/') + name), kept) << name.toStdString();
    }
    // Unread and absent keys are both accounted for in the record, so the restore plan must not
    // report any key as unrecorded.
    EXPECT_TRUE(BoostBackupService::_planRestore(*entry).registryUnrecorded.isEmpty());
}

// Holds reg_0.reg to reg_12.reg, with reg_8.reg among them: when the run failed, even its "ABSENT"
// line proves nothing, so that key counts as unread too.
QStringList allExports() {
    QStringList names;
    for (int i = 0; i < BoostBackupService::registryKeys().size(); ++i)
        names << QStringLiteral("reg_%1.reg").arg(i);
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryExports,
    ::testing::Values(ExportCase{"halfWritten", {{"reg_3.reg", "unread"}}, 0, {"reg_3.reg"}},
                      ExportCase{"saidExportedButEmpty", {{"reg_5.reg", "empty"}}, 0, {"reg_5.reg"}},
                      // A run that did not end well confirms nothing, whatever it printed.
                      ExportCase{"runFailed", {}, 1, allExports()}),
    [](const auto& info) { return std::string(info.param.name); });

// A reading that hangs is ended; whatever it printed before is no reading.
TEST_F(CreateBackupTest, AReadingThatRanOutOfTimeIsNotCaptured) {
    fake.onScript(QStringLiteral("Win32_Service"), [](const FakeProcessLauncher::Call&) {
        // The text is a complete reading, so timedOut has to be what makes the service refuse it.
        ProcessResult killed = output(kServicesJson);
        killed.timedOut = true;
        return killed;
    });
    const auto entry = await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle")));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->servicesSaved);
    EXPECT_TRUE(entry->powerPlanSaved && entry->tweaksSaved);
    const auto readings = backupRunnerCalls();
    // The steps after the one that timed out still run, and each run has a time limit of its own,
    // so a hung script cannot block the backup for good.
    ASSERT_EQ(readings.size(), 4u);
    for (const auto& c : readings) EXPECT_GT(c.options.timeoutMs, 0);
}

// One reading answered otherwise than in full: the part is recorded as not captured (or the services and
// values it missed are named), its file holds no state, and the other parts are kept.
struct ReadingCase {
    const char* name;
    const char* needle;  // which reading's script
    QByteArray output;
    int exitCode;
    // Holds what is particular to the case; the rules shared by all cases are checked in the test
    // body.
    std::function<void(const BoostBackupEntry&)> check;
};

class ReadingsNotMade : public CreateBackupTest, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(ReadingsNotMade, AreRecordedAsNotCapturedAndWriteNoState) {
    fake.onScript(QString::fromLatin1(GetParam().needle), GetParam().output + "\r\n", GetParam().exitCode);
    const auto entry = await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle")));
    ASSERT_TRUE(entry);
    GetParam().check(*entry);
    const QString folder = backupsRoot() + QLatin1Char('/') + entry->id;
    const auto fileOf = [&](const char* name) { return readText(folder + QLatin1Char('/') + name); };
    // A flag and its file must agree: the file is empty exactly when the part was not captured. A
    // reading that only misses some items counts as captured and keeps its text.
    EXPECT_EQ(fileOf("services.json").isEmpty(), !entry->servicesSaved);
    EXPECT_EQ(fileOf("power.txt").isEmpty(), !entry->powerPlanSaved);
    EXPECT_EQ(fileOf("tweaks.json").isEmpty(), !entry->tweaksSaved);
    // value(0) gives a default entry when the list is empty, so a lost backup fails the comparison
    // instead of stopping the run on an index check.
    EXPECT_EQ(await(BoostBackupService::listBackups()).value(0), *entry);
}

// Carries the same GUID as kPowerText, so a search for any GUID in the output would take this
// refusal for the active plan.
const char kRefusedScheme[] = "Erreur : 381b4222-f694-41f0-9685-ff5bb260df2e introuvable.";

// Two kinds of answer are told apart. A reading is refused whole when its run failed, its text is
// not the expected shape, or the list is short, as with servicesListCut, where fifteen of sixteen
// services are printed. It is accepted with the gaps named when a single item is incomplete. Two
// plan lines are refused as well, since they do not say which plan is active.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingsNotMade,
    ::testing::Values(
        ReadingCase{"servicesRunFailed", "Win32_Service", kServicesJson, 1,
                    [](const BoostBackupEntry& e) {
                        EXPECT_FALSE(e.servicesSaved);
                        // Single services are named only within an accepted reading; here the
                        // whole part is already marked as not captured.
                        EXPECT_TRUE(e.servicesUnread.isEmpty());
                        EXPECT_TRUE(e.powerPlanSaved && e.tweaksSaved);
                    }},
        ReadingCase{"servicesListCut", "Win32_Service", servicesReading({{"WbioSrvc", {}}}), 0,
                    [](const BoostBackupEntry& e) { EXPECT_FALSE(e.servicesSaved); }},
        ReadingCase{"servicesErrorText", "Win32_Service", "Get-CimInstance : Accès refusé.", 0,
                    [](const BoostBackupEntry& e) { EXPECT_FALSE(e.servicesSaved); }},
        ReadingCase{"serviceWithoutStartType", "Win32_Service",
                    servicesReading({{"Spooler", R"({"Name":"Spooler","Status":"Running","StartType":""})"}}),
                    0,
                    [](const BoostBackupEntry& e) {
                        EXPECT_TRUE(e.servicesSaved);
                        // The other fifteen services are still usable, so one without a start type
                        // is named and does not spoil the reading.
                        EXPECT_EQ(e.servicesUnread, QStringList{QStringLiteral("Spooler")});
                    }},
        ReadingCase{"powerRunFailed", "powercfg", kPowerText, 1,
                    [](const BoostBackupEntry& e) {
                        EXPECT_FALSE(e.powerPlanSaved);
                        EXPECT_TRUE(e.servicesSaved && e.tweaksSaved);
                    }},
        ReadingCase{"powerRefusalNamingAPlan", "powercfg", kRefusedScheme, 0,
                    [](const BoostBackupEntry& e) { EXPECT_FALSE(e.powerPlanSaved); }},
        ReadingCase{"powerTwoPlans", "powercfg", kPowerText + "\r\n" + kPowerText, 0,
                    [](const BoostBackupEntry& e) { EXPECT_FALSE(e.powerPlanSaved); }},
        ReadingCase{"tweaksRunFailed", "Get-ItemProperty", kTweaksJson, 1,
                    [](const BoostBackupEntry& e) {
                        EXPECT_FALSE(e.tweaksSaved);
                        EXPECT_TRUE(e.servicesSaved && e.powerPlanSaved);
                    }},
        ReadingCase{"tweakUnread", "Get-ItemProperty",
                    tweaksReading({{"HwSchMode", R"("Value":null,"State":"unread"})"}}), 0,
                    [](const BoostBackupEntry& e) {
                        EXPECT_TRUE(e.tweaksSaved);
                        // One value marked "unread" is an honest gap and is only named. When all
                        // of them are unread, as in everyTweakUnread, nothing was captured and the
                        // part is refused.
                        EXPECT_EQ(e.tweaksUnread, QStringList{QStringLiteral("HwSchMode")});
                    }},
        ReadingCase{"tweakSetWithoutValue", "Get-ItemProperty",
                    tweaksReading({{"HwSchMode", R"("Value":null,"State":"set"})"}}), 0,
                    [](const BoostBackupEntry& e) { EXPECT_FALSE(e.tweaksSaved); }},
        ReadingCase{"everyTweakUnread", "Get-ItemProperty", tweaksReading([] {
                        QMap<QString, QByteArray> all;
                        // Built from tweakValues() so that the case still covers the full list
                        // when a value is added. The fields do not start with "{", so
                        // tweaksReading adds each path and name.
                        for (const auto& v : BoostBackupService::tweakValues())
                            all.insert(v.name, R"("Value":null,"State":"unread"})");
                        return all;
                    }()),
                    0, [](const BoostBackupEntry& e) { EXPECT_FALSE(e.tweaksSaved); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel
