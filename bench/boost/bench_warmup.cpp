// The boost-mode warm-up starts its fourteen readings together: with every PowerShell start costing
// 200 ms, it should take about as long as its longest chain of runs, not the sum of them. Also: how
// long parsing a large startup listing takes.
//
// Run: build/linux/bin/bench_warmup [runs]
#include "app/platform/process_launcher.h"
#include "app/services/boost/probes.h"
#include "app/services/boost/startup_entries.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace vantrel;

// Measures two separate things. First a fake launcher is installed for the whole process, and each
// run waits for the full preload while the launcher counts the starts and delays each one. Then
// the launcher is taken out, and a generated JSON listing is parsed repeatedly with no process
// involved. The launcher must be installed before the first preload and removed before it is
// destroyed.
constexpr std::chrono::milliseconds kStartCost{200};

// Charges every PowerShell start its cost and answers with plausible readings.
class CostlyLauncher final : public ProcessLauncher {
public:
    // Reads the script back from the last argument, taken as Base64 of UTF-16 text, to choose the
    // answer. The wait suspends only this coroutine, so overlapping runs share it: three started
    // together take about 200 ms, three in a chain about 600.
    QCoro::Task<ProcessResult> run(QString, QStringList arguments, ProcessOptions) override {
        ++starts;
        const QString encoded = arguments.isEmpty() ? QString() : arguments.last();
        const QByteArray utf16 = QByteArray::fromBase64(encoded.toLatin1());
        // fromUtf16 wants a length in 16-bit units, not bytes: 40 decoded bytes are 20 units.
        const QString script =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
        co_await QCoro::sleepFor(kStartCost);
        QByteArray out = "1";
        // This script needs a time in epoch seconds, here one hour ago. endsWith still matches
        // when other text precedes the script.
        if (script.endsWith(BoostService::kBootSecondsScript))
            out = QByteArray::number(QDateTime::currentSecsSinceEpoch() - 3600);
        co_return ProcessResult{0, out, {}, false, false};
    }
    bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }
    int starts = 0;
};

// Builds a JSON array by hand; a count of 0 gives "[]". Backslashes are escaped twice, for C++ and
// for JSON, so four in the source are one in the parsed path.
QString startupListing(int count) {
    QString json = QStringLiteral("[");
    for (int i = 0; i < count; ++i) {
        if (i) json += QStringLiteral(",\r\n");
        // The first arg fills every %1 with i, the next two fill %2 and %3. Entry 0 is
        // "Utilisateur" and disabled, entry 1 "Système" and enabled, entry 3 "Utilisateur" and
        // enabled.
        json += QStringLiteral(
                    "{\r\n  \"Name\": \"Programme d’essai %1\",\r\n  \"Command\": \"\\\"C:\\\\Program "
                    "Files\\\\Éditeur %1\\\\app.exe\\\" --minimized --profile=%1\",\r\n  \"Location\": "
                    "\"%2\",\r\n"
                    "  \"Enabled\": %3,\r\n  \"CanToggle\": true,\r\n  \"RunKeyPath\": "
                    "\"HKCU:\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\",\r\n"
                    "  \"ApprovedKeyPath\": "
                    "\"HKCU:"
                    "\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\StartupApproved\\"
                    "\\Run\",\r\n"
                    "  \"TaskScopedId\": \"\"\r\n}")
                    .arg(i)
                    .arg(i % 3 == 0 ? QStringLiteral("Utilisateur") : QStringLiteral("Système"))
                    .arg(i % 2 ? QStringLiteral("true") : QStringLiteral("false"));
    }
    return json + QStringLiteral("]");
}

// Takes a copy to sort; for the 50 parse times it gives the 26th smallest. An empty vector is not
// allowed.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    CostlyLauncher launcher;
    ProcessLauncher::install(&launcher);
    std::vector<double> warmups;
    for (int i = 0; i < runs; ++i) {
        // Reset for each run, so the count printed below is that of the last run and not a sum
        // over all runs.
        launcher.starts = 0;
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(BoostService::preloadBoostModeData());
        warmups.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // Comes before launcher goes out of scope, so no pointer to a destroyed object stays
    // installed.
    ProcessLauncher::install(nullptr);
    std::printf(
        "warm-up: %d PowerShell starts at %lld ms each (%lld ms one after another); median %.0f ms over %d "
        "runs\n",
        launcher.starts, static_cast<long long>(kStartCost.count()),
        static_cast<long long>(launcher.starts * kStartCost.count()), median(warmups), runs);

    const QString listing = startupListing(1000);
    std::vector<double> parses;
    int entries = 0;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer clock;
        clock.start();
        entries = int(BoostService::_parseStartupEntries(listing).entries.size());
        parses.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // The size is taken from the UTF-8 form, where accented letters need more than one byte, and
    // is rounded down to whole KiB.
    std::printf(
        "startup listing: %d entries (%lld KiB) parsed in median %.2f ms, worst %.2f ms over 50 runs\n",
        entries, static_cast<long long>(listing.toUtf8().size() / 1024), median(parses),
        *std::max_element(parses.begin(), parses.end()));
    return 0;
}
