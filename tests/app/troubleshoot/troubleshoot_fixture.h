#pragma once

#include "app/services/boost/runner.h"
#include "app/services/troubleshoot_service.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/powershell_recording.h"
#include "tests/support/shared_elevation.h"
#include "tests/support/temp_home.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace vantrel::testing {

// A Windows PC as far as the troubleshooter sees it: its services answer the batched probe as
// Get-Service would, other probes answer what the test sets, and every elevated run is recorded (or
// refused at the runs the test names). Scripts are recorded without the runner's preference prefix.
class TroubleshootTest : public ::testing::Test {
protected:
    // Key -> "Status|StartType"; a key that is absent does not exist on this PC.
    QMap<QString, QString> services;
    // Elevated runs (counted from 0) whose prompt the user refuses.
    QSet<int> refuseAt;
    QStringList elevated;

    void SetUp() override {
        fake.onScript(QStringLiteral("Get-Service -Name"), [this](const FakeProcessLauncher::Call& call) {
            return output(serviceProbeAnswer(call.script()).toUtf8());
        });
        answerSharedElevation(fake, [this](const QString& script) {
            elevated << script;
            return QString();
        });
        fake.on(
            [this](const FakeProcessLauncher::Call& call) {
                return isElevatedStart(call) && refuseAt.contains(elevatedStarts() - 1);
            },
            [](const FakeProcessLauncher::Call&) {
                return output("ERROR:The operation was canceled by the user.\r\n");
            });
    }

    // Every direct run whose script contains the needle prints `out`.
    void answer(const QString& needle, const QByteArray& out) { fake.onScript(needle, out); }

    // Direct scripts as composed, in order.
    QStringList direct() const { return directScripts(fake); }
    // Every run in order: "elevated: <script>", "direct: <script>", or "refused" for a refused prompt.
    QStringList runs() const {
        QStringList out;
        int starts = 0;
        int played = 0;
        for (const auto& call : fake.calls()) {
            if (isElevatedStart(call)) {
                out << (refuseAt.contains(starts) ? QStringLiteral("refused")
                                                  : QStringLiteral("elevated: ") + elevated.value(played++));
                ++starts;
                continue;
            }
            out << QStringLiteral("direct: ") + call.body();
        }
        return out;
    }
    int processes() const { return int(fake.calls().size()); }
    int elevatedStarts() const {
        int n = 0;
        for (const auto& call : fake.calls()) n += isElevatedStart(call) ? 1 : 0;
        return n;
    }

    TempHome home;
    FakeProcessLauncher fake;

private:
    // One line per key the script looks up, in its order, as the batched probe prints them.
    QString serviceProbeAnswer(const QString& script) const {
        static const QRegularExpression kLookup(QStringLiteral("Get-Service -Name '([^']*)'"));
        QStringList lines;
        auto it = kLookup.globalMatch(script);
        while (it.hasNext()) {
            const QString key = it.next().captured(1);
            lines << key + QLatin1Char('|') + services.value(key, QStringLiteral("NotFound|Unknown"));
        }
        return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    }
};

}  // namespace vantrel::testing
