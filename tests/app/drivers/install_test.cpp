/*
 * Checks how a driver update is installed, from the chosen row to the result shown: routing by
 * method and address, download into a protected folder, dispatch by file type, quoting of values
 * in the PowerShell scripts, and reading of the markers they print. The tests call
 * BoostService::installDriverUpdate or the steps below it, while the fake launcher answers a
 * script by a piece of text it contains. SetUp registers answers that succeed; a test replaces one
 * by registering the same needle again or by changing installAnswer before the call. Tables of
 * cases feed the output parsers directly, without a launcher.
 */
#include "app/services/boost/drivers.h"
#include "app/services/driver_scanner_service.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/shared_elevation.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace vantrel::install_test {
namespace {

using testing::await;
using testing::FakeProcessLauncher;
using ::testing::HasSubstr;
using testing::output;
namespace BS = BoostService;
namespace DS = DriverScannerService;

// Valid on its own, so the malformed ids built from it further down are wrong only because of what
// is appended.
const QString kGuid = QStringLiteral("4e0b6e3a-1c5d-4b71-9f0e-2a8c3d5e7f10");
const QString kNvidiaUrl = QStringLiteral("https://us.download.nvidia.com/Windows/566.36/566.36-desktop.exe");

// PowerShell accepts U+2018 to U+201B as single quotes just like the ASCII one, so a typographic
// apostrophe that is not doubled would end a literal too.
bool isSingleQuote(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\'' || (u >= 0x2018 && u <= 0x201B);
}

// The value of the single-quoted literal that follows `prefix` in a script, read as PowerShell reads it:
// a quote character doubled is one literal character; a lone one ends the literal. Null when absent.
QString literalAfter(const QString& script, const QString& prefix) {
    // Takes the first occurrence, so the prefix must be specific enough to name one place in the
    // script and must run right up to the opening quote.
    const qsizetype at = script.indexOf(prefix);
    if (at < 0) return QString();
    qsizetype i = at + prefix.size();
    // A variable or any other expression after the prefix counts as no literal. The opening quote
    // must be the ASCII one.
    if (i >= script.size() || script[i] != QLatin1Char('\'')) return QString();
    QString value = QStringLiteral("");
    for (++i; i < script.size(); ++i) {
        if (isSingleQuote(script[i])) {
            // For 'O''Brien' the first quote of the pair finds another behind it: one is kept, the
            // second is skipped, and the value is O'Brien. A quote followed by anything else, or
            // by the end of the script, closes the literal.
            if (i + 1 < script.size() && isSingleQuote(script[i + 1])) {
                value += script[i];
                ++i;
                continue;
            }
            return value;
        }
        value += script[i];
    }
    // The text ran out before a closing quote. An unterminated literal gives null, not the part
    // read so far, so a comparison with the expected value fails.
    return QString();
}

int modeOf(const QString& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the folder would report its own
    // mode. The -1 cannot equal a real mode, so a path that is not there fails a comparison with
    // 0700.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // Drops the file type but keeps the set-id and sticky bits next to the permissions, so 0700
    // means that none of those is set either.
    return int(st.st_mode & 07777);
}

// A complete row that passes routing, so a test can change a single field and know that this field
// caused the outcome. The address serves both as the row's id and as the download location.
DriverUpdateInfo nvidiaRow(const QString& url = kNvidiaUrl) {
    DriverUpdateInfo row;
    row.name = QStringLiteral("NVIDIA Game Ready Driver 566.36");
    row.id = url;
    row.source = QStringLiteral("nvidia");
    row.sourceLabel = QStringLiteral("NVIDIA GeForce");
    row.provider = QStringLiteral("NVIDIA");
    row.component = QStringLiteral("Carte graphique");
    row.newVersion = QStringLiteral("566.36");
    row.updateIdOrUrl = url;
    row.installMethod = QStringLiteral("silent_exe");
    row.silentArgs = QStringLiteral("-s -noreboot -noeula");
    return row;
}

// A temporary folder of its own and a fake PowerShell whose download script writes the file it names,
// after recording how the download folder was protected at that moment.
class DriverInstallTest : public ::testing::Test {
protected:
    testing::TempHome home;
    FakeProcessLauncher launcher;
    // The path named by the latest download script; empty until one has run.
    QString downloadedTo;
    // Stays -1 until a download script has run, so a test that expects 0700 also proves that the
    // download took place.
    int downloadFolderMode = -1;
    // Read when an install script runs, not when SetUp registers the answers, so a test may change
    // it at any point before the call.
    QByteArray installAnswer = "EXE_OK|||0|||False\r\n";

    void SetUp() override {
        launcher.onScript(QStringLiteral("DownloadFile("), [this](const FakeProcessLauncher::Call& c) {
            // The path comes out of the script itself, so the file lands exactly where the
            // application asked, and a badly quoted path would show up here.
            downloadedTo = literalAfter(c.script(), QStringLiteral("$target = "));
            downloadFolderMode = modeOf(QFileInfo(downloadedTo).absolutePath());
            QFile file(downloadedTo);
            if (!file.open(QIODevice::WriteOnly)) return output("DL_ERROR|||cannot write");
            // The file has to be really written, because the marker alone does not count as a
            // download: the named file must exist as well.
            file.write("MZ");
            return output(("DL_OK|||" + downloadedTo + "\r\n").toUtf8());
        });
        // A script may contain more than one of these texts. All of them return the same answer,
        // so it makes no difference which one matches.
        for (const char* needle : {"Get-AuthenticodeSignature", "pnputil", "DISM"}) {
            launcher.onScript(QString::fromLatin1(needle),
                              [this](const FakeProcessLauncher::Call&) { return output(installAnswer); });
        }
    }

    // The scripts run so far whose text contains the needle.
    QStringList scriptsWith(const QString& needle) const { return launcher.scripts().filter(needle); }
};

// ---------------------------------------------------------------- routing

TEST_F(DriverInstallTest, ReviewAndScanRowsAreRefusedWithoutAScript) {
    // A complete NVIDIA row with only its method changed, so the refusal comes from the method
    // although there is an address to download from.
    DriverUpdateInfo audit = nvidiaRow();
    audit.installMethod = QStringLiteral("manual_review");
    const DriverInstallResult refusedAudit = await(BS::installDriverUpdate(audit));
    EXPECT_FALSE(refusedAudit.ok);
    EXPECT_EQ(
        refusedAudit.message,
        QStringLiteral(
            "Entrée d'audit détectée : aucune source d'installation automatique disponible pour ce pilote."));

    // The method is one that can install, but the row has no address, so there is nothing to
    // fetch. It gets a different message from the audit row.
    DriverUpdateInfo problem;
    problem.id = QStringLiteral("scan:pnputil:12345");
    problem.installMethod = QStringLiteral("pnputil_inf");
    const DriverInstallResult refusedProblem = await(BS::installDriverUpdate(problem));
    EXPECT_FALSE(refusedProblem.ok);
    EXPECT_EQ(refusedProblem.message,
              QStringLiteral("Aucune source d'installation automatique trouvée pour ce pilote."));
    EXPECT_TRUE(refusedProblem.rawOutput.isEmpty());
    EXPECT_TRUE(launcher.calls().empty());
}

TEST_F(DriverInstallTest, NvidiaRowDownloadsIntoAnAdministratorsOnlyFolderThenRunsVisibly) {
    const DriverInstallResult result = await(BS::installDriverUpdate(nvidiaRow()));
    EXPECT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.message, QStringLiteral("Driver installé avec succès."));
    // These codes are read from the output of the Windows Update route, so an installer started
    // from a file leaves them unset.
    EXPECT_FALSE(result.downloadResultCode.has_value());
    EXPECT_FALSE(result.installResultCode.has_value());

    EXPECT_EQ(QFileInfo(downloadedTo).fileName(), QStringLiteral("driver_nvidia.exe"));
    const QString folder = QFileInfo(downloadedTo).absolutePath();
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("vantrel_driver_")));
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(home.temp()).absoluteFilePath());
    EXPECT_EQ(downloadFolderMode, 0700);  // protected before the script wrote into it

    const QStringList installs = scriptsWith(QStringLiteral("Start-Process"));
    ASSERT_EQ(installs.size(), 1);
    // The installer is started from the very path the download wrote, read back from the second
    // script.
    EXPECT_EQ(literalAfter(installs[0], QStringLiteral("$file = ")), downloadedTo);
    // The arguments are passed as one quoted string. The window style is Normal because an NVIDIA
    // source counts as a graphics driver, whose installer is shown.
    EXPECT_THAT(installs[0].toStdString(),
                HasSubstr("-ArgumentList '-s -noreboot -noeula' -WindowStyle Normal"));
}

TEST_F(DriverInstallTest, FailedDownloadStartsNothing) {
    // Registered after the answer from SetUp for the same needle, and it takes that answer's
    // place.
    launcher.onScript(QStringLiteral("DownloadFile("),
                      "DL_ERROR|||The remote server returned an error: (404)\r\n");
    const DriverInstallResult result = await(BS::installDriverUpdate(nvidiaRow()));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Échec du téléchargement du pilote."));
    EXPECT_TRUE(result.rawOutput.isEmpty());
    // The one call is the download itself, so no install script followed it.
    EXPECT_EQ(launcher.calls().size(), 1u);
}

// "DL_OK" quoted in an error, or a file that is not there, is no download.
TEST_F(DriverInstallTest, DownloadMustLeaveTheFileItClaims) {
    // The error contains the complete "DL_OK|||" text, though not at its start. A plain search for
    // the marker would take "y" for the downloaded path.
    launcher.onScript(QStringLiteral("DownloadFile("), "DL_ERROR|||Cannot read https://x/DL_OK|||y\r\n");
    EXPECT_FALSE(await(BS::installDriverUpdate(nvidiaRow())).ok);
    launcher.onScript(QStringLiteral("DownloadFile("), "DL_OK|||C:\\nowhere\\driver_nvidia.exe\r\n");
    EXPECT_FALSE(await(BS::installDriverUpdate(nvidiaRow())).ok);
    // Looks at both attempts together, since the recorded scripts are not cleared between them.
    EXPECT_TRUE(scriptsWith(QStringLiteral("Start-Process")).isEmpty());
}

TEST_F(DriverInstallTest, OnlyHttpsAddressesAreDownloaded) {
    // Plain HTTP, a file address, a network share path, and an https address without a host. The
    // last has the right scheme, so checking the scheme alone would not be enough.
    for (const QString& url :
         {QStringLiteral("http://us.download.nvidia.com/a.exe"), QStringLiteral("file://server/share/a.exe"),
          QStringLiteral("\\\\server\\share\\a.exe"), QStringLiteral("https:///a.exe")}) {
        EXPECT_FALSE(await(BS::installDriverUpdate(nvidiaRow(url))).ok) << url.toStdString();
    }
    EXPECT_TRUE(launcher.calls().empty());
}

TEST_F(DriverInstallTest, UpperCaseZipGoesThroughTheArchiveRoute) {
    // The extension is recognised whatever its case. The saved name is built from the row's source
    // and the file type, not from the address, so Audio.ZIP becomes driver_realtek.zip.
    DriverUpdateInfo row = nvidiaRow(QStringLiteral("https://dl.example.com/Realtek/Audio.ZIP"));
    row.source = QStringLiteral("realtek");
    row.installMethod = QStringLiteral("pnputil_inf");
    // The last field is the number of drivers installed and becomes the "2" of the message.
    installAnswer = "ZIP_OK|||False|||2\r\n";
    const DriverInstallResult result = await(BS::installDriverUpdate(row));
    EXPECT_EQ(QFileInfo(downloadedTo).fileName(), QStringLiteral("driver_realtek.zip"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("2 drivers installés"));
    EXPECT_EQ(scriptsWith(QStringLiteral("Expand-Archive")).size(), 1);
}

TEST_F(DriverInstallTest, ArchiveIsExtractedIntoAFolderTheApplicationProtectedFirst) {
    QString extractTo;
    int extractMode = -1;
    // The mode is read at the moment the script would start. If the application left the creation
    // of the folder to PowerShell, modeOf would give -1 here.
    launcher.onScript(QStringLiteral("Expand-Archive"), [&](const FakeProcessLauncher::Call& c) {
        extractTo = literalAfter(c.script(), QStringLiteral("$dest = "));
        extractMode = modeOf(extractTo);
        return output("ZIP_NOINF|||No .inf or setup.exe found\r\n");
    });
    DriverPackage package;
    package.installMethod = QStringLiteral("pnputil_inf");
    // Calls the install step directly with an archive that is already on disk, so no download
    // script takes part.
    const DriverInstallResultInfo result =
        await(DS::installDownloaded(home.file(QStringLiteral("Temp/pkg.zip"), "PK"), package));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
              QStringLiteral("Échec extraction/installation : le paquet ne contient ni fichier "
                             ".inf ni setup.exe."));
    // Only the form of the suffix is checked, eight lower-case hexadecimal digits, as its value is
    // not known to the test.
    static const QRegularExpression kName(QStringLiteral("^vantrel_drv_extract_[0-9a-f]{8}$"));
    EXPECT_TRUE(kName.match(QFileInfo(extractTo).fileName()).hasMatch()) << extractTo.toStdString();
    EXPECT_EQ(QFileInfo(extractTo).absolutePath(), QFileInfo(home.temp()).absoluteFilePath());
    EXPECT_EQ(extractMode, 0700);
}

// ---------------------------------------------------------------- dispatch and quoting

TEST_F(DriverInstallTest, DispatchByMethodAndExtension) {
    struct Case {
        QString method;
        QString file;
        QString scriptNeedle;
    };
    // Method and extension decide together: pnputil_inf goes to pnputil for an .inf file and to
    // extraction for a .zip in any case, while the same .inf with the method dism goes to DISM.
    const Case cases[] = {
        {QStringLiteral("silent_exe"), QStringLiteral("driver_x.exe"),
         QStringLiteral("Get-AuthenticodeSignature")},
        {QStringLiteral("pnputil_inf"), QStringLiteral("driver_x.inf"),
         QStringLiteral("pnputil /add-driver $file")},
        {QStringLiteral("pnputil_inf"), QStringLiteral("DRIVER_X.ZIP"), QStringLiteral("Expand-Archive")},
        {QStringLiteral("dism"), QStringLiteral("driver_x.inf"), QStringLiteral("DISM /Online /Add-Driver")},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the size check below means one script for this dispatch and
        // scripts()[0] belongs to it.
        launcher.clearCalls();
        DriverPackage package;
        package.installMethod = c.method;
        // The result is ignored on purpose: the shared answer carries the marker of the exe route,
        // which means nothing to the other parsers. Only the choice of script matters here.
        await(DS::installDownloaded(QStringLiteral("C:\\Temp\\") + c.file, package));
        ASSERT_EQ(launcher.calls().size(), 1u) << c.file.toStdString();
        EXPECT_THAT(launcher.scripts()[0].toStdString(), HasSubstr(c.scriptNeedle.toStdString()));
    }
    launcher.clearCalls();
    // This method has no route for a local file, so it is refused even though the file is an .exe.
    DriverPackage other;
    other.installMethod = QStringLiteral("windows_update");
    const DriverInstallResultInfo refused = await(DS::installDownloaded(QStringLiteral("C:\\a.exe"), other));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QStringLiteral("Méthode d'installation non supportée."));
    EXPECT_TRUE(launcher.calls().empty());
}

// A step whose PowerShell ended in failure confirmed nothing, even when it had printed its success marker
// before it stopped.
struct FailedRunCase {
    // Becomes part of the test's name, so it must be unique within the table and use only
    // characters GoogleTest allows there.
    const char* name;
    const char* method;
    const char* file;
    const char* scriptNeedle;
    // What the script prints on standard output before it ends with exit code 1; read alone it
    // would count as a success.
    QByteArray successMarker;
    // Each route has its own prefix. The text from standard error follows it without its line
    // break.
    QString messagePrefix;
};
// Joins the fixture with the parameter interface, so each case gets its own launcher and the
// answers from SetUp before its own one replaces them.
class DriverInstallFailedRun : public DriverInstallTest,
                               public ::testing::WithParamInterface<FailedRunCase> {};
TEST_P(DriverInstallFailedRun, IsAFailureWhateverItPrinted) {
    const FailedRunCase& c = GetParam();
    launcher.onScript(QString::fromLatin1(c.scriptNeedle), [&c](const FakeProcessLauncher::Call&) {
        // The second argument is the exit code. Apart from it and the error text, this is what a
        // successful run would return.
        ProcessResult r = output(c.successMarker, 1);
        r.standardError = "Le pipeline a été arrêté.\r\n";
        return r;
    });
    DriverPackage package;
    package.installMethod = QString::fromLatin1(c.method);
    const DriverInstallResultInfo r =
        await(DS::installDownloaded(QStringLiteral("C:\\Temp\\") + QString::fromLatin1(c.file), package));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.messagePrefix + QStringLiteral("Le pipeline a été arrêté."));
}
INSTANTIATE_TEST_SUITE_P(
    Routes, DriverInstallFailedRun,
    ::testing::Values(FailedRunCase{"SilentExe", "silent_exe", "driver_x.exe", "Get-AuthenticodeSignature",
                                    "EXE_OK|||0|||False\r\n", QStringLiteral("Erreur : ")},
                      FailedRunCase{"Inf", "pnputil_inf", "driver_x.inf", "pnputil",
                                    "INF_OK|||False|||done\r\n", QStringLiteral("Erreur pnputil : ")},
                      FailedRunCase{"Zip", "pnputil_inf", "driver_x.zip", "Expand-Archive",
                                    "ZIP_OK|||False|||1\r\n", QStringLiteral("Erreur ZIP : ")},
                      FailedRunCase{"Dism", "dism", "driver_x.inf", "DISM", "DISM_OK|||False|||done\r\n",
                                    QStringLiteral("Erreur DISM : ")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverInstallTest, ADownloadWhoseRunFailedIsNoDownload) {
    // Writes the file and prints the right marker like the answer in SetUp; only the exit code 1
    // differs, so that alone must stop the installation.
    launcher.onScript(QStringLiteral("DownloadFile("), [this](const FakeProcessLauncher::Call& c) {
        downloadedTo = literalAfter(c.script(), QStringLiteral("$target = "));
        QFile file(downloadedTo);
        if (file.open(QIODevice::WriteOnly)) file.write("MZ");
        return output(("DL_OK|||" + downloadedTo + "\r\n").toUtf8(), 1);
    });
    const DriverInstallResult result = await(BS::installDriverUpdate(nvidiaRow()));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(scriptsWith(QStringLiteral("Get-AuthenticodeSignature")).isEmpty());
}

// Quotes of every kind in a path, a URL or arguments reach the scripts as the same text.
TEST_F(DriverInstallTest, QuotesReachEveryScriptIntact) {
    // Holds an ASCII quote and a typographic one, and both have to be doubled. If either were left
    // single, literalAfter would stop there and return a shortened path.
    const QString path = QStringLiteral("C:\\Users\\O'Brien\u2019s\\driver_x.inf");
    for (const QString& script : {DS::_infScript(path), DS::_dismScript(path), DS::_zipScript(path, path),
                                  DS::_silentExeScript(path, QStringLiteral("/q /log='a b'"), false)}) {
        // The scripts hold the path in different places: DISM joins it to its /Driver: option, the
        // archive script assigns it to $zip, and the other two to $file.
        const QString prefix = script.contains(QStringLiteral("$driverArg")) ? QStringLiteral("'/Driver:' + ")
                               : script.contains(QStringLiteral("$zip"))     ? QStringLiteral("$zip = ")
                                                                             : QStringLiteral("$file = ");
        EXPECT_EQ(literalAfter(script, prefix), path) << script.toStdString();
    }
    // The arguments are a second literal in the same script, with quotes of their own, and must
    // come back as whole as the path does.
    EXPECT_EQ(literalAfter(DS::_silentExeScript(path, QStringLiteral("/q /log='a b'"), false),
                           QStringLiteral("-ArgumentList ")),
              QStringLiteral("/q /log='a b'"));
    // Mixes the ASCII quote with an opening and a closing typographic one, so all three kinds pass
    // through the download script.
    const QString url = QStringLiteral("https://x.example/it's\u2018here\u2019.exe");
    const QString download = DS::_downloadScript(url, path);
    EXPECT_EQ(literalAfter(download, QStringLiteral("DownloadFile(")), url);
    EXPECT_EQ(literalAfter(download, QStringLiteral("$target = ")), path);
}

TEST(DriverInstallerWindow, ShownForGraphicsDriversOnly) {
    auto show = [](const char* source, const char* component) {
        DriverPackage p;
        p.source = QString::fromUtf8(source);
        p.component = QString::fromUtf8(component);
        return DS::_shouldShowInstallerWindow(p);
    };
    EXPECT_TRUE(show("nvidia", "Système"));
    // The source is compared without surrounding spaces and without regard to case, and here it is
    // enough without a component.
    EXPECT_TRUE(show(" AMD ", ""));
    // With a source that does not itself stand for graphics, the component decides, again in any
    // case.
    EXPECT_TRUE(show("windows_update", "Carte Graphique"));
    EXPECT_TRUE(show("intel", "GPU"));
    EXPECT_FALSE(show("realtek", "Audio"));
}

// ---------------------------------------------------------------- signature

// The check and the start are one script: a file that fails the check returns before the start.
TEST(DriverSignature, CheckComesBeforeAnyStart) {
    for (const QString& script : {DS::_silentExeScript(QStringLiteral("C:\\d.exe"), QString(), true),
                                  DS::_zipScript(QStringLiteral("C:\\d.zip"), QStringLiteral("C:\\x"))}) {
        // indexOf finds the first occurrence of each text. The assertions demand the order check,
        // refusal, start, so even the earliest Start-Process lies behind the refusal, and a text
        // that is absent gives -1 and stops the test.
        const qsizetype check = script.indexOf(QStringLiteral("Get-AuthenticodeSignature"));
        const qsizetype refuse = script.indexOf(QStringLiteral("SIG_FAIL|||"));
        const qsizetype start = script.indexOf(QStringLiteral("Start-Process"));
        ASSERT_GE(check, 0);
        ASSERT_GT(refuse, check);
        ASSERT_GT(start, refuse);
        // The refusal must leave the script before the start is reached; printing the marker alone
        // would let it run on.
        EXPECT_THAT(script.mid(refuse, start - refuse).toStdString(), HasSubstr("return }"));
        // The test is for anything other than Valid, so an unsigned file and one with a wrong hash
        // are refused by the same line.
        EXPECT_THAT(script.mid(check, refuse - check).toStdString(), HasSubstr("-ne 'Valid'"));
    }
}

TEST_F(DriverInstallTest, BadSignatureIsAFailureWithTheChecksOutput) {
    // The marker is followed by the signature status and its explanation. The download has
    // succeeded at this point; it is the install script that refuses the file.
    installAnswer = "SIG_FAIL|||NotSigned|||The file is not digitally signed.\r\n";
    const DriverInstallResult result = await(BS::installDriverUpdate(nvidiaRow()));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Signature du paquet pilote invalide : installation annulée."));
    // The line break at the end is gone: this route trims the output before it is stored.
    EXPECT_EQ(result.rawOutput, QStringLiteral("SIG_FAIL|||NotSigned|||The file is not digitally signed."));
}

// ---------------------------------------------------------------- installer outcomes

struct OutcomeCase {
    const char* name;
    // Held as a function object, so one table can cover the exe, pnputil, archive and DISM
    // parsers.
    std::function<DriverInstallResultInfo(const QString&)> parse;
    // Used twice, as the parser's input and as the expected rawOutput.
    QString output;
    bool ok;
    bool reboot;
    QString message;
};
// Needs no launcher or folder, since the parsers work on text alone.
class DriverInstallerOutcome : public ::testing::TestWithParam<OutcomeCase> {};
TEST_P(DriverInstallerOutcome, MarkerGivesResult) {
    const DriverInstallResultInfo r = GetParam().parse(GetParam().output);
    EXPECT_EQ(r.ok, GetParam().ok);
    EXPECT_EQ(r.needsReboot, GetParam().reboot);
    EXPECT_EQ(r.message, GetParam().message);
    // The parser returns its input unchanged, even the line break that ends the infFail output.
    EXPECT_EQ(r.rawOutput, GetParam().output);
}
const QString kExeOk = QStringLiteral("Driver installé avec succès.");
// The marker decides, not the code behind it: "EXE_OK|||1" is a success and "EXE_FAIL|||5" a
// failure. A True field sets the restart flag, except after ZIP_PARTIAL, where ok and the flag
// stay false and the need is told in the message. Error texts are put on one line, so "Accès
// refusé\r\nligne 2" becomes "Accès refusé ligne 2", and a separator inside them becomes a single
// bar: "not INF_OK|||True" gives "not INF_OK | True".
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverInstallerOutcome,
    ::testing::Values(
        OutcomeCase{"exe0", DS::_parseSilentExe, QStringLiteral("EXE_OK|||0|||False"), true, false, kExeOk},
        OutcomeCase{"exe1", DS::_parseSilentExe, QStringLiteral("EXE_OK|||1|||False"), true, false, kExeOk},
        OutcomeCase{"exe3010", DS::_parseSilentExe, QStringLiteral("EXE_OK|||3010|||True"), true, true,
                    kExeOk},
        OutcomeCase{"exe5", DS::_parseSilentExe, QStringLiteral("EXE_FAIL|||5"), false, false,
                    QStringLiteral("Échec installation (le programme d'installation a renvoyé le code de "
                                   "sortie 5)")},
        OutcomeCase{"exeError", DS::_parseSilentExe, QStringLiteral("EXE_ERROR|||Accès refusé\r\nligne 2"),
                    false, false, QStringLiteral("Échec installation (Accès refusé ligne 2)")},
        OutcomeCase{"exeErrorWithoutMessage", DS::_parseSilentExe, QStringLiteral("EXE_ERROR|||"), false,
                    false, QStringLiteral("Échec installation (erreur sans message)")},
        OutcomeCase{"exeNoMarker", DS::_parseSilentExe,
                    QStringLiteral("Start-Process : introuvable\r\n  + x"), false, false,
                    QStringLiteral("Échec installation (Start-Process : introuvable + x)")},
        OutcomeCase{"exeNothing", DS::_parseSilentExe, QString(), false, false,
                    QStringLiteral("Échec installation (le script d'installation n'a rien renvoyé)")},
        OutcomeCase{
            "inf3010", DS::_parseInf,
            QStringLiteral("INF_OK|||True|||Microsoft PnP Utility\r\n\r\nDriver package added successfully."),
            true, true, QStringLiteral("Driver installé via pnputil.")},
        OutcomeCase{
            "infFail", DS::_parseInf,
            QStringLiteral("INF_FAIL|||5|||Microsoft PnP Utility\r\n\r\nAccess is denied.\r\n"), false, false,
            QStringLiteral("Échec pnputil : Microsoft PnP Utility Access is denied. (code de sortie 5)")},
        OutcomeCase{"infFailSilent", DS::_parseInf, QStringLiteral("INF_FAIL|||259|||"), false, false,
                    QStringLiteral("Échec pnputil : code de sortie 259")},
        OutcomeCase{"infMarkerQuotedInError", DS::_parseInf, QStringLiteral("INF_ERROR|||not INF_OK|||True"),
                    false, false, QStringLiteral("Échec pnputil : not INF_OK | True")},
        OutcomeCase{"zip3010", DS::_parseZip, QStringLiteral("ZIP_OK|||True|||3"), true, true,
                    QStringLiteral("3 drivers installés")},
        OutcomeCase{"zipOne", DS::_parseZip, QStringLiteral("ZIP_OK|||False|||1"), true, false,
                    QStringLiteral("1 driver installé")},
        OutcomeCase{"zipSetup3010", DS::_parseZip, QStringLiteral("ZIP_EXE_OK|||True"), true, true,
                    QStringLiteral("Drivers installés depuis le paquet.")},
        OutcomeCase{
            "zipPartial", DS::_parseZip,
            QStringLiteral("ZIP_PARTIAL|||True|||2|||5|||a.inf (code 5), b/c.inf (code 1)"), false, false,
            QStringLiteral("Échec extraction/installation : certains drivers ont échoué, 2 sur 5 : "
                           "a.inf (code 5), b/c.inf (code 1). Redémarrage requis pour ceux qui ont été "
                           "installés.")},
        OutcomeCase{"zipPartialWithoutCounts", DS::_parseZip, QStringLiteral("ZIP_PARTIAL|||False"), false,
                    false, QStringLiteral("Échec extraction/installation : certains drivers ont échoué.")},
        OutcomeCase{"zipNoInf", DS::_parseZip, QStringLiteral("ZIP_NOINF|||No .inf or setup.exe found"),
                    false, false,
                    QStringLiteral("Échec extraction/installation : le paquet ne contient ni fichier .inf ni "
                                   "setup.exe.")},
        OutcomeCase{"zipSetupFailed", DS::_parseZip, QStringLiteral("ZIP_EXE_FAIL|||1603"), false, false,
                    QStringLiteral("Échec extraction/installation : le programme d'installation du paquet a "
                                   "renvoyé le code de sortie 1603.")},
        OutcomeCase{
            "zipError", DS::_parseZip,
            QStringLiteral("ZIP_ERROR|||Expand-Archive : Le fichier n'est pas une archive."), false, false,
            QStringLiteral(
                "Échec extraction/installation : Expand-Archive : Le fichier n'est pas une archive.")},
        OutcomeCase{"zipBadSignature", DS::_parseZip, QStringLiteral("ZIP_SIG_FAIL|||HashMismatch|||x"),
                    false, false,
                    QStringLiteral("Signature du paquet pilote invalide : installation annulée.")},
        OutcomeCase{"dismOk", DS::_parseDism, QStringLiteral("DISM_OK|||False|||The operation completed."),
                    true, false, QStringLiteral("Driver installé via DISM.")},
        OutcomeCase{"dism3010", DS::_parseDism, QStringLiteral("DISM_OK|||True|||Restart Windows."), true,
                    true, QStringLiteral("Driver installé via DISM.")},
        OutcomeCase{"dismFail", DS::_parseDism, QStringLiteral("DISM_FAIL|||87|||Error: 87"), false, false,
                    QStringLiteral("Échec DISM : Error: 87 (code de sortie 87)")},
        OutcomeCase{"dismError", DS::_parseDism, QStringLiteral("DISM_ERROR|||DISM introuvable"), false,
                    false, QStringLiteral("Échec DISM : DISM introuvable")}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever an installer script prints, the message is French text for the user: the scripts' field
// separator never reaches it, whether the line is a known marker, a marker with missing or extra fields,
// a marker quoted in an error or no marker at all.
TEST(DriverInstallerOutcomeText, NoMessageShowsTheScriptsFieldSeparator) {
    const std::function<DriverInstallResultInfo(const QString&)> parsers[] = {
        DS::_parseSilentExe, DS::_parseInf, DS::_parseZip, DS::_parseDism};
    // Each of the 14 outputs goes to each of the 4 parsers, so a parser also meets markers of the
    // other routes and must treat them as unknown text. None begins with a success marker, so a
    // failure is expected in all 56 combinations.
    const QString outputs[] = {
        QStringLiteral("ZIP_PARTIAL|||True|||Certains drivers ont echoue"),
        QStringLiteral("ZIP_PARTIAL|||True|||1|||2|||x|||y.inf (code 5)"),
        QStringLiteral("ZIP_EXE_FAIL|||1603|||extra"),
        QStringLiteral("ZIP_NOINF|||No .inf or setup.exe found"),
        QStringLiteral("ZIP_ERROR|||a|||b"),
        QStringLiteral("EXE_FAIL|||5|||x"),
        QStringLiteral("EXE_ERROR|||Exception (SIG|||x)"),
        QStringLiteral("INF_FAIL|||5|||Adding|||x\r\nFailed"),
        QStringLiteral("INF_ERROR|||not INF_OK|||True"),
        QStringLiteral("DISM_FAIL|||87"),
        QStringLiteral("DISM_ERROR|||"),
        QStringLiteral("SOMETHING|||ELSE|||entirely"),
        QStringLiteral("  |||  "),
        QStringLiteral("ERROR:|||"),
    };
    for (const auto& parse : parsers) {
        for (const QString& out : outputs) {
            const DriverInstallResultInfo r = parse(out);
            EXPECT_FALSE(r.ok) << out.toStdString();
            EXPECT_FALSE(r.message.contains(QLatin1String("|||")))
                << out.toStdString() << " -> " << r.message.toStdString();
            // The message must also fit on one line, even when the output has line breaks, as the
            // INF_FAIL entry with "Failed" on its second line does.
            EXPECT_FALSE(r.message.contains(QLatin1Char('\n'))) << r.message.toStdString();
        }
    }
}

// pnputil's 3010 is "installed, restart needed": the scripts must count it as a success.
TEST(DriverInstallerScripts, RestartNeededIsASuccessForPnputil) {
    // The checks look at the script text, since no PowerShell runs here; a change of wording in
    // these conditions fails the test even if the logic is the same.
    const QString inf = DS::_infScript(QStringLiteral("C:\\d.inf"));
    EXPECT_THAT(inf.toStdString(), HasSubstr("if ($code -eq 0 -or $code -eq 3010) {"));
    EXPECT_THAT(inf.toStdString(), HasSubstr("$reboot = if ($code -eq 3010 -or"));
    const QString zip = DS::_zipScript(QStringLiteral("C:\\d.zip"), QStringLiteral("C:\\x"));
    // In the archive script 3010 takes the first branch, which notes the restart, and so does not
    // reach the branch for other codes than 0.
    EXPECT_THAT(zip.toStdString(), HasSubstr("if ($code -eq 3010) { $reboot = $true } elseif ($code -ne 0)"));
}

// ---------------------------------------------------------------- Windows Update

struct WuCase {
    const char* name;
    QString output;
    bool ok;
    bool reboot;
    // Filled from a DOWNLOAD_FAILED line only: "DOWNLOAD:2:0" before an installation leaves it
    // unset. It also stays unset when the number does not fit an int, as 99999999999 does not, and
    // the message then shows "n/a".
    std::optional<int> downloadCode;
    // The first number of the INSTALL line, kept for a failed installation as well.
    std::optional<int> installCode;
    QString message;
};
class DriverWindowsUpdateOutcome : public ::testing::TestWithParam<WuCase> {};
TEST_P(DriverWindowsUpdateOutcome, OutputGivesResult) {
    const DriverInstallResult r = BS::_parseWindowsUpdateInstall(GetParam().output);
    EXPECT_EQ(r.ok, GetParam().ok);
    EXPECT_EQ(r.needsReboot, GetParam().reboot);
    EXPECT_EQ(r.downloadResultCode, GetParam().downloadCode);
    EXPECT_EQ(r.installResultCode, GetParam().installCode);
    EXPECT_EQ(r.message, GetParam().message);
    // Unlike the file installers' parsers, this one trims the output it stores.
    EXPECT_EQ(r.rawOutput, GetParam().output.trimmed());
}
// An INSTALL line carries code, restart flag and hresult. Codes 2 and 3 count as installed and 4
// does not, yet the flag is kept on failure: "INSTALL:4:true:-2145124330" gives ok false and
// reboot true. Markers and flag are read in any case. Of two ERROR lines the last one gives the
// message, while a following line without a marker is joined to the error before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverWindowsUpdateOutcome,
    ::testing::Values(
        WuCase{"alreadyInstalled", QStringLiteral("ALREADY_INSTALLED\r\n"), true, false, std::nullopt,
               std::nullopt,
               QStringLiteral("Mise à jour déjà appliquée (introuvable dans la file en attente).")},
        WuCase{"notFoundAnywhere", QStringLiteral("NOTFOUND"), false, false, std::nullopt, std::nullopt,
               QStringLiteral(
                   "Mise à jour introuvable : Windows Update ne la propose plus (remplacée ou retirée). "
                   "Relancez l'analyse.")},
        WuCase{"downloadFailedWithHresult",
               QStringLiteral("DOWNLOAD:4:-2145124329\r\nDOWNLOAD_FAILED:4:-2145124329"), false, false, 4,
               std::nullopt, QStringLiteral("Échec téléchargement pilote (code=4, hresult=-2145124329).")},
        WuCase{"downloadFailedWithoutHresult", QStringLiteral("download_failed:5"), false, false, 5,
               std::nullopt, QStringLiteral("Échec téléchargement pilote (code=5, hresult=).")},
        WuCase{"downloadCodeTooLarge", QStringLiteral("DOWNLOAD_FAILED:99999999999:1"), false, false,
               std::nullopt, std::nullopt,
               QStringLiteral("Échec téléchargement pilote (code=n/a, hresult=1).")},
        WuCase{"installed", QStringLiteral("DOWNLOAD:2:0\r\nINSTALL:2:False:0\r\n"), true, false,
               std::nullopt, 2, QStringLiteral("Pilote installé avec succès.")},
        WuCase{"installedWithErrorsAndRestart", QStringLiteral("DOWNLOAD:2:0\r\nINSTALL:3:True:0"), true,
               true, std::nullopt, 3, QStringLiteral("Pilote installé avec succès. Redémarrage requis.")},
        WuCase{"installFailedStillNeedsRestart", QStringLiteral("DOWNLOAD:2:0\r\nINSTALL:4:true:-2145124330"),
               false, true, std::nullopt, 4,
               QStringLiteral("Échec installation pilote (code=4, hresult=-2145124330).")},
        WuCase{"scriptError", QStringLiteral("ERROR:first\r\nERROR: Accès refusé "), false, false,
               std::nullopt, std::nullopt,
               QStringLiteral("Erreur PowerShell installation pilote : Accès refusé")},
        WuCase{"scriptErrorOverSeveralLines",
               QStringLiteral("ERROR:Exception HRESULT 0x80240022\r\n   à la ligne 3\r\n"), false, false,
               std::nullopt, std::nullopt,
               QStringLiteral(
                   "Erreur PowerShell installation pilote : Exception HRESULT 0x80240022 à la ligne 3")},
        WuCase{"unknown", QStringLiteral("  something else  "), false, false, std::nullopt, std::nullopt,
               QStringLiteral("Résultat d'installation inconnu.")},
        // A marker counts only as a line of its own: quoted inside an error or glued to another word,
        // it is not the script's verdict.
        WuCase{"installMarkerQuotedInAnError",
               QStringLiteral("DOWNLOAD:2:0\r\nERROR:Exception from HRESULT (INSTALL:2:True:0)"), false,
               false, std::nullopt, std::nullopt,
               QStringLiteral(
                   "Erreur PowerShell installation pilote : Exception from HRESULT (INSTALL:2:True:0)")},
        WuCase{"downloadFailedQuotedInAnError", QStringLiteral("ERROR:not DOWNLOAD_FAILED:4:1 but refused"),
               false, false, std::nullopt, std::nullopt,
               QStringLiteral("Erreur PowerShell installation pilote : not DOWNLOAD_FAILED:4:1 but refused")},
        WuCase{"markerGluedToAnotherWord", QStringLiteral("DOWNLOAD:2:0\r\nPREINSTALL:2:True:0"), false,
               false, std::nullopt, std::nullopt, QStringLiteral("Résultat d'installation inconnu.")},
        WuCase{"errorWordInsideALine", QStringLiteral("SOMEERROR: x"), false, false, std::nullopt,
               std::nullopt, QStringLiteral("Résultat d'installation inconnu.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverInstallTest, WindowsUpdateRowRunsOneElevatedScriptForItsIdAndRevision) {
    QStringList ran;
    // Stands in for the elevated side: it records the script it is handed and returns the output
    // of a successful installation that needs a restart.
    testing::answerSharedElevation(launcher, [&ran](const QString& script) {
        ran << script;
        return QStringLiteral("DOWNLOAD:2:0\r\nINSTALL:2:True:0\r\n");
    });
    DriverUpdateInfo row;
    // The part before "#" is the update id and the part after it the revision, and both must
    // appear in the script's filter.
    row.id = kGuid + QStringLiteral("#204");
    row.updateIdOrUrl = row.id;
    row.installMethod = QStringLiteral("windows_update");
    const DriverInstallResult result = await(BS::installDriverUpdate(row));
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.needsReboot);
    EXPECT_EQ(result.installResultCode, 2);
    // One script does both the download and the installation, so one elevated run is enough.
    ASSERT_EQ(ran.size(), 1);
    EXPECT_THAT(ran[0].toStdString(), HasSubstr(QString("$_.Identity.UpdateID -eq '" + kGuid +
                                                        "' -and $_.Identity.RevisionNumber -eq 204 }")
                                                    .toStdString()));
    EXPECT_FALSE(ran[0].contains(QStringLiteral("__")));
}

TEST(DriverWindowsUpdateScript, IdWithoutRevisionHasNoFilter) {
    // Upper-case hexadecimal digits are accepted, and the id goes into the script as it was given,
    // without a change of case.
    const std::optional<QString> script = BS::_windowsUpdateInstallScript(kGuid.toUpper());
    ASSERT_TRUE(script.has_value());
    // The brace right after the closing quote shows that the filter ends with the id and no
    // further condition follows.
    EXPECT_THAT(script->toStdString(),
                HasSubstr(QString("$_.Identity.UpdateID -eq '" + kGuid.toUpper() + "' }").toStdString()));
    EXPECT_FALSE(script->contains(QStringLiteral("RevisionNumber -eq")));
}

TEST_F(DriverInstallTest, MalformedIdsRunNothing) {
    // Each id breaks the form in its own way: no GUID, a revision that is not a number, is empty
    // or is negative, a second "#", a quote that would end the script's literal and add a command,
    // a line break after the GUID, and no id at all.
    for (const QString& id : QStringList{QStringLiteral("not-a-guid#1"), kGuid + QStringLiteral("#abc"),
                                         kGuid + QStringLiteral("#"), kGuid + QStringLiteral("#-1"),
                                         kGuid + QStringLiteral("#1#2"),
                                         kGuid + QStringLiteral("' ; Remove-Item C:\\ -Recurse ; '#1"),
                                         kGuid + QStringLiteral("\n#1"), QString()}) {
        const DriverInstallResult result = await(BS::_installViaWindowsUpdate(id));
        EXPECT_FALSE(result.ok) << id.toStdString();
        EXPECT_EQ(result.message,
                  QStringLiteral("Identifiant de mise à jour invalide : installation annulée."));
        EXPECT_TRUE(result.rawOutput.isEmpty());
    }
    // The ids are rejected before anything is launched, so the user is not asked for elevation
    // either.
    EXPECT_TRUE(launcher.calls().empty());
}

TEST_F(DriverInstallTest, RefusedElevationIsAPowerShellError) {
    // The last argument makes the helper refuse the elevation. No script gets to run, which is why
    // the handler can be empty.
    testing::answerSharedElevation(launcher, {}, true);
    const DriverInstallResult result = await(BS::_installViaWindowsUpdate(kGuid + QStringLiteral("#1")));
    EXPECT_FALSE(result.ok);
    // The refusal comes back with the same prefix as an ERROR line from the script, so the user
    // sees one kind of message for both.
    EXPECT_EQ(
        result.message,
        QStringLiteral("Erreur PowerShell installation pilote : The operation was canceled by the user."));
}

}  // namespace
}  // namespace vantrel::install_test
