/*
 * Picks the folder for the user's data, opens three boxes in it, and serves settings, the account
 * token and launcher entries from them. initialize tries the Vantrel folder in Documents, then the
 * application support folder, and otherwise ends in a degraded mode without boxes. Files from
 * older places are brought in before the boxes open; the encryption key and an old plain token are
 * handled while they open. The accessors read the boxes held in Impl, so they give only defaults
 * until initialize has finished. Reads and setting writes absorb box errors, while launcher writes
 * throw.
 */
#include "app/services/storage_service.h"

#include "app/common/file_presence.h"
#include "app/common/iso_time.h"
#include "app/platform/box_store.h"
#include "app/platform/data_protection.h"
#include "app/platform/file_lock.h"
#include "app/platform/user_folders.h"

#include <QCoroTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QRandomGenerator>
#include <QSysInfo>

#include <algorithm>

namespace vantrel {

namespace {

// The last attempt returns without waiting, so n attempts wait n - 1 times: 12 in Documents wait
// 11 × 250 ms = 2.75 s, and 8 in the support folder 7 × 250 ms = 1.75 s.
constexpr std::chrono::milliseconds kRetryDelay{250};
constexpr int kDocumentsAttempts = 12;
constexpr int kSupportAttempts = 8;
// Counted in QString characters, not in bytes: readDiagnosticLog compares it with the decoded
// text.
constexpr qsizetype kReportTail = 32768;
// In bytes. The size also tells a bare key from a protected one when the key file is read, and it
// must stay a multiple of 4 because the generator fills whole 32-bit words.
constexpr int kKeySize = 32;

const QString kVantrelFolder = QStringLiteral("Vantrel");
// Lies in the Vantrel folder; once there, files are no longer moved in from the Documents root.
const QString kSentinel = QStringLiteral(".vantrel_v3_migrated");
const QString kOldSentinel = QStringLiteral(".vantrel_v2_migrated");
// The same key names the token in the secure box and, for older data, in the settings box.
const QString kTokenKey = QStringLiteral("account_token");

QString boxData(const char* box) {
    return BoxStore::dataFileName(QString::fromLatin1(box));
}
QString boxLock(const char* box) {
    return BoxStore::lockFileName(QString::fromLatin1(box));
}

// SQLite keeps recent commits in "<data>-wal" until they are folded into the data file; a data file
// carried to another folder takes its log along or loses them.
QString walOf(const QString& dataFile) {
    return dataFile + QStringLiteral("-wal");
}
// SQLite rebuilds this shared-memory index from the log, so a move deletes it with the old data
// file and never copies it.
QString shmOf(const QString& dataFile) {
    return dataFile + QStringLiteral("-shm");
}
// Only data files have a log and an index beside them; lock files, the key file and the JSON
// histories travel alone.
bool isDataFile(const QString& file) {
    return file.endsWith(QStringLiteral(".sqlite"));
}

// Windows paths go through wide characters, since a narrow string would be read in the system's
// code page and could lose letters such as accents; elsewhere the bytes are those Qt itself uses
// for file names.
std::filesystem::path toFsPath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The fallback is for an unset variable only: one that is set but empty comes back empty.
QString envOr(const char* name, const QString& fallback) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : fallback;
}

// Log lines of this process, shared by every StorageService object; lines is read and changed only
// with mutex held.
struct Diagnostics {
    QMutex mutex;
    QStringList lines;
};

Diagnostics& diagnostics() {
    // Built on first use, so logging does not depend on the order in which static objects are
    // constructed.
    static Diagnostics d;
    return d;
}

std::string cannotCreate(const QString& folder) {
    return QStringLiteral("impossible de créer le dossier %1")
        .arg(QDir::toNativeSeparators(folder))
        .toStdString();
}

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// QFile::copy refuses to overwrite; the callers already checked that the target is absent.
void copyFile(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.copy(to)) throw std::runtime_error(source.errorString().toStdString());
}

// Throws instead of returning false, so that the migration loop logs the reason and goes on with
// the next file.
void removeFile(const QString& path) {
    QFile file(path);
    if (!file.remove()) throw std::runtime_error(file.errorString().toStdString());
}

// Adapts the platform's functions, which work on DataProtection::Bytes, to the QByteArray form of
// KeyProtection. A refusal stays an empty optional, which the key code must check.
StorageService::KeyProtection platformKeyProtection() {
    auto wrap = [](auto function) {
        return [function](const QByteArray& in) -> std::optional<QByteArray> {
            const DataProtection::Bytes bytes(in.begin(), in.end());
            const std::optional<DataProtection::Bytes> out = function(bytes);
            if (!out) return std::nullopt;
            return QByteArray(reinterpret_cast<const char*>(out->data()), qsizetype(out->size()));
        };
    };
    // The order matters: protect first, unprotect second.
    return {wrap(&DataProtection::protect), wrap(&DataProtection::unprotect)};
}

// What the user reads about a box that started anew.
QString recreatedSentence(const QString& box) {
    if (box == QLatin1String(StorageService::kAppsBox))
        return QStringLiteral(
            "Votre bibliothèque de jeux et d'applications a été réinitialisée car le fichier "
            "était endommagé.");
    if (box == QLatin1String(StorageService::kSecureBox))
        return QStringLiteral(
            "Votre session a été réinitialisée car le fichier était endommagé : "
            "reconnectez-vous.");
    // Any name other than the two above ends here, so a new box needs its own sentence before this
    // line.
    return QStringLiteral("Vos réglages ont été réinitialisés car le fichier était endommagé.");
}

const QString kDegradedNotice = QStringLiteral(
    "Stockage indisponible : aucun dossier de données n'est utilisable. Vos jeux et réglages ne seront pas "
    "enregistrés pendant cette session.");

}  // namespace

// Being a BoxError, it also reaches callers that only catch box failures.
StorageUnavailableError::StorageUnavailableError()
    : BoxError("stockage indisponible, rien n'a été enregistré (aucun dossier de données utilisable)") {}

// The boxes are null before the start, after a failed attempt and in degraded mode, so each
// accessor checks its box before using it.
struct StorageService::Impl {
    std::unique_ptr<Box> apps;
    std::unique_ptr<Box> settings;
    std::unique_ptr<Box> secure;
    // Says that the choice of a folder is over, not that a box is open: it is also true in
    // degraded mode.
    bool initialized = false;
    // True while one initialize call is suspended or running; other callers wait on it.
    bool initializing = false;
    // Set only after all the boxes opened, so it stays empty in degraded mode.
    QString folder;
    KeyProtection keyProtection = platformKeyProtection();
    QStringList recreated;  // boxes started anew at this start
    bool noticeTaken = false;
};

StorageService::StorageService(QObject* parent) : QObject(parent), _impl(std::make_unique<Impl>()) {}

StorageService::~StorageService() = default;

// The functions are used when _openBoxes loads the key, so a replacement has to be set before
// initialize; a key already loaded is not touched.
void StorageService::setKeyProtection(KeyProtection protection) {
    _impl->keyProtection = std::move(protection);
}

bool StorageService::isInitialized() const {
    return _impl->initialized;
}

bool StorageService::isDegraded() const {
    // The initialized test is needed because the boxes are null before the start too.
    return _impl->initialized && !_impl->apps && !_impl->settings && !_impl->secure;
}

QString StorageService::storageFolder() const {
    return _impl->folder;
}

QStringList StorageService::recreatedBoxes() const {
    return _impl->recreated;
}

// Gives the notice at most once. A call before initialize has finished returns none without using
// it up, so the caller can ask again later.
std::optional<QString> StorageService::takeStartupNotice() {
    if (_impl->noticeTaken || !_impl->initialized) return std::nullopt;
    _impl->noticeTaken = true;
    // Checked before the recreated boxes: a box may have been started anew during an attempt that
    // then failed, and its name stays in the list even when no folder worked in the end.
    if (isDegraded()) return kDegradedNotice;
    if (_impl->recreated.isEmpty()) return std::nullopt;
    QStringList sentences;
    for (const QString& box : _impl->recreated) sentences << recreatedSentence(box);
    sentences << QStringLiteral(
                     "Une copie du fichier endommagé est conservée pour le support dans «\u00A0%1\u00A0».")
                     .arg(QDir::toNativeSeparators(_impl->folder));
    return sentences.join(QLatin1Char(' '));
}

// --- Choosing the folder ---------------------------------------------------------------------------

QCoro::Task<> StorageService::initialize() {
    // The service may be destroyed while this coroutine sleeps. After each co_await, self must be
    // checked before _impl or any other member is touched.
    QPointer<StorageService> self(this);
    // A second caller waits for the first instead of opening the boxes twice.
    while (_impl->initializing) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (!self) co_return;
    }
    // Callers that waited above leave here, as do later calls. Degraded mode counts as
    // initialized, so the folders are not tried again in the same run.
    if (_impl->initialized) co_return;
    // Set before the first suspension that follows, so that a second call sees it. The return
    // paths below that leave the service alive clear it; a new one must do the same or waiting
    // callers would poll forever.
    _impl->initializing = true;

    // Launcher entries are stored as AppItem values, so their adapter is registered before a box
    // is opened. The registry belongs to BoxStore, not to this object, hence the check.
    if (!BoxStore::isAdapterRegistered(AppItemAdapter::kTypeId))
        BoxStore::registerAdapter(std::make_shared<AppItemAdapter>());

    std::optional<QString> documents;
    try {
        // Also creates the folder and moves older files into it, which has to happen while no box
        // is open on them.
        documents = getVantrelDocumentsDir();
    } catch (const std::exception& e) {
        logDiag(QStringLiteral("Failed to get documents dir: ") + errorText(e));
    }
    logDiag(QStringLiteral("Trying Documents path: ") + documents.value_or(QStringLiteral("null")));
    if (documents) {
        const bool ok = co_await _tryInitAt(*documents, QStringLiteral("documents"), kDocumentsAttempts);
        if (!self) co_return;
        if (ok) {
            _impl->initializing = false;
            co_return;
        }
    }

    logDiag(QStringLiteral("Documents path unusable, falling back to AppData support dir"));
    std::optional<QString> support;
    try {
        const QString folder = UserFolders::appSupport();
        if (folder.isEmpty())
            throw std::runtime_error("aucun dossier de données d'application sur ce système");
        if (!QDir().mkpath(folder)) throw std::runtime_error(cannotCreate(folder));
        support = QDir::cleanPath(folder);
    } catch (const std::exception& e) {
        logDiag(QStringLiteral("Failed to get support dir: ") + errorText(e));
    }
    if (support) {
        // Runs before the boxes open, so that they open on the copied data. Nothing is copied when
        // both paths are the same folder, or when the Documents path could not be found at all.
        if (documents && QDir::cleanPath(*documents) != *support) _copyLegacyToSupport(*documents, *support);
        const bool ok = co_await _tryInitAt(*support, QStringLiteral("appdata"), kSupportAttempts);
        if (!self) co_return;
        if (ok) {
            _impl->initializing = false;
            co_return;
        }
    }

    logDiag(QStringLiteral("All storage backends failed, entering degraded mode"));
    // Set without any box: waiting callers go on, reads give defaults, setSetting returns false
    // and addApp throws StorageUnavailableError.
    _impl->initialized = true;
    _impl->initializing = false;
}

// Returns true with all three boxes open, or false with none left open by this call. The strings
// are taken by value because a coroutine's reference parameters could outlive what they refer to
// across the sleeps.
QCoro::Task<bool> StorageService::_tryInitAt(QString folder, QString label, int attempts) {
    QPointer<StorageService> self(this);
    try {
        // Boxes are later opened by name alone, so the home decides which files they use. A
        // failure here is not retried.
        BoxStore::setHome(folder);
    } catch (const std::exception& e) {
        logDiag(QStringLiteral("Setting the store home failed at %1: %2").arg(folder, errorText(e)));
        co_return false;
    }
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        // co_await is not allowed inside a catch handler, so the outcome leaves the try block in
        // error and lockBusy, and the sleep comes after it.
        QString error;
        bool lockBusy = false;
        try {
            if (!_isAppsLockAvailable(folder)) {
                if (attempt < attempts) {
                    lockBusy = true;
                } else {
                    // On the last attempt a busy lock becomes an error, so that it takes the same
                    // path as other failures: log, then return false.
                    throw BoxLockedError(
                        QStringLiteral("%1 is held by another process").arg(boxLock(kAppsBox)).toStdString());
                }
            } else {
                _openBoxes(folder);
                _impl->initialized = true;
                _impl->folder = folder;
                logDiag(QStringLiteral("StorageService OK at %1 (%2), apps=%3")
                            .arg(folder, label)
                            .arg(_impl->apps->size()));
                co_return true;
            }
        } catch (const std::exception& e) {
            error = errorText(e);
        }

        if (lockBusy) {
            logDiag(QStringLiteral("Lock busy at %1 (%2), retry %3/%4")
                        .arg(folder, label)
                        .arg(attempt)
                        .arg(attempts));
        } else {
            // Our own half-opened boxes would hold their locks against the next attempt.
            _closePartialBoxes();
            if (attempt == attempts) {
                logDiag(QStringLiteral("Init failed at %1 (%2) after %3 attempts: %4")
                            .arg(folder, label)
                            .arg(attempts)
                            .arg(error));
                // Returns before the sleep: no attempt would follow the wait.
                co_return false;
            }
            logDiag(QStringLiteral("Init attempt %1/%2 at %3 failed: %4")
                        .arg(attempt)
                        .arg(attempts)
                        .arg(folder, error));
        }
        co_await QCoro::sleepFor(kRetryDelay);
        if (!self) co_return false;
    }
    // Reached only when attempts is below 1, since the last pass of the loop returns by itself.
    co_return false;
}

// Throws on the first step that fails, and _tryInitAt then closes whatever was already opened. The
// apps and settings boxes come first, but they are not kept alone if the key or the secure box
// fails.
void StorageService::_openBoxes(const QString& folder) {
    _impl->apps = _openBox(kAppsBox);
    _impl->settings = _openBox(kSettingsBox);
    const QByteArray key = _getOrCreateEncryptionKey(folder);
    _impl->secure = _openBox(kSecureBox, key);
    // Needs both the settings box and the secure box open, so it comes last.
    _moveLegacyToken();
}

// Each box stands on its own: a damaged file costs that box's content, never the other boxes, and
// retrying it would only fail again the same way.
std::unique_ptr<Box> StorageService::_openBox(const char* name, std::optional<QByteArray> key) {
    BoxStore::Opened opened = BoxStore::openOrRecreate(QString::fromLatin1(name), std::move(key));
    // A set-aside file is the sign that the box was damaged and started empty.
    if (!opened.setAsideFile.isEmpty()) {
        logDiag(QStringLiteral("Box %1 was damaged (%2); kept as %3 and started empty")
                    .arg(QString::fromLatin1(name), opened.damage, opened.setAsideFile));
        // A box may be started anew in Documents and again in the support folder; its name is kept
        // once, so the user reads one sentence about it.
        if (!_impl->recreated.contains(QString::fromLatin1(name)))
            _impl->recreated << QString::fromLatin1(name);
    }
    // The move is spelled out because returning a member of a local object would otherwise try to
    // copy the unique_ptr.
    return std::move(opened.box);
}

// Older versions kept the token in the plain settings box.
void StorageService::_moveLegacyToken() {
    std::optional<QVariant> legacy;
    try {
        legacy = _impl->settings->get(kTokenKey);
    } catch (const BoxError&) {
        return;  // unreadable: nothing to carry over
    }
    // An empty text or a value of another type is not taken for a token and stays where it is.
    if (!legacy || legacy->metaType().id() != QMetaType::QString || legacy->toString().isEmpty()) return;
    // Written to the secure box before it is removed from the settings: if the write throws, the
    // old copy is still there for the next attempt.
    _impl->secure->put(kTokenKey, *legacy);
    _impl->settings->remove(kTokenKey);
}

void StorageService::_closePartialBoxes() {
    // An attempt may fail after one or two boxes, so null entries are expected. close comes before
    // reset, which needs a live object to call it on.
    for (std::unique_ptr<Box>* box : {&_impl->apps, &_impl->settings, &_impl->secure}) {
        if (*box) (*box)->close();
        box->reset();
    }
}

bool StorageService::_isAppsLockAvailable(const QString& folder) {
    // Only the apps lock is probed, as a sign that another instance uses the folder. The answer
    // holds for that moment; an error when the boxes are opened goes through the same retry loop.
    return FileLock::isAvailable(toFsPath(folder + QLatin1Char('/') + boxLock(kAppsBox)));
}

// The file holds base64 text of either a bare 32-byte key or a protected one. A file that is
// missing, cannot be opened or gives no 32-byte key leads to a new key, written over the same
// path. Throws when a new key cannot be protected or stored.
QByteArray StorageService::_getOrCreateEncryptionKey(const QString& folder) {
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(kKeyFileName);
    const KeyProtection& protection = _impl->keyProtection;

    // Protects, encodes and writes the key, and throws if protection or writing fails. The two
    // callers differ: a bare key is still used after a failure, a new one is not.
    auto writeKeyFile = [&](const QByteArray& key) {
        const std::optional<QByteArray> sealed = protection.protect(key);
        if (!sealed) throw std::runtime_error("le système a refusé de protéger la clé du stockage");
        const QByteArray text = sealed->toBase64();
        std::string error;
        if (!DataProtection::writeOwnerOnlyFile(toFsPath(path),
                                                DataProtection::Bytes(text.begin(), text.end()), &error))
            throw std::runtime_error(error);
    };

    QFile file(path);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        // Decoding below stops at any character outside base64, so a line break at the end of the
        // file has to go first.
        const QByteArray text = file.readAll().trimmed();
        file.close();
#ifndef Q_OS_WIN
        // A key file an older version left readable by others is the owner's again from now on.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
        const auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (result) {
            const QByteArray* decoded = &result.decoded;
            // The decoded size alone decides: 44 base64 characters ending in one \"=\" give 32
            // bytes and are taken for a bare key. A KeyProtection whose output is also 32 bytes
            // long would therefore be misread here.
            if (decoded->size() == kKeySize) {
                // A bare key from before the key was protected: keep it, store it protected.
                try {
                    writeKeyFile(*decoded);
                } catch (const std::exception& e) {
                    // A failed rewrite is only logged, because the key itself is good and the box
                    // can still be opened with it.
                    logDiag(QStringLiteral("Protecting the storage key failed: ") + errorText(e));
                }
                return *decoded;
            }
            const std::optional<QByteArray> key = protection.unprotect(*decoded);
            // The size is checked again after unprotecting, so that a key of another length is
            // never handed to the box.
            if (key && key->size() == kKeySize) return *key;
        }
    }

    QByteArray key(kKeySize, Qt::Uninitialized);
    // Fills the uninitialized buffer completely: 32 bytes are 8 words of 4 bytes. system() draws
    // from the operating system's secure generator, as a key requires.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                         reinterpret_cast<quint32*>(key.data() + kKeySize));
    // Stored before it is returned: if this throws, no box gets encrypted with a key that the next
    // start could not find.
    writeKeyFile(key);
    return key;
}

// --- Folders and migrations ------------------------------------------------------------------------

QString StorageService::getVantrelDocumentsDir() {
    const QString documents = UserFolders::documents();
    if (documents.isEmpty()) throw std::runtime_error("le dossier Documents n'est pas disponible");
    const QString root = QDir::cleanPath(documents);
    QString vantrel = root + QLatin1Char('/') + kVantrelFolder;
    if (!QDir().mkpath(vantrel)) throw std::runtime_error(cannotCreate(vantrel));
    // Called before any box is opened, so this process does not move files it has in use.
    _migrateRootToVantrelSubfolder(root, vantrel);
    return vantrel;
}

// Moves the files that lay directly in Documents. Each is copied and then deleted, inside its own
// try block, so that one failure does not stop the others.
void StorageService::_migrateRootToVantrelSubfolder(const QString& documents, const QString& vantrel) {
    if (QFileInfo::exists(vantrel + QLatin1Char('/') + kSentinel)) return;
    // The key file belongs with the secure box, which cannot be read without it.
    const QStringList files{boxData(kAppsBox),
                            boxLock(kAppsBox),
                            boxData(kSettingsBox),
                            boxLock(kSettingsBox),
                            boxData(kSecureBox),
                            boxLock(kSecureBox),
                            QString::fromLatin1(kKeyFileName),
                            QStringLiteral("vantrel_benchmark_history.json"),
                            QStringLiteral("controller_calib_history.json"),
                            boxData("vantrel_ledger"),
                            boxLock("vantrel_ledger")};
    for (const QString& name : files) {
        const QString from = documents + QLatin1Char('/') + name;
        const QString to = vantrel + QLatin1Char('/') + name;
        try {
            if (!QFileInfo::exists(from)) continue;
            // A file already in the Vantrel folder wins: it is not overwritten, and the one in the
            // root is still deleted below.
            if (!QFileInfo::exists(to)) {
                copyFile(from, to);
                // The log belongs to this data file only: never lay it beside one that stayed.
                if (isDataFile(name) && QFileInfo::exists(walOf(from)) && !QFileInfo::exists(walOf(to)))
                    copyFile(walOf(from), walOf(to));
                logDiag(QStringLiteral("Migrated %1 → Vantrel/").arg(name));
            }
            // Reached only if copying did not throw, so a file that could not be copied stays in
            // the root.
            removeFile(from);
            // A log or index left in the root would have no data file any more, and a later data
            // file of that name could be paired with it.
            if (isDataFile(name)) {
                for (const QString& companion : {walOf(from), shmOf(from)})
                    if (QFileInfo::exists(companion)) removeFile(companion);
            }
            logDiag(QStringLiteral("Deleted legacy %1 from Documents root").arg(name));
        } catch (const std::exception& e) {
            logDiag(QStringLiteral("Migration %1 failed: %2").arg(name, errorText(e)));
        }
    }

    // Written even if some files failed, so the move is made once. If the sentinel itself cannot
    // be written, the next start goes through the list again.
    QFile sentinel(vantrel + QLatin1Char('/') + kSentinel);
    if (sentinel.open(QIODevice::WriteOnly | QIODevice::Truncate)) sentinel.write(isoLocalNow().toUtf8());
    sentinel.close();

    // The older sentinel is not consulted for the decision above; it is only cleared from the
    // root.
    const QString oldSentinel = documents + QLatin1Char('/') + kOldSentinel;
    if (QFileInfo::exists(oldSentinel) && QFile::remove(oldSentinel))
        logDiag(QStringLiteral("Deleted legacy root sentinel .vantrel_v2_migrated"));
}

// A second instance falls back to the support folder; it starts from a copy of what the first one had
// rather than from nothing. Nothing is deleted: the Documents copy stays the main one.
void StorageService::_copyLegacyToSupport(const QString& from, const QString& support) {
    // The key file comes along because the copied secure box was encrypted with it; without it a
    // new key would be created here.
    const QStringList files{boxData(kAppsBox),
                            boxLock(kAppsBox),
                            boxData(kSettingsBox),
                            boxLock(kSettingsBox),
                            boxData(kSecureBox),
                            boxLock(kSecureBox),
                            QString::fromLatin1(kKeyFileName)};
    for (const QString& name : files) {
        const QString source = from + QLatin1Char('/') + name;
        const QString target = support + QLatin1Char('/') + name;
        try {
            // What the support folder already holds is kept, so a second fallback continues from
            // its own data and not from a fresh copy.
            if (!QFileInfo::exists(source) || QFileInfo::exists(target)) continue;
            copyFile(source, target);
            if (isDataFile(name) && QFileInfo::exists(walOf(source)) && !QFileInfo::exists(walOf(target)))
                copyFile(walOf(source), walOf(target));
            logDiag(QStringLiteral("Migrated %1 -> %2").arg(name, support));
        } catch (const std::exception& e) {
            logDiag(QStringLiteral("Migration of %1 failed: %2").arg(name, errorText(e)));
        }
    }
}

// --- Settings --------------------------------------------------------------------------------------

bool StorageService::hasSettingsBox() const {
    return _impl->settings && _impl->settings->isOpen();
}

// A missing box and an unreadable value both give none, so callers cannot tell a failure from a
// setting that was never saved.
std::optional<QVariant> StorageService::getSettingValue(const QString& key) const {
    if (!hasSettingsBox()) return std::nullopt;
    try {
        return _impl->settings->get(key);
    } catch (const BoxError&) {
        return std::nullopt;  // an unreadable value reads as its default
    }
}

// Returns false instead of throwing when there is no open box or the write fails. The log line
// names the key but not the value.
bool StorageService::setSetting(const QString& key, const QVariant& value) {
    if (!hasSettingsBox()) return false;
    try {
        _impl->settings->put(key, value);
        return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[StorageService] setting" << key << "not saved:" << e.what();
        return false;
    }
}

QString StorageService::clientId() const {
    return getSetting<QString>(QStringLiteral("client_id"), QString()).value_or(QString());
}
QString StorageService::accountUser() const {
    return getSetting<QString>(QStringLiteral("account_user"), QString()).value_or(QString());
}
QString StorageService::userName() const {
    return getSetting<QString>(QStringLiteral("user_name"), QString()).value_or(QString());
}
double StorageService::iconScale() const {
    // The default serves twice, as getSetting's fallback and to unwrap its optional; both have to
    // stay the same.
    return getSetting<double>(QStringLiteral("icon_scale"), kDefaultIconScale).value_or(kDefaultIconScale);
}

QStringList StorageService::categoryOrder() const {
    const std::optional<QVariant> raw = getSettingValue(QStringLiteral("category_order"));
    if (!raw) return {};
    // Two stored forms are accepted, a string list and a list of variants.
    if (raw->metaType().id() == QMetaType::QStringList) return raw->toStringList();
    if (raw->metaType().id() != QMetaType::QVariantList) return {};
    QStringList result;
    for (const QVariant& item : raw->toList()) {
        // One entry that is not text discards the whole order: [\"Games\", 3] gives an empty list,
        // not [\"Games\"].
        if (item.metaType().id() != QMetaType::QString) return {};
        result.append(item.toString());
    }
    return result;
}

// Unlike categoryOrder, this drops only the entries that are not text: {a: \"F1\", b: 2} gives {a:
// \"F1\"}.
QMap<QString, QString> StorageService::appShortcuts() const {
    const std::optional<QVariant> raw = getSettingValue(QStringLiteral("app_shortcuts"));
    QMap<QString, QString> result;
    if (!raw || raw->metaType().id() != QMetaType::QVariantMap) return result;
    const QVariantMap stored = raw->toMap();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.value().metaType().id() == QMetaType::QString) result.insert(it.key(), it.value().toString());
    return result;
}

bool StorageService::dashboardTutorialSeen() const {
    return getSetting<bool>(QStringLiteral("dashboard_tutorial_seen"), false).value_or(false);
}
bool StorageService::boostTutorialSeen() const {
    return getSetting<bool>(QStringLiteral("boost_tutorial_seen"), false).value_or(false);
}
bool StorageService::rirIzeroFirstEverSeen() const {
    // The stored key does not follow the method's name. The setter uses the same text, and
    // changing it would forget the flag for existing users.
    return getSetting<bool>(QStringLiteral("one_boost_first_ever_seen"), false).value_or(false);
}
bool StorageService::gameBoostPermanentActive() const {
    return getSetting<bool>(QStringLiteral("game_boost_permanent_active"), false).value_or(false);
}
QString StorageService::gameBoostPermanentBackupId() const {
    return getSetting<QString>(QStringLiteral("game_boost_permanent_backup_id"), QString())
        .value_or(QString());
}
std::optional<SystemTime> StorageService::gameBoostPermanentSince() const {
    const QString text =
        getSetting<QString>(QStringLiteral("game_boost_permanent_since"), QString()).value_or(QString());
    // A setting that is missing reads as empty text too, so both mean that no time is recorded.
    if (text.isEmpty()) return std::nullopt;
    return parseIsoTime(text);
}

void StorageService::setClientId(const QString& value) {
    // The result is dropped here and in the other void setters: a failed save shows only in the
    // debug output.
    setSetting(QStringLiteral("client_id"), value);
}
void StorageService::setAccountUser(const QString& value) {
    setSetting(QStringLiteral("account_user"), value);
}
bool StorageService::setUserName(const QString& value) {
    return setSetting(QStringLiteral("user_name"), value);
}
bool StorageService::setIconScale(double value) {
    return setSetting(QStringLiteral("icon_scale"), value);
}
void StorageService::setCategoryOrder(const QStringList& value) {
    setSetting(QStringLiteral("category_order"), value);
}
void StorageService::setAppShortcuts(const QMap<QString, QString>& value) {
    // Converted to a QVariantMap because that is the one type appShortcuts accepts when it reads
    // the value back.
    QVariantMap stored;
    for (auto it = value.cbegin(); it != value.cend(); ++it) stored.insert(it.key(), it.value());
    setSetting(QStringLiteral("app_shortcuts"), stored);
}
void StorageService::setDashboardTutorialSeen() {
    setSetting(QStringLiteral("dashboard_tutorial_seen"), true);
}
void StorageService::setBoostTutorialSeen() {
    setSetting(QStringLiteral("boost_tutorial_seen"), true);
}
void StorageService::setRirIzeroFirstEverSeen() {
    setSetting(QStringLiteral("one_boost_first_ever_seen"), true);
}
void StorageService::setGameBoostPermanentActive(bool value) {
    setSetting(QStringLiteral("game_boost_permanent_active"), value);
}
void StorageService::setGameBoostPermanentBackupId(const QString& value) {
    setSetting(QStringLiteral("game_boost_permanent_backup_id"), value);
}
void StorageService::setGameBoostPermanentSince(std::optional<SystemTime> value) {
    setSetting(QStringLiteral("game_boost_permanent_since"), value ? isoLocalText(*value) : QString(""));
}

void StorageService::setGameBoostPermanent(bool active, const QString& backupId,
                                           std::optional<SystemTime> since) {
    if (!hasSettingsBox()) return;
    try {
        // Hands over the three values in one call. The keys must match those of the single getters
        // and setters above.
        _impl->settings->putAll(
            {{QStringLiteral("game_boost_permanent_active"), active},
             {QStringLiteral("game_boost_permanent_backup_id"), backupId},
             {QStringLiteral("game_boost_permanent_since"), since ? isoLocalText(*since) : QString("")}});
    } catch (const std::exception& e) {
        qDebug().noquote() << "[StorageService] permanent Game Boost record not saved:" << e.what();
    }
}

// Empty when there is no secure box, no token, a value of another type or a read error; the caller
// cannot tell these apart.
QString StorageService::accountToken() const {
    if (!_impl->secure) return {};
    try {
        const std::optional<QVariant> raw = _impl->secure->get(kTokenKey);
        if (raw && raw->metaType().id() == QMetaType::QString) return raw->toString();
    } catch (const BoxError&) {
    }
    return {};
}

void StorageService::setAccountToken(const QString& token) {
    // Never log the token itself, nor any part of it.
    if (_impl->secure) {
        try {
            _impl->secure->put(kTokenKey, token.isNull() ? QString("") : token);
        } catch (const std::exception& e) {
            qDebug().noquote() << "[StorageService] account token not saved:" << e.what();
        }
    }
    // Done even if the secure write failed: a token left in the settings would be moved by
    // _moveLegacyToken at the next start, over the one set here, and could bring back an account
    // that was signed out.
    if (hasSettingsBox()) {
        try {
            _impl->settings->remove(kTokenKey);
        } catch (const std::exception& e) {
            qDebug().noquote() << "[StorageService] legacy token not removed:" << e.what();
        }
    }
}

// --- Launcher entries ------------------------------------------------------------------------------

QList<AppItem> StorageService::getAllApps() const {
    if (!_impl->apps) return {};
    QList<AppItem> items;
    try {
        const QList<QVariant> values = _impl->apps->values();
        items.reserve(values.size());
        for (const QVariant& value : values) {
            // value() would turn a foreign type into a default AppItem, so one such value empties
            // the whole result instead.
            if (value.metaType() != QMetaType::fromType<AppItem>()) return {};
            items.append(value.value<AppItem>());
        }
    } catch (const BoxError& e) {
        qDebug().noquote() << "[StorageService] launcher entries unreadable:" << e.what();
        return {};
    }
    // Stable, so entries with equal positions keep the box's order: of positions 2, 0, 2 the 0
    // comes first and the two 2s stay as they were.
    std::stable_sort(items.begin(), items.end(),
                     [](const AppItem& a, const AppItem& b) { return a.position < b.position; });
    return items;
}

// Launcher changes go through here so that a missing box throws. addApp, deleteApp and reorderApps
// catch nothing, so their callers must handle BoxError.
Box& StorageService::_appsForWriting() {
    if (!_impl->apps) throw StorageUnavailableError();
    return *_impl->apps;
}

void StorageService::addApp(const AppItem& item) {
    _appsForWriting().put(item.id, QVariant::fromValue(item));
}

void StorageService::deleteApp(const QString& id) {
    _appsForWriting().remove(id);
}

void StorageService::deleteApps(const QStringList& ids) {
    // Each id is a removal of its own: if one throws, those before it are gone and those after it
    // remain. An empty list does nothing and does not throw, even in degraded mode.
    for (const QString& id : ids) deleteApp(id);
}

// Numbers the entries 0 to n - 1 in the given order, in the caller's list as well as in the box;
// getAllApps sorts by that number. For C, A, B the positions become 0, 1, 2. A write that throws
// leaves the later entries with their old positions.
void StorageService::reorderApps(QList<AppItem>& items) {
    for (int i = 0; i < items.size(); ++i) {
        items[i].position = i;
        _appsForWriting().put(items[i].id, QVariant::fromValue(items[i]));
    }
}

bool StorageService::isAppPathValid(const QString& path) {
    const QString trimmed = path.trimmed();
    // Text made only of spaces is not a path.
    if (trimmed.isEmpty()) return false;
    return fileExistsAt(QFileInfo(trimmed));
}

// --- Diagnostics -----------------------------------------------------------------------------------

QString StorageService::diagnosticLogPath() {
    return UserFolders::appSupport() + QLatin1Char('/') + QString::fromLatin1(kLogFileName);
}

// Keeps the line in memory first and then appends it to the file. If the support folder or the
// file is unusable, the line is still in diagnosticBuffer and no error is raised.
void StorageService::logDiag(const QString& message) {
    const QString line = isoLocalNow() + QLatin1Char(' ') + message;
    {
        // The lock covers the append alone, so other threads do not wait for the file write below.
        Diagnostics& d = diagnostics();
        QMutexLocker lock(&d.mutex);
        d.lines.append(line);
    }
    qDebug().noquote() << "[StorageService]" << message;
    const QString support = UserFolders::appSupport();
    if (support.isEmpty() || !QDir().mkpath(support)) return;
    // The log names the user's folders: new files are the owner's alone.
    QFile file(diagnosticLogPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

QStringList StorageService::diagnosticBuffer() {
    Diagnostics& d = diagnostics();
    QMutexLocker lock(&d.mutex);
    // The copy is made while the lock is held, so the caller can go through it while new lines
    // arrive.
    return d.lines;
}

// Lines of this session can appear twice, once from memory and once from the file, because logDiag
// writes to both. The memory part still tells the story when the file could not be written.
QString StorageService::readDiagnosticLog() {
    QString report;
    auto line = [&report](const QString& text) { report += text + QLatin1Char('\n'); };
    line(QStringLiteral("=== Vantrel Storage Diagnostic ==="));
    line(QStringLiteral("Generated at: ") + isoLocalNow());
#ifdef Q_OS_WIN
    const QString platform = QStringLiteral("windows");
#else
    const QString platform = QSysInfo::kernelType();
#endif
    line(QStringLiteral("Platform: %1 %2 (%3)")
             .arg(platform, QSysInfo::prettyProductName(), QSysInfo::kernelVersion()));
    // USERNAME is the Windows name of the variable and USER the Unix one; the question mark is
    // left when neither is set.
    line(QStringLiteral("User: ") + envOr("USERNAME", envOr("USER", QStringLiteral("?"))));
    line(QStringLiteral("OneDrive env: ") + envOr("OneDrive", QStringLiteral("(none)")));
    line(QStringLiteral("LOCALAPPDATA: ") + envOr("LOCALAPPDATA", QStringLiteral("(none)")));
    line(QStringLiteral("APPDATA: ") + envOr("APPDATA", QStringLiteral("(none)")));
    line(QStringLiteral("--- Session events ---"));
    for (const QString& event : diagnosticBuffer()) line(event);

    const QString path = diagnosticLogPath();
    QFile file(path);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        const qint64 size = file.size();
        const QByteArray bytes = file.readAll();
        // After a read error the file's section is left out and the rest of the report is still
        // returned.
        if (file.error() == QFile::NoError) {
            const QString content = QString::fromUtf8(bytes);
            QString section =
                QStringLiteral("--- Persistent log (%1) ---\n").arg(QDir::toNativeSeparators(path));
            if (content.size() <= kReportTail) {
                section += content;
            } else {
                // The total is in bytes but the cut is in characters: a log of 40000 ASCII
                // characters is announced as 40000 bytes and followed by its last 32768
                // characters.
                section += QStringLiteral("... (truncated, %1 bytes total)\n").arg(size);
                // The log is appended to, so its end holds the newest lines; the first line shown
                // may be cut in the middle.
                section += content.right(kReportTail);
            }
            report += section;
        }
    }
    return report;
}

}  // namespace vantrel
