// Lines of a running child as they arrive.
#include "app/platform/child_process.h"
#include "tests/support/async.h"
#include "tests/support/fake_child_process.h"

#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace child_line_reader_test {

// Takes the child by value so that the coroutine's own copy keeps it alive across each suspension.
// An empty result from nextLine() ends the loop, while an empty line is a value and is kept.
QCoro::Task<QStringList> readAll(std::shared_ptr<ChildProcess> child) {
    ChildLineReader reader(child);
    QStringList lines;
    for (;;) {
        const std::optional<QString> line = co_await reader.nextLine();
        if (!line) break;
        lines << *line;
    }
    co_return lines;
}

struct ReaderCase {
    const char* name;
    std::vector<QByteArray> chunks;
    QStringList lines;
};

class LineReading : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(LineReading, GivesWholeLinesDecodedUntilTheEnd) {
    auto child = std::make_shared<FakeChild>();
    const std::vector<QByteArray> chunks = GetParam().chunks;
    // The zero timer fires only once await() runs the event loop, when readAll() has already built
    // its reader. With the child as context object, the callback is dropped if the child dies
    // first, so the raw pointer stays valid.
    QTimer::singleShot(0, child.get(), [raw = child.get(), chunks] {
        for (const QByteArray& chunk : chunks) raw->say(chunk);
        raw->end();
    });
    EXPECT_EQ(await(readAll(child)), GetParam().lines);
}

// In SplitAcrossChunks the CR and LF arrive in different chunks and still make one line end, and
// the bytes C3 and A9, also apart, join into one é. In the strict cases a bad sequence drops its
// whole line and everything after it: "après" is well formed but is not given, since the line
// before it holds FF. C0 AF is an overlong form of a slash, which UTF-8 forbids. A last line
// without a line end, such as "trois", is given when the output ends.
INSTANTIATE_TEST_SUITE_P(
    Chunks, LineReading,
    ::testing::Values(
        ReaderCase{"CrLfAndLf", {"un\r\ndeux\ntrois"}, {"un", "deux", "trois"}},
        ReaderCase{
            "SplitAcrossChunks", {"pre", "mi", "er\r", "\nsec\xC3", "\xA9nd\n"}, {"premier", "secénd"}},
        ReaderCase{"EmptyLinesKept", {"a\n\nb\n"}, {"a", "", "b"}},
        ReaderCase{"InvalidSequenceEndsTheReading", {"bon\nmau\xFFvais\napr\xC3\xA8s\n"}, {"bon"}},
        ReaderCase{"CutSequenceAtLineEnd", {"ok\ncoup\xC3\nsuite\n"}, {"ok"}},
        ReaderCase{"Overlong", {"ok\n\xC0\xAF\n"}, {"ok"}}, ReaderCase{"NoOutput", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineReadingLive, LinesArriveBeforeTheProcessEnds) {
    auto child = std::make_shared<FakeChild>();
    ChildLineReader reader(child);
    // The chunk ends inside the second line: "premier" can be given at once, but "sec" must wait
    // for a line end or the end of the output.
    QTimer::singleShot(0, child.get(), [raw = child.get()] { raw->say("premier\nsec"); });
    EXPECT_EQ(await(reader.nextLine()), std::optional<QString>(QStringLiteral("premier")));
    EXPECT_FALSE(reader.outputEnded());
    // The end of the output releases the unfinished "sec" as a line; only the call after that
    // comes back empty.
    QTimer::singleShot(0, child.get(), [raw = child.get()] { raw->end(); });
    EXPECT_EQ(await(reader.nextLine()), std::optional<QString>(QStringLiteral("sec")));
    EXPECT_EQ(await(reader.nextLine()), std::nullopt);
    EXPECT_TRUE(reader.outputEnded());
}

TEST(LineReadingLenient, BadSequencesAreReplacedAndTheReadingGoesOn) {
    auto child = std::make_shared<FakeChild>();
    QTimer::singleShot(0, child.get(), [raw = child.get()] {
        // The C3 before the line feed is cut short and becomes one U+FFFD without swallowing the
        // line feed, while C0 AF becomes two, one for each byte. The last C3 is not replaced,
        // because A8 in the next chunk completes it as è.
        raw->say("bon\nmau\xFFvais\r\ncoup\xC3\n\xC0\xAF\napr\xC3");
        raw->say("\xA8s");
        raw->end(3);
    });
    ChildLineReader reader(child, LineDecoding::ReplaceInvalid);
    QStringList lines;
    while (std::optional<QString> line = await(reader.nextLine())) lines << *line;
    EXPECT_EQ(lines, (QStringList{QStringLiteral("bon"), QStringLiteral("mau\uFFFDvais"),
                                  QStringLiteral("coup\uFFFD"), QStringLiteral("\uFFFD\uFFFD"),
                                  QStringLiteral("après")}));
    // Stays false although three lines held bad bytes: in this mode they are replaced and do not
    // count as a failure.
    EXPECT_FALSE(reader.invalidEncoding());
    EXPECT_EQ(reader.exitCode(), 3);
}

TEST(LineReadingExit, TheExitCodeComesWithTheEndAndAKillGivesMinusOne) {
    auto child = std::make_shared<FakeChild>();
    ChildLineReader reader(child);
    EXPECT_EQ(reader.exitCode(), std::nullopt);
    // With the child still running, the 50 ms limit runs out and gives no value, which differs
    // from the -1 of a killed child.
    EXPECT_EQ(await(reader.exited(std::chrono::milliseconds(50))), std::nullopt);
    QTimer::singleShot(0, child.get(), [raw = child.get()] { raw->kill(); });
    EXPECT_EQ(await(reader.exited()), std::optional<int>(-1));
    EXPECT_EQ(await(reader.nextLine()), std::nullopt);
}

TEST(LineReadingExit, ARealProcessReportsItsExitCode) {
#ifdef Q_OS_WIN
    const QString program = QStringLiteral("cmd");
    // No space stands before the ampersand, since cmd would echo it as part of the line and "un"
    // would no longer match.
    const QStringList arguments = {QStringLiteral("/c"), QStringLiteral("echo un& exit 7")};
#else
    const QString program = QStringLiteral("/bin/sh");
    const QStringList arguments = {QStringLiteral("-c"), QStringLiteral("echo un; exit 7")};
#endif
    // The reader is made right after the start, before the event loop runs again, as callers make it:
    // made after the test's wait for the start, a quick child's line and exit could go by first.
    struct Started {
        std::shared_ptr<ChildProcess> child;
        std::unique_ptr<ChildLineReader> reader;
    };
    // The arguments are taken by value because the coroutine suspends at the start and its frame
    // must own them.
    auto startReading = [](QString name, QStringList args) -> QCoro::Task<Started> {
        std::shared_ptr<ChildProcess> child =
            co_await childProcessStarter().start(name, args, ChildOutput::CaptureStandardOutput);
        // Held by pointer so that the reader stays at one address while its ownership moves out of
        // the coroutine.
        auto reader = std::make_unique<ChildLineReader>(child);
        co_return Started{std::move(child), std::move(reader)};
    };
    Started started = await(startReading(program, arguments));
    EXPECT_EQ(await(started.reader->nextLine()), std::optional<QString>(QStringLiteral("un")));
    EXPECT_EQ(await(started.reader->exited()), std::optional<int>(7));
}

TEST(LineReadingSilence, NoLineWithinTheLimitEndsTheWaitButNotTheReading) {
    auto child = std::make_shared<FakeChild>();
    ChildLineReader reader(child);
    QTimer::singleShot(0, child.get(), [raw = child.get()] { raw->say("sans fin de ligne"); });
    // Empty here means the limit ran out, not that the output ended; outputEnded() tells the two
    // apart.
    EXPECT_EQ(await(reader.nextLine(std::chrono::milliseconds(100))), std::nullopt);
    EXPECT_FALSE(reader.outputEnded());
    // Only the line end is sent now, so the full text coming back shows that the part received
    // before the time-out was kept.
    QTimer::singleShot(0, child.get(), [raw = child.get()] { raw->say("\n"); });
    EXPECT_EQ(await(reader.nextLine(std::chrono::milliseconds(2000))),
              std::optional<QString>(QStringLiteral("sans fin de ligne")));
}

}  // namespace child_line_reader_test
}  // namespace vantrel::testing
