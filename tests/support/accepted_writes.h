#pragma once

#include <QByteArray>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Windows accepting every part of a confirmed write (app/services/boost/confirmed_parts.h), for tests
// that answer scripts with the fake launcher: one OK record per value the script writes, per service
// it lists and per graphics adapter (one, "Carte graphique de test"), then their count.
namespace vantrel::testing {

inline QStringList writtenParts(const QString& script) {
    static const QRegularExpression value(
        QStringLiteral("^\\s*Set-VantrelValue '(?:[^']|'')*' '((?:[^']|'')*)'"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression services(QStringLiteral("foreach \\(\\$n in @\\(([^)]*)\\)\\)"));
    static const QRegularExpression quoted(QStringLiteral("'((?:[^']|'')*)'"));
    QStringList parts;
    if (const QRegularExpressionMatch list = services.match(script); list.hasMatch()) {
        for (auto it = quoted.globalMatch(list.captured(1)); it.hasNext();)
            parts << it.next().captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    if (script.contains(QLatin1String("foreach ($gpu in $gpus)")))
        parts << QStringLiteral("Carte graphique de test");
    for (auto it = value.globalMatch(script); it.hasNext();)
        parts << it.next().captured(1).replace(QStringLiteral("''"), QStringLiteral("'"));
    return parts;
}

inline bool isPartsScript(const QString& script) {
    return script.contains(QLatin1String("'PARTS|||'"));
}

inline QByteArray acceptedParts(const QString& script) {
    const QStringList parts = writtenParts(script);
    QByteArray out;
    for (const QString& part : parts) out += "PART|||" + part.toUtf8() + "|||OK\r\n";
    return out + "PARTS|||" + QByteArray::number(parts.size()) + "\r\n";
}

// The records of a product-plan run (power_plans.h) for the plan 5f3c1a2b-…: every powercfg call exited
// with `code` except those named in `calls` ("<row> AC", "<row> DC", "active"); without `activated` the
// run stopped before its activation.
inline QString planRecords(int code = 0, const QMap<QString, int>& calls = {}, bool activated = true) {
    QString out = QStringLiteral("PLAN|||5f3c1a2b-0d4e-4b7a-9c3d-2e1f0a9b8c7d\r\n");
    for (int row = 1; row <= 23; ++row) {
        for (const char* mode : {"AC", "DC"}) {
            const QString call = QStringLiteral("%1 %2").arg(row).arg(QLatin1String(mode));
            out += QStringLiteral("VALUE|||%1|||%2|||%3\r\n")
                       .arg(row)
                       .arg(QLatin1String(mode))
                       .arg(calls.value(call, code));
        }
    }
    if (activated) out += QStringLiteral("ACTIVE|||%1\r\n").arg(calls.value(QStringLiteral("active"), 0));
    return out;
}

}  // namespace vantrel::testing
