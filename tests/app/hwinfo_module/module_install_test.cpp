// The temperature module's install and start as the Windows build runs them, played on this machine:
// the Windows paths are turned on, PowerShell and the elevated side are the fake launcher's, the
// administrators-only check is the test's and the archive comes from a loopback server. The scripts
// are asserted as text, and the start sequence counts its waits instead of sleeping.
#include "app/platform/windows_facilities.h"
#include "app/services/boost/elevated_script.h"
#include "app/services/hwinfo_service.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/shared_elevation.h"
#include "tests/support/unit_text.h"
#include "tests/support/windows_facilities_override.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;
using Reply = FakeWebService::Reply;
using Call = FakeProcessLauncher::Call;

// ModuleOnLinux compares this with the stored install error and with the last progress text, so
// both must carry the same wording.
const QString kWindowsOnlyText = QStringLiteral("Le module température n'est disponible que sous Windows.");

// Only the first two bytes look like a zip. Nothing here unpacks the archive, because the elevated
// side is faked, so filler is enough. The content is the same on every call, which lets SetUp, the
// server reply and the tests compute one digest separately.
std::string moduleArchive() {
    std::string body(520'000, 'z');
    body[0] = 'P';
    body[1] = 'K';
    return body;
}

// The start sequence's waits are counted, not slept.
QCoro::Task<> recordPause(std::vector<std::chrono::milliseconds>* pauses, std::chrono::milliseconds pause) {
    // The length is stored and the coroutine ends at once. A sequence that would take many seconds
    // runs without waiting, and its pauses can be counted by length afterwards.
    pauses->push_back(pause);
    co_return;
}

// Splits the launcher's calls in two: a script containing Start-Process counts as an elevation
// request, and directScripts() returns the rest.
bool isElevatedLaunch(const Call& c) {
    return c.script().contains(QLatin1String("Start-Process"));
}

// ProgramData holds a quote, so every path in a script must be quoted safely.
class ModuleLinuxStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        const QString programData = home.filePath(QStringLiteral("Données d'Emma"));
        ASSERT_TRUE(QDir().mkpath(programData));
        env.set("ProgramData", programData);
        // The check reads foldersPass when it is called, not when it is set, so a test can change
        // the verdict between two calls. The folders asked about are kept in order.
        HwinfoService::setFolderCheckForTesting([this](const QString& folder) {
            checkedFolders << folder;
            return foldersPass;
        });
        HwinfoService::setPauseForTesting(
            [this](std::chrono::milliseconds pause) { return recordPause(&pauses, pause); });
        // The digest comes from the same bytes the server hands out, so an unchanged download
        // passes its check. A test that wants a failure changes the web reply or the elevated
        // answer instead.
        HwinfoService::ArchiveSource source;
        source.urls << web.baseUrl() + QStringLiteral("/m.zip");
        source.sha256 = BoostService::_sha256Hex(QByteArray::fromStdString(moduleArchive()));
        source.allowHttp = true;
        source.stall = 2s;
        HwinfoService::setArchiveSourceForTesting(source);
        // This is the default reply. A test that registers the same path again replaces it, as the
        // 404 test does.
        web.on("GET", "/m.zip", Reply::text(200, moduleArchive(), "application/zip"));
    }
    // These hooks are static while the fixture is rebuilt for each test. Two of them capture the
    // fixture, so they must be cleared before it is destroyed or a later call would reach a dead
    // object.
    void TearDown() override {
        HwinfoService::setArchiveSourceForTesting(std::nullopt);
        HwinfoService::setFolderCheckForTesting(std::nullopt);
        HwinfoService::setPauseForTesting(std::nullopt);
    }

    // An empty file at the program's path is enough for these tests to see an install. ProgramData
    // must still be set when this runs. A failed ASSERT leaves only this helper, not the calling
    // test.
    void placeProgram() {
        ASSERT_TRUE(QDir().mkpath(HwinfoService::installRoot()));
        QFile exe(HwinfoService::exePath());
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    }

    // Blocks until the coroutine has finished. Reports are appended, so a second install in the
    // same test adds to the first one's list.
    bool install() {
        return await(HwinfoService::downloadAndInstall([this](double fraction, QString text) {
            progress.push_back({fraction, text});
        }));
    }

    QStringList progressTexts() const {
        QStringList texts;
        for (const auto& [fraction, text] : progress) texts << text;
        return texts;
    }

    // The elevated script the launcher was handed, with what the fake elevated side printed for it.
    void elevatedAnswers(std::function<QString(const QString&)> answer) {
        // The script is recorded before the answer is computed. The answer runs at the moment the
        // elevated side would, so it can also change the world the service then sees: put the
        // program in place, or make the process appear.
        answerSharedElevation(launcher, [this, answer](const QString& script) {
            elevatedScripts << script;
            return answer(script);
        });
    }

    int elevatedLaunches() const {
        return int(std::count_if(launcher.calls().begin(), launcher.calls().end(), isElevatedLaunch));
    }

    // Declared first, so it is in force before the other members are built and is undone after
    // they are gone.
    WindowsFacilitiesOverride windows{true};
    FakeProcessLauncher launcher;
    FakeWebService web{false};
    QTemporaryDir home;
    ScopedEnv env;
    // The verdict given for every folder asked about while it holds this value.
    bool foldersPass = true;
    QStringList checkedFolders;
    std::vector<std::chrono::milliseconds> pauses;
    std::vector<std::pair<double, QString>> progress;
    QStringList elevatedScripts;
};

// --- Install ---

TEST_F(ModuleLinuxStandIn, AVerifiedArchiveIsUnpackedByOneElevatedScript) {
    // Filled by the fake elevated side and read again after the install, to check that the file
    // has been removed by then.
    QString archivePath;
    elevatedAnswers([this, &archivePath](const QString& script) {
        // Matches a single-quoted PowerShell text in which a quote is written twice. For 'a''b'
        // the group holds a''b, still doubled, which is why the capture goes through unquotePs
        // before it is used as a path.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\\$archive = '((?:[^']|'')*)'")).match(script);
        archivePath = unquotePs(m.captured(1));
        // The archive the script copies is the one that was downloaded, whole.
        QFile archive(archivePath);
        // The file has to be read here, while the script is supposedly running: once install()
        // returns it no longer exists.
        EXPECT_TRUE(archive.open(QIODevice::ReadOnly));
        EXPECT_EQ(archive.readAll(), QByteArray::fromStdString(moduleArchive()));
        // The answer INSTALLED is not enough by itself. The service looks for the program
        // afterwards, so the fake has to leave one behind.
        placeProgram();
        return QStringLiteral("INSTALLED");
    });
    EXPECT_TRUE(install());
    EXPECT_EQ(HwinfoService::lastInstallError(), std::nullopt);
    const QStringList texts = progressTexts();
    // Only the first three and last three texts are compared, which leaves open how many download
    // reports come between them.
    EXPECT_EQ(texts.first(3),
              QStringList({"Préparation du dossier...", "Téléchargement du module température Vantrel...",
                           "Connexion au serveur Vantrel..."}));
    // 520,000 bytes round to 0,5 whether a Mo is taken as 1,000,000 or 1,048,576 bytes.
    EXPECT_EQ(texts.mid(texts.size() - 3),
              QStringList({nb("Téléchargement 0,5_Mo / 0,5_Mo"), "Extraction du module...",
                           "Module température Vantrel installé"}));
    EXPECT_DOUBLE_EQ(progress.back().first, 1.0);

    ASSERT_EQ(elevatedScripts.size(), 1);
    const QString script = elevatedScripts.first();
    // QString::replace edits in place, so root is a copy made for this check. Doubling the quote
    // is how PowerShell writes one inside a single-quoted text: a'b becomes a''b.
    QString root = HwinfoService::installRoot();
    EXPECT_TRUE(script.startsWith(QStringLiteral("$root = '") + root.replace("'", "''") + "'\n"))
        << script.toStdString();
    // Checked where only administrators write, right before it is read; the old install goes after.
    const qsizetype copied = script.indexOf(QLatin1String("Copy-Item -LiteralPath $archive -Destination $c"));
    const qsizetype hashed = script.indexOf(QLatin1String("Get-FileHash -LiteralPath $c -Algorithm SHA256"));
    const qsizetype unpacked = script.indexOf(QLatin1String("Expand-Archive -LiteralPath $c"));
    const qsizetype replaced = script.indexOf(QLatin1String("Remove-Item -LiteralPath $root -Recurse"));
    // indexOf gives -1 for a missing text. With the first index at least 0 and the others strictly
    // growing, this one condition proves that all four steps are present and in order.
    EXPECT_TRUE(copied >= 0 && copied < hashed && hashed < unpacked && unpacked < replaced)
        << script.toStdString();
    // The expected digest travels inside the script, so the elevated side can compare its own copy
    // without asking the unelevated process again.
    EXPECT_TRUE(script.contains(BoostService::_sha256Hex(QByteArray::fromStdString(moduleArchive()))));
    EXPECT_TRUE(script.contains(QLatin1String("$vr")));
    // This identifier is the built-in Users group whatever the language of Windows, where the
    // group's name is translated. Ordinary users get read and execute rights here.
    EXPECT_TRUE(script.contains(QLatin1String("'S-1-5-32-545', 'ReadAndExecute'")));
    EXPECT_TRUE(script.contains(QLatin1String("<add key=\"listenerPort\" value=\"8085\" />")));
    // The downloaded archive's folder is gone with the install.
    EXPECT_FALSE(archivePath.isEmpty());
    // An empty path would not exist either, so the check above keeps these two from passing
    // without having looked at anything.
    EXPECT_FALSE(QFileInfo::exists(archivePath));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(archivePath).absolutePath()));
}

// The program is found first, so the install ends with one report at 1.0 and reaches neither the
// server nor PowerShell.
TEST_F(ModuleLinuxStandIn, AnInstalledModuleIsKeptAsItIs) {
    placeProgram();
    EXPECT_TRUE(install());
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress.front(),
              std::make_pair(1.0, QStringLiteral("Module température Vantrel déjà installé")));
    EXPECT_TRUE(web.requests().empty());
    EXPECT_TRUE(launcher.calls().empty());
}

// The program is there both times and only the folder verdict changes, so presence alone does not
// make an install. The last two folders recorded belong to the second call, the one that passed:
// the root, then its parent.
TEST_F(ModuleLinuxStandIn, AFolderOthersCanChangeIsNotAnInstall) {
    placeProgram();
    foldersPass = false;
    EXPECT_FALSE(await(HwinfoService::isInstalled()));
    foldersPass = true;
    EXPECT_TRUE(await(HwinfoService::isInstalled()));
    // The install root and the folder above it, which could otherwise be swapped under it.
    EXPECT_EQ(
        checkedFolders.mid(checkedFolders.size() - 2),
        QStringList({HwinfoService::installRoot(),
                     QDir::toNativeSeparators(QFileInfo(HwinfoService::installRoot()).absolutePath())}));
}

// The variable is removed after SetUp, so the failure comes from the service and not from the
// fixture. The install stops before its first request.
TEST_F(ModuleLinuxStandIn, WithoutProgramDataNothingIsDownloaded) {
    env.unset("ProgramData");
    EXPECT_FALSE(await(HwinfoService::isInstalled()));
    EXPECT_FALSE(install());
    EXPECT_EQ(HwinfoService::lastInstallError(),
              "Erreur installation : le dossier ProgramData est introuvable");
    EXPECT_TRUE(web.requests().empty());
    EXPECT_TRUE(launcher.calls().empty());
}

TEST_F(ModuleLinuxStandIn, AFailedDownloadRunsNothingElevated) {
    // Replaces the archive reply from SetUp. The failure must reach the caller twice: as the
    // stored error and as a last report at 0.0.
    web.on("GET", "/m.zip", Reply::text(404, "gone"));
    EXPECT_FALSE(install());
    const QString text = QStringLiteral("Impossible de télécharger le module (HTTP 404)");
    EXPECT_EQ(HwinfoService::lastInstallError(), text);
    EXPECT_EQ(progress.back(), std::make_pair(0.0, text));
    EXPECT_EQ(elevatedLaunches(), 0);
}

// One answer of the elevated side: printed is what it outputs, placesProgram says whether the
// program is then on disk, and text is the error the install must give. The name becomes part of
// the test's name, so it may hold only letters, digits and underscores.
struct ElevatedOutcome {
    const char* name;
    const char* printed;
    bool placesProgram;
    const char* text;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring a second ::testing::Test
// base beside the fixture's own.
class ModuleInstallLinuxStandIn : public ModuleLinuxStandIn,
                                  public ::testing::WithParamInterface<ElevatedOutcome> {};

TEST_P(ModuleInstallLinuxStandIn, FailsWithItsText) {
    const ElevatedOutcome outcome = GetParam();
    elevatedAnswers([this, outcome](const QString&) {
        if (outcome.placesProgram) placeProgram();
        return QString::fromUtf8(outcome.printed);
    });
    EXPECT_FALSE(install());
    EXPECT_EQ(HwinfoService::lastInstallError(), QString::fromUtf8(outcome.text));
    EXPECT_EQ(progress.back(), std::make_pair(0.0, QString::fromUtf8(outcome.text)));
}

// The word before the colon selects the sentence and the rest goes in brackets: EXTRACT:Archive
// corrompue gives "Échec extraction (Archive corrompue)". The last two rows show that success
// needs both halves. INSTALLED without a program fails, and so does a program without the word.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleInstallLinuxStandIn,
    ::testing::Values(
        ElevatedOutcome{"ArchiveChangedBeforeTheCopy", "CHANGED", false, "Fichier téléchargé invalide"},
        ElevatedOutcome{"UnpackFailed", "EXTRACT:Archive corrompue", false,
                        "Échec extraction (Archive corrompue)"},
        // A running monitor Windows would not list or end holds the files the install replaces.
        ElevatedOutcome{
            "RunningMonitorNotEnded", "STOP:Access is denied.", false,
            "Erreur installation : le module en cours n'a pas pu être arrêté (Access is denied.)"},
        ElevatedOutcome{"NoProgramInside", "MISSING", false,
                        "Module température Vantrel introuvable après extraction"},
        // What the script says is checked against the folder itself.
        ElevatedOutcome{"SaidInstalledButNothingThere", "INSTALLED", false,
                        "Module température Vantrel introuvable après extraction"},
        ElevatedOutcome{"Unexpected", "", true, "Erreur installation : réponse inattendue du script"}),
    [](const ::testing::TestParamInfo<ElevatedOutcome>& info) { return std::string(info.param.name); });

// Two attempts in one test. The first leaves no program behind, so the second goes through the
// whole install again instead of stopping at "déjà installé".
TEST_F(ModuleLinuxStandIn, AnElevatedErrorOrARefusedPromptIsAFailure) {
    answerSharedElevationError(launcher, QStringLiteral("Accès refusé"));
    EXPECT_FALSE(install());
    EXPECT_EQ(HwinfoService::lastInstallError(), "Erreur installation : Accès refusé");

    // This replaces the answer registered above. The detail after DECLINED: does not appear in the
    // error, which asks the user to accept the prompt instead.
    launcher.on(isElevatedLaunch,
                [](const Call&) { return output("DECLINED:L'opération a été annulée.\r\n"); });
    EXPECT_FALSE(install());
    EXPECT_EQ(HwinfoService::lastInstallError(), "Installation refusée : acceptez la demande Windows (UAC).");
}

// --- Start ---

class ModuleStartLinuxStandIn : public ModuleLinuxStandIn {
protected:
    // The base must run first: it sets ProgramData, which placeProgram needs to know where to
    // write.
    void SetUp() override {
        ModuleLinuxStandIn::SetUp();
        placeProgram();
        // By default the monitor's server does not answer usefully. Tests that need it alive
        // register the path again.
        web.on("GET", "/data.json", Reply::text(503, "not yet"));
        // The process check reads the process table in the process, no script.
        HwinfoService::_setProcessLookupForTests([this](const QString&) {
            // No count differs from a count of zero. Zero says the process is not running, while
            // an empty count says nobody knows, and the start treats the two differently.
            if (tableRefused)
                return platform::ProcessTableCount{std::nullopt, QStringLiteral("Accès refusé.")};
            return platform::ProcessTableCount{running ? 1 : 0, {}};
        });
        // By default the stop succeeds. It does not change running, so a test that set it still
        // sees a process afterwards.
        launcher.onScript(QStringLiteral("'STOPPED'"), [](const Call&) { return output("STOPPED\r\n"); });
    }
    // The hook set by this class captures the fixture too, so it is cleared before the base clears
    // its own.
    void TearDown() override {
        HwinfoService::_setProcessLookupForTests({});
        ModuleLinuxStandIn::TearDown();
    }
    void processRuns(bool runs) { running = runs; }
    // The service talks to the loopback server's port. The temporary service lives until the end
    // of the full expression, so it outlasts the awaited coroutine.
    bool launch() { return await(HwinfoService(quint16(web.port())).launchInBackground()); }
    QStringList directScripts() const {
        QStringList scripts;
        for (const Call& c : launcher.calls())
            if (!isElevatedLaunch(c)) scripts << c.body();
        return scripts;
    }
    bool running = false;
    bool tableRefused = false;
    // The phases of a start use different lengths: 400 ms between pings of a process already
    // running, 700 ms between looks for the new process, 600 ms between pings after the start.
    // Counting one length therefore measures one phase.
    int count(std::chrono::milliseconds pause) const {
        return int(std::count(pauses.begin(), pauses.end(), pause));
    }
};

TEST_F(ModuleStartLinuxStandIn, AServingMonitorIsKeptWithoutAPrompt) {
    web.on("GET", "/data.json", Reply::text(200, "{}"));
    EXPECT_TRUE(launch());
    EXPECT_EQ(elevatedLaunches(), 0);
    // The one script left is the one that sorts processes by start time. A monitor that answers is
    // neither stopped nor started.
    ASSERT_EQ(directScripts().size(), 1);
    EXPECT_TRUE(directScripts().first().contains(QLatin1String("Sort-Object StartTime")));
}

// The process runs but its server stays at 503 to the end. The old process gets 8 × 400 ms, 3.2 s,
// to answer before it is stopped. After the restart a running process is enough for success, even
// though no ping was answered.
TEST_F(ModuleStartLinuxStandIn, AProcessWithoutServerIsRestartedAndCountsWhileItsServerIsSilent) {
    processRuns(true);
    elevatedAnswers([](const QString&) { return QStringLiteral("STARTED"); });
    EXPECT_TRUE(launch());
    // Eight pings, the stop, the start, the process seen at once, twelve silent pings (7.2 s).
    EXPECT_EQ(count(400ms), 8);
    EXPECT_EQ(count(700ms), 1);
    EXPECT_EQ(count(600ms), 12);
    EXPECT_EQ(elevatedLaunches(), 1);
    const QStringList scripts = directScripts();
    // Searching a string list by pattern needs the whole entry to match, hence .* on both sides.
    // As the dot does not cross a line break, this finds the stop script only while it is a single
    // line.
    const qsizetype stop = scripts.indexOf(QRegularExpression(QStringLiteral(".*Stop-Process -Force.*")));
    ASSERT_GE(stop, 0);
    EXPECT_FALSE(scripts[stop].contains(QLatin1String("Sort-Object")));
    EXPECT_TRUE(scripts.last().contains(QLatin1String("Sort-Object StartTime")));

    ASSERT_EQ(elevatedScripts.size(), 1);
    const QString start = elevatedScripts.first();
    QString root = HwinfoService::installRoot();
    EXPECT_TRUE(start.startsWith(QStringLiteral("$root = '") + root.replace("'", "''") + "'\n"))
        << start.toStdString();
    // The configuration is rewritten by the elevated start itself, before the monitor starts.
    const qsizetype config = start.indexOf(QLatin1String("LibreHardwareMonitor.config"));
    const qsizetype create = start.indexOf(QLatin1String("Win32_Process -MethodName Create"));
    EXPECT_TRUE(config >= 0 && config < create) << start.toStdString();
}

// No process runs beforehand, so there are no 400 ms waits. The count adds up as one ping before
// the start, then a 600 ms pause ahead of pings two, three and four, the fourth being answered.
TEST_F(ModuleStartLinuxStandIn, TheServerAnsweringAfterTheStartEndsTheWait) {
    int pings = 0;
    web.on("GET", "/data.json", [&pings](const FakeWebService::Request&) {
        return ++pings >= 4 ? Reply::text(200, "{}") : Reply::text(503, "");
    });
    // The process appears only once the elevated start has run, as it would on a real machine.
    elevatedAnswers([this](const QString&) {
        processRuns(true);
        return QStringLiteral("STARTED");
    });
    EXPECT_TRUE(launch());
    EXPECT_EQ(count(400ms), 0);
    EXPECT_EQ(count(600ms), 3);
}

// A silent monitor Windows would not end keeps the port: no second one is started beside it.
TEST_F(ModuleStartLinuxStandIn, AMonitorThatCouldNotBeEndedIsNotStartedAgain) {
    processRuns(true);
    // Replaces the successful stop from SetUp with an error text and exit code 1.
    launcher.onScript(QStringLiteral("'STOPPED'"), QByteArray("Access is denied."), 1);
    // The elevated side is ready to say STARTED, so a start that was wrongly attempted would be
    // counted below rather than fail for another reason.
    elevatedAnswers([](const QString&) { return QStringLiteral("STARTED"); });
    EXPECT_FALSE(launch());
    EXPECT_EQ(elevatedLaunches(), 0);
}

// Without a process list nothing after a start could confirm it: no prompt is asked for nothing.
TEST_F(ModuleStartLinuxStandIn, AProcessCheckWithoutAnswerStartsNothing) {
    tableRefused = true;
    elevatedAnswers([](const QString&) { return QStringLiteral("STARTED"); });
    EXPECT_FALSE(launch());
    EXPECT_EQ(elevatedLaunches(), 0);
}

TEST_F(ModuleStartLinuxStandIn, ARefusedPromptFailsAtOnce) {
    answerSharedElevation(launcher, {}, /*declined=*/true);
    EXPECT_FALSE(launch());
    // No pause at all means the refusal is returned directly, without looking for a process that
    // cannot appear.
    EXPECT_TRUE(pauses.empty());
}

// 25 looks 700 ms apart make 17.5 s. The pings that follow a start are not reached, because there
// is no process whose server could answer.
TEST_F(ModuleStartLinuxStandIn, AProcessThatNeverShowsFailsAfter25Looks) {
    elevatedAnswers([](const QString&) { return QStringLiteral("STARTED"); });
    EXPECT_FALSE(launch());
    EXPECT_EQ(count(700ms), 25);
    EXPECT_EQ(count(600ms), 0);
}

// The folder check comes ahead of everything else: not even the ping that would detect a serving
// monitor is sent.
TEST_F(ModuleStartLinuxStandIn, AFolderFailingTheCheckIsNeverStarted) {
    foldersPass = false;
    elevatedAnswers([](const QString&) { return QStringLiteral("STARTED"); });
    EXPECT_FALSE(launch());
    EXPECT_TRUE(launcher.calls().empty());
    EXPECT_TRUE(web.requests().empty());
}

// --- Where the module does not exist ---

class ModuleOnLinux : public ModuleLinuxStandIn {
protected:
    // A member of the derived class is built after those of the base, so this override comes after
    // the one that turned Windows on and is undone before it.
    WindowsFacilitiesOverride noWindows{false};
};

TEST_F(ModuleOnLinux, NothingIsDownloadedStartedOrStopped) {
    // The program is in place, so the refusals below come from the platform and not from a missing
    // install.
    placeProgram();
    EXPECT_FALSE(await(HwinfoService::isInstalled()));
    EXPECT_FALSE(install());
    EXPECT_EQ(HwinfoService::lastInstallError(), kWindowsOnlyText);
    EXPECT_EQ(progress.back(), std::make_pair(0.0, kWindowsOnlyText));
    EXPECT_FALSE(await(HwinfoService(quint16(web.port())).launchInBackground()));
    // Stopping and removing duplicates report nothing to the caller here. The empty list of
    // launcher calls below is what shows they did nothing.
    await(HwinfoService::stopBackground());
    await(HwinfoService::_killDuplicateInstances());
    EXPECT_TRUE(web.requests().empty());
    EXPECT_TRUE(launcher.calls().empty());
}

}  // namespace
}  // namespace vantrel::testing
