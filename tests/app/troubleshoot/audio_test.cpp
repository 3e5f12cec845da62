/*
 * Exercises the sound, microphone and clock diagnoses and repairs of TroubleshootService against
 * scripted process output. A test first sets what the fixture will reply: service states in
 * `services`, output keyed by a fragment of the script through `answer` or `fake.onScript`, and
 * refused or failed starts. It then awaits one operation and checks both the result the user would
 * read and the scripts that ran, split into direct and elevated ones. The parsers and the
 * recording script builder are called straight, with no fixture. The French texts are compared in
 * full in most places, so rewording a message in the service means changing it here too.
 */
#include "app/services/troubleshoot_service.h"
#include "tests/app/troubleshoot/troubleshoot_fixture.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace audio_tests {

using TS = TroubleshootService;

// Endpoint keys as the endpoint listing gives them: braces included, without the prefix that the
// default id below carries. Tests compare and pass them in this form.
const QString kSpeakers = QStringLiteral("{0a6bb0d8-1b0c-4a8e-9c1e-4f0b3c2d1a11}");
const QString kHeadset = QStringLiteral("{b3f8fa53-0004-438e-9003-51a46e139bfc}");
// As Windows.Media.Devices gives the default playback endpoint.
const QString kHeadsetDefaultId = QStringLiteral(
    "\\\\?\\SWD#MMDEVAPI#{0.0.0.00000000}.{b3f8fa53-0004-438e-9003-51a46e139bfc}#"
    "{e6327cad-dcec-4949-ae8a-991e976a79d2}");

// Five rows of `key|name|state`, of which two must survive parsing. The headset's name holds a `|`
// itself, so the key ends at the first separator and the state starts after the last one. The
// other three rows each fail for one reason: state 4 instead of 1, an empty name, and a line with
// no separator. The accent in the third name is why the text goes through UTF-8.
QByteArray endpointList() {
    return (kSpeakers + QStringLiteral("|Haut-parleurs|1\r\n") + kHeadset +
            QStringLiteral("|Casque | Micro|1\r\n{11111111-2222-3333-4444-555555555555}|Ancien écran|4\r\n") +
            QStringLiteral("{22222222-2222-3333-4444-555555555555}||1\r\nbroken line\r\n"))
        .toUtf8();
}

TEST(Endpoints, ActiveNamedEndpointsWithTheDefaultMarked) {
    const QList<AudioDevice> devices =
        TS::_readEndpoints(QString::fromUtf8(endpointList()), kHeadsetDefaultId);
    ASSERT_EQ(devices.size(), 2);
    // Order follows the listing, and the default is a flag on its device: the headset is marked
    // but stays second.
    EXPECT_EQ(devices[0], (AudioDevice{kSpeakers, QStringLiteral("Haut-parleurs"), false}));
    EXPECT_EQ(devices[1], (AudioDevice{kHeadset, QStringLiteral("Casque | Micro"), true}));
    // With no default id the devices are still listed and the headset loses its mark. The next
    // line passes a bare key in capitals, so the match must ignore case and cannot rely on the
    // long form of the id.
    EXPECT_FALSE(TS::_readEndpoints(QString::fromUtf8(endpointList()), QString())[1].isDefault);
    EXPECT_TRUE(TS::_readEndpoints(QString::fromUtf8(endpointList()), kSpeakers.toUpper())[0].isDefault);
    EXPECT_TRUE(TS::_readEndpoints(QString(), kHeadsetDefaultId).isEmpty());
}

TEST_F(TroubleshootTest, AudioListsPlaybackEndpointsAndNamesTheDefault) {
    // Each value is `state|start type`. Both services have to be running for the summary to end in
    // "Services actifs."; the next test shows what an unset service does.
    services = {{QStringLiteral("AudioSrv"), QStringLiteral("Running|Automatic")},
                {QStringLiteral("AudioEndpointBuilder"), QStringLiteral("Running|Automatic")}};
    answer(QStringLiteral("MMDevices\\Audio\\Render'"), endpointList());
    answer(QStringLiteral("GetDefaultAudioRenderId"), kHeadsetDefaultId.toUtf8());
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("audio")));
    EXPECT_FALSE(r.hasProblem);
    EXPECT_EQ(r.summary, QStringLiteral("2 périphérique(s) audio trouvé(s). Services actifs."));
    // The long default id is resolved to the device's name through the endpoint list, so the user
    // never sees the key.
    EXPECT_EQ(r.details, QStringList{QStringLiteral("Périphérique par défaut : Casque | Micro")});
    EXPECT_EQ(r.audioDevices.size(), 2);
}

// Stopped services outrank missing endpoints in the summary. With neither scripted, the summary
// counts two stopped services and the lack of devices moves to the details; once both services
// run, the missing devices become the summary.
TEST_F(TroubleshootTest, AudioWithoutEndpointsOrServices) {
    DiagnoseResult r = await(TS::diagnose(QStringLiteral("audio")));
    EXPECT_TRUE(r.hasProblem);
    EXPECT_EQ(r.summary, QStringLiteral("2 service(s) audio arrêté(s)."));
    EXPECT_EQ(r.details, QStringList{QStringLiteral("Aucun périphérique audio opérationnel détecté.")});
    services = {{QStringLiteral("AudioSrv"), QStringLiteral("Running|Automatic")},
                {QStringLiteral("AudioEndpointBuilder"), QStringLiteral("Running|Automatic")}};
    r = await(TS::diagnose(QStringLiteral("audio")));
    EXPECT_EQ(r.summary, QStringLiteral("Aucun périphérique audio opérationnel trouvé."));
}

// One reading of the microphone consent value combined with one state of the audio service, and
// the texts expected from the pair.
struct MicCase {
    const char* name;
    // Raw output of the consent query, line ending included, so trimming is tested as well.
    QByteArray access;
    const char* service;
    bool hasProblem;
    QString summary;
    // The one line expected in the details. It speaks of the access only; a stopped service shows
    // in the summary.
    QString detail;
};

class MicrophoneDiagnosis : public TroubleshootTest, public ::testing::WithParamInterface<MicCase> {};

TEST_P(MicrophoneDiagnosis, ReadsTheConsentValue) {
    const MicCase& c = GetParam();
    services[QStringLiteral("AudioSrv")] = QString::fromLatin1(c.service);
    answer(QStringLiteral("ConsentStore\\microphone"), c.access);
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("microphone")));
    EXPECT_EQ(r.hasProblem, c.hasProblem);
    EXPECT_EQ(r.summary, c.summary);
    EXPECT_EQ(r.details, QStringList{c.detail});
    // The expected flag is worked out from the raw text: "Deny\r\n" trims and lowers to "deny" and
    // gives true, while "Allow", "NotSet" and empty output give false. An unreadable value
    // therefore never counts as blocked, which matters because the repair takes this flag as
    // input.
    EXPECT_EQ(r.data.value(QStringLiteral("micBlocked")).toBool(), c.access.trimmed().toLower() == "deny");
}

// The four cases keep a refusal, a permission, a failed reading and an unset choice apart. In
// "emptyStopped" the problem comes from the stopped service, not from the unreadable access. The
// names become test name suffixes, which GoogleTest wants unique and made of letters and digits,
// hence no spaces in them.
INSTANTIATE_TEST_SUITE_P(
    Access, MicrophoneDiagnosis,
    ::testing::Values(MicCase{"deny", "Deny\r\n", "Running|Automatic", true,
                              QStringLiteral("Accès au microphone bloqué dans les paramètres Windows."),
                              QStringLiteral("Accès au microphone : BLOQUÉ (registre Windows).")},
                      MicCase{"allow", "Allow", "Running|Automatic", false,
                              QStringLiteral("Service audio actif et accès micro autorisé."),
                              QStringLiteral("Accès au microphone : Autorisé.")},
                      MicCase{"emptyStopped", "", "Stopped|Automatic", true,
                              QStringLiteral("Service audio arrêté — le micro ne fonctionnera pas."),
                              QStringLiteral("Accès au microphone : lecture impossible.")},
                      // No choice recorded is Windows' own answer, not a reading that failed.
                      MicCase{
                          "notSet", "NotSet", "Running|Automatic", false,
                          QStringLiteral("Service audio actif et accès micro non bloqué."),
                          QStringLiteral("Accès au microphone : aucun choix enregistré (réglage par défaut "
                                         "de Windows).")}),
    [](const auto& info) { return std::string(info.param.name); });

// The repair works from the diagnosis it is handed: `micBlocked` and the stopped service are both
// set here, and each accounts for one run.
TEST_F(TroubleshootTest, MicrophoneRepairAllowsAccessDirectlyThenRestartsTheService) {
    DiagnoseResult blocked;
    blocked.services = {{QStringLiteral("AudioSrv"), QStringLiteral("Windows Audio"),
                         QStringLiteral("Stopped"), QStringLiteral("Automatic")}};
    blocked.data = {{QStringLiteral("micBlocked"), true}};
    EXPECT_EQ(await(TS::fix(QStringLiteral("microphone"), blocked)),
              QStringLiteral("Accès au microphone réautorisé. Relancez Discord ou votre jeu pour valider."));
    // `runs()` keeps the order of the starts and prefixes each script with how it was started. The
    // consent value must be written first and without elevation; only the service change asks for
    // it.
    const QStringList done = runs();
    ASSERT_EQ(done.size(), 2);
    EXPECT_TRUE(done[0].startsWith(QStringLiteral("direct: Set-ItemProperty"))) << done[0].toStdString();
    EXPECT_TRUE(done[0].contains(QStringLiteral("-Value 'Allow'")));
    EXPECT_TRUE(done[1].startsWith(QStringLiteral("elevated: Set-Service -Name 'AudioSrv'")));
}

// A running service is no problem even when its start type is Manual. Of the five status lines
// only Stratum and Source are kept, in their original order.
TEST_F(TroubleshootTest, TimeProbesTheWindowsTimeServiceAndListsItsStatusLines) {
    services[QStringLiteral("W32Time")] = QStringLiteral("Running|Manual");
    answer(QStringLiteral("w32tm /query /status"),
           "Leap Indicator: 0(no warning)\r\nStratum: 4 (secondary reference - syncd by "
           "(S)NTP)\r\nPrecision: -23 "
           "(119.209ns per tick)\r\nSource: time.windows.com,0x9\r\nPoll Interval: 10 (1024s)\r\n");
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("time")));
    EXPECT_FALSE(r.hasProblem);
    EXPECT_EQ(r.summary, QStringLiteral("Service d'heure actif."));
    EXPECT_EQ(r.details, (QStringList{QStringLiteral("Stratum: 4 (secondary reference - syncd by (S)NTP)"),
                                      QStringLiteral("Source: time.windows.com,0x9")}));
    ASSERT_EQ(r.services.size(), 1);
    EXPECT_EQ(r.services[0].displayName, QStringLiteral("Windows Time"));
}

// w32tm answers in the language of Windows, so the French labels, with their space before the
// colon, must be recognised too. The error text also contains a colon and still gives no line: a
// line is chosen by its label, not by its shape.
TEST(TimeStatus, FrenchLinesAndAFailedQuery) {
    EXPECT_EQ(TS::_readTimeStatus(
                  QStringLiteral("Indicateur de saut : 0(aucun avertissement)\r\nStrate : 3 (référence "
                                 "secondaire)\r\nSource : time.windows.com\r\n")),
              (QStringList{QStringLiteral("Strate : 3 (référence secondaire)"),
                           QStringLiteral("Source : time.windows.com")}));
    EXPECT_TRUE(
        TS::_readTimeStatus(QStringLiteral("The following error occurred: The service has not been started. "
                                           "(0x80070426)"))
            .isEmpty());
}

// The whole repair goes through a single elevated start, so the user meets at most one prompt. An
// empty diagnosis is enough, since the steps do not depend on it.
TEST_F(TroubleshootTest, TimeRepairIsOneElevatedRun) {
    EXPECT_EQ(
        await(TS::fix(QStringLiteral("time"), DiagnoseResult{})),
        QStringLiteral(
            "Horloge resynchronisée avec les serveurs de temps Microsoft. La barre des tâches se mettra "
            "à jour dans quelques secondes."));
    ASSERT_EQ(elevated.size(), 1);
    EXPECT_TRUE(elevated[0].contains(QStringLiteral("Set-Service -Name 'W32Time' -StartupType Automatic")));
    // The exit code is tested explicitly because a native program that fails does not raise an
    // error in PowerShell by itself; without the `throw`, a failed resync would pass for a
    // success. The pause comes before the resync, once the service steps are done.
    EXPECT_TRUE(elevated[0].endsWith(
        QStringLiteral("Start-Sleep -Seconds 2; w32tm /resync /force | Out-Null; if "
                       "($LASTEXITCODE) { throw ('w32tm /resync /force | Out-Null : code ' "
                       "+ $LASTEXITCODE) }")));
}

// --- Endpoint operations ---

TEST_F(TroubleshootTest, SetDefaultDeviceRunsElevatedForAnEndpointKeyOnly) {
    // Start from empty records, so that the counts below cover this test's calls alone.
    elevated.clear();
    fake.clearCalls();
    // The id ends up inside a quoted string of an elevated script, so anything but a bare endpoint
    // key is turned down before a process starts. That includes the full default id, although it
    // names a real endpoint form.
    EXPECT_FALSE(await(TS::setDefaultDevice(QStringLiteral("{x'); Stop-Computer; ('}"), false)));
    EXPECT_FALSE(await(TS::setDefaultDevice(kHeadsetDefaultId, false)));
    EXPECT_EQ(processes(), 0);
    answerSharedElevation(fake, [this](const QString& script) {
        elevated << script;
        return QStringLiteral("SUCCESS");
    });
    EXPECT_TRUE(await(TS::setDefaultDevice(kHeadset, true)));
    ASSERT_EQ(elevated.size(), 1);
    // Passing true puts the `{0.0.1.00000000}.` prefix in front of the key, where the playback id
    // at the top has `{0.0.0.00000000}.`. The caller gives the key alone and the prefix is added
    // here.
    EXPECT_TRUE(elevated[0].contains(QStringLiteral("[VantrelAudioDefault]::Set('{0.0.1.00000000}.") +
                                     kHeadset + QStringLiteral("')")));
}

// Success needs the script's own word for it: silence, a refused prompt and a PowerShell that will
// not start all come back as false, without an exception.
TEST_F(TroubleshootTest, SetDefaultDeviceIsFalseWhenRefusedOrFailed) {
    EXPECT_FALSE(await(TS::setDefaultDevice(kHeadset, false)));  // prints nothing
    // Elevated starts are counted from zero. The call above took start 0, so this refuses the
    // second one.
    refuseAt = {1};
    EXPECT_FALSE(await(TS::setDefaultDevice(kHeadset, false)));
    fake.failToStart(QStringLiteral("powershell"));
    EXPECT_FALSE(await(TS::setDefaultDevice(kHeadset, false)));
}

// A recording endpoint's key, as AudioDevice::id gives it.
const QString kMicrophone = QStringLiteral("{4c1d0e2f-3a4b-4c5d-8e6f-7a8b9c0d1e2f}");

// What the user reads when the recording stopped for `cause`.
QString recordingError(const char* cause) {
    // The causes hold accented letters, so they are read as UTF-8.
    return TS::kRecordingErrorPrefix + QString::fromUtf8(cause);
}

// The path is what the recorder wrote: a path whose file is missing or holds no sound, a failed run or
// one that printed more than the path, gives no recording, and says why.
TEST_F(TroubleshootTest, RecordingThatMadeNoFileGivesNoPath) {
    // A name is no endpoint: nothing runs.
    TS::MicrophoneRecording r = await(TS::recordMicrophone(QStringLiteral("Micro (USB)")));
    EXPECT_FALSE(r.recorded());
    EXPECT_EQ(r.problem, recordingError("ce périphérique n'est pas un microphone de Windows."));
    EXPECT_TRUE(fake.calls().empty());

    // A run that printed nothing said neither a path nor that the recorder is missing.
    r = await(TS::recordMicrophone(kMicrophone));
    EXPECT_FALSE(r.recorded());
    EXPECT_FALSE(r.noRecorder);
    EXPECT_EQ(r.problem, recordingError("le chemin de l'enregistrement n'a pas pu être lu."));
    answer(QStringLiteral("vantrel_mic_record.wav"),
           "C:\\Users\\Léa\\AppData\\Local\\Temp\\vantrel_mic_record.wav\r\n");
    // The path is well formed but no such file exists here, so the service must look at the disk
    // and not trust the output.
    r = await(TS::recordMicrophone(kMicrophone));
    EXPECT_EQ(r.path, QString());
    EXPECT_EQ(r.problem, recordingError("le fichier de l'enregistrement est introuvable."));

    // 2000 bytes of 'w' are enough to be accepted: the check goes by the file's size and does not
    // require a valid WAV. The file stays in place for the next cases, so those fail because of
    // the output or the exit code.
    const QString recorded = home.file(QStringLiteral("Temp/vantrel_mic_record.wav"), QByteArray(2000, 'w'));
    answer(QStringLiteral("vantrel_mic_record.wav"), recorded.toUtf8() + "\r\n");
    r = await(TS::recordMicrophone(kMicrophone));
    EXPECT_EQ(r.path, recorded);
    EXPECT_EQ(r.problem, QString());
    answer(QStringLiteral("vantrel_mic_record.wav"), "ffmpeg note\r\n" + recorded.toUtf8() + "\r\n");
    EXPECT_EQ(await(TS::recordMicrophone(kMicrophone)).path, QString());
    // The right path with exit code 1: a failed run gives no recording even though the file is
    // there.
    fake.onScript(QStringLiteral("vantrel_mic_record.wav"), recorded.toUtf8(), 1);
    EXPECT_EQ(await(TS::recordMicrophone(kMicrophone)).path, QString());
    // 44 bytes is the usual length of a PCM WAV header, so a file of that size has no samples
    // after it.
    const QString header = home.file(QStringLiteral("Temp/empty.wav"), QByteArray(44, 'h'));
    answer(QStringLiteral("vantrel_mic_record.wav"), header.toUtf8());
    r = await(TS::recordMicrophone(kMicrophone));
    EXPECT_EQ(r.path, QString());
    EXPECT_EQ(r.problem, recordingError("l'enregistrement ne contient aucun son."));

    // Only the script's own marker says ffmpeg is missing.
    answer(QStringLiteral("vantrel_mic_record.wav"), "NO-RECORDER\r\n");
    r = await(TS::recordMicrophone(kMicrophone));
    EXPECT_TRUE(r.noRecorder);
    EXPECT_EQ(r.problem, TS::kRecordingUnavailable);

    // A start that fails takes precedence over the scripted answers. Only the beginning of the
    // message is compared, as the reason for the failure follows it.
    fake.failToStart(QStringLiteral("powershell"));
    r = await(TS::recordMicrophone(kMicrophone));
    EXPECT_FALSE(r.recorded());
    EXPECT_FALSE(r.noRecorder);
    EXPECT_TRUE(r.problem.startsWith(recordingError("PowerShell n'a pas pu être lancé")))
        << r.problem.toStdString();
}

// The step the script stopped at, then Windows' words: what the user reads instead of "ffmpeg req.".
struct RecordingFailureCase {
    const char* name;
    QByteArray error;     // the script's line on standard error
    const char* problem;  // after kRecordingErrorPrefix
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it, a failing case would be printed as raw bytes.
inline void PrintTo(const RecordingFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordingFailure : public TroubleshootTest,
                         public ::testing::WithParamInterface<RecordingFailureCase> {};

TEST_P(RecordingFailure, NamesTheStepAndWindowsWords) {
    const RecordingFailureCase& c = GetParam();
    // The scripted reply needs a function here because the failure is told on standard error, with
    // nothing on standard output and exit code 1.
    fake.onScript(QStringLiteral("vantrel_mic_record.wav"), [&c](const FakeProcessLauncher::Call&) {
        ProcessResult result = output(QByteArray(), 1);
        result.standardError = c.error + "\r\n";
        return result;
    });
    const TS::MicrophoneRecording r = await(TS::recordMicrophone(kMicrophone));
    EXPECT_FALSE(r.recorded());
    EXPECT_FALSE(r.noRecorder);
    EXPECT_EQ(r.problem, recordingError(c.problem));
}

// The text before the first `|` picks the French sentence and the rest becomes the detail:
// "search|Access is denied." gives the ffmpeg search sentence, then "Détail : Access is denied."
// The "unnamed" and "nofile" steps drop the detail, as their sentence already says it. For an
// unknown step the line is kept whole, tag included, so nothing is lost.
INSTANTIATE_TEST_SUITE_P(
    Steps, RecordingFailure,
    ::testing::Values(
        RecordingFailureCase{"Endpoint", "endpoint|Requested registry access is not allowed.",
                             "Windows n'a pas pu lire la description de ce microphone. Détail : "
                             "Requested registry access is not allowed."},
        RecordingFailureCase{"Unnamed", "unnamed|the endpoint has no name",
                             "Windows ne donne aucun nom à ce microphone."},
        RecordingFailureCase{"EarlierFile",
                             "earlier|Access to the path 'C:\\Temp\\vantrel_mic_record.wav' is denied.",
                             "l'enregistrement précédent n'a pas pu être supprimé. Détail : Access to "
                             "the path 'C:\\Temp\\vantrel_mic_record.wav' is denied."},
        RecordingFailureCase{"Search", "search|Access is denied.",
                             "la recherche de ffmpeg a échoué. Détail : Access is denied."},
        RecordingFailureCase{"Recorder", "record|audio=Micro (USB): I/O error (code 1)",
                             "ffmpeg n'a pas pu enregistrer ce microphone. Détail : audio=Micro (USB): "
                             "I/O error (code 1)"},
        RecordingFailureCase{"NoFile", "nofile|ffmpeg wrote no file", "ffmpeg n'a écrit aucun fichier."},
        // A line the script did not tag is no step's: the run failed, with its words.
        RecordingFailureCase{"Untagged", "Out of memory.",
                             "le script d'enregistrement a échoué. Détail : Out of memory."},
        RecordingFailureCase{"UnknownStep", "elsewhere|Access is denied.",
                             "le script d'enregistrement a échoué. Détail : elsewhere|Access is denied."}),
    [](const ::testing::TestParamInfo<RecordingFailureCase>& info) { return std::string(info.param.name); });

// DirectShow knows the microphone by its friendly name: the endpoint's key only finds its properties.
TEST(RecordScript, TakesFfmpegOnlyFromAdministratorFoldersAndNamesTheEndpoint) {
    const QString script = TS::_recordMicrophoneScript(kMicrophone);
    // `-ErrorAction Stop` turns an unreadable key into an error that ends the step, where
    // PowerShell would otherwise carry on with empty properties.
    EXPECT_TRUE(script.contains(
        QStringLiteral("Get-ItemProperty -LiteralPath "
                       "'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture\\") +
        kMicrophone + QStringLiteral("\\Properties' -ErrorAction Stop")));
    // The name is assembled from two properties: a description "Micro" and an adapter "USB" give
    // "Micro (USB)".
    EXPECT_TRUE(script.contains(QStringLiteral("$device = $description + ' (' + $adapter + ')'")));
    EXPECT_TRUE(script.contains(QStringLiteral("-f dshow -i ('audio=' + $device)")));
    // The key appears once, in the registry path, so it cannot also have been passed to ffmpeg.
    EXPECT_EQ(script.count(kMicrophone), 1);
    EXPECT_TRUE(
        script.contains(QStringLiteral("$env:ProgramFiles, ${env:ProgramFiles(x86)}, $env:SystemRoot")));
    EXPECT_TRUE(script.contains(QStringLiteral("StartsWith($root")));
    // A file left by an earlier recording is never reported as this one.
    EXPECT_LT(script.indexOf(QStringLiteral("Remove-Item -LiteralPath $out")),
              script.indexOf(QStringLiteral("& $ffmpeg")));
    // The script does not inspect the sound file itself; a recording without sound is detected
    // after the run, from the file's size.
    EXPECT_FALSE(script.contains(QStringLiteral("RIFF")));
}

// The sound plays on whichever device is the default, so the test switches to the speakers, plays,
// then restores the headset. That makes two elevated scripts, in this order, while the sound
// itself is played by a direct run.
TEST_F(TroubleshootTest, TestSoundOnAnEndpointGivesTheDefaultBack) {
    answer(QStringLiteral("GetDefaultAudioRenderId"), kHeadsetDefaultId.toUtf8());
    answerSharedElevation(fake, [this](const QString& script) {
        elevated << script;
        return QStringLiteral("SUCCESS");
    });
    const TS::PlaybackTest test = await(TS::testPlaybackDevice(kSpeakers));
    ASSERT_EQ(elevated.size(), 2);
    EXPECT_TRUE(elevated[0].contains(kSpeakers));
    EXPECT_TRUE(elevated[1].contains(kHeadset));
    EXPECT_TRUE(direct().contains(TS::kTestSoundScript));
    EXPECT_TRUE(test.complete()) << test.problem.toStdString();
}

// When PowerShell cannot start, the test must stop before asking for elevation and report the
// reason in `problem`.
TEST_F(TroubleshootTest, TestSoundWithoutPowerShellPlaysNothing) {
    fake.failToStart(QStringLiteral("powershell"));
    const TS::PlaybackTest test = await(TS::testPlaybackDevice(kSpeakers));  // never raises
    EXPECT_EQ(elevatedStarts(), 0);
    EXPECT_FALSE(test.played);
    EXPECT_FALSE(test.problem.isEmpty());
}

// A default that could not be read could not be given back: it stays, and the sound plays on it.
TEST_F(TroubleshootTest, TestSoundWithADefaultThatCouldNotBeReadLeavesTheDefault) {
    // Exit code 1 with no output stands for a reading that failed. No elevated start may follow,
    // because the first switch would already lose the user's default.
    fake.onScript(QStringLiteral("GetDefaultAudioRenderId"), QByteArray(), 1);
    const TS::PlaybackTest test = await(TS::testPlaybackDevice(kSpeakers));
    EXPECT_EQ(elevatedStarts(), 0);
    EXPECT_TRUE(test.played);
    EXPECT_FALSE(test.onDevice);
    EXPECT_TRUE(test.problem.contains(QStringLiteral("n'a pas pu être lu"))) << test.problem.toStdString();
}

// The endpoint not taken (the prompt refused): the sound plays on the current default, and the test
// says it did not play on the endpoint.
TEST_F(TroubleshootTest, TestSoundOnAnEndpointWindowsDidNotTakeSaysSo) {
    answer(QStringLiteral("GetDefaultAudioRenderId"), kHeadsetDefaultId.toUtf8());
    // Refuses the first elevated start, which is the switch to the speakers.
    refuseAt = {0};
    const TS::PlaybackTest test = await(TS::testPlaybackDevice(kSpeakers));
    EXPECT_TRUE(test.played);
    EXPECT_FALSE(test.onDevice);
    // Having played is not enough for a complete test: here `played` is true but `onDevice` is
    // false.
    EXPECT_FALSE(test.complete());
    EXPECT_TRUE(test.problem.contains(QStringLiteral("n'a pas pris"))) << test.problem.toStdString();
}

}  // namespace audio_tests
}  // namespace vantrel::testing
