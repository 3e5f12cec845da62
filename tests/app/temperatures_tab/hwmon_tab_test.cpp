// Tab 3 over the real readers on Linux, with the hwmon tree pointed at a recorded one: the tiles show
// its readings and follow them every second. (Linux only: Windows has no hwmon tree.)
#include "tests/app/temperatures_tab/temperatures_tab_fixture.h"
#include "tests/support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

class HwmonTab : public TemperaturesTabTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        write("hwmon0/name", "k10temp\n");
        write("hwmon0/temp1_input", "45250\n");
        write("hwmon0/temp1_label", "Tctl\n");
        write("hwmon0/power1_average", "65400000\n");
        write("hwmon1/name", "amdgpu\n");
        write("hwmon1/temp1_input", "52000\n");
        write("hwmon1/temp1_label", "edge\n");
        env.set("VANTREL_HWMON_ROOT", root.path());
    }
    void write(const QString& relative, const QByteArray& content) {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // The real services, refreshed faster.
    void openLive() {
        tabModules = {boosttabs::makeOverviewModule,
                      [](const BoostModuleContext& c) -> std::unique_ptr<BoostTabModule> {
                          boosttabs::TemperatureServices live = boosttabs::TemperatureServices::live();
                          live.timings.period = std::chrono::milliseconds(50);
                          return std::make_unique<boosttabs::TemperaturesModule>(c, std::move(live));
                      }};
        open();
        screen->resize(1100, 720);
        screen->show();
        showTemperatures();
    }

    QTemporaryDir root;
    ScopedEnv env;
};

TEST_F(HwmonTab, ShowsTheTreesReadingsAndFollowsThem) {
    openLive();
    VANTREL_EVENTUALLY(tiles().size() == 2);
    EXPECT_EQ(find("temperaturesModuleMissingView"), nullptr);
    const QStringList first = tiles();
    ASSERT_EQ(first.size(), 2);
    EXPECT_TRUE(first[0].startsWith("CPU|")) << first.join(", ").toStdString();
    EXPECT_TRUE(first[0].endsWith("|45°")) << first.join(", ").toStdString();
    EXPECT_TRUE(first[1].startsWith("GPU|")) << first.join(", ").toStdString();
    EXPECT_TRUE(first[1].endsWith("|52°")) << first.join(", ").toStdString();
    const QStringList power = tiles("powerTile");
    ASSERT_EQ(power.size(), 2);
    EXPECT_TRUE(power[0].endsWith("|65,4W")) << power.join(", ").toStdString();
    EXPECT_EQ(power[1], "GPU|Capteur indisponible|--W");
    // The tree was read: the card's missing sensor is a finding, and the note says where it looked.
    EXPECT_EQ(
        text("powerAbsentNoteText"),
        QStringLiteral("Consommation : les capteurs du noyau (hwmon) ont été lus, aucun ne donne celle de "
                       "la carte graphique."));
    EXPECT_EQ(find("powerUnreadNote"), nullptr);

    write("hwmon0/temp1_input", "71000\n");
    VANTREL_EVENTUALLY(tiles().value(0).endsWith("|71°"));
}

TEST_F(HwmonTab, AnEmptyTreeShowsTheEmptyState) {
    ASSERT_TRUE(QDir(root.path()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(root.path()));
    openLive();
    VANTREL_EVENTUALLY(find("temperaturesEmptyState") != nullptr);
    EXPECT_EQ(tiles("powerTile"),
              QStringList({"CPU|Capteur indisponible|--W", "GPU|Capteur indisponible|--W"}));
}

// A tree that is not there (a kernel or a container that publishes none) was not read: the tab said
// "Aucun capteur exposé par le système" and "Capteur indisponible" on both power tiles.
TEST_F(HwmonTab, AMissingTreeIsNotReadNeverNoSensor) {
    const QString missing = root.filePath(QStringLiteral("absent"));
    env.set("VANTREL_HWMON_ROOT", missing);
    openLive();
    VANTREL_EVENTUALLY(find("temperaturesEmptyState") != nullptr);
    const QString why =
        QStringLiteral("le dossier des capteurs du noyau (") + missing + QStringLiteral(") est absent");
    EXPECT_EQ(text("emptyStateTitle"), QStringLiteral("Températures non lues"));
    EXPECT_EQ(
        text("emptyStateText"),
        QStringLiteral("Les capteurs du système n'ont pas pu être interrogés : ") + why + QLatin1Char('.'));
    EXPECT_EQ(tiles("powerTile"), QStringList({"CPU|Non lu|--W", "GPU|Non lu|--W"}));
    EXPECT_EQ(text("powerUnreadNoteText"),
              QStringLiteral("Consommation non lue : ") + why + QLatin1Char('.'));
    EXPECT_EQ(find("powerAbsentNote"), nullptr);
}

}  // namespace
}  // namespace vantrel::testing
