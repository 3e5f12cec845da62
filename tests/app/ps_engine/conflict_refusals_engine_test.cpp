// The conflict scan's readings under a real PowerShell 7 when Windows refuses them: a scanner whose
// cmdlet or key was refused is a reading that could not be made, never "nothing found", while a key or
// value that is simply not there stays an answer (Windows' default).
#include "app/services/conflict_detection_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <gmock/gmock.h>

#include <functional>

namespace vantrel::testing {
namespace conflict_refusals {

using S = ConflictDetectionService;

// "HKLM:\\A\\B" as the fake hive names it.
QString hiveKey(QString key) {
    return key.replace(QStringLiteral(":\\"), QStringLiteral("\\"));
}

QString firstCatalogueKey() {
    for (const S::CatalogueCheck& c : S::registryCatalogue())
        if (!c.key.endsWith(QStringLiteral("\\*"))) return hiveKey(c.key);
    return {};
}

QString firstWildcardKey() {
    for (const S::CatalogueCheck& c : S::registryCatalogue())
        if (c.key.endsWith(QStringLiteral("\\*"))) return hiveKey(c.key.chopped(2));
    return {};
}

struct RefusalCase {
    const char* name;
    QString (*script)();
    const char* category;
    std::function<void(RealPowerShell&)> refuse;
};

class ScannerRefusal : public EngineTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ScannerRefusal, IsAFailedReadingNotACleanPc) {
    const RefusalCase& c = GetParam();
    c.refuse(*ps);
    const S::ScannerReading reading = await(S()._readScanner(c.script(), QString::fromLatin1(c.category)));
    EXPECT_TRUE(reading.failure.has_value());
    EXPECT_TRUE(reading.conflicts.isEmpty());
}

const QString kDenied = QStringLiteral("Access is denied");

INSTANTIATE_TEST_SUITE_P(
    EachScanner, ScannerRefusal,
    ::testing::Values(
        RefusalCase{"Processes", &S::_processesScript, "process",
                    [](RealPowerShell& ps) { ps.cmdletFails(QStringLiteral("Get-Process"), {}, kDenied); }},
        RefusalCase{"ScheduledTasks", &S::_scheduledTasksScript, "task",
                    [](RealPowerShell& ps) {
                        ps.cmdletFails(QStringLiteral("Get-ScheduledTask"), {},
                                       QStringLiteral("The Task Scheduler service is not available."));
                    }},
        RefusalCase{"TweakValueKey", &S::_tweakValuesScript, "tweak",
                    [](RealPowerShell& ps) { ps.denyKey(hiveKey(S::tweakValues().first().key)); }},
        RefusalCase{"CatalogueKey", &S::_deepRegistryScript, "tweak",
                    [](RealPowerShell& ps) { ps.denyKey(firstCatalogueKey()); }},
        RefusalCase{"CatalogueSubKey", &S::_deepRegistryScript, "tweak",
                    [](RealPowerShell& ps) { ps.denyKey(firstWildcardKey() + QStringLiteral("\\{nic}")); }},
        RefusalCase{"ServiceKey", &S::_servicesStateScript, "service",
                    [](RealPowerShell& ps) {
                        ps.denyKey(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Services\\") +
                                   S::serviceChecks().first().service);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole analysis with the task scheduler and the process list refused: what the other scanners
// found is still shown, and the two readings are counted as impossible.
TEST_F(EngineTest, AScanWithTasksAndProcessesRefusedCountsTwoFailedReadings) {
    ps->addKey(QStringLiteral("HKLM\\SOFTWARE\\AtlasOS"));
    ps->cmdletFails(QStringLiteral("Get-ScheduledTask"), {}, kDenied);
    ps->cmdletFails(QStringLiteral("Get-Process"), {}, kDenied);
    const ConflictScan scan = await(S().scan());
    EXPECT_EQ(scan.failedReadings, 2);
    EXPECT_EQ(scan.readings, 7);
    EXPECT_FALSE(scan.failures.isEmpty());
    ASSERT_EQ(scan.conflicts.size(), 1);
    EXPECT_EQ(scan.conflicts[0].id, QStringLiteral("atlasos_reg"));
}

// The quick check's settings reading refused: its verdict says a reading failed rather than "untouched".
TEST_F(EngineTest, AQuickCheckWhoseSettingsWereRefusedSaysSo) {
    ps->denyKey(hiveKey(S::quickSettings().first().key));
    const PriorOptimizationVerdict verdict = await(S().quickCheck());
    EXPECT_FALSE(verdict.failures.isEmpty());
    EXPECT_TRUE(verdict.reasons.isEmpty());
}

}  // namespace conflict_refusals
}  // namespace vantrel::testing
