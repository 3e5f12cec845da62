#include "app/shell/startup_state.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

const QString kDriverText = QStringLiteral("Driver GPU installé — interface restaurée automatiquement.");
const QString kResetText = QStringLiteral("Interface restaurée après un reset du GPU.");

StartupState state(const QString& page, QVariant tab) {
    return StartupState{{QStringLiteral("page"), page}, {QStringLiteral("tab"), tab},
                        {QStringLiteral("winX"), -1},   {QStringLiteral("winY"), -1},
                        {QStringLiteral("winW"), -1},   {QStringLiteral("winH"), -1}};
}

struct MessageCase {
    const char* name;
    StartupState state;
    std::optional<QString> pending;
    QString expected;
};

class RecoveryMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(RecoveryMessage, FollowsPageTabAndPendingMessage) {
    EXPECT_EQ(buildRecoveryMessage(GetParam().state, GetParam().pending), GetParam().expected)
        << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecoveryMessage,
    ::testing::Values(
        MessageCase{"no watchdog", {}, std::nullopt, QString()},
        MessageCase{"initial watchdog state", state(QStringLiteral("dashboard"), 0), std::nullopt, QString()},
        MessageCase{"boost tab 12 after a driver install", state(QStringLiteral("boost"), 12), std::nullopt,
                    kDriverText},
        MessageCase{"boost tab 12 as a double", state(QStringLiteral("boost"), 12.0), std::nullopt,
                    kDriverText},
        MessageCase{"boost other tab", state(QStringLiteral("boost"), 5), std::nullopt, kResetText},
        MessageCase{"boost without tab",
                    {{QStringLiteral("page"), QStringLiteral("boost")}},
                    std::nullopt,
                    kResetText},
        MessageCase{"empty pending counts as none", state(QStringLiteral("boost"), 5), QString(), kResetText},
        MessageCase{"pending wins on the boost page", state(QStringLiteral("boost"), 12),
                    QStringLiteral("Pilote installé."), QStringLiteral("Pilote installé.")},
        MessageCase{"pending is handed over whatever the page", state(QStringLiteral("dashboard"), 0),
                    QStringLiteral("Pilote installé."), QStringLiteral("Pilote installé.")},
        MessageCase{"pending without watchdog",
                    {},
                    QStringLiteral("Pilote installé."),
                    QStringLiteral("Pilote installé.")}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

const QList<QRect> kOneScreen{QRect(0, 0, 1920, 1080)};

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
    EXPECT_TRUE(r.error.isEmpty());
}

TEST(RestoredRectangle, NoStateOrMinusOneGivesTheDefault) {
    EXPECT_FALSE(restoredRectangle({}, kOneScreen).rect);
    EXPECT_FALSE(restoredRectangle(rect(-1, -1, -1, -1), kOneScreen).rect);
    EXPECT_FALSE(restoredRectangle(rect(QVariant(), 10, 10, 10), kOneScreen).rect);
}

TEST(RestoredRectangle, RectangleOnTheSecondScreenIsKept) {
    const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)};
    EXPECT_TRUE(restoredRectangle(rect(2500, 200, 1100, 720), screens).rect);
}

TEST(RestoredRectangle, RectangleOutsideEveryScreenGivesTheDefault) {
    // The second monitor was unplugged since the rectangle was kept.
    const RestoredRectangle r = restoredRectangle(rect(2500, 200, 1100, 720), kOneScreen);
    EXPECT_FALSE(r.rect);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_FALSE(restoredRectangle(rect(100, 100, 0, 720), kOneScreen).rect);
}

TEST(RestoredRectangle, PartlyVisibleRectangleIsKept) {
    EXPECT_TRUE(restoredRectangle(rect(-500, -20, 1100, 720), kOneScreen).rect);
}

TEST(RestoredRectangle, MissingNumbersGiveTheDefaultAndAnErrorToRecord) {
    const RestoredRectangle r = restoredRectangle(rect(100, QVariant(), 1100, 720), kOneScreen);
    EXPECT_FALSE(r.rect);
    EXPECT_TRUE(r.error.contains(QStringLiteral("winY"))) << r.error.toStdString();
    const RestoredRectangle r2 =
        restoredRectangle(rect(100, 50, QStringLiteral("wide"), QVariant()), kOneScreen);
    EXPECT_FALSE(r2.rect);
    EXPECT_TRUE(r2.error.contains(QStringLiteral("winW")) && r2.error.contains(QStringLiteral("winH")));
}

TEST(DefaultWindowRect, IsCentredOnTheScreen) {
    EXPECT_EQ(defaultWindowRect(QRect(0, 0, 1920, 1080)), QRect(410, 180, 1100, 720));
}

}  // namespace
}  // namespace vantrel
