/*
 * Runs the service's two entry points, the short quickCheck and the full scan, against a fake
 * PowerShell and a temporary home. A test first prepares what the machine would show (script
 * answers matched by a needle, files, ledger entries), then awaits the service and compares the
 * reasons or conflicts, their order and the reported failures. quickCheck runs its probes in
 * sequence and can skip one, while scan starts six runs together and merges them with a look at
 * the files. Both must tell a reading that failed from one that found nothing.
 */
#include "tests/app/conflict_detection/conflict_fixture.h"
#include "tests/support/boost_fakes.h"

#include <QCoroSignal>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace vantrel::testing {
namespace {

using Service = ConflictDetectionService;

// Needles that tell the scripts apart.
const QString kChangedSettings = QStringLiteral("Read-Key $i.K");
// The loop variable matters: the full scan has a similar registry script that uses $c.K, so a
// shorter needle could match both.
const QString kQuickMarkers = QStringLiteral("Test-Path -LiteralPath $i.K");
const QString kPlanCount = QStringLiteral("powercfg /list");

// Renders each reason as "id | label", plus " | ours" for our origin, so that text, order and
// origin are compared in one go.
QStringList reasonLines(const PriorOptimizationVerdict& verdict) {
    QStringList out;
    for (const PriorOptReason& r : verdict.reasons)
        out << r.id + QStringLiteral(" | ") + r.label +
                   (r.origin == PriorOptOrigin::Vantrel ? QStringLiteral(" | ours") : QString());
    return out;
}

class QuickCheckTest : public ConflictTest {
protected:
    // The temporary service lives until the end of the full expression, hence until await has
    // returned the verdict.
    PriorOptimizationVerdict check() { return await(Service().quickCheck()); }
    // Looks through the scripts the fake has recorded so far, so it says something useful only
    // after check() has run.
    bool ran(const QString& needle) const {
        for (const QString& script : fake.scripts())
            if (script.contains(needle)) return true;
        return false;
    }
};

TEST_F(QuickCheckTest, ACleanPcHasNoReason) {
    // The plan probe needs an explicit zero, since an empty answer counts as a failed reading (see
    // PlanCount). The other two probes may stay silent.
    fake.onScript(kPlanCount, QByteArray("0\r\n"));
    const PriorOptimizationVerdict verdict = check();
    EXPECT_TRUE(verdict.reasons.isEmpty());
    EXPECT_FALSE(verdict.hasPriorByThirdParty());
    EXPECT_FALSE(verdict.hasPriorByVantrel());
    EXPECT_TRUE(verdict.failures.isEmpty());
    // The three probes run one after the other, each in its own PowerShell.
    ASSERT_EQ(fake.scripts().size(), 3);
    // The order is part of the contract: a later probe can depend on how many reasons the earlier
    // ones gave.
    EXPECT_TRUE(fake.scripts()[0].contains(kChangedSettings));
    EXPECT_TRUE(fake.scripts()[1].contains(kQuickMarkers));
    EXPECT_TRUE(fake.scripts()[2].contains(kPlanCount));
}

struct SettingsCase {
    const char* name;
    const char* output;
    // Whether the ledger is filled before the check, which turns the same output from third party
    // into ours.
    bool ledgerMarked;
    QStringList expected;
};

class ChangedSettings : public QuickCheckTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ChangedSettings, CountOnlyWhenBothValuesChanged) {
    // The ledger has to be filled before check(), because origins are decided while the reasons
    // are built.
    if (GetParam().ledgerMarked) markLedger();
    fake.onScript(kChangedSettings, QByteArray(GetParam().output));
    EXPECT_EQ(reasonLines(check()), GetParam().expected);
}

// Parts are split at "|", then at their first "::", and trimmed. So " a :: b::c | d::e " gives a
// with label "b::c" and d with label "e". A single valid part gives no reason when it comes alone,
// yet d::e next to "junk" does: the threshold counts the raw non-empty parts, before the malformed
// one is skipped.
INSTANTIATE_TEST_SUITE_P(
    Outputs, ChangedSettings,
    ::testing::Values(
        SettingsCase{"oneChangedGivesNothing", "priority_separation::Priorité processus\r\n", false, {}},
        SettingsCase{"oneChangedAndEmptyParts", "|priority_separation::Priorité processus| |", false, {}},
        SettingsCase{
            "twoChanged",
            "priority_separation::Priorité processus|mmcss_responsiveness::Réactivité système (MMCSS)\r\n",
            false,
            {QStringLiteral("priority_separation | Paramètre Windows modifié : Priorité processus"),
             QStringLiteral(
                 "mmcss_responsiveness | Paramètre Windows modifié : Réactivité système (MMCSS)")}},
        SettingsCase{
            "twoChangedByUs",
            "priority_separation::Priorité processus|mmcss_responsiveness::Réactivité système (MMCSS)",
            true,
            {QStringLiteral("priority_separation | Paramètre Windows modifié : Priorité processus | ours"),
             QStringLiteral(
                 "mmcss_responsiveness | Paramètre Windows modifié : Réactivité système (MMCSS) | ours")}},
        SettingsCase{"labelsKeepTheirSeparators",
                     " a :: b::c | d::e ",
                     false,
                     {QStringLiteral("a | Paramètre Windows modifié : b::c"),
                      QStringLiteral("d | Paramètre Windows modifié : e")}},
        SettingsCase{"partsWithoutSeparatorAreSkipped",
                     "junk|d::e",
                     false,
                     {QStringLiteral("d | Paramètre Windows modifié : e")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuickCheckTest, OnlyTheLedgerDecidesASettingIsOurs) {
    // Knows one of the two ids, so the origins must differ within a single answer and are decided
    // setting by setting.
    const Service::IsApplied onlyPriority = [](const QString& id) {
        return id == QLatin1String("priority_separation");
    };
    // Calls the static step directly with a ledger of its own, so neither PowerShell nor the
    // stored ledger plays a part.
    const QList<PriorOptReason> reasons = Service::_changedSettingReasons(
        QStringLiteral("priority_separation::A|mmcss_responsiveness::B"), onlyPriority);
    ASSERT_EQ(reasons.size(), 2);
    EXPECT_EQ(reasons[0].origin, PriorOptOrigin::Vantrel);
    EXPECT_EQ(reasons[1].origin, PriorOptOrigin::ThirdParty);
}

TEST_F(QuickCheckTest, RegistryMarkersAreOtherTools) {
    // Unlike the changed settings, a single marker is enough for a reason. "nothing" has no
    // separator and is dropped, and "Hone::x" keeps its inner separator because only the first one
    // splits.
    fake.onScript(kQuickMarkers, QByteArray("reg_atlasos::AtlasOS|reg_hone::Hone::x|nothing\r\n"));
    EXPECT_EQ(reasonLines(check()),
              (QStringList{QStringLiteral("reg_atlasos | OS personnalisé / tweaker : AtlasOS"),
                           QStringLiteral("reg_hone | OS personnalisé / tweaker : Hone::x")}));
}

struct PlanCase {
    const char* output;
    int exitCode;
    // At most one of the two flags is true in a row; both false means a count of zero that was
    // read properly.
    bool reason;
    bool unread;  // the verdict says a reading failed
};

class PlanCount : public QuickCheckTest, public ::testing::WithParamInterface<PlanCase> {};

// Our plan is a reason only for a count above zero; a count that failed or did not read is neither a
// reason nor "no plan": the verdict says a reading failed.
TEST_P(PlanCount, AddsOurPlanOnlyForACountAboveZero) {
    // The exit code goes with the text, so a row can pair a readable count with a failed run.
    fake.onScript(kPlanCount, QByteArray(GetParam().output), GetParam().exitCode);
    const PriorOptimizationVerdict verdict = check();
    const QStringList expected =
        GetParam().reason
            ? QStringList{QStringLiteral(
                  "vantrel_power_plan | Plan d'alimentation Vantrel Performance déjà créé | ours")}
            : QStringList{};
    EXPECT_EQ(reasonLines(verdict), expected);
    // The failures are printed on a mismatch, because the row alone would not tell which reading
    // was blamed.
    EXPECT_EQ(!verdict.failures.isEmpty(), GetParam().unread) << verdict.failures.join('|').toStdString();
}

// A count of 3 still gives a single reason. Surrounding blanks are accepted, but the rest must be
// a whole number: "2 plans" is unread, as are -2 and the empty text. The last row prints a valid 1
// with exit code 1, and the exit code wins.
INSTANTIATE_TEST_SUITE_P(Outputs, PlanCount,
                         ::testing::Values(PlanCase{"0\r\n", 0, false, false},
                                           PlanCase{"3\r\n", 0, true, false}, PlanCase{" 1 ", 0, true, false},
                                           PlanCase{"-2", 0, false, true}, PlanCase{"junk", 0, false, true},
                                           PlanCase{"", 0, false, true}, PlanCase{"2 plans", 0, false, true},
                                           PlanCase{"1", 1, false, true}));

TEST_F(QuickCheckTest, KnownPathsComeFirstAndSixReasonsStopTheRegistryProbes) {
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement.
    QFile(home.userProfile() + QStringLiteral("/winutil.ps1")).open(QIODevice::WriteOnly);
    makeFolder(programData() + QStringLiteral("/AtlasOS"));
    makeFolder(home.localAppData() + QStringLiteral("/Programs/Hone"));
    makeFolder(programFiles() + QStringLiteral("/Razer/Razer Cortex"));
    fake.onScript(kChangedSettings, QByteArray("priority_separation::A|mmcss_responsiveness::B"));
    // This answer would add a reason if it were asked for, so its absence from the list shows that
    // the probe was skipped.
    fake.onScript(kQuickMarkers, QByteArray("reg_atlasos::AtlasOS"));
    fake.onScript(kPlanCount, QByteArray("1"));

    // Everything has to be in place before this call, which reads the files and runs the probes in
    // one pass.
    const PriorOptimizationVerdict verdict = check();
    QStringList ids;
    for (const PriorOptReason& r : verdict.reasons) ids << r.id;
    // Four paths and two settings make six: the markers are not asked, our plan still is.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("tool_winutil_user"), QStringLiteral("tool_atlasos_pd"),
                                QStringLiteral("tool_hone"), QStringLiteral("tool_razer_cortex"),
                                QStringLiteral("priority_separation"), QStringLiteral("mmcss_responsiveness"),
                                QStringLiteral("vantrel_power_plan")}));
    EXPECT_EQ(verdict.reasons[0].label, QStringLiteral("Outil détecté : WinUtil"));
    EXPECT_EQ(verdict.reasons[1].label, QStringLiteral("OS modifié : AtlasOS"));
    EXPECT_FALSE(ran(kQuickMarkers));
    EXPECT_TRUE(ran(kPlanCount));
}

// --- scan ---

class ScanTest : public ConflictTest {
protected:
    // For tests where every reading should succeed: it fails the test on any reported failure.
    // Tests that expect failures await the service directly and inspect the whole ConflictScan.
    QList<DetectedConflict> scan() {
        const ConflictScan found = await(Service().scan());
        EXPECT_TRUE(found.failures.isEmpty());
        return found.conflicts;
    }
    // The needle must occur in one scanner's script only, otherwise its JSON would be handed to
    // another scanner and get that one's category.
    void answer(const char* needle, const char* json) {
        fake.onScript(QString::fromLatin1(needle), QByteArray(json));
    }
};

TEST_F(ScanTest, ACleanPcGivesNothingFromSixRuns) {
    EXPECT_TRUE(scan().isEmpty());
    // The look at the files is a seventh reading, but it needs no PowerShell and so does not show
    // up here.
    EXPECT_EQ(fake.scripts().size(), 6);
}

// Without PowerShell nothing was read: both answers say so instead of reading as a clean PC.
TEST_F(ScanTest, ReadingsThatCannotStartAreFailuresNotACleanPc) {
    fake.failToStart(QStringLiteral("powershell"));
    const ConflictScan found = await(Service().scan());
    EXPECT_TRUE(found.conflicts.isEmpty());
    // Six of seven: the look at the files still succeeds without PowerShell.
    EXPECT_EQ(found.failedReadings, 6);
    EXPECT_EQ(found.readings, 7);
    // With the start's own cause.
    const QString cause = QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)");
    // Six readings failed for the same cause, which is reported once, so the list counts causes
    // and failedReadings counts readings.
    EXPECT_EQ(found.failures, QStringList{cause});
    const PriorOptimizationVerdict verdict = await(Service().quickCheck());
    EXPECT_TRUE(verdict.reasons.isEmpty());
    EXPECT_EQ(verdict.failures, QStringList{cause});
}

// A scanner that stopped on an error, or printed something other than its JSON, read nothing reliable.
TEST_F(ScanTest, ReadingsThatFailedOrCannotBeReadAreFailuresNotACleanPc) {
    // "[]" would be a valid empty answer, so the exit code alone makes these readings fail.
    fake.setDefault(output("[]", 1));
    const ConflictScan failed = await(Service().scan());
    EXPECT_EQ(failed.failedReadings, 6);
    EXPECT_EQ(failed.failures,
              QStringList{QStringLiteral("une lecture a échoué : PowerShell a terminé avec le code 1")});

    // Windows' words for the refusal name the cause.
    ProcessResult refused = output("", 1);
    // The cause shown below has neither the final full stop nor the line end, so the error text is
    // tidied before it is put in the message.
    refused.standardError = "Accès refusé.\r\n";
    fake.setDefault(refused);
    const ConflictScan denied = await(Service().scan());
    EXPECT_EQ(denied.failedReadings, 6);
    EXPECT_EQ(denied.failures, QStringList{QStringLiteral("une lecture a échoué : Accès refusé")});

    // An error printed as ordinary output is caught at the parsing step instead, hence a different
    // message from the two cases above.
    fake.setDefault(output("Get-ScheduledTask : Accès refusé."));
    const ConflictScan unreadable = await(Service().scan());
    EXPECT_EQ(unreadable.failedReadings, 6);
    EXPECT_EQ(unreadable.failures, QStringList{QStringLiteral("une lecture est illisible")});
    EXPECT_TRUE(unreadable.conflicts.isEmpty());
}

TEST_F(ScanTest, MergesTheScannersMarksOurTweaksAndSorts) {
    markLedger();
    QFile(home.userProfile() + QStringLiteral("/winutil.ps1")).open(QIODevice::WriteOnly);
    // The raw string needs its own json delimiter: the text contains )" after "registre", which
    // would end a plain R"( literal. The doubled backslashes are JSON escapes.
    answer(
        "Test-Path -LiteralPath $c.K",
        R"json({"Id":"hone_reg","Name":"Hone (registre)","Sev":"warning","Evidence":"HKCU:\\Software\\Hone"})json");
    answer("Get-Process", R"([{"Id":"hone_proc","Name":"Hone en cours","Sev":"warning","Evidence":"Hone"}])");
    // The adjacent literals join into one array. priority_separation comes back from the catalogue
    // below with the same severity, which sets up the duplicate.
    answer(
        "Valeur actuelle",
        R"([{"Id":"priority_separation","Name":"Win32PrioritySeparation modifié","Sev":"info","Evidence":"Valeur actuelle: 0x26"},)"
        R"({"Id":"hags_off","Name":"Hardware GPU Scheduling désactivé","Sev":"info","Evidence":"Valeur actuelle: 0x1"}])");
    // A JSON null is a valid empty answer; were it a failure, scan() would fail the test.
    answer("Get-ScheduledTask", "null");
    answer("Get-ItemProperty -Path ($c.K",
           R"([{"Id":"priority_separation","Name":"Win32PrioritySeparation tweaké","Sev":"info"},)"
           R"({"Id":"hags_state","Name":"Hardware GPU Scheduling modifié","Sev":"info"},)"
           R"({"Id":"spectre_off","Name":"Mitigations Spectre/Meltdown désactivées","Sev":"warning"}])");
    answer("Start=4", R"({"Id":"svc_audio","Name":"Audio désactivé","Sev":"critical"})");

    const QList<DetectedConflict> found = scan();
    QStringList lines;
    for (const DetectedConflict& c : found)
        lines << c.id + QLatin1Char(' ') + c.category +
                     (c.origin == PriorOptOrigin::Vantrel ? QStringLiteral(" ours") : QString());
    // Eight findings remain: seven from the scanners once the duplicate is dropped, plus the
    // script file. hags_off and hags_state are different ids, so both stay, and only the second is
    // marked as ours.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("svc_audio service"),    // critical
                                  QStringLiteral("hone_reg tweak"),       // warning: "hone (registre)"
                                  QStringLiteral("hone_proc process"),    // "hone en cours"
                                  QStringLiteral("spectre_off tweak"),    // "mitigations…"
                                  QStringLiteral("winutil_script tool"),  // "winutil"
                                  QStringLiteral("hags_off tweak"),       // info: "hardware … désactivé"
                                  QStringLiteral("hags_state tweak ours"),  // "hardware … modifié"
                                  QStringLiteral("priority_separation tweak ours")}));
    // The tweak-values scanner's finding is kept over the catalogue's equal one.
    EXPECT_EQ(found.back().name, QStringLiteral("Win32PrioritySeparation modifié"));
    // The catalogue's duplicate carries no evidence, so this value also proves that the first
    // finding was kept whole.
    EXPECT_EQ(found.back().evidence, std::optional<QString>(QStringLiteral("Valeur actuelle: 0x26")));
}

TEST_F(ScanTest, AScannerPrintingNonsenseLosesOnlyItsOwnFindings) {
    answer("Get-Process", "Get-Process : Accès refusé");
    answer("Start=4", R"({"Id":"svc_wer","Name":"Windows Error Reporting désactivé","Sev":"info"})");
    const ConflictScan scanned = await(Service().scan());
    // Refers into scanned, which therefore has to stay a named local; binding to a member reached
    // through the awaited temporary would be easy to get wrong.
    const QList<DetectedConflict>& found = scanned.conflicts;
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, QStringLiteral("svc_wer"));
    // The process reading is counted as failed, not as a PC running nothing of note.
    EXPECT_EQ(scanned.failedReadings, 1);
    EXPECT_EQ(scanned.failures, QStringList{QStringLiteral("une lecture est illisible")});
}

// Holds every run until the test lets them all end, to see how many run at once.
class HeldLauncher final : public ProcessLauncher {
public:
    // Takes over from the fixture's fake as the installed launcher, so the fake's scripted answers
    // do not apply while this object lives.
    HeldLauncher() { ProcessLauncher::install(this); }
    ~HeldLauncher() override { ProcessLauncher::install(nullptr); }
    QCoro::Task<ProcessResult> run(QString, QStringList, ProcessOptions) override {
        // Both counters rise before the suspension, so a run that is being held is already
        // counted. running falls again once released, while started keeps the total.
        ++running;
        ++started;
        // Suspends the coroutine and returns to the caller, which lets the service start its next
        // run if it does not wait for this one.
        co_await qCoro(&gate, &Gate::opened);
        --running;
        co_return ProcessResult{0, {}, {}, false, false};
    }
    bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }
    Gate gate;
    int running = 0;
    int started = 0;
};

TEST_F(ScanTest, StartsItsSixPowerShellRunsTogether) {
    HeldLauncher held;
    // Stays -1 if the timer never fires, which cannot be mistaken for a real count.
    int atOnce = -1;
    // Fires on a turn of the event loop, after the scan has started what it can. Opening the gate
    // is what lets the held runs end; runs made one after the other would give 1 here.
    QTimer::singleShot(0, &held.gate, [&] {
        atOnce = held.running;
        held.gate.open();
    });
    await(Service().scan());
    EXPECT_EQ(atOnce, 6);
    // The total equals the number seen at once, so no further run was started after the gate
    // opened.
    EXPECT_EQ(held.started, 6);
}

}  // namespace
}  // namespace vantrel::testing
