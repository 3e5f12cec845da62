// The real application engine, built into a module with a small driver for the end-to-end test. It
// reports on standard error what each engine was handed back by the watchdog:
//   "[e2e] engine <n> pid=<pid> page=<page> tab=<tab> message=<recovery message>"
// and, for an engine that opened on the home screen, plays the user: it opens the boost screen and
// picks tab 13, then says "[e2e] engine <n> moved". An engine that was handed the boost page says
// "[e2e] engine <n> shows the boost screen on tab <tab>" once the home screen has reopened it.

#include "app/app_entry.h"
#include "app/screens/boost/boost_screen.h"
#include "app/services/storage_service.h"
#include "app/services/vantrel_provider.h"
#include "app/shell/app_engine.h"
#include "app/shell/host_engine_options.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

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
    if (!waitUntil(
            [&] { return engine && (boost = engine->window()->findChild<vantrel::BoostScreen*>()); })) {
        report(QStringLiteral("engine %1 opened no boost screen").arg(number));
        co_return;
    }
    co_await boost->_selectTab(13);
    report(QStringLiteral("engine %1 moved").arg(number));
}

QCoro::Task<> watchTheReopening(QPointer<vantrel::AppEngine> engine, int number) {
    vantrel::BoostScreen* boost = nullptr;
    if (!waitUntil(
            [&] { return engine && (boost = engine->window()->findChild<vantrel::BoostScreen*>()); })) {
        report(QStringLiteral("engine %1 opened no boost screen").arg(number));
        co_return;
    }
    report(QStringLiteral("engine %1 shows the boost screen on tab %2").arg(number).arg(boost->currentTab()));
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
    if (!config || config->size < sizeof(VantrelAppEngineConfig) || !config->host_window) return nullptr;
    auto handle = std::make_unique<VantrelAppEngine>();
    if (handle->number == 1) signInBeforeTheFirstStart();
    vantrel::AppEngine::Options options = vantrel::hostEngineOptions(*config);
    options.migrateLegacyAutostart = false;
    handle->engine = std::make_unique<vantrel::AppEngine>(std::move(options));
    vantrel::AppEngine* engine = handle->engine.get();
    const int number = handle->number;
    QObject::connect(engine, &vantrel::AppEngine::started, engine, [engine, number] {
        const QVariantMap& state = engine->startupState();
        report(QStringLiteral("engine %1 pid=%2 page=%3 tab=%4 message=%5")
                   .arg(number)
                   .arg(::getpid())
                   .arg(state.value(QStringLiteral("page")).toString())
                   .arg(state.value(QStringLiteral("tab"), -1).toInt())
                   .arg(engine->recoveryMessage()));
        if (state.value(QStringLiteral("page")) == QLatin1String("dashboard"))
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
