/*
 * Opens a whole boost screen with prepared readings and checks what its overview says about the
 * configuration and the memory modules. A test first sets the fixture's inputs (module list,
 * configuration texts, a failure or a hold), then opens the screen, lets it settle and reads the
 * labels back by object name. Failed module readings run as parameterized cases, each pairing an
 * exception with the exact sentence expected. The rounding of sizes and the summary line are also
 * checked without a screen, by static calls on the tab.
 */
#include "app/screens/boost/tabs/overview/overview_tab.h"
#include "app/platform/process_launcher.h"
#include "app/services/boost/runner.h"
#include "tests/app/boost_screen/boost_screen_fixture.h"
#include "tests/support/unit_text.h"

#include <gmock/gmock.h>
#include <QLabel>

#include <functional>

using vantrel::testing::nb;

namespace vantrel::testing {
namespace {

using boosttabs::OverviewTab;
// 2^30 bytes. The 64-bit type matters: 16 * kGiB would overflow a 32-bit int.
constexpr qint64 kGiB = 1073741824LL;

// The braces below fill the record by position, with maker and speed before the capacity, while
// the parameters start with the capacity. A change to the record's field order has to be followed
// here. Form factor and bank are the same for every module built this way.
RamModuleInfo module(qint64 capacity, const char* type, int speed, const char* maker = "Corsair",
                     const char* part = "CMK16GX4M2B3200C16") {
    return {QString::fromUtf8(maker),
            speed,
            capacity,
            QString::fromUtf8(type),
            QStringLiteral("DIMM"),
            QStringLiteral("BANK 0"),
            QString::fromUtf8(part)};
}

// The texts as a reader sees them: without the invisible marks that let a long word break.
QStringList texts(QWidget* root, const QString& name) {
    QStringList out;
    // The search goes through all levels below root: a card as root gives that card's texts alone,
    // the screen gives those of every card. Callers compare the list in the order Qt returns it.
    for (auto* label : root->findChildren<QLabel*>(name)) out << QString(label->text()).remove(QChar(0x200B));
    return out;
}

// Holds two readings back so that the tab is seen between its opening and their answers.
TEST_F(BoostScreenTest, OverviewShowsLoadersUntilTheReadingsArrive) {
    holdPcConfig = true;
    holdSystemInfo = true;
    open();
    auto* tab = screen->findChild<OverviewTab*>();
    ASSERT_NE(tab, nullptr);
    EXPECT_NE(tab->findChild<QWidget*>(QStringLiteral("overviewConfigLoader")), nullptr);
    // Modules answer at once (empty) in this fixture; a finished reading with no module is not a loader.
    EXPECT_NE(tab->findChild<QWidget*>(QStringLiteral("overviewRamEmpty")), nullptr);
    pcConfigGate.open();
    settle();
    // Looked up again, since the arrival of a reading may replace the view and leave the earlier
    // pointer dangling.
    tab = screen->findChild<OverviewTab*>();
    EXPECT_EQ(tab->findChild<QWidget*>(QStringLiteral("overviewConfigLoader")), nullptr);
    EXPECT_EQ(texts(tab, QStringLiteral("configValue")),
              (QStringList{QStringLiteral("B550 AORUS ELITE"), QStringLiteral("AMD Ryzen 5 5600X"),
                           QStringLiteral("NVIDIA GeForce RTX 3060")}));
    // Lets go of the reading still held; no check depends on its answer.
    systemInfoGate.open();
}

// A configuration that failed to read arrives as ordinary text in the three fields, so the tab
// shows the error where the value would stand, once per line.
TEST_F(BoostScreenTest, OverviewShowsTheConfigurationErrorTexts) {
    const QString error = QStringLiteral("Lecture impossible : PowerShell n'a pas pu être lancé");
    pcConfig = {error, error, error};
    open();
    settle();
    EXPECT_EQ(texts(screen.get(), QStringLiteral("configValue")), (QStringList{error, error, error}));
}

TEST_F(BoostScreenTest, OverviewOneModule) {
    modules = {module(8 * kGiB, "DDR4", 3200)};
    open();
    settle();
    EXPECT_EQ(texts(screen.get(), QStringLiteral("ramSlotTitle")), QStringList{QStringLiteral("Slot 1")});
    EXPECT_EQ(texts(screen.get(), QStringLiteral("ramTypeBadge")), QStringList{QStringLiteral("DDR4")});
    EXPECT_EQ(texts(screen.get(), QStringLiteral("ramSummary")),
              QStringList{nb("Total : 8_Go DDR4 @ 3200_MHz • 1 barrette")});
    auto* card = screen->findChild<QWidget*>(QStringLiteral("ramModuleCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->width(), 260);
    // Joined into one string, so a single comparison covers both the values and their order: size,
    // speed, maker, form factor, part number, bank. The memory type is absent because the badge
    // carries it.
    EXPECT_THAT(texts(card, QStringLiteral("ramDetailValue")).join('|').toStdString(),
                ::testing::StrEq(nb("8_Go|3200_MHz|Corsair|DIMM|CMK16GX4M2B3200C16|BANK 0").toStdString()));
}

// The sizes add up to 17.5 GiB, shown as 18 Go since halves go up, and the summary's type and
// speed are those of the first module. Both modules have the same bank, so the slot numbers can
// only come from their place in the list.
TEST_F(BoostScreenTest, OverviewTwoModulesInProbeOrder) {
    modules = {module(16 * kGiB, "DDR5", 6000, "", ""), module(qint64(1.5 * kGiB), "DDR4", 3200)};
    open();
    settle();
    EXPECT_EQ(texts(screen.get(), QStringLiteral("ramSlotTitle")),
              (QStringList{QStringLiteral("Slot 1"), QStringLiteral("Slot 2")}));
    EXPECT_EQ(texts(screen.get(), QStringLiteral("ramSummary")),
              QStringList{nb("Total : 18_Go DDR5 @ 6000_MHz • 2 barrettes")});
    const auto cards = screen->findChildren<QWidget*>(QStringLiteral("ramModuleCard"));
    ASSERT_EQ(cards.size(), 2);
    // No part number: no "Référence" line; no maker: "N/A".
    const auto labels = [](QWidget* card) {
        // Collects every label of the card, captions included, because the "Référence" line is
        // recognised by its caption and not by its value.
        QStringList all;
        for (auto* label : card->findChildren<QLabel*>()) all << label->text();
        return all;
    };
    EXPECT_FALSE(labels(cards[0]).contains(QStringLiteral("Référence")));
    // Index 2 is the maker, after size and speed.
    EXPECT_EQ(texts(cards[0], QStringLiteral("ramDetailValue"))[2], QStringLiteral("N/A"));
    // 1.5 GiB on its own is rounded up as well.
    EXPECT_EQ(texts(cards[1], QStringLiteral("ramDetailValue"))[0], nb("2_Go"));
    EXPECT_TRUE(labels(cards[1]).contains(QStringLiteral("Référence")))
        << labels(cards[1]).join('|').toStdString();
}

// A speed or size Windows gave none of (ConfiguredClockSpeed and Speed both 0 on some virtual machines)
// reads as 0 in the probe's record: unknown, shown as a dash, not as "0 MHz".
TEST_F(BoostScreenTest, OverviewShowsAFigureThatDidNotReadAsUnknown) {
    modules = {module(8 * kGiB, "DDR4", 0), module(0, "DDR4", 3200)};
    open();
    settle();
    // One unknown size makes the whole total unknown: 8 GiB plus a 0 gives a dash, not "8 Go". The
    // speed is the first module's, so it stays a dash although the second module has one.
    EXPECT_EQ(texts(screen.get(), QStringLiteral("ramSummary")),
              QStringList{QStringLiteral("Total : — DDR4 @ — • 2 barrettes")});
    const auto cards = screen->findChildren<QWidget*>(QStringLiteral("ramModuleCard"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(texts(cards[0], QStringLiteral("ramDetailValue")).mid(0, 2),
              (QStringList{nb("8_Go"), QStringLiteral("—")}));
    EXPECT_EQ(texts(cards[1], QStringLiteral("ramDetailValue")).mid(0, 2),
              (QStringList{QStringLiteral("—"), nb("3200_MHz")}));
}

// A failed reading ends the spinner and says it could not read, and why: never "no module".
struct ModuleFailureCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // A function, so the exception is made when the case runs and not when the cases are
    // registered.
    std::function<std::exception_ptr()> error;
    // The label's full text in UTF-8, compared word for word.
    const char* shown;
};

class FailedModuleReading : public BoostScreenTest,
                            public ::testing::WithParamInterface<ModuleFailureCase> {};

// Sets the three fields that tell the cases apart and leaves the rest of the result at its
// defaults.
BoostService::PsResult runOf(BoostService::PsStatus status, QString error, bool completed) {
    BoostService::PsResult run;
    run.status = status;
    run.error = std::move(error);
    run.completed = completed;
    return run;
}

TEST_P(FailedModuleReading, EndsTheSpinnerAndNamesItsCause) {
    modulesError = GetParam().error();
    open();
    settle();
    // "Loaded" means that the reading has ended, not that it succeeded: it is true after a failure
    // too.
    EXPECT_TRUE(screen->ramModulesLoaded());
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("overviewRamLoader")), nullptr);
    // The message for a machine with no module must stay away, as a failure says nothing about
    // what is installed.
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("overviewRamEmpty")), nullptr);
    auto* unread = screen->findChild<QLabel*>(QStringLiteral("overviewRamUnread"));
    ASSERT_NE(unread, nullptr);
    EXPECT_EQ(unread->text(), QString::fromUtf8(GetParam().shown));
}

// A refusal and a timeout end with the promise of another try at the next opening; a missing
// PowerShell and a run that executed nothing do not.
INSTANTIATE_TEST_SUITE_P(
    Runner, FailedModuleReading,
    ::testing::Values(
        ModuleFailureCase{"PowerShellMissing",
                          [] {
                              return std::make_exception_ptr(
                                  ProcessStartError(QStringLiteral("powershell"),
                                                    startFailureReason(StartFailureCause::Missing)));
                          },
                          "Impossible de lire les barrettes mémoire : PowerShell n'a pas pu être lancé (le "
                          "programme est introuvable)."},
        ModuleFailureCase{
            "RanNothing",
            [] {
                return std::make_exception_ptr(BoostService::PsRunError(
                    runOf(BoostService::PsStatus::Error, BoostService::kRanNothingMessage, false)));
            },
            "Impossible de lire les barrettes mémoire : PowerShell s'est terminé sans exécuter le "
            "script."},
        ModuleFailureCase{"WindowsRefused",
                          [] {
                              // Same status as the case before, but this run completed, and its
                              // own words are quoted after "la lecture a échoué".
                              return std::make_exception_ptr(BoostService::PsRunError(runOf(
                                  BoostService::PsStatus::Error, QStringLiteral("Accès refusé."), true)));
                          },
                          "Impossible de lire les barrettes mémoire : la lecture a échoué : Accès refusé. "
                          "Nouvel essai à la prochaine ouverture du Mode Boost."},
        ModuleFailureCase{
            "TimedOut",
            [] {
                // Carries no error text: the sentence comes from the status alone.
                return std::make_exception_ptr(
                    BoostService::PsRunError(runOf(BoostService::PsStatus::TimedOut, QString(), false)));
            },
            "Impossible de lire les barrettes mémoire : Windows n'a pas répondu à temps. Nouvel "
            "essai à la prochaine ouverture du Mode Boost."}),
    [](const auto& info) { return std::string(info.param.name); });

// A cause that came without words is still no "nothing installed".
TEST_F(BoostScreenTest, AModuleReadingThatFailedWithoutACauseSaysItFailed) {
    modulesFail = true;
    open();
    settle();
    auto* unread = screen->findChild<QLabel*>(QStringLiteral("overviewRamUnread"));
    ASSERT_NE(unread, nullptr);
    // The same sentence as for a refusal, minus the quoted cause; the new try is still promised.
    EXPECT_EQ(unread->text(),
              QStringLiteral("Impossible de lire les barrettes mémoire : la lecture a échoué. "
                             "Nouvel essai à la prochaine ouverture du Mode Boost."));
}

TEST_F(BoostScreenTest, OverviewIsNotRefreshedByTheTick) {
    modules = {module(8 * kGiB, "DDR4", 3200)};
    open();
    settle();
    // A QPointer turns null when its widget is destroyed, which is how a rebuilt view would show;
    // a raw pointer could not tell.
    QPointer<QWidget> card = screen->findChild<QWidget*>(QStringLiteral("ramModuleCard"));
    screen->_onRefreshTick();
    settle();
    EXPECT_FALSE(card.isNull());  // same view: nothing it shows changed
}

// A capacity in bytes and the whole number of GiB it must be shown as.
struct RoundCase {
    qint64 bytes;
    qint64 gib;
};
class RoundedGiB : public ::testing::TestWithParam<RoundCase> {};
TEST_P(RoundedGiB, HalvesGoUp) {
    EXPECT_EQ(OverviewTab::roundedGiB(GetParam().bytes), GetParam().gib);
}
// The limit is tested from both sides: 1.5 GiB (1610612736 bytes) gives 2, one byte less gives 1.
INSTANTIATE_TEST_SUITE_P(Capacities, RoundedGiB,
                         ::testing::Values(RoundCase{16 * kGiB, 16}, RoundCase{kGiB + kGiB / 2, 2},
                                           RoundCase{kGiB + kGiB / 2 - 1, 1}, RoundCase{0, 0}));

// The sizes add up to 8 + 8 + 16 = 32. The first module differs from the two others in type and
// speed, so a summary based on the majority, the largest or the fastest module would fail here.
TEST(OverviewSummary, UsesTheFirstModulesTypeAndSpeed) {
    const QList<RamModuleInfo> mixed = {module(8 * kGiB, "DDR4", 2666), module(8 * kGiB, "DDR5", 4800),
                                        module(16 * kGiB, "DDR5", 4800)};
    EXPECT_EQ(OverviewTab::ramSummaryText(mixed), nb("Total : 32_Go DDR4 @ 2666_MHz • 3 barrettes"));
}

}  // namespace
}  // namespace vantrel::testing
