#pragma once

#include "app/models/update_info.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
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
};

// Why an installer download did not end with the installer started. `message` is French and shown as
// it is for refusals; a transfer failure may come and go, so the dialogs show their own "try again"
// text for it instead.
class UpdateDownloadError : public std::runtime_error {
public:
    enum class Kind {
        Refused,   // the address, the digest or the platform said no: trying again cannot help
        Transfer,  // network, HTTP status or file system: trying again may help
    };
    UpdateDownloadError(Kind kind, const QString& message);
    Kind kind() const { return _kind; }
    QString message() const { return _message; }

private:
    Kind _kind;
    QString _message;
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

    // Downloads the installer from an https address on the allowed hosts (redirects only to such
    // addresses), into a fresh folder only the current user can write, checks its SHA-256 when a digest
    // is given (a mismatch deletes the file) and starts it through the Windows shell. Completes once the
    // installer has been started; raises UpdateDownloadError on every failure. Where Windows is not
    // available the file is downloaded and checked, then the start is refused and the file stays.
    static QCoro::Task<> downloadAndRunInstaller(QString downloadUrl, std::optional<QString> expectedSha256,
                                                 ProgressCallback onProgress = {});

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
    // (any case), else "Vantrel-Setup.exe".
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
