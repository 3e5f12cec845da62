/*
 * Gives the boost screen its access to the application by forwarding nearly every call to the one
 * state object that the other screens also use, so no flag or setting is cached here and each read
 * sees the current value. Page and tab reports go to the watchdog link instead, and the
 * driver-install flag goes to process-wide state. The only real conversion is in the tutorial,
 * whose plain step descriptions become coachmark steps coloured with the current accent.
 */
#include "app/shell/app_boost_environment.h"

#include "app/common/async.h"
#include "app/common/driver_install_flag.h"
#include "app/services/ipc_service.h"
#include "app/services/vantrel_provider.h"
#include "app/widgets/coachmark_overlay.h"
#include "app/widgets/icons.h"

#include <utility>

namespace vantrel {

namespace {

// The match is exact and case-sensitive: "left" gives Left, while "Left", an empty text or any
// other word falls through to Auto.
CoachmarkSide sideFromText(const QString& side) {
    if (side == QLatin1String("top")) return CoachmarkSide::Top;
    if (side == QLatin1String("bottom")) return CoachmarkSide::Bottom;
    if (side == QLatin1String("left")) return CoachmarkSide::Left;
    if (side == QLatin1String("right")) return CoachmarkSide::Right;
    return CoachmarkSide::Auto;
}

}  // namespace

// The provider and session are held by reference and must outlive this object; AppEngine's
// destructor therefore resets the environment before either of them.
AppBoostEnvironment::AppBoostEnvironment(VantrelProvider& provider, IpcService* link, BoostSession& session)
    : _provider(provider), _link(link), _session(session) {}

QColor AppBoostEnvironment::accentColor() const {
    return _provider.accentColor();
}

bool AppBoostEnvironment::boostTutorialSeen() const {
    return _provider.boostTutorialSeen();
}

bool AppBoostEnvironment::gameBoostPermanentActive() const {
    return _provider.gameBoostPermanentActive();
}

QString AppBoostEnvironment::gameBoostPermanentBackupId() const {
    return _provider.gameBoostPermanentBackupId();
}

std::optional<SystemTime> AppBoostEnvironment::gameBoostPermanentSince() const {
    return _provider.gameBoostPermanentSince();
}

QCoro::Task<> AppBoostEnvironment::setGameBoostPermanent(bool active, QString backupId,
                                                         std::optional<SystemTime> since) {
    // Hands the provider's own task to the caller, who can await it, unlike the "seen" setters
    // below, which drop theirs.
    return _provider.setGameBoostPermanent(active, std::move(backupId), since);
}

bool AppBoostEnvironment::rirIzeroFirstEverSeen() const {
    return _provider.rirIzeroFirstEverSeen();
}

void AppBoostEnvironment::setRirIzeroFirstEverSeen() {
    // The call returns without waiting for the task, so the caller learns neither when it finishes
    // nor whether it failed.
    fireAndForget(_provider.setRirIzeroFirstEverSeen());
}

void AppBoostEnvironment::setBoostTutorialSeen() {
    fireAndForget(_provider.setBoostTutorialSeen());
}

void AppBoostEnvironment::setBoostMode(bool on) {
    _provider.setBoostMode(on);
}

void AppBoostEnvironment::setAppSetting(const QString& key, const QVariant& value) {
    _provider.setAppSetting(key, value);
}

std::optional<QString> AppBoostEnvironment::appSetting(const QString& key) const {
    // An absent key or one of another type answers the empty default, which no reader accepts.
    std::optional<QString> text = _provider.getAppSetting<QString>(key, QString());
    // A stored empty text is thus indistinguishable from a missing key: both come back as nullopt.
    if (text && text->isEmpty()) return std::nullopt;
    return text;
}

void AppBoostEnvironment::updateWatchdogState(const QString& page, int tab) {
    // The guarded pointer turns null when the link is destroyed, so this one test covers both a
    // window without a link and a link already gone.
    if (_link) _link->updateState(page, tab);
}

void AppBoostEnvironment::setDriverInstallFlag(bool raised) {
    // The flag outlives this object; a later non-secondary engine start lowers it once the
    // recovery notice is built.
    setDriverInstallHandOff(raised);
}

QWidget* AppBoostEnvironment::createTutorialOverlay(QWidget* parent, const QList<BoostTutorialStep>& steps,
                                                    std::function<void()> onFinish,
                                                    std::function<void()> onSkip) {
    // Read once, so all steps and their icons share one colour.
    const QColor accent = _provider.accentColor();
    QList<CoachmarkStep> shown;
    shown.reserve(steps.size());
    for (const BoostTutorialStep& step : steps) {
        CoachmarkStep s;
        s.targetKey = step.target;
        s.title = step.title;
        s.body = step.body;
        s.side = sideFromText(step.side);
        s.accent = accent;
        s.bullets = step.bullets;
        s.centered = step.centered;
        if (!step.icon.isEmpty()) s.iconImage = namedIcon(step.icon, accent);
        shown << s;
    }
    return new CoachmarkOverlay(std::move(shown), std::move(onFinish), std::move(onSkip), parent);
}

}  // namespace vantrel
