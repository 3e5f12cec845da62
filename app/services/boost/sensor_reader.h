#pragma once

#include "app/common/read_failure.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {
class ChildProcess;
}

// The long-lived reader of Windows' own sensors: one PowerShell that runs the native temperature and
// power steps once per request and answers with one record, instead of one PowerShell started per
// reading. It goes through the one PowerShell runner (a streamed direct run with its standard input
// open), lives on the UI thread, and is started at the first reading asked of it.
//
// Its life: it runs while readings are asked; stop() ends it (the tab stopped, the engine ends, the
// application quits: its owner's destructor stops it too), and its input closing ends it as well when
// this process is gone without a word. A reader that dies on its own is said (the reading waiting is
// unread, with its end's words) and started again at a later reading, after a wait that doubles with
// each death in a row, so that a reader that cannot live never becomes a start per reading. While it
// waits, every reading says the same words, with the clock time of the next try: a text that changed
// each second would rebuild the tab each second for nothing.
namespace vantrel::BoostService {

struct PsResult;

// What one reading of the reader gave: the temperature steps' lines and the power steps' lines, as the
// one-shot scripts print them ("TAG|…" and "UNREAD|…"). `unread`: nothing of this reading was read
// (the reader could not start, died, stopped, did not answer in time, or waits before starting again),
// and why in the user's words; both texts are then empty.
struct SensorTick {
    QString temperatureLines;
    QString powerLines;
    std::optional<ReadFailure> unread;
};

struct SensorReaderTimings {
    // A reading not answered within it is unread, and the reader, hung, is ended.
    std::chrono::milliseconds answerLimit{10000};
    // The wait before the first start after a death, doubled at each death in a row up to lastRetry.
    // A reader that died six times in a row (two minutes) does not live here: a PowerShell that runs
    // nothing (Wine's stand-in, one a security product blocks) dies at every start, and each start
    // costs a PowerShell start (a few hundred milliseconds of processor on Windows; under Wine a
    // quarter of a second of this process's own), so past that it is tried every five minutes.
    std::chrono::milliseconds firstRetry{2000};
    std::chrono::milliseconds lastRetry{300000};
    // A reader that lived this long before it died starts the count of deaths in a row again.
    std::chrono::milliseconds healthyAfter{60000};
    // A reading asked this soon after the last one ended is that one: the temperatures and the power of
    // one refresh ask a moment apart, and share one reading.
    std::chrono::milliseconds freshFor{500};
    // The time the waits are counted on; none: the steady clock. Tests step a clock of their own through
    // a row of deaths.
    std::function<std::chrono::steady_clock::time_point()> now;
};

// The script the reader runs (see sensor_scripts.cpp for its records).
extern const QString kNativeSensorReaderScript;

class NativeSensorReader final : public QObject {
    Q_OBJECT
public:
    explicit NativeSensorReader(SensorReaderTimings timings = {}, QObject* parent = nullptr);
    // Stops the reader: its process is ended, and a reading still waited for is unread.
    ~NativeSensorReader() override;

    // The next reading: a fresh one (see freshFor), the one already asked for, or a new request (the
    // reader started first when it is not running). Never raises.
    QCoro::Task<SensorTick> nextTick();
    // Ends the process (its input closed, then killed) without counting it as a death; a reading still
    // waited for is unread ("lecture arrêtée"). The next reading starts the reader again.
    void stop();

    // A reader process was asked for and has not ended.
    bool running() const { return _running; }
    // How many times the reader was started.
    int starts() const { return _starts; }

signals:
    // A request was answered, or given up.
    void answered();

private:
    using Clock = std::chrono::steady_clock;

    void _startReader();
    QCoro::Task<> _runReader(std::uint64_t generation);
    void _readerStarted(std::uint64_t generation, const std::shared_ptr<ChildProcess>& process);
    bool _readerLine(std::uint64_t generation, const QString& line);
    void _readerEnded(std::uint64_t generation, const PsResult& result);
    void _sendRequest();
    void _answer(SensorTick tick);
    void _answerLate();
    Clock::time_point _now() const;

    SensorReaderTimings _timings;
    std::shared_ptr<ChildProcess> _process;
    std::uint64_t _generation = 0;
    bool _running = false;
    int _starts = 0;
    Clock::time_point _startedAt;

    // Requests: the one asked and not yet answered (0: none), the one written to the reader, the last
    // one answered.
    std::uint64_t _sequence = 0;
    std::uint64_t _asked = 0;
    std::uint64_t _sent = 0;
    std::uint64_t _answered = 0;
    QTimer _answerLimit;
    SensorTick _lastTick;
    std::optional<Clock::time_point> _lastTickAt;

    // The record being read: its number (0: none), which part, and its lines.
    std::uint64_t _recordOf = 0;
    bool _inPower = false;
    QStringList _temperatureLines;
    QStringList _powerLines;

    // What the reader said of its own failure before it ended ("READER-FAILED|<Windows' words>").
    QString _lastWords;
    // The reader was ended because it stopped answering.
    bool _hung = false;
    // Deaths in a row, when the next start may come, and why the last one ended.
    int _deaths = 0;
    Clock::time_point _retryAt;
    std::optional<ReadFailure> _death;
    // The wall-clock time of the next try as the user reads it ("14:05:32"), fixed at the death.
    QString _retryAtText;
};

// One part of a reading, for the temperature or the power reading: its lines, and why they were not read,
// whole or in part: the reading's own failure, else the sources its "UNREAD" lines name.
struct SensorPart {
    QString lines;
    std::optional<ReadFailure> unread;
};
// The part of the reader's next reading that `lines` picks (&SensorTick::temperatureLines or
// &SensorTick::powerLines). Never raises.
QCoro::Task<SensorPart> _readReaderPart(std::shared_ptr<NativeSensorReader> reader,
                                        QString SensorTick::*lines);

}  // namespace vantrel::BoostService
