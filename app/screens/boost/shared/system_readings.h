#pragma once

#include "app/common/read_failure.h"
#include "app/models/system_info.h"
#include "app/screens/boost/boost_state_store.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vantrel {

// What the boost screen reads of the PC for all its tabs: the configuration and the memory modules when
// it opens, the disks every five seconds and the process count on every refresh, the user's profile folder.
// The screen writes it; the overview, the disks and the large-file tabs read it (the benchmark sends the
// configuration). Each write notifies once, and only when a value changed. Per screen:
// module.shared<SystemReadings>().
class SystemReadings final : public SharedTabState {
public:
    // None until the first reading came in.
    const std::optional<PcConfigInfo>& pcConfig() const { return _pcConfig; }
    void setPcConfig(PcConfigInfo config) {
        assign(_pcConfig, std::optional<PcConfigInfo>(std::move(config)));
    }

    const QList<RamModuleInfo>& ramModules() const { return _ramModules; }
    // The module reading ended (found nothing, or failed: the list stays empty).
    bool ramModulesLoaded() const { return _ramModulesLoaded; }
    // The module reading failed: what is installed is unknown, not "no module".
    bool ramModulesUnread() const { return _ramModulesFailure.has_value(); }
    // Why it failed, in the runner's words (the start's cause included); none when it did not.
    const std::optional<ReadFailure>& ramModulesFailure() const { return _ramModulesFailure; }
    void setRamModules(QList<RamModuleInfo> modules) {
        if (_ramModulesLoaded && !_ramModulesFailure && _ramModules == modules) return;
        _ramModules = std::move(modules);
        _ramModulesLoaded = true;
        _ramModulesFailure.reset();
        emit changed();
    }
    void setRamModulesUnread(ReadFailure why) {
        if (_ramModulesLoaded && _ramModulesFailure == why) return;
        _ramModules.clear();
        _ramModulesLoaded = true;
        _ramModulesFailure = std::move(why);
        emit changed();
    }

    // The fixed drives of the last system reading; a failed reading keeps them. One whose drives Windows
    // would not list (none) keeps the drives of before and counts as failed for them, with Windows' words
    // for the refusal (`cause`) when it gave some.
    const QList<DiskUsageInfo>& disks() const { return _disks; }
    void setSystemInfo(std::optional<QList<DiskUsageInfo>> disks, QString cause = {}) {
        const bool failed = !disks;
        QList<DiskUsageInfo> shown = disks ? std::move(*disks) : _disks;
        std::optional<ReadFailure> failure;
        if (failed) {
            QString why = QStringLiteral("Windows n'a pas donné la liste des lecteurs");
            cause = cause.trimmed();
            while (cause.endsWith(QLatin1Char('.'))) cause.chop(1);
            if (!cause.isEmpty()) why += QStringLiteral(" (") + cause + QLatin1Char(')');
            failure = ReadFailure{why, true};
        }
        if (_systemInfoRead && _systemInfoFailure == failure && _disks == shown) return;
        _disks = std::move(shown);
        _systemInfoRead = true;
        _systemInfoFailure = std::move(failure);
        emit changed();
    }
    // The process count of the last reading of the system's process table: none before the first one and
    // when the last one failed (never the count of an earlier reading), with why in processCountFailure.
    std::optional<int> processCount() const { return _processCount; }
    const QString& processCountFailure() const { return _processCountFailure; }
    void setProcessCount(std::optional<int> count, QString failure) {
        if (count) failure.clear();
        if (_processCount == count && _processCountFailure == failure) return;
        _processCount = count;
        _processCountFailure = std::move(failure);
        emit changed();
    }
    // Whether a system reading came in yet, and whether the last one failed: an empty drive list is
    // then no reading, not "no drive".
    bool systemInfoRead() const { return _systemInfoRead; }
    bool systemInfoFailed() const { return _systemInfoFailure.has_value(); }
    // Why the last reading failed, in the runner's words (the start's cause included); none when it did not.
    const std::optional<ReadFailure>& systemInfoFailure() const { return _systemInfoFailure; }
    void setSystemInfoFailed(ReadFailure why) {
        assign(_systemInfoFailure, std::optional<ReadFailure>(std::move(why)));
    }

    // USERPROFILE, else the home folder; the large-file scan starts there.
    const QString& userProfile() const { return _userProfile; }
    void setUserProfile(QString folder) { assign(_userProfile, std::move(folder)); }

private:
    std::optional<PcConfigInfo> _pcConfig;
    QList<RamModuleInfo> _ramModules;
    bool _ramModulesLoaded = false;
    std::optional<ReadFailure> _ramModulesFailure;
    QList<DiskUsageInfo> _disks;
    std::optional<int> _processCount;
    QString _processCountFailure;
    bool _systemInfoRead = false;
    std::optional<ReadFailure> _systemInfoFailure;
    QString _userProfile;
};

}  // namespace vantrel
