#include "app/services/startup_service.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vantrel {
namespace {

using testing::FakeProcessLauncher;

const QString kProgram = QStringLiteral("C:\\Program Files\\Vantrel\\vantrel_launcher.exe");

const QStringList kRegDelete{QStringLiteral("delete"),
                             QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                             QStringLiteral("/v"), QStringLiteral("vantrel_launcher"), QStringLiteral("/f")};
const QStringList kRegQuery{QStringLiteral("query"),
                            QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                            QStringLiteral("/v"), QStringLiteral("vantrel_launcher")};
const QStringList kCreate{QStringLiteral("/Create"),
                          QStringLiteral("/TN"),
                          QStringLiteral("Vantrel Launcher"),
                          QStringLiteral("/TR"),
                          QLatin1Char('"') + kProgram + QLatin1Char('"'),
                          QStringLiteral("/SC"),
                          QStringLiteral("ONLOGON"),
                          QStringLiteral("/RL"),
                          QStringLiteral("HIGHEST"),
                          QStringLiteral("/F")};
const QStringList kDelete{QStringLiteral("/Delete"), QStringLiteral("/TN"),
                          QStringLiteral("Vantrel Launcher"), QStringLiteral("/F")};
const QStringList kQuery{QStringLiteral("/Query"), QStringLiteral("/TN"), QStringLiteral("Vantrel Launcher")};

using Commands = std::vector<std::pair<QString, QStringList>>;

Commands commandsOf(const FakeProcessLauncher& launcher) {
    Commands out;
    for (const auto& call : launcher.calls()) out.emplace_back(call.program, call.arguments);
    return out;
}

void answer(FakeProcessLauncher& launcher, const QString& program, const QString& firstArg, int exitCode) {
    launcher.on(
        [=](const FakeProcessLauncher::Call& c) {
            return c.program == program && c.arguments.value(0) == firstArg;
        },
        [=](const FakeProcessLauncher::Call&) { return testing::output({}, exitCode); });
}

// --- exit-code rules ---

enum class Op { Enable, Disable, IsEnabled };
struct ExitCase {
    Op op;
    int schtasksExit;  // -2: schtasks cannot start
    bool expected;
};

class ScheduledTaskExitCodes : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ScheduledTaskExitCodes, DecideTheAnswer) {
    FakeProcessLauncher launcher;
    answer(launcher, QStringLiteral("reg"), QStringLiteral("delete"), 1);  // no legacy value: ignored
    if (GetParam().schtasksExit == -2) {
        launcher.failToStart(QStringLiteral("schtasks"));
    } else {
        launcher.onProgram(QStringLiteral("schtasks"), QByteArray(), GetParam().schtasksExit);
    }
    ScheduledTaskAutostart task(kProgram);
    bool result = false;
    switch (GetParam().op) {
        case Op::Enable:
            result = testing::await(task.enable());
            break;
        case Op::Disable:
            result = testing::await(task.disable());
            break;
        case Op::IsEnabled:
            result = testing::await(task.isEnabled());
            break;
    }
    EXPECT_EQ(result, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Codes, ScheduledTaskExitCodes,
                         ::testing::Values(ExitCase{Op::Enable, 0, true}, ExitCase{Op::Enable, 1, false},
                                           ExitCase{Op::Enable, -2, false}, ExitCase{Op::Disable, 0, true},
                                           // 1: there was no task, which is the state asked for
                                           ExitCase{Op::Disable, 1, true}, ExitCase{Op::Disable, 2, false},
                                           ExitCase{Op::Disable, -2, false}, ExitCase{Op::IsEnabled, 0, true},
                                           ExitCase{Op::IsEnabled, 1, false},
                                           ExitCase{Op::IsEnabled, -2, false}));

// --- command lines ---

TEST(ScheduledTaskAutostart, EnableRemovesTheRunValueThenCreatesTheTask) {
    FakeProcessLauncher launcher;
    ScheduledTaskAutostart task(kProgram);
    EXPECT_TRUE(testing::await(task.enable()));
    EXPECT_EQ(commandsOf(launcher),
              (Commands{{QStringLiteral("reg"), kRegDelete}, {QStringLiteral("schtasks"), kCreate}}));
}

TEST(ScheduledTaskAutostart, EnableGoesOnWhenRegCannotStart) {
    FakeProcessLauncher launcher;
    launcher.failToStart(QStringLiteral("reg"));
    ScheduledTaskAutostart task(kProgram);
    EXPECT_TRUE(testing::await(task.enable()));
    EXPECT_EQ(commandsOf(launcher).back(), std::make_pair(QStringLiteral("schtasks"), kCreate));
}

TEST(ScheduledTaskAutostart, DisableAndQueryCommandLines) {
    FakeProcessLauncher launcher;
    ScheduledTaskAutostart task(kProgram);
    testing::await(task.disable());
    testing::await(task.isEnabled());
    EXPECT_EQ(commandsOf(launcher), (Commands{{QStringLiteral("reg"), kRegDelete},
                                              {QStringLiteral("schtasks"), kDelete},
                                              {QStringLiteral("schtasks"), kQuery}}));
}

TEST(ScheduledTaskAutostart, PathWithShellCharactersStaysOneArgument) {
    FakeProcessLauncher launcher;
    const QString odd = QStringLiteral("C:\\Games & Tools\\100%\\vantrel_launcher.exe");
    ScheduledTaskAutostart task(odd);
    testing::await(task.enable());
    const auto& create = launcher.calls().back();
    EXPECT_EQ(create.program, QStringLiteral("schtasks"));  // no cmd in between to read "&" or "%"
    EXPECT_EQ(create.arguments.value(4), QLatin1Char('"') + odd + QLatin1Char('"'));
}

TEST(ScheduledTaskAutostart, MigrationMovesALegacyRunValueToTheTask) {
    FakeProcessLauncher launcher;
    answer(launcher, QStringLiteral("schtasks"), QStringLiteral("/Query"), 1);  // no task yet
    answer(launcher, QStringLiteral("reg"), QStringLiteral("query"), 0);        // the old value exists
    ScheduledTaskAutostart task(kProgram);
    testing::await(task.migrateLegacyAutostart());
    EXPECT_EQ(commandsOf(launcher), (Commands{{QStringLiteral("schtasks"), kQuery},
                                              {QStringLiteral("reg"), kRegQuery},
                                              {QStringLiteral("reg"), kRegDelete},
                                              {QStringLiteral("schtasks"), kCreate}}));
}

TEST(ScheduledTaskAutostart, MigrationWithNeitherRegistersNothing) {
    FakeProcessLauncher launcher;
    answer(launcher, QStringLiteral("schtasks"), QStringLiteral("/Query"), 1);
    answer(launcher, QStringLiteral("reg"), QStringLiteral("query"), 1);
    ScheduledTaskAutostart task(kProgram);
    testing::await(task.migrateLegacyAutostart());
    EXPECT_EQ(commandsOf(launcher),
              (Commands{{QStringLiteral("schtasks"), kQuery}, {QStringLiteral("reg"), kRegQuery}}));
}

TEST(ScheduledTaskAutostart, MigrationWithTheTaskInPlaceDoesNothingMore) {
    FakeProcessLauncher launcher;
    ScheduledTaskAutostart task(kProgram);
    testing::await(task.migrateLegacyAutostart());
    EXPECT_EQ(commandsOf(launcher), (Commands{{QStringLiteral("schtasks"), kQuery}}));
}

TEST(StartupService, ForwardsToTheInstalledBackend) {
    FakeProcessLauncher launcher;
    ScheduledTaskAutostart task(kProgram);
    StartupService::installBackend(&task);
    EXPECT_TRUE(testing::await(StartupService::isEnabled()));
    StartupService::installBackend(nullptr);
    EXPECT_EQ(commandsOf(launcher), (Commands{{QStringLiteral("schtasks"), kQuery}}));
}

// --- XDG autostart stand-in ---

class XdgAutostartTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.path() + QStringLiteral("/autostart"); }
    QString read(const XdgAutostart& entry) const {
        QFile f(entry.entryPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(XdgAutostartTest, EnableWritesAnEntryThatDisableRemoves) {
    XdgAutostart entry(folder(), QStringLiteral("/opt/vantrel/vantrel_launcher"));
    EXPECT_FALSE(testing::await(entry.isEnabled()));
    EXPECT_TRUE(testing::await(entry.disable()));  // nothing to remove is success
    EXPECT_TRUE(testing::await(entry.enable()));
    EXPECT_TRUE(testing::await(entry.isEnabled()));
    const QString text = read(entry);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/vantrel/vantrel_launcher\"\n")));
    EXPECT_TRUE(testing::await(entry.disable()));
    EXPECT_FALSE(testing::await(entry.isEnabled()));
    EXPECT_FALSE(QFile::exists(entry.entryPath()));
}

struct ExecCase {
    const char* path;
    const char* exec;
};
class XdgExecValue : public ::testing::TestWithParam<ExecCase> {};

TEST_P(XdgExecValue, QuotesThePathForDesktopEntries) {
    EXPECT_EQ(XdgAutostart::execValue(QString::fromUtf8(GetParam().path)),
              QString::fromUtf8(GetParam().exec));
}

INSTANTIATE_TEST_SUITE_P(Paths, XdgExecValue,
                         ::testing::Values(ExecCase{"/opt/v/run", "\"/opt/v/run\""},
                                           ExecCase{"/home/a b/run", "\"/home/a b/run\""},
                                           ExecCase{"/x/$HOME/`id`", "\"/x/\\\\$HOME/\\\\`id\\\\`\""},
                                           ExecCase{"/x/say \"hi\"", "\"/x/say \\\\\"hi\\\\\"\""},
                                           ExecCase{"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
                                           ExecCase{"/x/100%", "\"/x/100%%\""},
                                           // a line break would start a new key of the entry
                                           ExecCase{"/x/a\nHidden=true", ""}, ExecCase{"", ""}));

TEST_F(XdgAutostartTest, UnwritablePathIsRefused) {
    XdgAutostart entry(folder(), QStringLiteral("/x/a\nExec=/bin/evil"));
    EXPECT_FALSE(testing::await(entry.enable()));
    EXPECT_FALSE(QFile::exists(entry.entryPath()));
}

}  // namespace
}  // namespace vantrel
