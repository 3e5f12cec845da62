#pragma once

#include "app/common/restart_notice.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;
class QWidget;

namespace vantrel {

class HomeSnackbar;
class VantrelProvider;
struct UpdateInfo;

namespace dashboard {

// What the home screen does once after its first frame, each step awaited before the next: wait for
// the state object, take the user back after a restart (reopening the boost screen ends the sequence;
// what happened is told once, and only the cause that happened), report the
// state object's error, ask a first-time user's name, the splash while the boost screen's data warms
// up, the first-run tutorial, the update offer and the web service's feedback question. It owns the two
// covers of the start, the splash and the driver-recovery cover, as children of the screen; what the
// screen must change (the tutorial, the boost screen) it asks for by its signals.
class StartupSequence : public QObject {
    Q_OBJECT
public:
    // The pace of the steps; tests shorten it.
    struct Timings {
        std::chrono::milliseconds providerCheck{100};
        std::chrono::milliseconds introMinimum{1500};
        std::chrono::milliseconds introStatusPeriod{850};
        std::chrono::milliseconds introFade{450};
        std::chrono::milliseconds introLeave{600};
        std::chrono::milliseconds tutorialDelay{250};
        std::chrono::milliseconds tutorialCheck{200};
    };
    // What the steps need from the rest of the application; each may be empty.
    struct Services {
        // Warms the boost screen's readings while the splash shows. Empty: the system probes.
        std::function<QCoro::Task<>()> preloadBoostModeData;
        // The tab of the watchdog's last state, when it knows one.
        std::function<std::optional<int>()> lastKnownTab;
        std::function<void(const QString& page, int tab)> reportPageToWatchdog;
        // Ends the application as the tray's "Quitter" does; offered when a mandatory update failed.
        std::function<void()> quitApplication;
    };

    // `screen` parents the covers and the questions; `snackbar` shows the start's messages. A
    // driver installation's message that is not blank raises the driver-recovery cover from the first
    // frame, and `introAtStart` the splash.
    StartupSequence(VantrelProvider& provider, Services services, Timings timings, RecoveryNotice recovery,
                    bool introAtStart, HomeSnackbar& snackbar, QWidget* screen);
    ~StartupSequence() override;

    bool showsIntro() const { return _showIntro; }
    QString introStatus() const { return _introStatus; }
    bool showsDriverRecovery() const { return _showDriverRecovery; }

    // The screen tells when its tutorial overlay comes and goes: the start's dialogs wait until it has
    // gone, so that a dialog never opens over a tutorial that takes every click.
    void setTutorialShown(bool shown) { _tutorialShown = shown; }
    bool tutorialShown() const { return _tutorialShown; }

    // Mounts or removes the covers as the state says, then reports it by overlaysChanged().
    void syncOverlays();
    // Raises the covers in their order, the recovery cover over the splash; the screen raises its own
    // overlays above them.
    void raiseOverlays();
    // The covers fill the screen.
    void fitOverlays();

    QCoro::Task<> run();

    // The steps, public under their design names.
    QCoro::Task<> _waitForProviderInitialization();
    // Consumes the recovery message; true when it reopened the boost screen (signed in only).
    QCoro::Task<bool> _restorePendingDriverRecovery(QString message);
    QCoro::Task<> _refreshWindowAfterDriverRecovery();
    // After a crash, a hang or a graphics reset: back to the page the user was on (the boost screen for
    // a signed-in account only), with what happened told once. True when it reopened the boost screen.
    bool _restoreAfterRestart();
    QCoro::Task<> _ensureUserName();
    QCoro::Task<> _playIntroAnimation();
    QCoro::Task<> _preloadBoostModeForDashboard();
    QCoro::Task<> _maybeShowFirstLaunchTutorial();
    // Returns once no tutorial is shown (at once when none is).
    QCoro::Task<> _waitForTutorialToEnd();
    QCoro::Task<> _checkForUpdate();
    QCoro::Task<> _checkFeedbackPrompt();
    QCoro::Task<> _showUpdateDialog(UpdateInfo info);
    QCoro::Task<> _showFeedbackPromptDialog(qint64 promptId, QString question, QString contact);

signals:
    void introStatusChanged(const QString& status);
    // A cover came or went: the screen stacks its overlays again.
    void overlaysChanged();
    // The splash has left: what waited for it (the tutorial) may show.
    void introEnded();
    // A first-time user's tutorial is due.
    void tutorialDue();
    // After a recovery, the boost screen opens on `tab` and shows `message` once.
    void boostReopened(int tab, const QString& message);

private:
    QWidget* _buildIntroOverlay();
    QWidget* _buildDriverRecoveryOverlay();
    // Mounts the cover when it is wanted and missing, removes it when it is there and no longer wanted.
    void _syncCover(QPointer<QWidget>& cover, bool wanted, QWidget* (StartupSequence::*build)());
    void _setIntroStatus(const QString& status);
    void _setIntroOpacity(double opacity);
    void _reportStartErrors();
    // Tells the user why the application restarted: the graphics texts as the good news they are, a
    // crash or a hang as a plain fact, long enough to be read.
    void _tellRestart(const QString& text);

    VantrelProvider& _provider;
    Services _services;
    Timings _timings;
    RecoveryNotice _recovery;
    HomeSnackbar& _snackbar;
    QWidget* _screen;

    bool _showIntro;
    double _introOpacity = 1.0;
    QString _introStatus;
    QTimer* _introTimer = nullptr;
    QVariantAnimation* _introPulseController = nullptr;
    bool _showDriverRecovery;
    bool _updateDialogShown = false;
    bool _tutorialShown = false;
    QPointer<QWidget> _introOverlay;
    QPointer<QWidget> _driverRecoveryCover;
};

}  // namespace dashboard
}  // namespace vantrel
