/*
 * Keeps the lines of Qt's message system in one process-wide list behind a mutex, from a capture's
 * construction, which empties the list, until its destruction, which puts the earlier handler
 * back.
 */
#include "tests/support/log_capture.h"

#include <QMutex>

namespace vantrel::testing {

namespace {
QMutex gLogMutex;
QStringList gLogLines;
}  // namespace

LogCapture::LogCapture() {
    QMutexLocker lock(&gLogMutex);
    gLogLines.clear();
    _previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(_previous);
}

void LogCapture::handler(QtMsgType, const QMessageLogContext&, const QString& message) {
    QMutexLocker lock(&gLogMutex);
    gLogLines << message;
}

QStringList LogCapture::lines() const {
    QMutexLocker lock(&gLogMutex);
    return gLogLines;
}

bool LogCapture::contains(const QString& needle) const {
    // lines() returns a copy, so the mutex is free during the search.
    for (const QString& line : lines())
        if (line.contains(needle)) return true;
    return false;
}

}  // namespace vantrel::testing
