// Sends the largest request the chat can make through AiChatService::sendMessage to a loopback server
// that reads the body and answers at once: the window of 20 messages, each carrying 4 pictures of 6 MiB
// (8 MiB of Base64 each, 640 MiB of body; a real conversation alternates with the assistant's answers,
// which carry none, so this bounds it from above). Prints, for each run, the time to the answer and the
// longest gap of a 1 ms heartbeat timer on the calling thread's event loop meanwhile (what the user
// would feel as a frozen window), with each gap above a frame and when it fell, beside the event loop
// doing nothing for 2 s before the run (the machine's own gaps) and after the answer (what freeing the
// request costs); and, as a reference, the body built on the calling thread itself. The server hashes what it
// receives: the bytes sent must be exactly those of the body built here. Run by hand (about 4 GB of memory at
// the peak with the defaults):
//   build/linux/bin/bench_chat_request [runs=3] [messages=20] [pictures=4] [mib=6]
#include "app/common/iso_time.h"
#include "app/config/api_endpoint.h"
#include "app/services/ai_chat_service.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {

QList<AiChatMessage> window(int messages, int pictures, int mib) {
    QList<AiChatMessage> list;
    QByteArray picture(qsizetype(mib) << 20, Qt::Uninitialized);
    for (int i = 0; i < messages; ++i) {
        AiChatMessage m;
        m.role = i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant");
        m.content = QStringLiteral("Message %1 : que penses-tu de cette capture ? ").arg(i).repeated(4);
        m.timestamp = nowMicros();
        for (int p = 0; p < pictures; ++p) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(picture.data()),
                                                  picture.size() / 4);
            m.images.append({QStringLiteral("image/jpeg"), QString::fromLatin1(picture.toBase64())});
        }
        list.append(std::move(m));
    }
    return list;
}

struct Figures {
    std::vector<double> ms;
    std::vector<double> stallMs;
    std::vector<double> controlMs;
};

// When the service's own log lines came, in ms since the measured operation began: where a gap falls.
struct Marks {
    QElapsedTimer clock;
    std::vector<std::pair<double, QString>> lines;
};
Marks* gMarks = nullptr;

void markLine(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (gMarks && gMarks->clock.isValid() && text.startsWith(QLatin1String("[AI]")))
        gMarks->lines.emplace_back(gMarks->clock.nsecsElapsed() / 1e6, text.left(40));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Runs `operation` on the event loop and measures its wall time and the longest gap between two beats
// of a 1 ms timer meanwhile.
// A thread of the process that only sleeps 1 ms at a time: its gaps are the machine's and the process's
// own (the kernel's work on the process's memory), not the event loop's.
class ControlThread {
public:
    ControlThread()
        : _thread([this] {
              auto last = std::chrono::steady_clock::now();
              while (!_stop) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  const auto now = std::chrono::steady_clock::now();
                  const double gap = std::chrono::duration<double, std::milli>(now - last).count();
                  last = now;
                  const std::lock_guard lock(_mutex);
                  if (gap > _longest) _longest = gap;
                  if (gap > 16) ++_above;
              }
          }) {}
    ~ControlThread() {
        _stop = true;
        _thread.join();
    }
    // The longest gap and the count above a frame since the last call.
    std::pair<double, int> take() {
        const std::lock_guard lock(_mutex);
        const std::pair<double, int> out{_longest, _above};
        _longest = 0;
        _above = 0;
        return out;
    }

private:
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    double _longest = 0;
    int _above = 0;
    std::thread _thread;
};
ControlThread* gControl = nullptr;

// Gaps above a frame are printed with when they began, beside the service's log lines.
void measure(const std::function<QCoro::Task<>()>& operation, Figures& figures, const char* what) {
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceBeat;
    double longest = 0;
    Marks marks;
    std::vector<std::pair<double, double>> gaps;  // (began at, length) in ms
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double gap = sinceBeat.nsecsElapsed() / 1e6;
        if (gap > 16) gaps.emplace_back(marks.clock.nsecsElapsed() / 1e6 - gap, gap);
        longest = std::max(longest, gap);
        sinceBeat.restart();
    });
    heartbeat.start(1);
    QEventLoop loop;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    marks.clock.start();
    gMarks = &marks;
    sinceBeat.start();
    if (gControl) gControl->take();
    auto running = [](std::function<QCoro::Task<>()> op, bool* done, QEventLoop* loop) -> QCoro::Task<> {
        co_await op();
        *done = true;
        loop->quit();
    }(operation, &done, &loop);
    if (!done) loop.exec();
    longest = std::max(longest, sinceBeat.nsecsElapsed() / 1e6);
    gMarks = nullptr;
    figures.ms.push_back(clock.nsecsElapsed() / 1e6);
    figures.stallMs.push_back(longest);
    const auto [controlLongest, controlAbove] = gControl ? gControl->take() : std::pair<double, int>{0, 0};
    figures.controlMs.push_back(controlLongest);
    if (gaps.empty()) return;
    std::printf("  %s: %zu gaps above 16 ms (the control thread: %d, longest %.1f ms)\n", what, gaps.size(),
                controlAbove, controlLongest);
    for (const auto& [at, length] : gaps) std::printf("    at %9.1f ms: %7.1f ms\n", at, length);
    for (const auto& [at, line] : marks.lines) std::printf("    at %9.1f ms: %s\n", at, qPrintable(line));
}

void print(const char* what, const Figures& f) {
    std::printf(
        "%-48s median %8.1f ms  worst %8.1f ms  longest UI stall: median %7.1f ms, worst %7.1f ms"
        "  (control thread: worst %6.1f ms)\n",
        what, median(f.ms), worst(f.ms), median(f.stallMs), worst(f.stallMs), worst(f.controlMs));
}

// What the server saw of the last request.
struct Received {
    std::mutex mutex;
    qint64 bytes = 0;
    QByteArray sha256;
};

QCoro::Task<> send(QList<AiChatMessage> messages, AiChatService::UserInfo info, QString* answer) {
    const std::optional<QString> reply = co_await AiChatService::sendMessage(
        QStringLiteral("bench-token"), std::move(messages), std::move(info));
    *answer = reply.value_or(QStringLiteral("<none>"));
}

QCoro::Task<> buildHere(const QList<AiChatMessage>* messages, const AiChatService::UserInfo* info,
                        QByteArray* body) {
    *body = dumpJson(AiChatService::_requestBody(*messages, *info));
    co_return;
}

QCoro::Task<> idle(std::chrono::milliseconds length) {
    co_await QCoro::sleepFor(length);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int messages = argc > 2 ? atoi(argv[2]) : int(AiChatService::kRequestWindow);
    const int pictures = argc > 3 ? atoi(argv[3]) : 4;
    const int mib = argc > 4 ? atoi(argv[4]) : 6;
    qInstallMessageHandler(&markLine);

    Received received;
    httplib::Server server;
    server.Post("/api/ai.php",
                [&](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
                    QCryptographicHash hash(QCryptographicHash::Sha256);
                    qint64 bytes = 0;
                    read([&](const char* data, size_t length) {
                        hash.addData(QByteArrayView(data, qsizetype(length)));
                        bytes += qint64(length);
                        return true;
                    });
                    {
                        const std::lock_guard lock(received.mutex);
                        received.bytes = bytes;
                        received.sha256 = hash.result();
                    }
                    res.set_content(R"({"response":"Bien reçu."})", "application/json");
                });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ApiEndpoint::setBaseUrlOverride(QStringLiteral("http://127.0.0.1:%1").arg(port));

    const QList<AiChatMessage> conversation = window(messages, pictures, mib);
    const AiChatService::UserInfo info = AiChatService::_userInfo(QStringLiteral("bench"), nowMicros(), 26);

    ControlThread control;
    gControl = &control;
    Figures before, here, sent, after;
    QByteArray expected;
    bool allSame = true;
    QString answer;
    for (int i = 0; i < runs; ++i) {
        const auto settle = std::chrono::milliseconds(2000);
        measure([&] { return idle(settle); }, before, "idle before");
        measure([&] { return buildHere(&conversation, &info, &expected); }, here, "built here");
        const QByteArray digest = QCryptographicHash::hash(expected, QCryptographicHash::Sha256);
        const qint64 size = expected.size();
        expected.clear();
        expected.squeeze();

        measure([&] { return send(conversation, info, &answer); }, sent, "sendMessage");
        {
            const std::lock_guard lock(received.mutex);
            if (received.bytes != size || received.sha256 != digest) allSame = false;
            std::printf("run %d: body %.1f MB, received %.1f MB, %s; answer: %s\n", i + 1, size / 1e6,
                        received.bytes / 1e6, received.sha256 == digest ? "same bytes" : "OTHER BYTES",
                        qPrintable(answer));
            received.bytes = 0;
            received.sha256.clear();
        }
        measure([&] { return idle(settle); }, after, "idle after");
    }
    std::printf("request of %d messages with %d pictures of %d MiB each, %d runs\n", messages, pictures, mib,
                runs);
    print("body built on the calling thread", here);
    print("sendMessage, to the answer", sent);
    print("idle event loop, 2 s before (the machine's gaps)", before);
    print("idle event loop, 2 s after the answer", after);
    std::printf("bytes sent: %s\n", allSame ? "exactly the body built here, every run" : "DIFFERENT");

    gControl = nullptr;
    server.stop();
    serving.join();
    return allSame ? 0 : 1;
}
