#pragma once

#include "app/common/json.h"
#include "app/platform/process_table.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vantrel {

// One network client kept for many reads of the monitor, by a reader that asks several times a second
// (the temperatures' refresh: the tree for the temperatures, again beside the native sources, and for
// the power). A client made per read starts a connection thread of its own and ends it with the read:
// three threads a second, which under Wine cost the application more than everything else it does on
// that tab. The kept client keeps its thread and, while the monitor serves, its connection. Made at
// the first read, on the thread that reads (the UI thread), and let go after the last copy of the
// services holding it: reads in flight hold it too.
class HwinfoClient {
public:
    HwinfoClient() = default;
    HwinfoClient(const HwinfoClient&) = delete;
    HwinfoClient& operator=(const HwinfoClient&) = delete;
    ~HwinfoClient();
    // The client, made at the first call.
    QNetworkAccessManager& network();

private:
    QNetworkAccessManager* _network = nullptr;
};

// The limits of one read of the hardware monitor's sensor tree. Each phase has its own: connecting the
// socket, opening the request (queueing and connecting together), the response head once the request
// is out, and the body once the head is in.
struct HwinfoLimits {
    std::chrono::milliseconds connect{2000};
    std::chrono::milliseconds open{3000};
    std::chrono::milliseconds head{3000};
    std::chrono::milliseconds body{3000};
};

// The module's state as the user is told it: each field is false or 0 from the first step that failed.
struct HwinfoDiagnostic {
    bool running = false;          // a process named LibreHardwareMonitor exists
    bool serverReachable = false;  // its web server answered the ping with 200
    int tempSensorCount = 0;       // temperature sensors of the tree that carry a value
    QString message;               // the French sentence shown to the user

    // Nothing to tell the user: it runs, serves and publishes at least one temperature.
    bool good() const { return running && serverReachable && tempSensorCount >= 1; }
    bool operator==(const HwinfoDiagnostic&) const = default;
};

// The hardware monitor (LibreHardwareMonitor), an outside program: its local web server, which
// publishes the sensor tree, its process, and its install and start on the temperatures tab's request
// (Windows only; elsewhere it is never installed, started or stopped). A plain value: copies share
// nothing, so concurrent reads (temperatures and power at once) each have their own connection, unless
// it was given a kept client (useClient), which its copies then share.
class HwinfoService {
public:
    static constexpr quint16 kMonitorPort = 8085;
    // The short limits of a ping: one start sequence may ping up to 21 times.
    static constexpr HwinfoLimits kPingLimits{std::chrono::milliseconds(800), std::chrono::milliseconds(1000),
                                              std::chrono::milliseconds(1000),
                                              std::chrono::milliseconds(1000)};

    // An install's progress: a fraction from 0 to 1 and a French status text, on the caller's thread.
    using Progress = std::function<void(double fraction, QString status)>;

    HwinfoService() : HwinfoService(kMonitorPort) {}
    explicit HwinfoService(quint16 port, HwinfoLimits limits = {}) : _port(port), _limits(limits) {}

    quint16 port() const { return _port; }
    const HwinfoLimits& limits() const { return _limits; }
    // Reads of the tree (fetchSensorTree, _fetchSensorTreeBody) go through `client`, shared with the
    // copies made from now on, instead of a client of their own each; none goes back to that.
    void useClient(std::shared_ptr<HwinfoClient> client) { _client = std::move(client); }

    // GET http://127.0.0.1:<port>/data.json with a network client of its own, closed (its connection
    // dropped) before the call returns, or through the kept client (useClient). The root object of the tree,
    // or none: refused, a limit run out, a status other than 200 (its body read and dropped), a redirect, a
    // body that is not strict UTF-8, not JSON, or whose root is not an object. Never raises; logs nothing.
    QCoro::Task<std::optional<Json>> fetchSensorTree() const;
    // The same read, giving the body of a 200 reply undecoded: the readers decode and walk it off the UI
    // thread in one go, and only their few readings come back.
    QCoro::Task<std::optional<QByteArray>> _fetchSensorTreeBody() const;
    // A body as the tree: strict UTF-8, JSON, an object root; none otherwise. Safe on any thread.
    static std::optional<Json> _decodeSensorTree(const QByteArray& body);

    // --- The module's install ---
    //
    // The monitor runs with administrator rights, so it lives where only administrators can change it:
    // a folder under ProgramData that an elevated script makes, owned by the administrators, with only
    // them and SYSTEM allowed to write (users may read and run). A folder that fails that check, or a
    // platform that cannot tell (every one but Windows), counts as not installed.

    // "<ProgramData>\Vantrel\sensors" (the empty text for ProgramData when it is not set).
    static QString installRoot();
    // installRoot() + "\LibreHardwareMonitor.exe".
    static QString exePath();
    // The program is in place and both the install root and its parent folder pass the
    // administrators-only check. False, without looking, where the module is not supported.
    static QCoro::Task<bool> isInstalled();

    // Where the archive comes from: the build's addresses and digest, or a test's. `stall` is how long
    // the transfer may receive nothing; `allowHttp` lets a test's loopback server answer over http.
    struct ArchiveSource {
        QStringList urls;
        QString sha256;
        std::chrono::milliseconds stall{45'000};
        std::chrono::milliseconds connect{20'000};
        bool allowHttp = false;
    };
    static ArchiveSource archiveSource();
    // Whether this version can install the module at all: its source names an address and carries the
    // archive's digest. Without the digest every download would be refused by its own check, so the
    // install is not offered.
    static bool installAvailable();
    // Tests point the download at their own server; none restores the build's source.
    static void setArchiveSourceForTesting(std::optional<ArchiveSource> source);
    // Tests decide which folders pass the administrators-only check (this platform reads none), and
    // shorten the start sequence's waits; none restores the real ones.
    static void setFolderCheckForTesting(std::optional<std::function<bool(const QString& folder)>> check);
    static void setPauseForTesting(
        std::optional<std::function<QCoro::Task<>(std::chrono::milliseconds)>> pause);

    // Downloads the archive (every address of the source in turn), checks it and has one elevated
    // script copy it into an administrators-only folder, check its digest there again, unpack it into
    // the install root and write the configuration. True once installed (or already so). Every
    // failure: false, its French text reported with the fraction 0 and kept in lastInstallError().
    static QCoro::Task<bool> downloadAndInstall(Progress progress);
    // The failure text of the last install, none before any and while a download runs.
    static std::optional<QString> lastInstallError();
    // One pass over the source's addresses into the file at `path` (created or truncated): none when
    // an archive whose first bytes are "PK" and whose digest is the source's arrived, else the reason
    // of the last attempt that failed. Reports the transfer's progress. Portable; never raises.
    static QCoro::Task<std::optional<QString>> _downloadArchive(QString path, Progress progress);
    // The elevated script of the install, as composed for the archive at `archivePath`.
    static QString _installScript(const QString& archivePath, const QString& sha256);

    // Makes sure the monitor runs and serves: an answering server is kept (its duplicates ended), a
    // process without a server is given 8 pings and then restarted; a fresh start rewrites the
    // configuration and starts the monitor from the install root in one elevated script (one consent
    // prompt). True when it serves, or when its process was seen after the start.
    QCoro::Task<bool> launchInBackground() const;
    // The elevated script of a fresh start.
    static QString _startScript();

    // Whether a process named LibreHardwareMonitor runs, read from the system's process table in this
    // process (the temperatures' refresh asks every second, so no program is started for it): none when
    // the table could not be read (Windows' words in the log); false at once where Windows' tools are not
    // available.
    static QCoro::Task<std::optional<bool>> checkRunning();
    // The same, raising BoostService::ReadingUnavailable with Windows' words when there is no answer.
    static QCoro::Task<bool> isRunning();
    // Tests answer the process table's lookup by name in its place; none goes back to the system's.
    static void _setProcessLookupForTests(std::function<platform::ProcessTableCount(const QString&)> lookup);

    // Ends every monitor process and waits for PowerShell. Raises, in Windows' own words, when the
    // processes could not be listed or one of them could not be ended. Nothing elsewhere.
    static QCoro::Task<> stopBackground();
    // Ends every monitor process but the one that started first; a failure is only logged (the one
    // kept was confirmed first). Nothing elsewhere.
    static QCoro::Task<> _killDuplicateInstances();
    // The monitor's configuration, written whole before a fresh start: hidden in the notification area,
    // its web server on the monitor's port, no sensor log, no start with Windows, every sensor family.
    static QByteArray _lhmConfigText();

    // Whether the web server answers GET /data.json with 200 within the ping's limits (its body
    // dropped). False on any error.
    QCoro::Task<bool> _pingServer() const;
    // The module's state, each step asked only when the one before it succeeded; a process check
    // without an answer says so rather than "not started".
    QCoro::Task<HwinfoDiagnostic> diagnose() const;
    // The temperature sensors of a decoded tree that carry a value: objects whose "Type" is
    // "temperature" (or "température"), any case, and whose "Value" is not empty, at any depth under
    // "Children" lists.
    static int _countTempSensors(const Json& tree);

private:
    quint16 _port;
    HwinfoLimits _limits;
    std::shared_ptr<HwinfoClient> _client;
};

}  // namespace vantrel
