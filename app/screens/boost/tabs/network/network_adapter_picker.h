#pragma once

#include "app/models/network_adapter_info.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace vantrel::boosttabs {

// The dialog in which the user chooses the adapter a reset works on: one line per adapter (name,
// description, state), the first one selected. "Remettre à zéro" gives the selected adapter (the first
// one when none matches its name); "Annuler", Escape, closing it or the end of its screen give none.
// `adapters` must not be empty.
QCoro::Task<std::optional<NetworkAdapterInfo>> showNetworkAdapterPicker(QWidget* parent,
                                                                        QList<NetworkAdapterInfo> adapters);

}  // namespace vantrel::boosttabs
