#pragma once

#include "app/common/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace vantrel {

// The limits of one read of the hardware monitor's sensor tree. Each phase has its own: connecting the
// socket, opening the request (queueing and connecting together), the response head once the request
// is out, and the body once the head is in.
struct HwinfoLimits {
    std::chrono::milliseconds connect{2000};
    std::chrono::milliseconds open{3000};
    std::chrono::milliseconds head{3000};
    std::chrono::milliseconds body{3000};
};

// The hardware monitor (LibreHardwareMonitor) as the temperature sources see it: its local web server,
// which publishes the sensor tree, and its process. The monitor is an outside program the temperatures
// tab installs and starts; nothing here starts it. A plain value: copies share nothing, so concurrent
// reads (temperatures and power at once) each have their own connection.
class HwinfoService {
public:
    static constexpr quint16 kMonitorPort = 8085;

    HwinfoService() : HwinfoService(kMonitorPort) {}
    explicit HwinfoService(quint16 port, HwinfoLimits limits = {}) : _port(port), _limits(limits) {}

    quint16 port() const { return _port; }
    const HwinfoLimits& limits() const { return _limits; }

    // GET http://127.0.0.1:<port>/data.json with a network client of its own, closed (its connection
    // dropped) before the call returns. The root object of the tree, or none: refused, a limit run out,
    // a status other than 200 (its body read and dropped), a redirect, a body that is not strict UTF-8,
    // not JSON, or whose root is not an object. Never raises; logs nothing.
    QCoro::Task<std::optional<Json>> fetchSensorTree() const;
    // The same read, giving the body of a 200 reply undecoded: the readers decode and walk it off the UI
    // thread in one go, and only their few readings come back.
    QCoro::Task<std::optional<QByteArray>> _fetchSensorTreeBody() const;
    // A body as the tree: strict UTF-8, JSON, an object root; none otherwise. Safe on any thread.
    static std::optional<Json> _decodeSensorTree(const QByteArray& body);

    // Whether a process named LibreHardwareMonitor runs, asked of PowerShell. False on any error, and
    // false at once where Windows' tools are not available (nothing is started there).
    static QCoro::Task<bool> isRunning();

private:
    quint16 _port;
    HwinfoLimits _limits;
};

}  // namespace vantrel
