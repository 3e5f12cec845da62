// vantrel_launcher's life with a fake engine instead of the application module, for the tests that
// need whole runner processes. Reports on standard output:
//   "engine <n>" when an engine was built, "arguments <JSON array of the entry arguments>",
//   "first frame", "front minimized=<0|1> visible=<0|1>".
// RUNNER_TEST_MINIMIZE=1 minimises the window after its first frame; RUNNER_TEST_HANDOVER_WAIT_MS
// shortens a second runner's wait for the first one's answer; RUNNER_TEST_QUIT_WHEN_MARKED=1 ends the
// runner's event loop with 0 as soon as the file VANTREL_POOL_EXERCISE_MARK names has been written
// ("quitting" on standard output), as the runner's own quit does.

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

#include "fake_engine.h"
#include "runner/engine_host_window.h"
#include "runner/runner_main.h"

namespace {

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void quitWhenMarked(QWidget* host) {
    const QString mark = qEnvironmentVariable("VANTREL_POOL_EXERCISE_MARK");
    auto* poll = new QTimer(host);
    QObject::connect(poll, &QTimer::timeout, host, [poll, mark] {
        if (QFileInfo(mark).size() <= 0) return;
        poll->stop();
        say("quitting");
        QCoreApplication::exit(0);
    });
    poll->start(100);
}

class ReportingFactory final : public vantrel::runner::EngineFactory {
public:
    std::unique_ptr<vantrel::runner::Engine> create(QWidget* host, const vantrel::runner::Project& project,
                                                    vantrel::runner::EngineCallbacks callbacks,
                                                    vantrel::runner::EngineStart start) override {
        auto frame = callbacks.firstFrame;
        callbacks.firstFrame = [frame, host] {
            if (frame) frame();
            say("first frame");
            if (qEnvironmentVariableIntValue("RUNNER_TEST_MINIMIZE") == 1) host->showMinimized();
            if (qEnvironmentVariableIntValue("RUNNER_TEST_QUIT_WHEN_MARKED") == 1) quitWhenMarked(host);
        };
        auto engine = _inner.create(host, project, std::move(callbacks), start);
        std::printf("engine %d\n", _inner.stats.created);
        const QByteArray arguments =
            QJsonDocument(QJsonArray::fromStringList(project.entryArguments)).toJson(QJsonDocument::Compact);
        std::printf("arguments %s\n", arguments.constData());
        std::fflush(stdout);
        return engine;
    }

private:
    vantrel::runner::testing::FakeEngineFactory _inner;
};

}  // namespace

int main(int argc, char** argv) {
    ReportingFactory factory;
    vantrel::runner::RunnerOptions options;
    options.factory = &factory;
    options.afterBroughtToFront = [](vantrel::runner::EngineHostWindow& w) {
        std::printf("front minimized=%d visible=%d\n", w.isMinimized() ? 1 : 0, w.isVisible() ? 1 : 0);
        std::fflush(stdout);
    };
    if (const int wait = qEnvironmentVariableIntValue("RUNNER_TEST_HANDOVER_WAIT_MS"); wait > 0)
        options.handOverWait = std::chrono::milliseconds(wait);
    return vantrel::runner::runnerMain(argc, argv, options);
}
