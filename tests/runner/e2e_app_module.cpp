// The real application engine, built into a module with a small driver for the end-to-end test. It
// reports on standard error what each engine of the process was handed back by the watchdog:
//   "[e2e] engine <n> pid=<pid> page=<page> tab=<tab> cause=<restart> message=<recovery message>"
// (the restart cause as the state from the watchdog names it, "none" without one; the runner's own
// cause for a rebuilt engine shows in the message) and, for an engine that has nothing to tell, plays
// the user: it opens the boost screen and picks tab 13,
// then says "[e2e] engine <n> moved"; with VANTREL_E2E_GO_HOME=1 it then leaves the boost screen by its
// button and says "[e2e] engine <n> went home". An engine started after a restart says where the home
// screen took it and what it told, once it did:
//   "[e2e] engine <n> shows the boost screen on tab <tab> notice=<snack text> kind=<snack kind>" or
//   "[e2e] engine <n> shows the home screen notice=<snack text> kind=<snack kind>".

#include "app/app_entry.h"
#include "app/config/api_endpoint.h"
#include "app/screens/boost/boost_screen.h"
#include "app/services/storage_service.h"
#include "app/services/vantrel_provider.h"
#include "app/services/web_request_check.h"
#include "app/shell/app_engine.h"
#include "app/shell/host_engine_options.h"
#include "tests/support/web_service_guard.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <memory>

namespace {

int gEngines = 0;

void report(const QString& line) {
    std::fprintf(stderr, "[e2e] %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

// Waits on the event loop for a condition, at most a few seconds.
template <typename Condition>
bool waitUntil(Condition condition, int ms = 20'000) {
    for (int waited = 0; !condition(); waited += 20) {
        if (waited >= ms) return false;
        QTimer pause;
        pause.setSingleShot(true);
        QEventLoop loop;
        QObject::connect(&pause, &QTimer::timeout, &loop, &QEventLoop::quit);
        pause.start(20);
        loop.exec();
    }
    return true;
}

// The same from a coroutine, which hands the event loop back between looks: the application's link
// writes only go out from the loop the engine runs on, as they do between a user's clicks.
template <typename Condition>
QCoro::Task<bool> eventually(Condition condition, int ms = 20'000) {
    for (int waited = 0; !condition(); waited += 20) {
        if (waited >= ms) co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return true;
}

// The runner talks to no web service here: its clients go nowhere, and a request for the service the
// build is configured with is stopped and said ("[e2e] sent to the configured web service: ..."), which
// the test fails on.
void keepAwayFromTheWebService() {
    vantrel::ApiEndpoint::setBaseUrlOverride(vantrel::testing::unreachableWebService());
    vantrel::setWebRequestCheck([](const QByteArray& method, const QUrl& url) -> std::optional<QString> {
        if (!vantrel::testing::reachesConfiguredWebService(url)) return std::nullopt;
        report(QStringLiteral("sent to the configured web service: %1 %2")
                   .arg(QString::fromLatin1(method), url.toString()));
        return QStringLiteral("request to the configured web service stopped by the test");
    });
}

// The boost screen is for signed-in users; a stored session is enough while the service is away.
void signInBeforeTheFirstStart() {
    bool done = false;
    [](bool& done) -> QCoro::Task<> {
        try {
            vantrel::StorageService storage;
            co_await storage.initialize();
            storage.setAccountToken(QStringLiteral("e2e-session"));
        } catch (...) {
            report(QStringLiteral("no storage to sign in"));
        }
        done = true;
    }(done);
    waitUntil([&] { return done; });
}

QCoro::Task<> playTheUser(QPointer<vantrel::AppEngine> engine, int number) {
    co_await engine->provider()->initialized();
    if (!engine) co_return;
    auto* entry = engine->window()->findChild<QPushButton*>(QStringLiteral("boostButton"));
    if (!entry) {
        report(QStringLiteral("engine %1 has no boost entry").arg(number));
        co_return;
    }
    entry->click();
    vantrel::BoostScreen* boost = nullptr;
    const bool opened = co_await eventually(
        [&] { return engine && (boost = engine->window()->findChild<vantrel::BoostScreen*>()); });
    if (!opened) {
        report(QStringLiteral("engine %1 opened no boost screen").arg(number));
        co_return;
    }
    co_await boost->_selectTab(13);
    co_await QCoro::sleepFor(std::chrono::milliseconds(200));  // the tab's report leaves
    if (!engine) co_return;
    report(QStringLiteral("engine %1 moved").arg(number));
    if (qEnvironmentVariableIntValue("VANTREL_E2E_GO_HOME") != 1 || !engine) co_return;
    QWidget* leave = engine->window()->findChild<QWidget*>(QStringLiteral("leaveBoostButton"));
    if (!leave) {
        report(QStringLiteral("engine %1 has no way home").arg(number));
        co_return;
    }
    const QPointF centre = QRectF(leave->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, leave->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, leave->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(leave, &press);
    QCoreApplication::sendEvent(leave, &release);
    // The boost screen goes once the event loop is back at its own level: a shown one is what counts.
    const auto boostShown = [&] {
        auto* boost = engine->window()->findChild<vantrel::BoostScreen*>();
        return boost && boost->isVisible();
    };
    const bool left = co_await eventually([&] { return engine && !boostShown(); });
    if (!left) {
        report(QStringLiteral("engine %1 stayed on the boost screen").arg(number));
        co_return;
    }
    co_await QCoro::sleepFor(std::chrono::milliseconds(200));  // the page's report leaves
    if (!engine) co_return;
    report(QStringLiteral("engine %1 went home").arg(number));
}

// Where the home screen took a restarted engine, and what it told: the boost screen it reopened, or the
// notice it showed, whichever comes first (a notice comes with the reopened screen, never before it).
QCoro::Task<> watchTheReopening(QPointer<vantrel::AppEngine> engine, int number) {
    const auto shownNotice = [&]() -> QWidget* {
        auto* snack = engine->window()->findChild<QWidget*>(QStringLiteral("snackbar"));
        return snack && snack->isVisible() ? snack : nullptr;
    };
    const bool reopened = co_await eventually(
        [&] { return !engine || engine->window()->findChild<vantrel::BoostScreen*>() || shownNotice(); });
    if (!reopened) {
        report(QStringLiteral("engine %1 told nothing").arg(number));
        co_return;
    }
    if (!engine) co_return;
    QString notice;
    QString kind;
    if (QWidget* snack = shownNotice()) {
        if (auto* text = snack->findChild<QLabel*>(QStringLiteral("snackbarText"))) notice = text->text();
        kind = snack->property("kind").toString();
    }
    const QString told = QStringLiteral(" notice=%1 kind=%2").arg(notice, kind);
    if (auto* boost = engine->window()->findChild<vantrel::BoostScreen*>())
        report(QStringLiteral("engine %1 shows the boost screen on tab %2")
                   .arg(number)
                   .arg(boost->currentTab()) +
               told);
    else
        report(QStringLiteral("engine %1 shows the home screen").arg(number) + told);
}

}  // namespace

struct VantrelAppEngine {
    int number = ++gEngines;
    std::unique_ptr<vantrel::AppEngine> engine;
};

extern "C" {

VANTREL_APP_API int vantrel_app_abi_version(void) {
    return VANTREL_APP_ABI_VERSION;
}

VANTREL_APP_API VantrelAppEngine* vantrel_app_engine_create(const VantrelAppEngineConfig* config) {
    if (!config || config->size < offsetof(VantrelAppEngineConfig, context) + sizeof(void*) ||
        !config->host_window)
        return nullptr;
    auto handle = std::make_unique<VantrelAppEngine>();
    if (handle->number == 1) {
        keepAwayFromTheWebService();
        signInBeforeTheFirstStart();
    }
    vantrel::AppEngine::Options options = vantrel::hostEngineOptions(*config);
    options.migrateLegacyAutostart = false;
    handle->engine = std::make_unique<vantrel::AppEngine>(std::move(options));
    vantrel::AppEngine* engine = handle->engine.get();
    const int number = handle->number;
    QObject::connect(engine, &vantrel::AppEngine::started, engine, [engine, number] {
        const QVariantMap& state = engine->startupState();
        report(QStringLiteral("engine %1 pid=%2 page=%3 tab=%4 cause=%5 message=%6")
                   .arg(number)
                   .arg(::getpid())
                   .arg(state.value(QStringLiteral("page")).toString())
                   .arg(state.value(QStringLiteral("tab"), -1).toInt())
                   .arg(state.value(QStringLiteral("restart"), QStringLiteral("none")).toString())
                   .arg(engine->recoveryMessage()));
        if (engine->recoveryMessage().isEmpty())
            engine->runGuarded(playTheUser(engine, number));
        else
            engine->runGuarded(watchTheReopening(engine, number));
    });
    engine->main();
    return handle.release();
}

VANTREL_APP_API void vantrel_app_engine_destroy(VantrelAppEngine* engine) {
    delete engine;
}

}  // extern "C"
