#pragma once

#include <QString>

#include <stdexcept>

namespace vantrel::BoostService {

// A maintenance operation that could not do its work and says so in French: the maintenance run
// shows the text as its error line.
class MaintenanceError : public std::runtime_error {
public:
    explicit MaintenanceError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

}  // namespace vantrel::BoostService
