/*
 * Checks how an AppItem is turned into bytes and back, and how its ids, copies and launch counter
 * behave. The adapter tests work on a record made of a count byte followed by pairs of field
 * number and tagged value. Good records go through write and read, while hand-built ones from the
 * raw field helpers reach the reader's errors. The last test goes through a real box, because a
 * launch count is saved only by way of the box pointer an item receives when it is read.
 */
#include "app/models/app_item.h"
#include "app/platform/box_store.h"
#include "tests/app/storage/storage_test_util.h"
#include "tests/support/temp_home.h"

#include <QDataStream>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace vantrel {
namespace {

using testing::micros;

// Every optional is set here, and both times end in digits below a millisecond, so an encoding
// that rounds to milliseconds would fail the comparison.
AppItem fullItem() {
    AppItem item;
    item.id = QStringLiteral("1720000000123456_1720000000123_a3f");
    item.name = QStringLiteral("L’Aventure");
    item.executablePath = QStringLiteral("C:/Jeux/Aventure/aventure.exe");
    item.iconPath = QStringLiteral("C:/cache/icons/a.png");
    item.position = 7;
    item.category = QStringLiteral("Jeux");
    item.addedAt = micros(1'720'000'000'123'456);
    item.launchCount = 42;
    item.lastLaunched = micros(1'720'000'100'000'001);
    return item;
}

class AppItemAdapterTest : public ::testing::Test {
protected:
    // Runs before each test, so the registration has to tolerate being repeated within one
    // process.
    void SetUp() override { testing::registerAppItemAdapter(); }
    AppItemAdapter adapter;
};

TEST_F(AppItemAdapterTest, WritesCountThenEachFieldNumberWithItsTaggedValue) {
    AppItem item = fullItem();
    // An unset optional is still written as a numbered field holding an empty QVariant, so the
    // count stays 9 instead of dropping to 7.
    item.iconPath.reset();
    item.lastLaunched.reset();
    const QByteArray bytes = adapter.write(QVariant::fromValue(item));

    QDataStream in(bytes);
    quint8 count = 0;
    in >> count;
    ASSERT_EQ(count, 9);
    const QVariant expected[] = {item.id,
                                 item.name,
                                 item.executablePath,
                                 QVariant(),
                                 item.position,
                                 *item.category,
                                 QVariant::fromValue(item.addedAt),
                                 item.launchCount,
                                 QVariant()};
    for (int field = 0; field < 9; ++field) {
        quint8 number = 0xFF;
        in >> number;
        EXPECT_EQ(number, field);
        const QVariant value = TaggedValue::read(in);
        // The types are compared on their own because QVariant equality converts between numbers:
        // an int 7 and a double 7.0 would compare equal.
        EXPECT_EQ(value.metaType(), expected[field].metaType()) << "field " << field;
        if (field == 6) {
            EXPECT_EQ(value.value<SystemTime>(), item.addedAt);
        } else {
            EXPECT_EQ(value, expected[field]) << "field " << field;
        }
    }
    // Nothing may follow the ninth value.
    EXPECT_TRUE(in.atEnd());
}

TEST_F(AppItemAdapterTest, RoundTripKeepsEveryFieldToTheMicrosecond) {
    // The created item has no last launch, so the round trip covers that optional both set and
    // unset.
    for (AppItem item : {fullItem(), AppItem::create(QStringLiteral("Notepad"), QStringLiteral("n.exe"))}) {
        const QVariant back = adapter.read(adapter.write(QVariant::fromValue(item)));
        // Stops here on a wrong type, since value<AppItem>() would then quietly return a default
        // item.
        ASSERT_EQ(back.metaType().id(), adapter.metaTypeId());
        EXPECT_EQ(back.value<AppItem>(), item) << item.toString().toStdString();
    }
}

// Raw records written field by field, to reach the reader's failure paths.
struct RawField {
    int number;
    QVariant value;
};

// The count is written as given and not checked against the list, which lets a case announce nine
// fields and supply four.
QByteArray record(int count, const std::vector<RawField>& fields) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint8(count);
    for (const RawField& f : fields) {
        out << quint8(f.number);
        TaggedValue::write(out, f.value);
    }
    return bytes;
}

// Field n sits at index n, and replaced() relies on that order. The optional fields 3, 5 and 8 are
// present but empty.
std::vector<RawField> validFields() {
    return {{0, QStringLiteral("id")},
            {1, QStringLiteral("name")},
            {2, QStringLiteral("path")},
            {3, QVariant()},
            {4, 3},
            {5, QVariant()},
            {6, QVariant::fromValue(micros(5))},
            {7, 0},
            {8, QVariant()}};
}

// Indexes by field number, so the number must be from 0 to 8.
std::vector<RawField> replaced(int number, QVariant value) {
    auto fields = validFields();
    fields[number].value = std::move(value);
    return fields;
}

// Leaves out whole fields, number and value. The caller has to pass record() the reduced count,
// such as 8 after dropping one.
std::vector<RawField> without(std::initializer_list<int> numbers) {
    std::vector<RawField> fields;
    for (const RawField& f : validFields())
        if (std::find(numbers.begin(), numbers.end(), f.number) == numbers.end()) fields.push_back(f);
    return fields;
}

// The name becomes part of the test name, so it must be unique and hold only characters valid
// there. The bytes come from a function and are built when the test runs.
struct BadRecordCase {
    const char* name;
    std::function<QByteArray()> bytes;
    const char* error;  // expected in the message
};

class AppItemAdapterRejects : public AppItemAdapterTest,
                              public ::testing::WithParamInterface<BadRecordCase> {};

// Matching part of the message proves that the read failed for the intended reason. An exception
// of another type is not caught here and fails the test.
TEST_P(AppItemAdapterRejects, BadBytes) {
    try {
        adapter.read(GetParam().bytes());
        FAIL() << "read succeeded";
    } catch (const BoxError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(GetParam().error));
    }
}

// The missing-field cases pass a count of 8 that agrees with their contents, so the error comes
// from the absent field and not from running out of bytes. The wrong-type cases show that nothing
// is converted: even the whole double 3.0 is refused as a position.
INSTANTIATE_TEST_SUITE_P(
    Table, AppItemAdapterRejects,
    ::testing::Values(
        BadRecordCase{"Empty", [] { return QByteArray(); }, "Not enough bytes available."},
        BadRecordCase{"CountOnly", [] { return QByteArray(1, char(9)); }, "Not enough bytes available."},
        BadRecordCase{"EndsBeforeAFieldNumber",
                      [] {
                          // Fields 0 to 3 are complete, so the data ends exactly where the fifth
                          // field number should be.
                          auto fields = validFields();
                          fields.resize(4);
                          return record(9, fields);
                      },
                      "Not enough bytes available."},
        BadRecordCase{"ValueCutShort", [] { return record(9, validFields()).chopped(3); },
                      "Not enough bytes available."},
        BadRecordCase{"MissingId", [] { return record(8, without({0})); }, "field 0"},
        BadRecordCase{"MissingExecutablePath", [] { return record(8, without({2})); }, "field 2"},
        BadRecordCase{"MissingAddedAt", [] { return record(8, without({6})); }, "field 6"},
        BadRecordCase{"MissingLaunchCount", [] { return record(8, without({7})); }, "field 7"},
        BadRecordCase{"NameIsNone", [] { return record(9, replaced(1, QVariant())); }, "field 1"},
        BadRecordCase{"PositionIsText", [] { return record(9, replaced(4, QStringLiteral("3"))); },
                      "field 4"},
        BadRecordCase{"PositionIsDouble", [] { return record(9, replaced(4, 3.0)); }, "field 4"},
        BadRecordCase{"CategoryIsInt", [] { return record(9, replaced(5, 1)); }, "field 5"},
        BadRecordCase{"AddedAtIsText", [] { return record(9, replaced(6, QStringLiteral("2024-07-01"))); },
                      "field 6"},
        BadRecordCase{"LastLaunchedIsInt", [] { return record(9, replaced(8, 12)); }, "field 8"},
        BadRecordCase{"UnknownValueTag",
                      [] {
                          // Byte 0 is the count and byte 1 the field number, which puts the
                          // value's tag at index 2.
                          QByteArray bytes = record(1, {{0, QStringLiteral("id")}});
                          bytes[2] = char(0x7F);  // the tag of field 0's value
                          return bytes;
                      },
                      "unknown value tag"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppItemAdapterTest, OptionalFieldsMayBeMissingAndUnknownFieldsAreIgnored) {
    auto fields = without({3, 5, 8});
    fields.push_back({12, QStringLiteral("from a later version")});
    // Nine fields less three plus the unknown one gives a count of 7. Taking it from the list
    // keeps the reader from stopping early or running past the end.
    const AppItem item = adapter.read(record(int(fields.size()), fields)).value<AppItem>();
    EXPECT_EQ(item.id, QStringLiteral("id"));
    EXPECT_EQ(item.position, 3);
    EXPECT_FALSE(item.iconPath.has_value());
    EXPECT_FALSE(item.category.has_value());
    EXPECT_FALSE(item.lastLaunched.has_value());
    EXPECT_EQ(item.addedAt, micros(5));
}

TEST(AppItemId, HasMicrosecondsMillisecondsAndUnpaddedRandomHex) {
    static const QRegularExpression form(QStringLiteral("^(\\d+)_(\\d+)_([0-9a-f]{1,5})$"));
    std::set<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        // The two clock readings bracket the call, so the time inside the id can be checked
        // without a fake clock.
        const SystemTime before = nowMicros();
        const QString id = AppItem::newId();
        const SystemTime after = nowMicros();
        const auto m = form.match(id);
        ASSERT_TRUE(m.hasMatch()) << id.toStdString();
        const qint64 us = m.captured(1).toLongLong();
        EXPECT_GE(us, before.time_since_epoch().count());
        EXPECT_LE(us, after.time_since_epoch().count());
        // The millisecond part is the microsecond part cut down, as 1720000000123456 gives
        // 1720000000123. Two separate clock readings could disagree at a millisecond boundary.
        EXPECT_EQ(m.captured(2).toLongLong(), us / 1000);
        const QString random = m.captured(3);
        // Unpadded means a leading zero is allowed only when the whole number is 0.
        EXPECT_TRUE(random == QStringLiteral("0") || !random.startsWith(QLatin1Char('0')))
            << id.toStdString();
        EXPECT_LT(random.toUInt(nullptr, 16), 1u << 20);
        seen.insert(id);
    }
    // A repeated id would leave the set smaller than the number of rounds. Ids made within the
    // same microsecond differ only in their random part.
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(AppItemModel, CreateCopyWithAndText) {
    const SystemTime before = nowMicros();
    const AppItem item = AppItem::create(QStringLiteral("Jeu"), QStringLiteral("C:/jeu.exe"), std::nullopt, 4,
                                         QStringLiteral("Jeux"));
    EXPECT_GE(item.addedAt, before);
    EXPECT_EQ(item.launchCount, 0);
    EXPECT_FALSE(item.lastLaunched.has_value());
    EXPECT_EQ(item.toString(),
              QStringLiteral("AppItem(id: %1, name: Jeu, path: C:/jeu.exe, position: 4)").arg(item.id));

    // A none argument keeps the old value: copyWith never clears a field.
    const AppItem renamed = item.copyWith(QStringLiteral("Autre"), std::nullopt, QStringLiteral("i.png"));
    // The copy still stands for the same entry, so it must keep the id and the time it was added.
    EXPECT_EQ(renamed.id, item.id);
    EXPECT_EQ(renamed.name, QStringLiteral("Autre"));
    EXPECT_EQ(renamed.executablePath, item.executablePath);
    EXPECT_EQ(renamed.iconPath, QStringLiteral("i.png"));
    EXPECT_EQ(renamed.category, QStringLiteral("Jeux"));
    EXPECT_EQ(renamed.position, 4);
    EXPECT_EQ(renamed.addedAt, item.addedAt);
}

TEST(AppItemModel, LaunchCountIsWrittenBackIntoTheBoxTheItemCameFrom) {
    testing::TempHome home;
    testing::registerAppItemAdapter();
    BoxStore::setHome(home.root() + QStringLiteral("/store"));
    const AppItem made = AppItem::create(QStringLiteral("Jeu"), QStringLiteral("C:/jeu.exe"));
    {
        // The inner scope closes the box, which releases its lock. Opening it again below would
        // otherwise be refused.
        auto box = BoxStore::open(QStringLiteral("apps"));
        box->put(made.id, QVariant::fromValue(made));
        AppItem read = box->get(made.id)->value<AppItem>();
        // The item holds a plain pointer to the box it was read from, so the box has to be open
        // while the counter is raised.
        ASSERT_EQ(read.box, box.get());
        // Two calls take the count from 0 to 2, showing that the second builds on the first and
        // not on the stored value from before.
        read.incrementLaunchCount();
        read.incrementLaunchCount();
    }
    auto box = BoxStore::open(QStringLiteral("apps"));
    const AppItem reread = box->get(made.id)->value<AppItem>();
    EXPECT_EQ(reread.launchCount, 2);
    ASSERT_TRUE(reread.lastLaunched.has_value());
    EXPECT_GE(*reread.lastLaunched, made.addedAt);

    // An entry that was never read from a box just counts.
    AppItem loose = made;
    loose.incrementLaunchCount();
    EXPECT_EQ(loose.launchCount, 1);
}

}  // namespace
}  // namespace vantrel
