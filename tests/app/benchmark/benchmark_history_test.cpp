/*
 * Pins down how saved benchmark results are kept as one JSON list on disk, by planting that file,
 * calling the service and comparing both the returned results and the bytes left behind. The
 * BenchmarkHistory fixture supplies the paths and the helpers that read and plant the file, and
 * the parameterized fixtures derive from it. Loads, saves, replaces and deletes are awaited one at
 * a time, so each has settled before the disk is looked at. Order matters within a test: a load
 * may rewrite the file and a save may keep a copy aside, so bytes needed for a later comparison
 * are captured first.
 */
#include "app/services/benchmark/benchmark_history.h"

#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vantrel::BenchmarkService {
namespace {

using testing::await;

// Builds a result that the history accepts as an entry: for seconds of 0 or more the cpu score
// stays within 1000 to 1999. The id defaults to the time in milliseconds, so resultAt(100) has id
// "100000" and cpuScore 1100, and the ids expected below can be read off the times.
BenchmarkResult resultAt(std::int64_t seconds, const char* id = nullptr) {
    BenchmarkResult r;
    r.id = id ? QString::fromLatin1(id) : QString::number(seconds * 1000);
    r.createdAt = SystemTime(std::chrono::seconds(seconds));
    r.cpuScore = 1000 + seconds % 1000;
    r.gpuScore = r.ramScore = r.diskScore = 2000;
    return r;
}

// The tests count on starting without a history file: several check that none exists when nothing
// was planted.
class BenchmarkHistory : public testing::TempHomeTest {
protected:
    // Spelled out in full instead of using kHistoryFileName, so a changed constant makes the path
    // test fail; writeHistoryFile follows the constant.
    QString historyPath() const {
        return home.documents() + QStringLiteral("/Vantrel/vantrel_benchmark_history.json");
    }
    void writeHistoryFile(const QByteArray& bytes) const {
        home.file(QStringLiteral("Documents/Vantrel/") + kHistoryFileName, bytes);
    }
    // A missing file and an empty one both give an empty array; tests that must tell them apart
    // ask QFile::exists as well.
    QByteArray historyBytes() const {
        QFile file(historyPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Unparsable bytes give a null Json of size 0, so a size check belongs before any indexing.
    Json historyJson() const { return parseJson(historyBytes()).value_or(Json()); }
    QStringList ids(const QList<BenchmarkResult>& results) const {
        QStringList out;
        for (const BenchmarkResult& r : results) out << r.id;
        return out;
    }
    // entryList gives bare names, so tests put the folder back in front before opening a copy. A
    // folder that does not exist gives an empty list.
    QStringList asideFiles() const {
        return QDir(home.documents() + QStringLiteral("/Vantrel"))
            .entryList({kHistoryFileName + QStringLiteral(".bad-*")}, QDir::Files);
    }
};

// Asking for the path is what makes the folder, so the first check must run before the second. The
// file itself is not created by that.
TEST_F(BenchmarkHistory, HistoryFileLivesInDocumentsVantrelWhichItCreates) {
    EXPECT_EQ(_historyFile(), historyPath());
    EXPECT_TRUE(QDir(home.documents() + QStringLiteral("/Vantrel")).exists());
    EXPECT_FALSE(QFile::exists(historyPath()));
}

struct EmptyCase {
    const char* name;
    const char* content;  // nullptr: no file
};
class EmptyHistory : public BenchmarkHistory, public ::testing::WithParamInterface<EmptyCase> {};
// Each content goes through both load functions and must survive them byte for byte; where there
// was no file, neither load may create one.
TEST_P(EmptyHistory, ReadsEmptyAndLeavesTheFileAlone) {
    if (GetParam().content) writeHistoryFile(GetParam().content);
    EXPECT_TRUE(await(loadHistory()).isEmpty());
    // Only a file that is not a list says it was not read.
    const QByteArray content = QByteArray(GetParam().content ? GetParam().content : "").trimmed();
    // Trimming makes the Spaces case count as empty. So unread must be empty for NoFile, Empty,
    // Spaces and EmptyArray, and must hold a reason for Object and NotJson.
    const bool list = content.isEmpty() || content == "[]";
    EXPECT_EQ(await(loadHistoryForScreen()).unread.isEmpty(), list) << GetParam().name;
    if (GetParam().content)
        EXPECT_EQ(historyBytes(), QByteArray(GetParam().content));
    else
        EXPECT_FALSE(QFile::exists(historyPath()));
}
INSTANTIATE_TEST_SUITE_P(Files, EmptyHistory,
                         ::testing::Values(EmptyCase{"NoFile", nullptr}, EmptyCase{"Empty", ""},
                                           EmptyCase{"Spaces", "  \n\t "},
                                           EmptyCase{"Object", R"({"id":"1"})"},
                                           EmptyCase{"NotJson", "[{\"id\":"}, EmptyCase{"EmptyArray", "[]"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The planted order is 100, 42, 200, text, and sorting by time puts 200000 first. Values that are
// not objects are dropped without a copy being kept, unlike objects of another shape.
TEST_F(BenchmarkHistory, NonObjectsAreDroppedAndTheFileRewrittenNewestFirst) {
    Json array = Json::array();
    array.push_back(resultAt(100).toJson());
    array.push_back(42);
    array.push_back(resultAt(200).toJson());
    array.push_back("texte");
    writeHistoryFile(dumpJson(array));

    const QList<BenchmarkResult> history = await(loadHistory());
    EXPECT_EQ(ids(history), (QStringList{QStringLiteral("200000"), QStringLiteral("100000")}));
    const Json written = historyJson();
    ASSERT_TRUE(written.is_array());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0]["id"], "200000");
    EXPECT_EQ(written[1]["id"], "100000");
    EXPECT_TRUE(asideFiles().isEmpty());
}

// An object without the shape of a result (another version's entry, a hand edit) is not shown as a
// result of today with scores of 0; the file loses it only after a copy of it was kept.
TEST_F(BenchmarkHistory, ObjectsOfAnotherShapeAreLeftOutAndTheFileCopiedFirst) {
    Json array = Json::array();
    array.push_back(resultAt(100).toJson());
    array.push_back(Json::parse(R"({"id": "x", "score": 4000})"));
    array.push_back(Json::parse(R"({"cpuScore": 0})"));
    writeHistoryFile(dumpJson(array));
    // Taken before the load, which rewrites the file: the copy must match what was there, not the
    // shortened list.
    const QByteArray before = historyBytes();

    EXPECT_EQ(ids(await(loadHistory())), QStringList{QStringLiteral("100000")});
    ASSERT_EQ(asideFiles().size(), 1);
    QFile aside(home.documents() + QStringLiteral("/Vantrel/") + asideFiles().first());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), before);
    EXPECT_EQ(historyJson().size(), 1u);
    // Read again, the file is only results: no second copy.
    EXPECT_EQ(ids(await(loadHistory())), QStringList{QStringLiteral("100000")});
    EXPECT_EQ(asideFiles().size(), 1);
}

// Entries left out are counted for the screen, which says how many and where the copy is: the list is
// not all the file held.
TEST_F(BenchmarkHistory, TheScreensLoadCountsTheEntriesLeftOut) {
    Json array = Json::array();
    array.push_back(resultAt(100).toJson());
    array.push_back(42);
    Json huge = resultAt(300).toJson();
    // The rest of this entry is valid, so the out-of-range rate alone gets it dropped. It is also
    // the reason a copy is kept, which the bare 42 would not cause.
    huge["gpuFpsAvg"] = 1e308;
    array.push_back(huge);
    array.push_back(resultAt(200).toJson());
    writeHistoryFile(dumpJson(array));

    const HistoryLoad load = await(loadHistoryForScreen());
    EXPECT_EQ(ids(load.entries), (QStringList{QStringLiteral("200000"), QStringLiteral("100000")}));
    EXPECT_EQ(load.leftOut, 2);
    ASSERT_EQ(asideFiles().size(), 1);
    // Comparing file names holds whether or not keptAs carries a folder.
    EXPECT_EQ(QFileInfo(load.keptAs).fileName(), asideFiles().first());
    EXPECT_EQ(_localLeftOutText(load.leftOut, load.keptAs),
              QStringLiteral("2 résultats de l'historique de cet ordinateur sont illisibles et ne sont pas "
                             "affichés. Une copie du fichier est gardée : ") +
                  asideFiles().first() + QLatin1Char('.'));
    // For one entry the sentence turns singular, and an empty keptAs drops the part about the
    // copy.
    EXPECT_EQ(
        _localLeftOutText(1, QString()),
        QStringLiteral("1 résultat de l'historique de cet ordinateur est illisible et n'est pas affiché."));
    // A file of results only: nothing left out.
    EXPECT_EQ(await(loadHistoryForScreen()).leftOut, 0);
}

TEST_F(BenchmarkHistory, SaveAddsFirstCompactWithoutByteOrderMark) {
    await(saveResult(resultAt(100)));
    await(saveResult(resultAt(50)));  // older, but saved last: first in the file
    const QByteArray bytes = historyBytes();
    // Starting right at the bracket rules out a byte order mark; id must also be the first member
    // written.
    EXPECT_TRUE(bytes.startsWith("[{\"id\":\"50000\""));
    EXPECT_FALSE(bytes.contains('\n'));
    // Loading sorts by time again.
    EXPECT_EQ(ids(await(loadHistory())), (QStringList{QStringLiteral("100000"), QStringLiteral("50000")}));
}

// After three saves the file reads 300, 200, 100. Saving 100 again must leave three entries with
// it in front, so the old one has to go instead of staying as a duplicate.
TEST_F(BenchmarkHistory, SavingAnIdAgainReplacesItAndMovesItFirst) {
    for (int i = 1; i <= 3; ++i) await(saveResult(resultAt(i * 100)));
    BenchmarkResult renamed = resultAt(100).copyWith({.benchmarkName = QStringLiteral("Renommé")});
    await(saveResult(renamed));
    const Json written = historyJson();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0]["id"], "100000");
    EXPECT_EQ(written[0]["benchmarkName"], "Renommé");
}

// The planted list is full and newest first, so the entry that falls off is both the last in the
// file and the oldest: time 100, id 100000.
TEST_F(BenchmarkHistory, KeepsTheFiftyNewest) {
    Json array = Json::array();
    for (int i = 50; i >= 1; --i) array.push_back(resultAt(i * 100).toJson());
    writeHistoryFile(dumpJson(array));

    await(saveResult(resultAt(10'000)));
    const QList<BenchmarkResult> history = await(loadHistory());
    ASSERT_EQ(history.size(), 50);
    EXPECT_EQ(history.first().id, QStringLiteral("10000000"));
    EXPECT_FALSE(ids(history).contains(QStringLiteral("100000")));  // the oldest went

    // Time 2500 is the entry planted for i = 25. Taking its place keeps the count at 50, so
    // nothing else may be pushed out.
    await(saveResult(resultAt(2500)));  // already there
    EXPECT_EQ(await(loadHistory()).size(), 50);
    EXPECT_EQ(historyJson()[0]["id"], "2500000");
}

// With a full list, adding the unknown result would push out entry 100000, and the byte comparison
// would show it.
TEST_F(BenchmarkHistory, ReplaceChangesAHeldResultWhereItStandsAndAddsNone) {
    Json array = Json::array();
    for (int i = 50; i >= 1; --i) array.push_back(resultAt(i * 100).toJson());
    writeHistoryFile(dumpJson(array));
    const QByteArray before = historyBytes();

    // Not held (an online result): the file, and its oldest result, stay as they are.
    EXPECT_FALSE(await(
        replaceResult(resultAt(10'000).copyWith({.compareUrl = QStringLiteral("https://c.example/1")}))));
    EXPECT_EQ(historyBytes(), before);

    // The held result sits at index 49 and must still be there afterwards, whereas saveResult
    // would have moved it to index 0.
    EXPECT_TRUE(
        await(replaceResult(resultAt(100).copyWith({.compareUrl = QStringLiteral("https://c.example/2")}))));
    const Json written = historyJson();
    ASSERT_EQ(written.size(), 50u);
    EXPECT_EQ(written[49]["id"], "100000");
    EXPECT_EQ(written[49]["compareUrl"], "https://c.example/2");
    EXPECT_EQ(written[0]["id"], "5000000");
}

// Unlike a save or a delete, a replace that finds no entry writes nothing, so it neither creates a
// file nor keeps the unreadable one aside.
TEST_F(BenchmarkHistory, ReplaceLeavesAMissingOrUnreadableFileAlone) {
    EXPECT_FALSE(await(replaceResult(resultAt(100))));
    EXPECT_FALSE(QFile::exists(historyPath()));
    writeHistoryFile("not json");
    EXPECT_FALSE(await(replaceResult(resultAt(100))));
    EXPECT_EQ(historyBytes(), QByteArray("not json"));
    EXPECT_TRUE(asideFiles().isEmpty());
}

struct UnreadableCase {
    const char* name;
    const char* content;
};
class UnreadableHistory : public BenchmarkHistory, public ::testing::WithParamInterface<UnreadableCase> {};
// The first save keeps the old bytes aside and starts a list holding just its own result; the
// second finds a readable list and makes no further copy.
TEST_P(UnreadableHistory, IsKeptAsideOnceBeforeTheNextSave) {
    writeHistoryFile(GetParam().content);
    EXPECT_TRUE(await(loadHistory()).isEmpty());
    // For the screen the empty list is no reading: the load says why.
    const HistoryLoad load = await(loadHistoryForScreen());
    EXPECT_TRUE(load.entries.isEmpty());
    EXPECT_EQ(load.unread, QStringLiteral("son contenu n'est pas une liste de résultats"));
    EXPECT_TRUE(asideFiles().isEmpty()) << "a load changes nothing";

    await(saveResult(resultAt(100)));
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1);
    QFile kept(home.documents() + QStringLiteral("/Vantrel/") + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(GetParam().content));
    EXPECT_EQ(ids(await(loadHistory())), QStringList{QStringLiteral("100000")});

    await(saveResult(resultAt(200)));
    EXPECT_EQ(asideFiles().size(), 1) << "the new file is readable: nothing more is kept aside";
    EXPECT_EQ(await(loadHistory()).size(), 2);
}
// Object is valid JSON whose list sits one level down, which still does not count as a list. In
// Binary the space after \xfe ends the hex escape.
INSTANTIATE_TEST_SUITE_P(Files, UnreadableHistory,
                         ::testing::Values(UnreadableCase{"Truncated", R"([{"id":"1","cpuScore":12)"},
                                           UnreadableCase{"Object", R"({"items":[{"id":"1"}]})"},
                                           UnreadableCase{"Binary", "\x01\x02\xff\xfe garbage"}),
                         [](const auto& info) { return std::string(info.param.name); });

// There is no entry to remove, yet the delete writes an empty list over the unreadable content, so
// that content must be copied first.
TEST_F(BenchmarkHistory, DeleteKeepsAnUnreadableFileAsideToo) {
    writeHistoryFile("not json");
    await(deleteResult(QStringLiteral("1")));
    EXPECT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(historyBytes(), QByteArray("[]"));
}

// Entries 200 and 100 share the id dup, and one call must take both. An id that matches nothing is
// no error.
TEST_F(BenchmarkHistory, DeleteRemovesEveryEntryWithTheIdAndIgnoresAnAbsentOne) {
    Json array = Json::array();
    array.push_back(resultAt(300).toJson());
    array.push_back(resultAt(200, "dup").toJson());
    array.push_back(resultAt(100, "dup").toJson());
    writeHistoryFile(dumpJson(array));

    await(deleteResult(QStringLiteral("dup")));
    EXPECT_EQ(ids(await(loadHistory())), QStringList{QStringLiteral("300000")});
    await(deleteResult(QStringLiteral("absent")));
    EXPECT_EQ(ids(await(loadHistory())), QStringList{QStringLiteral("300000")});
    EXPECT_TRUE(asideFiles().isEmpty());
}

// A failed save must come through await as a std::runtime_error, so the caller learns that nothing
// was stored, while a load in the same state just gives an empty list.
TEST_F(BenchmarkHistory, SaveFailureReachesTheCaller) {
    // Documents/Vantrel is a file: the folder cannot be made.
    home.file(QStringLiteral("Documents/Vantrel"), "x");
    EXPECT_THROW(await(saveResult(resultAt(100))), std::runtime_error);
    EXPECT_TRUE(await(loadHistory()).isEmpty());
}

}  // namespace
}  // namespace vantrel::BenchmarkService
