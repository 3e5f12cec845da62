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

// Plays the elevated PowerShell of the backup service's restore steps, which go through the shared
// runner: `run` gets the caller's script and gives what it prints. With `declined`, the prompt is
// refused: nothing runs and the launcher prints the error.
inline void answerBackupElevation(FakeProcessLauncher& fake, std::function<QString(const QString&)> run,
                                  bool declined = false, QStringList* elevatedScripts = nullptr) {
    if (declined) {
        fake.onScript(QStringLiteral("Start-Process"),
                      QByteArray("DECLINED:L'opération a été annulée par l'utilisateur.\r\n"));
        return;
    }
    answerSharedElevation(fake, [run, elevatedScripts](const QString& script) {
        if (elevatedScripts) *elevatedScripts << script;
        return run(script);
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
