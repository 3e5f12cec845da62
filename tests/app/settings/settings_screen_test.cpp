/*
 * Drives the settings page through its controls and checks what the page shows, what the state
 * object or the store holds, and what was asked of the fakes. A test first sets stored settings,
 * web answers and fake flags, then calls showScreen, acts and waits. Changes run as coroutines, so
 * their results are awaited or polled for with the VANTREL_EVENTUALLY macros, while a gate or a
 * held reply freezes an operation so that the state in between can be checked. The parameterised
 * suites run one scenario over a table of outcomes.
 */
#include "app/common/async.h"
#include "app/config/build_config.h"
#include "app/screens/settings/settings_parts.h"
#include "app/widgets/action_button.h"
#include "app/widgets/view_parts.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_process_launcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace vantrel::testing {
namespace {

using Status = SettingsUpdateCheck::Status;

// The helpers below use the widgets they look up without a null check, so they may be called only
// after showScreen.
class SettingsScreenTest : public SettingsFixture {
protected:
    // Returns once the state object's change has finished; the page may still need a settle() to
    // follow it.
    void setAccent(QRgb argb) { await(provider->setAccentColor(QColor::fromRgba(argb))); }

    // The marked swatches' colours, in the order shown.
    QList<QRgb> markedSwatches() const {
        // A list rather than a single colour, so that a comparison fails both when no swatch is
        // marked and when two are.
        QList<QRgb> out;
        for (settings::ColorSwatch* s : find<settings::ColorSelector>("colorSelector")->swatches())
            if (s->isMarked()) out << s->color().rgba();
        return out;
    }
    QStringList notificationTitles() const {
        QStringList out;
        // findChildren also returns hidden cards, hence the visibility test. In Qt a widget
        // scrolled out of view still counts as visible, so the window's height does not change the
        // result.
        for (QWidget* card : screen->findChildren<QWidget*>(QStringLiteral("notificationCard")))
            if (card->isVisible())
                out << card->findChild<QLabel*>(QStringLiteral("notificationTitle"))->text();
        return out;
    }
    // Gives 0 both when no widget has the name and when all those that have it are hidden, so a
    // test need not know whether the page removes a part or only hides it.
    int visibleCount(const char* name) const {
        int n = 0;
        for (QWidget* w : screen->findChildren<QWidget*>(QString::fromLatin1(name)))
            n += w->isVisible() ? 1 : 0;
        return n;
    }
    ActionButton* updateButton() const { return find<ActionButton>("updateButton"); }
    boostview::ToggleSwitch* autostartSwitch() const {
        return find<boostview::ToggleSwitch>("autostartSwitch");
    }
};

// The date is the same for each entry, and the test of the date label relies on its value.
WireJson announcement(std::int64_t id, const char* title, bool read, const char* severity = "info") {
    return WireJson{{"id", id},
                    {"title", title},
                    {"body", "Corps de l'annonce"},
                    {"severity", severity},
                    {"created_at", "2026-03-04 05:06:07"},
                    {"read", read}};
}

// --- Accent swatches ---

TEST_F(SettingsScreenTest, APresetAccentMarksItsOwnSwatchAndAddsNoOther) {
    storage.setSetting(QStringLiteral("accent_color"), qint64(0xFF4A90E2));
    showScreen();
    // The whole list is compared: the preset must be marked and nothing else may be.
    EXPECT_EQ(markedSwatches(), QList<QRgb>{0xFF4A90E2});
    EXPECT_TRUE(find<settings::ColorSwatch>("accentSwatch1")->isMarked());
    EXPECT_EQ(find("accentSwatchCurrent"), nullptr);
}

TEST_F(SettingsScreenTest, AnAccentOfNoPresetGetsAMarkedSwatchBeforeTheBrush) {
    storage.setSetting(QStringLiteral("accent_color"), qint64(0xFF123456));
    showScreen();
    EXPECT_EQ(markedSwatches(), QList<QRgb>{0xFF123456});
    // The order is read from the layout's indexes, not from positions on the screen. If the last
    // preset is item n, the extra swatch must be item n + 1, and the brush must come somewhere
    // after it.
    auto* row = find<settings::ColorSelector>("colorSelector")->layout();
    const int current = row->indexOf(find("accentSwatchCurrent"));
    EXPECT_EQ(current, row->indexOf(find("accentSwatch7")) + 1);
    EXPECT_LT(current, row->indexOf(find("customAccentButton")));

    // Choosing it again would change nothing: it is not a button that does anything.
    click("accentSwatchCurrent");
    EXPECT_EQ(provider->accentColor().rgba(), 0xFF123456u);
}

TEST_F(SettingsScreenTest, ASwatchClickSetsTheAccentAndMovesTheMark) {
    showScreen();
    // Nothing was stored, so this is also the check that the first preset is the default accent.
    EXPECT_EQ(markedSwatches(), QList<QRgb>{settings::kPresetAccents[0]});
    click("accentSwatch3");
    // The click only starts the change. The state object is waited for first, then settle() lets
    // the page follow it before the marks are read.
    VANTREL_EVENTUALLY_EQ(provider->accentColor().rgba(), settings::kPresetAccents[3]);
    settle();
    EXPECT_EQ(markedSwatches(), QList<QRgb>{settings::kPresetAccents[3]});
    EXPECT_EQ(find("accentSwatchCurrent"), nullptr);
}

TEST_F(SettingsScreenTest, TheSwatchRowKeepsItsWidthThroughManyAccentChanges) {
    showScreen();
    auto* selector = find<settings::ColorSelector>("colorSelector");
    // Both figures are taken with a preset selected, which is also how each pass of the loop ends,
    // so they must come out the same. An item left behind by each pass would raise the count by
    // 30.
    const int itemsAtFirst = selector->layout()->count();
    const int widthAtFirst = selector->sizeHint().width();
    // Sixty changes between a preset and a custom accent, the one that adds a swatch.
    for (int i = 0; i < 30; ++i) {
        setAccent(0xFF123456);
        setAccent(settings::kPresetAccents[0]);
    }
    settle();
    EXPECT_EQ(selector->layout()->count(), itemsAtFirst);
    EXPECT_EQ(selector->sizeHint().width(), widthAtFirst);
    // The brush still stands right after the last swatch, inside the page's column.
    auto* row = selector->layout();
    EXPECT_GT(row->indexOf(find("customAccentButton")), row->indexOf(find("accentSwatch7")));
    // geometry() is in the parent's coordinates and so is the parent's contentsRect(), which lets
    // the two right edges be compared directly.
    EXPECT_LE(selector->geometry().right(), selector->parentWidget()->contentsRect().right());
}

// --- Icon scale ---

struct ScaleLabelCase {
    double scale;
    const char* label;
};
// The label comes from a plain function of the scale, so this suite needs neither a page nor the
// settings fixture.
class IconScaleLabelTest : public ::testing::TestWithParam<ScaleLabelCase> {};

TEST_P(IconScaleLabelTest, ReadsAsDesigned) {
    // The expected text is decoded as UTF-8 because of the accented letter in the default's label.
    EXPECT_EQ(settings::iconScaleLabel(GetParam().scale), QString::fromUtf8(GetParam().label));
}

INSTANTIATE_TEST_SUITE_P(Scales, IconScaleLabelTest,
                         ::testing::Values(ScaleLabelCase{1.5, "150%"}, ScaleLabelCase{1.25, "125%"},
                                           ScaleLabelCase{1.0, "100%"}, ScaleLabelCase{0.75, "75% (défaut)"},
                                           ScaleLabelCase{0.25, "25%"}));

// The chip marked as the default is the one a fresh start selects.
TEST_F(SettingsScreenTest, AFreshStartSelectsTheChipMarkedAsTheDefault) {
    showScreen();
    QStringList checked;
    for (QPushButton* chip : find<settings::IconScaleSelector>("iconScaleSelector")->chips())
        if (chip->isChecked()) checked << chip->text();
    EXPECT_EQ(checked, QStringList{QStringLiteral("75% (défaut)")});
}

TEST_F(SettingsScreenTest, TheChipOfTheCurrentScaleIsSelectedAndAClickChangesTheScale) {
    storage.setSetting(QStringLiteral("icon_scale"), 1.0);
    showScreen();
    auto chips = find<settings::IconScaleSelector>("iconScaleSelector")->chips();
    // Fatal on purpose: the at(3) calls below need a list that is long enough.
    ASSERT_EQ(chips.size(), 6);
    // Reads the chips fetched at the start again after each change, so the test also relies on the
    // page keeping the same buttons when the scale changes.
    auto checkedChips = [&] {
        QStringList out;
        for (QPushButton* chip : chips)
            if (chip->isChecked()) out << chip->text();
        return out;
    };
    EXPECT_EQ(checkedChips(), QStringList{QStringLiteral("100%")});

    // Index 3 is the 75% chip, as the scale awaited on the next line shows.
    chips.at(3)->click();
    VANTREL_EVENTUALLY_EQ(provider->iconScale(), 0.75);
    settle();
    EXPECT_EQ(checkedChips(), QStringList{QStringLiteral("75% (défaut)")});

    // The selected chip stays selected when clicked again.
    chips.at(3)->click();
    settle();
    EXPECT_EQ(checkedChips(), QStringList{QStringLiteral("75% (défaut)")});
}

// --- Profile ---

TEST_F(SettingsScreenTest, ANameOfSpacesIsStoredEmptyAndConfirmed) {
    storage.setSetting(QStringLiteral("user_name"), QStringLiteral("Alex"));
    showScreen();
    auto* field = find<QLineEdit>("nameField");
    // The field starts out with the stored name, so the spaces set below really replace something.
    EXPECT_EQ(field->text(), provider->userName());
    field->setText(QStringLiteral("   "));
    click("saveNameButton");
    VANTREL_EVENTUALLY(snackbarText().has_value());
    // Qt treats a null and an empty QString as equal, so this holds for either form of "no name".
    EXPECT_EQ(provider->userName(), QString());
    EXPECT_EQ(*snackbarText(), QStringLiteral("Nom mis à jour"));
    EXPECT_FALSE(snackbarIsFailure());
}

// No folder can hold the store: a change applies for the session, and the page says it was not saved.
class SettingsWithoutStorage : public SettingsScreenTest {
protected:
    // Calls WebTest::SetUp directly and so skips both ProviderTest's and SettingsFixture's own,
    // because the storage has to be blocked before it is initialised. The fake logon task and the
    // empty announcement list must then be set up here again. The inherited TearDown still applies
    // and removes the fake.
    void SetUp() override {
        WebTest::SetUp();
        if (IsSkipped()) return;
        home.blockStorage();
        await(storage.initialize());
        // If the store had opened after all, the tests built on this class would be checking
        // ordinary saving, so the setup stops here.
        ASSERT_TRUE(storage.isDegraded());
        StartupService::installBackend(&autostart);
        serveNotifications(WireJson::array());
    }
};

TEST_F(SettingsWithoutStorage, ADroppedNameIsNeverSaidToBeSaved) {
    showScreen();
    // The spaces around the name are there to be trimmed: the state object must end up with "Alex"
    // even though nothing can be written.
    find<QLineEdit>("nameField")->setText(QStringLiteral(" Alex "));
    click("saveNameButton");
    VANTREL_EVENTUALLY(snackbarText().has_value());
    EXPECT_EQ(provider->userName(), QStringLiteral("Alex"));
    EXPECT_NE(*snackbarText(), QStringLiteral("Nom mis à jour"));
    EXPECT_TRUE(snackbarText()->contains(QStringLiteral("pour cette session seulement")))
        << snackbarText()->toStdString();
    EXPECT_TRUE(snackbarIsFailure());
}

TEST_F(SettingsWithoutStorage, ADroppedAccentOrIconSizeSaysSo) {
    showScreen();
    click("accentSwatch3");
    VANTREL_EVENTUALLY(snackbarText().has_value());
    EXPECT_EQ(provider->accentColor().rgba(), settings::kPresetAccents[3]);
    EXPECT_TRUE(snackbarText()->startsWith(QStringLiteral("Couleur appliquée pour cette session seulement")))
        << snackbarText()->toStdString();
    EXPECT_TRUE(snackbarIsFailure());

    find<settings::IconScaleSelector>("iconScaleSelector")->chips().at(0)->click();
    // The accent's message is already there, so waiting for any message would succeed at once. The
    // wait is for the text to change to the one about the size.
    VANTREL_EVENTUALLY(snackbarText()->startsWith(QStringLiteral("Taille appliquée")));
    EXPECT_EQ(provider->iconScale(), 1.5);
    EXPECT_TRUE(snackbarIsFailure());
}

// With a store, the same changes say nothing more than before: no message for a swatch or a chip.
TEST_F(SettingsScreenTest, StoredAccentAndIconSizeChangesShowNoMessage) {
    showScreen();
    click("accentSwatch2");
    find<settings::IconScaleSelector>("iconScaleSelector")->chips().at(1)->click();
    settle();
    // The default of 0 is no preset's colour here, so a change that never reached the store shows
    // up as a mismatch. The accent and the scale are read from the store and not from the state
    // object, which would hold them even unsaved.
    EXPECT_EQ(storage.getSetting<qint64>(QStringLiteral("accent_color"), 0),
              qint64(settings::kPresetAccents[2]));
    EXPECT_EQ(storage.iconScale(), 1.25);
    EXPECT_FALSE(snackbarText().has_value());
}

TEST_F(SettingsScreenTest, AnotherChangeOfTheStateObjectKeepsAnUnsavedName) {
    showScreen();
    find<QLineEdit>("nameField")->setText(QStringLiteral("Brouillon"));
    // The change of scale makes the page refresh while the name field differs from the stored
    // name. Filling the field from the state object at that moment would wipe out what the user is
    // typing.
    await(provider->setIconScale(0.5));
    settle();
    EXPECT_EQ(find<QLineEdit>("nameField")->text(), QStringLiteral("Brouillon"));
}

// --- Account card and back ---

TEST_F(SettingsScreenTest, SignedOutTheAccountCardNamesTheAccountAndOpensTheDialog) {
    showScreen();
    EXPECT_EQ(labelText("accountCardTitle"), QStringLiteral("Compte Vantrel"));
    click("accountCard");
    EXPECT_EQ(accountDialogs, 1);
}

TEST_F(SettingsScreenTest, SignedInTheAccountCardShowsTheUserName) {
    signIn(QStringLiteral("Nova"));
    showScreen();
    EXPECT_EQ(labelText("accountCardTitle"), QStringLiteral("Nova"));
}

TEST_F(SettingsScreenTest, TheBackArrowCallsItsHook) {
    showScreen();
    click("settingsBack");
    EXPECT_EQ(backs, 1);
}

TEST_F(SettingsScreenTest, ASentFeedbackIsThankedOnGreenAndAnUnsentOneSaysNothing) {
    showScreen();
    // The hook reads this flag when it runs, so it must be set before the click.
    feedbackSent = false;
    click("feedbackButton");
    EXPECT_EQ(feedbackDialogs, 1);
    EXPECT_FALSE(snackbarText().has_value());

    feedbackSent = true;
    click("feedbackButton");
    VANTREL_EVENTUALLY(snackbarText().has_value());
    EXPECT_EQ(*snackbarText(), QStringLiteral("Feedback envoyé ! Merci."));
    // Judged by which channel is strongest, not by an exact colour, so another shade of green
    // would pass too.
    EXPECT_EQ(snackbarColor()->green() > snackbarColor()->red() &&
                  snackbarColor()->green() > snackbarColor()->blue(),
              true);
}

// --- Autostart ---

TEST_F(SettingsScreenTest, TheSwitchShowsTheStateReadAtCreation) {
    // The page asks for the state when it is created, so the fake must have its answer ready
    // before showScreen.
    autostart.state = true;
    showScreen();
    VANTREL_EVENTUALLY(autostartSwitch()->isOn());
    EXPECT_TRUE(screen->autoStartEnabled());
}

// The switch shows what Windows answers: nothing before the first reading, and after a click the
// side it showed until the change is read back.
TEST_F(SettingsScreenTest, TheSwitchWaitsForTheAnswerBeforeItMoves) {
    // This gate lives on the test's stack while the fake belongs to the fixture and outlives it,
    // which is why the pointer is cleared at the end.
    Gate change;
    autostart.holdChange = &change;
    autostart.state = false;
    showScreen();
    // The switch can be used only after the first reading, and a click sent earlier would be lost.
    VANTREL_EVENTUALLY(autostartSwitch()->isEnabled());
    EXPECT_TRUE(autostartSwitch()->isKnown());
    EXPECT_FALSE(autostartSwitch()->isOn());
    QTest::mouseClick(autostartSwitch(), Qt::LeftButton);
    settle();
    // The fake records the call before it waits at the gate. The request has therefore been made
    // while the state is still off, which is the moment the next two checks need.
    EXPECT_EQ(autostart.calls.count(QStringLiteral("enable")), 1);
    EXPECT_FALSE(autostartSwitch()->isOn());
    EXPECT_FALSE(autostartSwitch()->isEnabled());
    // Opening the gate lets enable() set the state to true. The page then reads it back, and only
    // that reading moves the switch.
    change.open();
    VANTREL_EVENTUALLY(autostartSwitch()->isEnabled());
    EXPECT_TRUE(autostartSwitch()->isOn());
    autostart.holdChange = nullptr;
}

// The last two fields follow from the others. A change that applies ends on the side opposite to
// startsOn, and one that does not apply ends on startsOn. The page complains exactly when
// shownAfter equals startsOn, whatever the change reported: "appliedThoughReportedFailed" goes
// from off to on and so raises no message.
struct AutostartCase {
    const char* name;
    bool startsOn;  // the switch is on when the page opens: a click turns it off
    bool applies;
    bool reportsSuccess;
    bool shownAfter;
    bool complains;
};
class AutostartChangeTest : public SettingsScreenTest, public ::testing::WithParamInterface<AutostartCase> {};

TEST_P(AutostartChangeTest, TheSwitchShowsWhatTheSystemReportsAfterTheChange) {
    const AutostartCase& c = GetParam();
    autostart.state = c.startsOn;
    showScreen();
    VANTREL_EVENTUALLY(autostartSwitch()->isOn() == c.startsOn && screen->autoStartEnabled() == c.startsOn);
    // Set only once the page shows the starting state, so that these flags affect the click alone.
    autostart.applies = c.applies;
    autostart.reportsSuccess = c.reportsSuccess;
    // Drops the reading made when the page opened, so that the list below holds only what the
    // click caused.
    autostart.calls.clear();
    QTest::mouseClick(autostartSwitch(), Qt::LeftButton);
    VANTREL_EVENTUALLY(autostartSwitch()->isEnabled());
    // The exact list also fixes the order: one change, then one reading. Without the reading after
    // it, the switch could only repeat what the change claimed.
    EXPECT_EQ(autostart.calls, (QStringList{c.startsOn ? QStringLiteral("disable") : QStringLiteral("enable"),
                                            QStringLiteral("read")}));
    EXPECT_EQ(autostartSwitch()->isOn(), c.shownAfter);
    EXPECT_EQ(screen->autoStartEnabled(), c.shownAfter);
    if (c.complains) {
        // Fatal because the text is dereferenced below.
        ASSERT_TRUE(snackbarText().has_value());
        // The cause: the system's words when the change said why, else what the system still reports.
        const QString cause = !c.reportsSuccess ? QStringLiteral("schtasks : ERREUR : Accès refusé")
                              : c.shownAfter
                                  ? QStringLiteral("le système indique toujours qu'il est activé")
                                  : QStringLiteral("le système indique toujours qu'il est désactivé");
        // For "claimedButNotApplied" the change reports success but the state stays off, so the
        // message ends with the words for "désactivé". For "offRefused" the change itself failed,
        // so the fake's refusal text is used although the switch is still on.
        EXPECT_EQ(*snackbarText(), QStringLiteral("Impossible de modifier le lancement au démarrage : ") +
                                       cause + QLatin1Char('.'));
        EXPECT_TRUE(snackbarIsFailure());
    } else {
        EXPECT_FALSE(snackbarText().has_value());
    }
}

// The first field becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores. It must also differ from row to row.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AutostartChangeTest,
    ::testing::Values(AutostartCase{"applied", false, true, true, true, false},
                      AutostartCase{"refused", false, false, false, false, true},
                      AutostartCase{"claimedButNotApplied", false, false, true, false, true},
                      AutostartCase{"appliedThoughReportedFailed", false, true, false, true, false},
                      // The "off" path: the task goes, or stays and the page says so.
                      AutostartCase{"turnedOff", true, true, true, false, false},
                      AutostartCase{"offRefused", true, false, false, true, true},
                      AutostartCase{"offClaimedButStillOn", true, false, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A state that could not be read is shown as none: no side of the switch, a line saying why, in the
// system's own words.
TEST_F(SettingsScreenTest, AnUnreadTaskShowsNoState) {
    // The task really is on, but the reading gives nothing. The page must not fall back on a side
    // it has not been told.
    autostart.state = true;
    autostart.readable = false;
    showScreen();
    VANTREL_EVENTUALLY(autostart.calls.contains(QStringLiteral("read")));
    settle();
    // isOn() is false for an unknown state as well as for a task that is off, so isKnown() is what
    // tells the two apart.
    EXPECT_FALSE(autostartSwitch()->isKnown());
    EXPECT_FALSE(autostartSwitch()->isOn());
    EXPECT_FALSE(screen->autoStartKnown());
    ASSERT_NE(find<QLabel>("autostartUnread"), nullptr);
    EXPECT_TRUE(find<QLabel>("autostartUnread")->isVisible());
    EXPECT_EQ(labelText("autostartUnread"),
              QStringLiteral("Lecture impossible : Windows n'a pas dit si Vantrel se lance au démarrage "
                             "(schtasks : ERREUR : Accès refusé)."));
    autostart.readable = true;
}

// Wine's schtasks answers 0 to every command and lists nothing: the task is neither on nor off, and a
// switch that cannot be read back is not confirmed.
TEST_F(SettingsScreenTest, AStandInSchtasksLeavesTheSwitchUnknownAndAChangeUnconfirmed) {
    FakeProcessLauncher schtasks;  // every program: exit code 0, nothing printed
    // Here the real backend runs over the faked programs, so its own reading of their output is
    // tested along with the page.
    ScheduledTaskAutostart task(QStringLiteral("C:\\Vantrel\\vantrel_launcher.exe"));
    // Replaces the fixture's fake with a local object. The fixture's own is installed again at the
    // end, because the page lives on until TearDown while this object goes when the test returns.
    StartupService::installBackend(&task);
    showScreen();
    VANTREL_EVENTUALLY(!schtasks.calls().empty());
    settle();
    EXPECT_FALSE(autostartSwitch()->isKnown());
    EXPECT_TRUE(find<QLabel>("autostartUnread")->isVisible());
    // Both places where a start entry can be, the scheduled task and the registry value, must be
    // named, joined by a semicolon. The spaces inside the French quotation marks are no-break
    // ones, and ordinary spaces would not match.
    const QString why = QStringLiteral(
        "schtasks a répondu sans lister la tâche «\u00A0Vantrel Launcher\u00A0» ni dire qu'elle est absente "
        "; reg a "
        "répondu sans lister la valeur «\u00A0vantrel_launcher\u00A0» ni dire qu'elle est absente");
    EXPECT_EQ(labelText("autostartUnread"),
              QStringLiteral("Lecture impossible : Windows n'a pas dit si Vantrel se lance au démarrage (") +
                  why + QStringLiteral(")."));

    // An unknown switch can still be clicked. The commands answer 0, but the reading afterwards is
    // as empty as before.
    QTest::mouseClick(autostartSwitch(), Qt::LeftButton);
    // Waits for both signs: the switch is enabled before the click as well, and the message is
    // what shows that the page has finished with the answer.
    VANTREL_EVENTUALLY(autostartSwitch()->isEnabled() && snackbarText().has_value());
    EXPECT_EQ(*snackbarText(),
              QStringLiteral("Lancement au démarrage non confirmé : son état n'a pas pu être relu (") + why +
                  QStringLiteral(")."));
    EXPECT_TRUE(snackbarIsFailure());
    EXPECT_FALSE(autostartSwitch()->isKnown());
    EXPECT_FALSE(autostartSwitch()->isOn());
    // The result of save() is not looked at, so a system without this folder does not fail the
    // test.
    screen->grab().save(QStringLiteral("/tmp/ran_nothing_settings.png"));
    StartupService::installBackend(&autostart);
}

// The task went but Windows kept the old Run value, which still starts the program: the switch stays on
// and the page says the change did not happen.
TEST_F(SettingsScreenTest, AnOldRunValueWindowsKeptLeavesTheSwitchOnAndSaysSo) {
    FakeProcessLauncher tools;
    // Links two of the answers below: the query lists the task until the delete command sets this
    // flag, and then finds none. The handlers take it by reference because they run later, during
    // the test.
    bool taskDeleted = false;
    // Builds a matcher on the program and its first argument. value(0) gives an empty string for a
    // call without arguments, where at(0) would be an error. The comparison is case-sensitive, so
    // the two tools' spellings, "/Delete" and "delete", must be exact.
    const auto is = [](const char* program, const char* first) {
        return [program, first](const FakeProcessLauncher::Call& c) {
            return c.program == QLatin1String(program) && c.arguments.value(0) == QLatin1String(first);
        };
    };
    tools.on(is("schtasks", "/Query"), [&taskDeleted](const FakeProcessLauncher::Call&) {
        return taskDeleted ? testing::output({}, 1)
                           : testing::output("\"\\Vantrel Launcher\",\"N/A\",\"Ready\"\r\n");
    });
    tools.on(is("schtasks", "/Delete"), [&taskDeleted](const FakeProcessLauncher::Call&) {
        taskDeleted = true;
        return testing::output("SUCCESS");
    });
    tools.on(is("reg", "delete"), [](const FakeProcessLauncher::Call&) {
        // The reason goes to standard error. The message expected below shows it as "reg : ERREUR
        // : Accès refusé", with the tool's name in front and without the final full stop and line
        // end.
        ProcessResult denied = testing::output({}, 1);
        denied.standardError = "ERREUR : Accès refusé.\r\n";
        return denied;
    });
    // Does not depend on any flag: the value is listed before and after the attempt to delete it,
    // so the reading after the click still finds a start entry.
    tools.on(is("reg", "query"), [](const FakeProcessLauncher::Call&) {
        return testing::output(
            "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
            "    vantrel_launcher    REG_SZ    \"C:\\Vantrel\\vantrel_launcher.exe\"\r\n");
    });
    ScheduledTaskAutostart task(QStringLiteral("C:\\Vantrel\\vantrel_launcher.exe"));
    StartupService::installBackend(&task);
    showScreen();
    // The state must be known to be on before the click, which then asks for the opposite.
    VANTREL_EVENTUALLY(autostartSwitch()->isOn());

    QTest::mouseClick(autostartSwitch(), Qt::LeftButton);
    VANTREL_EVENTUALLY(autostartSwitch()->isEnabled() && snackbarText().has_value());
    // Shows that the first half of the change did go through, so the switch is on because of the
    // registry value alone.
    EXPECT_TRUE(taskDeleted);
    EXPECT_EQ(*snackbarText(),
              QStringLiteral("Impossible de modifier le lancement au démarrage : Windows a gardé "
                             "l'ancienne valeur de démarrage «\u00A0vantrel_launcher\u00A0» (reg : ERREUR : "
                             "Accès refusé)."));
    EXPECT_TRUE(snackbarIsFailure());
    EXPECT_TRUE(autostartSwitch()->isKnown());
    EXPECT_TRUE(autostartSwitch()->isOn());
    screen->grab().save(QStringLiteral("/tmp/wb_settings_run_value_kept.png"));
    // The page still exists until TearDown, and the local backend goes out of scope before that.
    StartupService::installBackend(&autostart);
}

// --- Updates ---

// Disabling the focused button used to hand the focus to the next field, which the page scrolled to. The
// window keeps its focused widget while another window is active (a window manager that never activated
// it, the walk's X server): the button is the window's focused widget then too.
class UpdateCheckScroll : public SettingsScreenTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UpdateCheckScroll, KeepsThePageWhereItIs) {
    const bool active = GetParam();
    // With the check held, the button stays disabled long enough for the scroll position to be
    // compared in the middle of it.
    holdCheck = true;
    // A low window, so that the page is longer than its viewport and can scroll.
    showScreen(980, 520);
    QWidget elsewhere;  // the active window when this one is not
    if (active) {
        screen->activateWindow();
    } else {
        elsewhere.show();
        elsewhere.activateWindow();
    }
    settle();
    auto* scroll = find<QScrollArea>("settingsScroll");
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(updateButton());
    settle();
    // The focus has to be on the button before the click, since losing it is what could make the
    // page scroll.
    updateButton()->setFocus(Qt::TabFocusReason);
    settle();
    // Asks the window for its focus widget instead of calling hasFocus() on the button, because
    // hasFocus() is false whenever the window is not the active one, as in the second case.
    ASSERT_EQ(updateButton()->window()->focusWidget(), updateButton());
    const int before = scroll->verticalScrollBar()->value();
    ASSERT_GT(before, 0) << "the page must be scrolled for the test to mean anything";
    // Clicked directly and not through click(), so the position is compared before any further
    // events are handled.
    updateButton()->click();
    EXPECT_TRUE(screen->checkingUpdate());
    EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
    checkGate.open();
    VANTREL_EVENTUALLY(!screen->checkingUpdate());
    settle();
    // Compared again after the check, because enabling the button and giving the focus back could
    // scroll the page as well.
    EXPECT_EQ(scroll->verticalScrollBar()->value(), before);
    EXPECT_EQ(updateButton()->window()->focusWidget(), updateButton())
        << "the focus comes back to the button";
}

// Gives the two runs readable names in place of the numbers GoogleTest would use.
INSTANTIATE_TEST_SUITE_P(Window, UpdateCheckScroll, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Active" : "Inactive"); });

TEST_F(SettingsScreenTest, TheUpdateButtonCannotBePressedTwiceWhileACheckRuns) {
    holdCheck = true;
    showScreen();
    click("updateButton");
    EXPECT_TRUE(screen->checkingUpdate());
    EXPECT_FALSE(updateButton()->isEnabled());
    EXPECT_TRUE(updateButton()->isBusy());
    EXPECT_EQ(updateButton()->shownText(), QString()) << "the ring stands in for the label";
    // Qt ignores click() on a disabled button, so this covers the button only. The next line calls
    // the method itself and so needs the page's own guard against a second check.
    updateButton()->click();
    fireAndForget(screen->_checkUpdate());
    settle();
    // Counted in the fixture's fake, which adds one for each check begun, held or not.
    EXPECT_EQ(updateChecks, 1);

    checkGate.open();
    VANTREL_EVENTUALLY(!screen->checkingUpdate());
    EXPECT_TRUE(updateButton()->isEnabled());
    EXPECT_FALSE(updateButton()->isBusy());
}

struct UpdateCase {
    const char* name;
    Status status;
    const char* message;  // none: the dialog opens instead
    bool failure;
};
class UpdateOutcomeTest : public SettingsScreenTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateOutcomeTest, EachOutcomeSaysWhatHappened) {
    const UpdateCase& c = GetParam();
    checkAnswer = c.status;
    showScreen();
    click("updateButton");
    VANTREL_EVENTUALLY(!screen->checkingUpdate());
    settle();
    // A null message marks the outcome that opens the dialog, and there the page must stay silent.
    if (!c.message) {
        EXPECT_EQ(updateDialogs, 1);
        EXPECT_FALSE(snackbarText().has_value());
        return;
    }
    EXPECT_EQ(updateDialogs, 0);
    QString expected = QString::fromUtf8(c.message);
    // The table cannot hold the version of the build, so it is put in here: with a version text of
    // "1.2" the expected message would be "Vous êtes à jour (1.2)".
    expected.replace(QStringLiteral("{version}"), QString::fromUtf8(config::kAppVersionText));
    ASSERT_TRUE(snackbarText().has_value());
    EXPECT_EQ(*snackbarText(), expected);
    EXPECT_EQ(snackbarIsFailure(), c.failure);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdateOutcomeTest,
    ::testing::Values(UpdateCase{"available", Status::UpdateAvailable, nullptr, false},
                      UpdateCase{"sameVersion", Status::SameVersion, "Vous êtes à jour ({version})", false},
                      UpdateCase{"failed", Status::Failed, "Impossible de vérifier les mises à jour.", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsScreenTest, ACheckEndingAfterThePageClosedShowsNothing) {
    holdCheck = true;
    showScreen();
    click("updateButton");
    // The page is destroyed while its check is suspended. The gate belongs to the fixture and can
    // still be opened, so the check goes on to its end with no page to report to.
    screen.reset();
    checkGate.open();
    settle();
    EXPECT_EQ(updateDialogs, 0);
}

// --- Notifications ---

TEST_F(SettingsScreenTest, SignedOutTheListOnlyAsksToSignInEvenWithEntriesHeld) {
    // The order matters: the list is served and polled while signed in, so that the service holds
    // one entry, and only then does the account log out. showScreen keeps a state object and a
    // service that already exist, so the page opens on exactly this mix.
    serveNotifications(WireJson::array({announcement(1, "Annonce", false)}));
    signIn();
    start();
    notifications = std::make_unique<NotificationService>(storage);
    await(notifications->_poll());
    // Without an entry in the service, the zero cards checked below would prove nothing.
    ASSERT_EQ(notifications->items().size(), 1);
    await(provider->logoutAccount());
    showScreen();
    EXPECT_EQ(visibleCount("notificationsSignedOut"), 1);
    EXPECT_EQ(visibleCount("notificationCard"), 0);
    EXPECT_EQ(visibleCount("markAllReadButton"), 0);
}

TEST_F(SettingsScreenTest, WithoutANotificationServiceTheListAsksToSignIn) {
    signIn();
    // showScreen then passes a null service to the page, which must cope with it even though an
    // account is signed in.
    withNotificationService = false;
    showScreen();
    EXPECT_EQ(visibleCount("notificationsSignedOut"), 1);
}

TEST_F(SettingsScreenTest, SignedInWithNothingPublishedTheListSaysSo) {
    signIn();
    showScreen();
    VANTREL_EVENTUALLY_EQ(visibleCount("notificationsEmpty"), 1);
    EXPECT_EQ(visibleCount("notificationsSignedOut"), 0);
}

// Right after sign-in, before any answer: loading, never "no notification".
TEST_F(SettingsScreenTest, BeforeTheFirstAnswerTheListSaysItIsLoading) {
    signIn();
    // The reply is an empty list, but it is held: until release() the page cannot know that the
    // list is empty, and so must not say it.
    FakeWebService::HeldReply held(Reply::json(WireJson{{"ok", true}, {"items", WireJson::array()}}));
    web->on("GET", "/api/notifications.php?action=list", held.handler());
    showScreen();
    EXPECT_EQ(visibleCount("notificationsLoading"), 1);
    EXPECT_EQ(visibleCount("notificationsEmpty"), 0);
    held.release();
    VANTREL_EVENTUALLY_EQ(visibleCount("notificationsEmpty"), 1);
    EXPECT_EQ(visibleCount("notificationsLoading"), 0);
}

// Signing in from the page asks for the list at once: no "none" in between, and no wait for the period.
TEST_F(SettingsScreenTest, SigningInAsksForTheListAtOnce) {
    serveNotifications(WireJson::array({announcement(7, "Maintenance", false)}));
    showScreen();
    EXPECT_EQ(visibleCount("notificationsSignedOut"), 1);
    // The page opened signed out, so this route is needed only from here on, for the login made
    // through the state object.
    on("POST", "/api/account.php?action=login",
       Reply::json(WireJson{{"ok", true}, {"token", "tk"}, {"user", {{"username", "Nova"}}}}));
    ASSERT_TRUE(await(provider->loginAccount(QStringLiteral("nova"), QStringLiteral("pw"))));
    settle();
    // Checked before the wait for the card, since this is the moment when the page could wrongly
    // claim that there is nothing.
    EXPECT_EQ(visibleCount("notificationsEmpty"), 0);
    VANTREL_EVENTUALLY_EQ(visibleCount("notificationCard"), 1);
}

// A failed fetch says why, and the list received before is not shown as if it were current.
TEST_F(SettingsScreenTest, AFailedFetchSaysWhyAndShowsNoOldList) {
    signIn();
    serveNotifications(WireJson::array({announcement(7, "Maintenance", false)}));
    showScreen();
    // The card has to be on the page first, otherwise its absence after the failure would say
    // nothing.
    VANTREL_EVENTUALLY_EQ(visibleCount("notificationCard"), 1);
    on("GET", "/api/notifications.php?action=list", Reply::json(WireJson{{"error", "panne"}}, 500));
    // Polls directly instead of waiting for the service's own period, and returns when the answer
    // has been handled.
    await(notifications->_poll());
    settle();
    EXPECT_EQ(visibleCount("notificationCard"), 0);
    EXPECT_EQ(visibleCount("notificationsEmpty"), 0);
    EXPECT_EQ(
        labelText("notificationsError"),
        QStringLiteral("Impossible de charger les notifications. Le service Vantrel a refusé la demande "
                       "(HTTP 500 : panne)."));
}

// An announcement without an id is left out and counted; the others show.
TEST_F(SettingsScreenTest, AnnouncementsThatCannotBeReadAreCountedBesideTheOthers) {
    signIn();
    // The entry without an id stands between two good ones, so one that made the reading stop
    // would also lose number 6.
    WireJson list = WireJson::array({announcement(7, "Maintenance", false), WireJson{{"title", "sans id"}},
                                     announcement(6, "Nouveautés", true)});
    serveNotifications(list);
    showScreen();
    VANTREL_EVENTUALLY_EQ(visibleCount("notificationCard"), 2);
    EXPECT_EQ(labelText("notificationsLeftOut"), QStringLiteral("1 annonce illisible n'est pas affichée."));
    // Nothing readable at all: the count, not "no notification".
    serveNotifications(WireJson::array({WireJson{{"title", "a"}}, 3}));
    await(notifications->_poll());
    settle();
    EXPECT_EQ(visibleCount("notificationCard"), 0);
    EXPECT_EQ(visibleCount("notificationsEmpty"), 0);
    // Both the object without an id and the bare number 3 are counted, which gives the plural
    // wording.
    EXPECT_EQ(labelText("notificationsLeftOut"),
              QStringLiteral("2 annonces illisibles ne sont pas affichées."));
}

// The service refused the session: the list says so instead of only asking to sign in.
TEST_F(SettingsScreenTest, ASessionTheServiceRefusedIsSaidInTheList) {
    signIn();
    showScreen();
    VANTREL_EVENTUALLY_EQ(visibleCount("notificationsEmpty"), 1);
    // A 401 is taken as the end of the session, unlike the 500 in the failed fetch above: the page
    // goes back to the signed-out list and adds the reason.
    on("GET", "/api/notifications.php?action=list", Reply::json(WireJson{{"error", "unauthorized"}}, 401));
    await(notifications->_poll());
    settle();
    EXPECT_EQ(visibleCount("notificationsSignedOut"), 1);
    EXPECT_EQ(labelText("notificationsSessionExpired"),
              QStringLiteral("Votre session a expiré : reconnectez-vous à votre compte Vantrel."));
}

TEST_F(SettingsScreenTest, EntriesShowInTheServicesOrderWithTheirStateAndDate) {
    signIn();
    serveNotifications(WireJson::array(
        {announcement(7, "Maintenance", false, "warning"), announcement(3, "Bienvenue", true, "success")}));
    showScreen();
    // The ids run 7 then 3 and the titles are compared as an ordered list, so a page that sorted
    // by title would fail.
    VANTREL_EVENTUALLY_EQ(notificationTitles(),
                          (QStringList{QStringLiteral("Maintenance"), QStringLiteral("Bienvenue")}));
    EXPECT_EQ(visibleCount("markAllReadButton"), 1);
    // Only entry 7 is unread, so there is one badge and one button for the two cards.
    EXPECT_EQ(visibleCount("notificationNewBadge"), 1);
    EXPECT_EQ(visibleCount("markReadButton"), 1);
    // "2026-03-04 05:06:07" is shown day first and without the seconds. The label found may belong
    // to either card, as both carry the same date.
    EXPECT_EQ(labelText("notificationDate"), QStringLiteral("04/03/2026 05:06"));
}

TEST_F(SettingsScreenTest, MarkingTheLastUnreadEntryRemovesItsBadgeButtonAndMarkAll) {
    signIn();
    serveNotifications(
        WireJson::array({announcement(7, "Maintenance", false), announcement(3, "Bienvenue", true)}));
    showScreen();
    VANTREL_EVENTUALLY_EQ(visibleCount("markReadButton"), 1);
    // Forgets the requests made while the page was loading, so that the list below starts with the
    // click.
    web->clearRequests();
    click("markReadButton");
    VANTREL_EVENTUALLY_EQ(visibleCount("notificationNewBadge"), 0);
    EXPECT_EQ(visibleCount("markReadButton"), 0);
    EXPECT_EQ(visibleCount("markAllReadButton"), 0);
    // Marking as read takes away the badge and the buttons but leaves both cards in the list.
    EXPECT_EQ(notificationTitles().size(), 2);
    std::vector<WireJson> marked;
    // Polls may be recorded as well, so only the marking requests are kept. Comparing the whole
    // list also fails on a request sent twice.
    for (const auto& r : web->requests())
        if (r.method == "POST" && r.param("action") == "read") marked.push_back(r.json());
    EXPECT_EQ(marked, std::vector<WireJson>{(WireJson{{"id", 7}})});
}

TEST_F(SettingsScreenTest, MarkAllReadMarksEveryUnreadEntryAndLeavesNoBadge) {
    signIn();
    serveNotifications(
        WireJson::array({announcement(7, "Maintenance", false), announcement(5, "Nouveauté", false),
                         announcement(3, "Bienvenue", true)}));
    showScreen();
    VANTREL_EVENTUALLY_EQ(visibleCount("markAllReadButton"), 1);
    // Entries 7 and 5 are unread, so a page that marked only the first would still show a badge.
    EXPECT_EQ(visibleCount("notificationNewBadge"), 2);
    web->clearRequests();
    click("markAllReadButton");
    VANTREL_EVENTUALLY_EQ(visibleCount("notificationNewBadge"), 0);
    EXPECT_EQ(visibleCount("markReadButton"), 0);
    EXPECT_EQ(visibleCount("markAllReadButton"), 0);
    EXPECT_EQ(notificationTitles().size(), 3);
    std::vector<WireJson> marked;
    for (const auto& r : web->requests())
        if (r.method == "POST" && r.param("action") == "read") marked.push_back(r.json());
    // One request for all of them.
    EXPECT_EQ(marked, std::vector<WireJson>{(WireJson{{"id", "all"}})});
}

TEST_F(SettingsScreenTest, EveryEntryReadLeavesNoMarkAllButton) {
    signIn();
    serveNotifications(WireJson::array({announcement(3, "Bienvenue", true)}));
    showScreen();
    // The card is waited for first: before the list arrives there are no buttons either, and the
    // checks below would pass too early.
    VANTREL_EVENTUALLY_EQ(notificationTitles().size(), 1);
    EXPECT_EQ(visibleCount("markAllReadButton"), 0);
    EXPECT_EQ(visibleCount("markReadButton"), 0);
}

}  // namespace
}  // namespace vantrel::testing
