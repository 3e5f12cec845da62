#pragma once

#include "app/models/app_item.h"
#include "app/platform/box_store.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>

#include <memory>

namespace vantrel::testing {

inline void registerAppItemAdapter() {
    if (!BoxStore::isAdapterRegistered(AppItemAdapter::kTypeId))
        BoxStore::registerAdapter(std::make_shared<AppItemAdapter>());
}

inline SystemTime micros(std::int64_t sinceEpoch) {
    return SystemTime(std::chrono::microseconds(sinceEpoch));
}

// Runs SQL on a box's data file behind the store's back, as a damaged disk or another tool would.
void rawExec(const QString& dataFile, const QString& sql);
void rawPutBlob(const QString& dataFile, const QString& key, const QByteArray& blob);
QByteArray rawGetBlob(const QString& dataFile, const QString& key);

}  // namespace vantrel::testing
