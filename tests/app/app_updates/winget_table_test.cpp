// winget's upgrade table cut apart from its raw lines: English and French layouts, the lines around
// the table, cells cut short, and outputs that hold no table at all.
#include "app/services/boost/app_updates.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>

namespace vantrel {
// Builds text shaped like winget's upgrade table and checks the records that
// BS::_parseWingetUpgradeTable cuts from it. The line() helper pads cells into headers and rows,
// each TableCase pairs a list of such lines with the records expected, and the WingetTable test
// joins the lines and compares. A separate test covers bare line feeds and blank lines before the
// header. GoogleTest calls PrintTo to show a record readably when a comparison fails; it looks the
// function up through the argument's namespace, so it stays in vantrel, outside the testing
// namespace.
void PrintTo(const AppUpdateInfo& u, std::ostream* os) {
    *os << "{" << u.name.toStdString() << " | " << u.id.toStdString() << " | "
        << u.currentVersion.toStdString() << " | " << u.availableVersion.toStdString() << "}";
}
}  // namespace vantrel

namespace vantrel::testing {
namespace winget_table_test {

namespace BS = BoostService;

// One line of a table: each cell padded to its column's width, as winget lays them out.
QString line(std::initializer_list<const char*> cells, std::initializer_list<int> widths) {
    QString out;
    auto width = widths.begin();
    for (const char* cell : cells) {
        // Decoding before padding makes widths count characters, not bytes: "Éditeur Vidéo
        // Créatif" takes 21 columns, though its UTF-8 form has 24 bytes.
        const QString text = QString::fromUtf8(cell);
        // Padding never cuts: "Git" at width 32 gets 29 blanks, but a cell longer than its width
        // would push the later columns out of line with the header. A cell beyond the last width
        // is added bare, so four widths serve a five-column row whose last cell has no trailing
        // blanks.
        out += width != widths.end() ? text.leftJustified(*width++) : text;
    }
    return out;
}

// Columns start at 0, 32, 62, 76 and, for the source, 90. Cells padded with these widths must stay
// shorter than them to keep a blank before the next column. The headers and rows below are built
// from this list during start-up, in the order written, so it has to come first.
const std::initializer_list<int> kWide = {32, 30, 14, 14};
const QString kEnglishHeader = line({"Name", "Id", "Version", "Available", "Source"}, kWide);
// Same widths as the English header, so the same rows and expected records serve both layouts;
// only the column words differ.
const QString kFrenchHeader = line({"Nom", "ID", "Version", "Disponible", "Source"}, kWide);
// 90 dashes match the sum of the four widths, 32 + 30 + 14 + 14.
const QString kRule = QString(90, QLatin1Char('-'));
const QString kFirefox =
    line({"Mozilla Firefox (x64 fr)", "Mozilla.Firefox.fr", "120.0.1", "121.0", "winget"}, kWide);
const QString kNotepad =
    line({"Notepad++ (64-bit x64)", "Notepad++.Notepad++", "8.5.8", "8.6", "winget"}, kWide);
// What the row above should give: cells without their padding, in the order name, id, current
// version, available version. The source cell has no place in the record.
const AppUpdateInfo kFirefoxRecord{QStringLiteral("Mozilla Firefox (x64 fr)"),
                                   QStringLiteral("Mozilla.Firefox.fr"), QStringLiteral("120.0.1"),
                                   QStringLiteral("121.0")};
const AppUpdateInfo kNotepadRecord{QStringLiteral("Notepad++ (64-bit x64)"),
                                   QStringLiteral("Notepad++.Notepad++"), QStringLiteral("8.5.8"),
                                   QStringLiteral("8.6")};

struct TableCase {
    // Becomes the end of the test's name, so it must be unique within the suite and hold only
    // letters, digits or underscores.
    const char* name;
    // Lines go in without endings, since the test adds the breaks itself.
    QStringList lines;
    // Records in the order of their rows; an empty list means that nothing may be taken for an
    // update.
    QList<AppUpdateInfo> expected;
};

class WingetTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(WingetTable, GivesTheRowsThatFit) {
    // Breaks go only between lines, so the last line ends without one, and an empty list gives an
    // empty output.
    const QString output = GetParam().lines.join(QStringLiteral("\r\n"));
    EXPECT_EQ(BS::_parseWingetUpgradeTable(output), GetParam().expected);
}

// The spinner winget draws while it reads its sources, redrawn in place on one line.
const QString kSpinner = QStringLiteral("   - \r   \\ \r   | \r   / \r");

// Some cases turn on column positions. The "Some Tool" row, once trimmed, ends at 65 (32 + 30 +
// 3), before Available starts at 76, and must be dropped. The second table's columns start at 0,
// 12, 28, 37 and 48; its Discord row is 54 characters long, so the first table's offsets would
// lose it. The English note on unknown versions runs past column 76, so length alone cannot tell
// it from a row. An empty current version is kept, while an empty name or id drops the row.
INSTANTIATE_TEST_SUITE_P(
    Recorded, WingetTable,
    ::testing::Values(
        TableCase{"English",
                  {QStringLiteral("   - "), QStringLiteral("   \\ "), kEnglishHeader, kRule, kFirefox,
                   kNotepad, QStringLiteral("2 upgrades available.")},
                  {kFirefoxRecord, kNotepadRecord}},
        TableCase{"French",
                  {kFrenchHeader, kRule, kFirefox, kNotepad, QStringLiteral("2 mises à jour disponibles.")},
                  {kFirefoxRecord, kNotepadRecord}},
        // The header shares its line with the spinner's last frames; columns count from what is shown.
        TableCase{"SpinnerOnTheHeaderLine", {kSpinner + kEnglishHeader, kRule, kFirefox}, {kFirefoxRecord}},
        TableCase{"BackspacedSpinner",
                  {QStringLiteral("-\b\\\b|\b/\b \b") + kEnglishHeader, kRule, kNotepad},
                  {kNotepadRecord}},
        TableCase{"UnknownVersionNotes",
                  {kEnglishHeader, kRule, kFirefox, QStringLiteral("1 upgrades available."),
                   QStringLiteral(
                       "1 package(s) have version numbers that cannot be determined. Use --include-unknown "
                       "to see all results."),
                   QStringLiteral(
                       "1 paquet(s) ont des numéros de version qui ne peuvent pas être déterminés. Utilisez "
                       "--include-unknown pour voir tous les résultats.")},
                  {kFirefoxRecord}},
        TableCase{
            "LineShorterThanTheAvailableStart",
            {kEnglishHeader, kRule, kFirefox, line({"Some Tool", "Vendor.Tool", "1.0"}, kWide).trimmed()},
            {kFirefoxRecord}},
        TableCase{"NoSourceColumn",
                  {line({"Name", "Id", "Version", "Available"}, kWide), kRule,
                   line({"Git", "Git.Git", "2.42.0", "2.43.0.2"}, kWide)},
                  {{QStringLiteral("Git"), QStringLiteral("Git.Git"), QStringLiteral("2.42.0"),
                    QStringLiteral("2.43.0.2")}}},
        TableCase{"CutNames",
                  {kEnglishHeader, kRule,
                   line({"Microsoft Visual C++ 2015-20…", "Microsoft.VCRedist.2015+.x64", "14.36.3253…",
                         "14.38.33135.0", "winget"},
                        kWide)},
                  {{QString::fromUtf8("Microsoft Visual C++ 2015-20…"),
                    QStringLiteral("Microsoft.VCRedist.2015+.x64"), QString::fromUtf8("14.36.3253…"),
                    QStringLiteral("14.38.33135.0")}}},
        TableCase{"AccentedName",
                  {kFrenchHeader, kRule,
                   line({"Éditeur Vidéo Créatif", "Créa.Vidéo", "1.0", "1.1", "winget"}, kWide)},
                  {{QString::fromUtf8("Éditeur Vidéo Créatif"), QString::fromUtf8("Créa.Vidéo"),
                    QStringLiteral("1.0"), QStringLiteral("1.1")}}},
        TableCase{
            "EmptyCurrentVersionAndEmptyNameOrId",
            {kEnglishHeader, kRule, line({"Tool", "Vendor.Tool", "", "2.0", "winget"}, kWide),
             line({"", "Vendor.NoName", "1.0", "2.0", "winget"}, kWide),
             line({"No Id", "", "1.0", "2.0", "winget"}, kWide)},
            {{QStringLiteral("Tool"), QStringLiteral("Vendor.Tool"), QString(), QStringLiteral("2.0")}}},
        // winget lists packages that need explicit targeting in a second table, with widths of its own.
        TableCase{"SecondTableWithOwnWidths",
                  {kEnglishHeader, kRule, kFirefox, QStringLiteral("1 upgrades available."),
                   QStringLiteral(
                       "The following packages have an upgrade available, but require explicit targeting "
                       "for upgrade:"),
                   line({"Name", "Id", "Version", "Available", "Source"}, {12, 16, 9, 11}),
                   QString(50, QLatin1Char('-')),
                   line({"Discord", "Discord.Discord", "1.0.90", "1.0.91", "winget"}, {12, 16, 9, 11})},
                  {kFirefoxRecord,
                   {QStringLiteral("Discord"), QStringLiteral("Discord.Discord"), QStringLiteral("1.0.90"),
                    QStringLiteral("1.0.91")}}},
        TableCase{"OneResult",
                  {kEnglishHeader, kRule, kNotepad, QStringLiteral("1 upgrades available.")},
                  {kNotepadRecord}},
        TableCase{
            "NoResultEnglish", {QStringLiteral("No installed package found matching input criteria.")}, {}},
        TableCase{"NoResultFrench",
                  {QStringLiteral("Aucun package installé ne correspond aux critères d'entrée.")},
                  {}},
        TableCase{
            "HeaderAndFooterOnly", {kEnglishHeader, kRule, QStringLiteral("0 upgrades available.")}, {}},
        TableCase{"AnotherLanguage",
                  {line({"Name", "ID", "Version", "Verfügbar", "Quelle"}, kWide), kRule, kFirefox},
                  {}},
        TableCase{"HeaderWithoutAnIdColumnAfterTheName",
                  {line({"Id", "Name", "Version", "Available"}, kWide), kRule, kFirefox},
                  {}},
        TableCase{"NotATable",
                  {QStringLiteral("Failed when searching source: winget"),
                   QStringLiteral("An unexpected error occurred while executing the command:")},
                  {}},
        TableCase{"Nothing", {}, {}}, TableCase{"MissingMarker", {QStringLiteral("__WINGET_MISSING__")}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WingetTableLines, AcceptsLineFeedsAloneAndLeadingBlanks) {
    // The two breaks in front keep the header off the first line, and the one at the end leaves an
    // empty last line, which must not add a record.
    const QString output = QStringLiteral("\n\n") + kEnglishHeader + QStringLiteral("\n") + kRule +
                           QStringLiteral("\n") + kFirefox + QStringLiteral("\n");
    EXPECT_EQ(BS::_parseWingetUpgradeTable(output), QList<AppUpdateInfo>{kFirefoxRecord});
}

}  // namespace winget_table_test
}  // namespace vantrel::testing
