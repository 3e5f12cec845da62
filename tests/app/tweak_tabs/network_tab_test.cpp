/*
 * Drives the network tab of the boost screen and checks the connection details, the adapter
 * resets, the other repairs and the throttling setting by what ends up on screen. Answers are tied
 * to a piece of script text on the fixture's fake launcher, and have to be in place before the
 * action that runs that script. A test then opens the screen, shows the tab, clicks a row or
 * awaits a method, and settles before it reads the snack. The launches recorded by the fake and
 * the `elevated` scripts show what really ran. One test swaps the fake for the system's own
 * launcher to see real failures.
 */
#include "app/screens/boost/tweak_writes.h"
#include "app/widgets/palette.h"
#include "tests/app/tweak_tabs/tweak_tabs_fixture.h"
#include "tests/support/eventually.h"

#include <gmock/gmock.h>
#include <QColor>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>

namespace vantrel::testing {
namespace network_test {

using boosttabs::kActionNotApplied;
using ::testing::HasSubstr;

// One adapter per line, its fields split by "|||": name, description, state. The order matters to
// the tests: Ethernet comes first and is the one the picker preselects, Wi-Fi is option 1.
const QByteArray kTwoAdapters =
    "Ethernet|||Intel(R) Ethernet Connection I219-V|||Up\r\nWi-Fi|||Intel(R) Wi-Fi 6 "
    "AX201|||Disconnected\r\n";

// The rows share one object name, so the "repair" property is what tells them apart. Gives nullptr
// when no row carries the key.
QWidget* repairRow(QWidget* root, const char* key) {
    for (QWidget* row : root->findChildren<QWidget*>(QStringLiteral("cleanRow")))
        if (row->property("repair").toString() == QLatin1String(key)) return row;
    return nullptr;
}

class NetworkTabTest : public TweakTabsTest {
protected:
    // Looks the dialog up again at every call, so the answer follows the picker as it opens and
    // closes. nullptr stands both for no picker and for no screen yet.
    QDialog* picker() {
        return screen ? screen->findChild<QDialog*>(QStringLiteral("networkAdapterPicker")) : nullptr;
    }
    // Counts the recorded launches whose script holds "Start-Process", the mark used here to tell
    // an elevated run from a direct reading.
    int elevatedRuns() const {
        int n = 0;
        for (const auto& call : fake.calls())
            if (call.script().contains(QLatin1String("Start-Process"))) ++n;
        return n;
    }
};

TEST_F(NetworkTabTest, LoadStoresTheDetailsAndTheThrottlingSetting) {
    answerLoadedReadings();
    // The largest 32-bit unsigned value, which the tab reads as throttling disabled; an index of
    // 10 is read as throttling on.
    fake.onScript(QStringLiteral("NetworkThrottlingIndex"), "4294967295");
    open();
    await(network()._loadNetwork());
    EXPECT_EQ(network().networkInfo().value(QStringLiteral("gateway")), QStringLiteral("192.168.1.1"));
    EXPECT_EQ(network().networkThrottlingDisabled(), std::optional<bool>(true));
    EXPECT_FALSE(network().networkInfoEmpty());
    show(kNetworkTab);
    QStringList values;
    for (auto* label : screen->findChildren<QLabel*>(QStringLiteral("netRowValue"))) values << label->text();
    // The comparison is by position, so it also fixes the order of the rows: the gateway is second
    // and the adapter's name fourth.
    EXPECT_EQ(values, (QStringList{QStringLiteral("192.168.1.42"), QStringLiteral("192.168.1.1"),
                                   QStringLiteral("1.1.1.1"), QStringLiteral("Ethernet")}));
    // A failed reading keeps both.
    fake.failToStart(QStringLiteral("powershell"));
    await(network()._loadNetwork());
    EXPECT_EQ(network().networkInfo().value(QStringLiteral("adapter")), QStringLiteral("Ethernet"));
    EXPECT_EQ(network().networkThrottlingDisabled(), std::optional<bool>(true));
    // Checked after the failed load, so the flag has to be cleared on the failure path as well as
    // after a success.
    EXPECT_FALSE(network().loadingNetwork());
}

// No answer is registered for the details here, and nothing is marked as failed: such rows show
// dots, while a failed reading shows a dash.
TEST_F(NetworkTabTest, MissingDetailsShowThreeDots) {
    open();
    show(kNetworkTab);
    for (auto* label : screen->findChildren<QLabel*>(QStringLiteral("netRowValue")))
        EXPECT_EQ(label->text(), QStringLiteral("..."));
}

// A reading that failed is not one still on its way: the rows show a dash and the card says why, until a
// reading comes in.
TEST_F(NetworkTabTest, DetailsThatCouldNotBeReadSaySo) {
    // The last argument is the exit code: no output and code 1 make this a reading that failed.
    fake.onScript(QStringLiteral("Get-NetIPConfiguration"), "", 1);
    open();
    show(kNetworkTab);
    await(network()._loadNetwork());
    settle();
    EXPECT_TRUE(network().networkInfoUnreadable());
    // Finds the labels again at each call, so the same check serves before and after the second
    // load.
    const auto values = [this] {
        QStringList texts;
        for (auto* label : screen->findChildren<QLabel*>(QStringLiteral("netRowValue")))
            texts << label->text();
        return texts;
    };
    EXPECT_EQ(values(), QStringList(4, QStringLiteral("—")));
    EXPECT_NE(screen->findChild<QLabel*>(QStringLiteral("networkInfoUnreadable")), nullptr);

    answerLoadedReadings();  // newer rules answer first
    await(network()._loadNetwork());
    settle();
    EXPECT_FALSE(network().networkInfoUnreadable());
    // value(3) gives an empty string when there are fewer than four rows, so a missing row fails
    // the comparison instead of stopping the run.
    EXPECT_EQ(values().value(3), QStringLiteral("Ethernet"));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("networkInfoUnreadable")), nullptr);
}

TEST_F(NetworkTabTest, AdapterActionsWithoutAnAdapterRunNothing) {
    // An empty list with a successful exit means there is no adapter. The same empty output with
    // exit code 1 is a failed reading and gets another message.
    fake.onScript(QStringLiteral("Get-NetAdapter"), "");
    // An elevated run would succeed if one were started, so the count of zero below comes from the
    // tab not asking for it.
    answerElevated(QStringLiteral("OK"));
    open();
    show(kNetworkTab);
    for (const char* key : {"resetAdapterDns", "resetAdapter"}) {
        click(repairRow(screen.get(), key));
        settle();
        EXPECT_EQ(snack(), QStringLiteral("Aucune carte réseau détectée")) << key;
        EXPECT_EQ(picker(), nullptr);
    }
    EXPECT_EQ(elevatedRuns(), 0);
}

// A list that could not be read is not "no adapter": the user is told it could not be read.
TEST_F(NetworkTabTest, AnAdapterListThatFailedSaysSoAndRunsNothing) {
    fake.onScript(QStringLiteral("Get-NetAdapter"), "", 1);
    answerElevated(QStringLiteral("OK"));
    open();
    show(kNetworkTab);
    click(repairRow(screen.get(), "resetAdapter"));
    settle();
    // The cause after the colon carries the exit code given to onScript above.
    EXPECT_EQ(snack(), QStringLiteral("Impossible de lire la liste des cartes réseau : la lecture a échoué : "
                                      "PowerShell a terminé avec le code 1."));
    EXPECT_EQ(picker(), nullptr);
    EXPECT_EQ(elevatedRuns(), 0);
}

TEST_F(NetworkTabTest, CancellingThePickerRunsNothingAndSaysNothing) {
    fake.onScript(QStringLiteral("Get-NetAdapter"), kTwoAdapters);
    answerElevated(QStringLiteral("OK"));
    open();
    show(kNetworkTab);
    click(repairRow(screen.get(), "resetAdapter"));
    // The adapter list is read before the dialog opens, so the picker is not there yet when the
    // click returns.
    VANTREL_EVENTUALLY(picker() != nullptr);
    click(picker()->findChild<QPushButton*>(QStringLiteral("adapterPickerCancel")));
    settle();
    EXPECT_EQ(elevatedRuns(), 0);
    // Cancelling is a choice and not a failure, so no message may appear.
    EXPECT_EQ(snack(), QString());
}

TEST_F(NetworkTabTest, TheChosenAdapterIsTheOneReset) {
    fake.onScript(QStringLiteral("Get-NetAdapter"), kTwoAdapters);
    answerElevated(QStringLiteral("OK"));
    open();
    show(kNetworkTab);
    click(repairRow(screen.get(), "resetAdapterDns"));
    VANTREL_EVENTUALLY(picker() != nullptr);
    const auto options = picker()->findChildren<QWidget*>(QStringLiteral("adapterOption"));
    ASSERT_EQ(options.size(), 2);
    // The first adapter of the list is selected before the user touches anything.
    EXPECT_TRUE(options[0]->property("selected").toBool());
    QStringList details;
    for (auto* label : picker()->findChildren<QLabel*>(QStringLiteral("adapterDetails")))
        details << label->text();
    // The options follow the list, so the last label belongs to Wi-Fi: its description, a line
    // break, then its state.
    EXPECT_EQ(details.last(), QStringLiteral("Intel(R) Wi-Fi 6 AX201\nÉtat : Disconnected"));
    // Wi-Fi is not the preselected adapter, so its name in the script below proves that the choice
    // was passed on.
    click(options[1]);
    EXPECT_TRUE(options[1]->property("selected").toBool());
    EXPECT_FALSE(options[0]->property("selected").toBool());
    // Forgets the readings made while the tab opened. Otherwise they could satisfy the last check,
    // which looks for a reading made after the reset.
    fake.clearCalls();
    click(picker()->findChild<QPushButton*>(QStringLiteral("adapterPickerConfirm")));
    settle();
    // Stops the test here if nothing ran elevated, because front() on an empty list is undefined.
    ASSERT_EQ(elevated.size(), 1);
    EXPECT_THAT(elevated.front().toStdString(), HasSubstr("$name = 'Wi-Fi'"));
    EXPECT_EQ(snack(), QStringLiteral("DNS remis en automatique pour Wi-Fi."));
    // The details are read again after a reset.
    EXPECT_THAT(direct().join('\n').toStdString(), HasSubstr("Get-NetIPConfiguration"));
}

TEST_F(NetworkTabTest, PickerTextsForAnAdapterWithoutDetails) {
    // The six bars are two separators with nothing between or after them: the name is "Ethernet
    // 2", and the description and state are empty. The picker must put its own words in for both.
    fake.onScript(QStringLiteral("Get-NetAdapter"), "Ethernet 2||||||\r\n");
    open();
    // The task is kept and not awaited yet: it ends once the dialog is closed, and the test itself
    // has to close it further down.
    auto pick = network()._pickNetworkAdapterForReset();
    VANTREL_EVENTUALLY(picker() != nullptr);
    EXPECT_EQ(picker()->findChild<QLabel*>(QStringLiteral("adapterDetails"))->text(),
              QStringLiteral("Description indisponible\nÉtat : Inconnu"));
    // Closed any other way than by its buttons: no adapter.
    picker()->reject();
    EXPECT_EQ(await(std::move(pick)), std::nullopt);
}

// What the adapter reset really did reaches the tab: its success, or why it did not happen, in red.
enum class AdapterEnd { Ok, NoSuchAdapter, Declined, SecondRunFails };

// One way a reset can end. `name` becomes the end of the test's name, so it must be unique and
// made of letters, digits or underscores; `key` picks the row; `snack` is the whole expected text
// in UTF-8.
struct AdapterCase {
    const char* name;
    const char* key;
    AdapterEnd end;
    const char* snack;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const AdapterCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class AdapterReset : public NetworkTabTest, public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(AdapterReset, ShowsWhatHappenedOrWhyNot) {
    const AdapterCase& c = GetParam();
    fake.onScript(QStringLiteral("Get-NetAdapter"), kTwoAdapters);
    switch (c.end) {
        case AdapterEnd::Ok:
            answerElevated(QStringLiteral("OK"));
            break;
        case AdapterEnd::NoSuchAdapter:
            // The adapter went between the list and the reset: the script stops on its own message.
            answerSharedElevationError(
                fake, QStringLiteral("Aucune carte réseau ne s'appelle «\u00A0Ethernet\u00A0»."));
            break;
        case AdapterEnd::Declined:
            answerElevated(QString(), /*declined=*/true);
            break;
        case AdapterEnd::SecondRunFails:
            // Answers by content: the script that disables the adapter is refused and the others
            // succeed. A full reset thus gets its DNS part done and fails on the restart, which is
            // what its message has to tell.
            answerSharedElevation(fake, [](const QString& script) {
                return script.contains(QLatin1String("Disable-NetAdapter")) ? QStringLiteral("Accès refusé")
                                                                            : QStringLiteral("OK");
            });
            break;
    }
    open();
    show(kNetworkTab);
    click(repairRow(screen.get(), c.key));
    VANTREL_EVENTUALLY(picker() != nullptr);
    // Confirmed without picking an option, so the preselected Ethernet is reset. That is why every
    // expected text names it.
    click(picker()->findChild<QPushButton*>(QStringLiteral("adapterPickerConfirm")));
    settle();
    EXPECT_EQ(snack(), QString::fromUtf8(c.snack));
    // Red exactly when the reset failed. For Ok both sides are false, for Declined both are true,
    // so a red success fails the test as surely as a failure in another colour.
    EXPECT_EQ(shownSnackColour(screen.get()) == QColor(palette::kErrorSnack), c.end != AdapterEnd::Ok);
}

// Both kinds of reset are tried with success and with a vanished adapter. The declined and
// half-done ends use the full reset, whose last text also says that the DNS part went through.
INSTANTIATE_TEST_SUITE_P(
    Ends, AdapterReset,
    ::testing::Values(
        AdapterCase{"dnsDone", "resetAdapterDns", AdapterEnd::Ok, "DNS remis en automatique pour Ethernet."},
        AdapterCase{"fullDone", "resetAdapter", AdapterEnd::Ok,
                    "Carte Ethernet réinitialisée. Un redémarrage peut être nécessaire."},
        AdapterCase{
            "dnsAdapterGone", "resetAdapterDns", AdapterEnd::NoSuchAdapter,
            "Impossible de remettre le DNS en auto pour Ethernet: Aucune carte réseau ne s'appelle «\u00A0"
            "Ethernet\u00A0»."},
        AdapterCase{
            "fullAdapterGone", "resetAdapter", AdapterEnd::NoSuchAdapter,
            "Impossible de réinitialiser Ethernet: Aucune carte réseau ne s'appelle «\u00A0Ethernet\u00A0»."},
        AdapterCase{"fullDeclined", "resetAdapter", AdapterEnd::Declined,
                    "Impossible de réinitialiser Ethernet: l'autorisation administrateur a été refusée"},
        AdapterCase{"fullHalfDone", "resetAdapter", AdapterEnd::SecondRunFails,
                    "Impossible de réinitialiser Ethernet: Windows n'a pas confirmé le redémarrage de la "
                    "carte (le DNS a bien été remis en automatique)"}),
    [](const auto& info) { return std::string(info.param.name); });

#ifndef Q_OS_WIN
// This system's own launcher behind a listing that names two adapters: every Windows step of a reset
// really runs here, and fails, as it does for a user of this build.
class ListingThenThisSystem final : public ProcessLauncher {
public:
    // The script travels encoded in the arguments, so it is decoded before the match. The space
    // after the cmdlet's name keeps out longer names that begin the same way. The parameters are
    // taken by value because a coroutine may outlive its caller's arguments.
    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options) override {
        if (FakeProcessLauncher::decodeEncodedCommand(arguments).contains(QLatin1String("Get-NetAdapter ")))
            co_return withRecord(output(kTwoAdapters), FakeProcessLauncher::recordOf(arguments));
        co_return co_await _system.run(std::move(program), std::move(arguments), std::move(options));
    }
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory) override {
        return _system.startDetached(program, arguments, workingDirectory);
    }

private:
    QProcessLauncher _system;
};

// Nothing Windows does can happen here: both resets end in red with why, never in their success text.
// The shown window is kept in the build folder's review/ for a look.
TEST_F(NetworkTabTest, WithoutWindowsBothResetsShowAnErrorNeverSuccess) {
    ListingThenThisSystem launcher;
    // Installed before open(), so the screen's first launches go through it too.
    ProcessLauncher::install(&launcher);
    open();
    screen->resize(1280, 800);
    screen->show();
    show(kNetworkTab);
    // Each prefix ends just before the cause. The two differ, so the snack left by the first reset
    // cannot pass for that of the second.
    const std::pair<const char*, QString> resets[] = {
        {"resetAdapterDns", QStringLiteral("Impossible de remettre le DNS en auto pour Ethernet: ")},
        {"resetAdapter", QStringLiteral("Impossible de réinitialiser Ethernet: ")}};
    for (const auto& [key, failure] : resets) {
        click(repairRow(screen.get(), key));
        VANTREL_EVENTUALLY(picker() != nullptr);
        click(picker()->findChild<QPushButton*>(QStringLiteral("adapterPickerConfirm")));
        // Real launches take their own time, so the test waits for the text itself instead of
        // settling.
        VANTREL_EVENTUALLY(snack().startsWith(failure));
        const QString shown = snack();
        // A snack equal to its prefix would have the same length and fail: some cause must follow
        // the colon.
        EXPECT_GT(shown.size(), failure.size()) << "a failure without its reason";
        EXPECT_THAT(shown.toStdString(), ::testing::Not(HasSubstr("réinitialisée")));
        // "pour" is part of the pattern because a half-done reset may rightly say that the DNS was
        // "remis en automatique"; the success text goes on with "pour" and the adapter's name.
        EXPECT_THAT(shown.toStdString(), ::testing::Not(HasSubstr("remis en automatique pour")));
        EXPECT_EQ(shownSnackColour(screen.get()), QColor(palette::kErrorSnack)) << key;
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        screen->grab().save(folder + QStringLiteral("/network_") + QLatin1String(key) +
                            QStringLiteral("_without_windows.png"));
        // The old dialog must be gone before the next turn, or the wait for a picker would be met
        // by this one.
        VANTREL_EVENTUALLY(picker() == nullptr);
    }
    // Puts the fake back before `launcher` leaves scope: install() was given its address, and the
    // fixture lives on after this body.
    ProcessLauncher::install(&fake);
}
#endif

struct RepairCase {
    const char* key;
    bool happens;
    // Compared whole when the repair happened and as a prefix when it did not, so a failing case
    // may leave out the cause, as "Cache DNS non vidé : " does.
    const char* snack;   // when it happened
    bool starts = true;  // false: PowerShell cannot start
    // When it did not: what the user is told, the cause the run gave.
    const QString* failure = &kActionNotApplied;
};

class NetworkRepair : public NetworkTabTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(NetworkRepair, SaysWhetherTheRepairHappened) {
    const RepairCase& c = GetParam();
    // The flush is direct, and fails by its status (ipconfig's exit code); the resets are elevated.
    if (!c.starts) {
        // Comes before the choice by key: when PowerShell cannot start, no script runs and no
        // scripted answer is needed.
        fake.failToStart(QStringLiteral("powershell"));
    } else if (QLatin1String(c.key) == QLatin1String("flushDns")) {
        // The flush is done once its script confirmed it ran to its end.
        if (c.happens)
            fake.onScript(QStringLiteral("ipconfig /flushdns"), QByteArray("OK"));
        else
            fake.onScript(QStringLiteral("ipconfig /flushdns"), QByteArray(), 1);
    } else {
        // "OK" is the confirmation the tab looks for. With "échec" the run itself takes place, but
        // the message says that Windows did not confirm the reset.
        answerSharedElevation(fake, [&c](const QString&) {
            return c.happens ? QStringLiteral("OK") : QStringLiteral("échec");
        });
    }
    open();
    show(kNetworkTab);
    click(repairRow(screen.get(), c.key));
    settle();
    // A repair that did not happen says which and why.
    if (c.happens) {
        EXPECT_EQ(snack(), QString::fromUtf8(c.snack));
    } else {
        EXPECT_TRUE(snack().startsWith(QString::fromUtf8(c.snack))) << snack().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Repairs, NetworkRepair,
    ::testing::Values(
        RepairCase{"flushDns", true, "Cache DNS vidé"},
        RepairCase{"flushDns", false, "Cache DNS non vidé : "},
        RepairCase{"flushDns", false,
                   "Cache DNS non vidé : PowerShell n'a pas pu être lancé (le programme est introuvable)",
                   false},
        RepairCase{"resetWinsock", true, "Winsock réinitialisé. Un redémarrage peut être nécessaire."},
        RepairCase{"resetWinsock", false,
                   "Winsock non réinitialisé : Windows n'a pas confirmé la réinitialisation Winsock"},
        RepairCase{"resetTcpIp", true, "TCP/IP réinitialisé. Un redémarrage peut être nécessaire."},
        RepairCase{"resetTcpIp", false,
                   "TCP/IP non réinitialisé : Windows n'a pas confirmé la réinitialisation TCP/IP"}),
    [](const auto& info) {
        // flushDns has three cases and GoogleTest needs unique names, so the two failures are told
        // apart by `starts`: flushDnsDone, flushDnsRefused and flushDnsNotStarted.
        return std::string(info.param.key) + (info.param.happens  ? "Done"
                                              : info.param.starts ? "Refused"
                                                                  : "NotStarted");
    });

TEST_F(NetworkTabTest, RepairsWaitForTheCleanerButTheThrottlingRowDoesNot) {
    answerElevated(QStringLiteral("OK"));
    // An index of 10 means throttling is on, so the click on its row further down has a known
    // state to change.
    fake.onScript(QStringLiteral("NetworkThrottlingIndex"), "10");
    openWithoutWarmUp();
    show(kNetworkTab);
    // The throttling switch acts on a state that was read.
    await(network()._loadNetwork());
    sharedState<CleaningState>().setCleaning(true);
    settle();
    // Drops the launches of the load above, so the empty list below speaks for the five clicks
    // alone.
    fake.clearCalls();
    for (const char* key : {"flushDns", "resetWinsock", "resetTcpIp", "resetAdapterDns", "resetAdapter"})
        click(repairRow(screen.get(), key));
    settle();
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(picker(), nullptr);
    click(screen->findChild<QWidget*>(QStringLiteral("throttlingRow")));
    settle();
    // Cleaning is still marked as running here, yet the throttling click gets its elevated run.
    EXPECT_EQ(elevated.size(), 1);

    sharedState<CleaningState>().setCleaning(false);
    settle();
    fake.clearCalls();
    // The same click that ran nothing before now starts one launch, so it was the cleaning state
    // that held it back.
    click(repairRow(screen.get(), "flushDns"));
    settle();
    EXPECT_EQ(fake.calls().size(), 1u);
}

TEST_F(NetworkTabTest, TheVpnWarningComesBeforeTheWriteAndOnlyWhenThrottlingGoesOff) {
    QStringList snackAtWrite;
    // Notes the snack on show at the moment the elevated script runs, which is how the test proves
    // that the warning is up before the write.
    answerSharedElevation(fake, [this, &snackAtWrite](const QString& script) {
        snackAtWrite << snack();
        return QString::fromUtf8(acceptedParts(script));
    });
    open();
    show(kNetworkTab);
    // true means throttling is disabled, so this is the call that must warn; the next one turns
    // throttling back on.
    await(network().setNetworkThrottling(true));
    EXPECT_EQ(snack(), QStringLiteral("Network Throttling désactivé"));
    EXPECT_EQ(network().networkThrottlingDisabled(), std::optional<bool>(true));
    await(network().setNetworkThrottling(false));
    EXPECT_EQ(snack(), QStringLiteral("Network Throttling activé"));
    ASSERT_EQ(snackAtWrite.size(), 2);
    EXPECT_EQ(
        snackAtWrite[0],
        QStringLiteral("Déconseillé si un VPN est actif : testez sans VPN ou laissez ce réglage désactivé."));
    // Still the success text of the first change: turning throttling on put up no warning before
    // its write.
    EXPECT_EQ(snackAtWrite[1], QStringLiteral("Network Throttling désactivé"));
}

TEST_F(NetworkTabTest, ADeclinedThrottlingChangeKeepsTheRow) {
    answerElevated(QStringLiteral("OK"), /*declined=*/true);
    open();
    await(network().setNetworkThrottling(true));
    // Never read and not written: still unknown.
    EXPECT_EQ(network().networkThrottlingDisabled(), std::nullopt);
    EXPECT_EQ(snack(), kActionNotApplied);
}

// The value may be written though Windows did not confirm it (its reading back refused): the row shows
// what Windows holds afterwards.
TEST_F(NetworkTabTest, AThrottlingChangeNotConfirmedShowsWhatWindowsHolds) {
    answerLoadedReadings();  // throttling on (the index 10)
    open();
    await(network()._loadNetwork());
    // Fixes the starting point at false, so the true expected at the end can come neither from
    // this first reading nor from a value left unset.
    ASSERT_EQ(network().networkThrottlingDisabled(), std::optional<bool>(false));
    answerElevated(QStringLiteral("échec"));
    // Takes over from the index 10 registered earlier, since newer rules answer first. The write
    // is not confirmed, yet the next reading finds throttling off, and the row has to follow that
    // reading.
    fake.onScript(QStringLiteral("NetworkThrottlingIndex"), "4294967295");
    await(network().setNetworkThrottling(true));
    EXPECT_EQ(snack(), kActionNotApplied);
    EXPECT_EQ(network().networkThrottlingDisabled(), std::optional<bool>(true));
}

}  // namespace network_test
}  // namespace vantrel::testing
