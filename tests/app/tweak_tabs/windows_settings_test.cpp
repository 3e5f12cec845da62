/*
 * Exercises the startup, services and Windows settings tabs, from static helpers up to clicks on
 * the real screen, with one module behind all three. A typical test scripts the fake launcher,
 * opens the screen, awaits a load, clicks a widget found by object name, then compares the
 * module's state, the labels and the snack. Answers have to be scripted before the load or click
 * that uses them, and a later answer for the same script replaces the earlier one. Where the
 * moment between launch and answer matters, HoldingLauncher keeps the process waiting until the
 * test opens its gate.
 */
#include "app/screens/boost/tabs/windows_settings/services_tab.h"
#include "app/screens/boost/tweak_rows.h"
#include "app/screens/boost/tweak_writes.h"
#include "tests/app/tweak_tabs/tweak_tabs_fixture.h"
#include "tests/support/eventually.h"

#include <gmock/gmock.h>
#include <QApplication>
#include <QLabel>

#include <functional>

namespace vantrel::testing {
namespace windows_settings_test {

using boosttabs::kActionNotApplied;
using boosttabs::ServicesTab;
using boosttabs::WindowsSettingsModule;
using ::testing::HasSubstr;

// Looks below root only, so passing a row or a card limits the check to it. Callers compare whole
// lists, which checks the number and the order of the labels along with their texts.
QStringList labels(QWidget* root, const QString& name) {
    QStringList out;
    for (auto* label : root->findChildren<QLabel*>(name)) {
        // A ShrinkingLabel is asked for its full text, so that a comparison does not depend on how
        // wide the label happens to be.
        auto* elided = qobject_cast<boostview::ShrinkingLabel*>(label);
        out << (elided ? elided->fullText() : label->text());
    }
    return out;
}

// Returns the first match, or nullptr. Rows of one kind share an object name and a property tells
// them apart, such as "serviceRow" with featureId "fax". Tests that compare a row after a click
// look it up afterwards instead of keeping a pointer from before, since a change may replace
// widgets.
QWidget* named(QWidget* root, const QString& objectName, const char* property, const QString& value) {
    for (QWidget* w : root->findChildren<QWidget*>(objectName))
        if (w->property(property).toString() == value) return w;
    return nullptr;
}

// --- Startup: which category an entry belongs to ---

struct ScriptCase {
    const char* name;
    const char* entryName;
    const char* command;
    // Set on the entry although it must not decide: "Application" and "Utilisateur" both occur
    // below with either result.
    const char* location;
    // True puts the entry among the scripts and tasks, false among the applications.
    bool script;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScriptCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

// Needs neither screen nor fixture, because the function under test is static and works on one
// entry alone.
class StartupCategory : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(StartupCategory, DependsOnTheCommandAndNameOnly) {
    const ScriptCase& c = GetParam();
    StartupEntry entry;
    entry.name = QString::fromUtf8(c.entryName);
    entry.command = QString::fromUtf8(c.command);
    entry.location = QString::fromUtf8(c.location);
    EXPECT_EQ(WindowsSettingsModule::_isScriptStartupEntry(entry), c.script);
}

// Most true cases isolate one trigger. "GoogleUpdateTaskMachineUA" has the word in its name and
// not in its command, "Discord" the other way round; the two cases ending in "app.exe" have a
// neutral command, so the name must decide. The capitals cases fail if the comparison becomes
// case-sensitive. "Steam" and "Logitech G HUB" guard against matching too much.
INSTANTIATE_TEST_SUITE_P(
    Entries, StartupCategory,
    ::testing::Values(
        ScriptCase{"RunValueStartingABatchFile", "Backup", R"(C:\Scripts\backup.bat)", "Utilisateur", true},
        ScriptCase{"TaskStartingAProgram", "Logitech G HUB", R"(C:\Program Files\LGHUB\lghub.exe)",
                   "Application", false},
        ScriptCase{"UpdateInTheName", "GoogleUpdateTaskMachineUA", R"(C:\Google\gu.exe /ua)", "Application",
                   true},
        ScriptCase{"UpdateInTheCommand", "Discord", R"("C:\Discord\Update.exe" --processStart Discord.exe)",
                   "Utilisateur", true},
        ScriptCase{"HostInCapitals", "Tool",
                   R"(C:\WINDOWS\System32\WindowsPowerShell\v1.0\POWERSHELL.EXE -File a)", "Machine", true},
        ScriptCase{"ScriptExtensionInCapitals", "Macro", R"(wscript C:\x\macro.VBS)", "Utilisateur", true},
        ScriptCase{"TaskHostWithASpace", "Microsoft Task Host", R"(C:\x\app.exe)", "Application", true},
        ScriptCase{"MaintenanceHelper", "Disk Maintenance", R"(C:\x\app.exe)", "Application", true},
        ScriptCase{"RunDll", "Helper", R"(rundll32.exe shell32.dll,Control_RunDLL)", "Machine", true},
        ScriptCase{"PlainProgram", "Steam", R"("C:\Program Files (x86)\Steam\steam.exe" -silent)",
                   "Utilisateur", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Startup tab ---

TEST_F(TweakTabsTest, StartupCountsAndBadgesPerCategory) {
    answerLoadedReadings();
    open();
    await(settings()._loadStartupEntries());
    show(kStartupTab);
    // The first count is for applications, the second for scripts: 4 and 3, the lengths of the two
    // name lists compared in this test.
    EXPECT_EQ(labels(screen.get(), QStringLiteral("startupCategoryCount")),
              (QStringList{QStringLiteral("4"), QStringLiteral("3")}));
    // Applications: enabled first, then disabled, each in list order.
    EXPECT_EQ(labels(screen.get(), QStringLiteral("startupName")),
              (QStringList{QStringLiteral("Steam"), QStringLiteral("Logitech G HUB"), QStringLiteral("Notes"),
                           QStringLiteral("OneDrive")}));
    // Two badges for four applications: an entry from a scheduled task or a folder carries one,
    // the other two carry none.
    EXPECT_EQ(labels(screen.get(), QStringLiteral("startupSourceBadge")),
              (QStringList{QStringLiteral("Tâche"), QStringLiteral("Dossier")}));
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("startupGroupDisabled")), nullptr);

    // Only the chosen category has rows in the widget tree, so the same lookup of "startupName"
    // returns the scripts from here on.
    click(screen->findChild<QWidget*>(QStringLiteral("startupCategoryScripts")));
    settle();
    EXPECT_TRUE(settings().showScriptStartupEntries());
    EXPECT_EQ(labels(screen.get(), QStringLiteral("startupName")),
              (QStringList{QStringLiteral("Discord"), QStringLiteral("GoogleUpdateTaskMachineUA"),
                           QStringLiteral("Backup")}));
    // A scheduled task among the scripts still says where it comes from.
    EXPECT_EQ(labels(screen.get(), QStringLiteral("startupSourceBadge")),
              QStringList{QStringLiteral("Tâche")});
}

TEST_F(TweakTabsTest, StartupWithoutEntriesHasNoCategorySwitch) {
    // An empty array with a normal exit is a successful reading that found nothing. It gets the
    // "empty" text, not the "unreadable" one, and no switch, as there is nothing to sort into
    // categories.
    fake.onScript(QStringLiteral("Get-VantrelEnabled"), "[]");
    open();
    await(settings()._loadStartupEntries());
    show(kStartupTab);
    EXPECT_EQ(labels(screen.get(), QStringLiteral("startupEmpty")),
              QStringList{QStringLiteral("Aucune entrée trouvée.")});
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("startupCategorySwitch")), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("startupUnreadable")), nullptr);
}

// A listing that failed said "Aucune entrée trouvée.": nothing starting with Windows, as a reading.
TEST_F(TweakTabsTest, AStartupListingThatFailedSaysSoNeverEmpty) {
    // Exit code 1 with no output: the listing failed, which must not look like the empty array of
    // the test above.
    fake.onScript(QStringLiteral("Get-VantrelEnabled"), "", 1);
    open();
    await(settings()._loadStartupEntries());
    show(kStartupTab);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("startupEmpty")), nullptr);
    auto* unreadable = screen->findChild<QLabel*>(QStringLiteral("startupUnreadable"));
    // Checked with ASSERT because the next lines dereference the pointer.
    ASSERT_NE(unreadable, nullptr);
    // The property marks the label as a failure independently of its wording.
    EXPECT_TRUE(unreadable->property("unreadable").toBool());
    EXPECT_TRUE(unreadable->text().startsWith(QStringLiteral("Impossible de lire")));

    // Read once, then unreadable: the entries from before stay, with the note that they may be stale.
    fake.onScript(
        QStringLiteral("Get-VantrelEnabled"),
        R"([{"Name":"Discord","Command":"C:\\x\\Discord.exe","Location":"Utilisateur","Enabled":true,"CanToggle":true}])");
    // A good reading in between has to take the note away; otherwise the one found after the next
    // failure could be left over from the first.
    await(settings()._loadStartupEntries());
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("startupUnreadable")), nullptr);
    // The output alone would parse as an empty list. The exit code must win over it, or the
    // Discord entry would be replaced by nothing.
    fake.onScript(QStringLiteral("Get-VantrelEnabled"), "[]", 1);
    await(settings()._loadStartupEntries());
    // The list and the note stand side by side here, whereas after a first failure there is only
    // the note.
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("startupEntriesList")), nullptr);
    ASSERT_NE(screen->findChild<QLabel*>(QStringLiteral("startupUnreadable")), nullptr);
}

// A source Windows would not let be read was "no entries" there: the list looked complete, or said
// "Aucune entrée trouvée.". The entries read stay, under the sources that were not.
TEST_F(TweakTabsTest, AStartupListingWithUnreadSourcesNamesThem) {
    // The answer can be an object with "Entries" and "Unread" as well as the bare array used
    // elsewhere. The second literal needs the delimiter J: its text contains a closing bracket
    // followed by a quote, after "système", which would end a plain raw string there.
    fake.onScript(
        QStringLiteral("Get-VantrelEnabled"),
        R"({"Entries":[{"Name":"Discord","Command":"C:\\x\\Discord.exe","Location":"Utilisateur","Enabled":true,)"
        R"J("CanToggle":true}],"Unread":["registre (système)","tâches planifiées"]})J");
    open();
    await(settings()._loadStartupEntries());
    show(kStartupTab);
    EXPECT_EQ(labels(screen.get(), QStringLiteral("startupName")), QStringList{QStringLiteral("Discord")});
    EXPECT_EQ(labels(screen.get(), QStringLiteral("startupUnreadSources")),
              QStringList{QStringLiteral("Lecture impossible : registre (système), tâches planifiées. Les "
                                         "programmes de ces sources ne sont pas listés ; réessayez avec "
                                         "«\u00A0Actualiser\u00A0».")});
    // The other category is empty among what was read, not on this PC.
    click(screen->findChild<QWidget*>(QStringLiteral("startupCategoryScripts")));
    settle();
    EXPECT_EQ(labels(screen.get(), QStringLiteral("startupCategoryEmpty")),
              QStringList{QStringLiteral("Aucune tâche au démarrage parmi les sources lues.")});

    // Nothing read at all from the sources that answered: never "Aucune entrée trouvée.".
    fake.onScript(QStringLiteral("Get-VantrelEnabled"), R"({"Entries":[],"Unread":["tâches planifiées"]})");
    // Zero entries are not enough for the empty text: "Unread" has to be empty as well, as the
    // last answer of this test shows.
    await(settings()._loadStartupEntries());
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("startupEmpty")), nullptr);
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("startupEntriesList")), nullptr);
    // Joining turns a missing label into an empty string, which fails the match with a readable
    // message and needs no index. Only the start of the note is compared.
    EXPECT_THAT(labels(screen.get(), QStringLiteral("startupUnreadSources")).join(QString()).toStdString(),
                HasSubstr("Lecture impossible : tâches planifiées."));

    // Read whole again: the note goes.
    fake.onScript(QStringLiteral("Get-VantrelEnabled"), R"({"Entries":[],"Unread":[]})");
    // Two empty arrays mean the same as the bare "[]": everything was read and nothing was found.
    await(settings()._loadStartupEntries());
    EXPECT_TRUE(labels(screen.get(), QStringLiteral("startupUnreadSources")).isEmpty());
    EXPECT_EQ(labels(screen.get(), QStringLiteral("startupEmpty")),
              QStringList{QStringLiteral("Aucune entrée trouvée.")});
}

// One script is enough for the category counts to appear. The applications stay the category shown
// first even when they are empty, so the text is about applications and the user has to switch to
// see the entry.
TEST_F(TweakTabsTest, StartupWithOnlyScriptsHasNoApplication) {
    fake.onScript(
        QStringLiteral("Get-VantrelEnabled"),
        R"([{"Name":"Backup","Command":"C:\\x\\backup.cmd","Location":"Utilisateur","Enabled":true,"CanToggle":true}])");
    open();
    await(settings()._loadStartupEntries());
    show(kStartupTab);
    EXPECT_EQ(labels(screen.get(), QStringLiteral("startupCategoryCount")),
              (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(labels(screen.get(), QStringLiteral("startupCategoryEmpty")),
              QStringList{QStringLiteral("Aucune application au démarrage trouvée.")});
}

TEST_F(TweakTabsTest, StartupSwitchMovesTheEntryAtOnceAndBackWhenDeclined) {
    answerLoadedReadings();
    // The scripted "OK" is not what comes back in this test: the declined flag makes the elevation
    // request end as refused.
    answerElevated(QStringLiteral("OK"), /*declined=*/true);
    HoldingLauncher holding(fake);
    open();
    await(settings()._loadStartupEntries());
    show(kStartupTab);
    auto* steamRow = named(screen.get(), QStringLiteral("startupRow"), "entryName", QStringLiteral("Steam"));
    ASSERT_NE(steamRow, nullptr);
    // Set only after the load. Held from the start, the load awaited above would wait for a gate
    // that nobody opens.
    holding.hold = true;
    click(steamRow->findChild<QWidget*>(QStringLiteral("startupSwitch")));
    settle();
    // Before the elevation prompt: already among the disabled entries.
    auto* disabled = screen->findChild<QWidget*>(QStringLiteral("startupGroupDisabled"));
    ASSERT_NE(disabled, nullptr);
    EXPECT_TRUE(labels(disabled, QStringLiteral("startupName")).contains(QStringLiteral("Steam")));
    // One process is waiting, so the write has been launched and has no answer yet: the move seen
    // above did not wait for the result.
    EXPECT_EQ(holding.held, 1);
    // Cleared before the gate opens, so that a process launched after the refusal is not held in
    // its turn.
    holding.hold = false;
    holding.release.open();
    settle();
    // The group is looked up now, after the refusal, and has to contain Steam again.
    auto* enabled = screen->findChild<QWidget*>(QStringLiteral("startupGroupEnabled"));
    EXPECT_TRUE(labels(enabled, QStringLiteral("startupName")).contains(QStringLiteral("Steam")));
    EXPECT_EQ(snack(), kActionNotApplied);
}

TEST_F(TweakTabsTest, StartupSwitchThatHappenedSaysSo) {
    answerLoadedReadings();
    answerElevated(QStringLiteral("OK"));
    open();
    await(settings()._loadStartupEntries());
    // A copy, which keeps the old state while the module changes its own entry. Index 1 is the
    // place in the list as read; on screen Steam comes first, because enabled applications are
    // grouped there. The name check on the next line guards the index.
    StartupEntry steam = settings().startupEntries()[1];
    ASSERT_EQ(steam.name, QStringLiteral("Steam"));
    // Calls the module directly, without a row, and awaits the whole write, so nothing has to be
    // held or settled.
    await(settings().switchStartupEntry(steam, false));
    EXPECT_FALSE(settings().startupEntries()[1].enabled);
    EXPECT_EQ(snack(), QStringLiteral("Steam désactivé"));
    // Exactly one elevated script is expected, and front() needs the list not to be empty.
    ASSERT_EQ(elevated.size(), 1);
    EXPECT_THAT(elevated.front().toStdString(), HasSubstr("StartupApproved"));
}

TEST_F(TweakTabsTest, StartupLoadThatFailsKeepsTheEntries) {
    answerLoadedReadings();
    open();
    await(settings()._loadStartupEntries());
    // Taken before the second load, so the comparison covers the content and order of all entries
    // and not just their number.
    const QList<StartupEntry> before = settings().startupEntries();
    // The process ends normally but its output is not JSON. That has to count as a failed reading,
    // not as an empty list.
    fake.onScript(QStringLiteral("Get-VantrelEnabled"), "ceci n'est pas du JSON");
    await(settings()._loadStartupEntries());
    EXPECT_EQ(settings().startupEntries(), before);
    // The flag has to drop on the failing path too, or the tab would go on showing a load in
    // progress.
    EXPECT_FALSE(settings().loadingStartup());
}

// --- Services tab ---

TEST(ServicesCount, SingularAndPlural) {
    EXPECT_EQ(ServicesTab::countText(1), QStringLiteral("1 service"));
    EXPECT_EQ(ServicesTab::countText(2), QStringLiteral("2 services"));
}

// "Actualiser" that cannot read the services says so, and why; a PowerShell that cannot start (always
// under Linux) is no reason to ask for a refresh again.
// The texts of the services tab's warning banner.
QString warningText() {
    QStringList texts;
    // Goes through all top-level windows, so no screen has to be passed in.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QWidget* strip : top->findChildren<QWidget*>(QStringLiteral("servicesWarning"))) {
            // isVisibleTo(top) asks whether the strip would show if top were shown, so the check
            // also works for a window that is not on display.
            if (!strip->isVisibleTo(top)) continue;  // a top the tab replaced, not yet deleted
            for (QLabel* label : strip->findChildren<QLabel*>()) texts << label->text();
        }
    }
    // Without a banner the result is empty. A check that a word is absent therefore passes then
    // too, and only a check that a word is present proves the banner is there.
    return texts.join(QLatin1Char(' '));
}

TEST_F(TweakTabsTest, ServicesThatCannotBeReadSaySo) {
    fake.failToStart(QStringLiteral("powershell"));
    openWithoutWarmUp();
    show(kServicesTab);
    await(settings()._loadFeatures());
    settle();
    // The flag tells a failed list from one that was not loaded yet. Both use the label
    // "servicesEmpty", with different texts, as the next test shows.
    EXPECT_TRUE(settings().featuresUnreadable());
    EXPECT_EQ(labels(screen.get(), QStringLiteral("servicesEmpty")),
              QStringList{QStringLiteral(
                  "Impossible de lire l'état des services Windows : PowerShell n'a pas pu être lancé (le "
                  "programme est introuvable).")});
    auto* label = screen->findChild<QLabel*>(QStringLiteral("servicesEmpty"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->property("unreadable").toBool());
    // Nothing is listed: the banner does not send the user hovering rows that are not there.
    EXPECT_FALSE(warningText().contains(QStringLiteral("Survolez"))) << warningText().toStdString();
}

TEST_F(TweakTabsTest, ServicesLoadInOneRunAndShowCardsInCatalogueOrder) {
    answerLoadedReadings();
    openWithoutWarmUp();
    show(kServicesTab);
    EXPECT_EQ(labels(screen.get(), QStringLiteral("servicesEmpty")),
              QStringList{QStringLiteral("Actualisation requise pour charger la liste.")});
    EXPECT_FALSE(warningText().contains(QStringLiteral("Survolez")));
    // Drops whatever opening and showing the tab launched, so that the count below belongs to the
    // load alone.
    fake.clearCalls();
    await(settings()._loadFeatures());
    settle();
    // One process answers for all rows. A launch per service would give 26 calls here.
    EXPECT_EQ(fake.calls().size(), 1u);
    EXPECT_TRUE(warningText().contains(QStringLiteral("Survolez un élément pour voir la description.")));
    // The general answers have sysMain running and bgApps stopped. The toggle cases further down
    // rely on this pair to cover both directions.
    EXPECT_TRUE(settings().featureRunning(QStringLiteral("sysMain")));
    EXPECT_FALSE(settings().featureRunning(QStringLiteral("bgApps")));

    QStringList categories;
    // Other cards use the name "boostCard" as well but have no category, and isValid() leaves them
    // out.
    for (QWidget* card : screen->findChildren<QWidget*>(QStringLiteral("boostCard")))
        if (card->property("category").isValid()) categories << card->property("category").toString();
    EXPECT_EQ(categories,
              (QStringList{QStringLiteral("performance"), QStringLiteral("privacy"), QStringLiteral("unused"),
                           QStringLiteral("xbox"), QStringLiteral("appearance"), QStringLiteral("network")}));
    // 4 + 4 + 11 + 4 + 1 + 2 makes 26, the size that ServicesLoadThatFailsKeepsTheRows expects. A
    // service added to or taken from the catalogue changes both places.
    EXPECT_EQ(labels(screen.get(), QStringLiteral("serviceCategoryCount")),
              (QStringList{QStringLiteral("4 services"), QStringLiteral("4 services"),
                           QStringLiteral("11 services"), QStringLiteral("4 services"),
                           QStringLiteral("1 service"), QStringLiteral("2 services")}));
    // The biometric row closes the "unused" card.
    QWidget* unused = named(screen.get(), QStringLiteral("boostCard"), "category", QStringLiteral("unused"));
    EXPECT_EQ(labels(unused, QStringLiteral("serviceTitle")).last(),
              QStringLiteral("Windows Biometric Service"));
    QWidget* bluetooth =
        named(screen.get(), QStringLiteral("serviceRow"), "featureId", QStringLiteral("bluetooth"));
    EXPECT_EQ(labels(bluetooth, QStringLiteral("servicePillText")), QStringList{QStringLiteral("ACTIF")});
    QWidget* fax = named(screen.get(), QStringLiteral("serviceRow"), "featureId", QStringLiteral("fax"));
    EXPECT_EQ(labels(fax, QStringLiteral("servicePillText")), QStringList{QStringLiteral("ARRÊTÉ")});
}

TEST_F(TweakTabsTest, ServicesUnknownCategoryShowsItsKey) {
    // "audio" is none of the six categories shown in the test above. Its rows are kept under the
    // bare key, and "a" and "c" end up in one group although "b" stands between them: three
    // services, two groups.
    const auto groups =
        ServicesTab::byCategory({WindowsFeatureInfo{QStringLiteral("a"), QStringLiteral("A"), QString(),
                                                    QStringLiteral("A"), QStringLiteral("audio")},
                                 WindowsFeatureInfo{QStringLiteral("b"), QStringLiteral("B"), QString(),
                                                    QStringLiteral("B"), QStringLiteral("xbox")},
                                 WindowsFeatureInfo{QStringLiteral("c"), QStringLiteral("C"), QString(),
                                                    QStringLiteral("C"), QStringLiteral("audio")}});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].first, QStringLiteral("audio"));
    EXPECT_EQ(groups[0].second.size(), 2);
}

struct ServiceToggle {
    const char* name;
    // The direction of the tap is not stored here. The test derives it from the state read before
    // the click.
    const char* id;
    bool declined;
};

class ServicesToggle : public TweakTabsTest, public ::testing::WithParamInterface<ServiceToggle> {};

TEST_P(ServicesToggle, ShowsTheNewStateOnlyOnceItHappened) {
    const ServiceToggle& c = GetParam();
    answerLoadedReadings();
    answerElevated(QStringLiteral("OK"), c.declined);
    openWithoutWarmUp();
    await(settings()._loadFeatures());
    show(kServicesTab);
    const QString id = QString::fromLatin1(c.id);
    // Decides everything expected below: sysMain starts as true, so its tap is a stop, and bgApps
    // starts as false, so its tap is a start.
    const bool before = settings().featureRunning(id);
    click(named(screen.get(), QStringLiteral("serviceRow"), "featureId", id));
    // The snack comes when the write has ended, whichever way. Comparing earlier could see the old
    // state and take an accepted change for a refused one.
    VANTREL_EVENTUALLY(!snack().isEmpty());
    settle();
    // For sysMain an accepted stop gives false and "ARRÊTÉ", while a declined one stays true with
    // "ACTIF".
    const bool after = c.declined ? before : !before;
    EXPECT_EQ(settings().featureRunning(id), after);
    QWidget* row = named(screen.get(), QStringLiteral("serviceRow"), "featureId", id);
    EXPECT_EQ(labels(row, QStringLiteral("servicePillText")),
              QStringList{after ? QStringLiteral("ACTIF") : QStringLiteral("ARRÊTÉ")});
    // value(0) gives an empty string if the title is missing, where an index would be out of
    // range.
    const QString title = labels(row, QStringLiteral("serviceTitle")).value(0);
    // A refusal says which service and why, and stays on its row once the snack is gone.
    const QString refused =
        (before ? QStringLiteral("Impossible d'arrêter ") : QStringLiteral("Impossible de démarrer ")) +
        title + QStringLiteral(" : l'autorisation administrateur a été refusée");
    EXPECT_EQ(snack(), c.declined
                           ? refused
                           : title + (after ? QStringLiteral(" activé") : QStringLiteral(" désactivé")));
    // An accepted change expects no such label at all, not one with an empty text.
    EXPECT_EQ(labels(row, QStringLiteral("serviceError")), c.declined ? QStringList{refused} : QStringList{});
    if (!c.declined) {
        ASSERT_EQ(elevated.size(), 1);
        // The verb in the script has to match the state from before the tap; swapped, the write
        // would ask Windows for the state the service already has.
        EXPECT_THAT(elevated.front().toStdString(),
                    HasSubstr(before ? "Stop-Service -Name" : "Start-Service -Name"));
    }
}

// Each of the two services appears once accepted and once declined, so start and stop are both
// covered for either outcome.
INSTANTIATE_TEST_SUITE_P(Rows, ServicesToggle,
                         ::testing::Values(ServiceToggle{"StartAStoppedOne", "bgApps", false},
                                           ServiceToggle{"StopARunningOne", "sysMain", false},
                                           ServiceToggle{"DeclinedStart", "bgApps", true},
                                           ServiceToggle{"DeclinedStop", "sysMain", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The stop went through and the start type was refused: the row shows the state Windows gives now, not
// the one from before, and keeps why the change failed; a state that cannot be read again is unknown.
struct HalfDoneStop {
    const char* name;
    // Raw script output, with "|||" between the fields. Empty stands for a reading that gave no
    // state for the service.
    QByteArray readAgain;  // the reading after the failure
    const char* pill;
};

// The QByteArray member would make a byte dump useless in a failure message, so the case is
// printed by its name.
void PrintTo(const HalfDoneStop& c, std::ostream* os) {
    *os << c.name;
}

class ServicesHalfDone : public TweakTabsTest, public ::testing::WithParamInterface<HalfDoneStop> {};

TEST_P(ServicesHalfDone, ShowTheStateReadAgain) {
    answerLoadedReadings();
    const QString refusal = QStringLiteral("Service 'SysMain' cannot be configured: access denied.");
    // Makes the elevated write come back with this error text, which the message on the row has to
    // repeat word for word.
    answerSharedElevationError(fake, refusal);
    openWithoutWarmUp();
    await(settings()._loadFeatures());
    show(kServicesTab);
    // Scripted after the first load on purpose: that load saw sysMain running, and this answer is
    // for the reading that follows the failed stop.
    fake.onScript(QStringLiteral("Get-Service -Name $n -ErrorAction Stop"), GetParam().readAgain);
    click(named(screen.get(), QStringLiteral("serviceRow"), "featureId", QStringLiteral("sysMain")));
    // Waits for any state but Running, because the two cases end differently: one stopped, the
    // other unknown.
    VANTREL_EVENTUALLY(settings().featureState(QStringLiteral("sysMain")) !=
                       BoostService::ServiceState::Running);
    settle();
    QWidget* row = named(screen.get(), QStringLiteral("serviceRow"), "featureId", QStringLiteral("sysMain"));
    EXPECT_EQ(labels(row, QStringLiteral("servicePillText")),
              QStringList{QString::fromUtf8(GetParam().pill)});
    const QString why = QStringLiteral("Impossible d'arrêter SysMain (Superfetch) : ") + refusal;
    EXPECT_EQ(snack(), why);
    // In the "Stopped" case the service ends in the state that was asked for, and the reason must
    // be kept all the same, because part of the change failed.
    EXPECT_EQ(settings().featureErrors().value(QStringLiteral("sysMain")), why);
    // A picture to look at by eye. Nothing is asserted on it and the result of save() is not used,
    // so a folder that cannot be written fails no test.
    screen->grab().save(QStringLiteral("/tmp/wb_service_half_done_") + QString::fromLatin1(GetParam().name) +
                        QStringLiteral(".png"));
}

INSTANTIATE_TEST_SUITE_P(Readings, ServicesHalfDone,
                         ::testing::Values(HalfDoneStop{"Stopped", "SERVICE|||SysMain|||Stopped\r\n",
                                                        "ARRÊTÉ"},
                                           HalfDoneStop{"Unread", "", "INCONNU"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A PowerShell that ran nothing, or a service Windows would not answer for, is no "ARRÊTÉ": the row says
// its state is unknown, and a tap asks for a refresh instead of guessing start or stop.
TEST_F(TweakTabsTest, ServicesNobodyReadShowNoStateAndTheirTapSaysWhy) {
    answerLoadedReadings();
    // The names passed are the services left without a state in the answer. The others are
    // answered as usual, which the Bluetooth row checks below.
    fake.onScript(QStringLiteral("Get-Service -Name $n -ErrorAction Stop"),
                  servicesAnswer({QStringLiteral("Fax"), QStringLiteral("SysMain")}));
    openWithoutWarmUp();
    await(settings()._loadFeatures());
    show(kServicesTab);
    settle();
    for (const char* id : {"fax", "sysMain"}) {
        QWidget* row = named(screen.get(), QStringLiteral("serviceRow"), "featureId", QLatin1String(id));
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(labels(row, QStringLiteral("servicePillText")), QStringList{QStringLiteral("INCONNU")})
            << id;
        // The row says "unread" in a property as well as in its texts, so this check does not
        // depend on the French wording.
        EXPECT_EQ(row->property("state").toString(), QStringLiteral("unread"));
        EXPECT_EQ(labels(row, QStringLiteral("serviceError")),
                  QStringList{QStringLiteral(
                      "Lecture impossible : état inconnu. Réessayez avec «\u00A0Actualiser\u00A0».")});
    }
    // The control row: two services without a state must not turn the others unknown.
    QWidget* bluetooth =
        named(screen.get(), QStringLiteral("serviceRow"), "featureId", QStringLiteral("bluetooth"));
    EXPECT_EQ(labels(bluetooth, QStringLiteral("servicePillText")), QStringList{QStringLiteral("ACTIF")});
    // From here any recorded call comes from the tap.
    fake.clearCalls();
    click(named(screen.get(), QStringLiteral("serviceRow"), "featureId", QStringLiteral("fax")));
    VANTREL_EVENTUALLY(!snack().isEmpty());
    EXPECT_EQ(snack(),
              QStringLiteral("État de Service de Fax inconnu : actualisez la liste avant de le modifier."));
    // With no known state there is no direction to choose, so the tap launches nothing at all,
    // neither a write nor a reading. The suggestion rows of the Windows settings tab differ: their
    // tap reads again.
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_TRUE(elevated.isEmpty());
}

TEST_F(TweakTabsTest, ServicesLoadThatFailsKeepsTheRows) {
    answerLoadedReadings();
    open();
    await(settings()._loadFeatures());
    // Set after a good load, so the second load fails with 26 rows already there. The same failure
    // on a first load leaves the "unreadable" text instead.
    fake.failToStart(QStringLiteral("powershell"));
    await(settings()._loadFeatures());
    EXPECT_EQ(settings().features().size(), 26);
    // The states are kept with the rows and do not fall back to unknown.
    EXPECT_TRUE(settings().featureRunning(QStringLiteral("sysMain")));
    EXPECT_FALSE(settings().loadingFeatures());
}

// --- Windows settings tab ---

struct PlanCase {
    const char* name;
    // What the plan script prints. No case sets an exit code, so the outcome has to be told from
    // this text alone.
    QByteArray scriptOutput;
    const char* snack;
};

class OptimisationsPlan : public TweakTabsTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(OptimisationsPlan, SaysActiveOnlyWhenWindowsAppliedItWhole) {
    const PlanCase& c = GetParam();
    answerLoadedReadings();
    // Comes after the general answers, so that the script mentioning the plan's name gets the
    // output of this case.
    fake.onScript(QStringLiteral("Vantrel Performance"), c.scriptOutput);
    open();
    show(kOptimisationsTab);
    click(screen->findChild<QWidget*>(QStringLiteral("planVantrel")));
    settle();
    EXPECT_EQ(snack(), QString::fromUtf8(c.snack));
    // Either way the line shows what Windows reports now.
    EXPECT_EQ(labels(screen.get(), QStringLiteral("currentPowerPlan")),
              QStringList{QStringLiteral("Vantrel Performance")});
}

// "Partial" fails a single record, "22 DC", and the snack puts that record into words. "NoPlan"
// carries its own reason after NONE, which the snack repeats. "OldMarker" prints a line that is
// not a plan record, so it confirms as little as the empty output and gets the same text.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, OptimisationsPlan,
    ::testing::Values(
        PlanCase{"Applied", planRecords().toUtf8(), "Plan Vantrel Performance actif"},
        // Active, but not the plan announced: what Windows refused is said.
        PlanCase{"Partial", planRecords(0, {{QStringLiteral("22 DC"), 1}}).toUtf8(),
                 "Plan Vantrel Performance partiellement appliqué : échec pour veille hybride (sur "
                 "batterie)"},
        PlanCase{"NoPlan", "PLAN|||NONE|||powercfg /duplicatescheme : code 1",
                 "Plan Vantrel Performance non appliqué : powercfg /duplicatescheme : code 1"},
        PlanCase{"OldMarker", "VANTREL_PLAN:3f1d0b7e-8a4c-4e3b-9d2f-6c5a4b3e2d1f",
                 "Plan Vantrel Performance non confirmé par Windows (vérification conseillée)"},
        PlanCase{"Nothing", "",
                 "Plan Vantrel Performance non confirmé par Windows (vérification conseillée)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plan that could not be asked for at all said only "Impossible d'activer le plan", not why.
TEST_F(TweakTabsTest, OptimisationsSayWhyThePlanCouldNotBeAskedFor) {
    answerLoadedReadings();
    open();
    show(kOptimisationsTab);
    settle();
    // Set once the tab is open, so its first readings succeeded and only the click meets a
    // PowerShell that cannot start.
    fake.failToStart(QStringLiteral("powershell"));
    click(screen->findChild<QWidget*>(QStringLiteral("planVantrel")));
    settle();
    // Only the start is compared: enough to show that the cause follows the general words.
    EXPECT_TRUE(snack().startsWith(QStringLiteral("Action non appliquée : PowerShell")))
        << snack().toStdString();
}

// After a switch the plan from before is no reading: the line kept "Vantrel Performance" when the plan
// could not be read, and a switch powercfg refused was "Plan Équilibré activé".
TEST_F(TweakTabsTest, OptimisationsShowAPlanUnreadableAfterASwitchAsSuch) {
    answerLoadedReadings();
    open();
    show(kOptimisationsTab);
    await(settings()._loadOptimisations());
    settle();
    // Makes sure a plan name was on screen first. Without it, the text after the switch would not
    // prove that the old name was given up.
    ASSERT_EQ(labels(screen.get(), QStringLiteral("currentPowerPlan")),
              QStringList{QStringLiteral("Vantrel Performance")});
    // The start of the Balanced plan's identifier is enough to match the script. The switch
    // succeeds, while the reading set up on the next line fails.
    fake.onScript(QStringLiteral("powercfg /setactive '381b4222"), "PART|||activation|||OK|||0\nPARTS|||1");
    fake.onScript(QStringLiteral("powercfg /getactivescheme"), "", 1);
    click(screen->findChild<QWidget*>(QStringLiteral("planBalanced")));
    settle();
    // The snack follows the answer of the write and the line follows the reading after it, so one
    // can report success while the other has nothing to show.
    EXPECT_EQ(snack(), QStringLiteral("Plan Équilibré activé"));
    EXPECT_EQ(labels(screen.get(), QStringLiteral("currentPowerPlan")),
              QStringList{QStringLiteral("Lecture impossible")});

    // The process ends normally again, and it is the FAILED record in its output that makes this a
    // refusal.
    fake.onScript(QStringLiteral("powercfg /setactive '381b4222"),
                  "PART|||activation|||FAILED|||powercfg : code 1 : Paramètres non valides.\nPARTS|||1");
    click(screen->findChild<QWidget*>(QStringLiteral("planBalanced")));
    settle();
    // The reason arrives with its own full stop, which is dropped inside the brackets.
    EXPECT_EQ(snack(),
              QStringLiteral("Action non appliquée : Windows a signalé une erreur (powercfg : code 1 : "
                             "Paramètres non valides)."));
}

TEST_F(TweakTabsTest, OptimisationsBeforeTheFirstLoadShowThreeDots) {
    open();
    show(kOptimisationsTab);
    // Three dots mean that no reading has ended yet. A reading that failed shows "Lecture
    // impossible" instead.
    EXPECT_EQ(labels(screen.get(), QStringLiteral("currentPowerPlan")), QStringList{QStringLiteral("...")});
    EXPECT_TRUE(settings().powerPlanNameEmpty());
}

// A suggestion whose state could not be read answers a tap by reading it again.
TEST_F(TweakTabsTest, OptimisationsSuggestionWhoseReadingFailedReadsAgainWhenTapped) {
    answerLoadedReadings();
    fake.onScript(QStringLiteral("SubscribedContent-338389Enabled"), "", 1);
    openWithoutWarmUp();
    show(kOptimisationsTab);
    await(settings()._loadOptimisations());
    settle();
    // nullopt is the unread state. It has to differ from false, because a tap on false would write
    // instead of reading.
    ASSERT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::BlockTips), std::nullopt);
    click(screen->findChild<QWidget*>(QStringLiteral("tipsRow")));
    VANTREL_EVENTUALLY(!snack().isEmpty());
    // The reading's own cause, which the snack used to leave out.
    EXPECT_EQ(
        snack(),
        QStringLiteral("Lecture impossible pour «\u00A0Bloquer suggestions\u00A0» : la lecture a échoué : "
                       "PowerShell a terminé avec le code 1. Son état est inconnu, il ne peut "
                       "donc pas être modifié."));

    // The registry value says whether tips are shown and the switch whether they are blocked, so 0
    // is read as true.
    fake.onScript(QStringLiteral("SubscribedContent-338389Enabled"), "0");
    click(screen->findChild<QWidget*>(QStringLiteral("tipsRow")));
    // Waits on the value and not on the snack, because the snack of the first tap may still be
    // there and would end the wait at once.
    VANTREL_EVENTUALLY(settings().suggestionValue(WindowsSettingsModule::Suggestion::BlockTips).has_value());
    EXPECT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::BlockTips),
              std::optional<bool>(true));
    EXPECT_EQ(snack(), QStringLiteral("État relu : «\u00A0Bloquer suggestions\u00A0» activé."));
}

TEST_F(TweakTabsTest, OptimisationsBlockingSuggestionsWritesZeros) {
    fake.onScript(QStringLiteral("SubscribedContent-338389Enabled"), "1");  // tips shown
    openWithoutWarmUp();
    show(kOptimisationsTab);
    // A switch acts on a state that was read.
    await(settings()._loadOptimisations());
    settle();
    // Writes are accepted from here on. The load before it has read the value 1, so the switch is
    // off and the tap asks to block.
    acceptWrites();
    // Leaves only the tap's own scripts for direct() to return.
    fake.clearCalls();
    click(screen->findChild<QWidget*>(QStringLiteral("tipsRow")));
    settle();
    EXPECT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::BlockTips),
              std::optional<bool>(true));
    EXPECT_EQ(snack(), QStringLiteral("Suggestions désactivées"));
    // One script without elevation carries the change. A second one would mean that the values are
    // written separately.
    ASSERT_EQ(direct().size(), 1);
    EXPECT_THAT(direct().front().toStdString(), HasSubstr("'SoftLandingEnabled' 0 'DWord'"));
}

// The tab's reading and a switch run side by side: a reading that started before the switch finished
// may have read the registry before the write, and must not flip the switch back.
TEST_F(TweakTabsTest, OptimisationsReadingFromBeforeASwitchKeepsTheSwitch) {
    answerLoadedReadings();
    fake.onScript(QStringLiteral("SubscribedContent-338389Enabled"), "1");  // tips still shown
    acceptWrites();
    HoldingLauncher holding(fake);
    openWithoutWarmUp();
    // Set before the load, so its processes are launched and then wait with their answers.
    holding.hold = true;
    // The task starts running at once and stops at the first held process. It is kept, not
    // awaited, so the switch can overtake it.
    auto reading = settings()._loadOptimisations();
    // If nothing were waiting, the reading would already be over and the test would pass without
    // testing the overlap.
    ASSERT_GT(holding.held, 0);
    // Lets the switch's own process through while the older one still waits. Left on, the await on
    // the next line would not return.
    holding.hold = false;
    await(settings().setSuggestion(WindowsSettingsModule::Suggestion::BlockTips, true));
    ASSERT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::BlockTips),
              std::optional<bool>(true));
    holding.release.open();
    await(std::move(reading));
    // The late answer carries 1, which would read as false. For this value it has to be dropped,
    // because the switch ended in the meantime.
    EXPECT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::BlockTips),
              std::optional<bool>(true));
    // Only the switched value is protected: the same late reading still fills in the clipboard
    // history.
    EXPECT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::ClipboardHistory),
              std::optional<bool>(true));
    // A reading started after the switch shows what Windows reports.
    await(settings()._loadOptimisations());
    // The fake goes on answering 1 although the write was accepted. Getting false here shows that
    // a newer reading is believed again and that the protection does not last.
    EXPECT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::BlockTips),
              std::optional<bool>(false));
}

// Windows refused one of the three suggestion values: the snack names it and the row shows the reading
// that follows, not the state asked for.
TEST_F(TweakTabsTest, OptimisationsSwitchRefusedInPartSaysWhatFailed) {
    answerLoadedReadings();  // suggestions read as blocked
    openWithoutWarmUp();
    show(kOptimisationsTab);
    await(settings()._loadOptimisations());
    settle();
    // The row starts as blocked, so the tap asks to show suggestions again. The reading after the
    // refused part still gives 0, so the row has to end as true.
    fake.onScript(QStringLiteral("'SubscribedContent-338389Enabled'"), "0");  // still blocked afterwards
    // The answer is built from the script that was sent: acceptedParts() accepts its parts and one
    // record is then turned into a failure. The rest stays OK, which makes the outcome partial and
    // not a refusal.
    fake.onScript(QStringLiteral("'PARTS|||'"), [](const FakeProcessLauncher::Call& call) {
        QByteArray out = acceptedParts(call.body());
        out.replace("PART|||SoftLandingEnabled|||OK", "PART|||SoftLandingEnabled|||FAILED|||Accès refusé.");
        return output(out);
    });
    click(screen->findChild<QWidget*>(QStringLiteral("tipsRow")));
    settle();
    // The partial message names the part that failed and leaves out the words Windows gave for it.
    EXPECT_EQ(snack(), QStringLiteral("Réglage «\u00A0Suggestions Windows\u00A0» partiellement appliqué : "
                                      "échec pour SoftLandingEnabled"));
    EXPECT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::BlockTips),
              std::optional<bool>(true));
}

TEST_F(TweakTabsTest, OptimisationsSwitchThatCannotRunKeepsTheRow) {
    fake.failToStart(QStringLiteral("powershell"));
    open();
    // Asks the module directly. A tap on the row would read again instead of writing while the
    // state is unknown.
    await(settings().setSuggestion(WindowsSettingsModule::Suggestion::CloudClipboard, true));
    // Neither read nor written: still unknown, and the snack says nothing could run.
    EXPECT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::CloudClipboard), std::nullopt);
    EXPECT_EQ(snack(), kNotStartedSnack);
}

// Nothing could be read (no PowerShell): the plan says so instead of "..." for ever, and the three
// switches show no state and write nothing; a tap tries the reading again and says it failed.
TEST_F(TweakTabsTest, OptimisationsNeverReadAreUnknownAndInert) {
    fake.failToStart(QStringLiteral("powershell"));
    openWithoutWarmUp();
    show(kOptimisationsTab);
    await(settings()._loadOptimisations());
    settle();
    EXPECT_EQ(labels(screen.get(), QStringLiteral("currentPowerPlan")),
              QStringList{QStringLiteral("Lecture impossible")});
    // The same three checks for each switch: no known state, no write, and a snack that names the
    // row by its title.
    for (const auto& [name, title] : {std::pair{"tipsRow", "Bloquer suggestions"},
                                      std::pair{"clipboardHistoryRow", "Historique du presse-papiers"},
                                      std::pair{"cloudClipboardRow", "Synchronisation presse-papiers"}}) {
        QWidget* row = screen->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(row, nullptr) << name;
        EXPECT_FALSE(row->property("known").toBool()) << name;
        // Cleared for each row, so a script found below belongs to this tap and not to the row
        // before.
        fake.clearCalls();
        click(row);
        settle();
        // The tap may launch a reading, so the check is not that nothing ran but that none of the
        // scripts is a write.
        for (const QString& script : directScripts(fake)) EXPECT_FALSE(isPartsScript(script)) << name;
        EXPECT_TRUE(elevated.isEmpty()) << name;
        EXPECT_EQ(
            snack(),
            QStringLiteral("Lecture impossible pour «\u00A0") + QString::fromUtf8(title) +
                QStringLiteral("\u00A0» : PowerShell n'a pas pu être lancé (le programme est introuvable). "
                               "Son état est inconnu, il ne peut donc pas être modifié."))
            << name;
    }
}

TEST_F(TweakTabsTest, OptimisationsLoadReadsAllFourAndKeepsThemOnFailure) {
    answerLoadedReadings();
    open();
    await(settings()._loadOptimisations());
    // The plan's name lives in a shared state outside the module, while the three suggestions
    // belong to the module, so both places are read.
    EXPECT_EQ(sharedState<PowerPlanState>().currentPowerPlan(), QStringLiteral("Vantrel Performance"));
    EXPECT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::BlockTips),
              std::optional<bool>(true));
    EXPECT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::ClipboardHistory),
              std::optional<bool>(true));
    EXPECT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::CloudClipboard),
              std::optional<bool>(false));
    // The second load fails after a good one, and the values already read are kept. Without a good
    // load before it, the same failure leaves them unknown.
    fake.failToStart(QStringLiteral("powershell"));
    await(settings()._loadOptimisations());
    EXPECT_EQ(sharedState<PowerPlanState>().currentPowerPlan(), QStringLiteral("Vantrel Performance"));
    EXPECT_EQ(settings().suggestionValue(WindowsSettingsModule::Suggestion::ClipboardHistory),
              std::optional<bool>(true));
    EXPECT_FALSE(settings().loadingOptimisations());
}

// A write that ends after its screen closed: the tab's module is gone with the screen, so whatever the
// write would do afterwards (a row moved back, a snack, a reading of the new plan) is dropped, and the
// program neither crashes nor, under AddressSanitizer, touches the freed module.
struct WriteAfterCloseCase {
    const char* name;
    // Starts one write and returns its task without awaiting it. The module is passed by reference
    // and is destroyed while the task is still pending, so nothing may use that reference once the
    // screen is closed.
    std::function<QCoro::Task<>(WindowsSettingsModule&)> start;
};

// Printed by name, because a byte dump of the std::function would hold addresses that can differ
// from run to run.
void PrintTo(const WriteAfterCloseCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteAfterClose : public TweakTabsTest, public ::testing::WithParamInterface<WriteAfterCloseCase> {};

TEST_P(WriteAfterClose, EndsQuietlyAndRunsNothingMore) {
    answerLoadedReadings();
    HoldingLauncher holding(fake);
    openWithoutWarmUp();
    // The three loads come first because the writes act on entries and states that were read: the
    // startup case takes its entry from the list, and the service case needs a known state.
    await(settings()._loadStartupEntries());
    await(settings()._loadFeatures());
    await(settings()._loadOptimisations());
    settle();
    fake.clearCalls();
    // Held only after the loads, so that the write is the one process that waits.
    holding.hold = true;
    QCoro::Task<> pending = GetParam().start(settings());
    // Proves that the write is under way when the screen closes. With none waiting, closing the
    // screen would test nothing.
    ASSERT_EQ(holding.held, 1);
    // Destroys the screen and the module with it. settings() must not be called after this line.
    screen.reset();
    holding.hold = false;
    holding.release.open();
    // The task belongs to the test, so it can be awaited after the module is gone. It has to
    // finish, not hang.
    await(std::move(pending));
    // Gives anything the write left queued the chance to run, so that a stray process would be
    // counted on the next line.
    settle();
    EXPECT_EQ(fake.calls().size(), 1u);  // the write itself, and nothing after it
}

INSTANTIATE_TEST_SUITE_P(
    EveryWrite, WriteAfterClose,
    ::testing::Values(WriteAfterCloseCase{"StartupSwitch",
                                          [](WindowsSettingsModule& m) {
                                              // Entry 1 is Steam, which is enabled, so turning it
                                              // off is a real change. value() returns a copy and
                                              // does not fail on a short list.
                                              return m.switchStartupEntry(m.startupEntries().value(1), false);
                                          }},
                      WriteAfterCloseCase{"ServiceToggle",
                                          [](WindowsSettingsModule& m) {
                                              // sysMain is running in the general answers, so this
                                              // is a stop.
                                              return m.toggleFeature(QStringLiteral("sysMain"));
                                          }},
                      WriteAfterCloseCase{"PowerPlan",
                                          [](WindowsSettingsModule& m) {
                                              return m.applyPowerPlan(WindowsSettingsModule::Plan::Balanced);
                                          }},
                      WriteAfterCloseCase{"Suggestion",
                                          [](WindowsSettingsModule& m) {
                                              // The clipboard history was read as true, so false
                                              // is a real change.
                                              return m.setSuggestion(
                                                  WindowsSettingsModule::Suggestion::ClipboardHistory, false);
                                          }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace windows_settings_test
}  // namespace vantrel::testing
