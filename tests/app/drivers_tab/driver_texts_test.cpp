/*
 * Checks the functions that classify and order driver rows and word the messages of the drivers
 * tab, without opening a screen. Most tests are tables: a case struct holds the inputs and the
 * expected result, the test body builds a row or an install result from it, and the whole text is
 * compared. A change of wording, spacing or punctuation therefore has to be made here as well. The
 * tests share no state and can run in any order.
 */
#include "app/screens/boost/tabs/drivers/driver_texts.h"
#include "tests/app/drivers_tab/drivers_tab_fixture.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

using namespace boosttabs;

// --- Which rows are graphics drivers ---

struct GpuCase {
    // Becomes the last part of the test's name, so it may hold only letters and digits and must
    // differ from the other cases.
    const char* name;
    const char* component;
    const char* rowName;
    const char* provider;
    const char* sourceLabel;
    bool gpu;
};
class GpuDriverTest : public ::testing::TestWithParam<GpuCase> {};

// No single field decides: a word that marks a graphics driver counts wherever it stands among the
// four texts.
TEST_P(GpuDriverTest, ReadsTheFourTextsTogether) {
    const GpuCase& c = GetParam();
    DriverUpdateInfo row;
    row.component = QString::fromUtf8(c.component);
    row.name = QString::fromUtf8(c.rowName);
    row.provider = QString::fromUtf8(c.provider);
    row.sourceLabel = QString::fromUtf8(c.sourceLabel);
    EXPECT_EQ(_isGpuDriverUpdate(row), c.gpu);
}

// Intel as a provider is not enough: the Wi-Fi row is refused, while the UHD Graphics and Arc rows
// are accepted. NVIDIA as a provider is enough, even with an unknown name. Capitals do not matter,
// as "DISPLAY" shows. In the last case the name "Intel" and the provider "Arc" match only once
// they are joined with a space, so a match may cross from one field into the next.
INSTANTIATE_TEST_SUITE_P(
    Rows, GpuDriverTest,
    ::testing::Values(
        GpuCase{"geforce", "Carte graphique", "NVIDIA GeForce RTX 4070", "NVIDIA", "NVIDIA", true},
        GpuCase{"amdChipsetCounts", "Chipset", "AMD Chipset Software", "Fournisseur inconnu", "AMD Chipset",
                true},
        GpuCase{"componentOnly", "Carte graphique", "Pilote 31.0.1", "Fournisseur inconnu", "Windows Update",
                true},
        GpuCase{"upperCaseDisplay", "Système", "Microsoft Basic DISPLAY Adapter", "Microsoft",
                "Windows Update", true},
        GpuCase{"intelArcWords", "Système", "Intel Arc A770 Graphics", "Intel", "Intel", true},
        GpuCase{"uhdGraphics", "Système", "Intel(R) UHD Graphics 770", "Intel", "Intel", true},
        GpuCase{"providerOnly", "Système", "Pilote inconnu", "NVIDIA", "Windows Update", true},
        GpuCase{"network", "Réseau", "Intel(R) Wi-Fi 6 AX201", "Intel", "Windows Update", false},
        GpuCase{"audio", "Audio", "Realtek High Definition Audio", "Realtek", "Realtek", false},
        GpuCase{"wordsJoinedBySpaces", "Stockage", "Intel", "Arc", "Windows Update", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Graphics rows stand at places 0 and 2 and the others at 1 and 3, so the expected order is 1, 3,
// 0, 2. A sort that did not keep equal rows in their order could swap the two within a group.
TEST(DriverInstallOrder, GraphicsDriversGoLastEachGroupInItsOrder) {
    const QList<DriverUpdateInfo> rows = {
        gpuRow(QStringLiteral("NVIDIA GeForce RTX 3060")),
        driverRow(QStringLiteral("Intel Chipset Device Software")),
        gpuRow(QStringLiteral("AMD Radeon RX 7800")),
        driverRow(QStringLiteral("Realtek Audio"), QStringLiteral("realtek"), QStringLiteral("Audio"),
                  QStringLiteral("Realtek"))};
    QList<std::shared_ptr<DriverUpdateInfo>> shared;
    // The function works on shared pointers, so each row is wrapped once and the same objects can
    // be recognised in the result.
    for (const DriverUpdateInfo& r : rows) shared << std::make_shared<DriverUpdateInfo>(r);
    QStringList order;
    for (const auto& r : _prioritizeDriverInstallOrder(shared)) order << r->name;
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("Intel Chipset Device Software"), QStringLiteral("Realtek Audio"),
                           QStringLiteral("NVIDIA GeForce RTX 3060"), QStringLiteral("AMD Radeon RX 7800")}));
    // The same rows, not copies: an install updates the row the card shows.
    EXPECT_EQ(_prioritizeDriverInstallOrder(shared).last().get(), shared[2].get());
}

// --- The text announced after a graphics install ---

struct SuccessCase {
    const char* name;
    // Number of drivers in the installation; it chooses between the single and the batch wording.
    int batch;
    const char* rowName;
    const char* component;
    const char* version;
    const char* expected;
};
class SuccessTextTest : public ::testing::TestWithParam<SuccessCase> {};

// Only name, component and version are filled in, as the message draws on no other field in these
// cases.
TEST_P(SuccessTextTest, NamesTheDriverAndItsVersion) {
    const SuccessCase& c = GetParam();
    DriverUpdateInfo row;
    row.name = QString::fromUtf8(c.rowName);
    row.component = QString::fromUtf8(c.component);
    row.newVersion = QString::fromUtf8(c.version);
    EXPECT_EQ(_driverRecoverySuccessMessage(c.batch, row), QString::fromUtf8(c.expected));
}

// A macro and not a constant, because the compiler joins only adjacent literals into one text. It
// is undefined again right after the table.
#define VANTREL_NEXT \
    "\n\nPour mettre à jour d'autres composants, relancez une analyse depuis l'onglet Analyse."
// A batch of 0 or 1 puts the version on a line of its own at the top; a batch of 3 puts it after
// the name, as in "(v560.94)". The version is trimmed, so " 560.94 " loses its spaces and a blank
// one drops the version part altogether. A placeholder such as "Non communiquée" is ordinary text
// and is shown. A blank name gives way to the component, and if that is blank too, to "votre carte
// graphique".
INSTANTIATE_TEST_SUITE_P(
    Texts, SuccessTextTest,
    ::testing::Values(
        SuccessCase{"single", 1, "NVIDIA GeForce RTX 3060", "Carte graphique", " 560.94 ",
                    "Version installée : 560.94\n\nLe pilote NVIDIA GeForce RTX 3060 a été mis à jour avec "
                    "succès." VANTREL_NEXT},
        SuccessCase{
            "zeroCountsAsSingle", 0, "Radeon", "", "24.1.1",
            "Version installée : 24.1.1\n\nLe pilote Radeon a été mis à jour avec succès." VANTREL_NEXT},
        SuccessCase{
            "batchOfThree", 3, "NVIDIA GeForce RTX 3060", "", "560.94",
            "Le pilote NVIDIA GeForce RTX 3060 (v560.94) a été mis à jour avec succès dans le cadre de "
            "l'installation des 3 pilotes." VANTREL_NEXT},
        SuccessCase{"singleWithoutVersion", 1, "Radeon", "", "  ",
                    "Le pilote Radeon a été mis à jour avec succès." VANTREL_NEXT},
        SuccessCase{"batchWithoutVersion", 2, "Radeon", "", "",
                    "Le pilote Radeon a été mis à jour avec succès dans le cadre de l'installation des 2 "
                    "pilotes." VANTREL_NEXT},
        SuccessCase{"placeholderVersion", 1, "Radeon", "", "Non communiquée",
                    "Version installée : Non communiquée\n\nLe pilote Radeon a été mis à jour avec "
                    "succès." VANTREL_NEXT},
        SuccessCase{"componentWhenNoName", 1, " ", "Carte graphique", "",
                    "Le pilote Carte graphique a été mis à jour avec succès." VANTREL_NEXT},
        SuccessCase{"neitherNameNorComponent", 1, "", " ", "",
                    "Le pilote votre carte graphique a été mis à jour avec succès." VANTREL_NEXT}),
    [](const auto& info) { return std::string(info.param.name); });
#undef VANTREL_NEXT

// --- The snack after a failed install ---

struct FailureCase {
    const char* name;
    const char* message;
    // Optional, so that a code that was not given stays distinct from a code of 0.
    std::optional<int> download;
    std::optional<int> install;
    const char* expected;
};
class FailureTextTest : public ::testing::TestWithParam<FailureCase> {};

// The codes are added after the message in brackets, and the brackets disappear when neither code
// is set.
TEST_P(FailureTextTest, AddsTheWindowsUpdateCodes) {
    const FailureCase& c = GetParam();
    DriverInstallResult result;
    result.message = QString::fromUtf8(c.message);
    result.downloadResultCode = c.download;
    result.installResultCode = c.install;
    EXPECT_EQ(driverInstallFailureText(result), QString::fromUtf8(c.expected));
}

// Download comes before install, with a comma only when both are there. An install code of 0 is
// still printed as "(install=0)", so the test for a code must ask whether it is set, not whether
// it is nonzero. An empty message is replaced by a general sentence, to which the code is added in
// the same way.
INSTANTIATE_TEST_SUITE_P(Texts, FailureTextTest,
                         ::testing::Values(FailureCase{"bothCodes", "Téléchargement refusé", 4, 5,
                                                       "Téléchargement refusé (download=4, install=5)"},
                                           FailureCase{"installCodeOnly", "Échec Windows Update",
                                                       std::nullopt, 3, "Échec Windows Update (install=3)"},
                                           FailureCase{"downloadCodeOnly", "Échec", 4, std::nullopt,
                                                       "Échec (download=4)"},
                                           FailureCase{"noCode", "Installateur introuvable", std::nullopt,
                                                       std::nullopt, "Installateur introuvable"},
                                           FailureCase{"emptyMessageWithCode", "", std::nullopt, 0,
                                                       "Échec de la mise à jour. (install=0)"},
                                           FailureCase{"emptyMessageAlone", "", std::nullopt, std::nullopt,
                                                       "Échec de la mise à jour."}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Counts in the status line and the batch summary ---

struct CountCase {
    // Two suites share this struct. The analysis text takes only the first number; the summary
    // takes the first as successes and the second as failures.
    int first;
    int second;
    const char* expected;
};
class AnalysisCountTextTest : public ::testing::TestWithParam<CountCase> {};
TEST_P(AnalysisCountTextTest, SingularAndPlural) {
    EXPECT_EQ(driverAnalysisResultText(GetParam().first), QString::fromUtf8(GetParam().expected));
}
// Zero has a sentence of its own instead of a count. The case of 11 makes sure that the plural
// depends on the whole number and not on its last digit. Without a name function, gtest numbers
// these cases by their place in the table.
INSTANTIATE_TEST_SUITE_P(Texts, AnalysisCountTextTest,
                         ::testing::Values(CountCase{0, 0, "Aucun pilote prioritaire à mettre à jour."},
                                           CountCase{1, 0, "1 mise à jour trouvée"},
                                           CountCase{2, 0, "2 mises à jour trouvées"},
                                           CountCase{11, 0, "11 mises à jour trouvées"}));

class SummaryTextTest : public ::testing::TestWithParam<CountCase> {};
// French keeps the singular for 0 as well as 1, so the plural starts at 2.
TEST_P(SummaryTextTest, SingularUpToOne) {
    EXPECT_EQ(driverInstallSummaryText(GetParam().first, GetParam().second),
              QString::fromUtf8(GetParam().expected));
}
// Each count agrees with its own word: 2 and 1 give "2 réussies, 1 échec", while 0 and 3 give "0
// réussie, 3 échecs".
INSTANTIATE_TEST_SUITE_P(Texts, SummaryTextTest,
                         ::testing::Values(CountCase{2, 1, "Installation terminée : 2 réussies, 1 échec."},
                                           CountCase{1, 0, "Installation terminée : 1 réussie, 0 échec."},
                                           CountCase{0, 3, "Installation terminée : 0 réussie, 3 échecs."}));

// The flag selects the wording: false quotes the driver's name, true gives the number of drivers.
TEST(RestorePointQuestion, NamesTheDriverOrTheCount) {
    EXPECT_EQ(
        restorePointQuestionText(1, false, QStringLiteral("Realtek Audio")),
        QStringLiteral("Création d'un point de restauration avant l'installation de \"Realtek Audio\".\n\n"
                       "Permet un retour en arrière en cas de problème."));
    // The batch wording does not use the name, so an empty one is passed.
    EXPECT_EQ(restorePointQuestionText(4, true, QString()),
              QStringLiteral("Création d'un point de restauration avant l'installation de 4 pilotes.\n\n"
                             "Permet un retour en arrière en cas de problème."));
}

TEST(SourceColour, ExactKeysElseSkyBlue) {
    EXPECT_EQ(_sourceColor(QStringLiteral("nvidia")), QColor(0x76, 0xB9, 0x00));
    EXPECT_EQ(_sourceColor(QStringLiteral("outdated")), QColor(0xFF, 0xD7, 0x00));
    // The fallback colour is taken from one key that has no colour of its own, then the others are
    // compared with it. "amd_chipset" falls back although "amd" has its own colour, so a key is
    // matched whole and not by its beginning.
    const QColor other = _sourceColor(QStringLiteral("windows_update"));
    EXPECT_EQ(_sourceColor(QStringLiteral("amd_chipset")), other);
    EXPECT_EQ(_sourceColor(QStringLiteral("NVIDIA")), other);  // case-sensitive
    EXPECT_NE(_sourceColor(QStringLiteral("amd")), other);
}

}  // namespace
}  // namespace vantrel::testing
