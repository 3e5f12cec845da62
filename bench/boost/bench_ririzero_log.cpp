// What one more line costs in the one-click routine's shown run log: a long maintenance run writes a
// line per step start and end, and the view appends each one (it never rebuilds the log): first with
// the event loop turning after each line, then with the whole window painted after each line.
// For comparison: building the panel again with every line, as a view that rebuilt would.
//
// Run: build/bin/bench_ririzero_log [lines]   (uses the offscreen platform when no display is set)
#include "app/screens/boost/tabs/ririzero/ririzero_tab.h"

#include <QApplication>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// The UI thread's own processor time: other programs on a busy machine do not count.
class CpuTimer {
public:
    void restart() { _start = now(); }
    double elapsedMs() const { return (now() - _start) * 1e3; }

private:
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }
    double _start = now();
};

using vantrel::boosttabs::RirIzeroLog;
using vantrel::boosttabs::RirIzeroLogPanel;

RirIzeroLog lineAt(int i) {
    switch (i % 3) {
        case 0:
            return {QStringLiteral("[%1/18]  Nettoyage du cache des miniatures  (%2%)")
                        .arg(i % 18 + 1)
                        .arg(i % 100),
                    false, true};
        case 1:
            return {QStringLiteral("  ✓ 1.5 Ko libérés (miniatures)"), true, false};
        default:
            return {QStringLiteral(
                        "  ✗ Erreur: Action non appliquée : autorisation administrateur refusée ou erreur."),
                    false, false};
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000;

    QWidget window;
    window.resize(1100, 720);
    auto* column = new QVBoxLayout(&window);
    auto* panel = new RirIzeroLogPanel({}, &window);
    column->addWidget(panel);
    window.show();
    QApplication::processEvents();

    // As a run writes: a line, then the event loop turns (the window paints at its own pace).
    CpuTimer timer;
    for (int i = 0; i < lines; ++i) {
        panel->append(lineAt(i));
        QApplication::processEvents();
    }
    const double appendMs = timer.elapsedMs();

    // The log's own work alone: lines appended with no paint in between (one paint at the end).
    panel->clear();
    timer.restart();
    for (int i = 0; i < lines; ++i) panel->append(lineAt(i));
    QApplication::processEvents();
    const double unpaintedMs = timer.elapsedMs();

    // The worst case: the window painted at once after every line.
    panel->clear();
    timer.restart();
    for (int i = 0; i < lines; ++i) {
        panel->append(lineAt(i));
        window.repaint();
    }
    const double paintedMs = timer.elapsedMs();

    QList<RirIzeroLog> all;
    for (int i = 0; i < lines; ++i) all << lineAt(i);
    timer.restart();
    auto* rebuilt = new RirIzeroLogPanel(all, &window);
    column->addWidget(rebuilt);
    window.repaint();
    QApplication::processEvents();
    const double rebuildMs = timer.elapsedMs();

    std::printf("processor time of the UI thread\n");
    std::printf("run log, %d lines appended to a shown panel: %.1f ms in all, %.3f ms per line\n", lines,
                appendMs, appendMs / lines);
    std::printf("the same without painting in between (the log's own work): %.3f ms per line\n",
                unpaintedMs / lines);
    std::printf("the same with the whole window painted after every line: %.3f ms per line\n",
                paintedMs / lines);
    std::printf("one rebuild of the panel with the %d lines, for comparison: %.1f ms\n", lines, rebuildMs);
    return panel->lineCount() == lines ? 0 : 1;
}
