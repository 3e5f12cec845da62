#pragma once

#include "app/models/update_info.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vantrel {

// What one look at the update manifest found. The settings page tells a failed check apart from "you
// are up to date"; the home screen only needs the update itself.
enum class UpdateCheckStatus {
    UpdateAvailable,  // `info` holds the published update
    SameVersion,      // the manifest names the version that runs
    Failed,           // no usable manifest: network, time-out, status, HTML page, bad JSON or types
};

struct UpdateCheckResult {
    UpdateCheckStatus status = UpdateCheckStatus::Failed;
    std::optional<UpdateInfo> info;
    QString
        failure;  // Failed: why, in French (the service out of reach, its refusal, an unreadable manifest)
};

// Why an installer download did not end with the installer started. `message` is French; the dialogs
// show it as it is for refusals and for a line too slow, which it names and tells how to get past. A
// transfer failure's message is the platform's, so the dialogs show their own "try again" text instead.
class UpdateDownloadError : public std::runtime_error {
public:
    enum class Kind {
        Refused,    // the address, the digest or the platform said no: trying again cannot help
        Transfer,   // network, HTTP status or file system: trying again may help
        Slow,       // the line carried too little (a time limit or the rate floor): try again later
        Cancelled,  // the one who started it ended it (DownloadCancellation)
    };
    UpdateDownloadError(Kind kind, const QString& message);
    Kind kind() const { return _kind; }
    QString message() const { return _message; }

private:
    Kind _kind;
    QString _message;
};

// Lets the one who started a download end it ("Annuler"): the download then raises
// UpdateDownloadError of kind Cancelled and leaves nothing behind. Copies share one state; cancelling
// before the download starts, after it ended, or twice does no harm. UI thread only.
class DownloadCancellation {
public:
    DownloadCancellation();
    void cancel();
    bool isCancelled() const;

private:
    friend class UpdateService;
    struct State;
    std::shared_ptr<State> _state;
};

// The update check against the web service's manifest and the installer download.
class UpdateService {
public:
    // The update when the manifest names a version other than the running one; none otherwise, every
    // failure included. Never raises.
    static QCoro::Task<std::optional<UpdateInfo>> checkForUpdate();
    // The same check, telling a failure apart from the running version. Never raises.
    static QCoro::Task<UpdateCheckResult> checkForUpdateResult();

    // Called on the UI thread after each received piece: received ÷ announced length, or none when the
    // reply announces no length.
    using ProgressCallback = std::function<void(std::optional<double>)>;

    // Downloads the installer from an https address on the allowed hosts (at most 10 redirects, each
    // only to such an address: an 11th ends it as a Refused failure that says so), into a fresh folder only
    // the current user can write, checks its SHA-256 when a digest is given (a mismatch deletes the file) and
    // starts it through the Windows shell. Completes once the installer has been started; raises
    // UpdateDownloadError on every failure. Where Windows is not available the file is downloaded and
    // checked, then the start is refused and the file stays. A transfer that receives nothing for
    // DownloadLimits::stall, carries less than the rate floor over its window, or lasts longer than
    // DownloadLimits::total, ends as a Slow failure; `cancellation` ends it at once.
    static QCoro::Task<> downloadAndRunInstaller(QString downloadUrl, std::optional<QString> expectedSha256,
                                                 ProgressCallback onProgress = {},
                                                 DownloadCancellation cancellation = {});

    // How long a download may wait for its next bytes, how slow it may go, and how long it may last in
    // all. A connection that trickles (a byte now and then) never stalls: the rate floor ends it once a
    // whole window has carried less than `floorBytesPerSecond` a second. 1 KiB/s is far below any line
    // still in use (an old mobile EDGE link carries some 20 KiB/s), so no genuine download, however slow,
    // falls under it; over 30 s, as long as the stall limit, a real link's pauses (a Wi-Fi roam, TCP's
    // retransmission back-off of several seconds) are ridden out. The total bounds the rest; an installer
    // of some hundred megabytes still arrives well within it on a slow line.
    struct DownloadLimits {
        std::chrono::milliseconds stall{30'000};
        std::chrono::milliseconds total{30 * 60'000};
        std::chrono::milliseconds rateWindow{30'000};
        qint64 floorBytesPerSecond = 1024;
    };
    // Tests shorten the limits; none restores the shipped ones.
    static void setDownloadLimitsForTesting(std::optional<DownloadLimits> limits);

    // Public under their design names, for the tests.
    // True when `version`, trimmed, is exactly the running version's text, trimmed.
    static bool _versionsEqual(const QString& version);
    // An error page served with status 200: HTML by its content type or by its first characters.
    static bool _looksLikeHtml(const QString& text, const QString& contentType);

    // The address gate of the download and of every redirect: https (or also http when `allowHttp`),
    // a host, and that host in lower case on `allowedHosts`.
    static bool _isAllowedDownloadUrl(const QUrl& url, const QStringList& allowedHosts,
                                      bool allowHttp = false);
    // The shipped list of allowed hosts (a build setting), lower-cased.
    static QStringList allowedDownloadHosts();
    // The name the installer is saved under: the address's last path segment when it ends in ".exe"
    // (any case) and Windows keeps it as one plain file name (no device name such as CON.exe, no ':'),
    // else "Vantrel-Setup.exe".
    static QString _installerFileName(const QUrl& url);

    // Tests download from the local fake service: these hosts over http or https instead of the
    // shipped gate. None restores the shipped gate.
    struct DownloadGate {
        QStringList hosts;
        bool allowHttp = false;
    };
    static void setDownloadGateForTesting(std::optional<DownloadGate> gate);
    // Where the last download was written (its folder stays while the installer may run).
    static QString lastInstallerPath();
};

}  // namespace vantrel
