#include "app/services/boost/folder_routines.h"
#include "tests/app/cleaners/junk_tree.h"
#include "tests/support/async.h"
#include "tests/support/faulty_file_tree.h"

#include "app/common/byte_format.h"

#include <QFile>

#include <unistd.h>

#include <gtest/gtest.h>

namespace vantrel::BoostService {
namespace routines_test {

using testing::await;
using testing::FaultyFileTree;

class FolderRoutines : public testing::JunkTreeTest {
protected:
    QString folder(const QString& relative) { return path(relative); }
    static bool link(const QString& target, const QString& at) { return QFile::link(target, at); }
};

TEST_F(FolderRoutines, CountAndEmptyANestedTreeButKeepTheFolder) {
    put(QStringLiteral("t/a.bin"), 10);
    put(QStringLiteral("t/sub/b.bin"), 20);
    put(QStringLiteral("t/sub/deeper/c.bin"), 30);
    QDir().mkpath(path(QStringLiteral("t/empty/inner")));

    EXPECT_EQ(await(_dirSize(folder(QStringLiteral("t")))), 60);
    EXPECT_EQ(await(_deleteFolderContents(folder(QStringLiteral("t")))), (Emptying{60}));
    EXPECT_TRUE(emptied(QStringLiteral("t")));
}

TEST_F(FolderRoutines, NeverFollowALinkAndRemoveDeepOnesAsEntries) {
    // Targets outside the emptied folder, each with content that must survive.
    put(QStringLiteral("outside/top/keep.bin"), 1000);
    put(QStringLiteral("outside/deep/keep.bin"), 2000);
    const QString targetFile = put(QStringLiteral("outside/file.bin"), 3000);
    put(QStringLiteral("t/own.bin"), 5);
    put(QStringLiteral("t/sub/own.bin"), 7);
    ASSERT_TRUE(link(path(QStringLiteral("outside/top")), path(QStringLiteral("t/toplink"))));
    ASSERT_TRUE(link(path(QStringLiteral("outside/deep")), path(QStringLiteral("t/sub/deeplink"))));
    ASSERT_TRUE(link(targetFile, path(QStringLiteral("t/sub/filelink"))));

    EXPECT_EQ(await(_dirSize(folder(QStringLiteral("t")))), 12);
    EXPECT_EQ(await(_deleteFolderContents(folder(QStringLiteral("t")))), (Emptying{12}));

    // The top link stays where the user put it; the deeper ones went with their folder.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("t/toplink"))).isSymLink());
    EXPECT_FALSE(exists(QStringLiteral("t/sub")));
    EXPECT_FALSE(exists(QStringLiteral("t/own.bin")));
    EXPECT_TRUE(exists(QStringLiteral("outside/top/keep.bin")));
    EXPECT_TRUE(exists(QStringLiteral("outside/deep/keep.bin")));
    EXPECT_TRUE(exists(QStringLiteral("outside/file.bin")));
}

TEST_F(FolderRoutines, APlaceThatIsItselfALinkIsLeftAlone) {
    put(QStringLiteral("elsewhere/keep.bin"), 40);
    ASSERT_TRUE(link(path(QStringLiteral("elsewhere")), path(QStringLiteral("place"))));

    EXPECT_EQ(await(_dirSize(folder(QStringLiteral("place")))), 0);
    EXPECT_EQ(await(_deleteFolderContents(folder(QStringLiteral("place")))), Emptying{});
    EXPECT_TRUE(exists(QStringLiteral("elsewhere/keep.bin")));
}

TEST_F(FolderRoutines, MissingFoldersAndBlankPathsCountNothing) {
    const qint64 size = fill(QStringLiteral("real"));
    EXPECT_EQ(await(_dirSize(folder(QStringLiteral("nothing-here")))), 0);
    EXPECT_EQ(await(_deleteFolderContents(folder(QStringLiteral("nothing-here")))), Emptying{});
    EXPECT_EQ(await(_dirSize(QString())), 0);
    EXPECT_EQ(await(_deleteFolderContents(QString())), Emptying{});

    const BoostResult result =
        await(_cleanFolders({QString(), QStringLiteral("   "), folder(QStringLiteral("nothing-here")),
                             folder(QStringLiteral("real"))}));
    EXPECT_EQ(result.freedBytes, size);
    EXPECT_TRUE(result.failedParts.isEmpty()) << result.failedParts.join(u'\n').toStdString();
    EXPECT_TRUE(emptied(QStringLiteral("real")));
    EXPECT_GT(result.elapsed.count(), 0);
}

TEST_F(FolderRoutines, AnUnlistableSubFolderIsSkippedByTheMeasureAndNamedWhenEmptying) {
    FaultyFileTree files;
    put(QStringLiteral("t/a.bin"), 10);
    put(QStringLiteral("t/b/locked.bin"), 50);
    put(QStringLiteral("t/c.bin"), 20);
    files.failListing(path(QStringLiteral("t/b")));

    // Listed in name order: a.bin, then b, which is skipped, then c.bin; the measure says it is partial.
    EXPECT_EQ(await(_dirSize(folder(QStringLiteral("t")))), 30);
    EXPECT_EQ(await(_measureFolder(folder(QStringLiteral("t")))), (FolderSize{30, true}));
    const Emptying emptying = await(_deleteFolderContents(folder(QStringLiteral("t"))));
    EXPECT_EQ(emptying.freed, 30);
    ASSERT_EQ(emptying.unread.size(), 1);
    EXPECT_TRUE(emptying.unread[0].startsWith(path(QStringLiteral("t/b")) + QStringLiteral(" : ")))
        << emptying.unread[0].toStdString();
    EXPECT_TRUE(exists(QStringLiteral("t/b/locked.bin")));
    EXPECT_FALSE(exists(QStringLiteral("t/a.bin")));
    EXPECT_FALSE(exists(QStringLiteral("t/c.bin")));
}

// A file Windows keeps is still on the disk: its bytes are kept, never freed, and the kept share is
// said in the user's words with the system's reason.
TEST_F(FolderRoutines, AVanishedEntryHoldsNothingAndAnUndeletableOneIsKeptNotFreed) {
    FaultyFileTree files;
    put(QStringLiteral("t/gone.bin"), 11);
    put(QStringLiteral("t/in-use.bin"), 13);
    put(QStringLiteral("t/sub/in-use-too.bin"), 17);
    put(QStringLiteral("t/sub/plain.bin"), 19);
    files.failStatus(path(QStringLiteral("t/gone.bin")));
    files.failDelete(path(QStringLiteral("t/in-use.bin")));
    files.failDelete(path(QStringLiteral("t/sub/in-use-too.bin")));

    EXPECT_EQ(await(_dirSize(folder(QStringLiteral("t")))), 13 + 17 + 19);
    // An entry that vanished meanwhile held nothing: the figure is whole.
    EXPECT_EQ(await(_measureFolder(folder(QStringLiteral("t")))), (FolderSize{13 + 17 + 19, false}));
    const Emptying emptying = await(_deleteFolderContents(folder(QStringLiteral("t"))));
    EXPECT_EQ(emptying.freed, 19);
    EXPECT_EQ(emptying.keptBytes, 13 + 17);
    // The two files; their folder, which keeps one of them, is not named a second time.
    EXPECT_EQ(emptying.keptEntries, 2);
    EXPECT_TRUE(emptying.keptWhy.contains(QStringLiteral("in-use.bin"))) << emptying.keptWhy.toStdString();
    EXPECT_TRUE(emptying.unread.isEmpty());
    EXPECT_TRUE(exists(QStringLiteral("t/gone.bin")));  // never tried: it vanished for the walk
    EXPECT_TRUE(exists(QStringLiteral("t/in-use.bin")));
    EXPECT_TRUE(exists(QStringLiteral("t/sub/in-use-too.bin")));
    EXPECT_FALSE(exists(QStringLiteral("t/sub/plain.bin")));

    const BoostResult result = await(_cleanFolders({folder(QStringLiteral("t"))}));
    EXPECT_EQ(result.freedBytes, 0);
    ASSERT_EQ(result.failedParts.size(), 1);
    EXPECT_TRUE(
        result.failedParts[0].startsWith(formatBytes(30) + QStringLiteral(" conservés par Windows : ")))
        << result.failedParts[0].toStdString();
}

TEST_F(FolderRoutines, AnEntryWhoseStatusIsRefusedIsNamedAndStays) {
    FaultyFileTree files;
    put(QStringLiteral("t/hidden.bin"), 11);
    put(QStringLiteral("t/plain.bin"), 5);
    files.refuseStatus(path(QStringLiteral("t/hidden.bin")));

    const Emptying emptying = await(_deleteFolderContents(folder(QStringLiteral("t"))));
    EXPECT_EQ(emptying.freed, 5);
    ASSERT_EQ(emptying.unread.size(), 1);
    EXPECT_TRUE(emptying.unread[0].startsWith(path(QStringLiteral("t/hidden.bin"))));
    EXPECT_TRUE(exists(QStringLiteral("t/hidden.bin")));
}

TEST_F(FolderRoutines, AFolderWhoseOwnStatusIsRefusedFailsItsCleaner) {
    FaultyFileTree files;
    fill(QStringLiteral("t"));
    files.refuseStatus(path(QStringLiteral("t")));

    EXPECT_THROW(await(_deleteFolderContents(folder(QStringLiteral("t")))), FolderAccessError);
    const BoostResult result = await(_cleanFolders({folder(QStringLiteral("t"))}));
    EXPECT_EQ(result.freedBytes, 0);
    ASSERT_EQ(result.failedParts.size(), 1);
    EXPECT_TRUE(result.failedParts[0].startsWith(path(QStringLiteral("t")) + QStringLiteral(" non lu : ")))
        << result.failedParts[0].toStdString();
    EXPECT_FALSE(emptied(QStringLiteral("t")));
}

TEST_F(FolderRoutines, AnUnlistableFolderFailsItsCleanerAndIsNamedBesideTheOthers) {
    FaultyFileTree files;
    const qint64 good = fill(QStringLiteral("good"));
    fill(QStringLiteral("locked"));
    files.failListing(path(QStringLiteral("locked")));

    try {
        await(_deleteFolderContents(folder(QStringLiteral("locked"))));
        FAIL() << "no error";
    } catch (const FolderAccessError& e) {
        EXPECT_TRUE(
            QString::fromStdString(e.what()).startsWith(QStringLiteral("Impossible de lire le dossier ")));
    }
    const BoostResult result =
        await(_cleanFolders({folder(QStringLiteral("locked")), folder(QStringLiteral("good"))}));
    EXPECT_EQ(result.freedBytes, good);
    ASSERT_EQ(result.failedParts.size(), 1);
    EXPECT_TRUE(
        result.failedParts[0].startsWith(path(QStringLiteral("locked")) + QStringLiteral(" non lu : ")))
        << result.failedParts[0].toStdString();
    EXPECT_TRUE(emptied(QStringLiteral("good")));
    EXPECT_TRUE(exists(QStringLiteral("locked/a.bin")));
    // The measure of an unlistable folder is 0, never an error, and says it is not the whole.
    EXPECT_EQ(await(_dirSize(folder(QStringLiteral("locked")))), 0);
    EXPECT_EQ(await(_measureFolder(folder(QStringLiteral("locked")))), (FolderSize{0, true}));
    EXPECT_EQ(await(_measureFolder(folder(QStringLiteral("good")))), (FolderSize{0, false}));
}

// A second name (hard link) of a file: deleting it frees nothing while another name keeps the file.
// Where the other names are decides, table-driven: outside the emptied folders, the bytes stay and are
// said to; inside them, the last name frees the file once.
struct LinkCase {
    const char* name;
    QStringList others;   // the other names of the 4 000-byte file, relative to the tree
    QStringList emptied;  // the folders emptied, in turn
    qint64 measured;      // what the measure of the first folder counts
    qint64 freed;
    qint64 stayed;  // bytes said still on the disk
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

class HardLinks : public FolderRoutines, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(HardLinks, FreeOnlyWhatLeftTheDisk) {
    const LinkCase& c = GetParam();
    put(QStringLiteral("t/own.tmp"), 700);
    const QString file = put(QStringLiteral("t/linked.tmp"), 4000);
    for (const QString& other : c.others) {
        QDir().mkpath(QFileInfo(path(other)).absolutePath());
        ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(path(other)).constData()), 0);
    }
    EXPECT_EQ(await(_dirSize(folder(c.emptied.first()))), c.measured);
    QStringList folders;
    for (const QString& relative : c.emptied) folders << folder(relative);
    const BoostResult result = await(_cleanFolders(folders));
    EXPECT_EQ(result.freedBytes, c.freed);
    if (c.stayed > 0) {
        ASSERT_EQ(result.failedParts.size(), 1);
        EXPECT_EQ(result.failedParts.first(),
                  formatBytes(c.stayed) + QStringLiteral(" toujours sur le disque : 1 fichier(s) supprimé(s) "
                                                         "ici mais ayant d'autres noms (liens physiques)"));
    } else {
        EXPECT_TRUE(result.failedParts.isEmpty()) << result.failedParts.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_FALSE(exists(QStringLiteral("t/linked.tmp")));
}

INSTANTIATE_TEST_SUITE_P(
    Names, HardLinks,
    ::testing::Values(
        LinkCase{
            "NameElsewhere", {QStringLiteral("Documents/keep.bin")}, {QStringLiteral("t")}, 700, 700, 4000},
        LinkCase{"TwoNamesElsewhere",
                 {QStringLiteral("Documents/keep.bin"), QStringLiteral("Music/keep.bin")},
                 {QStringLiteral("t")},
                 700,
                 700,
                 4000},
        LinkCase{"BothNamesInTheFolder",
                 {QStringLiteral("t/sub/again.tmp")},
                 {QStringLiteral("t")},
                 4700,
                 4700,
                 0},
        // The second name in another folder of the same cleaning: its deletion frees the file, which then
        // is no longer said to stay.
        LinkCase{"OtherNameInTheNextFolder",
                 {QStringLiteral("u/again.tmp")},
                 {QStringLiteral("t"), QStringLiteral("u")},
                 700,
                 4700,
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace routines_test
}  // namespace vantrel::BoostService
