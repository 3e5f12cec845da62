// An assistant answer as the bubble shows it: chips, hidden markers, bold runs and links.
#include "app/screens/boost/tabs/chat/chat_markup.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel::testing {
namespace chat_markup_test {

using namespace vantrel::chatmarkup;
using Kind = TextRun::Kind;

// One answer with the chips expected from it, in the order of the text, and what remains to show
// once the markers are out.
struct ParseCase {
    const char* name;
    QString content;
    QList<NavMarker> markers;
    QString displayed;
};

class AssistantParsing : public ::testing::TestWithParam<ParseCase> {};

// Chips and shown text come from one call and are checked together, since a marker that gives a
// chip must also leave the text.
TEST_P(AssistantParsing, FindsTheChipsAndHidesTheMarkers) {
    const AssistantText text = parseAssistantContent(GetParam().content);
    EXPECT_EQ(text.markers, GetParam().markers);
    EXPECT_EQ(text.displayed, GetParam().displayed);
}

// The rest is trimmed at its end, so a line break or the blank before a last chip goes, but blanks
// inside stay: hiding [1] in the middle leaves two in a row. An id too large for a signed 64-bit
// number still gives a chip and is still hidden, only without an id. Leading zeros do not count,
// so a long run of digits is not by itself too large. A marker that is malformed, with an empty
// label, a minus sign or a line break in the label, stays visible as typed. Only the digits 0 to 9
// make a reference.
INSTANTIATE_TEST_SUITE_P(
    Answers, AssistantParsing,
    ::testing::Values(
        ParseCase{"Chip",
                  QStringLiteral("Essaie ceci [NAV:13:Lancer un benchmark]"),
                  {{13, QStringLiteral("Lancer un benchmark")}},
                  QStringLiteral("Essaie ceci")},
        ParseCase{"OnlyChips",
                  QStringLiteral("[NAV:3:Températures] [NAV:23:Speedtest]"),
                  {{3, QStringLiteral("Températures")}, {23, QStringLiteral("Speedtest")}},
                  QString()},
        ParseCase{
            "LeadingZeros", QStringLiteral("[NAV:013:Bench]"), {{13, QStringLiteral("Bench")}}, QString()},
        ParseCase{"ManyLeadingZeros",
                  QStringLiteral("[NAV:0000000000000000000000013:Bench]"),
                  {{13, QStringLiteral("Bench")}},
                  QString()},
        ParseCase{"LargestId",
                  QStringLiteral("[NAV:9223372036854775807:x]"),
                  {{std::numeric_limits<qint64>::max(), QStringLiteral("x")}},
                  QString()},
        ParseCase{"BeyondSigned64Bits",
                  QStringLiteral("[NAV:9223372036854775808:Inerte]"),
                  {{std::nullopt, QStringLiteral("Inerte")}},
                  QString()},
        ParseCase{"LabelEndsAtTheFirstBracket",
                  QStringLiteral("[NAV:4:a]b]"),
                  {{4, QStringLiteral("a")}},
                  QStringLiteral("b]")},
        ParseCase{"LabelCannotCrossALine",
                  QStringLiteral("[NAV:4:deux\nlignes]"),
                  {},
                  QStringLiteral("[NAV:4:deux\nlignes]")},
        ParseCase{"EmptyLabelIsNoMarker", QStringLiteral("[NAV:4:]"), {}, QStringLiteral("[NAV:4:]")},
        ParseCase{"NegativeIsNoMarker", QStringLiteral("[NAV:-4:x]"), {}, QStringLiteral("[NAV:-4:x]")},
        ParseCase{
            "ReferencesHidden", QStringLiteral("Voir [1] et [12].\n"), {}, QStringLiteral("Voir  et .")},
        ParseCase{"BracketedWordsStay", QStringLiteral("[a] [1a]"), {}, QStringLiteral("[a] [1a]")},
        ParseCase{"ArabicDigitsAreNoReference", QStringLiteral("[\u0661]"), {}, QStringLiteral("[\u0661]")}),
    [](const auto& info) { return std::string(info.param.name); });

// The id is 64 bits wide, as a marker gives it, and the tab is an int, which is where the
// narrowing has to be guarded.
struct TargetCase {
    const char* name;
    qint64 id;
    int tab;
};

class NavTarget : public ::testing::TestWithParam<TargetCase> {};

// The range is tested before the id becomes an int, and every id too large for one gives kNoTab.
TEST_P(NavTarget, AnIdOutsideIntsRangeNamesNoTab) {
    EXPECT_EQ(navTargetTab(GetParam().id), GetParam().tab);
}

// Cut to 32 bits, 2^32 + 13 would become 13 and the chip would open a tab the answer never named;
// these rows catch such a cast. Within the range the id passes unchanged, even 99: whether a tab
// of that number exists is not decided here.
INSTANTIATE_TEST_SUITE_P(
    Ids, NavTarget,
    ::testing::Values(TargetCase{"Tab", 13, 13}, TargetCase{"OutsideTheTableButAnInt", 99, 99},
                      TargetCase{"LargestInt", 2147483647, 2147483647},
                      TargetCase{"JustAboveInt", 2147483648LL, kNoTab},
                      TargetCase{"TwoToTheThirtyTwoPlusThirteen", (qint64(1) << 32) + 13, kNoTab},
                      TargetCase{"TwoToTheThirtyTwoPlusSix", (qint64(1) << 32) + 6, kNoTab},
                      TargetCase{"Largest", std::numeric_limits<qint64>::max(), kNoTab}),
    [](const auto& info) { return std::string(info.param.name); });

// The runs are compared in order and in full, so a row also fixes where each cut falls and which
// blanks belong to which run.
struct RunCase {
    const char* name;
    QString text;
    QList<TextRun> runs;
};

// A run that is not a link carries no address at all, which is not the same as an empty one.
TextRun plain(const char* text) {
    return {Kind::Plain, QString::fromUtf8(text), std::nullopt};
}
TextRun bold(const char* text) {
    return {Kind::Bold, QString::fromUtf8(text), std::nullopt};
}
// A bare address in the text is its own label, so the text and the URL come from the same string.
TextRun link(const char* text) {
    return {Kind::Link, QString::fromUtf8(text), QUrl(QString::fromUtf8(text))};
}

// For a markdown link, where the label shown and the address opened differ.
TextRun named(const char* text, const char* address) {
    return {Kind::Link, QString::fromUtf8(text), QUrl(QString::fromUtf8(address))};
}

void PrintTo(const TextRun& run, std::ostream* os) {
    *os << int(run.kind) << ":\"" << run.text.toStdString() << '"';
    if (run.url) *os << " -> " << run.url->toString().toStdString();
}

class BubbleRuns : public ::testing::TestWithParam<RunCase> {};

// Nothing of the text may be lost between runs except the marks that were understood: the
// asterisks of a bold run, and the brackets and address of a markdown link.
TEST_P(BubbleRuns, CutsTheTextIntoPlainBoldAndLinks) {
    EXPECT_EQ(textRuns(GetParam().text), GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BubbleRuns,
    ::testing::Values(
        RunCase{"Plain", QStringLiteral("Bonjour"), {plain("Bonjour")}}, RunCase{"Empty", QString(), {}},
        RunCase{"Bold", QStringLiteral("a **b** c"), {plain("a "), bold("b"), plain(" c")}},
        RunCase{"BoldAcrossALineBreak", QStringLiteral("**deux\nlignes**"), {bold("deux\nlignes")}},
        RunCase{"SinglePairOfAsterisksAsTyped", QStringLiteral("un *mot* ici"), {plain("un *mot* ici")}},
        RunCase{"FourAsterisksAreNotBold", QStringLiteral("****"), {plain("****")}},
        RunCase{"LinkStopsBeforeAParenthesis",
                QStringLiteral("(voir https://vantrel.fr/aide)"),
                {plain("(voir "), link("https://vantrel.fr/aide"), plain(")")}},
        RunCase{"LinkKeepsATrailingStop",
                QStringLiteral("Va sur http://a.fr/x."),
                {plain("Va sur "), link("http://a.fr/x.")}},
        RunCase{"LinkStopsAtABracketAndABlank",
                QStringLiteral("[https://a.fr] https://b.fr c"),
                {plain("["), link("https://a.fr"), plain("] "), link("https://b.fr"), plain(" c")}},
        RunCase{"LinkWithoutHostIsOnlyStyled", QStringLiteral("https://"), {plain("https://")}},
        RunCase{"SchemeOnlyIsStyledNotOpened",
                QStringLiteral("http://:80"),
                {TextRun{Kind::Link, QStringLiteral("http://:80"), std::nullopt}}},
        RunCase{"BoldBeforeLink",
                QStringLiteral("**Lien** https://a.fr"),
                {bold("Lien"), plain(" "), link("https://a.fr")}},
        // Markdown links: their text as the link, for web addresses only.
        RunCase{"MarkdownLink",
                QStringLiteral("Voir [la page d'aide](http://vantrel.fr/aide)."),
                {plain("Voir "), named("la page d'aide", "http://vantrel.fr/aide"), plain(".")}},
        RunCase{"MarkdownLinkHttpsUpperCaseScheme",
                QStringLiteral("[Aide](HTTPS://vantrel.fr/a?b=1&c=2)"),
                {named("Aide", "HTTPS://vantrel.fr/a?b=1&c=2")}},
        RunCase{"TwoMarkdownLinks",
                QStringLiteral("[a](https://a.fr) et [b](https://b.fr)"),
                {named("a", "https://a.fr"), plain(" et "), named("b", "https://b.fr")}},
        RunCase{"MarkdownJavascriptStaysText",
                QStringLiteral("[clic](javascript:alert(1))"),
                {plain("[clic](javascript:alert(1))")}},
        RunCase{"MarkdownOtherSchemesStayText",
                QStringLiteral("[f](file:///C:/x) [m](mailto:a@b.fr) [r](/relatif)"),
                {plain("[f](file:///C:/x)"), plain(" "), plain("[m](mailto:a@b.fr)"), plain(" "),
                 plain("[r](/relatif)")}},
        RunCase{"MarkdownWithoutHostStaysText", QStringLiteral("[x](https://)"), {plain("[x](https://)")}},
        RunCase{"MarkdownLabelWithMarkup",
                QStringLiteral("[<b>gras</b>](https://a.fr)"),
                {named("<b>gras</b>", "https://a.fr")}},
        RunCase{"BracketsWithoutAddressStay", QStringLiteral("[a] (b)"), {plain("[a] (b)")}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rich text is read as HTML, so each kind of run has to be escaped: the answer comes from a
// service, and a tag in it must show as text.
TEST(BubbleRichText, EscapesEverythingAndKeepsLineBreaks) {
    const QList<TextRun> runs = {plain("<img src=x> & \"q\"\nfin"), bold("<b>"),
                                 link("https://a.fr/?q=<x>&y=\"1\"")};
    const QString html = richText(runs, QStringLiteral("#818cf8"));
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    // The line break becomes a tag only after the escaping; the other way round, that tag would
    // itself be shown as text.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;img src=x&gt; &amp; &quot;q&quot;<br>fin")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b style=\"font-weight:700\">&lt;b&gt;</b>")));
    // The address passes through two encodings: the URL turns the angle brackets and quotes into
    // %3C, %3E and %22, then the HTML turns the ampersand into &amp;. Without the first, the quote
    // would end the attribute.
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://a.fr/?q=%3Cx%3E&amp;y=%221%22\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("color:#818cf8;text-decoration:underline")));
}

// A markdown link shows its text as the link, escaped like every text of the service's; the address
// the label points at is the link's, and the text around stays text.
TEST(BubbleRichText, AMarkdownLinkShowsItsTextEscapedAsTheLink) {
    // Goes through the cutting and the writing together, with a tag in a link's label, a refused
    // scheme and a tag in the plain text.
    const QString html = richText(textRuns(QStringLiteral("Voir [<img src=x> l'aide](http://vantrel.fr/aide) "
                                                          "ou [ça](javascript:alert(1)) <script>")),
                                  QStringLiteral("#818cf8"));
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("<a href=\"http://vantrel.fr/aide\" style=\"color:#818cf8;"
                                     "text-decoration:underline\">&lt;img src=x&gt; l'aide</a>")))
        << html.toStdString();
    // The refused link stays visible, so its words do occur in the result. With a closing quote
    // after them they could only be the end of an attribute, and that is what must not appear.
    EXPECT_FALSE(html.contains(QStringLiteral("javascript:alert(1)\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("[ça](javascript:alert(1)) &lt;script&gt;")));
    // One anchor in all: the accepted link has one and the refused one has none.
    EXPECT_EQ(html.count(QStringLiteral("<a ")), 1);
}

}  // namespace chat_markup_test
}  // namespace vantrel::testing
