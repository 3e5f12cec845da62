#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace vantrel {

// Turns Qt's regular-expression JIT off in the Windows build. Call it first thing in main, before
// the application object exists and before any pattern is compiled: Qt reads the setting once, at the
// first compilation.
//
// Why: every thread that runs a JIT match gets a thread_local JIT stack holder with a destructor. The
// MinGW toolchain we build with has no native thread-local storage; libgcc emulates it and frees a
// thread's emulated storage before libstdc++ runs that thread's thread_local destructors. A pool thread
// that had matched a pattern therefore frees a stale pointer when it ends (after 30 s idle, or at the
// quit), faults inside winpthreads' thread-detach callback with winpthreads' key lock held, and the
// program's exit then waits on that lock forever. The interpreter touches no thread_local, so with the
// JIT off no such destructor exists. A user's own QT_ENABLE_REGEXP_JIT is overridden on purpose.
inline void keepRegexJitOffOnWindows() {
#ifdef Q_OS_WIN
    qputenv("QT_ENABLE_REGEXP_JIT", QByteArrayLiteral("0"));
#endif
}

}  // namespace vantrel
