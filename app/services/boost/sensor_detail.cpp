/*
 * Small helpers that turn raw sensor output, as JSON nodes or pipe-separated text, into trimmed
 * strings, numbers and French source names. They don't call on one another except for the shared
 * pattern compiler, and the only state kept between calls is constant tables built on first use.
 */
#include "app/services/boost/sensor_detail.h"

#include <QHash>
#include <QRegularExpression>

namespace vantrel::BoostService::sensors {

QRegularExpression compiledPattern(const QString& pattern) {
    QRegularExpression expression(pattern);
    // optimize() compiles the pattern now instead of leaving that cost to a later match.
    expression.optimize();
    return expression;
}

// The search is case-sensitive, so the text must already be lower-cased and the words written in
// lower case. It finds parts of words too, and an empty list gives false.
bool containsAny(const QString& lower, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (lower.contains(QLatin1String(word))) return true;
    return false;
}

QString nodeText(const Json& node, const char* key) {
    const auto it = node.find(key);
    if (it == node.end() || it->is_null()) return {};
    if (it->is_string()) return toQ(it->get<std::string>());
    // Strings are returned above without their JSON quotes; other values are dumped compactly, so
    // 42 gives "42". The replace handler keeps invalid UTF-8 inside a nested string from throwing.
    return toQ(it->dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<double> firstNumberIn(const QString& text) {
    static const QRegularExpression number = compiledPattern(QStringLiteral("(-?\\d+(?:[\\.,]\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const double value = m.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

QString sensorSourceName(const QString& key) {
    static const QHash<QString, QString> names = {
        {QStringLiteral("ACPI"), QStringLiteral("zones thermiques ACPI")},
        {QStringLiteral("DISKS"), QStringLiteral("liste des disques")},
        {QStringLiteral("SMART"), QStringLiteral("compteurs de fiabilité des disques")},
        {QStringLiteral("STORAGE"), QStringLiteral("compteurs de fiabilité des disques")},
        {QStringLiteral("ATA"), QStringLiteral("données SMART des disques")},
        {QStringLiteral("PERF"), QStringLiteral("zones thermiques des compteurs de performance")},
        {QStringLiteral("NVIDIA"), QStringLiteral("nvidia-smi")},
        {QStringLiteral("AMD"), QStringLiteral("rocm-smi")},
        {QStringLiteral("WMIC"), QStringLiteral("wmic")},
        {QStringLiteral("PROBE"), QStringLiteral("sondes de température")},
        {QStringLiteral("READER"), QStringLiteral("lecteur des capteurs")},
    };
    // An unknown key is returned unchanged, so the caller still has a name to show.
    return names.value(key, key);
}

QList<QStringList> pipeLines(const QString& output, qsizetype minimum) {
    QList<QStringList> lines;
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        if (!raw.contains(QLatin1Char('|'))) continue;
        QStringList fields = raw.trimmed().split(QLatin1Char('|'));
        // Empty fields count towards the minimum: "C0 | 45 |" has three, the last one empty, and
        // passes a minimum of 3.
        if (fields.size() < minimum) continue;
        for (QString& field : fields) field = field.trimmed();
        lines.append(fields);
    }
    return lines;
}

}  // namespace vantrel::BoostService::sensors
