#pragma once

#include "app/models/diagnose_result.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace vantrel {

namespace BoostService {
enum class PsStatus;  // app/services/boost/runner.h
}

// Diagnoses and repairs everyday Windows problems of a gaming PC, each known by a problem id:
// "xbox_games", "search", "network", "windows_update", "printer", "controller", "bluetooth",
// "clipboard", "notifications", "launcher", "sleep", "defender", and the audio ones "audio",
// "microphone" and "time". It keeps no state between calls: a diagnosis carries what its repair needs.
//
// Every probe is a direct PowerShell run; most repairs are elevated runs, one prompt each. A reading
// Windows refused or that did not run is unread, never an answer: a service reads "Unread", a part of a
// diagnosis "lecture impossible", and the diagnosis is marked incomplete instead of healthy.
class TroubleshootService {
public:
    // Never raises. An error (PowerShell that cannot start, among others) gives a result without a
    // problem whose summary starts with kDiagnoseErrorPrefix; an unknown id gives "Problème inconnu.".
    static QCoro::Task<DiagnoseResult> diagnose(QString problemId);
    // Never raises. Gives the French message for the user: the repair's own message when every step
    // succeeded; one starting with kFixNotAppliedPrefix when a step did not (a refused prompt, a step
    // that stopped on an error or ran out of time), which then says whether it was refused or failed,
    // names the step when the repair has several, and runs none after it; one starting with
    // kFixErrorPrefix for any other error; "Problème inconnu." for an unknown id.
    static QCoro::Task<QString> fix(QString problemId, DiagnoseResult diagnosis);

    static const QString kDiagnoseErrorPrefix;  // "Erreur lors du diagnostic : "
    static const QString kFixErrorPrefix;       // "Erreur lors de la correction : "
    static const QString kFixNotAppliedPrefix;  // "La correction n'a pas été appliquée"
    // A diagnosis that failed rather than found nothing.
    static bool isDiagnoseFailure(const DiagnoseResult& result);
    // A message of `fix` saying the correction did not happen.
    static bool isFixFailure(const QString& message);

    // --- Audio endpoints ---
    // Active endpoints with a name, in registry order, the default one marked; when Windows would not
    // give the default, none is marked and the list says so (`defaultUnread`). Raise ProcessStartError,
    // and PsRunError when the endpoints themselves could not be read.
    static QCoro::Task<AudioDeviceList> listPlaybackDevices();
    static QCoro::Task<AudioDeviceList> listRecordingDevices();
    // Elevated (one prompt). True when Windows took the endpoint as the default for every role; false on
    // any error, a refused prompt or an id that is not an endpoint key (nothing runs then).
    static QCoro::Task<bool> setDefaultDevice(QString deviceId, bool recording);
    // What a test sound on one playback endpoint did.
    struct PlaybackTest {
        bool played = false;    // the test sound played
        bool onDevice = false;  // Windows took the endpoint as the default before it played
        // French, for the user: each step that was not confirmed (the default not read, not taken, or not
        // given back), joined by " ; "; empty when every step was.
        QString problem;
        // Played on the endpoint, with the earlier default given back.
        bool complete() const { return played && onDevice && problem.isEmpty(); }
    };
    // Plays the test sound on that endpoint, then gives the default back to the one that had it. When the
    // current default cannot be read, the default is left as it is (it could not be given back) and the
    // test sound plays on it; when Windows does not take the endpoint, the sound plays on the current
    // default. Never raises.
    static QCoro::Task<PlaybackTest> testPlaybackDevice(QString deviceId);
    // The system "Asterisk" sound and a 2 s wait, or a 1000 Hz beep of 800 ms. Never raises; true when
    // one of them played, false when neither could (or PowerShell could not start).
    static QCoro::Task<bool> playTestSound();
    // What a microphone recording gave: the file, or why there is none.
    struct MicrophoneRecording {
        // The recorded file once the recorder succeeded and the file holds sound; empty otherwise.
        QString path;
        // The search for the recorder ran to its end and found none where an administrator installs it:
        // the one case the user is told ffmpeg is needed.
        bool noRecorder = false;
        // French, for the user, when nothing was recorded: kRecordingUnavailable for a missing recorder,
        // else kRecordingErrorPrefix, the step that failed and Windows' (or ffmpeg's) own words.
        QString problem;
        bool recorded() const { return !path.isEmpty(); }
    };
    static const QString kRecordingUnavailable;  // "Erreur : enregistrement non disponible (ffmpeg req.)"
    static const QString kRecordingErrorPrefix;  // "Erreur d'enregistrement : "
    // Records 3 s from the recording endpoint `endpointId` (AudioDevice::id, or a default id holding it)
    // with an ffmpeg installed under Program Files or the Windows folder, the DirectShow input named
    // after the endpoint. Never raises: a step that failed or could not be confirmed (an endpoint
    // Windows would not describe, an earlier file it would not remove, a recorder that failed or wrote
    // nothing, a file without sound, PowerShell that did not run) is a problem, never a recording; an
    // id that is not an endpoint key runs nothing.
    static QCoro::Task<MicrophoneRecording> recordMicrophone(QString endpointId);
    // Never raises; true when the file played to its end.
    static QCoro::Task<bool> playRecordedFile(QString path);

    // --- Steps, scripts and parsers, public for their tests ---

    // Service key -> display name, in the problem's order.
    using ServiceTable = QList<std::pair<QString, QString>>;
    // One step of a repair. Every step's script stops at its first error, and its outcome is the
    // runner's status.
    struct FixStep {
        QString script;
        bool elevated = true;
        QString label;  // French, names the step in a "not applied" message
        bool operator==(const FixStep&) const = default;
    };
    // A repair as planned from its diagnosis: its steps in order and its message when all of them ran.
    struct FixPlan {
        QList<FixStep> steps;
        QString message;
    };

    static QCoro::Task<DiagnoseResult> _diagnose(QString problemId);
    // Nullopt for an unknown id.
    static std::optional<FixPlan> _fix(const QString& problemId, const DiagnoseResult& diagnosis);

    // One PowerShell start for all the keys; keys the output leaves out follow as "NotFound".
    static QCoro::Task<QList<ServiceCheckResult>> _checkServices(ServiceTable services);
    // Keys that are not service names are left out (and so read as "NotFound").
    static QString _buildMultiServiceScript(const QStringList& keys);
    static ServiceCheckResult _parseServiceLine(const QString& line, const ServiceTable& displayNames = {});
    // The probe's output read against its table: one result per line holding "|", then the missing keys.
    static QList<ServiceCheckResult> _readServiceProbe(const QString& output, const ServiceTable& services);
    // The first service whose key matches `prefix*`, a per-user instance before the template.
    static QString _wildcardProbeScript(const QString& prefix);
    // Empty output, or a key Windows should never report, reads as `prefix|NotFound|Unknown`.
    static ServiceCheckResult _readWildcardProbe(const QString& output, const QString& prefix);
    static QString _reenableScript(const QString& serviceKey);
    static QString _restartScript(const QString& serviceKey);
    // Stops the service, then runs `work` (which starts it again); when a command of `work` fails, the
    // service is started again and the step fails with Windows' reason, then "Le service « X » a été
    // redémarré." or "… est resté arrêté : <Windows' reason>".
    static QString _stopWorkStartScript(const QString& serviceKey, const QString& work);

    static QString _connectivityScript();
    static QString _printQueueScript();
    // The whole output one count, zero included; anything else is none.
    static std::optional<int> _readCount(const QString& output);
    static const QString kFirewallScript;
    static const QString kDefenderPolicyScript;
    static const QString kSleepStatesScript;
    static const QString kStandbyTimeoutScript;
    static const QString kSleepRequestsScript;
    // Whether `powercfg /a` lists a sleep state as available (the states it lists as unavailable do
    // not count).
    static bool _sleepAvailable(const QString& output);
    // The mains standby timeout in seconds; -1 when it cannot be read (no English label, not a number).
    static qint64 _readStandbyTimeout(const QString& output);
    // The programs that keep the PC awake, from `powercfg /requests`; nullopt when nothing blocks sleep,
    // an empty list when something does but names no program.
    static std::optional<QStringList> _readSleepBlockers(const QString& output);
    static const QString kMicrophoneAccessScript;
    static const QString kTimeStatusScript;
    static QStringList _readTimeStatus(const QString& output);

    static QString _listEndpointsScript(bool recording);
    static QString _defaultEndpointScript(bool recording);
    static QList<AudioDevice> _readEndpoints(const QString& listOutput, const QString& defaultId);
    static QString _setDefaultEndpointScript(const QString& deviceId, bool recording);
    static const QString kTestSoundScript;
    static QString _recordMicrophoneScript(const QString& endpointKey);
    // The French cause of a recording run that did not end with a file, from its status and error (the
    // script names its failed step before Windows' words: "<step>|<message>").
    static QString _recordingFailure(BoostService::PsStatus status, const QString& error);
    static QString _playFileScript(const QString& path);
    // The "not applied" message for a step that ended with `status` and `error` (the runner's message).
    static QString _notAppliedMessage(const FixPlan& plan, int failedStep, BoostService::PsStatus status,
                                      const QString& error);
};

}  // namespace vantrel
