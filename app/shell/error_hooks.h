#pragma once

#include <QString>

#include <exception>

namespace vantrel {

// Whether an error is the graphics device going away (lost, reset, removed). Such errors are expected
// around driver installations and display resets; the runner and the watchdog recover from them, so
// the application only notes them.
bool _isGpuError(const QString& errorText);

// Notes a graphics-device error on the debug output and nothing else.
void _swallowGpuError();

// Appends one record to "crash.log" in Vantrel under the local application-data folder. Never raises;
// without that folder nothing is written.
void _writeCrashLog(const QString& errorText, const QString& stackTrace);

// The crash log's full path; empty when there is no local application-data folder.
QString crashLogPath();

// One crash record exactly as appended.
QString crashRecordText(const QString& isoTime, const QString& errorText, const QString& stackTrace);

// The text of an exception for the crash log and the recogniser.
QString errorText(const std::exception_ptr& error);

// The three places that receive errors nothing else caught. The engine installs them for its life and
// puts the previous handlers back when it ends.
class ErrorHooks {
public:
    ErrorHooks();
    ~ErrorHooks();
    ErrorHooks(const ErrorHooks&) = delete;
    ErrorHooks& operator=(const ErrorHooks&) = delete;

    // The guarded zone around the start-up sequence and the engine's background tasks: graphics
    // errors are noted, anything else goes to the crash log.
    static void zoneError(const QString& errorText, const QString& stackTrace);
    static void zoneError(const std::exception_ptr& error);
    // The platform hook: true when the error was handled (a graphics error), false otherwise.
    static bool platformError(const QString& errorText);
};

}  // namespace vantrel
