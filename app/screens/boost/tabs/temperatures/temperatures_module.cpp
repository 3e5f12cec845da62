/*
 * Takes the temperatures tab from its first display to live readings: it checks whether the
 * hardware monitor is installed and answering, starts it or offers to install it, then loads. The
 * view's construction schedules that flow once, and from there the refresh's timer carries on
 * while the tab is shown. The flows keep their results in the refresh object (installed, running,
 * installing, progress), whose change signal is passed on to the view. Each flow is a coroutine
 * that can outlive the module, so it holds a guarded pointer and tests it after a wait before
 * touching members again.
 */
#include "app/screens/boost/tabs/temperatures/temperatures_module.h"

#include "app/common/async.h"
#include "app/platform/windows_facilities.h"
#include "app/screens/boost/tabs/temperatures/temperatures_tab.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/icons.h"
#include "app/widgets/sheet_dialog.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/view_parts.h"

#include <QCoroTimer>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

constexpr const char* kTag = "[Temperatures]";
const QColor kSnackRed(0xE8, 0x45, 0x45);
const QColor kSnackDark(0x1A, 0x1B, 0x21);
constexpr int kInstallFailedSnackMs = 8000;
constexpr int kStartRefusedSnackMs = 4000;
constexpr int kDiagnosisSnackMs = 8000;

QCoro::Task<HwinfoDiagnostic> liveDiagnose() {
    return HwinfoService().diagnose();
}

QCoro::Task<> livePause(std::chrono::milliseconds duration) {
    return QCoro::sleepFor(duration);
}

void liveSnack(QWidget* context, QString text, int durationMs, QColor background) {
    SnackBar::show(context, text, durationMs, background);
}

// A flow's step that raised counts as the failure it stands for.
QCoro::Task<bool> orFalse(std::function<QCoro::Task<bool>()> step, const char* what) {
    try {
        // Awaiting inside the try matters: handing the task back unawaited would let its exception
        // surface in the caller, past these handlers.
        if (step) co_return co_await step();
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << what << "failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << kTag << what << "failed";
    }
    co_return false;
}

}  // namespace

TemperatureServices TemperatureServices::live() {
    TemperatureServices s;
    // The module is a Windows program: elsewhere the tab reads the native sources and never offers it.
    s.monitorModule = platform::windowsFacilitiesAvailable();
    s.moduleInstallable = HwinfoService::installAvailable();
    s.isInstalled = &HwinfoService::isInstalled;
    s.pingServer = [] { return HwinfoService()._pingServer(); };
    s.downloadAndInstall = &HwinfoService::downloadAndInstall;
    s.launchInBackground = [] { return HwinfoService().launchInBackground(); };
    s.diagnose = &liveDiagnose;
    s.lastInstallError = &HwinfoService::lastInstallError;
    s.pause = &livePause;
    s.showSnack = &liveSnack;
    s.readings = TemperatureRefreshSources::real();
    // real() sets its own platform flag and leaves moduleInstallable at its default of true, so
    // both are overwritten after that call, not before.
    s.readings.monitorModule = s.monitorModule;
    s.readings.moduleInstallable = s.moduleInstallable;
    return s;
}

TemperaturesModule::TemperaturesModule(const BoostModuleContext& context, TemperatureServices services)
    : BoostTabModule(context), _services(std::move(services)) {
    // The refresh and the module must agree on whether the platform has the module, and whether this
    // version can install it.
    _services.readings.monitorModule = _services.monitorModule;
    _services.readings.moduleInstallable = _services.moduleInstallable;
    // The refresh receives copies of the sources and timings, so the two flags have to be aligned
    // before this line; changing them in _services later would not reach it. The callback asks the
    // host afresh at each tick, which is how a tick finds out that another tab is shown.
    _refresh = new TemperatureRefresh([this] { return host().currentTab() == kTemperaturesTab; },
                                      _services.readings, _services.timings, this);
    connect(_refresh, &TemperatureRefresh::changed, this, &BoostTabModule::changed);
}

TemperaturesModule::~TemperaturesModule() {
    // The refresh is a child object, deleted only after this body, when the QObject base clears
    // its children. Stopping it here ends the ticks while the host can still be asked for its
    // current tab. Its own destructor ends the reader again, so ending the reader must tolerate
    // being repeated.
    _refresh->_stopTemperaturesAutoRefresh();
}

QWidget* TemperaturesModule::buildTabView(int, QWidget* parent) {
    return new TemperaturesTab(*this, parent);
}

void TemperaturesModule::openedOn(int) {
    // This only arms the timer, whose first tick is a full period away; the first load comes from
    // the flow that viewBuilt schedules. Calling it again through tabShown just restarts the same
    // timer.
    _refresh->_startTemperaturesAutoRefresh();
}

void TemperaturesModule::tabShown(int) {
    _refresh->_startTemperaturesAutoRefresh();
}

void TemperaturesModule::tabHidden(int) {
    // A load already in flight is not cancelled by this: it still ends and replaces the readings
    // held by the refresh.
    _refresh->_stopTemperaturesAutoRefresh();
}

void TemperaturesModule::stopWork(int) {
    _refresh->_stopTemperaturesAutoRefresh();
}

void TemperaturesModule::snack(const QString& text, int durationMs, const QColor& background) const {
    if (_services.showSnack) _services.showSnack(&host().widget(), text, durationMs, background);
}

void TemperaturesModule::viewBuilt() {
    const TemperatureRefresh& s = *_refresh;
    // The flag covers the gap between scheduling and running, when none of the refresh's states
    // has changed yet. Without it, two views built in the same turn of the event loop would start
    // two flows.
    if (_flowScheduled || s.temperaturesInitialised() || s.temperaturesLoading() || s.hwinfoInstalling())
        return;
    _flowScheduled = true;
    // After the frame being built: the view shows before the probe starts.
    QTimer::singleShot(0, this, [this] {
        _flowScheduled = false;
        const TemperatureRefresh& now = *_refresh;
        // Checked again because a load or an install may have begun between the scheduling and
        // this call.
        if (now.temperaturesInitialised() || now.temperaturesLoading() || now.hwinfoInstalling()) return;
        startTabWork(_initTemperaturesFlow());
    });
}

QCoro::Task<> TemperaturesModule::_initTemperaturesFlow() {
    QPointer self(this);
    if (!_services.monitorModule) {
        // Nothing to probe or offer: the native sources are all there is.
        _refresh->setTemperaturesInitialised(true);
        co_await _refresh->_loadTemperatures();
        co_return;
    }
    // A check that raises counts as not installed, so the flow goes on to the install offer or the
    // native readings instead of stopping.
    const bool installed = co_await orFalse(_services.isInstalled, "the module's install check");
    if (!self) co_return;
    bool serving = false;
    if (installed) {
        serving = co_await orFalse(_services.pingServer, "the module's ping");
        if (!self) co_return;
    }
    // The flags are written only once both probes are over, and initialised comes last: each
    // setter signals a change at once, so a view that hears of the initialised state already finds
    // the other two right.
    _refresh->setHwinfoInstalled(installed);
    _refresh->setHwinfoRunning(serving);
    _refresh->setTemperaturesInitialised(true);

    if (!installed) {
        // Nothing to offer: the native readings are what this version can show.
        if (!_services.moduleInstallable) {
            // With the module absent, the load tells the sources not to ask the monitor, so only
            // the native ones are read.
            co_await _refresh->_loadTemperatures();
            co_return;
        }
        // After the next frame, so the module-missing view is painted under the offer.
        QTimer::singleShot(0, this, [this] { startTabWork(_promptHwinfoInstall()); });
        co_return;
    }
    if (serving) {
        co_await _refresh->_loadTemperatures();
        co_return;
    }
    // Reached when the module is installed but did not answer the ping. A refused start does not
    // end the flow: running becomes false and the load still happens, without the pause, which
    // only serves a program that has just been started.
    const bool started = co_await orFalse(_services.launchInBackground, "the module's start");
    if (!self) co_return;
    _refresh->setHwinfoRunning(started);
    if (started && _services.pause) {
        co_await _services.pause(kAfterStartLoadDelay);
        if (!self) co_return;
    }
    co_await _refresh->_loadTemperatures();
}

QCoro::Task<> TemperaturesModule::_promptHwinfoInstall() {
    QPointer self(this);
    if (!_services.monitorModule || !_services.moduleInstallable) co_return;
    const QColor red = kSnackRed;
    auto* dialog = new SheetDialog(&host().widget(), false, 460);
    dialog->setObjectName(QStringLiteral("hwinfoInstallDialog"));
    // The dialog deletes itself once closed, so its pointer must not be used after the answer has
    // been awaited.
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(namedIconLabel(QStringLiteral("thermometer"), red, 20, dialog->card()));
    title->addWidget(makeLabel(QStringLiteral("Module Températures"), 16, palette::kText, QFont::Bold));
    title->addStretch(1);
    dialog->body()->addLayout(title);
    auto* text = makeLabel(
        QStringLiteral("Pour accéder à la lecture complète des capteurs (carte mère, hotspot CPU, VRM, GPU, "
                       "stockage, etc.), Vantrel doit installer son module de mesure dédié. Il s'exécute "
                       "discrètement en arrière-plan, sans publicité ni télémétrie, et n'est détecté par "
                       "aucun antivirus.\n\nInstallation automatique (~5 Mo) ?"),
        13, palette::kDimText);
    text->setObjectName(QStringLiteral("hwinfoInstallText"));
    text->setWordWrap(true);
    dialog->body()->addWidget(text);
    QWidget* warning =
        _infoBanner(namedIcon(QStringLiteral("shield"), palette::kToneCaution),
                    QStringLiteral("Important : pendant l'installation, une ou plusieurs fenêtres Windows "
                                   "(UAC / contrôle de compte d'utilisateur) vont apparaître pour autoriser "
                                   "l'accès aux capteurs. Vous devez cliquer sur \"Oui\" à chaque popup "
                                   "pour que le module fonctionne correctement."),
                    palette::kToneCaution);
    warning->setObjectName(QStringLiteral("hwinfoInstallWarning"));
    dialog->body()->addWidget(warning);
    dialog->addAction(QStringLiteral("Plus tard"), QDialog::Rejected, false, palette::kDimText)
        ->setObjectName(QStringLiteral("hwinfoInstallLater"));
    QPushButton* install =
        dialog->addAction(QStringLiteral("Installer en arrière-plan"), QDialog::Accepted, true, red);
    install->setObjectName(QStringLiteral("hwinfoInstallAccept"));
    install->setIcon(namedIcon(QStringLiteral("download"), palette::kText));
    // open() returns at once, unlike exec(), so the event loop keeps running and the coroutine
    // waits for the answer below.
    dialog->open();

    const int answer = co_await dialogResult(dialog);
    if (!self) co_return;
    // Any result other than Accepted counts as a refusal.
    if (answer == QDialog::Accepted) {
        co_await _installHwinfoBackground();
    } else {
        // The module-missing view stays: the module is still not installed.
        co_await _refresh->_loadTemperatures();
    }
}

QCoro::Task<> TemperaturesModule::_installHwinfoBackground() {
    QPointer self(this);
    if (!_services.monitorModule || !_services.moduleInstallable || _refresh->hwinfoInstalling()) co_return;
    // Set before the first wait, so a second call finds it and returns. While it is set, the
    // refresh's ticks neither check the monitor nor load.
    _refresh->setHwinfoInstalling(true);
    _refresh->setHwinfoInstallProgress(0.0, QStringLiteral("Démarrage du téléchargement..."));

    QPointer<TemperatureRefresh> refresh(_refresh);
    // The callback holds a guarded pointer to the refresh alone, so a report that comes after the
    // module is gone does nothing. Fractions are limited to 0 to 1: 1.2 is stored as 1.0.
    HwinfoService::Progress progress = [refresh](double fraction, QString status) {
        if (refresh) refresh->setHwinfoInstallProgress(qBound(0.0, fraction, 1.0), status);
    };
    // Stays false when there is no installer or when it raises, and both then take the failure
    // branch below.
    bool ok = false;
    try {
        if (_services.downloadAndInstall) ok = co_await _services.downloadAndInstall(progress);
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "the module's install failed:" << e.what();
    }
    if (!self) co_return;
    if (ok) {
        // Its answer is not needed: the one-second refresh corrects the running flag.
        (void)co_await orFalse(_services.launchInBackground, "the module's start");
        if (!self) co_return;
    } else {
        // A missing error source, no error and an empty error text all end in the generic wording.
        const std::optional<QString> error =
            _services.lastInstallError ? _services.lastInstallError() : std::nullopt;
        snack(QStringLiteral("Échec installation module : ") +
                  (error && !error->isEmpty() ? *error : QStringLiteral("Erreur inconnue")),
              kInstallFailedSnackMs, kSnackRed);
    }
    _refresh->setHwinfoInstalling(false);
    _refresh->setHwinfoInstalled(ok);
    _refresh->setHwinfoRunning(ok);
    // After a failed install the installed flag is false, so this load reads the native sources
    // without asking the monitor.
    co_await _refresh->_loadTemperatures();
}

QCoro::Task<> TemperaturesModule::_startHwinfo() {
    QPointer self(this);
    const bool started = co_await orFalse(_services.launchInBackground, "the module's start");
    if (!self) co_return;
    _refresh->setHwinfoRunning(started);
    // Unlike the opening flow, a refusal here is told to the user and ends without a load; the
    // periodic tick goes on checking the process.
    if (!started) {
        snack(QStringLiteral("Démarrage refusé. Acceptez la demande Windows (UAC) pour activer la lecture "
                             "des capteurs."),
              kStartRefusedSnackMs, kSnackRed);
        co_return;
    }
    if (_services.pause) {
        co_await _services.pause(kAfterButtonStartDelay);
        if (!self) co_return;
    }
    co_await _refresh->_loadTemperatures();
    // The guard is tested first because _services belongs to the module. The diagnosis follows the
    // load, so the readings are already updated when its message appears.
    if (!self || !_services.diagnose) co_return;
    HwinfoDiagnostic diagnosis;
    try {
        diagnosis = co_await _services.diagnose();
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "the module's diagnosis failed:" << e.what();
        co_return;
    }
    if (!self) co_return;
    // Only a diagnosis that is not good is shown; a good one passes silently.
    if (!diagnosis.good()) snack(diagnosis.message, kDiagnosisSnackMs, kSnackDark);
}

std::unique_ptr<BoostTabModule> makeTemperaturesModule(const BoostModuleContext& context) {
    return std::make_unique<TemperaturesModule>(context);
}

}  // namespace vantrel::boosttabs
