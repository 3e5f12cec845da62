// The running-process scanner under a real PowerShell 7: a watched tool is found by its own process name,
// and none of Windows' own processes is ever taken for one.
#include "app/services/conflict_detection_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <QStringList>

namespace vantrel::testing {
namespace conflict_processes {

class ConflictProcesses : public EngineTest {
protected:
    // Get-Process answers with these process names (as Windows gives them: no ".exe").
    void running(const QStringList& names) {
        QStringList objects;
        for (const QString& n : names) objects << QStringLiteral(R"({"ProcessName":"%1"})").arg(n);
        ToolRule rule;
        rule.command = QStringLiteral("Get-Process");
        rule.json = QLatin1Char('[') + objects.join(QLatin1Char(',')) + QLatin1Char(']');
        ps->on(rule);
    }
    static QStringList foundIds() {
        QStringList ids;
        for (const DetectedConflict& c : await(ConflictDetectionService()._scanProcesses())) ids << c.id;
        return ids;
    }
};

class WindowsOwnProcess : public ConflictProcesses, public ::testing::WithParamInterface<const char*> {};

// Each of these runs on a stock Windows 10 or 11; "hone" sits inside the first two.
TEST_P(WindowsOwnProcess, IsNeverAConflict) {
    running({QString::fromUtf8(GetParam())});
    EXPECT_TRUE(foundIds().isEmpty()) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Stock, WindowsOwnProcess,
                         ::testing::Values("PhoneExperienceHost", "YourPhone", "YourPhoneServer",
                                           "CrossDeviceService", "svchost", "explorer", "RuntimeBroker",
                                           "SearchHost", "StartMenuExperienceHost", "smartscreen", "OneDrive",
                                           "RazerCentralService", "MsMpEng"));

TEST_F(ConflictProcesses, AWatchedToolIsFoundByItsWholeNameInAnyCase) {
    running({QStringLiteral("PhoneExperienceHost"), QStringLiteral("HONE"), QStringLiteral("explorer")});
    const QList<DetectedConflict> found = await(ConflictDetectionService()._scanProcesses());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, QStringLiteral("hone_proc"));
    EXPECT_EQ(found[0].evidence, std::make_optional(QStringLiteral("HONE")));
}

// The booster's process name has no space, unlike the product's name.
TEST_F(ConflictProcesses, RazerCortexIsFoundByItsProcessName) {
    running({QStringLiteral("RazerCentralService"), QStringLiteral("RazerCortex")});
    EXPECT_EQ(foundIds(), QStringList{QStringLiteral("razer_cortex")});
}

}  // namespace conflict_processes
}  // namespace vantrel::testing
