#pragma once

#include <QObject>

namespace vantrel::boosttabs {

// What the driver installs share beyond one boost screen; one per engine (the boost session).
//
// An install outlives the screen that started it (the installer runs on after the user went home), so
// whether one is under way, and which graphics install wrote the recovery keys last, are kept here:
// a screen opened meanwhile starts no second installer, and a late ending never clears keys that a
// newer graphics install wrote. Its existence also vouches for the engine: an install that ends after
// an engine rebuild finds it gone and touches nothing of the engine that started it.
class DriverInstallSession final : public QObject {
    Q_OBJECT
public:
    bool installRunning() const { return _installRunning; }
    void setInstallRunning(bool running);

    // Called as a graphics install writes the recovery keys; gives that install's number.
    int beginGpuInstall() { return ++_gpuInstalls; }
    // True while no graphics install wrote the keys after the one with this number.
    bool isLatestGpuInstall(int number) const { return number == _gpuInstalls; }

signals:
    void changed();

private:
    bool _installRunning = false;
    int _gpuInstalls = 0;
};

}  // namespace vantrel::boosttabs
