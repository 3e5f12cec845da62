// Downloads an installer of a given size from a local HTTP server through
// UpdateService::downloadAndRunInstaller, with and without a length announced, and with the digest
// check. Reports the throughput and how far the process's resident memory peaked above where it stood
// before the download (the installer is streamed to disk, so this should stay far below its size).
// The start itself is refused here (no Windows), after the download and the check.
// Run by hand:
//   build/bin/bench_update [megabytes=256] [rounds=3]
#include "app/platform/windows_facilities.h"
#include "app/services/update_service.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {

// Serves a generated installer from an HTTP server on a second thread and downloads it repeatedly
// through UpdateService on the main thread. main() hashes the body piece by piece, starts the
// server, then calls download() for each variant and round. Server and client share one process,
// so the server's memory counts in the measured growth too. For that reason the body is never held
// whole: the server rebuilds each piece from its offset with fillPiece(), the same function that
// fed the digest.
constexpr size_t kPiece = 64 * 1024;

// A deterministic, not compressible-looking body: piece i is filled from i.
void fillPiece(std::string& piece, size_t index) {
    piece.resize(kPiece);
    // The + 1 matters for piece 0: an xorshift state of zero stays zero, and the piece would be
    // all zero bytes. Starting from 1, the first round gives 270369 (0x42021), so the first byte
    // is 0x21.
    std::uint32_t x = std::uint32_t(index) * 2654435761u + 1;
    for (size_t i = 0; i < kPiece; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        piece[i] = char(x & 0xFF);
    }
}

// Returns the number after a field of the process status, or -1 if the file or the field is
// missing. The field includes its colon: a line "VmRSS:   12345 kB" gives 12345.
long statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Resets the peak so VmHWM tells the peak of what follows.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // If this can't be opened, the old peak stands and the growth reported for a later download
    // may include that of an earlier one.
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

struct Run {
    double seconds;
    long peakGrowthKb;
    qint64 bytes;
    // "started" or the error's message; main() prints it only when the size on disk is wrong.
    QString outcome;
};

Run download(const QString& url, std::optional<QString> digest) {
    resetPeak();
    // The baseline is taken anew for each download, so memory kept from earlier rounds is not
    // counted again.
    const long before = statusKb("VmRSS:");
    Run run{0, 0, 0, {}};
    qint64 lastReceivedCalls = 0;
    QElapsedTimer clock;
    clock.start();
    // Set after success and after a caught error alike, so the event loop below also ends when the
    // download throws.
    bool done = false;
    // The lambda captures nothing and gets everything as parameters. Parameters are copied into
    // the coroutine's frame, while captures live in the lambda object, which is gone after this
    // statement although the coroutine may still be suspended. The pointers stay valid because
    // this function doesn't return before the finished flag is set.
    auto task = [](QString u, std::optional<QString> d, qint64* calls, QString* outcome,
                   bool* finished) -> QCoro::Task<> {
        try {
            co_await UpdateService::downloadAndRunInstaller(u, d,
                                                            [calls](std::optional<double>) { ++*calls; });
            *outcome = QStringLiteral("started");
        } catch (const UpdateDownloadError& e) {
            *outcome = e.message();
        } catch (const std::exception& e) {
            *outcome = QString::fromUtf8(e.what());
        }
        *finished = true;
    }(url, digest, &lastReceivedCalls, &run.outcome, &done);
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.peakGrowthKb = statusKb("VmHWM:") - before;
    const QString path = UpdateService::lastInstallerPath();
    // A missing file has size 0, so a download that left nothing behind shows up as a wrong size.
    run.bytes = QFileInfo(path).size();
    // Removes the installer's whole folder so that rounds don't pile up on disk. The check for an
    // empty path is essential: QDir takes an empty path as the current directory, and that would
    // be deleted instead.
    if (!path.isEmpty()) QDir(QFileInfo(path).absolutePath()).removeRecursively();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 256;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // One megabyte is exactly 16 pieces, so 256 MB gives 4,096 and no partial piece is ever
    // needed.
    const size_t pieces = size_t(megabytes) * 1024 * 1024 / kPiece;
    const qint64 total = qint64(pieces * kPiece);

    QTemporaryDir temp;
    // QDir::tempPath() follows this variable on Unix, so temporary files made through it land in a
    // folder that is deleted at the end. It is set before the server thread exists, since changing
    // the environment is not thread-safe.
    qputenv("TMPDIR", temp.path().toUtf8());
    platform::overrideWindowsFacilitiesForTests(false);
    UpdateService::setDownloadGateForTesting(
        UpdateService::DownloadGate{{QStringLiteral("127.0.0.1")}, true});

    // Covers the same pieces in the same order as the server sends them; any change to one side
    // must be made to the other.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    {
        std::string piece;
        for (size_t i = 0; i < pieces; ++i) {
            fillPiece(piece, i);
            hash.addData(QByteArrayView(piece.data(), qsizetype(piece.size())));
        }
    }
    const QString digest = QString::fromLatin1(hash.result().toHex());

    httplib::Server server;
    // A sized reply ends at its length; only a chunked one says where it ends.
    auto provide = [pieces](size_t offset, httplib::DataSink& sink, bool chunked) {
        std::string piece;
        // Relies on every call writing exactly one full piece, which keeps the offset a multiple
        // of kPiece: offset 131072 is piece 2.
        fillPiece(piece, offset / kPiece);
        sink.write(piece.data(), piece.size());
        if (chunked && offset / kPiece + 1 >= pieces) sink.done();
        return true;
    };
    server.Get("/sized/Setup.exe", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(size_t(total), "application/octet-stream",
                                 [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                     // The requested length can be ignored because the total is a
                                     // whole number of pieces, so the last one ends exactly at the
                                     // announced size.
                                     return provide(offset, sink, false);
                                 });
    });
    server.Get("/chunked/Setup.exe", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider(
            "application/octet-stream",
            [provide](size_t offset, httplib::DataSink& sink) { return provide(offset, sink, true); });
    });
    // Bound before the thread starts, so the port is known here and the URLs can be built from it.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    std::printf("installer: %lld MB, rounds: %d; resident before: %ld kB\n", megabytes, rounds,
                statusKb("VmRSS:"));
    struct Variant {
        const char* name;
        QString path;
        bool withDigest;
    };
    const Variant variants[] = {
        {"length announced, no digest", QStringLiteral("/sized/Setup.exe"), false},
        {"length announced, digest checked", QStringLiteral("/sized/Setup.exe"), true},
        {"no length (chunked), no digest", QStringLiteral("/chunked/Setup.exe"), false}};
    int failures = 0;
    for (const Variant& v : variants) {
        std::vector<double> mbps;
        long worstPeak = 0;
        for (int r = 0; r < rounds; ++r) {
            const Run run =
                download(base + v.path, v.withDigest ? std::optional<QString>(digest) : std::nullopt);
            // Success is judged by the size on disk, not by the outcome text: the start is refused
            // even after a good download, so that text is an error message either way.
            if (run.bytes != total) {
                std::fprintf(stderr, "%s: wrote %lld of %lld bytes (%s)\n", v.name, run.bytes, total,
                             qPrintable(run.outcome));
                // A failed round is left out of the figures but makes the program return 1.
                ++failures;
                continue;
            }
            mbps.push_back(double(total) / (1024.0 * 1024.0) / run.seconds);
            worstPeak = std::max(worstPeak, run.peakGrowthKb);
        }
        // With no good round there is no first, last or middle value to read.
        if (mbps.empty()) continue;
        std::sort(mbps.begin(), mbps.end());
        std::printf(
            "%-34s throughput median %.0f MB/s (min %.0f, max %.0f); peak memory growth at most %.1f MB "
            "(aim under 16 MB)\n",
            v.name, mbps[mbps.size() / 2], mbps.front(), mbps.back(), worstPeak / 1024.0);
    }
    // Has to come before join(): the thread sits in listen_after_bind() until the server is
    // stopped.
    server.stop();
    serving.join();
    UpdateService::setDownloadGateForTesting(std::nullopt);
    return failures == 0 ? 0 : 1;
}
