// Renders the settings page in its main states, and the custom colour picker over it, into the build
// folder for a visual review.
#include "app/screens/settings/accent_color_picker_dialog.h"
#include "tests/app/settings/settings_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/layout_checks.h"

#include <QDir>
#include <QPainter>
#include <QScrollArea>

namespace vantrel::testing {
namespace {

class SettingsRenderForReview : public SettingsFixture {
protected:
    // The name is joined to this path by the callers. applicationDirPath() needs the application
    // object, so this cannot run before one exists.
    static QString folder() {
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        // mkpath creates missing parents and also succeeds when the folder is already there, so
        // each save may call it again.
        QDir().mkpath(path);
        return path;
    }
    // The whole page, however long, as one picture.
    void saveWholePage(const QString& name) {
        auto* scroll = find<QScrollArea>("settingsScroll");
        ASSERT_NE(scroll, nullptr);
        // What the viewport cannot show is added to the window's height. With a page of 1500 and a
        // viewport of 850, a window 900 high grows by 650 to 1550 and nothing is left to scroll.
        // Zero or less means that the page already fits, and the window is not shrunk.
        const int extra = scroll->widget()->height() - scroll->viewport()->height();
        if (extra > 0) screen->resize(screen->width(), screen->height() + extra);
        // The resize must be laid out before the checks and the grab read any geometry.
        settle();
        SCOPED_TRACE(name.toStdString());
        expectLaidOut(screen.get());
        const QImage image = screen->grab().toImage();
        EXPECT_TRUE(image.save(folder() + QLatin1Char('/') + name));
    }
};

// The fixed date keeps the pictures of two runs comparable.
WireJson reviewAnnouncement(std::int64_t id, const char* title, const char* body, const char* severity,
                            bool read) {
    return WireJson{{"id", id},
                    {"title", title},
                    {"body", body},
                    {"severity", severity},
                    {"created_at", "2026-12-14 18:30:00"},
                    {"read", read}};
}

TEST_F(SettingsRenderForReview, SignedOut) {
    showScreen(980, 900);
    saveWholePage(QStringLiteral("settings_signed_out.png"));
}

TEST_F(SettingsRenderForReview, SignedInWithAnnouncementsAndACustomAccent) {
    signIn(QStringLiteral("Nova"));
    // The accent is stored as an ARGB value in 64 bits: 0xFF2BB3A3 does not fit a signed 32-bit
    // int.
    storage.setSetting(QStringLiteral("accent_color"), qint64(0xFF2BB3A3));
    storage.setSetting(QStringLiteral("user_name"), QStringLiteral("Nova"));
    serveNotifications(WireJson::array(
        {reviewAnnouncement(9, "Maintenance du serveur ce soir",
                            "Les services en ligne seront coupés de 23 h à minuit. Détails : "
                            "https://vantrel.fr/status",
                            "warning", false),
         reviewAnnouncement(8, "Version 1.2 disponible", "Nouveau mode Game Boost permanent.", "success",
                            false),
         reviewAnnouncement(5, "Incident résolu", "La connexion Discord fonctionne de nouveau.", "danger",
                            true),
         reviewAnnouncement(2, "Bienvenue dans la bêta", "Merci de tester Vantrel !", "info", true)}));
    autostart.state = true;
    showScreen(980, 900);
    // The list comes with a web reply. Entries 9 and 8 are unread, so the button's arrival shows
    // that the list is in place.
    VANTREL_EVENTUALLY(find("markAllReadButton") != nullptr);
    saveWholePage(QStringLiteral("settings_signed_in.png"));
}

TEST_F(SettingsRenderForReview, NotificationsLoadingThenFailed) {
    signIn(QStringLiteral("Nova"));
    // The 500 answer is held back, so the first picture catches the page waiting and the second,
    // after the release, the error.
    FakeWebService::HeldReply held(Reply::json(WireJson{{"error", "panne"}}, 500));
    web->on("GET", "/api/notifications.php?action=list", held.handler());
    showScreen(980, 900);
    saveWholePage(QStringLiteral("settings_notifications_loading.png"));
    held.release();
    VANTREL_EVENTUALLY(find("notificationsError") != nullptr);
    saveWholePage(QStringLiteral("settings_notifications_failed.png"));
}

// Announcements the service sent that cannot be read, beside one that can.
TEST_F(SettingsRenderForReview, NotificationsWithEntriesLeftOut) {
    signIn(QStringLiteral("Nova"));
    serveNotifications(
        WireJson::array({reviewAnnouncement(8, "Version 1.2 disponible", "Nouveau mode Game Boost permanent.",
                                            "success", false),
                         WireJson{{"title", "sans id"}}, WireJson("x")}));
    showScreen(980, 900);
    VANTREL_EVENTUALLY(find("notificationsLeftOut") != nullptr);
    saveWholePage(QStringLiteral("settings_notifications_left_out.png"));
}

TEST_F(SettingsRenderForReview, SessionExpired) {
    signIn(QStringLiteral("Nova"));
    showScreen(980, 900);
    // The token passed is the one signIn stored, so the refusal concerns the session the page is
    // showing.
    provider->_onSessionRefused(QStringLiteral("jeton-de-test"));
    settle();
    saveWholePage(QStringLiteral("settings_session_expired.png"));
}

TEST_F(SettingsRenderForReview, DuringAnUpdateCheck) {
    holdCheck = true;
    showScreen(980, 900);
    click("updateButton");
    // checkGate keeps the check pending, so the page is still busy after this wait, when the
    // picture is taken.
    QTest::qWait(120);
    saveWholePage(QStringLiteral("settings_update_check.png"));
    // Lets the suspended check finish while the page still exists.
    checkGate.open();
    settle();
}

TEST_F(SettingsRenderForReview, FailedUpdateCheck) {
    checkAnswer = SettingsUpdateCheck::Status::Failed;
    showScreen(980, 720);
    click("updateButton");
    settle();
    expectLaidOut(screen.get());
    const QImage image = screen->grab().toImage();
    EXPECT_TRUE(image.save(folder() + QStringLiteral("/settings_update_failed.png")));
}

TEST_F(SettingsRenderForReview, CustomColourPicker) {
    storage.setSetting(QStringLiteral("accent_color"), qint64(0xFF4A90E2));
    showScreen(980, 720);
    click("customAccentButton");
    auto* picker = screen->findChild<AccentColorPickerDialog*>();
    ASSERT_NE(picker, nullptr);
    VANTREL_EVENTUALLY(picker->isVisible());
    settle();
    expectLaidOut(screen.get());
    expectLaidOut(picker);
    QImage page = screen->grab().toImage();
    QPainter painter(&page);
    // grab() leaves the dialog out because it is a window of its own, so it is painted over the
    // page at the difference of their global positions: a page at (100, 80) and a picker at (400,
    // 230) give (300, 150).
    painter.drawImage(picker->mapToGlobal(QPoint()) - screen->mapToGlobal(QPoint()),
                      picker->grab().toImage());
    painter.end();
    EXPECT_TRUE(page.save(folder() + QStringLiteral("/settings_accent_picker.png")));
    picker->reject();
    settle();
}

}  // namespace
}  // namespace vantrel::testing
