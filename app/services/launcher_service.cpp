#include "app/services/launcher_service.h"

#include "app/common/file_presence.h"
#include "app/platform/link_opener.h"
#include "app/platform/process_launcher.h"
#include "app/platform/windows_facilities.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

namespace vantrel {

namespace {

quint32 littleEndian32(const char* p) {
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}

bool goesToTheShell(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("lnk") || ext == QLatin1String("url") || ext == QLatin1String("msc"))
        return true;
    return ext == QLatin1String("exe") && LauncherService::_isConsoleSubsystemExe(path);
}

// A console tool's words: UTF-8 when they are, else the console's code page on Windows.
QString toolText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    if (std::optional<QString> oem = platform::decodeOemCodePage(bytes)) return *oem;
    return text;
}

// `failure`: the shell's own words when it refused the file, else left as it is.
bool openThroughShell(const QString& path, QString& failure) {
    try {
        const QUrl url = QUrl::fromLocalFile(path);
        LinkOpener& opener = linkOpener();
        if (!opener.canOpen(url)) return false;
        if (opener.open(url)) return true;
        const QString words = opener.failureText().trimmed();
        if (!words.isEmpty()) failure = words;
        return false;
    } catch (...) {
        return false;
    }
}

// What the user reads when every way failed: why the first way (the start, or the shell for a file
// that goes to it) failed, with the last way's cause beside it. The last way is only a fallback: its
// words alone ("… File not found" for a file that is there) would hide the real cause.
QString withFirstCause(QString first, const QString& last) {
    first = first.trimmed();
    while (first.endsWith(QLatin1Char('.'))) first.chop(1);
    if (first.isEmpty()) return last;
    return first + QStringLiteral(" (") + last + QLatin1Char(')');
}

}  // namespace

bool LauncherService::_isConsoleSubsystemExe(const QString& path) {
    QFile file(path);  // closed by its destructor on every path
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray dos = file.read(64);
    if (dos.size() < 64 || dos[0] != 'M' || dos[1] != 'Z') return false;
    const quint32 peOffset = littleEndian32(dos.constData() + 60);
    if (!file.seek(peOffset)) return false;
    const QByteArray signature = file.read(4);
    if (signature.size() < 4 || signature[0] != 'P' || signature[1] != 'E') return false;
    // The Subsystem field of the optional header sits at the same place for 32- and 64-bit images.
    if (!file.seek(qint64(peOffset) + 92)) return false;
    const QByteArray subsystem = file.read(2);
    if (subsystem.size() < 2) return false;
    return (quint16(quint8(subsystem[0])) | quint16(quint8(subsystem[1])) << 8) == 3;
}

std::optional<LauncherService::Command> LauncherService::_shellFallbackCommand(const QString& folder,
                                                                               const QString& path) {
    if (!platform::windowsFacilitiesAvailable()) {
        return Command{QStringLiteral("xdg-open"), {path}, folder};
    }
    // QProcess puts an argument in double quotes when it holds a blank, and escapes quotes in a way cmd
    // does not read; so the folder and path go in bare and QProcess quotes them. Inside quotes cmd still
    // expands %VAR% (and !VAR!); outside them its operators and separators are live. A path that would
    // reach cmd with any of those is not handed to it.
    static const QString kNeverSafe = QStringLiteral("\"%!^&|<>");
    static const QString kSafeOnlyQuoted = QStringLiteral(",;=()");
    const QStringList texts{folder, path};
    for (const QString& text : texts) {
        const bool quoted = text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\t'));
        for (const QChar c : text) {
            if (kNeverSafe.contains(c) || (!quoted && kSafeOnlyQuoted.contains(c))) return std::nullopt;
        }
    }
    return Command{QStringLiteral("cmd"),
                   {QStringLiteral("/c"), QStringLiteral("start"), QString(), QStringLiteral("/D"),
                    QDir::toNativeSeparators(folder), QDir::toNativeSeparators(path)},
                   QString()};
}

QString LauncherService::_fallbackRefusal(const QString& program, const ProcessResult& result) {
    if (!result.crashed && !result.timedOut && result.exitCode == 0) return {};
    // cmd's start and xdg-open both end with a non-zero code when no program took the file, and say why
    // on their error stream (cmd in the console's code page): that sentence is the cause the user reads.
    QString words = toolText(result.standardError).simplified();
    if (words.isEmpty()) words = toolText(result.standardOutput).simplified();
    while (words.endsWith(QLatin1Char('.'))) words.chop(1);
    const QString tool = QFileInfo(program).completeBaseName();
    if (result.crashed)
        return tool + QStringLiteral(" s'est arrêté en cours de route, le fichier n'a pas été ouvert");
    if (words.isEmpty())
        return tool + QStringLiteral(" n'a pas pu l'ouvrir (code de sortie ") +
               QString::number(result.exitCode) + QLatin1Char(')');
    return tool + QStringLiteral(" n'a pas pu l'ouvrir : ") + words;
}

QCoro::Task<bool> LauncherService::launchApp(AppItem entry) {
    const LaunchOutcome outcome = co_await launchAppWithCause(std::move(entry));
    co_return outcome.launched;
}

QCoro::Task<LauncherService::LaunchOutcome> LauncherService::launchAppWithCause(AppItem entry) {
    const LaunchOutcome missing{false, QStringLiteral("le fichier est introuvable")};
    QString path;
    QString folder;
    bool viaShell = false;
    QString firstCause;  // why the first way did not start the file
    try {
        path = entry.executablePath.trimmed();
        if (path.isEmpty() || !fileExistsAt(QFileInfo(path))) co_return missing;
        viaShell = goesToTheShell(path);
        folder = QFileInfo(path).absolutePath();
        if (!viaShell && processLauncher().startDetachedWithCause(path, {}, folder, firstCause))
            co_return LaunchOutcome{true, {}};
        if (!viaShell)
            qDebug().noquote() << "[Launcher] not started:" << QFileInfo(path).fileName() << ":"
                               << firstCause;
    } catch (...) {
        if (path.isEmpty() || folder.isEmpty()) co_return missing;
    }

    QString shellCause;
    if (openThroughShell(path, shellCause)) co_return LaunchOutcome{true, {}};
    if (viaShell) firstCause = shellCause;

    const std::optional<Command> fallback = _shellFallbackCommand(folder, path);
    if (!fallback) {
        qDebug().noquote() << "[Launcher] no safe fallback for" << QFileInfo(path).fileName();
        co_return LaunchOutcome{
            false, withFirstCause(firstCause, QStringLiteral("Windows n'a pas pu ouvrir ce fichier"))};
    }
    try {
        ProcessOptions options;
        options.workingDirectory = fallback->workingDirectory;
        const ProcessResult result =
            co_await processLauncher().run(fallback->program, fallback->arguments, options);
        const QString refusal = _fallbackRefusal(fallback->program, result);
        if (refusal.isEmpty()) co_return LaunchOutcome{true, {}};
        qDebug().noquote() << "[Launcher]" << fallback->program << "refused" << QFileInfo(path).fileName()
                           << ":" << refusal;
        co_return LaunchOutcome{false, withFirstCause(firstCause, refusal)};
    } catch (const ProcessStartError& e) {
        // Neither the program, the shell nor the opener could take it: no program is there to open it.
        qDebug().noquote() << "[Launcher] no program to open" << QFileInfo(path).fileName() << ":"
                           << e.reason();
        QString cause = QString::fromUtf8(e.what()).trimmed();
        while (cause.endsWith(QLatin1Char('.'))) cause.chop(1);
        co_return LaunchOutcome{
            false, withFirstCause(firstCause, QStringLiteral("aucun programme n'a pu l'ouvrir (") + cause +
                                                  QLatin1Char(')'))};
    } catch (...) {
        co_return LaunchOutcome{
            false, withFirstCause(firstCause, QStringLiteral("aucun programme n'a pu l'ouvrir"))};
    }
}

}  // namespace vantrel
