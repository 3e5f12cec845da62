// Tab 3 in a shown boost screen: what it shows for each state, the first-open flow, the install and
// start flows with their snackbars, and the refresh on a platform without the module.
#include "app/platform/windows_facilities.h"
#include "tests/app/temperatures_tab/temperatures_tab_fixture.h"

#include <QPointer>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

const QColor kSnackRed(0xE8, 0x45, 0x45);
const QColor kSnackDark(0x1A, 0x1B, 0x21);

// --- Without the module (Linux): native readings only ---

class NativeOnly : public TemperaturesTabTest {
protected:
    void SetUp() override { monitor.monitorModule = false; }
};

TEST_F(NativeOnly, OpeningLoadsAtOnceWithoutModuleViews) {
    monitor.temperatures = {temperature("CPU", 52.4, "Processeur", " AMD Ryzen 5 5600X "),
                            temperature("GPU", 91, "GPU")};
    monitor.power = {power("CPU", 64.26, "Processeur", "AMD Ryzen 5 5600X")};
    openTemperatures();
    VANTREL_EVENTUALLY(state().temperaturesInitialised() && !state().temperaturesLoading());
    settle();
    EXPECT_FALSE(monitor.calls.contains("isInstalled"));
    EXPECT_EQ(find("temperaturesModuleMissingView"), nullptr);
    EXPECT_EQ(find("hwinfoStartPanel"), nullptr);
    EXPECT_EQ(tiles(), QStringList({"CPU|AMD Ryzen 5 5600X|52°", "GPU|GPU|91°"}));
    // The CPU's draw, and an unknown GPU draw shown as unknown, never as 0 W.
    EXPECT_EQ(tiles("powerTile"),
              QStringList({"CPU|AMD Ryzen 5 5600X|64,3W", "GPU|Capteur indisponible|--W"}));
}

TEST_F(NativeOnly, NoReadingShowsTheEmptyStateAndTwoUnknownPowerTiles) {
    openTemperatures();
    VANTREL_EVENTUALLY(find("temperaturesEmptyState") != nullptr);
    // The title names the platform's own sources: Windows' tools only where they were asked.
    EXPECT_EQ(text("emptyStateTitle"), platform::windowsFacilitiesAvailable()
                                           ? "Aucun capteur exposé par Windows"
                                           : "Aucun capteur exposé par le système");
    EXPECT_EQ(text("emptyStateText").contains("nvidia-smi"), platform::windowsFacilitiesAvailable());
    EXPECT_TRUE(tiles().isEmpty());
    EXPECT_EQ(tiles("powerTile"),
              QStringList({"CPU|Capteur indisponible|--W", "GPU|Capteur indisponible|--W"}));
}

// A reading that never ran says why: no "no sensor", and no call for administrator rights that would
// not have helped.
struct UnreadStateCase {
    const char* name;
    ReadFailure unread;
    const char* shown;
};

class UnreadReadings : public NativeOnly, public ::testing::WithParamInterface<UnreadStateCase> {};

TEST_P(UnreadReadings, ShowWhyInsteadOfNoSensor) {
    monitor.unread = GetParam().unread;
    openTemperatures();
    VANTREL_EVENTUALLY(find("temperaturesEmptyState") != nullptr);
    EXPECT_EQ(text("emptyStateTitle"), QStringLiteral("Températures non lues"));
    const QString lead = platform::windowsFacilitiesAvailable()
                             ? QStringLiteral("Les capteurs de Windows n'ont pas pu être interrogés : ")
                             : QStringLiteral("Les capteurs du système n'ont pas pu être interrogés : ");
    EXPECT_EQ(text("emptyStateText"), lead + QString::fromUtf8(GetParam().shown));
    EXPECT_FALSE(text("emptyStateText").contains(QLatin1String("administrateur")));
    EXPECT_TRUE(tiles().isEmpty());
    // Nothing was read, so nothing was "updated just now".
    EXPECT_EQ(textIn(find("temperaturesHeader"), QStringLiteral("tabHeaderSubtitle")),
              QStringLiteral("Relevés en temps réel des capteurs."));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UnreadReadings,
    ::testing::Values(
        UnreadStateCase{
            "RanNothing",
            ReadFailure{QStringLiteral("PowerShell s'est terminé sans exécuter le script."), false},
            "PowerShell s'est terminé sans exécuter le script."},
        UnreadStateCase{
            "NotStarted",
            ReadFailure{QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)"),
                        false},
            "PowerShell n'a pas pu être lancé (le programme est introuvable)."},
        UnreadStateCase{"TimedOut", ReadFailure{QStringLiteral("la lecture n'a pas répondu à temps"), true},
                        "la lecture n'a pas répondu à temps. Nouvel essai à la prochaine actualisation."},
        // Every source refused: nothing was found absent either.
        UnreadStateCase{
            "SourcesRefused",
            ReadFailure{QStringLiteral("zones thermiques ACPI, compteurs de fiabilité des disques : "
                                       "Accès refusé."),
                        true},
            "zones thermiques ACPI, compteurs de fiabilité des disques : Accès refusé. Nouvel essai "
            "à la prochaine actualisation."},
        // The sensor reader ended and waits before it starts again: its own time of the next try is the
        // only one said.
        UnreadStateCase{
            "ReaderWaitsToStartAgain",
            ReadFailure{QStringLiteral("PowerShell s'est terminé sans exécuter le script ; nouvel "
                                       "essai à 14:05:32"),
                        true},
            "PowerShell s'est terminé sans exécuter le script ; nouvel essai à 14:05:32."}),
    [](const auto& info) { return std::string(info.param.name); });

// Some sources read, others refused: the readings, and which were not read with Windows' words.
TEST_F(NativeOnly, PartlyReadSensorsSayWhatWasNotRead) {
    monitor.temperatures = {temperature("GPU", 57, "GPU", "NVIDIA GeForce RTX 3070")};
    monitor.unread = ReadFailure{QStringLiteral("zones thermiques ACPI : Accès refusé."), true};
    monitor.powerUnread = ReadFailure{QStringLiteral("la lecture n'a pas répondu à temps"), true};
    openTemperatures();
    VANTREL_EVENTUALLY(find("temperaturesUnreadNote") != nullptr);
    EXPECT_EQ(tiles(), QStringList({"GPU|NVIDIA GeForce RTX 3070|57°"}));
    EXPECT_EQ(text("temperaturesUnreadNoteText"),
              QStringLiteral("Capteurs non lus : zones thermiques ACPI : Accès refusé."));
    // Without a monitor the system's own source reads the processor's draw as well as the cards': neither
    // was read, said so, never "no sensor" (the processor's tile said "Capteur indisponible").
    EXPECT_EQ(tiles("powerTile"), QStringList({"CPU|Non lu|--W", "GPU|Non lu|--W"}));
    EXPECT_EQ(text("powerUnreadNoteText"),
              QStringLiteral("Consommation non lue : la lecture n'a pas répondu à temps."));
    EXPECT_EQ(find("powerAbsentNote"), nullptr);
    // Once read, the unread notes go; the tiles the source has no sensor for say it was read.
    monitor.unread.reset();
    monitor.powerUnread.reset();
    startTabWork(module()->_loadTemperatures());
    VANTREL_EVENTUALLY(find("temperaturesUnreadNote") == nullptr && find("powerUnreadNote") == nullptr);
    EXPECT_EQ(tiles("powerTile"),
              QStringList({"CPU|Capteur indisponible|--W", "GPU|Capteur indisponible|--W"}));
    EXPECT_EQ(
        text("powerAbsentNoteText"),
        QStringLiteral("Consommation : les capteurs du noyau (hwmon) ont été lus, aucun ne donne celle du "
                       "processeur ni celle de la carte graphique."));
}

// --- Power tiles without a reading, where the monitor reads what Windows' own source does not ---

struct MissingPowerCase {
    const char* name;
    bool installable;
    bool installed;
    bool serving;
    std::optional<ReadFailure> powerUnread;         // Windows' own source (the NVIDIA tool)
    std::optional<ReadFailure> powerMonitorUnread;  // the monitor, running, gave no tree
    QList<ComponentPowerReading> power;
    const char* cpu;
    const char* gpu;
    const char* note;  // none when empty
    // What the note says of sources read without such a sensor; none when empty.
    const char* absent = "";
    friend void PrintTo(const MissingPowerCase& c, std::ostream* os) { *os << c.name; }
};

class MissingPower : public TemperaturesTabTest, public ::testing::WithParamInterface<MissingPowerCase> {};

// The processor's draw, and a card Windows' own source does not serve, are the monitor's alone: where the
// monitor was not read they are "Non lu" and the note says why; "Capteur indisponible" only when the
// monitor was read and has no such sensor.
TEST_P(MissingPower, TilesSayWhetherTheSensorWasRead) {
    monitor.installable = GetParam().installable;
    monitor.installed = GetParam().installed;
    monitor.serving = GetParam().serving;
    monitor.launchResult = false;
    monitor.temperatures = {temperature("CPUZ", 45.2, "Processeur")};
    monitor.power = GetParam().power;
    monitor.powerUnread = GetParam().powerUnread;
    monitor.powerMonitorUnread = GetParam().powerMonitorUnread;
    openTemperatures();
    VANTREL_EVENTUALLY(findAll("powerTile").size() == 2);
    EXPECT_EQ(tiles("powerTile"),
              QStringList({QString::fromUtf8(GetParam().cpu), QString::fromUtf8(GetParam().gpu)}));
    if (*GetParam().note)
        EXPECT_EQ(text("powerUnreadNoteText"), QString::fromUtf8(GetParam().note));
    else
        EXPECT_EQ(find("powerUnreadNote"), nullptr);
    if (*GetParam().absent)
        EXPECT_EQ(text("powerAbsentNoteText"), QString::fromUtf8(GetParam().absent));
    else
        EXPECT_EQ(find("powerAbsentNote"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    States, MissingPower,
    ::testing::Values(
        MissingPowerCase{"ModuleNotInThisVersion",
                         false,
                         false,
                         false,
                         std::nullopt,
                         std::nullopt,
                         {},
                         "CPU|Non lu|--W",
                         "GPU|Non lu|--W",
                         "Consommation non lue : processeur et carte graphique : module de mesure absent."},
        // The card read by Windows' own source: only the processor is left unread.
        MissingPowerCase{"ModuleNotInThisVersionCardRead",
                         false,
                         false,
                         false,
                         std::nullopt,
                         std::nullopt,
                         {power("RTX 4070", 120.5, "GPU", "NVIDIA GeForce RTX 4070")},
                         "CPU|Non lu|--W",
                         "GPU|NVIDIA GeForce RTX 4070|121W",
                         "Consommation non lue : processeur : module de mesure absent."},
        // The card's own source refused too: Windows' words join the note.
        MissingPowerCase{
            "ModuleNotInThisVersionAndCardRefused",
            false,
            false,
            false,
            ReadFailure{QStringLiteral("nvidia-smi : code 4 : Insufficient Permissions"), true},
            std::nullopt,
            {},
            "CPU|Non lu|--W",
            "GPU|Non lu|--W",
            "Consommation non lue : processeur : module de mesure absent ; nvidia-smi : code 4 : "
            "Insufficient Permissions."},
        MissingPowerCase{"ModulePaused",
                         true,
                         true,
                         false,
                         std::nullopt,
                         std::nullopt,
                         {},
                         "CPU|Non lu|--W",
                         "GPU|Non lu|--W",
                         "Consommation non lue : processeur et carte graphique : module de mesure en pause."},
        MissingPowerCase{"ModuleSilent",
                         true,
                         true,
                         true,
                         std::nullopt,
                         ReadFailure{QStringLiteral("le module de mesure n'a pas répondu"), true},
                         {},
                         "CPU|Non lu|--W",
                         "GPU|Non lu|--W",
                         "Consommation non lue : processeur et carte graphique : le module de mesure n'a pas "
                         "répondu."},
        // Read, and no such sensor in its tree: this is where the sensor is not there.
        MissingPowerCase{
            "ModuleReadWithoutPower",
            true,
            true,
            true,
            std::nullopt,
            std::nullopt,
            {},
            "CPU|Capteur indisponible|--W",
            "GPU|Capteur indisponible|--W",
            "",
            "Consommation : le module de mesure et les capteurs de Windows ont été lus, aucun ne "
            "donne celle du processeur ni celle de la carte graphique."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NativeOnly, LoadsEverySecondWhileShownAndStopsOnAnotherTab) {
    period = 25ms;
    openTemperatures();
    VANTREL_EVENTUALLY(monitor.loads >= 4);
    EXPECT_FALSE(monitor.calls.contains("isRunning"));
    monitor.temperatures = {temperature("CPU", 70, "Processeur")};
    VANTREL_EVENTUALLY(tiles() == QStringList({"CPU|CPU|70°"}));

    await(screen->_selectTab(kOverviewTab));
    settle();
    const int loads = monitor.loads;
    QTest::qWait(150);
    EXPECT_LE(monitor.loads, loads + 1);  // at most the load already under way
    EXPECT_FALSE(state().temperaturesTimerActive());

    // Back on the tab: the last readings at once, and the refresh again.
    showTemperatures();
    EXPECT_EQ(tiles(), QStringList({"CPU|CPU|70°"}));
    EXPECT_TRUE(state().temperaturesTimerActive());
}

TEST_F(NativeOnly, OpeningOnTheTabStartsTheRefresh) {
    period = 25ms;
    tabModules = {boosttabs::makeOverviewModule,
                  [this](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                      return std::make_unique<boosttabs::TemperaturesModule>(c, monitor.services(period));
                  }};
    open({kTemperaturesTab});
    screen->show();
    VANTREL_EVENTUALLY(monitor.loads >= 3);
}

TEST_F(NativeOnly, ALoadWithoutReadingsShowsTheLoaderButKeepsOlderReadings) {
    monitor.holdReadings = true;
    openTemperatures();
    VANTREL_EVENTUALLY(state().temperaturesLoading());
    settle();
    ASSERT_NE(find("temperaturesLoader"), nullptr);
    EXPECT_EQ(find("temperatureTile"), nullptr);

    monitor.temperatures = {temperature("CPU", 48, "Processeur")};
    monitor.readingsGate.open();
    VANTREL_EVENTUALLY(tiles() == QStringList({"CPU|CPU|48°"}));

    // A second load running: the tiles stay.
    startTabWork(module()->_loadTemperatures());
    settle();
    EXPECT_TRUE(state().temperaturesLoading());
    EXPECT_EQ(find("temperaturesLoader"), nullptr);
    EXPECT_EQ(tiles(), QStringList({"CPU|CPU|48°"}));
    monitor.readingsGate.open();
}

// The tab at rest: loads every period that bring what is already shown (readings, none, or why none
// were read, the sensor reader's wait included) rebuild and repaint nothing. Before, every load swapped
// the view for the loader and back, and a reader's countdown rebuilt it each second: under Wine each
// rebuild costs the application a share of a core.
struct AtRestCase {
    const char* name;
    bool module;  // the module installed and serving, else the native readings only
    QList<ComponentTemperature> temperatures;
    std::optional<ReadFailure> unread;
    friend void PrintTo(const AtRestCase& c, std::ostream* os) { *os << c.name; }
};

class TabAtRest : public TemperaturesTabTest, public ::testing::WithParamInterface<AtRestCase> {};

// Counts the paint events of a widget and its descendants.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget* root) : _root(root) { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && _root &&
            (widget == _root || _root->isAncestorOf(widget)))
            ++paints;
        return false;
    }

private:
    QPointer<QWidget> _root;
};

TEST_P(TabAtRest, RebuildsAndRepaintsNothingWhileTheLoadsBringTheSame) {
    monitor.monitorModule = GetParam().module;
    monitor.installed = monitor.serving = GetParam().module;
    monitor.temperatures = GetParam().temperatures;
    monitor.unread = GetParam().unread;
    monitor.power = {power("CPU", 64.26, "Processeur", "AMD Ryzen 5 5600X")};
    period = 20ms;
    openTemperatures();
    VANTREL_EVENTUALLY(state().temperaturesLoadEnded() && monitor.loads >= 2);
    settle();
    auto* scroll = qobject_cast<QScrollArea*>(view());
    ASSERT_NE(scroll, nullptr);
    const QPointer<QWidget> shown = scroll->widget();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(find("temperaturesLoader"), nullptr);
    const QString header = textIn(find("temperaturesHeader"), QStringLiteral("tabHeaderSubtitle"));

    PaintCount count(view());
    const int loads = monitor.loads;
    VANTREL_EVENTUALLY(monitor.loads >= loads + 5);
    settle();
    EXPECT_EQ(scroll->widget(), shown.data());
    EXPECT_EQ(count.paints, 0);
    EXPECT_EQ(textIn(find("temperaturesHeader"), QStringLiteral("tabHeaderSubtitle")), header);
}

INSTANTIATE_TEST_SUITE_P(
    Loads, TabAtRest,
    ::testing::Values(
        AtRestCase{"Readings", false, {temperature("CPU", 48, "Processeur")}, std::nullopt},
        AtRestCase{"ModuleReadings", true, {temperature("CPU", 48, "Processeur")}, std::nullopt},
        AtRestCase{"NoSensor", false, {}, std::nullopt},
        AtRestCase{"Unread",
                   false,
                   {},
                   ReadFailure{QStringLiteral("PowerShell s'est terminé sans exécuter le script."), false}},
        AtRestCase{
            "ReaderWaits",
            false,
            {},
            ReadFailure{QStringLiteral("le lecteur des capteurs s'est arrêté (PowerShell s'est terminé "
                                       "sans exécuter le script) ; nouvel essai à 14:05:32"),
                        true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NativeOnly, AnEstimatedDrawIsMarked) {
    monitor.power = {power("GPU", 91.7, "GPU", "NVIDIA GeForce RTX 3060", true)};
    openTemperatures();
    VANTREL_EVENTUALLY(findAll("powerTile").size() == 2 && findAll("tileEstimate").size() == 1);
    QWidget* gpu = findAll("powerTile").at(1);
    EXPECT_EQ(textIn(gpu, "tileEstimate"), "≈");
    EXPECT_EQ(textIn(gpu, "tileValue"), "91,7");
    EXPECT_EQ(gpu->toolTip(), "Estimation (puissance non mesurée)");
    EXPECT_EQ(textIn(findAll("powerTile").at(0), "tileEstimate"), "<none>");
}

// --- With the module (Windows) ---

TEST_F(TemperaturesTabTest, MissingModuleOffersTheInstallAndLaterKeepsTheMissingView) {
    openTemperatures();
    answerOffer("hwinfoInstallLater");
    VANTREL_EVENTUALLY(!state().temperaturesLoading() && monitor.loads == 1);
    settle();
    EXPECT_TRUE(state().temperaturesInitialised());
    EXPECT_FALSE(state().hwinfoInstalled());
    ASSERT_NE(find("temperaturesModuleMissingView"), nullptr);
    EXPECT_EQ(text("moduleMissingTitle"), "Module Températures non détecté");
    EXPECT_FALSE(monitor.calls.contains("install"));

    // Reopening the tab does not probe again; "Re-détecter" does, and offers again.
    await(screen->_selectTab(kOverviewTab));
    showTemperatures();
    EXPECT_EQ(monitor.calls.count("isInstalled"), 1);
    click("hwinfoRedetectButton");
    VANTREL_EVENTUALLY(monitor.calls.count("isInstalled") == 2);
    answerOffer("hwinfoInstallLater");
}

// A version built without the monitor archive's digest could only fail the install: the tab does not
// offer it, shows the native readings every second and says in one place why the module is missing.
TEST_F(TemperaturesTabTest, AVersionThatCannotInstallTheModuleShowsTheNativeReadings) {
    monitor.installable = false;
    monitor.temperatures = {temperature("CPU", 48, "Processeur", "Ryzen")};
    period = 25ms;
    openTemperatures();
    VANTREL_EVENTUALLY(tiles() == QStringList({"CPU|Ryzen|48°"}));
    settle();
    EXPECT_EQ(installDialog(), nullptr);
    EXPECT_EQ(find("temperaturesModuleMissingView"), nullptr);
    EXPECT_EQ(find("hwinfoInstallButton"), nullptr);
    ASSERT_NE(find("hwinfoUnavailablePanel"), nullptr);
    EXPECT_EQ(text("hwinfoUnavailableTitle"), "Installation indisponible dans cette version");
    EXPECT_EQ(find("hwinfoStartPanel"), nullptr);
    VANTREL_EVENTUALLY(monitor.loads >= 3);
    EXPECT_FALSE(monitor.calls.contains("isRunning"));
    EXPECT_FALSE(monitor.calls.contains("install"));
    saveReview("install_unavailable");

    // The offer cannot be reached another way either.
    await(module()->_promptHwinfoInstall());
    await(module()->_installHwinfoBackground());
    EXPECT_EQ(installDialog(), nullptr);
    EXPECT_FALSE(monitor.calls.contains("install"));
}

// Installed by an earlier version, the module is used as usual: only its install is unavailable.
TEST_F(TemperaturesTabTest, AModuleAlreadyThereIsUsedWhereTheInstallIsUnavailable) {
    monitor.installable = false;
    monitor.installed = true;
    monitor.serving = true;
    monitor.temperatures = {temperature("CPU Package", 61, "Processeur", "Ryzen")};
    openTemperatures();
    VANTREL_EVENTUALLY(tiles() == QStringList({"CPU|Ryzen|61°"}));
    EXPECT_EQ(find("hwinfoUnavailablePanel"), nullptr);
    EXPECT_TRUE(state().hwinfoRunning());
}

TEST_F(TemperaturesTabTest, ServingModuleLoadsWithoutAStart) {
    monitor.installed = true;
    monitor.serving = true;
    monitor.temperatures = {temperature("CPU Package", 61, "Processeur", "Ryzen")};
    openTemperatures();
    VANTREL_EVENTUALLY(tiles() == QStringList({"CPU|Ryzen|61°"}));
    EXPECT_FALSE(monitor.calls.contains("launch"));
    EXPECT_TRUE(state().hwinfoRunning());
    EXPECT_EQ(find("hwinfoStartPanel"), nullptr);
}

TEST_F(TemperaturesTabTest, InstalledButSilentModuleIsStartedThenLoadedTwoSecondsLater) {
    monitor.installed = true;
    openTemperatures();
    VANTREL_EVENTUALLY(monitor.loads == 1);
    EXPECT_EQ(monitor.calls, QStringList({"isInstalled", "ping", "launch", "pause", "load"}));
    EXPECT_EQ(monitor.pauses, QList<std::chrono::milliseconds>({2000ms}));
    EXPECT_TRUE(state().hwinfoRunning());
}

TEST_F(TemperaturesTabTest, AStartThatFailsLoadsAtOnceAndShowsTheStartPanel) {
    monitor.installed = true;
    monitor.launchResult = false;
    openTemperatures();
    VANTREL_EVENTUALLY(monitor.loads == 1 && !state().temperaturesLoading());
    settle();
    EXPECT_TRUE(monitor.pauses.isEmpty());
    ASSERT_NE(find("hwinfoStartPanel"), nullptr);
    EXPECT_NE(find("temperaturesEmptyState"), nullptr);
}

TEST_F(TemperaturesTabTest, StartRefusedShowsTheRedSnackForFourSeconds) {
    monitor.installed = true;
    monitor.launchResult = false;
    openTemperatures();
    VANTREL_EVENTUALLY(find("hwinfoStartButton") != nullptr);
    monitor.snacks.clear();
    click("hwinfoStartButton");
    VANTREL_EVENTUALLY(monitor.snacks.size() == 1);
    EXPECT_EQ(monitor.snacks[0].text,
              "Démarrage refusé. Acceptez la demande Windows (UAC) pour activer la lecture des capteurs.");
    EXPECT_EQ(monitor.snacks[0].durationMs, 4000);
    EXPECT_EQ(monitor.snacks[0].background, kSnackRed);
    EXPECT_FALSE(state().hwinfoRunning());
}

TEST_F(TemperaturesTabTest, StartedModuleWithABadDiagnosisExplainsIt) {
    monitor.installed = true;
    monitor.launchResult = false;
    openTemperatures();
    VANTREL_EVENTUALLY(find("hwinfoStartButton") != nullptr);
    monitor.launchResult = true;
    monitor.diagnosis = {true, true, 0,
                         QStringLiteral("Aucun capteur de température publié pour le moment.")};
    monitor.calls.clear();
    click("hwinfoStartButton");
    VANTREL_EVENTUALLY(monitor.snacks.size() == 1);
    EXPECT_EQ(monitor.calls, QStringList({"launch", "pause", "load", "diagnose"}));
    EXPECT_EQ(monitor.pauses.last(), 3000ms);
    EXPECT_EQ(monitor.snacks[0].text, "Aucun capteur de température publié pour le moment.");
    EXPECT_EQ(monitor.snacks[0].durationMs, 8000);
    EXPECT_EQ(monitor.snacks[0].background, kSnackDark);
    EXPECT_EQ(find("hwinfoStartPanel"), nullptr);
}

TEST_F(TemperaturesTabTest, AGoodDiagnosisShowsNothing) {
    monitor.installed = true;
    monitor.launchResult = false;
    openTemperatures();
    VANTREL_EVENTUALLY(find("hwinfoStartButton") != nullptr);
    monitor.launchResult = true;
    click("hwinfoStartButton");
    VANTREL_EVENTUALLY(monitor.calls.contains("diagnose"));
    settle();
    EXPECT_TRUE(monitor.snacks.isEmpty());
}

TEST_F(TemperaturesTabTest, AcceptedInstallShowsItsProgressThenStartsTheModule) {
    monitor.holdInstall = true;
    monitor.installSteps = {{0.1, QStringLiteral("Téléchargement du module température Vantrel...")},
                            {0.45, QStringLiteral("Téléchargement 2.5 Mo / 5.0 Mo")}};
    openTemperatures();
    answerOffer("hwinfoInstallAccept");
    VANTREL_EVENTUALLY(find("hwinfoInstallView") != nullptr);
    EXPECT_TRUE(state().hwinfoInstalling());
    EXPECT_EQ(text("hwinfoInstallStatus"), "Téléchargement 2.5 Mo / 5.0 Mo");
    auto* bar = qobject_cast<boostview::ThinBar*>(find("hwinfoInstallBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), std::optional<double>(0.45));

    monitor.installGate.open();
    VANTREL_EVENTUALLY(!state().hwinfoInstalling() && monitor.loads >= 1);
    EXPECT_TRUE(state().hwinfoInstalled());
    EXPECT_TRUE(state().hwinfoRunning());
    EXPECT_TRUE(monitor.calls.contains("launch"));
    EXPECT_TRUE(monitor.snacks.isEmpty());
    VANTREL_EVENTUALLY(find("temperaturesReadings") != nullptr);
}

TEST_F(TemperaturesTabTest, TheProgressBarSweepsUntilAFractionCame) {
    monitor.holdInstall = true;
    openTemperatures();
    answerOffer("hwinfoInstallAccept");
    VANTREL_EVENTUALLY(find("hwinfoInstallBar") != nullptr);
    EXPECT_EQ(text("hwinfoInstallStatus"), "Démarrage du téléchargement...");
    EXPECT_EQ(qobject_cast<boostview::ThinBar*>(find("hwinfoInstallBar"))->value(), std::nullopt);
    monitor.installGate.open();
}

struct InstallFailure {
    std::optional<QString> error;
    const char* shown;
};
class FailedInstall : public TemperaturesTabTest, public ::testing::WithParamInterface<InstallFailure> {};
TEST_P(FailedInstall, ShowsTheRedSnackForEightSecondsAndTheMissingView) {
    monitor.installResult = false;
    monitor.installError = GetParam().error;
    openTemperatures();
    answerOffer("hwinfoInstallAccept");
    VANTREL_EVENTUALLY(monitor.snacks.size() == 1);
    EXPECT_EQ(monitor.snacks[0].text, QString::fromUtf8(GetParam().shown));
    EXPECT_EQ(monitor.snacks[0].durationMs, 8000);
    EXPECT_EQ(monitor.snacks[0].background, kSnackRed);
    VANTREL_EVENTUALLY(!state().hwinfoInstalling() && monitor.loads == 1);
    EXPECT_FALSE(monitor.calls.contains("launch"));
    EXPECT_FALSE(state().hwinfoInstalled());
    VANTREL_EVENTUALLY(find("temperaturesModuleMissingView") != nullptr);
}
INSTANTIATE_TEST_SUITE_P(
    Errors, FailedInstall,
    ::testing::Values(
        InstallFailure{QStringLiteral("Impossible de télécharger le module (HTTP 404)"),
                       "Échec installation module : Impossible de télécharger le module (HTTP 404)"},
        InstallFailure{std::nullopt, "Échec installation module : Erreur inconnue"}));

TEST_F(TemperaturesTabTest, TheRefreshChecksTheProcessOnlyOnceInstalled) {
    period = 25ms;
    openTemperatures();
    answerOffer("hwinfoInstallLater");
    QTest::qWait(150);
    EXPECT_FALSE(monitor.calls.contains("isRunning"));
    EXPECT_EQ(monitor.loads, 1);  // the one after "Plus tard"
}

TEST_F(TemperaturesTabTest, ClosingTheScreenDuringAnInstallTouchesNothing) {
    monitor.holdInstall = true;
    openTemperatures();
    answerOffer("hwinfoInstallAccept");
    VANTREL_EVENTUALLY(monitor.calls.contains("install"));
    screen.reset();
    monitor.installGate.open();
    settle();
    EXPECT_FALSE(monitor.calls.contains("launch"));
    EXPECT_TRUE(monitor.snacks.isEmpty());
}

// A refresh that read nothing stamps nothing: no "Mis à jour" over "Aucun capteur".
TEST_F(NativeOnly, NoReadingIsNeverSaidToBeUpdated) {
    openTemperatures();
    VANTREL_EVENTUALLY(find("temperaturesEmptyState") != nullptr);
    ASSERT_NE(find("temperaturesHeader"), nullptr);
    const QStringList header = labelTextsIn(find("temperaturesHeader"));
    EXPECT_TRUE(header.filter(QStringLiteral("Mis à jour")).isEmpty()) << header.join(" | ").toStdString();
}

}  // namespace
}  // namespace vantrel::testing
