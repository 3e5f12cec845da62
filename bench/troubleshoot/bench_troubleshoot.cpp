// How long the troubleshoot tab takes to build the result view of a diagnosis with four services and
// three further lines, and to lay it out and paint it once: the view is rebuilt whenever a diagnosis or
// a repair ends, and should fit in one frame (16 ms).
//
// Run: build/linux/bin/bench_troubleshoot [runs]   (uses the offscreen platform when no display is set)
#include "app/screens/boost/tabs/troubleshoot/troubleshoot_tab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace vantrel;

ServiceCheckResult row(const char* key, const char* display, const char* status, const char* startType) {
    return {QString::fromLatin1(key), QString::fromLatin1(display), QString::fromLatin1(status),
            QString::fromLatin1(startType)};
}

DiagnoseResult networkFindings() {
    DiagnoseResult r;
    r.hasProblem = true;
    r.summary = QStringLiteral("2 service(s) réseau désactivé(s).");
    r.services = {row("Dnscache", "DNS Client", "Running", "Automatic"),
                  row("NlaSvc", "Network Location Awareness", "Stopped", "Disabled"),
                  row("Netman", "Network Connections", "Running", "Manual"),
                  row("nsi", "Network Store Interface", "NotFound", "Unknown")};
    r.details = {QStringLiteral("Connectivité Internet : aucune réponse (ping 1.1.1.1)."),
                 QStringLiteral("Clé de registre DisableAntiSpyware : non définie (OK)."),
                 QStringLiteral("Mise en veille (secteur) : après 30 minute(s).")};
    return r;
}

QCoro::Task<DiagnoseResult> answerAtOnce(QString) {
    co_return networkFindings();
}

QCoro::Task<QString> noRepair(QString, DiagnoseResult) {
    co_return QString();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    TroubleshootTab tab(QColor(0x6B, 0x4F, 0xBB), nullptr, {&answerAtOnce, &noRepair});
    tab.resize(860, 660);
    tab.show();
    tab._selectProblem(2);
    auto diagnosis = tab._runDiagnosis();  // the fake answers at once: the result is there
    QCoreApplication::processEvents();

    std::vector<double> built;
    std::vector<double> painted;
    std::vector<double> repaint;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        QWidget* view = tab._buildResultState();
        built.push_back(double(clock.nsecsElapsed()) / 1e6);
        view->resize(tab.size());
        (void)view->grab();  // polish, layout and one full paint
        painted.push_back(double(clock.nsecsElapsed()) / 1e6);
        QElapsedTimer again;
        again.start();
        (void)view->grab();
        repaint.push_back(double(again.nsecsElapsed()) / 1e6);
        delete view;
    }
    std::printf("troubleshoot result view, 4 services and 3 lines (platform %s), %d runs\n",
                qPrintable(QGuiApplication::platformName()), runs);
    std::printf("  built: min %.2f ms, median %.2f ms, max %.2f ms\n",
                *std::min_element(built.begin(), built.end()), median(built),
                *std::max_element(built.begin(), built.end()));
    std::printf("  built, laid out and painted: min %.2f ms, median %.2f ms, max %.2f ms (budget 16 ms)\n",
                *std::min_element(painted.begin(), painted.end()), median(painted),
                *std::max_element(painted.begin(), painted.end()));
    // Painting goes through Qt's raster engine, which hands large fills to its thread pool: on a loaded
    // machine most of a paint is waiting for those threads, whatever the view holds.
    std::printf("  painted again, already laid out: median %.2f ms\n", median(repaint));
    return 0;
}
