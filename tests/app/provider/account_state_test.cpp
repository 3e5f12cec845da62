/*
 * Drives a VantrelProvider against a fake web service and a storage object, covering the account
 * session, the presence beats and the stored settings. A test registers replies, fills the storage
 * where needed, calls start() and then compares the provider's getters with the storage and with
 * the requests the service received. What start-up depends on, the stored session and the reply
 * that checks it, must be in place before start(). The tests hold to one distinction: a refused
 * token ends the session, while a silent or failing service leaves it in place and leads to a
 * retry.
 */
#include "app/services/web_client.h"
#include "tests/app/provider/provider_fixture.h"

#include <QRegularExpression>
#include <QTest>

#include <string>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

// --- Sign-in with a password ------------------------------------------------------------------------

struct LoginCase {
    std::string name;
    Reply reply;
    bool success;
    // Empty when the sign-in must leave no error message; otherwise the exact text the user sees.
    std::optional<QString> error;
};

class ProviderLogin : public ProviderTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(ProviderLogin, OutcomeAndStoredSession) {
    on("POST", "/api/account.php?action=login", GetParam().reply);
    VantrelProvider& p = start();
    // Attached after start(), so the signals of start-up are not counted.
    QSignalSpy changes(&p, &VantrelProvider::changed);

    EXPECT_EQ(await(p.loginAccount(QStringLiteral("alice"), QStringLiteral("pw"))), GetParam().success);
    EXPECT_EQ(p.errorMessage(), GetParam().error);
    EXPECT_FALSE(p.isAccountBusy());
    EXPECT_GE(changes.size(), 2) << "busy, then done";
    EXPECT_EQ(p.isAccountLoggedIn(), GetParam().success);
    if (GetParam().success) {
        // Token and name come from the reply, not from what was typed: the test signs in as
        // "alice" and expects "Alice". Both must reach the storage as well, or the session would
        // be lost at the next start.
        EXPECT_EQ(p.accountToken(), QStringLiteral("tk"));
        EXPECT_EQ(p.accountUsername(), QStringLiteral("Alice"));
        EXPECT_EQ(storage.accountToken(), QStringLiteral("tk"));
        EXPECT_EQ(storage.accountUser(), QStringLiteral("Alice"));
    } else {
        EXPECT_TRUE(storage.accountToken().isEmpty());
    }
}

// The three things a sign-in needs: ok, a token and a user object. The table below takes one away
// or changes its type, or sends this same body with an error status.
const WireJson kGoodLogin = {{"ok", true}, {"token", "tk"}, {"user", {{"username", "Alice"}}}};

// Status and body must both report success. A refusal that carries a text shows that text,
// trimmed; without one the message is built from the status. An array where an object is expected
// counts as unreadable, which is a different message from an object that lacks a field.
INSTANTIATE_TEST_SUITE_P(
    Replies, ProviderLogin,
    ::testing::Values(
        LoginCase{"Accepted", Reply::json(kGoodLogin), true, std::nullopt},
        LoginCase{"NoToken", Reply::json({{"ok", true}, {"user", {{"username", "Alice"}}}}), false,
                  QStringLiteral("Réponse serveur invalide")},
        LoginCase{"UserNotAnObject", Reply::json({{"ok", true}, {"token", "tk"}, {"user", "Alice"}}), false,
                  QStringLiteral("Réponse serveur invalide")},
        LoginCase{"RefusedWithText", Reply::json({{"ok", false}, {"error", " Mot de passe incorrect "}}, 401),
                  false, QStringLiteral("Mot de passe incorrect")},
        // A server error names the service that failed and its status.
        LoginCase{"ServerErrorHtml", Reply::html(500), false,
                  QStringLiteral("Le service Vantrel a refusé la demande (HTTP 500).")},
        // The body claims success but the status does not: still a failure, and nothing is stored.
        LoginCase{"ErrorStatusClaimingOk", Reply::json(kGoodLogin, 502), false,
                  QStringLiteral("Le service Vantrel a refusé la demande (HTTP 502).")},
        LoginCase{"NotOkWithoutText", Reply::json({{"ok", false}}), false,
                  QStringLiteral("Connexion refusée par le service Vantrel (HTTP 200).")},
        LoginCase{"WrongShape", Reply::json(WireJson::array({1})), false,
                  QStringLiteral("Réponse illisible du service Vantrel (HTTP 200).")},
        LoginCase{"NoReply", Reply::silence(), false,
                  QStringLiteral("Le service Vantrel n'a pas répondu à temps.")}),
    [](const auto& info) { return info.param.name; });

// --- Sign-in with a Discord token -------------------------------------------------------------------

struct DiscordCase {
    std::string name;
    Reply reply;
    bool success;
    std::optional<QString> error;
};

class ProviderDiscordLogin : public ProviderTest, public ::testing::WithParamInterface<DiscordCase> {};

TEST_P(ProviderDiscordLogin, Outcome) {
    // Started with no stored token, and before the reply below is registered, so that reply is
    // there for the Discord sign-in alone.
    VantrelProvider& p = start();
    on("GET", "/api/account.php?action=me", GetParam().reply);
    EXPECT_EQ(await(p.loginWithDiscordToken(QStringLiteral("dsc-tok"))), GetParam().success);
    EXPECT_EQ(p.errorMessage(), GetParam().error);
    EXPECT_FALSE(p.isAccountBusy());
    // On success the Discord token itself becomes the account token. On failure nothing is stored;
    // a null QString equals an empty one, so the check holds for either.
    EXPECT_EQ(storage.accountToken(), GetParam().success ? QStringLiteral("dsc-tok") : QString());
}

// Two different replies count as a refused token: ok false with status 200, and status 401 even
// though the body says ok. A reply without a user is invalid, and a 500 says nothing about the
// token, so each has a text of its own.
INSTANTIATE_TEST_SUITE_P(
    Replies, ProviderDiscordLogin,
    ::testing::Values(
        DiscordCase{"Accepted", Reply::json({{"ok", true}, {"user", {{"username", "D"}}}}), true,
                    std::nullopt},
        DiscordCase{"NotOk", Reply::json({{"ok", false}}), false,
                    QStringLiteral("Jeton Discord invalide ou expiré")},
        DiscordCase{"Rejected", Reply::json({{"ok", true}}, 401), false,
                    QStringLiteral("Jeton Discord invalide ou expiré")},
        DiscordCase{"NoUser", Reply::json({{"ok", true}}), false, QStringLiteral("Réponse serveur invalide")},
        // The service failing is not the token being refused.
        DiscordCase{"ServerError", Reply::html(500), false,
                    QStringLiteral("Connexion Discord impossible. Le service Vantrel a refusé la "
                                   "demande (HTTP 500).")}),
    [](const auto& info) { return info.param.name; });

// --- A stored session at start ----------------------------------------------------------------------

TEST_F(ProviderTest, StoredTokenRejectedAtStartSignsOut) {
    storage.setAccountToken(QStringLiteral("old-tok"));
    storage.setAccountUser(QStringLiteral("Alice"));
    on("GET", "/api/account.php?action=me", Reply::json({{"ok", false}}, 401));
    // The retry period is short, but none may be scheduled: a 401 is a final answer, unlike a
    // missing one. The one-hour presence period keeps periodic beats out of the test.
    VantrelProvider& p = start({.presencePeriod = 1h, .accountRetryPeriod = 50ms});
    EXPECT_FALSE(p.isAccountLoggedIn());
    EXPECT_TRUE(storage.accountToken().isEmpty());
    EXPECT_TRUE(storage.accountUser().isEmpty());
    EXPECT_FALSE(p.isAccountRefreshRetryScheduled());
    // Said, not done silently; and no sign-out is asked for a token the service holds for nothing.
    EXPECT_EQ(p.sessionExpiredNotice(),
              QStringLiteral("Votre session a expiré : reconnectez-vous à votre compte Vantrel."));
    EXPECT_TRUE(web->requestsTo("/api/account.php", "logout").empty());
}

// Whichever request finds the account's token refused ends the session, with a word.
TEST_F(ProviderTest, A401ToAnyRequestWithTheAccountsTokenEndsTheSessionVisibly) {
    storage.setAccountToken(QStringLiteral("tok"));
    storage.setAccountUser(QStringLiteral("Alice"));
    VantrelProvider& p = start({.presencePeriod = 1h, .accountRetryPeriod = 1h});
    ASSERT_TRUE(p.isAccountLoggedIn());
    // Switched on so that the end of the session can be seen to switch it off.
    p.setBoostMode(true);
    on("GET", "/api/notifications.php?action=list", Reply::json({{"error", "unauthorized"}}, 401));
    // This request does not go through the provider. Its 401 still ends the session because the
    // token it carries, "tok", is the one the account is signed in with.
    WebRequest request;
    request.path = QStringLiteral("/api/notifications.php?action=list");
    request.bearerToken = QStringLiteral("tok");
    (void)await(sendWebRequest(request));
    EXPECT_FALSE(p.isAccountLoggedIn());
    EXPECT_FALSE(p.isBoostMode());
    EXPECT_TRUE(storage.accountToken().isEmpty());
    EXPECT_TRUE(p.sessionExpiredNotice().has_value());

    // Signing in again clears it.
    on("POST", "/api/account.php?action=login", Reply::json(kGoodLogin));
    // ASSERT, since the cleared notice below means nothing unless the sign-in worked.
    ASSERT_TRUE(await(p.loginAccount(QStringLiteral("alice"), QStringLiteral("pw"))));
    EXPECT_FALSE(p.sessionExpiredNotice().has_value());
}

// The user's own sign-out is not an expired session, whatever the service answers to it.
TEST_F(ProviderTest, SigningOutIsNoExpiredSessionEvenWhenTheServiceAnswers401) {
    storage.setAccountToken(QStringLiteral("tok"));
    VantrelProvider& p = start({.presencePeriod = 1h, .accountRetryPeriod = 1h});
    on("POST", "/api/account.php?action=logout", Reply::json({{"ok", false}}, 401));
    // The logout request carries the account's own token, so its 401 looks just like the one that
    // ends a session in the test above. The provider has to tell the two apart, or every such
    // sign-out would show the expiry notice.
    await(p.logoutAccount());
    EXPECT_FALSE(p.isAccountLoggedIn());
    EXPECT_FALSE(p.sessionExpiredNotice().has_value());
    ASSERT_EQ(web->requestsTo("/api/account.php", "logout").size(), 1u);
}

TEST_F(ProviderTest, A401ToAnotherTokenLeavesTheSessionAlone) {
    storage.setAccountToken(QStringLiteral("tok"));
    VantrelProvider& p = start({.presencePeriod = 1h, .accountRetryPeriod = 1h});
    on("GET", "/api/account.php?action=me", Reply::json({{"ok", false}}, 401));
    // The 401 answers "dsc-tok" while the session holds "tok". The refused token must be compared
    // with the session's, or a failed Discord sign-in would sign the user out.
    EXPECT_FALSE(await(p.loginWithDiscordToken(QStringLiteral("dsc-tok"))));
    EXPECT_TRUE(p.isAccountLoggedIn());
    EXPECT_FALSE(p.sessionExpiredNotice().has_value());
}

TEST_F(ProviderTest, NetworkFailureAtStartKeepsTheTokenAndRetries) {
    storage.setAccountToken(QStringLiteral("tok"));
    storage.setAccountUser(QStringLiteral("Alice"));
    on("GET", "/api/account.php?action=me", Reply::silence());
    VantrelProvider& p = start({.presencePeriod = 1h, .accountRetryPeriod = 100ms});
    // No answer is not a refusal: the user stays signed in under the stored name until the service
    // can be asked again.
    EXPECT_TRUE(p.isAccountLoggedIn());
    EXPECT_EQ(p.accountUsername(), QStringLiteral("Alice"));
    EXPECT_EQ(storage.accountToken(), QStringLiteral("tok"));
    EXPECT_TRUE(p.isAccountRefreshRetryScheduled());

    // Replaces the silent reply, so the next retry succeeds. The changed name shows that the retry
    // used the answer and wrote it to the storage.
    web->on("GET", "/api/account.php?action=me",
            Reply::json({{"ok", true}, {"user", {{"username", "Alice2"}}}}));
    // qWaitFor runs the event loop, without which the retry timer could not fire. The 10 seconds
    // are only an upper limit for a 100 ms retry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.isAccountRefreshRetryScheduled(); }, 10000));
    EXPECT_EQ(p.accountUsername(), QStringLiteral("Alice2"));
    EXPECT_EQ(storage.accountUser(), QStringLiteral("Alice2"));
}

TEST_F(ProviderTest, ServerErrorClaimingOkDoesNotConfirmTheSession) {
    storage.setAccountToken(QStringLiteral("tok"));
    // Status 500 outweighs the body: the reply neither confirms the session nor ends it, a retry
    // is scheduled and the name "X" is not taken over.
    on("GET", "/api/account.php?action=me", Reply::json({{"ok", true}, {"user", {{"username", "X"}}}}, 500));
    VantrelProvider& p = start({.presencePeriod = 1h, .accountRetryPeriod = 1h});
    EXPECT_TRUE(p.isAccountLoggedIn());
    EXPECT_TRUE(p.isAccountRefreshRetryScheduled());
    EXPECT_NE(p.accountUsername(), QStringLiteral("X"));
}

TEST_F(ProviderTest, LogoutClearsTheSessionAndLeavesBoostMode) {
    on("POST", "/api/account.php?action=login", Reply::json(kGoodLogin));
    VantrelProvider& p = start();
    ASSERT_TRUE(await(p.loginAccount(QStringLiteral("alice"), QStringLiteral("pw"))));
    p.setBoostMode(true);
    await(p.logoutAccount());
    EXPECT_FALSE(p.isAccountLoggedIn());
    EXPECT_TRUE(p.accountUsername().isEmpty());
    EXPECT_FALSE(p.isBoostMode());
    EXPECT_TRUE(storage.accountToken().isEmpty());
    const auto logouts = web->requestsTo("/api/account.php", "logout");
    ASSERT_EQ(logouts.size(), 1u);
    // The header must carry the token although the session is cleared by now, so the provider has
    // to take the token for the request before it forgets it.
    EXPECT_EQ(logouts[0].header("Authorization"), "Bearer tk");
}

// --- Start-up and presence --------------------------------------------------------------------------

TEST_F(ProviderTest, StartReadsTheStoredStateAndEndsLoading) {
    storage.setUserName(QStringLiteral("Alex"));
    storage.setDashboardTutorialSeen();
    // Stored as a 64-bit number because 0xFF112233 is 4279312947, above the largest signed 32-bit
    // value.
    storage.setSetting(QStringLiteral("accent_color"), QVariant::fromValue<qint64>(0xFF112233));
    auto ownedIcons = std::make_unique<FakeIcons>();
    // Built by hand and not with start(), because the loading state has to be seen before
    // initialized() is awaited.
    provider = std::make_unique<VantrelProvider>(storage, launcher, voice, std::move(ownedIcons),
                                                 VantrelProvider::Options{});
    EXPECT_TRUE(provider->isLoading());
    await(provider->initialized());
    EXPECT_FALSE(provider->isLoading());
    EXPECT_FALSE(provider->errorMessage().has_value());
    EXPECT_EQ(provider->userName(), QStringLiteral("Alex"));
    // No scale was stored, so this is the default.
    EXPECT_DOUBLE_EQ(provider->iconScale(), 0.75);
    EXPECT_TRUE(provider->dashboardTutorialSeen());
    EXPECT_FALSE(provider->boostTutorialSeen());
    EXPECT_EQ(provider->accentColor(), QColor::fromRgba(0xFF112233));
}

TEST_F(ProviderTest, PresenceUsesOneClientIdAndBeatsPeriodically) {
    // Only the presence period is short; the account retry is put out of reach.
    start({.presencePeriod = 100ms, .accountRetryPeriod = 1h});
    const QString id = storage.clientId();
    // "vn-", 13 digits, a dash and 6 digits, anchored at both ends so that nothing may surround
    // them.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^vn-\\d{13}-\\d{6}$")).match(id).hasMatch())
        << id.toStdString();
    // Three beats show that the timer repeats: one beat at start-up and a single periodic one
    // would not be enough.
    ASSERT_TRUE(QTest::qWaitFor([&] { return web->requestsTo("/api/heartbeat.php").size() >= 3; }, 10000));
    for (const auto& beat : web->requestsTo("/api/heartbeat.php")) {
        EXPECT_EQ(beat.json()["clientId"], id.toStdString());
        EXPECT_FALSE(beat.header("Authorization").has_value());
    }

    provider.reset();
    // A beat already on its way when the provider went still reaches the service.
    QTest::qWait(300);
    web->clearRequests();
    // A second provider over the same storage must reuse the stored id. With a period of one hour,
    // the single beat expected below is the one sent at start-up.
    start({.presencePeriod = 1h, .accountRetryPeriod = 1h});
    EXPECT_EQ(storage.clientId(), id);
    ASSERT_EQ(web->requestsTo("/api/heartbeat.php").size(), 1u);
}

TEST_F(ProviderTest, DisposeStopsTheBeatAndTheListening) {
    start({.presencePeriod = 50ms, .accountRetryPeriod = 1h});
    provider->dispose();
    EXPECT_EQ(recognizer->stops, 1);
    // The requests are cleared after dispose(), then 300 ms pass, six periods of the beat: a timer
    // still running would show up as new requests.
    web->clearRequests();
    QTest::qWait(300);
    EXPECT_TRUE(web->requestsTo("/api/heartbeat.php").empty());
}

// --- Flags and settings -----------------------------------------------------------------------------

TEST_F(ProviderTest, FirstEverRirIzeroFlagIsStoredAndNotifiedOnce) {
    VantrelProvider& p = start();
    QSignalSpy changes(&p, &VantrelProvider::changed);
    await(p.setRirIzeroFirstEverSeen());
    await(p.setRirIzeroFirstEverSeen());
    // The second call finds the flag already set and must not notify again.
    EXPECT_EQ(changes.size(), 1);
    EXPECT_TRUE(storage.rirIzeroFirstEverSeen());
}

TEST_F(ProviderTest, PermanentGameBoostIsStoredWithItsBackup) {
    VantrelProvider& p = start();
    const SystemTime since = parseIsoTime(QStringLiteral("2026-03-01T10:00:00.000")).value();
    // The time is given by the caller and must be stored unchanged, to be read back from the
    // storage as the same value.
    await(p.setGameBoostPermanent(true, QStringLiteral("bk-1"), since));
    EXPECT_TRUE(storage.gameBoostPermanentActive());
    EXPECT_EQ(storage.gameBoostPermanentBackupId(), QStringLiteral("bk-1"));
    EXPECT_EQ(storage.gameBoostPermanentSince(), since);

    // Turning it off forgets the backup and the time, whatever is passed.
    await(p.setGameBoostPermanent(false, QStringLiteral("bk-2")));
    EXPECT_FALSE(p.gameBoostPermanentActive());
    EXPECT_TRUE(p.gameBoostPermanentBackupId().isEmpty());
    EXPECT_FALSE(p.gameBoostPermanentSince().has_value());
    // The default "x" tells a missing key from an empty one: a missing key would give "x", so an
    // empty result shows that the setting is there and was blanked.
    EXPECT_EQ(
        storage.getSetting<QString>(QStringLiteral("game_boost_permanent_backup_id"), QStringLiteral("x")),
        QString());
    EXPECT_EQ(storage.getSetting<QString>(QStringLiteral("game_boost_permanent_since"), QStringLiteral("x")),
              QString());

    // Switched on without a time, the provider must supply one itself.
    await(p.setGameBoostPermanent(true));
    ASSERT_TRUE(p.gameBoostPermanentSince().has_value());
}

TEST_F(ProviderTest, TypedSettingsDoNotNotify) {
    VantrelProvider& p = start();
    QSignalSpy changes(&p, &VantrelProvider::changed);
    p.setAppSetting(QStringLiteral("notifications_last_seen_id"), 42);
    EXPECT_EQ(p.getAppSetting<int>(QStringLiteral("notifications_last_seen_id"), 0), 42);
    // The value was stored as a number. Asked for as a QString, it must give the caller's default
    // "d", not "42": a type that does not match counts as absent.
    EXPECT_EQ(p.getAppSetting<QString>(QStringLiteral("notifications_last_seen_id"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(p.getAppSetting<bool>(QStringLiteral("absent"), true), true);
    EXPECT_EQ(changes.size(), 0);
}

TEST_F(ProviderTest, AppearanceIsStored) {
    VantrelProvider& p = start();
    // The alpha of 0x80 is there on purpose: a colour stored without it would come back opaque as
    // 0xFFFF0000.
    EXPECT_TRUE(await(p.setAccentColor(QColor::fromRgba(0x80FF0000))));
    EXPECT_TRUE(await(p.setIconScale(1.25)));
    EXPECT_TRUE(await(p.setUserName(QStringLiteral("  Léa  "))));
    EXPECT_EQ(p.accentArgb(), 0x80FF0000u);
    EXPECT_EQ(p.userName(), QStringLiteral("Léa"));
    // The first provider is destroyed, so only the storage can carry the three values over to the
    // second. The name must come back in its trimmed form.
    provider.reset();
    VantrelProvider& again = start();
    EXPECT_EQ(again.accentArgb(), 0x80FF0000u);
    EXPECT_DOUBLE_EQ(again.iconScale(), 1.25);
    EXPECT_EQ(again.userName(), QStringLiteral("Léa"));
}

}  // namespace
}  // namespace vantrel::testing
