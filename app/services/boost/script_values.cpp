#include "app/services/boost/script_values.h"

#include "app/services/boost/runner.h"

#include <QDebug>
#include <QRegularExpression>

namespace vantrel::BoostService {

QString _psQuoted(const QString& value) {
    return QLatin1Char('\'') + _escapePsSingleQuoted(value) + QLatin1Char('\'');
}

// anchoredPattern: a plain ^…$ would also accept the text followed by one line feed.
bool _isServiceName(const QString& name) {
    static const QRegularExpression kPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9_.-]{0,79}")));
    return kPattern.match(name).hasMatch();
}

bool _isDeviceInstanceId(const QString& id) {
    static const QRegularExpression kPattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9_]{1,32}(\\\\[A-Za-z0-9_&.#{}+~-]+){1,4}")));
    return id.size() <= 200 && kPattern.match(id).hasMatch();
}

bool _isPowerSchemeId(const QString& id) {
    static const QRegularExpression kPattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return kPattern.match(id).hasMatch();
}

const QRegularExpression& _powerSchemeIdSearch() {
    static const QRegularExpression kPattern(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
    return kPattern;
}

bool _lastLineIsOk(const QString& output) {
    const QString text = output.trimmed();
    const qsizetype end = text.lastIndexOf(QLatin1Char('\n'));
    return QStringView(text).mid(end + 1).trimmed() == QLatin1String("OK");
}

QCoro::Task<bool> _runConfirmedWrite(QString script, bool elevated) {
    PsOptions options;
    options.elevated = elevated;
    const PsResult run = co_await runPowerShell(std::move(script), options);
    if (run.status == PsStatus::NotStarted)
        qDebug().noquote() << "[BoostService] write not run:" << run.error;
    // A direct script that printed its check and then failed still failed.
    co_return run.ok() && _lastLineIsOk(run.output);
}

}  // namespace vantrel::BoostService
