/*
 * Checks the PowerShell scripts that the conflict scanners compose from their C++ tables. For each
 * scanner, a row function turns the table into the pieces of text expected for each check, and the
 * parameterised tests look for them in the composed script. The other tests pin the size of the
 * tables, the distinct ids, the quoting and the walk through sub-keys. Nothing is run here: the
 * scripts are only read as text.
 */
#include "app/services/boost/script_values.h"
#include "app/services/conflict_detection_service.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace vantrel {
namespace {

using Service = ConflictDetectionService;

// Expected texts go through the same quoting as the service, so an apostrophe in a label does not
// break the comparison. The doubling itself is checked against literal text in a test further
// down.
QString quoted(const QString& text) {
    return BoostService::_psQuoted(text);
}

// Every check of a table, as the texts its script must carry for it.
struct ComposedScript {
    // The first piece of each row must be its "Id=", since the test finds the script's line by it.
    const char* name;
    std::function<QString()> script;
    std::function<QList<QStringList>()> rows;
};

QList<QStringList> catalogueRows() {
    QList<QStringList> rows;
    for (const auto& c : Service::registryCatalogue()) {
        // A key ending in "\*" asks for its sub-keys to be walked. The script carries it without
        // those two characters, so "…\Interfaces\*" is expected as "…\Interfaces".
        const QString key = c.key.endsWith(QStringLiteral("\\*")) ? c.key.chopped(2) : c.key;
        QStringList row{QStringLiteral("Id=") + quoted(c.id),
                        QStringLiteral(";K=") + quoted(key),
                        QStringLiteral(";V=") + quoted(c.value),
                        QStringLiteral(";Name=") + quoted(c.name),
                        QStringLiteral(";Desc=") + quoted(c.description),
                        QStringLiteral(";Reco=") + quoted(c.recommendation)};
        // A check without a default is written as PowerShell's $null, unquoted; in quotes it would
        // be an ordinary string.
        row << (c.defaultText ? QStringLiteral(";D=") + quoted(*c.defaultText) : QStringLiteral(";D=$null"));
        rows << row;
    }
    return rows;
}

QList<QStringList> serviceRows() {
    QList<QStringList> rows;
    // The fourth piece is the service's whole registry path, with no field name before it: it may
    // stand anywhere on the line.
    for (const auto& s : Service::serviceChecks())
        rows << QStringList{
            QStringLiteral("Id=") + quoted(s.id), QStringLiteral(";S=") + quoted(s.service),
            QStringLiteral(";D=") + QString::number(s.defaultStart),
            quoted(QStringLiteral("HKLM:\\SYSTEM\\CurrentControlSet\\Services\\") + s.service),
            QStringLiteral(";Name=") + quoted(s.name)};
    return rows;
}

QList<QStringList> tweakRows() {
    QList<QStringList> rows;
    for (const auto& t : Service::tweakValues())
        rows << QStringList{QStringLiteral("Id=") + quoted(t.id), QStringLiteral(";K=") + quoted(t.key),
                            QStringLiteral(";V=") + quoted(t.value),
                            QStringLiteral(";D=") + QString::number(t.defaultValue)};
    return rows;
}

// A template because the process and task tables are separate; all it needs from an entry is an
// id, a pattern and a name.
template <typename Table>
QList<QStringList> patternRows(const Table& table) {
    QList<QStringList> rows;
    for (const auto& p : table)
        rows << QStringList{QStringLiteral("Id=") + quoted(p.id), QStringLiteral(";P=") + quoted(p.pattern),
                            QStringLiteral(";Name=") + quoted(p.name)};
    return rows;
}

QList<QStringList> markerRows() {
    QList<QStringList> rows;
    for (const auto& m : Service::registryMarkers())
        rows << QStringList{QStringLiteral("Id=") + quoted(m.id), QStringLiteral(";K=") + quoted(m.key)};
    return rows;
}

class ComposedScripts : public ::testing::TestWithParam<ComposedScript> {};

TEST_P(ComposedScripts, CarryEveryCheckOnALineOfItsOwn) {
    const QString script = GetParam().script();
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QStringList& row : GetParam().rows()) {
        // The id is searched with its closing quote, so one id that begins another cannot match
        // the wrong line. All the other pieces must then be on that same line, which catches a
        // value written beside the wrong check.
        const auto line =
            std::find_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(row[0]); });
        // Stops the test here, as the loop below dereferences the line.
        ASSERT_NE(line, lines.end()) << row[0].toStdString();
        for (const QString& piece : row) EXPECT_TRUE(line->contains(piece)) << piece.toStdString();
    }
}

// Staying under 24000 characters leaves more than 8700 of the limit for the program's path and the
// other arguments.
TEST_P(ComposedScripts, SurviveTheCommandLine) {
    const QString script = GetParam().script();
    // Windows' argument quoting does not carry a double quote through to PowerShell.
    EXPECT_FALSE(script.contains(QLatin1Char('"')));
    // The whole command line of a process is at most 32767 characters.
    EXPECT_LT(script.size(), 24000);
    // The @( ) keeps a single finding a JSON list; without it PowerShell would print a bare
    // object.
    EXPECT_TRUE(script.contains(QStringLiteral("ConvertTo-Json -InputObject @($out) -Compress")));
}

// The two pattern scanners need a lambda to pick their table, where the others name their row
// function directly.
INSTANTIATE_TEST_SUITE_P(
    Scanners, ComposedScripts,
    ::testing::Values(ComposedScript{"registryCatalogue", &Service::_deepRegistryScript, catalogueRows},
                      ComposedScript{"services", &Service::_servicesStateScript, serviceRows},
                      ComposedScript{"tweakValues", &Service::_tweakValuesScript, tweakRows},
                      ComposedScript{"processes", &Service::_processesScript,
                                     [] { return patternRows(Service::processPatterns()); }},
                      ComposedScript{"scheduledTasks", &Service::_scheduledTasksScript,
                                     [] { return patternRows(Service::taskPatterns()); }},
                      ComposedScript{"registryMarkers", &Service::_registryMarkersScript, markerRows}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConflictCatalogue, HoldsThirtySevenChecksAndSixteenServicesUnderDistinctIds) {
    EXPECT_EQ(Service::registryCatalogue().size(), 37);
    EXPECT_EQ(Service::serviceChecks().size(), 16);
    QSet<QString> ids;
    for (const auto& c : Service::registryCatalogue()) ids.insert(c.id);
    EXPECT_EQ(ids.size(), 37);
    for (const auto& s : Service::serviceChecks()) {
        EXPECT_TRUE(BoostService::_isServiceName(s.service)) << s.service.toStdString();
        ids.insert(s.id);
    }
    // The set already holds the catalogue's ids, so a total of 53 also proves that no service
    // reuses one of them.
    EXPECT_EQ(ids.size(), 37 + 16);
}

TEST(ConflictCatalogue, FrenchApostrophesAreDoubledInsideTheirQuotes) {
    // "Spouleur d'impression désactivé." among the services, "Tick d'ACK TCP modifié." in the catalogue.
    EXPECT_TRUE(
        Service::_servicesStateScript().contains(QStringLiteral("'Spouleur d''impression désactivé.'")));
    EXPECT_TRUE(Service::_deepRegistryScript().contains(QStringLiteral("'Tick d''ACK TCP modifié.'")));
}

TEST(ConflictCatalogue, OnlyTheInterfaceChecksWalkSubKeys) {
    const QString script = Service::_deepRegistryScript();
    // 3 walked and 34 plain checks make up the 37 of the catalogue; adding an entry there means
    // changing one of these counts too.
    EXPECT_EQ(script.count(QStringLiteral(";W=1;")), 3);
    EXPECT_EQ(script.count(QStringLiteral(";W=0;")), 34);
    // No key may keep its "\*" before the closing quote: the W flag alone says that sub-keys are
    // walked.
    EXPECT_FALSE(script.contains(QStringLiteral("\\*'")));
}

// These scripts are searched as a whole, not line by line, so a value found here is not proved to
// stand beside its own id.
TEST(QuickCheckScripts, NameTheirValuesAndPrintIdLabelPairs) {
    const QString settings = Service::_changedSettingsScript();
    for (const auto& s : Service::quickSettings()) {
        EXPECT_TRUE(settings.contains(quoted(s.id)));
        EXPECT_TRUE(settings.contains(quoted(s.label)));
        EXPECT_TRUE(settings.contains(QStringLiteral(";D=") + QString::number(s.defaultValue)));
    }
    const QString markers = Service::_quickMarkersScript();
    for (const auto& m : Service::quickMarkers()) EXPECT_TRUE(markers.contains(quoted(m.key)));
    for (const QString& script : {settings, markers, Service::_powerPlanCountScript()})
        EXPECT_FALSE(script.contains(QLatin1Char('"')));
}

}  // namespace
}  // namespace vantrel
