#pragma once

#include <QHostAddress>
#include <QTcpSocket>

namespace vantrel::testing {

// A loopback port where nothing answers, for a test that needs a connection refused: a socket of the
// test's own is bound there and never listens, so a connection is refused at once, and no other
// program (another test's fake server, started beside this one) can take the port while it lives. A
// port that was merely free a moment ago may be handed to any program's server in between, whose
// answer the test would then read as its own.
class RefusingPort {
public:
    RefusingPort() {
        // No sharing on Windows (SO_EXCLUSIVEADDRUSE); elsewhere a socket without SO_REUSEPORT is not
        // shared anyway.
        _holder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    // 0 when no port could be held.
    quint16 port() const { return _holder.localPort(); }

private:
    QTcpSocket _holder;
};

}  // namespace vantrel::testing
