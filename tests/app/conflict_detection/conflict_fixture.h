#pragma once

#include "app/platform/box_store.h"
#include "app/services/conflict_detection_service.h"
#include "app/services/vantrel_optimization_ledger.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/temp_home.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace vantrel::testing {

// Sets environment variables for one test and puts them back afterwards.
class EnvironmentGuard {
public:
    EnvironmentGuard() = default;
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
    ~EnvironmentGuard() {
        for (const auto& [name, value] : _saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    void set(const char* name, const QString& value) {
        remember(name);
        qputenv(name, value.toUtf8());
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char* name) {
        if (!_saved.count(name))
            _saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    std::map<std::string, std::optional<QByteArray>> _saved;
};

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
    EnvironmentGuard env;
    FakeProcessLauncher fake;
};

}  // namespace vantrel::testing
