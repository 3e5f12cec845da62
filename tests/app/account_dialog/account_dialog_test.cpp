/*
 * Drives the account dialog from the outside: a test registers replies on the fake web service,
 * opens the dialog over a host window, acts on its widgets and reads the result from the banner,
 * the provider's session and the requests the service recorded. Replies are registered before the
 * action that asks for them. The fixture owns the host, the link opener and the task that
 * completes when the dialog closes, and takes them down in that dependency order. Poll periods are
 * shortened to milliseconds, and waits run the event loop under a time limit instead of sleeping
 * for a fixed time.
 */
#include "app/screens/account/account_dialog.h"
#include "app/config/api_endpoint.h"
#include "app/platform/link_opener.h"
#include "app/widgets/action_button.h"
#include "tests/app/provider/provider_fixture.h"
#include "tests/support/eventually.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <string>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;
using AccountButton = ActionButton;

// These texts are compared with the whole banner, so a change of wording in the dialog has to be
// made here as well.
const QString kRequired = QStringLiteral("Nom d'utilisateur ou email et mot de passe requis");
const QString kDiscordUnavailable = QStringLiteral("Configuration Discord non disponible.");
const QString kDiscordNotAPage = QStringLiteral(
    "Configuration Discord non disponible. Le service Vantrel a donné une adresse de connexion qui "
    "n'est pas une page web.");
const QString kDiscordWaitingMessage =
    QStringLiteral("Autorisez sur Discord... la connexion se fera automatiquement.");
const QString kDiscordPasteMessage = QStringLiteral("Autorisez sur Discord, puis collez le jeton ici.");
const QString kTimedOut = QStringLiteral("Délai d'attente dépassé. Réessayez.");
// The reply spells the name "Alice" while the tests type "alice", so a title or banner showing
// "Alice" proves that the name came from the service and not from the field.
const WireJson kGoodLogin = {{"ok", true}, {"token", "tk"}, {"user", {{"username", "Alice"}}}};
// The poll id holds a space and an ampersand on purpose: both must be escaped in a query string,
// and a test checks that the service reads back exactly "p 1&2".
const WireJson kDiscordStart = {{"url", "https://discord.example/oauth2/authorize?state=1"},
                                {"poll_id", "p 1&2"}};

// Builds the form banner() returns, so that one comparison checks both the kind and the text:
// error("x") is "error: x".
QString error(const QString& text) {
    return QStringLiteral("error: ") + text;
}
QString success(const QString& text) {
    return QStringLiteral("success: ") + text;
}

// Records what the dialog hands to the desktop instead of opening a browser.
class RecordingOpener : public LinkOpener {
public:
    // Agrees to whatever address it is asked about, so an address missing from `opened` was held
    // back by the dialog and not by this fake.
    bool canOpen(const QUrl&) override { return true; }
    bool open(const QUrl& url) override {
        // Recorded before the result is returned, so an attempt that is made to fail still leaves
        // its address in the list.
        opened << url;
        return result;
    }
    QString failureText() const override { return failure; }
    QList<QUrl> opened;
    bool result = true;
    // Left empty, it stands for a desktop that gives no reason, and the dialog's message then has
    // no text in parentheses.
    QString failure;
};

// The dialog over a plain window, on a real state object talking to the fake web service.
class AccountDialogTest : public ProviderTest {
protected:
    void SetUp() override {
        ProviderTest::SetUp();
        // A skip in the base class only leaves the base's own SetUp, so it has to be asked for
        // here before anything is built on the fixture.
        if (IsSkipped()) return;
        // The installed pointer refers to a member of this fixture, which is why TearDown installs
        // null again before the fixture is destroyed.
        LinkOpener::install(&opener);
        host = new QWidget;
        host->setObjectName(QStringLiteral("hostWindow"));
        host->resize(1000, 720);
        host->show();
    }
    void TearDown() override {
        // Rejecting the dialog lets its task complete, and the task is awaited while the host and
        // the provider still exist. Both checks matter: a test may have closed the dialog and
        // awaited the task itself, which leaves the pointer null and the optional empty.
        if (dialog) dialog->reject();
        if (task) await(std::move(*task));
        task.reset();
        // Null when a test already deleted the window, as the WindowGone case does; deleting null
        // does nothing.
        delete host.data();
        LinkOpener::install(nullptr);
        ProviderTest::TearDown();
    }

    // At one tick every 20 ms, 90 requests last about 1.8 s, long enough for the checks made while
    // the dialog waits. A test of the time-out passes a small count instead.
    static AccountDialogOptions fast(int maxRequests = 90) {
        AccountDialogOptions options;
        options.discordPollPeriod = 20ms;
        options.discordPollMaxRequests = maxRequests;
        return options;
    }

    // Starts the provider only if the test has not done so, which lets a test sign in before the
    // dialog opens. The one-hour periods keep the provider's periodic work from adding requests
    // during a test. The dialog is looked up without running the event loop, so showAccountDialog
    // must have created and shown it by the time it returns its task.
    AccountDialog& show(AccountDialogOptions options = fast()) {
        if (!provider) start({.presencePeriod = 1h, .accountRetryPeriod = 1h});
        task.emplace(showAccountDialog(host, *provider, std::move(options)));
        dialog = host->findChild<AccountDialog*>();
        EXPECT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        return *dialog;
    }

    template <typename T>
    T* child(const char* name) {
        // Searches the whole tree below the dialog by object name, so renaming a widget there
        // breaks the lookup here. A missing widget is reported with its name through EXPECT,
        // because the ASSERT macros cannot be used in a function that returns a value.
        T* found = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    QLineEdit* userField() { return child<QLineEdit>("userField"); }
    QLineEdit* passwordField() { return child<QLineEdit>("passwordField"); }
    AccountButton* button(const char* name) { return child<AccountButton>(name); }
    QString title() { return child<QLabel>("accountTitle")->text(); }
    // isVisible() is true only when every ancestor is visible too, so this check and the next
    // depend on the host window having been shown in SetUp.
    bool showsSignInForm() { return child<QWidget>("authBody")->isVisible(); }
    bool showsAccount() { return child<QWidget>("loggedInBody")->isVisible(); }

    // The banner as the user sees it: "error: text", "success: text" or "" when hidden.
    QString banner() {
        auto* frame = child<QWidget>("messageBanner");
        // A hidden banner counts as no banner, even if its label still holds the text of an
        // earlier message.
        if (!frame->isVisible()) return {};
        return frame->property("kind").toString() + QStringLiteral(": ") +
               child<QLabel>("messageText")->text();
    }

    void typeCredentials(const QString& user, const QString& password) {
        userField()->setText(user);
        passwordField()->setText(password);
    }
    // Returns as soon as any banner is visible, including one that was there before the call. A
    // test that expects a second message must first see the banner empty, or wait for the exact
    // text.
    bool waitForBanner() {
        return QTest::qWaitFor([&] { return !banner().isEmpty(); }, 10000);
    }
    // Counts from the start of the test and is not reset between attempts, so a second attempt
    // adds to the first one's number.
    std::size_t pollRequests() { return web->requestsTo("/api/account.php", "discord-poll").size(); }
    // Lets requests already on their way reach the fake service.
    void settle() { QTest::qWait(200); }

    // A guarded pointer, because the window may be deleted in the middle of a test.
    QPointer<QWidget> host;
    RecordingOpener opener;
    // Empty until show() fills it, and reset by a test that awaits the task itself, so that
    // TearDown does not await a moved-from task.
    std::optional<QCoro::Task<>> task;
    // Turns null when the dialog is destroyed, which the closing tests use as their sign that it
    // is gone.
    QPointer<AccountDialog> dialog;
};

// --- Sign-in with a password --------------------------------------------------------------------------

struct FieldCase {
    // Becomes the last part of the test's name, for which GoogleTest accepts only letters, digits
    // and underscores.
    std::string name;
    QString user;
    QString password;
};

class AccountFieldCheck : public AccountDialogTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(AccountFieldCheck, RefusesEmptyFieldsWithoutCallingTheService) {
    show();
    typeCredentials(GetParam().user, GetParam().password);
    QTest::mouseClick(button("loginButton"), Qt::LeftButton);
    // Read straight after the click with no wait: the refusal has to be decided on the spot,
    // without a round trip to the service.
    EXPECT_EQ(banner(), error(kRequired));
    EXPECT_TRUE(showsSignInForm());
    // A request sent by mistake would need a moment to arrive, so the empty list means something
    // only after this pause.
    settle();
    EXPECT_TRUE(web->requestsTo("/api/account.php", "login").empty());
}

// Fields that hold nothing but white space count as empty. The tab in the last case shows that
// more than the space character is stripped.
INSTANTIATE_TEST_SUITE_P(
    Fields, AccountFieldCheck,
    ::testing::Values(FieldCase{"BothEmpty", {}, {}}, FieldCase{"NoUser", {}, QStringLiteral("pw")},
                      FieldCase{"NoPassword", QStringLiteral("alice"), {}},
                      FieldCase{"UserOnlySpaces", QStringLiteral("   "), QStringLiteral("pw")},
                      FieldCase{"PasswordOnlySpaces", QStringLiteral("alice"), QStringLiteral(" \t ")}),
    [](const auto& info) { return info.param.name; });

struct LoginCase {
    std::string name;
    Reply reply;
    // Decides which of the two bodies must be visible and what the title says, besides the
    // provider's own state.
    bool signedIn;
    QString banner;
};

class AccountLogin : public AccountDialogTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(AccountLogin, ShowsTheOutcomeAndFollowsTheSession) {
    on("POST", "/api/account.php?action=login", GetParam().reply);
    show();
    // The spaces around both values must be gone from the request, while the user field keeps
    // them: "  alice " is sent as "alice" but still shown as typed.
    typeCredentials(QStringLiteral("  alice "), QStringLiteral(" pw "));
    QTest::mouseClick(button("loginButton"), Qt::LeftButton);
    ASSERT_TRUE(waitForBanner());

    EXPECT_EQ(banner(), GetParam().banner);
    const auto logins = web->requestsTo("/api/account.php", "login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].json()["username"], "alice");
    EXPECT_EQ(logins[0].json()["password"], "pw") << "sent without the surrounding spaces";
    EXPECT_EQ(provider->isAccountLoggedIn(), GetParam().signedIn);
    EXPECT_EQ(showsAccount(), GetParam().signedIn);
    EXPECT_EQ(showsSignInForm(), !GetParam().signedIn);
    EXPECT_TRUE(button("loginButton")->isEnabled());
    EXPECT_EQ(userField()->text(), QStringLiteral("  alice ")) << "the user name stays as typed";
    if (GetParam().signedIn) {
        // The emptied password is required only after a successful sign-in; the refused cases make
        // no statement about that field.
        EXPECT_TRUE(passwordField()->text().isEmpty());
        EXPECT_EQ(title(), QStringLiteral("Alice"));
        EXPECT_EQ(child<QLabel>("accountName")->text(), QStringLiteral("Alice"));
        // The accepted reply tells nothing about the user except the name, and the subtitle is
        // expected to stay hidden.
        EXPECT_FALSE(child<QLabel>("accountSubtitle")->isVisible());
    } else {
        EXPECT_EQ(title(), QStringLiteral("Mon Compte"));
    }
}

// A refusal with its own text is shown word for word, and a bare HTML error page falls back to a
// sentence naming the status. IncompleteReply says ok but brings no token, and that must not count
// as signed in.
INSTANTIATE_TEST_SUITE_P(
    Replies, AccountLogin,
    ::testing::Values(LoginCase{"Accepted", Reply::json(kGoodLogin), true,
                                QStringLiteral("success: Connecté en tant que Alice")},
                      LoginCase{"RefusedWithText",
                                Reply::json({{"ok", false}, {"error", "Mot de passe incorrect"}}, 401), false,
                                QStringLiteral("error: Mot de passe incorrect")},
                      LoginCase{"ServerError", Reply::html(500), false,
                                QStringLiteral("error: Le service Vantrel a refusé la demande (HTTP 500).")},
                      LoginCase{"IncompleteReply",
                                Reply::json({{"ok", true}, {"user", {{"username", "Alice"}}}}), false,
                                QStringLiteral("error: Réponse serveur invalide")}),
    [](const auto& info) { return info.param.name; });

// Asked on the way to the boost screen, the dialog closes by itself once signed in; a refusal keeps it
// open with its reason.
struct OnTheWayCase {
    const char* name;
    Reply reply;
    // True when the task must complete without any further action, false when the dialog must stay
    // open with its banner.
    bool closes;
};

class AccountOnTheWay : public AccountDialogTest, public ::testing::WithParamInterface<OnTheWayCase> {};

TEST_P(AccountOnTheWay, ClosesOnlyOnceSignedIn) {
    on("POST", "/api/account.php?action=login", GetParam().reply);
    AccountDialogOptions options = fast();
    options.closeOnSignIn = true;
    show(std::move(options));
    typeCredentials(QStringLiteral("alice"), QStringLiteral("pw"));
    passwordField()->setFocus();
    QTest::keyClick(passwordField(), Qt::Key_Return);
    if (GetParam().closes) {
        // Waits on the task and not on a banner, because the dialog closes on success and its
        // widgets may no longer be there to read.
        VANTREL_EVENTUALLY(task->isReady());
        EXPECT_TRUE(provider->isAccountLoggedIn());
    } else {
        ASSERT_TRUE(waitForBanner());
        EXPECT_TRUE(dialog->isVisible());
        // A visible dialog alone would not show that the caller is still waiting; the pending task
        // does.
        EXPECT_FALSE(task->isReady());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, AccountOnTheWay,
    ::testing::Values(OnTheWayCase{"Accepted", Reply::json(kGoodLogin), true},
                      OnTheWayCase{"Refused",
                                   Reply::json({{"ok", false}, {"error", "Mot de passe incorrect"}}, 401),
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountDialogTest, EnterInTheFieldsSignsIn) {
    on("POST", "/api/account.php?action=login", Reply::json(kGoodLogin));
    show();
    typeCredentials(QStringLiteral("alice"), QStringLiteral("pw"));
    passwordField()->setFocus();
    QTest::keyClick(passwordField(), Qt::Key_Return);
    ASSERT_TRUE(waitForBanner());
    EXPECT_EQ(banner(), success(QStringLiteral("Connecté en tant que Alice")));
    // Return can reach both the field and a default button of the dialog. Two sign-in requests
    // here would mean that both had acted on the same key press.
    EXPECT_EQ(web->requestsTo("/api/account.php", "login").size(), 1u)
        << "Enter must not also press a button";
    EXPECT_TRUE(dialog->isVisible()) << "Enter must not close the dialog";
}

TEST_F(AccountDialogTest, SignInButtonIsBusyWhileTheStateObjectIs) {
    Reply slow = Reply::json(kGoodLogin);
    // Holds the reply back long enough for the checks between the click and the banner to see the
    // attempt under way.
    slow.delay = 400ms;
    on("POST", "/api/account.php?action=login", slow);
    show();
    typeCredentials(QStringLiteral("alice"), QStringLiteral("pw"));
    QTest::mouseClick(button("loginButton"), Qt::LeftButton);
    // No wait before these checks: the button must already be disabled and busy when the click
    // returns, or a quick second click could start another attempt. The Discord button stays
    // usable meanwhile.
    EXPECT_FALSE(button("loginButton")->isEnabled());
    EXPECT_TRUE(button("loginButton")->isBusy());
    EXPECT_TRUE(button("discordButton")->isEnabled());
    EXPECT_TRUE(banner().isEmpty()) << "an attempt starts with the banners cleared";
    ASSERT_TRUE(waitForBanner());
    EXPECT_FALSE(provider->isAccountBusy());
}

TEST_F(AccountDialogTest, AttemptAfterAnErrorStartsWithClearedBanners) {
    Reply slow = Reply::json(kGoodLogin);
    // Without the delay the success banner could appear before the test has seen the old error
    // cleared.
    slow.delay = 300ms;
    on("POST", "/api/account.php?action=login", slow);
    show();
    // Both fields are still empty, so this click yields the error banner without using up the
    // reply registered above.
    QTest::mouseClick(button("loginButton"), Qt::LeftButton);
    ASSERT_EQ(banner(), error(kRequired));
    typeCredentials(QStringLiteral("alice"), QStringLiteral("pw"));
    QTest::mouseClick(button("loginButton"), Qt::LeftButton);
    // Also needed for the wait below, which would otherwise return at once on the old error.
    EXPECT_TRUE(banner().isEmpty());
    ASSERT_TRUE(waitForBanner());
}

TEST_F(AccountDialogTest, PasswordIsMaskedUntilTheEyeIsPressed) {
    show();
    QLineEdit* field = passwordField();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    auto* eye = child<QAction>("passwordVisibilityToggle");
    // Triggers the action itself rather than clicking its icon, so the test does not depend on
    // where the icon is drawn inside the field.
    eye->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(dialog->showsPasswordInClear());
    eye->trigger();
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
}

// --- Signed in ------------------------------------------------------------------------------------------

TEST_F(AccountDialogTest, SignOutShowsTheFormUnderTheGreenBanner) {
    on("POST", "/api/account.php?action=login", Reply::json(kGoodLogin));
    // Started and signed in before the dialog exists, so show() leaves the provider alone and the
    // dialog has to open directly on the account body.
    start({.presencePeriod = 1h, .accountRetryPeriod = 1h});
    ASSERT_TRUE(await(provider->loginAccount(QStringLiteral("alice"), QStringLiteral("pw"))));
    show();
    EXPECT_TRUE(showsAccount());
    EXPECT_FALSE(showsSignInForm());
    EXPECT_EQ(title(), QStringLiteral("Alice"));
    // A sign-in made before the dialog opened is not announced again.
    EXPECT_TRUE(banner().isEmpty());

    QTest::mouseClick(button("logoutButton"), Qt::LeftButton);
    ASSERT_TRUE(waitForBanner());
    EXPECT_EQ(banner(), success(QStringLiteral("Déconnecté")));
    EXPECT_TRUE(showsSignInForm());
    EXPECT_FALSE(showsAccount());
    EXPECT_EQ(title(), QStringLiteral("Mon Compte"));
    EXPECT_FALSE(provider->isAccountLoggedIn());
    const auto logouts = web->requestsTo("/api/account.php", "logout");
    ASSERT_EQ(logouts.size(), 1u);
    // "tk" is the token from the sign-in reply: the sign-out request must still carry it although
    // the session is dropped.
    EXPECT_EQ(logouts[0].header("Authorization"), "Bearer tk");
}

// --- Sign-up --------------------------------------------------------------------------------------------

TEST_F(AccountDialogTest, SignUpOpensTheSitePage) {
    AccountDialogOptions options = fast();
    // The base ends with a slash, and the expected address has exactly one slash before
    // "inscription", so joining the two must not double it.
    options.siteBaseUrl = QStringLiteral("https://vantrel.example/");
    show(options);
    QTest::mouseClick(button("registerButton"), Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://vantrel.example/inscription")));
    EXPECT_TRUE(banner().isEmpty());
}

// The sign-up page is on the makers' web site, never on the web service's address.
TEST_F(AccountDialogTest, SignUpDefaultsToTheMakersWebSite) {
    show();
    QTest::mouseClick(button("registerButton"), Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 1);
    // No base was set in the options, so the address has to be the one ApiEndpoint gives for the
    // site.
    EXPECT_EQ(opener.opened[0], ApiEndpoint::sitePage(QStringLiteral("/inscription")));
    // The provider talks to the fake service, so an address wrongly built from the service's base
    // would start with web->baseUrl().
    EXPECT_FALSE(opener.opened[0].toString().startsWith(web->baseUrl()));
}

// A desktop may open nothing and say it did: the address is there to read and copy all the same.
TEST_F(AccountDialogTest, SignUpAddressIsShownBesideTheButtonToSelect) {
    AccountDialogOptions options = fast();
    options.siteBaseUrl = QStringLiteral("https://vantrel.example/");
    show(options);
    auto* address = child<QLabel>("registerAddress");
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(address->isVisible());
    // Only the end is compared, which leaves the label free to put words before the address.
    EXPECT_TRUE(address->text().endsWith(QStringLiteral("https://vantrel.example/inscription")));
    EXPECT_TRUE(address->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// No browser opened the page: the dialog says so and gives the address, which the user can select.
TEST_F(AccountDialogTest, SignUpThatCannotOpenSaysSoAndGivesTheAddress) {
    // The opener gives no reason here, so the expected sentence ends right after "navigateur",
    // without empty parentheses.
    opener.result = false;
    AccountDialogOptions options = fast();
    options.siteBaseUrl = QStringLiteral("https://vantrel.example/");
    show(options);
    QTest::mouseClick(button("registerButton"), Qt::LeftButton);
    EXPECT_EQ(banner(), error(QStringLiteral("Impossible d'ouvrir la page d'inscription dans un navigateur. "
                                             "Ouvrez cette adresse pour créer votre compte : "
                                             "https://vantrel.example/inscription")));
    EXPECT_TRUE(child<QLabel>("messageText")->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// The desktop's own words on why nothing opened are part of what the user reads.
TEST_F(AccountDialogTest, SignUpThatCannotOpenGivesTheDesktopsReason) {
    opener.result = false;
    // Written without a final full stop because the dialog sets it in parentheses inside its own
    // sentence.
    opener.failure = QStringLiteral("le programme chargé d'ouvrir l'adresse s'est arrêté avec le code 1");
    AccountDialogOptions options = fast();
    options.siteBaseUrl = QStringLiteral("https://vantrel.example/");
    show(options);
    QTest::mouseClick(button("registerButton"), Qt::LeftButton);
    EXPECT_EQ(banner(),
              error(QStringLiteral("Impossible d'ouvrir la page d'inscription dans un navigateur (le "
                                   "programme chargé d'ouvrir l'adresse s'est arrêté avec le code 1). "
                                   "Ouvrez cette adresse pour créer votre compte : "
                                   "https://vantrel.example/inscription")));
}

// --- Discord --------------------------------------------------------------------------------------------

struct DiscordStartCase {
    std::string name;
    Reply reply;
    QString banner;  // "" when nothing is shown
    QString opened;  // "" when nothing is opened
    // True only when the page was opened and the reply held a poll id that is not empty; otherwise
    // the button must be ready for another try.
    bool waiting;
};

class AccountDiscordStart : public AccountDialogTest,
                            public ::testing::WithParamInterface<DiscordStartCase> {};

TEST_P(AccountDiscordStart, OpensThePageAndWaitsOnlyWithAPollId) {
    on("GET", "/api/account.php?action=discord-oauth-url", GetParam().reply);
    // Answers "not yet" each time, so the waiting state is still there when the checks below read
    // it.
    on("GET", "/api/account.php?action=discord-poll", Reply::json({{"ready", false}}));
    show(fast());
    // Awaits the dialog's coroutine directly instead of clicking, so the checks run once the
    // attempt has been set up, also in the cases that open nothing. It completes while the poll
    // goes on, which is why the poll can be seen running afterwards.
    await(dialog->_openDiscordLogin());

    EXPECT_EQ(banner(), GetParam().banner);
    if (GetParam().opened.isEmpty()) {
        EXPECT_TRUE(opener.opened.isEmpty());
    } else {
        ASSERT_EQ(opener.opened.size(), 1);
        EXPECT_EQ(opener.opened[0].toString(), GetParam().opened);
    }
    EXPECT_EQ(dialog->isDiscordWaiting(), GetParam().waiting);
    EXPECT_EQ(dialog->isDiscordPollRunning(), GetParam().waiting);
    AccountButton* discord = button("discordButton");
    EXPECT_EQ(discord->isEnabled(), !GetParam().waiting);
    EXPECT_EQ(discord->shownText(), GetParam().waiting ? QStringLiteral("En attente d'autorisation...")
                                                       : QStringLiteral("Se connecter avec Discord"));
    if (GetParam().waiting) {
        // The first poll request need not have been sent yet when the coroutine completes, so it
        // is waited for before its parameter is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pollRequests() >= 1; }, 10000));
        EXPECT_EQ(web->requestsTo("/api/account.php", "discord-poll")[0].param("poll_id"), "p 1&2");
    }
}

// An empty poll id is treated like a missing one: the page opens, and the user is told to paste
// the token. Several failing cases carry a valid poll id, which shows that an id alone never
// starts the wait; without a usable address nothing is opened and nothing is polled.
INSTANTIATE_TEST_SUITE_P(
    Replies, AccountDiscordStart,
    ::testing::Values(
        DiscordStartCase{"WithPollId", Reply::json(kDiscordStart), success(kDiscordWaitingMessage),
                         QStringLiteral("https://discord.example/oauth2/authorize?state=1"), true},
        DiscordStartCase{"EmptyPollId", Reply::json({{"url", "https://discord.example/a"}, {"poll_id", ""}}),
                         success(kDiscordPasteMessage), QStringLiteral("https://discord.example/a"), false},
        DiscordStartCase{"NoPollId", Reply::json({{"url", "https://discord.example/a"}}),
                         success(kDiscordPasteMessage), QStringLiteral("https://discord.example/a"), false},
        // Each failure says why: a service that is down is not a Discord sign-in never set up.
        DiscordStartCase{
            "NoUrl",
            Reply::json({{"poll_id", "p"}}),
            error(kDiscordUnavailable +
                  QStringLiteral(" Réponse illisible du service Vantrel (aucune adresse Discord).")),
            {},
            false},
        // The service declines in its own words: those words, not "unreadable".
        DiscordStartCase{"ServiceDeclines",
                         Reply::json({{"ok", false}, {"error", "Discord indisponible ici"}}),
                         error(kDiscordUnavailable +
                               QStringLiteral(" Le service Vantrel a refusé : Discord indisponible ici.")),
                         {},
                         false},
        DiscordStartCase{"ServerError",
                         Reply::html(503),
                         error(kDiscordUnavailable +
                               QStringLiteral(" Le service Vantrel a refusé la demande (HTTP 503).")),
                         {},
                         false},
        DiscordStartCase{
            "NoReply",
            Reply::silence(),
            error(kDiscordUnavailable + QStringLiteral(" Le service Vantrel n'a pas répondu à temps.")),
            {},
            false},
        DiscordStartCase{"NotAnAddress",
                         Reply::json({{"url", "http://exa mple.com/%%"}, {"poll_id", "p"}}),
                         error(kDiscordNotAPage),
                         {},
                         false},
        // Only web pages go to the desktop's "open": a file or another scheme would start a program.
        DiscordStartCase{"FileAddress",
                         Reply::json({{"url", "file:///C:/Windows/System32/calc.exe"}, {"poll_id", "p"}}),
                         error(kDiscordNotAPage),
                         {},
                         false},
        DiscordStartCase{"OtherScheme",
                         Reply::json({{"url", "ms-settings:privacy"}, {"poll_id", "p"}}),
                         error(kDiscordNotAPage),
                         {},
                         false}),
    [](const auto& info) { return info.param.name; });

// No browser took the page: the dialog says why and gives the address, and still waits for the sign-in
// the user may complete from that address by hand.
TEST_F(AccountDialogTest, ADiscordPageNoBrowserOpenedSaysWhyAndGivesTheAddress) {
    on("GET", "/api/account.php?action=discord-oauth-url", Reply::json(kDiscordStart));
    on("GET", "/api/account.php?action=discord-poll", Reply::json({{"ready", false}}));
    opener.result = false;
    opener.failure = QStringLiteral("le programme chargé d'ouvrir l'adresse s'est arrêté avec le code 1");
    show(fast());
    await(dialog->_openDiscordLogin());

    EXPECT_EQ(banner(),
              error(QStringLiteral("Impossible d'ouvrir la page de connexion Discord dans un "
                                   "navigateur (le programme chargé d'ouvrir l'adresse s'est "
                                   "arrêté avec le code 1). Ouvrez cette adresse pour autoriser "
                                   "la connexion : https://discord.example/oauth2/authorize?state=1")));
    // An error banner and a running wait go together here, unlike the refused addresses, where the
    // error ends the attempt.
    EXPECT_TRUE(dialog->isDiscordWaiting());
}

// The fake service's answers to the poll: not ready for the first `notReady` requests, then the token.
std::function<Reply(const FakeWebService::Request&)> readyAfter(int notReady, std::string token,
                                                                std::shared_ptr<std::atomic<int>> count) {
    // The handler is copied into a std::function, so the count lives behind a shared pointer that
    // all copies use. Being atomic, it stays right even if requests are answered on different
    // threads.
    return [=](const FakeWebService::Request&) {
        // fetch_add returns the count before the increment. With notReady = 2 the first two
        // requests see 0 and 1 and get "not ready"; the third sees 2 and gets the token, as does
        // each later one.
        if (count->fetch_add(1) < notReady) return Reply::json({{"ready", false}});
        return Reply::json({{"ready", true}, {"token", token}});
    };
}

struct DiscordTokenCase {
    std::string name;
    // The answer to the check of the token that the poll brought; it alone decides between signed
    // in and refused.
    Reply me;
    bool signedIn;
    QString banner;
};

class AccountDiscordToken : public AccountDialogTest,
                            public ::testing::WithParamInterface<DiscordTokenCase> {};

TEST_P(AccountDiscordToken, PollThatBringsATokenSignsIn) {
    on("GET", "/api/account.php?action=discord-oauth-url", Reply::json(kDiscordStart));
    web->on("GET", "/api/account.php?action=discord-poll",
            readyAfter(2, "dsc-tok", std::make_shared<std::atomic<int>>(0)));
    on("GET", "/api/account.php?action=me", GetParam().me);
    show(fast());
    QTest::mouseClick(button("discordButton"), Qt::LeftButton);
    // Waits for the exact text, since the message asking the user to authorise comes first and
    // would satisfy waitForBanner().
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner() == GetParam().banner; }, 10000))
        << banner().toStdString();

    EXPECT_FALSE(dialog->isDiscordWaiting());
    EXPECT_FALSE(dialog->isDiscordPollRunning());
    EXPECT_TRUE(button("discordButton")->isEnabled());
    EXPECT_EQ(provider->isAccountLoggedIn(), GetParam().signedIn);
    EXPECT_EQ(showsAccount(), GetParam().signedIn);
    settle();
    const auto checks = web->requestsTo("/api/account.php", "me");
    // Several requests may be under way when the token first arrives, and each of them can bring
    // it again. Only the first may lead to a check.
    ASSERT_EQ(checks.size(), 1u) << "overlapping polls sign in once";
    EXPECT_EQ(checks[0].header("Authorization"), "Bearer dsc-tok");
    // Two answers of "not ready" and one with the token make three; requests already sent by then
    // can make it more.
    EXPECT_GE(pollRequests(), 3u);
    const std::size_t afterSignIn = pollRequests();
    settle();
    EXPECT_EQ(pollRequests(), afterSignIn) << "the poll stopped";
}

// In the rejected case the poll itself succeeds and only the token check fails. The reply has no
// text of its own, so the dialog supplies the wording, and the wait must end all the same.
INSTANTIATE_TEST_SUITE_P(
    Replies, AccountDiscordToken,
    ::testing::Values(DiscordTokenCase{"Accepted",
                                       Reply::json({{"ok", true}, {"user", {{"username", "Bob"}}}}), true,
                                       QStringLiteral("success: Connecté en tant que Bob")},
                      DiscordTokenCase{"Rejected", Reply::json({{"ok", false}}, 401), false,
                                       QStringLiteral("error: Jeton Discord invalide ou expiré")}),
    [](const auto& info) { return info.param.name; });

TEST_F(AccountDialogTest, PollThatNeverCompletesTimesOutAndCanBeStartedAgain) {
    on("GET", "/api/account.php?action=discord-oauth-url", Reply::json(kDiscordStart));
    on("GET", "/api/account.php?action=discord-poll", Reply::json({{"ready", false}}));
    // Three requests at 20 ms reach the limit after some 60 ms instead of the 1.8 s of the default
    // count.
    show(fast(3));
    QTest::mouseClick(button("discordButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner() == error(kTimedOut); }, 10000));
    EXPECT_FALSE(dialog->isDiscordWaiting());
    EXPECT_FALSE(dialog->isDiscordPollRunning());
    EXPECT_TRUE(button("discordButton")->isEnabled());
    EXPECT_EQ(button("discordButton")->shownText(), QStringLiteral("Se connecter avec Discord"));
    settle();
    EXPECT_EQ(pollRequests(), 3u) << "the request after the last allowed one is never sent";

    // A new attempt counts from zero again.
    QTest::mouseClick(button("discordButton"), Qt::LeftButton);
    // Seeing the wait begin again matters: the time-out text of the first attempt is the same as
    // the one expected next, and could otherwise be taken for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isDiscordWaiting(); }, 10000));
    EXPECT_FALSE(button("discordButton")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner() == error(kTimedOut); }, 10000));
    settle();
    // Three requests from each attempt, as the service's record covers the whole test.
    EXPECT_EQ(pollRequests(), 6u);
    EXPECT_FALSE(provider->isAccountLoggedIn());
}

// A poll the service keeps refusing is not "nobody authorised in time": it ends after three failed
// looks in a row, saying what failed.
TEST_F(AccountDialogTest, PollThatTheServiceRefusesEndsSayingWhy) {
    on("GET", "/api/account.php?action=discord-oauth-url", Reply::json(kDiscordStart));
    // The reply has both a status and a text, and the banner is expected to give the two together
    // in its parentheses.
    on("GET", "/api/account.php?action=discord-poll", Reply::json({{"error", "panne"}}, 500));
    // The limit is set far away so that the end of the wait can only come from the failures.
    show(fast(90));
    QTest::mouseClick(button("discordButton"), Qt::LeftButton);
    const QString expected = error(QStringLiteral(
        "Connexion Discord interrompue. Le service Vantrel a refusé la demande (HTTP 500 : panne)."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner() == expected; }, 10000)) << banner().toStdString();
    EXPECT_FALSE(dialog->isDiscordWaiting());
    EXPECT_FALSE(dialog->isDiscordPollRunning());
    settle();
    // The bound is looser than three because further requests may have been sent before the third
    // failure was known.
    EXPECT_LT(pollRequests(), 10u) << "the wait ends long before its last allowed request";
    EXPECT_FALSE(provider->isAccountLoggedIn());
}

// A look that fails now and then, between looks that say "not yet", does not end the wait.
TEST_F(AccountDialogTest, PollWithAFailureNowAndThenKeepsWaiting) {
    on("GET", "/api/account.php?action=discord-oauth-url", Reply::json(kDiscordStart));
    auto count = std::make_shared<std::atomic<int>>(0);
    web->on("GET", "/api/account.php?action=discord-poll", [count](const FakeWebService::Request&) {
        // Requests 0, 2, 4 and 6 fail, 1, 3, 5 and 7 say "not yet", and request 8 brings the
        // token. That makes four failures but never two in a row, so a counter that was not set
        // back by a good answer would end the wait at request 4.
        const int n = count->fetch_add(1);
        if (n >= 8) return Reply::json({{"ready", true}, {"token", "tok-d"}});
        return n % 2 == 0 ? Reply::html(502) : Reply::json({{"ready", false}});
    });
    show(fast(90));
    QTest::mouseClick(button("discordButton"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->isAccountLoggedIn(); }, 10000))
        << banner().toStdString();
}

TEST_F(AccountDialogTest, ClosingStopsThePoll) {
    on("GET", "/api/account.php?action=discord-oauth-url", Reply::json(kDiscordStart));
    on("GET", "/api/account.php?action=discord-poll", Reply::json({{"ready", false}}));
    show(fast());
    QTest::mouseClick(button("discordButton"), Qt::LeftButton);
    // Makes sure that the poll is really running before the dialog is closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pollRequests() >= 2; }, 10000));
    QTest::mouseClick(child<QToolButton>("closeButton"), Qt::LeftButton);
    await(std::move(*task));
    task.reset();
    const std::size_t atClose = pollRequests();
    settle();
    const std::size_t settled = pollRequests();
    // A request sent just before the close may reach the service after the first count was taken.
    EXPECT_LE(settled, atClose + 1) << "at most the request already on its way";
    settle();
    // From here on the number must not move at all, which rules out a timer that outlived the
    // dialog.
    EXPECT_EQ(pollRequests(), settled);
}

TEST_F(AccountDialogTest, TokenArrivingAfterCloseStillSignsIn) {
    on("GET", "/api/account.php?action=discord-oauth-url", Reply::json(kDiscordStart));
    Reply late = Reply::json({{"ready", true}, {"token", "late-tok"}});
    // Leaves time to close the dialog between the arrival of the request and its answer.
    late.delay = 400ms;
    on("GET", "/api/account.php?action=discord-poll", late);
    on("GET", "/api/account.php?action=me", Reply::json({{"ok", true}, {"user", {{"username", "Bob"}}}}));
    AccountDialogOptions options = fast();
    // Keeps the timer from firing by itself, so the single request of this test is the one started
    // by hand.
    options.discordPollPeriod = 1h;
    show(options);
    await(dialog->_openDiscordLogin());
    ASSERT_TRUE(dialog->isDiscordPollRunning());
    // Fire the first tick by hand instead of waiting an hour, then close while its request runs.
    auto* timer = dialog->findChild<QTimer*>(QStringLiteral("discordPollTimer"));
    ASSERT_TRUE(timer);
    // QTimer's timeout is a private signal that other classes cannot emit, so it is invoked by
    // name.
    QMetaObject::invokeMethod(timer, "timeout");
    // The service must have the request before the dialog is closed, or there would be no late
    // answer to receive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pollRequests() == 1; }, 10000));
    QTest::keyClick(dialog, Qt::Key_Escape);
    await(std::move(*task));
    task.reset();
    // Read from the provider, since the dialog is already closed: handling the answer must not
    // depend on the dialog still being there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->isAccountLoggedIn(); }, 10000));
    EXPECT_EQ(provider->accountToken(), QStringLiteral("late-tok"));
    EXPECT_EQ(provider->accountUsername(), QStringLiteral("Bob"));
}

// --- Closing --------------------------------------------------------------------------------------------

struct CloseCase {
    std::string name;
    // Gets the dialog as an argument because the cases are built outside any fixture and cannot
    // use its members.
    std::function<void(AccountDialog&)> close;
};

class AccountDialogClose : public AccountDialogTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(AccountDialogClose, CompletesTheTaskAndRemovesTheDialog) {
    show();
    GetParam().close(*dialog);
    // Has to complete for each way of closing, even when the window was deleted under the dialog;
    // a caller would otherwise wait for ever.
    await(std::move(*task));
    task.reset();
    // The dialog may be deleted only after the task has completed, so the event loop runs until
    // the guarded pointer is null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 5000));
}

// The barrier click lands at (8, 8), in the corner of the window and away from the card.
// WindowGone deletes the parent, which destroys the dialog as its child without any closing action
// by the user.
INSTANTIATE_TEST_SUITE_P(
    Ways, AccountDialogClose,
    ::testing::Values(CloseCase{"CloseButton",
                                [](AccountDialog& d) {
                                    QTest::mouseClick(
                                        d.findChild<QToolButton*>(QStringLiteral("closeButton")),
                                        Qt::LeftButton);
                                }},
                      CloseCase{
                          "BarrierClick",
                          [](AccountDialog& d) { QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(8, 8)); }},
                      CloseCase{"Escape", [](AccountDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
                      CloseCase{"WindowGone", [](AccountDialog& d) { delete d.parentWidget(); }}),
    [](const auto& info) { return info.param.name; });

// The barrier is drawn inside the window, 54 % black over what the window shows, with or without a
// compositor: never a separate window whose see-through parts could turn solid black.
TEST_F(AccountDialogTest, BarrierDimsTheWindowFromInside) {
    // A plain white window makes the result predictable: 255 × (1 − 0.54) is about 117, and the
    // comparison allows 3 either way for rounding.
    host->setAutoFillBackground(true);
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, Qt::white);
    host->setPalette(palette);
    show();
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_EQ(dialog->window(), host.data());
    QTest::qWait(20);
    // grab() renders the host with its child widgets, so the dimming appears in the picture only
    // if the barrier is one of them. The point lies outside the card.
    const QColor dimmed = host->grab().toImage().pixelColor(8, 8);
    EXPECT_NEAR(dimmed.red(), 255 * (1 - 0.54), 3);
    EXPECT_NEAR(dimmed.green(), 255 * (1 - 0.54), 3);
    // Tab stays in the dialog.
    for (int i = 0; i < 12; ++i) {
        // Each key goes to the widget that has the focus at that moment, or to the dialog when
        // none has it, so the loop follows the focus round.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.data(),
                        Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_TRUE(focused);
        // isAncestorOf() is false for the dialog itself, so the focus has to be on a widget inside
        // it each time.
        EXPECT_TRUE(dialog->isAncestorOf(focused)) << focused->objectName().toStdString();
    }
}

TEST_F(AccountDialogTest, ClickOnTheCardKeepsItOpen) {
    show();
    QWidget* card = dialog->card();
    // Clicks 6 pixels above the card's lower edge. Qt passes a mouse press that a widget ignores
    // on to its parent, here the barrier, which closes on clicks of its own and must tell the two
    // apart.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() - 6));
    // Gives a close that was wrongly started the time to take effect before the dialog is checked.
    QTest::qWait(50);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->geometry().size(), host->size()) << "the barrier covers the whole window";
}

}  // namespace
}  // namespace vantrel::testing
