#include "app/platform/child_process.h"

#include <QCoroSignal>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

namespace vantrel {

namespace {

class QProcessChild final : public ChildProcess {
public:
    QProcessChild() {
        connect(&_process, &QProcess::readyReadStandardOutput, this,
                [this] { emit standardOutputReady(_process.readAllStandardOutput()); });
        connect(&_process, &QProcess::readChannelFinished, this, [this] {
            if (_process.readChannel() == QProcess::StandardOutput) emit standardOutputClosed();
        });
        connect(&_process, &QProcess::finished, this, [this] { emit finished(); });
    }
    // Destroying a QProcess kills its child. A companion must keep its request after the application
    // quits, so the object is only destroyed once the process has ended or been killed on purpose.
    ~QProcessChild() override {
        if (_process.state() != QProcess::NotRunning) _process.kill();
        _process.waitForFinished(1000);
    }

    void kill() override { _process.kill(); }

    QProcess _process;
};

ChildProcessStarter* gInstalled = nullptr;

class QProcessStarter final : public ChildProcessStarter {
public:
    QCoro::Task<std::shared_ptr<ChildProcess>> start(QString program, QStringList arguments,
                                                     ChildOutput output) override {
        // deleteLater: the object may be dropped from inside one of its own signals.
        std::shared_ptr<QProcessChild> child(new QProcessChild, [](QProcessChild* c) { c->deleteLater(); });
        QProcess& proc = child->_process;
        proc.setStandardErrorFile(QProcess::nullDevice());
        if (output == ChildOutput::DiscardAll) proc.setStandardOutputFile(QProcess::nullDevice());
        proc.setProgram(program);
        proc.setArguments(arguments);
        proc.start(QIODevice::ReadOnly);
        while (proc.state() == QProcess::Starting) co_await qCoro(&proc, &QProcess::stateChanged);
        if (proc.state() == QProcess::NotRunning && proc.error() == QProcess::FailedToStart) {
            throw ProcessStartError(program, proc.errorString());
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
    if (gInstalled) return *gInstalled;
    static QProcessStarter real;
    return real;
}

void ChildProcessStarter::install(ChildProcessStarter* starter) {
    gInstalled = starter;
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

}  // namespace vantrel

#include "child_process.moc"
// Compiled here rather than in the shared moc unit, so linking the seam pulls in nothing else.
#include "moc_child_process.cpp"
