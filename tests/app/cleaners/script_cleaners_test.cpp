/*
 * Runs the script-driven cleaners against a fake launcher and a generated Windows tree, and checks
 * both the script that is sent and what its answer is turned into: freed bytes, a partial result
 * or an exception. Direct runs are read back through directScripts(); elevated ones are answered
 * through answerElevated, which keeps their text in `elevated`. Answers must be set up before a
 * cleaner is awaited. The update cache takes its figure from the EMPTIED record, while Windows.old
 * is measured on disk, so its fake answers have to delete real files.
 */
#include "app/services/boost/cleaners.h"
#include "app/services/boost/maintenance_error.h"
#include "app/services/boost/script_records.h"
#include "tests/app/cleaners/junk_tree.h"
#include "tests/support/async.h"
#include "tests/support/faulty_file_tree.h"
#include "tests/support/shared_elevation.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vantrel::BoostService {
namespace script_cleaners_test {

using testing::answerSharedElevation;
using testing::answerSharedElevationError;
using testing::await;
using testing::output;

// The removal both elevated cleaners share, as PowerShell must receive it: no Remove-Item and no
// -Recurse anywhere (both go through junctions in Windows PowerShell 5.1), links deleted as entries, and
// every folder Windows will not list and entry it will not delete counted as kept with its words.
const QString kExpectedRemoval = QString::fromUtf8(R"(function Get-VantrelFailure($Record) {
    $e = $Record.Exception
    if ($e -is [System.Management.Automation.MethodInvocationException] -and $e.InnerException) { $e = $e.InnerException }
    $e.Message
}
function Remove-VantrelFolderContents([string]$Folder) {
    $freed = [int64]0
    $kept = New-Object System.Collections.Generic.HashSet[string]
    $why = ''
    $folders = New-Object System.Collections.Generic.List[string]
    $pending = New-Object System.Collections.Generic.Stack[string]
    $pending.Push($Folder)
    while ($pending.Count -gt 0) {
        $current = $pending.Pop()
        try { $entries = @(Get-ChildItem -LiteralPath $current -Force -ErrorAction Stop) }
        catch {
            [void]$kept.Add($current)
            if (-not $why) { $why = Get-VantrelFailure $_ }
            continue
        }
        foreach ($entry in $entries) {
            try {
                if (([int]$entry.Attributes -band 1024) -ne 0) {
                    if ($entry.PSIsContainer) { [System.IO.Directory]::Delete($entry.FullName, $false) }
                    else { [System.IO.File]::Delete($entry.FullName) }
                } elseif ($entry.PSIsContainer) {
                    $folders.Add($entry.FullName)
                    $pending.Push($entry.FullName)
                } else {
                    $size = [int64]$entry.Length
                    $entry.Attributes = 'Normal'
                    [System.IO.File]::Delete($entry.FullName)
                    $freed += $size
                }
            } catch {
                [void]$kept.Add($entry.FullName)
                if (-not $why) { $why = Get-VantrelFailure $_ }
            }
        }
    }
    for ($i = $folders.Count - 1; $i -ge 0; $i--) {
        try { [System.IO.Directory]::Delete($folders[$i], $false) }
        catch {
            [void]$kept.Add($folders[$i])
            if (-not $why) { $why = Get-VantrelFailure $_ }
        }
    }
    [pscustomobject]@{ Freed = $freed; Kept = $kept.Count; Why = $why }
}
)");

// Adds the elevated side to the tree fixture: a way to answer those runs and a log of their
// scripts.
class ScriptCleaners : public testing::JunkTreeTest {
protected:
    // Every elevated run prints what `answer` gives for its script; the scripts are kept.
    void answerElevated(std::function<QString(const QString&)> answer) {
        // `answer` is copied into the handler, so a lambda passed in may go out of scope. A later
        // call replaces the answer for the runs that follow it, which the test of kept entries
        // relies on, but does not clear `elevated`.
        answerSharedElevation(fake, [this, answer](const QString& script) {
            elevated << script;
            return answer(script);
        });
    }
    // Full text of the elevated scripts in the order they ran, for the whole test. Direct runs do
    // not appear here.
    QStringList elevated;
};

// The target is looked at with every error stopping the run but "not there"; the record is the last line.
const QString kExpectedTargetCheck = QStringLiteral(
    "$emptied = [pscustomobject]@{ Freed = [int64]0; Kept = 0; Why = '' }\n"
    "$item = $null\n"
    "try { $item = Get-Item -LiteralPath $target -Force -ErrorAction Stop }\n"
    "catch { if ($_.CategoryInfo.Category -ne 'ObjectNotFound') { throw } }\n"
    "if ($item -and $item.PSIsContainer -and ([int]$item.Attributes -band 1024) -eq 0) {\n");
// Stands after the closing brace of the target check, so a target that is absent or is a link
// still gives a record, with zero freed and zero kept. With 4096 bytes freed and nothing kept it
// prints "EMPTIED|||4096|||0|||", the last field being empty.
const QString kExpectedRecord =
    QStringLiteral("'EMPTIED|||' + $emptied.Freed + '|||' + $emptied.Kept + '|||' + (Clean $emptied.Why)");

// The script is compared as a whole, so any change to its wording or line breaks has to be made
// here as well. The Clean function is taken from the production constant and is therefore not
// pinned by this comparison.
TEST_F(ScriptCleaners, UpdateCacheScriptIsTheLinkSafeRemovalOfTheDownloadFolder) {
    answerElevated([](const QString&) { return QStringLiteral("EMPTIED|||4096|||0|||\r\n"); });
    EXPECT_EQ(await(clearUpdateCache()).freedBytes, 4096);
    ASSERT_EQ(elevated.size(), 1);
    EXPECT_EQ(elevated[0], QString::fromLatin1(scriptrecords::kCleanFunction) + kExpectedRemoval +
                               QStringLiteral("$target = '") +
                               path(QStringLiteral("Windows/SoftwareDistribution/Download")) +
                               QStringLiteral("'\n") + kExpectedTargetCheck +
                               QStringLiteral("    $emptied = Remove-VantrelFolderContents $target\n}\n") +
                               kExpectedRecord);
    // The elevated run must be the only one: no direct script may come before or after it.
    EXPECT_TRUE(directScripts().isEmpty());
}

TEST_F(ScriptCleaners, WindowsOldScriptRemovesTheFolderTheSameWayAndConfirms) {
    // The folder has to exist, because without one the cleaner returns before it launches anything
    // and `elevated` would stay empty.
    fill(QStringLiteral("Windows.old"));
    // The answer really deletes the folder: the cleaner looks at the disk afterwards, and a record
    // alone would not count as a removal.
    answerElevated([this](const QString&) {
        QDir(path(QStringLiteral("Windows.old"))).removeRecursively();
        return QStringLiteral("EMPTIED|||0|||0|||");
    });
    await(clearWindowsOld());
    ASSERT_EQ(elevated.size(), 1);
    // The folder itself is deleted only when nothing was kept inside it. That delete is not
    // recursive, so it would fail on a folder with entries left and hide the first reason behind
    // its own.
    EXPECT_EQ(elevated[0],
              QString::fromLatin1(scriptrecords::kCleanFunction) + kExpectedRemoval +
                  QStringLiteral("$target = '") + path(QStringLiteral("Windows.old")) +
                  QStringLiteral("'\n") + kExpectedTargetCheck +
                  QStringLiteral("    $emptied = Remove-VantrelFolderContents $target\n"
                                 "    if ($emptied.Kept -eq 0) {\n"
                                 "        try { [System.IO.Directory]::Delete($target, $false) }\n"
                                 "        catch { $emptied.Kept = 1; $emptied.Why = "
                                 "Get-VantrelFailure $_ }\n"
                                 "    }\n"
                                 "}\n") +
                  kExpectedRecord);
    // The comparison above takes the Clean function as it comes, so this search is what keeps the
    // banned words out of that part too.
    for (const QString& script : elevated) {
        EXPECT_FALSE(script.contains(QLatin1String("Remove-Item")));
        EXPECT_FALSE(script.contains(QLatin1String("-Recurse")));
        EXPECT_FALSE(script.contains(QLatin1String("SilentlyContinue")));
    }
}

// What Windows kept of the download cache is named beside what was freed; nothing freed and entries
// kept is no emptying at all.
TEST_F(ScriptCleaners, UpdateCacheEntriesWindowsKeptAreNamedNeverCountedFreed) {
    // Something freed and something kept is a partial success: the 4096 bytes are returned and the
    // two entries go into failedParts with the reason Windows gave.
    answerElevated([](const QString&) {
        return QStringLiteral("EMPTIED|||4096|||2|||Access to the path 'x.cab' is denied.");
    });
    const BoostResult part = await(clearUpdateCache());
    EXPECT_EQ(part.freedBytes, 4096);
    EXPECT_EQ(part.failedParts, QStringList{QStringLiteral(
                                    "Cache Windows Update (2 élément(s) conservé(s) par Windows : Access "
                                    "to the path 'x.cab' is denied.)")});
    // Zero freed is an error here because one entry was kept. Zero freed and zero kept is an
    // ordinary success, as the "nothingToFree" case shows.
    answerElevated([](const QString&) { return QStringLiteral("EMPTIED|||0|||1|||Accès refusé."); });
    try {
        await(clearUpdateCache());
        FAIL() << "nothing freed and an entry kept read as done";
    } catch (const MaintenanceError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Cache Windows Update non vidé : 1 élément(s) conservé(s) par "
                                           "Windows : Accès refusé."));
    }
}

// The three files add up to 498 bytes, but b cannot be listed when the folder is measured, so its
// 277 are unknown and the figure is 100 + 121 = 221, marked as a lower bound. The 498 in the
// record is not used.
TEST_F(ScriptCleaners, WindowsOldWithAnUnlistableFolderGivesAtLeastWhatItCounted) {
    testing::FaultyFileTree files;
    put(QStringLiteral("Windows.old/a.bin"), 100);
    put(QStringLiteral("Windows.old/b/system.bin"), 277);
    put(QStringLiteral("Windows.old/c.bin"), 121);
    files.failListing(path(QStringLiteral("Windows.old/b")));
    // The elevated removal reaches everything.
    answerElevated([this](const QString&) {
        QDir(path(QStringLiteral("Windows.old"))).removeRecursively();
        return QStringLiteral("EMPTIED|||498|||0|||");
    });
    const BoostResult result = await(clearWindowsOld());
    EXPECT_EQ(result.freedBytes, 221);
    EXPECT_TRUE(result.partial);
    EXPECT_TRUE(result.freedText().startsWith(QStringLiteral("au moins ")));

    // Everything readable: the figure is whole.
    put(QStringLiteral("Windows.old/a.bin"), 100);
    // The first run deleted the tree, so a.bin is now alone and the folder that cannot be listed
    // is gone. The same answer still prints 498, yet 100 is the result, since the measure decides.
    const BoostResult whole = await(clearWindowsOld());
    EXPECT_EQ(whole.freedBytes, 100);
    EXPECT_FALSE(whole.partial);
    EXPECT_EQ(whole.freedText(), whole.freedFormatted());
}

// Inside a single-quoted PowerShell string a quote is written twice, and PowerShell takes the
// typographic quotes ‘ and ’ for single quotes as well. Left single, any of them would end the
// string early and the rest of the path would be read as code.
TEST_F(ScriptCleaners, ATargetPathIsQuotedIntoTheScript) {
    const QString odd = home.root() + QStringLiteral("/it's ‘odd’");
    QDir().mkpath(odd);
    // Replaces the root set by the fixture for the cleaner only: `root` and path() still name the
    // old folder, which is why the expected path is built from home.root().
    env.set("VANTREL_WINDOWS_ROOT", odd);
    answerElevated([](const QString&) { return QStringLiteral("EMPTIED|||0|||0|||"); });
    await(clearUpdateCache());
    ASSERT_EQ(elevated.size(), 1);
    EXPECT_TRUE(
        elevated[0].contains(QStringLiteral("$target = '") + home.root() +
                             QStringLiteral("/it''s ‘‘odd’’/Windows/SoftwareDistribution/Download'\n")));
}

// Shared by the update cache and the recycle bin cases. A null output has a meaning for the update
// cache alone; the bin's test passes the text straight on.
struct CountCase {
    const char* name;
    const char* output;  // nullptr: the prompt is refused
    qint64 count;        // -1: the operation fails
};

// ScriptCleaners already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class UpdateCacheAnswers : public ScriptCleaners, public ::testing::WithParamInterface<CountCase> {};

TEST_P(UpdateCacheAnswers, OnlyADecimalCountIsFreedSpace) {
    const CountCase& c = GetParam();
    if (c.output) {
        answerElevated([&c](const QString&) { return QString::fromUtf8(c.output); });
    } else {
        // No answer function is needed, as the last argument makes the prompt refused before any
        // script could run.
        answerSharedElevation(fake, {}, true);
    }
    if (c.count >= 0) {
        EXPECT_EQ(await(clearUpdateCache()).freedBytes, c.count);
        return;
    }
    try {
        await(clearUpdateCache());
        FAIL() << "no error";
    } catch (const MaintenanceError& e) {
        // A refused prompt, an error text and a malformed record must all read as "not emptied",
        // so the prefix is checked and the reason after it is left free.
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Cache Windows Update non vidé : "))) << e.what();
    }
}

// The answer is trimmed and its last line must be the record. "recordNotLast" holds a valid 42 but
// ends with an error line, so it fails, and a bare number is refused because the EMPTIED marker is
// missing. Signs and fractions in the freed field fail too, instead of being read as zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCacheAnswers,
    ::testing::Values(CountCase{"emptied", "EMPTIED|||123456789|||0|||", 123456789},
                      CountCase{"emptiedWithLineEnd", " EMPTIED|||42|||0||| \r\n", 42},
                      CountCase{"nothingToFree", "EMPTIED|||0|||0|||", 0},
                      CountCase{"bareNumber", "123456789", -1},
                      CountCase{"errorText", "ERROR:Accès refusé", -1},
                      CountCase{"errorRecord", "Get-ChildItem : Access is denied\r\nAt line:1 char:1", -1},
                      CountCase{"empty", "", -1}, CountCase{"negative", "EMPTIED|||-5|||0|||", -1},
                      CountCase{"decimal", "EMPTIED|||12.5|||0|||", -1},
                      CountCase{"recordNotLast", "EMPTIED|||42|||0|||\r\nGet-Item : boom", -1},
                      CountCase{"refusedPrompt", nullptr, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Here the elevation breaks with an error of its own instead of returning text; the caller must
// still see a MaintenanceError.
TEST_F(ScriptCleaners, AnElevationThatStopsOnAnErrorIsAFailureOfTheUpdateCache) {
    answerSharedElevationError(fake, QStringLiteral("Accès refusé"));
    EXPECT_THROW(await(clearUpdateCache()), MaintenanceError);
}

// Three forms are told apart: text after "ERROR:" is passed on trimmed and without the marker, a
// blank answer gets a fixed sentence, and anything else is quoted by its first line only, so "At
// line:1" is dropped.
TEST(ScriptAnswers, UnexpectedAnswersAreExplainedInFrench) {
    EXPECT_EQ(_unexpectedAnswer(QStringLiteral("ERROR:L'opération a été annulée par l'utilisateur.\r\n")),
              QStringLiteral("L'opération a été annulée par l'utilisateur."));
    EXPECT_EQ(_unexpectedAnswer(QStringLiteral("  ")), QStringLiteral("Windows n'a rien répondu"));
    EXPECT_EQ(_unexpectedAnswer(QStringLiteral("Get-Volume : boom\r\nAt line:1")),
              QStringLiteral("réponse inattendue de Windows (Get-Volume : boom)"));
}

class RecycleBinSize : public ScriptCleaners, public ::testing::WithParamInterface<CountCase> {};

// Anything but a count is no size: an unreadable bin was shown as "0 o".
TEST_P(RecycleBinSize, IsTheNumberPrintedElseUnknown) {
    fake.setDefault(output(GetParam().output));
    // The run itself ended well, so an answer that is not a count gives ReadingUnavailable. A run
    // that failed gives PsRunError instead, whatever it printed.
    if (GetParam().count < 0)
        EXPECT_THROW(await(getRecycleBinSize()), ReadingUnavailable);
    else
        EXPECT_EQ(await(getRecycleBinSize()), GetParam().count);
    EXPECT_EQ(directScripts(), QStringList{kRecycleBinSizeScript});
}

INSTANTIATE_TEST_SUITE_P(Cases, RecycleBinSize,
                         ::testing::Values(CountCase{"number", "52428800\r\n", 52428800},
                                           CountCase{"zero", "0", 0},
                                           CountCase{"errorText", "ERROR:Accès refusé", -1},
                                           CountCase{"errorRecord", "Get-ChildItem : boom\r\nAt line:1", -1},
                                           CountCase{"empty", "", -1}, CountCase{"negative", "-20", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptCleaners, ARecycleBinReadingThatFailedIsNoSizeWhateverItPrinted) {
    // "0" would be a valid size, as the "zero" case shows, so only the exit status of 1 can cause
    // the error.
    fake.setDefault(output("0", 1));
    EXPECT_THROW(await(getRecycleBinSize()), PsRunError);
}

// What the size script prints before and after the emptying, and the result expected from the two.
struct BinCase {
    const char* name;
    const char* before;
    const char* after;
    qint64 freed;
    bool partial = false;  // a measure was missing: the figure is a lower bound
};

class EmptyRecycleBin : public ScriptCleaners, public ::testing::WithParamInterface<BinCase> {};

TEST_P(EmptyRecycleBin, FreesTheDifferenceNeverBelowZero) {
    fake.onScript(QStringLiteral("Clear-RecycleBin"), QByteArray("OK"));
    std::vector<QByteArray> sizes{GetParam().before, GetParam().after};
    // Both measures send the same script, so the answers are told apart by a counter: the first
    // call gets `before`, the second `after`. The index is capped at 1, so a further call would
    // repeat `after` instead of reading past the vector. The lambda is mutable because it keeps
    // the counter between calls.
    fake.onScript(QStringLiteral("$Recycle.Bin"),
                  [sizes, n = 0](const auto&) mutable { return output(sizes[std::min<size_t>(n++, 1)]); });
    const BoostResult result = await(emptyRecycleBin());
    EXPECT_EQ(result.freedBytes, GetParam().freed);
    EXPECT_EQ(result.partial, GetParam().partial);
    // The order is measure, empty, measure. It holds for the unreadable cases too: a first measure
    // that fails does not stop the bin from being emptied.
    EXPECT_EQ(directScripts(),
              (QStringList{kRecycleBinSizeScript, kClearRecycleBinScript, kRecycleBinSizeScript}));
}

// 1000 then 400 gives 600. 400 then 1000 would give -600 and is held at 0, without being partial,
// as both measures were read. When either measure is missing no difference can be taken, so the
// result is 0 and partial rather than an exception.
INSTANTIATE_TEST_SUITE_P(Cases, EmptyRecycleBin,
                         ::testing::Values(BinCase{"emptied", "1000", "400", 600},
                                           BinCase{"largerAfterwards", "400", "1000", 0},
                                           BinCase{"alreadyEmpty", "0", "0", 0},
                                           BinCase{"unreadable", "ERROR:boom", "", 0, true},
                                           BinCase{"unreadableAfterwards", "1000", "", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptCleaners, TheCommandCleanersRunTheirToolsDirectlyAndFreeNothing) {
    // The flush needs a printed "OK" to count as done; the other two cleaners are content here
    // with the fake's default answer.
    fake.onScript(QStringLiteral("ipconfig /flushdns"), QByteArray("OK"));
    EXPECT_EQ(await(flushDnsCache()).freedBytes, 0);
    EXPECT_EQ(await(clearOldEventLogs()).freedBytes, 0);
    await(clearIconCache());
    const QStringList scripts = directScripts();
    // The indexes below follow the order of the three calls above, one script for each cleaner.
    ASSERT_EQ(scripts.size(), 3);
    EXPECT_TRUE(scripts[0].contains(QStringLiteral("ipconfig /flushdns")));
    for (const char* log : {"Application", "System", "Setup"})
        EXPECT_TRUE(scripts[1].contains(QStringLiteral("wevtutil cl ") + QLatin1String(log))) << log;
    EXPECT_TRUE(scripts[2].contains(QStringLiteral("ie4uinit.exe -show")));
    EXPECT_TRUE(elevated.isEmpty());
}

TEST_F(ScriptCleaners, ACommandCleanerWhoseRunFailedIsNotReportedDone) {
    // What the script printed does not count: only its status does.
    fake.setDefault(output("OK\r\n0", 1));
    EXPECT_THROW(await(flushDnsCache()), MaintenanceError);
    EXPECT_THROW(await(clearOldEventLogs()), MaintenanceError);
    EXPECT_THROW(await(clearIconCache()), MaintenanceError);
}

// A PowerShell that ran nothing and ended well confirms neither the flush nor the emptied bin.
TEST_F(ScriptCleaners, ARunThatPrintedNothingConfirmsNoFlushAndNoEmptying) {
    fake.setDefault(output(""));
    EXPECT_THROW(await(flushDnsCache()), MaintenanceError);
    // An unconfirmed emptying is an error, whereas an unreadable size merely makes the result
    // partial.
    EXPECT_THROW(await(emptyRecycleBin()), MaintenanceError);
}

TEST_F(ScriptCleaners, WithoutPowerShellThePowerShellCleanersFail) {
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(getRecycleBinSize()), ProcessStartError);
    EXPECT_THROW(await(emptyRecycleBin()), ProcessStartError);
    // The elevated route may wrap the start failure in another type, so only std::exception is
    // asked for here.
    EXPECT_THROW(await(clearUpdateCache()), std::exception);
    EXPECT_THROW(await(flushDnsCache()), ProcessStartError);
    EXPECT_THROW(await(clearOldEventLogs()), ProcessStartError);
    EXPECT_THROW(await(clearIconCache()), ProcessStartError);
    // Nor does Windows.old: nothing was removed, and that is said, not shown as "0 o".
    const qint64 planted = fill(QStringLiteral("Windows.old"));
    ASSERT_GT(planted, 0);
    // The folder must exist for this call to get as far as starting PowerShell; with no
    // Windows.old it would return 0 without an error.
    EXPECT_THROW(await(clearWindowsOld()), ProcessStartError);
    EXPECT_TRUE(exists(QStringLiteral("Windows.old/a.bin")));
}

// One way an elevated run can end: `run` stands in for the script by changing the folder and
// returning the printed text.
struct WindowsOldCase {
    const char* name;
    // What the elevated run does to the folder and prints; nullptr: the prompt is refused.
    std::function<QString(const QString& folder)> run;
    bool removedEverything;
};

class WindowsOld : public ScriptCleaners, public ::testing::WithParamInterface<WindowsOldCase> {};

TEST_P(WindowsOld, CountsOnlyWhatAFinishedRemovalTookAway) {
    // nextSize starts at 107 and rises by 7, so the four files hold 107 + 114 + 121 + 128 = 470
    // bytes. The two fill calls may run in either order without changing that sum.
    const qint64 planted =
        fill(QStringLiteral("Windows.old")) + fill(QStringLiteral("Windows.old/Users/ana"));
    const QString folder = path(QStringLiteral("Windows.old"));
    // A case built with nullptr holds an empty std::function, which tests false and must not be
    // called; it selects the refused prompt.
    if (GetParam().run) {
        answerElevated([folder, run = GetParam().run](const QString&) { return run(folder); });
    } else {
        answerSharedElevation(fake, {}, true);
    }
    // A removal that did not finish, or took nothing away, is a failure and never "0 o libérés".
    if (GetParam().removedEverything) {
        EXPECT_EQ(await(clearWindowsOld()).freedBytes, planted);
    } else {
        EXPECT_THROW(await(clearWindowsOld()), MaintenanceError);
    }
    // In the failing cases the folder must still be there, so the exception does not hide a
    // removal that took place.
    EXPECT_EQ(exists(QStringLiteral("Windows.old")), !GetParam().removedEverything);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsOld,
    ::testing::Values(
        WindowsOldCase{"removed",
                       [](const QString& folder) {
                           QDir(folder).removeRecursively();
                           // The record says 0 although everything went, and 470 is still
                           // expected: the freed figure is the size measured on disk, not the
                           // number printed.
                           return QStringLiteral("EMPTIED|||0|||0|||");
                       },
                       true},
        WindowsOldCase{"refusedPrompt", nullptr, false},
        WindowsOldCase{"nothingRemovable",
                       [](const QString&) { return QStringLiteral("EMPTIED|||0|||3|||Accès refusé."); },
                       false},
        WindowsOldCase{"noRecord", [](const QString&) { return QStringLiteral("OK"); }, false},
        WindowsOldCase{"stoppedOnAnError",
                       [](const QString&) { return QStringLiteral("Exception : boom\r\nAt line:1"); },
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

// The kept part holds 107 + 114 = 221 bytes and the removed one 121 + 128 = 249, so counting the
// wrong part, or both, gives another number.
TEST_F(ScriptCleaners, PartOfWindowsOldLeftBehindIsNotCounted) {
    const qint64 kept = fill(QStringLiteral("Windows.old/kept"));
    const qint64 gone = fill(QStringLiteral("Windows.old/gone"));
    const QString folder = path(QStringLiteral("Windows.old/gone"));
    answerElevated([folder](const QString&) {
        QDir(folder).removeRecursively();
        return QStringLiteral("EMPTIED|||0|||3|||Accès refusé.");
    });
    // The record is the one of "nothingRemovable", which throws. Here the measure shows that 249
    // bytes did go, so the call succeeds with that figure.
    EXPECT_EQ(await(clearWindowsOld()).freedBytes, gone);
    EXPECT_TRUE(exists(QStringLiteral("Windows.old/kept/a.bin")));
    EXPECT_GT(kept, 0);
}

TEST_F(ScriptCleaners, NoWindowsOldNoPrompt) {
    EXPECT_EQ(await(clearWindowsOld()).freedBytes, 0);
    // With nothing to remove no process may be started at all, so the user is not asked for
    // elevation in vain.
    EXPECT_TRUE(fake.calls().empty());
}

// A Windows.old whose status Windows will not show is not known to be absent: never "0 o libérés".
TEST_F(ScriptCleaners, AWindowsOldThatCannotBeSeenIsUnverifiedNeverAbsent) {
    testing::FaultyFileTree files;
    put(QStringLiteral("Windows.old/Windows/old.bin"), 10);
    // Set after the file is written, so the folder exists on disk and just its status is refused.
    // Taking that for absence would return 0 as in the previous test.
    files.refuseStatus(path(QStringLiteral("Windows.old")));
    try {
        await(clearWindowsOld());
        FAIL() << "read as absent";
    } catch (const MaintenanceError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            QStringLiteral("Dossier Windows.old non vérifié : ") + path(QStringLiteral("Windows.old"))))
            << e.what();
    }
    // The check comes before the elevation: a folder that could not be verified must not lead to a
    // prompt.
    EXPECT_TRUE(fake.calls().empty());
}

}  // namespace script_cleaners_test
}  // namespace vantrel::BoostService
