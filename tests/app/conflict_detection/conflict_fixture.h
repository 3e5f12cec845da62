#pragma once

#include "app/platform/box_store.h"
#include "app/services/conflict_detection_service.h"
#include "app/services/vantrel_optimization_ledger.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

namespace vantrel::testing {

// A home of its own with every folder the file probes read (LOCALAPPDATA, USERPROFILE, PROGRAMDATA,
// ProgramFiles), a fresh ledger in its boxes' folder, and a fake launcher that answers nothing unless
// told (so every PowerShell scanner finds nothing).
class ConflictTest : public ::testing::Test {
protected:
    void SetUp() override {
        VantrelOptimizationLedger::reset();
        BoxStore::setHome(home.documents() + QStringLiteral("/Vantrel"));
        env.set("PROGRAMDATA", programData());
        env.set("ProgramFiles", programFiles());
        QDir().mkpath(programData());
        QDir().mkpath(programFiles());
    }
    void TearDown() override { VantrelOptimizationLedger::reset(); }

    QString programData() const { return home.root() + QStringLiteral("/ProgramData"); }
    QString programFiles() const { return home.root() + QStringLiteral("/Program Files"); }
    static void makeFolder(const QString& path) { QDir().mkpath(path); }
    void markLedger() {
        await(VantrelOptimizationLedger::initialize());
        await(VantrelOptimizationLedger::markAllApplied());
    }

    TempHome home;
    ScopedEnv env;
    FakeProcessLauncher fake;
};

}  // namespace vantrel::testing
