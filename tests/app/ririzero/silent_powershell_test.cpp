// Rir Izero over the real services with a PowerShell that runs nothing: exit code 0, no output, as a
// PowerShell blocked or replaced by a security product answers. Nothing read, nothing confirmed.
#include "app/screens/boost/tabs/ririzero/ririzero_run.h"
#include "tests/app/ririzero/ririzero_fakes.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

TEST(RirIzeroSilentPowerShell, TicksNoStepAndSaysTheRunFailed) {
    TempHome home;
    FakeProcessLauncher fake;  // every call: exit 0, nothing printed
    FakeRirIzeroLink link;
    boosttabs::RirIzeroRun run;
    run.setTimings(shortRirIzeroTimings());
    run.attach(&link);
    run.setMode(boosttabs::kGameMode);
    await(run._runRirIzero(boosttabs::defaultGameBoostOptions()));
    ASSERT_FALSE(fake.calls().empty());
    int results = 0;
    for (const boosttabs::RirIzeroLog& line : run.logs()) {
        EXPECT_FALSE(line.text.contains(QStringLiteral("✓"))) << line.text.toStdString();
        if (line.text.startsWith(QStringLiteral("  "))) ++results;
    }
    EXPECT_GT(results, 0);
    EXPECT_EQ(link.snacks, QStringList{QStringLiteral("Boost Jeu échoué : aucune étape n'a été confirmée.")});
}

}  // namespace
}  // namespace vantrel::testing
