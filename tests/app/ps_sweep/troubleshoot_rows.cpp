// The troubleshooter's repairs, one row per problem, its audio and microphone diagnoses and the audio
// devices.
#include "app/services/troubleshoot_service.h"
#include "tests/app/ps_sweep/sweep.h"

namespace vantrel::testing::sweep {
namespace troubleshoot_rows {

using TS = TroubleshootService;

// Playback endpoints live under this root and recording endpoints under kCapture. endpoint() uses
// this one unless told otherwise.
const QString kRender =
    QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render");
// The braces are part of the id: it serves as the name of the endpoint's registry key and is
// embedded unchanged in the device path given as the default.
const char kSpeakers[] = "{8f3c2e10-1a2b-4c3d-9e8f-0a1b2c3d4e5f}";
const char kHeadset[] = "{1b2c3d4e-5f60-4718-8293-a4b5c6d7e8f9}";

// The repairs' fixed waits return at once.
void noWaits(RealPowerShell& ps) {
    // A row is run again for every distinct call it made, so real waits would be paid many times
    // over. The worlds micDenied, printJobStuck and defenderOffByPolicy start with this one for
    // the same reason.
    ps.answer(QStringLiteral("Start-Sleep"), {}, {});
}

// Its "Value" is the text "Deny" in micDenied and "Allow" in microphoneWorks.
const QString kMicKey = QStringLiteral(
    "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone");

// A diagnosis that found the problem, with what its repair needs.
DiagnoseResult found(QVariantMap data = {}, QList<ServiceCheckResult> services = {}) {
    // Built by hand so that a repair row does not have to run a diagnosis first, whose calls would
    // otherwise be recorded and refused along with those of the repair. What is put in data and
    // services has to agree with the row's world.
    DiagnoseResult d;
    d.hasProblem = true;
    d.data = std::move(data);
    d.services = std::move(services);
    return d;
}

// The microphone's access turned off for apps.
void micDenied(RealPowerShell& ps) {
    noWaits(ps);
    // Matches the micBlocked flag that FixMicrophoneAccess passes in its diagnosis: the world and
    // the diagnosis describe the same blocked microphone.
    ps.setValue(kMicKey, QStringLiteral("Value"), "Deny");
}

// The default diagnosis reports a problem with no details, which is what the search, Windows
// Update, clock, audio and printer rows pass.
std::function<Outcome(RealPowerShell&)> repair(QString problem, DiagnoseResult diagnosis = found()) {
    return [problem, diagnosis](RealPowerShell&) {
        const QString message = await(TS::fix(problem, diagnosis));
        // fix() reports through a message in both cases, and isFixFailure() tells them apart. The
        // message is kept either way, so a failed repair shows what it said and a success that
        // should not have been one is quoted in the sweep's report.
        return TS::isFixFailure(message) ? Outcome::failed(text(message)) : Outcome::done(text(message));
    };
}

const QString kCapture =
    QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture");

// Writes what a listing needs of one device: the state on the endpoint's own key and the name in
// its Properties subkey. For kSpeakers with the default root, the first goes to
// Render\{8f3c2e10-...} and the second to Render\{8f3c2e10-...}\Properties.
void endpoint(RealPowerShell& ps, const char* id, const QString& name, const QString& root = kRender) {
    const QString key = root + QLatin1Char('\\') + QString::fromLatin1(id);
    ps.setValue(key, QStringLiteral("DeviceState"), 1);
    ps.setValue(key + QStringLiteral("\\Properties"),
                QStringLiteral("{a45c254e-df1c-4efd-8020-67d146a850e0},2"), name.toStdString());
}

// Speakers and a headset, the headset the default; the audio services running.
void speakersAndHeadset(RealPowerShell& ps) {
    endpoint(ps, kSpeakers, QStringLiteral("Haut-parleurs"));
    endpoint(ps, kHeadset, QStringLiteral("Casque"));
    // The default is answered as a full device path, with the endpoint's id between a prefix and
    // an interface class. Only that id is shared with the registry keys above, so it is what ties
    // the default to "Casque".
    ps.answer(QStringLiteral("MediaDevice.GetDefaultAudioRenderId"), {},
              {QStringLiteral("\\\\?\\SWD#MMDEVAPI#{0.0.0.00000000}.") + QString::fromLatin1(kHeadset) +
               QStringLiteral("#{e6327cad-dcec-4949-ae8a-991e976a79d2}")});
    // Describes a service without naming it, so the same running state can stand for whichever
    // audio service is asked about.
    ToolRule services;
    services.command = QStringLiteral("Get-Service");
    services.json = QStringLiteral(R"({"Status":"Running","StartType":"Automatic"})");
    ps.on(services);
}

// A headset's microphone and a webcam's, the headset's the default.
void twoMicrophones(RealPowerShell& ps) {
    // The ids of the playback devices are used again under the Capture root. They do not clash,
    // because the roots differ and no row applies both worlds.
    endpoint(ps, kSpeakers, QStringLiteral("Micro de la webcam"), kCapture);
    endpoint(ps, kHeadset, QStringLiteral("Micro du casque"), kCapture);
    // Same shape as the playback default, but with the prefix and the interface class of recording
    // devices. The headset's id again marks the default.
    ps.answer(QStringLiteral("MediaDevice.GetDefaultAudioCaptureId"), {},
              {QStringLiteral("\\\\?\\SWD#MMDEVAPI#{0.0.1.00000000}.") + QString::fromLatin1(kHeadset) +
               QStringLiteral("#{2eef81be-33fa-4800-9670-1cd474972c3f}")});
}

// Windows' audio policy takes the endpoint as the default for every role.
void policyTakesDefault(RealPowerShell& ps) {
    ps.answer(QStringLiteral("SetDefaultEndpoint"), {}, {QStringLiteral("0")});
}

// The endpoints listed, the default one named, or the list saying that the default is unread.
Outcome listing(bool recording) {
    // A raise from either list passes through to the row, which turns it into Unread.
    const AudioDeviceList list = await(recording ? TS::listRecordingDevices() : TS::listPlaybackDevices());
    std::string said;
    // Each name is followed by a space or by the mark, as in "Casque (default) ", so the text
    // shows which device was taken as the default.
    for (const AudioDevice& d : list.devices) said += text(d.name) + (d.isDefault ? " (default) " : " ");
    // Devices that were listed without a known default count as Unread, not Done. This is how a
    // refused query for the default is told apart from success while the names are still shown.
    return list.defaultUnread ? Outcome::unread("default unread among: " + said) : Outcome::done(said);
}

// The key fills the first two fields, and the start type is always "Automatic". The rows vary only
// the status, as in service("bthserv", "Stopped").
ServiceCheckResult service(const char* key, const char* status) {
    return {QString::fromLatin1(key), QString::fromLatin1(key), QString::fromLatin1(status),
            QStringLiteral("Automatic")};
}

// A print job waiting in the queue.
void printJobStuck(RealPowerShell& ps) {
    noWaits(ps);
    // A real file in the run's own tree, at the place of the Windows print queue, so the repair
    // has something to remove. Each run creates it anew, since every run has its own tree.
    ps.home().file(QStringLiteral("Windows/System32/spool/PRINTERS/FP00001.SPL"), "job");
}

const QString kDefenderPolicy = QStringLiteral("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows Defender");

void defenderOffByPolicy(RealPowerShell& ps) {
    noWaits(ps);
    // Goes with the policyDisabled flag in the diagnosis of FixDefender. Setting one without the
    // other would have the repair act on a policy that the world does not hold.
    ps.setValue(kDefenderPolicy, QStringLiteral("DisableAntiSpyware"), 1);
}

// The microphone's access allowed, its service running, two microphones.
void microphoneWorks(RealPowerShell& ps) {
    // The counterpart of micDenied: with devices, access and services all in order, the diagnosis
    // has no problem to find. The happy run needs that, because diagnosisOf() turns a found
    // problem into Failed.
    twoMicrophones(ps);
    ps.setValue(kMicKey, QStringLiteral("Value"), "Allow");
    ToolRule services;
    services.command = QStringLiteral("Get-Service");
    services.json = QStringLiteral(R"({"Status":"Running","StartType":"Automatic"})");
    ps.on(services);
}

Outcome diagnosisOf(const QString& problem) {
    const DiagnoseResult r = await(TS::diagnose(problem));
    // Tested first, so a diagnosis that found a problem and is also incomplete reads as Failed. In
    // a refused run that counts as held, like Unread.
    if (r.hasProblem) return Outcome::failed("problem found: " + text(r.summary));
    // Covers both a diagnosis that ran but missed a part and one that failed as a whole. Without
    // this test, a check that could not be made would pass for a healthy result.
    if (r.incomplete || TS::isDiagnoseFailure(r)) return Outcome::unread(text(r.summary));
    return Outcome::done(text(r.summary));
}

// Ignores its argument: the world has already been applied when a row's function is called.
Outcome audioDiagnosis(RealPowerShell&) {
    return diagnosisOf(QStringLiteral("audio"));
}

Outcome microphoneDiagnosis(RealPowerShell&) {
    return diagnosisOf(QStringLiteral("microphone"));
}

// Many rows call "fix", so the first field is what tells the tests apart and must be unique in the
// suite. The problem passed to repair() selects the repair, and found() carries the details for
// it: FixNetwork passes a failed connectivity check, FixSleep a timeout of 0, FixXbox a stopped
// service. Rows whose repair needs something in Windows itself use a world of their own in place
// of noWaits.
INSTANTIATE_TEST_SUITE_P(Troubleshoot, Sweep,
                         ::testing::Values(
                             Row{"FixSearch", "fix", noWaits, repair(QStringLiteral("search"))},
                             Row{"FixWindowsUpdate", "fix", noWaits,
                                 repair(QStringLiteral("windows_update"))},
                             Row{"FixNetwork", "fix", noWaits,
                                 repair(QStringLiteral("network"),
                                        found({{QStringLiteral("connectivity"), QStringLiteral("fail")}}))},
                             Row{"FixFirewallProfiles", "fix", noWaits,
                                 repair(QStringLiteral("launcher"),
                                        found({{QStringLiteral("fwStatus"),
                                                QStringLiteral("DISABLED:Public")}}))},
                             Row{"FixClock", "fix", noWaits, repair(QStringLiteral("time"))},
                             Row{"FixAudio", "fix", noWaits, repair(QStringLiteral("audio"))},
                             Row{"FixMicrophoneAccess", "fix", micDenied,
                                 repair(QStringLiteral("microphone"),
                                        found({{QStringLiteral("micBlocked"), true}},
                                              {{QStringLiteral("AudioSrv"), QStringLiteral("AudioSrv"),
                                                QStringLiteral("Running"), QStringLiteral("Automatic")}}))},
                             Row{"PlaybackDevices", "listPlaybackDevices", speakersAndHeadset,
                                 [](RealPowerShell&) {
                                     try {
                                         // Unread can come about in two ways here: listing()
                                         // returns it when only the default is unknown, and the
                                         // handler below makes it when the list itself raises.
                                         return listing(false);
                                     } catch (const std::exception& e) {
                                         return Outcome::unread(e.what());
                                     }
                                 }},
                             Row{"RecordingDevices", "listRecordingDevices", twoMicrophones,
                                 [](RealPowerShell&) {
                                     try {
                                         // Passing true selects the recording list, which goes
                                         // with the endpoints that twoMicrophones puts under the
                                         // Capture root.
                                         return listing(true);
                                     } catch (const std::exception& e) {
                                         return Outcome::unread(e.what());
                                     }
                                 }},
                             Row{"DefaultDevice", "setDefaultDevice", policyTakesDefault, writeBool([] {
                                     // Passes the bare id with its braces, not the long device
                                     // path that Windows gives for a default. A false answer
                                     // becomes the failure "not done".
                                     return TS::setDefaultDevice(QString::fromLatin1(kHeadset), false);
                                 })},
                             Row{"TestSound", "playTestSound", noWaits,
                                 writeBool([] { return TS::playTestSound(); })},
                             Row{"DiagnoseAudio", "diagnose", speakersAndHeadset, audioDiagnosis},
                             Row{"DiagnoseMicrophone", "diagnose", microphoneWorks, microphoneDiagnosis},
                             Row{"FixXbox", "fix", noWaits,
                                 repair(QStringLiteral("xbox_games"),
                                        found({}, {service("XblAuthManager", "Stopped")}))},
                             Row{"FixController", "fix", noWaits,
                                 repair(QStringLiteral("controller"),
                                        found({}, {service("hidserv", "Stopped")}))},
                             Row{"FixBluetooth", "fix", noWaits,
                                 repair(QStringLiteral("bluetooth"),
                                        found({}, {service("bthserv", "Stopped")}))},
                             Row{"FixPrinter", "fix", printJobStuck, repair(QStringLiteral("printer"))},
                             Row{"FixClipboard", "fix", noWaits,
                                 repair(QStringLiteral("clipboard"),
                                        found({}, {service("cbdhsvc_5e2c1", "Stopped")}))},
                             Row{"FixNotifications", "fix", noWaits,
                                 repair(QStringLiteral("notifications"),
                                        found({}, {service("WpnUserService_5e2c1", "Running")}))},
                             Row{"FixSleep", "fix", noWaits,
                                 repair(QStringLiteral("sleep"),
                                        found({{QStringLiteral("acTimeoutSec"), 0}}))},
                             Row{"FixDefender", "fix", defenderOffByPolicy,
                                 repair(QStringLiteral("defender"),
                                        found({{QStringLiteral("policyDisabled"), true}},
                                              {service("WinDefend", "Stopped")}))}),
                         rowName);

}  // namespace troubleshoot_rows
}  // namespace vantrel::testing::sweep
