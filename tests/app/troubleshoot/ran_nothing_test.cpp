// The troubleshooter over the real diagnosis with a PowerShell that runs nothing (exit code 0, no output):
// no verdict ("Windows Search est arrêté ou désactivé"), no service row read from nothing, no repair
// offered.
#include "tests/support/ran_nothing.h"
#include "tests/app/troubleshoot/tab_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace troubleshoot_ran_nothing {

class TroubleshootRanNothing : public ::testing::TestWithParam<const char*> {
protected:
    // Lets the views replaced by a rebuild go.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    TempHome home;
    RanNothingWindows windows;
};

TEST_P(TroubleshootRanNothing, GivesNoVerdict) {
    auto tab =
        std::make_unique<TroubleshootTab>(QColor(0x6B, 0x4F, 0xBB), nullptr, TroubleshootServices::live());
    tab->resize(900, 640);
    tab->show();
    const QString id = QString::fromLatin1(GetParam());
    QWidget* row = tab->findChild<QWidget*>(QStringLiteral("problemRow_") + id);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    settle();
    QWidget* run = tab->findChild<QWidget*>(QStringLiteral("runDiagnosisButton"));
    ASSERT_NE(run, nullptr);
    QTest::mouseClick(run, Qt::LeftButton, {}, run->rect().center());
    VANTREL_EVENTUALLY(tab->findChild<QWidget*>(QStringLiteral("summaryBadge")) != nullptr);
    settle();
    EXPECT_GT(windows.powerShellCalls(), 0);

    QWidget* badge = tab->findChild<QWidget*>(QStringLiteral("summaryBadge"));
    const QString tone = badge->property("tone").toString();
    EXPECT_TRUE(tone == QLatin1String("error") || tone == QLatin1String("incomplete")) << tone.toStdString();
    // A service row may say it could not be read; none may show a state read from nothing.
    for (QWidget* service : tab->findChildren<QWidget*>(QStringLiteral("serviceRow")))
        EXPECT_TRUE(service->property("unread").toBool()) << "a service row shows a state read from nothing";
    QWidget* fix = tab->findChild<QWidget*>(QStringLiteral("fixButton"));
    EXPECT_TRUE(!fix || !fix->isVisibleTo(tab.get())) << "nothing was found to repair";
    QStringList texts;
    for (QLabel* label : tab->findChildren<QLabel*>()) texts << label->text();
    const QString all = texts.join(QLatin1Char('\n'));
    for (const char* verdict : {"arrêté ou désactivé", "Introuvable", "Unknown"})
        EXPECT_FALSE(all.contains(QString::fromUtf8(verdict))) << verdict << "\n" << all.toStdString();
    tab->grab().save(QStringLiteral("/tmp/ran_nothing_troubleshoot_") + id + QStringLiteral(".png"));
}

INSTANTIATE_TEST_SUITE_P(Problems, TroubleshootRanNothing,
                         ::testing::Values("search", "xbox_games", "network", "windows_update", "printer",
                                           "controller", "bluetooth", "clipboard", "notifications",
                                           "launcher", "sleep", "defender"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace troubleshoot_ran_nothing
}  // namespace vantrel::testing
