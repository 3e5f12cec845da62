// Renders the account dialog over a stand-in window into the build folder for a visual review.
#include "app/config/api_endpoint.h"
#include "app/platform/link_opener.h"
#include "app/screens/account/account_dialog.h"
#include "tests/app/provider/provider_fixture.h"
#include "tests/support/layout_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

// Says yes to both questions and opens nothing, so a test that starts the Discord sign-in brings
// up no browser.
class NoOpener : public LinkOpener {
public:
    bool canOpen(const QUrl&) override { return true; }
    bool open(const QUrl&) override { return true; }
};

// A dark page with a few tiles, so the barrier has something to dim.
QWidget* makePage() {
    // The page has no parent, so it belongs to the caller; here `TearDown` deletes it.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("reviewPage"));
    page->setStyleSheet(
        QStringLiteral("QWidget#reviewPage { background: #121212; }"
                       " QLabel { background: #1E1E1E; color: #DDDDDD; border-radius: 14px;"
                       " font-size: 15px; }"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(32, 32, 32, 32);
    grid->setSpacing(18);
    const QStringList names = {QStringLiteral("Steam"),      QStringLiteral("Discord"),
                               QStringLiteral("OBS"),        QStringLiteral("Valorant"),
                               QStringLiteral("Spotify"),    QStringLiteral("Chrome"),
                               QStringLiteral("Epic Games"), QStringLiteral("Battle.net")};
    // Four tiles to a row: the eight names fill two rows, and index 5, "Chrome", lands in row 1,
    // column 1.
    for (int i = 0; i < names.size(); ++i) {
        auto* tile = new QLabel(names[i], page);
        tile->setAlignment(Qt::AlignCenter);
        grid->addWidget(tile, i / 4, i % 4);
    }
    page->resize(1100, 760);
    return page;
}

class RenderForReview : public ProviderTest {
protected:
    void SetUp() override {
        ProviderTest::SetUp();
        // A skip in the base only leaves the base's own `SetUp`, so it has to be asked for here.
        // `TearDown` still runs then, which is why it copes with an empty task and null pointers.
        if (IsSkipped()) return;
        LinkOpener::install(&opener);
        // An hour is far longer than a test lasts, so neither period runs out while a picture is
        // being taken.
        start({.presencePeriod = 1h, .accountRetryPeriod = 1h});
        page = makePage();
        page->show();
    }
    // The order matters: the dialog is rejected before its task is awaited, the page that the task
    // was given goes only once the task is done, and the opener is uninstalled before the member
    // it points to dies.
    void TearDown() override {
        if (dialog) dialog->reject();
        if (task) await(std::move(*task));
        delete page.data();
        LinkOpener::install(nullptr);
        ProviderTest::TearDown();
    }
    // A QCoro task runs at once up to its first suspension, so the dialog can be looked up right
    // after the call. The tests reach it through this pointer, so `open()` comes before any use of
    // `dialog`.
    void open() {
        AccountDialogOptions options;
        options.discordPollPeriod = 1h;
        task.emplace(showAccountDialog(page, *provider, options));
        dialog = page->findChild<AccountDialog*>();
        ASSERT_TRUE(dialog);
    }
    void save(const QString& name) {
        // Gives the event loop a moment to lay out and paint what the last step changed.
        QTest::qWait(30);
        SCOPED_TRACE(name.toStdString());
        expectLaidOut(page);
        // A dialog that is a window of its own is checked separately here, just as it is drawn
        // separately below.
        if (dialog->isWindow()) expectLaidOut(dialog);
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        QDir().mkpath(folder);
        QImage image = page->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A dialog inside the window is in the window's own picture already.
        if (dialog->isWindow()) {
            QPainter p(&image);
            // Drawn at the page's top left corner, not at the place it has on the screen.
            p.drawPixmap(0, 0, dialog->grab());
            p.end();
        }
        EXPECT_TRUE(image.save(folder + QStringLiteral("/account_dialog_") + name + QStringLiteral(".png")));
    }

    NoOpener opener;
    QPointer<QWidget> page;
    std::optional<QCoro::Task<>> task;
    QPointer<AccountDialog> dialog;
};

TEST_F(RenderForReview, SignInFormWithAnError) {
    on("POST", "/api/account.php?action=login",
       Reply::json({{"ok", false}, {"error", "Identifiants incorrects"}}, 401));
    open();
    save(QStringLiteral("signed_out"));
    dialog->findChild<QLineEdit*>(QStringLiteral("userField"))->setText(QStringLiteral("alice@example.com"));
    dialog->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("secret"));
    await(dialog->_login());
    save(QStringLiteral("signed_out_error"));
}

TEST_F(RenderForReview, DiscordWaiting) {
    // The reply holds only the address and the poll id. With the poll period of an hour set in
    // `open()`, the picture shows the wait before a first poll.
    on("GET", "/api/account.php?action=discord-oauth-url",
       Reply::json({{"url", "https://discord.example/authorize"}, {"poll_id", "p1"}}));
    open();
    await(dialog->_openDiscordLogin());
    save(QStringLiteral("discord_waiting"));
}

TEST_F(RenderForReview, DiscordRefusedByTheService) {
    on("GET", "/api/account.php?action=discord-oauth-url", Reply::html(503));
    open();
    await(dialog->_openDiscordLogin());
    save(QStringLiteral("discord_refused"));
}

TEST_F(RenderForReview, ServiceOutOfReach) {
    open();
    // Read before the reset, because `web` is gone afterwards. The override then sends the sign-in
    // to the port just closed, and it is cleared again so that later tests don't inherit it.
    const QString address = web->baseUrl();
    web.reset();  // nobody listens on that port any more
    ApiEndpoint::setBaseUrlOverride(address);
    dialog->findChild<QLineEdit*>(QStringLiteral("userField"))->setText(QStringLiteral("alice"));
    dialog->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("pw"));
    await(dialog->_login());
    ApiEndpoint::setBaseUrlOverride(std::nullopt);
    save(QStringLiteral("out_of_reach"));
}

TEST_F(RenderForReview, SessionExpired) {
    on("POST", "/api/account.php?action=login",
       Reply::json({{"ok", true}, {"token", "tk"}, {"user", {{"username", "Alice"}}}}));
    ASSERT_TRUE(await(provider->loginAccount(QStringLiteral("alice"), QStringLiteral("pw"))));
    // The same token the sign-in reply handed out. The refusal comes before `open()`, so the
    // dialog starts out in the expired state.
    provider->_onSessionRefused(QStringLiteral("tk"));
    open();
    save(QStringLiteral("session_expired"));
}

TEST_F(RenderForReview, SignedIn) {
    on("POST", "/api/account.php?action=login",
       Reply::json({{"ok", true}, {"token", "tk"}, {"user", {{"username", "Alice"}}}}));
    open();
    dialog->findChild<QLineEdit*>(QStringLiteral("userField"))->setText(QStringLiteral("alice"));
    dialog->findChild<QLineEdit*>(QStringLiteral("passwordField"))->setText(QStringLiteral("pw"));
    await(dialog->_login());
    save(QStringLiteral("signed_in"));
}

}  // namespace
}  // namespace vantrel::testing
