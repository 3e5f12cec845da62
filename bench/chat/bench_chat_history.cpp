// Saves and loads an assistant history of 500 messages, 40 of them with a 1 MiB picture (the history
// holds pictures as Base64, so the file is about 56 MB), as the chat does after every answer and at
// every boost screen's first visit. Prints, for the file work itself done on the calling thread, and
// for the service's operations (which hand it to a worker), the median and worst time over the runs
// and the longest stall of the calling thread's event loop while the operation ran.
// Run by hand:
//   build/linux/bin/bench_chat_history [runs=5] [messages=500] [pictures=40]
#include "app/platform/user_folders.h"
#include "app/services/ai_chat_service.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vantrel;

namespace {

QList<AiChatMessage> conversation(int messages, int pictures) {
    QList<AiChatMessage> list;
    QByteArray picture(1 << 20, Qt::Uninitialized);
    const int every = pictures > 0 ? std::max(1, messages / pictures) : messages + 1;
    int made = 0;
    for (int i = 0; i < messages; ++i) {
        AiChatMessage m;
        m.role = i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("assistant");
        m.content =
            QStringLiteral("Message %1 : comment optimiser mon PC pour les jeux ? ").arg(i).repeated(4);
        m.timestamp = nowMicros();
        if (i % 2 == 0 && i % every == 0 && made < pictures) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(picture.data()),
                                                  picture.size() / 4);
            m.images.append({QStringLiteral("image/png"), QString::fromLatin1(picture.toBase64())});
            ++made;
        }
        list.append(std::move(m));
    }
    return list;
}

struct Figures {
    std::vector<double> ms;
    std::vector<double> stallMs;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Runs `operation` on the event loop and measures its wall time and the longest gap between two ticks
// of a 1 ms timer meanwhile: what the user would feel as a frozen window.
void measure(const std::function<QCoro::Task<>()>& operation, Figures& figures) {
    QTimer ticker;
    QElapsedTimer sinceTick;
    double longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    ticker.start(1);
    QEventLoop loop;
    bool done = false;
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    auto running = [](std::function<QCoro::Task<>()> op, bool* done, QEventLoop* loop) -> QCoro::Task<> {
        co_await op();
        *done = true;
        loop->quit();
    }(operation, &done, &loop);
    if (!done) loop.exec();
    longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
    figures.ms.push_back(clock.nsecsElapsed() / 1e6);
    figures.stallMs.push_back(longest);
}

QCoro::Task<> writeHere(QString path, QList<AiChatMessage> list) {
    AiChatService::_writeHistoryFile(path, list, false);
    co_return;
}

QCoro::Task<> readHere(QString path) {
    (void)AiChatService::_readHistoryFile(path);
    co_return;
}

// Nothing but waiting, as long as a save takes: the gaps the machine's own load makes.
QCoro::Task<> idle(std::chrono::milliseconds length) {
    co_await QCoro::sleepFor(length);
}

QCoro::Task<> loadThroughService(QString user) {
    (void)co_await AiChatService::loadHistory(user);
}

void print(const char* what, const Figures& f) {
    std::printf("%-44s median %8.1f ms  worst %8.1f ms  longest UI stall: median %7.1f ms, worst %7.1f ms\n",
                what, median(f.ms), worst(f.ms), median(f.stallMs), worst(f.stallMs));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int messages = argc > 2 ? atoi(argv[2]) : 500;
    const int pictures = argc > 3 ? atoi(argv[3]) : 40;
    QTemporaryDir home;
    UserFolders::Overrides overrides;
    overrides.documents = home.path();
    UserFolders::setOverrides(overrides);
    qputenv("QT_LOGGING_RULES", "*.debug=false");

    const QList<AiChatMessage> list = conversation(messages, pictures);
    const QString user = QStringLiteral("bench");
    const QString path = AiChatService::_historyPath(user);

    Figures writeNow, readNow, save, load, waiting;
    for (int i = 0; i < runs; ++i) {
        measure([&] { return writeHere(path, list); }, writeNow);
        measure([&] { return readHere(path); }, readNow);
        measure([&] { return AiChatService::saveHistory(user, list); }, save);
        measure([&] { return loadThroughService(user); }, load);
        const auto length = std::chrono::milliseconds(qint64(save.ms.back()));
        measure([&] { return idle(length); }, waiting);
    }
    std::printf("history of %d messages, %d pictures of 1 MiB: file %.1f MB, %d runs\n", messages, pictures,
                QFileInfo(path).size() / 1e6, runs);
    print("write on the calling thread", writeNow);
    print("read on the calling thread", readNow);
    print("saveHistory (worker, one queue)", save);
    print("loadHistory (worker, one queue)", load);
    print("idle event loop, as long as a save (baseline)", waiting);
    return 0;
}
