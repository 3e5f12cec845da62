/*
 * Checks how WinSAT assessments become three scores: picking a number out of the text, decoding
 * the file's bytes, choosing a file in the folder, and running the tool first. The fixtures build
 * on one another: a temporary home, then a DataStore folder filled with files of a chosen age,
 * then a fake launcher whose answer can write into that folder. The parser takes the folder as an
 * argument, so the tests need no real WinSAT or system directory.
 */
#include "app/services/benchmark/winsat_parser.h"

#include "app/platform/windows_facilities.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/temp_home.h"
#include "tests/support/windows_facilities_override.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::await;

// --- Figures in an assessment's text ---
struct MetricCase {
    const char* name;
    const char* text;
    double value;
};
// One key list serves all the cases, so each text shows which key wins and what is passed over. A
// result of 0 stands for "no figure".
class ExtractMetric : public ::testing::TestWithParam<MetricCase> {};
TEST_P(ExtractMetric, FindsTheFirstKeyThatGivesANumber) {
    // The order here is the priority, whatever the order in the text: in "EarlierKeyFirst"
    // DiskScore comes first in the text, yet AvgRead stands earlier in this list, so 400 is taken
    // and not 8.1.
    const QStringList keys{QStringLiteral("SequentialRead"), QStringLiteral("AvgRead"),
                           QStringLiteral("DiskScore")};
    EXPECT_DOUBLE_EQ(WinSatParser::_extractMetric(QString::fromUtf8(GetParam().text), keys),
                     GetParam().value);
}
// A key whose value cannot be used does not end the search: in "ElementWithAttributesIsSkipped"
// the 950.2 is passed over and the later key DiskScore gives 8.1. With no other key to fall back
// on, "n/a" and "-3" both end at 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExtractMetric,
    ::testing::Values(
        MetricCase{"Element", "<DiskScore>8.15</DiskScore>", 8.15},
        MetricCase{"Attribute", R"(<Disk SequentialRead = "512.5" />)", 512.5},
        MetricCase{"AnyCase", "<diskscore>7</DISKSCORE>", 7},
        MetricCase{"EarlierKeyFirst", "<DiskScore>8.1</DiskScore><AvgRead>400</AvgRead>", 400},
        MetricCase{"ElementWithAttributesIsSkipped",
                   R"(<SequentialRead units="MB/s">950.2</SequentialRead><DiskScore>8.1</DiskScore>)", 8.1},
        MetricCase{"NotANumber", "<DiskScore>n/a</DiskScore>", 0},
        MetricCase{"Nothing", "<WinSAT><WinSPR/></WinSAT>", 0},
        MetricCase{"NegativeIsNoNumber", "<DiskScore>-3</DiskScore>", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Files in any of the encodings WinSAT and editors write ---
QByteArray utf16(const QString& text, bool littleEndian) {
    // The byte order mark comes first, as FF FE or FE FF; it is what tells a reader which half of
    // each unit follows first.
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    // A QChar is one UTF-16 unit, not one character, so a character beyond U+FFFF takes two turns
    // and comes out as a surrogate pair. For é (U+00E9) the low byte is E9 and the high byte 00:
    // E9 00 in little-endian, 00 E9 in big-endian.
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        const char low = char(unit & 0xFF);
        const char high = char(unit >> 8);
        bytes.append(littleEndian ? low : high);
        bytes.append(littleEndian ? high : low);
    }
    return bytes;
}

struct EncodingCase {
    const char* name;
    QByteArray bytes;
    QString text;
};
// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from TempHomeTest.
class ReadXmlRobust : public testing::TempHomeTest, public ::testing::WithParamInterface<EncodingCase> {};
TEST_P(ReadXmlRobust, DecodesTheBytes) {
    const QString path = home.file(QStringLiteral("assessment.xml"), GetParam().bytes);
    EXPECT_EQ(WinSatParser::_readXmlRobust(path), GetParam().text);
}
// A leftover byte after the last whole UTF-16 unit is dropped. Malformed UTF-8 is treated in two
// ways: behind a byte order mark the bad byte becomes U+FFFD, while without a mark the whole file
// is read as Latin-1, as with E9 before "t", which is no valid UTF-8 sequence. The explicit length
// in QByteArray("\x00", 1) is needed, since a plain C string would end at that zero and add
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadXmlRobust,
    ::testing::Values(
        EncodingCase{"Empty", QByteArray(""), QString()},
        EncodingCase{"Utf16LittleEndian", utf16(QStringLiteral("<WinSAT>é</WinSAT>"), true),
                     QStringLiteral("<WinSAT>é</WinSAT>")},
        EncodingCase{"Utf16LittleEndianOddByte", utf16(QStringLiteral("<a>"), true) + QByteArray("\x41", 1),
                     QStringLiteral("<a>")},
        EncodingCase{"Utf16BigEndian", utf16(QStringLiteral("<b>ü</b>"), false), QStringLiteral("<b>ü</b>")},
        EncodingCase{"Utf16BigEndianOddByte", utf16(QStringLiteral("<b>"), false) + QByteArray("\x00", 1),
                     QStringLiteral("<b>")},
        EncodingCase{"Utf16SurrogatePair", utf16(QString::fromUtf8("x\xF0\x9F\x8E\xAE"), true),
                     QString::fromUtf8("x\xF0\x9F\x8E\xAE")},
        EncodingCase{"Utf8ByteOrderMark", QByteArray("\xEF\xBB\xBF<c>\xC3\xA9</c>"),
                     QStringLiteral("<c>é</c>")},
        EncodingCase{"Utf8ByteOrderMarkMalformedReplaced", QByteArray("\xEF\xBB\xBF<c>\xFF</c>"),
                     QStringLiteral("<c>\uFFFD</c>")},
        EncodingCase{"Utf8", QByteArray("<d>\xC3\xA9t\xC3\xA9</d>"), QStringLiteral("<d>été</d>")},
        EncodingCase{"Latin1", QByteArray("<e>\xE9t\xE9</e>"), QStringLiteral("<e>été</e>")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadXmlRobustErrors, AFileThatCannotBeReadRaises) {
    // An unreadable file must stay distinct from an empty one, which gives an empty text without
    // an error.
    EXPECT_THROW(WinSatParser::_readXmlRobust(QStringLiteral("/nonexistent/winsat.xml")), std::runtime_error);
}

// --- The newest usable assessment of the DataStore folder ---
QByteArray assessment(double cpu, double memory, double disk, bool spr = true) {
    // Each arg() fills the lowest marker still left, so the calls must keep the order tag, CPU,
    // memory, disk. With `spr` false the first marker becomes empty text and the file no longer
    // counts as a formal assessment.
    return QStringLiteral(
               "<?xml version=\"1.0\"?><WinSAT>%1<Metrics><CpuScore>%2</CpuScore>"
               "<MemoryScore>%3</MemoryScore><DiskScore>%4</DiskScore></Metrics></WinSAT>")
        .arg(spr ? QStringLiteral("<WinSPR/>") : QString())
        .arg(cpu)
        .arg(memory)
        .arg(disk)
        .toUtf8();
}

class DataStore : public testing::TempHomeTest {
protected:
    // Only a path: nothing is created here, and MissingFolderGivesNothing depends on that.
    QString folder() const { return home.root() + QStringLiteral("/DataStore"); }
    // A file whose modification time is `age` minutes before now.
    void add(const QString& name, const QByteArray& bytes, int age) {
        // The bytes are written before the time is set, because a later write would move the
        // modification time back to now. Adding a name a second time replaces that file and its
        // age.
        const QString path = home.file(QStringLiteral("DataStore/") + name, bytes);
        QFile file(path);
        // setFileTime works only on an open file. A failed ASSERT leaves this helper alone, not
        // the test that called it, though the test is still marked as failed.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * age),
                                     QFileDevice::FileModificationTime));
    }
};

TEST_F(DataStore, MissingFolderGivesNothing) {
    EXPECT_FALSE(WinSatParser::parseLatestFormal(folder()).has_value());
}

// The newer file wins as a whole: its 0.5 and 0 are raised to 1.0 and are not filled in from the
// older file's 7.2 and 7.3.
TEST_F(DataStore, TakesTheNewestAssessmentAndRaisesFiguresToOne) {
    add(QStringLiteral("old.Formal.Assessment (Initial).WinSAT.xml"), assessment(7.1, 7.2, 7.3), 30);
    add(QStringLiteral("new.Formal.Assessment (Recent).WinSAT.xml"), assessment(9.1, 0.5, 0), 5);
    const std::optional<WinSatMetrics> metrics = WinSatParser::parseLatestFormal(folder());
    ASSERT_TRUE(metrics.has_value());
    EXPECT_EQ(*metrics, (WinSatMetrics{9.1, 1.0, 1.0}));
}

// Taken from the newest, "c.xml" has no figure and "b.xml" lacks the tag, so the search goes back
// to "a.xml" at 20 minutes. The 9s sit in the newest files, so accepting a wrong extension would
// show at once.
TEST_F(DataStore, SkipsFilesThatAreNoFormalAssessment) {
    add(QStringLiteral("a.xml"), assessment(6, 6, 6), 20);
    add(QStringLiteral("b.xml"), assessment(8, 8, 8, false), 10);  // "winsat" without "winspr"
    add(QStringLiteral("c.xml"), assessment(0, 0, 0), 5);          // no figure
    add(QStringLiteral("d.txt"), assessment(9, 9, 9), 1);          // not ".xml"
    add(QStringLiteral("e.XML.bak"), assessment(9, 9, 9), 1);
    // A directory whose name ends in ".xml" must not be taken for a file; being just created, it
    // would come before the real ones.
    QDir().mkpath(folder() + QStringLiteral("/sub.xml"));
    EXPECT_EQ(WinSatParser::parseLatestFormal(folder()), (WinSatMetrics{6, 6, 6}));
}

TEST_F(DataStore, AcceptsTheExtensionInAnyCase) {
    add(QStringLiteral("UPPER.XML"), assessment(5, 5, 5), 1);
    EXPECT_EQ(WinSatParser::parseLatestFormal(folder()), (WinSatMetrics{5, 5, 5}));
}

TEST_F(DataStore, LooksAtTheTwelveNewestOnly) {
    add(QStringLiteral("oldest.xml"), assessment(6, 6, 6), 100);
    // The ages run from 50 down to 39 minutes, so all twelve probes are newer than "oldest" at
    // 100, which is thirteenth and out of reach although it is the only usable file.
    for (int i = 0; i < 12; ++i)
        add(QStringLiteral("probe%1.xml").arg(i), assessment(8, 8, 8, false), 50 - i);
    EXPECT_FALSE(WinSatParser::parseLatestFormal(folder()).has_value());

    // Moving one probe behind it leaves eleven newer files, so "oldest" becomes the twelfth and is
    // read.
    add(QStringLiteral("probe0.xml"), assessment(8, 8, 8, false), 200);  // now older than "oldest"
    EXPECT_EQ(WinSatParser::parseLatestFormal(folder()), (WinSatMetrics{6, 6, 6}));
}

// --- Running the formal assessment ---
class FormalRun : public DataStore {
protected:
    // WinSAT's answer: it writes its assessment into the folder, then exits with `exitCode`.
    ProcessResult assessed(const QByteArray& text, int exitCode) {
        // Age 0 makes this the newest file. It is written when the launcher answers, that is
        // during the run and not before it.
        add(QStringLiteral("new.Formal.Assessment (Recent).WinSAT.xml"), text, 0);
        ProcessResult result;
        result.exitCode = exitCode;
        result.standardOutput = "> Run Time 00:01:02.00";
        return result;
    }

    // Windows is reported as present for the whole test, whatever the platform the tests run on;
    // NothingStartsWithoutWindows puts a second override on top.
    testing::WindowsFacilitiesOverride windows{true};
    testing::FakeProcessLauncher launcher;
};

TEST_F(FormalRun, RunsWinSatThenReadsTheAssessmentItWrote) {
    // A day old, in minutes. If the folder were read before the tool ran, the result would be 5,
    // 5, 5.
    add(QStringLiteral("old.Formal.Assessment (Initial).WinSAT.xml"), assessment(5, 5, 5), 60 * 24);
    launcher.on([](const auto& call) { return call.program == QStringLiteral("winsat"); },
                [this](const auto&) { return assessed(assessment(9, 8, 7), 0); });
    EXPECT_EQ(await(WinSatParser::runFormalAndParse(folder())), (WinSatMetrics{9, 8, 7}));
    ASSERT_EQ(launcher.calls().size(), 1u);
    EXPECT_EQ(launcher.calls()[0].program, QStringLiteral("winsat"));
    EXPECT_EQ(launcher.calls()[0].arguments, (QStringList{QStringLiteral("formal"), QStringLiteral("-v")}));
    // 240,000 ms is four minutes.
    EXPECT_EQ(launcher.calls()[0].options.timeoutMs, 240'000);
}

// An earlier assessment is no figure of this run: a WinSAT that exited without completing (refused,
// cancelled, failed) or wrote nothing gives none, whatever the folder holds.
TEST_F(FormalRun, AnAssessmentThatDidNotCompleteGivesNothing) {
    add(QStringLiteral("old.Formal.Assessment (Initial).WinSAT.xml"), assessment(5, 5, 5), 60 * 24);
    // Three runs that must each give nothing: a non-zero exit with no new file, a zero exit with
    // no new file, and a non-zero exit with a new, well-formed file. So neither the exit code nor
    // the file is enough alone; a result needs both.
    launcher.onProgram(QStringLiteral("winsat"), QByteArray("Access is denied."), 5);
    EXPECT_FALSE(await(WinSatParser::runFormalAndParse(folder())).has_value());
    launcher.onProgram(QStringLiteral("winsat"), QByteArray(), 0);
    EXPECT_FALSE(await(WinSatParser::runFormalAndParse(folder())).has_value());
    launcher.on([](const auto& call) { return call.program == QStringLiteral("winsat"); },
                [this](const auto&) { return assessed(assessment(9, 8, 7), 3); });
    EXPECT_FALSE(await(WinSatParser::runFormalAndParse(folder())).has_value());
}

TEST_F(FormalRun, NoRunMeansNoFileIsRead) {
    // A usable assessment only a minute old, so an empty result can come only from the run that
    // failed and not from a lack of files.
    add(QStringLiteral("f.xml"), assessment(9, 8, 7), 1);
    launcher.failToStart(QStringLiteral("winsat"));
    EXPECT_FALSE(await(WinSatParser::runFormalAndParse(folder())).has_value());

    // Killed at its limit, as the launcher reports it.
    launcher.on([](const auto&) { return true; },
                [](const auto&) {
                    // Only the timeout flag is set; the exit code keeps its default, so the flag
                    // alone has to rule the run out.
                    ProcessResult killed;
                    killed.timedOut = true;
                    return killed;
                });
    EXPECT_FALSE(await(WinSatParser::runFormalAndParse(folder())).has_value());
}

TEST_F(FormalRun, NothingStartsWithoutWindows) {
    // Declared after the fixture's override, it takes effect over it, and it ends with the test
    // body, before the fixture's own is destroyed.
    const testing::WindowsFacilitiesOverride off{false};
    add(QStringLiteral("f.xml"), assessment(9, 8, 7), 1);
    EXPECT_FALSE(await(WinSatParser::runFormalAndParse(folder())).has_value());
    EXPECT_TRUE(launcher.calls().empty());
}

}  // namespace
}  // namespace vantrel
