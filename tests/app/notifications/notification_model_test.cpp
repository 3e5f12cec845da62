/*
 * Checks how an announcement goes from server JSON to what a screen can show: fromJson reads the
 * members, notificationSeverityColor picks a colour, _extractNotificationLinks finds the links in
 * a text and _notificationLinkUri turns one link into a web address. Reading is lenient except for
 * the id, without which an exception refuses the announcement. The parameterised tables hold each
 * input beside the exact result expected.
 */
#include "app/models/vantrel_notification.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

VantrelNotification parse(const char* json) {
    return VantrelNotification::fromJson(Json::parse(json));
}

TEST(VantrelNotification, ReadsEveryMember) {
    const auto n = parse(R"({"id":42,"title":"Maintenance","body":"Ce soir","severity":"warning",
                             "created_at":"2026-05-01 21:30:00","read":true})");
    EXPECT_EQ(n.id, 42);
    EXPECT_EQ(n.title, QStringLiteral("Maintenance"));
    EXPECT_EQ(n.body, QStringLiteral("Ce soir"));
    EXPECT_EQ(n.severity, QStringLiteral("warning"));
    ASSERT_TRUE(n.created_at);
    // The text names no time zone and is read as local time, so the expected value holds in
    // whichever zone the test runs.
    EXPECT_EQ(*n.created_at, QDateTime(QDate(2026, 5, 1), QTime(21, 30), Qt::LocalTime));
    EXPECT_TRUE(n.read);
}

TEST(VantrelNotification, MissingMembersTakeTheirDefaults) {
    const auto n = parse(R"({"id":7,"title":null})");
    EXPECT_EQ(n.title, QString());
    EXPECT_EQ(n.body, QString());
    EXPECT_EQ(n.severity, QStringLiteral("info"));
    EXPECT_FALSE(n.created_at);
    EXPECT_FALSE(n.read);
}

TEST(VantrelNotification, LooseMembersAreReadThroughTheirText) {
    const auto n = parse(R"({"id":12.9,"title":5,"severity":null,"read":"true","created_at":"demain"})");
    EXPECT_EQ(n.id, 12);  // truncated
    EXPECT_EQ(n.title, QStringLiteral("5"));
    EXPECT_EQ(n.severity, QStringLiteral("info"));
    EXPECT_FALSE(n.read);  // only the JSON value true counts
    EXPECT_FALSE(n.created_at);
}

TEST(VantrelNotification, IdThatIsNotANumberMakesItUnusable) {
    // Text is not converted here, unlike the number 5 accepted as a title above: "12" throws just
    // as a missing or null id does.
    EXPECT_THROW(parse(R"({"id":"12"})"), NotificationFormatError);
    EXPECT_THROW(parse(R"({"title":"x"})"), NotificationFormatError);
    EXPECT_THROW(parse(R"({"id":null})"), NotificationFormatError);
}

struct SeverityCase {
    const char* severity;
    QRgb color;
};
class Severity : public ::testing::TestWithParam<SeverityCase> {};

TEST_P(Severity, PicksTheColour) {
    EXPECT_EQ(notificationSeverityColor(QString::fromUtf8(GetParam().severity)).rgba(), GetParam().color);
}

// Matching is exact: "DANGER" does not get the red of "danger" but the blue of "info", as do
// unknown and empty severities.
INSTANTIATE_TEST_SUITE_P(Colours, Severity,
                         ::testing::Values(SeverityCase{"danger", 0xFFE53935},
                                           SeverityCase{"warning", 0xFFF59E0B},
                                           SeverityCase{"success", 0xFF22C55E},
                                           SeverityCase{"info", 0xFF3B82F6},
                                           SeverityCase{"critical", 0xFF3B82F6}, SeverityCase{"", 0xFF3B82F6},
                                           SeverityCase{"DANGER", 0xFF3B82F6}));

struct LinksCase {
    const char* text;
    std::vector<const char*> links;
};
class ExtractLinks : public ::testing::TestWithParam<LinksCase> {};

TEST_P(ExtractLinks, FindsEachLinkOnce) {
    QStringList expected;
    for (const char* l : GetParam().links) expected << QString::fromUtf8(l);
    EXPECT_EQ(_extractNotificationLinks(QString::fromUtf8(GetParam().text)), expected);
}

// Closing punctuation is cut before duplicates are dropped: the second /news loses its dot, equals
// the first and is listed once. A closing bracket ends a link, so x]y keeps only x, and letter
// case is left as written. The no-break spaces U+00A0 and U+202F end a link as an ordinary space
// does.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExtractLinks,
    ::testing::Values(
        LinksCase{"Rien ici.", {}},
        LinksCase{"Voir https://vantrel.fr/news et https://vantrel.fr/news.", {"https://vantrel.fr/news"}},
        LinksCase{"Lien (https://vantrel.fr/a) ici", {"https://vantrel.fr/a"}},
        LinksCase{"[doc](HTTP://Example.com/x]y) <http://a.b/c>", {"HTTP://Example.com/x", "http://a.b/c"}},
        LinksCase{"Allez sur www.vantrel.fr!?", {"www.vantrel.fr"}},
        LinksCase{"deux: http://a.fr, https://b.fr;\nfin", {"http://a.fr", "https://b.fr"}},
        LinksCase{"ftp://x.fr n'est pas un lien web", {}},
        LinksCase{"Nouveau sur https://vantrel.fr\u00A0! Et www.vantrel.fr/a\u202F: oui",
                  {"https://vantrel.fr", "www.vantrel.fr/a"}}));

struct UriCase {
    const char* link;
    const char* url;  // empty: invalid
};
class LinkUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(LinkUri, MakesAWebAddressOrNone) {
    const auto url = _notificationLinkUri(QString::fromUtf8(GetParam().link));
    if (*GetParam().url == '\0') {
        // The message is built only when the check fails, which is when url holds a value to
        // print.
        EXPECT_FALSE(url) << url->toString().toStdString();
    } else {
        ASSERT_TRUE(url);
        EXPECT_EQ(url->toString(), QString::fromUtf8(GetParam().url));
    }
}

// A link starting with www gets https, and outer spaces are trimmed. Scheme and host come out in
// lower case, a bare | becomes %7C, and a link with no host or with a scheme such as javascript
// gives no address.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkUri,
    ::testing::Values(UriCase{"www.vantrel.fr", "https://www.vantrel.fr"},
                      UriCase{"  https://vantrel.fr/a?b=1  ", "https://vantrel.fr/a?b=1"},
                      UriCase{"HTTP://Vantrel.fr", "http://vantrel.fr"}, UriCase{"", ""}, UriCase{"   ", ""},
                      UriCase{"https://", ""}, UriCase{"javascript:alert(1)", ""},
                      UriCase{"https://a.com/?q=a|b", "https://a.com/?q=a%7Cb"}));

}  // namespace
}  // namespace vantrel
