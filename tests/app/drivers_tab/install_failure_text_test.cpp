// What the tab shows when the real installer fails, over a fake PowerShell: a French sentence with the
// useful detail, never a line of the scripts' own protocol, and never the launcher's English.
#include "app/services/boost/drivers.h"
#include "tests/app/drivers_tab/drivers_tab_fixture.h"
#include "tests/support/layout_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace install_failure_text_test {

// A package row: downloaded over HTTPS, then installed by the archive route.
DriverUpdateInfo packageRow(const QString& name) {
    DriverUpdateInfo row =
        driverRow(name, QStringLiteral("realtek"), QStringLiteral("Audio"), QStringLiteral("Realtek"));
    row.sourceLabel = QStringLiteral("Realtek");
    row.installMethod = QStringLiteral("pnputil_inf");
    row.updateIdOrUrl = QStringLiteral("https://dl.example.com/realtek/audio.zip");
    row.id = row.updateIdOrUrl;
    return row;
}

// The drivers tab over the real installer; the fake PowerShell writes the file each download names and
// answers the archive script with `archiveAnswer`.
class DriverInstallFailureText : public DriversTabTest {
protected:
    TempHome home;
    FakeProcessLauncher launcher;
    QByteArray archiveAnswer;

    void SetUp() override {
        engine.installer = [](DriverUpdateInfo row) {
            return BoostService::installDriverUpdate(std::move(row));
        };
        launcher.onScript(QStringLiteral("DownloadFile("), [](const FakeProcessLauncher::Call& c) {
            static const QRegularExpression kTarget(QStringLiteral("\\$target = '([^']*)'"));
            const QString target = kTarget.match(c.script()).captured(1);
            QFile file(target);
            if (target.isEmpty() || !file.open(QIODevice::WriteOnly)) return output("DL_ERROR|||no file");
            file.write("PK");
            return output(("DL_OK|||" + target + "\r\n").toUtf8());
        });
        launcher.onScript(QStringLiteral("Expand-Archive"),
                          [this](const FakeProcessLauncher::Call&) { return output(archiveAnswer); });
    }

    // Installs the row from its card's flow and gives the snack it ended with.
    QString failureShown(const DriverUpdateInfo& update) {
        analyse({update});
        const DriverInstallResult result = await(module->_runDriverInstall(row(update.name), true));
        EXPECT_FALSE(result.ok);
        settle();
        return snack();
    }
};

struct FailureCase {
    const char* name;
    const char* archiveAnswer;
    const char* shown;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class DriverInstallFailureSentence : public DriverInstallFailureText,
                                     public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DriverInstallFailureSentence, TheSnackIsASentenceWithTheDetail) {
    archiveAnswer = GetParam().archiveAnswer;
    const QString shown = failureShown(packageRow(QStringLiteral("Realtek Audio")));
    EXPECT_EQ(shown, QString::fromUtf8(GetParam().shown));
    EXPECT_FALSE(shown.contains(QLatin1String("|||"))) << shown.toStdString();
    EXPECT_EQ(row(QStringLiteral("Realtek Audio"))->progressText, QStringLiteral("Échec"));
}

INSTANTIATE_TEST_SUITE_P(
    ArchiveOutcomes, DriverInstallFailureSentence,
    ::testing::Values(
        FailureCase{
            "partial", "ZIP_PARTIAL|||True|||2|||5|||hdaudio.inf (code 5), hdxrt.inf (code 1)\r\n",
            "Échec extraction/installation : certains drivers ont échoué, 2 sur 5 : hdaudio.inf (code "
            "5), hdxrt.inf (code 1). Redémarrage requis pour ceux qui ont été installés."},
        FailureCase{"setupFailed", "ZIP_EXE_FAIL|||1603\r\n",
                    "Échec extraction/installation : le programme d'installation du paquet a renvoyé le code "
                    "de sortie 1603."},
        FailureCase{"nothingToInstall", "ZIP_NOINF|||No .inf or setup.exe found\r\n",
                    "Échec extraction/installation : le paquet ne contient ni fichier .inf ni setup.exe."},
        FailureCase{"silentScript", "",
                    "Échec extraction/installation : le script d'installation n'a rien renvoyé"}),
    [](const auto& info) { return std::string(info.param.name); });

// PowerShell that cannot start at all: one French sentence that keeps the system's reason, never the
// launcher's English words behind a French prefix.
TEST_F(DriverInstallFailureText, PowerShellThatCannotStartIsSaidInFrench) {
    launcher.failToStart(QStringLiteral("powershell"));
    DriverUpdateInfo update = driverRow(QStringLiteral("Intel Wi-Fi"));
    update.id = update.updateIdOrUrl;  // a Windows Update identity, so the installer does start PowerShell
    const QString shown = failureShown(update);
    EXPECT_EQ(shown,
              QStringLiteral("Erreur durant l'installation : Impossible de lancer PowerShell : le programme "
                             "est introuvable."));
    EXPECT_FALSE(shown.contains(QLatin1String("cannot start"))) << shown.toStdString();
}

// The tab after a failed package install, for a visual review: the failed card and the snack.
TEST_F(DriverInstallFailureText, RenderTheFailedInstallForReview) {
    archiveAnswer = "ZIP_PARTIAL|||True|||2|||5|||hdaudio.inf (code 5), hdxrt.inf (code 1)\r\n";
    const DriverUpdateInfo failing = packageRow(QStringLiteral("Realtek High Definition Audio"));
    DriverUpdateInfo other = driverRow(QStringLiteral("Intel(R) Wi-Fi 6 AX201 160MHz"));
    other.sourceLabel = QStringLiteral("Intel");
    analyse({failing, other});
    (void)await(module->_runDriverInstall(row(failing.name), true));
    settle();
    QTest::qWait(80);
    expectLaidOut(screen.get());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    const QImage image = screen->grab().toImage();
    EXPECT_TRUE(image.save(folder + QStringLiteral("/drivers_install_failed.png")));
    EXPECT_EQ(row(failing.name)->progressText, QStringLiteral("Échec"));
}

}  // namespace install_failure_text_test
}  // namespace vantrel::testing
