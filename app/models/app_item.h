#pragma once

#include "app/common/iso_time.h"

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

}  // namespace vantrel

Q_DECLARE_METATYPE(vantrel::AppItem)
