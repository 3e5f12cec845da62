/*
 * Builds the application shell from a recovery notice and checks which home widget it holds, what
 * that widget shows of the notice, and how palette and style sheet follow the accent colour. Each
 * test makes its own VantrelApp, so nothing carries over between them. The colour test reads the
 * starting palette first, then changes the accent and lets the event loop run until the palette
 * has caught up.
 */
#include "app/shell/vantrel_app.h"
#include "app/widgets/theme.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>

namespace vantrel {
namespace {

TEST(VantrelApp, PlaceholderHomeShowsTheRecoveryMessage) {
    VantrelApp app(RecoveryNotice{
        RestartCause::GraphicsReset, QStringLiteral("Interface restaurée après un reset du GPU."), {}});
    ASSERT_NE(app.home(), nullptr);
    EXPECT_EQ(app.home()->objectName(), QStringLiteral("homePage"));
    auto* message = app.findChild<QLabel*>(QStringLiteral("homeRecoveryMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Interface restaurée après un reset du GPU."));
    // An empty notice leaves the label out altogether instead of showing a blank one. The
    // temporary app dies with this statement, so the pointer is compared with null and not kept.
    EXPECT_EQ(VantrelApp(RecoveryNotice{}).findChild<QLabel*>(QStringLiteral("homeRecoveryMessage")),
              nullptr);
}

TEST(VantrelApp, HomeFactoryReceivesTheNotice) {
    RecoveryNotice received;
    VantrelApp app(RecoveryNotice{RestartCause::Hang, QStringLiteral("msg"), 13},
                   [&](const RecoveryNotice& notice, QWidget* parent) {
                       received = notice;
                       auto* home = new QWidget(parent);
                       home->setObjectName(QStringLiteral("dashboard"));
                       return home;
                   });
    // Nothing has asked for home() yet, so a filled copy shows that the constructor itself calls
    // the factory.
    EXPECT_EQ(received.text, QStringLiteral("msg"));
    EXPECT_EQ(received.cause, RestartCause::Hang);
    EXPECT_EQ(received.boostTab, 13);
    EXPECT_EQ(app.home()->objectName(), QStringLiteral("dashboard"));
}

TEST(VantrelApp, DarkSurfacesAndAccentPrimary) {
    VantrelApp app{RecoveryNotice{}};
    EXPECT_EQ(app.palette().color(QPalette::Window).rgba(), palette::kPage.rgba());
    EXPECT_EQ(app.palette().color(QPalette::Base).rgba(), palette::kSurface.rgba());
    EXPECT_EQ(app.palette().color(QPalette::Highlight).rgba(), palette::kDefaultAccent.rgba());
    app.setAccentColor(QColor(0xFF22C55E));
    // The getter gives the new accent at once, while the palette below needs time.
    EXPECT_EQ(app.accentColor().rgba(), 0xFF22C55Eu);
    // The change fades in; once done the primary colour is the new accent.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return app.palette().color(QPalette::Highlight).rgba() == 0xFF22C55Eu;
    })) << std::hex
        << app.palette().color(QPalette::Highlight).rgba();
    // The sheet writes the accent in lower case without its alpha byte: 0xFF22C55E becomes
    // #22c55e.
    EXPECT_TRUE(app.styleSheet().contains(QStringLiteral("#22c55e")));
}

}  // namespace
}  // namespace vantrel
