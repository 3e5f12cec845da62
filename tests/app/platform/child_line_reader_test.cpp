// Lines of a running child as they arrive.
#include "app/platform/child_process.h"
#include "tests/support/async.h"
#include "tests/support/fake_child_process.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace child_line_reader_test {

QCoro::Task<QStringList> readAll(std::shared_ptr<ChildProcess> child) {
    ChildLineReader reader(child);
    QStringList lines;
    while (std::optional<QString> line = co_await reader.nextLine()) lines << *line;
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
    QTimer::singleShot(0, child.get(), [raw = child.get(), chunks] {
        for (const QByteArray& chunk : chunks) raw->say(chunk);
        raw->end();
    });
    EXPECT_EQ(await(readAll(child)), GetParam().lines);
}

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
    QTimer::singleShot(0, child.get(), [raw = child.get()] { raw->say("premier\nsec"); });
    EXPECT_EQ(await(reader.nextLine()), std::optional<QString>(QStringLiteral("premier")));
    EXPECT_FALSE(reader.outputEnded());
    QTimer::singleShot(0, child.get(), [raw = child.get()] { raw->end(); });
    EXPECT_EQ(await(reader.nextLine()), std::optional<QString>(QStringLiteral("sec")));
    EXPECT_EQ(await(reader.nextLine()), std::nullopt);
    EXPECT_TRUE(reader.outputEnded());
}

}  // namespace child_line_reader_test
}  // namespace vantrel::testing
