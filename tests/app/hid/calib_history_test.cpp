/*
 * Checks how the calibration history is kept as one JSON array in the documents folder: its exact
 * bytes, its limit of twenty records, newest first, and what happens to content that is not a
 * record. Tests put a file in place either raw, through the fixture, or through the service's
 * saveHistory and addRecord, then compare what loadHistory returns or the bytes on disk. Both
 * writing calls are awaited before the file is looked at. Loading leaves an existing file as it
 * is; a write that would lose unreadable content first leaves a copy of it beside the history.
 */
#include "app/services/controller_calibration_service.h"
#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

namespace vantrel {
namespace {

using S = ControllerCalibrationService;

// Dereferences the parsed time unchecked, so it is meant for literals known to parse.
SystemTime at(const char* iso) {
    return *parseIsoTime(QString::fromLatin1(iso));
}

// The minute sets the order: record(60) is newer than record(19). record(0) equals the valid entry
// that the tests spell out in JSON.
CalibRecord record(int minute, bool success = true) {
    return {CalibType::range, at("2024-03-05T14:00:00.000") + std::chrono::minutes(minute), success,
            ControllerType::ds4};
}

class CalibHistoryTest : public testing::TempHomeTest {
protected:
    QString folder() const { return home.documents() + QStringLiteral("/Vantrel"); }
    QString historyFile() const { return folder() + QStringLiteral("/controller_calib_history.json"); }
    void writeFile(const QByteArray& content) const {
        // Opening a file for writing does not create its folder, and the fixture starts without
        // one.
        QDir().mkpath(folder());
        QFile file(historyFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readFile(const QString& path) const {
        QFile file(path);
        // A file that cannot be opened reads as empty bytes, so a comparison with non-empty
        // content also proves that the file is there.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList keptAside() const {
        // Gives bare file names; callers put folder() in front to read a copy.
        return QDir(folder()).entryList({QStringLiteral("controller_calib_history.json.bad-*")}, QDir::Files);
    }
};

TEST_F(CalibHistoryTest, StoredCompactWithItsKeysInOrderAndReadBack) {
    const CalibRecord one{CalibType::range, at("2024-03-05T14:07:09.123"), false, ControllerType::ds5Edge};
    // The microseconds must survive: this time is written with six decimals, the one above with
    // three.
    const CalibRecord two{CalibType::center, at("2024-03-04T08:00:00.000456"), true, ControllerType::ds4};
    testing::await(S::saveHistory({one, two}));
    // Comparing bytes rather than parsed JSON pins the key order and the absence of spaces.
    EXPECT_EQ(
        readFile(historyFile()),
        QByteArray(
            R"([{"type":"range","calibratedAt":"2024-03-05T14:07:09.123","success":false,)"
            R"("controllerType":"ds5Edge"},{"type":"center","calibratedAt":"2024-03-04T08:00:00.000456",)"
            R"("success":true,"controllerType":"ds4"}])"));
    EXPECT_EQ(S::loadHistory(), (QList<CalibRecord>{one, two}));
}

TEST_F(CalibHistoryTest, TheTwentyFirstRecordGoesFirstAndTheOldestGoes) {
    QList<CalibRecord> twenty;
    // Newest first, the order in which the history is kept: record(19) leads and record(0) closes
    // the list.
    for (int i = 19; i >= 0; --i) twenty << record(i);
    testing::await(S::saveHistory(twenty));
    const CalibRecord newest = record(60, false);
    testing::await(S::addRecord(newest));
    const QList<CalibRecord> history = S::loadHistory();
    ASSERT_EQ(history.size(), 20);
    EXPECT_EQ(history.first(), newest);
    // The first nineteen of the old list follow the new record; record(0), the oldest, has dropped
    // out.
    EXPECT_EQ(history.mid(1), twenty.mid(0, 19));
}

TEST_F(CalibHistoryTest, AMissingFolderIsMadeByTheFirstLoadOrSave) {
    ASSERT_FALSE(QDir(folder()).exists());
    EXPECT_TRUE(S::loadHistory().isEmpty());
    EXPECT_TRUE(QDir(folder()).exists());
    // Takes the folder away again, so that the save too starts without one.
    QDir(folder()).removeRecursively();
    testing::await(S::addRecord(record(1)));
    EXPECT_EQ(S::loadHistory(), QList<CalibRecord>{record(1)});
}

struct EntryCase {
    const char* name;
    const char* json;
    std::optional<CalibRecord> read;  // none: left out and counted
};

// The fixture is already a test class, so it takes the parameter interface alone; TestWithParam
// would bring in a second Test base.
class HistoryEntryTable : public CalibHistoryTest, public ::testing::WithParamInterface<EntryCase> {};

// An entry is what ran, when and how it ended: one that lacks any of them is left out and counted, never
// shown with a default (a "Réussie" nobody read, the time of reading as its date); the others still show.
TEST_P(HistoryEntryTable, ShowsOnlyEntriesItRead) {
    const QByteArray good = R"({"type":"range","calibratedAt":"2024-03-05T14:00:00.000","success":true,)"
                            R"("controllerType":"ds4"})";
    // The valid entry comes after the one under test, which shows that a bad entry does not end
    // the reading.
    writeFile("[" + QByteArray(GetParam().json) + "," + good + "]");
    const S::CalibHistory history = S::loadHistoryRead();
    QList<CalibRecord> expected;
    if (GetParam().read) expected << *GetParam().read;
    expected << record(0);
    EXPECT_EQ(history.records, expected);
    EXPECT_EQ(history.leftOut, GetParam().read ? 0 : 1);
    EXPECT_FALSE(history.unreadable);
    // The notice appears exactly when an entry was left out.
    EXPECT_EQ(S::_historyNoticeText(history).isEmpty(), GetParam().read.has_value());
}

// The same instant as the text in the entries below; the two must change together.
const SystemTime kAt = at("2024-01-02T03:04:05.006");

// The controller model is treated more leniently than the other keys: missing or unknown text
// reads as unknown and the record stays, but a model of the wrong JSON type drops the entry.
INSTANTIATE_TEST_SUITE_P(
    Entries, HistoryEntryTable,
    ::testing::Values(
        EntryCase{"Complete",
                  R"({"type":"center","calibratedAt":"2024-01-02T03:04:05.006","success":false,)"
                  R"("controllerType":"ds5Edge"})",
                  CalibRecord{CalibType::center, kAt, false, ControllerType::ds5Edge}},
        EntryCase{"UnknownModelReadsUnknown",
                  R"({"type":"range","calibratedAt":"2024-01-02T03:04:05.006","success":true,)"
                  R"("controllerType":"ps6"})",
                  CalibRecord{CalibType::range, kAt, true, ControllerType::unknown}},
        EntryCase{"NoModelReadsUnknown",
                  R"({"type":"range","calibratedAt":"2024-01-02T03:04:05.006","success":true})",
                  CalibRecord{CalibType::range, kAt, true, ControllerType::unknown}},
        EntryCase{"SuccessFalseAlone", R"({"success":false})", std::nullopt},
        EntryCase{"NullsAreMissing",
                  R"({"type":null,"calibratedAt":null,"success":null,"controllerType":null})", std::nullopt},
        EntryCase{"NoSuccess", R"({"type":"range","calibratedAt":"2024-01-02T03:04:05.006"})", std::nullopt},
        EntryCase{"SuccessAsText",
                  R"({"type":"range","calibratedAt":"2024-01-02T03:04:05.006","success":"yes"})",
                  std::nullopt},
        EntryCase{"TypeNamingNoCalibration",
                  R"({"type":"diagonal","calibratedAt":"2024-01-02T03:04:05.006","success":true})",
                  std::nullopt},
        EntryCase{"TypeANumber", R"({"type":3,"calibratedAt":"2024-01-02T03:04:05.006","success":true})",
                  std::nullopt},
        EntryCase{"UnreadableTime", R"({"type":"range","calibratedAt":"hier","success":true})", std::nullopt},
        EntryCase{"NoTime", R"({"type":"range","success":true})", std::nullopt},
        EntryCase{
            "ModelANumber",
            R"({"type":"range","calibratedAt":"2024-01-02T03:04:05.006","success":true,"controllerType":4})",
            std::nullopt},
        EntryCase{"ANumber", "7", std::nullopt}, EntryCase{"Null", "null", std::nullopt},
        EntryCase{"AList", "[]", std::nullopt}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

struct DamagedCase {
    const char* name;
    const char* content;
};

class DamagedHistoryTable : public CalibHistoryTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedHistoryTable, ReadsEmptyAndIsKeptAsideBeforeTheNextRecord) {
    const QByteArray damaged = GetParam().content;
    writeFile(damaged);
    EXPECT_TRUE(S::loadHistory().isEmpty());
    EXPECT_FALSE(S::_historyNoticeText(S::loadHistoryRead()).isEmpty());
    EXPECT_EQ(readFile(historyFile()), damaged) << "a load never writes";

    // Adding rewrites the whole file, which would destroy the damaged content if it were not
    // copied first.
    testing::await(S::addRecord(record(5)));
    EXPECT_EQ(S::loadHistory(), QList<CalibRecord>{record(5)});
    const QStringList aside = keptAside();
    // Fatal, because the next line takes the first name from the list.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(folder() + QLatin1Char('/') + aside[0]), damaged);
}

// No case holds a complete record, so each reads as empty. The first three are arrays whose
// entries all lack something, the fourth has the wrong top level, and the last two do not parse at
// all.
INSTANTIATE_TEST_SUITE_P(
    Damaged, DamagedHistoryTable,
    ::testing::Values(DamagedCase{"TypeIsANumber", R"([{"type":"center","success":true},{"type":3}])"},
                      DamagedCase{"SuccessIsText", R"([{"success":"yes"}])"},
                      DamagedCase{"EntryIsNotAnObject", R"([{"type":"range"},7])"},
                      DamagedCase{"TopLevelIsAnObject", R"({"type":"range"})"},
                      DamagedCase{"CutShort", R"([{"type":"range","calibratedAt":"2024-)"},
                      DamagedCase{"NotJson", "\x89PNG\r\n"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// Replacing a history that holds entries that are no records (a deleted row) keeps a copy of it first.
TEST_F(CalibHistoryTest, ReplacingAHistoryWithEntriesLeftOutKeepsACopyFirst) {
    const QByteArray held = R"([{"type":"range","calibratedAt":"2024-03-05T14:00:00.000","success":true,)"
                            R"("controllerType":"ds4"},{"success":"?"}])";
    writeFile(held);
    // Even clearing the history counts as a replacement: the copy must hold the valid record as
    // well as the odd entry, byte for byte.
    testing::await(S::saveHistory({}));
    const QStringList aside = keptAside();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(folder() + QLatin1Char('/') + aside[0]), held);
    EXPECT_EQ(readFile(historyFile()), QByteArray("[]"));
    // The file is only records now: no second copy.
    testing::await(S::saveHistory({record(2)}));
    EXPECT_EQ(keptAside().size(), 1);
}

TEST_F(CalibHistoryTest, TwoDamagedFilesInARowAreBothKept) {
    writeFile("garbage one");
    testing::await(S::addRecord(record(1)));
    writeFile("garbage two");
    testing::await(S::addRecord(record(2)));
    // The two copies are made in quick succession and need different names, or the second would
    // replace the first.
    EXPECT_EQ(keptAside().size(), 2);
    EXPECT_EQ(S::loadHistory(), QList<CalibRecord>{record(2)});
}

TEST_F(CalibHistoryTest, AnEmptyArrayIsAnEmptyHistoryNotADamagedOne) {
    writeFile("[]");
    testing::await(S::addRecord(record(3)));
    // An empty array has no content to lose, so adding to it leaves no copy behind.
    EXPECT_TRUE(keptAside().isEmpty());
    EXPECT_EQ(S::loadHistory(), QList<CalibRecord>{record(3)});
}

}  // namespace
}  // namespace vantrel
