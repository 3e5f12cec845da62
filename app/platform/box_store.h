#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>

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
};

class Box;

// The key-value store: one SQLite file per box under the home folder, a lock file held while a box is
// open, every value in memory for synchronous reads and written through in its own transaction.
class BoxStore {
public:
    // Folder every later open() uses. Raises BoxError when it cannot be created.
    static void setHome(const QString& folder);
    static QString home();

    static void registerAdapter(std::shared_ptr<RecordAdapter> adapter);
    static bool isAdapterRegistered(int typeId);

    // Opens (creating when missing) the box `name` in the home folder. With a 32-byte key every value is
    // sealed with AES-256-GCM; a value that fails to open reads as absent. Raises BoxLockedError when
    // another process holds the box, BoxError for any other failure.
    static std::unique_ptr<Box> open(const QString& name, std::optional<QByteArray> key = std::nullopt);
};

class Box : public QObject {
    Q_OBJECT
public:
    ~Box() override;

    QString name() const;
    QString path() const;  // the data file
    bool isOpen() const;
    int size() const;
    bool contains(const QString& key) const;
    QStringList keys() const;
    std::optional<QVariant> get(const QString& key) const;  // a map lookup, no I/O
    QList<QVariant> values() const;

    // Each write is one transaction; raises BoxError when it fails (the memory copy is left unchanged).
    void put(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void clear();
    // Releases the file and its lock; further reads give nothing and writes raise.
    void close();

Q_SIGNALS:
    void changed(const QString& key);

private:
    friend class BoxStore;
    struct Impl;
    explicit Box(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

}  // namespace vantrel
