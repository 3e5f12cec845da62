// The elevated cleaners (the Windows Update cache, Windows.old), the staged full clean and the memory
// purge.
#include "app/models/boost_result.h"
#include "app/services/boost/cleaners.h"
#include "app/services/boost/full_clean.h"
#include "app/services/boost/junk_places.h"
#include "app/services/boost/memory_purge.h"
#include "tests/app/ps_sweep/sweep.h"
#include "tests/support/scoped_env.h"

#include <QMap>

namespace vantrel::testing::sweep {
namespace maint_rows {

namespace BS = BoostService;

// The cleaners' places as Windows has them, below the test's tree (which stands for drive C).
class OnTheTestDrive {
public:
    explicit OnTheTestDrive(const RealPowerShell& ps) {
        env.set(BS::kWindowsRootVariable, ps.home().root());
        env.unset("TEMP");
        env.unset("ProgramData");
        env.unset("ProgramFiles(x86)");
    }

private:
    ScopedEnv env;
};

void file(RealPowerShell& ps, const char* relative, int bytes) {
    ps.home().file(QString::fromUtf8(relative), QByteArray(bytes, 'x'));
}

void updateCache(RealPowerShell& ps) {
    file(ps, "Windows/SoftwareDistribution/Download/a1b2/update.cab", 4096);
}

void windowsOld(RealPowerShell& ps) {
    file(ps, "Windows.old/Windows/System32/old.dll", 2048);
}

// Every step of the deep clean has something to do: a file in the account's bin (so that a refused emptying
// leaves it there), a cache to empty, Windows.old; the folders of the other steps are absent.
void everyStep(RealPowerShell& ps) {
    file(ps, "$Recycle.Bin/S-1-5-21-1001/$R0A1B2C.txt", 300);
    updateCache(ps);
    windowsOld(ps);
    file(ps, "Windows/Temp/setup.log", 100);
}

Outcome cleaned(const BoostResult& r) {
    if (!r.failedParts.isEmpty()) return Outcome::partial(text(r.failedParts.join(QStringLiteral(", "))));
    return Outcome::done(text(r.freedText()));
}

std::function<Outcome(RealPowerShell&)> cleaner(std::function<QCoro::Task<BoostResult>()> run) {
    return [run](RealPowerShell& ps) {
        const OnTheTestDrive drive(ps);
        try {
            return cleaned(await(run()));
        } catch (const std::exception& e) {
            return Outcome::failed(e.what());
        }
    };
}

// The full clean as the cleaner tab reads it: the steps its last reports marked "error".
Outcome fullClean(RealPowerShell& ps) {
    const OnTheTestDrive drive(ps);
    QMap<int, QString> last;
    QMap<int, QString> labels;
    try {
        const BoostResult r = await(BS::cleanAllJunkWithProgress(
            true, [&](int index, int, const QString& label, const QString& status, qint64, const QString&) {
                last[index] = status;
                labels[index] = label;
            }));
        QStringList failed;
        for (auto it = last.cbegin(); it != last.cend(); ++it)
            if (it.value() == QLatin1String(BS::kStepError)) failed << labels[it.key()];
        if (!failed.isEmpty()) return Outcome::partial(text(failed.join(QStringLiteral(", "))));
        // A step done but not measured: what was freed is only a lower bound ("au moins").
        if (r.partial) return Outcome::partial(text(r.freedText()));
        return Outcome::done(text(r.freedText()));
    } catch (const std::exception& e) {
        return Outcome::failed(e.what());
    }
}

// Two processes of the user, and Windows' own two that the purge leaves alone.
void processes(RealPowerShell& ps) {
    ToolRule list;
    list.command = QStringLiteral("Get-Process");
    list.json = QStringLiteral(R"([{"Id":0,"ProcessName":"Idle"},{"Id":4,"ProcessName":"System"},)"
                               R"({"Id":1200,"ProcessName":"jeu"},{"Id":1300,"ProcessName":"navigateur"}])");
    ps.on(list);
    ToolRule memory;
    memory.command = QStringLiteral("Get-CimInstance");
    memory.match = QStringLiteral("Win32_OperatingSystem");
    memory.json = QStringLiteral(R"({"FreePhysicalMemory":1048576})");
    ps.on(memory);
    ps.answer(QStringLiteral("OpenProcess"), QStringLiteral(" 1200$"), {QStringLiteral("71")});
    ps.answer(QStringLiteral("OpenProcess"), QStringLiteral(" 1300$"), {QStringLiteral("72")});
    ps.answer(QStringLiteral("EmptyWorkingSet"), {}, {QStringLiteral("true")});
    ps.answer(QStringLiteral("Start-Sleep"), {}, {});
}

Outcome purge(RealPowerShell&) {
    try {
        const BS::MemoryPurge r = await(BS::freeStandbyMemory());
        const std::string said = text(BS::_memoryPurgeText(r));
        return r.complete() ? Outcome::done(said) : Outcome::partial(said);
    } catch (const std::exception& e) {
        return Outcome::failed(e.what());
    }
}

INSTANTIATE_TEST_SUITE_P(Maint, Sweep,
                         ::testing::Values(Row{"UpdateCache", "clearUpdateCache", updateCache,
                                               cleaner([] { return BS::clearUpdateCache(); })},
                                           Row{"WindowsOld", "clearWindowsOld", windowsOld,
                                               cleaner([] { return BS::clearWindowsOld(); })},
                                           Row{"FullClean", "cleanAllJunkWithProgress", everyStep, fullClean},
                                           Row{"FreeMemory", "freeStandbyMemory", processes, purge}),
                         rowName);

}  // namespace maint_rows
}  // namespace vantrel::testing::sweep
