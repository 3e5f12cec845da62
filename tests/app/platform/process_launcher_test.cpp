/*
 * Runs real programs through QProcessLauncher and checks their output, exit code, time-out and
 * standard input, then the French texts given when a program cannot start. The start failures go
 * through three routes, the awaited run, the detached start and ChildProcessStarter, which must
 * agree on the cause. ProcessStartError is also built directly to check how it shortens program
 * names. The last test uses the fake launcher, which answers calls made through processLauncher().
 */
#include "app/platform/process_launcher.h"
#include "app/platform/child_process.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace vantrel {
namespace {

TEST(QProcessLauncher, CollectsOutputErrorAndExitCode) {
    QProcessLauncher launcher;
    // The doubled backslashes leave the octal escapes for the shell's printf to decode: \303\251
    // becomes the bytes c3 a9, the UTF-8 form of é. The second printf writes to standard error,
    // which must arrive apart from the output, and exit code 3 must come back as a result, not as
    // an exception.
    const QStringList args{QStringLiteral("-c"),
                           QStringLiteral("printf 'out\\303\\251'; printf err >&2; exit 3")};
    const ProcessResult r = testing::await(launcher.run(QStringLiteral("/bin/sh"), args));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.standardOutput, QByteArray("out\xc3\xa9"));
    EXPECT_EQ(r.standardError, QByteArray("err"));
    EXPECT_FALSE(r.timedOut);
}

// The real starts of programs that cannot run: the cause in French, never the C library's "execvp: …"
// (in whatever language the process runs) nor Qt's English.
struct RealStartFailureCase {
    const char* name;
    // A function and not a path, because the temporary folder exists only once the test body runs,
    // long after the case table is built.
    std::function<QString(const QString& folder)> program;  // made in the folder, the program to start
    const char* reason;
};

class RealStartFailures : public ::testing::TestWithParam<RealStartFailureCase> {};

TEST_P(RealStartFailures, SayTheCauseInFrench) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = GetParam().program(folder.path());
    // The message carries only the last part of the path: <folder>/speedtest is shown as
    // speedtest.
    const QString name = QFileInfo(program).fileName();
    const QString expected = QStringLiteral("Impossible de lancer ") + name + QStringLiteral(" : ") +
                             QString::fromUtf8(GetParam().reason);
    QProcessLauncher launcher;
    try {
        testing::await(launcher.run(program, {}));
        ADD_FAILURE() << "the program started";
    } catch (const ProcessStartError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), expected);
        EXPECT_EQ(e.reason(), QString::fromUtf8(GetParam().reason));
    }
    // A start nobody waits for (a library entry's) says it in the same words.
    QString failure;
    // Here the cause comes back through the last argument, without the "Impossible de lancer"
    // prefix that what() adds.
    EXPECT_FALSE(launcher.startDetachedWithCause(program, {}, folder.path(), failure));
    EXPECT_EQ(failure, QString::fromUtf8(GetParam().reason));
    // The long-lived starter says it in the same words.
    try {
        testing::await(ChildProcessStarter::current().start(program, {}, ChildOutput::DiscardAll));
        ADD_FAILURE() << "the program started as a child";
    } catch (const ProcessStartError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), expected);
    }
}

// Sets exactly the given permissions once the content is written and the file closed, so the
// execute bit is present only when a case asks for it.
QString madeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    file.close();
    file.setPermissions(permissions);
    return path;
}

#ifndef Q_OS_WIN
INSTANTIATE_TEST_SUITE_P(
    Posix, RealStartFailures,
    ::testing::Values(
        RealStartFailureCase{
            "Missing",
            [](const QString& folder) -> QString { return folder + QStringLiteral("/vantrel-tool"); },
            "le programme est introuvable."},
        RealStartFailureCase{"MissingAlongPath",
                             [](const QString&) { return QStringLiteral("vantrel-no-such-tool"); },
                             "le programme est introuvable."},
        RealStartFailureCase{"NotExecutable",
                             [](const QString& folder) {
                                 // The content starts like an ELF program, so the refusal must
                                 // come from the missing execute bit. The literal is split because
                                 // E is a hex digit and would otherwise be read as part of the
                                 // \x7f escape.
                                 return madeFile(folder + QStringLiteral("/speedtest"),
                                                 "\x7f"
                                                 "ELF",
                                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                             },
                             "l'accès au programme est refusé (il n'est pas exécutable pour votre compte)."},
        RealStartFailureCase{"AFolder", [](const QString& folder) { return folder; },
                             "l'accès au programme est refusé (il n'est pas exécutable pour votre compte)."},
        // Executable, but no format the system can run (no "#!", no ELF header).
        RealStartFailureCase{"NoRunnableFormat",
                             [](const QString& folder) {
                                 // The opposite case: the owner may execute it, so the start gets
                                 // past the permission check and fails on the content.
                                 return madeFile(folder + QStringLiteral("/outil"), "pas un programme",
                                                 QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
                             },
                             "le système a refusé de le démarrer."}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

struct StartFailureCase {
    const char* program;
    const char* reason;
    const char* shown;
};

class StartFailureText : public ::testing::TestWithParam<StartFailureCase> {};

// Only the shown text is tidied; reason() must return the cause exactly as it was given, even when
// it is just blanks.
TEST_P(StartFailureText, NamesTheProgramAsTheUserKnowsIt) {
    const StartFailureCase& c = GetParam();
    const ProcessStartError error(QString::fromUtf8(c.program), QString::fromUtf8(c.reason));
    EXPECT_EQ(QString::fromUtf8(error.what()), QString::fromUtf8(c.shown));
    EXPECT_EQ(error.reason(), QString::fromUtf8(c.reason));
}

// The shown name drops the folder and the .exe ending in either case, and both powershell and pwsh
// become PowerShell. So the long System32 path with reason "x" gives "Impossible de lancer
// PowerShell : x". A blank reason drops the colon too and ends the sentence after the name.
INSTANTIATE_TEST_SUITE_P(
    Programs, StartFailureText,
    ::testing::Values(
        StartFailureCase{"powershell", "not found", "Impossible de lancer PowerShell : not found"},
        StartFailureCase{"powershell.exe", "Access is denied.",
                         "Impossible de lancer PowerShell : Access is denied."},
        StartFailureCase{"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\PowerShell.EXE", "x",
                         "Impossible de lancer PowerShell : x"},
        StartFailureCase{"/usr/bin/pwsh", "execve failed", "Impossible de lancer PowerShell : execve failed"},
        StartFailureCase{"winsat.exe", "missing", "Impossible de lancer winsat : missing"},
        StartFailureCase{"shutdown", "  ", "Impossible de lancer shutdown."}));

TEST(QProcessLauncher, TimeOutKillsTheChild) {
    QProcessLauncher launcher;
    ProcessOptions options;
    options.timeoutMs = 50;
    // The child would sleep 30 seconds against a limit of 50 ms, so a normal exit cannot come
    // first.
    const QStringList args{QStringLiteral("30")};
    const ProcessResult r = testing::await(launcher.run(QStringLiteral("sleep"), args, options));
    EXPECT_TRUE(r.timedOut);
}

TEST(QProcessLauncher, FeedsStandardInput) {
    QProcessLauncher launcher;
    ProcessOptions options;
    // cat ends only when its input does, so the launcher must also close the input after these
    // seven bytes; without that the run would not finish, as this test sets no time limit.
    options.standardInput = "bonjour";
    const ProcessResult r = testing::await(launcher.run(QStringLiteral("cat"), {}, options));
    EXPECT_EQ(r.standardOutput, QByteArray("bonjour"));
}

TEST(FakeProcessLauncher, DecodesEncodedCommandsAndAnswersNewestRuleFirst) {
    // Constructing the fake is enough for processLauncher() to reach it. Both rules name only a
    // part of the script sent below, and both match it, so the answer "second" shows that the
    // later rule wins.
    testing::FakeProcessLauncher fake;
    fake.onScript(QStringLiteral("Get-Thing"), "first");
    fake.onScript(QStringLiteral("Get-Thing"), "second");
    const QString script = QStringLiteral("Get-Thing -Name 'é'");
    // PowerShell's -EncodedCommand takes base64 of UTF-16 text. size() counts 16-bit units, hence
    // the factor of two for bytes; the é checks that decoding keeps characters outside ASCII.
    const QByteArray utf16(reinterpret_cast<const char*>(script.utf16()), script.size() * 2);
    const QStringList args{QStringLiteral("-EncodedCommand"), QString::fromLatin1(utf16.toBase64())};
    const ProcessResult r = testing::await(processLauncher().run(QStringLiteral("powershell"), args));
    EXPECT_EQ(r.standardOutput, QByteArray("second"));
    ASSERT_EQ(fake.scripts().size(), 1);
    EXPECT_EQ(fake.scripts().first(), script);
}

}  // namespace
}  // namespace vantrel
