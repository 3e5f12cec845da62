/*
 * Logs the PowerShell scripts a test program runs, as JSON lines in the folder an environment
 * variable names; while that is unset or empty, nothing is written. A command line enters through
 * recordCall, which finds the script it carries and passes it to recordScript or recordFile. Both
 * label it with the running test and hand it to append. recordScript then searches the text for
 * quoted script files and encoded commands and records those too, so one call can leave several
 * records. No state is kept between calls except the compiled patterns.
 */
#include "tests/support/script_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace vantrel::testing::scriptlog {

namespace {

const char* const kVariable = "VANTREL_PS_SCRIPT_LOG";

// applicationFilePath needs an application object, so a fixed name stands in before one exists.
// GoogleTest has no current test during global set-up, for instance, hence the second null check.
QString origin() {
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                : QStringLiteral("(test program)");
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return program + QStringLiteral(" (outside a test)");
    return program + QLatin1Char(' ') + QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') +
           QString::fromUtf8(test->name());
}

void append(nlohmann::ordered_json record) {
    const QString folder = qEnvironmentVariable(kVariable);
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // The process id keeps test programs running side by side out of each other's files;
    // applicationPid works without an application object.
    const QString name =
        QStringLiteral("%1-%2.jsonl")
            .arg(QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                              : QStringLiteral("test"))
            .arg(QCoreApplication::applicationPid());
    QFile file(QDir(folder).filePath(name));
    // An indent of -1 keeps the record on one line, with line breaks in the script escaped. The
    // replace handler substitutes invalid UTF-8, where the default one would throw.
    const std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
    // One write per record: a reader never sees half a line from this process.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
        file.write(line.data(), qint64(line.size())) != qint64(line.size())) {
        // A failed write is only reported; the running test goes on.
        std::fprintf(stderr, "script log: cannot write %s\n", qPrintable(file.fileName()));
    }
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

// PowerShell's own parameters may be shortened to any unambiguous prefix (and -ec is EncodedCommand's).
bool isParameter(const QString& argument, const QString& name, qsizetype shortest) {
    if (!argument.startsWith(QLatin1Char('-')) && !argument.startsWith(QLatin1Char('/'))) return false;
    const QString given = argument.mid(1).toLower();
    // `name` must be lower case, without its dash. "-Enc" gives "enc", three letters that begin
    // "encodedcommand", so it matches with shortest 3. The minimum also rejects a lone "-", whose
    // empty remainder begins every name.
    return given.size() >= shortest && name.startsWith(given);
}

QString decodeUtf16Base64(const QString& text) {
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    // Two bytes make one unit: "ZABpAHIA" decodes to six bytes and gives "dir". An odd last byte
    // is dropped.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// Quoted literals naming a script file, in single quotes (any of PowerShell's five, doubled inside) or
// double quotes.
void recordNamedFiles(const QString& script) {
    // Group 2 is the text in single quotes, group 3 that in double quotes. The lookahead stops a
    // doubled quote from being taken for the closing one.
    static const QRegularExpression kQuoted(QStringLiteral(
        "(['\u2018\u2019\u201A\u201B])((?:[^'\u2018\u2019\u201A\u201B]|['\u2018\u2019\u201A\u201B]{2})*)"
        "['\u2018\u2019\u201A\u201B](?!['\u2018\u2019\u201A\u201B])|\"((?:[^\"]|\"\")*)\""));
    static const QRegularExpression kDoubledSingle(
        QStringLiteral("(['\u2018\u2019\u201A\u201B])['\u2018\u2019\u201A\u201B]"));
    auto it = kQuoted.globalMatch(script);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // capturedStart is -1 for a group that took no part, which tells an empty literal from the
        // other kind of quote.
        QString path = m.capturedStart(2) >= 0 ? m.captured(2) : m.captured(3);
        if (!path.endsWith(QLatin1String(".ps1"), Qt::CaseInsensitive)) continue;
        if (m.capturedStart(2) >= 0)
            path.replace(kDoubledSingle, QStringLiteral("\\1"));
        else
            path.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        // A relative path is looked up from the test program's own current directory, and a name
        // that leads to no file is passed over.
        if (QFileInfo(path).isFile()) recordFile(QStringLiteral("powershell"), path);
    }
}

// A script that starts another PowerShell (the elevated runs: Start-Process with -Verb RunAs) hands it
// its command as an -EncodedCommand argument in quotes; that command names the script file it reads.
void recordNestedCommands(const QString& script) {
    static const QRegularExpression kNested(
        QStringLiteral("['\"]-(?:EncodedCommand|ec)['\"]\\s*,?\\s*['\"]([A-Za-z0-9+/]+={0,2})['\"]"),
        QRegularExpression::CaseInsensitiveOption);
    auto it = kNested.globalMatch(script);
    // recordScript calls back into this function, so commands nested deeper are found as well. The
    // recursion ends because decoded text is always shorter than the Base64 that held it.
    while (it.hasNext())
        recordScript(QStringLiteral("nested -EncodedCommand"), QStringLiteral("powershell"),
                     decodeUtf16Base64(it.next().captured(1)));
}

}  // namespace

QString marked(const QString& value) {
    return QLatin1String(kValueBegin) + value + QLatin1String(kValueEnd);
}

bool enabled() {
    return !qEnvironmentVariableIsEmpty(kVariable);
}

void recordScript(const QString& via, const QString& program, const QString& script) {
    if (!enabled()) return;
    nlohmann::ordered_json record;
    record["origin"] = utf8(origin());
    record["via"] = utf8(via);
    record["program"] = utf8(program);
    record["script"] = utf8(script);
    append(std::move(record));
    // The script's own record is written first, so it precedes those of the files and commands
    // found in it.
    recordNamedFiles(script);
    recordNestedCommands(script);
}

void recordFile(const QString& program, const QString& path) {
    if (!enabled()) return;
    QFile file(path);
    nlohmann::ordered_json record;
    record["origin"] = utf8(origin());
    record["via"] = "-File";
    record["program"] = utf8(program);
    record["path"] = utf8(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable script is a script PowerShell cannot run either: the check reports it.
        record["script"] =
            utf8(QStringLiteral("<the test could not read this script file: %1>").arg(file.errorString()));
    } else {
        // The raw bytes are kept as Base64, so the file's encoding and any byte-order mark
        // survive. They are read during the call, so the file must still exist then.
        record["bytes"] = file.readAll().toBase64().toStdString();
    }
    append(std::move(record));
}

// The first parameter that carries a script decides, and the rest is ignored; a command line
// without one leaves no record.
void recordCall(const QString& program, const QStringList& arguments, const QByteArray& standardInput) {
    if (!enabled()) return;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (hasValue && (isParameter(a, QStringLiteral("encodedcommand"), 3) ||
                         isParameter(a, QStringLiteral("ec"), 2))) {
            recordScript(QStringLiteral("-EncodedCommand"), program, decodeUtf16Base64(arguments[i + 1]));
            return;
        }
        if (hasValue && isParameter(a, QStringLiteral("file"), 1)) {
            recordFile(program, arguments[i + 1]);
            return;
        }
        if (isParameter(a, QStringLiteral("command"), 1)) {
            // Everything after -Command is the command, joined with blanks.
            const QString text = arguments.mid(i + 1).join(QLatin1Char(' '));
            // With "-" as its command, PowerShell reads the script from standard input, so that is
            // what gets recorded.
            if (text == QLatin1String("-"))
                recordScript(QStringLiteral("-Command -"), program, QString::fromUtf8(standardInput));
            else
                recordScript(QStringLiteral("-Command"), program, text);
            return;
        }
    }
}

}  // namespace vantrel::testing::scriptlog
