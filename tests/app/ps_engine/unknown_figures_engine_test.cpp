// Single figures read from PowerShell, run for real under PowerShell 7: the processor load, the memory in
// use, the running process count, the heaviest processes, the drives'
// sizes, the print queue and the count of our power plans. A run that failed, and one that ran to its end
// with an answer that is no figure, leave the figure unknown; neither may read as 0.
#include "app/config/build_config.h"
#include "app/services/boost/probes.h"
#include "app/services/conflict_detection_service.h"
#include "app/services/troubleshoot_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <gmock/gmock.h>

#include <functional>

namespace vantrel::testing {
namespace unknown_figures_engine {

namespace BS = BoostService;
using ::testing::Contains;

// The figure as text, or none when the reading said it could not give one.
using FigureReader = std::function<std::optional<QString>()>;

template <typename T>
std::optional<QString> shown(const std::optional<T>& value) {
    return value ? std::optional<QString>(QString::number(*value)) : std::nullopt;
}

template <typename Read>
std::optional<QString> figureOrUnknown(Read read) {
    try {
        return read();
    } catch (const BS::ReadingUnavailable&) {
    } catch (const BS::PsRunError&) {
    }
    return std::nullopt;
}

const FigureReader kCpuAlone = [] {
    return figureOrUnknown([] { return shown(std::optional(await(BS::getCpuUsage()))); });
};
const FigureReader kProcessesAlone = [] {
    return figureOrUnknown([] { return shown(std::optional(await(BS::getProcessCount()))); });
};
// The memory in use, as the benchmark records it.
const FigureReader kMemoryInUse = [] {
    return figureOrUnknown([] { return shown(std::optional(await(BS::getRamUsage()).usedPercent())); });
};
struct FigureCase {
    const char* name;
    const FigureReader* read;
    QString command;  // the cmdlet Windows answers the reading with
    QString match;
    QString json;
    QString error;
    std::optional<QString> figure;  // none: unknown
};

class Figures : public EngineTest, public ::testing::WithParamInterface<FigureCase> {};

TEST_P(Figures, AreWhatWindowsSaidOrUnknown) {
    const FigureCase& c = GetParam();
    cmdlet(c.command, c.match, c.json, c.error);
    EXPECT_EQ((*c.read)(), c.figure);
}

const QString kProcessor = QStringLiteral("Get-CimInstance");
const QString kProcessorClass = QStringLiteral("Win32_Processor");
const QString kTwoLoads = QStringLiteral(R"([{"LoadPercentage":40},{"LoadPercentage":43}])");
const QString kSystemClass = QStringLiteral("Win32_OperatingSystem");
const QString kProcesses = QStringLiteral("Get-Process");
const QString kThreeProcesses = QStringLiteral(R"([{"Id":4},{"Id":88},{"Id":912}])");

INSTANTIATE_TEST_SUITE_P(
    Readings, Figures,
    ::testing::Values(
        FigureCase{"CpuRead", &kCpuAlone, kProcessor, kProcessorClass, kTwoLoads, {}, QStringLiteral("41.5")},
        // No load given, a load no processor has, a class Windows refuses.
        FigureCase{"CpuWithoutLoad",
                   &kCpuAlone,
                   kProcessor,
                   kProcessorClass,
                   QStringLiteral(R"([{"Name":"CPU0"}])"),
                   {},
                   std::nullopt},
        FigureCase{"CpuOutOfRange",
                   &kCpuAlone,
                   kProcessor,
                   kProcessorClass,
                   QStringLiteral(R"([{"LoadPercentage":250}])"),
                   {},
                   std::nullopt},
        FigureCase{"CpuRefused",
                   &kCpuAlone,
                   kProcessor,
                   kProcessorClass,
                   {},
                   QStringLiteral("Classe non valide"),
                   std::nullopt},
        FigureCase{"MemoryRead",
                   &kMemoryInUse,
                   kProcessor,
                   kSystemClass,
                   QStringLiteral(R"({"TotalVisibleMemorySize":1000,"FreePhysicalMemory":250})"),
                   {},
                   QStringLiteral("75")},
        // A figure left out reads as an empty text: neither a full memory nor an empty one.
        FigureCase{"MemoryWithoutFree",
                   &kMemoryInUse,
                   kProcessor,
                   kSystemClass,
                   QStringLiteral(R"({"TotalVisibleMemorySize":1000})"),
                   {},
                   std::nullopt},
        FigureCase{"MemoryWithoutTotal",
                   &kMemoryInUse,
                   kProcessor,
                   kSystemClass,
                   QStringLiteral(R"({"FreePhysicalMemory":250})"),
                   {},
                   std::nullopt},
        FigureCase{"MemoryRefused",
                   &kMemoryInUse,
                   kProcessor,
                   kSystemClass,
                   {},
                   QStringLiteral("Classe non valide"),
                   std::nullopt},
        FigureCase{
            "ProcessesRead", &kProcessesAlone, kProcesses, {}, kThreeProcesses, {}, QStringLiteral("3")},
        // Windows listing no process at all is no count; nor is a listing that failed.
        FigureCase{"ProcessesNone", &kProcessesAlone, kProcesses, {}, QStringLiteral("[]"), {}, std::nullopt},
        FigureCase{"ProcessesRefused",
                   &kProcessesAlone,
                   kProcesses,
                   {},
                   {},
                   QStringLiteral("Accès refusé"),
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The heaviest processes: one whose working set Windows did not give is left out, not listed with 0
// bytes beside the others.
TEST_F(EngineTest, AProcessWhoseMemoryDidNotReadIsNotAmongTheHeaviest) {
    cmdlet(QStringLiteral("Get-Process"), {},
           QStringLiteral(R"([{"ProcessName":"chrome","WorkingSet64":1073741824,"Id":42},)"
                          R"({"ProcessName":"Secure System","Id":140}])"));
    const QList<QVariantMap> top = await(BS::getTopMemoryProcesses());
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0].value(QStringLiteral("name")).toString(), QStringLiteral("chrome"));
    EXPECT_EQ(top[0].value(QStringLiteral("memoryBytes")).toLongLong(), 1073741824LL);
}

// A locked volume has no size in Win32_LogicalDisk: it is listed, its figures unknown rather than 0.
TEST_F(EngineTest, ADriveWithoutASizeIsListedWithUnknownFigures) {
    cmdlet(QStringLiteral("Get-CimInstance"), QStringLiteral("Win32_LogicalDisk"),
           QStringLiteral(R"([{"DeviceID":"C:","Size":1000,"FreeSpace":400},)"
                          R"({"DeviceID":"E:","Size":null,"FreeSpace":null}])"));
    EXPECT_EQ(await(BS::getDiskUsage()), (QList<DiskUsageInfo>{{QStringLiteral("C:"), 1000, 400, true},
                                                               {QStringLiteral("E:"), 0, 0, false}}));
}

// --- The print queue ---

struct QueueCase {
    const char* name;
    std::optional<int> spooled;  // files in the spool folder; none: no folder to list
    bool problem;
    QString summary;
    QString detail;  // empty: none expected
};

class PrintQueue : public EngineTest, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(PrintQueue, IsCountedOrUnknown) {
    const QueueCase& c = GetParam();
    cmdlet(QStringLiteral("Get-Service"), QStringLiteral("Spooler"),
           QStringLiteral(R"({"Name":"Spooler","Status":"Running","StartType":"Automatic"})"));
    if (c.spooled) {
        folder(QStringLiteral("Windows/System32/spool/PRINTERS"));
        for (int i = 0; i < *c.spooled; ++i)
            file(QStringLiteral("Windows/System32/spool/PRINTERS/FP0000%1.SPL").arg(i), "job");
    }
    const DiagnoseResult r = await(TroubleshootService::diagnose(QStringLiteral("printer")));
    EXPECT_EQ(r.summary, c.summary);
    EXPECT_EQ(r.hasProblem, c.problem);
    EXPECT_EQ(r.incomplete, !c.spooled);
    if (!c.detail.isEmpty()) {
        EXPECT_THAT(r.details, Contains(c.detail)) << r.details.join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spool, PrintQueue,
    ::testing::Values(
        QueueCase{"TwoJobs", 2, true, QStringLiteral("2 travail(aux) bloqué(s) dans la file."),
                  QStringLiteral("2 fichier(s) bloqué(s) dans la file d'impression.")},
        QueueCase{"Empty", 0, false, QStringLiteral("Service Spooler actif, file d'impression vide."), {}},
        // The folder could not be listed: that is not an empty queue.
        QueueCase{"Unlistable", std::nullopt, false,
                  QStringLiteral("Service Spooler actif ; la file d'impression n'a pas pu être lue."),
                  QStringLiteral("File d'impression : lecture impossible.")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Troubleshooter readings: a test or a key that could not be read is neither a "no" nor an "absent" ---

struct ReadingCase {
    const char* name;
    std::function<void(RealPowerShell&)> arrange;
    QString line;  // the diagnosis' line for the reading
    bool unknown;
};

class TroubleshootReading : public EngineTest, public ::testing::WithParamInterface<ReadingCase> {};

class Connectivity : public TroubleshootReading {};
class DefenderPolicy : public TroubleshootReading {};

void checkReading(const char* problem, const ReadingCase& c) {
    const DiagnoseResult r = await(TroubleshootService::diagnose(QString::fromLatin1(problem)));
    EXPECT_THAT(r.details, Contains(c.line)) << r.details.join('\n').toStdString();
    EXPECT_EQ(r.incomplete, c.unknown);
}

TEST_P(Connectivity, IsAVerdictOrUnknown) {
    GetParam().arrange(*ps);
    checkReading("network", GetParam());
}

TEST_P(DefenderPolicy, IsAValueAbsentOrUnknown) {
    GetParam().arrange(*ps);
    checkReading("defender", GetParam());
}

ToolRule echoRule(const QString& json, const QString& error = {}) {
    ToolRule rule;
    rule.command = QStringLiteral("Test-Connection");
    rule.json = json;
    rule.error = error;
    return rule;
}

const QString kNoEcho = QStringLiteral("Connectivité Internet : aucune réponse (ping ") +
                        QString::fromUtf8(config::kConnectivityProbeAddress) + QStringLiteral(").");

INSTANTIATE_TEST_SUITE_P(
    Echo, Connectivity,
    ::testing::Values(
        ReadingCase{"Answered", [](RealPowerShell& ps) { ps.on(echoRule(QStringLiteral("true"))); },
                    QStringLiteral("Connectivité Internet : OK."), false},
        ReadingCase{"Unanswered", [](RealPowerShell& ps) { ps.on(echoRule(QStringLiteral("false"))); },
                    kNoEcho, false},
        // The echo request itself failed: nothing is known of the network.
        ReadingCase{"TestFailed",
                    [](RealPowerShell& ps) {
                        ps.on(echoRule({}, QStringLiteral("Ping request could not find host.")));
                    },
                    QStringLiteral("Connectivité Internet : non vérifiée (le test n'a pas pu s'exécuter)."),
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

const QString kDefenderPolicyKey = QStringLiteral("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows Defender");

INSTANTIATE_TEST_SUITE_P(
    Registry, DefenderPolicy,
    ::testing::Values(
        ReadingCase{"NoKey", [](RealPowerShell&) {},
                    QStringLiteral("Clé de registre DisableAntiSpyware : non définie (OK)."), false},
        ReadingCase{"KeyWithoutValue", [](RealPowerShell& ps) { ps.addKey(kDefenderPolicyKey); },
                    QStringLiteral("Clé de registre DisableAntiSpyware : non définie (OK)."), false},
        ReadingCase{
            "Disabled",
            [](RealPowerShell& ps) {
                ps.setValue(kDefenderPolicyKey, QStringLiteral("DisableAntiSpyware"), 1);
            },
            QStringLiteral("Clé de registre DisableAntiSpyware = 1 — Defender désactivé par stratégie."),
            false},
        ReadingCase{"SetToZero",
                    [](RealPowerShell& ps) {
                        ps.setValue(kDefenderPolicyKey, QStringLiteral("DisableAntiSpyware"), 0);
                    },
                    QStringLiteral("Clé de registre DisableAntiSpyware = 0 (OK)."), false},
        // The key is there but may not be read: that is not an absent policy.
        ReadingCase{"KeyUnreadable",
                    [](RealPowerShell& ps) {
                        ps.setValue(kDefenderPolicyKey, QStringLiteral("DisableAntiSpyware"), 1);
                        ps.denyKey(kDefenderPolicyKey);
                    },
                    QStringLiteral("Clé de registre DisableAntiSpyware : lecture impossible."), true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Our power plans, as the prior-optimisation check counts them ---

struct PlanCase {
    const char* name;
    QStringList listed;  // what "powercfg /list" prints
    int exitCode;
    std::optional<int> count;  // none: the run failed, or gave no count
};

class PlanCount : public EngineTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(PlanCount, IsCountedOrUnknown) {
    const PlanCase& c = GetParam();
    ps->answer(QStringLiteral("powercfg"), QStringLiteral("^/list"), c.listed, c.exitCode);
    const BS::PsResult r = run(ConflictDetectionService::_powerPlanCountScript());
    const std::optional<int> count =
        r.ok() ? ConflictDetectionService::_readPlanCount(r.output) : std::nullopt;
    EXPECT_EQ(count, c.count) << r.output.toStdString() << r.error.toStdString();
}

const QStringList kPlanList = {
    QStringLiteral("Existing Power Schemes (* Active)"),
    QStringLiteral("-----------------------------------"),
    QStringLiteral("Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)"),
    QStringLiteral("Power Scheme GUID: 6d1c5a0e-7a39-4c51-9f6a-7d6c1b1f0a11  (Vantrel Performance) *")};

INSTANTIATE_TEST_SUITE_P(Powercfg, PlanCount,
                         ::testing::Values(PlanCase{"OurPlan", kPlanList, 0, 1},
                                           PlanCase{"NoneOfOurs", kPlanList.mid(0, 3), 0, 0},
                                           // powercfg refused: no plan listed is not "no plan of ours".
                                           PlanCase{"PowercfgFailed", {}, 1, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace unknown_figures_engine
}  // namespace vantrel::testing
