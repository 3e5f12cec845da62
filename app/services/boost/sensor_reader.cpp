#include "app/services/boost/sensor_reader.h"

#include "app/common/async.h"
#include "app/common/signal_wait.h"
#include "app/platform/child_process.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/temperatures.h"

#include <QDebug>
#include <QPointer>
#include <QTime>

#include <algorithm>
#include <utility>

namespace vantrel::BoostService {

// Names of their own: the unity build puts this file beside others.
namespace {

const char* const kReaderTag = "[Temperatures]";
const QLatin1String kReaderBegin("BEGIN|");
const QLatin1String kReaderEnd("END|");
const QLatin1String kReaderTemperaturePart("TEMPERATURES");
const QLatin1String kReaderPowerPart("POWER");
const QLatin1String kReaderFailed("READER-FAILED|");

SensorTick unreadReading(const QString& why, bool retryHelps = true) {
    return SensorTick{{}, {}, ReadFailure{why, retryHelps}};
}

// The number after a record's mark, or 0 when the line is not that mark.
std::uint64_t readerMarkedNumber(const QString& line, QLatin1String mark) {
    if (!line.startsWith(mark)) return 0;
    bool ok = false;
    const std::uint64_t number = line.mid(mark.size()).toULongLong(&ok);
    return ok ? number : 0;
}

QString readerWhy(QString text) {
    text = text.trimmed();
    while (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

}  // namespace

NativeSensorReader::NativeSensorReader(SensorReaderTimings timings, QObject* parent)
    : QObject(parent), _timings(timings) {
    _answerLimit.setSingleShot(true);
    connect(&_answerLimit, &QTimer::timeout, this, &NativeSensorReader::_answerLate);
}

NativeSensorReader::~NativeSensorReader() {
    stop();
}

QCoro::Task<SensorTick> NativeSensorReader::nextTick() {
    QPointer self(this);
    const Clock::time_point now = _now();
    // A copy: QCoro's task moves from what co_return names, and the reading is shared.
    if (!_asked && _lastTickAt && now - *_lastTickAt <= _timings.freshFor) co_return SensorTick(_lastTick);
    std::uint64_t waitingFor = _asked;
    if (!waitingFor) {
        if (!_running && _death && now < _retryAt) {
            co_return unreadReading(
                readerWhy(_death->why) + QStringLiteral(" ; nouvel essai à ") + _retryAtText,
                _death->retryHelps);
        }
        // Asked before the start: a start that fails at once answers this request as it ends.
        waitingFor = _asked = ++_sequence;
        _answerLimit.start(_timings.answerLimit);
        if (_running)
            _sendRequest();
        else
            _startReader();
    }
    while (self && _answered < waitingFor) {
        // Every way out of a request answers it (a record, the limit, the reader's end, a stop); the
        // wait's own limit only guards against a reader destroyed before it said so.
        const bool woke = co_await nextSignal(this, &NativeSensorReader::answered, _timings.answerLimit * 2);
        if (!woke) break;
    }
    if (!self) co_return unreadReading(QStringLiteral("lecture arrêtée"));
    if (_answered < waitingFor)
        co_return unreadReading(QStringLiteral("le lecteur des capteurs n'a pas répondu à temps"));
    co_return SensorTick(_lastTick);
}

void NativeSensorReader::stop() {
    // Whatever the old process still says or however it ends belongs to no reading any more.
    ++_generation;
    if (_process) {
        _process->closeInput();
        _process->kill();
        _process.reset();
    }
    _running = false;
    if (_asked) _answer(unreadReading(QStringLiteral("lecture arrêtée")));
}

void NativeSensorReader::_startReader() {
    ++_generation;
    ++_starts;
    _running = true;
    _startedAt = _now();
    _sent = 0;
    _recordOf = 0;
    _lastWords.clear();
    _hung = false;
    fireAndForget(_runReader(_generation), kReaderTag);
}

QCoro::Task<> NativeSensorReader::_runReader(std::uint64_t generation) {
    QPointer self(this);
    // The runner calls these while this object may be gone (it outlives a reader killed from its
    // destructor): each looks at the object through its own guard.
    PsOptions options;
    options.standardInput = true;
    options.onStarted = [self, generation](const std::shared_ptr<ChildProcess>& process) {
        if (self) {
            self->_readerStarted(generation, process);
        } else {
            process->kill();
        }
    };
    options.onLine = [self, generation](const QString& line) {
        return self && self->_readerLine(generation, line);
    };
    const PsResult result = co_await runPowerShell(kNativeSensorReaderScript, std::move(options));
    if (!self) co_return;
    _readerEnded(generation, result);
}

void NativeSensorReader::_readerStarted(std::uint64_t generation,
                                        const std::shared_ptr<ChildProcess>& process) {
    if (generation != _generation) {
        process->kill();
        return;
    }
    _process = process;
    _sendRequest();
}

bool NativeSensorReader::_readerLine(std::uint64_t generation, const QString& raw) {
    // False stops the run: a reader this object no longer waits for is ended.
    if (generation != _generation) return false;
    QString line = raw.trimmed();
    if (line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
    if (const std::uint64_t begun = readerMarkedNumber(line, kReaderBegin)) {
        _recordOf = begun;
        _inPower = false;
        _temperatureLines.clear();
        _powerLines.clear();
    } else if (line.startsWith(kReaderFailed)) {
        _lastWords = line.mid(kReaderFailed.size()).trimmed();
    } else if (!_recordOf) {
        // Outside a record: nothing of a reading.
    } else if (const std::uint64_t ended = readerMarkedNumber(line, kReaderEnd)) {
        // A record that ends as it began, for the request waited for now; an older one answered late
        // and its request was given up already.
        if (ended == _recordOf && ended == _asked)
            _answer({_temperatureLines.join(QLatin1Char('\n')), _powerLines.join(QLatin1Char('\n')),
                     std::nullopt});
        _recordOf = 0;
    } else if (line == kReaderTemperaturePart) {
        _inPower = false;
    } else if (line == kReaderPowerPart) {
        _inPower = true;
    } else if (!line.isEmpty()) {
        (_inPower ? _powerLines : _temperatureLines).append(line);
    }
    return true;
}

void NativeSensorReader::_readerEnded(std::uint64_t generation, const PsResult& result) {
    if (generation != _generation) return;
    _process.reset();
    _running = false;
    const Clock::time_point now = _now();
    if (now - _startedAt >= _timings.healthyAfter) _deaths = 0;
    ++_deaths;
    std::chrono::milliseconds wait = _timings.firstRetry;
    for (int i = 1; i < _deaths && wait < _timings.lastRetry; ++i) wait *= 2;
    wait = std::min(wait, _timings.lastRetry);
    _retryAt = now + wait;
    // Rounded up to the second: the time said never comes before the try may.
    _retryAtText =
        QTime::currentTime().addMSecs(int(wait.count()) + 999).toString(QStringLiteral("HH:mm:ss"));

    if (result.status == PsStatus::NotStarted) {
        _death = _notStartedFailure(result.error);
    } else if (_hung) {
        _death =
            ReadFailure{QStringLiteral("le lecteur des capteurs ne répondait plus et a été arrêté"), true};
    } else {
        QString why = _lastWords.isEmpty() ? result.error : _lastWords;
        if (why.isEmpty()) why = QStringLiteral("sans en donner la raison");
        _death = ReadFailure{
            QStringLiteral("le lecteur des capteurs s'est arrêté (") + readerWhy(why) + QLatin1Char(')'),
            true};
    }
    qDebug().noquote() << kReaderTag << "the sensor reader ended:" << _death->why
                       << "- next start in at least" << wait.count() << "ms";
    if (_asked) _answer(unreadReading(_death->why, _death->retryHelps));
}

void NativeSensorReader::_sendRequest() {
    if (!_process || !_asked || _sent == _asked) return;
    // A refused write means the reader is going: its end answers the request.
    if (_process->write(QByteArray::number(qulonglong(_asked)) + '\n')) _sent = _asked;
}

void NativeSensorReader::_answer(SensorTick tick) {
    _answerLimit.stop();
    if (!tick.unread) _lastTickAt = _now();
    _lastTick = std::move(tick);
    _answered = _asked;
    _asked = 0;
    emit answered();
}

NativeSensorReader::Clock::time_point NativeSensorReader::_now() const {
    return _timings.now ? _timings.now() : Clock::now();
}

void NativeSensorReader::_answerLate() {
    if (!_asked) return;
    _answer(unreadReading(QStringLiteral("le lecteur des capteurs n'a pas répondu à temps")));
    // A reader that does not answer is hung: it is ended, and its end counts as a death.
    _hung = true;
    if (_process) _process->kill();
}

QCoro::Task<SensorPart> _readReaderPart(std::shared_ptr<NativeSensorReader> reader,
                                        QString SensorTick::*lines) {
    const SensorTick tick = co_await reader->nextTick();
    SensorPart part;
    part.lines = tick.*lines;
    part.unread = tick.unread ? tick.unread : _unreadSensorSources(part.lines);
    co_return part;
}

}  // namespace vantrel::BoostService
