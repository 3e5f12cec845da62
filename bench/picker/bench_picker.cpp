// Times the installed-programs picker with a large inventory, one keystroke at a time:
//  - filter: the query stored and the list filtered and handed to its view (what every key costs
//    before painting);
//  - keystroke: one key typed into the search field, then the event loop runs until the repaint that
//    follows has been painted.
// The inventory comes from a process launcher of the bench's own that answers the inventory script, as
// Windows would, with generated programs.
// Run by hand (offscreen platform unless one is set):
//   build/bin/bench_picker [programs=3000] [rounds=5]
#include "app/common/json.h"
#include "app/platform/process_launcher.h"
#include "app/platform/user_folders.h"
#include "app/platform/windows_facilities.h"
#include "app/screens/dashboard/installed_apps_picker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vantrel;

namespace {

struct Stats {
    double min, median, max;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// Answers every PowerShell run with the inventory; the picker asks nothing else (no program has an
// icon to extract).
class InventoryLauncher final : public ProcessLauncher {
public:
    explicit InventoryLauncher(QByteArray inventory) : _inventory(std::move(inventory)) {}
    QCoro::Task<ProcessResult> run(QString, QStringList, ProcessOptions) override {
        co_return ProcessResult{0, _inventory, {}, false, false};
    }
    bool startDetached(const QString&, const QStringList&, const QString&) override { return false; }

private:
    QByteArray _inventory;
};

QByteArray inventoryOf(int count) {
    static const char* const kWords[] = {"Cyber",  "Elden",  "Stardew", "Factorio", "Blender",
                                         "Studio", "Portal", "Hollow",  "Rocket",   "Valley",
                                         "Knight", "League", "Outer",   "Spire",    "Microsoft"};
    Json programs = Json::array();
    for (int i = 0; i < count; ++i) {
        Json p = Json::object();
        p["id"] = "key" + std::to_string(i) + "|HKLM:\\Software\\Uninstall\\key" + std::to_string(i);
        p["name"] = std::string(kWords[i % 15]) + " " + kWords[(i / 15) % 15] + " " + std::to_string(i);
        p["version"] = std::to_string(i % 9) + ".0." + std::to_string(i);
        p["publisher"] = std::string(kWords[(i / 7) % 15]) + " Corporation";
        p["installLocation"] = "C:\\Program Files\\App" + std::to_string(i);
        programs.push_back(std::move(p));
    }
    return dumpJson(programs);
}

void settle() {
    for (int pass = 0; pass < 5; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    qputenv("TMPDIR", dir.path().toUtf8());
    platform::overrideWindowsFacilitiesForTests(true);
    InventoryLauncher launcher(inventoryOf(count));
    ProcessLauncher::install(&launcher);

    QWidget window;
    window.resize(1100, 720);
    window.show();
    auto* picker = new InstalledAppsPickerDialog(&window);
    picker->open();
    for (int i = 0; i < 200 && picker->loading(); ++i) QTest::qWait(5);
    settle();
    if (picker->loading() || picker->apps().size() != count) {
        std::fprintf(stderr, "the picker did not load the inventory (%d programs)\n",
                     int(picker->apps().size()));
        return 1;
    }
    auto* field = picker->findChild<QLineEdit*>(QStringLiteral("pickerSearch"));

    // A user narrowing down, then going back key by key.
    const QString word = QStringLiteral("stardew va");
    std::vector<double> filter;
    std::vector<double> keystroke;
    int lastShown = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 1; i <= word.size(); ++i) {
            QElapsedTimer t;
            t.start();
            picker->setQuery(word.left(i));
            filter.push_back(t.nsecsElapsed() / 1e6);
            lastShown = int(picker->shownIds().size());
            settle();
        }
        for (int i = word.size() - 1; i >= 0; --i) {
            QElapsedTimer t;
            t.start();
            picker->setQuery(word.left(i));
            filter.push_back(t.nsecsElapsed() / 1e6);
            settle();
        }
        for (const QChar c : word) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(field, c.toLatin1());
            settle();
            keystroke.push_back(t.nsecsElapsed() / 1e6);
        }
        field->clear();
        settle();
    }
    const Stats f = stats(filter);
    const Stats k = stats(keystroke);
    std::printf("programs %d, rows shown for \"%s\": %d\n", count, qPrintable(word), lastShown);
    std::printf("filter (query, filter, model)  min %.3f  median %.3f  max %.3f ms  (%zu keys)\n", f.min,
                f.median, f.max, filter.size());
    std::printf("keystroke to painted frame     min %.3f  median %.3f  max %.3f ms  (%zu keys)\n", k.min,
                k.median, k.max, keystroke.size());
    ProcessLauncher::install(nullptr);
    delete picker;
    return 0;
}
