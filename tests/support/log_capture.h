#pragma once

#include <QStringList>
#include <QtGlobal>

namespace vantrel::testing {

// Collects every debug, warning and error line while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString& needle) const;

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message);
    QtMessageHandler _previous;
};

}  // namespace vantrel::testing
