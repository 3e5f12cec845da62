// The temperature module's archive download against a loopback server: the redirect chain, the size
// floor, the stall limit, the archive's first bytes and digest, and what the user is told meanwhile.
#include "app/services/boost/elevated_script.h"
#include "app/services/hwinfo_service.h"
#include "tests/support/async.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/unit_text.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;
using Reply = FakeWebService::Reply;

// An archive as far as the download can tell: "PK" first, then filler.
std::string archiveOf(size_t bytes) {
    // Needs at least two bytes. Archives of different sizes have different digests, which the
    // tests use to serve one that passes every other check.
    std::string body(bytes, 'x');
    body[0] = 'P';
    body[1] = 'K';
    return body;
}

// One call of the download's progress callback, kept in order of arrival.
struct Progressed {
    double fraction;
    QString text;
};

// A test registers its replies on `web`, calls serveFrom() to point the service at them, then
// download(). The archive source is static state, so TearDown gives the service its own back.
class ModuleDownloadLoopback : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    void TearDown() override { HwinfoService::setArchiveSourceForTesting(std::nullopt); }

    QString url(const std::string& path) const { return web.baseUrl() + QString::fromStdString(path); }

    // The source: these paths of the loopback server, the digest of `archive`.
    void serveFrom(const QStringList& paths, const std::string& archive,
                   std::chrono::milliseconds stall = 45s) {
        HwinfoService::ArchiveSource source;
        for (const QString& path : paths) source.urls << url(path.toStdString());
        // Taken from the archive passed in, not from what the server sends, so a test can serve
        // other bytes and expect them to be refused.
        source.sha256 = BoostService::_sha256Hex(QByteArray::fromStdString(archive));
        source.stall = stall;
        // The loopback server is reached over plain HTTP, which the download refuses without this.
        source.allowHttp = true;
        HwinfoService::setArchiveSourceForTesting(source);
    }

    // Gives nullopt on success and otherwise the reason as text. Reports add up in `progress` over
    // several calls, as nothing clears it between them.
    std::optional<QString> download() {
        return await(HwinfoService::_downloadArchive(path(), [this](double fraction, QString text) {
            progress.push_back({fraction, text});
        }));
    }

    QString path() const { return folder.filePath(QStringLiteral("module_temp.zip")); }
    // A missing or unreadable file gives the same empty result as an empty one; a test that needs
    // the difference asks QFile::exists.
    QByteArray written() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    FakeWebService web{false};
    QTemporaryDir folder;
    std::vector<Progressed> progress;
};

TEST_F(ModuleDownloadLoopback, AnArchiveOfExactlyTheFloorArrivesWithItsProgress) {
    const std::string archive = archiveOf(512'000);
    web.on("GET", "/m.zip", Reply::text(200, archive, "application/zip"));
    serveFrom({"/m.zip"}, archive);
    EXPECT_EQ(download(), std::nullopt);
    EXPECT_EQ(written(), QByteArray::fromStdString(archive));
    // At least two reports: the one made while connecting and the one at the full size.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front().text, "Connexion au serveur Vantrel...");
    EXPECT_EQ(progress.back().text, nb("Téléchargement 0,5_Mo / 0,5_Mo"));
    // With every byte received the fraction is 0.8, not 1: the download reports only within 0.1 to
    // 0.8.
    EXPECT_DOUBLE_EQ(progress.back().fraction, 0.8);
    for (const Progressed& p : progress) EXPECT_TRUE(p.fraction >= 0.1 && p.fraction <= 0.8) << p.fraction;
    // The archive is asked for as a file, by the application's own agent.
    const auto request = web.lastRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("user-agent"), "Mozilla/5.0 Vantrel");
    EXPECT_EQ(request->header("accept"), "application/octet-stream,application/zip,*/*");
}

TEST_F(ModuleDownloadLoopback, WithoutADeclaredLengthTheBodyStillArrives) {
    const std::string archive = archiveOf(300'000);
    Reply reply = Reply::text(200, archive, "application/zip");
    // A chunked reply declares no length, so there is no total to measure against: the text gives
    // only the amount received, and the fraction ends at 0.5.
    reply.chunked = true;
    web.on("GET", "/m.zip", reply);
    serveFrom({"/m.zip"}, archive);
    EXPECT_EQ(download(), std::nullopt);
    EXPECT_EQ(written().size(), 300'000);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().text, nb("Téléchargement 0,3_Mo"));
    EXPECT_DOUBLE_EQ(progress.back().fraction, 0.5);
}

TEST_F(ModuleDownloadLoopback, RedirectsAreFollowedAbsoluteOrRelativeToTheListedAddress) {
    const std::string archive = archiveOf(600'000);
    // The relative hop is read against the listed address (/releases/latest/m.zip), not the hop that sent it.
    web.on("GET", "/releases/latest/m.zip", Reply::redirect(url("/cdn/one").toStdString()));
    web.on("GET", "/cdn/one", Reply::redirect("files/m.zip", 301));
    web.on("GET", "/releases/latest/files/m.zip", Reply::text(200, archive, "application/zip"));
    serveFrom({"/releases/latest/m.zip"}, archive);
    EXPECT_EQ(download(), std::nullopt);
    EXPECT_EQ(written().size(), 600'000);
    // This is where the hop would have led if it were read against /cdn/one, the address that sent
    // it.
    EXPECT_TRUE(web.requestsTo("/cdn/files/m.zip").empty());
    // Only the first request asks for an archive by type.
    EXPECT_FALSE(web.requestsTo("/cdn/one").front().header("accept"));
}

TEST_F(ModuleDownloadLoopback, FiveRedirectsAreFollowedASixthIsNot) {
    const std::string archive = archiveOf(512'000);
    for (int hop = 0; hop < 6; ++hop)
        web.on("GET", "/hop" + std::to_string(hop), Reply::redirect("/hop" + std::to_string(hop + 1)));
    // Replaces the redirect the loop registered for /hop5. The way from /hop0 to /hop5 is then
    // exactly five redirects, the most that is followed.
    web.on("GET", "/hop5", Reply::text(200, archive, "application/zip"));
    serveFrom({"/hop0"}, archive);
    EXPECT_EQ(download(), std::nullopt);

    // The same five hops now end on a sixth redirect. The count starts afresh with each download,
    // so the first one takes nothing from this limit.
    web.on("GET", "/hop5", Reply::redirect("/hop6"));
    web.on("GET", "/hop6", Reply::text(200, archive, "application/zip"));
    EXPECT_EQ(download(), "Trop de redirections");
    // The limit is applied before the request, so the sixth target is not even asked.
    EXPECT_EQ(web.requestsTo("/hop6").size(), 0u);
}

// A server that redirects for ever, each time to a new address: the sixth redirect is not followed.
TEST_F(ModuleDownloadLoopback, ARedirectLoopEndsAfterFiveHops) {
    web.on("GET", "/loop", [](const FakeWebService::Request& request) {
        const int n = std::stoi(request.param("n").value_or("0"));
        return Reply::redirect("/loop?n=" + std::to_string(n + 1));
    });
    // No archive is ever served here, so this one only provides a well-formed digest.
    serveFrom({"/loop?n=0"}, archiveOf(512'000));
    EXPECT_EQ(download(), "Trop de redirections");
    std::set<std::string> asked;
    for (const auto& request : web.requestsTo("/loop")) asked.insert(*request.param("n"));
    // Six addresses for five redirects: the listed one, n=0, and the five that were followed.
    EXPECT_EQ(asked, (std::set<std::string>{"0", "1", "2", "3", "4", "5"}));
    EXPECT_TRUE(written().isEmpty());
}

// Qt's client keeps one of several "location" values; wherever it leads, only the pinned archive passes.
TEST_F(ModuleDownloadLoopback, ARedirectWithTwoAddressesLeadsNowhereButToThePinnedArchive) {
    const std::string archive = archiveOf(512'000);
    Reply reply = Reply::redirect("/a.zip");
    // Adds a second Location next to the one that redirect() sets.
    reply.headers.emplace_back("Location", "/b.zip");
    web.on("GET", "/m.zip", reply);
    // Both targets start with "PK" and are above the floor, at 512,001 and 512,002 bytes, so only
    // the digest can tell them from the pinned archive.
    web.on("GET", "/a.zip", Reply::text(200, archiveOf(512'001), "application/zip"));
    web.on("GET", "/b.zip", Reply::text(200, archiveOf(512'002), "application/zip"));
    serveFrom({"/m.zip"}, archive);
    EXPECT_EQ(download(), "Fichier téléchargé invalide");
    // The sum leaves open which address is kept, but exactly one of them may be asked.
    EXPECT_EQ(web.requestsTo("/a.zip").size() + web.requestsTo("/b.zip").size(), 1u);
}

struct FailureCase {
    const char* name;
    // A function rather than a ready reply, so the large bodies are built only when their case
    // runs.
    std::function<Reply()> reply;
    const char* reason;
    bool fileKept;  // the attempt got as far as writing the archive
};

class ModuleDownloadLoopbackFailure : public ModuleDownloadLoopback,
                                      public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ModuleDownloadLoopbackFailure, EndsWithItsReason) {
    web.on("GET", "/m.zip", GetParam().reply());
    // The digest a whole, untouched archive of that size would have.
    serveFrom({"/m.zip"}, archiveOf(600'000), 300ms);
    EXPECT_EQ(download(), nb(GetParam().reason));
    EXPECT_EQ(QFile::exists(path()), GetParam().fileKept);
}

// Without a declared length a body cannot be turned down for its size up front. That is why the
// one-byte "P" ends as an invalid file that was written, while 511,999 declared bytes are refused
// before any file exists.
Reply chunkedReply(std::string body, std::chrono::milliseconds trickle = 0ms) {
    Reply reply = Reply::text(200, std::move(body), "application/zip");
    reply.chunked = true;
    reply.trickle = trickle;
    return reply;
}

// The last value follows how far each attempt got: refused on its status, its declared size or a
// silent server, it leaves no file; refused on its content or stalled in mid-body, it leaves what
// was written.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleDownloadLoopbackFailure,
    ::testing::Values(
        FailureCase{"NotFound", [] { return Reply::text(404, "none"); }, "HTTP 404", false},
        FailureCase{"RedirectWithoutAddressEndsOnItsStatus",
                    [] {
                        // A redirect status without a Location gives nothing to follow, so the
                        // status itself becomes the reason.
                        Reply r = Reply::text(302, "");
                        return r;
                    },
                    "HTTP 302", false},
        FailureCase{"OneByteUnderTheFloor",
                    [] { return Reply::text(200, archiveOf(511'999), "application/zip"); },
                    "Fichier trop petit (511999 octets)", false},
        FailureCase{"NotAZip", [] { return Reply::text(200, std::string(600'000, 'M'), "application/zip"); },
                    "Fichier téléchargé invalide", true},
        FailureCase{"ShortWithoutLength", [] { return chunkedReply("P"); }, "Fichier téléchargé invalide",
                    true},
        FailureCase{"DigestDiffers",
                    [] {
                        // Right length and right first bytes, with only the last byte changed:
                        // every check but the digest lets it through.
                        std::string body = archiveOf(600'000);
                        body.back() = 'y';
                        return Reply::text(200, body, "application/zip");
                    },
                    "Fichier téléchargé invalide", true},
        FailureCase{"SilentServer", [] { return Reply::silence(); },
                    "Délai dépassé : rien reçu pendant 0,3_s", false},
        FailureCase{"StallMidBody", [] { return chunkedReply(archiveOf(600'000), 2s); },
                    "Délai dépassé : rien reçu pendant 0,3_s", true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(ModuleDownloadLoopback, TheNextAddressIsTriedAndTheLastReasonKept) {
    const std::string archive = archiveOf(512'000);
    web.on("GET", "/first.zip", Reply::text(503, "busy"));
    web.on("GET", "/second.zip", Reply::text(200, archive, "application/zip"));
    serveFrom({"/first.zip", "/second.zip"}, archive);
    EXPECT_EQ(download(), std::nullopt);

    // Now both addresses fail, with 503 and then 404, and only the reason of the last one is
    // reported.
    web.on("GET", "/second.zip", Reply::text(404, "gone"));
    EXPECT_EQ(download(), "HTTP 404");
}

TEST_F(ModuleDownloadLoopback, WithoutAPinnedDigestNothingIsFetched) {
    const std::string archive = archiveOf(512'000);
    web.on("GET", "/m.zip", Reply::text(200, archive, "application/zip"));
    serveFrom({"/m.zip"}, archive);
    // A copy of the source serveFrom() has just set, so that the digest is the only thing that
    // changes in the loop.
    HwinfoService::ArchiveSource source = HwinfoService::archiveSource();
    // None of these can be a SHA-256 in hexadecimal, which has 64 characters: they have none,
    // three and 65.
    const QStringList digests{QString(), QStringLiteral("abc"), QString(source.sha256 + QStringLiteral("0"))};
    EXPECT_TRUE(HwinfoService::installAvailable()) << "the pinned source";
    for (const QString& digest : digests) {
        source.sha256 = digest;
        HwinfoService::setArchiveSourceForTesting(source);
        // Not offered at all: the tab says the install is unavailable in this version.
        EXPECT_FALSE(HwinfoService::installAvailable()) << digest.toStdString();
        EXPECT_EQ(download(), "empreinte de l'archive non configurée");
    }
    // The digest is checked before any connection, so not one of the three attempts reached the
    // server.
    EXPECT_TRUE(web.requests().empty());
    // The build's own source ships no digest here.
    HwinfoService::setArchiveSourceForTesting(std::nullopt);
    EXPECT_FALSE(HwinfoService::installAvailable());
}

TEST_F(ModuleDownloadLoopback, AnAddressOtherThanHttpsIsRefusedUnlessAllowed) {
    serveFrom({"/m.zip"}, archiveOf(512'000));
    HwinfoService::ArchiveSource source = HwinfoService::archiveSource();
    // Address and digest stay valid, so only the plain HTTP scheme can be the cause of the
    // refusal.
    source.allowHttp = false;
    HwinfoService::setArchiveSourceForTesting(source);
    EXPECT_EQ(download(), "Adresse refusée");
    EXPECT_TRUE(web.requests().empty());
}

}  // namespace
}  // namespace vantrel::testing
