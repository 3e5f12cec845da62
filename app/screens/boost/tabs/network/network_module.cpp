#include "app/screens/boost/tabs/network/network_module.h"

#include "app/common/async.h"
#include "app/screens/boost/boost_dialogs.h"
#include "app/screens/boost/shared/cleaning_state.h"
#include "app/screens/boost/shared/tweak_tabs_reload.h"
#include "app/screens/boost/tabs/network/network_adapter_picker.h"
#include "app/screens/boost/tabs/network/network_tab.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/services/boost/maintenance_error.h"
#include "app/services/boost/network_repair.h"
#include "app/services/boost/probes.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/tweaks.h"

#include <QDebug>
#include <QPointer>

namespace vantrel::boosttabs {

namespace {
const char* const kTag = "[BoostNetwork]";
}  // namespace

NetworkModule::NetworkModule(const BoostModuleContext& context) : BoostTabModule(context) {
    connect(&shared<TweakTabsReload>(), &SharedTabState::changed, this,
            [this] { fireAndForget(_loadNetwork(), kTag); });
}

QWidget* NetworkModule::buildTabView(int, QWidget* parent) {
    return new NetworkTab(*this, parent);
}

CleaningState& NetworkModule::cleaning() const {
    return shared<CleaningState>();
}

QCoro::Task<bool> NetworkModule::confirmShow(int) {
    return _confirmNetworkTabAccess(&host().widget());
}

QCoro::Task<> NetworkModule::ensureLoaded(int) {
    if (networkInfoEmpty()) co_await _loadNetwork();
}

QCoro::Task<> NetworkModule::warmUp(int) {
    return _loadNetwork();
}

// Asked on every visit the warning became a click users made without reading it: once it has been
// accepted, this screen's later visits go straight to the tab. A declined or dismissed warning is asked
// again. A new boost screen asks again.
QCoro::Task<bool> NetworkModule::_confirmNetworkTabAccess(QWidget* parent) {
    if (_networkWarningAccepted) co_return true;
    QPointer<NetworkModule> self(this);
    const bool accepted = co_await showNetworkWarningDialog(parent);
    // The dialog ends with its screen, and the module with it.
    if (self && accepted) _networkWarningAccepted = true;
    co_return accepted;
}

void NetworkModule::setLoading(bool loading) {
    _loadsRunning = std::max(0, _loadsRunning + (loading ? 1 : -1));
    emit changed();
}

QCoro::Task<> NetworkModule::_loadNetwork() {
    QPointer<NetworkModule> self(this);
    setLoading(true);
    auto info = attempted(BoostService::getNetworkInfo());
    auto throttling = attempted(BoostService::isNetworkThrottlingDisabled());
    const Attempt<QMap<QString, QString>> details = co_await std::move(info);
    const Attempt<bool> disabled = co_await std::move(throttling);
    if (!self) co_return;
    const bool read = details.value && disabled.value;
    if (read) _networkInfo = *details.value;
    _networkInfoFailure.reset();
    if (!read && _networkInfo.isEmpty())
        _networkInfoFailure = details.value ? disabled.failure : details.failure;
    // The switch shows its own reading whenever that one succeeded.
    if (disabled.value) _networkThrottlingDisabled = *disabled.value;
    _networkThrottlingFailure.reset();
    if (!_networkThrottlingDisabled) _networkThrottlingFailure = disabled.failure;
    setLoading(false);
}

namespace {

// The DNS flush's outcome with why it failed, in the user's words.
QCoro::Task<BoostService::NetworkResetResult> flushOutcome() {
    BoostService::NetworkResetResult result;
    try {
        co_await BoostService::flushDns();
        result.done = true;
    } catch (const BoostService::MaintenanceError& e) {
        result.error = e.text();
    } catch (const ProcessStartError& e) {
        qDebug().noquote() << "[BoostTweaks] DNS flush not run:" << e.what();
        result.error =
            QStringLiteral("Cache DNS non vidé : ") + BoostService::_notStartedFailure(e.reason()).why;
    } catch (const std::exception& e) {
        result.error = QStringLiteral("Cache DNS non vidé : ") + QString::fromUtf8(e.what());
    }
    co_return result;
}

}  // namespace

QCoro::Task<> NetworkModule::runRepair(Repair repair) {
    QPointer<NetworkModule> self(this);
    BoostService::NetworkResetResult result;
    QString snack;
    QString failure;
    switch (repair) {
        case Repair::FlushDns:
            result = co_await flushOutcome();
            snack = QStringLiteral("Cache DNS vidé");
            break;
        case Repair::Winsock:
            result = co_await BoostService::resetWinsock();
            snack = QStringLiteral("Winsock réinitialisé. Un redémarrage peut être nécessaire.");
            failure = QStringLiteral("Winsock non réinitialisé : ");
            break;
        case Repair::TcpIp:
            result = co_await BoostService::resetTcpIp();
            snack = QStringLiteral("TCP/IP réinitialisé. Un redémarrage peut être nécessaire.");
            failure = QStringLiteral("TCP/IP non réinitialisé : ");
            break;
    }
    if (!self) co_return;
    host().showOutcome(result.done, result.done ? snack : failure + result.error);
}

QCoro::Task<std::optional<NetworkAdapterInfo>> NetworkModule::_pickNetworkAdapterForReset() {
    QPointer<NetworkModule> self(this);
    // A list that could not be read is not an empty one, and says why when the run tells it.
    std::optional<QList<NetworkAdapterInfo>> adapters;
    QString unread = QStringLiteral("Impossible de lire la liste des cartes réseau");
    try {
        adapters = co_await BoostService::getResettableNetworkAdapters();
    } catch (const BoostService::ReadingUnavailable& e) {
        unread += QStringLiteral(" : ") + e.why();
    } catch (const std::exception& e) {
        qDebug().noquote() << "[BoostTweaks] adapter list failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[BoostTweaks] adapter list failed";
    }
    if (!self) co_return std::nullopt;
    if (!adapters) {
        host().showFailure(unread);
        co_return std::nullopt;
    }
    if (adapters->isEmpty()) {
        host().showMessage(QStringLiteral("Aucune carte réseau détectée"));
        co_return std::nullopt;
    }
    QWidget* parent = &host().widget();
    co_return co_await showNetworkAdapterPicker(parent, *adapters);
}

QCoro::Task<> NetworkModule::resetAdapter(bool full) {
    QPointer<NetworkModule> self(this);
    const std::optional<NetworkAdapterInfo> adapter = co_await _pickNetworkAdapterForReset();
    if (!self || !adapter) co_return;
    const QString name = adapter->name;
    // The resets never raise: every way they can fail comes back with its reason.
    BoostService::NetworkResetResult result;
    if (full)
        result = co_await BoostService::resetNetworkAdapter(name);
    else
        result = co_await BoostService::resetNetworkAdapterDns(name);
    if (!self) co_return;
    if (!result.done) {
        // Why it did not happen is the user's only lead: a missing adapter, a refused prompt, Windows' error.
        const QString why =
            result.error.trimmed().isEmpty() ? QStringLiteral("erreur inattendue") : result.error.trimmed();
        host().showFailure((full ? QStringLiteral("Impossible de réinitialiser ")
                                 : QStringLiteral("Impossible de remettre le DNS en auto pour ")) +
                           name + QStringLiteral(": ") + why);
        co_return;
    }
    host().showMessage(full ? QStringLiteral("Carte ") + name +
                                  QStringLiteral(" réinitialisée. Un redémarrage peut être nécessaire.")
                            : QStringLiteral("DNS remis en automatique pour ") + name + QStringLiteral("."));
    fireAndForget(_loadNetwork(), kTag);
}

QCoro::Task<> NetworkModule::setNetworkThrottling(bool disabled) {
    QPointer<NetworkModule> self(this);
    // Before the elevation prompt, so the user can still decline it.
    if (disabled)
        host().showMessage(QStringLiteral(
            "Déconseillé si un VPN est actif : testez sans VPN ou laissez ce réglage désactivé."));
    const WriteOutcome outcome = co_await applied(BoostService::setNetworkThrottling(disabled));
    if (!self) co_return;
    if (!outcome.done) {
        host().showFailure(outcome.failure);
        if (!outcome.mayHaveChanged) co_return;
        // The value may have been written without being confirmed: the row shows what Windows holds
        // now, unknown when that cannot be read.
        Attempt<bool> now = co_await attempted(BoostService::isNetworkThrottlingDisabled());
        if (!self) co_return;
        _networkThrottlingDisabled = now.value;
        _networkThrottlingFailure.reset();
        if (!now.value) _networkThrottlingFailure = std::move(now.failure);
        emit changed();
        co_return;
    }
    _networkThrottlingDisabled = disabled;
    _networkThrottlingFailure.reset();
    emit changed();
    host().showMessage(QStringLiteral("Network Throttling ") +
                       (disabled ? QStringLiteral("désactivé") : QStringLiteral("activé")));
}

QCoro::Task<> NetworkModule::readNetworkThrottlingAgain() {
    QPointer<NetworkModule> self(this);
    Attempt<bool> now = co_await readAgain(BoostService::isNetworkThrottlingDisabled(),
                                           QStringLiteral("Désactiver le Network Throttling"), host());
    if (!self) co_return;
    if (!now.value) {
        // The line under the row names the cause of this try.
        _networkThrottlingFailure = std::move(now.failure);
        emit changed();
        co_return;
    }
    _networkThrottlingDisabled = now.value;
    _networkThrottlingFailure.reset();
    emit changed();
    host().showMessage(QStringLiteral("État relu : Network Throttling ") +
                       (*now.value ? QStringLiteral("désactivé") : QStringLiteral("activé")) +
                       QLatin1Char('.'));
}

std::unique_ptr<BoostTabModule> makeNetworkModule(const BoostModuleContext& context) {
    return std::make_unique<NetworkModule>(context);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_network_module.cpp"
