#include "runner/runner_main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/common/regex_jit.h"
#include "runner/app_module.h"
#include "runner/engine_host_window.h"
#include "runner/host_platform.h"
#include "runner/runner_log.h"
#include "runner/single_instance.h"

namespace vantrel::runner {

namespace {

// Developer aid for checking a build without looking at a screen (the packaged Windows product's
// smoke test): the PNG file that VANTREL_FIRST_FRAME_PNG names receives the window as it looks once
// the first engine has shown its first frame, drawn by the window itself.
void saveFirstFrameWhenAsked(EngineHostWindow& window) {
    const QString path = qEnvironmentVariable("VANTREL_FIRST_FRAME_PNG");
    if (path.isEmpty()) return;
    QObject::connect(
        &window, &EngineHostWindow::firstFrameShown, &window,
        [&window, path] {
            // After the show has been laid out and painted.
            QTimer::singleShot(0, &window, [&window, path] {
                if (!window.grab().save(path, "PNG"))
                    logLine(std::string("cannot save the first frame to ") +
                            QFile::encodeName(path).toStdString());
            });
        },
        Qt::SingleShotConnection);
}

// Developer aid for timing the start-up from outside (bench_startup): the file that
// VANTREL_FIRST_FRAME_MARK names receives the monotonic clock's reading, in nanoseconds, at the moment
// the first engine has shown its first frame. The clock is the system's, so the starting process can
// subtract its own reading from before the start.
void markFirstFrameWhenAsked(EngineHostWindow& window) {
    const QString path = qEnvironmentVariable("VANTREL_FIRST_FRAME_MARK");
    if (path.isEmpty()) return;
    QObject::connect(
        &window, &EngineHostWindow::firstFrameShown, &window,
        [path] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(QByteArray::number(qint64(std::chrono::nanoseconds(now).count())) + '\n') < 0)
                logLine(std::string("cannot mark the first frame in ") +
                        QFile::encodeName(path).toStdString());
        },
        Qt::SingleShotConnection);
}

// Developer aid for checking that the runner still ends after heavy use of Qt's thread pool, as after a
// benchmark (whose workloads run there and match patterns) — the packaged product's smoke test: when
// VANTREL_POOL_EXERCISE_MARK names a file, the first frame sets tasks on the global pool that each
// match a regular expression, lets the pool's idle threads end after a second instead of 30, and
// writes "ended <threads>" to the file once every thread that ran one of them has finished.
class PoolExercise : public QObject {
public:
    static constexpr int kTasks = 48;

    explicit PoolExercise(QString mark, QObject* parent) : QObject(parent), _mark(std::move(mark)) {}
    ~PoolExercise() override {
        if (_churn) _churn->wait();
    }

    // Allocations of many sizes, as a workload makes: what freed memory is reused for decides whether
    // a stale pointer read from it is harmless.
    static void churnTheHeap() {
        std::vector<QByteArray> blocks;
        blocks.reserve(20000);
        for (int i = 0; i < 20000; ++i) blocks.emplace_back(16 + i % 200, 'x');
    }

    void start() {
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->setExpiryTimeout(1000);
        QPointer<PoolExercise> self(this);
        for (int i = 0; i < kTasks; ++i) pool->start([self, i] { runTask(self, i); });
    }

private:
    static void runTask(const QPointer<PoolExercise>& self, int index) {
        static const QRegularExpression pattern(QStringLiteral("^(\\w+)-(\\d+)@([a-z]+)\\.example$"));
        const QString text = QStringLiteral("task-%1@pool.example").arg(index);
        int matches = 0;
        for (int round = 0; round < 200; ++round) matches += pattern.match(text).hasMatch() ? 1 : 0;
        churnTheHeap();
        // Long enough for the pool to spread the tasks over all of its threads.
        QThread::msleep(30);
        QThread* thread = QThread::currentThread();
        QMetaObject::invokeMethod(
            self.data(),
            [self, thread, matches] {
                if (self) self->_taskDone(thread, matches);
            },
            Qt::QueuedConnection);
    }

    void _taskDone(QThread* thread, int matches) {
        ++_done;
        _matched += matches;
        if (_done == kTasks) {
            // The pool's threads end while others allocate, as while the next workload runs.
            _churn.reset(QThread::create([] {
                for (int round = 0; round < 100; ++round) churnTheHeap();
            }));
            connect(
                _churn.get(), &QThread::finished, this, [this] { _check(); }, Qt::QueuedConnection);
            _churn->start();
        }
        if (!_threads.contains(thread)) {
            _threads.insert(thread);
            // Queued: emitted on the ending thread, heard here. One that ended before the connection
            // emits nothing more, which isFinished() then tells; a set counts each end once.
            connect(
                thread, &QThread::finished, this, [this, thread] { _threadEnded(thread); },
                Qt::QueuedConnection);
            if (thread->isFinished()) _threadEnded(thread);
        }
        _check();
    }

    void _threadEnded(QThread* thread) {
        _ended.insert(thread);
        _check();
    }

    void _check() {
        if (_written || _done < kTasks || _ended.size() < _threads.size() || !_churn || !_churn->isFinished())
            return;
        _written = true;
        QFile file(_mark);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write("ended " + QByteArray::number(_threads.size()) + " matched " +
                       QByteArray::number(_matched) + '\n') < 0)
            logLine(std::string("cannot mark the pool's end in ") + QFile::encodeName(_mark).toStdString());
    }

    QString _mark;
    int _done = 0;
    QSet<QThread*> _ended;
    qint64 _matched = 0;
    QSet<QThread*> _threads;
    bool _written = false;
    std::unique_ptr<QThread> _churn;
};

void exercisePoolWhenAsked(EngineHostWindow& window) {
    const QString path = qEnvironmentVariable("VANTREL_POOL_EXERCISE_MARK");
    if (path.isEmpty()) return;
    QObject::connect(
        &window, &EngineHostWindow::firstFrameShown, &window,
        [path] {
            // Owned by the application object: it outlives the window, as the pool's threads may.
            auto* exercise = new PoolExercise(path, QCoreApplication::instance());
            exercise->start();
        },
        Qt::SingleShotConnection);
}

}  // namespace

int runnerMain(int argc, char** argv, RunnerOptions options) {
    // First, so that every line of this run (a socket that cannot be opened included) can be seen.
    attachOrCreateConsole();
    EngineFactory* factory = options.factory;
    // Taken before QApplication removes the options it knows (-style, -reverse, -session, ...): the
    // application gets its command line whole.
    QStringList arguments = commandLineArguments(argc, argv);
    // Before anything can compile a pattern: a pool thread that ran a JIT match hangs the exit on MinGW.
    keepRegexJitOffOnWindows();
    QApplication app(argc, argv);
    // The engine decides when the window may close (the tray keeps the application alive).
    QApplication::setQuitOnLastWindowClosed(false);

    auto instance = SingleInstance::acquire();
    if (!instance) {
        // Another runner runs: its window comes forward, this process ends quietly either way.
        SingleInstance::askRunningInstanceToShow(options.handOverWait);
        return 0;
    }

    const QString folder = QCoreApplication::applicationDirPath();
    Project project{QDir(folder).filePath(QStringLiteral("data")), std::move(arguments)};
    std::unique_ptr<AppModuleEngineFactory> moduleFactory;
    if (!factory) {
        moduleFactory = std::make_unique<AppModuleEngineFactory>(
            QDir(project.dataFolder).filePath(QStringLiteral("app")));
        factory = moduleFactory.get();
    }

    auto window = std::make_unique<EngineHostWindow>(project, *factory);
    saveFirstFrameWhenAsked(*window);
    markFirstFrameWhenAsked(*window);
    exercisePoolWhenAsked(*window);
    if (!window->createWindow()) {
        if (moduleFactory)
            logLine(std::string("cannot start the application: ") + moduleFactory->errorText().toStdString());
        window.reset();
        return 1;
    }
    QObject::connect(instance.get(), &SingleInstance::showRequested, window.get(),
                     [w = window.get(), after = options.afterBroughtToFront] {
                         bringToFront(w);
                         if (after) after(*w);
                     });
    QObject::connect(
        window.get(), &EngineHostWindow::quitRequested, &app,
        [&window] {
            // After "Quitter": the engine already told the watchdog; window and engine go, exit code 0.
            window.reset();
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    // Without an engine nothing keeps the window from closing; closing it ends the runner.
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, [&window] {
        if (window && !window->hasEngine()) QCoreApplication::exit(0);
    });

    const int code = QApplication::exec();
    window.reset();
    return code;
}

}  // namespace vantrel::runner
