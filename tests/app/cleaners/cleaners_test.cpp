/*
 * Runs the junk cleaners and the size probes against a generated Windows tree and checks both the
 * reported bytes and what is left on disk. The fixture plants files in every place the cleaners
 * know and records each size; a table row then names one function, its environment and the places
 * it may touch. After the call, the recorded sizes give the expected total, and every planted file
 * is checked for being gone or still there. Further tests remove the root, or make listings and
 * deletions fail, to tell a cleaner that must throw from one that reports a failed part. Planting
 * comes before the call under test, because the expectations are computed from that record.
 */
#include "app/services/boost/cleaners.h"
#include "app/services/boost/folder_routines.h"
#include "tests/app/cleaners/junk_tree.h"
#include "tests/support/async.h"
#include "tests/support/faulty_file_tree.h"

#include <QDirIterator>
#include <QMap>

#include <gtest/gtest.h>

#include <ostream>

#include <utility>
#include <vector>

namespace vantrel::BoostService {
namespace cleaners_test {

using testing::await;
using testing::FaultyFileTree;

// These bases are relative to the test root, and path() turns them into real paths. They must stay
// above the lists below: constants at namespace scope are initialised from top to bottom, and
// those lists are built from them.
const QString L = QStringLiteral("Users/ana/AppData/Local");
const QString R = QStringLiteral("Users/ana/AppData/Roaming");
const QString PD = QStringLiteral("ProgramData");
const QString PF = QStringLiteral("Program Files (x86)");
const QString W = QStringLiteral("Windows");

QString under(const QString& base, const char* relative) {
    return base + QLatin1Char('/') + QString::fromUtf8(relative);
}

// These four hang off LOCALAPPDATA while the Firefox cache hangs off APPDATA. That split is why
// blanking one variable leaves four browser places unresolved and blanking the other leaves one.
const QStringList kBrowserCaches{under(L, "Google/Chrome/User Data/Default/Cache"),
                                 under(L, "Google/Chrome/User Data/Default/Code Cache"),
                                 under(L, "Microsoft/Edge/User Data/Default/Cache"),
                                 under(L, "Microsoft/Edge/User Data/Default/Code Cache")};
const QString kFirefoxCache = under(R, "Mozilla/Firefox/Profiles/a.default/cache2");
const QStringList kThumbnails{under(L, "Microsoft/Windows/Explorer/thumbcache_32.db"),
                              under(L, "Microsoft/Windows/Explorer/thumbcache_256.db")};
// Three places under APPDATA: the number the case without APPDATA expects to be reported as not
// found.
const QStringList kDiscord{under(R, "discord/Cache"), under(R, "discord/Code Cache"),
                           under(R, "discord/GPUCache")};
const QStringList kSpotify{under(L, "Spotify/Storage"), under(L, "Spotify/Data")};
// Under neither user folder, so the Steam caches must be emptied even when APPDATA or LOCALAPPDATA
// is blank.
const QStringList kSteam{under(PF, "Steam/appcache/httpcache"), under(PF, "Steam/appcache/shader")};
// Together with the two Spotify folders, these three make the five places lost when LOCALAPPDATA
// is blank.
const QStringList kTeams{under(L, "Microsoft/Teams/Cache"), under(L, "Microsoft/Teams/GPUCache"),
                         under(L, "Microsoft/Teams/Code Cache")};
const QStringList kOffice{under(L, "Microsoft/Office/16.0/OfficeFileCache"),
                          under(L, "Microsoft/Office/15.0/OfficeFileCache")};
const QStringList kStore{under(L, "Packages/Microsoft.WindowsStore_8wekyb3d8bbwe/LocalCache"),
                         under(L, "Microsoft/Windows/INetCache/IE")};
const QStringList kProgramDataWer{under(PD, "Microsoft/Windows/WER/ReportArchive"),
                                  under(PD, "Microsoft/Windows/WER/ReportQueue"),
                                  under(PD, "Microsoft/Windows/WER/Temp")};
// A single file and not a folder, so it is planted under its own name and matched exactly.
const QString kMemoryDump = under(W, "MEMORY.DMP");

// Every place of every cleaner, each holding files of sizes no other place has, plus what must stay:
// a Firefox profile without cache2, a file loose in the profiles folder, an icon cache beside the
// thumbnails, a TEMP folder of LOCALAPPDATA and one outside the root.
class JunkCleaners : public testing::JunkTreeTest {
protected:
    // Plants the whole tree for every case, not just the places of the cleaner under test, so that
    // a cleaner reaching into another's folder is noticed. "../OutsideTemp" lands beside the root
    // and is recorded like the rest, which lets the checks prove that it survives.
    void plantAll(bool memoryDump = true) {
        QStringList places{under(W, "Temp"),
                           under(W, "Prefetch"),
                           under(W, "SoftwareDistribution/Download"),
                           under(W, "SoftwareDistribution/DeliveryOptimization"),
                           under(W,
                                 "ServiceProfiles/NetworkService/AppData/Local/Microsoft/Windows/"
                                 "DeliveryOptimization/Cache"),
                           under(W, "Minidump"),
                           under(W, "LiveKernelReports"),
                           under(L, "Temp"),
                           under(L, "Microsoft/Windows/WER"),
                           under(L, "CrashDumps"),
                           kFirefoxCache,
                           QStringLiteral("../OutsideTemp")};
        places << kBrowserCaches << kDiscord << kSpotify << kSteam << kTeams << kOffice << kStore
               << kProgramDataWer;
        for (const QString& place : places) plant(place);
        plantFile(under(R, "Mozilla/Firefox/Profiles/b.nocache/prefs.js"));
        plantFile(under(R, "Mozilla/Firefox/Profiles/loose.txt"));
        for (const QString& file : kThumbnails) plantFile(file);
        plantFile(under(L, "Microsoft/Windows/Explorer/iconcache_16.db"));
        if (memoryDump) plantFile(kMemoryDump);
    }

    // One file sits directly in the place and one in a subfolder, so a cleaner or probe that stops
    // at the first level gives a wrong total.
    void plant(const QString& place) {
        for (const char* name : {"a.bin", "nested/b.bin"})
            plantFile(place + QLatin1Char('/') + QLatin1String(name));
    }
    // The size is recorded along with the file, so expectations come from what was written and not
    // from the disk after a cleaner has run. Files created in another way are unknown to the
    // checks.
    void plantFile(const QString& file) {
        const qint64 size = nextSize();
        put(file, size);
        planted[file] = size;
    }

    // The bytes planted under these places (or these exact files).
    qint64 bytesOf(const QStringList& placesOrFiles) const {
        // Walks the files and not the places, so a file is counted once even if two entries of the
        // list cover it. An empty list gives 0.
        qint64 sum = 0;
        for (auto it = planted.begin(); it != planted.end(); ++it) {
            if (covered(it.key(), placesOrFiles)) sum += it.value();
        }
        return sum;
    }
    static bool covered(const QString& file, const QStringList& placesOrFiles) {
        for (const QString& p : placesOrFiles) {
            // The slash keeps the match on whole folder names: "Windows/Temp" covers
            // "Windows/Temp/nested/b.bin" but would not cover "Windows/Temporary/b.bin". The
            // comparison is case-sensitive.
            if (file == p || file.startsWith(p + QLatin1Char('/'))) return true;
        }
        return false;
    }
    // Every planted file is gone exactly when it lies under one of these; the places stay as folders.
    void expectOnlyGone(const QStringList& placesOrFiles) const {
        // The comparison works in both directions: a covered file that is still there fails, and
        // so does an uncovered file that is gone. With an empty list, every planted file must
        // still exist.
        for (auto it = planted.begin(); it != planted.end(); ++it) {
            EXPECT_EQ(exists(it.key()), !covered(it.key(), placesOrFiles)) << it.key().toStdString();
        }
        for (const QString& p : placesOrFiles) {
            // An entry that is itself a planted file, such as a thumbnail database, has no folder
            // to look into; its absence was already checked above.
            if (!planted.contains(p)) {
                EXPECT_TRUE(emptied(p)) << p.toStdString();
            }
        }
    }

    // Path relative to the root, mapped to the size written. Planting the same path again replaces
    // the old size.
    QMap<QString, qint64> planted;
};

using Cleaner = QCoro::Task<BoostResult> (*)();

// The name is both the test's suffix and the key into the table of unresolved places, so renaming
// a case means changing both. It must be unique and made of characters GoogleTest accepts in a
// test name.
struct CleanerCase {
    const char* name;
    Cleaner cleaner;
    std::vector<std::pair<const char*, const char*>> env;  // a value starting with '@' is under the root
    // Whatever this list leaves out is expected to survive, so a case states what is deleted and
    // also, by omission, what is kept.
    QStringList gone;
    // False in the one case showing that an absent MEMORY.DMP is no failure: the cleaner must
    // still report no failed part.
    bool memoryDump = true;
};

class CleanerTable : public JunkCleaners, public ::testing::WithParamInterface<CleanerCase> {};

// Plants the tree, applies the case's variables, then expects either an exception or an exact byte
// count with an exact list of failed parts. The state of the disk is checked in both outcomes.
TEST_P(CleanerTable, EmptiesItsPlacesAndNothingElse) {
    const CleanerCase& c = GetParam();
    plantAll(c.memoryDump);
    for (const auto& [name, value] : c.env) {
        const QString text = QString::fromUtf8(value);
        // "@Users/ana/AppData/Local/Temp" becomes that folder's path under the test root, known
        // only at run time. An empty text has no '@' and sets the variable to blank, which is not
        // the same as unsetting it.
        env.set(name, text.startsWith(QLatin1Char('@')) ? path(text.mid(1)) : text);
    }
    // The places a blank variable or a place outside the root left unresolved: a cleaner none of whose
    // places was resolved fails; one that could work on some names the others.
    static const QMap<QString, int> unresolved{{QStringLiteral("userTempOutsideTheRoot"), -1},
                                               {QStringLiteral("browsersWithoutAppData"), 1},
                                               {QStringLiteral("browsersWithoutLocalAppData"), 4},
                                               {QStringLiteral("errorReportsWithoutLocalAppData"), 1},
                                               {QStringLiteral("appCachesWithoutLocalAppData"), 5},
                                               {QStringLiteral("appCachesWithoutAppData"), 3},
                                               {QStringLiteral("officeWithoutLocalAppData"), -1},
                                               {QStringLiteral("storeWithoutLocalAppData"), -1}};
    // A case missing from the table gets 0 and must report no failed part. A negative number means
    // that the cleaner must throw, and a positive one is the count it must name.
    const int missing = unresolved.value(QString::fromUtf8(c.name), 0);
    if (missing < 0) {
        EXPECT_THROW(await(c.cleaner()), FolderAccessError);
    } else {
        const BoostResult result = await(c.cleaner());
        EXPECT_EQ(result.freedBytes, bytesOf(c.gone));
        // Unresolved places are merged into one part and not listed one by one:
        // appCachesWithoutLocalAppData expects the single text "5 emplacement(s) introuvable(s)".
        EXPECT_EQ(result.failedParts, missing == 0
                                          ? QStringList()
                                          : QStringList{QString::number(missing) +
                                                        QStringLiteral(" emplacement(s) introuvable(s)")});
    }
    // Also reached after an expected exception. Those cases have an empty list, so a cleaner that
    // deleted something before throwing fails here.
    expectOnlyGone(c.gone);
}

// Each blank-variable row pairs with a plain row of the same cleaner and lists only the places
// that remain. Without APPDATA, for example, the application caches keep Spotify, Steam and Teams
// in the list and Discord must survive. A new row of this kind also needs its count in the table
// of unresolved places.
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanerTable,
    ::testing::Values(
        CleanerCase{"userTempUnsetIsWindowsTemp", &cleanUserTemp, {}, {under(W, "Temp")}},
        CleanerCase{"userTempFromTheVariable",
                    &cleanUserTemp,
                    {{"TEMP", "@Users/ana/AppData/Local/Temp"}},
                    {under(L, "Temp")}},
        CleanerCase{"userTempOutsideTheRoot", &cleanUserTemp, {{"TEMP", "@../OutsideTemp"}}, {}},
        CleanerCase{"windowsTemp", &cleanWindowsTemp, {}, {under(W, "Temp")}},
        CleanerCase{"prefetch", &cleanPrefetch, {}, {under(W, "Prefetch")}},
        CleanerCase{"browsers", &clearBrowserCaches, {}, kBrowserCaches + QStringList{kFirefoxCache}},
        CleanerCase{"browsersWithoutAppData", &clearBrowserCaches, {{"APPDATA", ""}}, kBrowserCaches},
        CleanerCase{
            "browsersWithoutLocalAppData", &clearBrowserCaches, {{"LOCALAPPDATA", ""}}, {kFirefoxCache}},
        CleanerCase{"thumbnails", &clearThumbnailCache, {}, kThumbnails},
        CleanerCase{"errorReports",
                    &clearWindowsErrorReports,
                    {},
                    QStringList{under(L, "Microsoft/Windows/WER")} + kProgramDataWer},
        CleanerCase{"errorReportsWithoutLocalAppData",
                    &clearWindowsErrorReports,
                    {{"LOCALAPPDATA", ""}},
                    kProgramDataWer},
        CleanerCase{
            "crashDumps",
            &clearCrashDumps,
            {},
            {under(L, "CrashDumps"), under(W, "Minidump"), under(W, "LiveKernelReports"), kMemoryDump}},
        CleanerCase{"crashDumpsWithoutMemoryDump",
                    &clearCrashDumps,
                    {},
                    {under(L, "CrashDumps"), under(W, "Minidump"), under(W, "LiveKernelReports")},
                    false},
        CleanerCase{
            "deliveryOptimization",
            &clearDeliveryOptimization,
            {},
            {under(W, "SoftwareDistribution/DeliveryOptimization"),
             under(W,
                   "ServiceProfiles/NetworkService/AppData/Local/Microsoft/Windows/DeliveryOptimization/"
                   "Cache")}},
        CleanerCase{"appCaches", &clearAppCaches, {}, kDiscord + kSpotify + kSteam + kTeams},
        CleanerCase{
            "appCachesWithoutLocalAppData", &clearAppCaches, {{"LOCALAPPDATA", ""}}, kDiscord + kSteam},
        CleanerCase{
            "appCachesWithoutAppData", &clearAppCaches, {{"APPDATA", ""}}, kSpotify + kSteam + kTeams},
        CleanerCase{"office", &clearOfficeCache, {}, kOffice},
        CleanerCase{"officeWithoutLocalAppData", &clearOfficeCache, {{"LOCALAPPDATA", ""}}, {}},
        CleanerCase{"store", &clearStoreCache, {}, kStore},
        CleanerCase{"storeWithoutLocalAppData", &clearStoreCache, {{"LOCALAPPDATA", ""}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

using Probe = QCoro::Task<qint64> (*)();

struct ProbeCase {
    const char* name;
    Probe probe;
    QStringList measured;
};

class ProbeTable : public JunkCleaners, public ::testing::WithParamInterface<ProbeCase> {};

// The total must include the nested files, and the empty list then requires that every planted
// file is still there.
TEST_P(ProbeTable, MeasuresItsPlacesAndDeletesNothing) {
    plantAll();
    EXPECT_EQ(await(GetParam().probe()), bytesOf(GetParam().measured));
    expectOnlyGone({});
}

// Where a probe shares its name with a cleaner above, it lists the same places, so the size shown
// before a clean matches what the clean would free. Keep the two tables in step.
INSTANTIATE_TEST_SUITE_P(Cases, ProbeTable,
                         ::testing::Values(ProbeCase{"userTemp", &getUserTempSize, {under(W, "Temp")}},
                                           ProbeCase{"windowsTemp", &getWindowsTempSize, {under(W, "Temp")}},
                                           ProbeCase{"prefetch", &getPrefetchSize, {under(W, "Prefetch")}},
                                           ProbeCase{"updateCache",
                                                     &getUpdateCacheSize,
                                                     {under(W, "SoftwareDistribution/Download")}},
                                           ProbeCase{"browsers", &getBrowserCacheSize,
                                                     kBrowserCaches + QStringList{kFirefoxCache}},
                                           ProbeCase{"thumbnails", &getThumbnailCacheSize, kThumbnails}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a root no place is resolved: nothing is measured (never a 0 taken for a size), every cleaner
// fails, and nothing is touched.
TEST_F(JunkCleaners, WithoutAWindowsRootNothingIsMeasuredOrTouched) {
    plantAll();
    env.unset("VANTREL_WINDOWS_ROOT");
    // TEMP points at a folder that exists and holds files, so the user's temporary folder could be
    // found from the variable alone. The probe and the cleaner must refuse it all the same when
    // there is no root.
    env.set("TEMP", path(under(L, "Temp")));
    for (const Probe probe : {&getUserTempSize, &getWindowsTempSize, &getPrefetchSize, &getUpdateCacheSize,
                              &getBrowserCacheSize, &getThumbnailCacheSize})
        EXPECT_THROW(await(probe()), FolderAccessError);
    // Any standard exception is accepted here, while the probes above must throw FolderAccessError
    // itself.
    for (const Cleaner cleaner :
         {&cleanUserTemp, &cleanWindowsTemp, &cleanPrefetch, &clearBrowserCaches, &clearThumbnailCache,
          &clearWindowsErrorReports, &clearCrashDumps, &clearDeliveryOptimization, &clearAppCaches,
          &clearOfficeCache, &clearStoreCache, &clearWindowsOld})
        EXPECT_THROW(await(cleaner()), std::exception);
    expectOnlyGone({});
}

// Contrasts two outcomes of a refused listing. When the refused folder is the only one to work on,
// the call throws; when a cleaner has other places, it empties those and returns the refused one
// as a failed part.
TEST_F(JunkCleaners, UnreadableFoldersFailTheirCleanersOrAreNamed) {
    FaultyFileTree files;
    plantAll();
    files.failListing(path(under(R, "Mozilla/Firefox/Profiles")));
    files.failListing(path(under(L, "Microsoft/Windows/Explorer")));
    files.failListing(path(under(W, "Temp")));
    files.failListing(path(under(W, "Minidump")));

    // The probe throws although the four other browser caches can be read, since a partial sum
    // would pass for the full size. The cleaner, further down, can carry on because its result has
    // room to name what it missed.
    EXPECT_THROW(await(getBrowserCacheSize()), FolderAccessError);
    EXPECT_THROW(await(getThumbnailCacheSize()), FolderAccessError);
    EXPECT_THROW(await(clearThumbnailCache()), FolderAccessError);
    EXPECT_THROW(await(cleanWindowsTemp()), FolderAccessError);
    // A folder that cannot be listed has no size: never a 0 taken for one.
    EXPECT_THROW(await(getWindowsTempSize()), FolderAccessError);
    // Cleaners of several places empty the others and name the one they could not read.
    const BoostResult browsers = await(clearBrowserCaches());
    // The Firefox cache is left out of the sum: with the profiles folder unlisted, its profiles
    // cannot be found.
    EXPECT_EQ(browsers.freedBytes, bytesOf(kBrowserCaches));
    ASSERT_EQ(browsers.failedParts.size(), 1);
    EXPECT_TRUE(browsers.failedParts[0].startsWith(path(under(R, "Mozilla/Firefox/Profiles")) +
                                                   QStringLiteral(" non lu : ")));
    // The cleaner's places without Minidump, whose listing is refused. The dump file in the same
    // Windows folder must still be deleted and counted.
    const QStringList dumps{under(L, "CrashDumps"), under(W, "LiveKernelReports"), kMemoryDump};
    const BoostResult crashDumps = await(clearCrashDumps());
    EXPECT_EQ(crashDumps.freedBytes, bytesOf(dumps));
    ASSERT_EQ(crashDumps.failedParts.size(), 1);
    EXPECT_TRUE(
        crashDumps.failedParts[0].startsWith(path(under(W, "Minidump")) + QStringLiteral(" non lu : ")));
    EXPECT_TRUE(exists(under(W, "Minidump/a.bin")));
}

// A file Windows keeps is still on the disk and a folder it will not list is unknown: neither is freed.
// The bytes freed are those gone, and what stayed is named with Windows' words.
struct KeptCase {
    const char* name;
    Cleaner cleaner;
    QStringList places;   // what the cleaner empties when nothing is refused
    const char* refused;  // the entry Windows refuses, relative to the root
    bool listing;         // refused: its listing (a folder), else its deletion (a file)
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside KeptCase.
// Without it, a failure would print the parameter as raw bytes.
void PrintTo(const KeptCase& c, std::ostream* os) {
    *os << c.name;
}

class WhatWindowsKeeps : public JunkCleaners, public ::testing::WithParamInterface<KeptCase> {};

// Refuses one entry, runs the cleaner and expects the total of its places minus that entry. The
// refusal must not throw in any of these cases, even for a cleaner with a single place, because
// the rest could still be emptied.
TEST_P(WhatWindowsKeeps, IsNamedAndNeverCountedAsFreed) {
    const KeptCase& c = GetParam();
    FaultyFileTree files;
    plantAll();
    const QString refused = QString::fromUtf8(c.refused);
    if (c.listing)
        files.failListing(path(refused));
    else
        files.failDelete(path(refused));

    const BoostResult result = await(c.cleaner());
    // Works for both kinds of refusal: a file such as MEMORY.DMP matches itself and gives its own
    // size, while a folder gives the sum of a.bin and nested/b.bin beneath it.
    const qint64 stayed = bytesOf({refused});
    // Guards the case itself: a mistyped path would match nothing, give 0 and turn the subtraction
    // below into a plain total.
    ASSERT_GT(stayed, 0);
    EXPECT_EQ(result.freedBytes, bytesOf(c.places) - stayed);
    ASSERT_EQ(result.failedParts.size(), 1) << result.failedParts.join(u'\n').toStdString();
    const QString said = result.failedParts[0];
    // The two messages open differently: an unlisted folder is named by its path, as its contents
    // are unknown to the cleaner, while an undeleted file is reported by the bytes that stayed.
    if (c.listing) {
        EXPECT_TRUE(said.startsWith(path(refused) + QStringLiteral(" non lu : "))) << said.toStdString();
    } else {
        EXPECT_TRUE(said.startsWith(formatBytes(stayed) + QStringLiteral(" conservés par Windows : ")))
            << said.toStdString();
    }
    // Windows' own words (here the test tree's) follow.
    EXPECT_TRUE(said.contains(QStringLiteral("Permission denied (test)"))) << said.toStdString();
    EXPECT_TRUE(exists(refused));
}

// The refused entries cover a loose file among several, a file nested in one of several folders,
// an exact file, a whole folder and a file in a cleaner's only folder. In the last,
// Windows/Temp/a.bin stays and only nested/b.bin counts as freed. Each refused path must lie
// within the case's places, or the expected total would be too low.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhatWindowsKeeps,
    ::testing::Values(
        KeptCase{"thumbnailInUse", &clearThumbnailCache, kThumbnails,
                 "Users/ana/AppData/Local/Microsoft/Windows/Explorer/thumbcache_32.db", false},
        KeptCase{"chromeCacheFileInUse", &clearBrowserCaches, kBrowserCaches + QStringList{kFirefoxCache},
                 "Users/ana/AppData/Local/Google/Chrome/User Data/Default/Cache/nested/b.bin", false},
        KeptCase{"memoryDumpKept",
                 &clearCrashDumps,
                 {under(L, "CrashDumps"), under(W, "Minidump"), under(W, "LiveKernelReports"), kMemoryDump},
                 "Windows/MEMORY.DMP",
                 false},
        KeptCase{
            "deliveryOptimizationUnlistable",
            &clearDeliveryOptimization,
            {under(W, "SoftwareDistribution/DeliveryOptimization"),
             under(W,
                   "ServiceProfiles/NetworkService/AppData/Local/Microsoft/Windows/DeliveryOptimization/"
                   "Cache")},
            "Windows/ServiceProfiles/NetworkService/AppData/Local/Microsoft/Windows/DeliveryOptimization/"
            "Cache",
            true},
        KeptCase{"userTempFileInUse", &cleanUserTemp, {under(W, "Temp")}, "Windows/Temp/a.bin", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace cleaners_test
}  // namespace vantrel::BoostService
