// The streamed PowerShell search: which folders take it, the exact script, the line rules, the
// fallback to the walk, and cancels (each scan with its own slot and token).
#include "app/platform/file_tree.h"
#include "app/services/boost/large_files.h"
#include "app/services/boost/runner.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_child_process.h"

#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vantrel::testing {
namespace large_file_search_test {

namespace BS = BoostService;
using platform::EntryKind;
using platform::EntryStatus;
using platform::FileTreeError;
using platform::FolderListing;
using platform::NativePath;

// Windows folders on a Linux machine: the given paths are empty folders; a walk of them finds nothing
// but is seen (every list() is logged).
class DriveFolders final : public platform::FileTree {
public:
    // The installed tree stays in place for the life of this object; the destructor installs
    // nullptr in its stead, so a scan must have finished before the fixture is torn down.
    explicit DriveFolders(QSet<QString> folders) : _folders(std::move(folders)) { install(this); }
    ~DriveFolders() override { install(nullptr); }

    // Paths match as exact strings, so a folder exists only in the spellings given to the
    // constructor: "D:\Games" and "D:\Games\" need an entry each. Any other path is Missing, which
    // is an answer and not an error, so the FileTreeError argument is left untouched.
    std::optional<EntryStatus> status(const NativePath& path, FileTreeError*) override {
        return EntryStatus{_folders.contains(QString::fromStdString(path)) ? EntryKind::Folder
                                                                           : EntryKind::Missing};
    }
    // Counts the call before it answers, and answers for unknown paths too. Since the listing has
    // no entries, a walk has nothing to descend into, and one walk of one folder shows up as
    // exactly one call.
    std::unique_ptr<FolderListing> list(const NativePath& path, FileTreeError*) override {
        ++listed;
        return std::make_unique<Empty>(path);
    }
    bool removeFile(const NativePath&, FileTreeError*) override { return false; }

    // Atomic, so that a walk on another thread can raise it while the test reads it. It adds up
    // over a whole test: two walks in one test give 2.
    std::atomic<int> listed{0};

private:
    // A listing that ends at its first next(). With no current entry, status() and open() have
    // nothing to give, and error() stays empty so that the end reads as a normal end of the folder
    // and not as a failed read.
    class Empty final : public FolderListing {
    public:
        explicit Empty(NativePath path) : _path(std::move(path)) {}
        const NativePath& path() const override { return _path; }
        bool next() override { return false; }
        // There is no entry to name; the folder's own path is returned only because the interface
        // wants a reference to something that lives as long as the listing.
        const NativePath& name() const override { return _path; }
        const std::optional<FileTreeError>& error() const override { return _error; }
        std::optional<EntryStatus> status(FileTreeError*) override { return std::nullopt; }
        std::unique_ptr<FolderListing> open(FileTreeError*) override { return nullptr; }
        bool remove(EntryKind, FileTreeError*) override { return false; }

    private:
        NativePath _path;
        std::optional<FileTreeError> _error;
    };
    QSet<QString> _folders;
};

using Report = std::pair<qint64, qint64>;

class LargeFileSearch : public ::testing::Test {
protected:
    // Runs one search to its end and returns its result. The default minimum of 500 MB goes into
    // the script; a test that has to cancel calls findLargeFiles itself, because this helper
    // returns only once the scan is over.
    BS::LargeFileScanResult scan(const QString& folder, int minimumMb = 500,
                                 std::shared_ptr<BS::LargeFileScan> slot = nullptr) {
        return await(BS::findLargeFiles(folder, minimumMb, recorder(), std::move(slot)));
    }
    // The callback holds this fixture by pointer, so a scan given it must be awaited before the
    // test ends. Each report is stored as (scanned, found), in order of arrival; tests rely on
    // both the first and the last one.
    BS::LargeFileProgress recorder() {
        return [this](qint64 scanned, qint64 found) { reports.emplace_back(scanned, found); };
    }
    // The search prints these lines, then ends.
    void prints(QByteArray output) {
        // The bytes are captured by value because the behaviour runs later, when a child is
        // started. It stays set, so a second scan in the same test gets the same output unless the
        // test replaces it.
        starter.behaviour = [output](FakeChild& child) {
            child.say(output);
            child.end();
        };
    }
    // Looks at the first start only, and gives an empty string when nothing was started, so a
    // comparison fails instead of reading past the end.
    QString script() const {
        return starter.starts.empty() ? QString() : FakeChildStarter::scriptOf(starter.starts[0]);
    }

    // Declared before the starter, so it is destroyed after it: the fake folders are still
    // installed while the starter goes away.
    DriveFolders drives{{QStringLiteral("C:"), QStringLiteral("C:\\"), QStringLiteral("D:\\Games\\"),
                         QStringLiteral("D:\\Games"), QStringLiteral("/home/player/Jeux")}};
    FakeChildStarter starter;
    std::vector<Report> reports;
};

// ---------------------------------------------------------------- which search

struct ChoiceCase {
    // Becomes the suffix of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    const char* folder;
    bool powershell;
};

class SearchChoice : public LargeFileSearch, public ::testing::WithParamInterface<ChoiceCase> {};

// The child offers one file in every case, but that output is seen only if a child is started. An
// empty result with one list() call therefore shows that the folder went straight to the walk.
TEST_P(SearchChoice, OnlyDriveFormsStartPowerShell) {
    const ChoiceCase& c = GetParam();
    // The size is above the default minimum, 500 * 1048576 = 524288000 bytes, so it is a line the
    // real script could print.
    prints("FILE|||C:\\big.iso|||600000000|||2024-01-01 10:00:00\r\nDONE|||1|||1\r\n");
    const QList<LargeFileInfo> found = scan(QString::fromUtf8(c.folder)).files;
    EXPECT_EQ(starter.starts.size(), c.powershell ? 1u : 0u);
    if (c.powershell) {
        EXPECT_EQ(starter.starts[0].program, QStringLiteral("powershell"));
        EXPECT_EQ(found.size(), 1);
        ASSERT_FALSE(reports.empty());
        // A report of (0, 0) comes before any line is read; tests that wait for a number of
        // reports have to count it.
        EXPECT_EQ(reports.front(), Report(0, 0));
        EXPECT_EQ(drives.listed.load(), 0) << "the walk ran although the search kept a file";
    } else {
        EXPECT_TRUE(found.isEmpty());
        EXPECT_EQ(drives.listed.load(), 1);
    }
}

// The two spellings of D:\Games both exist in the fake tree, so only the trailing separator
// decides between them: with it the folder is searched by PowerShell, without it the folder is
// walked.
INSTANTIATE_TEST_SUITE_P(Folders, SearchChoice,
                         ::testing::Values(ChoiceCase{"DriveLetter", "C:", true},
                                           ChoiceCase{"DriveRoot", "C:\\", true},
                                           ChoiceCase{"TrailingSeparator", "D:\\Games\\", true},
                                           ChoiceCase{"PlainFolder", "D:\\Games", false},
                                           ChoiceCase{"PosixFolder", "/home/player/Jeux", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// "E:\" has the form that would go to PowerShell, but it is not among the fake folders. That no
// child starts and no report arrives shows that existence is checked before a search is chosen and
// before the first (0, 0) report.
TEST_F(LargeFileSearch, AMissingFolderGivesNothingAndNoProgress) {
    for (const QString& folder : {QStringLiteral("E:\\"), QStringLiteral("/nulle/part")}) {
        const BS::LargeFileScanResult result = scan(folder);
        EXPECT_TRUE(result.files.isEmpty());
        // Not "nothing that large here": nothing is there to say it of.
        EXPECT_EQ(result.outcome, BS::LargeFileScanOutcome::Unreadable);
    }
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(starter.starts.empty());
    EXPECT_EQ(drives.listed.load(), 0);
}

// ---------------------------------------------------------------- the script

TEST_F(LargeFileSearch, ScriptNormalisesThePathAndDoublesEitherSingleQuote) {
    // Holds a straight and a typographic single quote. PowerShell accepts either as the end of a
    // single-quoted string, so each must be doubled or the path would end early and its rest would
    // run as code.
    const QString folder = QStringLiteral("D:\\L'été’s\\");
    // The literals join into one string that is compared exactly, so the spaces inside them count,
    // even where a piece holds only spaces. The minimum appears in bytes: 500 * 1048576 =
    // 524288000.
    const QString expected = QStringLiteral(
        "$ProgressPreference='SilentlyContinue';$ErrorActionPreference='SilentlyContinue';"
        "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8;$path='D:\\L''été’’s\\';$minB=524288000;"
        "$sc=0;$fc=0;$unread=@();Get-ChildItem -LiteralPath $path -Recurse -File -Force -ErrorAction "
        "SilentlyContinue -ErrorVariable +unread|ForEach-Object{  $sc++;  if($_.Length -ge $minB){    $fc++; "
        "   "
        "Write-Output('FILE|||'+$_.FullName+'|||'+[int64]$_.Length+'|||'+$_.LastWriteTime.ToString('yyyy-MM-"
        "dd "
        "HH:mm:ss'))  };  if($sc%1000 -eq 0){Write-Output('PROG|||'+$sc+'|||'+$fc)}};"
        "if($unread.Count -gt 0){Write-Output('UNREAD|||'+$unread.Count+'|||'+(([string]$unread[0].Exception."
        "Message) -replace '[\\r\\n|]+',' '))};"
        "Write-Output('DONE|||'+$sc+'|||'+$fc)");
    // The LL suffix makes the product 64 bits wide; the same sum for 2048 MB no longer fits a
    // 32-bit int.
    EXPECT_EQ(BS::_largeFileSearchScript(folder, 500LL * 1048576), expected);
}

// On Windows a bare "C:" means the current directory of that drive, not its root, so the separator
// has to be added. The third form shows that surrounding spaces are dropped first.
TEST_F(LargeFileSearch, DriveFormsAllSearchTheRootWithItsSeparator) {
    for (const QString& folder : {QStringLiteral("C:"), QStringLiteral("C:\\"), QStringLiteral(" C: ")}) {
        EXPECT_TRUE(BS::_largeFileSearchScript(folder, 1).contains(QLatin1String("$path='C:\\';")))
            << folder.toStdString();
    }
    // The function adds the separator to an ordinary folder as well, although a scan of this
    // spelling goes to the walk and does not use the script.
    EXPECT_TRUE(BS::_largeFileSearchScript(QStringLiteral("D:\\Games"), 1)
                    .contains(QLatin1String("$path='D:\\Games\\';")));
}

TEST_F(LargeFileSearch, TheStartedScriptIsTheComposedOne) {
    prints("DONE|||0|||0\r\n");
    // 2048 MB is 2147483648 bytes, one more than a signed 32-bit int can hold, so this minimum
    // also checks that the conversion to bytes is done in 64 bits.
    scan(QStringLiteral("C:"), 2048);
    ASSERT_EQ(starter.starts.size(), 1u);
    // Through the one runner: its preference prefix, then the search.
    EXPECT_EQ(script(), BS::_buildPsScript(BS::_largeFileSearchScript(QStringLiteral("C:"), 2048LL * 1048576),
                                           QStringLiteral("SilentlyContinue")));
    // The results arrive as lines on standard output, so the child must be started with that
    // stream captured.
    EXPECT_EQ(starter.starts[0].output, ChildOutput::CaptureStandardOutput);
}

// ---------------------------------------------------------------- the lines

struct LineCase {
    const char* name;
    QByteArray output;
    QList<LargeFileInfo> found;
    // The first number is the last readable count from a PROG or DONE line, or 0 if there was
    // none; the second is how many files were kept, not the count the script printed.
    Report last;  // the final progress report
};

class SearchLines : public LargeFileSearch, public ::testing::WithParamInterface<LineCase> {};

// Compares the kept files and the final report, so a line that is wrongly accepted shows in the
// list and a count that is wrongly read shows in the report.
TEST_P(SearchLines, KeepWhatTheRulesKeep) {
    const LineCase& c = GetParam();
    prints(c.output);
    const QList<LargeFileInfo> found = scan(QStringLiteral("C:\\")).files;
    EXPECT_EQ(found, c.found);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), c.last);
}

// The same path is written out in the raw output of the cases below, so a change here must be made
// there too.
const QString kBig = QStringLiteral("C:\\Jeux\\big.iso");

// Sizes such as 7 and 42 bytes are kept under a 500 MB minimum: the size limit is the script's
// work, and the reader asks only for a number above zero. PROG|||2000|||9 after one kept file is
// reported as (2000, 1), because the reader counts for itself. In the last case the byte C3 is
// followed by a bar, which is not valid UTF-8; the lines after it are lost too, so DONE|||9 is not
// read and the scanned count stays 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, SearchLines,
    ::testing::Values(
        LineCase{"FileWithFourFields",
                 "FILE|||C:\\Jeux\\big.iso|||734003200|||2024-05-01 12:00:00\r\n",
                 {{kBig, 734003200}},
                 {0, 1}},
        LineCase{"PathKeptUntrimmed",
                 "FILE||| C:\\a b.iso |||734003200|||2024-05-01 12:00:00\n",
                 {{QStringLiteral(" C:\\a b.iso "), 734003200}},
                 {0, 1}},
        LineCase{"ThreeFieldsIgnored",
                 "FILE|||C:\\x.iso|||734003200\nFILE|||C:\\Jeux\\big.iso|||7|||t\n",
                 {{kBig, 7}},
                 {0, 1}},
        LineCase{
            "SizeZeroOrNotANumberIgnored",
            "FILE|||C:\\zero|||0|||t\nFILE|||C:\\nan|||beaucoup|||t\nFILE|||C:\\Jeux\\big.iso||| 9 |||t\n",
            {{kBig, 9}},
            {0, 1}},
        LineCase{"UnreadableTimeKept", "FILE|||C:\\Jeux\\big.iso|||42|||hier\n", {{kBig, 42}}, {0, 1}},
        LineCase{"ProgressCountsAndKeptFilesReported",
                 "PROG|||1000|||5\nFILE|||C:\\Jeux\\big.iso|||42|||t\nPROG|||2000|||9\n",
                 {{kBig, 42}},
                 {2000, 1}},
        LineCase{"UnreadableCountKeepsTheLast",
                 "PROG|||1000|||0\nPROG|||mille|||0\nFILE|||C:\\Jeux\\big.iso|||42|||t\n",
                 {{kBig, 42}},
                 {1000, 1}},
        LineCase{"EmptyCountKeepsTheLast",
                 "PROG|||1000|||0\nFILE|||C:\\Jeux\\big.iso|||42|||t\nDONE|||\n",
                 {{kBig, 42}},
                 {1000, 1}},
        LineCase{"DoneSetsTheCount",
                 "FILE|||C:\\Jeux\\big.iso|||42|||t\nDONE|||3456|||99\n",
                 {{kBig, 42}},
                 {3456, 1}},
        LineCase{"OtherLinesIgnored",
                 "Bonjour\nfile|||C:\\x|||5|||t\n FILE|||C:\\y|||5|||t\nFILE|||C:\\Jeux\\big.iso|||42|||t\n",
                 {{kBig, 42}},
                 {0, 1}},
        LineCase{"InvalidUtf8EndsTheReading",
                 QByteArray("FILE|||C:\\Jeux\\big.iso|||42|||t\nFILE|||C:\\caf\xC3|||43|||t\n"
                            "FILE|||C:\\later|||44|||t\nDONE|||9|||3\n"),
                 {{kBig, 42}},
                 {0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sizes arrive in rising order, 1000 to 60000, so the answer must be both cut and reversed. Of 60
// files the ten smallest, f1 to f10, are dropped, which leaves f60 first and f11 last. The final
// report still says 60, since it counts the hits and not the length of the list.
TEST_F(LargeFileSearch, SixtyHitsGiveTheFiftyLargestLargestFirst) {
    QByteArray output;
    for (int i = 1; i <= 60; ++i)
        output += "FILE|||C:\\f" + QByteArray::number(i) + "|||" + QByteArray::number(i * 1000) + "|||t\r\n";
    prints(output);
    const QList<LargeFileInfo> found = scan(QStringLiteral("C:\\")).files;
    ASSERT_EQ(found.size(), 50);
    EXPECT_EQ(found.front(), (LargeFileInfo{QStringLiteral("C:\\f60"), 60000}));
    EXPECT_EQ(found.back(), (LargeFileInfo{QStringLiteral("C:\\f11"), 11000}));
    // The sizes are all different, so a strict comparison is right here.
    for (int i = 1; i < found.size(); ++i) EXPECT_GT(found[i - 1].sizeBytes, found[i].sizeBytes);
    EXPECT_EQ(reports.back(), Report(0, 60));
}

TEST_F(LargeFileSearch, NothingKeptOrNoStartFallsBackToTheWalk) {
    // The search ends normally but prints no FILE line. An empty result is enough to bring on the
    // walk, whatever the DONE line says.
    prints("PROG|||1000|||0\r\nDONE|||1500|||0\r\n");
    EXPECT_TRUE(scan(QStringLiteral("C:\\")).files.isEmpty());
    EXPECT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(drives.listed.load(), 1) << "a root where nothing reaches the minimum is walked as well";

    // The start itself now fails. The count of list() calls goes from 1 to 2, so this scan did its
    // own walk.
    starter.failStart = true;
    EXPECT_TRUE(scan(QStringLiteral("C:\\")).files.isEmpty());
    EXPECT_EQ(drives.listed.load(), 2);
}

// ---------------------------------------------------------------- how the search ended

// Only a search that printed its DONE line and whose run the runner confirmed (exit code 0, its
// completion record) is the folder's answer; any other keeps what it found, marked as interrupted.
struct EndCase {
    const char* name;
    QByteArray output;
    int exitCode;
    // Passed to the fake child as ranScript; false plays a run that ends without its completion
    // record, even if the exit code is 0.
    bool ranToItsRecord;
    BS::LargeFileScanOutcome outcome;
};

class SearchEnd : public LargeFileSearch, public ::testing::WithParamInterface<EndCase> {};

// Each case prints the same one file, so the file list must be equal throughout and only the
// outcome may differ. ranScript is set before end(), because the run is judged once the child has
// ended.
TEST_P(SearchEnd, OnlyAConfirmedEndIsComplete) {
    const EndCase& c = GetParam();
    starter.behaviour = [c](FakeChild& child) {
        child.ranScript = c.ranToItsRecord;
        child.say(c.output);
        child.end(c.exitCode);
    };
    const BS::LargeFileScanResult result = scan(QStringLiteral("C:\\"));
    EXPECT_EQ(result.files, (QList<LargeFileInfo>{{kBig, 42}}));
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(drives.listed.load(), 0) << "what the search found is kept, not walked again";
    // The two values come from the UNREAD line: its second field is the number of folders, its
    // third the message of the first error.
    if (c.outcome == BS::LargeFileScanOutcome::PartlyRead) {
        EXPECT_EQ(result.unreadFolders, 3);
        EXPECT_EQ(result.unreadWhy, QStringLiteral("Access to the path 'C:\\x' is denied."));
    }
}

const QByteArray kFileThenDone = "FILE|||C:\\Jeux\\big.iso|||42|||t\r\nDONE|||7|||1\r\n";

// Apart from the first two, each case breaks one condition of a confirmed end and leaves the
// others whole. InvalidUtf8 has a good exit code and its record, but its DONE line stands after
// the bad byte and so is not read.
INSTANTIATE_TEST_SUITE_P(
    Ends, SearchEnd,
    ::testing::Values(
        EndCase{"DoneAndConfirmed", kFileThenDone, 0, true, BS::LargeFileScanOutcome::Complete},
        // Folders Windows refused to list: searched to its end, but not the folder's whole answer.
        EndCase{"FoldersUnread",
                "FILE|||C:\\Jeux\\big.iso|||42|||t\r\nUNREAD|||3|||Access to the path 'C:\\x' is denied.\r\n"
                "DONE|||7|||1\r\n",
                0, true, BS::LargeFileScanOutcome::PartlyRead},
        EndCase{"NoDoneLine", "FILE|||C:\\Jeux\\big.iso|||42|||t\r\n", 0, true,
                BS::LargeFileScanOutcome::Interrupted},
        EndCase{"FailedExit", kFileThenDone, 3, true, BS::LargeFileScanOutcome::Interrupted},
        EndCase{"NoCompletionRecord", kFileThenDone, 0, false, BS::LargeFileScanOutcome::Interrupted},
        EndCase{"Killed", kFileThenDone, -1, true, BS::LargeFileScanOutcome::Interrupted},
        EndCase{"InvalidUtf8", QByteArray("FILE|||C:\\Jeux\\big.iso|||42|||t\n\xC3\nDONE|||7|||1\n"), 0, true,
                BS::LargeFileScanOutcome::Interrupted}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike an interrupted search that kept a file, this one leaves nothing to return, so the walk's
// result replaces it, outcome included.
TEST_F(LargeFileSearch, APowerShellThatRunsNothingLeavesTheFolderToTheWalk) {
    starter.powerShellRunsNothing = true;
    const BS::LargeFileScanResult result = scan(QStringLiteral("C:\\"));
    EXPECT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(drives.listed.load(), 1) << "the search said nothing the walk could skip";
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_EQ(result.outcome, BS::LargeFileScanOutcome::Complete) << "the walk listed the whole folder";
}

// ---------------------------------------------------------------- cancels

TEST_F(LargeFileSearch, CancelMidStreamKillsTheSearchAndGivesWhatItKeptSorted) {
    // The child prints but does not end, so the scan stays open until the cancel stops it.
    starter.behaviour = [](FakeChild& child) {
        child.say("FILE|||C:\\small|||10|||t\nFILE|||C:\\large|||30|||t\nFILE|||C:\\mid|||20|||t\n");
    };
    auto slot = std::make_shared<BS::LargeFileScan>();
    auto running = BS::findLargeFiles(QStringLiteral("C:\\"), 1, recorder(), slot);
    // Four reports are the opening (0, 0) and one for each of the three files. Cancelling earlier
    // could lose a file that had not been read yet.
    VANTREL_EVENTUALLY(reports.size() >= 4u);
    ASSERT_EQ(starter.starts.size(), 1u);
    // While the search runs, the slot holds its child, which is how a cancel finds the process to
    // kill; afterwards the slot is empty again.
    EXPECT_EQ(slot->process(), starter.starts[0].child);
    await(BS::cancelLargeFileScan(slot));
    EXPECT_EQ(slot->process(), nullptr);
    EXPECT_TRUE(starter.starts[0].child->killed);
    const BS::LargeFileScanResult stopped = await(std::move(running));
    EXPECT_EQ(stopped.outcome, BS::LargeFileScanOutcome::Cancelled);
    const QList<LargeFileInfo> found = stopped.files;
    // The files came as 10, 30, 20, so this order shows that a cancelled scan is sorted as well.
    EXPECT_EQ(found, (QList<LargeFileInfo>{{QStringLiteral("C:\\large"), 30},
                                           {QStringLiteral("C:\\mid"), 20},
                                           {QStringLiteral("C:\\small"), 10}}));
    // At least one file was kept, so the cancel does not lead on to the walk.
    EXPECT_EQ(drives.listed.load(), 0);
}

TEST_F(LargeFileSearch, CancelBeforeAnyFileLeadsToAWalkThatStopsAtOnce) {
    starter.behaviour = [](FakeChild& child) { child.say("PROG|||1000|||0\n"); };
    auto slot = std::make_shared<BS::LargeFileScan>();
    auto running = BS::findLargeFiles(QStringLiteral("C:\\"), 1, recorder(), slot);
    // The opening report and the PROG line make two, so the search is under way but has kept
    // nothing when the cancel comes.
    VANTREL_EVENTUALLY(reports.size() >= 2u);
    await(BS::cancelLargeFileScan(slot));
    const BS::LargeFileScanResult stopped = await(std::move(running));
    EXPECT_TRUE(stopped.files.isEmpty());
    // A walk of the empty fake folder would otherwise end as Complete; Cancelled shows that the
    // walk heeds the slot's cancel.
    EXPECT_EQ(stopped.outcome, BS::LargeFileScanOutcome::Cancelled);
    // The fallback still opens the root once before it stops.
    EXPECT_EQ(drives.listed.load(), 1);
}

TEST_F(LargeFileSearch, ANewScanRightAfterACancelRunsOnWithItsOwnSlot) {
    // The first search says one line and never ends by itself; the second reports and ends.
    int started = 0;
    // The counter is captured by reference and tells the two children apart by the order in which
    // they start. Both scans are awaited before the test returns, so the variable outlives its
    // use.
    starter.behaviour = [&started](FakeChild& child) {
        if (++started == 1) {
            child.say("FILE|||C:\\old|||10|||t\n");
        } else {
            child.say("FILE|||C:\\new|||20|||t\n");
            // The delay keeps the second search alive while the first is being wound up, so a kill
            // that hit the wrong child would cost it the "newer" file. With the child as context
            // object, the timer does not fire once the child is gone.
            QTimer::singleShot(50, &child, [&child] {
                child.say("FILE|||C:\\newer|||30|||t\n");
                child.end();
            });
        }
    };
    auto first = std::make_shared<BS::LargeFileScan>();
    auto second = std::make_shared<BS::LargeFileScan>();
    auto old = BS::findLargeFiles(QStringLiteral("C:\\"), 1, recorder(), first);
    // Waits until the first search's file is counted, so that the cancelled scan has a result of
    // its own to return.
    VANTREL_EVENTUALLY(!reports.empty() && reports.back().second == 1);
    await(BS::cancelLargeFileScan(first));
    // Started before the first scan has been awaited, so the two can overlap. It gets no progress
    // callback, which leaves the recorded reports to the first scan.
    auto fresh = BS::findLargeFiles(QStringLiteral("C:\\"), 1, {}, second);
    EXPECT_EQ(await(std::move(old)).files, (QList<LargeFileInfo>{{QStringLiteral("C:\\old"), 10}}));
    EXPECT_FALSE(second->cancelled());
    EXPECT_EQ(await(std::move(fresh)).files,
              (QList<LargeFileInfo>{{QStringLiteral("C:\\newer"), 30}, {QStringLiteral("C:\\new"), 20}}));
    // Index 1 is the second start; the cancel reached only the child held by the first slot.
    EXPECT_FALSE(starter.starts[1].child->killed);
}

TEST_F(LargeFileSearch, CancellingAFinishedScanDoesNothing) {
    prints("FILE|||C:\\a|||10|||t\n");
    auto slot = std::make_shared<BS::LargeFileScan>();
    EXPECT_EQ(await(BS::findLargeFiles(QStringLiteral("C:\\"), 1, {}, slot)).files.size(), 1);
    // The scan has already been awaited, so its slot has no work left to stop; the next line shows
    // that a null slot is accepted as well.
    EXPECT_NO_THROW(await(BS::cancelLargeFileScan(slot)));
    EXPECT_NO_THROW(await(BS::cancelLargeFileScan(nullptr)));
}

}  // namespace large_file_search_test
}  // namespace vantrel::testing
