// The troubleshooter's readings under a real PowerShell 7, each on its main path and with Windows refusing
// it: the service probe, the per-user service's wildcard probe, the firewall profiles, the microphone
// access, the time service's status, the audio endpoints and their default, and the microphone
// recording. A refused reading is "lecture impossible" / unread, never an answer (no stopped service, no
// missing service, no "Aucun périphérique", no recording).
#include "app/services/troubleshoot_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <QRegularExpression>

#include <gmock/gmock.h>

#include <functional>

namespace vantrel::testing {
namespace troubleshoot_readings {

using TS = TroubleshootService;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The reason given by the refused service and firewall probes. The summaries expected for them are
// the application's own French sentences, not these words.
const QString kDenied = QStringLiteral("Access is denied");

// Get-Service answers with this service (one object) for its name.
void serviceIs(RealPowerShell& ps, const QString& name, const QString& status, const QString& startType) {
    // One rule is added per service, so a test can call this helper several times, as the audio
    // tests do for AudioSrv and AudioEndpointBuilder.
    ToolRule rule;
    rule.command = QStringLiteral("Get-Service");
    // The word boundaries keep a name from matching inside a longer one: AudioSrv does not match
    // AudioSrv2. The name goes into the pattern unescaped, so it must hold no regular expression
    // characters.
    rule.match = QStringLiteral("\\b") + name + QStringLiteral("\\b");
    // A single object, not an array, which is the shape of a lookup by exact name. The per-user
    // case below supplies an array instead.
    rule.json =
        QStringLiteral(R"({"Name":"%1","Status":"%2","StartType":"%3"})").arg(name, status, startType);
    ps.on(rule);
}

// One row of the table. hasProblem and incomplete together give the three outcomes used:
// true/false is a fault found, false/false is a good answer, false/true is a reading Windows
// refused. No row sets both.
struct ReadingCase {
    const char* name;
    const char* problem;
    std::function<void(RealPowerShell&)> arrange;
    bool hasProblem;
    bool incomplete;
    QString summary;  // empty: not checked
    QString detail;   // a line the diagnosis must show; empty: none checked
};

// The fixture adds nothing of its own. It joins the PowerShell harness to the table, so each row
// runs as a separate test with its own ps.
class Reading : public EngineTest, public ::testing::WithParamInterface<ReadingCase> {};

// Arranges the row's rules, runs the whole diagnosis for its problem and compares the flags first,
// then the texts the row gives.
TEST_P(Reading, IsAnAnswerOrUnread) {
    const ReadingCase& c = GetParam();
    // The rules must be in place before diagnose starts, since it queries PowerShell as it runs.
    c.arrange(*ps);
    const DiagnoseResult r = await(TS::diagnose(QString::fromLatin1(c.problem)));
    // A refused reading is still a completed diagnosis, marked incomplete. A failure is a
    // different result, which the audio endpoint tests below expect when the list itself can't be
    // read.
    EXPECT_FALSE(TS::isDiagnoseFailure(r)) << r.summary.toStdString();
    EXPECT_EQ(r.hasProblem, c.hasProblem) << r.summary.toStdString();
    EXPECT_EQ(r.incomplete, c.incomplete) << r.summary.toStdString();
    // Rows such as FirewallNoProfile and TimeStatusRefused leave the summary empty, and this guard
    // then skips the comparison instead of demanding an empty summary.
    if (!c.summary.isEmpty()) {
        EXPECT_EQ(r.summary, c.summary);
    }
    // Contains wants one whole line equal to c.detail, not a part of a line. On failure the joined
    // lines are printed, so the actual wording can be seen.
    if (!c.detail.isEmpty()) {
        EXPECT_THAT(r.details, Contains(c.detail)) << r.details.join('\n').toStdString();
    }
}

// The per-user consent key. The cases write its Value, leave it unset or deny the key, which are
// three different readings.
const QString kMicKey = QStringLiteral(
    "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone");

// The microphone cases need the audio service running, otherwise a stopped service could decide
// the result before the consent key does.
void audioRunning(RealPowerShell& ps) {
    serviceIs(ps, QStringLiteral("AudioSrv"), QStringLiteral("Running"), QStringLiteral("Automatic"));
}

// Rows are grouped by reading, in most groups a good or faulty answer followed by the refused one.
// The last argument names each test after its row, so names must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Troubleshooter, Reading,
    ::testing::Values(
        // --- the service probe ---
        ReadingCase{"ServiceStopped",
                    "search",
                    [](RealPowerShell& ps) {
                        // Stopped and Disabled are both given, and the expected summary covers
                        // either with "arrêté ou désactivé".
                        serviceIs(ps, QStringLiteral("WSearch"), QStringLiteral("Stopped"),
                                  QStringLiteral("Disabled"));
                    },
                    true,
                    false,
                    QStringLiteral("Windows Search est arrêté ou désactivé."),
                    {}},
        ReadingCase{"ServiceRefused",
                    "search",
                    [](RealPowerShell& ps) {
                        // The failure is tied to WSearch, the same service that the case above
                        // answers for. Failing to read it must not become "arrêté ou désactivé".
                        ps.cmdletFails(QStringLiteral("Get-Service"), QStringLiteral("WSearch"), kDenied);
                    },
                    false,
                    true,
                    QStringLiteral("Lecture impossible : l'état de Windows Search n'a pas pu être lu."),
                    {}},
        // --- the per-user service, found by its prefix ---
        ReadingCase{"PerUserServiceFound",
                    "clipboard",
                    [](RealPowerShell& ps) {
                        // This rule has no match, so it answers Get-Service whatever the
                        // arguments, with a list to be searched.
                        ToolRule rule;
                        rule.command = QStringLiteral("Get-Service");
                        // Spooler and the bare cbdhsvc are both there to be passed over. Taking
                        // the bare entry would read Stopped, while the suffixed cbdhsvc_5e2c1 is
                        // Running and gives the expected "actif".
                        rule.json = QStringLiteral(
                            R"([{"Name":"Spooler","Status":"Running","StartType":"Automatic"},)"
                            R"({"Name":"cbdhsvc","Status":"Stopped","StartType":"Manual"},)"
                            R"({"Name":"cbdhsvc_5e2c1","Status":"Running","StartType":"Automatic"}])");
                        ps.on(rule);
                    },
                    false,
                    false,
                    QStringLiteral("Service Presse-papiers actif."),
                    {}},
        ReadingCase{"PerUserServiceListRefused",
                    "clipboard",
                    [](RealPowerShell& ps) { ps.cmdletFails(QStringLiteral("Get-Service"), {}, kDenied); },
                    false,
                    true,
                    QStringLiteral("Lecture impossible : l'état de Presse-papiers n'a pas pu être lu."),
                    {}},
        // --- the firewall profiles ---
        ReadingCase{
            "FirewallProfileOff", "launcher",
            [](RealPowerShell& ps) {
                // The firewall service is running here, so the problem reported can come only from
                // the profiles.
                serviceIs(ps, QStringLiteral("mpssvc"), QStringLiteral("Running"),
                          QStringLiteral("Automatic"));
                ToolRule rule;
                rule.command = QStringLiteral("Get-NetFirewallProfile");
                // Two profiles on and one off: the summary says "partiellement" and the detail
                // names only Public.
                rule.json =
                    QStringLiteral(R"([{"Name":"Domain","Enabled":true},{"Name":"Private","Enabled":true},)"
                                   R"({"Name":"Public","Enabled":false}])");
                ps.on(rule);
            },
            true, false, QStringLiteral("Pare-feu partiellement désactivé — peut bloquer Steam / Epic."),
            QStringLiteral("Pare-feu désactivé sur les profils : Public.")},
        ReadingCase{"FirewallRefused", "launcher",
                    [](RealPowerShell& ps) {
                        // The service probe still succeeds, so the summary can state that half and
                        // admit that the profiles are unread.
                        serviceIs(ps, QStringLiteral("mpssvc"), QStringLiteral("Running"),
                                  QStringLiteral("Automatic"));
                        // The match is empty, so the refusal isn't limited to certain arguments.
                        ps.cmdletFails(QStringLiteral("Get-NetFirewallProfile"), {}, kDenied);
                    },
                    false, true,
                    QStringLiteral("Service pare-feu actif ; l'état des profils n'a pas pu être lu."),
                    QStringLiteral("État des profils du pare-feu : lecture impossible.")},
        // No profile at all is no answer either: it never reads as "actif sur tous les profils".
        ReadingCase{"FirewallNoProfile",
                    "launcher",
                    [](RealPowerShell& ps) {
                        // Only the service is arranged and Get-NetFirewallProfile is given no
                        // profiles. An empty list has no disabled entry, so a check that looked
                        // just for disabled ones would take it for a healthy firewall.
                        serviceIs(ps, QStringLiteral("mpssvc"), QStringLiteral("Running"),
                                  QStringLiteral("Automatic"));
                    },
                    false,
                    true,
                    {},
                    QStringLiteral("État des profils du pare-feu : lecture impossible.")},
        // --- the microphone access ---
        ReadingCase{"MicrophoneDenied", "microphone",
                    [](RealPowerShell& ps) {
                        // With the service running, the blocked access below is the one fault to
                        // find.
                        audioRunning(ps);
                        // Deny is a reading that succeeded, so the row expects a problem and not
                        // an incomplete result. In MicrophoneNotSet the value is absent, which is
                        // neither a problem nor unread.
                        ps.setValue(kMicKey, QStringLiteral("Value"), "Deny");
                    },
                    true, false, QStringLiteral("Accès au microphone bloqué dans les paramètres Windows."),
                    QStringLiteral("Accès au microphone : BLOQUÉ (registre Windows).")},
        ReadingCase{
            "MicrophoneNotSet", "microphone", [](RealPowerShell& ps) { audioRunning(ps); }, false, false,
            QStringLiteral("Service audio actif et accès micro non bloqué."),
            QStringLiteral("Accès au microphone : aucun choix enregistré (réglage par défaut de Windows).")},
        ReadingCase{"MicrophoneKeyRefused", "microphone",
                    [](RealPowerShell& ps) {
                        audioRunning(ps);
                        // Denying the key differs from leaving it unset: absent means Windows'
                        // default applies, while denied means nothing is known, hence incomplete.
                        ps.denyKey(kMicKey);
                    },
                    false, true,
                    QStringLiteral("Service audio actif ; l'accès au micro n'a pas pu être vérifié."),
                    QStringLiteral("Accès au microphone : lecture impossible.")},
        // A microphone is there but Windows would not say which is the default: none marked is unread.
        ReadingCase{"MicrophoneDefaultRefused", "microphone",
                    [](RealPowerShell& ps) {
                        audioRunning(ps);
                        // Access is set to Allow so that the consent reading is complete and only
                        // the default device can make the result incomplete.
                        ps.setValue(kMicKey, QStringLiteral("Value"), "Allow");
                        // The endpoint needs both a state and a name below. Without a microphone
                        // present, the unread default would not be what is tested.
                        const QString key = QStringLiteral(
                            "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture\\"
                            "{4c1d0e2f-3a4b-4c5d-8e6f-7a8b9c0d1e2f}");
                        ps.setValue(key, QStringLiteral("DeviceState"), 1);
                        ps.setValue(key + QStringLiteral("\\Properties"),
                                    QStringLiteral("{a45c254e-df1c-4efd-8020-67d146a850e0},2"), "Micro");
                        // The failing command is the call that asks for the default capture id.
                        // The summary stays positive about service and access, and the detail line
                        // carries what is missing.
                        ps.cmdletFails(QStringLiteral("MediaDevice.GetDefaultAudioCaptureId"), {},
                                       QStringLiteral("Class not registered"));
                    },
                    false, true, QStringLiteral("Service audio actif et accès micro autorisé."),
                    QStringLiteral("Microphone par défaut : lecture impossible.")},
        // --- the time service ---
        ReadingCase{"TimeStatus", "time",
                    [](RealPowerShell& ps) {
                        // A Manual start type with a running service counts as active, as the
                        // expected summary shows.
                        serviceIs(ps, QStringLiteral("W32Time"), QStringLiteral("Running"),
                                  QStringLiteral("Manual"));
                        // The anchored pattern limits the answer to the status query. The Source
                        // line must reach the details word for word, including the ",0x9" at its
                        // end.
                        ps.answer(QStringLiteral("w32tm"), QStringLiteral("^/query"),
                                  {QStringLiteral("Leap Indicator: 0(no warning)"),
                                   QStringLiteral("Stratum: 3 (secondary reference - syncd by (S)NTP)"),
                                   QStringLiteral("Source: time.windows.com,0x9")});
                    },
                    false, false, QStringLiteral("Service d'heure actif."),
                    QStringLiteral("Source: time.windows.com,0x9")},
        ReadingCase{"TimeStatusRefused",
                    "time",
                    [](RealPowerShell& ps) {
                        serviceIs(ps, QStringLiteral("W32Time"), QStringLiteral("Running"),
                                  QStringLiteral("Manual"));
                        // The tool prints its error as ordinary output and ends with code 1. The
                        // exit code must make the status unread, so that the error line isn't
                        // shown as a status.
                        ps.toolFails(QStringLiteral("w32tm"), QStringLiteral("^/query"), 1,
                                     {QStringLiteral("The following error occurred: Access is denied. "
                                                     "(0x80070005)")});
                    },
                    false,
                    true,
                    {},
                    QStringLiteral("Statut de synchronisation : lecture impossible.")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The audio endpoints and their default ---

const QString kRender =
    QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render");
// Two made-up endpoint ids. In the registry they are subkey names, and the same text is what
// AudioDevice::id must hold.
const char kSpeakers[] = "{8f3c2e10-1a2b-4c3d-9e8f-0a1b2c3d4e5f}";
const char kHeadset[] = "{1b2c3d4e-5f60-4718-8293-a4b5c6d7e8f9}";

// Builds playback endpoints in the harness's registry, and sets the default apart from them, so a
// test can have endpoints without a readable default.
class AudioEndpoints : public EngineTest {
protected:
    // Writes the state on the endpoint's own key and the name under its Properties subkey. The
    // tests use state 1 for endpoints that must be listed and 8 for the one that must be left out.
    void endpoint(const char* id, const QString& name, int state) {
        const QString key = kRender + QLatin1Char('\\') + QString::fromLatin1(id);
        ps->setValue(key, QStringLiteral("DeviceState"), state);
        ps->setValue(key + QStringLiteral("\\Properties"),
                     QStringLiteral("{a45c254e-df1c-4efd-8020-67d146a850e0},2"), name.toStdString());
    }
    // Makes Windows name this endpoint as the default. The answer is a full device path, not the
    // bare id.
    void defaultIs(const char* id) {
        // The id sits between a prefix and a trailing interface GUID, as in
        // "...{0.0.0.00000000}.{1b2c3d4e-...}#{e6327cad-...}". The service has to find the
        // registry id inside it, since comparing the whole path would mark nothing.
        ps->answer(QStringLiteral("MediaDevice.GetDefaultAudioRenderId"), {},
                   {QStringLiteral("\\\\?\\SWD#MMDEVAPI#{0.0.0.00000000}.") + QString::fromLatin1(id) +
                    QStringLiteral("#{e6327cad-dcec-4949-ae8a-991e976a79d2}")});
    }
};

TEST_F(AudioEndpoints, ListsTheActiveOnesAndMarksTheDefault) {
    endpoint(kSpeakers, QStringLiteral("Haut-parleurs"), 1);
    endpoint(kHeadset, QStringLiteral("Casque"), 1);
    // A third endpoint in state 8, named as unplugged. It must not appear, which is why two
    // devices are expected below and not three.
    endpoint("{00000000-0000-4000-8000-000000000001}", QStringLiteral("Débranché"), 8);
    // The headset is written second on purpose: marking the first endpoint by habit would fail the
    // check.
    defaultIs(kHeadset);
    const AudioDeviceList list = await(TS::listPlaybackDevices());
    EXPECT_FALSE(list.defaultUnread);
    const QList<AudioDevice>& devices = list.devices;
    ASSERT_EQ(devices.size(), 2);
    for (const AudioDevice& d : devices) {
        // Compares both ways, so the headset must be marked and the speakers must not be.
        EXPECT_EQ(d.isDefault, d.id == QString::fromLatin1(kHeadset)) << d.name.toStdString();
    }
}

// An endpoint key Windows refuses to read: no list, which the diagnosis reports as an error, never as
// "Aucun périphérique audio".
TEST_F(AudioEndpoints, AListWindowsRefusedIsNoList) {
    endpoint(kSpeakers, QStringLiteral("Haut-parleurs"), 1);
    // The endpoint exists but its key can't be opened. Skipping it quietly would leave an empty
    // list, which looks the same as a machine with no device.
    ps->denyKey(kRender + QLatin1Char('\\') + QString::fromLatin1(kSpeakers));
    // Both audio services are running, so the failure below can come only from the refused list.
    serviceIs(*ps, QStringLiteral("AudioSrv"), QStringLiteral("Running"), QStringLiteral("Automatic"));
    serviceIs(*ps, QStringLiteral("AudioEndpointBuilder"), QStringLiteral("Running"),
              QStringLiteral("Automatic"));
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("audio")));
    EXPECT_TRUE(TS::isDiagnoseFailure(r)) << r.summary.toStdString();
    // A failed diagnosis must not also claim a fault on the machine.
    EXPECT_FALSE(r.hasProblem);
}

// A default Windows would not give marks none and says so; it is not taken to be the first endpoint.
TEST_F(AudioEndpoints, ADefaultThatCouldNotBeReadIsSaidUnread) {
    endpoint(kSpeakers, QStringLiteral("Haut-parleurs"), 1);
    // Only the query for the default fails. The endpoint keys stay readable, so the list itself is
    // still good.
    ps->cmdletFails(QStringLiteral("MediaDevice.GetDefaultAudioRenderId"), {},
                    QStringLiteral("Class not registered"));
    serviceIs(*ps, QStringLiteral("AudioSrv"), QStringLiteral("Running"), QStringLiteral("Automatic"));
    serviceIs(*ps, QStringLiteral("AudioEndpointBuilder"), QStringLiteral("Running"),
              QStringLiteral("Automatic"));
    const DiagnoseResult r = await(TS::diagnose(QStringLiteral("audio")));
    // The diagnosis is kept with its device and marked incomplete, unlike the refused list above,
    // which fails it altogether.
    EXPECT_TRUE(r.incomplete);
    ASSERT_EQ(r.audioDevices.size(), 1);
    // There is just one endpoint, the case where assuming it to be the default is most tempting.
    EXPECT_FALSE(r.audioDevices[0].isDefault);
    EXPECT_THAT(r.details, Contains(QStringLiteral("Périphérique par défaut : lecture impossible.")));
    // The list alone says it too: none marked is then no reading.
    const AudioDeviceList list = await(TS::listPlaybackDevices());
    EXPECT_TRUE(list.defaultUnread);
    ASSERT_EQ(list.devices.size(), 1);
    EXPECT_FALSE(list.devices[0].isDefault);
}

// --- The microphone recording ---

class Recording : public EngineTest {
protected:
    // ffmpeg where an administrator installs it: the harness's stand-in program under that name.
    void installRecorder() {
        const QString bin = folder(QStringLiteral("Program Files/ffmpeg/bin"));
        ASSERT_TRUE(QFile::link(QStringLiteral(VANTREL_PS_TOOL_SHADOW), bin + QStringLiteral("/ffmpeg.exe")));
    }
    // Must match the file name the service records to. It is computed on each call because the
    // temporary folder belongs to the current test's ps.
    QString recordingPath() const { return ps->home().temp() + QStringLiteral("/vantrel_mic_record.wav"); }
    // The endpoint as Windows describes it: "Microphone" on the "Realtek(R) Audio" adapter.
    void microphone() {
        // Two values describe the endpoint, its name and its adapter. The service joins them into
        // the input name given to ffmpeg.
        const QString properties =
            kCapture + QLatin1Char('\\') + kMicrophone + QStringLiteral("\\Properties");
        ps->setValue(properties, QStringLiteral("{a45c254e-df1c-4efd-8020-67d146a850e0},2"), "Microphone");
        ps->setValue(properties, QStringLiteral("{b3f8fa53-0004-438e-9003-51a46e139bfc},6"),
                     "Realtek(R) Audio");
    }
    static inline const QString kCapture =
        QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture");
    // What recordMicrophone is given. It is a registry id, which the service has to turn into a
    // device name through the properties above.
    static inline const QString kMicrophone = QStringLiteral("{4c1d0e2f-3a4b-4c5d-8e6f-7a8b9c0d1e2f}");
};

TEST_F(Recording, GivesTheFileTheRecorderWrote) {
    installRecorder();
    ToolRule rule;
    rule.command = QStringLiteral("ffmpeg");
    rule.out = {QString(64, QLatin1Char('R'))};
    // The rule has to name the file the recorder leaves. An ffmpeg that runs without writing one
    // is the RecorderWroteNothing failure below.
    rule.writes = recordingPath();
    ps->on(rule);
    microphone();
    const TS::MicrophoneRecording recording = await(TS::recordMicrophone(kMicrophone));
    EXPECT_EQ(recording.path, recordingPath());
    // An empty problem goes with a usable path. The failure tests expect the opposite: a problem
    // text and recorded() false.
    EXPECT_EQ(recording.problem, QString());
    const QStringList calls = ps->callsOf(QStringLiteral("ffmpeg"));
    // One call exactly, and the guard for calls[0] below.
    ASSERT_EQ(calls.size(), 1);
    // The input DirectShow lists, never the endpoint's key (ffmpeg finds no device by it).
    EXPECT_THAT(calls[0].toStdString(), HasSubstr("-f dshow -i audio=Microphone (Realtek(R) Audio) -t 3"));
    EXPECT_THAT(calls[0].toStdString(), Not(HasSubstr(kMicrophone.toStdString())));
}

// Only a search that ran to its end and found no ffmpeg where an administrator installs it says ffmpeg is
// needed.
TEST_F(Recording, SaysFfmpegIsNeededWhenNoneIsInstalled) {
    // The microphone is readable and installRecorder isn't called, so the missing program is the
    // only obstacle.
    microphone();
    const TS::MicrophoneRecording recording = await(TS::recordMicrophone(kMicrophone));
    EXPECT_FALSE(recording.recorded());
    // The flag separates "install ffmpeg" from the other failures. RecordingStep expects it false
    // in every one of its cases.
    EXPECT_TRUE(recording.noRecorder);
    EXPECT_EQ(recording.problem, TS::kRecordingUnavailable);
}

// Each step Windows refused or the recorder failed is what the user reads, with the words it came with:
// never a recording, never "ffmpeg req." with ffmpeg installed.
struct RecordingStepCase {
    const char* name;
    std::function<void(RealPowerShell&, const QString& recordingPath)> arrange;
    const char* cause;  // after kRecordingErrorPrefix
    // Windows' or ffmpeg's, in the detail after the cause; empty: the problem is the cause alone.
    QString words;
    // Set to false by the cases that must stop before ffmpeg: the unreadable endpoint, the unnamed
    // one and the earlier file that can't be removed.
    bool recorderStarts = true;
};

// GoogleTest finds this through the type's namespace, so it has to stay beside RecordingStepCase.
// Without it, a failing test would show the struct as raw bytes.
inline void PrintTo(const RecordingStepCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordingStep : public Recording, public ::testing::WithParamInterface<RecordingStepCase> {};

// Starts from a setup where recording could begin, lets the case spoil one step, then checks the
// cause, the quoted words and whether ffmpeg was reached.
TEST_P(RecordingStep, ReadsWithItsCause) {
    const RecordingStepCase& c = GetParam();
    installRecorder();
    microphone();
    // Runs after microphone() so that a case can undo part of it: EndpointUnnamed overwrites the
    // name just written, and EndpointUnreadable denies its key.
    c.arrange(*ps, recordingPath());
    const TS::MicrophoneRecording recording = await(TS::recordMicrophone(kMicrophone));
    EXPECT_FALSE(recording.recorded());
    // ffmpeg is installed in all these cases, so telling the user to install it would be wrong.
    EXPECT_FALSE(recording.noRecorder);
    // The causes are narrow literals with accents, hence fromUtf8 where the plain ASCII ids
    // elsewhere use fromLatin1.
    const QString cause = TS::kRecordingErrorPrefix + QString::fromUtf8(c.cause);
    // Without words the match is exact, so an unexpected "Détail" with nothing useful behind it
    // fails too, as for RecorderWroteNothing.
    if (c.words.isEmpty()) {
        EXPECT_EQ(recording.problem, cause);
    } else {
        EXPECT_TRUE(recording.problem.startsWith(cause + QStringLiteral(" Détail : ")))
            << recording.problem.toStdString();
        EXPECT_THAT(recording.problem.toStdString(), HasSubstr(c.words.toStdString()))
            << recording.problem.toStdString();
    }
    // A recorder that starts and fails still counts as one call; 0 proves the service stopped at
    // an earlier step.
    EXPECT_EQ(ps->callsOf(QStringLiteral("ffmpeg")).size(), c.recorderStarts ? 1 : 0);
}

// The same path that microphone() builds from kCapture and kMicrophone, written out because the
// lambdas below stand outside the fixture and can't use its protected members. Change the id in
// both places.
const QString kMicProperties = QStringLiteral(
    "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture\\"
    "{4c1d0e2f-3a4b-4c5d-8e6f-7a8b9c0d1e2f}\\Properties");

INSTANTIATE_TEST_SUITE_P(
    Refusals, RecordingStep,
    ::testing::Values(
        // An endpoint Windows would not describe names no input: the recorder never starts.
        RecordingStepCase{
            "EndpointUnreadable", [](RealPowerShell& ps, const QString&) { ps.denyKey(kMicProperties); },
            "Windows n'a pas pu lire la description de ce microphone.", kRegistryAccessDenied, false},
        RecordingStepCase{"EndpointUnnamed",
                          [](RealPowerShell& ps, const QString&) {
                              // An empty name, with the adapter value still present. The adapter
                              // alone must not be turned into an input name.
                              ps.setValue(kMicProperties,
                                          QStringLiteral("{a45c254e-df1c-4efd-8020-67d146a850e0},2"), "");
                          },
                          "Windows ne donne aucun nom à ce microphone.", QString(), false},
        // An earlier recording's file Windows would not remove: it is never reported as this one.
        RecordingStepCase{"EarlierFileKept",
                          [](RealPowerShell& ps, const QString& path) {
                              // A file with content at the recording's place: if it stayed and
                              // were taken for the result, it would look like a successful
                              // recording.
                              ps.home().file(QStringLiteral("Temp/vantrel_mic_record.wav"),
                                             QByteArray(4000, 'o'));
                              // The argument is a pattern, so the path is escaped to keep its dots
                              // and other special characters literal.
                              ps.refusePathChange(QRegularExpression::escape(path));
                          },
                          "l'enregistrement précédent n'a pas pu être supprimé.",
                          QStringLiteral("Access to the path"), false},
        RecordingStepCase{"RecorderFailed",
                          [](RealPowerShell& ps, const QString&) {
                              // The detail joins the tool's own line and its exit code, so this
                              // output with code 1 reads "Could not find audio only device (code
                              // 1)".
                              ps.toolFails(QStringLiteral("ffmpeg"), {}, 1,
                                           {QStringLiteral("Could not find audio only device")});
                          },
                          "ffmpeg n'a pas pu enregistrer ce microphone.",
                          QStringLiteral("Could not find audio only device (code 1)")},
        RecordingStepCase{
            "RecorderRefused",
            [](RealPowerShell& ps, const QString&) {
                // Same cause as RecorderFailed but code 5, which checks that the quoted words and
                // number come from this run and aren't fixed text.
                ps.toolFails(QStringLiteral("ffmpeg"), {}, 5, {QStringLiteral("Access is denied.")});
            },
            "ffmpeg n'a pas pu enregistrer ce microphone.", QStringLiteral("Access is denied. (code 5)")},
        RecordingStepCase{"RecorderWroteNothing", [](RealPowerShell&, const QString&) {},
                          "ffmpeg n'a écrit aucun fichier.", QString()}),
    [](const ::testing::TestParamInfo<RecordingStepCase>& info) { return std::string(info.param.name); });

// The recorder failed: an earlier recording's file is not this one, and nothing is reported recorded.
TEST_F(Recording, ARecorderThatFailedLeavesNoEarlierFile) {
    installRecorder();
    // Unlike EarlierFileKept, nothing prevents the removal here, so the old file must be gone by
    // the time ffmpeg fails.
    file(QStringLiteral("Temp/vantrel_mic_record.wav"), QByteArray(4000, 'o'));
    ps->toolFails(QStringLiteral("ffmpeg"), {}, 1, {QStringLiteral("Could not find audio only device")});
    microphone();
    EXPECT_FALSE(await(TS::recordMicrophone(kMicrophone)).recorded());
    // Checks the disk as well as the result, since a leftover file could be picked up later as if
    // it were new.
    EXPECT_FALSE(QFileInfo::exists(recordingPath()));
}

}  // namespace troubleshoot_readings
}  // namespace vantrel::testing
