// A long-lived child started with its standard input open answers what it is given there, and ends when
// that input closes; one started without it takes no write.
#include "app/platform/child_process.h"
#include "tests/support/async.h"

#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace child_input_test {

using namespace std::chrono_literals;

QCoro::Task<std::shared_ptr<ChildProcess>> startShell(QString script, ChildOutput output) {
    QStringList arguments{QStringLiteral("-c"), script};
    co_return co_await childProcessStarter().start(QStringLiteral("/bin/sh"), std::move(arguments), output);
}

QString lineOf(ChildLineReader& reader) {
    return await(reader.nextLine(10000ms)).value_or(QStringLiteral("<none>"));
}

TEST(ChildInput, EachRequestIsAnsweredAndAClosedInputEndsTheChild) {
    std::shared_ptr<ChildProcess> child =
        await(startShell(QStringLiteral("while read line; do echo \"got $line\"; done; echo bye"),
                         ChildOutput::CaptureOutputAndInput));
    ChildLineReader reader(child);
    ASSERT_TRUE(child->write("one\n"));
    EXPECT_EQ(lineOf(reader), QStringLiteral("got one"));
    ASSERT_TRUE(child->write("two\n"));
    EXPECT_EQ(lineOf(reader), QStringLiteral("got two"));
    child->closeInput();
    EXPECT_EQ(lineOf(reader), QStringLiteral("bye"));
    EXPECT_EQ(await(reader.exited(10000ms)), std::optional<int>(0));
    EXPECT_FALSE(child->write("late\n"));
}

struct NoInputRun {
    bool wrote = true;
    std::optional<QString> line;
    std::optional<int> exitCode;
};

// The reader is made as soon as the start returns, as the application does: a test that made it after
// its own event loop had run could miss a child that printed and ended in between.
QCoro::Task<NoInputRun> runWithoutInput() {
    NoInputRun run;
    std::shared_ptr<ChildProcess> child =
        co_await startShell(QStringLiteral("echo ready"), ChildOutput::CaptureStandardOutput);
    ChildLineReader reader(child);
    run.wrote = child->write("one\n");
    run.line = co_await reader.nextLine(10000ms);
    run.exitCode = co_await reader.exited(10000ms);
    co_return run;
}

TEST(ChildInput, AChildStartedWithoutInputTakesNoWrite) {
    const NoInputRun run = await(runWithoutInput());
    EXPECT_FALSE(run.wrote);
    EXPECT_EQ(run.line, std::optional<QString>(QStringLiteral("ready")));
    EXPECT_EQ(run.exitCode, std::optional<int>(0));
}

}  // namespace child_input_test
}  // namespace vantrel::testing
