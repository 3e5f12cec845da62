/*
 * Runs tab work so that its exceptions end in the debug log, and gives a tab module neutral hook
 * defaults. startTabWork() wraps a task in guardedTabWork() and hands it to fireAndForget(); a
 * caller that must wait can await guardedTabWork() itself.
 */
#include "app/screens/boost/boost_tab_module.h"

#include "app/common/async.h"
#include "app/screens/boost/boost_screen_environment.h"

#include <QDebug>
#include <QWidget>

#include <exception>

namespace vantrel {

namespace {
const char* const kModuleTag = "[BoostScreen]";
}  // namespace

// Takes the task by value so that the coroutine frame owns it across the wait; a reference could
// dangle once the caller returns.
QCoro::Task<> guardedTabWork(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qDebug().noquote() << kModuleTag << "tab work failed:" << e.what();
    } catch (...) {
        // Reached by a thrown value that is not a std::exception and so has no what() to log.
        qDebug().noquote() << kModuleTag << "tab work failed";
    }
}

void startTabWork(QCoro::Task<> task) {
    fireAndForget(guardedTabWork(std::move(task)), kModuleTag);
}

// Copies the references out of the context, which may itself be a local of the caller.
BoostTabModule::BoostTabModule(const BoostModuleContext& context)
    : QObject(&context.host.widget()),
      _host(context.host),
      _environment(context.environment),
      _shared(context.shared) {}

BoostTabModule::~BoostTabModule() = default;

BoostSession& BoostTabModule::session() const {
    return _environment.session();
}

QWidget* BoostTabModule::buildTabView(int, QWidget*) {
    return nullptr;
}

QWidget* BoostTabModule::buildOverlay(QWidget*) {
    return nullptr;
}

QCoro::Task<> BoostTabModule::startReadings(int) {
    co_return;
}

QCoro::Task<> BoostTabModule::startWork(int) {
    co_return;
}

QCoro::Task<> BoostTabModule::warmUp(int) {
    co_return;
}

QCoro::Task<> BoostTabModule::firstRun(int) {
    co_return;
}

QCoro::Task<bool> BoostTabModule::confirmShow(int) {
    co_return true;
}

QCoro::Task<> BoostTabModule::ensureLoaded(int) {
    co_return;
}

QCoro::Task<> BoostTabModule::refreshTick(int) {
    co_return;
}

}  // namespace vantrel

// Generated meta-object code in this object file, not in the shared one.
#include "moc_boost_tab_module.cpp"
