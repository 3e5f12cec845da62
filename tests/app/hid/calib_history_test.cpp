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

SystemTime at(const char* iso) {
    return *parseIsoTime(QString::fromLatin1(iso));
}

CalibRecord record(int minute, bool success = true) {
    return {CalibType::range, at("2024-03-05T14:00:00.000") + std::chrono::minutes(minute), success,
            ControllerType::ds4};
}

class CalibHistoryTest : public testing::TempHomeTest {
protected:
    QString folder() const { return home.documents() + QStringLiteral("/Vantrel"); }
    QString historyFile() const { return folder() + QStringLiteral("/controller_calib_history.json"); }
    void writeFile(const QByteArray& content) const {
        QDir().mkpath(folder());
        QFile file(historyFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readFile(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList keptAside() const {
        return QDir(folder()).entryList({QStringLiteral("controller_calib_history.json.bad-*")}, QDir::Files);
    }
};

TEST_F(CalibHistoryTest, StoredCompactWithItsKeysInOrderAndReadBack) {
    const CalibRecord one{CalibType::range, at("2024-03-05T14:07:09.123"), false, ControllerType::ds5Edge};
    const CalibRecord two{CalibType::center, at("2024-03-04T08:00:00.000456"), true, ControllerType::ds4};
    testing::await(S::saveHistory({one, two}));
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
    for (int i = 19; i >= 0; --i) twenty << record(i);
    testing::await(S::saveHistory(twenty));
    const CalibRecord newest = record(60, false);
    testing::await(S::addRecord(newest));
    const QList<CalibRecord> history = S::loadHistory();
    ASSERT_EQ(history.size(), 20);
    EXPECT_EQ(history.first(), newest);
    EXPECT_EQ(history.mid(1), twenty.mid(0, 19));
}

TEST_F(CalibHistoryTest, AMissingFolderIsMadeByTheFirstLoadOrSave) {
    ASSERT_FALSE(QDir(folder()).exists());
    EXPECT_TRUE(S::loadHistory().isEmpty());
    EXPECT_TRUE(QDir(folder()).exists());
    QDir(folder()).removeRecursively();
    testing::await(S::addRecord(record(1)));
    EXPECT_EQ(S::loadHistory(), QList<CalibRecord>{record(1)});
}

struct EntryCase {
    const char* name;
    const char* json;
    CalibType type;
    bool success;
    ControllerType controller;
    bool readAtNow;  // calibratedAt is the time of reading
};

class HistoryEntryTable : public CalibHistoryTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(HistoryEntryTable, MissingOrUnknownValuesTakeTheirDefaults) {
    const EntryCase& c = GetParam();
    writeFile(c.json);
    const SystemTime before = nowMicros();
    const QList<CalibRecord> history = S::loadHistory();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].type, c.type);
    EXPECT_EQ(history[0].success, c.success);
    EXPECT_EQ(history[0].controllerType, c.controller);
    if (c.readAtNow) {
        EXPECT_GE(history[0].calibratedAt, before);
        EXPECT_LE(history[0].calibratedAt, nowMicros());
    } else {
        EXPECT_EQ(history[0].calibratedAt, at("2024-01-02T03:04:05.006"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, HistoryEntryTable,
    ::testing::Values(
        EntryCase{"SuccessFalseAlone", R"([{"success":false}])", CalibType::center, false,
                  ControllerType::ds5, true},
        EntryCase{"NullsAreMissing",
                  R"([{"type":null,"calibratedAt":null,"success":null,"controllerType":null}])",
                  CalibType::center, true, ControllerType::ds5, true},
        EntryCase{
            "TypeNamingNoCalibration",
            R"([{"type":"diagonal","calibratedAt":"2024-01-02T03:04:05.006","controllerType":"ds5Edge"}])",
            CalibType::center, true, ControllerType::ds5Edge, false},
        EntryCase{"UnknownControllerTypeAndUnreadableTime",
                  R"([{"type":"range","calibratedAt":"hier","controllerType":"ps6"}])", CalibType::range,
                  true, ControllerType::ds5, true},
        EntryCase{"UnknownModelKeepsItsName",
                  R"([{"controllerType":"unknown","calibratedAt":"2024-01-02T03:04:05.006"}])",
                  CalibType::center, true, ControllerType::unknown, false}),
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
    EXPECT_EQ(readFile(historyFile()), damaged) << "a load never writes";

    testing::await(S::addRecord(record(5)));
    EXPECT_EQ(S::loadHistory(), QList<CalibRecord>{record(5)});
    const QStringList aside = keptAside();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(folder() + QLatin1Char('/') + aside[0]), damaged);
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, DamagedHistoryTable,
    ::testing::Values(DamagedCase{"TypeIsANumber", R"([{"type":"center","success":true},{"type":3}])"},
                      DamagedCase{"SuccessIsText", R"([{"success":"yes"}])"},
                      DamagedCase{"EntryIsNotAnObject", R"([{"type":"range"},7])"},
                      DamagedCase{"TopLevelIsAnObject", R"({"type":"range"})"},
                      DamagedCase{"CutShort", R"([{"type":"range","calibratedAt":"2024-)"},
                      DamagedCase{"NotJson", "\x89PNG\r\n"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST_F(CalibHistoryTest, TwoDamagedFilesInARowAreBothKept) {
    writeFile("garbage one");
    testing::await(S::addRecord(record(1)));
    writeFile("garbage two");
    testing::await(S::addRecord(record(2)));
    EXPECT_EQ(keptAside().size(), 2);
    EXPECT_EQ(S::loadHistory(), QList<CalibRecord>{record(2)});
}

TEST_F(CalibHistoryTest, AnEmptyArrayIsAnEmptyHistoryNotADamagedOne) {
    writeFile("[]");
    testing::await(S::addRecord(record(3)));
    EXPECT_TRUE(keptAside().isEmpty());
    EXPECT_EQ(S::loadHistory(), QList<CalibRecord>{record(3)});
}

}  // namespace
}  // namespace vantrel
