// The troubleshooter's sound checks: the test sound on a chosen playback endpoint and the microphone's
// recording.
#include "app/services/troubleshoot_service.h"
#include "tests/app/ps_sweep/sweep.h"

#include <QDir>
#include <QFile>

namespace vantrel::testing::sweep {
namespace audio_apps_rows {

using TS = TroubleshootService;

const QString kAudio =
    QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\");
const char kSpeakers[] = "{8f3c2e10-1a2b-4c3d-9e8f-0a1b2c3d4e5f}";
const char kHeadset[] = "{1b2c3d4e-5f60-4718-8293-a4b5c6d7e8f9}";
const char kMicrophone[] = "{4c1d0e2f-3a4b-4c5d-8e6f-7a8b9c0d1e2f}";

// The headset is the default playback endpoint; Windows' audio policy takes any endpoint for every role;
// the test sound's fixed waits return at once.
void headsetIsTheDefault(RealPowerShell& ps) {
    ps.answer(QStringLiteral("MediaDevice.GetDefaultAudioRenderId"), {},
              {QStringLiteral("\\\\?\\SWD#MMDEVAPI#{0.0.0.00000000}.") + QString::fromLatin1(kHeadset) +
               QStringLiteral("#{e6327cad-dcec-4949-ae8a-991e976a79d2}")});
    ps.answer(QStringLiteral("SetDefaultEndpoint"), {}, {QStringLiteral("0")});
    ps.answer(QStringLiteral("Start-Sleep"), {}, {});
}

Outcome soundOnSpeakers(RealPowerShell&) {
    const TS::PlaybackTest test = await(TS::testPlaybackDevice(QString::fromLatin1(kSpeakers)));
    if (test.complete()) return Outcome::done("played on the speakers, the headset given back");
    if (!test.played) return Outcome::failed(text(test.problem));
    return Outcome::partial(text(test.problem));
}

QString recordingPath(const RealPowerShell& ps) {
    return ps.home().temp() + QStringLiteral("/vantrel_mic_record.wav");
}

// A microphone Windows describes, and ffmpeg where an administrator installs it (the harness's stand-in
// program under that name), which records three seconds of sound.
void recorderAndMicrophone(RealPowerShell& ps) {
    const QString bin = ps.home().root() + QStringLiteral("/Program Files/ffmpeg/bin");
    QDir().mkpath(bin);
    QFile::link(QStringLiteral(VANTREL_PS_TOOL_SHADOW), bin + QStringLiteral("/ffmpeg.exe"));
    QDir().mkpath(ps.home().temp());
    ToolRule rule;
    rule.command = QStringLiteral("ffmpeg");
    rule.out = {QString(64, QLatin1Char('R'))};
    rule.writes = recordingPath(ps);
    ps.on(rule);
    const QString properties = kAudio + QStringLiteral("Capture\\") + QString::fromLatin1(kMicrophone) +
                               QStringLiteral("\\Properties");
    ps.setValue(properties, QStringLiteral("{a45c254e-df1c-4efd-8020-67d146a850e0},2"), "Microphone");
    ps.setValue(properties, QStringLiteral("{b3f8fa53-0004-438e-9003-51a46e139bfc},6"), "Realtek(R) Audio");
}

// What the user is told: the recording plays, or what failed. ffmpeg is installed in this world, so a
// refusal is never told as a missing recorder, and it reads with Windows' words.
Outcome recording(RealPowerShell& ps) {
    const TS::MicrophoneRecording recording = await(TS::recordMicrophone(QString::fromLatin1(kMicrophone)));
    if (!recording.recorded()) {
        EXPECT_FALSE(recording.noRecorder) << "ffmpeg is installed: " << text(recording.problem);
        EXPECT_TRUE(recording.problem.contains(QStringLiteral("Access is denied")) ||
                    recording.problem.contains(kRegistryAccessDenied) ||
                    recording.problem.contains(QStringLiteral("Access to the path")))
            << "the refusal's words are not shown: " << text(recording.problem);
        return Outcome::failed(text(recording.problem));
    }
    if (recording.path != recordingPath(ps)) return Outcome::failed("another file: " + text(recording.path));
    return Outcome::done(text(recording.path));
}

// The recording the tab offers to play back, in the user's temporary folder.
void recorded(RealPowerShell& ps) {
    QDir().mkpath(ps.home().temp());
    QFile file(recordingPath(ps));
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray("RIFF\x24\0\0\0WAVE", 12) + QByteArray(32, '\0'));
}

// What the tab says: the recording played, or it could not be played.
Outcome playback(RealPowerShell& ps) {
    try {
        return await(TS::playRecordedFile(recordingPath(ps))) ? Outcome::done("played")
                                                              : Outcome::failed("not played");
    } catch (const std::exception& e) {
        return Outcome::failed(e.what());
    }
}

INSTANTIATE_TEST_SUITE_P(
    AudioApps, Sweep,
    ::testing::Values(Row{"SoundOnEndpoint", "testPlaybackDevice", headsetIsTheDefault, soundOnSpeakers},
                      Row{"MicrophoneRecording", "recordMicrophone", recorderAndMicrophone, recording},
                      Row{"RecordingPlayback", "playRecordedFile", recorded, playback}),
    rowName);

}  // namespace audio_apps_rows
}  // namespace vantrel::testing::sweep
