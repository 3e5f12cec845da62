/*
 * Exercises adapter listing, network resets, DNS flushing and the memory purge against scripted
 * process answers. A fixture test first sets the answer the next run will get, then awaits the
 * service call, then compares the returned value or exception with the scripts recorded in
 * direct() and elevated. The answer has to be in place before the call, and a later answer
 * replaces it for the calls that follow. Parsers, script builders and message texts are checked
 * without the fixture, since they work on strings or plain values alone.
 */
#include "app/services/boost/network_repair.h"
#include "app/services/boost/maintenance_error.h"
#include "app/services/boost/memory_purge.h"
#include "app/services/boost/runner.h"
#include "tests/app/tweaks/tweak_fixture.h"
#include "tests/support/async.h"
#include "tests/support/unit_text.h"

#include <cstdint>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantrel::BoostService {
namespace {

using testing::await;
using ::testing::HasSubstr;
using testing::nb;
using testing::output;
using testing::TweakTest;

TEST(AdapterLines, OnlyLinesWithBarsCountAndMissingPartsAreEmpty) {
    // Five lines go in and three adapters come out: the line without bars and the blank one are
    // dropped rather than turned into nameless adapters.
    const auto adapters = _parseNetworkAdapters(
        QStringLiteral("Ethernet|||Intel(R) Ethernet Connection (7) I219-V|||Up\r\n"
                       "Wi-Fi 2|||\r\n"
                       "sans barres\r\n"
                       "\r\n"
                       " Connexion réseau Bluetooth ||| Bluetooth Device (PAN) ||| Disconnected \r\n"));
    // ASSERT stops the test here, because the indexes below would be out of range in a shorter
    // list.
    ASSERT_EQ(adapters.size(), 3);
    EXPECT_EQ(adapters[0], (NetworkAdapterInfo{QStringLiteral("Ethernet"),
                                               QStringLiteral("Intel(R) Ethernet Connection (7) I219-V"),
                                               QStringLiteral("Up")}));
    // One separator is enough for a line to count. "Wi-Fi 2|||" has an empty second part and no
    // third, and both come back as empty strings.
    EXPECT_EQ(adapters[1], (NetworkAdapterInfo{QStringLiteral("Wi-Fi 2"), QString(), QString()}));
    // Spaces around each part are trimmed, while the spaces and accents inside a name stay.
    EXPECT_EQ(adapters[2],
              (NetworkAdapterInfo{QStringLiteral("Connexion réseau Bluetooth"),
                                  QStringLiteral("Bluetooth Device (PAN)"), QStringLiteral("Disconnected")}));
    EXPECT_TRUE(_parseNetworkAdapters(QString()).isEmpty());
}

// The list script escapes '%' and '|' inside its texts: a bar at a name's end stays in the name.
TEST(AdapterLines, EscapedBarsAndPercentSignsComeBackInTheirField) {
    // Splitting has to come before decoding. Decoded first, this line would start "LAN
    // |||||Intel%", and a split at the first three bars would give "LAN " and "||Intel% I219-V".
    EXPECT_EQ(_parseNetworkAdapters(QStringLiteral("LAN %7C|||%7CIntel%25 I219-V|||Up\r\n")),
              (QList<NetworkAdapterInfo>{
                  {QStringLiteral("LAN |"), QStringLiteral("|Intel% I219-V"), QStringLiteral("Up")}}));
}

TEST_F(TweakTest, AdapterListIsOneDirectRun) {
    answerDirect("a|||b|||c\r\n");
    EXPECT_EQ(await(getResettableNetworkAdapters()).size(), 1);
    // Comparing the whole list shows that one script ran and nothing else.
    EXPECT_EQ(direct(), QStringList{kNetworkAdaptersScript});
    EXPECT_THAT(kNetworkAdaptersScript.toStdString(), HasSubstr("Get-NetAdapter -ErrorAction Stop"));
    EXPECT_THAT(kNetworkAdaptersScript.toStdString(), ::testing::Not(HasSubstr("-IncludeHidden")));
}

// A list that could not be read is not an empty one: the tab must not say "no adapter", and it can say
// why in the user's words.
TEST_F(TweakTest, AFailedAdapterListRaisesWhyInsteadOfGivingNone) {
    // Returns the reason carried by ReadingUnavailable, or a fixed sentence when nothing was
    // thrown, so a missing error shows up as a readable mismatch. An exception of another type is
    // not caught here and fails the test.
    const auto why = [this] {
        try {
            await(getResettableNetworkAdapters());
        } catch (const ReadingUnavailable& e) {
            return e.why();
        }
        return QStringLiteral("no error raised");
    };
    answerDirect("", 1);
    // Only the opening words are compared, so the text may go on with details of the failed run.
    EXPECT_THAT(why().toStdString(), ::testing::StartsWith("la lecture a échoué"));
    fake.failToStart(QStringLiteral("powershell"));
    // A program that could not start must arrive as ReadingUnavailable too, since the lambda
    // catches no other type.
    EXPECT_EQ(why(), QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)"));
}

TEST_F(TweakTest, AdapterNamesAreQuotedInBothResetScripts) {
    // PowerShell accepts the typographic quote as a single quote as well, so both kinds could
    // close the literal early. The $(...) part would run if the name ever stood in double quotes
    // or outside a literal.
    const QString name = QStringLiteral("Ethernet ’2' $(Stop-Computer)");
    EXPECT_EQ(await(resetNetworkAdapter(name)), (NetworkResetResult{true, QString()}));
    ASSERT_EQ(elevated.size(), 2) << "a full reset asks twice";
    // The DNS script comes first and the adapter restart second; the failure text for a half-done
    // reset relies on this order.
    EXPECT_EQ(elevated[0], _resetAdapterDnsScript(name));
    EXPECT_EQ(elevated[1], _resetAdapterScript(name));
    for (const QString& s : elevated) {
        // Each quote is doubled with its own character, ’ into ’’ and ' into '', which PowerShell
        // reads back as one literal quote. The newline in the compared prefix pins the end of the
        // assignment, so nothing else follows the name on that line.
        EXPECT_TRUE(s.startsWith(QStringLiteral("$name = 'Ethernet ’’2'' $(Stop-Computer)'\n")))
            << s.toStdString();
    }
}

// Which DNS steps decide the reset's answer is shown by running it (tests/app/ps_engine).
TEST(AdapterScripts, TheFullResetRestartsTheAdapterAfterItsProperties) {
    const QString full = _resetAdapterScript(QStringLiteral("Ethernet"));
    // With -NoRestart the properties are reset without a restart of their own, which leaves the
    // single restart to the disable and enable steps below.
    const qsizetype reset =
        full.indexOf(QStringLiteral("$p | Reset-NetAdapterAdvancedProperty -NoRestart -ErrorAction Stop"));
    const qsizetype disable =
        full.indexOf(QStringLiteral("$adapter | Disable-NetAdapter -Confirm:$false -ErrorAction Stop"));
    const qsizetype pause = full.indexOf(QStringLiteral("Start-Sleep -Seconds 2"));
    const qsizetype enable =
        full.indexOf(QStringLiteral("$adapter | Enable-NetAdapter -Confirm:$false -ErrorAction Stop"));
    // indexOf gives -1 for a missing text, so this chain checks presence as well as order: a
    // missing pause, for example, breaks disable < pause.
    EXPECT_TRUE(0 <= reset && reset < disable && disable < pause && pause < enable);
}

TEST_F(TweakTest, FullResetAsksNoSecondTimeAfterTheFirstRunFailed) {
    answerElevated(QString(), true);
    EXPECT_FALSE(await(resetNetworkAdapter(QStringLiteral("Ethernet"))).done);
    // A declined prompt leaves nothing in elevated, so the prompts are counted from the launching
    // calls, recognised by Start-Process in their script.
    int prompts = 0;
    for (const auto& call : fake.calls())
        prompts += call.script().contains(QLatin1String("Start-Process")) ? 1 : 0;
    EXPECT_EQ(prompts, 1);
}

// Why a reset did not happen reaches the caller in the user's words, whichever way its run ended.
enum class ResetEnd { ScriptError, Declined, NoOk, CannotStart };

// One way for a reset to end, with the exact answer the caller must get.
struct ResetFailureCase {
    const char* name;
    ResetEnd end;
    // True runs the full reset with its two scripts, false the DNS reset alone.
    bool full;
    const char* error;
    int runs;  // elevated scripts that ran
};

// TweakTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class AdapterResetFailure : public TweakTest, public ::testing::WithParamInterface<ResetFailureCase> {};

TEST_P(AdapterResetFailure, SaysWhyInFrench) {
    const ResetFailureCase& c = GetParam();
    switch (c.end) {
        case ResetEnd::ScriptError:
            answerSharedElevationError(
                fake, QStringLiteral("Aucune carte réseau ne s'appelle «\u00A0Ethernet\u00A0»."), &elevated);
            break;
        case ResetEnd::Declined:
            answerElevated(QString(), /*declined=*/true);
            break;
        case ResetEnd::NoOk:
            // The script ran to its end but printed a warning in place of OK, so the service has
            // to answer with its own sentence.
            answerElevated(QStringLiteral("AVERTISSEMENT : aucun serveur DNS modifié"));
            break;
        case ResetEnd::CannotStart:
            fake.failToStart(QStringLiteral("powershell"));
            break;
    }
    const QString name = QStringLiteral("Ethernet");
    // Starts as a success, so a call that throws and leaves it untouched also fails the comparison
    // below.
    NetworkResetResult result{true, QString()};
    // Every one of these endings must come back as a result value, even the program that cannot
    // start; flushDns, by contrast, raises.
    EXPECT_NO_THROW(result = await(c.full ? resetNetworkAdapter(name) : resetNetworkAdapterDns(name)));
    EXPECT_EQ(result, (NetworkResetResult{false, QString::fromUtf8(c.error)}));
    // A full reset that fails in its first script expects 1 here, not 2: the adapter is not
    // restarted after a failed DNS step.
    EXPECT_EQ(elevated.size(), c.runs);
}

// The last argument names each case from its first field, which must therefore be unique and hold
// only characters gtest allows in test names.
INSTANTIATE_TEST_SUITE_P(
    Ends, AdapterResetFailure,
    ::testing::Values(ResetFailureCase{"noSuchAdapterDns", ResetEnd::ScriptError, false,
                                       "Aucune carte réseau ne s'appelle «\u00A0Ethernet\u00A0».", 1},
                      ResetFailureCase{"noSuchAdapterFull", ResetEnd::ScriptError, true,
                                       "Aucune carte réseau ne s'appelle «\u00A0Ethernet\u00A0».", 1},
                      ResetFailureCase{"declined", ResetEnd::Declined, true,
                                       "l'autorisation administrateur a été refusée", 0},
                      ResetFailureCase{"noServerReset", ResetEnd::NoOk, false,
                                       "Windows n'a pas remis les serveurs DNS IPv4 en automatique", 1},
                      ResetFailureCase{"cannotStart", ResetEnd::CannotStart, true,
                                       "PowerShell n'a pas pu être lancé (le programme est introuvable)", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The first run did put the DNS back: the failure says so.
TEST_F(TweakTest, FullResetIsFalseWhenOnlyTheSecondRunFails) {
    // Answers by content: only the adapter script contains Disable-NetAdapter, so the DNS script
    // gets OK and the second run is refused. The lambda records the scripts itself, which the
    // count below needs.
    answerSharedElevation(fake, [this](const QString& script) {
        elevated << script;
        return script.contains(QLatin1String("Disable-NetAdapter")) ? QStringLiteral("Accès refusé")
                                                                    : QStringLiteral("OK");
    });
    EXPECT_EQ(
        await(resetNetworkAdapter(QStringLiteral("Ethernet"))),
        (NetworkResetResult{false, QStringLiteral("Windows n'a pas confirmé le redémarrage de la carte (le "
                                                  "DNS a bien été remis en automatique)")}));
    EXPECT_EQ(elevated.size(), 2);
}

TEST_F(TweakTest, NetshResetsRunElevatedAndAnswerByExitCode) {
    EXPECT_TRUE(await(resetTcpIp()).done);
    EXPECT_TRUE(await(resetWinsock()).done);
    EXPECT_EQ(elevated, (QStringList{_netshResetScript(QStringLiteral("int ip reset")),
                                     _netshResetScript(QStringLiteral("winsock reset"))}));
    // Neither reset may fall back to a run without elevation.
    EXPECT_TRUE(direct().isEmpty());
}

TEST_F(TweakTest, FlushDnsIsADirectRunThatRaisesWhenItFailedOrCouldNotStart) {
    // The flush counts as done only when the run ends with code 0 and also prints OK; the answers
    // below take away one of these at a time.
    fake.setDefault(output("OK"));
    await(flushDns());
    ASSERT_EQ(direct().size(), 1);
    EXPECT_TRUE(direct()[0].contains(QStringLiteral("ipconfig /flushdns")));
    EXPECT_TRUE(elevated.isEmpty());
    fake.setDefault(output("", 1));
    EXPECT_THROW(await(flushDns()), MaintenanceError);
    // A PowerShell that ended well without running the script confirmed nothing.
    fake.setDefault(output(""));
    EXPECT_THROW(await(flushDns()), MaintenanceError);
    fake.failToStart(QStringLiteral("powershell"));
    // A start failure keeps its own type here, whereas the adapter list turns it into
    // ReadingUnavailable.
    EXPECT_THROW(await(flushDns()), ProcessStartError);
}

// ---------------------------------------------------------------- memory purge

TEST_F(TweakTest, FreedMemoryIsTheFigurePrintedLastAndAnythingElseIsAFailure) {
    // A freed amount of 0 is a valid measurement, not a failure. 17179869184 bytes is 16 GiB, more
    // than 32 bits can hold, so the figure must stay 64-bit all the way through. The last part is
    // the number of trimmed processes.
    for (const auto& [out, bytes] :
         std::vector<std::pair<QByteArray, qint64>>{{"FREED|||734003200|||12\r\n", 734003200},
                                                    {"FREED|||0|||3", 0},
                                                    {"FREED|||17179869184|||40", 17179869184}}) {
        answerDirect(out);
        const MemoryPurge purge = await(freeStandbyMemory());
        EXPECT_EQ(purge.freedBytes, bytes) << out.toStdString();
        EXPECT_TRUE(purge.complete()) << out.toStdString();
    }
    EXPECT_EQ(direct().front(), kFreeStandbyMemoryScript);
    // No figure, or a figure nobody measured: never shown as memory freed.
    for (const QByteArray& out :
         {QByteArray(""), QByteArray("Accès refusé"), QByteArray("734003200"), QByteArray("FREED|||12.5|||1"),
          QByteArray("FREED|||-4096|||1"), QByteArray("FREED|||4096"), QByteArray("ERROR: Cannot add type."),
          QByteArray("FREED|||4096|||2\r\nUNTRIMMED|||jeu|||Access is denied.")}) {
        // Among these, 12.5 is not a whole number, -4096 is negative, and "FREED|||4096" lacks the
        // process count. The last answer has a valid figure, but an UNTRIMMED line follows it, so
        // the figure is not the final record.
        answerDirect(out);
        EXPECT_THROW(await(freeStandbyMemory()), std::runtime_error) << out.toStdString();
    }
}

TEST_F(TweakTest, ProcessesWindowsRefusedToTrimAreNamedBesideTheFigure) {
    answerDirect(
        "UNTRIMMED|||csrss|||Access is denied.\r\nUNTRIMMED|||jeu|||L'accès est refusé.\r\n"
        "FREED|||1048576|||7\r\n");
    const MemoryPurge purge = await(freeStandbyMemory());
    EXPECT_EQ(purge.freedBytes, 1048576);
    EXPECT_EQ(purge.trimmed, 7);
    EXPECT_EQ(purge.untrimmed, (QStringList{QStringLiteral("csrss"), QStringLiteral("jeu")}));
    // Only the first refusal's text is kept: csrss gives the reason, and the different text for
    // jeu is dropped while its name stays in the list.
    EXPECT_EQ(purge.why, QStringLiteral("Access is denied."));
    // Refused processes make the purge incomplete without making it fail, so the figure is still
    // returned.
    EXPECT_FALSE(purge.complete());
}

struct PurgeTextCase {
    const char* name;
    qint64 freed;
    QStringList untrimmed;
    // Written in the form nb() takes, with an underscore between the figure and its unit.
    const char* text;
};

class MemoryPurgeText : public ::testing::TestWithParam<PurgeTextCase> {};

TEST_P(MemoryPurgeText, SaysTheFigureAndWhatWasLeftAlone) {
    MemoryPurge purge;
    purge.freedBytes = GetParam().freed;
    purge.untrimmed = GetParam().untrimmed;
    // A reason is set only when a process was refused, as a reason without a name has nothing to
    // explain.
    if (!purge.untrimmed.isEmpty()) purge.why = QStringLiteral("Accès refusé.");
    EXPECT_EQ(_memoryPurgeText(purge), nb(GetParam().text));
}

// 1610612736 divided by 1024 three times is 1.5, shown as "1,50". At most three names are listed,
// so five refused processes read "a, b, c, 2 autre(s)". The remark about memory being already
// optimised disappears once a process was refused, because zero then has another possible cause.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryPurgeText,
    ::testing::Values(
        PurgeTextCase{"NothingFreed", 0, {}, "Aucun gain détecté (mémoire déjà optimisée)"},
        PurgeTextCase{"Freed", 1610612736, {}, "Mémoire libérée : 1,50_Go"},
        PurgeTextCase{"FreedButOneRefused",
                      1610612736,
                      {QStringLiteral("jeu")},
                      "Mémoire libérée : 1,50_Go — 1 processus non vidé(s) (jeu) : Accès refusé."},
        PurgeTextCase{"NothingFreedAndManyRefused",
                      0,
                      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                       QStringLiteral("e")},
                      "Aucun gain détecté — 5 processus non vidé(s) (a, b, c, 2 autre(s)) : Accès refusé."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryPurgeScript, OpensWithTheRightsEmptyWorkingSetNeedsAndWaits) {
    const std::string s = kFreeStandbyMemoryScript.toStdString();
    // SetLastError makes .NET keep the Win32 error of the call, without which the reason for a
    // refusal could not be read afterwards.
    EXPECT_THAT(s, HasSubstr("[DllImport(\"psapi.dll\", SetLastError = true)] public static extern bool "
                             "EmptyWorkingSet"));
    // PROCESS_SET_QUOTA | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ
    EXPECT_THAT(s, HasSubstr("OpenProcess(0x0510, $false, $p.Id)"));
    // Process ids 0 and 4 belong to the idle and system processes, which are skipped by id and by
    // name.
    EXPECT_THAT(s, HasSubstr("$p.Id -le 4 -or $p.ProcessName -eq 'System' -or $p.ProcessName -eq 'Idle'"));
    EXPECT_THAT(s, HasSubstr("@(Get-Process -ErrorAction Stop)"));
    EXPECT_THAT(s, HasSubstr("Start-Sleep -Milliseconds 900"));
    // Free memory can also shrink between the two measurements. Clamping prints 0 in that case,
    // since the reader refuses a negative figure as a failure.
    EXPECT_THAT(s, HasSubstr("if ($freed -lt 0) { $freed = 0 }"));
}

}  // namespace
}  // namespace vantrel::BoostService
