#pragma once

#include "app/services/boost/runner.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/shared_elevation.h"
#include "tests/support/temp_home.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace vantrel::testing {

// Records what reached PowerShell, split by run mode: direct scripts without the runner's preference
// prefix, elevated scripts as the caller composed them (inside the runner's wrapper).
class TweakTest : public ::testing::Test {
protected:
    void SetUp() override { answerElevated(QStringLiteral("OK")); }

    // Every elevated run prints `out`; with `declined` the prompt is refused.
    void answerElevated(QString out, bool declined = false) {
        answerSharedElevation(
            fake,
            [this, out](const QString& script) {
                elevated << script;
                return out;
            },
            declined);
    }
    // Every direct run prints `out`.
    void answerDirect(const QByteArray& out) { fake.setDefault(output(out)); }

    QStringList direct() const {
        const QString prefix = BoostService::_buildPsScript(QString(), QStringLiteral("SilentlyContinue"));
        QStringList out;
        for (const auto& call : fake.calls()) {
            const QString script = call.script();
            if (script.isEmpty() || script.contains(QLatin1String("Start-Process"))) continue;
            out << (script.startsWith(prefix) ? script.mid(prefix.size()) : script);
        }
        return out;
    }
    int processes() const { return int(fake.calls().size()); }

    TempHome home;
    FakeProcessLauncher fake;
    QStringList elevated;
};

}  // namespace vantrel::testing
