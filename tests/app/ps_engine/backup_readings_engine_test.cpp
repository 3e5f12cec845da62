// A system backup's readings under a real PowerShell 7: the services, the active power plan and the tweak
// values. A reading that did not run to its end, or whose output is not the whole list or line its script
// prints, is recorded as not captured: its file holds no state and a restore never writes it back.
#include "app/platform/box_store.h"
#include "app/services/boost_backup_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <functional>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace backup_readings_engine {

const QString kBalanced = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");
// This follows the layout of a French powercfg: a label, the GUID, then the plan's name in
// parentheses. The label is translated, so a reader of this line cannot look for English words.
const QString kSchemeLine = QStringLiteral("GUID du mode de gestion de l'alimentation : ") + kBalanced +
                            QStringLiteral("  (Utilisation normale)");
// The entries cover the start types the restore has to tell apart: automatic, delayed automatic
// and manual. Audiosrv is listed too but is not in the expected restore plan, so being listed by
// Windows is not enough for a service to be put back.
const QString kServices =
    QStringLiteral(R"([{"Name":"SysMain","State":"Running","StartMode":"Auto","DelayedAutoStart":false},)"
                   R"({"Name":"WSearch","State":"Running","StartMode":"Auto","DelayedAutoStart":true},)"
                   R"({"Name":"Spooler","State":"Stopped","StartMode":"Manual","DelayedAutoStart":false},)"
                   R"({"Name":"Audiosrv","State":"Running","StartMode":"Auto","DelayedAutoStart":false}])");
const QString kGraphics = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers");

class BackupReadingsEngine : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        // The backup service and its store are reached through static calls, so their state would
        // carry over from one test to the next. They are reset on both sides of each test.
        BoostBackupService::reset();
        // Puts the store under the test's own documents folder, so that backups are not written to
        // the user's real one.
        BoxStore::setHome(ps->home().documents() + QStringLiteral("/Vantrel"));
        // These rules and values describe a machine where each reading succeeds. A failure case
        // then adds one rule on top, so whatever differs in its backup comes from that rule.
        cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_Service"), kServices);
        ps->answer(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme$"), {kSchemeLine});
        ps->addKey(kGraphics);
        // The key gets this one value on purpose: other values read under it, such as TdrLevel,
        // then show the case of a key that exists without the value.
        ps->setValue(kGraphics, QStringLiteral("HwSchMode"), 2);
        ps->addKey(QStringLiteral("HKCU\\Software\\Microsoft\\GameBar"));
        ps->setValue(QStringLiteral("HKCU\\Software\\Microsoft\\GameBar"),
                     QStringLiteral("AutoGameModeEnabled"), 1);
    }
    void TearDown() override {
        BoostBackupService::reset();
        EngineTest::TearDown();
    }

    BoostBackupEntry backup() {
        const std::optional<BoostBackupEntry> entry =
            await(BoostBackupService::createBackup(QStringLiteral("Sauvegarde manuelle")));
        // ASSERT macros cannot be used in a function that returns a value. GoogleTest reports the
        // exception as a failure of the test, and the empty optional is not dereferenced.
        if (!entry) throw std::runtime_error("no backup store");
        return *entry;
    }
    QString fileOf(const BoostBackupEntry& entry, const char* name) const {
        QFile f(entry.folderPath + QLatin1Char('/') + QLatin1String(name));
        // A file that is missing and a file that is empty both give an empty string. Callers can
        // therefore ask only whether a part holds something, not whether its file exists.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(BackupReadingsEngine, EveryReadingIsCapturedAndTheRestorePlanPutsBackWhatWasRead) {
    const BoostBackupEntry entry = backup();
    EXPECT_TRUE(entry.servicesSaved && entry.powerPlanSaved && entry.tweaksSaved);
    EXPECT_TRUE(entry.servicesUnread.isEmpty() && entry.tweaksUnread.isEmpty());

    // The plan can be compared without running a restore. The words change between reading and
    // writing: "Manual" becomes "demand", and "Auto" with DelayedAutoStart true becomes
    // "delayed-auto", which are the forms sc config takes.
    const BackupRestorePlan plan = BoostBackupService::_planRestore(entry);
    // Services Win32_Service did not list do not exist on this machine: nothing to put back for them.
    EXPECT_EQ(plan.services, (QList<ServiceRestoreStep>{{"SysMain", "auto", "running"},
                                                        {"WSearch", "delayed-auto", "running"},
                                                        {"Spooler", "demand", "stopped"}}));
    EXPECT_EQ(plan.powerSchemeId, kBalanced);

    // Values that do not exist are a state of their own, told apart from the ones that were read.
    const PsJson tweaks = PsJson::parse(fileOf(entry, "tweaks.json").toStdString());
    // A tweak missing from the file gives an empty string through operator[], which fails the
    // comparisons below just as a wrong state would.
    std::map<std::string, std::string> states;
    for (const PsJson& t : tweaks) states[t.value("Name", "")] = t.value("State", "");
    EXPECT_EQ(states["HwSchMode"], "set");
    EXPECT_EQ(states["AutoGameModeEnabled"], "set");
    EXPECT_EQ(states["TdrLevel"], "absent");                 // key there, value not
    EXPECT_EQ(states["Win32PrioritySeparation"], "absent");  // key not there
}

// Each key says how its export went: saved, not there, or there and not exported.
TEST_F(BackupReadingsEngine, EachRegistryExportSaysHowItWent) {
    // The order of this list matters: a key's position gives the number in its export file's name.
    const QStringList& keys = BoostBackupService::registryKeys();
    // TcpipNotify is the one key left out, so it does not exist when the script runs.
    for (const QString& key : keys)
        if (!key.endsWith(QLatin1String("TcpipNotify"))) ps->addKey(key);
    // The general success comes first and the two narrower failures after it, since the later
    // rules have to win for the keys they match.
    ps->answer(QStringLiteral("reg"), QStringLiteral("^export "), {QStringLiteral("L'opération a réussi.")});
    toolWithErrors(QStringLiteral("reg"), QStringLiteral("^export .*DataCollection"),
                   QStringLiteral("Erreur : accès refusé."), 1);
    // Both failing exports end with exit code 1, so the code alone cannot separate them.
    // DataCollection exists and must be reported as UNREAD, while TcpipNotify does not exist and
    // must be reported as ABSENT.
    toolWithErrors(
        QStringLiteral("reg"), QStringLiteral("^export .*TcpipNotify"),
        QStringLiteral("Erreur : le système n'a pas trouvé la clé ou la valeur de registre spécifiée."), 1);
    const BoostService::PsResult r =
        run(BoostBackupService::_registryExportScript(folder(QStringLiteral("b"))));
    // Two exports fail, yet the script as a whole must succeed: a failed key is reported on its
    // own line and does not end the run.
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    QStringList expected;
    for (int i = 0; i < keys.size(); ++i) {
        const QString word = keys[i].endsWith(QLatin1String("TcpipNotify"))      ? QStringLiteral("ABSENT")
                             : keys[i].endsWith(QLatin1String("DataCollection")) ? QStringLiteral("UNREAD")
                                                                                 : QStringLiteral("EXPORTED");
        // One line is expected per key, in list order. An ordinary key at index 2 gives
        // "EXPORTED:reg_2.reg".
        expected << word + QStringLiteral(":reg_%1.reg").arg(i);
    }
    // Carriage returns are removed first, since Windows line ends would otherwise stay on the
    // words. Whole lists are compared, so a missing, extra or misplaced line fails the test.
    EXPECT_EQ(QString(r.output).remove(QLatin1Char('\r')).split(QLatin1Char('\n')), expected);
}

// A backup taken there records no export it could not confirm: reg.exe wrote no file here.
TEST_F(BackupReadingsEngine, ABackupKeepsNoExportItCouldNotConfirm) {
    // With each key present, no refused export can be explained by a missing key, so all of them
    // have to end up in registryUnread.
    for (const QString& key : BoostBackupService::registryKeys()) ps->addKey(key);
    toolWithErrors(QStringLiteral("reg"), QStringLiteral("^export "),
                   QStringLiteral("Erreur : accès refusé."), 1);
    const BoostBackupEntry entry = backup();
    EXPECT_TRUE(entry.registryDigests.isEmpty());
    EXPECT_EQ(entry.registryUnread.size(), BoostBackupService::registryKeys().size());
    EXPECT_TRUE(entry.servicesSaved && entry.powerPlanSaved);
}

// What each failure leaves: the reading is not captured (or the values it missed are named), the others
// are, and a restore of the backup asks Windows for nothing of what was not read.
class BackupReadingFailures;
// The class is declared ahead because the two types need each other: arrange takes a reference to
// the fixture, and the fixture takes this struct as its parameter. The name becomes part of the
// test's name, so it must be unique and made of letters and digits.
struct FailedReading {
    const char* name;
    std::function<void(BackupReadingFailures&)> arrange;
    std::function<void(const BoostBackupEntry&)> check;
    // A program and the first argument of a call the restore must not make; none when empty.
    std::pair<const char*, const char*> neverWrittenBack;
};

// The helpers are public because the arrange lambdas are not members and cannot reach the
// fixture's protected ones.
class BackupReadingFailures : public BackupReadingsEngine,
                              public ::testing::WithParamInterface<FailedReading> {
public:
    void cmdletFails(const QString& command, const QString& match, const QString& error) {
        cmdlet(command, match, {}, error);
    }
    // Answers the same query as the rule from SetUp, and counts on the newer rule being the one
    // used.
    void answerCim(const QString& json) {
        cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_Service"), json);
    }
    RealPowerShell& shell() { return *ps; }
};

TEST_P(BackupReadingFailures, LeaveThePartNotCapturedAndTheOthersKept) {
    // This runs after SetUp and before the backup, so the new rule is in place when the reading is
    // made.
    GetParam().arrange(*this);
    const BoostBackupEntry entry = backup();
    GetParam().check(entry);
    // The comparison works both ways: a part marked as saved must have content, and a part not
    // captured must leave none that a restore could take for a state.
    EXPECT_EQ(fileOf(entry, "services.json").isEmpty(), !entry.servicesSaved);
    EXPECT_EQ(fileOf(entry, "power.txt").isEmpty(), !entry.powerPlanSaved);
    EXPECT_EQ(fileOf(entry, "tweaks.json").isEmpty(), !entry.tweaksSaved);

    const auto [program, verb] = GetParam().neverWrittenBack;
    // An empty program name starts with the terminator. Such a case has no forbidden call, so the
    // restore is not run for it.
    if (program[0] == '\0') return;
    (void)await(BoostBackupService::restoreBackup(entry));
    // The record still holds the backup's own calls, so the forbidden argument must be one that
    // the backup never uses. For powercfg the backup asks /getactivescheme, and only /setactive is
    // refused.
    for (const ToolCall& call : ps->calls()) {
        const QString name = call.command.section(QLatin1Char('/'), -1).toLower();
        // The name must match in full, with or without ".exe", so "sc" does not catch other
        // programs that merely start with those letters.
        if (name == QLatin1String(program) || name == QLatin1String(program) + QLatin1String(".exe")) {
            EXPECT_NE(call.args.value(0).toLower(), QLatin1String(verb)) << call.line().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupReadingFailures,
    ::testing::Values(FailedReading{"servicesRefused",
                                    [](BackupReadingFailures& t) {
                                        // The query itself fails here, unlike the next case, where
                                        // it succeeds with an empty list.
                                        t.cmdletFails(QStringLiteral("Get-CimInstance"),
                                                      QStringLiteral("Win32_Service"),
                                                      QStringLiteral("Accès refusé."));
                                    },
                                    [](const BoostBackupEntry& e) {
                                        EXPECT_FALSE(e.servicesSaved);
                                        EXPECT_TRUE(e.powerPlanSaved && e.tweaksSaved);
                                    },
                                    {"sc", "config"}},
                      // An empty answer is no list of services: never sixteen services recorded as absent.
                      FailedReading{"servicesUnanswered",
                                    [](BackupReadingFailures& t) { t.answerCim(QStringLiteral("[]")); },
                                    [](const BoostBackupEntry& e) { EXPECT_FALSE(e.servicesSaved); },
                                    {"sc", "config"}},
                      FailedReading{"serviceWithoutStartMode",
                                    [](BackupReadingFailures& t) {
                                        // One entry lacks its start mode while the list is
                                        // otherwise whole. The reading is kept and only SysMain is
                                        // named as unread, so Spooler's state is not lost with it.
                                        t.answerCim(QStringLiteral(
                                            R"([{"Name":"SysMain","State":"Running","StartMode":""},)"
                                            R"({"Name":"Spooler","State":"Running","StartMode":"Manual"}])"));
                                    },
                                    [](const BoostBackupEntry& e) {
                                        EXPECT_TRUE(e.servicesSaved);
                                        EXPECT_EQ(e.servicesUnread, QStringList{QStringLiteral("SysMain")});
                                    },
                                    {"", ""}},
                      // powercfg names the plan it could not find on its output: that line is no active plan.
                      FailedReading{"powercfgFails",
                                    [](BackupReadingFailures& t) {
                                        ToolRule rule;
                                        rule.command = QStringLiteral("powercfg");
                                        rule.match = QStringLiteral("^/getactivescheme$");
                                        // The line is the very one that SetUp makes valid. Only
                                        // the exit code differs, so this case fails if the code is
                                        // not looked at.
                                        rule.out = {kSchemeLine};
                                        rule.exitCode = 1;
                                        t.shell().on(rule);
                                    },
                                    [](const BoostBackupEntry& e) {
                                        EXPECT_FALSE(e.powerPlanSaved);
                                        EXPECT_TRUE(e.servicesSaved && e.tweaksSaved);
                                    },
                                    {"powercfg", "/setactive"}},
                      FailedReading{"powercfgPrintsSomethingElse",
                                    [](BackupReadingFailures& t) {
                                        // The reverse of the case above: no failing exit code is
                                        // set and the right GUID is in the text, but the sentence
                                        // around it is not the scheme line. Finding a GUID
                                        // somewhere in the output must not be enough.
                                        t.shell().answer(QStringLiteral("powercfg"),
                                                         QStringLiteral("^/getactivescheme$"),
                                                         {QStringLiteral("Erreur : ") + kBalanced +
                                                          QStringLiteral(" introuvable.")});
                                    },
                                    [](const BoostBackupEntry& e) { EXPECT_FALSE(e.powerPlanSaved); },
                                    {"", ""}},
                      FailedReading{"tweakRefused",
                                    [](BackupReadingFailures& t) {
                                        // The pattern singles out one value, so the other tweaks
                                        // are still read.
                                        t.cmdletFails(
                                            QStringLiteral("Get-ItemProperty"), QStringLiteral("HwSchMode"),
                                            QStringLiteral("L'accès à la clé de Registre est refusé."));
                                    },
                                    [](const BoostBackupEntry& e) {
                                        // As with a service lacking its start mode, the part
                                        // counts as saved and the missed value is listed by name,
                                        // which keeps it distinct from a value that is absent.
                                        EXPECT_TRUE(e.tweaksSaved);
                                        EXPECT_EQ(e.tweaksUnread, QStringList{QStringLiteral("HwSchMode")});
                                    },
                                    {"", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace backup_readings_engine
}  // namespace vantrel::testing
