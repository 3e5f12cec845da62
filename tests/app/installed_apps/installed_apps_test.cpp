// The inventory and the icon extraction: what PowerShell is asked to run, and how its answers are read.
#include "app/services/boost/installed_apps.h"
#include "app/common/json.h"
#include "app/platform/windows_facilities.h"
#include "app/services/boost/runner.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/shared_elevation.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace installed_apps_test {

namespace BS = BoostService;

// Checks how BoostService reads what PowerShell prints about installed programs and their icons.
// The parameterized suites hand fixed text straight to the parsing functions and start no process.
// The run tests switch the Windows facilities on and register a handler on a fake launcher, which
// must happen before the extraction is awaited. That handler plays the script: it takes the
// folders out of the script text, keeps what it saw in the fixture's fields, then writes PNGs and
// an output file. The tests compare those fields, the returned map and the files left on disk once
// the await is over.
struct OutputCase {
    const char* name;
    const char* output;
    QStringList names;
};

class InventoryOutputs : public ::testing::TestWithParam<OutputCase> {};

// The names are compared as an ordered list, so a case fails on a wrong order as well as on a lost
// or extra program.
TEST_P(InventoryOutputs, ObjectsBecomeProgramsAndAnythingElseNothing) {
    QStringList names;
    for (const InstalledAppInfo& app : BS::_parseInstalledApps(QString::fromUtf8(GetParam().output)))
        names << app.name;
    EXPECT_EQ(names, GetParam().names);
}

// A lone object counts as a list of one, because PowerShell's ConvertTo-Json prints a single piped
// item without array brackets. In ArrayWithNonObjects the 3, the text, the null and the inner
// array drop out, leaving Un and Deux. A name of two blanks and a missing name are dropped alike.
INSTANTIATE_TEST_SUITE_P(
    InstalledApps, InventoryOutputs,
    ::testing::Values(
        OutputCase{"LoneObject", "\r\n{\"id\":\"a\",\"name\":\"Seul\"}\r\n", {"Seul"}},
        OutputCase{"ArrayWithNonObjects", R"([{"name":"Un"},3,"x",null,[],{"name":"Deux"}])", {"Un", "Deux"}},
        OutputCase{"BlankNamesDropped", R"([{"name":"  "},{"id":"x"},{"name":"Trois"}])", {"Trois"}},
        OutputCase{"Null", " null ", {}}, OutputCase{"Empty", "  \n", {}},
        OutputCase{"Junk", "Get-ItemProperty : accès refusé", {}},
        OutputCase{"TruncatedArray", "[{\"name\":", {}}, OutputCase{"Number", "42", {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct IconSourceCase {
    const char* name;
    const char* displayIcon;
    const char* path;
    // Expected icon index; 0 also stands for a text whose index is missing, negative or too large.
    int index;
};

class IconSources : public ::testing::TestWithParam<IconSourceCase> {};

TEST_P(IconSources, PathAndIndexComeApart) {
    EXPECT_EQ(BS::_iconSourceOf(QString::fromUtf8(GetParam().displayIcon)),
              (BS::IconSource{QString::fromUtf8(GetParam().path), GetParam().index}));
}

// A quoted path loses its quotes and its ",0". A negative number such as -154 names a resource,
// not a position, so it is cut from the path and the index becomes 0. Leading blanks and the @ go,
// but %SystemRoot% stays unexpanded. In "C:\Jeux, Démo\jeu.exe" no number follows the comma, so
// the whole text remains the path. 99999999999 does not fit an int: it is still cut off, and the
// index falls back to 0.
INSTANTIATE_TEST_SUITE_P(
    InstalledApps, IconSources,
    ::testing::Values(
        IconSourceCase{"QuotedWithIndexZero", R"("C:\Jeux\jeu.exe",0)", R"(C:\Jeux\jeu.exe)", 0},
        IconSourceCase{"IndexAfterBlanks", R"(C:\Jeux\jeu.dll,  12)", R"(C:\Jeux\jeu.dll)", 12},
        IconSourceCase{"NegativeResourceId", R"(C:\Windows\system32\shell32.dll,-154)",
                       R"(C:\Windows\system32\shell32.dll)", 0},
        IconSourceCase{"AtAndVariable", R"(  @%SystemRoot%\system32\imageres.dll,-3)",
                       R"(%SystemRoot%\system32\imageres.dll)", 0},
        IconSourceCase{"NoIndex", R"(C:\Jeux\jeu.ico)", R"(C:\Jeux\jeu.ico)", 0},
        IconSourceCase{"CommaInsideTheFolder", R"(C:\Jeux, Démo\jeu.exe)", R"(C:\Jeux, Démo\jeu.exe)", 0},
        IconSourceCase{"IndexTooLarge", R"(C:\a.dll,99999999999)", R"(C:\a.dll)", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct IconOutputCase {
    const char* name;
    QByteArray bytes;
    // Entries expected in the map; an output that is refused and an empty object both give 0.
    int count;
};

class IconOutputs : public ::testing::TestWithParam<IconOutputCase> {};

// One bad value discards the whole map: NonTextValue has a good entry for "a", yet the 3 under "b"
// brings the size to 0.
TEST_P(IconOutputs, OnlyAnObjectOfTextsIsAMap) {
    EXPECT_EQ(BS::_parseIconOutput(GetParam().bytes).size(), GetParam().count);
}

// The bytes EF BB BF are the UTF-8 byte order mark, which Windows PowerShell writes at the head of
// UTF-8 files; it has to be skipped before the JSON is read.
INSTANTIATE_TEST_SUITE_P(
    InstalledApps, IconOutputs,
    ::testing::Values(IconOutputCase{"ByteOrderMark", QByteArray("\xEF\xBB\xBF{\"a\":\"C:\\\\a.png\"}\r\n"),
                                     1},
                      IconOutputCase{"EmptyObject", QByteArray("{}"), 0},
                      IconOutputCase{"Null", QByteArray("\xEF\xBB\xBFnull\r\n"), 0},
                      IconOutputCase{"NonTextValue", QByteArray(R"({"a":"C:\\a.png","b":3})"), 0},
                      IconOutputCase{"Array", QByteArray(R"(["C:\\a.png"])"), 0},
                      IconOutputCase{"Undecodable", QByteArray("{\"a\":"), 0},
                      IconOutputCase{"Empty", QByteArray(), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// PowerShell accepts the curly quotes U+2018, U+2019 and U+201B as string delimiters just like the
// straight one. Any of them left single in a path would end the literal early and turn the rest of
// the path into script.
TEST(InstalledApps, TheIconScriptQuotesEachPathWithBothKindsOfSingleQuoteDoubled) {
    const QString script = BS::_iconExtractionScript(QStringLiteral("C:\\Temp\\O'Neil\\in.json"),
                                                     QStringLiteral("C:\\Temp\\l\u2019icône"),
                                                     QStringLiteral("C:\\Temp\\x\u2018\u201B\\out.json"));
    // Matching whole lines proves that nothing follows the closing quote of an assignment.
    const QStringList lines = script.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("$inPath = 'C:\\Temp\\O''Neil\\in.json'")));
    EXPECT_TRUE(lines.contains(QStringLiteral("$iconDir = 'C:\\Temp\\l\u2019\u2019icône'")));
    // Each quote is doubled with itself, so U+2018 and U+201B side by side become four characters,
    // not a pair of straight quotes.
    EXPECT_TRUE(lines.contains(QStringLiteral("$outPath = 'C:\\Temp\\x\u2018\u2018\u201B\u201B\\out.json'")));
    // The paths are set before the loop reads them.
    EXPECT_LT(script.indexOf(QLatin1String("$outPath = ")), script.indexOf(QLatin1String("$inPath -Raw")));
    EXPECT_FALSE(script.contains(QLatin1Char('\r')));
}

// A Windows host as the fake launcher plays it, in a home of the test's own.
class IconRuns : public TempHomeTest {
protected:
    // Lets the Windows branch run on any system the tests are built for.
    void SetUp() override { platform::overrideWindowsFacilitiesForTests(true); }
    // The override belongs to the process, not to the fixture, so it is handed back before another
    // test runs.
    void TearDown() override { platform::overrideWindowsFacilitiesForTests(std::nullopt); }

    static InstalledAppInfo program(const QString& id, const QString& icon) {
        InstalledAppInfo app;
        app.id = id;
        app.name = id;
        app.displayIcon = icon;
        return app;
    }
    // Native separators matter because the expected paths are compared as text with the ones the
    // extraction returns.
    QString cache() const {
        return QDir::toNativeSeparators(home.temp() + QStringLiteral("/vantrel_app_icons"));
    }
    // Answers the run like the script would: records what it got, writes a PNG for each of `made` into
    // the folder the script names for them, and `output` (when given, else the map of those PNGs) next
    // to the script. `during` runs while the script "runs".
    void answerWith(const QStringList& made, std::optional<QByteArray> output = std::nullopt,
                    std::function<void()> during = {}) {
        const auto isPowerShell = [](const FakeProcessLauncher::Call& call) {
            return call.program == QLatin1String("powershell");
        };
        // The handler runs after answerWith has returned, so its arguments are captured by value;
        // the fixture pointer stays valid because the launcher is a member of the same fixture.
        fake.on(isPowerShell, [this, made, output, during](const FakeProcessLauncher::Call& call) {
            // The group runs to the first single quote that is not doubled: 'C:\O''Neil\in.json'
            // is captured as C:\O''Neil\in.json, and unquotePs then undoes the doubling.
            static const QRegularExpression kInput(QStringLiteral("\\$inPath = '((?:[^']|'')*)'"));
            static const QRegularExpression kPngs(QStringLiteral("\\$iconDir = '((?:[^']|'')*)'"));
            seenScript = call.body();
            const QDir folder = QFileInfo(unquotePs(kInput.match(seenScript).captured(1))).dir();
            QFile input(folder.filePath(BS::kIconInputName));
            // The input has to be read during the run, since its folder is gone when the await
            // returns. Text that does not parse leaves a null value here.
            if (input.open(QIODevice::ReadOnly)) seenInput = parseJson(input.readAll()).value_or(Json());
            runFolder = folder.path();
            // Taken now for the same reason: afterwards there is no folder left to ask.
            runFolderMode = QFileInfo(runFolder).permissions();
            pngFolder = unquotePs(kPngs.match(seenScript).captured(1));
            // Placed after the paths are recorded and before any PNG exists, so a test can change
            // the disk at the moment the script would be working.
            if (during) during();
            Json map = Json::object();
            for (const QString& id : made) {
                const QString png = QDir::toNativeSeparators(QDir(pngFolder).filePath(BS::_iconFileName(id)));
                QFile file(png);
                // The id goes into the content, so a test can tell whose PNG reached the cache.
                if (file.open(QIODevice::WriteOnly)) file.write("PNG of " + id.toUtf8());
                map[toStd(id)] = toStd(png);
            }
            QFile out(folder.filePath(BS::kIconOutputName));
            // A given output replaces the map as it stands, which lets a test name files that the
            // run never made.
            if (out.open(QIODevice::WriteOnly)) out.write(output.value_or(dumpJson(map)));
            // Standard output stays empty because the answer travels through the output file.
            return ProcessResult{0, {}, {}, false, false};
        });
    }
    // The same file name function serves the run folder and the cache, so a PNG keeps its name
    // when it is copied.
    QString cached(const QString& id) const { return cache() + QDir::separator() + BS::_iconFileName(id); }

    FakeProcessLauncher fake;
    // This and the fields below describe the latest run and keep their initial values when no run
    // took place.
    QString seenScript;
    // Read from the script's $iconDir instead of being assumed equal to runFolder, so that tests
    // can check where the PNGs were sent.
    QString pngFolder;
    Json seenInput;
    QString runFolder;
    QFileDevice::Permissions runFolderMode;
};

TEST_F(IconRuns, OneRunInAPrivateFolderThatIsGoneAfterwards) {
    answerWith({QStringLiteral("a")});
    // Three fates: "a" gets its PNG, "store" has a blank icon and is never sent, "b" is sent but
    // no PNG is made for it, so it is missing from the result.
    const QList<InstalledAppInfo> apps{
        program(QStringLiteral("a"), QStringLiteral("\"C:\\Jeux\\a.exe\",-2")),
        program(QStringLiteral("store"), QStringLiteral("  ")),
        program(QStringLiteral("b"), QStringLiteral("@%ProgramFiles%\\B\\b.dll,4"))};

    const QHash<QString, QString> icons = await(BS::extractInstalledAppIcons(apps));
    EXPECT_EQ(icons, (QHash<QString, QString>{{QStringLiteral("a"), cached(QStringLiteral("a"))}}));
    // The run folder is already gone, so finding these bytes in the cache proves that the PNG was
    // copied out first.
    QFile png(cached(QStringLiteral("a")));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_EQ(png.readAll(), QByteArray("PNG of a"));

    // A single process serves both programs that have an icon.
    ASSERT_EQ(fake.calls().size(), 1u);
    EXPECT_TRUE(fake.calls()[0].arguments.contains(QStringLiteral("-EncodedCommand")));
    const QString sep = QDir::separator();
    // The script writes its PNGs into its own run folder, never into the cache.
    EXPECT_EQ(seenScript, BS::_iconExtractionScript(runFolder + sep + BS::kIconInputName,
                                                    QDir::toNativeSeparators(runFolder),
                                                    runFolder + sep + BS::kIconOutputName));
    // The -2 of "a" becomes 0 and its quotes are gone; "b" keeps its 4 and its unexpanded
    // variable.
    EXPECT_EQ(seenInput, Json::parse(R"([{"id":"a","path":"C:\\Jeux\\a.exe","iconIndex":0},)"
                                     R"({"id":"b","path":"%ProgramFiles%\\B\\b.dll","iconIndex":4}])"));
    EXPECT_EQ(runFolderMode & (QFileDevice::WriteGroup | QFileDevice::WriteOther | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // The run folder lies directly in the temporary folder, beside the cache and not inside it.
    EXPECT_TRUE(QFileInfo(runFolder).absolutePath() == QFileInfo(home.temp()).absoluteFilePath());
    EXPECT_FALSE(QFileInfo::exists(runFolder));
    EXPECT_TRUE(QFileInfo(cache()).isDir());  // the cache stays
}

TEST_F(IconRuns, CachedProgramsAreAnsweredWithoutAnyExtraction) {
    answerWith({QStringLiteral("new")});
    QDir().mkpath(cache());
    const QString pngA = cache() + QDir::separator() + BS::_iconFileName(QStringLiteral("a"));
    // An empty file is enough: what counts for a hit is that the PNG is there, not what it holds.
    QFile png(pngA);
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.close();
    const QList<InstalledAppInfo> seen{program(QStringLiteral("a"), QStringLiteral("C:\\a.exe"))};

    EXPECT_EQ(await(BS::extractInstalledAppIcons(seen)),
              (QHash<QString, QString>{{QStringLiteral("a"), pngA}}));
    EXPECT_TRUE(fake.calls().empty());

    // With one known and one new program, the run is asked for the new one alone, and the result
    // joins both.
    const QList<InstalledAppInfo> mixed{seen[0], program(QStringLiteral("new"), QStringLiteral("C:\\n.exe"))};
    EXPECT_EQ(await(BS::extractInstalledAppIcons(mixed)),
              (QHash<QString, QString>{{QStringLiteral("a"), pngA},
                                       {QStringLiteral("new"), cached(QStringLiteral("new"))}}));
    EXPECT_EQ(seenInput, Json::parse(R"([{"id":"new","path":"C:\\n.exe","iconIndex":0}])"));
}

TEST_F(IconRuns, ACacheThatIsALinkIsNotUsed) {
    answerWith({QStringLiteral("a")});
    const QString elsewhere = home.root() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, cache()));
    EXPECT_TRUE(
        await(BS::extractInstalledAppIcons({program(QStringLiteral("a"), QStringLiteral("C:\\a.exe"))}))
            .isEmpty());
    // The link is noticed before anything starts, so no process runs for a cache that cannot be
    // used.
    EXPECT_TRUE(fake.calls().empty());
}

// The extraction may run with administrator rights while the cache lies in the user's own temporary
// folder: a program of the user that swaps the cache for a link during the run must not get the
// PNGs written where the link leads.
TEST_F(IconRuns, ACacheSwappedForALinkDuringTheRunGetsNothingWrittenThroughIt) {
    const QString elsewhere = home.root() + QStringLiteral("/protected");
    QDir().mkpath(elsewhere);
    answerWith({QStringLiteral("a")}, std::nullopt, [this, elsewhere] {
        QDir(cache()).removeRecursively();
        // A failed assertion here leaves just this lambda; the handler would still go on to write
        // its PNGs.
        ASSERT_TRUE(QFile::link(elsewhere, cache()));
    });
    EXPECT_TRUE(
        await(BS::extractInstalledAppIcons({program(QStringLiteral("a"), QStringLiteral("C:\\a.exe"))}))
            .isEmpty());
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    EXPECT_FALSE(pngFolder.startsWith(cache()));
}

// A link left at a PNG's name in the cache is not written through; an output naming a file outside the
// run folder is not copied.
TEST_F(IconRuns, OnlyTheRunsOwnPngsAreCopiedAndNeverThroughALink) {
    QDir().mkpath(cache());
    // The target is never created, so the link dangles and a write through it would show as a new
    // file.
    const QString target = home.root() + QStringLiteral("/target.txt");
    ASSERT_TRUE(QFile::link(target, cached(QStringLiteral("a"))));
    const QString planted = home.root() + QStringLiteral("/planted.png");
    // The file must really exist, so that its place outside the run folder is what gets it
    // refused, not its absence.
    QFile plantedFile(planted);
    ASSERT_TRUE(plantedFile.open(QIODevice::WriteOnly));
    plantedFile.close();
    answerWith({QStringLiteral("a")});
    EXPECT_TRUE(
        await(BS::extractInstalledAppIcons({program(QStringLiteral("a"), QStringLiteral("C:\\a.exe"))}))
            .isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target));

    fake.clearCalls();
    // No PNG is made this time; the output claims that the icon of "b" is the planted file.
    answerWith({}, dumpJson(Json{{"b", toStd(planted)}}));
    EXPECT_TRUE(
        await(BS::extractInstalledAppIcons({program(QStringLiteral("b"), QStringLiteral("C:\\b.exe"))}))
            .isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cached(QStringLiteral("b"))));
}

TEST_F(IconRuns, NoOutputGivesNothingAndAFailedStartReachesTheCaller) {
    // Without a handler no output file is written, and the run ends with exit code 1: the result
    // is an empty map, not an exception.
    fake.setDefault(ProcessResult{1, {}, {}, false, false});
    const QList<InstalledAppInfo> apps{program(QStringLiteral("a"), QStringLiteral("C:\\a.exe"))};
    EXPECT_TRUE(await(BS::extractInstalledAppIcons(apps)).isEmpty());
    fake.failToStart(QStringLiteral("powershell"));
    // Here the start error passes through unchanged, whereas getInstalledApps turns it into
    // ReadingUnavailable.
    EXPECT_THROW(await(BS::extractInstalledAppIcons(apps)), ProcessStartError);
    // Every run folder went, the failed one included.
    EXPECT_EQ(QDir(home.temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("vantrel_app_icons")});
}

TEST_F(IconRuns, OffWindowsAndWithoutIconsNothingStartsAndNoFileIsTouched) {
    // With no icon to look for, the call returns before it even creates the cache folder, which
    // the last check on the temporary folder relies on.
    const QList<InstalledAppInfo> noIcons{program(QStringLiteral("a"), QString())};
    EXPECT_TRUE(await(BS::extractInstalledAppIcons(noIcons)).isEmpty());
    // Replaces the value set in SetUp for the rest of the test; TearDown clears it either way.
    platform::overrideWindowsFacilitiesForTests(false);
    EXPECT_TRUE(
        await(BS::extractInstalledAppIcons({program(QStringLiteral("a"), QStringLiteral("C:\\a.exe"))}))
            .isEmpty());
    // No Windows is no inventory, never "no program".
    EXPECT_THROW(await(BS::getInstalledApps()), BS::ReadingUnavailable);
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_TRUE(QDir(home.temp()).isEmpty());
}

// Borrows the Windows override, the fake launcher and the temporary home; the icon handler is not
// used.
class Inventory : public IconRuns {};

TEST_F(Inventory, OneDirectRunWhoseOutputIsRead) {
    // The second entry has an empty name and is dropped, hence the single program expected below.
    fake.onScript(QStringLiteral("Get-AppxPackage -AllUsers"),
                  QByteArray(R"([{"id":"k|p","name":"Jeu","estimatedSizeBytes":4096},{"name":""}])"));
    const QList<InstalledAppInfo> apps = await(BS::getInstalledApps());
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].id, QStringLiteral("k|p"));
    EXPECT_EQ(apps[0].estimatedSizeBytes, 4096);
    ASSERT_EQ(fake.scripts().size(), 1);
    // Compared by its end, so text may come before the script itself.
    EXPECT_TRUE(fake.scripts()[0].endsWith(BS::kInstalledAppsScript));
    EXPECT_FALSE(fake.calls()[0].arguments.contains(QStringLiteral("-File")));
}

// An inventory that did not run, failed or printed something else is no list: the caller shows why.
TEST_F(Inventory, AnInventoryThatCouldNotBeReadRaisesWithItsReason) {
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_THROW(await(BS::getInstalledApps()), BS::ReadingUnavailable);
    // The first answer prints a valid "[]" but exits with 1, so the exit code outweighs the
    // output. The others exit well with nothing, with plain text, and with JSON that is a string.
    // The parser alone would give an empty list for such text; getInstalledApps must raise
    // instead.
    for (const ProcessResult& answer :
         {ProcessResult{1, QByteArray("[]"), QByteArray("Accès refusé"), false, false}, output(""),
          output("Get-ItemProperty : accès refusé"), output("\"texte\"")}) {
        // Takes over from the fixture's launcher, which was told to fail, for one pass of the
        // loop.
        FakeProcessLauncher answering;
        answering.setDefault(answer);
        EXPECT_THROW(await(BS::getInstalledApps()), BS::ReadingUnavailable)
            << answer.standardOutput.constData();
    }
    // A well-formed empty array is a real answer: no program, and no exception.
    FakeProcessLauncher none;
    none.setDefault(output("[]"));
    EXPECT_TRUE(await(BS::getInstalledApps()).isEmpty());
}

}  // namespace installed_apps_test
}  // namespace vantrel::testing
