#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vantrel {

// How many users are online; one beat says this installation is one of them.
class PresenceService {
public:
    // The reply's "online" count on status 200; none on anything else. Never sends the token.
    static QCoro::Task<std::optional<int>> sendHeartbeat(QString clientId);
};

}  // namespace vantrel
