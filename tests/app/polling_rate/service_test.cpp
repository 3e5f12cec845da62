/*
 * Checks the polling-rate service at three levels: its pure value, script and parsing helpers, its
 * status reading through reg, and whole operations run against a fake process launcher. The
 * service's methods are static, so the fake takes effect by being alive in the test, and the
 * overrides for driver builds and time limits last until they are cleared. An elevated operation
 * checks the admin role, writes its script to a vantrel-polling-* folder, launches it, then reads
 * a result file and removes the folder; the tests play the elevated side by answering script calls
 * matched on a marker text. Status readings are kept between calls, which is why the tests force
 * the first one.
 */
#include "app/platform/usb_gamepads.h"
#include "app/services/boost/elevated_script.h"
#include "app/services/polling_rate/polling_rate_service.h"
#include "tests/support/async.h"
#include "tests/support/elevation.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/script_log.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::FakeProcessLauncher;
using PRS = PollingRateService;
using testing::await;

// Both ids get the same value, so a script composed for this device names a single node unless a
// test changes one of them. Of the port speeds, 0 and 1 are shown to the user as LS and FS, -1 as
// "?", and 2 is enough for the rates above 1000 Hz.
PollingDevice padOn(int portSpeed, const QString& id = QStringLiteral("USB\\VID_054C&PID_0CE6\\5&ABC&0&3")) {
    PollingDevice device;
    device.name = QStringLiteral("DualSense (PS5)");
    device.vid = 0x054C;
    device.pid = 0x0CE6;
    device.instanceId = id;
    device.usbInstanceId = id;
    device.portSpeed = portSpeed;
    return device;
}

TEST(PollingRateValues, LabelsIntervalsAndVariants) {
    // Only whole thousands turn into kHz: 8000 gives "8 kHz", while 1500 stays "1500 Hz" rather
    // than being written with a decimal or rounded.
    EXPECT_EQ(PRS::hzLabel(125), QStringLiteral("125 Hz"));
    EXPECT_EQ(PRS::hzLabel(999), QStringLiteral("999 Hz"));
    EXPECT_EQ(PRS::hzLabel(1000), QStringLiteral("1 kHz"));
    EXPECT_EQ(PRS::hzLabel(1500), QStringLiteral("1500 Hz"));
    EXPECT_EQ(PRS::hzLabel(8000), QStringLiteral("8 kHz"));

    // Each tuple is rate, port speed, expected bInterval. From speed 2 up the value is an exponent
    // over 125 µs microframes: 1000 Hz is 8 microframes, 2 to the power 3, hence 4. Below that it
    // counts 1 ms frames, so 125 Hz is 8. Speed -1, an unknown port, takes the frame form too.
    const std::vector<std::tuple<int, int, int>> intervals = {
        {8000, 2, 1}, {4000, 2, 2}, {2000, 3, 3}, {1000, 2, 4}, {500, 2, 5}, {250, 2, 6}, {125, 2, 7},
        {8000, 3, 1}, {1000, 1, 1}, {500, 1, 2},  {250, 0, 4},  {125, 0, 8}, {125, -1, 8}};
    for (const auto& [hz, speed, interval] : intervals)
        EXPECT_EQ(PRS::bIntervalFor(hz, speed), interval) << hz << " Hz on speed " << speed;

    struct Expected {
        int hz;
        const char* variant;
        int patch;
        int rate;
    };
    // The rows sit on both sides of each limit: 1000 is the last rate without a patch and 1001 the
    // first with one, 4000 the last of the middle build and 4001 the first of the fastest. Without
    // a patch the rate value is the frequency itself; the patched builds take a fixed number
    // instead, which can differ inside one build, as 2000 and 4000 show.
    for (const Expected& e : {Expected{1000, "NoPatch", 0, 1000}, Expected{500, "NoPatch", 0, 500},
                              Expected{1001, "2khz-4khz", 2, 31}, Expected{2000, "2khz-4khz", 2, 31},
                              Expected{4000, "2khz-4khz", 2, 62}, Expected{4001, "4khz-8khz", 3, 62},
                              Expected{8000, "4khz-8khz", 3, 62}}) {
        const PollingVariant v = PRS::variantFor(e.hz);
        EXPECT_EQ(v.name, QLatin1String(e.variant)) << e.hz;
        EXPECT_EQ(v.patchXhci, e.patch) << e.hz;
        EXPECT_EQ(v.rateValue, e.rate) << e.hz;
    }
}

TEST(PollingRateValues, RowsTakeTheModelNameAndSortByName) {
    // The three pads are built out of order to show the sort. The first and third carry generic
    // names that the vendor and product ids replace, while the ids of the second match no known
    // model, so it keeps the name it came with.
    usb::UsbGamepadInfo dualsense{
        "Wireless Controller", 0x054C, 0x0CE6, "USB\\A", "USB\\A", true, true, 250, false, 2};
    usb::UsbGamepadInfo unknown{"Arcade Stick", 0x0F0D, 0x00C1, "USB\\B", "USB\\B",
                                false,          false,  0,      false,    1};
    usb::UsbGamepadInfo xbox{"Controller", 0x045E, 0x0B12, "USB\\C", "USB\\C", false, false, 0, true, 2};
    const QList<PollingDevice> rows = PRS::_devicesFrom({dualsense, unknown, xbox});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].name, QStringLiteral("Arcade Stick"));
    // Each id is padded to four upper-case hex digits, so 0x00C1 reads as 00C1 and not C1.
    EXPECT_EQ(rows[0].vidPidLabel(), QStringLiteral("0F0D:00C1"));
    EXPECT_EQ(rows[1].name, QStringLiteral("DualSense (PS5)"));
    EXPECT_TRUE(rows[1].hasHidusbfFilter);
    EXPECT_TRUE(rows[1].isComposite);
    EXPECT_EQ(rows[1].currentRateHz, 250);
    EXPECT_EQ(rows[2].name, QStringLiteral("Manette Xbox Series X|S"));
    EXPECT_TRUE(rows[2].isXbox);
}

// One request that must be turned down, with the exact message the user sees. The last field has a
// default so that only the row about an unread memory integrity has to name it.
struct RefusalCase {
    // Also becomes the test's name once its spaces are replaced, so it must stay unique and hold
    // nothing but letters, digits and spaces.
    const char* what;
    PollingDevice device;
    int hz;
    QStringList further;
    bool hvci;
    QString message;
    bool hvciKnown = true;
};

class PollingApplyRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Refused before anything runs: no process at all, no UAC prompt.
TEST_P(PollingApplyRefusal, RunsNothing) {
    testing::TempHome home;
    // Nothing is registered on the launcher: a request that got past the refusal would still be
    // recorded in its calls and fail the last check.
    FakeProcessLauncher fake;
    const RefusalCase& c = GetParam();
    // No driver build is declared here, so these rows also fix the order of the checks: the ids,
    // memory integrity and the port speed come before the question whether a build is shipped.
    // Were that asked first, a row such as 8000 Hz on an unknown port would get the "indisponible"
    // message instead of its own.
    PollingGlobalStatus status;
    status.hvciEnabled = c.hvci;
    status.hvciKnown = c.hvciKnown;
    const PollingApplyResult result = await(PRS::applyRate(c.device, c.hz, c.further, status));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.needsReplug);
    EXPECT_EQ(result.message, c.message);
    EXPECT_TRUE(fake.calls().empty());
}

const QString kInvalidId = QStringLiteral("Identifiant de périphérique invalide");

// Ids end up inside single-quoted PowerShell text, so a quote would close the string early;
// PowerShell takes the typographic U+2019 as a quote too. The line feed row matters because a
// pattern ending in $ also matches just before a final line feed. The further ids go through the
// same check as the device's own. The rate rows start just past the limit, 1001 Hz, and the port
// rows show that the message names both the port and the rate: speed 0 with 1500 gives "LS" and
// "1500 Hz".
INSTANTIATE_TEST_SUITE_P(
    Cases, PollingApplyRefusal,
    ::testing::Values(
        RefusalCase{"no id", padOn(2, QString()), 1000, {}, false, kInvalidId},
        RefusalCase{"a quote",
                    padOn(2, QStringLiteral("USB\\VID_054C&PID_0CE6\\5'; Invoke-VantrelMarker; '")),
                    1000,
                    {},
                    false,
                    kInvalidId},
        RefusalCase{"a typographic quote",
                    padOn(2, QStringLiteral("USB\\VID_054C\\5\u2019x")),
                    1000,
                    {},
                    false,
                    kInvalidId},
        RefusalCase{
            "a further id out of pattern", padOn(2), 1000, {QStringLiteral("USB\\A B")}, false, kInvalidId},
        RefusalCase{
            "a line feed", padOn(2, QStringLiteral("USB\\VID_054C\\5\n")), 1000, {}, false, kInvalidId},
        RefusalCase{"memory integrity",
                    padOn(2),
                    1001,
                    {},
                    true,
                    QStringLiteral(
                        "Memory Integrity (isolation du noyau) doit être désactivée pour dépasser 1000 Hz")},
        // Not read: it may be on, so the fast rates are refused as when it is.
        RefusalCase{"memory integrity unknown",
                    padOn(2),
                    8000,
                    {},
                    false,
                    QStringLiteral("État de Memory Integrity (isolation du noyau) inconnu : impossible de "
                                   "confirmer qu'elle est désactivée pour dépasser 1000 Hz"),
                    false},
        RefusalCase{"full speed",
                    padOn(1),
                    2000,
                    {},
                    false,
                    QStringLiteral("La manette est sur un port FS : 2 kHz nécessite un port USB High Speed")},
        RefusalCase{
            "low speed",
            padOn(0),
            1500,
            {},
            false,
            QStringLiteral("La manette est sur un port LS : 1500 Hz nécessite un port USB High Speed")},
        RefusalCase{"unknown speed",
                    padOn(-1),
                    8000,
                    {},
                    false,
                    QStringLiteral("La manette est sur un port ? : 8 kHz nécessite un port USB High Speed")}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        // GoogleTest takes only letters, digits and underscores in a parameterized test's name, so
        // "a line feed" becomes "a_line_feed".
        QString name = QString::fromLatin1(info.param.what);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });

TEST(PollingRateScripts, ApplyFillsEveryPlaceAndBringsDetachedNodesBackInAFinally) {
    PollingDevice device = padOn(2);
    device.usbInstanceId = QString();  // an empty second id is dropped
    const QString other = QStringLiteral("USB\\VID_045E&PID_028E\\7&2A3&0&1");
    // The device's own id is passed a second time among the further ids; the counts of one below
    // show that a repeated id still gives a single line.
    const QString script = PRS::_applyScript(device, 1000, {other, device.instanceId});
    // Two opening braces start a placeholder in the script templates, so finding them in a
    // composed script means that a value was not filled in.
    EXPECT_FALSE(script.contains(QStringLiteral("{{")));
    EXPECT_EQ(script.count(QStringLiteral("Remove-DevNode 'USB\\VID_054C&PID_0CE6\\5&ABC&0&3' | Out-Null")),
              1);
    EXPECT_EQ(script.count(QStringLiteral("Remove-DevNode '") + other + QStringLiteral("' | Out-Null")), 1);
    // One line for each detached node, the pad and the other device: a node taken off without its
    // matching line would stay off after the run.
    EXPECT_EQ(script.count(QStringLiteral("Restore-DevNode '")), 2);
    EXPECT_TRUE(script.contains(
        QStringLiteral("'HKLM:\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_054C&PID_0CE6\\5&ABC&0&3'")));
    EXPECT_TRUE(script.contains(QStringLiteral("Update-VantrelDriver -PatchXhci 0 ")));
    // Traced from the request: 1000 Hz on speed 2 gives interval 4, and the build without a patch
    // takes the frequency itself as its rate, hence 1000 on the next line and patch 0 on the line
    // before.
    EXPECT_TRUE(script.contains(QStringLiteral("-Name 'bInterval' -Value 4 ")));
    EXPECT_TRUE(script.contains(QStringLiteral("-Name 'Rate' -Value 1000 ")));
    EXPECT_TRUE(script.contains(QStringLiteral("Taux appliqué : 1 kHz")));
    EXPECT_TRUE(script.contains(QStringLiteral("\\AMD64_AS\\NoPatch\\hidusbf.sys'")));
    // The re-enumeration sits in the finally of the block that detaches.
    const qsizetype detach = script.indexOf(QStringLiteral("Remove-DevNode '"));
    // The search starts at the first detach so that an earlier finally block cannot match. A text
    // that is not found gives -1, which can't be greater than the detach position, so the
    // assertion also covers both markers being absent.
    const qsizetype finallyAt = script.indexOf(QStringLiteral("} finally {"), detach);
    ASSERT_GT(finallyAt, detach);
    // This is the first re-enumeration after the detach. Being past the finally means that it runs
    // even when a step in between throws; placed in the try block, an error would leave the user
    // without a working pad or mouse.
    EXPECT_GT(script.indexOf(QStringLiteral("Restore-DevNode '"), detach), finallyAt);
    // The driver build is checked inside the folder only administrators can write.
    EXPECT_TRUE(script.contains(QStringLiteral("$vr = Join-Path $env:SystemRoot")));
    EXPECT_TRUE(script.contains(QStringLiteral("Stop-PollingStep ('Pilote invalide : ' + $variant)")));

    // The fastest build shows the two numbers apart: 'Rate' receives the build's own value, 62,
    // while 'PollingRate' keeps the 8000 Hz that was asked for.
    const QString fast = PRS::_applyScript(padOn(2), 8000, {});
    EXPECT_TRUE(fast.contains(QStringLiteral("\\AMD64_AS\\4khz-8khz\\hidusbf.sys'")));
    EXPECT_TRUE(fast.contains(QStringLiteral("Update-VantrelDriver -PatchXhci 3 ")));
    EXPECT_TRUE(fast.contains(QStringLiteral("-Name 'Rate' -Value 62 ")));
    EXPECT_TRUE(fast.contains(QStringLiteral("-Name 'PollingRate' -Value 8000 ")));
    EXPECT_EQ(fast.count(QStringLiteral("Remove-DevNode '")), 1) << "equal ids give one line";
}

// The three scripts besides the apply one. What matters in them is the order of their steps, which
// is checked by comparing the positions of two texts.
TEST(PollingRateScripts, RestoreInstallAndUninstallLeaveNoPlaceholder) {
    const QString restore = PRS::_restoreScript(padOn(2));
    EXPECT_FALSE(restore.contains(QStringLiteral("{{")));
    // Instance id and USB id are the same here, so the filter must be removed once and not once
    // for each field.
    EXPECT_EQ(restore.count(QStringLiteral("Remove-HidusbfFilter 'USB\\VID_054C&PID_0CE6\\5&ABC&0&3'")), 1);
    EXPECT_GT(restore.indexOf(QStringLiteral("Restore-DevNode '")),
              restore.indexOf(QStringLiteral("} finally {")));
    const QString install = PRS::_installScript();
    EXPECT_FALSE(install.contains(QStringLiteral("{{")));
    // An installation without a rate uses the build that needs no patch, the same one that serves
    // 1000 Hz and below.
    EXPECT_TRUE(install.contains(QStringLiteral("\\AMD64_AS\\NoPatch\\hidusbf.sys'")));
    const QString uninstall = PRS::_uninstallScript();
    EXPECT_FALSE(uninstall.contains(QStringLiteral("{{")));
    // The check of every present device comes before anything is removed.
    EXPECT_LT(uninstall.indexOf(QStringLiteral("Win32_PnPEntity")),
              uninstall.indexOf(QStringLiteral("Invoke-ServiceTool delete")));
}

// The files the elevated PowerShell reads never pass through the launcher: each goes to the syntax
// check here, whole as it would run.
TEST(PollingRateScripts, EveryComposedScriptGoesToTheSyntaxCheck) {
    // The apostrophe is deliberate. The paths go into single-quoted PowerShell text, where a quote
    // is written twice, so O'Brien must come out as O''Brien or the string would end in the middle
    // of the path.
    const QString folder = QStringLiteral("C:\\Users\\O'Brien\\AppData\\Local\\Temp\\vantrel-polling-x\\");
    PollingDevice filtered = padOn(3);
    // An id unlike the instance id, in the form Windows gives to one interface of a composite
    // device, so that the scripts are composed with two nodes for the same pad.
    filtered.usbInstanceId = QStringLiteral("USB\\VID_054C&PID_0CE6&MI_03\\6&1&0&0003");
    // One body for each kind of operation, plus a second apply script at the other end of the
    // range: 125 Hz on a full-speed port, without a patch and without further devices.
    const QStringList bodies = {
        PRS::_applyScript(filtered, 8000, {QStringLiteral("USB\\VID_045E&PID_028E\\7&2")}),
        PRS::_applyScript(padOn(1), 125, {}), PRS::_restoreScript(filtered), PRS::_installScript(),
        PRS::_uninstallScript()};
    for (const QString& body : bodies) {
        // _runFile wraps a body with the transcript, progress and result paths. The wrapper has
        // placeholders of its own, so the check for leftovers is made again on the finished text.
        const QString file =
            PRS::_runFile(body, folder + QStringLiteral("log.txt"), folder + QStringLiteral("progress.txt"),
                          folder + QStringLiteral("result.json"));
        EXPECT_FALSE(file.contains(QStringLiteral("{{")));
        EXPECT_TRUE(file.contains(QStringLiteral("O''Brien\\AppData")));
        testing::scriptlog::recordScript(QStringLiteral("elevated file"), QStringLiteral("powershell"), file);
    }
}

TEST(PollingRateScripts, NoDriverBuildIsTrustedWithoutAShippedDigest) {
    // The default build ships none: every variant's digest is empty, which no file's hash equals.
    for (const char* variant : {"NoPatch", "2khz-4khz", "4khz-8khz", "other"}) {
        // "other" is the name of no build: an unknown name must answer like a known one without a
        // digest, and not fail or borrow another build's answer.
        EXPECT_TRUE(PRS::_variantDigest(QLatin1String(variant)).isEmpty()) << variant;
        EXPECT_FALSE(PRS::driverBuildShipped(QLatin1String(variant))) << variant;
    }
    EXPECT_TRUE(PRS::_installScript().contains(QStringLiteral("$checkedHash -ne ''")));
}

// Given to the override under a variant's name, it makes that build count as shipped, and with it
// the rates that the variant serves.
const QString kSomeDigest =
    QStringLiteral("5f70bf18a086007016e948b04aed3b82103a36bea41755b6cddfaf10ace3c6ef");

// A version shipped without a build's digest could only have that build refused by the script's own
// check, after a consent prompt, with a message blaming the file: the operation is refused before
// anything runs, in words that say the version lacks it. A restore or an uninstall needs no build.
TEST(PollingRateUnavailable, WhatNeedsAnUnshippedBuildIsRefusedBeforeAnyPrompt) {
    testing::TempHome home;
    FakeProcessLauncher fake;
    EXPECT_FALSE(PRS::installAvailable());
    // The refusal is an ordinary result and not a timeout, since nothing was started that could
    // have run out of time.
    PollingApplyResult result = await(PRS::installDriverOnly());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.message, QStringLiteral("Installation indisponible dans cette version : aucun pilote "
                                             "Vantrel OC vérifié n'est fourni avec elle."));
    result = await(PRS::applyRate(padOn(2), 1000, {}, {false, false, false, true}));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Ce taux est indisponible dans cette version : aucun pilote "
                                             "Vantrel OC vérifié n'est fourni pour lui."));
    // Even the admin check, the first process of a run, must not have started.
    EXPECT_TRUE(fake.calls().empty()) << "no PowerShell, no prompt";

    // Only the build of the rate asked for counts.
    PRS::_overrideDriverForTests(home.temp(), {{QStringLiteral("NoPatch"), kSomeDigest}});
    // With only "NoPatch" declared, installing and 1000 Hz become possible, while 8000 Hz needs
    // "4khz-8khz" and stays unavailable. The status passed below has memory integrity known and
    // off, otherwise 8000 Hz would be refused for that reason before the build was looked at.
    EXPECT_TRUE(PRS::installAvailable());
    EXPECT_TRUE(PRS::rateAvailable(1000));
    EXPECT_FALSE(PRS::rateAvailable(8000));
    result = await(PRS::applyRate(padOn(2), 8000, {}, {false, false, false, true}));
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Ce taux est indisponible")))
        << result.message.toStdString();
    EXPECT_TRUE(fake.calls().empty());
    // The override is static and would carry over to the tests that follow. Clearing it here also
    // puts the restore below in a version that ships no build, which is the situation it has to
    // work in.
    PRS::_overrideDriverForTests(std::nullopt);

    // The restore goes on to its prompt.
    fake.onScript(QStringLiteral("IsInRole"), QByteArray("False\r\n"));
    (void)await(PRS::restoreDevice(padOn(2)));
    // The calls are searched instead of counted because the admin check is recorded among them as
    // well. The restore's own result is left aside: what counts is that it got as far as asking
    // for elevation.
    bool prompted = false;
    for (const FakeProcessLauncher::Call& call : fake.calls())
        prompted = prompted || call.script().contains(QStringLiteral("-Verb RunAs"));
    EXPECT_TRUE(prompted);
}

TEST(PollingRateFiles, ProgressReadsOnlyPercentsBelowAHundred) {
    using Reading = std::optional<std::pair<int, QString>>;
    // The literal is cut after the byte order mark because a hex escape takes in every hex digit
    // that follows, and the 9 and 5 of the percentage would be read as part of it. The mark itself
    // must not spoil the number.
    EXPECT_EQ(PRS::_parseProgress("\xEF\xBB\xBF"
                                  "95|Finalisation..."),
              Reading({95, QStringLiteral("Finalisation...")}));
    // Spaces around both parts and the line ending are trimmed, as a line written by PowerShell
    // ends with a carriage return and a line feed.
    EXPECT_EQ(PRS::_parseProgress(" 40 | Arrêt de l'ancien pilote... \r\n"),
              Reading({40, QStringLiteral("Arrêt de l'ancien pilote...")}));
    // The bar is optional: a bare number is a percentage with an empty label. In the next case
    // only the first bar separates, so the label may contain others.
    EXPECT_EQ(PRS::_parseProgress("7"), Reading({7, QString()}));
    EXPECT_EQ(PRS::_parseProgress("0|a|b"), Reading({0, QStringLiteral("a|b")}));
    // Accepted numbers go from 0 to 99. 100 is turned away so that the end of a run is not
    // announced by its progress file, and "9x" shows that the whole field must be a number and not
    // just its beginning.
    for (const QByteArray& bad : {QByteArray("100|Fini"), QByteArray("-1|x"), QByteArray("abc|x"),
                                  QByteArray(), QByteArray("|x"), QByteArray("9x|y")})
        EXPECT_FALSE(PRS::_parseProgress(bad).has_value()) << bad.constData();
}

TEST(PollingRateFiles, ResultObjectsReadAsDocumented) {
    // What one result file must turn into. The restart flag comes last with a default, as a single
    // row asks for it.
    struct Case {
        QByteArray json;
        bool ok;
        QString message;
        bool replug;
        bool restart = false;
    };
    // Only the opening of the message for a file that cannot be read; the tests compare it as a
    // prefix so that details may follow it.
    const QString unreadable = QStringLiteral("Le résultat de l'opération est illisible.");
    // A failed run that took devices off and did not see them all back.
    const QString replug = QStringLiteral(
        "Des périphériques USB déconnectés pendant l'opération n'ont peut-être pas redémarré : débranchez "
        "puis rebranchez ceux qui ne répondent plus (manette, souris), ou redémarrez le PC.");
    // The message is built in a fixed order: error, re-plug advice, then the detail. On failure
    // the error wins over "message". A full stop is added only where the error lacks one:
    // "HKLM:\X" gains it before the advice, "Accès refusé." does not get a second. A success that
    // needs a re-plug raises the flag but keeps its own message. A null counts as a field left
    // out, so a null "ok" is a plain failure with no text.
    for (const Case& c : std::vector<Case>{
             {"\xEF\xBB\xBF{\"ok\":true}", true, QString(), false},
             {"{\"ok\":true,\"message\":\"Taux appliqu\xC3\xA9 : 8 kHz\",\"needsReplug\":true}", true,
              QStringLiteral("Taux appliqué : 8 kHz"), true},
             {"{\"ok\":false}", false, QString(), false},
             {"{\"ok\":false,\"error\":\"Pilote introuvable: C:\\\\x\",\"message\":\"ignored\"}", false,
              QStringLiteral("Pilote introuvable: C:\\x"), false},
             {"{\"ok\":null,\"message\":null}", false, QString(), false},
             // A Windows error comes as a French sentence; its own text only after it.
             {"{\"ok\":false,\"error\":\"Acc\xC3\xA8s refus\xC3\xA9.\",\"detail\":\"Access is denied.\"}",
              false, QStringLiteral("Accès refusé. Détail : Access is denied."), false},
             {"{\"ok\":true,\"message\":\"Red\xC3\xA9marrez.\",\"needsRestart\":true}", true,
              QStringLiteral("Redémarrez."), false, true},
             // The re-plug follows the error, Windows' own text still last.
             {"{\"ok\":false,\"error\":\"Acc\xC3\xA8s refus\xC3\xA9.\",\"detail\":\"Access is denied.\","
              "\"needsReplug\":true}",
              false,
              QStringLiteral("Accès refusé. ") + replug + QStringLiteral(" Détail : Access is denied."),
              true},
             {"{\"ok\":false,\"error\":\"Cl\xC3\xA9 du registre introuvable : "
              "HKLM:\\\\X\",\"needsReplug\":true}",
              false, QStringLiteral("Clé du registre introuvable : HKLM:\\X. ") + replug, true},
             {"{\"ok\":false,\"needsReplug\":true}", false, replug, true},
             {"{\"ok\":false,\"error\":\"Refus\xC3\xA9.\",\"needsReplug\":false}", false,
              QStringLiteral("Refusé."), false},
         }) {
        const PollingApplyResult r = PRS::_parseResult(c.json);
        EXPECT_EQ(r.ok, c.ok) << c.json.constData();
        EXPECT_EQ(r.message, c.message) << c.json.constData();
        EXPECT_EQ(r.needsReplug, c.replug) << c.json.constData();
        EXPECT_EQ(r.needsRestart, c.restart) << c.json.constData();
    }
    // A field of the wrong type makes the whole file unreadable, even when "ok" is true: a 1 is
    // not taken for true, nor a number for a message. An array, a cut-off text and an empty file
    // end the same way, so a half-written result cannot pass for a success.
    for (const QByteArray& bad :
         {QByteArray("{\"ok\":\"true\"}"), QByteArray("{\"ok\":true,\"needsReplug\":1}"),
          QByteArray("{\"ok\":true,\"message\":3}"), QByteArray("{\"ok\":true,\"needsRestart\":\"1\"}"),
          QByteArray("{\"ok\":false,\"detail\":[]}"), QByteArray("[true]"), QByteArray("{\"ok\":tr"),
          QByteArray()}) {
        const PollingApplyResult r = PRS::_parseResult(bad);
        EXPECT_FALSE(r.ok) << bad.constData();
        EXPECT_TRUE(r.message.startsWith(unreadable)) << bad.constData() << " " << r.message.toStdString();
    }
}

// The elevated run against the fake launcher, which plays the elevated side as Windows would.
class PollingElevatedRun : public ::testing::Test {
protected:
    // The admin check answers "not elevated", which sends each operation through the prompt. A
    // test may register another answer for the same marker later, and the newer one wins.
    void SetUp() override {
        fake.onScript(QStringLiteral("IsInRole"), QByteArray("False\r\n"));
        // A version that ships its driver builds' digests (the files themselves are never read here).
        PRS::_overrideDriverForTests(home.temp(), {{QStringLiteral("NoPatch"), kSomeDigest},
                                                   {QStringLiteral("2khz-4khz"), kSomeDigest},
                                                   {QStringLiteral("4khz-8khz"), kSomeDigest}});
    }
    // Both overrides are static, so they must not reach the next test. GoogleTest runs this even
    // after a fatal assertion in the body, which a reset at the end of the test would miss; tests
    // can therefore set limits without clearing them.
    void TearDown() override {
        PRS::_overrideDriverForTests(std::nullopt);
        PRS::_overrideTimeLimitsForTests(std::nullopt);
    }
    // Lists the working folders still present in the temporary directory, hidden ones included. An
    // empty list after an operation means that the service removed its folder, which it must do on
    // failures too.
    QStringList runFolders() const {
        return QDir(home.temp())
            .entryList({QStringLiteral("vantrel-polling-*")}, QDir::AllEntries | QDir::Hidden);
    }
    // The launcher: runs the elevated start; `script` gets the folder and may write result files.
    void elevate(std::function<QByteArray(const QString& folder)> sideEffects, int exitCode = 0) {
        // The callback and the exit code are captured by value because the rule stays in the
        // launcher after this method has returned.
        fake.onScript(QStringLiteral("-Verb RunAs"), [this, sideEffects,
                                                      exitCode](const FakeProcessLauncher::Call& call) {
            // Takes the elevated start out of the launching script. If there is none, the "ERROR:"
            // answer makes the service report a failed launch, so the mistake shows up in the
            // test's message.
            const std::optional<testing::ElevatedStart> start = testing::elevatedStartOf(call.script());
            if (!start) return testing::output("ERROR:no elevated start");
            // Plays the start as the elevated side would and gives back the script text that ran,
            // or nothing when the script was refused. Only a script that ran is noted.
            const std::optional<QString> ran = testing::playElevatedStart(*start);
            if (ran) ranScripts << *ran;
            // The side effects come after the script was played and get the folder that holds it,
            // since the service looks there for the result and log files.
            ProcessResult result =
                testing::output(sideEffects(QFileInfo(start->scriptPath).absolutePath()), exitCode);
            if (exitCode != 0) result.standardError = "Start-Process : accès refusé\r\n";
            return result;
        });
    }
    // Returns void because GoogleTest's fatal assertions need that; a failed open ends this method
    // and not the calling test. The file is closed on return, so the bytes are on disk before the
    // service reads them.
    static void put(const QString& folder, const QString& name, const QByteArray& bytes) {
        QFile file(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    testing::TempHome home;
    FakeProcessLauncher fake;
    // The texts the elevated side really ran, in order. An empty list is how a test shows that a
    // script was refused.
    QStringList ranScripts;
};

TEST_F(PollingElevatedRun, ASuccessReadsTheResultLogsTheTranscriptAndRemovesTheFolder) {
    // The file names carry the operation, here "uninstall"; a result under another operation's
    // name would not be found.
    elevate([](const QString& folder) {
        put(folder, QStringLiteral("vantrel_polling_uninstall_result.json"), "\xEF\xBB\xBF{\"ok\":true}");
        put(folder, QStringLiteral("vantrel_polling_uninstall_log.txt"), "transcript line");
        return QByteArray("OK\r\n");
    });
    const PollingApplyResult result = await(PRS::uninstallDriver());
    EXPECT_TRUE(result.ok);
    // The result file has no "message", and the service leaves the text empty rather than making
    // one up.
    EXPECT_TRUE(result.message.isEmpty());
    ASSERT_EQ(ranScripts.size(), 1);
    // The script ran as composed: transcript first, the wrapper, the body, the result path twice.
    EXPECT_TRUE(ranScripts[0].startsWith(QStringLiteral("Start-Transcript -Path '")));
    EXPECT_TRUE(ranScripts[0].contains(PRS::_uninstallScript()));
    // The result path must appear twice in the script, both times closed by its quote, which ties
    // the match to the end of a PowerShell string.
    EXPECT_EQ(ranScripts[0].count(QStringLiteral("vantrel_polling_uninstall_result.json'")), 2);
    EXPECT_TRUE(runFolders().isEmpty());
    // The log is in the user's profile and not in the run folder, which has already been removed.
    // Finding the transcript line here shows that it was copied before the removal.
    QFile log(home.userProfile() + QStringLiteral("/Documents/Vantrel/logs/polling_rate.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[POLLING] ")));
    EXPECT_TRUE(text.contains(QStringLiteral("runElevated op=uninstall alreadyElevated=false")));
    EXPECT_TRUE(text.contains(QStringLiteral("transcript:\ntranscript line")));
}

TEST_F(PollingElevatedRun, FailuresOfTheRunAreReportedAndTheFolderGoes) {
    // What the launch prints, how it exits and which result file it leaves. A null resultFile
    // writes none, and an empty expected text asks only for the opening of the "illisible"
    // message.
    struct Case {
        const char* what;
        QByteArray launcher;
        int exitCode;
        const char* resultFile;
        QString expected;
    };
    // What the launch prints decides the wording. "DECLINED:" is a refused prompt, "OK" means that
    // the script started and its result file counts, and "ERROR:" gives the rest as the detail.
    // Anything else is a launch that was not confirmed, with the printed text as the detail if
    // there is one. A non-zero exit code is named in the message, with the trimmed error output
    // after it: code 5 gives "(code 5). Détail : Start-Process : accès refusé".
    for (const Case& c : std::vector<Case>{
             {"declined prompt", "DECLINED:L'opération a été annulée par l'utilisateur.", 0, nullptr,
              QStringLiteral("Opération annulée ou refus UAC")},
             // The prompt was accepted and the run ended: it is no refusal, and nothing is confirmed,
             // not even that the device it took off came back.
             {"no result", "OK", 0, nullptr,
              QStringLiteral("L'opération n'a pas confirmé son résultat. Si une manette ou une souris ne "
                             "répond plus, débranchez-la puis rebranchez-la, ou redémarrez le PC.")},
             {"launcher exit code", "", 5, nullptr,
              QStringLiteral(
                  "Le lancement en administrateur a échoué (code 5). Détail : Start-Process : accès "
                  "refusé")},
             // A PowerShell that runs nothing (blocked, or a stand-in) says nothing: the message says
             // so once, without the runner's generic words after it.
             {"silent launcher", "", 0, nullptr,
              QStringLiteral("Le lancement en administrateur n'a pas été confirmé : PowerShell n'a rien "
                             "répondu.")},
             {"start failed", "ERROR:Le fichier est introuvable", 0, nullptr,
              QStringLiteral("Le lancement en administrateur a échoué. Détail : Le fichier est introuvable")},
             // A launcher that did not confirm the start is a failed launch, not a refused prompt.
             {"unconfirmed start", "Avertissement : stratégie d'exécution", 0, nullptr,
              QStringLiteral(
                  "Le lancement en administrateur a échoué. Détail : Avertissement : stratégie d'exécution")},
             {"script failure", "OK", 0, "{\"ok\":false,\"error\":\"Pilote introuvable: C:\\\\t\"}",
              QStringLiteral("Pilote introuvable: C:\\t")},
             {"garbled result", "OK", 0, "{\"ok\":", QString()},
         }) {
        fake.clearCalls();
        // Each round adds a newer rule for the same marker, and the newest answers. That is also
        // why the case can be held by reference: the callback is called only during its own round.
        elevate(
            [&c](const QString& folder) {
                if (c.resultFile)
                    put(folder, QStringLiteral("vantrel_polling_restore_result.json"), c.resultFile);
                return c.launcher;
            },
            c.exitCode);
        const PollingApplyResult result = await(PRS::restoreDevice(padOn(2)));
        EXPECT_FALSE(result.ok) << c.what;
        // The flag comes from the result file alone. With no file it stays false, even where the
        // message advises to re-plug a device that has stopped responding.
        EXPECT_FALSE(result.needsReplug) << c.what;
        if (c.expected.isEmpty())
            EXPECT_TRUE(
                result.message.startsWith(QStringLiteral("Le résultat de l'opération est illisible.")))
                << c.what;
        else
            EXPECT_EQ(result.message, c.expected) << c.what;
        EXPECT_TRUE(runFolders().isEmpty()) << c.what;
    }
}

// A run that ended without a result: the operations that take devices off may have left one off; the
// uninstall takes none off.
TEST_F(PollingElevatedRun, ARunWithoutAResultAsksForAReplugOnlyWhereDevicesWentOff) {
    // One answer serves all four operations: the launch is confirmed, but no result file is
    // written.
    elevate([](const QString&) { return QByteArray("OK"); });
    const QString unconfirmed = QStringLiteral("L'opération n'a pas confirmé son résultat.");
    const QString replug = QStringLiteral(
        " Si une manette ou une souris ne répond plus, débranchez-la puis rebranchez-la, ou redémarrez le "
        "PC.");
    // The operation is kept as a function so that it starts only in its own round, after the one
    // before has finished and cleaned up.
    struct Case {
        const char* what;
        std::function<QCoro::Task<PollingApplyResult>()> run;
        QString expected;
    };
    // The apply row passes a default status, which 1000 Hz allows: memory integrity and the port
    // speed are asked about only for faster rates. The uninstall is the one row without the
    // re-plug sentence.
    for (const Case& c : std::vector<Case>{
             {"apply", [] { return PRS::applyRate(padOn(2), 1000, {}, {}); }, unconfirmed + replug},
             {"install", [] { return PRS::installDriverOnly(); }, unconfirmed + replug},
             {"restore", [] { return PRS::restoreDevice(padOn(2)); }, unconfirmed + replug},
             {"uninstall", [] { return PRS::uninstallDriver(); }, unconfirmed},
         }) {
        const PollingApplyResult result = await(c.run());
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_FALSE(result.needsReplug) << c.what;
        EXPECT_EQ(result.message, c.expected) << c.what;
    }
    EXPECT_TRUE(runFolders().isEmpty());
}

TEST_F(PollingElevatedRun, AScriptChangedBeforeTheElevatedStartNeverRuns) {
    // This answer replaces the fixture's helper because the file has to change between the moment
    // the service wrote it and the moment the elevated side reads it.
    fake.onScript(QStringLiteral("-Verb RunAs"), [this](const FakeProcessLauncher::Call& call) {
        const std::optional<testing::ElevatedStart> start = testing::elevatedStartOf(call.script());
        if (!start) return testing::output("ERROR:no elevated start");
        // Another program of the user rewrites the file and plants a success.
        put(QFileInfo(start->scriptPath).absolutePath(), QStringLiteral("vantrel_polling_apply.ps1"),
            "\xEF\xBB\xBFInvoke-VantrelMarker\n");
        // Playing the start compares the file with what the launch expects, so the rewritten
        // script must give nothing back. The launcher still answers "OK" below: the refusal has to
        // be noticed even though the launch itself looks fine.
        if (testing::playElevatedStart(*start)) ranScripts << QStringLiteral("ran");
        return testing::output("OK");
    });
    const PollingApplyResult result = await(PRS::applyRate(padOn(2), 1000, {}, {}));
    EXPECT_FALSE(result.ok);
    // mid(6) leaves out the first six characters of the constant, the length of the "ERROR:"
    // marker, since the user sees only the sentence after it.
    EXPECT_EQ(result.message, BoostService::kRefusedScript.mid(6));
    EXPECT_TRUE(ranScripts.isEmpty());
    EXPECT_TRUE(runFolders().isEmpty());
}

TEST_F(PollingElevatedRun, AlreadyElevatedRunsTheBootstrapItselfAndReadsItsExitCode) {
    // Registered after the fixture's "False", this answer takes its place, and the service then
    // starts the bootstrap directly. That script is recognised by "ComputeHash", as it hashes the
    // file before running it.
    fake.onScript(QStringLiteral("IsInRole"), QByteArray("True\r\n"));
    fake.onScript(QStringLiteral("ComputeHash"), [](const FakeProcessLauncher::Call&) {
        ProcessResult r = testing::output("", 1);
        r.standardError = "boom\r\n";
        return r;
    });
    const PollingApplyResult result = await(PRS::installDriverOnly());
    EXPECT_FALSE(result.ok);
    // A direct run reports an exit code in the same words as a launch through the prompt, with the
    // line ending trimmed from "boom".
    EXPECT_EQ(result.message,
              QStringLiteral("Le lancement en administrateur a échoué (code 1). Détail : boom"));
    for (const FakeProcessLauncher::Call& call : fake.calls())
        EXPECT_FALSE(call.script().contains(QStringLiteral("-Verb RunAs"))) << "no second prompt";
    EXPECT_TRUE(runFolders().isEmpty());
}

TEST_F(PollingElevatedRun, AFailedAdminCheckIsLoggedAsUnknownAndGoesThroughThePrompt) {
    // An exit code of 1 with nothing printed is no answer at all. Taking the prompt is the choice
    // that works in both cases, whereas assuming administrator rights would start a script that
    // may lack them.
    fake.onScript(QStringLiteral("IsInRole"), QByteArray(), 1);
    elevate([](const QString& folder) {
        put(folder, QStringLiteral("vantrel_polling_uninstall_result.json"), "{\"ok\":true}");
        return QByteArray("OK\r\n");
    });
    EXPECT_TRUE(await(PRS::uninstallDriver()).ok);
    EXPECT_EQ(ranScripts.size(), 1) << "through the one prompt";
    QFile log(home.userProfile() + QStringLiteral("/Documents/Vantrel/logs/polling_rate.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The log keeps "unknown" apart from "false", so someone reading it later can tell a check
    // that failed from a user who is not an administrator.
    EXPECT_TRUE(text.contains(QStringLiteral("runElevated op=uninstall alreadyElevated=unknown")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("alreadyElevated=false")));
}

// A step that hangs inside Windows, or a prompt nobody answers, no longer holds the tab for good: each
// operation has its limit, and past it the run is given up with a message that says the state is
// unknown and what to do. The elevated PowerShell may still be running: nothing claims it stopped.
struct TimeLimitCase {
    const char* name;
    std::function<QCoro::Task<PollingApplyResult>()> operation;
    // A pointer to a member: it names which limit the operation must obey, so that one test body
    // can shorten that limit and no other.
    std::chrono::milliseconds PollingTimeLimits::*limit;
    const char* opening;
};

// Joins the elevated fixture with a parameter, so these tests get the declared driver builds, the
// "False" admin answer and the clearing of the limits.
class PollingElevatedTimeLimit : public PollingElevatedRun,
                                 public ::testing::WithParamInterface<TimeLimitCase> {};

TEST_P(PollingElevatedTimeLimit, GivesUpAtItsLimitAndSaysTheStateIsUnknown) {
    const TimeLimitCase& c = GetParam();
    PollingTimeLimits limits;
    // The other limits are set far higher, at 5000 ms. If an operation read the wrong field, its
    // launch would carry 5000 instead of 60 and the check on timeoutMs below would show it.
    limits.install = limits.apply = limits.restore = limits.uninstall = std::chrono::milliseconds(5000);
    limits.*c.limit = std::chrono::milliseconds(60);
    PRS::_overrideTimeLimitsForTests(limits);
    // Only the launch through the prompt hangs. The admin check before it still gets its answer,
    // so the timeout belongs to the operation itself.
    fake.hangUntilTimeout([](const FakeProcessLauncher::Call& call) {
        return call.script().contains(QStringLiteral("-Verb RunAs"));
    });
    const PollingApplyResult result = await(c.operation());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.needsReplug);
    EXPECT_TRUE(result.message.startsWith(QString::fromUtf8(c.opening))) << result.message.toStdString();
    EXPECT_TRUE(result.message.contains(QStringLiteral("n'a pas répondu à temps")));
    EXPECT_TRUE(result.message.contains(QStringLiteral("l'état du pilote et des manettes est inconnu")));
    // The button's name is set between French quotation marks with no-break spaces inside them;
    // ordinary spaces would not match.
    EXPECT_TRUE(result.message.contains(QStringLiteral("«\u00A0Scanner\u00A0»")));
    int launches = 0;
    // The admin check has a limit of its own, so the calls are filtered before the timeout is
    // compared. The count of one shows that the service does not try again, which would bring up a
    // second prompt while the first may still be open.
    for (const FakeProcessLauncher::Call& call : fake.calls()) {
        if (!call.script().contains(QStringLiteral("-Verb RunAs"))) continue;
        ++launches;
        EXPECT_EQ(call.options.timeoutMs, 60);
    }
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(runFolders().isEmpty());
    QFile log(home.userProfile() + QStringLiteral("/Documents/Vantrel/logs/polling_rate.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("gave up after 60 ms")));
}

// The names consist of letters only, as GoogleTest requires. Each row pairs an operation with the
// limit it must use and with the opening that tells the user which operation gave up.
INSTANTIATE_TEST_SUITE_P(
    Operations, PollingElevatedTimeLimit,
    ::testing::Values(
        TimeLimitCase{"Install", [] { return PRS::installDriverOnly(); }, &PollingTimeLimits::install,
                      "L'installation de Vantrel OC n'a pas répondu à temps"},
        TimeLimitCase{"Apply", [] { return PRS::applyRate(padOn(2), 1000, {}, {}); },
                      &PollingTimeLimits::apply, "L'application du polling rate n'a pas répondu à temps"},
        TimeLimitCase{"Restore", [] { return PRS::restoreDevice(padOn(2)); }, &PollingTimeLimits::restore,
                      "La restauration du taux par défaut n'a pas répondu à temps"},
        TimeLimitCase{"Uninstall", [] { return PRS::uninstallDriver(); }, &PollingTimeLimits::uninstall,
                      "La désinstallation de Vantrel OC n'a pas répondu à temps"}),
    [](const ::testing::TestParamInfo<TimeLimitCase>& info) { return std::string(info.param.name); });

// Already elevated, the script runs in the process started here: the same limit ends it. An admin check
// that does not answer is given up too, and the run goes through the prompt as for any unread check.
TEST_F(PollingElevatedRun, TheAdminCheckAndADirectRunHaveTheirLimitsToo) {
    // The fields that are not set keep their defaults. The two values differ, 40 and 60, so the
    // limit found on a call tells which field it came from.
    PollingTimeLimits limits;
    limits.adminCheck = std::chrono::milliseconds(40);
    limits.uninstall = std::chrono::milliseconds(60);
    PRS::_overrideTimeLimitsForTests(limits);
    fake.hangUntilTimeout([](const FakeProcessLauncher::Call& call) {
        return call.script().contains(QStringLiteral("IsInRole"));
    });
    elevate([](const QString& folder) {
        put(folder, QStringLiteral("vantrel_polling_uninstall_result.json"), "{\"ok\":true}");
        return QByteArray("OK\r\n");
    });
    EXPECT_TRUE(await(PRS::uninstallDriver()).ok);
    ASSERT_FALSE(fake.calls().empty());
    // The admin check is the first process of a run, so the first call must carry its limit. The
    // assertion before it is fatal because front() on an empty list is undefined.
    EXPECT_EQ(fake.calls().front().options.timeoutMs, 40);

    // Second half: the check now answers "True", so the uninstall starts the bootstrap in its own
    // process, and this time that call is the one left hanging.
    fake.onScript(QStringLiteral("IsInRole"), QByteArray("True\r\n"));
    fake.hangUntilTimeout([](const FakeProcessLauncher::Call& call) {
        return call.script().contains(QStringLiteral("ComputeHash"));
    });
    const PollingApplyResult result = await(PRS::uninstallDriver());
    EXPECT_TRUE(result.timedOut);
    EXPECT_TRUE(
        result.message.startsWith(QStringLiteral("La désinstallation de Vantrel OC n'a pas répondu")));
}

TEST_F(PollingElevatedRun, NoPowerShellAtAll) {
    // The admin check cannot start either. It must not end the operation by itself: the user gets
    // the message about PowerShell, and the folder is removed although nothing ran.
    fake.failToStart(QStringLiteral("powershell"));
    const PollingApplyResult result = await(PRS::uninstallDriver());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("Impossible de lancer PowerShell. Détail : ")))
        << result.message.toStdString();
    EXPECT_TRUE(runFolders().isEmpty());
}

// Declared ahead because the service-key tests use it before its definition, which stands beside
// the memory integrity tables.
ProcessResult regAnswer(int exitCode, const char* error);

// Follows the kept reading through three calls: a forced one that fills it, a plain one that must
// reuse it, and a forced one that replaces it.
TEST(PollingRateStatus, ReadsTheThreeFlagsAndKeepsTheLastReading) {
    testing::TempHome home;
    FakeProcessLauncher fake;
    fake.on(
        [](const FakeProcessLauncher::Call& call) { return call.program == QLatin1String("reg"); },
        [](const FakeProcessLauncher::Call& call) {
            // One rule answers all three queries, told apart by the value name in the arguments.
            // The service key is queried without either name, so it falls through to the last
            // answer.
            const QString args = call.arguments.join(QLatin1Char(' '));
            if (args.contains(QLatin1String("INITSTARTFAILED")))
                return testing::output("    INITSTARTFAILED    REG_DWORD    0x1\r\n");
            if (args.contains(QLatin1String("Enabled")))
                return testing::output("    Enabled    REG_DWORD    0x1\r\n");
            return testing::output("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\hidusbf\r\n");
        });
    const PollingGlobalStatus forced = await(PRS::readStatus(true));
    // No driver file in this machine's system folder: not installed, whatever the service key says.
    EXPECT_FALSE(forced.installed);
    EXPECT_TRUE(forced.loadFailed);
    EXPECT_TRUE(forced.hvciEnabled);
    // One call each for the service key, its failure flag and memory integrity.
    EXPECT_EQ(fake.calls().size(), 3u);

    fake.clearCalls();
    // With reg unable to start, a plain read that launched it again would lose the flags just
    // read. The flag still being set and the empty call list both show that the kept reading was
    // used.
    fake.failToStart(QStringLiteral("reg"));
    const PollingGlobalStatus cached = await(PRS::readStatus());
    EXPECT_TRUE(cached.loadFailed);
    EXPECT_TRUE(fake.calls().empty()) << "a non-forced read after a forced one runs nothing";

    // Without reg every flag reads false; the service absent, its load failure is not asked.
    const PollingGlobalStatus none = await(PRS::readStatus(true));
    EXPECT_FALSE(none.installed);
    EXPECT_FALSE(none.loadFailed);
    EXPECT_FALSE(none.hvciEnabled);
    // Two and not three: the service key and memory integrity. A program that fails to start is
    // still recorded as a call.
    EXPECT_EQ(fake.calls().size(), 2u);
}

// A stand-in reg (Wine's) ends with 0 and prints nothing: no key listed is no installed service, and no
// absent one either; its load failure is not asked.
TEST(PollingRateStatus, ARegThatListsNothingShowsNoService) {
    testing::TempHome home;
    FakeProcessLauncher fake;  // every program: exit code 0, nothing printed
    // The read is forced because the kept reading is shared by all tests of the process, and an
    // earlier one may have left its own.
    const PollingGlobalStatus status = await(PRS::readStatus(true));
    EXPECT_FALSE(status.installed);
    EXPECT_TRUE(status.installedUnread);
    EXPECT_FALSE(status.loadFailed);
    EXPECT_FALSE(status.hvciEnabled);
    EXPECT_EQ(fake.calls().size(), 2u) << "the service's failure flag was read for a service never listed";
}

// An answer of reg about the service key, and whether it must leave the state unread.
struct ServiceKeyReading {
    const char* what;
    int exitCode;
    const char* error;
    bool unread;
};

class PollingRateServiceKey : public ::testing::TestWithParam<ServiceKeyReading> {};

// reg's exit code 1 is "not found" and "access is denied" alike: only its text makes the driver absent;
// a refused reading is no state, and is asked again rather than kept.
TEST_P(PollingRateServiceKey, IsAbsentOnlyWhenRegSaysNotFound) {
    testing::TempHome home;
    FakeProcessLauncher fake;
    const ServiceKeyReading& c = GetParam();
    fake.on(
        [](const FakeProcessLauncher::Call& call) {
            // value(1) gives an empty string when there are too few arguments, so a short call
            // simply does not match. The other queries get the launcher's default answer, exit
            // code 0 with nothing printed.
            return call.program == QLatin1String("reg") &&
                   call.arguments.value(1).endsWith(QLatin1String("hidusbf"));
        },
        [&c](const FakeProcessLauncher::Call&) { return regAnswer(c.exitCode, c.error); });
    const PollingGlobalStatus status = await(PRS::readStatus(true));
    EXPECT_FALSE(status.installed);
    EXPECT_EQ(status.installedUnread, c.unread);
    fake.clearCalls();
    await(PRS::readStatus());
    // A plain read starts no process exactly when the service state is known. Memory integrity is
    // unread in all these rows, as nothing is printed for it, and the known states are kept all
    // the same: it does not decide whether a reading is kept.
    EXPECT_EQ(fake.calls().empty(), !c.unread) << "only a known state is kept";
}

// Exit code 1 appears with both outcomes, so the text has to decide, in English and in French. In
// the console row the literals are cut after \x82 where the next letter is c or e, since those are
// hex digits and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Answers, PollingRateServiceKey,
    ::testing::Values(
        ServiceKeyReading{"NotFound", 1,
                          "ERROR: The system was unable to find the specified registry key or value.\r\n",
                          false},
        ServiceKeyReading{"NotFoundInFrench", 1,
                          "ERREUR : le système n'a pas trouvé la clé ou la valeur de Registre spécifiée.\r\n",
                          false},
        // As a French console writes it, in its OEM code page (850): the accents are not UTF-8.
        ServiceKeyReading{"NotFoundInFrenchFromTheConsole", 1,
                          "ERREUR : le syst\x8Ame n'a pas trouv\x82 la cl\x82 ou la valeur de Registre "
                          "sp\x82"
                          "cifi\x82"
                          "e.\r\n",
                          false},
        ServiceKeyReading{"AccessDenied", 1, "ERROR: Access is denied.\r\n", true},
        ServiceKeyReading{"AccessDeniedInFrench", 1, "ERREUR : Accès refusé.\r\n", true},
        ServiceKeyReading{"OtherFailure", 2, "ERROR: Invalid syntax.\r\n", true}),
    [](const ::testing::TestParamInfo<ServiceKeyReading>& info) { return info.param.what; });

struct HvciReading {
    const char* what;
    std::optional<ProcessResult> answer;  // none: reg does not start
    bool known;
    // Stays false when the reading is unknown, so it means "off" only together with known.
    bool enabled;
};

class PollingRateHvci : public ::testing::TestWithParam<HvciReading> {};

// Memory integrity reads from a printed value, or as off where Windows says it was never set; anything else
// leaves it unknown.
TEST_P(PollingRateHvci, IsReadOnlyFromAPrintedValue) {
    testing::TempHome home;
    FakeProcessLauncher fake;
    const HvciReading& c = GetParam();
    if (c.answer) {
        fake.on(
            [](const FakeProcessLauncher::Call& call) {
                // Matches the memory integrity query alone. The service key query falls to the
                // default answer, which lists no service and leaves this test with nothing but its
                // own reading.
                return call.program == QLatin1String("reg") &&
                       call.arguments.join(QLatin1Char(' ')).contains(QLatin1String("Enabled"));
            },
            [&c](const FakeProcessLauncher::Call&) { return *c.answer; });
    } else {
        // A program that does not start has no exit code or output to judge, which is a different
        // path from an empty answer.
        fake.failToStart(QStringLiteral("reg"));
    }
    const PollingGlobalStatus status = await(PRS::readStatus(true));
    EXPECT_EQ(status.hvciKnown, c.known);
    EXPECT_EQ(status.hvciEnabled, c.enabled);
}

// The path that reg prints above the values. It is a QByteArray so that + can join it to the
// literals in the table; two plain literals could not be added.
const QByteArray kHvciKeyLine =
    "\r\nHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\"
    "HypervisorEnforcedCodeIntegrity\r\n";

// An answer with an exit code and an error text but no output, as reg gives when a query fails.
ProcessResult regAnswer(int exitCode, const char* error) {
    ProcessResult r = testing::output("", exitCode);
    r.standardError = error;
    return r;
}

// Only the numbers 0 and 1 count: 0x10 is 16 and 0x1f is 31, so both stay unknown although they
// begin with "0x1". The name must match as a whole, so "EnabledBoot" does not count, and the type
// must be REG_DWORD. A value printed with exit code 2 is not used. "NeverSet" is the one failed
// query that gives a known state, off.
INSTANTIATE_TEST_SUITE_P(
    Readings, PollingRateHvci,
    ::testing::Values(
        HvciReading{"On", testing::output("    Enabled    REG_DWORD    0x1\r\n"), true, true},
        HvciReading{"Off", testing::output("    Enabled    REG_DWORD    0x0\r\n"), true, false},
        HvciReading{"NeverSet",
                    regAnswer(1,
                              "ERROR: The system was unable to find the specified registry key "
                              "or value.\r\n"),
                    true, false},
        HvciReading{"QueryFailed", regAnswer(5, "ERROR: Invalid syntax.\r\n"), false, false},
        HvciReading{"QueryRefused", regAnswer(1, "ERROR: Access is denied.\r\n"), false, false},
        HvciReading{"NoValuePrinted", testing::output("\r\n"), false, false},
        HvciReading{"RegMissing", std::nullopt, false, false},
        // A number Windows does not write there says nothing: neither "0x1" inside "0x10"
        // nor an off that is not one.
        HvciReading{"Sixteen", testing::output(kHvciKeyLine + "    Enabled    REG_DWORD    0x10\r\n"), false,
                    false},
        HvciReading{"ThirtyOne", testing::output("    Enabled    REG_DWORD    0x1f\r\n"), false, false},
        HvciReading{"OnAmongTheKeyLines",
                    testing::output(kHvciKeyLine + "    Enabled    REG_DWORD    0x1\r\n\r\n"), true, true},
        HvciReading{"OnButReadFailed", testing::output("    Enabled    REG_DWORD    0x1\r\n", 2), false,
                    false},
        HvciReading{"AnotherValueOn", testing::output("    EnabledBoot    REG_DWORD    0x1\r\n"), false,
                    false},
        HvciReading{"NotADword", testing::output("    Enabled    REG_SZ    0x1\r\n"), false, false}),
    [](const ::testing::TestParamInfo<HvciReading>& info) { return info.param.what; });

struct LoadFailedReading {
    const char* what;
    ProcessResult answer;
    bool loadFailed;
    // Tells a flag that could not be read from one that is clear, as loadFailed is false in both
    // cases.
    bool unread;
};

class PollingRateLoadFailed : public ::testing::TestWithParam<LoadFailedReading> {};

// The driver's failed start is the value 1 of INITSTARTFAILED, read as a number from the printed line;
// "not found" is a start that never failed. Anything else says nothing either way (the tab must not hide
// the blocked-driver banner on a reading Windows refused), and is asked again rather than kept.
TEST_P(PollingRateLoadFailed, IsTheValueOne) {
    testing::TempHome home;
    FakeProcessLauncher fake;
    const LoadFailedReading& c = GetParam();
    fake.on(
        [](const FakeProcessLauncher::Call& call) { return call.program == QLatin1String("reg"); },
        [&c](const FakeProcessLauncher::Call& call) {
            // contains() on the list looks for a whole argument, not for a part of one. The other
            // queries list the service key, which is needed here: the failure flag is asked for
            // only when the service was listed.
            if (call.arguments.contains(QLatin1String("INITSTARTFAILED"))) return c.answer;
            return testing::output("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\hidusbf\r\n");
        });
    const PollingGlobalStatus status = await(PRS::readStatus(true));
    EXPECT_EQ(status.loadFailed, c.loadFailed);
    EXPECT_EQ(status.loadFailedUnread, c.unread);
    // The listed key counts as a reading of the service, so whatever is unread in these rows comes
    // from the failure flag alone.
    EXPECT_FALSE(status.installedUnread);
    fake.clearCalls();
    await(PRS::readStatus());
    // The memory integrity query gets the service key's line here, which holds no value for it,
    // and the state is kept anyway when the flag is known. Only a flag that could not be read
    // makes the next plain call ask again.
    EXPECT_EQ(fake.calls().empty(), !c.unread) << "only a known state is kept";
}

// Numbers other than 1 are handled differently from memory integrity: 0x10 and 0x1f are valid
// readings that mean no failed start, so they are neither a failure nor unread. "Junk" has the
// name and a number but not in the order of a value line, and the last row is not used because of
// its exit code.
INSTANTIATE_TEST_SUITE_P(
    Readings, PollingRateLoadFailed,
    ::testing::Values(
        LoadFailedReading{"One", testing::output("    INITSTARTFAILED    REG_DWORD    0x1\r\n"), true, false},
        LoadFailedReading{"Zero", testing::output("    INITSTARTFAILED    REG_DWORD    0x0\r\n"), false,
                          false},
        LoadFailedReading{"Sixteen", testing::output("    INITSTARTFAILED    REG_DWORD    0x10\r\n"), false,
                          false},
        LoadFailedReading{"ThirtyOne", testing::output("    INITSTARTFAILED    REG_DWORD    0x1f\r\n"), false,
                          false},
        LoadFailedReading{"Missing",
                          regAnswer(1,
                                    "ERROR: The system was unable to find the specified registry "
                                    "key or value.\r\n"),
                          false, false},
        LoadFailedReading{"Refused", regAnswer(1, "ERROR: Access is denied.\r\n"), false, true},
        LoadFailedReading{"Junk", testing::output("0x1 INITSTARTFAILED ??\r\n"), false, true},
        LoadFailedReading{"OneButExitCodeTwo",
                          testing::output("    INITSTARTFAILED    REG_DWORD    0x1\r\n", 2), false, true}),
    [](const ::testing::TestParamInfo<LoadFailedReading>& info) { return info.param.what; });

struct DwordLine {
    const char* what;
    const char* output;
    // Empty when no line holds the named value in a form that can be read, which callers must keep
    // apart from a value of 0.
    std::optional<quint32> value;
};

class PollingRateDword : public ::testing::TestWithParam<DwordLine> {};

TEST_P(PollingRateDword, ReadsTheNamedValueAsANumber) {
    // The name to look for is always "Enabled"; the rows vary the printed text around it.
    EXPECT_EQ(PRS::_regDwordValue(QString::fromUtf8(GetParam().output), QStringLiteral("Enabled")),
              GetParam().value);
}

// A line needs the name, the type REG_DWORD and a hex number, with nothing after it. Case does not
// matter in the name or the digits, and tabs separate as well as spaces. 0xffffffff is the largest
// value that fits in 32 bits, and 0x100000000 is refused rather than cut down to 0. The "Key0x1"
// row shows that a number inside the key's path is not taken for the value, and "NotEnabled" that
// the name must match from its start.
INSTANTIATE_TEST_SUITE_P(
    Lines, PollingRateDword,
    ::testing::Values(
        DwordLine{"One", "    Enabled    REG_DWORD    0x1\r\n", 1u},
        DwordLine{"Zero", "    Enabled    REG_DWORD    0x0\r\n", 0u},
        DwordLine{"Sixteen", "    Enabled    REG_DWORD    0x10\r\n", 16u},
        DwordLine{"UpperCaseHex", "    Enabled    REG_DWORD    0x1F", 31u},
        DwordLine{"Largest", "\tEnabled\tREG_DWORD\t0xffffffff\n", 0xFFFFFFFFu},
        DwordLine{"NameInAnotherCase", "    ENABLED    REG_DWORD    0x1\r\n", 1u},
        DwordLine{"AfterTheKeyLine",
                  "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Key0x1\r\n    Enabled    REG_DWORD    0x0\r\n", 0u},
        DwordLine{"Missing", "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Key\r\n", std::nullopt},
        DwordLine{"Empty", "", std::nullopt}, DwordLine{"Junk", "Enabled 0x1", std::nullopt},
        DwordLine{"TooLong", "    Enabled    REG_DWORD    0x100000000\r\n", std::nullopt},
        DwordLine{"NoDigits", "    Enabled    REG_DWORD    0x\r\n", std::nullopt},
        DwordLine{"TrailingJunk", "    Enabled    REG_DWORD    0x1 (on)\r\n", std::nullopt},
        DwordLine{"AnotherName", "    NotEnabled    REG_DWORD    0x1\r\n", std::nullopt},
        DwordLine{"AString", "    Enabled    REG_SZ    0x1\r\n", std::nullopt}),
    [](const ::testing::TestParamInfo<DwordLine>& info) { return info.param.what; });

TEST(PollingRateFolders, TheToolFolderFallsBackBesideTheProgram) {
    // The test program has no "usbpr" anywhere above it.
    EXPECT_TRUE(PRS::toolDir().endsWith(QStringLiteral("usbpr")));
    // The driver builds are looked for in the tool folder itself, not in a folder below it.
    EXPECT_EQ(PRS::driverDir(), PRS::toolDir());
}

}  // namespace
}  // namespace vantrel
