#pragma once

#include "tests/support/accepted_writes.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/shared_elevation.h"
#include "tests/support/temp_home.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace vantrel::testing {

// The start of an elevated run: the direct script that asks Windows for the prompt.
inline bool isElevatedStart(const FakeProcessLauncher::Call& call) {
    return call.script().contains(QLatin1String("Start-Process -FilePath 'powershell' -Verb RunAs"));
}

// The scripts of the direct runs so far, as their callers composed them (without the runner's
// preference prefix), in order; the elevated runs' launchers are left out.
inline QStringList directScripts(const FakeProcessLauncher& fake) {
    QStringList out;
    for (const auto& call : fake.calls()) {
        if (call.script().isEmpty() && call.commandText().isEmpty()) continue;
        if (isElevatedStart(call)) continue;
        out << call.body();
    }
    return out;
}

// Records what reached PowerShell, split by run mode: direct scripts as composed, elevated scripts as the
// caller composed them (inside the runner's wrapper). Elevated runs answer "OK" unless told otherwise,
// and a confirmed write's script (confirmed_parts.h) every part it writes as accepted.
class PowerShellRecorder {
public:
    PowerShellRecorder() { answerElevated(QStringLiteral("OK")); }

    // Every elevated run prints `out`; with `declined` the prompt is refused.
    void answerElevated(QString out, bool declined = false) {
        answerSharedElevation(
            fake,
            [this, out](const QString& script) {
                elevated << script;
                return isPartsScript(script) && out == QLatin1String("OK")
                           ? QString::fromUtf8(acceptedParts(script))
                           : out;
            },
            declined);
    }
    // Every direct run prints `out` and ends with the exit code.
    void answerDirect(const QByteArray& out, int exitCode = 0) { fake.setDefault(output(out, exitCode)); }

    QStringList direct() const { return directScripts(fake); }
    int processes() const { return int(fake.calls().size()); }

    FakeProcessLauncher fake;
    QStringList elevated;
};

namespace detail {
// Made before the recorder and gone after it.
struct HomeHolder {
    TempHome home;
};
}  // namespace detail

// A test with a home of its own and the recorder over every PowerShell run.
class PowerShellTest : public ::testing::Test, protected detail::HomeHolder, public PowerShellRecorder {};

}  // namespace vantrel::testing
