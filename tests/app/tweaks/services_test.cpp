/*
 * Covers the service catalogue, the read and change of a single service, and the text checks that
 * guard values on their way into a script. Reads go through a direct run and changes through an
 * elevated one, and the fixture records the two separately. A test therefore checks both the
 * result and which list the script landed in. Names that fail the check must not start a process
 * at all. The ScriptChecks tests call the helpers directly and need no fixture.
 */
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"
#include "app/services/boost/windows_services.h"
#include "tests/app/tweaks/tweak_fixture.h"
#include "tests/support/async.h"

#include <QSet>

#include <gtest/gtest.h>

namespace vantrel::BoostService {
namespace {

using testing::await;
using testing::TweakTest;

TEST(ServiceCatalogue, HasTwentySixDistinctRowsWithKnownCategoriesAndValidNames) {
    const QList<WindowsFeatureInfo> rows = getToggleableFeatures();
    // This has to stop the test on a mismatch, because first(), last() and rows[14] below rely on
    // the length.
    ASSERT_EQ(rows.size(), 26);
    // A set drops repeats, so 26 entries in each at the end means that no id and no service name
    // occurs twice.
    QSet<QString> ids, names;
    const QSet<QString> categories{QStringLiteral("performance"), QStringLiteral("privacy"),
                                   QStringLiteral("unused"),      QStringLiteral("xbox"),
                                   QStringLiteral("appearance"),  QStringLiteral("network")};
    for (const WindowsFeatureInfo& row : rows) {
        ids.insert(row.id);
        names.insert(row.serviceName);
        EXPECT_TRUE(categories.contains(row.category)) << row.id.toStdString();
        // A catalogue name that failed this check could be shown but not switched, since
        // stopService and startService return false for it without running anything.
        EXPECT_TRUE(_isServiceName(row.serviceName)) << row.serviceName.toStdString();
        EXPECT_FALSE(row.title.isEmpty() || row.description.isEmpty()) << row.id.toStdString();
    }
    EXPECT_EQ(ids.size(), 26);
    EXPECT_EQ(names.size(), 26);
    EXPECT_EQ(rows.first().serviceName, QStringLiteral("SysMain"));
    EXPECT_EQ(rows.last().serviceName, QStringLiteral("WbioSrvc"));
    // The privacy upkeep stops exactly these, in this order.
    QStringList privacy;
    for (const auto& row : rows)
        if (row.category == QLatin1String("privacy")) privacy << row.serviceName;
    EXPECT_EQ(privacy, (QStringList{QStringLiteral("DiagTrack"), QStringLiteral("dmwappushservice"),
                                    QStringLiteral("lfsvc"), QStringLiteral("WerSvc")}));
    // The phone row names the app between straight double quotes.
    EXPECT_EQ(rows[14].description,
              QStringLiteral(
                  "Intégration téléphonique. Inutile si vous n'utilisez pas l'app \"Votre téléphone\"."));
}

TEST_F(TweakTest, ServiceRunningReadsTheStatus) {
    for (const auto& [out, running] :
         std::vector<std::pair<QByteArray, bool>>{{"SERVICE|||WSearch|||Running\r\n", true},
                                                  {"SERVICE|||WSearch|||Stopped", false},
                                                  {"SERVICE|||WSearch|||NotFound", false}}) {
        answerDirect(out);
        EXPECT_EQ(await(isServiceRunning(QStringLiteral("WSearch"))), running) << out.toStdString();
    }
    // A single read uses the batch script with a list of one. Every turn of the loop asks for the
    // same service, so the first recorded run stands for them all.
    EXPECT_EQ(direct().front(), _servicesRunningScript({QStringLiteral("WSearch")}));
}

// Nothing printed, or a refused query, is no state: "not running" would be a guess.
TEST_F(TweakTest, ServiceRunningWithoutARecordIsUnread) {
    // The batch read reports a missing record as Unread; the single read has only a bool to
    // return, so it raises.
    answerDirect("");
    EXPECT_THROW(await(isServiceRunning(QStringLiteral("WSearch"))), ReadingUnavailable);
    answerDirect("SERVICE|||WSearch|||Unread|||Accès refusé");
    try {
        await(isServiceRunning(QStringLiteral("WSearch")));
        // Without this line a call that returned normally would let the test pass.
        ADD_FAILURE() << "no raise";
    } catch (const ReadingUnavailable& e) {
        EXPECT_TRUE(e.why().contains(QStringLiteral("Accès refusé"))) << e.what();
    }
}

TEST_F(TweakTest, StopAndStartRunElevatedAndCheckTheOutcome) {
    EXPECT_TRUE(await(stopService(QStringLiteral("RemoteRegistry"))));
    EXPECT_TRUE(await(startService(QStringLiteral("RemoteRegistry"))));
    // Both scripts must be recorded, in the order of the calls, before they are compared by index.
    ASSERT_EQ(elevated.size(), 2);
    EXPECT_EQ(elevated[0], _stopServiceScript(QStringLiteral("RemoteRegistry")));
    EXPECT_EQ(elevated[1], _startServiceScript(QStringLiteral("RemoteRegistry")));
    EXPECT_TRUE(direct().isEmpty());
}

TEST_F(TweakTest, AServiceChangeThatDidNotRunSaysWhy) {
    // The second argument makes the administrator prompt count as refused, and the OK text must
    // not hide that.
    answerElevated(QStringLiteral("OK"), true);
    ServiceChange change = await(changeService(QStringLiteral("RemoteRegistry"), false));
    EXPECT_FALSE(change.done);
    EXPECT_EQ(change.error, QStringLiteral("l'autorisation administrateur a été refusée"));

    // A launch failure is told apart from a refusal by its own message and by started being false.
    fake.failToStart(QStringLiteral("powershell"));
    change = await(changeService(QStringLiteral("RemoteRegistry"), false));
    EXPECT_FALSE(change.done);
    EXPECT_FALSE(change.started);
    EXPECT_EQ(change.error,
              QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)"));
}

TEST_F(TweakTest, MalformedServiceNamesStartNoProcess) {
    // Each value breaks one part of the name rule: empty, trailing line break, quotes, a space, a
    // leading dash or dot, a wildcard, and 81 characters where 80 is the limit. The typographic
    // quote matters because PowerShell accepts it as a single quote too.
    for (const QString& bad :
         {QString(), QStringLiteral("Fax\n"), QStringLiteral("Fax'; Stop-Computer; '"),
          QStringLiteral("Fax\u2019x"), QStringLiteral("two words"), QStringLiteral("-Force"),
          QStringLiteral(".hidden"), QStringLiteral("a*"), QString(81, QLatin1Char('a'))}) {
        EXPECT_FALSE(await(stopService(bad))) << bad.toStdString();
        EXPECT_FALSE(await(startService(bad))) << bad.toStdString();
        EXPECT_FALSE(await(isServiceRunning(bad))) << bad.toStdString();
    }
    EXPECT_EQ(processes(), 0);
}

TEST(ScriptChecks, ServiceNamesAndSchemeIdentifiersAreWholeMatches) {
    EXPECT_TRUE(_isServiceName(QStringLiteral("dmwappushservice")));
    EXPECT_TRUE(_isServiceName(QStringLiteral("MSSQL.Instance_1-a")));
    EXPECT_TRUE(_isServiceName(QString(80, QLatin1Char('a'))));
    // A pattern closed with $ would accept this, since $ also matches just before a final line
    // break.
    EXPECT_FALSE(_isServiceName(QStringLiteral("Spooler\n")));
    EXPECT_TRUE(_isPowerSchemeId(QStringLiteral("381B4222-f694-41f0-9685-ff5bb260df2e")));
    EXPECT_FALSE(_isPowerSchemeId(QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e\n")));
    EXPECT_FALSE(_isPowerSchemeId(QStringLiteral("x381b4222-f694-41f0-9685-ff5bb260df2e")));
}

TEST(ScriptChecks, OkMustBeTheLastLine) {
    EXPECT_TRUE(_lastLineIsOk(QStringLiteral("OK")));
    // The last line is trimmed before the comparison, and the line break after it does not count
    // as a further empty line.
    EXPECT_TRUE(_lastLineIsOk(QStringLiteral("a\r\nb\r\n OK \r\n")));
    EXPECT_FALSE(_lastLineIsOk(QStringLiteral("OK\r\nb")));
    EXPECT_FALSE(_lastLineIsOk(QStringLiteral("NOT OK")));
    EXPECT_FALSE(_lastLineIsOk(QStringLiteral("OKAY")));
    EXPECT_FALSE(_lastLineIsOk(QString()));
    EXPECT_FALSE(_lastLineIsOk(QStringLiteral("ERROR:OK")));
}

TEST(ScriptChecks, QuotedValuesCannotEndTheirQuotes) {
    EXPECT_EQ(_psQuoted(QStringLiteral("l'app")), QStringLiteral("'l''app'"));
    // The typographic quote is doubled as itself, not turned into a straight one, so the value
    // keeps its characters once PowerShell has read it.
    EXPECT_EQ(_psQuoted(QStringLiteral("l\u2019app")), QStringLiteral("'l\u2019\u2019app'"));
    EXPECT_EQ(_psQuoted(QString()), QStringLiteral("''"));
}

}  // namespace
}  // namespace vantrel::BoostService
