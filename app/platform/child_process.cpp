#include "app/platform/child_process.h"

#include "app/common/signal_wait.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <set>
#include <utility>

namespace vantrel {

namespace {

// A killed child is reaped off the UI thread's back: its QProcess outlives the ChildProcess until the
// system reports the end, then goes. Waiting for that end in a destructor froze the interface for up to
// a second per child. A child still there after a while is killed again, so that one refused or lost
// kill is not the last word.
constexpr std::chrono::milliseconds kKillRepeat{2000};

std::set<QProcess*>& reapedProcesses() {
    static std::set<QProcess*> processes;
    return processes;
}

// At the application's end, what is still being reaped is killed once more and given a moment; one that
// still runs then is left to the system, since destroying a running QProcess waits up to 30 s for it.
void reapAtShutdown() {
    const std::set<QProcess*> left = std::exchange(reapedProcesses(), {});
    for (QProcess* process : left) {
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(200);
        }
        if (process->state() == QProcess::NotRunning) delete process;
    }
}

// The shutdown routine is there exactly while something is being reaped, so that an application made
// again after the first one's end (the routines go with it) gets it too.
void reap(std::unique_ptr<QProcess> owned) {
    if (owned->state() == QProcess::NotRunning) return;
    QProcess* process = owned.release();
    if (reapedProcesses().empty()) qAddPostRoutine(&reapAtShutdown);
    reapedProcesses().insert(process);
    auto* repeat = new QTimer(process);
    QObject::connect(repeat, &QTimer::timeout, process, [process] { process->kill(); });
    QObject::connect(process, &QProcess::finished, process, [process] {
        reapedProcesses().erase(process);
        if (reapedProcesses().empty()) qRemovePostRoutine(&reapAtShutdown);
        process->deleteLater();
    });
    process->kill();
    repeat->start(kKillRepeat);
}

class QProcessChild final : public ChildProcess {
public:
    QProcessChild() : _process(std::make_unique<QProcess>()) {
        connect(_process.get(), &QProcess::readyReadStandardOutput, this,
                [this] { emit standardOutputReady(_process->readAllStandardOutput()); });
        connect(_process.get(), &QProcess::readChannelFinished, this, [this] {
            if (_process->readChannel() == QProcess::StandardOutput) emit standardOutputClosed();
        });
        connect(_process.get(), &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
            emit finished(status == QProcess::NormalExit ? exitCode : -1);
        });
    }
    // Destroying a QProcess kills its child. A companion must keep its request after the application
    // quits, so the object is only destroyed once the process has ended or been killed on purpose; one
    // still running then is killed and reaped later, without waiting here.
    ~QProcessChild() override {
        _process->disconnect(this);
        reap(std::move(_process));
    }

    void kill() override { _process->kill(); }
    bool write(const QByteArray& bytes) override {
        if (_process->state() != QProcess::Running || !_process->isWritable()) return false;
        return _process->write(bytes) == bytes.size();
    }
    void closeInput() override {
        if (_process->state() == QProcess::Running) _process->closeWriteChannel();
    }

    std::unique_ptr<QProcess> _process;
};

ChildProcessStarter* gInstalledStarter = nullptr;

class QProcessStarter final : public ChildProcessStarter {
public:
    QCoro::Task<std::shared_ptr<ChildProcess>> start(QString program, QStringList arguments,
                                                     ChildOutput output) override {
        // deleteLater: the object may be dropped from inside one of its own signals.
        std::shared_ptr<QProcessChild> child(new QProcessChild, [](QProcessChild* c) { c->deleteLater(); });
        QProcess& proc = *child->_process;
        proc.setStandardErrorFile(QProcess::nullDevice());
        if (output == ChildOutput::DiscardAll) proc.setStandardOutputFile(QProcess::nullDevice());
        proc.setProgram(program);
        proc.setArguments(arguments);
        proc.start(output == ChildOutput::CaptureOutputAndInput ? QIODevice::ReadWrite : QIODevice::ReadOnly);
        while (proc.state() == QProcess::Starting) co_await nextSignal(&proc, &QProcess::stateChanged);
        if (proc.state() == QProcess::NotRunning && proc.error() == QProcess::FailedToStart) {
            throw ProcessStartError(program, _explainStartFailure(program, QString(), proc.errorString()));
        }
        co_return child;
    }
};

// Collects chunks until a line feed; `done` fires once, with or without a line.
class LineCollector : public QObject {
    Q_OBJECT
public:
    void feed(const QByteArray& chunk) {
        if (_done) return;
        _buffer += _decoder.decode(chunk);
        const qsizetype end = _buffer.indexOf(QLatin1Char('\n'));
        if (end >= 0) finish(_buffer.left(end).trimmed());
    }
    void finish(std::optional<QString> line) {
        if (_done) return;
        _done = true;
        _line = std::move(line);
        emit done();
    }
    bool isDone() const { return _done; }
    std::optional<QString> line() const { return _line; }

signals:
    void done();

private:
    QStringDecoder _decoder{QStringDecoder::Utf8};
    QString _buffer;
    bool _done = false;
    std::optional<QString> _line;
};

}  // namespace

ChildProcessStarter& ChildProcessStarter::current() {
    if (gInstalledStarter) return *gInstalledStarter;
    static QProcessStarter real;
    return real;
}

void ChildProcessStarter::install(ChildProcessStarter* starter) {
    gInstalledStarter = starter;
}

QCoro::Task<std::optional<QString>> readFirstLine(std::shared_ptr<ChildProcess> process,
                                                  std::chrono::milliseconds timeout) {
    LineCollector collector;
    QObject::connect(process.get(), &ChildProcess::standardOutputReady, &collector, &LineCollector::feed);
    QObject::connect(process.get(), &ChildProcess::standardOutputClosed, &collector,
                     [&collector] { collector.finish(std::nullopt); });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &collector, [&collector] { collector.finish(std::nullopt); });
    timer.start(timeout);
    if (!collector.isDone()) co_await qCoro(&collector, &LineCollector::done);
    co_return collector.line();
}

ChildLineReader::ChildLineReader(const std::shared_ptr<ChildProcess>& process, LineDecoding decoding)
    : _decoding(decoding) {
    connect(process.get(), &ChildProcess::standardOutputReady, this, &ChildLineReader::feed);
    connect(process.get(), &ChildProcess::standardOutputClosed, this, &ChildLineReader::close);
    connect(process.get(), &ChildProcess::finished, this, &ChildLineReader::processFinished);
}

ChildLineReader::~ChildLineReader() = default;

void ChildLineReader::feed(const QByteArray& chunk) {
    if (_invalid || _outputEnded) return;
    _pending += chunk;
    // A line feed byte never occurs inside a multi-byte UTF-8 sequence, so lines split on bytes.
    qsizetype start = 0;
    for (qsizetype end = _pending.indexOf('\n'); end >= 0 && !_invalid; end = _pending.indexOf('\n', start)) {
        take(QByteArrayView(_pending).sliced(start, end - start));
        start = end + 1;
    }
    _pending.remove(0, start);
    emit arrived();
}

void ChildLineReader::close() {
    if (_outputEnded) return;
    _outputEnded = true;
    if (!_invalid && !_pending.isEmpty()) take(_pending);
    _pending.clear();
    emit arrived();
}

void ChildLineReader::processFinished(int exitCode) {
    _exitCode = exitCode;
    const bool wasOpen = !_outputEnded;
    close();
    if (!wasOpen) emit arrived();
}

void ChildLineReader::take(QByteArrayView line) {
    if (_invalid) return;
    if (line.endsWith('\r')) line.chop(1);
    // Stateless: a sequence cut off at the end of the line is an error too, not a wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(line);
    if (decoder.hasError() && _decoding == LineDecoding::StopAtInvalid) {
        _invalid = true;
        _pending.clear();
        return;
    }
    _lines.push_back(std::move(text));
}

QCoro::Task<std::optional<QString>> ChildLineReader::nextLine(std::chrono::milliseconds silenceLimit) {
    using Clock = std::chrono::steady_clock;
    const bool limited = silenceLimit.count() >= 0;
    const Clock::time_point deadline = Clock::now() + (limited ? silenceLimit : Clock::duration::zero());
    while (_lines.empty() && !_outputEnded && !_invalid) {
        // A chunk without a line end wakes the wait too; only a whole line ends the silence.
        auto left = std::chrono::milliseconds(-1);
        if (limited) {
            left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) co_return std::nullopt;
        }
        const bool woke = co_await nextSignal(this, &ChildLineReader::arrived, left);
        if (!woke && limited) {
            if (_lines.empty() && !_outputEnded && !_invalid) co_return std::nullopt;
        }
    }
    if (_lines.empty()) co_return std::nullopt;
    QString line = std::move(_lines.front());
    _lines.pop_front();
    co_return line;
}

QCoro::Task<std::optional<int>> ChildLineReader::exited(std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const bool limited = limit.count() >= 0;
    const Clock::time_point deadline = Clock::now() + (limited ? limit : Clock::duration::zero());
    while (!_exitCode) {
        auto left = std::chrono::milliseconds(-1);
        if (limited) {
            left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
        }
        (void)co_await nextSignal(this, &ChildLineReader::arrived, left);
    }
    co_return _exitCode;
}

}  // namespace vantrel

#include "child_process.moc"
// Compiled here rather than in the shared moc unit, so linking the seam pulls in nothing else.
#include "moc_child_process.cpp"
