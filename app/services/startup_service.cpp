#include "app/services/startup_service.h"

#include "app/platform/process_launcher.h"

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

// Runs a tool and gives its exit code; -1 when it could not start or crashed.
QCoro::Task<int> exitCodeOf(QString program, QStringList arguments) {
    try {
        const ProcessResult result = co_await processLauncher().run(program, arguments);
        if (result.crashed || result.timedOut) co_return -1;
        co_return result.exitCode;
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Startup]" << program << "failed:" << e.what();
        co_return -1;
    } catch (...) {
        qDebug().noquote() << "[Startup]" << program << "failed";
        co_return -1;
    }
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

QCoro::Task<bool> StartupService::enable() {
    co_return co_await backend().enable();
}
QCoro::Task<bool> StartupService::disable() {
    co_return co_await backend().disable();
}
QCoro::Task<bool> StartupService::isEnabled() {
    co_return co_await backend().isEnabled();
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
QCoro::Task<> ScheduledTaskAutostart::removeLegacyValue() {
    const QStringList args{QStringLiteral("delete"), QString::fromLatin1(kLegacyRunKey), QStringLiteral("/v"),
                           QString::fromLatin1(kLegacyRunValue), QStringLiteral("/f")};
    co_await exitCodeOf(QStringLiteral("reg"), args);  // absent value or no reg: nothing to remove
}

QCoro::Task<bool> ScheduledTaskAutostart::enable() {
    co_await removeLegacyValue();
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
    co_return co_await exitCodeOf(QStringLiteral("schtasks"), args) == 0;
}

QCoro::Task<bool> ScheduledTaskAutostart::disable() {
    co_await removeLegacyValue();
    const QStringList args{QStringLiteral("/Delete"), QStringLiteral("/TN"),
                           QString::fromLatin1(kLogonTaskName), QStringLiteral("/F")};
    const int code = co_await exitCodeOf(QStringLiteral("schtasks"), args);
    co_return code == 0 || code == 1;  // 1: there was no such task, which is what we wanted
}

QCoro::Task<bool> ScheduledTaskAutostart::isEnabled() {
    const QStringList args{QStringLiteral("/Query"), QStringLiteral("/TN"),
                           QString::fromLatin1(kLogonTaskName)};
    co_return co_await exitCodeOf(QStringLiteral("schtasks"), args) == 0;
}

QCoro::Task<> ScheduledTaskAutostart::migrateLegacyAutostart() {
    if (co_await isEnabled()) co_return;
    const QStringList args{QStringLiteral("query"), QString::fromLatin1(kLegacyRunKey), QStringLiteral("/v"),
                           QString::fromLatin1(kLegacyRunValue)};
    if (co_await exitCodeOf(QStringLiteral("reg"), args) == 0) co_await enable();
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
    const QString exec = execValue(_programPath);
    if (exec.isEmpty() || !QDir().mkpath(_folder)) co_return false;
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly)) co_return false;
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
    co_return file.commit();
}

QCoro::Task<bool> XdgAutostart::disable() {
    const QString path = entryPath();
    if (!QFileInfo::exists(path)) co_return true;
    co_return QFile::remove(path);
}

QCoro::Task<bool> XdgAutostart::isEnabled() {
    co_return QFileInfo(entryPath()).isFile();
}

QCoro::Task<> XdgAutostart::migrateLegacyAutostart() {
    co_return;
}

}  // namespace vantrel
