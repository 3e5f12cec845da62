// The uninstall tab's list over 3,000 generated programs (varied names, publishers, versions, dates,
// five drives, 300 icon files shared between them):
// - filter and sort alone, per keystroke, while "microsoft visual" is typed, for every sort key and
//   direction (InstalledAppIndex::visible);
// - the same keystrokes through the tab: the module's visible list, the model reset and one paint of
//   the list's viewport;
// - the first paint of the list, which decodes the icons it shows, against a second one that finds them
//   decoded.
// Prints median and worst times in milliseconds.
//
// Run: QT_QPA_PLATFORM=offscreen build/linux/bin/bench_uninstall_list [runs]   (default 5)
#include "app/screens/boost/boost_screen.h"
#include "app/screens/boost/boost_session.h"
#include "app/screens/boost/tabs/uninstall/installed_app_list_view.h"
#include "app/screens/boost/tabs/uninstall/uninstall_module.h"
#include "bench/support/bench_host.h"

#include <QApplication>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace vantrel;
using boosttabs::InstalledAppFilter;
using boosttabs::InstalledAppIndex;
using boosttabs::InstalledAppSortField;

// Fills an installed-program list from index arithmetic alone, then measures it at two depths.
// main() first calls InstalledAppIndex::visible() directly for each text, sort field and
// direction. It then hands the same list and icon paths to an UninstallModule inside a real
// BoostScreen through replaced services, and types the same texts into it. keystrokes() supplies
// the texts for both halves, which makes their figures comparable, and report() turns the samples
// into a line of output. The icon folder has to exist for as long as the screen can still paint
// from it.
constexpr int kPrograms = 3000;
constexpr int kIconFiles = 300;

// Everything derives from i, so two runs measure identical data. Program 1, for example, is "Valve
// Update Runtime 1", version 1.1.1, on D:, 7 MB, installed on 2021-02-02.
QList<InstalledAppInfo> generate() {
    const QStringList vendors = {QStringLiteral("Microsoft Corporation"),
                                 QStringLiteral("Valve"),
                                 QStringLiteral("Electronic Arts"),
                                 QStringLiteral("Ubisoft"),
                                 QStringLiteral("NVIDIA Corporation"),
                                 QStringLiteral("Éditeur indépendant"),
                                 QStringLiteral("Adobe Inc."),
                                 QStringLiteral("Riot Games")};
    const QStringList words = {
        QStringLiteral("Visual"),  QStringLiteral("Studio"), QStringLiteral("Redistributable"),
        QStringLiteral("Runtime"), QStringLiteral("Game"),   QStringLiteral("Launcher"),
        QStringLiteral("Driver"),  QStringLiteral("Update"), QStringLiteral("Tools"),
        QStringLiteral("Édition")};
    // The last entry is empty, so every fifth program has no drive and sorting by drive also meets
    // blank values.
    const QStringList drives = {QStringLiteral("C:"), QStringLiteral("D:"), QStringLiteral("E:"),
                                QStringLiteral("F:"), QString()};
    QList<InstalledAppInfo> apps;
    for (int i = 0; i < kPrograms; ++i) {
        InstalledAppInfo app;
        const QString vendor = vendors[i % vendors.size()];
        // Takes the publisher's first word and two words from the list. Since 7 and 3 share no
        // factor with the list's 10 words, both picks run through all of them. Names starting with
        // "Microsoft Visual" come up at each multiple of 40, which is 75 of the 3,000, so the
        // typed text narrows the list without emptying it. Changing either list's length changes
        // that share.
        app.name = vendor.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ') + words[(i * 7) % words.size()] +
                   QLatin1Char(' ') + words[(i * 3) % words.size()] + QStringLiteral(" ") +
                   QString::number(i);
        // Ends in i and is therefore unique; the icon table is keyed by it, and equal ids would
        // overwrite each other there.
        app.id = app.name + QStringLiteral("|HKLM\\Uninstall\\") + QString::number(i);
        app.publisher = vendor;
        app.version = QStringLiteral("%1.%2.%3").arg(i % 17).arg(i % 5).arg(i);
        app.drive = drives[i % drives.size()];
        // Steps of 7 MB from 0 to 672 MB that repeat every 97 programs, so the sort by size has to
        // deal with many ties.
        app.estimatedSizeBytes = qint64(i % 97) * 7340032;
        // Every fourth program keeps the default date, which puts undated entries in the date
        // sort. Days stop at 28 so that the date is valid in any month.
        if (i % 4) app.installDate = QDateTime(QDate(2020 + i % 5, 1 + i % 12, 1 + i % 28), QTime(0, 0));
        app.uninstallCommand = QStringLiteral("MsiExec.exe /X{%1}").arg(i);
        apps << app;
    }
    return apps;
}

// Writes the icon files and maps each program id to one of them. With 3,000 programs and 300
// files, programs 0, 300, 600 and so on share file 0, ten programs to a file.
QHash<QString, QString> makeIcons(const QList<InstalledAppInfo>& apps, const QString& folder) {
    QStringList files;
    for (int i = 0; i < kIconFiles; ++i) {
        QImage image(64, 64, QImage::Format_ARGB32);
        // A step of 37 shares no factor with 360, so the 300 files get 300 different hues.
        image.fill(QColor::fromHsv((i * 37) % 360, 160, 200));
        const QString path = folder + QStringLiteral("/%1.png").arg(i);
        image.save(path);
        files << path;
    }
    QHash<QString, QString> icons;
    for (int i = 0; i < apps.size(); ++i) icons.insert(apps[i].id, files[i % files.size()]);
    return icons;
}

// Takes the list by value so that the coroutine's own frame holds it. There is nothing to await,
// so the answer costs no trip through the event loop.
QCoro::Task<QList<InstalledAppInfo>> inventoryOf(QList<InstalledAppInfo> apps) {
    co_return apps;
}
QCoro::Task<QHash<QString, QString>> iconsOf(QHash<QString, QString> icons) {
    co_return icons;
}

double msOf(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// Sorts its own copy, so the caller's samples keep their order. The list must not be empty; with
// an even count the median is the upper of the two middle values.
void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-58s median %7.3f ms   worst %7.3f ms   (%zu samples)\n", what, v[v.size() / 2], v.back(),
                v.size());
}

// Gives 32 texts for the 16 characters: 16 while typing, then 16 while erasing, down to the empty
// text. The next run therefore starts again from the unfiltered list.
QStringList keystrokes() {
    const QString typed = QStringLiteral("microsoft visual");
    QStringList out;
    for (int i = 1; i <= typed.size(); ++i) out << typed.left(i);
    for (int i = typed.size() - 1; i >= 0; --i) out << typed.left(i);  // and erased again
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so there is at least one sample for
    // report().
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QList<InstalledAppInfo> apps = generate();
    // Deletes its folder when destroyed. It is declared before the screen and so outlives it,
    // which keeps the icon files readable for every paint.
    QTemporaryDir iconDir;
    const QHash<QString, QString> icons = makeIcons(apps, iconDir.path());

    // Filter and sort alone.
    QElapsedTimer clock;
    clock.start();
    const InstalledAppIndex index(apps);
    std::printf("index of %d programs built once per load: %.3f ms\n", kPrograms, msOf(clock));
    std::vector<double> pure;
    for (int run = 0; run < runs; ++run) {
        // Four fields, two directions and 32 texts make 256 samples per run, 1,280 with the
        // default 5 runs.
        for (const InstalledAppSortField field :
             {InstalledAppSortField::name, InstalledAppSortField::installDate, InstalledAppSortField::size,
              InstalledAppSortField::drive}) {
            for (const bool ascending : {true, false}) {
                for (const QString& text : keystrokes()) {
                    clock.restart();
                    const QList<int> shown = index.visible({text, QStringLiteral("all"), field, ascending});
                    pure.push_back(msOf(clock));
                    // A filter can't show more rows than there are programs; if it does, the bench
                    // ends with code 1 instead of reporting times for a wrong result.
                    if (shown.size() > kPrograms) return 1;
                }
            }
        }
    }
    report("filter + sort per keystroke (3,000 programs)", pure);

    // Through the tab.
    bench::BenchEnvironment environment;
    // Only the inventory and the icon lookup are replaced below; the other services stay as live()
    // returns them.
    boosttabs::UninstallServices services = boosttabs::UninstallServices::live();
    services.getInstalledApps = [apps] { return inventoryOf(apps); };
    services.extractIcons = [icons](QList<InstalledAppInfo>) { return iconsOf(icons); };
    QList<BoostModuleFactory> modules = {
        [services](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
            return std::make_unique<boosttabs::UninstallModule>(c, services);
        }};
    BoostScreenProbes probes;
    // These probes finish without suspending and return empty values, so no hardware query runs
    // alongside the timings.
    probes.getPcConfig = []() -> QCoro::Task<PcConfigInfo> { co_return PcConfigInfo{}; };
    probes.getRamModules = []() -> QCoro::Task<QList<RamModuleInfo>> { co_return QList<RamModuleInfo>{}; };
    probes.getSystemInfoCombined = []() -> QCoro::Task<SystemInfoCombined> {
        co_return SystemInfoCombined{};
    };
    BoostScreen screen({kUninstallTab}, environment, BoostModuleList{modules}, probes);
    screen.resize(1100, 720);
    screen.show();
    auto selecting = screen._selectTab(kUninstallTab);
    // One pass handles what is queued at that moment, and loading the tab can queue further steps,
    // hence the repeated passes. If the list is still missing afterwards, the check below ends the
    // bench.
    for (int i = 0; i < 50; ++i) QApplication::processEvents();
    auto* module = screen.findChild<boosttabs::UninstallModule*>();
    auto* view = screen.findChild<boosttabs::InstalledAppListView*>();
    if (!module || !view) {
        std::printf("the list did not open\n");
        return 1;
    }
    QListView* list = view->list();
    clock.restart();
    // repaint() paints before it returns, whereas update() would only queue the paint and the
    // clock would miss it.
    list->viewport()->repaint();
    std::printf("%-58s %7.3f ms\n", "first paint of the list (icons decoded)", msOf(clock));
    clock.restart();
    list->viewport()->repaint();
    std::printf("%-58s %7.3f ms\n", "second paint of the list (icons already decoded)", msOf(clock));

    std::vector<double> typed;
    std::vector<double> stateOnly;
    std::vector<double> paintOnly;
    for (int run = 0; run < runs; ++run) {
        for (const QString& text : keystrokes()) {
            clock.restart();
            module->setSearch(text);  // the list's model is reset in the same call
            // Read without restarting the clock, so the total taken after the paint still includes
            // this part.
            const double state = msOf(clock);
            QElapsedTimer painting;
            painting.start();
            list->viewport()->repaint();
            paintOnly.push_back(msOf(painting));
            stateOnly.push_back(state);
            typed.push_back(msOf(clock));
        }
    }
    // Each row is sorted on its own, so its median may come from a different keystroke and the two
    // parts need not add up to the total.
    report("keystroke through the tab: list, model reset, one paint", typed);
    report("  of which the tab's state, header and model reset", stateOnly);
    report("  of which one paint of the list", paintOnly);
    return 0;
}
