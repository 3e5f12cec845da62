/*
 * Checks what a start tells the user and where it puts the window, both worked out from a map of
 * values kept by the watchdog. The table gives buildRecoveryNotice a state, the runner's cause and
 * a stored message, and compares cause, text and tab: the stored message outranks the runner's
 * cause, which outranks the state's "restart" word. The rectangle tests give restoredRectangle a
 * kept position and a list of screens, and expect that rectangle or none, in some cases with an
 * error naming the unusable keys.
 */
#include "app/shell/startup_state.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

const QString kDriverText = QStringLiteral("Driver GPU installé — interface restaurée automatiquement.");
const QString kResetText = QStringLiteral("Interface restaurée après un reset du GPU.");
const QString kCrashText = QStringLiteral("Vantrel a été redémarré après un arrêt inattendu.");
const QString kHangText = QStringLiteral("Vantrel a été redémarré après un blocage.");
const QString kPendingText = QStringLiteral("Pilote installé.");

// The watchdog's state for a page and tab, with its restart cause when it names one.
StartupState state(const QString& page, QVariant tab, const char* restart = nullptr) {
    // Minus one in the four window keys stands for no kept rectangle, which the notice table has
    // no use for.
    StartupState s{{QStringLiteral("page"), page}, {QStringLiteral("tab"), tab},
                   {QStringLiteral("winX"), -1},   {QStringLiteral("winY"), -1},
                   {QStringLiteral("winW"), -1},   {QStringLiteral("winH"), -1}};
    // Without a cause the key is left out altogether, as on an ordinary start, instead of being
    // present but empty.
    if (restart) s.insert(QStringLiteral("restart"), QString::fromLatin1(restart));
    return s;
}

// One row of the table: the name, then the three inputs, then the three values expected from them.
struct NoticeCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    StartupState state;
    std::optional<RestartCause> hostCause;  // the runner's own, for a rebuilt engine
    std::optional<QString> pending;         // the driver installation's stored message
    RestartCause cause;
    QString text;
    // Empty when there is no boost tab to go back to, which differs from 0, a real tab.
    std::optional<int> boostTab;
};

class RecoveryNoticeTable : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(RecoveryNoticeTable, TellsTheCauseSeenAndKeepsThePage) {
    const NoticeCase& c = GetParam();
    const RecoveryNotice notice = buildRecoveryNotice(c.state, c.hostCause, c.pending);
    EXPECT_EQ(notice.cause, c.cause);
    // Rows that expect silence leave the text as a default QString. Qt compares a null and an
    // empty string as equal, so either one passes.
    EXPECT_EQ(notice.text, c.text);
    EXPECT_EQ(notice.boostTab, c.boostTab);
}

// A tab comes back only when the page is this one and a cause is told: page "boost", tab 1 with
// "crash" gives 1, the same crash on "dashboard" gives none, and "boost", tab 5 without a cause
// gives none.
const QString kBoost = QStringLiteral("boost");
const QString kHome = QStringLiteral("dashboard");

// The tab need not be stored as an integer: 13.0 gives 13, and a boost state with no tab key gives
// 0. A stored message of only spaces and tabs is ignored, so the crash under it is told as usual.
// A stored message that counts also sets the cause to DriverInstall, even when the state says
// "hang" or is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryNoticeTable,
    ::testing::Values(
        // A normal start tells nothing, wherever the user last was.
        NoticeCase{"NoWatchdog", {}, {}, {}, RestartCause::None, {}, {}},
        NoticeCase{"FirstStartOnHome", state(kHome, 0), {}, {}, RestartCause::None, {}, {}},
        NoticeCase{"FirstStartWithABoostPageKept", state(kBoost, 5), {}, {}, RestartCause::None, {}, {}},
        NoticeCase{"FirstStartOnTheDriversTab", state(kBoost, 12), {}, {}, RestartCause::None, {}, {}},
        // A crash or a hang: a plain statement, and the page the user was on.
        NoticeCase{"CrashOnHome", state(kHome, 0, "crash"), {}, {}, RestartCause::Crash, kCrashText, {}},
        NoticeCase{"CrashOnABoostTab", state(kBoost, 1, "crash"), {}, {}, RestartCause::Crash, kCrashText, 1},
        NoticeCase{
            "CrashOnTheDriversTab", state(kBoost, 12, "crash"), {}, {}, RestartCause::Crash, kCrashText, 12},
        NoticeCase{"HangOnHome", state(kHome, 0, "hang"), {}, {}, RestartCause::Hang, kHangText, {}},
        NoticeCase{"HangOnABoostTab", state(kBoost, 13.0, "hang"), {}, {}, RestartCause::Hang, kHangText, 13},
        NoticeCase{"HangOnBoostWithoutTab",
                   {{QStringLiteral("page"), kBoost}, {QStringLiteral("restart"), QStringLiteral("hang")}},
                   {},
                   {},
                   RestartCause::Hang,
                   kHangText,
                   0},
        // The graphics causes keep their texts, on either page.
        NoticeCase{"GraphicsResetOnABoostTab",
                   state(kBoost, 5, "graphics-reset"),
                   {},
                   {},
                   RestartCause::GraphicsReset,
                   kResetText,
                   5},
        NoticeCase{"GraphicsResetOnHome",
                   state(kHome, 0, "graphics-reset"),
                   {},
                   {},
                   RestartCause::GraphicsReset,
                   kResetText,
                   {}},
        NoticeCase{"DriverInstallSeenByTheWatchdog",
                   state(kBoost, 12, "driver-install"),
                   {},
                   {},
                   RestartCause::DriverInstall,
                   kDriverText,
                   12},
        // The runner's own cause for the engine it rebuilt outweighs the watchdog's word for the runner.
        NoticeCase{"EngineRebuiltAfterADeviceLoss",
                   state(kBoost, 13),
                   RestartCause::GraphicsReset,
                   {},
                   RestartCause::GraphicsReset,
                   kResetText,
                   13},
        NoticeCase{"EngineRebuiltInARunnerRestartedAfterACrash",
                   state(kHome, 0, "crash"),
                   RestartCause::GraphicsReset,
                   {},
                   RestartCause::GraphicsReset,
                   kResetText,
                   {}},
        // The installation's own message wins whatever the cause and the page.
        NoticeCase{"PendingMessageOnAHang",
                   state(kBoost, 12, "hang"),
                   {},
                   kPendingText,
                   RestartCause::DriverInstall,
                   kPendingText,
                   12},
        NoticeCase{"PendingMessageOnHome",
                   state(kHome, 0),
                   {},
                   kPendingText,
                   RestartCause::DriverInstall,
                   kPendingText,
                   {}},
        NoticeCase{"PendingMessageWithoutWatchdog",
                   {},
                   {},
                   kPendingText,
                   RestartCause::DriverInstall,
                   kPendingText,
                   {}},
        NoticeCase{"BlankPendingMessageCountsAsNone",
                   state(kBoost, 5, "crash"),
                   {},
                   QStringLiteral(" \t"),
                   RestartCause::Crash,
                   kCrashText,
                   5},
        // A word this version does not know tells nothing rather than something wrong.
        NoticeCase{"UnknownCause", state(kBoost, 5, "meteor"), {}, {}, RestartCause::None, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers x from 0 to 1919 and y from 0 to 1079.
const QList<QRect> kOneScreen{QRect(0, 0, 1920, 1080)};

// Builds a state from four window values. An invalid QVariant leaves its key out, so a test can
// tell a missing number from a kept -1 or from a value of the wrong type.
StartupState rect(QVariant x, QVariant y, QVariant w, QVariant h) {
    StartupState s{{QStringLiteral("page"), QStringLiteral("dashboard")}, {QStringLiteral("tab"), -1}};
    if (x.isValid()) s.insert(QStringLiteral("winX"), x);
    if (y.isValid()) s.insert(QStringLiteral("winY"), y);
    if (w.isValid()) s.insert(QStringLiteral("winW"), w);
    if (h.isValid()) s.insert(QStringLiteral("winH"), h);
    return s;
}

TEST(RestoredRectangle, RestoresAKeptRectangleOnAScreen) {
    const RestoredRectangle r = restoredRectangle(rect(100, 80, 1200, 800), kOneScreen);
    ASSERT_TRUE(r.rect);
    EXPECT_EQ(*r.rect, QRect(100, 80, 1200, 800));
    // An empty error means there is nothing to record.
    EXPECT_TRUE(r.error.isEmpty());
}

TEST(RestoredRectangle, NoStateOrMinusOneGivesTheDefault) {
    EXPECT_FALSE(restoredRectangle({}, kOneScreen).rect);
    EXPECT_FALSE(restoredRectangle(rect(-1, -1, -1, -1), kOneScreen).rect);
    // A missing winX gives the default even though the other three numbers are there.
    EXPECT_FALSE(restoredRectangle(rect(QVariant(), 10, 10, 10), kOneScreen).rect);
}

TEST(RestoredRectangle, RectangleOnTheSecondScreenIsKept) {
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)};
    // The second screen spans x from 1920 to 4479, so a window starting at 2500 lies on it.
    EXPECT_TRUE(restoredRectangle(rect(2500, 200, 1100, 720), screens).rect);
}

TEST(RestoredRectangle, RectangleOutsideEveryScreenGivesTheDefault) {
    // The second monitor was unplugged since the rectangle was kept.
    const RestoredRectangle r = restoredRectangle(rect(2500, 200, 1100, 720), kOneScreen);
    // The left edge at 2500 is past the only screen's last column, 1919, so nothing of the window
    // would show.
    EXPECT_FALSE(r.rect);
    // All four numbers were readable, so a rectangle that fits no screen is not an error.
    EXPECT_TRUE(r.error.isEmpty());
    // A width of 0 leaves nothing to show, although the corner at 100, 100 is on the screen.
    EXPECT_FALSE(restoredRectangle(rect(100, 100, 0, 720), kOneScreen).rect);
}

TEST(RestoredRectangle, PartlyVisibleRectangleIsKept) {
    // It runs from x -500 and y -20 with a size of 1100 by 720, which leaves 600 by 700 pixels on
    // the screen. Overlap is enough; the corner itself may lie outside.
    EXPECT_TRUE(restoredRectangle(rect(-500, -20, 1100, 720), kOneScreen).rect);
}

TEST(RestoredRectangle, MissingNumbersGiveTheDefaultAndAnErrorToRecord) {
    const RestoredRectangle r = restoredRectangle(rect(100, QVariant(), 1100, 720), kOneScreen);
    EXPECT_FALSE(r.rect);
    // The error names the missing key, so the record shows which number was lost.
    EXPECT_TRUE(r.error.contains(QStringLiteral("winY"))) << r.error.toStdString();
    const RestoredRectangle r2 =
        restoredRectangle(rect(100, 50, QStringLiteral("wide"), QVariant()), kOneScreen);
    EXPECT_FALSE(r2.rect);
    // A text that is no number counts like a missing key, and one error names both keys instead of
    // stopping at the first.
    EXPECT_TRUE(r2.error.contains(QStringLiteral("winW")) && r2.error.contains(QStringLiteral("winH")));
}

TEST(DefaultWindowRect, IsCentredOnTheScreen) {
    // The default size is 1100 by 720, so the margins are (1920 - 1100) / 2 = 410 and (1080 - 720)
    // / 2 = 180.
    EXPECT_EQ(defaultWindowRect(QRect(0, 0, 1920, 1080)), QRect(410, 180, 1100, 720));
}

}  // namespace
}  // namespace vantrel
