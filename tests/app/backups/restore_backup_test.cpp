/*
 * Checks how a saved backup is put back on Windows and how backups are listed and deleted. A
 * fixture writes a backup folder together with its record of digests and flags; the tests then
 * plan a restore from the two, compare the composed PowerShell text, or run the whole restore
 * against a fake process launcher. In the full runs a function answers the elevated scripts with
 * marker lines, and the summary must follow those markers, not the mere fact that a script ran.
 * Where a test needs the folder and the record to disagree, it alters one of them after both were
 * made. The listing and deletion tests also write records straight into the box the service reads.
 */
#include "app/services/boost_backup_service.h"
#include "tests/app/backups/backup_fakes.h"
#include "tests/support/async.h"
#include "tests/support/faulty_file_tree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

namespace vantrel {
namespace {

using testing::await;
using testing::writeText;

// The tests expect only the 36-character identifier out of this line, although the label before it
// is not in English and the name after it has accented letters.
const char* kSchemeLine =
    "GUID du mode de gestion de l'alimentation : 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c  (Performances "
    "élevées)";

// A "services.json" as the backup's reading writes it: every service of the list, each given one with
// its status and start type, the others not on this Windows.
QByteArray servicesFile(std::initializer_list<std::array<const char*, 3>> known) {
    // The items follow the order of serviceNames(), not that of the argument, and a name in
    // `known` that the service does not list is dropped without notice. A test that adds a service
    // must therefore use one from that list.
    QStringList items;
    for (const QString& name : BoostBackupService::serviceNames()) {
        QString status = QStringLiteral("NotFound");
        // Left null for a service that was not given, which the template below writes as an empty
        // "StartType".
        QString startType;
        for (const auto& k : known) {
            // The comparison is exact, and the loop does not stop at a match, so the last of two
            // entries with the same name would win.
            if (name != QLatin1String(k[0])) continue;
            status = QString::fromUtf8(k[1]);
            startType = QString::fromUtf8(k[2]);
        }
        // The three values go in with one arg() call, so a "%1" inside a value is not replaced a
        // second time. Nothing is escaped for JSON: a quote or backslash in a value would break
        // the file. For SysMain it gives {"Name":"SysMain","Status":"Running","StartType":"Auto"}.
        items
            << QStringLiteral(R"({"Name":"%1","Status":"%2","StartType":"%3"})").arg(name, status, startType);
    }
    return (QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']')).toUtf8();
}

// Built during static initialization, before main, so serviceNames() has to be usable by then.
const QByteArray kSysMainRunning = servicesFile({{"SysMain", "Running", "Auto"}});

// Prints what a successful elevated run of the composed script would: every marker it can print first.
QString everythingSucceeds(const QString& script) {
    // Takes the text between single quotes when it starts with a success marker. The failure
    // markers, such as FAILED, are not in the alternation: from "if ($ok) { 'SERVICE:SysMain' }
    // else { 'FAILED:SysMain' }" only SERVICE:SysMain is captured.
    static const QRegularExpression kMarker(QStringLiteral("'((?:IMPORTED|SERVICE|POWER):[^']*)'"));
    QStringList out;
    for (auto it = kMarker.globalMatch(script); it.hasNext();) out << it.next().captured(1);
    // Joined with CRLF, the line end of Windows programs, so the code that reads the markers has
    // to cope with the carriage return.
    return out.join(QStringLiteral("\r\n"));
}

// The record and the folder made by makeBackup agree with each other. A test that wants a changed,
// missing or unrecorded file alters the folder or the record after the call.
class RestoreTest : public testing::BackupTest {
protected:
    // A backup folder as createBackup leaves it; `regIndexes` are the registry exports it holds.
    BoostBackupEntry makeBackup(QList<int> regIndexes, const QByteArray& services, const QByteArray& power) {
        BoostBackupEntry e;
        // The identifier is fixed, so a second call in the same test writes into the same folder
        // and leaves there whatever files it does not overwrite.
        e.id = QStringLiteral("1718000000000");
        e.label = QStringLiteral("Sauvegarde manuelle");
        e.createdAt = nowMicros();
        const QString folder = backupsRoot() + QLatin1Char('/') + e.id;
        QDir().mkpath(folder);
        // The record holds the path with the platform's separators, while the files below are
        // written through the path with forward slashes.
        e.folderPath = QDir::toNativeSeparators(folder);
        for (int i : regIndexes) {
            const QByteArray content =
                "Windows Registry Editor Version 5.00\r\n\r\n[key " + QByteArray::number(i) + "]\r\n";
            writeText(folder + QStringLiteral("/reg_%1.reg").arg(i), content);
            // The digest is taken from the same bytes that were written, as 64 lowercase hex
            // digits under the bare file name. Any later change to the file makes it differ from
            // the record.
            e.registryDigests.insert(
                QStringLiteral("reg_%1.reg").arg(i),
                QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        }
        // A null array and an empty one mean different things here. `{}` is null: no file is
        // written and the saved flag stays false. QByteArray("") is empty but not null: an empty
        // file is written and the flag is true, which is how the tests make a recorded part with
        // no content.
        if (!services.isNull()) writeText(folder + QStringLiteral("/services.json"), services);
        if (!power.isNull()) writeText(folder + QStringLiteral("/power.txt"), power);
        e.servicesSaved = !services.isNull();
        e.powerPlanSaved = !power.isNull();
        return e;
    }

    // Index 8 is the one left out of 0 to 12, which leaves 12 exports. As makeBackup records no
    // digest for it either, the plan must treat it as never saved and not as missing.
    QList<int> allButTcpipNotify() const { return {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12}; }

    QStringList elevated;  // scripts that ran elevated, in order
};

// --- planning from a folder ---

TEST_F(RestoreTest, PlanWithAMissingExportImportsTheOthersInIndexOrder) {
    const auto e = makeBackup(allButTcpipNotify(), {}, {});
    const BackupRestorePlan plan = BoostBackupService::_planRestore(e);
    ASSERT_TRUE(plan.folderFound);
    QStringList names;
    for (const auto& f : plan.registryFiles) names << f.fileName;
    // The order is by number: reg_10 comes after reg_9, where sorting by name would put it before
    // reg_2.
    EXPECT_EQ(names,
              (QStringList{"reg_0.reg", "reg_1.reg", "reg_2.reg", "reg_3.reg", "reg_4.reg", "reg_5.reg",
                           "reg_6.reg", "reg_7.reg", "reg_9.reg", "reg_10.reg", "reg_11.reg", "reg_12.reg"}));
    // reg_8.reg has neither a file nor a digest, so it must not show up in any of the three lists
    // of problems.
    EXPECT_TRUE(plan.registryChanged.isEmpty() && plan.registryUnrecorded.isEmpty() &&
                plan.registryMissing.isEmpty());
    EXPECT_FALSE(plan.hasServicesFile);
    EXPECT_FALSE(plan.hasPowerFile);
}

TEST_F(RestoreTest, PlanWithAnEmptyServicesFileReportsItAndKeepsThePowerPlan) {
    // QByteArray("") and not `{}`: the file has to exist with no bytes in it for the plan to find
    // it and report it as empty.
    const auto e = makeBackup({}, QByteArray(""), kSchemeLine);
    const BackupRestorePlan plan = BoostBackupService::_planRestore(e);
    EXPECT_TRUE(plan.hasServicesFile);
    EXPECT_EQ(plan.servicesError,
              QStringLiteral("la liste des services de la sauvegarde est vide (services.json)"));
    // An error in the services part must not stop the planning of the parts after it.
    EXPECT_EQ(plan.powerSchemeId, QStringLiteral("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"));
}

// The backup wrote "power.txt" only from a reading that gave the plan: a file without one is not what it
// wrote, and the part is refused rather than read as nothing to put back.
TEST_F(RestoreTest, PlanWithoutAPowerPlanIdentifierRefusesThePowerPart) {
    const auto e = makeBackup({}, {}, QByteArray("Erreur : accès refusé."));
    const BackupRestorePlan plan = BoostBackupService::_planRestore(e);
    EXPECT_TRUE(plan.hasPowerFile);
    // The error and the identifier exclude each other here: with a refused file there is no value
    // left that a later step could pass to powercfg.
    EXPECT_TRUE(plan.powerSchemeId.isEmpty());
    EXPECT_EQ(plan.powerError,
              QStringLiteral("le plan d'alimentation de la sauvegarde est endommagé (power.txt)"));
}

TEST_F(RestoreTest, PlanKeepsOnlyServicesWithAUsableStartType) {
    // Three kinds of start type that sc.exe takes, and one, "Boot", that has no accepted mapping.
    // PcaSvc is then dropped without making the file an error, and so are the services listed as
    // NotFound.
    const auto e = makeBackup({},
                              servicesFile({{"SysMain", "Running", "Auto"},
                                            {"WSearch", "Stopped", "Auto (Delayed Start)"},
                                            {"Spooler", "Paused", "Manual"},
                                            {"PcaSvc", "Running", "Boot"}}),
                              {});
    const BackupRestorePlan plan = BoostBackupService::_planRestore(e);
    EXPECT_TRUE(plan.servicesError.isEmpty());
    // The third field is the recorded status in lower case. "Paused" is kept as it is in the plan;
    // the script composer is what decides to do nothing about that state.
    EXPECT_EQ(plan.services, (QList<ServiceRestoreStep>{{"SysMain", "auto", "running"},
                                                        {"WSearch", "delayed-auto", "stopped"},
                                                        {"Spooler", "demand", "paused"}}));
}

// What the file says runs with administrator rights: a list with anything the backup's reading never
// gives (a foreign service, a name made to break out of its quotes, a malformed element) is not the
// backup's, and none of it runs.
TEST_F(RestoreTest, PlanRefusesAServicesFileWithAnythingTheBackupNeverWrote) {
    // A list that would be accepted by itself, so the refusal below can only come from the element
    // added to it.
    const QByteArray whole = servicesFile({{"SysMain", "Running", "Auto"}});
    for (const QByteArray& extra :
         {QByteArray(R"({"Name":"EvilSvc","Status":"Running","StartType":"Auto"})"),
          QByteArray(R"({"Name":"SysMain' ; Remove-Item C:\\ ; '","Status":"Running","StartType":"Auto"})"),
          QByteArray(R"({"Name":42,"StartType":"Auto"})"), QByteArray(R"("WerSvc")")}) {
        SCOPED_TRACE(extra.toStdString());
        // chopped(1) takes off the closing bracket, then the extra element and a new bracket are
        // added: [a,b] becomes [a,b,extra]. The result is still well-formed JSON, so the refusal
        // has to come from looking at the elements and not from the parser.
        const auto e = makeBackup({}, whole.chopped(1) + ',' + extra + ']', {});
        const BackupRestorePlan plan = BoostBackupService::_planRestore(e);
        EXPECT_EQ(plan.servicesError,
                  QStringLiteral("la liste des services de la sauvegarde est endommagée (services.json)"));
        // The valid SysMain entry goes too: the list is taken whole or not at all.
        EXPECT_TRUE(plan.services.isEmpty());
    }
}

// Each file disagrees with the record in its own way: reg_0 matches its digest, reg_1 has other
// content, extra.REG has no digest, and reg_2 has a digest but no file. Each must end up in its
// own list, since the user is told different causes.
TEST_F(RestoreTest, PlanRefusesRegistryFilesThatAreNotExactlyWhatTheBackupSaved) {
    auto e = makeBackup({0, 1, 2}, {}, {});
    const QString folder = backupsRoot() + QLatin1Char('/') + e.id;
    writeText(folder + QStringLiteral("/reg_1.reg"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\x]\r\n");
    // The upper-case extension checks that the folder is searched without regard to case;
    // otherwise this file would go unreported.
    writeText(folder + QStringLiteral("/extra.REG"), "Windows Registry Editor Version 5.00\r\n");
    QFile::remove(folder + QStringLiteral("/reg_2.reg"));
    QDir().mkpath(folder + QStringLiteral("/sub.reg"));  // folders are not listed

    const BackupRestorePlan plan = BoostBackupService::_planRestore(e);
    // An ASSERT, because first() on an empty list is undefined behaviour.
    ASSERT_EQ(plan.registryFiles.size(), 1);
    EXPECT_EQ(plan.registryFiles.first().fileName, QStringLiteral("reg_0.reg"));
    EXPECT_EQ(plan.registryChanged, QStringList{QStringLiteral("reg_1.reg")});
    EXPECT_EQ(plan.registryUnrecorded, QStringList{QStringLiteral("extra.REG")});
    EXPECT_EQ(plan.registryMissing, QStringList{QStringLiteral("reg_2.reg")});
}

// One row of the table below: the start type as a backup recorded it and the word expected after
// "start=". An empty optional means that no word is accepted, and a service with such a value is
// left out of the plan.
struct StartTypeCase {
    const char* recorded;
    std::optional<QString> sc;
};

class ServiceStartTypes : public ::testing::TestWithParam<StartTypeCase> {};

TEST_P(ServiceStartTypes, MapToTheValueAfterStart) {
    EXPECT_EQ(BoostBackupService::_scStartType(QString::fromUtf8(GetParam().recorded)), GetParam().sc);
}

// The rows fix how strict the mapping is. Case does not matter ("AUTO" gives auto), but spaces are
// not trimmed (" Auto" gives nothing) and similar spellings are not guessed
// ("AutomaticDelayedStart" gives nothing). An empty value, as servicesFile writes for an unknown
// service, gives nothing either.
INSTANTIATE_TEST_SUITE_P(
    Table, ServiceStartTypes,
    ::testing::Values(StartTypeCase{"Auto", QStringLiteral("auto")},
                      StartTypeCase{"Automatic", QStringLiteral("auto")},
                      StartTypeCase{"AUTO", QStringLiteral("auto")},
                      StartTypeCase{"Delayed-Auto", QStringLiteral("delayed-auto")},
                      StartTypeCase{"Auto (Delayed Start)", QStringLiteral("delayed-auto")},
                      StartTypeCase{"Manual", QStringLiteral("demand")},
                      StartTypeCase{"Disabled", QStringLiteral("disabled")},
                      StartTypeCase{"Boot", std::nullopt}, StartTypeCase{"System", std::nullopt},
                      StartTypeCase{"AutomaticDelayedStart", std::nullopt},
                      StartTypeCase{" Auto", std::nullopt}, StartTypeCase{"", std::nullopt}));

// --- composed restore scripts ---

TEST_F(RestoreTest, ScriptsQuoteEveryValueAndCheckTheDigestOfAnAdministratorsOnlyCopy) {
    // 64 hex digits have the shape of a SHA-256 digest, 32 bytes at two digits each, so the
    // composer accepts it.
    const QString digest(64, QLatin1Char('c'));
    const QString import = BoostBackupService::_registryImportScript(
        {{QStringLiteral("reg_0.reg"), QStringLiteral("C:\\Users\\O'Brien\\Backups\\1\\reg_0.reg"), digest}});
    // The file in the user's folder is only ever copied: the check and the import read the copy, in the
    // folder only administrators and SYSTEM may write (what it does is run in tests/app/ps_engine).
    EXPECT_TRUE(import.contains(QStringLiteral(
        "Copy-Item -LiteralPath 'C:\\Users\\O''Brien\\Backups\\1\\reg_0.reg' -Destination $c")));
    // The digest from the record is written into the script, so the elevated run compares its own
    // copy with it and does not rely on the check made earlier without those rights.
    EXPECT_TRUE(import.contains(QStringLiteral("elseif ($copyHash.Hash -eq '") + digest + QLatin1Char('\'')));
    // A copy or a digest Windows refused has its own record, never the changed file's.
    EXPECT_TRUE(import.contains(QStringLiteral("'COPYFAILED:reg_0.reg|||' + ")));
    // The order of steps matters: the restricted folder must exist before anything is copied into
    // it, and it may be removed only after the import has read the copy. Presence is checked first
    // because indexOf gives -1 for text that is absent, and -1 would pass the less-than check that
    // follows.
    const qsizetype made = import.indexOf(QStringLiteral("CreateDirectory($vr, $acl)"));
    EXPECT_GE(made, 0);
    EXPECT_LT(made, import.indexOf(QStringLiteral("Copy-Item")));
    EXPECT_LT(import.indexOf(QStringLiteral("reg.exe import $c")),
              import.indexOf(QStringLiteral("Remove-Item -LiteralPath $vr")));
    // An entry whose digest is malformed is left out rather than imported unchecked. As it was the
    // only entry, no script is left and there is nothing to elevate.
    EXPECT_EQ(
        BoostBackupService::_registryImportScript(
            {{QStringLiteral("reg_1.reg"), QStringLiteral("C:\\x.reg"), QStringLiteral("not a digest")}}),
        QString());

    // The last two steps must leave no trace in the script: one has a quote in its name, the other
    // a start type that is not a plain accepted word. The paused service keeps its place but gets
    // only its start type, with no command to start or stop it.
    const QString services =
        BoostBackupService::_servicesRestoreScript({{"SysMain", "auto", "running"},
                                                    {"WSearch", "delayed-auto", "stopped"},
                                                    {"Spooler", "demand", "paused"},
                                                    {"Bad'Name", "auto", "running"},
                                                    {"Fax", "auto; Remove-Item", "running"}});
    // Restored only when the start type and the state are both back.
    EXPECT_EQ(
        services,
        "$ok = $true\n"
        "& sc.exe config 'SysMain' start= auto 2>&1 | Out-Null; if ($LASTEXITCODE -ne 0) { $ok = $false }\n"
        "try { Start-Service -Name 'SysMain' -ErrorAction Stop } catch { $ok = $false }\n"
        "if ($ok) { 'SERVICE:SysMain' } else { 'FAILED:SysMain' }\n"
        "$ok = $true\n"
        "& sc.exe config 'WSearch' start= delayed-auto 2>&1 | Out-Null; if ($LASTEXITCODE -ne 0) { $ok = "
        "$false }\n"
        "try { Stop-Service -Name 'WSearch' -Force -ErrorAction Stop } catch { $ok = $false }\n"
        "if ($ok) { 'SERVICE:WSearch' } else { 'FAILED:WSearch' }\n"
        "$ok = $true\n"
        "& sc.exe config 'Spooler' start= demand 2>&1 | Out-Null; if ($LASTEXITCODE -ne 0) { $ok = $false }\n"
        "if ($ok) { 'SERVICE:Spooler' } else { 'FAILED:Spooler' }\n");

    // The output of powercfg is discarded, so the marker is the only text printed, and its exit
    // code decides which marker that is.
    EXPECT_EQ(BoostBackupService::_powerRestoreScript(QStringLiteral("8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c")),
              "& powercfg /setactive '8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c' 2>&1 | Out-Null; "
              "if ($LASTEXITCODE -eq 0) { 'POWER:OK' } else { 'FAILED:power' }\n");
}

// --- restoring ---

TEST_F(RestoreTest, AFullRestoreReportsWhatWindowsConfirmed) {
    // The `false` means that the elevation is accepted, and `elevated` collects the script of each
    // run for the checks below.
    testing::answerBackupElevation(fake, everythingSucceeds, false, &elevated);
    const auto e = makeBackup(allButTcpipNotify(), kSysMainRunning, kSchemeLine);
    const QString result = await(BoostBackupService::restoreBackup(e));
    // The 12 is the number of IMPORTED markers printed, one for each export in the folder.
    EXPECT_EQ(result, QStringLiteral("12 clé(s) de registre restaurée(s) • Services Windows restaurés • "
                                     "Plan d'alimentation restauré"));
    ASSERT_EQ(elevated.size(), 3);  // one elevation per part
    // The 12 imports share one script, so the user is asked once for the registry and not once per
    // file.
    EXPECT_EQ(elevated[0].count(QStringLiteral("reg.exe import")), 12);
    EXPECT_TRUE(elevated[1].startsWith(QStringLiteral("$ok = $true\n& sc.exe config 'SysMain' start= auto")));
    EXPECT_TRUE(
        elevated[2].contains(QStringLiteral("powercfg /setactive '8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c'")));
    // The script folder is gone afterwards.
    EXPECT_TRUE(QDir(home.temp()).entryList({QStringLiteral("vantrel-admin-*")}, QDir::Dirs).isEmpty());
}

// The script and its folder are gone once the restore ends, so they are examined from inside the
// fake launcher, at the moment the elevated process would start.
TEST_F(RestoreTest, TheElevatedScriptIsPrivateAndMarkedAsUtf8) {
    QByteArray head;
    QFileDevice::Permissions folderPermissions;
    fake.on(
        [](const testing::FakeProcessLauncher::Call& c) {
            // The launcher is called with an outer command that starts the elevated process; only
            // that command carries the path of the script.
            return c.script().contains(QLatin1String("Start-Process"));
        },
        [&](const testing::FakeProcessLauncher::Call& c) {
            // If no path can be read from the command, the file does not open, `head` stays empty
            // and the comparison below fails.
            const std::optional<testing::ElevatedStart> start = testing::elevatedStartOf(c.script());
            const QString path = start ? start->scriptPath : QString();
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) head = f.read(3);
            folderPermissions = QFileInfo(QFileInfo(path).absolutePath()).permissions();
            // "OK" is none of the markers, so this restore confirms nothing. The test ignores the
            // outcome and looks only at the file.
            return testing::output("OK");
        });
    const auto e = makeBackup({0}, {}, {});
    await(BoostBackupService::restoreBackup(e));
    // Windows PowerShell reads a file without the mark in the ANSI code page.
    EXPECT_EQ(head, QByteArray("\xEF\xBB\xBF"));
    // The mask covers writing by the group and by others, and reading by others. Any of these bits
    // left on the folder would make the result differ from 0.
    EXPECT_EQ(
        folderPermissions & (QFileDevice::WriteGroup | QFileDevice::WriteOther | QFileDevice::ReadOther), 0);
}

TEST_F(RestoreTest, ADeclinedElevationRestoresNothingAndSaysSo) {
    testing::answerBackupElevation(fake, everythingSucceeds, /*declined=*/true);
    const auto e = makeBackup({0, 1}, kSysMainRunning, kSchemeLine);
    const QString result = await(BoostBackupService::restoreBackup(e));
    const QString refused = QStringLiteral("L'opération a été annulée par l'utilisateur.");
    // A refusal must be reported for every part that was to be restored, so the same reason
    // appears three times and no part drops out of the summary.
    EXPECT_EQ(result, QStringLiteral("Erreur restauration registre : ") + refused +
                          QStringLiteral(" • Erreur restauration services : ") + refused +
                          QStringLiteral(" • Erreur restauration plan d'alimentation : ") + refused);
    EXPECT_FALSE(result.contains(QStringLiteral("restaurée(s)")));
    // The script folder has to be removed on this path as well, not only after a run that
    // succeeded.
    EXPECT_TRUE(QDir(home.temp()).entryList({QStringLiteral("vantrel-admin-*")}, QDir::Dirs).isEmpty());
}

TEST_F(RestoreTest, PartialOutcomesCountOnlyWhatWasDone) {
    // reg_1 was swapped after the application's check; sc.exe refused Spooler; powercfg refused the plan.
    testing::answerBackupElevation(fake, [](const QString& script) {
        // The three parts run as separate scripts, told apart by the command they contain; what is
        // neither registry nor services is the power plan.
        if (script.contains(QLatin1String("reg.exe import")))
            return QStringLiteral("IMPORTED:reg_0.reg\r\nCHANGED:reg_1.reg\r\n");
        if (script.contains(QLatin1String("sc.exe")))
            return QStringLiteral("SERVICE:SysMain\r\nFAILED:Spooler\r\n");
        return QStringLiteral("FAILED:power");
    });
    const auto e =
        makeBackup({0, 1}, servicesFile({{"SysMain", "Running", "Auto"}, {"Spooler", "Running", "Manual"}}),
                   kSchemeLine);
    const QString result = await(BoostBackupService::restoreBackup(e));
    // Splitting at the separator compares the summary line by line, order included. One part can
    // give two lines: IMPORTED:reg_0.reg counts as 1 restored, while CHANGED:reg_1.reg adds an
    // error line naming that file.
    EXPECT_EQ(result.split(QStringLiteral(" • ")),
              (QStringList{
                  QStringLiteral("1 clé(s) de registre restaurée(s)"),
                  QStringLiteral("Erreur restauration registre : fichier(s) modifié(s) depuis la sauvegarde, "
                                 "non importé(s) : reg_1.reg"),
                  QStringLiteral("Services Windows restaurés"),
                  QStringLiteral("Erreur restauration services : non restauré(s) : Spooler"),
                  QStringLiteral("Erreur restauration plan d'alimentation : powercfg a refusé le plan "
                                 "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c")}));
}

TEST_F(RestoreTest, AnElevatedRunThatPrintsNothingConfirmsNothing) {
    // No output means no marker, and a part without a marker counts as failed even though the
    // launcher itself reported no error.
    testing::answerBackupElevation(fake, [](const QString&) { return QString(); });
    const auto e = makeBackup({0}, {}, {});
    EXPECT_EQ(await(BoostBackupService::restoreBackup(e)),
              QStringLiteral("Erreur restauration registre : élévation administrateur refusée ou échouée"));
}

TEST_F(RestoreTest, AChangedFileIsNeverHandedToTheElevatedRun) {
    testing::answerBackupElevation(fake, everythingSucceeds, false, &elevated);
    auto e = makeBackup({0, 1}, {}, {});
    // The content no longer matches the digest makeBackup recorded, so the planning step already
    // drops the file, before any script is composed.
    writeText(backupsRoot() + QLatin1Char('/') + e.id + QStringLiteral("/reg_0.reg"), "tampered");
    const QString result = await(BoostBackupService::restoreBackup(e));
    // The one script is for reg_1.reg, which is intact. The size is asserted first because the
    // next line reads elevated[0].
    ASSERT_EQ(elevated.size(), 1);
    EXPECT_FALSE(elevated[0].contains(QStringLiteral("reg_0.reg")));
    EXPECT_TRUE(result.startsWith(
        QStringLiteral("1 clé(s) de registre restaurée(s) • Erreur restauration registre : "
                       "fichier(s) modifié(s) depuis la sauvegarde, non importé(s) : reg_0.reg")));
}

TEST_F(RestoreTest, EmptyServicesFileStillRestoresThePowerPlan) {
    testing::answerBackupElevation(fake, everythingSucceeds);
    // The flag says the services were saved and the file is empty, which is an error to report and
    // not a backup without services.
    const auto e = makeBackup({}, QByteArray(""), kSchemeLine);
    EXPECT_EQ(await(BoostBackupService::restoreBackup(e)),
              QStringLiteral("Erreur restauration services : la liste des services de la sauvegarde est vide "
                             "(services.json) • Plan d'alimentation restauré"));
}

TEST_F(RestoreTest, ServicesThatWereNotFoundAddNothing) {
    testing::answerBackupElevation(fake, everythingSucceeds, false, &elevated);
    // With no service given, every entry says NotFound. The list is valid but leaves no step, so
    // neither an error line nor an elevation prompt may follow.
    const auto e = makeBackup({}, servicesFile({}), {});
    EXPECT_EQ(await(BoostBackupService::restoreBackup(e)),
              QStringLiteral("Aucune modification à restaurer dans cette sauvegarde."));
    EXPECT_TRUE(elevated.isEmpty());
}

// A backup whose reading failed may still hold a file (an older version wrote the failed run's text,
// or someone put one there): what it says was never read from Windows and is never written back.
TEST_F(RestoreTest, PartsTheBackupDidNotReadAreNeverWrittenBack) {
    testing::answerBackupElevation(fake, everythingSucceeds, false, &elevated);
    auto e = makeBackup({}, kSysMainRunning, kSchemeLine);
    // The files stay in the folder with valid content; only the flags change. This shows that the
    // record decides whether a part is used, not the presence of its file.
    e.servicesSaved = false;
    e.powerPlanSaved = false;
    const BackupRestorePlan plan = BoostBackupService::_planRestore(e);
    EXPECT_TRUE(plan.services.isEmpty());
    EXPECT_TRUE(plan.powerSchemeId.isEmpty());
    EXPECT_EQ(await(BoostBackupService::restoreBackup(e)),
              QStringLiteral("Aucune modification à restaurer dans cette sauvegarde."));
    EXPECT_TRUE(elevated.isEmpty());
}

TEST_F(RestoreTest, WhatTheBackupCouldNotReadIsLeftAsItIsAndNamed) {
    testing::answerBackupElevation(fake, everythingSucceeds, false, &elevated);
    auto e = makeBackup(
        {},
        servicesFile(
            {{"SysMain", "Running", "Auto"}, {"Spooler", "Running", "Manual"}, {"Fax", "Stopped", ""}}),
        {});
    // Spooler has usable values in the file, so only this list keeps it out of the plan. Fax would
    // be dropped anyway for its empty start type, but being listed here it is also named to the
    // user.
    e.servicesUnread = {QStringLiteral("Spooler"), QStringLiteral("Fax")};
    e.registryUnread = {QStringLiteral("reg_3.reg"), QStringLiteral("reg_4.reg")};
    const BackupRestorePlan plan = BoostBackupService::_planRestore(e);
    EXPECT_EQ(plan.services, (QList<ServiceRestoreStep>{{"SysMain", "auto", "running"}}));
    EXPECT_EQ(
        await(BoostBackupService::restoreBackup(e)).split(QStringLiteral(" • ")),
        (QStringList{QStringLiteral("2 clé(s) de registre non sauvegardée(s), laissée(s) telle(s) quelle(s)"),
                     QStringLiteral("Services Windows restaurés"),
                     QStringLiteral("Services non sauvegardés, laissés tels quels : Spooler, Fax")}));
    // Only the services part needs a run: the unread registry exports are counted in the summary
    // but there is nothing to import for them.
    ASSERT_EQ(elevated.size(), 1);
    EXPECT_FALSE(elevated[0].contains(QStringLiteral("Spooler")));
}

TEST_F(RestoreTest, AFolderRemovedByHandIsReported) {
    auto e = makeBackup({0}, {}, {});
    QDir(e.folderPath).removeRecursively();
    EXPECT_EQ(await(BoostBackupService::restoreBackup(e)),
              QStringLiteral("Dossier de sauvegarde introuvable : ") + e.folderPath);
    // An empty path given to QDir means the current directory, which exists, so a plain existence
    // test would let the restore go on there.
    e.folderPath.clear();  // never the working folder
    EXPECT_EQ(await(BoostBackupService::restoreBackup(e)),
              QStringLiteral("Dossier de sauvegarde introuvable : "));
    // The folder is checked before any process is started, elevated or not.
    EXPECT_TRUE(fake.calls().empty());
}

// --- every part a backup recorded, damaged in every way ---

enum class Part { Registry, Services, Power };
// Cut keeps the beginning of the real content, Garbage is binary data, and OtherJson is valid JSON
// of the wrong shape: an object where the list should be.
enum class Damage { Missing, Empty, Cut, Garbage, OtherJson };

struct DamageCase {
    // Also becomes the name of the test case, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Part part;
    Damage damage;
    const char* cause;  // what the part's error line says, after the part's own prefix
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DamageCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one RestoreTest already has.
class DamagedPart : public RestoreTest, public ::testing::WithParamInterface<DamageCase> {};

// A damaged or missing part is refused with its cause and counted as not put back; nothing runs for
// it, and the other parts are still restored. Never "nothing to restore".
TEST_P(DamagedPart, IsRefusedNamedAndCountedWhileTheOthersAreRestored) {
    const DamageCase& c = GetParam();
    testing::answerBackupElevation(fake, everythingSucceeds, false, &elevated);
    // One registry file, one service and one power plan, so that damaging any one of them leaves
    // exactly two things to confirm.
    const BoostBackupEntry e = makeBackup({0}, kSysMainRunning, kSchemeLine);
    const QString file = e.folderPath + QLatin1Char('/') +
                         (c.part == Part::Registry   ? QStringLiteral("reg_0.reg")
                          : c.part == Part::Services ? QStringLiteral("services.json")
                                                     : QStringLiteral("power.txt"));
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The whole content is read before the damage is done, because the Cut case writes back a part
    // of it. The file is closed again so that Windows does not refuse to delete or rewrite it.
    const QByteArray bytes = original.readAll();
    original.close();
    switch (c.damage) {
        case Damage::Missing:
            ASSERT_TRUE(QFile::remove(file));
            break;
        case Damage::Empty:
            writeText(file, QByteArray());
            break;
        // Cut where a copy or a full disk stops: the power plan inside its identifier.
        case Damage::Cut:
            // The power line is cut at "-9a85", which leaves the identifier as 8c5e7fda-e8bf-4a96:
            // it looks like the start of one but must not be accepted. The other files keep their
            // first half.
            writeText(file, bytes.left(c.part == Part::Power ? bytes.indexOf("-9a85") : bytes.size() / 2));
            break;
        case Damage::Garbage:
            // The length is given because the data holds a zero byte, where the constructor would
            // otherwise stop; 12 is the count of all the bytes.
            writeText(file, QByteArray("\x89PNG\r\n\x1a\n\x00\x01\xfe\xff", 12));
            break;
        case Damage::OtherJson:
            // The same entry would be valid inside an array, so this case fails only if the reader
            // checks that the top level is a list.
            writeText(file, R"({"Name":"SysMain","Status":"Running","StartType":"Auto"})");
            break;
    }

    const BoostBackupService::RestoreReport report = await(BoostBackupService::restoreBackupReport(e));

    const QString prefix = c.part == Part::Registry ? QStringLiteral("Erreur restauration registre : ")
                           : c.part == Part::Services
                               ? QStringLiteral("Erreur restauration services : ")
                               : QStringLiteral("Erreur restauration plan d'alimentation : ");
    QStringList errorLines;
    for (const QString& line : report.summary.split(QStringLiteral(" • ")))
        if (line.startsWith(QStringLiteral("Erreur"))) errorLines << line;
    // Exactly one line may start with "Erreur": none would hide the damage, and two would blame a
    // part that is intact.
    ASSERT_EQ(errorLines.size(), 1) << report.summary.toStdString();
    EXPECT_TRUE(errorLines.first().startsWith(prefix)) << report.summary.toStdString();
    EXPECT_TRUE(errorLines.first().contains(QString::fromUtf8(c.cause))) << report.summary.toStdString();
    EXPECT_TRUE(errorLines.first().contains(QFileInfo(file).fileName())) << report.summary.toStdString();
    // Of the three things in the backup, one failed and two were confirmed. The damaged part has
    // to be counted and not just mentioned in the text.
    EXPECT_EQ(report.failed, 1);
    EXPECT_EQ(report.confirmed, 2);

    const QString action = c.part == Part::Registry   ? QStringLiteral("reg.exe import")
                           : c.part == Part::Services ? QStringLiteral("sc.exe")
                                                      : QStringLiteral("powercfg");
    // Two scripts for the two intact parts, and neither may contain the command that belongs to
    // the damaged one. The size check matters: with an empty list the loop would check nothing.
    EXPECT_EQ(elevated.size(), 2);
    for (const QString& script : elevated) EXPECT_FALSE(script.contains(action)) << script.toStdString();
}

// For the registry, empty, cut and binary content all give the same cause, since a digest tells
// only that the file differs. The services and the power plan are parsed, so an empty file is told
// apart from a damaged one.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedPart,
    ::testing::Values(DamageCase{"RegistryMissing", Part::Registry, Damage::Missing, "manquant"},
                      DamageCase{"RegistryEmpty", Part::Registry, Damage::Empty, "modifié"},
                      DamageCase{"RegistryCut", Part::Registry, Damage::Cut, "modifié"},
                      DamageCase{"RegistryGarbage", Part::Registry, Damage::Garbage, "modifié"},
                      DamageCase{"ServicesMissing", Part::Services, Damage::Missing, "introuvable"},
                      DamageCase{"ServicesEmpty", Part::Services, Damage::Empty, "vide"},
                      DamageCase{"ServicesCut", Part::Services, Damage::Cut, "endommagée"},
                      DamageCase{"ServicesGarbage", Part::Services, Damage::Garbage, "endommagée"},
                      DamageCase{"ServicesOtherJson", Part::Services, Damage::OtherJson, "endommagée"},
                      DamageCase{"PowerMissing", Part::Power, Damage::Missing, "introuvable"},
                      DamageCase{"PowerEmpty", Part::Power, Damage::Empty, "vide"},
                      DamageCase{"PowerCut", Part::Power, Damage::Cut, "endommagé"},
                      DamageCase{"PowerGarbage", Part::Power, Damage::Garbage, "endommagé"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// --- listing and deleting ---

TEST_F(RestoreTest, ListingSkipsForeignValuesAndPutsTheNewestFirst) {
    await(BoostBackupService::initialize());
    // The steps go in this order: reset the service, write the records through a box opened here,
    // close it, and only then call the service, which must pick up the new records.
    BoostBackupService::reset();
    {
        auto box = BoxStore::open(QStringLiteral("vantrel_boost_backups"));
        auto map = [](const char* id, const char* created) {
            QVariantMap m{{QStringLiteral("id"), QString::fromLatin1(id)},
                          {QStringLiteral("label"), QStringLiteral("x")}};
            // With a null date the key is left out altogether, which is not the same as an empty
            // value.
            if (created) m.insert(QStringLiteral("createdAt"), QString::fromLatin1(created));
            return m;
        };
        box->put(QStringLiteral("1"), map("1", "2026-03-01T10:00:00.000"));
        box->put(QStringLiteral("2"), map("2", "2026-05-01T10:00:00.000"));
        box->put(QStringLiteral("3"), map("3", nullptr));  // reads as now: first
        box->put(QStringLiteral("4"), QStringLiteral("not a record"));
        // The identifier is a number and not a string, so the value is a map but still not a
        // record of a backup.
        box->put(QStringLiteral("5"), QVariantMap{{QStringLiteral("id"), 5}});
        box->close();
    }
    QStringList ids;
    for (const auto& e : await(BoostBackupService::listBackups())) ids << e.id;
    // Record 3 takes the current time, so it leads as long as the clock is past the date of record
    // 2. Records 4 and 5 are skipped without an error that would hide the valid ones.
    EXPECT_EQ(ids, (QStringList{"3", "2", "1"}));
}

TEST_F(RestoreTest, DeletingRemovesTheFolderAndTheRecord) {
    await(BoostBackupService::initialize());
    auto e = makeBackup({0}, QByteArray("[]"), {});
    BoostBackupService::reset();
    {
        auto box = BoxStore::open(QStringLiteral("vantrel_boost_backups"));
        // The record is stored under its own identifier, the key by which the deletion has to find
        // it.
        box->put(e.id, e.toMap());
        box->close();
    }
    await(BoostBackupService::deleteBackup(e));
    EXPECT_FALSE(QFileInfo::exists(e.folderPath));
    EXPECT_TRUE(await(BoostBackupService::listBackups()).isEmpty());
}

// Deleting a backup goes through the file tree: each status read, listing and deletion it makes,
// refused in turn, leaves the backup listed and raises an error naming what stayed, never a deletion
// done while its folder stays on the disk unseen.
TEST_F(RestoreTest, ABackupWhoseFolderWindowsKeptStaysListedAndSaysWhy) {
    await(BoostBackupService::initialize());
    // Run before each attempt: the previous one was refused partway and may have removed some
    // files, so the folder is filled again and the record is put back under the same identifier.
    const auto saved = [this] {
        BoostBackupService::reset();
        const BoostBackupEntry e = makeBackup({0, 1}, QByteArray("[]"), {});
        auto box = BoxStore::open(QStringLiteral("vantrel_boost_backups"));
        box->put(e.id, e.toMap());
        box->close();
        return e;
    };
    const auto listed = [] {
        QStringList ids;
        for (const BoostBackupEntry& entry : await(BoostBackupService::listBackups())) ids << entry.id;
        return ids;
    };
    std::vector<testing::FileOperation> operations;
    {
        // A first run with nothing refused collects the operations a deletion makes. The two
        // assertions after it make sure that this list comes from a deletion that was really
        // completed.
        testing::FaultyFileTree files;
        const BoostBackupEntry e = saved();
        await(BoostBackupService::deleteBackup(e));
        operations = files.operations();
        ASSERT_FALSE(QFileInfo::exists(e.folderPath));
        ASSERT_TRUE(listed().isEmpty());
    }
    // With no operation collected the loop below would pass without testing anything.
    ASSERT_FALSE(operations.empty());
    QSet<QString> seen;
    for (const testing::FileOperation& operation : operations) {
        // An operation that was recorded more than once with the same text is tried only once.
        if (seen.contains(operation.text())) continue;
        seen.insert(operation.text());
        SCOPED_TRACE(operation.text().toStdString());
        // The backup is made before the faulty tree is installed, so the refusal can hit only the
        // deletion and not the preparation.
        const BoostBackupEntry e = saved();
        testing::FaultyFileTree files;
        files.refuse(operation);
        try {
            await(BoostBackupService::deleteBackup(e));
            // ADD_FAILURE notes the failure and goes on, so the remaining operations are still
            // tried; FAIL would leave the test.
            ADD_FAILURE() << "reads as deleted";
        } catch (const BackupError& error) {
            EXPECT_TRUE(
                QString::fromUtf8(error.what()).startsWith(QStringLiteral("sauvegarde non supprimée, ")))
                << error.what();
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("(test)"))) << error.what();
        }
        // Both halves must survive together: the record, so the user can try again, and the folder
        // it points to. Only the folder itself is checked, as files inside it may already be gone.
        EXPECT_EQ(listed(), QStringList{e.id});
        EXPECT_TRUE(QFileInfo::exists(e.folderPath));
    }
}

TEST_F(RestoreTest, DeletingNeverRemovesAFolderOutsideTheBackups) {
    const QString precious = home.file(QStringLiteral("Documents/Photos/ete.jpg"), "jpeg");
    BoostBackupEntry e;
    // The identifier equals the last part of the path, so a check that compares only the folder's
    // name with the identifier would let this deletion through.
    e.id = QStringLiteral("Photos");
    e.folderPath = QFileInfo(precious).absolutePath();
    await(BoostBackupService::deleteBackup(e));
    EXPECT_TRUE(QFileInfo::exists(precious));

    e.id = QStringLiteral("1718000000000");
    e.folderPath = QString();  // an empty path names the working folder
    // Neither call may throw, as an exception would fail the test: a path that is not a backup
    // folder is passed over without being treated as a refused deletion.
    await(BoostBackupService::deleteBackup(e));
    EXPECT_TRUE(QFileInfo::exists(precious));
}

}  // namespace
}  // namespace vantrel
