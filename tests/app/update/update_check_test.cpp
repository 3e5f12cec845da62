/*
 * Serves replies for /update.json, good and broken, and checks what the update service makes of
 * them and what it sends to get them. Each row of the table runs the detailed check, which gives a
 * status and an optional update, and then the public form, which has to give the same optional
 * update. Small helpers build the reply and the expected update, so a row states little more than
 * what makes it special. Two further tests look at the request itself and at the version
 * comparison on its own.
 */
#include "app/services/update_service.h"
#include "tests/support/web_test.h"

#include <QDateTime>

#include <optional>
#include <string>

namespace vantrel::testing {
namespace update_check {

// One manifest reply and what the check makes of it.
struct ManifestCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters and digits.
    std::string name;
    Reply reply;
    UpdateCheckStatus status;
    // Left out by the rows that end as SameVersion or Failed: for them an update that comes along
    // with the status is an error too.
    std::optional<UpdateInfo> info = std::nullopt;
};

// The defaults are what a manifest without the optional members must give: no changelog, no
// address, not mandatory, no digest. A row passes just the values it expects to differ.
UpdateInfo published(QString version, QStringList changelog = {}, QString url = {}, bool mandatory = false,
                     std::optional<QString> sha256 = std::nullopt) {
    UpdateInfo info;
    info.latest_version = std::move(version);
    info.changelog = std::move(changelog);
    info.download_url = std::move(url);
    info.mandatory = mandatory;
    info.sha256 = std::move(sha256);
    return info;
}

Reply manifest(WireJson members) {
    return Reply::json(members);
}

class ManifestReplies : public WebTest, public ::testing::WithParamInterface<ManifestCase> {};

TEST_P(ManifestReplies, GiveTheUpdateOrTellFailureFromSameVersion) {
    on("GET", "/update.json", GetParam().reply);
    // The status has to be compared here, because the public form below gives nothing both for our
    // own version and for a failed check.
    const UpdateCheckResult result = await(UpdateService::checkForUpdateResult());
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.info, GetParam().info);
    // The public form only tells "an update" from "nothing to show".
    on("GET", "/update.json", GetParam().reply);
    EXPECT_EQ(await(UpdateService::checkForUpdate()), GetParam().info);
}

// A std::string because it goes into the JSON; the expected update turns the same value into a
// QString.
const std::string kUrl = "https://vantrel.fr/dl/Vantrel-Setup-1.2.0.exe";
using S = UpdateCheckStatus;

INSTANTIATE_TEST_SUITE_P(
    Manifests, ManifestReplies,
    ::testing::Values(
        ManifestCase{"SameVersionWithSpaces", manifest({{"latest_version", "  1.1.5 BÊTA \t"}}),
                     S::SameVersion},
        ManifestCase{"SameVersionOtherCaseIsAnUpdate", manifest({{"latest_version", "1.1.5 bêta"}}),
                     S::UpdateAvailable, published(QStringLiteral("1.1.5 bêta"))},
        ManifestCase{"LowerVersionIsOffered",
                     manifest({{"latest_version", " 1.0.9 "},
                               {"changelog", {"Correctifs", 3, "Nouveau thème", nullptr}},
                               {"download_url", kUrl},
                               {"mandatory", true}}),
                     S::UpdateAvailable,
                     published(QStringLiteral("1.0.9"),
                               {QStringLiteral("Correctifs"), QStringLiteral("Nouveau thème")},
                               QString::fromStdString(kUrl), true)},
        ManifestCase{"MandatoryAsTextIsNotMandatory",
                     manifest({{"latest_version", "1.2.0"}, {"mandatory", "true"}, {"changelog", nullptr}}),
                     S::UpdateAvailable, published(QStringLiteral("1.2.0"))},
        ManifestCase{"DigestInCapitalsWithSpaces",
                     manifest({{"latest_version", "1.2.0"}, {"sha256", "  ABCDEF0123  "}}),
                     S::UpdateAvailable,
                     published(QStringLiteral("1.2.0"), {}, {}, false, QStringLiteral("abcdef0123"))},
        ManifestCase{"EmptyDigestIsNone", manifest({{"latest_version", "1.2.0"}, {"sha256", "   "}}),
                     S::UpdateAvailable, published(QStringLiteral("1.2.0"))},
        ManifestCase{"HtmlByContentType",
                     Reply::text(200, R"({"latest_version":"1.2.0"})", "Text/HTML; charset=utf-8"),
                     S::Failed},
        ManifestCase{"HtmlByDoctypeInCapitals",
                     Reply::text(200, "  \n<!DOCTYPE HTML><html><body>Portail</body></html>", "text/plain"),
                     S::Failed},
        ManifestCase{"HtmlTagFirst", Reply::text(200, "<HTML><body>x</body></HTML>", "application/json"),
                     S::Failed},
        ManifestCase{"NotAnObject", Reply::json(WireJson::array({"1.2.0"})), S::Failed},
        ManifestCase{"NotJson", Reply::text(200, "latest_version=1.2.0"), S::Failed},
        ManifestCase{"VersionMissing", manifest({{"changelog", {"x"}}}), S::Failed},
        ManifestCase{"VersionBlank", manifest({{"latest_version", "   "}}), S::Failed},
        ManifestCase{"VersionNotText", manifest({{"latest_version", 120}}), S::Failed},
        ManifestCase{"ChangelogAsText", manifest({{"latest_version", "1.2.0"}, {"changelog", "Correctifs"}}),
                     S::Failed},
        ManifestCase{"UrlNotText",
                     manifest({{"latest_version", "1.2.0"}, {"download_url", {{"href", kUrl}}}}), S::Failed},
        ManifestCase{"DigestNotText", manifest({{"latest_version", "1.2.0"}, {"sha256", 12}}), S::Failed},
        ManifestCase{"WrongTypeWithOurVersionIsAFailure",
                     manifest({{"latest_version", "1.1.5 BÊTA"}, {"changelog", 1}}), S::Failed},
        ManifestCase{"Status500", Reply::json({{"latest_version", "1.2.0"}}, 500), S::Failed},
        ManifestCase{"Silence", Reply::silence(), S::Failed}),
    [](const auto& info) { return info.param.name; });

TEST_F(WebTest, TheManifestIsAskedForWithoutAnyCacheAndWithoutToken) {
    // The clock is read on both sides of the call, so the stamp sent as "t" must lie between the
    // two readings. The result of the check is dropped; only its request matters here.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    await(UpdateService::checkForUpdateResult());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const auto requests = web->requestsTo("/update.json");
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    // A missing "t" becomes 0 and fails the lower bound below, instead of throwing here.
    const qint64 stamp = std::stoll(r.param("t").value_or("0"));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(r.header("Cache-Control"), "no-cache, no-store, must-revalidate");
    EXPECT_EQ(r.header("Pragma"), "no-cache");
    EXPECT_EQ(r.header("Expires"), "0");
    EXPECT_FALSE(r.header("Authorization").has_value());
    EXPECT_FALSE(r.header("Content-Type").has_value());
}

// Spaces and line ends around the text do not count, but everything inside does: "BETA" without
// its accent is another version, and so is the bare number.
TEST(UpdateVersions, OnlyTheExactTrimmedTextIsOurs) {
    EXPECT_TRUE(UpdateService::_versionsEqual(QStringLiteral(" 1.1.5 BÊTA\n")));
    EXPECT_FALSE(UpdateService::_versionsEqual(QStringLiteral("1.1.5 BETA")));
    EXPECT_FALSE(UpdateService::_versionsEqual(QStringLiteral("1.1.5")));
}

}  // namespace update_check
}  // namespace vantrel::testing
