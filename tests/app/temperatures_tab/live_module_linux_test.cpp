// The tab over the real module service where the module cannot exist: even when told to offer it, an
// accepted install ends on the red failure snackbar and the module-missing view, never on success.
#include "app/platform/windows_facilities.h"
#include "tests/app/temperatures_tab/temperatures_tab_fixture.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

class LiveModuleOnLinux : public TemperaturesTabTest {
protected:
    void openWithTheLiveService(bool realSnacks = false) {
        tabModules = {boosttabs::makeOverviewModule,
                      [this, realSnacks](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                          boosttabs::TemperatureServices s = boosttabs::TemperatureServices::live();
                          // Offered although the platform has no module (and this build no archive
                          // digest): what the user then sees is what is checked. Readings and snackbars stay
                          // the fake's.
                          const boosttabs::TemperatureServices fake = monitor.services();
                          s.monitorModule = true;
                          s.moduleInstallable = true;
                          s.readings = fake.readings;
                          if (!realSnacks) s.showSnack = fake.showSnack;
                          s.pause = fake.pause;
                          return std::make_unique<boosttabs::TemperaturesModule>(c, s);
                      }};
        open();
        screen->resize(1100, 720);
        screen->show();
        showTemperatures();
    }
};

TEST_F(LiveModuleOnLinux, TheLiveServiceHasNoModuleHere) {
    if (platform::windowsFacilitiesAvailable()) GTEST_SKIP() << "the module exists on Windows";
    EXPECT_FALSE(boosttabs::TemperatureServices::live().monitorModule);
}

TEST_F(LiveModuleOnLinux, AnAcceptedInstallFailsHonestly) {
    if (platform::windowsFacilitiesAvailable()) GTEST_SKIP() << "the module exists on Windows";
    openWithTheLiveService();
    answerOffer("hwinfoInstallAccept");
    VANTREL_EVENTUALLY(monitor.snacks.size() == 1);
    EXPECT_EQ(monitor.snacks[0].text,
              "Échec installation module : Le module température n'est disponible que sous Windows.");
    EXPECT_EQ(monitor.snacks[0].durationMs, 8000);
    EXPECT_EQ(monitor.snacks[0].background, QColor(0xE8, 0x45, 0x45));
    VANTREL_EVENTUALLY(!state().hwinfoInstalling());
    EXPECT_FALSE(state().hwinfoInstalled());
    EXPECT_FALSE(state().hwinfoRunning());
    VANTREL_EVENTUALLY(find("temperaturesModuleMissingView") != nullptr);
}

TEST_F(LiveModuleOnLinux, RendersTheFailureForReview) {
    if (platform::windowsFacilitiesAvailable()) GTEST_SKIP() << "the module exists on Windows";
    openWithTheLiveService(/*realSnacks=*/true);
    // The shell's message area, where the real snackbar shows.
    screen->window()->setProperty("vantrelMessageArea", true);
    answerOffer("hwinfoInstallAccept");
    VANTREL_EVENTUALLY(!state().hwinfoInstalling() && find("temperaturesModuleMissingView") != nullptr);
    QTest::qWait(400);  // the snackbar's fade-in
    saveReview("install_failed_linux");
}

}  // namespace
}  // namespace vantrel::testing
