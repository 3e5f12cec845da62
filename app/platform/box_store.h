#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>

class QDataStream;

namespace vantrel {

class BoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Another process holds the box (its lock file is locked).
class BoxLockedError : public BoxError {
public:
    using BoxError::BoxError;
};

// SQLite says the box's data file is not a database or is malformed (random bytes, a cut file, a
// zeroed header). Reopening it will never work; BoxStore::openOrRecreate puts such a file aside.
class BoxDamagedError : public BoxError {
public:
    using BoxError::BoxError;
};

class Box;

// Writes and reads one record type in the typed form: a count byte, then for each field its number byte
// followed by the field's tagged value. Registered once per type id for the whole process.
class RecordAdapter {
public:
    virtual ~RecordAdapter() = default;
    virtual int typeId() const = 0;
    // The QMetaType id of the C++ type a QVariant carries for this record.
    virtual int metaTypeId() const = 0;
    virtual QByteArray write(const QVariant& record) const = 0;
    // Raises BoxError when the bytes do not hold a record of this type.
    virtual QVariant read(const QByteArray& bytes) const = 0;
    // Called on every record a box hands out, so a record that can save itself learns where it lives.
    virtual void attach(QVariant& record, Box* box, const QString& key) const {}
};

// The tagged value encoding of the store, for adapters that write field values:
//  - date-times (a QVariant holding vantrel::SystemTime) keep their microseconds;
//  - a QVariant of a registered record type is written in the typed form (type id + adapter bytes);
//  - anything else is the QVariant itself through QDataStream at a fixed stream version, which keeps
//    int, double, bool, text, byte arrays, lists and maps apart. A null QVariant stores none.
// Values the stream cannot represent (custom types without stream operators, date-times or records
// inside lists and maps) are refused with BoxError rather than written half.
class TaggedValue {
public:
    // Sets the stream's version to the store's fixed one.
    static void write(QDataStream& stream, const QVariant& value);
    // Raises BoxError; a stream that ends early gives "Not enough bytes available.".
    static QVariant read(QDataStream& stream);

    static QByteArray encode(const QVariant& value);
    static QVariant decode(const QByteArray& bytes);  // every byte must be used
};

// The key-value store: one SQLite file per box under the home folder, a lock file held while a box is
// open, every value in memory for synchronous reads and written through in its own transaction.
// Boxes are used from the thread that opened them.
class BoxStore {
public:
    // Folder every later open() uses, created when missing and made private to its owner (0700 on
    // POSIX: the boxes hold the session and the user's name). Raises BoxError when it cannot be created.
    static void setHome(const QString& folder);
    static QString home();

    static void registerAdapter(std::shared_ptr<RecordAdapter> adapter);
    static bool isAdapterRegistered(int typeId);
    static const RecordAdapter* adapterForTypeId(int typeId);
    static const RecordAdapter* adapterForMetaType(int metaTypeId);

    // Opens (creating when missing) the box `name` in the home folder. With a 32-byte key every value is
    // sealed with AES-256-GCM; a value that fails to open reads as absent. Raises BoxLockedError when
    // another process holds the box, BoxDamagedError when the data file is not a sound database,
    // BoxError for any other failure. The box's files are readable by their owner only (POSIX).
    static std::unique_ptr<Box> open(const QString& name, std::optional<QByteArray> key = std::nullopt);

    struct Opened {
        std::unique_ptr<Box> box;
        // Set when the data file was damaged: where it was kept (its folder is the home), and why.
        QString setAsideFile;
        QString damage;
    };
    // As open(), but a damaged data file (and its write-ahead log) is renamed aside to
    // "<name>.damaged-<time>.sqlite" under the box's lock and the box starts empty. Raises as open()
    // for everything else, and BoxError when the damaged file cannot be moved.
    static Opened openOrRecreate(const QString& name, std::optional<QByteArray> key = std::nullopt);

    // File names of a box in its folder: "<name>.sqlite" and "<name>.lock".
    static QString dataFileName(const QString& name);
    static QString lockFileName(const QString& name);

private:
    // The box with its lock taken and nothing read yet.
    static std::unique_ptr<Box> lockedBox(const QString& name, std::optional<QByteArray> key);
};

class Box : public QObject {
    Q_OBJECT
public:
    ~Box() override;

    QString name() const;
    QString path() const;  // the data file
    bool isOpen() const;
    bool isEncrypted() const;
    int size() const;
    bool contains(const QString& key) const;
    QStringList keys() const;  // in key order
    // A map lookup, no I/O. nullopt when absent; raises BoxError when the stored bytes could not be
    // decoded (the entry is kept as it is on disk).
    std::optional<QVariant> get(const QString& key) const;
    // In key order; raises BoxError when any value could not be decoded.
    QList<QVariant> values() const;

    // Each write is one transaction; raises BoxError when it fails (the memory copy is left unchanged).
    void put(const QString& key, const QVariant& value);
    // Several values in one transaction, for entries that only make sense together: after a crash or a
    // failure either all of them are stored or none. changed() follows for each key once all are.
    void putAll(const QList<QPair<QString, QVariant>>& entries);
    void remove(const QString& key);
    void clear();
    // Releases the file and its lock; further reads give nothing and writes raise.
    void close();

Q_SIGNALS:
    // After each successful write; the empty key after clear().
    void changed(const QString& key);

private:
    friend class BoxStore;
    struct Impl;
    explicit Box(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace vantrel
