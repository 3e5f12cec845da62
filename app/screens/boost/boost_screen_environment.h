#pragma once

#include "app/common/iso_time.h"

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantrel {

class BoostSession;
class VantrelProvider;

// One step of the boost tutorial, as the coachmark overlay shows it.
struct BoostTutorialStep {
    QPointer<QWidget> target;  // none (or a part not on screen): the bubble is centred
    QString title;
    QString body;
    QString side;  // "auto", "top", "bottom", "left", "right"
    QString icon;  // name of a boost icon
    QStringList bullets;
    bool centered = false;
};

// What the boost screen and its tab modules use of the application around it: the global state object
// (accent colour, boost mode, tutorial flag, settings), the watchdog link and the engine's boost
// session. The engine gives the screen an adapter over its own objects; tests give a recording fake.
class BoostScreenEnvironment {
public:
    virtual ~BoostScreenEnvironment() = default;

    virtual QColor accentColor() const = 0;
    virtual bool boostTutorialSeen() const = 0;
    virtual void setBoostTutorialSeen() = 0;
    // Off: the home screen shows the library again.
    virtual void setBoostMode(bool on) = 0;
    // Typed settings write of the state object, not awaited.
    virtual void setAppSetting(const QString& key, const QVariant& value) = 0;
    // Typed settings read of the state object: the text stored under the key; none when the key is
    // absent, holds another type, or the settings cannot be read (a host without a state object).
    virtual std::optional<QString> appSetting(const QString& key) const { return std::nullopt; }
    // The watchdog keeps the page and tab to restore them after a crash or a graphics reset.
    virtual void updateWatchdogState(const QString& page, int tab) = 0;
    // Raises or lowers the flag that tells the watchdog a graphics-driver installation may reset the
    // display (it is up as long as the installation's recovery message waits).
    virtual void setDriverInstallFlag(bool raised) = 0;
    // A permanent Game Boost kept in the state object: the screen's refresh stays off meanwhile.
    virtual bool gameBoostPermanentActive() const { return false; }
    // The backup the permanent Game Boost restores when it is turned off; empty when none was recorded.
    virtual QString gameBoostPermanentBackupId() const { return {}; }
    // When the permanent Game Boost was turned on; none when it is off or no time was recorded.
    virtual std::optional<SystemTime> gameBoostPermanentSince() const { return std::nullopt; }
    // Stores the permanent Game Boost in the state object: on with its backup and start time, or off
    // (the backup and time forgotten). A host without a state object stores nothing.
    virtual QCoro::Task<> setGameBoostPermanent(bool active, QString backupId,
                                                std::optional<SystemTime> since);
    // The one-click routine's first-run notice was answered; a host without a state object never asks.
    virtual bool rirIzeroFirstEverSeen() const { return true; }
    virtual void setRirIzeroFirstEverSeen() {}
    // The coachmark overlay over the screen for these steps; both callbacks unmount it. nullptr when the
    // application has no overlay to show.
    virtual QWidget* createTutorialOverlay(QWidget* parent, const QList<BoostTutorialStep>& steps,
                                           std::function<void()> onFinish, std::function<void()> onSkip) {
        return nullptr;
    }

    // --- For the tab modules ---
    // What outlives one boost screen: one per engine, the same for every boost screen it shows.
    virtual BoostSession& session() = 0;
    // The state object itself, for what the calls above do not cover; nullptr where the host has none
    // (tests of a tab that does not need it).
    virtual VantrelProvider* stateObject() { return nullptr; }
};

}  // namespace vantrel
