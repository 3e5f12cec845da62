/*
 * Drives the home screen's start as one chain of awaited coroutines, with run() deciding the order
 * and where it ends early. Two flags, _showIntro and _showDriverRecovery, say which covers are
 * wanted; syncOverlays() compares them with the mounted widgets and builds or drops the covers, so
 * a step changes a flag first and syncs afterwards. The screen, the dialogs and this object can go
 * during a wait, which is why the steps hold a QPointer and look at it before they touch a member
 * again. Work that belongs to the screen leaves as signals.
 */
#include "app/screens/dashboard/startup_sequence.h"

#include "app/common/async.h"
#include "app/common/boost_tab_ids.h"
#include "app/common/json.h"
#include "app/common/settings_keys.h"
#include "app/services/boost/probes.h"
#include "app/services/feedback_service.h"
#include "app/services/update_service.h"
#include "app/services/vantrel_provider.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/help_dialogs.h"
#include "app/widgets/home_snackbar.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/sheet_dialog.h"
#include "app/widgets/spinner.h"
#include "app/widgets/theme.h"

#include <QCoroTimer>
#include <QDebug>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <array>
#include <exception>

namespace vantrel::dashboard {

namespace {

using namespace std::chrono_literals;

const char* const kTag = "[Dashboard]";
// A recovery with no known tab most often follows a graphics-driver installation: the drivers tab.
constexpr int kRecoveryDefaultTab = kDriversTab;
// Long enough to read two sentences and a folder path.
constexpr int kStorageNoticeMs = 12000;
// A restart is news the user did not ask for: long enough to be read over the splash or a reopened tab.
constexpr int kRestartNoticeMs = 8000;

// The order matters: the splash opens on the first text and leaves on the last, both picked by
// index, and the timer walks through them in between.
const std::array<QString, 4> kStatuses{
    QStringLiteral("Chargement des modules..."),
    QStringLiteral("Chargement du mode boost..."),
    QStringLiteral("Préchargement de la surveillance thermique..."),
    QStringLiteral("Finalisation du tableau de bord..."),
};
// Half a breath, from rest to peak; the full cycle takes twice this, 3600 ms.
constexpr int kPulseMs = 1800;

// A name made only of spaces counts as none and gives the bare greeting, without a trailing space.
QString introWelcomeText(const QString& userName) {
    const QString name = userName.trimmed();
    return name.isEmpty() ? QStringLiteral("Bienvenue") : QStringLiteral("Bienvenue ") + name;
}

// Animations paused for as long as this lives, and taken up again where they were.
class HeldAnimations {
public:
    // Only animations running now are paused and remembered, so one that was already stopped or
    // paused is not set going by the destructor.
    explicit HeldAnimations(const QList<QAbstractAnimation*>& animations) {
        for (QAbstractAnimation* animation : animations) {
            if (animation->state() != QAbstractAnimation::Running) continue;
            animation->pause();
            _held.append(animation);
        }
    }
    // The holder can live across a wait, in which an animation may be deleted or stopped by
    // others. The QPointer covers the first case, and the state check keeps a stopped one from
    // being revived.
    ~HeldAnimations() {
        for (const QPointer<QAbstractAnimation>& animation : _held)
            if (animation && animation->state() == QAbstractAnimation::Paused) animation->resume();
    }
    // A copy would resume the animations on its own destruction while the original still means to
    // hold them.
    HeldAnimations(const HeldAnimations&) = delete;
    HeldAnimations& operator=(const HeldAnimations&) = delete;

private:
    QList<QPointer<QAbstractAnimation>> _held;
};

// The product logo, breathing with the pulse: a little larger and with a stronger accent glow at its
// peak.
class IntroLogo final : public QWidget {
public:
    // The pulse belongs to the StartupSequence and outlives the logo; with the logo as the
    // connection's context, the link ends when the cover is deleted. A null pulse leaves the logo
    // at rest.
    IntroLogo(QVariantAnimation* pulse, QColor accent, QWidget* parent)
        : QWidget(parent), _icon(vantrelWindowIcon()), _accent(accent) {
        setObjectName(QStringLiteral("introLogo"));
        setFixedSize(160, 150);
        if (pulse)
            connect(pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                _value = v.toDouble();
                update();
            });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The side goes from 80 at rest to 82.8 at the peak. The top edge moves up by half the
        // growth, from 20 to 18.6, so the logo swells around a fixed centre.
        const double side = 80 * (1 + 0.035 * _value);
        const QRectF logo(QPointF(width() / 2.0 - side / 2, 20 + (80 - side) / 2), QSizeF(side, side));
        // A soft glow below the logo: layers fading out to the blur's reach.
        const double blur = 16 + 10 * _value;
        const double opacity = 0.22 + 0.26 * _value;
        const QRectF glow =
            logo.translated(0, 8).adjusted(-1.5 * _value, -1.5 * _value, 1.5 * _value, 1.5 * _value);
        p.setPen(Qt::NoPen);
        const int layers = 10;
        // Drawn from the widest layer to the narrowest, so the translucent fills add up towards
        // the logo. At rest (opacity 0.22) the outermost layer has an alpha of about 0.0035 and
        // the innermost about 0.035, ten times as much.
        for (int i = layers; i >= 1; --i) {
            const double grow = blur * i / layers;
            QColor c = _accent;
            c.setAlphaF(opacity / layers * 1.6 * (1.0 - double(i - 1) / layers));
            p.setBrush(c);
            p.drawRoundedRect(glow.adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2), 18 + grow / 2,
                              18 + grow / 2);
        }
        QPainterPath clip;
        clip.addRoundedRect(logo, 18, 18);
        p.setClipPath(clip);
        // Fills the rounded square before the icon is painted, so that transparent parts of the
        // icon show the cover colour and not the glow beneath.
        p.fillRect(logo, QColor(palette::kCover));
        _icon.paint(&p, logo.toAlignedRect());
    }

private:
    QIcon _icon;
    QColor _accent;
    double _value = 0;
};

// A thin bar whose accent segment keeps sweeping: the splash cannot tell how long it will wait.
class IntroBar final : public QWidget {
public:
    IntroBar(QColor accent, QWidget* parent) : QWidget(parent), _accent(accent) {
        setObjectName(QStringLiteral("introProgress"));
        setFixedSize(180, 3);
        auto* sweep = new QVariantAnimation(this);
        sweep->setStartValue(0.0);
        sweep->setEndValue(1.0);
        sweep->setDuration(1300);
        sweep->setLoopCount(-1);
        // The sweep is a child of the bar, so it ends with the cover; _ensureUserName() finds it
        // there, through the cover's children, to pause it.
        connect(sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _at = v.toDouble();
            update();
        });
        sweep->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::white(0.08));
        p.drawRoundedRect(rect(), 1.5, 1.5);
        // The segment is 63 of the 180 pixels wide. Its left edge runs from -63 to 180, so it is
        // wholly outside the bar at both ends and the jump back at each loop is not seen.
        const double w = width() * 0.35;
        const double x = -w + (width() + w) * _at;
        p.setClipRect(rect());
        p.setBrush(_accent);
        p.drawRoundedRect(QRectF(x, 0, w, height()), 1.5, 1.5);
    }

private:
    QColor _accent;
    // Where the segment stands until the first tick: x is about 10, so a bar painted early is not
    // empty.
    double _at = 0.3;
};

// The splash's dark diagonal gradient.
class IntroCover final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, QColor(0xFF0F0F10));
        g.setColorAt(1, QColor(0xFF14151A));
        p.fillRect(rect(), g);
    }
};

}  // namespace

// Builds no widget: the covers appear with the first syncOverlays(). The last initialiser reads
// the member _recovery, since the parameter has been moved from by then; this relies on
// _showDriverRecovery being declared after _recovery in the class.
StartupSequence::StartupSequence(VantrelProvider& provider, Services services, Timings timings,
                                 RecoveryNotice recovery, bool introAtStart, HomeSnackbar& snackbar,
                                 QWidget* screen)
    : QObject(screen),
      _provider(provider),
      _services(std::move(services)),
      _timings(timings),
      _recovery(std::move(recovery)),
      _snackbar(snackbar),
      _screen(screen),
      _showIntro(introAtStart),
      _introStatus(kStatuses[0]),
      _showDriverRecovery(_recovery.cause == RestartCause::DriverInstall && !_recovery.isEmpty()) {}

// The timer exists only once the splash has been played and the pulse only once it has been built,
// hence the null checks. Both are children of this object and are deleted after this body.
StartupSequence::~StartupSequence() {
    if (_introTimer) _introTimer->stop();
    if (_introPulseController) _introPulseController->stop();
}

// --- Covers ---

QWidget* StartupSequence::_buildIntroOverlay() {
    // Made once and kept: syncOverlays() stops it when the splash goes, and a splash built later
    // starts the same pulse again.
    if (!_introPulseController) {
        _introPulseController = new QVariantAnimation(this);
        _introPulseController->setKeyValueAt(0, 0.0);
        _introPulseController->setKeyValueAt(0.5, 1.0);
        _introPulseController->setKeyValueAt(1, 0.0);
        _introPulseController->setDuration(2 * kPulseMs);  // forwards, then backwards
        _introPulseController->setLoopCount(-1);
    }
    _introPulseController->start();
    auto* cover = new IntroCover(_screen);
    cover->setObjectName(QStringLiteral("introOverlay"));
    auto* col = new QVBoxLayout(cover);
    col->setSpacing(0);
    col->addStretch(1);
    col->addWidget(new IntroLogo(_introPulseController, _provider.accentColor(), cover), 0, Qt::AlignHCenter);
    auto* welcome =
        makeLabel(LabelLook::OwnSheet, introWelcomeText(_provider.userName()), 22, Qt::white, 700, cover);
    welcome->setObjectName(QStringLiteral("introWelcome"));
    col->addWidget(welcome, 0, Qt::AlignHCenter);
    col->addSpacing(6);
    col->addWidget(makeLabel(LabelLook::OwnSheet, QStringLiteral("Préparation du tableau de bord..."), 13,
                             palette::white(0.6), 400, cover),
                   0, Qt::AlignHCenter);
    col->addSpacing(18);
    col->addWidget(new IntroBar(_provider.accentColor(), cover), 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* status = makeLabel(LabelLook::OwnSheet, _introStatus, 12, palette::white(0.45), 400, cover);
    status->setObjectName(QStringLiteral("introStatus"));
    // The label is the receiver, so the connection goes with the cover. A change made while no
    // cover is mounted is not lost, because the label is created from _introStatus.
    connect(this, &StartupSequence::introStatusChanged, status, &QLabel::setText);
    col->addWidget(status, 0, Qt::AlignHCenter);
    col->addStretch(1);
    auto* fade = new QGraphicsOpacityEffect(cover);
    // A cover takes up the opacity last asked for: full on a first showing, 0 after an earlier
    // splash has faded out, from where _setIntroOpacity(1.0) brings it in.
    fade->setOpacity(_introOpacity);
    // Only while it fades: an effect draws its widget through a picture of the whole cover at every
    // frame of the logo and the bar.
    fade->setEnabled(_introOpacity < 1);
    cover->setGraphicsEffect(fade);
    return cover;
}

QWidget* StartupSequence::_buildDriverRecoveryOverlay() {
    auto* cover = new QWidget(_screen);
    // Set before the style sheet is made, which takes the object name as an argument.
    cover->setObjectName(QStringLiteral("driverRecoveryCover"));
    cover->setAttribute(Qt::WA_StyledBackground);
    cover->setStyleSheet(theme::backgroundStyle(cover->objectName(), QColor(palette::kCover)));
    auto* col = new QVBoxLayout(cover);
    col->setSpacing(14);
    col->addStretch(1);
    col->addWidget(new Spinner(cover, 22, QColor(255, 255, 255, 200)), 0, Qt::AlignHCenter);
    auto* label = makeLabel(LabelLook::OwnSheet, QStringLiteral("Reprise de l'installation du pilote..."), 14,
                            Qt::white, 600, cover);
    label->setObjectName(QStringLiteral("driverRecoveryText"));
    col->addWidget(label, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return cover;
}

// The one place where a cover is created or dropped. Calling it again with the same wish does
// nothing, so syncOverlays() may be called at any time.
void StartupSequence::_syncCover(QPointer<QWidget>& cover, bool wanted,
                                 QWidget* (StartupSequence::*build)()) {
    if (wanted && !cover) {
        cover = (this->*build)();
        // No layout places the cover, so it gets the screen's size by hand; fitOverlays() repeats
        // this when the size changes. A child added to a screen already visible also stays hidden
        // without show().
        cover->setGeometry(_screen->rect());
        cover->show();
    } else if (!wanted && cover) {
        // Hidden at once but deleted from the event loop, as the call may come from a handler
        // still using it. The pointer is cleared by hand because a QPointer empties only at the
        // deletion: until then the old cover would count as mounted and a new one would not be
        // built.
        cover->hide();
        cover->deleteLater();
        cover = nullptr;
    }
}

void StartupSequence::syncOverlays() {
    _syncCover(_introOverlay, _showIntro, &StartupSequence::_buildIntroOverlay);
    // The pulse drives the splash's logo only. Left running, its endless loop woke the idle home screen
    // 60 times a second for as long as the screen lived.
    if (!_introOverlay && _introPulseController) _introPulseController->stop();
    // A cover built at opacity 0 is invisible but would still swallow the clicks meant for the
    // screen below.
    if (_introOverlay) _introOverlay->setAttribute(Qt::WA_TransparentForMouseEvents, _introOpacity <= 0);
    _syncCover(_driverRecoveryCover, _showDriverRecovery, &StartupSequence::_buildDriverRecoveryOverlay);
    // Emitted on every call, even when no cover changed. A slot that calls syncOverlays() directly
    // would therefore recurse without end.
    emit overlaysChanged();
}

void StartupSequence::raiseOverlays() {
    if (_introOverlay) _introOverlay->raise();
    if (_driverRecoveryCover) _driverRecoveryCover->raise();
}

// Covers are sized only when mounted and here, so this has to follow each resize of the screen.
void StartupSequence::fitOverlays() {
    if (_introOverlay) _introOverlay->setGeometry(_screen->rect());
    if (_driverRecoveryCover) _driverRecoveryCover->setGeometry(_screen->rect());
}

void StartupSequence::_setIntroStatus(const QString& status) {
    if (status == _introStatus) return;
    _introStatus = status;
    emit introStatusChanged(status);
}

// The target is stored even when no splash is mounted, for _buildIntroOverlay() to start from.
// With a splash, the change is animated over introFade.
void StartupSequence::_setIntroOpacity(double opacity) {
    _introOpacity = opacity;
    if (!_introOverlay) return;
    // Follows the target and not the opacity of the moment: clicks reach the screen as soon as the
    // fade-out begins.
    _introOverlay->setAttribute(Qt::WA_TransparentForMouseEvents, opacity <= 0);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_introOverlay->graphicsEffect());
    if (!effect) return;
    effect->setEnabled(true);
    // Without a start value the animation sets off from the opacity the effect has now, so a fade
    // begun during another does not jump. As a child of the effect it cannot outlive the cover.
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(int(_timings.introFade.count()));
    animation->setEndValue(opacity);
    connect(animation, &QAbstractAnimation::finished, effect, [effect] {
        // At full opacity the effect would only cost time. At 0 it must stay enabled, or the cover
        // would be back in full view until it is removed.
        if (effect->opacity() >= 1) effect->setEnabled(false);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// --- The sequence ---

QCoro::Task<> StartupSequence::run() {
    // The coroutine's frame can outlive this object when the screen closes during a wait. After
    // each co_await, self is looked at before any member is used.
    QPointer self(this);
    co_await _waitForProviderInitialization();
    if (!self) co_return;
    if (_showDriverRecovery) {
        const bool reopened = co_await _restorePendingDriverRecovery(_recovery.text);
        // A reopened boost screen is the whole of this start: no error, no tutorial over it.
        if (reopened || !self) co_return;
    } else if (!_recovery.isEmpty() && _restoreAfterRestart()) {
        co_return;
    }
    _reportStartErrors();
    co_await _ensureUserName();
    if (!self) co_return;
    co_await _playIntroAnimation();
    if (!self) co_return;
    co_await _maybeShowFirstLaunchTutorial();
    if (!self) co_return;
    co_await _checkForUpdate();
    if (!self) co_return;
    co_await _checkFeedbackPrompt();
}

QCoro::Task<> StartupSequence::_waitForProviderInitialization() {
    QPointer self(this);
    // At most 80 looks: the sequence goes on with what the state object has after about 8 s.
    for (int i = 0; i < 80; ++i) {
        if (!self) co_return;
        // Looked at before the first sleep, so a provider that is already settled costs no delay.
        // Both conditions must hold: the later steps read the account as well as the settings.
        if (!_provider.isLoading() && !_provider.isAccountBusy()) break;
        co_await QCoro::sleepFor(_timings.providerCheck);
    }
}

// Shows one message at most. It runs after the wait for the provider, so that errors met while
// loading are already there.
void StartupSequence::_reportStartErrors() {
    // A storage notice outweighs a start-up error: it says why the library or the settings look empty.
    if (const std::optional<QString> notice = _provider.takeStorageNotice()) {
        _snackbar.showMessage(*notice, HomeSnackbar::Kind::Error, QColor(palette::kErrorSnack),
                              kStorageNoticeMs);
        return;
    }
    const std::optional<QString> error = _provider.errorMessage();
    if (error && !error->isEmpty())
        _snackbar.showMessage(*error, HomeSnackbar::Kind::Error, QColor(palette::kErrorSnack));
}

QCoro::Task<bool> StartupSequence::_restorePendingDriverRecovery(QString message) {
    const QString text = message.trimmed();
    // A recovery is reported once, whatever happens next.
    _provider.setAppSetting(settings_keys::kDriverRecoveryPendingMessage, QString());
    if (!_provider.isAccountLoggedIn()) {
        _showDriverRecovery = false;
        syncOverlays();
        // Signed out the boost screen stays closed, but what happened is still told, once.
        if (!text.isEmpty())
            _snackbar.showMessage(text, HomeSnackbar::Kind::Success, _provider.accentColor());
        co_return false;
    }
    // The watchdog's tab comes first, then the saved one, then the default. For example, with no
    // watchdog state and 3 saved, tab 3 opens; with neither, the drivers tab does.
    std::optional<int> tab = _services.lastKnownTab ? _services.lastKnownTab() : std::nullopt;
    if (!tab) tab = _provider.getAppSetting<int>(settings_keys::kGpuRecoverySavedTab, kRecoveryDefaultTab);
    const int chosen = tab.value_or(kRecoveryDefaultTab);
    // Cleared once read, so that a later recovery does not return to a tab saved for this one.
    _provider.setAppSetting(settings_keys::kGpuRecoverySavedTab, QVariant());
    // Both flags drop before the signal, so that a slot reading them, or calling syncOverlays(),
    // finds the covers no longer wanted. This path does not sync by itself.
    _showIntro = false;
    _showDriverRecovery = false;
    emit boostReopened(chosen, text);
    if (_services.reportPageToWatchdog) _services.reportPageToWatchdog(QStringLiteral("boost"), chosen);
    // Deferred to the event loop and not awaited: run() ends here while the window is refreshed
    // later. With this object as context, the call is dropped if the sequence is destroyed first.
    QTimer::singleShot(0, this, [this] { fireAndForget(_refreshWindowAfterDriverRecovery(), kTag); });
    co_return true;
}

bool StartupSequence::_restoreAfterRestart() {
    const QString text = _recovery.text.trimmed();
    const bool graphics = _recovery.isGraphics();
    // Without a tab to go back to, or signed out, the text is told here and false lets run() go on
    // with the usual start, splash included.
    if (!_recovery.boostTab || !_provider.isAccountLoggedIn()) {
        _tellRestart(text);
        return false;
    }
    const int tab = *_recovery.boostTab;
    _showIntro = false;
    // The boost screen reports a graphics reset itself, as it reports a driver installation.
    emit boostReopened(tab, graphics ? text : QString());
    // Exactly one of the two channels carries the text: the signal for a graphics reset, the
    // snackbar for other causes, for which the signal's message is empty.
    if (!graphics) _tellRestart(text);
    if (_services.reportPageToWatchdog) _services.reportPageToWatchdog(QStringLiteral("boost"), tab);
    if (graphics)
        QTimer::singleShot(0, this, [this] { fireAndForget(_refreshWindowAfterDriverRecovery(), kTag); });
    return true;
}

void StartupSequence::_tellRestart(const QString& text) {
    if (_recovery.isGraphics()) {
        _snackbar.showMessage(text, HomeSnackbar::Kind::Success, _provider.accentColor(), kRestartNoticeMs);
    } else {
        _snackbar.showMessage(text, HomeSnackbar::Kind::Info, QColor(palette::kSnackBar), kRestartNoticeMs);
    }
}

// Some drivers leave the surface of a recovered window stale until it is shown anew.
QCoro::Task<> StartupSequence::_refreshWindowAfterDriverRecovery() {
    QPointer self(this);
    co_await QCoro::sleepFor(220ms);
    // A screen that is not visible is left alone, since the show() below would bring up a window
    // that was hidden.
    if (!self || !_screen->isVisible()) co_return;
    // From here on the window is what counts. Once hidden it must be shown again even if this
    // object has gone meanwhile, so after the second wait only the window's own pointer is
    // checked.
    QPointer<QWidget> top = _screen->window();
    top->hide();
    co_await QCoro::sleepFor(120ms);
    if (!top) co_return;
    top->show();
    // show() leaves a minimized window minimized. showNormal() would also undo a maximized state,
    // hence the condition.
    if (top->isMinimized()) top->showNormal();
    top->raise();
    top->activateWindow();
}

QCoro::Task<> StartupSequence::_ensureUserName() {
    QPointer self(this);
    if (!_provider.userName().trimmed().isEmpty()) co_return;
    // The splash waits behind the prompt for as long as the user takes: it holds still meanwhile (its
    // logo and bar cost three quarters of a core under Wine, for a picture nobody watches).
    QList<QAbstractAnimation*> splash;
    // The search goes through all descendants and finds the bar's sweep. The pulse is a child of
    // this object and not of the cover, so it is added by hand.
    if (_introOverlay) splash = _introOverlay->findChildren<QAbstractAnimation*>();
    if (_introPulseController) splash.append(_introPulseController);
    // Lives in the coroutine's frame, so the splash is held until this step ends, including the
    // wait for the name to be stored, and moves again on every way out.
    const HeldAnimations held(splash);
    QPointer<SheetDialog> dialog = new SheetDialog(_screen, /*dismissible=*/false, 400);
    dialog->setObjectName(QStringLiteral("nameDialog"));
    dialog->setWindowTitle(QStringLiteral("Bienvenue !"));
    QFrame* card = dialog->card();
    auto* title = makeLabel(LabelLook::OwnSheet, QStringLiteral("Bienvenue !"), 19, Qt::white, 700, card);
    title->setObjectName(QStringLiteral("nameTitle"));
    dialog->body()->addWidget(title);
    dialog->body()->addWidget(
        makeLabel(LabelLook::OwnSheet, QStringLiteral("Votre nom ?"), 14, palette::white(0.7), 400, card));
    auto* field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(QStringLiteral("Entrez votre nom"));
    field->setFixedHeight(40);
    field->setStyleSheet(theme::fieldStyle(_provider.accentColor()));
    dialog->body()->addWidget(field);
    auto* hint = makeLabel(LabelLook::OwnSheet, QStringLiteral("Entrez votre nom pour continuer."), 12,
                           QColor(palette::kErrorText), 500, card);
    hint->setObjectName(QStringLiteral("nameHint"));
    hint->hide();
    dialog->body()->addWidget(hint);
    QPushButton* go = dialog->addButton(QStringLiteral("Continuer"), true, _provider.accentColor());
    go->setObjectName(QStringLiteral("nameContinue"));
    // Only a name closes it: the prompt must be answered, and a press without one says so.
    const auto accept = [d = dialog.data(), field, hint] {
        if (!field->text().trimmed().isEmpty()) {
            d->accept();
            return;
        }
        hint->show();
        field->setFocus();
    };
    // The hint leaves with the first character that is not a space, without waiting for another
    // press.
    connect(field, &QLineEdit::textEdited, hint, [hint, field] {
        if (!field->text().trimmed().isEmpty()) hint->hide();
    });
    connect(go, &QPushButton::clicked, dialog, accept);
    connect(field, &QLineEdit::returnPressed, dialog, accept);
    // open() returns at once, unlike exec(), so the wait below suspends this coroutine without a
    // nested event loop.
    dialog->open();
    field->setFocus();
    const int result = co_await dialogResult(dialog);
    // The field is a child of the dialog and may be read only while the dialog lives, hence before
    // deleteLater(). A dialog destroyed with its screen, or closed without being accepted, gives
    // an empty name, and nothing is stored.
    const QString name = dialog && result == QDialog::Accepted ? field->text().trimmed() : QString();
    if (dialog) dialog->deleteLater();
    if (!self || name.isEmpty()) co_return;
    // Awaited so that _playIntroAnimation(), which comes next, greets the user by the new name.
    co_await _provider.setUserName(name);
}

// Keeps standard exceptions to itself, so a failed warm-up does not break off the splash that
// awaits it. It uses no member after its wait and so needs no QPointer.
QCoro::Task<> StartupSequence::_preloadBoostModeForDashboard() {
    try {
        if (_services.preloadBoostModeData)
            co_await _services.preloadBoostModeData();
        else
            co_await BoostService::preloadBoostModeData();
    } catch (const std::exception& e) {
        // The boost screen reads everything again when it opens: a failed warm-up costs nothing.
        qDebug().noquote() << kTag << "preload failed:" << e.what();
    }
}

QCoro::Task<> StartupSequence::_playIntroAnimation() {
    QPointer self(this);
    _showIntro = true;
    _setIntroStatus(kStatuses[0]);
    // Mounts the splash when the start had none. The lines below use _introOverlay without a null
    // check and depend on this call, with _showIntro already set.
    syncOverlays();
    // The splash was up before the name prompt: greet the name just given.
    if (auto* welcome = _introOverlay->findChild<QLabel*>(QStringLiteral("introWelcome")))
        welcome->setText(introWelcomeText(_provider.userName()));
    _setIntroOpacity(1.0);
    if (_introTimer) _introTimer->deleteLater();
    _introTimer = new QTimer(this);
    _introTimer->setInterval(_timings.introStatusPeriod);
    // The index starts at the text already shown, so the first tick moves on to the second. At 850
    // ms a tick, a splash of 1500 ms shows the first two and then jumps to the last; a long
    // preload wraps round to the first.
    connect(_introTimer, &QTimer::timeout, this, [this, index = 0]() mutable {
        index = (index + 1) % int(kStatuses.size());
        _setIntroStatus(kStatuses[size_t(index)]);
    });
    _introTimer->start();

    // Both at once: the splash stays at least its minimum, and longer while the preload runs.
    auto preload = _preloadBoostModeForDashboard();
    auto minimum = QCoro::sleepFor(_timings.introMinimum);
    // Both tasks have been running since they were created, so awaiting them in turn takes as long
    // as the slower one. A preload of 400 ms still gives 1500 ms of splash; one of 3000 ms gives
    // 3000, and the second await returns at once.
    co_await std::move(preload);
    co_await std::move(minimum);
    if (!self) co_return;
    // Stopped first, or a tick during the fade would replace the final text.
    _introTimer->stop();
    _setIntroStatus(kStatuses[3]);
    _setIntroOpacity(0);
    // Has to last at least as long as introFade, 600 ms against 450 by default; a shorter wait
    // would remove the cover in the middle of its fade.
    co_await QCoro::sleepFor(_timings.introLeave);
    if (!self) co_return;
    _showIntro = false;
    syncOverlays();
    // Comes after syncOverlays(), so that the splash is already unmounted when a listener shows
    // what waited for it.
    emit introEnded();
}

// Only announces the tutorial and returns without waiting for it. The later dialogs are held back
// by _waitForTutorialToEnd(), which depends on the screen calling setTutorialShown(true) when it
// shows it.
QCoro::Task<> StartupSequence::_maybeShowFirstLaunchTutorial() {
    QPointer self(this);
    if (_provider.dashboardTutorialSeen()) co_return;
    co_await QCoro::sleepFor(_timings.tutorialDelay);
    if (!self) co_return;
    emit tutorialDue();
}

// Also returns when this object has been destroyed, so a caller has to check its own pointer
// afterwards.
QCoro::Task<> StartupSequence::_waitForTutorialToEnd() {
    QPointer self(this);
    // A look now and then: the user reads the tutorial at their own pace, and a wait on one of this
    // object's own signals would never end if the screen closed meanwhile.
    while (self && _tutorialShown) co_await QCoro::sleepFor(_timings.tutorialCheck);
}

QCoro::Task<> StartupSequence::_checkForUpdate() {
    QPointer self(this);
    const std::optional<UpdateInfo> info = co_await UpdateService::checkForUpdate();
    if (!self || !info || _updateDialogShown) co_return;
    // The first run's tutorial comes first: the offer opens once it is finished or skipped.
    co_await _waitForTutorialToEnd();
    // The flag is looked at again because another call may have opened the offer during the wait.
    if (!self || _updateDialogShown) co_return;
    // Set before the dialog is awaited, so that a second call cannot open another one over it. It
    // is not reset: the offer is made at most once in this object's life.
    _updateDialogShown = true;
    co_await _showUpdateDialog(*info);
}

// Takes the info by value: the copy lives in the coroutine's frame for as long as the dialog is
// open, whatever happens to the caller's.
QCoro::Task<> StartupSequence::_showUpdateDialog(UpdateInfo info) {
    UpdateDialogOptions options;
    options.applyMandatory = true;
    options.contentWidth = 420;
    options.accent = _provider.accentColor();
    options.quitApplication = _services.quitApplication;
    co_await showUpdateDialog(_screen, std::move(info), std::move(options));
}

// The last step, reached once the update dialog has closed, so the two do not overlap. A
// signed-out user has no token and nothing is fetched.
QCoro::Task<> StartupSequence::_checkFeedbackPrompt() {
    QPointer self(this);
    const QString token = _provider.accountToken();
    if (token.isEmpty()) co_return;
    const std::optional<Json> prompt = co_await FeedbackService::fetchActivePrompt(token);
    if (!self || !prompt) co_return;
    const std::optional<std::int64_t> id = jsonInt(*prompt, "id");
    const QString question = jsonString(*prompt, "question").value_or(QString()).trimmed();
    // A prompt without a numeric id or with a blank question is dropped silently.
    if (!id || question.isEmpty()) co_return;
    co_await _waitForTutorialToEnd();
    if (!self) co_return;
    co_await _showFeedbackPromptDialog(*id, question, _provider.accountUsername());
}

QCoro::Task<> StartupSequence::_showFeedbackPromptDialog(qint64 promptId, QString question, QString contact) {
    QPointer self(this);
    const bool sent = co_await showFeedbackPromptDialog(_screen, promptId, std::move(question),
                                                        std::move(contact), _provider.accentColor());
    // Thanks are given only for an answer that was sent; a question left unanswered closes without
    // a message.
    if (self && sent)
        _snackbar.showMessage(QStringLiteral("Merci pour votre retour !"), HomeSnackbar::Kind::Success,
                              QColor(palette::kSuccess));
}

}  // namespace vantrel::dashboard
