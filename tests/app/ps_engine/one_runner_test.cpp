// Every PowerShell the application starts goes through the one runner: no other source file names the
// program as something to start, nor builds a PowerShell command line of its own.
#include "tests/support/real_powershell.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <iostream>

namespace vantrel::testing {
namespace {

struct Allowed {
    const char* file;
    const char* why;
};

// Files where the words stand for something other than a start of our own.
const Allowed kAllowed[] = {
    {"app/services/boost/runner.cpp", "the runner itself"},
    {"app/services/boost/runner.h", "the runner's contract"},
    // Inside the launcher script: the elevated PowerShell that Start-Process starts for the runner.
    {"app/services/boost/elevated_script.cpp", "the elevation launcher's script text"},
    // The name a user reads when a program could not start ("Impossible de lancer PowerShell : …").
    {"app/platform/process_launcher.cpp", "the program's name in the could-not-start sentence"},
    // A list of process names the tab recognises among running programs.
    {"app/screens/boost/tabs/windows_settings/windows_settings_module.cpp", "names of running processes"},
};

bool allowed(const QString& relative) {
    for (const Allowed& a : kAllowed) {
        if (relative == QLatin1String(a.file)) return true;
    }
    return false;
}

TEST(OneRunner, NoSourceStartsPowerShellAnotherWay) {
    const QString root = QStringLiteral(VANTREL_SOURCE_DIR);
    // The program as a literal, or the arguments only a PowerShell command line has.
    static const QRegularExpression kStart(
        QStringLiteral(
            R"re("(powershell|pwsh)(\.exe)?"|"-(EncodedCommand|ExecutionPolicy|NonInteractive)")re"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    int scanned = 0;
    QDirIterator it(root + QStringLiteral("/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        ++scanned;
        if (allowed(relative)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = kStart.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            const int line = int(text.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
            found << relative + QLatin1Char(':') + QString::number(line) + QStringLiteral(": ") +
                         match.captured();
        }
    }
    EXPECT_GT(scanned, 100) << "the sources were not found under " << root.toStdString();
    EXPECT_TRUE(found.isEmpty()) << "PowerShell started outside BoostService::runPowerShell:\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

// How many scripts this program ran under PowerShell 7, once at the end.
class ScriptCount final : public ::testing::Environment {
public:
    void TearDown() override {
        if (RealPowerShell::scriptsRun() > 0)
            std::cout << "[pwsh] " << RealPowerShell::scriptsRun() << " scripts run under PowerShell 7"
                      << std::endl;
    }
};
[[maybe_unused]] ::testing::Environment* const kScriptCount =
    ::testing::AddGlobalTestEnvironment(new ScriptCount);

}  // namespace
}  // namespace vantrel::testing
