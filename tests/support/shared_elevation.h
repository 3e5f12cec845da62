#pragma once

#include "tests/support/elevation.h"
#include "tests/support/fake_process_launcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

#include <functional>

namespace vantrel::testing {

// A text file as PowerShell leaves it: UTF-8, a byte-order mark dropped.
inline QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

inline QString unquotePs(QString text) {
    return text.replace(QStringLiteral("''"), QStringLiteral("'"));
}

namespace detail {

// Finds the caller's script in the elevated run's command.ps1 (through the elevated bootstrap) and hands the
// elevation folder's files to `finish`, which writes what the elevated process would.
inline void playSharedElevation(FakeProcessLauncher& fake, bool declined,
                                std::function<void(const QString& script, const QString& folder)> finish) {
    fake.on(
        [](const FakeProcessLauncher::Call& c) {
            return c.script().contains(QLatin1String("Start-Process"));
        },
        [declined, finish](const FakeProcessLauncher::Call& c) {
            if (declined) return output("DECLINED:The operation was canceled by the user.\r\n");
            const std::optional<ElevatedStart> start = elevatedStartOf(c.script());
            if (!start) return output("ERROR:no elevated start");
            const QString commandPath = start->scriptPath;
            // The bootstrap runs the file only as composed; a refusal leaves its reason instead.
            const std::optional<QString> ran = playElevatedStart(*start);
            if (!ran) return output("OK\r\n");
            const QString wrapper = *ran;
            const qsizetype begin = wrapper.indexOf(QLatin1String("& {\n"));
            const qsizetype end = wrapper.indexOf(QLatin1String("\n  } 2>&1"));
            const QString script =
                begin >= 0 && end > begin ? wrapper.mid(begin + 4, end - begin - 4) : QString();
            finish(script, QFileInfo(commandPath).absolutePath());
            return output("OK\r\n");
        });
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

}  // namespace detail

// Plays the elevated run of the shared runner: finds command.ps1 through the elevated bootstrap
// and writes stdout.txt and status.txt beside it as the wrapper would after the script completed.
// `run` gets the caller's script and gives what it prints. With `declined`, the prompt is refused:
// nothing runs and the launcher prints the error.
inline void answerSharedElevation(FakeProcessLauncher& fake, std::function<QString(const QString&)> run,
                                  bool declined = false) {
    detail::playSharedElevation(fake, declined, [run](const QString& script, const QString& folder) {
        detail::writeFile(folder + QStringLiteral("/stdout.txt"), run ? run(script).toUtf8() : QByteArray());
        detail::writeFile(folder + QStringLiteral("/status.txt"), "OK\r\n");
    });
}

// As above, but the script stops on an error: the wrapper leaves the error record in stdout.txt and
// "ERROR:" with the message in status.txt. `ran` (optional) collects the scripts.
inline void answerSharedElevationError(FakeProcessLauncher& fake, const QString& message,
                                       QStringList* ran = nullptr) {
    detail::playSharedElevation(fake, false, [message, ran](const QString& script, const QString& folder) {
        if (ran) *ran << script;
        const QString record =
            message + QStringLiteral(
                          "\r\nAt line:3 char:1\r\n+ CategoryInfo          : "
                          "PermissionDenied\r\n+ FullyQualifiedErrorId : System.Exception");
        detail::writeFile(folder + QStringLiteral("/stdout.txt"), "\xEF\xBB\xBF" + record.toUtf8());
        detail::writeFile(folder + QStringLiteral("/status.txt"), ("ERROR:" + message).toUtf8());
    });
}

}  // namespace vantrel::testing
