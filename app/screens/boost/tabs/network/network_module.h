#pragma once

#include "app/common/boost_tab_ids.h"
#include "app/models/network_adapter_info.h"
#include "app/screens/boost/boost_tab_module.h"
#include "app/services/boost/runner.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace vantrel {
class CleaningState;
}

namespace vantrel::boosttabs {

// Tab 6, "Réseau": the warning asked before the tab first shows on a boost screen, the network repairs (DNS
// flush, Winsock, TCP/IP, one adapter's DNS or the whole adapter), the network-throttling setting and the
// connection details.
class NetworkModule final : public BoostTabModule {
    Q_OBJECT
public:
    explicit NetworkModule(const BoostModuleContext& context);

    QList<int> tabIds() const override { return {kNetworkTab}; }
    QWidget* buildTabView(int tabId, QWidget* parent) override;
    // The warning, until it has been accepted once on this screen.
    QCoro::Task<bool> confirmShow(int tabId) override;
    // The details, when the tab shows without them.
    QCoro::Task<> ensureLoaded(int tabId) override;
    QCoro::Task<> warmUp(int tabId) override;

    // The warning protects the network repairs whatever state their tab is in.
    QCoro::Task<bool> _confirmNetworkTabAccess(QWidget* parent);
    bool networkInfoEmpty() const { return _networkInfo.isEmpty(); }
    // The connection details and the throttling setting, read together; a failed reading keeps both.
    QCoro::Task<> _loadNetwork();

    // --- What the view reads ---
    bool loadingNetwork() const { return _loadsRunning > 0; }
    // Keys "ip", "gateway", "dns", "adapter".
    const QMap<QString, QString>& networkInfo() const { return _networkInfo; }
    // No details to show because the last reading failed (a later failure keeps earlier details), and why.
    bool networkInfoUnreadable() const { return _networkInfoFailure.has_value(); }
    const std::optional<BoostService::ReadFailure>& networkInfoFailure() const { return _networkInfoFailure; }
    // None until a reading succeeded.
    std::optional<bool> networkThrottlingDisabled() const { return _networkThrottlingDisabled; }
    // Why the setting is unknown: the last reading's failure while no state is known, else none.
    const std::optional<BoostService::ReadFailure>& networkThrottlingFailure() const {
        return _networkThrottlingFailure;
    }
    // The repairs wait while the cleaner runs (it changes the state they reset); its own signal tells.
    CleaningState& cleaning() const;

    // --- What the view does ---
    enum class Repair { FlushDns, Winsock, TcpIp };
    // Runs the repair and says whether it happened.
    QCoro::Task<> runRepair(Repair repair);
    // The user picks an adapter; its DNS goes back to automatic, or (full) the adapter is reset.
    QCoro::Task<> resetAdapter(bool full);
    // The VPN warning first when throttling goes off; the row changes once the write happened.
    QCoro::Task<> setNetworkThrottling(bool disabled);
    // A tap on the setting while its state is unknown: reads it again and says what came of it.
    QCoro::Task<> readNetworkThrottlingAgain();
    // The adapters a reset may work on, then the user's choice; none when there is none to choose or the
    // user cancels.
    QCoro::Task<std::optional<NetworkAdapterInfo>> _pickNetworkAdapterForReset();

private:
    void setLoading(bool loading);

    QMap<QString, QString> _networkInfo;
    std::optional<BoostService::ReadFailure> _networkInfoFailure;
    std::optional<bool> _networkThrottlingDisabled;
    std::optional<BoostService::ReadFailure> _networkThrottlingFailure;
    int _loadsRunning = 0;
    bool _networkWarningAccepted = false;
};

std::unique_ptr<BoostTabModule> makeNetworkModule(const BoostModuleContext& context);

}  // namespace vantrel::boosttabs
