#include "app/services/update_service.h"

#include "app/common/engine_scope.h"
#include "app/common/windows_names.h"
#include "app/config/build_config.h"
#include "app/platform/private_folder.h"
#include "app/platform/process_launcher.h"
#include "app/platform/windows_facilities.h"
#include "app/services/web_outcome.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <utility>

namespace vantrel {

namespace {

const QString kDefaultInstallerName = QStringLiteral("Vantrel-Setup.exe");
const QString kInvalidAddress = QStringLiteral("URL de téléchargement invalide ou non autorisée.");
const QString kIntegrityFailed = QStringLiteral(
    "Vérification d'intégrité échouée : le fichier téléchargé ne correspond pas à celui publié par Vantrel. "
    "Installation annulée par sécurité.");
const QString kWindowsOnly = QStringLiteral("L'installation automatique n'est possible que sous Windows.");
const QString kStartFailed = QStringLiteral("Impossible de lancer l'installateur.");
const QString kCancelled = QStringLiteral("Téléchargement annulé.");
const QString kStalled =
    QStringLiteral("Le téléchargement ne reçoit plus rien. Vérifiez votre connexion, puis réessayez.");
const QString kTooSlow = QStringLiteral(
    "La connexion est trop lente : le téléchargement n'avance presque plus. Réessayez plus tard ou "
    "depuis une autre connexion.");
const QString kTooLong = QStringLiteral(
    "Le téléchargement prend trop de temps. Réessayez plus tard ou depuis une autre connexion.");

constexpr std::chrono::milliseconds kCheckTimeout{5000};
// Redirects followed at most; the next one ends the download.
constexpr int kMaxRedirects = 10;
const QString kTooManyRedirects =
    QStringLiteral("Téléchargement échoué : trop de redirections (plus de %1).").arg(kMaxRedirects);
// The reply keeps at most this much unread: the file write keeps pace, so memory stays flat whatever
// the installer's size.
constexpr qint64 kReadBufferBytes = 1 << 20;
constexpr qint64 kPieceBytes = 256 * 1024;

// How often the rate is judged, as a share of its window: the span judged is at most a tenth longer.
constexpr int kRateSamplesPerWindow = 10;
constexpr std::chrono::milliseconds kShortestRateTick{10};

std::optional<UpdateService::DownloadGate> gTestGate;
std::optional<UpdateService::DownloadLimits> gTestLimits;
EngineScoped<QString> gLastInstallerPath;

// What the reply's signals and the waiting coroutine share; owned by both, so neither outlives it.
struct DownloadState {
    QFile file;
    qint64 received = 0;
    QPointer<QNetworkReply> reply;  // the request of the hop under way
    bool redirectRefused = false;
    bool tooManyRedirects = false;
    bool cancelled = false;
    QString timeLimit;  // which limit (time or rate) ended the transfer, as the error says it
    QString writeError;
    UpdateService::ProgressCallback onProgress;

    // Copies what the reply holds to the file. Only a 200 reply's body is the installer: the body of
    // an error status or of a redirect is read and dropped.
    void drain(QNetworkReply* reply) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (cancelled || !timeLimit.isEmpty() || !writeError.isEmpty() || redirectRefused ||
            !status.isValid() || status.toInt() != 200) {
            reply->skip(reply->bytesAvailable());
            return;
        }
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            writeError = file.errorString();
            reply->abort();
            return;
        }
        bool wrote = false;
        while (reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(kPieceBytes);
            if (piece.isEmpty()) break;
            if (file.write(piece) != piece.size()) {
                writeError = file.errorString();
                reply->abort();
                return;
            }
            received += piece.size();
            wrote = true;
        }
        if (!wrote || !onProgress) return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 announced = length.isValid() ? length.toLongLong() : 0;
        if (announced >= 1)
            onProgress(std::min(1.0, double(received) / double(announced)));
        else
            onProgress(std::nullopt);
    }
};

// The installer's bytes received so far, noted now and then, to judge the rate over the last window.
class RateFloor {
public:
    RateFloor(std::chrono::milliseconds window, qint64 bytesPerSecond)
        : _windowMs(window.count()), _bytesPerSecond(bytesPerSecond) {
        _samples.push_back({0, 0});
    }

    // Notes `received` at `nowMs` (since the start); true once a whole window has passed that carried
    // less than the floor.
    bool below(qint64 nowMs, qint64 received) {
        _samples.push_back({nowMs, received});
        const qint64 windowStart = nowMs - _windowMs;
        // The newest note at or before the window's start opens the span judged.
        while (_samples.size() >= 2 && _samples[1].first <= windowStart) _samples.pop_front();
        const auto [fromMs, fromBytes] = _samples.front();
        if (fromMs > windowStart) return false;
        return (received - fromBytes) * 1000 < _bytesPerSecond * (nowMs - fromMs);
    }

private:
    qint64 _windowMs;
    qint64 _bytesPerSecond;
    std::deque<std::pair<qint64, qint64>> _samples;
};

bool isDownloadRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool downloadUrlAllowed(const QUrl& url) {
    if (gTestGate) return UpdateService::_isAllowedDownloadUrl(url, gTestGate->hosts, gTestGate->allowHttp);
    return UpdateService::_isAllowedDownloadUrl(url, UpdateService::allowedDownloadHosts());
}

QString sha256Hex(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

}  // namespace

struct DownloadCancellation::State {
    bool cancelled = false;
    std::function<void()> abort;  // set while a download runs
};

DownloadCancellation::DownloadCancellation() : _state(std::make_shared<State>()) {}

void DownloadCancellation::cancel() {
    if (_state->cancelled) return;
    _state->cancelled = true;
    // A copy: the download may end, and forget this, while it aborts.
    if (const std::function<void()> abort = _state->abort) abort();
}

bool DownloadCancellation::isCancelled() const {
    return _state->cancelled;
}

UpdateDownloadError::UpdateDownloadError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), _kind(kind), _message(message) {}

bool UpdateService::_versionsEqual(const QString& version) {
    return version.trimmed() == QString::fromUtf8(config::kAppVersionText).trimmed();
}

bool UpdateService::_looksLikeHtml(const QString& text, const QString& contentType) {
    if (contentType.toLower().contains(QLatin1String("text/html"))) return true;
    const QString start = text.trimmed().left(16).toLower();
    return start.startsWith(QLatin1String("<!doctype html")) || start.startsWith(QLatin1String("<html"));
}

QStringList UpdateService::allowedDownloadHosts() {
    QStringList hosts;
    for (const QString& host : QString::fromUtf8(config::kUpdateAllowedHosts).split(QLatin1Char(';'))) {
        const QString cleaned = host.trimmed().toLower();
        if (!cleaned.isEmpty()) hosts << cleaned;
    }
    return hosts;
}

bool UpdateService::_isAllowedDownloadUrl(const QUrl& url, const QStringList& allowedHosts, bool allowHttp) {
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && !(allowHttp && scheme == QLatin1String("http"))) return false;
    const QString host = url.host().toLower();
    return !host.isEmpty() && allowedHosts.contains(host);
}

QString UpdateService::_installerFileName(const QUrl& url) {
    QString segment = url.path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1);
    // A name Windows reads as something else (a stream after ':', a device such as CON or NUL) is not
    // taken: the shell would open another file, or none, than the one whose digest was checked.
    if (isPlainWindowsName(segment) && segment.size() > 4 &&
        segment.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return segment;
    return kDefaultInstallerName;
}

void UpdateService::setDownloadLimitsForTesting(std::optional<DownloadLimits> limits) {
    gTestLimits = limits;
}

void UpdateService::setDownloadGateForTesting(std::optional<DownloadGate> gate) {
    if (gate)
        for (QString& host : gate->hosts) host = host.toLower();
    gTestGate = std::move(gate);
}

QString UpdateService::lastInstallerPath() {
    return gLastInstallerPath.has() ? gLastInstallerPath.get() : QString();
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::checkForUpdate() {
    const UpdateCheckResult result = co_await checkForUpdateResult();
    co_return result.info;
}

QCoro::Task<UpdateCheckResult> UpdateService::checkForUpdateResult() {
    UpdateCheckResult failed;
    try {
        WebRequest request;
        // A fresh query each time, so that no cache on the way answers with an old manifest.
        request.path =
            QStringLiteral("/update.json?t=") + QString::number(QDateTime::currentMSecsSinceEpoch());
        request.timeout = kCheckTimeout;
        request.extraHeaders = {{"Cache-Control", "no-cache, no-store, must-revalidate"},
                                {"Pragma", "no-cache"},
                                {"Expires", "0"}};
        const WebReply reply = co_await sendWebRequest(std::move(request));
        // Any other 2xx than 200 is no manifest either.
        failed.failure = webFailureOf(reply).sentence();
        if (!reply.completed || reply.status != 200) co_return failed;
        const QString text = reply.text.trimmed();
        // Captive portals and error pages come with status 200.
        if (_looksLikeHtml(text, reply.contentType)) co_return failed;
        const std::optional<Json> manifest = parseJson(text);
        if (!manifest) co_return failed;
        std::optional<UpdateInfo> info = UpdateInfo::fromManifest(*manifest);
        if (!info) co_return failed;
        if (_versionsEqual(info->latest_version))
            co_return UpdateCheckResult{UpdateCheckStatus::SameVersion, {}, {}};
        co_return UpdateCheckResult{UpdateCheckStatus::UpdateAvailable, std::move(info), {}};
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Update] check failed:" << e.what();
        failed.failure = QStringLiteral("Réponse illisible du service Vantrel.");
    }
    co_return failed;
}

QCoro::Task<> UpdateService::downloadAndRunInstaller(QString downloadUrl,
                                                     std::optional<QString> expectedSha256,
                                                     ProgressCallback onProgress,
                                                     DownloadCancellation cancellation) {
    const QUrl url(downloadUrl.trimmed(), QUrl::StrictMode);
    if (!downloadUrlAllowed(url))
        throw UpdateDownloadError(UpdateDownloadError::Kind::Refused, kInvalidAddress);
    if (cancellation.isCancelled())
        throw UpdateDownloadError(UpdateDownloadError::Kind::Cancelled, kCancelled);
    const DownloadLimits limits = gTestLimits.value_or(DownloadLimits{});

    // A folder of its own that other users cannot write: nobody can swap the checked file for another
    // before the shell opens it.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vantrel-update-XXXXXX"));
    if (!folder.isValid())
        throw UpdateDownloadError(UpdateDownloadError::Kind::Transfer, folder.errorString());
    std::string why;
    if (!platform::restrictFolderToCurrentUser(QDir::toNativeSeparators(folder.path()).toStdString(), &why))
        throw UpdateDownloadError(UpdateDownloadError::Kind::Transfer, QString::fromStdString(why));
    const QString path = folder.filePath(_installerFileName(url));

    auto state = std::make_shared<DownloadState>();
    state->file.setFileName(path);
    state->onProgress = std::move(onProgress);

    // Deleted later, never inside the call: the last reply may finish (and resume this coroutine) from
    // within one of its own signals or a limit's, which must not be destroyed under them. The limits
    // below are its children, and so are the replies of every hop.
    auto* network = new QNetworkAccessManager();
    const auto closeNetwork = qScopeGuard([network] { network->deleteLater(); });

    // A connection that goes silent, or trickles for ever, must not keep the user waiting: the update
    // dialog offers nothing else while it downloads. The limits span every hop of the download.
    const auto endFor = [state](const QString& why) {
        if (!state->reply || state->reply->isFinished()) return;
        state->timeLimit = why;
        state->reply->abort();
    };
    auto* stall = new QTimer(network);
    stall->setSingleShot(true);
    QObject::connect(stall, &QTimer::timeout, network, [endFor] { endFor(kStalled); });
    auto* total = new QTimer(network);
    total->setSingleShot(true);
    QObject::connect(total, &QTimer::timeout, network, [endFor] { endFor(kTooLong); });
    // A byte now and then restarts the stall timer for ever: the rate floor ends such a trickle.
    auto* rateTick = new QTimer(network);
    const auto rateClock = std::make_shared<QElapsedTimer>();
    rateClock->start();
    const auto floor = std::make_shared<RateFloor>(limits.rateWindow, limits.floorBytesPerSecond);
    QObject::connect(rateTick, &QTimer::timeout, network, [endFor, rateClock, floor, state] {
        if (floor->below(rateClock->elapsed(), state->received)) endFor(kTooSlow);
    });
    stall->start(limits.stall);
    total->start(limits.total);
    rateTick->start(std::max(kShortestRateTick, limits.rateWindow / kRateSamplesPerWindow));
    cancellation._state->abort = [state] {
        state->cancelled = true;
        if (state->reply && !state->reply->isFinished()) state->reply->abort();
    };
    const auto forgetCancel = qScopeGuard([cancel = cancellation._state] { cancel->abort = nullptr; });

    // Redirects are followed here, one fresh request per hop, rather than by Qt: Qt 6.4 connects
    // redirectAllowed() to its own follow-up once more for every hop it posts, so that from the second
    // redirect on one permission starts several requests at once on the same reply, whose answers then
    // mix (a status 100 that no server sent) and corrupt its memory. Each hop passes the same gate as the
    // address itself.
    QUrl address = url;
    QNetworkReply* reply = nullptr;
    for (int redirects = 0;; ++redirects) {
        QNetworkRequest request(address);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        reply = network->get(request);
        state->reply = reply;
        reply->setReadBufferSize(kReadBufferBytes);
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [state, reply] { state->drain(reply); });
        // Any bytes count as a sign of life, those of a redirect or an error page too.
        QObject::connect(reply, &QNetworkReply::downloadProgress, stall, [stall] { stall->start(); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, stall, [stall] { stall->start(); });

        co_await reply;
        state->drain(reply);

        const QVariant hopStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (state->cancelled || !state->timeLimit.isEmpty() || !state->writeError.isEmpty() ||
            !hopStatus.isValid() || !isDownloadRedirect(hopStatus.toInt()))
            break;
        const QString location = QString::fromUtf8(reply->rawHeader("Location")).trimmed();
        // A redirect without an address ends on its status.
        if (location.isEmpty()) break;
        if (redirects == kMaxRedirects) {
            qDebug().noquote() << "[Update] more than" << kMaxRedirects << "redirects";
            state->tooManyRedirects = true;
            break;
        }
        const QUrl next = reply->url().resolved(QUrl(location, QUrl::StrictMode));
        if (!downloadUrlAllowed(next)) {
            qDebug().noquote() << "[Update] redirect refused to host" << next.host();
            state->redirectRefused = true;
            break;
        }
        reply->deleteLater();
        address = next;
    }
    stall->stop();
    total->stop();
    rateTick->stop();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : -1;
    QString failure;
    auto kind = UpdateDownloadError::Kind::Transfer;
    if (state->cancelled) {
        failure = kCancelled;
        kind = UpdateDownloadError::Kind::Cancelled;
    } else if (!state->timeLimit.isEmpty()) {
        failure = state->timeLimit;
        kind = UpdateDownloadError::Kind::Slow;
    } else if (state->redirectRefused) {
        failure = kInvalidAddress;
        kind = UpdateDownloadError::Kind::Refused;
    } else if (state->tooManyRedirects) {
        failure = kTooManyRedirects;
        kind = UpdateDownloadError::Kind::Refused;
    } else if (!state->writeError.isEmpty()) {
        failure = state->writeError;
    } else if (status > 0 && status != 200) {
        failure =
            QStringLiteral("Téléchargement échoué (HTTP ") + QString::number(status) + QStringLiteral(").");
    } else if (reply->error() != QNetworkReply::NoError || status < 0) {
        failure = reply->errorString();
    } else if (!state->file.isOpen() && !state->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failure = state->file.errorString();  // an empty installer still gets its file, and fails its check
    }
    if (state->file.isOpen()) {
        if (!state->file.flush() && failure.isEmpty()) failure = state->file.errorString();
        state->file.close();
    }
    if (!failure.isEmpty()) {
        qDebug().noquote() << "[Update] download failed:" << failure;
        throw UpdateDownloadError(kind, failure);  // the folder and what it holds go with it
    }

    const QString expected = expectedSha256.value_or(QString()).trimmed().toLower();
    if (!expected.isEmpty() && sha256Hex(path) != expected) {
        QFile::remove(path);
        qDebug().noquote() << "[Update] digest mismatch; installer deleted";
        throw UpdateDownloadError(UpdateDownloadError::Kind::Refused, kIntegrityFailed);
    }

    // From here the file stays: the installer runs from it, or the user may start it by hand.
    folder.setAutoRemove(false);
    gLastInstallerPath.get() = path;
    if (!platform::windowsFacilitiesAvailable())
        throw UpdateDownloadError(UpdateDownloadError::Kind::Refused, kWindowsOnly);
    const QStringList arguments{QDir::toNativeSeparators(path)};
    if (!processLauncher().startDetached(QStringLiteral("explorer.exe"), arguments))
        throw UpdateDownloadError(UpdateDownloadError::Kind::Refused, kStartFailed);
}

}  // namespace vantrel
