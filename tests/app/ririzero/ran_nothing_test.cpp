// The game run over the real operations with a PowerShell that runs nothing: no step is confirmed, and
// the result says so; no ✓ for a Game Mode or a Game DVR that nothing wrote.
#include "tests/support/ran_nothing.h"
#include "tests/app/ririzero/ririzero_screen_fixture.h"
#include "tests/support/temp_home.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace ririzero_ran_nothing {

class RirIzeroRanNothing : public RirIzeroScreenTest {
protected:
    TempHome home;
    RanNothingWindows windows;
};

TEST_F(RirIzeroRanNothing, TheSessionRunConfirmsNoStep) {
    openRirIzero();
    run().setServices(boosttabs::RirIzeroServices::live());
    module()->_setRirIzeroMode(boosttabs::kGameMode);
    await(run()._runRirIzero(module()->gameBoostOptions()));
    settle();
    EXPECT_GT(windows.powerShellCalls(), 0);

    QStringList confirmed;
    for (const boosttabs::RirIzeroLog& line : run().logs()) {
        if (line.ok && !line.info) confirmed << line.text;
    }
    EXPECT_TRUE(confirmed.isEmpty()) << confirmed.join('\n').toStdString();
    QWidget* status = shownOne(QStringLiteral("ririzeroStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->property("outcome").toString(), QStringLiteral("failed"));
    auto* logView = qobject_cast<QPlainTextEdit*>(shownOne(QStringLiteral("ririzeroLog")));
    ASSERT_NE(logView, nullptr);
    const QString log = logView->toPlainText();
    EXPECT_FALSE(log.contains(QStringLiteral("Game Mode activé"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Xbox Game DVR désactivé"))) << log.toStdString();
    screen->grab().save(QStringLiteral("/tmp/ran_nothing_ririzero.png"));
}

}  // namespace ririzero_ran_nothing
}  // namespace vantrel::testing
