/*
 * Runs the steps a user meets when the home screen starts, as coroutines that wait on dialogs,
 * timers and services, and draws the animated splash. The splash is driven by a wanted state, a
 * flag with an opacity and a status text, and a sync method creates, removes and stacks the
 * overlay to match it. Each step returns early when it has nothing to show. The screen can be
 * destroyed during a wait, so the steps hold a guarded pointer to it and test it before they touch
 * members again. The help menu's dialogs follow the same pattern.
 */
#include "app/common/async.h"
#include "app/common/json.h"
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/screens/dashboard/home_snackbar.h"
#include "app/services/boost/probes.h"
#include "app/services/feedback_service.h"
#include "app/services/update_service.h"
#include "app/services/vantrel_provider.h"
#include "app/shell/app_icons.h"
#include "app/shell/theme.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/help_dialogs.h"
#include "app/widgets/sheet_dialog.h"
#include "app/widgets/styled_label.h"

#include <QCoroTimer>
#include <QDebug>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <array>
#include <exception>

// The home screen's start-up steps after the recovery: the name prompt, the splash, the first-run
// tutorial, the update offer and the feedback question; and the help menu's dialogs.
namespace vantrel {

namespace dashboard_intro {

// The timer cycles through all of these, and _playIntroAnimation also picks entries 0 and 3 by
// position, so their order and number matter there.
const std::array<QString, 4> kStatuses{
    QStringLiteral("Chargement des modules..."),
    QStringLiteral("Chargement du mode boost..."),
    QStringLiteral("Prechargement de la surveillance thermique..."),
    QStringLiteral("Finalisation du tableau de bord..."),
};
// One direction of the pulse; a full breath lasts twice this, 3600 ms.
constexpr int kPulseMs = 1800;

QString introWelcomeText(const QString& userName) {
    const QString name = userName.trimmed();
    return name.isEmpty() ? QStringLiteral("Bienvenue") : QStringLiteral("Bienvenue ") + name;
}

// The product logo, breathing with the pulse: a little larger and with a stronger accent glow at its
// peak.
class IntroLogo final : public QWidget {
public:
    IntroLogo(QVariantAnimation* pulse, QColor accent, QWidget* parent)
        : QWidget(parent), _icon(vantrelWindowIcon()), _accent(std::move(accent)) {
        setObjectName(QStringLiteral("introLogo"));
        setFixedSize(160, 150);
        // Without a pulse the logo stays at its resting size. The logo is the connection's
        // context, so the link ends with it while the pulse belongs to the screen.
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
        // The side goes from 80 to 82.8 at the peak. The offset takes back half the growth, here
        // to a top of 20 - 1.4 = 18.6, so the logo swells around its centre instead of drifting.
        const double side = 80 * (1 + 0.035 * _value);
        const QRectF logo(QPointF(width() / 2.0 - side / 2, 20 + (80 - side) / 2), QSizeF(side, side));
        // A soft glow below the logo: layers fading out to the blur's reach.
        const double blur = 16 + 10 * _value;
        const double opacity = 0.22 + 0.26 * _value;
        const QRectF glow =
            logo.translated(0, 8).adjusted(-1.5 * _value, -1.5 * _value, 1.5 * _value, 1.5 * _value);
        p.setPen(Qt::NoPen);
        const int layers = 10;
        // Layers are painted from the widest to the narrowest and add up towards the middle. At
        // rest the opacity is 0.22, so the innermost layer has an alpha of 0.22 / 10 * 1.6 =
        // 0.0352 and the outermost a tenth of that.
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
        // The clip must come after the glow, which lies largely outside it. The fill that follows
        // keeps the glow from showing through transparent parts of the icon.
        p.setClipPath(clip);
        p.fillRect(logo, QColor(theme::kCover));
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
    IntroBar(QColor accent, QWidget* parent) : QWidget(parent), _accent(std::move(accent)) {
        setObjectName(QStringLiteral("introProgress"));
        setFixedSize(180, 3);
        auto* sweep = new QVariantAnimation(this);
        sweep->setStartValue(0.0);
        sweep->setEndValue(1.0);
        sweep->setDuration(1300);
        // Loops without end; the animation is a child of the bar and goes away with it.
        sweep->setLoopCount(-1);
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
        p.setBrush(theme::white(0.08));
        p.drawRoundedRect(rect(), 1.5, 1.5);
        // The segment is 63 wide on a bar of 180. It runs from x = -63 to x = 180, out of sight at
        // both ends, so the jump back at each loop is not seen.
        const double w = width() * 0.35;
        const double x = -w + (width() + w) * _at;
        p.setClipRect(rect());
        p.setBrush(_accent);
        p.drawRoundedRect(QRectF(x, 0, w, height()), 1.5, 1.5);
    }

private:
    QColor _accent;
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

}  // namespace dashboard_intro

using namespace std::chrono_literals;

// --- Splash ---

QWidget* DashboardScreen::_buildIntroOverlay() {
    using namespace dashboard_intro;
    // The pulse belongs to the screen and is created once; an overlay built later joins the one
    // already running.
    if (!_introPulseController) {
        _introPulseController = new QVariantAnimation(this);
        _introPulseController->setKeyValueAt(0, 0.0);
        _introPulseController->setKeyValueAt(0.5, 1.0);
        _introPulseController->setKeyValueAt(1, 0.0);
        _introPulseController->setDuration(2 * kPulseMs);  // forwards, then backwards
        _introPulseController->setLoopCount(-1);
        _introPulseController->start();
    }
    // The cover is in no layout: _syncIntro gives it its geometry and shows it. The widgets below
    // are its children and are deleted with it.
    auto* cover = new IntroCover(this);
    cover->setObjectName(QStringLiteral("introOverlay"));
    auto* col = new QVBoxLayout(cover);
    col->setSpacing(0);
    col->addStretch(1);
    col->addWidget(new IntroLogo(_introPulseController, _provider.accentColor(), cover), 0, Qt::AlignHCenter);
    auto* welcome = makeStyledLabel(introWelcomeText(_provider.userName()), 22, Qt::white, 700, cover);
    welcome->setObjectName(QStringLiteral("introWelcome"));
    col->addWidget(welcome, 0, Qt::AlignHCenter);
    col->addSpacing(6);
    col->addWidget(makeStyledLabel(QStringLiteral("Préparation du tableau de bord..."), 13, theme::white(0.6),
                                   400, cover),
                   0, Qt::AlignHCenter);
    col->addSpacing(18);
    col->addWidget(new IntroBar(_provider.accentColor(), cover), 0, Qt::AlignHCenter);
    col->addSpacing(12);
    // Starts from the stored status because the signal is emitted on changes only; an overlay
    // built between two changes would otherwise stay blank until the next.
    auto* status = makeStyledLabel(_introStatus, 12, theme::white(0.45), 400, cover);
    status->setObjectName(QStringLiteral("introStatus"));
    connect(this, &DashboardScreen::introStatusChanged, status, &QLabel::setText);
    col->addWidget(status, 0, Qt::AlignHCenter);
    col->addStretch(1);
    // Starting from the stored opacity lets a rebuilt overlay match the current state. The cover
    // takes ownership of the effect.
    auto* fade = new QGraphicsOpacityEffect(cover);
    fade->setOpacity(_introOpacity);
    cover->setGraphicsEffect(fade);
    return cover;
}

// Brings the overlay in line with _showIntro and can be called at any time. When both already
// agree, it just renews the mouse setting and the stacking order.
void DashboardScreen::_syncIntro() {
    if (_showIntro && !_introOverlay) {
        _introOverlay = _buildIntroOverlay();
        _introOverlay->setGeometry(rect());
        _introOverlay->show();
    } else if (!_showIntro && _introOverlay) {
        // Hidden at once and deleted later; clearing the pointer lets a later call build a new
        // overlay.
        _introOverlay->hide();
        _introOverlay->deleteLater();
        _introOverlay = nullptr;
    }
    if (_introOverlay) {
        // A fully transparent overlay is still a widget on top, so it has to let clicks through to
        // the screen below.
        _introOverlay->setAttribute(Qt::WA_TransparentForMouseEvents, _introOpacity <= 0);
        _introOverlay->raise();
    }
    // The recovery cover lies above the splash, the snackbar above everything.
    if (_driverRecoveryCover) _driverRecoveryCover->raise();
    // Each raise goes above the ones before, so the order of these calls is the stacking order.
    if (_tutorial) _tutorial->raise();
    _snackbar->raise();
}

void DashboardScreen::_setIntroStatus(const QString& status) {
    if (status == _introStatus) return;
    _introStatus = status;
    emit introStatusChanged(status);
}

// The target is stored at once while the effect moves towards it, so a fade to 0 stops blocking
// clicks from its beginning. Without an overlay the value is simply kept for the next one built.
void DashboardScreen::_setIntroOpacity(double opacity) {
    _introOpacity = opacity;
    if (!_introOverlay) return;
    _introOverlay->setAttribute(Qt::WA_TransparentForMouseEvents, opacity <= 0);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_introOverlay->graphicsEffect());
    if (!effect) return;
    // No start value is set, so the fade begins at the effect's current opacity. As a child of the
    // effect, the animation also ends if the overlay is deleted halfway.
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(int(_hooks.timings.introFade.count()));
    animation->setEndValue(opacity);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<> DashboardScreen::_preloadBoostModeForDashboard() {
    // An exception that left this coroutine would be thrown again where _playIntroAnimation awaits
    // it, and the steps that take the splash down would be skipped.
    try {
        if (_hooks.preloadBoostModeData)
            co_await _hooks.preloadBoostModeData();
        else
            co_await BoostService::preloadBoostModeData();
    } catch (const std::exception& e) {
        // The boost screen reads everything again when it opens: a failed warm-up costs nothing.
        qDebug().noquote() << "[Dashboard] preload failed:" << e.what();
    }
}

QCoro::Task<> DashboardScreen::_playIntroAnimation() {
    using namespace dashboard_intro;
    QPointer<DashboardScreen> self(this);
    _showIntro = true;
    _setIntroStatus(kStatuses[0]);
    // Must come before the lookup below, which uses the overlay without a null check; with
    // _showIntro set, this call ensures that it exists.
    _syncIntro();
    // The splash was up before the name prompt: greet the name just given.
    if (auto* welcome = _introOverlay->findChild<QLabel*>(QStringLiteral("introWelcome")))
        welcome->setText(introWelcomeText(_provider.userName()));
    _setIntroOpacity(1.0);
    if (_introTimer) _introTimer->deleteLater();
    _introTimer = new QTimer(this);
    _introTimer->setInterval(_hooks.timings.introStatusPeriod);
    // Entry 0 is already on show, so the first tick moves to entry 1, and after entry 3 the index
    // wraps to (3 + 1) % 4 = 0. The index lives in the lambda and restarts with each play.
    connect(_introTimer, &QTimer::timeout, this, [this, index = 0]() mutable {
        index = (index + 1) % int(kStatuses.size());
        _setIntroStatus(kStatuses[size_t(index)]);
    });
    _introTimer->start();

    // Both at once: the splash stays at least its minimum, and longer while the preload runs.
    auto preload = _preloadBoostModeForDashboard();
    auto minimum = QCoro::sleepFor(_hooks.timings.introMinimum);
    co_await std::move(preload);
    co_await std::move(minimum);
    if (!self) co_return;
    // Stopped before the last status is set, or a tick could replace it during the fade.
    _introTimer->stop();
    _setIntroStatus(kStatuses[3]);
    _setIntroOpacity(0);
    // Leaves time for the fade. If introLeave were shorter than introFade, the overlay would
    // vanish before it was fully transparent.
    co_await QCoro::sleepFor(_hooks.timings.introLeave);
    if (!self) co_return;
    _showIntro = false;
    _syncIntro();
    _syncTutorial();
}

// --- Name, tutorial, update, question ---

QCoro::Task<> DashboardScreen::_ensureUserName() {
    QPointer<DashboardScreen> self(this);
    // A stored name made of spaces counts as missing and brings the prompt back.
    if (!_provider.userName().trimmed().isEmpty()) co_return;
    // The dialog is a child of the screen and can be deleted with it during the wait, hence the
    // guarded pointer.
    QPointer<SheetDialog> dialog = new SheetDialog(this, /*dismissible=*/false, 400);
    dialog->setObjectName(QStringLiteral("nameDialog"));
    dialog->setWindowTitle(QStringLiteral("Bienvenue !"));
    QFrame* card = dialog->card();
    auto* title = makeStyledLabel(QStringLiteral("Bienvenue !"), 19, Qt::white, 700, card);
    title->setObjectName(QStringLiteral("nameTitle"));
    dialog->body()->addWidget(title);
    dialog->body()->addWidget(
        makeStyledLabel(QStringLiteral("Votre nom ?"), 14, theme::white(0.7), 400, card));
    auto* field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(QStringLiteral("Entrez votre nom"));
    field->setFixedHeight(40);
    field->setStyleSheet(theme::fieldStyle(_provider.accentColor()));
    dialog->body()->addWidget(field);
    QPushButton* go = dialog->addButton(QStringLiteral("Continuer"), true, _provider.accentColor());
    go->setObjectName(QStringLiteral("nameContinue"));
    // Only a name closes it: the prompt must be answered.
    const auto accept = [d = dialog.data(), field] {
        if (!field->text().trimmed().isEmpty()) d->accept();
    };
    connect(go, &QPushButton::clicked, dialog, accept);
    connect(field, &QLineEdit::returnPressed, dialog, accept);
    dialog->open();
    field->setFocus();
    const int result = co_await dialogResult(dialog);
    // The field belongs to the dialog, so it is read only while the dialog exists and before its
    // deletion is requested. Any other ending gives an empty name, and nothing is stored.
    const QString name = dialog && result == QDialog::Accepted ? field->text().trimmed() : QString();
    if (dialog) dialog->deleteLater();
    if (!self || name.isEmpty()) co_return;
    co_await _provider.setUserName(name);
}

QCoro::Task<> DashboardScreen::_maybeShowFirstLaunchTutorial() {
    QPointer<DashboardScreen> self(this);
    // The flag is read before the delay and not again after it.
    if (_provider.dashboardTutorialSeen()) co_return;
    co_await QCoro::sleepFor(_hooks.timings.tutorialDelay);
    if (!self) co_return;
    _showTutorial = true;
    _syncTutorial();
}

QCoro::Task<> DashboardScreen::_checkForUpdate() {
    QPointer<DashboardScreen> self(this);
    const std::optional<UpdateInfo> info = co_await UpdateService::checkForUpdate();
    if (!self || !info || _updateDialogShown) co_return;
    // Set before the dialog is awaited, so a second check that finishes while the first offer is
    // open does not open another.
    _updateDialogShown = true;
    co_await _showUpdateDialog(*info);
}

QCoro::Task<> DashboardScreen::_showUpdateDialog(UpdateInfo info) {
    UpdateDialogOptions options;
    options.applyMandatory = true;
    options.contentWidth = 420;
    options.accent = _provider.accentColor();
    options.quitApplication = _hooks.quitApplication;
    co_await showUpdateDialog(this, std::move(info), std::move(options));
}

QCoro::Task<> DashboardScreen::_checkFeedbackPrompt() {
    QPointer<DashboardScreen> self(this);
    const QString token = _provider.accountToken();
    // Without an account token no question is requested.
    if (token.isEmpty()) co_return;
    const std::optional<Json> prompt = co_await FeedbackService::fetchActivePrompt(token);
    if (!self || !prompt) co_return;
    const std::optional<std::int64_t> id = jsonInt(*prompt, "id");
    const QString question = jsonString(*prompt, "question").value_or(QString()).trimmed();
    // An answer without an id or with a blank question is dropped silently: id 7 with the text "
    // " opens nothing.
    if (!id || question.isEmpty()) co_return;
    co_await _showFeedbackPromptDialog(*id, question, _provider.accountUsername());
}

QCoro::Task<> DashboardScreen::_showFeedbackPromptDialog(qint64 promptId, QString question, QString contact) {
    QPointer<DashboardScreen> self(this);
    const bool sent = co_await showFeedbackPromptDialog(this, promptId, std::move(question),
                                                        std::move(contact), _provider.accentColor());
    // The screen is tested first because the snackbar is reached through it; a dialog closed
    // without sending shows no thanks.
    if (self && sent)
        _snackbar->showMessage(QStringLiteral("Merci pour votre retour !"), HomeSnackbar::Kind::Success,
                               QColor(theme::kSuccess));
}

// --- Help ---

QCoro::Task<> DashboardScreen::_showHelpMenu() {
    QPointer<DashboardScreen> self(this);
    const HelpChoice choice = co_await showHelpDialog(this);
    // Both follow-ups are calls on the screen, so it must still exist. A choice that is neither of
    // the two ends the menu with no further action.
    if (!self) co_return;
    if (choice == HelpChoice::Tutorial) showTutorial();
    if (choice == HelpChoice::Feedback) co_await _showFeedbackDialog();
}

QCoro::Task<> DashboardScreen::_showFeedbackDialog() {
    QPointer<DashboardScreen> self(this);
    const bool sent = co_await showFeedbackDialog(this, _provider.accentColor());
    if (self && sent)
        _snackbar->showMessage(QStringLiteral("Feedback envoyé ! Merci."), HomeSnackbar::Kind::Success,
                               QColor(theme::kSuccess));
}

}  // namespace vantrel
