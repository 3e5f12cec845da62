#pragma once

#include "app/platform/windows_facilities.h"
#include "app/services/boost/runner.h"
#include "tests/support/async.h"
#include "tests/support/real_powershell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <gtest/gtest.h>

namespace vantrel::testing {

// Scripts run for real under PowerShell 7, in a Windows-like tree of the test's own.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANTREL_REQUIRE_PWSH();
        ps = std::make_unique<RealPowerShell>();
        platform::overrideWindowsFacilitiesForTests(true);
    }
    void TearDown() override {
        ps.reset();
        platform::overrideWindowsFacilitiesForTests(std::nullopt);
    }

    static BoostService::PsResult run(const QString& script, bool elevated = false) {
        BoostService::PsOptions options;
        options.elevated = elevated;
        return await(BoostService::runPowerShell(script, options));
    }
    QString root() const { return ps->home().root(); }
    // A file below the tree, its folders made.
    QString file(const QString& relative, const QByteArray& content = "x") const {
        return ps->home().file(relative, content);
    }
    QString folder(const QString& relative) const {
        const QString path = root() + QLatin1Char('/') + relative;
        QDir().mkpath(path);
        return path;
    }

    // A cmdlet that answers `json` (its objects) when its arguments match `match` (any when empty), or
    // fails with `error` (it obeys -ErrorAction).
    void cmdlet(const QString& command, const QString& match, const QString& json,
                const QString& error = {}) {
        ToolRule rule;
        rule.command = command;
        rule.match = match;
        rule.json = json;
        rule.error = error;
        ps->on(rule);
    }

    // A program that writes `err` on standard error (and nothing on its output) and exits with `exitCode`.
    void toolWithErrors(const QString& command, const QString& match, const QString& err, int exitCode) {
        ToolRule rule;
        rule.command = command;
        rule.match = match;
        rule.err = {err};
        rule.exitCode = exitCode;
        ps->on(rule);
    }

    std::unique_ptr<RealPowerShell> ps;
};

}  // namespace vantrel::testing
