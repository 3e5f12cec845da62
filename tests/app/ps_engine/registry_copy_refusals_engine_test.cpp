// A restore copies each registry export into the elevated run's administrators-only folder before it
// checks and imports it. Run for real under PowerShell 7 with that copy refused: the user is told the
// copy was refused, in Windows' words, never that the file changed since the backup, and reg.exe never
// sees the file.
#include "app/services/boost/checked_copy.h"
#include "app/services/boost/gpu_presets.h"
#include "app/services/boost_backup_service.h"
#include "tests/app/ps_engine/engine_fixture.h"
#include "tests/support/reg_export.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <functional>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace registry_copy_refusals {

namespace BS = BoostService;

// Windows' words for the refused copy, whose folder has a new name on each run.
QString refusedCopy(const QString& fileName) {
    const QString name = QRegularExpression::escape(fileName);
    return QStringLiteral("copie refusée de ") + name +
           QStringLiteral(" : Access to the path '[^']*vantrel-[0-9a-f]{32}[/\\\\]") + name +
           QStringLiteral("' is denied\\.");
}

// The copy of this export in the run's folder cannot be written.
QString copyDestination(const QString& fileName) {
    return QStringLiteral("/Windows/Temp/vantrel-[0-9a-f]{32}/") + QRegularExpression::escape(fileName) +
           QStringLiteral("$");
}

class CopyRefusalEngine : public EngineTest {
public:
    QString inTree(const QString& relative, const QByteArray& content) { return file(relative, content); }
    RealPowerShell& shell() { return *ps; }
    QString treeFolder(const QString& relative) { return folder(relative); }
    // The files reg.exe was asked to import, by name.
    QStringList imported() const {
        QStringList names;
        for (const ToolCall& call : ps->calls()) {
            const QString program = QFileInfo(call.command).fileName().toLower();
            if ((program == QStringLiteral("reg") || program == QStringLiteral("reg.exe")) &&
                call.args.value(0).compare(QStringLiteral("import"), Qt::CaseInsensitive) == 0)
                names << QFileInfo(QDir::fromNativeSeparators(call.args.value(1))).fileName();
        }
        return names;
    }
};

// What a restore told the user.
struct Told {
    QString message;
    bool done = false;
};

struct CopyCase {
    const char* name;
    const char* refusedFile;
    std::function<Told(CopyRefusalEngine&)> restore;
    QString message;            // a regular expression of the whole message
    QStringList stillImported;  // the other exports, imported as before
};

class CopyRefused : public CopyRefusalEngine, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyRefused, IsToldWithWindowsWordsAndNotAsAChangedFile) {
    const CopyCase& c = GetParam();
    ps->answer(QStringLiteral("reg"), QStringLiteral("^import"), {QStringLiteral("L'opération a réussi.")});
    ps->refusePathChange(copyDestination(QString::fromLatin1(c.refusedFile)));
    const Told told = c.restore(*this);
    EXPECT_FALSE(told.done);
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::anchoredPattern(c.message)).match(told.message).hasMatch())
        << told.message.toStdString();
    EXPECT_THAT(told.message.toStdString(), ::testing::Not(::testing::HasSubstr("modifié")));
    EXPECT_EQ(imported(), c.stillImported);
}

Told backupRestore(CopyRefusalEngine& t) {
    BoostBackupEntry entry;
    entry.id = QStringLiteral("1700000000000");
    entry.folderPath = t.treeFolder(QStringLiteral("LocalAppData/Vantrel/Backups/1700000000000"));
    for (const QString& name : {QStringLiteral("reg_1.reg"), QStringLiteral("reg_2.reg")}) {
        const QByteArray content = "Windows Registry Editor Version 5.00\r\n; " + name.toUtf8();
        t.inTree(QStringLiteral("LocalAppData/Vantrel/Backups/1700000000000/") + name, content);
        entry.registryDigests.insert(
            name, QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    }
    const BoostBackupService::RestoreReport r = await(BoostBackupService::restoreBackupReport(entry));
    EXPECT_EQ(r.confirmed, 1);
    EXPECT_EQ(r.failed, 1);
    return {r.summary, r.failed == 0};
}

const QString kNvTweak =
    QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\nvlddmkm\\Global\\NVTweak");
const QString kGraphicsDrivers = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");
const QString kAtikmpag = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\atikmpag\\Parameters");
const QString kAmdKmdap = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\amdkmdap\\Parameters");

Told nvidiaRestore(CopyRefusalEngine& t) {
    const QString backup =
        QStringLiteral("LocalAppData/Vantrel/NvidiaProfileBackups/2025-03-14_10-00-00-000/");
    t.inTree(backup + QStringLiteral("preset.txt"), "Esport");
    t.inTree(backup + QStringLiteral("reg_nvtweak.reg"), keyExport(kNvTweak));
    const NvidiaOptimizationResult r = await(BS::restoreLatestNvidiaOptimizationBackup());
    // The values the restore clears were cleared: part of it was done.
    EXPECT_TRUE(r.partial);
    return {r.message, r.success};
}

Told amdRestore(CopyRefusalEngine& t) {
    const QString backup = QStringLiteral("LocalAppData/Vantrel/AmdProfileBackups/2025-03-14_10-00-00-000/");
    t.inTree(backup + QStringLiteral("preset.txt"), "Esport");
    t.inTree(backup + QStringLiteral("reg_graphicsdrivers.reg"), keyExport(kGraphicsDrivers));
    t.inTree(backup + QStringLiteral("reg_atikmpag.reg"), keyExport(kAtikmpag));
    const AmdOptimizationResult r = await(BS::restoreLatestAmdOptimizationBackup());
    EXPECT_TRUE(r.partial);
    return {r.message, r.success};
}

INSTANTIATE_TEST_SUITE_P(
    Restores, CopyRefused,
    ::testing::Values(
        CopyCase{
            "Backup",
            "reg_2.reg",
            backupRestore,
            QStringLiteral("1 clé\\(s\\) de registre restaurée\\(s\\) • Erreur restauration registre : ") +
                refusedCopy(QStringLiteral("reg_2.reg")),
            {QStringLiteral("reg_1.reg")}},
        CopyCase{
            "NvidiaPreset",
            "reg_nvtweak.reg",
            nvidiaRestore,
            QStringLiteral("Restauration incomplète : ") + refusedCopy(QStringLiteral("reg_nvtweak.reg")),
            {}},
        CopyCase{"AmdPreset",
                 "reg_graphicsdrivers.reg",
                 amdRestore,
                 QStringLiteral("Restauration incomplète : ") +
                     refusedCopy(QStringLiteral("reg_graphicsdrivers.reg")),
                 {QStringLiteral("reg_atikmpag.reg")}}),
    [](const auto& info) { return std::string(info.param.name); });

// The copy's digest that Windows would not let be read is no digest that differs: the same refusal, in
// Windows' words.
TEST_F(CopyRefusalEngine, ARefusedDigestReadIsNoChangedFile) {
    ps->answer(QStringLiteral("reg"), QStringLiteral("^import"), {QStringLiteral("L'opération a réussi.")});
    ToolRule digest;
    digest.command = QStringLiteral("Get-FileHash");
    digest.match = QStringLiteral("/vantrel-[0-9a-f]{32}/reg_2\\.reg$");
    digest.error =
        QStringLiteral("The process cannot access the file because it is being used by another process.");
    digest.category = QStringLiteral("PermissionDenied");
    ps->on(digest);
    const Told told = backupRestore(*this);
    EXPECT_EQ(told.message,
              QStringLiteral("1 clé(s) de registre restaurée(s) • Erreur restauration registre : copie "
                             "refusée de reg_2.reg : The process cannot access the file because it is "
                             "being used by another process."));
    EXPECT_EQ(imported(), QStringList{QStringLiteral("reg_1.reg")});
}

// Each key's preset values are cleared only once its export's copy was checked: with every copy refused
// nothing was done, and the restore is no partial one.
TEST_F(CopyRefusalEngine, AnAmdRestoreWithEveryCopyRefusedDidNothing) {
    ps->refusePathChange(QStringLiteral("/Windows/Temp/vantrel-[0-9a-f]{32}/reg_[a-z]+\\.reg$"));
    const QString backup = QStringLiteral("LocalAppData/Vantrel/AmdProfileBackups/2025-03-14_10-00-00-000/");
    file(backup + QStringLiteral("preset.txt"), "Esport");
    file(backup + QStringLiteral("reg_graphicsdrivers.reg"), keyExport(kGraphicsDrivers));
    file(backup + QStringLiteral("reg_atikmpag.reg"), keyExport(kAtikmpag));
    file(backup + QStringLiteral("reg_amdkmdap.reg"), keyExport(kAmdKmdap));
    const AmdOptimizationResult r = await(BS::restoreLatestAmdOptimizationBackup());
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.partial) << r.message.toStdString();
    EXPECT_THAT(r.message.toStdString(), ::testing::HasSubstr("copie refusée de reg_atikmpag.reg"));
    EXPECT_TRUE(imported().isEmpty());
}

// A run whose own folder could not be made imports nothing, and says why in Windows' words.
TEST_F(CopyRefusalEngine, ABackupRestoreWhoseRunFolderIsRefusedSaysWhy) {
    ps->refusePathChange(QStringLiteral("/Windows/Temp/vantrel-[0-9a-f]{32}$"));
    BoostBackupEntry entry;
    entry.id = QStringLiteral("1700000000000");
    entry.folderPath = folder(QStringLiteral("LocalAppData/Vantrel/Backups/1700000000000"));
    const QByteArray content = "Windows Registry Editor Version 5.00\r\n";
    file(QStringLiteral("LocalAppData/Vantrel/Backups/1700000000000/reg_1.reg"), content);
    entry.registryDigests.insert(
        QStringLiteral("reg_1.reg"),
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    const BoostBackupService::RestoreReport r = await(BoostBackupService::restoreBackupReport(entry));
    EXPECT_EQ(r.failed, 1);
    EXPECT_THAT(r.summary.toStdString(), ::testing::HasSubstr("import non confirmé : reg_1.reg ("));
    EXPECT_THAT(r.summary.toStdString(), ::testing::HasSubstr("is denied"));
    EXPECT_TRUE(imported().isEmpty());
}

// The records a run prints are read back as composed, whatever Windows' message holds.
struct RecordCase {
    const char* name;
    QStringList lines;
    QStringList changed;
    QHash<QString, QString> refused;
};

class CopyRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(CopyRecords, AreReadByFile) {
    const RecordCase& c = GetParam();
    const BS::CheckedCopyRecords records = BS::_readCheckedCopies(c.lines);
    QStringList changed = records.changed.values();
    changed.sort();
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(records.refused, c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, CopyRecords,
    ::testing::Values(
        RecordCase{"Changed",
                   {QStringLiteral("CHANGED:reg_1.reg\r"), QStringLiteral("IMPORTED:reg_2.reg")},
                   {QStringLiteral("reg_1.reg")},
                   {}},
        RecordCase{"CopyRefused",
                   {QStringLiteral("  COPYFAILED:reg_1.reg|||Accès refusé : C:\\a|||b.  "),
                    QStringLiteral("COPYFAILED:reg_2.reg|||")},
                   {},
                   {{QStringLiteral("reg_1.reg"), QStringLiteral("Accès refusé : C:\\a|||b.")},
                    {QStringLiteral("reg_2.reg"), QString()}}},
        RecordCase{"Neither", {QStringLiteral("FAILED:reg_1.reg"), QStringLiteral("OK")}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace registry_copy_refusals
}  // namespace vantrel::testing
