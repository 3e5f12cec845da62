#include "app/screens/boost/tabs/drivers/driver_install_session.h"

namespace vantrel::boosttabs {

void DriverInstallSession::setInstallRunning(bool running) {
    if (_installRunning == running) return;
    _installRunning = running;
    emit changed();
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_driver_install_session.cpp"
