#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>

// Reading the "|||" records and marker lines that the PowerShell scripts print, one field per text.
// Every script that reports records through Clean shares these, whatever service wrote it.
namespace vantrel::scriptrecords {

// The fields of one "|||" line, each trimmed.
inline QStringList fields(QStringView line) {
    QStringList out;
    for (const QStringView part : line.split(QStringLiteral("|||"))) out << part.trimmed().toString();
    return out;
}

// What the scan scripts write a text through before it joins a "|||" record: line breaks become a space,
// '%' and '|' their escapes "%25" and "%7C". A text then holds no '|' of its own, so a name that starts
// or ends with one can neither merge with a separator nor move the fields after it.
inline constexpr char kCleanFunction[] =
    "function Clean($v) { ((([string]$v) -replace '[\\r\\n]+', ' ') -replace '%', '%25') -replace '\\|', "
    "'%7C' }\n";

// Windows' own words of an error record: a .NET call's error wraps them in PowerShell's own.
inline constexpr char kFailureFunction[] =
    "function Get-VantrelFailure($Record) {\n"
    "    $e = $Record.Exception\n"
    "    if ($e -is [System.Management.Automation.MethodInvocationException] -and $e.InnerException) { $e = "
    "$e.InnerException }\n"
    "    $e.Message\n"
    "}\n";

// The fields of a record whose texts went through Clean, each trimmed and unescaped. The script's own
// fields (numbers, dates, identities) hold neither '%' nor '|' and read as they are.
inline QStringList recordFields(QStringView line) {
    QStringList out;
    for (const QStringView part : line.split(QStringLiteral("|||"))) {
        const QStringView text = part.trimmed();
        QString value;
        value.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'%' && i + 2 < text.size()) {
                const QStringView code = text.mid(i + 1, 2);
                if (code == u"25") {
                    value += u'%';
                    i += 2;
                    continue;
                }
                if (code == u"7C") {
                    value += u'|';
                    i += 2;
                    continue;
                }
            }
            value += text[i];
        }
        out << value;
    }
    return out;
}

// Field `index` (0-based), or `fallback` when the line is shorter.
inline QString field(const QStringList& parts, qsizetype index, const QString& fallback = {}) {
    return index < parts.size() ? parts[index] : fallback;
}

// A whole number, 0 when absent or not a number.
inline int intField(const QStringList& parts, qsizetype index) {
    bool ok = false;
    const int value = field(parts, index).toInt(&ok);
    return ok ? value : 0;
}

inline QList<QStringView> lines(const QString& output) {
    return QStringView(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The first line that starts with the marker, trimmed; null when none does. Outcomes that mean success
// are read from the start of a line only, so a marker quoted inside an error text cannot count.
inline QString markerLine(const QString& output, QLatin1String marker) {
    for (const QStringView line : lines(output)) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(marker)) return trimmed.toString();
    }
    return QString();
}

}  // namespace vantrel::scriptrecords
