/*
 * Follows startup entries from the listing script's JSON to the script that switches one of them.
 * The parsing tests feed text to the parser and check which records become entries, which defaults
 * fill the gaps and when the listing counts as incomplete. The switching tests build entries of
 * three kinds (scheduled task, Startup-folder file, Run value) and check the script and the
 * elevation chosen for each. An entry that cannot be switched yields no script, and the last test
 * confirms that no process starts for it. The fixture tests run the same paths through the fake
 * launcher.
 */
#include "app/services/boost/startup_entries.h"
#include "tests/app/tweaks/tweak_fixture.h"
#include "tests/support/async.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::BoostService {
namespace {

using testing::await;
using ::testing::HasSubstr;
using testing::TweakTest;

// Reduces a listing to its names, so that one comparison covers both which entries are there and
// their order.
QStringList names(const QList<StartupEntry>& entries) {
    QStringList out;
    for (const auto& e : entries) out << e.name;
    return out;
}

// ---------------------------------------------------------------- parsing

// The entries of a listing; the listings below name no unread source.
QList<StartupEntry> parsed(const QString& output) {
    const StartupListing listing = _parseStartupEntries(output);
    // An EXPECT, because GoogleTest's ASSERT macros only work in functions returning void. A
    // parser exception leaves before this line and reaches the calling test.
    EXPECT_TRUE(listing.complete());
    return listing.entries;
}

// The record names the sources Windows would not let be read beside what the others gave; a record
// that does not say is no listing.
TEST(StartupParse, TheRecordNamesItsUnreadSources) {
    // The second raw string needs the J delimiter: its text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string in the middle of the JSON.
    const StartupListing listing = _parseStartupEntries(QStringLiteral(
        R"({"Entries":[{"Name":"Steam","Command":"steam.exe","Location":"Utilisateur","CanToggle":true}],)"
        R"J("Unread":["registre (système)"," tâches planifiées ","registre (système)"]})J"));
    EXPECT_EQ(names(listing.entries), QStringList{QStringLiteral("Steam")});
    // Three names give two: each is trimmed, a repeat is dropped and the first-seen order stays.
    EXPECT_EQ(listing.unreadSources,
              (QStringList{QStringLiteral("registre (système)"), QStringLiteral("tâches planifiées")}));
    EXPECT_FALSE(listing.complete());

    // PowerShell tends to unroll a collection of one, so a bare object under Entries and a bare
    // string under Unread must read like lists of one.
    const StartupListing one =
        _parseStartupEntries(QStringLiteral(R"({"Entries":{"Name":"Seul"},"Unread":"tâches planifiées"})"));
    EXPECT_EQ(names(one.entries), QStringList{QStringLiteral("Seul")});
    EXPECT_EQ(one.unreadSources, QStringList{QStringLiteral("tâches planifiées")});

    EXPECT_TRUE(_parseStartupEntries(QStringLiteral(R"({"Entries":[],"Unread":[]})")).complete());
    // An Entries record without Unread cannot tell whether every source was read, so it raises
    // instead of passing as complete.
    EXPECT_THROW(_parseStartupEntries(QStringLiteral(R"({"Entries":[]})")), StartupListError);
}

TEST(StartupParse, EmptyOutputIsAnEmptyList) {
    EXPECT_TRUE(parsed(QString()).isEmpty());
    // Output made only of white space counts as empty, not as broken JSON.
    EXPECT_TRUE(parsed(QStringLiteral(" \r\n ")).isEmpty());
}

TEST(StartupParse, OneObjectIsAListOfOne) {
    const auto entries = parsed(QStringLiteral(
        R"({"Name":" Steam ","Command":"\"C:\\Program Files (x86)\\Steam\\steam.exe\" -silent","Location":"Utilisateur",)"
        R"("Enabled":false,"CanToggle":true,"RunKeyPath":"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",)"
        R"("ApprovedKeyPath":"HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run",)"
        R"("TaskScopedId":""})"));
    ASSERT_EQ(entries.size(), 1);
    const StartupEntry& e = entries[0];
    EXPECT_EQ(e.name, QStringLiteral("Steam"));
    EXPECT_EQ(e.command, QStringLiteral("\"C:\\Program Files (x86)\\Steam\\steam.exe\" -silent"));
    EXPECT_EQ(e.location, QStringLiteral("Utilisateur"));
    EXPECT_FALSE(e.enabled);
    EXPECT_TRUE(e.canToggle);
    EXPECT_EQ(e.runKeyPath, QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
    EXPECT_TRUE(e.approvedKeyPath.endsWith(QStringLiteral("StartupApproved\\Run")));
    EXPECT_TRUE(e.taskScopedId.isEmpty());
}

TEST(StartupParse, ListKeepsTheScriptsOrderAndSkipsWhatIsNotAnEntry) {
    // Of eight elements only Zeta and Alpha remain. The number, the text, the null and the empty
    // array are not objects, one object has no name, and another has a name of spaces only. Zeta
    // stays before Alpha, so the parser does not sort.
    const auto entries = parsed(QStringLiteral(
        R"([{"Name":"Zeta","Location":"Application","CanToggle":true,"TaskScopedId":"\\Vendor\\|||Zeta"},)"
        R"(42, "texte", null, [], {"Command":"sans nom"}, {"Name":"   ","Location":"Système"},)"
        R"({"Name":"Alpha","Command":"a.exe","Location":"Dossier commun","CanToggle":true,)"
        R"("TaskScopedId":"|||Alpha.lnk"}])"));
    EXPECT_EQ(names(entries), (QStringList{QStringLiteral("Zeta"), QStringLiteral("Alpha")}));
    EXPECT_EQ(entries[0].taskScopedId, QStringLiteral("\\Vendor\\|||Zeta"));
    EXPECT_EQ(entries[1].taskScopedId, QStringLiteral("|||Alpha.lnk"));
}

TEST(StartupParse, DuplicatesDifferingInCaseAppearOnce) {
    // Name, command and location together identify an entry, without regard to case. The second
    // record equals the first that way and is dropped; the third differs in location and the
    // fourth in command, so three remain.
    const auto entries = parsed(QStringLiteral(
        R"([{"Name":"OneDrive","Command":"C:\\OneDrive.exe /background","Location":"Utilisateur","Enabled":true},)"
        R"({"Name":"ONEDRIVE","Command":"c:\\onedrive.EXE /BACKGROUND","Location":"utilisateur","Enabled":false},)"
        R"({"Name":"OneDrive","Command":"C:\\OneDrive.exe /background","Location":"Système"},)"
        R"({"Name":"OneDrive","Command":"D:\\OneDrive.exe","Location":"Utilisateur"}])"));
    ASSERT_EQ(entries.size(), 3);
    // The dropped duplicate says Enabled false, so its state must not overwrite the one kept.
    EXPECT_TRUE(entries[0].enabled) << "the first of the duplicates wins";
    EXPECT_EQ(entries[1].location, QStringLiteral("Système"));
    EXPECT_EQ(entries[2].command, QStringLiteral("D:\\OneDrive.exe"));
}

struct FlagCase {
    const char* name;
    // Starts with its own comma, because the test pastes it right after the name; an empty string
    // leaves an object with a name only.
    const char* members;  // JSON members after "Name"
    bool canToggle;
    bool enabled;
    const char* location;
};

class StartupFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(StartupFlags, OnlyJsonBooleansCountAndAnEmptyLocationIsUnknown) {
    // For the case "absent" this builds {"Name":"x","Location":"Utilisateur"}.
    const auto entries =
        parsed(QStringLiteral(R"({"Name":"x")") + QString::fromUtf8(GetParam().members) + QLatin1Char('}'));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].canToggle, GetParam().canToggle);
    EXPECT_EQ(entries[0].enabled, GetParam().enabled);
    EXPECT_EQ(entries[0].location, QString::fromUtf8(GetParam().location));
}

// Without a JSON boolean, CanToggle falls back to false and Enabled to true. The text and number
// cases ask for the opposite of these defaults, so any conversion to a boolean would show up as a
// failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFlags,
    ::testing::Values(
        FlagCase{"absent", R"(,"Location":"Utilisateur")", false, true, "Utilisateur"},
        FlagCase{"booleans", R"(,"CanToggle":true,"Enabled":false,"Location":"L")", true, false, "L"},
        FlagCase{"falseToggle", R"(,"CanToggle":false,"Enabled":true,"Location":"L")", false, true, "L"},
        FlagCase{"text", R"(,"CanToggle":"true","Enabled":"false","Location":"L")", false, true, "L"},
        FlagCase{"numbers", R"(,"CanToggle":1,"Enabled":0,"Location":"L")", false, true, "L"},
        FlagCase{"emptyLocation", R"(,"Location":"  ")", false, true, "Inconnu"},
        FlagCase{"nullLocation", R"(,"Location":null)", false, true, "Inconnu"},
        FlagCase{"noLocation", "", false, true, "Inconnu"}),
    [](const auto& info) { return std::string(info.param.name); });

// Valid JSON that is not an object gives an empty list, while text that is not JSON raises, as the
// next test shows.
TEST(StartupParse, ABareValueIsNoEntry) {
    EXPECT_TRUE(parsed(QStringLiteral("42")).isEmpty());
    EXPECT_TRUE(parsed(QStringLiteral("\"Steam\"")).isEmpty());
    EXPECT_TRUE(parsed(QStringLiteral("null")).isEmpty());
}

TEST(StartupParse, OutputThatIsNotJsonReachesTheCaller) {
    EXPECT_THROW(parsed(QStringLiteral("Get-ScheduledTask : Accès refusé")), StartupListError);
}

TEST_F(TweakTest, ListingIsOneDirectRunOfTheScript) {
    answerDirect(
        R"([{"Name":"Spotify","Command":"C:\\Spotify.exe","Location":"Utilisateur","CanToggle":true}])");
    const auto entries = await(getStartupEntries()).entries;
    EXPECT_EQ(names(entries), QStringList{QStringLiteral("Spotify")});
    // Comparing whole lists checks both that the script ran unchanged and that it ran once.
    EXPECT_EQ(direct(), QStringList{kStartupEntriesScript});
    EXPECT_TRUE(elevated.isEmpty());
}

TEST(StartupScript, ReadsTheSourcesInOrderAndPrintsTheDocumentedKeys) {
    const QString s = kStartupEntriesScript;
    const qsizetype user = s.indexOf(
        QStringLiteral("@('Utilisateur', 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'"));
    const qsizetype machine =
        s.indexOf(QStringLiteral("@('Système', 'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run'"));
    const qsizetype wow = s.indexOf(QStringLiteral("@('Système 32-bit', 'HKLM:\\Software\\WOW6432Node\\"));
    const qsizetype folders = s.indexOf(QStringLiteral("[Environment]::GetFolderPath('Startup')"));
    const qsizetype tasks = s.indexOf(QStringLiteral("Get-ScheduledTask"));
    // indexOf gives -1 for a text that is not found. The chain starts at 0 and rises strictly, so
    // a missing source fails it just as a wrong order does.
    EXPECT_TRUE(0 <= user && user < machine && machine < wow && wow < folders && folders < tasks);
    EXPECT_TRUE(s.contains(QStringLiteral("StartupApproved\\Run32'")));
    EXPECT_TRUE(s.contains(QStringLiteral(
        "'\\\\windows\\\\system32\\\\|\\\\windows\\\\syswow64\\\\|\\\\windowsapps\\\\microsoft\\.'")));
    // The length test has to stand before the index, so that an empty value is not indexed. A
    // first byte of 2 is what the switch scripts write for "on".
    EXPECT_TRUE(s.contains(QStringLiteral("$v -is [byte[]] -and $v.Length -ge 1 -and $v[0] -ne 2")));
    EXPECT_TRUE(s.contains(QStringLiteral("@('MSFT_TaskLogonTrigger', 'MSFT_TaskBootTrigger')")));
    // Sorting is the script's job; the parser keeps whatever order it receives.
    EXPECT_TRUE(s.contains(QStringLiteral("Sort-Object -Property Location, Name")));
    EXPECT_TRUE(s.contains(QStringLiteral("-Depth 4")));
    for (const char* key : {"Name =", "Command =", "Location =", "Enabled =", "CanToggle =", "RunKeyPath =",
                            "ApprovedKeyPath =", "TaskScopedId ="}) {
        // Plain text is counted, so a key that changes in just one of its three places fails here,
        // and so does new script text that happens to contain one of these strings.
        EXPECT_EQ(s.count(QString::fromLatin1(key)), 3) << key;
    }
}

// ---------------------------------------------------------------- switching

StartupEntry task(const QString& id) {
    // A task is addressed by its id alone, in the form path|||name, so the key paths stay empty.
    StartupEntry e;
    e.name = QStringLiteral("Updater");
    e.location = QStringLiteral("Application");
    e.canToggle = true;
    e.taskScopedId = id;
    return e;
}

StartupEntry folderFile(const QString& file) {
    StartupEntry e;
    // The name is the part before the first dot: "a.lnk" gives the name "a" and the id "|||a.lnk".
    // The empty path in front of the separator is what sets a file apart from a task.
    e.name = file.section(QLatin1Char('.'), 0, 0);
    e.location = QStringLiteral("Dossier utilisateur");
    e.canToggle = true;
    e.approvedKeyPath = QStringLiteral(
        "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder");
    e.taskScopedId = QStringLiteral("|||") + file;
    return e;
}

StartupEntry runValue(const QString& name) {
    StartupEntry e;
    e.name = name;
    // The command holds a straight and a typographic quote, so switching this entry on also
    // exercises the quoting of the command.
    e.command = QStringLiteral("C:\\Apps\\d'Artagnan\u2019s\\tool.exe --min");
    e.location = QStringLiteral("Système");
    e.canToggle = true;
    e.runKeyPath = QStringLiteral("HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    e.approvedKeyPath =
        QStringLiteral("HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
    return e;
}

// The id alone picks the route: path|||name is a task, |||file is a Startup-folder file, and an
// empty id falls back to the Run value with its key paths.
TEST(StartupSwitchRouting, FollowsTheFormOfTheTaskId) {
    // A task: elevated, through the Task Scheduler.
    auto t = _startupSwitch(task(QStringLiteral("\\T\\|||n")), false);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->elevated);
    EXPECT_THAT(t->script.toStdString(),
                HasSubstr("Disable-ScheduledTask -TaskPath '\\T\\' -TaskName 'n' -ErrorAction Stop"));
    EXPECT_THAT(t->script.toStdString(), HasSubstr("[string]$t.State -eq 'Disabled') { 'OK' }"));
    t = _startupSwitch(task(QStringLiteral("\\T\\|||n")), true);
    EXPECT_THAT(t->script.toStdString(), HasSubstr("Enable-ScheduledTask -TaskPath '\\T\\' -TaskName 'n'"));
    // Switching on accepts every state but Disabled, because an enabled task may be Ready or
    // already Running. Switching off accepts only Disabled.
    EXPECT_THAT(t->script.toStdString(), HasSubstr("[string]$t.State -ne 'Disabled') { 'OK' }"));

    // A Startup-folder file: direct, the user's own key.
    const auto f = _startupSwitch(folderFile(QStringLiteral("a.lnk")), false);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->elevated);
    EXPECT_THAT(f->script.toStdString(),
                HasSubstr("-Name 'a.lnk' -Value ([byte[]](3,0,0,0,0,0,0,0,0,0,0,0))"));

    // A Run value: elevated.
    const auto r = _startupSwitch(runValue(QStringLiteral("Tool")), false);
    ASSERT_TRUE(r);
    // The entry's keys lie under HKLM, which an ordinary user may not write.
    EXPECT_TRUE(r->elevated);

    // What cannot be switched runs nothing.
    EXPECT_FALSE(_startupSwitch(task(QStringLiteral("\\T\\|||")), false));
    // The id above has an empty task name and this one has no separator at all, so neither names a
    // task.
    EXPECT_FALSE(_startupSwitch(task(QStringLiteral("\\T\\")), true));
    StartupEntry locked = runValue(QStringLiteral("Tool"));
    locked.canToggle = false;
    EXPECT_FALSE(_startupSwitch(locked, false));
    EXPECT_FALSE(_startupSwitch(locked, true));
    StartupEntry noApproved = runValue(QStringLiteral("Tool"));
    noApproved.approvedKeyPath.clear();
    EXPECT_FALSE(_startupSwitch(noApproved, false));
    // The Run key is needed only for switching on, which writes the command back there. Switching
    // off touches just the approved value.
    StartupEntry noRun = runValue(QStringLiteral("Tool"));
    noRun.runKeyPath.clear();
    EXPECT_FALSE(_startupSwitch(noRun, true));
    EXPECT_TRUE(_startupSwitch(noRun, false)) << "switching off needs only the approved key";
}

TEST(StartupSwitchBytes, TwelveBytesFirstTwoOnThreeOff) {
    for (const bool on : {true, false}) {
        const QString s = _startupSwitch(folderFile(QStringLiteral("a.lnk")), on)->script;
        const QString bytes = on ? QStringLiteral("2") : QStringLiteral("3");
        // For "on" the expected text is ([byte[]](2 followed by eleven zeros, twelve bytes in all;
        // "off" differs only in the first byte.
        EXPECT_TRUE(
            s.contains(QStringLiteral("([byte[]](") + bytes + QStringLiteral(",0,0,0,0,0,0,0,0,0,0,0))")));
        EXPECT_TRUE(s.contains(QStringLiteral(" -Type Binary -Force -ErrorAction Stop\n")));
        // The script compares the first byte it reads back with the one it has just written.
        EXPECT_TRUE(s.contains(QStringLiteral("$v[0] -eq ") + bytes));
        // The key is made when missing, before the write.
        EXPECT_LT(s.indexOf(QStringLiteral("if (-not (Test-Path -LiteralPath 'HKCU:")),
                  s.indexOf(QStringLiteral("New-Item -Path 'HKCU:")));
        EXPECT_LT(s.indexOf(QStringLiteral("New-Item")), s.indexOf(QStringLiteral("Set-ItemProperty")));
    }
}

TEST(StartupSwitchQuotes, NamesWithEitherSingleQuoteStayInsideTheirQuotes) {
    const QString name = QStringLiteral("O'Neil\u2019s '; Remove-Item -Recurse C:\\; '");
    // Each single quote is doubled in its own form and the whole is then wrapped in straight
    // quotes. The three quotes at the end are the doubled last quote of the name plus the closing
    // one, so the semicolon and the command stay plain text.
    const QString escaped = QStringLiteral("'O''Neil\u2019\u2019s ''; Remove-Item -Recurse C:\\; '''");

    const QString off = _startupSwitch(runValue(name), false)->script;
    EXPECT_TRUE(off.contains(QStringLiteral("-Name ") + escaped + QStringLiteral(" -Value ([byte[]](3")));
    // The read-back looks the value up by name and needs the same escaping as the write.
    EXPECT_TRUE(off.contains(QStringLiteral("Properties[") + escaped + QLatin1Char(']')));

    const QString on = _startupSwitch(runValue(name), true)->script;
    // The command goes through the same quoting as the name: d'Artagnan becomes d''Artagnan, and
    // the typographic quote before the s is doubled as well.
    EXPECT_TRUE(on.startsWith(
        QStringLiteral(
            "Set-ItemProperty -LiteralPath 'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run' "
            "-Name ") +
        escaped +
        QStringLiteral(
            " -Value 'C:\\Apps\\d''Artagnan\u2019\u2019s\\tool.exe --min' -Force -ErrorAction Stop\n")));
    // The Run value comes back before its approved state says "on".
    EXPECT_LT(on.indexOf(QStringLiteral("-Value 'C:")), on.indexOf(QStringLiteral("([byte[]](2")));

    const QString file = _startupSwitch(folderFile(QStringLiteral("L\u2019outil d'Léa.lnk")), true)->script;
    EXPECT_TRUE(file.contains(QStringLiteral("-Name 'L\u2019\u2019outil d''Léa.lnk' -Value")));

    // Path and name are quoted separately once the id is split. The opening typographic quote is
    // doubled too, since PowerShell takes it for a single quote like the closing one.
    const QString t = _startupSwitch(task(QStringLiteral("\\Éditeur'x\\|||Tâche\u2018y")), false)->script;
    EXPECT_TRUE(t.contains(QStringLiteral("-TaskPath '\\Éditeur''x\\' -TaskName 'Tâche\u2018\u2018y'")));
}

TEST_F(TweakTest, SwitchesRunInTheirModeAndNothingRunsForWhatCannotBeSwitched) {
    EXPECT_TRUE(await(disableStartupEntry(task(QStringLiteral("\\T\\|||n")))));
    EXPECT_TRUE(await(enableStartupEntry(runValue(QStringLiteral("Tool")))));
    EXPECT_EQ(elevated.size(), 2);
    EXPECT_TRUE(direct().isEmpty());

    // Only the direct answer is set here; the two elevated runs above were served by the fixture's
    // own answer.
    answerDirect("OK");
    EXPECT_TRUE(await(disableStartupEntry(folderFile(QStringLiteral("a.lnk")))));
    EXPECT_EQ(direct().size(), 1) << "a Startup-folder file needs no elevation";
    EXPECT_EQ(elevated.size(), 2);
    // With nothing printed there is no OK line, so the run ends without an error and the switch
    // still reports false.
    answerDirect("");
    EXPECT_FALSE(await(enableStartupEntry(folderFile(QStringLiteral("a.lnk")))))
        << "a value that did not read back is no success";

    // Forgets the runs above, so that the count at the end covers only the entries that must start
    // nothing.
    fake.clearCalls();
    for (const QString& id : {QString(), QStringLiteral("\\T\\|||")}) {
        StartupEntry e = task(id);  // an empty id with no key paths: a Run value that cannot be switched
        EXPECT_FALSE(await(disableStartupEntry(e)));
        EXPECT_FALSE(await(enableStartupEntry(e)));
    }
    // The id and the approved key are complete here, so canToggle alone has to hold the switch
    // back.
    StartupEntry locked = folderFile(QStringLiteral("a.lnk"));
    locked.canToggle = false;
    EXPECT_FALSE(await(enableStartupEntry(locked)));
    EXPECT_EQ(processes(), 0);
}

}  // namespace
}  // namespace vantrel::BoostService
