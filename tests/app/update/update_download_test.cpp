#include "app/platform/windows_facilities.h"
#include "app/services/update_service.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/temp_home.h"
#include "tests/support/web_test.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace update_download {

// --- The address gate, as a pure table ------------------------------------------------------------

struct GateCase {
    std::string name;
    QString url;
    bool allowed;
};

class DownloadGateTable : public ::testing::TestWithParam<GateCase> {};

TEST_P(DownloadGateTable, OnlyHttpsToAnAllowedHostPasses) {
    // The list is passed in, so this table does not depend on the hosts the application ships
    // with.
    const QStringList hosts{QStringLiteral("vantrel.fr"), QStringLiteral("www.vantrel.fr"),
                            QStringLiteral("github.com")};
    // StrictMode keeps QUrl from repairing a malformed address, so the gate is given the text as
    // it was written.
    EXPECT_EQ(UpdateService::_isAllowedDownloadUrl(QUrl(GetParam().url, QUrl::StrictMode), hosts),
              GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DownloadGateTable,
    ::testing::Values(
        GateCase{"HttpsAllowed", QStringLiteral("https://vantrel.fr/dl/Setup.exe"), true},
        GateCase{"HostInCapitals", QStringLiteral("https://WWW.Vantrel.FR/dl/Setup.exe"), true},
        GateCase{"WithPortAndQuery", QStringLiteral("https://github.com:443/r/x?y=1"), true},
        GateCase{"PlainHttp", QStringLiteral("http://vantrel.fr/dl/Setup.exe"), false},
        GateCase{"OtherScheme", QStringLiteral("ftp://vantrel.fr/dl/Setup.exe"), false},
        GateCase{"HostNotAllowed", QStringLiteral("https://evil.example/Setup.exe"), false},
        GateCase{"AllowedNameAsSubdomain", QStringLiteral("https://vantrel.fr.evil.example/a.exe"), false},
        GateCase{"AllowedNameAsUserInfo", QStringLiteral("https://vantrel.fr@evil.example/a.exe"), false},
        GateCase{"Unparsable", QStringLiteral("https://vantrel .fr/a b.exe"), false},
        GateCase{"NoHost", QStringLiteral("https:///Setup.exe"), false},
        GateCase{"Relative", QStringLiteral("/dl/Setup.exe"), false}, GateCase{"Empty", QString(), false}),
    [](const auto& info) { return info.param.name; });

// The table above matches an address in capitals against lower-case entries. This holds the
// shipped list to the same form, without blanks or empty names, and fails if the list itself is
// empty.
TEST(DownloadGate, TheShippedHostsAreLowerCaseNames) {
    const QStringList hosts = UpdateService::allowedDownloadHosts();
    ASSERT_FALSE(hosts.isEmpty());
    for (const QString& host : hosts) {
        EXPECT_EQ(host, host.trimmed().toLower());
        EXPECT_FALSE(host.isEmpty());
    }
}

struct NameCase {
    std::string name;
    QString url;
    // The name to save under: the one from the address, or "Vantrel-Setup.exe" when that one
    // cannot be used.
    QString file;
};

class InstallerNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(InstallerNames, TheLastSegmentWhenItIsAnExe) {
    EXPECT_EQ(UpdateService::_installerFileName(QUrl(GetParam().url)), GetParam().file);
}

// Only the path counts, so "download.php?file=Setup.exe" gives the default name. Percent encoding
// stays as written and is not turned into a space. A colon would name an alternate stream of a
// file on Windows. A device name is judged by what stands before the first dot, whatever its case:
// "lpt9.setup.exe" is refused for "lpt9", while "CONSOLE" and "COM10" are ordinary names.
INSTANTIATE_TEST_SUITE_P(
    Names, InstallerNames,
    ::testing::Values(
        NameCase{"CapitalExeKept", QStringLiteral("https://vantrel.fr/dl/Vantrel-1.2.EXE"),
                 QStringLiteral("Vantrel-1.2.EXE")},
        NameCase{"ScriptWithQuery", QStringLiteral("https://vantrel.fr/download.php?file=Setup.exe"),
                 QStringLiteral("Vantrel-Setup.exe")},
        NameCase{"PercentEncodingKept", QStringLiteral("https://vantrel.fr/dl/Vantrel%20Setup.exe"),
                 QStringLiteral("Vantrel%20Setup.exe")},
        NameCase{"FolderOnly", QStringLiteral("https://vantrel.fr/dl/"), QStringLiteral("Vantrel-Setup.exe")},
        NameCase{"AlternateStream", QStringLiteral("https://vantrel.fr/dl/a:b.exe"),
                 QStringLiteral("Vantrel-Setup.exe")},
        // Windows opens the device, not a file, for these names in any folder.
        NameCase{"ConsoleDevice", QStringLiteral("https://vantrel.fr/dl/CON.exe"),
                 QStringLiteral("Vantrel-Setup.exe")},
        NameCase{"NullDeviceInLowerCase", QStringLiteral("https://vantrel.fr/dl/nul.EXE"),
                 QStringLiteral("Vantrel-Setup.exe")},
        NameCase{"SerialPort", QStringLiteral("https://vantrel.fr/dl/COM1.exe"),
                 QStringLiteral("Vantrel-Setup.exe")},
        NameCase{"PrinterPortWithDots", QStringLiteral("https://vantrel.fr/dl/lpt9.setup.exe"),
                 QStringLiteral("Vantrel-Setup.exe")},
        NameCase{"ConsoleInput", QStringLiteral("https://vantrel.fr/dl/CONIN$.exe"),
                 QStringLiteral("Vantrel-Setup.exe")},
        NameCase{"DeviceNameInsideAName", QStringLiteral("https://vantrel.fr/dl/CONSOLE.exe"),
                 QStringLiteral("CONSOLE.exe")},
        NameCase{"PortNumberTooLong", QStringLiteral("https://vantrel.fr/dl/COM10.exe"),
                 QStringLiteral("COM10.exe")}),
    [](const auto& info) { return info.param.name; });

// --- Downloads from the local fake service ----------------------------------------------------------

class DownloadTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        // The fake service speaks plain HTTP on the loopback address, which the shipped https-only
        // gate would refuse before any request.
        UpdateService::DownloadGate gate;
        gate.hosts = {QStringLiteral("127.0.0.1")};
        gate.allowHttp = true;
        UpdateService::setDownloadGateForTesting(gate);
        // Lets the step that starts the installer run on every platform the tests are built for.
        platform::overrideWindowsFacilitiesForTests(true);
        // 300 KiB with a pattern that repeats every 251 bytes (7 and 251 share no factor). That
        // length does not line up with blocks of a power of two, so pieces written in the wrong
        // order show up in the comparison and in the digest.
        payload = std::string(300 * 1024, '\0');
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(i * 7 % 251);
    }
    // The overrides are static and would reach the next test. The limits are reset here too,
    // although SetUp leaves them alone, because single tests shorten them.
    void TearDown() override {
        platform::overrideWindowsFacilitiesForTests(std::nullopt);
        UpdateService::setDownloadGateForTesting(std::nullopt);
        UpdateService::setDownloadLimitsForTesting(std::nullopt);
        WebTest::TearDown();
    }

    QString url(const QString& path) const { return web->baseUrl() + path; }
    // Lower-case hex of the payload as it is now; a test that wants another spelling changes the
    // text itself.
    QString digestOfPayload() const {
        return QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromStdString(payload), QCryptographicHash::Sha256).toHex());
    }
    // With `chunked` the reply carries no Content-Length, so the download cannot know how much is
    // still to come.
    void serve(const std::string& path, bool chunked = false) {
        Reply reply = Reply::text(200, payload, "application/octet-stream");
        reply.chunked = chunked;
        web->on("GET", path, reply);
    }

    // Runs the download; the error it raised, if any.
    std::optional<UpdateDownloadError> download(const QString& address, std::optional<QString> digest = {}) {
        // Only the service's own error type is caught; any other exception passes through and
        // fails the test. Progress is appended to `progress` and not cleared, so two downloads in
        // one test add up.
        try {
            await(UpdateService::downloadAndRunInstaller(
                address, std::move(digest), [this](std::optional<double> f) { progress.push_back(f); }));
        } catch (const UpdateDownloadError& e) {
            return e;
        }
        // No error means the whole way was gone, including the start of the installer.
        return std::nullopt;
    }

    // A download that must end by itself: false when it still ran after `limit` (it then ends with the
    // fake service, at the end of the test).
    struct Outcome {
        bool ended = false;
        // Has a meaning only when `ended` is true; an ended download without an error has started
        // its installer.
        std::optional<UpdateDownloadError> error;
    };
    Outcome downloadWithin(const QString& address, std::chrono::milliseconds limit,
                           DownloadCancellation cancellation = {}) {
        // The task is started but not awaited, because awaiting would block for as long as the
        // download hangs. The loop below runs the event loop in slices of up to 20 ms and looks at
        // the clock in between.
        auto task =
            UpdateService::downloadAndRunInstaller(address, std::nullopt, {}, std::move(cancellation));
        QElapsedTimer clock;
        clock.start();
        while (!task.isReady() && clock.elapsed() < limit.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!task.isReady()) {
            // An unfinished task is moved into the fixture, so it is not dropped when this method
            // returns. The caller gets the default Outcome, whose `ended` is false.
            pending.push_back(std::move(task));
            return {};
        }
        Outcome outcome{true, std::nullopt};
        try {
            // The task is ready by now, so this does not wait: it only brings out the exception
            // the download ended with, if there was one.
            await(std::move(task));
        } catch (const UpdateDownloadError& e) {
            outcome.error = e;
        }
        return outcome;
    }
    bool nothingLeft() const {
        // Hidden entries count as well. The installer gets a folder of its own directly under the
        // temporary one, so a folder left behind empty is also found here.
        return QDir(home.temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
    }
    // Only detached processes count as a start of the installer; other calls to the launcher are
    // left out.
    std::vector<FakeProcessLauncher::Call> starts() const {
        std::vector<FakeProcessLauncher::Call> out;
        for (const auto& c : launcher.calls())
            if (c.detached) out.push_back(c);
        return out;
    }

    TempHome home;
    FakeProcessLauncher launcher;
    std::string payload;
    // One entry for each report, in order; an entry without a value means the full length was not
    // known.
    std::vector<std::optional<double>> progress;
    // Declared last and so destroyed first, while the launcher and the temporary home are still
    // there.
    std::vector<QCoro::Task<>> pending;
};

TEST_F(DownloadTest, AKnownLengthGivesRisingFractionsAndTheShellOpensTheCheckedFile) {
    serve("/dl/Vantrel-1.2.EXE");
    // The digest is given in capitals with spaces around it, so this passes only if the service
    // trims it and ignores case before it compares.
    const auto error = download(url(QStringLiteral("/dl/Vantrel-1.2.EXE")),
                                QStringLiteral("  ") + digestOfPayload().toUpper() + QStringLiteral(" "));
    ASSERT_FALSE(error) << error->message().toStdString();

    ASSERT_FALSE(progress.empty());
    double last = 0;
    for (const auto& f : progress) {
        // An assertion and not an expectation, since the next lines read the value.
        ASSERT_TRUE(f.has_value());
        EXPECT_GE(*f, last);
        last = *f;
    }
    // `last` keeps the final fraction. Rising values alone would also hold for a download that
    // stops reporting at a half.
    EXPECT_DOUBLE_EQ(last, 1.0);

    const auto calls = starts();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, QStringLiteral("explorer.exe"));
    ASSERT_EQ(calls[0].arguments.size(), 1);
    // The shell is given the path with the platform's own separators; it is turned back before Qt
    // takes it apart.
    const QFileInfo file(QDir::fromNativeSeparators(calls[0].arguments[0]));
    EXPECT_EQ(file.fileName(), QStringLiteral("Vantrel-1.2.EXE"));
    QFile saved(file.filePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Reading the file after the start proves that the name handed to the shell leads to the
    // complete payload, and that the file is not removed once the installer was started.
    EXPECT_EQ(saved.readAll(), QByteArray::fromStdString(payload));
    // A fresh folder of its own in the temporary folder, closed to everybody else.
    EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), QFileInfo(home.temp()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(file.absolutePath()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(DownloadTest, NoLengthGivesNoFractionAndAQueryGivesTheDefaultName) {
    // Chunked, so the length is unknown: progress must still be reported, but without a number
    // that would have to be invented.
    serve("/download.php", true);
    ASSERT_FALSE(download(url(QStringLiteral("/download.php?v=1.2.0"))));
    ASSERT_FALSE(progress.empty());
    for (const auto& f : progress) EXPECT_FALSE(f.has_value());
    ASSERT_EQ(starts().size(), 1u);
    // The last segment is "download.php", which is no .exe; the query plays no part in the name.
    EXPECT_TRUE(starts()[0].arguments[0].endsWith(QStringLiteral("Vantrel-Setup.exe")));
}

TEST_F(DownloadTest, WithoutADigestTheInstallerFromAnAllowedAddressStarts) {
    serve("/dl/Setup.exe");
    // No digest is passed, as with a manifest that has none, and its absence must not stop the
    // start.
    ASSERT_FALSE(download(url(QStringLiteral("/dl/Setup.exe"))));
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(DownloadTest, AMismatchDeletesTheFileAndStartsNothing) {
    serve("/dl/Setup.exe");
    // 64 hex digits, the length of a SHA-256 digest, so the content of the file is what fails and
    // not the form of the digest.
    const auto error = download(url(QStringLiteral("/dl/Setup.exe")), QString(64, QLatin1Char('0')));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Refused);
    // Only the beginning is compared, which leaves the rest of the message free to change.
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("Vérification d'intégrité échouée")));
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(QDir(home.temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "nothing of the download is left";
}

TEST_F(DownloadTest, AnErrorStatusIsATransferFailureAndLeavesNothing) {
    web->on("GET", "/dl/Setup.exe", Reply::html(404));
    const auto error = download(url(QStringLiteral("/dl/Setup.exe")));
    ASSERT_TRUE(error);
    // A transfer failure is another kind than a refusal: here the service answered badly, while
    // Refused stands for a file or an address that is not accepted.
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Transfer);
    EXPECT_EQ(error->message(), QStringLiteral("Téléchargement échoué (HTTP 404)."));
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(
        QDir(home.temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// SetUp has already allowed plain HTTP, so the gate has to be put back before the download to get
// the refusal.
TEST_F(DownloadTest, AnAddressOutsideTheGateIsRefusedWithoutAnyRequest) {
    serve("/dl/Setup.exe");
    UpdateService::setDownloadGateForTesting(std::nullopt);  // the shipped gate: https only
    const auto error = download(url(QStringLiteral("/dl/Setup.exe")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Refused);
    EXPECT_EQ(error->message(), QStringLiteral("URL de téléchargement invalide ou non autorisée."));
    // The file was there to be had, so an empty list shows that the address was judged before
    // anything was sent.
    EXPECT_TRUE(web->requestsTo("/dl/Setup.exe").empty());
    EXPECT_TRUE(starts().empty());
}

TEST_F(DownloadTest, ARedirectIsFollowedOnlyWithinTheGate) {
    serve("/dl/Setup.exe");
    web->on("GET", "/latest", Reply::redirect(url(QStringLiteral("/dl/Setup.exe")).toStdString()));
    ASSERT_FALSE(download(url(QStringLiteral("/latest"))));
    EXPECT_EQ(starts().size(), 1u);

    // "localhost" reaches the same server, but it is not on the list.
    launcher.clearCalls();
    // The first half has already asked for the installer. Without this, its request would be
    // counted by the check that the second half asks for none.
    web->clearRequests();
    const std::string outside = "http://localhost:" + std::to_string(web->port()) + "/dl/Setup.exe";
    web->on("GET", "/latest", Reply::redirect(outside));
    const auto error = download(url(QStringLiteral("/latest")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Refused);
    // "/latest" itself lies within the gate and may be asked; the target of its redirect must be
    // judged anew before it is requested.
    EXPECT_TRUE(web->requestsTo("/dl/Setup.exe").empty());
    EXPECT_TRUE(starts().empty());
}

// --- Redirect chains: ten hops are followed, the eleventh ends the download -------------------------

// A server of the test's own: "/hop?n=N" redirects to "/hop?n=N+1" (with a body of its own, which is
// never the installer) until `hops` redirects were sent, then serves the installer; without an end it
// redirects for ever, each time to a new address.
struct ChainCase {
    std::string name;
    // Counts redirects, not requests: 10 means that n = 0 to 9 redirect and n = 10 serves the
    // installer, which makes 11 requests.
    std::optional<int> hops;  // none: for ever
};

class RedirectChain : public DownloadTest, public ::testing::WithParamInterface<ChainCase> {
protected:
    void serveChain() {
        // Everything the handler needs is copied and captured by value, since it runs later, when
        // this method has long returned.
        const std::optional<int> hops = GetParam().hops;
        const std::string base = web->baseUrl().toStdString();
        const std::string installer = payload;
        web->on("GET", "/hop", [hops, base, installer](const FakeWebService::Request& request) {
            // An address without "n" counts as the start of the chain.
            const int n = std::stoi(request.param("n").value_or("0"));
            if (hops && n >= *hops) return Reply::text(200, installer, "application/octet-stream");
            // Every redirect status in turn, the address relative or absolute.
            static constexpr int kStatuses[] = {302, 301, 303, 307, 308};
            const std::string next = "/hop?n=" + std::to_string(n + 1);
            Reply moved = Reply::text(kStatuses[n % 5], "Moved", "text/plain");
            // Odd hops give an absolute address and even ones a relative one, so both forms are
            // resolved within one chain. For n = 0 the target is "/hop?n=1", for n = 1 it is the
            // base address followed by "/hop?n=2".
            moved.headers.emplace_back("Location", n % 2 ? base + next : next);
            return moved;
        });
    }
    // The hops asked for, in order (Qt's own following of redirects sent some of them twice).
    std::vector<int> hopsAsked() const {
        // Repeats are kept, so an address requested twice gives an extra entry and the comparison
        // with firstHops() fails.
        std::vector<int> asked;
        for (const auto& request : web->requestsTo("/hop")) asked.push_back(std::stoi(*request.param("n")));
        return asked;
    }
    // The numbers from 0 to count - 1: firstHops(11) is 0 to 10, the first address and ten
    // followed redirects.
    static std::vector<int> firstHops(int count) {
        std::vector<int> out;
        for (int n = 0; n < count; ++n) out.push_back(n);
        return out;
    }
};

TEST_P(RedirectChain, TenAreFollowedOneRequestEachAndAnEleventhEndsTheDownloadSayingSo) {
    serveChain();
    const auto error = download(url(QStringLiteral("/hop?n=0")), digestOfPayload());
    // The one row that must succeed; it returns early, and the rest of the test holds for the two
    // chains that are too long.
    if (GetParam().hops == 10) {
        // The checked installer reaches its start.
        ASSERT_FALSE(error) << error->message().toStdString();
        ASSERT_EQ(starts().size(), 1u);
        QFile saved(QDir::fromNativeSeparators(starts()[0].arguments[0]));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), QByteArray::fromStdString(payload));
        EXPECT_EQ(hopsAsked(), firstHops(11));
        return;
    }
    // With 11 redirects the installer would wait at n = 11, and without an end there is none. Both
    // chains look the same up to the eleventh redirect, sent by n = 10, and must end there in the
    // same way.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Refused);
    EXPECT_EQ(error->message().toStdString(), "Téléchargement échoué : trop de redirections (plus de 10).");
    // Each address once, and the eleventh redirect's target never.
    EXPECT_EQ(hopsAsked(), firstHops(11));
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(nothingLeft());
}

INSTANTIATE_TEST_SUITE_P(Servers, RedirectChain,
                         ::testing::Values(ChainCase{"TenRedirects", 10}, ChainCase{"ElevenRedirects", 11},
                                           ChainCase{"RedirectsForEver", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DownloadTest, ANetworkFailureStartsNothing) {
    // The address is taken before the service goes, because url() asks the service for its base
    // address.
    const QString address = url(QStringLiteral("/dl/Setup.exe"));
    web.reset();  // nobody listens any more
    const auto error = download(address);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Transfer);
    EXPECT_TRUE(starts().empty());
}

TEST_F(DownloadTest, WithoutWindowsTheCheckedFileStaysAndTheStartIsRefused) {
    // Undoes what SetUp set: the service now takes the platform for one without Windows, while the
    // transfer and the digest work as before.
    platform::overrideWindowsFacilitiesForTests(false);
    serve("/dl/Setup.exe");
    const auto error = download(url(QStringLiteral("/dl/Setup.exe")), digestOfPayload());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Refused);
    EXPECT_EQ(error->message(),
              QStringLiteral("L'installation automatique n'est possible que sous Windows."));
    EXPECT_TRUE(starts().empty());
    // Unlike after a mismatch, the file has passed its check and stays. lastInstallerPath() tells
    // where it lies, with forward slashes.
    EXPECT_TRUE(QFileInfo::exists(UpdateService::lastInstallerPath()));
    EXPECT_TRUE(UpdateService::lastInstallerPath().endsWith(QStringLiteral("/Setup.exe")));
}

// --- Time limits and cancellation: nothing can hold the update dialog for ever -----------------------

struct LimitCase {
    std::string name;
    bool hang;                          // nothing at all after the request
    std::chrono::milliseconds trickle;  // else one byte of the body at a time, this far apart
    // Both rows end with the kind Slow, so the text is what tells a silent line from a transfer
    // that takes too long.
    QString message;
};

class DownloadLimitTest : public DownloadTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(DownloadLimitTest, EndsAsASlowLineAndLeavesNothing) {
    // First the longest silence allowed, 400 ms, then the longest time for the whole download, 1.5
    // s. The silent server runs into the first. The trickle sends a byte every 100 ms, which keeps
    // the first from running out, and so meets the second.
    UpdateService::setDownloadLimitsForTesting(
        UpdateService::DownloadLimits{std::chrono::milliseconds(400), std::chrono::milliseconds(1500)});
    // 200 bytes at 100 ms apiece would take 20 s, well past the 10 s allowed below, so a download
    // that ends in time was ended by a limit and not by the end of its body.
    Reply reply = Reply::text(200, std::string(200, 'x'), "application/octet-stream");
    reply.hang = GetParam().hang;
    reply.chunked = true;
    reply.trickle = GetParam().trickle;
    web->on("GET", "/dl/Setup.exe", reply);
    // Well past both limits, and short of what the trickle would take to end by itself.
    const Outcome outcome = downloadWithin(url(QStringLiteral("/dl/Setup.exe")), std::chrono::seconds(10));
    ASSERT_TRUE(outcome.ended) << "the download still ran";
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), UpdateDownloadError::Kind::Slow);
    EXPECT_EQ(outcome.error->message(), GetParam().message);
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(nothingLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Servers, DownloadLimitTest,
    ::testing::Values(LimitCase{"SilentServer", true, std::chrono::milliseconds(0),
                                QStringLiteral("Le téléchargement ne reçoit plus rien. Vérifiez votre "
                                               "connexion, puis réessayez.")},
                      LimitCase{"OneByteNowAndThen", false, std::chrono::milliseconds(100),
                                QStringLiteral("Le téléchargement prend trop de temps. Réessayez plus tard "
                                               "ou depuis une autre connexion.")}),
    [](const auto& info) { return info.param.name; });

TEST_F(DownloadTest, AByteEveryTwoSecondsEndsAtTheRateFloorWithItsOwnMessage) {
    // Each byte restarts the stall timer, and the shipped total would let this run for 30 minutes: only
    // the rate floor ends it, once a whole window (shortened here) has carried less than 1 KiB/s.
    UpdateService::DownloadLimits limits;
    // Long enough for a byte or two to arrive at one every two seconds, against the 3072 bytes
    // that 3 s at the floor would need.
    limits.rateWindow = std::chrono::seconds(3);
    // The test relies on the shipped floor; if that changes, this stops it before the numbers here
    // lose their meaning.
    ASSERT_EQ(limits.floorBytesPerSecond, 1024);
    UpdateService::setDownloadLimitsForTesting(limits);
    // 200 bytes at 2 s apiece come to 400 s, far beyond the 20 s allowed below.
    Reply reply = Reply::text(200, std::string(200, 'x'), "application/octet-stream");
    reply.chunked = true;
    reply.trickle = std::chrono::seconds(2);
    web->on("GET", "/dl/Setup.exe", reply);
    const Outcome outcome = downloadWithin(url(QStringLiteral("/dl/Setup.exe")), std::chrono::seconds(20));
    ASSERT_TRUE(outcome.ended) << "the trickle still held the download";
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), UpdateDownloadError::Kind::Slow);
    EXPECT_EQ(outcome.error->message(),
              QStringLiteral("La connexion est trop lente : le téléchargement n'avance presque plus. "
                             "Réessayez plus tard ou depuis une autre connexion."));
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(nothingLeft()) << "the partial file is removed";
}

TEST_F(DownloadTest, ASlowLineAboveTheFloorGetsThrough) {
    // About 300 bytes a second against a floor of 50 over a window of 1 s: the floor is a rate, judged
    // over the window, not a count of bytes per piece.
    UpdateService::DownloadLimits limits;
    limits.rateWindow = std::chrono::seconds(1);
    limits.floorBytesPerSecond = 50;
    UpdateService::setDownloadLimitsForTesting(limits);
    // 600 bytes at 2 ms or more apiece take at least 1.2 s. That is longer than one window, so the
    // rate is judged at least once before the body ends.
    Reply reply = Reply::text(200, std::string(600, 'x'), "application/octet-stream");
    reply.chunked = true;
    reply.trickle = std::chrono::milliseconds(2);
    web->on("GET", "/dl/Setup.exe", reply);
    const auto error = download(url(QStringLiteral("/dl/Setup.exe")));
    ASSERT_FALSE(error) << error->message().toStdString();
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(DownloadTest, BytesThatKeepComingAreNoStall) {
    // Each byte comes well within the stall limit, and the whole body well within the total.
    UpdateService::setDownloadLimitsForTesting(
        UpdateService::DownloadLimits{std::chrono::milliseconds(2000), std::chrono::seconds(60)});
    // 20 bytes at 50 ms apiece take about 1 s. That is far below the shipped rate floor, which
    // these limits leave in place, so the body has to be through before a shipped rate window has
    // passed.
    Reply reply = Reply::text(200, std::string(20, 'x'), "application/octet-stream");
    reply.chunked = true;
    reply.trickle = std::chrono::milliseconds(50);
    web->on("GET", "/dl/Setup.exe", reply);
    ASSERT_FALSE(download(url(QStringLiteral("/dl/Setup.exe"))));
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(DownloadTest, ACancelEndsTheDownloadAtOnceAndLeavesNothing) {
    Reply reply = Reply::text(200, payload, "application/octet-stream");
    // Nothing follows the request, so the download is still waiting when the cancel comes.
    reply.hang = true;
    web->on("GET", "/dl/Setup.exe", reply);
    DownloadCancellation cancellation;
    // Fires while downloadWithin() runs the event loop. The lambda cancels its own copy, so the
    // test also needs copies to share one state: the original is asked below whether it was
    // cancelled.
    QTimer::singleShot(300, [cancellation]() mutable { cancellation.cancel(); });
    const Outcome outcome =
        downloadWithin(url(QStringLiteral("/dl/Setup.exe")), std::chrono::seconds(10), cancellation);
    ASSERT_TRUE(outcome.ended);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), UpdateDownloadError::Kind::Cancelled);
    EXPECT_TRUE(cancellation.isCancelled());
    // One request was sent, so the cancel met a running download and not one that had yet to
    // start.
    EXPECT_EQ(web->requestsTo("/dl/Setup.exe").size(), 1u);
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(nothingLeft());
}

TEST_F(DownloadTest, ACancelBeforeTheStartAsksNothing) {
    serve("/dl/Setup.exe");
    DownloadCancellation cancellation;
    // Cancelled before the task exists, so the service has to look at the state before it sends
    // anything.
    cancellation.cancel();
    const Outcome outcome =
        downloadWithin(url(QStringLiteral("/dl/Setup.exe")), std::chrono::seconds(10), cancellation);
    // This also covers a download that did not end: its Outcome carries no error.
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->kind(), UpdateDownloadError::Kind::Cancelled);
    EXPECT_TRUE(web->requestsTo("/dl/Setup.exe").empty());
}

TEST_F(DownloadTest, AShellThatCannotStartIsReported) {
    // The transfer and the file are fine here; only the last step fails, and it must come out as
    // an error instead of being taken for a started installer.
    launcher.failToStart(QStringLiteral("explorer.exe"));
    serve("/dl/Setup.exe");
    const auto error = download(url(QStringLiteral("/dl/Setup.exe")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Refused);
}

}  // namespace update_download
}  // namespace vantrel::testing
