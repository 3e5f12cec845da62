// Hostile values through the composers of the services that insert text, run for real: a value comes
// out of its string unchanged, and nothing it holds ever runs (the marker function records any call).
#include "app/services/boost/large_files.h"
#include "app/services/boost/restore_point.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/script_values.h"
#include "app/services/boost/uninstall.h"
#include "app/services/boost_backup_service.h"
#include "app/services/troubleshoot_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <QFile>

#include <ostream>

namespace vantrel::testing {
namespace {

namespace BS = BoostService;

struct HostileValue {
    const char* name;
    QString value;
};

void PrintTo(const HostileValue& h, std::ostream* os) {
    *os << h.name;
}

// The values of tests/app/ps_values, each carrying a call of the marker where it would run.
const HostileValue kHostileValues[] = {
    {"singleQuote", QStringLiteral("O'Brien'; Invoke-VantrelMarker; '")},
    {"doubledSingleQuotes", QStringLiteral("''''")},
    {"trailingSingleQuote", QStringLiteral("x'")},
    {"doubleQuote", QStringLiteral("a\"; Invoke-VantrelMarker; \"")},
    {"leftSingleQuote", QStringLiteral("a\u2018; Invoke-VantrelMarker; \u2018")},
    {"rightSingleQuote", QStringLiteral("L\u2019Aventure\u2019; Invoke-VantrelMarker; \u2019")},
    {"lowSingleQuote", QStringLiteral("a\u201A; Invoke-VantrelMarker; \u201A")},
    {"reversedSingleQuote", QStringLiteral("a\u201B; Invoke-VantrelMarker; \u201B")},
    {"mixedQuoteRun", QStringLiteral("'\u2019'\u2018\u201A'; Invoke-VantrelMarker")},
    {"typographicDoubleQuotes", QStringLiteral("\u201Ca\u201D; Invoke-VantrelMarker; \u201E")},
    {"subExpression", QStringLiteral("$(Invoke-VantrelMarker)")},
    {"variable", QStringLiteral("$env:USERNAME ${x} $_ $(Invoke-VantrelMarker)")},
    {"backticks", QStringLiteral("a`nb`t`\"`'`; Invoke-VantrelMarker")},
    {"newlines", QStringLiteral("a\nInvoke-VantrelMarker\r\nc")},
    {"hereStringEnd", QStringLiteral("a\n'@\nInvoke-VantrelMarker\n@'\nb")},
    {"commentAndPipe", QStringLiteral("x # y | Invoke-VantrelMarker; & { Invoke-VantrelMarker }")},
};

class HostileValuesRun : public EngineTest, public ::testing::WithParamInterface<HostileValue> {};

TEST_P(HostileValuesRun, NoValueLeavesItsStringWhateverComposerInsertsIt) {
    const QString value = GetParam().value;
    const QString roundTrip = root() + QStringLiteral("/round-trip.txt");
    // Every composer's script in one run, each in a block of its own. The runner's completion wrap puts
    // them all inside one try, where an error that ends a statement ends the run: each block catches its
    // own, so that the others still run, as they would in runs of their own.
    const QStringList scripts{
        QStringLiteral("[System.IO.File]::WriteAllText(") + BS::_psQuoted(roundTrip) + QStringLiteral(", ") +
            BS::_psQuoted(value) + QStringLiteral(")"),
        BS::_removeFileScript(value),
        BS::_largeFileSearchScript(value, 1),
        BS::_restorePointScript(value),
        BS::_scanResidualScript(value, value, value),
        BoostBackupService::_registryExportScript(value),
        TroubleshootService::_playFileScript(value),
    };
    QString all;
    for (const QString& script : scripts)
        all += QStringLiteral("try { & {\n") + script +
               QStringLiteral("\n} } catch { 'a block stopped: ' + $_.Exception.Message }\n");
    const BS::PsResult r = run(all);
    EXPECT_NE(r.status, BS::PsStatus::NotStarted) << r.error.toStdString();
    EXPECT_TRUE(ps->callsOf(QStringLiteral("Invoke-VantrelMarker")).isEmpty()) << "a value ran as code:\n"
                                                                               << r.output.toStdString();
    QFile back(roundTrip);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(back.readAll()), value);
    // The registry export hands each path to reg.exe as one argument, the value whole inside it. Not a
    // value with a double quote: Windows PowerShell passes such an argument on without escaping the
    // quote, so the program reads another text. A Windows path holds none.
    if (value.contains(QLatin1Char('"'))) return;
    const QStringList exports = ps->callsOf(QStringLiteral("reg.exe"));
    ASSERT_FALSE(exports.isEmpty()) << r.output.toStdString() << "\n" << r.error.toStdString();
    EXPECT_TRUE(exports.front().contains(value)) << exports.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Values, HostileValuesRun, ::testing::ValuesIn(kHostileValues),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::testing
