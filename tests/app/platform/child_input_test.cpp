// A long-lived child started with its standard input open answers what it is given there, and ends when
// that input closes; one started without it takes no write.
#include "app/platform/child_process.h"
#include "tests/support/async.h"

#include <QStringList>

#include <chrono>
#include <memory>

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

TEST(ChildInput, AChildStartedWithoutInputTakesNoWrite) {
    std::shared_ptr<ChildProcess> child =
        await(startShell(QStringLiteral("echo ready"), ChildOutput::CaptureStandardOutput));
    ChildLineReader reader(child);
    EXPECT_FALSE(child->write("one\n"));
    EXPECT_EQ(lineOf(reader), QStringLiteral("ready"));
    EXPECT_EQ(await(reader.exited(10000ms)), std::optional<int>(0));
}

}  // namespace child_input_test
}  // namespace vantrel::testing
