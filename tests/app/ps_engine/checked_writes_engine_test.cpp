// Writes that free nothing measurable (the DNS cache, the event logs, the icon cache, the recycle bin,
// the troubleshooter's sounds) under a real PowerShell 7: each one reports done only when Windows' tool
// or cmdlet did its work, and says in French what was not done otherwise.
#include "app/services/boost/cleaners.h"
#include "app/services/boost/maintenance_error.h"
#include "app/services/boost/network_repair.h"
#include "app/services/troubleshoot_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace checked_writes {

namespace BS = BoostService;
using ::testing::HasSubstr;
using ::testing::StartsWith;

QCoro::Task<> dropResult(QCoro::Task<BoostResult> cleaning) {
    co_await std::move(cleaning);
}

struct ToolWrite {
    const char* name;
    std::function<QCoro::Task<>()> write;
    const char* tool;
    const char* failingArguments;  // the call that fails in the failure case
    int callsExpected;             // every call is made even when one of them fails
    const char* notDone;           // how the failure starts
};

class CheckedToolWrites : public EngineTest, public ::testing::WithParamInterface<ToolWrite> {
protected:
    // The French text of the write's failure, or none when it reported done.
    std::optional<std::string> outcome() {
        try {
            await(GetParam().write());
            return std::nullopt;
        } catch (const BS::MaintenanceError& e) {
            return e.text().toStdString();
        }
    }
    QStringList calls() const { return ps->callsOf(QString::fromLatin1(GetParam().tool)); }
};

TEST_P(CheckedToolWrites, NotesOnStandardErrorDoNotStopAWriteThatSucceeded) {
    toolWithErrors(QString::fromLatin1(GetParam().tool), {},
                   QStringLiteral("Avertissement : opération lente"), 0);
    EXPECT_EQ(outcome(), std::nullopt);
    EXPECT_EQ(calls().size(), GetParam().callsExpected) << calls().join(QLatin1Char('|')).toStdString();
}

TEST_P(CheckedToolWrites, AToolThatExitedWithAnErrorIsReportedNotDone) {
    toolWithErrors(QString::fromLatin1(GetParam().tool), QString::fromLatin1(GetParam().failingArguments),
                   QStringLiteral("Accès refusé."), 5);
    const std::optional<std::string> failure = outcome();
    ASSERT_TRUE(failure.has_value()) << "a failed run reported done";
    EXPECT_THAT(*failure, StartsWith(std::string(GetParam().notDone) + " : "));
    EXPECT_THAT(*failure, HasSubstr(std::string(GetParam().failingArguments) + " : code 5"));
    EXPECT_EQ(calls().size(), GetParam().callsExpected) << calls().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Writes, CheckedToolWrites,
    ::testing::Values(ToolWrite{"dnsCache", [] { return dropResult(BS::flushDnsCache()); }, "ipconfig",
                                "/flushdns", 1, "Cache DNS non vidé"},
                      ToolWrite{"networkRepairDns", [] { return BS::flushDns(); }, "ipconfig", "/flushdns", 1,
                                "Cache DNS non vidé"},
                      ToolWrite{"eventLogs", [] { return dropResult(BS::clearOldEventLogs()); }, "wevtutil",
                                "cl System", 3, "Journaux d'événements non effacés"},
                      ToolWrite{"iconCache", [] { return BS::clearIconCache(); }, "ie4uinit", "-show", 1,
                                "Cache des icônes non reconstruit"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The recycle bin ---

struct BinCase {
    const char* name;
    const char* clearError;  // what Clear-RecycleBin fails with; nullptr: it succeeds
    bool binHoldsFiles;      // afterwards (the stand-in deletes nothing)
    bool reportedDone;
};

class RecycleBinClearing : public EngineTest, public ::testing::WithParamInterface<BinCase> {};

TEST_P(RecycleBinClearing, IsDoneOnlyWhenTheCmdletSucceededOrTheBinIsEmpty) {
    const BinCase& c = GetParam();
    if (c.binHoldsFiles)
        file(QStringLiteral("$Recycle.Bin/") + kAccountSid + QStringLiteral("/$RABC123.txt"),
             QByteArray(700, 'x'));
    else
        folder(QStringLiteral("$Recycle.Bin/") + kAccountSid);
    if (c.clearError) cmdlet(QStringLiteral("Clear-RecycleBin"), {}, {}, QString::fromUtf8(c.clearError));
    try {
        const BoostResult result = await(BS::emptyRecycleBin());
        EXPECT_TRUE(c.reportedDone) << "reported done, " << result.freedBytes << " bytes";
        EXPECT_FALSE(result.partial);
    } catch (const BS::MaintenanceError& e) {
        EXPECT_FALSE(c.reportedDone) << e.what();
        EXPECT_THAT(e.text().toStdString(), StartsWith("Corbeille non vidée : "));
        EXPECT_THAT(e.text().toStdString(), HasSubstr(c.clearError));
    }
    EXPECT_EQ(ps->callsOf(QStringLiteral("Clear-RecycleBin")).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecycleBinClearing,
                         ::testing::Values(BinCase{"cleared", nullptr, true, true},
                                           // Windows' own answer for a bin that has nothing to clear.
                                           BinCase{"alreadyEmpty",
                                                   "The system cannot find the path specified.", false, true},
                                           BinCase{"refusedWithFilesLeft", "Access is denied.", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- An adapter's DNS servers back to automatic, and the full reset (elevated) ---

struct Adapter {
    const char* name;
    int index;
};

// Two adapters whose names a careless pattern confuses: the second is matched by the first's name read
// as a wildcard pattern, or (brackets) only it is.
const Adapter kStarred[] = {{"Wi-Fi*", 7}, {"Wi-Fi 2", 9}};
const Adapter kBracketed[] = {{"LAN [1]", 4}, {"LAN 1", 5}};

class AdapterTest : public EngineTest {
protected:
    // Get-NetAdapter lists `adapters`; each has one advanced property.
    void adapters(const std::vector<Adapter>& list) {
        _adapters = list;
        QJsonArray found, properties;
        for (const Adapter& a : _adapters) {
            found.append(QJsonObject{{QStringLiteral("Name"), QString::fromUtf8(a.name)},
                                     {QStringLiteral("ifIndex"), a.index},
                                     {QStringLiteral("Status"), QStringLiteral("Up")}});
            properties.append(QJsonObject{{QStringLiteral("Name"), QString::fromUtf8(a.name)},
                                          {QStringLiteral("DisplayName"), QStringLiteral("Jumbo Packet")}});
        }
        cmdlet(QStringLiteral("Get-NetAdapter"), {}, QString::fromUtf8(QJsonDocument(found).toJson()));
        cmdlet(QStringLiteral("Get-NetAdapterAdvancedProperty"), {},
               QString::fromUtf8(QJsonDocument(properties).toJson()));
    }

    // The adapters the cmdlets that change one would have reached on Windows: what was piped in, the
    // adapter of an -InterfaceIndex, and every adapter a -Name or -InterfaceAlias pattern matches
    // (PowerShell's wildcards, in any letter case), each with the command that reached it.
    QStringList reached() const {
        QStringList out;
        for (const ToolCall& call : ps->calls()) {
            if (!QStringList{QStringLiteral("Set-DnsClientServerAddress"),
                             QStringLiteral("Disable-NetAdapter"), QStringLiteral("Enable-NetAdapter"),
                             QStringLiteral("Reset-NetAdapterAdvancedProperty")}
                     .contains(call.command))
                continue;
            QStringList names = call.input;
            for (qsizetype i = 0; i + 1 < call.args.size(); ++i) {
                const QString& word = call.args[i];
                const QString& value = call.args[i + 1];
                for (const Adapter& a : _adapters) {
                    const QString name = QString::fromUtf8(a.name);
                    const bool byPattern =
                        (word == QLatin1String("-Name") || word == QLatin1String("-InterfaceAlias")) &&
                        QRegularExpression(QRegularExpression::wildcardToRegularExpression(value),
                                           QRegularExpression::CaseInsensitiveOption)
                            .match(name)
                            .hasMatch();
                    const bool byIndex = word == QLatin1String("-InterfaceIndex") && value.toInt() == a.index;
                    if (byPattern || byIndex) names << name;
                }
            }
            for (const QString& name : names) out << call.command + QLatin1Char(' ') + name;
        }
        return out;
    }

private:
    std::vector<Adapter> _adapters;
};

struct AdapterDnsCase {
    const char* name;
    const char* adapter;
    bool cmdletFails;
    int netshIpv4Exit;
    int netshExtrasExit;  // IPv6 and WINS
    int netshCalls;
    bool confirmed;
    std::vector<Adapter> present = {{"Ethernet 2", 12}, {"Wi-Fi", 3}};
};

class AdapterDnsReset : public AdapterTest, public ::testing::WithParamInterface<AdapterDnsCase> {};

TEST_P(AdapterDnsReset, IsConfirmedOnlyWhenTheIpv4ServersWereReset) {
    const AdapterDnsCase& c = GetParam();
    adapters(c.present);
    if (c.cmdletFails)
        cmdlet(QStringLiteral("Set-DnsClientServerAddress"), {}, {},
               QStringLiteral("No MSFT_DNSClientServerAddress objects found"));
    // netsh's answers, where it is reached at all (the count of its calls is checked below).
    if (c.netshCalls > 0) {
        toolWithErrors(QStringLiteral("netsh"), QStringLiteral("ip set dns"),
                       QStringLiteral("Élément introuvable."), c.netshIpv4Exit);
        toolWithErrors(QStringLiteral("netsh"), QStringLiteral("ipv6|wins"),
                       QStringLiteral("Élément introuvable."), c.netshExtrasExit);
    }
    const BS::NetworkResetResult result = await(BS::resetNetworkAdapterDns(QString::fromUtf8(c.adapter)));
    EXPECT_EQ(result.done, c.confirmed);
    EXPECT_EQ(ps->callsOf(QStringLiteral("netsh")).size(), c.netshCalls);
    // Only the adapter of that exact name is ever reached, and none when no adapter has it.
    const bool exists = std::any_of(c.present.begin(), c.present.end(),
                                    [&c](const Adapter& a) { return std::string(a.name) == c.adapter; });
    // Why not, as the user reads it: the script's own message when the name matches no adapter, else
    // Windows' words for the refused cmdlet.
    EXPECT_EQ(result.error,
              c.confirmed ? QString()
              : exists    ? QStringLiteral("Windows n'a pas remis les serveurs DNS IPv4 en automatique : "
                                              "No MSFT_DNSClientServerAddress objects found")
                          : QStringLiteral("Aucune carte réseau ne s'appelle «\u00A0") +
                             QString::fromUtf8(c.adapter) + QStringLiteral("\u00A0»."));
    EXPECT_EQ(reached(), exists ? QStringList{QStringLiteral("Set-DnsClientServerAddress ") +
                                              QString::fromUtf8(c.adapter)}
                                : QStringList{});
}

// A name netsh cannot be handed whole (a double quote inside, a backslash before the closing quote) never
// reaches it: netsh succeeding on what it would make of it is no reset of that adapter. A name read as a
// pattern would reach other adapters; one that names no adapter reaches none, netsh included.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterDnsReset,
    ::testing::Values(
        AdapterDnsCase{"byTheCmdlet", "Ethernet 2", false, 1, 1, 3, true},
        AdapterDnsCase{"byNetsh", "Ethernet 2", true, 0, 1, 3, true},
        AdapterDnsCase{"neither", "Ethernet 2", true, 1, 0, 3, false},
        AdapterDnsCase{
            "quoteByTheCmdlet", "Wi-Fi \"bureau\"", false, 0, 0, 0, true, {{"Wi-Fi \"bureau\"", 3}}},
        AdapterDnsCase{"quoteNotToNetsh",
                       "Wi-Fi\" source=static addr=\"10.0.0.9",
                       true,
                       0,
                       0,
                       0,
                       false,
                       {{"Wi-Fi\" source=static addr=\"10.0.0.9", 3}}},
        AdapterDnsCase{"backslashNotToNetsh", "Réseau 2\\", true, 0, 0, 0, false, {{"Réseau 2\\", 3}}},
        AdapterDnsCase{"starBesideItsMatch", "Wi-Fi*", false, 0, 0, 3, true, {kStarred[0], kStarred[1]}},
        AdapterDnsCase{
            "bracketsBesideTheirMatch", "LAN [1]", false, 0, 0, 3, true, {kBracketed[0], kBracketed[1]}},
        AdapterDnsCase{"patternNamingNoAdapter", "Wi-Fi?", false, 0, 0, 0, false, {kStarred[0], kStarred[1]}},
        AdapterDnsCase{"noSuchAdapter", "Ethernet 3", false, 0, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct AdapterResetCase {
    const char* name;
    const char* adapter;
    std::vector<Adapter> present;
    bool done;
};

class AdapterFullReset : public AdapterTest, public ::testing::WithParamInterface<AdapterResetCase> {};

TEST_P(AdapterFullReset, TouchesTheAdapterOfThatExactNameAndNoOther) {
    const AdapterResetCase& c = GetParam();
    adapters(c.present);
    ToolRule noWait;
    noWait.command = QStringLiteral("Start-Sleep");
    ps->on(noWait);
    const BS::NetworkResetResult result = await(BS::resetNetworkAdapter(QString::fromUtf8(c.adapter)));
    EXPECT_EQ(result.done, c.done);
    const QString name = QString::fromUtf8(c.adapter);
    EXPECT_EQ(result.error, c.done ? QString()
                                   : QStringLiteral("Aucune carte réseau ne s'appelle «\u00A0") + name +
                                         QStringLiteral("\u00A0»."));
    const QStringList expected = c.done
                                     ? QStringList{QStringLiteral("Set-DnsClientServerAddress ") + name,
                                                   QStringLiteral("Reset-NetAdapterAdvancedProperty ") + name,
                                                   QStringLiteral("Disable-NetAdapter ") + name,
                                                   QStringLiteral("Enable-NetAdapter ") + name}
                                     : QStringList{};
    EXPECT_EQ(reached(), expected);
    if (!c.done) {
        EXPECT_TRUE(ps->callsOf(QStringLiteral("netsh")).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterFullReset,
    ::testing::Values(
        AdapterResetCase{"plainName", "Ethernet", {{"Ethernet", 2}, {"Ethernet 2", 6}}, true},
        AdapterResetCase{"starBesideItsMatch", "Wi-Fi*", {kStarred[0], kStarred[1]}, true},
        AdapterResetCase{"bracketsBesideTheirMatch", "LAN [1]", {kBracketed[0], kBracketed[1]}, true},
        AdapterResetCase{"patternNamingNoAdapter", "Wi-Fi?", {kStarred[0], kStarred[1]}, false},
        AdapterResetCase{"otherCaseIsAnotherName", "wi-fi*", {kStarred[0], kStarred[1]}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The adapter came back, but a property Windows refused to reset is no full reset: the user reads which
// part failed in Windows' words, never a done reset.
TEST_F(AdapterTest, ARefusedPropertyResetIsNoDoneReset) {
    adapters({{"Ethernet", 2}});
    ToolRule noWait;
    noWait.command = QStringLiteral("Start-Sleep");
    ps->on(noWait);
    cmdlet(QStringLiteral("Reset-NetAdapterAdvancedProperty"), {}, {}, QStringLiteral("Accès refusé."));
    const BS::NetworkResetResult result = await(BS::resetNetworkAdapter(QStringLiteral("Ethernet")));
    EXPECT_FALSE(result.done);
    EXPECT_TRUE(result.error.startsWith(
        QStringLiteral("Carte réseau redémarrée, mais ses propriétés avancées n'ont pas été rétablies : ")))
        << result.error.toStdString();
    EXPECT_TRUE(
        result.error.endsWith(QStringLiteral("Accès refusé. (le DNS a bien été remis en automatique)")))
        << result.error.toStdString();
    EXPECT_EQ(reached(), (QStringList{QStringLiteral("Set-DnsClientServerAddress Ethernet"),
                                      QStringLiteral("Reset-NetAdapterAdvancedProperty Ethernet"),
                                      QStringLiteral("Disable-NetAdapter Ethernet"),
                                      QStringLiteral("Enable-NetAdapter Ethernet")}));
}

// Once switched off, an adapter Windows would not switch on again leaves the user without a network: the
// error says it stayed off, in Windows' words. It said only Windows' words before.
TEST_F(AdapterTest, AnAdapterLeftOffIsSaidToBeOff) {
    adapters({{"Ethernet", 2}});
    ToolRule noWait;
    noWait.command = QStringLiteral("Start-Sleep");
    ps->on(noWait);
    cmdlet(QStringLiteral("Enable-NetAdapter"), {}, {}, QStringLiteral("Accès refusé."));
    const BS::NetworkResetResult result = await(BS::resetNetworkAdapter(QStringLiteral("Ethernet")));
    EXPECT_FALSE(result.done);
    EXPECT_THAT(result.error.toStdString(),
                ::testing::HasSubstr("La carte réseau est restée désactivée : Accès refusé."));
}

// --- The adapter list ---

TEST_F(AdapterTest, AnAdapterNameEndingOrStartingWithABarKeepsItsFields) {
    cmdlet(QStringLiteral("Get-NetAdapter"), {},
           QStringLiteral(
               R"([{"Name":"LAN |","ifIndex":2,"InterfaceDescription":"|Intel% I219-V","Status":"Up"},)"
               R"({"Name":"Wi-Fi","ifIndex":3,"InterfaceDescription":"Realtek","Status":"Disconnected"}])"));
    const QList<NetworkAdapterInfo> found = await(BS::getResettableNetworkAdapters());
    EXPECT_EQ(found,
              (QList<NetworkAdapterInfo>{
                  {QStringLiteral("LAN |"), QStringLiteral("|Intel% I219-V"), QStringLiteral("Up")},
                  {QStringLiteral("Wi-Fi"), QStringLiteral("Realtek"), QStringLiteral("Disconnected")}}));
}

// A list Windows refused is unread, never a machine without adapters.
TEST_F(AdapterTest, ARefusedAdapterListIsUnread) {
    cmdlet(QStringLiteral("Get-NetAdapter"), {}, {}, QStringLiteral("Accès refusé."));
    try {
        const QList<NetworkAdapterInfo> found = await(BS::getResettableNetworkAdapters());
        ADD_FAILURE() << "a refused list read as " << found.size() << " adapters";
    } catch (const BS::ReadingUnavailable& e) {
        EXPECT_THAT(e.why().toStdString(), HasSubstr("Accès refusé."));
    }
}

// --- The troubleshooter's sounds ---

struct SoundCase {
    const char* name;
    bool systemSoundFails;
    bool beepFails;
    bool played;
};

class TestSound : public EngineTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(TestSound, PlaysTheSystemSoundOrTheBeepAndSaysWhenNeitherCould) {
    const SoundCase& c = GetParam();
    if (c.systemSoundFails)
        cmdlet(QStringLiteral("SystemSounds.Asterisk"), {}, {}, QStringLiteral("Aucun périphérique audio."));
    if (c.beepFails)
        cmdlet(QStringLiteral("Console.Beep"), {}, {}, QStringLiteral("Le haut-parleur ne répond pas."));
    EXPECT_EQ(await(TroubleshootService::playTestSound()), c.played);
    EXPECT_EQ(ps->callsOf(QStringLiteral("Console.Beep")).size(), c.systemSoundFails ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TestSound,
                         ::testing::Values(SoundCase{"systemSound", false, false, true},
                                           SoundCase{"beepInstead", true, false, true},
                                           SoundCase{"neither", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, ARecordingThePlayerCannotOpenIsNotReportedPlayed) {
    // A header cut short: the player refuses it, as Windows' does.
    const QString recording = file(QStringLiteral("Temp/vantrel_mic_record.wav"), "RIFF");
    EXPECT_FALSE(await(TroubleshootService::playRecordedFile(recording)));
}

}  // namespace checked_writes
}  // namespace vantrel::testing
