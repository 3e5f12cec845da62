#include "app/shell/error_hooks.h"

#include "app/common/async.h"
#include "app/common/driver_install_flag.h"
#include "app/common/iso_time.h"
#include "app/platform/stack_trace.h"
#include "app/platform/user_folders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace vantrel {

namespace {

// Fragments of the messages Direct3D, DXGI, Vulkan and Qt's rendering layer give when the device goes.
constexpr std::array kGpuErrorFragments{
    "device lost",
    "device reset",
    "d3d11",
    "d3d12",
    "dxgi_error",
    "vk_error_device_lost",
    // Qt's GPU renderer (the rendering hardware interface) prefixes its messages with its class name.
    "qrhi",
};

QString localAppDataFolder() {
#ifdef Q_OS_WIN
    // Windows: only the variable itself; the watchdog reads the same place.
    return qEnvironmentVariable("LOCALAPPDATA");
#else
    // Elsewhere the watchdog falls back to the XDG data home like UserFolders does; both must agree.
    return UserFolders::localAppData();
#endif
}

QtMessageHandler gPreviousMessageHandler = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;
UnhandledTaskErrorSink gPreviousTaskSink = nullptr;
int gInstalled = 0;

QString swallowedGpuErrorText() {
    return QStringLiteral("[Vantrel] device lost GPU ignoré (driverInstall=%1).")
        .arg(isDriverInstallActive() ? QStringLiteral("true") : QStringLiteral("false"));
}

void frameworkHook(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only warnings and worse are errors; our own debug line mentions "device lost" and must pass.
    if (type != QtDebugMsg && type != QtInfoMsg && _isGpuError(message)) {
        // Qt drops messages raised from inside a handler, so the note goes straight to the next one.
        if (gPreviousMessageHandler) gPreviousMessageHandler(QtDebugMsg, context, swallowedGpuErrorText());
        return;
    }
    if (gPreviousMessageHandler) gPreviousMessageHandler(type, context, message);
}

[[noreturn]] void terminateHook() {
    if (auto error = std::current_exception()) ErrorHooks::platformError(errorText(error));
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
}

}  // namespace

bool _isGpuError(const QString& errorText) {
    const QString text = errorText.toLower();
    for (const char* fragment : kGpuErrorFragments) {
        if (text.contains(QLatin1String(fragment))) return true;
    }
    return text.contains(QLatin1String("device")) && text.contains(QLatin1String("invalid"));
}

void _swallowGpuError() {
    qDebug().noquote() << swallowedGpuErrorText();
}

QString crashLogPath() {
    const QString base = localAppDataFolder();
    if (base.isEmpty()) return {};
    return QDir(base).filePath(QStringLiteral("Vantrel/crash.log"));
}

QString crashRecordText(const QString& isoTime, const QString& errorText, const QString& stackTrace) {
    return QStringLiteral("[") + isoTime + QStringLiteral("]\nError: ") + errorText +
           QStringLiteral("\n\nStack:\n") + stackTrace + QStringLiteral("\n\n---\n");
}

void _writeCrashLog(const QString& errorText, const QString& stackTrace) {
    try {
        const QString path = crashLogPath();
        if (path.isEmpty()) return;
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) return;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        file.write(crashRecordText(isoLocalNow(), errorText, stackTrace).toUtf8());
    } catch (...) {
        // The crash log is the last resort; it has nowhere to report its own failure.
    }
}

QString errorText(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& text) {
        return text;
    } catch (const char* text) {
        return QString::fromUtf8(text);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

ErrorHooks::ErrorHooks() {
    // A second engine in the same process (a secondary window) shares the first one's hooks.
    if (gInstalled++ > 0) return;
    gPreviousMessageHandler = qInstallMessageHandler(frameworkHook);
    gPreviousTerminate = std::set_terminate(terminateHook);
    // Tasks nobody waits for run inside the engine as much as its start-up does.
    gPreviousTaskSink = std::exchange(unhandledTaskErrorSink(),
                                      [](const std::exception_ptr& error, const char*) { zoneError(error); });
}

ErrorHooks::~ErrorHooks() {
    if (--gInstalled > 0) return;
    qInstallMessageHandler(gPreviousMessageHandler);
    std::set_terminate(gPreviousTerminate);
    unhandledTaskErrorSink() = gPreviousTaskSink;
    gPreviousMessageHandler = nullptr;
    gPreviousTerminate = nullptr;
    gPreviousTaskSink = nullptr;
}

void ErrorHooks::zoneError(const QString& errorText, const QString& stackTrace) {
    if (_isGpuError(errorText)) {
        _swallowGpuError();
        return;
    }
    _writeCrashLog(errorText, stackTrace);
}

void ErrorHooks::zoneError(const std::exception_ptr& error) {
    zoneError(errorText(error), currentStackTrace());
}

bool ErrorHooks::platformError(const QString& errorText) {
    if (!_isGpuError(errorText)) return false;
    _swallowGpuError();
    return true;
}

}  // namespace vantrel
