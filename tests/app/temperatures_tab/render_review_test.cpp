// Renders tab 3 into the build folder's review/ for a visual review (readings, narrow window, empty
// state, module missing, install under way, start panel), and clicks through a shown window.
#include "tests/app/temperatures_tab/temperatures_tab_fixture.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

class RenderTemperaturesForReview : public TemperaturesTabTest {
protected:
    void save(const char* name, QWidget* shown = nullptr) { saveReview(name, shown); }
    void fullReadings() {
        monitor.temperatures = {
            temperature("Carte mère", 38.2, "Carte mère", "ASUS ROG STRIX B550-F GAMING"),
            temperature("CPU Package", 76.4, "Processeur", "AMD Ryzen 7 5800X3D 8-Core Processor"),
            temperature("GPU Hot Spot", 91.0, "GPU", "NVIDIA GeForce RTX 3070"),
            temperature("DIMM #1", 44.0, "RAM", ""),
            temperature("Samsung SSD 980 PRO 1TB", 59.9, "Stockage", "Samsung SSD 980 PRO 1TB"),
            temperature("Chipset", 62.0, "Autre", "")};
        monitor.power = {power("CPU", 88.4, "Processeur", "AMD Ryzen 7 5800X3D 8-Core Processor"),
                         power("GPU", 231.6, "GPU", "NVIDIA GeForce RTX 3070", true)};
    }
};

TEST_F(RenderTemperaturesForReview, Readings) {
    monitor.monitorModule = false;
    fullReadings();
    openTemperatures();
    VANTREL_EVENTUALLY(findAll("temperatureTile").size() == 6);
    save("readings");
    screen->resize(760, 720);
    VANTREL_EVENTUALLY(find("temperatureTile")->width() > 200);
    save("readings_narrow");
}

TEST_F(RenderTemperaturesForReview, EmptyAndLoading) {
    monitor.monitorModule = false;
    monitor.holdReadings = true;
    openTemperatures();
    VANTREL_EVENTUALLY(find("temperaturesLoader") != nullptr);
    save("loading");
    monitor.readingsGate.open();
    VANTREL_EVENTUALLY(find("temperaturesEmptyState") != nullptr);
    save("empty");
}

TEST_F(RenderTemperaturesForReview, Unread) {
    monitor.monitorModule = false;
    monitor.unread =
        ReadFailure{QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)"), false};
    openTemperatures();
    VANTREL_EVENTUALLY(find("temperaturesEmptyState") != nullptr);
    save("unread");
}

// The sensor reader ended and waits before it starts again: one time for the next try, its own.
TEST_F(RenderTemperaturesForReview, UnreadWhileTheReaderWaits) {
    monitor.monitorModule = false;
    monitor.unread = ReadFailure{
        QStringLiteral("PowerShell s'est terminé sans exécuter le script ; nouvel essai à 14:05:32"), true};
    openTemperatures();
    VANTREL_EVENTUALLY(find("temperaturesEmptyState") != nullptr);
    save("unread_reader_waits");
}

// Windows without the module (this version cannot install it): the native sources read the
// temperatures, the processor's power is the module's alone, and no card tool answered.
TEST_F(RenderTemperaturesForReview, PowerWithoutTheModule) {
    monitor.installable = false;
    monitor.temperatures = {temperature("CPUZ", 45.2, "Processeur"),
                            temperature("Samsung SSD 980", 38, "Stockage", "Samsung SSD 980")};
    openTemperatures();
    VANTREL_EVENTUALLY(findAll("powerTile").size() == 2);
    save("power_without_module");
}

TEST_F(RenderTemperaturesForReview, ModuleViews) {
    monitor.holdInstall = true;
    monitor.installSteps = {{0.42, QStringLiteral("Téléchargement 2.1 Mo / 5.0 Mo")}};
    openTemperatures();
    VANTREL_EVENTUALLY(installDialog() && installDialog()->isVisible());
    save("install_offer", installDialog());
    answerOffer("hwinfoInstallLater");
    VANTREL_EVENTUALLY(find("temperaturesModuleMissingView") != nullptr);
    save("module_missing");
    click("hwinfoInstallButton");
    answerOffer("hwinfoInstallAccept");
    VANTREL_EVENTUALLY(find("hwinfoInstallView") != nullptr);
    save("installing");
    monitor.installGate.open();
}

TEST_F(RenderTemperaturesForReview, InstallBeforeTheFirstFraction) {
    monitor.holdInstall = true;
    openTemperatures();
    answerOffer("hwinfoInstallAccept");
    VANTREL_EVENTUALLY(find("hwinfoInstallView") != nullptr);
    save("installing_start");
    monitor.installGate.open();
}

TEST_F(RenderTemperaturesForReview, StartPanel) {
    monitor.installed = true;
    monitor.launchResult = false;
    fullReadings();
    openTemperatures();
    VANTREL_EVENTUALLY(find("hwinfoStartPanel") != nullptr && find("temperatureTile") != nullptr);
    save("start_panel");
}

// Every button of every view, clicked in a shown window while loads and flows run: nothing breaks, and
// the screen can close in the middle of it.
TEST_F(TemperaturesTabTest, SurvivesClicksInAShownWindow) {
    period = std::chrono::milliseconds(20);
    monitor.installed = true;
    monitor.launchResult = false;
    monitor.temperatures = {temperature("CPU", 50, "Processeur")};
    openTemperatures();
    VANTREL_EVENTUALLY(find("hwinfoStartButton") != nullptr);
    for (int i = 0; i < 5; ++i) {
        if (QWidget* start = find("hwinfoStartButton")) click(start);
        for (QWidget* tile : findAll("temperatureTile")) click(tile);
        for (QWidget* tile : findAll("powerTile")) click(tile);
        QTest::qWait(25);
    }
    await(screen->_selectTab(kOverviewTab));
    showTemperatures();
    monitor.installed = false;
    click("hwinfoStartButton");
    screen.reset();
    settle();
    SUCCEED();
}

}  // namespace
}  // namespace vantrel::testing
