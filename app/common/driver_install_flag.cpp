#include "app/common/driver_install_flag.h"

#include "app/common/engine_scope.h"
#include "native/flag_files.h"

#include <QDebug>
#include <QString>

#include <atomic>

namespace vantrel {

namespace {
// Read from the error hooks, which may run on any thread.
std::atomic<bool> gDriverInstallActive{false};
}  // namespace

void setDriverInstallActive(bool active) {
    gDriverInstallActive.store(active);
    if (active) EngineScope::atEnd(&gDriverInstallActive, [] { gDriverInstallActive.store(false); });
}

bool isDriverInstallActive() {
    return gDriverInstallActive.load();
}

void setDriverInstallHandOff(bool raised) {
    const std::optional<std::filesystem::path> flag = native::flagPath(native::kDriverInstallFlag);
    if (!flag) return;
    if (!raised) {
        native::takeFlag(*flag);
    } else if (!native::raiseFlag(*flag)) {
        // The restart is then told from the installation's message alone.
        qDebug().noquote() << "[Drivers] the installation flag could not be written:"
                           << QString::fromStdString(flag->string());
    }
}

}  // namespace vantrel
