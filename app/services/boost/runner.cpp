#include "app/services/boost/runner.h"

#include "app/platform/process_launcher.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/elevated_script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>

namespace vantrel::BoostService {

namespace {

const QString kPowerShell = QStringLiteral("powershell");
const QString kNoStatus = QStringLiteral("ERROR:Commande admin terminée sans statut.");

bool isTrimmed(QChar c) {
    return c.isSpace() || c.unicode() == 0xFEFF;
}

// Like QString::trimmed, but a byte-order mark at either end goes as well: files PowerShell writes with
// "-Encoding utf8" start with one, and "OK" must still read as "OK".
QString trimPs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin])) ++begin;
    while (end > begin && isTrimmed(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

QStringList directArguments(const QString& fullScript) {
    return {QStringLiteral("-NoProfile"),       QStringLiteral("-NonInteractive"),
            QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
            QStringLiteral("-EncodedCommand"),  QString::fromLatin1(_utf16LeBytes(fullScript).toBase64())};
}

// Null when the file is missing; bytes are decoded leniently, so a stray invalid byte never fails a call.
std::optional<QString> readUtf8File(const QString& path) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    }
    return _decodePsOutput(file.readAll());
}

QString elevatedWrapper(const QString& script, const QString& outPath, const QString& statusPath) {
    return _buildPsScript(QString(), QStringLiteral("Stop")) % QStringLiteral("\ntry {\n  & {\n") % script %
           QStringLiteral("\n  } 2>&1 | Out-File -FilePath '") % outPath %
           QStringLiteral("' -Encoding utf8\n  Set-Content -Path '") % statusPath %
           QStringLiteral("' -Value 'OK' -Encoding utf8\n  exit 0\n} catch {\n  $_ | Out-File -FilePath '") %
           outPath % QStringLiteral("' -Encoding utf8\n  Set-Content -Path '") % statusPath %
           QStringLiteral("' -Value ('ERROR:' + $_.Exception.Message) -Encoding utf8\n  exit 1\n}\n");
}

}  // namespace

QCoro::Task<QString> _runPs(QString script, bool elevated) {
    if (elevated) co_return co_await _runPsElevated(std::move(script));
    co_return co_await _runPsDirect(std::move(script));
}

QCoro::Task<QString> runScript(QString script, bool elevated) {
    co_return co_await _runPs(std::move(script), elevated);
}

QCoro::Task<QString> _runPsDirect(QString script) {
    const QStringList args = directArguments(_buildPsScript(script, QStringLiteral("SilentlyContinue")));
    const ProcessResult result = co_await processLauncher().run(kPowerShell, args);
    // A direct run reports only what the script printed: errors are the script's to print as markers.
    (void)_decodePsOutput(result.standardError);
    co_return _cleanPsOutput(_decodePsOutput(result.standardOutput));
}

QCoro::Task<QString> _runPsElevated(QString script) {
    // The folder and everything in it go on every way out of this call.
    const std::unique_ptr<QTemporaryDir> dir = _makeElevationFolder(QStringLiteral("vantrel-admin-"));

    const QString base = QDir::toNativeSeparators(dir->path());
    const QString sep = QDir::separator();
    const QString commandPath = base % sep % QStringLiteral("command.ps1");
    const QString outPath = base % sep % QStringLiteral("stdout.txt");
    const QString statusPath = base % sep % QStringLiteral("status.txt");

    const QByteArray written = _writeScriptFile(
        commandPath,
        elevatedWrapper(script, _escapePsSingleQuoted(outPath), _escapePsSingleQuoted(statusPath)));
    const QString bootstrap = _elevatedBootstrap(commandPath, _sha256Hex(written), statusPath);

    const QString launched = trimPs(co_await _runPsDirect(_elevationLauncher(bootstrap)));
    if (launched != QLatin1String("OK")) co_return launched;

    const std::optional<QString> statusText = readUtf8File(statusPath);
    const QString status = statusText ? trimPs(*statusText) : kNoStatus;
    const std::optional<QString> outText = readUtf8File(outPath);
    const QString out = outText ? _cleanPsOutput(*outText) : QString();

    if (status == QLatin1String("OK")) co_return out;
    co_return out.isEmpty() ? status : out;
}

QString _buildPsScript(const QString& script, const QString& errorAction) {
    return QStringLiteral("$ProgressPreference = 'SilentlyContinue'; $ErrorActionPreference = '") %
           errorAction %
           QStringLiteral(
               "'; $OutputEncoding = [System.Text.Encoding]::UTF8; [Console]::OutputEncoding = "
               "[System.Text.Encoding]::UTF8; ") %
           script;
}

QByteArray _utf16LeBytes(const QString& text) {
    QByteArray bytes;
    bytes.resize(text.size() * 2);
    char* out = bytes.data();
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        *out++ = static_cast<char>(unit & 0xFF);
        *out++ = static_cast<char>(unit >> 8);
    }
    return bytes;
}

QString _decodePsOutput(const QVariant& output) {
    if (!output.isValid() || output.isNull()) return {};
    if (output.typeId() == QMetaType::QString) return output.toString();
    // fromUtf8 turns every malformed sequence into U+FFFD; decoding never fails.
    if (output.typeId() == QMetaType::QByteArray) return QString::fromUtf8(output.toByteArray());
    return output.toString();
}

QString _cleanPsOutput(const QString& text) {
    static const QString kOpen = QStringLiteral("<Objs");
    static const QString kClose = QStringLiteral("</Objs>");
    // One pass: each search starts where the previous one stopped, so the work stays linear in the
    // length of the output whatever it holds.
    QString kept;
    bool removed = false;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(kOpen, pos);
        if (open < 0) break;
        const qsizetype close = text.indexOf(kClose, open + kOpen.size());
        if (close < 0) break;  // an unclosed block is not a block; nothing after it can close either
        if (!removed) kept.reserve(text.size());
        removed = true;
        kept.append(QStringView(text).mid(pos, open - pos));
        pos = close + kClose.size();
    }
    if (!removed) return trimPs(text);
    kept.append(QStringView(text).mid(pos));
    return trimPs(kept);
}

QString _escapePsSingleQuoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        out.append(c);
        // PowerShell closes a single-quoted string at any of these, and reads each one doubled as a literal.
        switch (c.unicode()) {
            case u'\'':
            case 0x2018:
            case 0x2019:
            case 0x201A:
            case 0x201B:
                out.append(c);
                break;
            default:
                break;
        }
    }
    return out;
}

QCoro::Task<bool> isRunningAsAdmin() {
    const QString out = co_await _runPs(QStringLiteral(
        "try { ([Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::GetCurrent())"
        ".IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator) } catch { 'False' }"));
    co_return trimPs(out).toLower() == QLatin1String("true");
}

QCoro::Task<bool> restartComputerNow() {
    // Elsewhere "shutdown" is another program with other arguments: never hand it Windows' ones.
    if (!platform::windowsFacilitiesAvailable()) co_return false;
    try {
        const QStringList args{QStringLiteral("/r"), QStringLiteral("/t"), QStringLiteral("0")};
        const ProcessResult result = co_await processLauncher().run(QStringLiteral("shutdown"), args);
        co_return !result.crashed && result.exitCode == 0;
    } catch (...) {
        co_return false;
    }
}

}  // namespace vantrel::BoostService
