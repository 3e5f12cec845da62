#pragma once

#include "app/platform/box_store.h"
#include "app/services/boost_backup_service.h"
#include "app/services/vantrel_optimization_ledger.h"
#include "tests/support/elevation.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/shared_elevation.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace vantrel::testing {

inline void writeText(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Plays the elevated PowerShell of the backup service: the launcher call ("-Command" with
// Start-Process) is answered as Windows would after the prompt, and the elevated script's output is
// written where the script sends it. `run` gets the caller's script and gives what it prints.
// With `declined`, the prompt is refused: nothing runs and the launcher prints the error.
inline void answerBackupElevation(FakeProcessLauncher& fake, std::function<QString(const QString&)> run,
                                  bool declined = false, QStringList* elevatedScripts = nullptr) {
    fake.on(
        [](const FakeProcessLauncher::Call& c) {
            return c.program == QLatin1String("powershell.exe") &&
                   c.commandText().contains(QLatin1String("Start-Process"));
        },
        [run, declined, elevatedScripts](const FakeProcessLauncher::Call& c) {
            if (declined) return output("ERROR:L'opération a été annulée par l'utilisateur.\r\n");
            const std::optional<ElevatedStart> start = elevatedStartOf(c.commandText());
            if (!start) return output("ERROR:no elevated start");
            const std::optional<QString> ran = playElevatedStart(*start);
            if (!ran) return output("OK\r\n");  // refused: the bootstrap left its reason instead
            const QString file = *ran;
            static const QRegularExpression kWrap(
                QStringLiteral("^& \\{\\n(.*)\\n\\} \\*>&1 \\| Out-File -LiteralPath '((?:[^']|'')*)' "
                               "-Encoding utf8\\n$"),
                QRegularExpression::DotMatchesEverythingOption);
            const auto wm = kWrap.match(file);
            if (!wm.hasMatch()) return output("ERROR:unexpected script file");
            if (elevatedScripts) *elevatedScripts << wm.captured(1);
            QFile out(unquotePs(wm.captured(2)));
            if (out.open(QIODevice::WriteOnly))
                out.write(QByteArray("\xEF\xBB\xBF") + run(wm.captured(1)).toUtf8());
            return output("OK\r\n");
        });
}

// A home of its own, the boxes' folder, a fake launcher and fresh process-wide services.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        BoostBackupService::reset();
        VantrelOptimizationLedger::reset();
        BoxStore::setHome(home.documents() + QStringLiteral("/Vantrel"));
    }
    void TearDown() override {
        BoostBackupService::reset();
        VantrelOptimizationLedger::reset();
    }

    QString backupsRoot() const { return home.localAppData() + QStringLiteral("/Vantrel/Backups"); }

    TempHome home;
    FakeProcessLauncher fake;
};

}  // namespace vantrel::testing
