#pragma once

#include "app/services/boost/runner.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/shared_elevation.h"
#include "tests/support/temp_home.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace vantrel::testing {

// Records what reached PowerShell: direct scripts without the runner's preference prefix, elevated
// scripts as the caller composed them. Elevated runs answer "OK" unless told otherwise.
class UninstallServiceTest : public ::testing::Test {
protected:
    void SetUp() override { answerElevated(QStringLiteral("OK")); }

    void answerElevated(QString out, bool declined = false) {
        answerSharedElevation(
            fake,
            [this, out](const QString& script) {
                elevated << script;
                return out;
            },
            declined);
    }
    void answerDirect(const QByteArray& out) { fake.setDefault(output(out)); }

    // Direct scripts: the elevated runs' launchers (which start the elevated PowerShell) left out.
    QStringList direct() const {
        const QString prefix = BoostService::_buildPsScript(QString(), QStringLiteral("SilentlyContinue"));
        QStringList out;
        for (const auto& call : fake.calls()) {
            const QString script = call.script();
            if (script.isEmpty() || script.contains(QLatin1String("-Verb RunAs"))) continue;
            out << (script.startsWith(prefix) ? script.mid(prefix.size()) : script);
        }
        return out;
    }

    TempHome home;
    FakeProcessLauncher fake;
    QStringList elevated;
};

}  // namespace vantrel::testing
