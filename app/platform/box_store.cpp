/*
 * Keeps named key-value boxes, one SQLite file each, with the readable values held in memory. A
 * write is encoded by TaggedValue, decoded again for the memory copy, sealed with AES-256-GCM when
 * the box has a key, and stored; reads come from memory alone. Opening takes the box's lock file
 * first, then checks and loads the data file. The home folder and the record adapters are shared
 * by the whole process and belong before the first open: without a folder opening fails, and
 * records without their adapter load as unreadable entries.
 */
#include "app/platform/box_store.h"

#include "app/common/iso_time.h"
#include "app/platform/file_lock.h"

#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vantrel {

namespace {

// Tags of the stored value encoding. Never renumber: they are in users' files.
constexpr quint8 kTagVariant = 0;
// A time takes 9 bytes, the tag and a 64-bit count. A record is the tag, a 32-bit type id and the
// adapter's bytes with their length in front.
constexpr quint8 kTagTime = 1;
constexpr quint8 kTagRecord = 2;
// The stream version is part of the file format; a newer Qt still reads it the same way.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

// Sealed value: format byte, 96-bit nonce, cipher text, 128-bit tag.
constexpr char kSealedFormat = 1;
// These sizes fix the sealed layout: 9 plain bytes become 1 + 12 + 9 + 16 = 38, and anything under
// 29 bytes cannot be a sealed value.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 32;

// Version of the table layout, kept in SQLite's user_version.
constexpr int kSchemaVersion = 1;

const char kNotEnoughBytes[] = "Not enough bytes available.";

// Two indexes over the adapters: reading looks one up by the type id found in the file, writing by
// the Qt type of the value. registerAdapter has to keep them in step.
struct Registry {
    std::map<int, std::shared_ptr<RecordAdapter>> byTypeId;
    std::map<int, std::shared_ptr<RecordAdapter>> byMetaType;
};

Registry& registry() {
    static Registry r;
    return r;
}

QString& homeFolder() {
    static QString folder;
    return folder;
}

// Windows takes wide paths; elsewhere Qt's own file name encoding is used, so a name with accents
// reaches the same file here as through QFile.
std::filesystem::path toFsPath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool isTime(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<SystemTime>();
}

// Whether QDataStream can write this QVariant and read it back as the same type.
bool isStreamable(const QVariant& v, QString* why) {
    // Containers are searched to the bottom, since one unsuitable value deep inside spoils the
    // whole list or map. The reason in `why` comes from the first such value found.
    const QMetaType type = v.metaType();
    if (!type.isValid()) return true;  // a stored none
    switch (type.id()) {
        case QMetaType::QVariantList:
            for (const QVariant& item : v.toList())
                if (!isStreamable(item, why)) return false;
            return true;
        case QMetaType::QVariantMap: {
            const QVariantMap map = v.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                if (!isStreamable(it.value(), why)) return false;
            return true;
        }
        case QMetaType::QVariantHash: {
            const QVariantHash hash = v.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                if (!isStreamable(it.value(), why)) return false;
            return true;
        }
        default:
            break;
    }
    // A user type is written by name and only read back when the reader registered the same name, so
    // only plain Qt types go through the stream; date-times and records have tags of their own.
    if (type.id() >= QMetaType::User || !type.hasRegisteredDataStreamOperators()) {
        if (why) {
            *why = isTime(v) || BoxStore::adapterForMetaType(type.id())
                       ? QStringLiteral("a date-time or record cannot be stored inside a list or map")
                       : QStringLiteral("values of type %1 cannot be stored")
                             .arg(QString::fromLatin1(type.name()));
        }
        return false;
    }
    return true;
}

// QDataStream does not throw: after a failed read it only sets its status. Each read therefore
// needs this check before its value is used. Running out of bytes gets a message of its own, apart
// from content that makes no sense.
void checkRead(const QDataStream& stream) {
    switch (stream.status()) {
        case QDataStream::Ok:
            return;
        case QDataStream::ReadPastEnd:
            throw BoxError(kNotEnoughBytes);
        default:
            throw BoxError("corrupt stored value");
    }
}

// --- AES-256-GCM -------------------------------------------------------------------------------

struct CipherContext {
    // May be null when memory runs out; the call chains in seal and unseal test it first, and
    // EVP_CIPHER_CTX_free accepts null.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// The entry's key is bound in as associated data, so a sealed value moved under another key fails.
QByteArray seal(const QByteArray& key, const QString& entryKey, const QByteArray& plain) {
    // GCM does not pad, so the cipher text is exactly as long as the plain text and the whole
    // result can be allocated once and filled in place.
    QByteArray out(1 + kNonceSize + plain.size() + kTagSize, Qt::Uninitialized);
    out[0] = kSealedFormat;
    auto* nonce = reinterpret_cast<unsigned char*>(out.data() + 1);
    auto* cipherText = nonce + kNonceSize;
    // GCM breaks down when a nonce is used twice under one key, so every call draws a new random
    // one and gives up if that fails.
    if (RAND_bytes(nonce, kNonceSize) != 1) throw BoxError("impossible de tirer un nonce de chiffrement");
    const QByteArray aad = entryKey.toUtf8();
    CipherContext c;
    int length = 0;
    // OpenSSL needs this order: the cipher, the nonce length, the key with the nonce, the
    // associated data (passed with a null output), then the text. The tag exists only after the
    // final call. The chain stops at the first step that fails.
    const bool ok =
        c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           nonce) == 1 &&
        EVP_EncryptUpdate(c.ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(aad.constData()),
                          int(aad.size())) == 1 &&
        EVP_EncryptUpdate(c.ctx, cipherText, &length,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          int(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(c.ctx, cipherText + length, &length) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, cipherText + plain.size()) == 1;
    if (!ok) throw BoxError("impossible de chiffrer la valeur");
    return out;
}

// None stands for several cases that are not told apart: too few bytes, another format byte, a
// wrong key, another entry key or altered bytes.
std::optional<QByteArray> unseal(const QByteArray& key, const QString& entryKey, const QByteArray& sealed) {
    if (sealed.size() < 1 + kNonceSize + kTagSize || sealed[0] != kSealedFormat) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData() + 1);
    const auto* cipherText = nonce + kNonceSize;
    const int cipherSize = int(sealed.size()) - 1 - kNonceSize - kTagSize;
    // A copy of its own, because the OpenSSL control call takes the tag through a non-const
    // pointer.
    QByteArray tag = sealed.right(kTagSize);
    QByteArray plain(cipherSize, Qt::Uninitialized);
    const QByteArray aad = entryKey.toUtf8();
    CipherContext c;
    int length = 0;
    // The output proves nothing until the final call has compared the tag, which must be set
    // before it. That is why `plain` is returned only when the whole chain succeeds.
    const bool ok =
        c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                           nonce) == 1 &&
        EVP_DecryptUpdate(c.ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(aad.constData()),
                          int(aad.size())) == 1 &&
        EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &length, cipherText,
                          cipherSize) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(plain.data()) + length, &length) == 1;
    if (!ok) return std::nullopt;
    return plain;
}

// --- SQLite --------------------------------------------------------------------------------------

struct Statement {
    // Finalized on every way out of the scope, a throw included. It stays null when preparing
    // fails, which sqlite3_finalize accepts.
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Copies the text at once: SQLite owns it and may overwrite it on the next call on the same
// connection.
QString sqliteError(sqlite3* db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// What SQLite says of a file that is no database at all or whose pages do not hold together.
bool isDamage(int rc) {
    // Extended result codes keep the primary code in the low byte: 267 (SQLITE_CORRUPT_VTAB) &
    // 0xFF is 11, SQLITE_CORRUPT.
    const int primary = rc & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

QString walOf(const QString& dataFile) {
    return dataFile + QStringLiteral("-wal");
}
QString shmOf(const QString& dataFile) {
    return dataFile + QStringLiteral("-shm");
}

// The boxes hold the session, the client id and the user's name: on a shared machine nobody else may
// read them. SQLite gives its log files the data file's own mode, so the data file is made right
// first. On Windows the profile folders are already the user's own.
void makeOwnerOnly(const QString& path, bool folder) {
#ifdef _WIN32
    (void)path;
    (void)folder;
#else
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link is left alone instead of changing its
    // target. A file that does not exist, such as a log not made yet, is passed over without a
    // message.
    if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    // A folder needs the execute bit to be entered, so it gets 0700 and a file 0600. When the mode
    // already matches, nothing is changed; a chmod that fails is only logged, and the box still
    // opens.
    const mode_t wanted = folder ? S_IRWXU : (S_IRUSR | S_IWUSR);
    if ((st.st_mode & 07777) == wanted) return;
    if (::chmod(native.constData(), wanted) != 0)
        qDebug().noquote() << "[BoxStore] cannot restrict" << path << "to its owner:" << std::strerror(errno);
#endif
}

// A data file that does not exist yet is created empty (SQLite reads that as a new database) with the
// owner-only mode, so it is never readable by others even for a moment.
void prepareDataFile(const QString& path) {
#ifndef _WIN32
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL lets this succeed only for a file that this very call creates. When something already
    // stands at the path the open fails, and the modes of the data file and its two companions are
    // narrowed below instead.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
#endif
    makeOwnerOnly(path, false);
    makeOwnerOnly(walOf(path), false);
    makeOwnerOnly(shmOf(path), false);
}

}  // namespace

// --- TaggedValue ---------------------------------------------------------------------------------

void TaggedValue::write(QDataStream& stream, const QVariant& value) {
    stream.setVersion(kStreamVersion);
    // Times and records are tried first, because isStreamable refuses both. The version is set on
    // each call, so a stream made elsewhere is written in the file's format too.
    if (isTime(value)) {
        stream << kTagTime << qint64(value.value<SystemTime>().time_since_epoch().count());
    } else if (const RecordAdapter* adapter = BoxStore::adapterForMetaType(value.metaType().id())) {
        stream << kTagRecord << quint32(adapter->typeId()) << adapter->write(value);
    } else {
        QString why;
        if (!isStreamable(value, &why)) throw BoxError(why.toStdString());
        stream << kTagVariant << value;
    }
    if (stream.status() != QDataStream::Ok) throw BoxError("impossible d'encoder la valeur");
}

QVariant TaggedValue::read(QDataStream& stream) {
    stream.setVersion(kStreamVersion);
    quint8 tag = 0;
    stream >> tag;
    checkRead(stream);
    switch (tag) {
        case kTagVariant: {
            QVariant value;
            stream >> value;
            checkRead(stream);
            return value;
        }
        case kTagTime: {
            qint64 micros = 0;
            stream >> micros;
            checkRead(stream);
            return QVariant::fromValue(SystemTime(std::chrono::microseconds(micros)));
        }
        case kTagRecord: {
            quint32 typeId = 0;
            QByteArray bytes;
            stream >> typeId >> bytes;
            checkRead(stream);
            const RecordAdapter* adapter = BoxStore::adapterForTypeId(int(typeId));
            // Without the adapter the bytes cannot be interpreted. While a box loads, decodePlain
            // catches this, so one unknown record makes one entry unreadable and not the whole
            // box.
            if (!adapter) throw BoxError("no adapter registered for type id " + std::to_string(typeId));
            return adapter->read(bytes);
        }
        default:
            throw BoxError("unknown value tag " + std::to_string(tag));
    }
}

QByteArray TaggedValue::encode(const QVariant& value) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    write(stream, value);
    return bytes;
}

QVariant TaggedValue::decode(const QByteArray& bytes) {
    QDataStream stream(bytes);
    QVariant value = read(stream);
    // Leftover bytes mean that this was not exactly one value, so the result is refused although
    // it decoded.
    if (!stream.atEnd()) throw BoxError("trailing bytes after the stored value");
    return value;
}

// --- BoxStore ------------------------------------------------------------------------------------

void BoxStore::setHome(const QString& folder) {
    if (folder.isEmpty()) throw BoxError("aucun dossier donné pour le stockage");
    const QString clean = QDir::cleanPath(folder);
    if (!QDir().mkpath(clean))
        throw BoxError("impossible de créer le dossier " + QDir::toNativeSeparators(clean).toStdString());
    makeOwnerOnly(clean, true);
    // Remembered only once the folder exists, so a failed call leaves the earlier home in force.
    homeFolder() = clean;
}

QString BoxStore::home() {
    return homeFolder();
}

void BoxStore::registerAdapter(std::shared_ptr<RecordAdapter> adapter) {
    if (!adapter) return;
    Registry& r = registry();
    // A second adapter for the same type id replaces the first. The old one's Qt type is dropped
    // beforehand; otherwise values of that type would still be written through the replaced
    // adapter.
    if (auto old = r.byTypeId.find(adapter->typeId()); old != r.byTypeId.end())
        r.byMetaType.erase(old->second->metaTypeId());
    r.byMetaType[adapter->metaTypeId()] = adapter;
    r.byTypeId[adapter->typeId()] = std::move(adapter);
}

bool BoxStore::isAdapterRegistered(int typeId) {
    return registry().byTypeId.count(typeId) != 0;
}

// The pointer is borrowed from the registry: registering another adapter under the same type id
// can destroy the object behind it, so it should not be kept.
const RecordAdapter* BoxStore::adapterForTypeId(int typeId) {
    const auto& map = registry().byTypeId;
    const auto it = map.find(typeId);
    return it == map.end() ? nullptr : it->second.get();
}

const RecordAdapter* BoxStore::adapterForMetaType(int metaTypeId) {
    const auto& map = registry().byMetaType;
    if (map.empty()) return nullptr;
    const auto it = map.find(metaTypeId);
    return it == map.end() ? nullptr : it->second.get();
}

QString BoxStore::dataFileName(const QString& name) {
    return name + QStringLiteral(".sqlite");
}
QString BoxStore::lockFileName(const QString& name) {
    return name + QStringLiteral(".lock");
}

// --- Box -----------------------------------------------------------------------------------------

struct Box::Impl {
    // An entry that cannot be decoded is kept with its reason, so that keys() still lists it and
    // get() can say what is wrong.
    struct Entry {
        QVariant value;
        QString error;  // not empty: the stored bytes could not be decoded
    };

    QString name;
    QString path;
    // None means that the values are stored as plain encoded bytes.
    std::optional<QByteArray> key;
    // Held from lockedBox until release, also while a damaged file is closed, moved and replaced.
    FileLock lock;
    // Null whenever the database is closed; isOpen and requireOpen go by it.
    sqlite3* db = nullptr;
    sqlite3_stmt* putStmt = nullptr;
    sqlite3_stmt* removeStmt = nullptr;
    sqlite3_stmt* clearStmt = nullptr;
    // The copy that all reads are served from. Being a sorted map, it also sets the order of
    // keys() and values().
    std::map<QString, Entry> entries;

    ~Impl() { release(); }

    // Ends the connection but keeps the box's lock.
    void closeDatabase() {
        // Statements go before the connection, because sqlite3_close_v2 puts off the real close
        // while one is left. The pointers are reset since this can run again, for instance from
        // close() and later from the destructor; a second run then finds nothing to do.
        sqlite3_finalize(putStmt);
        sqlite3_finalize(removeStmt);
        sqlite3_finalize(clearStmt);
        putStmt = removeStmt = clearStmt = nullptr;
        // The last connection checkpoints the write-ahead log into the data file on close.
        if (db) sqlite3_close_v2(db);
        db = nullptr;
        entries.clear();
    }

    // The lock goes last, so that the next process to get it finds the connection already closed.
    void release() {
        closeDatabase();
        lock.unlock();
    }

    // The result code picks the exception: damage raises BoxDamagedError, which openOrRecreate
    // answers by setting the file aside, and anything else a plain BoxError, which leaves the file
    // where it is.
    [[noreturn]] void fail(const std::string& what, int rc, const std::string& detail) const {
        const std::string text = name.toStdString() + " : " + what + " : " + detail;
        if (isDamage(rc)) throw BoxDamagedError(text);
        throw BoxError(text);
    }

    void exec(const char* sql) {
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            // Copied before the message is freed; SQLite may also give none, and then the
            // connection's own text is used.
            const std::string text = message ? message : sqlite3_errmsg(db);
            sqlite3_free(message);
            fail(sql, rc, text);
        }
    }

    // Expects a row: a query that ends without one counts as a failure too.
    int queryInt(const char* sql) {
        Statement s;
        int rc = sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(s.stmt);
        if (rc != SQLITE_ROW) fail(sql, rc, sqliteError(db).toStdString());
        return sqlite3_column_int(s.stmt, 0);
    }

    // Opens the data file, checks it holds together and reads every entry. Raises BoxDamagedError
    // for a file that is not a sound database; the lock stays either way.
    void load(Box* box);

    // The flag tells SQLite that the statement will be kept and reused for a long time, as the
    // three write statements are until the box closes.
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            throw BoxError(name.toStdString() + " : " + sqliteError(db).toStdString());
        return stmt;
    }

    // Runs a prepared write as one transaction (SQLite's autocommit).
    void step(sqlite3_stmt* stmt) {
        // Within putAll's explicit transaction the row becomes lasting only with its COMMIT. The
        // error text is taken before the reset, and reset and clearing happen on failure as well,
        // so the statement is ready for the next write and holds no pointer to the caller's
        // buffers.
        const int rc = sqlite3_step(stmt);
        const QString error = rc == SQLITE_DONE ? QString() : sqliteError(db);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE)
            throw BoxError(name.toStdString() + " : écriture impossible : " + error.toStdString());
    }

    // The bytes of a stored row back into an entry; nullopt when a sealed value does not open.
    std::optional<Entry> decodeRow(const QString& entryKey, const QByteArray& stored, Box* box) const {
        QByteArray plain = stored;
        if (key) {
            std::optional<QByteArray> opened = unseal(*key, entryKey, stored);
            if (!opened) return std::nullopt;
            plain = std::move(*opened);
        }
        return decodePlain(entryKey, plain, box);
    }

    // Shared by loading and writing, so both give the same entry. A record is also handed its box
    // and key through attach. A BoxError on the way becomes the entry's error text and is not
    // thrown; put and putAll turn it back into an exception.
    Entry decodePlain(const QString& entryKey, const QByteArray& plain, Box* box) const {
        Entry entry;
        try {
            entry.value = TaggedValue::decode(plain);
            if (const RecordAdapter* adapter = BoxStore::adapterForMetaType(entry.value.metaType().id()))
                adapter->attach(entry.value, box, entryKey);
        } catch (const BoxError& e) {
            entry.error = QString::fromUtf8(e.what());
        }
        return entry;
    }

    // Needed for writes only: closing empties the entries, so reads on a closed box simply find
    // nothing.
    void requireOpen() const {
        if (!db) throw BoxError(name.toStdString() + " : le stockage est fermé");
    }
};

std::unique_ptr<Box> BoxStore::lockedBox(const QString& name, std::optional<QByteArray> key) {
    // The name becomes part of file names, so the pattern admits no path separators and no leading
    // dot.
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    if (!validName.match(name).hasMatch()) throw BoxError("nom de stockage invalide : " + name.toStdString());
    // OpenSSL reads 32 bytes from the key pointer without knowing its length, so a shorter key
    // would be read past its end.
    if (key && key->size() != kKeySize) throw BoxError(name.toStdString() + " : la clé doit faire 32 octets");
    const QString folder = BoxStore::home();
    if (folder.isEmpty()) throw BoxError("le stockage n'a pas de dossier");

    auto impl = std::make_unique<Box::Impl>();
    impl->name = name;
    impl->path = folder + QLatin1Char('/') + BoxStore::dataFileName(name);
    impl->key = std::move(key);

    // The lock lives in a file of its own, so the data file can be renamed and replaced while the
    // lock stays held.
    const QString lockPath = folder + QLatin1Char('/') + BoxStore::lockFileName(name);
    std::string lockError;
    switch (impl->lock.tryLock(toFsPath(lockPath), &lockError)) {
        case FileLock::Result::Acquired:
            break;
        case FileLock::Result::Busy:
            throw BoxLockedError("le stockage " + name.toStdString() +
                                 " est verrouillé par un autre processus");
        case FileLock::Result::Failed:
            throw BoxError("impossible de verrouiller le stockage " + name.toStdString() + " : " + lockError);
    }
    makeOwnerOnly(lockPath, false);
    // The box is locked but not loaded yet: isOpen() is false until load has run.
    return std::unique_ptr<Box>(new Box(std::move(impl)));
}

namespace {

// "<name>.damaged-<local time>.sqlite", with a counter when that name is taken.
QString setAsideName(const QString& folder, const QString& name) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = name + QStringLiteral(".damaged-") + stamp + QStringLiteral(".sqlite");
    // If "prefs.damaged-20240501-100000.sqlite" exists, the next name tried is
    // "prefs.damaged-20240501-100000-2.sqlite", then "-3", so an earlier damaged file is not
    // overwritten.
    for (int n = 2; QFileInfo::exists(folder + QLatin1Char('/') + candidate); ++n)
        candidate = name + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n) +
                    QStringLiteral(".sqlite");
    return candidate;
}

}  // namespace

void Box::Impl::load(Box* box) {
    prepareDataFile(path);
    const QByteArray utf8Path = path.toUtf8();
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so a box must not be
    // used from two threads at once. A failed open can still leave a handle behind, which
    // closeDatabase later closes.
    const int openRc = sqlite3_open_v2(
        utf8Path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (openRc != SQLITE_OK)
        fail("ouverture impossible", openRc, db ? sqlite3_errmsg(db) : "mémoire insuffisante");
    sqlite3_extended_result_codes(db, 1);
    {
        // SQLite does not read the file until a statement needs it, so a file that is no database
        // shows up here and not at the open above.
        Statement s;
        int rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &s.stmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(s.stmt);
        if (rc != SQLITE_ROW) fail("ouverture impossible", rc, sqliteError(db).toStdString());
    }
    // NORMAL in WAL mode keeps every commit atomic; it only skips the flush per commit, which would
    // make each settings write cost a disk sync on the UI thread.
    exec("PRAGMA synchronous=NORMAL");
    // A file cut short can still answer the first pages; the structural check finds what is missing.
    // Boxes are small, so this costs little at each start.
    {
        Statement s;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &s.stmt, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(s.stmt);
        if (rc != SQLITE_ROW) fail("vérification impossible", rc, sqliteError(db).toStdString());
        const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
        // The check answers with a row, "ok" or the first problem found, and not with an error
        // code. Damage found this way would not be recognised by fail, so the exception is thrown
        // directly.
        if (!verdict || std::strcmp(verdict, "ok") != 0)
            throw BoxDamagedError(name.toStdString() +
                                  " : fichier endommagé : " + (verdict ? verdict : "aucun verdict"));
    }
    // A new file reports 0. A number above kSchemaVersion raises a plain BoxError, not damage, so
    // openOrRecreate does not set aside a sound file that only a newer program understands.
    const int version = queryInt("PRAGMA user_version");
    if (version > kSchemaVersion)
        throw BoxError("le stockage " + name.toStdString() +
                       " a été écrit par une version plus récente de l'application");
    exec(
        "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL) WITHOUT "
        "ROWID");
    // Stamped after the table exists: if the program stops in between, the next open still sees 0
    // and goes through the same steps again without harm.
    if (version < kSchemaVersion) exec("PRAGMA user_version=1");

    {
        Statement s;
        int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM entries", -1, &s.stmt, nullptr);
        if (rc != SQLITE_OK) fail("lecture impossible", rc, sqliteError(db).toStdString());
        while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
            const QString entryKey =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0)),
                                  sqlite3_column_bytes(s.stmt, 0));
            const QByteArray stored(static_cast<const char*>(sqlite3_column_blob(s.stmt, 1)),
                                    sqlite3_column_bytes(s.stmt, 1));
            std::optional<Entry> entry = decodeRow(entryKey, stored, box);
            // A row that does not open with this key is left out of memory but stays in the file,
            // until a put or remove of the same key, or a clear, reaches it.
            if (!entry) {
                qDebug().noquote() << "[BoxStore]" << name << "entry" << entryKey
                                   << "does not open with this key";
                continue;
            }
            if (!entry->error.isEmpty())
                qDebug().noquote() << "[BoxStore]" << name << "entry" << entryKey
                                   << "unreadable:" << entry->error;
            // The end is only a hint that makes ascending keys quick to insert; a key out of order
            // still lands in its right place.
            entries.emplace_hint(entries.end(), entryKey, std::move(*entry));
        }
        // The loop also ends on an error. Only SQLITE_DONE shows that every row was seen;
        // otherwise a partly read box would pass for a complete one.
        if (rc != SQLITE_DONE) fail("lecture impossible", rc, sqliteError(db).toStdString());
    }
    putStmt = prepare("INSERT OR REPLACE INTO entries (key, value) VALUES (?1, ?2)");
    removeStmt = prepare("DELETE FROM entries WHERE key = ?1");
    clearStmt = prepare("DELETE FROM entries");
    // Files SQLite made while opening (the write-ahead log and its index) follow the data file's mode.
    makeOwnerOnly(walOf(path), false);
    makeOwnerOnly(shmOf(path), false);
}

// When load raises, the box is destroyed on the way out, which closes the database and gives up
// the lock.
std::unique_ptr<Box> BoxStore::open(const QString& name, std::optional<QByteArray> key) {
    std::unique_ptr<Box> box = lockedBox(name, std::move(key));
    box->_impl->load(box.get());
    return box;
}

BoxStore::Opened BoxStore::openOrRecreate(const QString& name, std::optional<QByteArray> key) {
    Opened result;
    result.box = lockedBox(name, std::move(key));
    Box::Impl& d = *result.box->_impl;
    // Only damage is handled here. A busy lock, a wrong key length or a newer file version goes
    // straight to the caller, and the data file is not moved.
    try {
        d.load(result.box.get());
        return result;
    } catch (const BoxDamagedError& e) {
        result.damage = QString::fromUtf8(e.what());
    }
    // Still under the box's lock: nobody else opens the file while it moves.
    d.closeDatabase();
    const QString folder = QFileInfo(d.path).absolutePath();
    result.setAsideFile = setAsideName(folder, name);
    const QString aside = folder + QLatin1Char('/') + result.setAsideFile;
    // If the move fails, nothing new is created, and the damaged file stays under its own name.
    if (!QFile::rename(d.path, aside))
        throw BoxError(name.toStdString() +
                       " : le fichier de données endommagé ne peut pas être mis de côté");
    // The log belongs to the damaged file: replayed into a new one it would only damage that too.
    if (QFileInfo::exists(walOf(d.path)) && !QFile::rename(walOf(d.path), walOf(aside)))
        QFile::remove(walOf(d.path));
    // This index of the log holds nothing of its own; SQLite builds it again when needed.
    QFile::remove(shmOf(d.path));
    // The path is free now, so this load starts an empty database. A second failure is not caught.
    d.load(result.box.get());
    return result;
}

Box::Box(std::unique_ptr<Impl> impl) : _impl(std::move(impl)) {}

// Defaulted here and not in the header, because destroying the unique_ptr needs the full
// definition of Impl.
Box::~Box() = default;

QString Box::name() const {
    return _impl->name;
}
QString Box::path() const {
    return _impl->path;
}
bool Box::isOpen() const {
    return _impl->db != nullptr;
}
bool Box::isEncrypted() const {
    return _impl->key.has_value();
}
int Box::size() const {
    return int(_impl->entries.size());
}
// True for an unreadable entry as well, for which get() raises.
bool Box::contains(const QString& key) const {
    return _impl->entries.count(key) != 0;
}

QStringList Box::keys() const {
    QStringList result;
    result.reserve(int(_impl->entries.size()));
    for (const auto& [key, entry] : _impl->entries) result.append(key);
    return result;
}

// None means that the key is absent, which differs from a stored none: that comes back as an
// optional holding an invalid QVariant. An entry that could not be decoded raises its recorded
// reason.
std::optional<QVariant> Box::get(const QString& key) const {
    const auto it = _impl->entries.find(key);
    if (it == _impl->entries.end()) return std::nullopt;
    if (!it->second.error.isEmpty())
        throw BoxError(_impl->name.toStdString() + ": " + key.toStdString() + ": " +
                       it->second.error.toStdString());
    return it->second.value;
}

QList<QVariant> Box::values() const {
    QList<QVariant> result;
    result.reserve(int(_impl->entries.size()));
    for (const auto& [key, entry] : _impl->entries) {
        // A single unreadable entry fails the whole call, so the caller never takes a shortened
        // list for the complete one.
        if (!entry.error.isEmpty())
            throw BoxError(_impl->name.toStdString() + ": " + key.toStdString() + ": " +
                           entry.error.toStdString());
        result.append(entry.value);
    }
    return result;
}

void Box::put(const QString& key, const QVariant& value) {
    Impl& d = *_impl;
    d.requireOpen();
    const QByteArray plain = TaggedValue::encode(value);
    // What a later open would read, so the memory copy never differs from the file.
    Impl::Entry entry = d.decodePlain(key, plain, this);
    if (!entry.error.isEmpty())
        throw BoxError(d.name.toStdString() + ": value does not read back: " + entry.error.toStdString());
    const QByteArray stored = d.key ? seal(*d.key, key, plain) : plain;
    const QByteArray utf8Key = key.toUtf8();
    // SQLITE_STATIC makes SQLite use the buffers without copying them. They must live until step
    // returns, and step clears the bindings before they go out of scope.
    sqlite3_bind_text(d.putStmt, 1, utf8Key.constData(), int(utf8Key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(d.putStmt, 2, stored.constData(), int(stored.size()), SQLITE_STATIC);
    d.step(d.putStmt);
    // Memory changes only after the file has, so a failed write leaves the old value in both, and
    // listeners are told last, when get() already gives the new one.
    d.entries.insert_or_assign(key, std::move(entry));
    Q_EMIT changed(key);
}

void Box::putAll(const QList<QPair<QString, QVariant>>& entries) {
    Impl& d = *_impl;
    d.requireOpen();
    // Entries wait here until the commit, so a failure halfway leaves memory untouched.
    std::vector<std::pair<QString, Impl::Entry>> decoded;
    decoded.reserve(entries.size());
    // Outside the try block: if the transaction cannot start, there is nothing to roll back.
    d.exec("BEGIN IMMEDIATE");
    try {
        for (const auto& [key, value] : entries) {
            const QByteArray plain = TaggedValue::encode(value);
            Impl::Entry entry = d.decodePlain(key, plain, this);
            if (!entry.error.isEmpty())
                throw BoxError(d.name.toStdString() +
                               ": value does not read back: " + entry.error.toStdString());
            const QByteArray stored = d.key ? seal(*d.key, key, plain) : plain;
            const QByteArray utf8Key = key.toUtf8();
            sqlite3_bind_text(d.putStmt, 1, utf8Key.constData(), int(utf8Key.size()), SQLITE_STATIC);
            sqlite3_bind_blob(d.putStmt, 2, stored.constData(), int(stored.size()), SQLITE_STATIC);
            d.step(d.putStmt);
            decoded.emplace_back(key, std::move(entry));
        }
        d.exec("COMMIT");
    } catch (...) {
        // The result is ignored on purpose, so that the first error is the one passed on.
        sqlite3_exec(d.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    for (auto& [key, entry] : decoded) d.entries.insert_or_assign(key, std::move(entry));
    // Sent once the whole batch is in place, so a listener never sees half of it. A key given
    // twice keeps its last value but is announced twice.
    for (const auto& [key, value] : entries) Q_EMIT changed(key);
}

void Box::remove(const QString& key) {
    Impl& d = *_impl;
    d.requireOpen();
    const QByteArray utf8Key = key.toUtf8();
    sqlite3_bind_text(d.removeStmt, 1, utf8Key.constData(), int(utf8Key.size()), SQLITE_STATIC);
    // Deleting a key that is not there succeeds as well, and changed is still emitted for it.
    d.step(d.removeStmt);
    d.entries.erase(key);
    Q_EMIT changed(key);
}

void Box::clear() {
    Impl& d = *_impl;
    d.requireOpen();
    d.step(d.clearStmt);
    d.entries.clear();
    // A null key tells listeners that the whole box changed and not one entry.
    Q_EMIT changed(QString());
}

// Name and path stay available afterwards, but the entries are gone from memory, writes raise, and
// another process can take the lock.
void Box::close() {
    _impl->release();
}

}  // namespace vantrel
