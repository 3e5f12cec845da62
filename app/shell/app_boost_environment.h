#pragma once

#include "app/screens/boost/boost_screen_environment.h"

#include <QPointer>

namespace vantrel {

class BoostSession;
class IpcService;
class VantrelProvider;

// The boost screen's view of the running application: the state object for colours, flags and
// settings, the watchdog link for the page and tab it keeps, the shared tutorial overlay and the
// engine's boost session.
class AppBoostEnvironment final : public BoostScreenEnvironment {
public:
    // The link may be none (a secondary window never has one) or go away before the screen does.
    AppBoostEnvironment(VantrelProvider& provider, IpcService* link, BoostSession& session);

    QColor accentColor() const override;
    bool boostTutorialSeen() const override;
    void setBoostTutorialSeen() override;
    void setBoostMode(bool on) override;
    void setAppSetting(const QString& key, const QVariant& value) override;
    std::optional<QString> appSetting(const QString& key) const override;
    void updateWatchdogState(const QString& page, int tab) override;
    void setDriverInstallFlag(bool raised) override;
    bool gameBoostPermanentActive() const override;
    QString gameBoostPermanentBackupId() const override;
    std::optional<SystemTime> gameBoostPermanentSince() const override;
    QCoro::Task<> setGameBoostPermanent(bool active, QString backupId,
                                        std::optional<SystemTime> since) override;
    bool rirIzeroFirstEverSeen() const override;
    void setRirIzeroFirstEverSeen() override;
    QWidget* createTutorialOverlay(QWidget* parent, const QList<BoostTutorialStep>& steps,
                                   std::function<void()> onFinish, std::function<void()> onSkip) override;
    BoostSession& session() override { return _session; }
    VantrelProvider* stateObject() override { return &_provider; }

private:
    VantrelProvider& _provider;
    QPointer<IpcService> _link;
    BoostSession& _session;
};

}  // namespace vantrel
