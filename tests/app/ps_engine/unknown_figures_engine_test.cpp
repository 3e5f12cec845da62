// Single figures read from PowerShell, run for real under PowerShell 7: the processor load, the running
// process count (alone and in the combined reading), the drives' sizes, the print queue and the count
// of our power plans. A run that failed, and one that ran to its end with an answer that is no figure,
// leave the figure unknown; neither may read as 0.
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
const FigureReader kCpuCombined = [] {
    return figureOrUnknown([] { return shown(await(BS::getSystemInfoCombined()).cpuPercent); });
};
const FigureReader kProcessesCombined = [] {
    return figureOrUnknown([] { return shown(await(BS::getSystemInfoCombined()).processCount); });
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
        FigureCase{"CpuCombinedRead",
                   &kCpuCombined,
                   kProcessor,
                   kProcessorClass,
                   kTwoLoads,
                   {},
                   QStringLiteral("41.5")},
        FigureCase{"CpuCombinedOutOfRange",
                   &kCpuCombined,
                   kProcessor,
                   kProcessorClass,
                   QStringLiteral(R"([{"LoadPercentage":250}])"),
                   {},
                   std::nullopt},
        FigureCase{"CpuCombinedRefused",
                   &kCpuCombined,
                   kProcessor,
                   kProcessorClass,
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
                   std::nullopt},
        FigureCase{"ProcessesCombinedRead",
                   &kProcessesCombined,
                   kProcesses,
                   {},
                   kThreeProcesses,
                   {},
                   QStringLiteral("3")},
        FigureCase{"ProcessesCombinedNone",
                   &kProcessesCombined,
                   kProcesses,
                   {},
                   QStringLiteral("[]"),
                   {},
                   std::nullopt},
        FigureCase{"ProcessesCombinedRefused",
                   &kProcessesCombined,
                   kProcesses,
                   {},
                   {},
                   QStringLiteral("Accès refusé"),
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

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
