#include "app/platform/windows_facilities.h"
#include "app/services/update_service.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/temp_home.h"
#include "tests/support/web_test.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    const QStringList hosts{QStringLiteral("vantrel.fr"), QStringLiteral("www.vantrel.fr"),
                            QStringLiteral("github.com")};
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
    QString file;
};

class InstallerNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(InstallerNames, TheLastSegmentWhenItIsAnExe) {
    EXPECT_EQ(UpdateService::_installerFileName(QUrl(GetParam().url)), GetParam().file);
}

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
                 QStringLiteral("Vantrel-Setup.exe")}),
    [](const auto& info) { return info.param.name; });

// --- Downloads from the local fake service ----------------------------------------------------------

class DownloadTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        UpdateService::DownloadGate gate;
        gate.hosts = {QStringLiteral("127.0.0.1")};
        gate.allowHttp = true;
        UpdateService::setDownloadGateForTesting(gate);
        platform::overrideWindowsFacilitiesForTests(true);
        payload = std::string(300 * 1024, '\0');
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(i * 7 % 251);
    }
    void TearDown() override {
        platform::overrideWindowsFacilitiesForTests(std::nullopt);
        UpdateService::setDownloadGateForTesting(std::nullopt);
        WebTest::TearDown();
    }

    QString url(const QString& path) const { return web->baseUrl() + path; }
    QString digestOfPayload() const {
        return QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::fromStdString(payload), QCryptographicHash::Sha256).toHex());
    }
    void serve(const std::string& path, bool chunked = false) {
        Reply reply = Reply::text(200, payload, "application/octet-stream");
        reply.chunked = chunked;
        web->on("GET", path, reply);
    }

    // Runs the download; the error it raised, if any.
    std::optional<UpdateDownloadError> download(const QString& address, std::optional<QString> digest = {}) {
        try {
            await(UpdateService::downloadAndRunInstaller(
                address, std::move(digest), [this](std::optional<double> f) { progress.push_back(f); }));
        } catch (const UpdateDownloadError& e) {
            return e;
        }
        return std::nullopt;
    }
    std::vector<FakeProcessLauncher::Call> starts() const {
        std::vector<FakeProcessLauncher::Call> out;
        for (const auto& c : launcher.calls())
            if (c.detached) out.push_back(c);
        return out;
    }

    TempHome home;
    FakeProcessLauncher launcher;
    std::string payload;
    std::vector<std::optional<double>> progress;
};

TEST_F(DownloadTest, AKnownLengthGivesRisingFractionsAndTheShellOpensTheCheckedFile) {
    serve("/dl/Vantrel-1.2.EXE");
    const auto error = download(url(QStringLiteral("/dl/Vantrel-1.2.EXE")),
                                QStringLiteral("  ") + digestOfPayload().toUpper() + QStringLiteral(" "));
    ASSERT_FALSE(error) << error->message().toStdString();

    ASSERT_FALSE(progress.empty());
    double last = 0;
    for (const auto& f : progress) {
        ASSERT_TRUE(f.has_value());
        EXPECT_GE(*f, last);
        last = *f;
    }
    EXPECT_DOUBLE_EQ(last, 1.0);

    const auto calls = starts();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, QStringLiteral("explorer.exe"));
    ASSERT_EQ(calls[0].arguments.size(), 1);
    const QFileInfo file(QDir::fromNativeSeparators(calls[0].arguments[0]));
    EXPECT_EQ(file.fileName(), QStringLiteral("Vantrel-1.2.EXE"));
    QFile saved(file.filePath());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray::fromStdString(payload));
    // A fresh folder of its own in the temporary folder, closed to everybody else.
    EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), QFileInfo(home.temp()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(file.absolutePath()).permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(DownloadTest, NoLengthGivesNoFractionAndAQueryGivesTheDefaultName) {
    serve("/download.php", true);
    ASSERT_FALSE(download(url(QStringLiteral("/download.php?v=1.2.0"))));
    ASSERT_FALSE(progress.empty());
    for (const auto& f : progress) EXPECT_FALSE(f.has_value());
    ASSERT_EQ(starts().size(), 1u);
    EXPECT_TRUE(starts()[0].arguments[0].endsWith(QStringLiteral("Vantrel-Setup.exe")));
}

TEST_F(DownloadTest, WithoutADigestTheInstallerFromAnAllowedAddressStarts) {
    serve("/dl/Setup.exe");
    ASSERT_FALSE(download(url(QStringLiteral("/dl/Setup.exe"))));
    EXPECT_EQ(starts().size(), 1u);
}

TEST_F(DownloadTest, AMismatchDeletesTheFileAndStartsNothing) {
    serve("/dl/Setup.exe");
    const auto error = download(url(QStringLiteral("/dl/Setup.exe")), QString(64, QLatin1Char('0')));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Refused);
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("Vérification d'intégrité échouée")));
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(QDir(home.temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << "nothing of the download is left";
}

TEST_F(DownloadTest, AnErrorStatusIsATransferFailureAndLeavesNothing) {
    web->on("GET", "/dl/Setup.exe", Reply::html(404));
    const auto error = download(url(QStringLiteral("/dl/Setup.exe")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Transfer);
    EXPECT_EQ(error->message(), QStringLiteral("Téléchargement échoué (HTTP 404)."));
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(
        QDir(home.temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(DownloadTest, AnAddressOutsideTheGateIsRefusedWithoutAnyRequest) {
    serve("/dl/Setup.exe");
    UpdateService::setDownloadGateForTesting(std::nullopt);  // the shipped gate: https only
    const auto error = download(url(QStringLiteral("/dl/Setup.exe")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Refused);
    EXPECT_EQ(error->message(), QStringLiteral("URL de téléchargement invalide ou non autorisée."));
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
    web->clearRequests();
    const std::string outside = "http://localhost:" + std::to_string(web->port()) + "/dl/Setup.exe";
    web->on("GET", "/latest", Reply::redirect(outside));
    const auto error = download(url(QStringLiteral("/latest")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Refused);
    EXPECT_TRUE(web->requestsTo("/dl/Setup.exe").empty());
    EXPECT_TRUE(starts().empty());
}

TEST_F(DownloadTest, ANetworkFailureStartsNothing) {
    const QString address = url(QStringLiteral("/dl/Setup.exe"));
    web.reset();  // nobody listens any more
    const auto error = download(address);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Transfer);
    EXPECT_TRUE(starts().empty());
}

TEST_F(DownloadTest, WithoutWindowsTheCheckedFileStaysAndTheStartIsRefused) {
    platform::overrideWindowsFacilitiesForTests(false);
    serve("/dl/Setup.exe");
    const auto error = download(url(QStringLiteral("/dl/Setup.exe")), digestOfPayload());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Refused);
    EXPECT_EQ(error->message(),
              QStringLiteral("L'installation automatique n'est possible que sous Windows."));
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(QFileInfo::exists(UpdateService::lastInstallerPath()));
    EXPECT_TRUE(UpdateService::lastInstallerPath().endsWith(QStringLiteral("/Setup.exe")));
}

TEST_F(DownloadTest, AShellThatCannotStartIsReported) {
    launcher.failToStart(QStringLiteral("explorer.exe"));
    serve("/dl/Setup.exe");
    const auto error = download(url(QStringLiteral("/dl/Setup.exe")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), UpdateDownloadError::Kind::Refused);
}

}  // namespace update_download
}  // namespace vantrel::testing
