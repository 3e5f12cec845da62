#pragma once

#include "app/common/iso_time.h"
#include "app/platform/box_store.h"

#include <QMetaType>
#include <QPointer>
#include <QString>

#include <optional>

namespace vantrel {

class Box;

// One launcher entry. Read from the apps box it remembers its box and key, so it can write itself back.
struct AppItem {
    QString id;
    QString name;
    QString executablePath;
    std::optional<QString> iconPath;
    int position = 0;
    std::optional<QString> category;
    SystemTime addedAt{};
    int launchCount = 0;
    std::optional<SystemTime> lastLaunched;

    static AppItem create(const QString& name, const QString& executablePath,
                          std::optional<QString> iconPath = std::nullopt, int position = 0,
                          std::optional<QString> category = std::nullopt);

    // Same id, position, times and count; each given field replaced. A none argument keeps the old value.
    AppItem copyWith(std::optional<QString> name = std::nullopt,
                     std::optional<QString> executablePath = std::nullopt,
                     std::optional<QString> iconPath = std::nullopt,
                     std::optional<QString> category = std::nullopt) const;

    // One more successful launch, now; written back into the entry's box when it has one.
    void incrementLaunchCount();

    QString toString() const;

    // "<µs>_<ms>_<r>": time since the epoch in microseconds and milliseconds, and 20 random bits in hex.
    static QString newId();

    // Set by the box that read the entry.
    QPointer<Box> box;

    bool operator==(const AppItem& other) const;  // compares the stored fields only
};

// The stored form of AppItem, type id 0: the field count 9, then for fields 0 to 8 the field number
// followed by the field's tagged value. Fields 3, 5 and 8 may be missing (none); the others must be
// present and of their type.
class AppItemAdapter : public RecordAdapter {
public:
    static constexpr int kTypeId = 0;
    int typeId() const override { return kTypeId; }
    int metaTypeId() const override;
    QByteArray write(const QVariant& record) const override;
    QVariant read(const QByteArray& bytes) const override;
    void attach(QVariant& record, Box* box, const QString& key) const override;
};

}  // namespace vantrel

Q_DECLARE_METATYPE(vantrel::AppItem)
