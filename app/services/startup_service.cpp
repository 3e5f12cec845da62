#include "app/services/startup_service.h"

#include "app/common/tool_not_found.h"
#include "app/platform/process_launcher.h"
#include "app/services/boost/runner.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace vantrel {

namespace {

StartupService::Backend* gInstalledBackend = nullptr;

struct ToolAnswer {
    int exitCode = -1;  // -1 when it could not start, crashed or did not end
    QString output;
    QString error;  // its standard error, where the tools write why they failed
};

// A tool that stops answering must not hold a switch forever.
constexpr int kToolTimeLimitMs = 30000;

QCoro::Task<ToolAnswer> runTool(QString program, QStringList arguments) {
    try {
        ProcessOptions options;
        options.timeoutMs = kToolTimeLimitMs;
        const ProcessResult result = co_await processLauncher().run(program, arguments, options);
        if (result.timedOut)
            co_return ToolAnswer{-1, {}, program + QStringLiteral(" n'a pas répondu en 30 secondes")};
        if (result.crashed)
            co_return ToolAnswer{-1, {}, program + QStringLiteral(" s'est arrêté en cours de route")};
        co_return ToolAnswer{result.exitCode, BoostService::_decodePsOutput(result.standardOutput),
                             BoostService::_decodePsOutput(result.standardError)};
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Startup]" << program << "failed:" << e.what();
        co_return ToolAnswer{-1, {}, QString::fromUtf8(e.what())};
    } catch (...) {
        qDebug().noquote() << "[Startup]" << program << "failed";
        co_return ToolAnswer{};
    }
}

// Why a tool did not do it, in its own words ("ERREUR : Accès refusé."), else its exit code.
QString toolWords(const QString& program, const ToolAnswer& answer) {
    QString words = answer.error.simplified();
    if (words.isEmpty()) words = answer.output.simplified();
    while (words.endsWith(QLatin1Char('.'))) words.chop(1);
    if (answer.exitCode == -1 && !words.isEmpty()) return words;
    if (words.isEmpty())
        return program + QStringLiteral(" s'est terminé avec le code ") + QString::number(answer.exitCode);
    // Wine's tools name themselves ("reg: Unable to find…"): their words already say who speaks.
    if (words.startsWith(program + QLatin1Char(':'), Qt::CaseInsensitive)) return words;
    return program + QStringLiteral(" : ") + words;
}

// A query that answered 0 yet neither listed what it was asked for nor said it is absent (Wine's
// stand-in tools answer 0 to everything): what it printed, if anything, is all there is to show.
QString unlistedWords(const QString& program, const QString& what, const ToolAnswer& answer) {
    QString printed = (answer.output + QLatin1Char(' ') + answer.error).simplified();
    if (printed.size() > 200) printed = printed.left(199) + QChar(0x2026);
    return program + QStringLiteral(" a répondu sans lister ") + what +
           QStringLiteral(" ni dire qu'elle est absente") +
           (printed.isEmpty() ? QString() : QStringLiteral(" (") + printed + QLatin1Char(')'));
}

// Exit code 1 is the tools' answer to every failure: an absence only when the text says so.
bool absentAnswer(const ToolAnswer& answer, bool (*saysNotFound)(const QString&)) {
    return answer.exitCode == 1 && saysNotFound(answer.error + QLatin1Char('\n') + answer.output);
}

}  // namespace

// --- StartupService ---

void StartupService::installBackend(Backend* backend) {
    gInstalledBackend = backend;
}

StartupService::Backend& StartupService::backend() {
    if (gInstalledBackend) return *gInstalledBackend;
        // Stateless apart from the program path, which never changes within a process.
#ifdef Q_OS_WIN
    static ScheduledTaskAutostart platformBackend(runningProgramPath());
#else
    static XdgAutostart platformBackend(XdgAutostart::defaultFolder(), runningProgramPath());
#endif
    return platformBackend;
}

QString StartupService::runningProgramPath() {
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

QString StartupService::lastFailure() {
    return backend().failure();
}

QString StartupService::lastReadFailure() {
    return backend().readFailure();
}

QCoro::Task<bool> StartupService::enable() {
    co_return co_await backend().enable();
}
QCoro::Task<bool> StartupService::disable() {
    co_return co_await backend().disable();
}
QCoro::Task<std::optional<bool>> StartupService::readEnabled() {
    co_return co_await backend().readEnabled();
}
QCoro::Task<std::optional<bool>> StartupService::isEnabled() {
    co_return co_await backend().isEnabled();
}
QCoro::Task<std::optional<bool>> StartupService::Backend::isEnabled() {
    co_return co_await readEnabled();
}
QCoro::Task<> StartupService::migrateLegacyAutostart() {
    try {
        co_await backend().migrateLegacyAutostart();
    } catch (...) {
        // A failed migration leaves the old value for the next start.
    }
}

// --- ScheduledTaskAutostart ---

ScheduledTaskAutostart::ScheduledTaskAutostart(QString programPath) : _programPath(std::move(programPath)) {}

// schtasks and reg are started directly rather than through cmd: the program path then reaches
// schtasks as one argument whatever characters it holds, and nothing in it is read by a shell.
QCoro::Task<QString> ScheduledTaskAutostart::removeLegacyValue() {
    const QStringList args{QStringLiteral("delete"), QString::fromLatin1(kLegacyRunKey), QStringLiteral("/v"),
                           QString::fromLatin1(kLegacyRunValue), QStringLiteral("/f")};
    // An absent value answers 1 as a refused removal does: a reading afterwards tells them apart.
    const ToolAnswer answer = co_await runTool(QStringLiteral("reg"), args);
    co_return answer.exitCode == 0 ? QString() : toolWords(QStringLiteral("reg"), answer);
}

QCoro::Task<bool> ScheduledTaskAutostart::enable() {
    const QStringList args{QStringLiteral("/Create"),
                           QStringLiteral("/TN"),
                           QString::fromLatin1(kLogonTaskName),
                           QStringLiteral("/TR"),
                           QLatin1Char('"') + _programPath + QLatin1Char('"'),
                           QStringLiteral("/SC"),
                           QStringLiteral("ONLOGON"),
                           QStringLiteral("/RL"),
                           QStringLiteral("HIGHEST"),
                           QStringLiteral("/F")};
    // Answers are awaited into named values, never inside a condition: with an await in the condition
    // and another in its branch, the MinGW build's coroutine jumped into freed memory at start.
    _failure.clear();
    const ToolAnswer created = co_await runTool(QStringLiteral("schtasks"), args);
    if (created.exitCode != 0) {
        _failure = toolWords(QStringLiteral("schtasks"), created);
        co_return false;
    }
    const std::optional<bool> listed = co_await readTask();
    if (listed != std::optional<bool>(true)) {
        _failure = QStringLiteral("schtasks ne liste pas la tâche «\u00A0") +
                   QString::fromLatin1(kLogonTaskName) + QStringLiteral("\u00A0» après l'avoir créée");
        co_return false;
    }
    // Left behind, the old value only starts a second copy, which the instance lock turns away.
    co_await removeLegacyValue();
    co_return true;
}

QCoro::Task<bool> ScheduledTaskAutostart::disable() {
    _failure.clear();
    const QString legacyRefusal = co_await removeLegacyValue();
    const QStringList args{QStringLiteral("/Delete"), QStringLiteral("/TN"),
                           QString::fromLatin1(kLogonTaskName), QStringLiteral("/F")};
    const ToolAnswer deleted = co_await runTool(QStringLiteral("schtasks"), args);
    // "No such task" is the state asked for; any other failure (a refusal) leaves the task there.
    if (deleted.exitCode != 0 && !absentAnswer(deleted, &schtasksSaysNotFound)) {
        _failure = toolWords(QStringLiteral("schtasks"), deleted);
        co_return false;
    }
    const std::optional<bool> task = co_await readTask();
    if (task == std::optional<bool>(true)) {
        _failure = QStringLiteral("schtasks liste encore la tâche «\u00A0") +
                   QString::fromLatin1(kLogonTaskName) + QStringLiteral("\u00A0» après sa suppression");
        co_return false;
    }
    const std::optional<bool> legacy = co_await readLegacyValue();
    if (task == std::optional<bool>(false) && legacy == std::optional<bool>(false)) co_return true;
    if (legacy == std::optional<bool>(true)) {
        // The old value still starts the program; reg's refusal is the reason.
        _failure =
            QStringLiteral("Windows a gardé l'ancienne valeur de démarrage «\u00A0") +
            QString::fromLatin1(kLegacyRunValue) + QStringLiteral("\u00A0»") +
            (legacyRefusal.isEmpty() ? QString() : QStringLiteral(" (") + legacyRefusal + QLatin1Char(')'));
    } else {
        _failure = QStringLiteral("l'état n'a pas pu être relu");
    }
    co_return false;
}

QCoro::Task<std::optional<bool>> ScheduledTaskAutostart::readEnabled() {
    _readFailure.clear();
    QString taskWhy;
    const std::optional<bool> task = co_await readTask(&taskWhy);
    if (task == std::optional<bool>(true)) co_return true;
    QString legacyWhy;
    const std::optional<bool> legacy = co_await readLegacyValue(&legacyWhy);
    if (legacy == std::optional<bool>(true)) co_return true;
    if (task && legacy) co_return false;
    QStringList why;
    if (!task) why << taskWhy;
    if (!legacy) why << legacyWhy;
    _readFailure = why.join(QStringLiteral(" ; "));
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> ScheduledTaskAutostart::readTask(QString* why) {
    // CSV without a header: the first field is the task's path whatever the system's language.
    const QStringList args{
        QStringLiteral("/Query"), QStringLiteral("/TN"), QString::fromLatin1(kLogonTaskName),
        QStringLiteral("/FO"),    QStringLiteral("CSV"), QStringLiteral("/NH")};
    const ToolAnswer answer = co_await runTool(QStringLiteral("schtasks"), args);
    if (answer.exitCode == 0 && _listsTask(answer.output)) co_return true;
    if (absentAnswer(answer, &schtasksSaysNotFound)) co_return false;
    qDebug().noquote() << "[Startup] the logon task could not be read, exit code" << answer.exitCode;
    if (why)
        *why = answer.exitCode == 0
                   ? unlistedWords(QStringLiteral("schtasks"),
                                   QStringLiteral("la tâche «\u00A0") + QString::fromLatin1(kLogonTaskName) +
                                       QStringLiteral("\u00A0»"),
                                   answer)
                   : toolWords(QStringLiteral("schtasks"), answer);
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> ScheduledTaskAutostart::readLegacyValue(QString* why) {
    const QStringList args{QStringLiteral("query"), QString::fromLatin1(kLegacyRunKey), QStringLiteral("/v"),
                           QString::fromLatin1(kLegacyRunValue)};
    const ToolAnswer answer = co_await runTool(QStringLiteral("reg"), args);
    if (answer.exitCode == 0 && _listsLegacyValue(answer.output)) co_return true;
    if (absentAnswer(answer, &regSaysNotFound)) co_return false;
    qDebug().noquote() << "[Startup] the old Run value could not be read, exit code" << answer.exitCode;
    if (why)
        *why = answer.exitCode == 0
                   ? unlistedWords(QStringLiteral("reg"),
                                   QStringLiteral("la valeur «\u00A0") +
                                       QString::fromLatin1(kLegacyRunValue) + QStringLiteral("\u00A0»"),
                                   answer)
                   : toolWords(QStringLiteral("reg"), answer);
    co_return std::nullopt;
}

QCoro::Task<> ScheduledTaskAutostart::migrateLegacyAutostart() {
    const std::optional<bool> task = co_await readTask();
    if (task != std::optional<bool>(false)) co_return;
    const std::optional<bool> legacy = co_await readLegacyValue();
    if (legacy == std::optional<bool>(true)) co_await enable();
}

bool ScheduledTaskAutostart::_listsTask(const QString& output) {
    const QString name = QString::fromLatin1(kLogonTaskName);
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1Char('"'))) continue;
        const qsizetype close = line.indexOf(QLatin1Char('"'), 1);
        if (close < 0) continue;
        QString field = line.mid(1, close - 1);
        if (field.startsWith(QLatin1Char('\\'))) field.remove(0, 1);
        if (field.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool ScheduledTaskAutostart::_listsLegacyValue(const QString& output) {
    const QString name = QString::fromLatin1(kLegacyRunValue);
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QStringList words = raw.simplified().split(QLatin1Char(' '));
        if (words.size() >= 2 && words[0].compare(name, Qt::CaseInsensitive) == 0 &&
            words[1].startsWith(QLatin1String("REG_")))
            return true;
    }
    return false;
}

// --- XdgAutostart ---

XdgAutostart::XdgAutostart(QString autostartFolder, QString programPath)
    : _folder(std::move(autostartFolder)), _programPath(std::move(programPath)) {}

QString XdgAutostart::defaultFolder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative value.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString XdgAutostart::entryPath() const {
    return QDir(_folder).filePath(QStringLiteral("vantrel-launcher.desktop"));
}

QString XdgAutostart::execValue(const QString& programPath) {
    if (programPath.isEmpty()) return {};
    for (const QChar c : programPath) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() < 0x20) return {};
    }
    // Desktop-entry quoting: inside double quotes, ", `, $ and \ take a backslash; then the string-value
    // escape doubles every backslash; "%" starts a field code and is written "%%".
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QCoro::Task<bool> XdgAutostart::enable() {
    _failure.clear();
    const QString exec = execValue(_programPath);
    if (exec.isEmpty()) {
        _failure =
            QStringLiteral("le chemin du programme ne peut pas être écrit dans une entrée de démarrage");
        co_return false;
    }
    if (!QDir().mkpath(_folder)) {
        _failure = QStringLiteral("le dossier ") + _folder + QStringLiteral(" n'a pas pu être créé");
        co_return false;
    }
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly)) {
        _failure = entryPath() + QStringLiteral(" : ") + file.errorString();
        co_return false;
    }
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Vantrel Launcher\n"
                              "Comment=Starts Vantrel when you log in\n"
                              "Exec=") +
                          exec +
                          QStringLiteral(
                              "\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n");
    file.write(entry.toUtf8());
    if (file.commit()) co_return true;
    _failure = entryPath() + QStringLiteral(" : ") + file.errorString();
    co_return false;
}

QCoro::Task<bool> XdgAutostart::disable() {
    _failure.clear();
    const QString path = entryPath();
    if (!QFileInfo::exists(path)) co_return true;
    QFile entry(path);
    if (entry.remove()) co_return true;
    _failure = path + QStringLiteral(" : ") + entry.errorString();
    co_return false;
}

QCoro::Task<std::optional<bool>> XdgAutostart::readEnabled() {
    co_return QFileInfo(entryPath()).isFile();
}

QCoro::Task<> XdgAutostart::migrateLegacyAutostart() {
    co_return;
}

}  // namespace vantrel
