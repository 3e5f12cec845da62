// The rows of the account, its announcements, presence, usage, feedback, the assistant and the update
// manifest.
#include "app/platform/link_opener.h"
#include "app/screens/account/account_dialog.h"
#include "app/services/ai_chat_service.h"
#include "app/services/feedback_service.h"
#include "app/services/notification_service.h"
#include "app/services/presence_service.h"
#include "app/services/update_service.h"
#include "app/services/usage_tracker_service.h"
#include "tests/app/web_sweep/web_sweep.h"

#include <QElapsedTimer>
#include <QTest>

namespace vantrel::testing::websweep {
namespace account_rows {

using Json = FakeWebService::Json;
using Reply = FakeWebService::Reply;

// What the account area says once the service refused the session, else `otherwise`.
Outcome sessionOr(World& world, Outcome otherwise) {
    // Both conditions are needed. A world that was never signed in has no account either, but also
    // no notice, and then `otherwise` stands.
    if (!world.provider->isAccountLoggedIn() && world.provider->sessionExpiredNotice())
        return Outcome::failed(*world.provider->sessionExpiredNotice());
    return otherwise;
}

QString tokenOf(World& world) {
    return world.provider->accountToken();
}

// Opens nothing: records that the dialog asked.
class QuietOpener : public LinkOpener {
public:
    // Says yes, so the dialog goes on as it would with a browser at hand.
    bool canOpen(const QUrl&) override { return true; }
    bool open(const QUrl&) override { return true; }
};

Outcome dialogSays(const AccountDialog& dialog) {
    // The error comes first, so a dialog that shows both texts counts as failed. One that shows
    // neither has claimed nothing, which is "unread" and not a success.
    if (dialog.errorText()) return Outcome::failed(*dialog.errorText());
    if (dialog.successText()) return Outcome::done(dialog.successText()->toStdString());
    return Outcome::unread("the dialog says nothing");
}

// Starts as unread, so that the row which marks it read can see the change.
Json announcement(std::int64_t id) {
    return Json{{"id", id},
                {"title", "Maintenance"},
                {"body", "Ce soir"},
                {"severity", "info"},
                {"created_at", "2026-01-02 03:04:05"},
                {"read", false}};
}

// The list a poll leaves, as the settings list reads it.
Outcome listSays(World& world, const NotificationService& service) {
    // An empty list that was loaded is still a success, "0 entries". If the poll left no result at
    // all, either the session was refused and its notice is shown, or the list stands at its
    // loading text, which counts as a failure.
    switch (service.fetchState()) {
        case NotificationService::FetchState::Loaded:
            return Outcome::done(std::to_string(service.items().size()) + " entries");
        case NotificationService::FetchState::Failed:
            return Outcome::failed(service.fetchError());
        case NotificationService::FetchState::NotFetched:
            break;
    }
    return sessionOr(world, Outcome::failed(QStringLiteral("Chargement…")));
}

void pollNotifications(World& world) {
    // The id 7 is the one the NotificationRead row marks later; the two have to stay the same.
    world.web().on("GET", "/api/notifications.php?action=list",
                   Reply::json(Json{{"ok", true}, {"items", Json::array({announcement(7)})}}));
    auto service = std::make_shared<NotificationService>(world.storage);
    await(service->_poll());
    // Keeps the polled service for the row's action, which casts it back with static_pointer_cast.
    // That cast checks nothing, so `kept` must hold a NotificationService for both notification
    // rows.
    world.kept = service;
}

std::vector<Row> accountRows() {
    // A row names the request it is about, then gives the action that makes it and reads what the
    // user is told. The optional last function prepares the world and has to run before the
    // action: the notification rows use world.kept, which only pollNotifications fills.
    std::vector<Row> rows;
    rows.push_back({"Login", "POST", "/api/account.php?action=login", false, [](World& world) {
                        const bool ok = await(
                            world.provider->loginAccount(QStringLiteral("alice"), QStringLiteral("pw")));
                        // Without a message from the provider the failure carries an empty text,
                        // so a silent failure stays visible as one.
                        return ok ? Outcome::done("signed in")
                                  : Outcome::failed(world.provider->errorMessage().value_or(QString()));
                    }});
    rows.push_back({"AccountRefresh", "GET", "/api/account.php?action=me", true, [](World& world) {
                        const bool ok = await(world.provider->refreshAccount());
                        if (ok) return Outcome::done("session confirmed");
                        // The session the service confirmed last is kept and asked again on a timer;
                        // nothing new is claimed.
                        return sessionOr(world, Outcome::unread("session kept as last confirmed"));
                    }});
    rows.push_back({"DiscordTokenSignIn", "GET", "/api/account.php?action=me", false, [](World& world) {
                        // The token is already given, so the request behind this row is the
                        // account lookup that has to accept it.
                        const bool ok =
                            await(world.provider->loginWithDiscordToken(QStringLiteral("tok-discord")));
                        return ok ? Outcome::done("signed in")
                                  : Outcome::failed(world.provider->errorMessage().value_or(QString()));
                    }});
    rows.push_back(
        {"DiscordAddress", "GET", "/api/account.php?action=discord-oauth-url", false, [](World& world) {
             // The opener lives on the stack and is installed for the whole process by its
             // address, so it must be taken out again before this function ends.
             QuietOpener opener;
             LinkOpener::install(&opener);
             AccountDialogOptions options;
             // An hour between polls keeps the polling for the sign-in from firing while this row
             // runs.
             options.discordPollPeriod = std::chrono::hours(1);
             Outcome outcome;
             {
                 // The inner scope destroys the dialog while the opener is still installed; what
                 // it says is read before that.
                 AccountDialog dialog(*world.provider, options, nullptr);
                 await(dialog._openDiscordLogin());
                 outcome = dialogSays(dialog);
             }
             LinkOpener::install(nullptr);
             return outcome;
         }});
    rows.push_back({"DiscordPoll", "GET", "/api/account.php?action=discord-poll", false,
                    [](World& world) {
                        // Polls every 20 ms and at most three times, so a dialog that never gets
                        // its token gives up quickly.
                        AccountDialogOptions options;
                        options.discordPollPeriod = std::chrono::milliseconds(20);
                        options.discordPollMaxRequests = 3;
                        AccountDialog dialog(*world.provider, options, nullptr);
                        dialog._startDiscordPoll(QStringLiteral("poll-1"));
                        QElapsedTimer clock;
                        clock.start();
                        // Ends as soon as the dialog shows a text of either kind. The 10 s only
                        // bound the wait; a dialog still silent by then is reported as "unread".
                        while (!dialog.errorText() && !dialog.successText() && clock.elapsed() < 10000)
                            QTest::qWait(10);
                        return dialogSays(dialog);
                    },
                    [](World& world) {
                        // The ready reply hands over a token, with which the dialog can go on from
                        // polling to signing in.
                        world.web().on("GET", "/api/account.php?action=discord-poll",
                                       Reply::json(Json{{"ready", true}, {"token", "tok-discord"}}));
                    }});
    rows.push_back({"NotificationList", "GET", "/api/notifications.php?action=list", true,
                    [](World& world) {
                        auto service = std::static_pointer_cast<NotificationService>(world.kept);
                        // This is the second poll of the same service. The first, good one has
                        // already left an entry, so a failure now has to be told although an older
                        // list is there.
                        await(service->_poll());
                        return listSays(world, *service);
                    },
                    pollNotifications});
    rows.push_back({"NotificationRead", "POST", "/api/notifications.php?action=read", true,
                    [](World& world) {
                        auto service = std::static_pointer_cast<NotificationService>(world.kept);
                        await(service->markRead(7));
                        // Judged by the entry itself, since that is what the list shows. The test
                        // for an empty list comes first because first() needs an entry.
                        const bool read = !service->items().isEmpty() && service->items().first().read;
                        if (read) return Outcome::done("marked read");
                        // The service's own message goes before the notice of a refused session;
                        // with neither, the failure is left without words.
                        if (!service->readError().isEmpty()) return Outcome::failed(service->readError());
                        return sessionOr(world, Outcome::failed(QString()));
                    },
                    pollNotifications});
    rows.push_back({"Heartbeat", "POST", "/api/heartbeat.php", false, [](World&) {
                        const std::optional<int> online =
                            await(PresenceService::sendHeartbeat(QStringLiteral("client-1")));
                        // The count is shown nowhere but as a figure: none is "unread", never 0.
                        return online ? Outcome::done(std::to_string(*online) + " online")
                                      : Outcome::unread("no count");
                    }});
    rows.push_back(
        {"AppUsage", "POST", "/api/app-usage.php", true, [](World& world) {
             UsageTrackerService tracker(world.storage);
             // The tracker is driven by hand: the session id is set first, then a single tick is
             // run and awaited, with no wait for a timer.
             tracker._ensureSessionUuid();
             await(tracker._tick());
             // A time that was never stored reads as 0, so a value above 0 means this report got
             // its reply.
             const bool recorded =
                 world.storage.getSetting<qint64>(QStringLiteral("usage_last_ping_ms"), 0).value_or(0) > 0;
             // A background report: the user is shown nothing either way; the time of one that
             // got a reply is kept.
             return sessionOr(world,
                              recorded ? Outcome::done("report recorded") : Outcome::unread("not recorded"));
         }});
    rows.push_back({"FeedbackSend", "POST", "/api/feedback.php", false, [](World&) {
                        const bool sent = await(FeedbackService::sendFeedback(
                            QStringLiteral("a@b.c"), QStringLiteral("Bravo"), QStringLiteral("idea")));
                        // lastError() is static and tells of the service, not of one call, so it
                        // is read right after the send it belongs to.
                        return sent ? Outcome::done("sent")
                                    : Outcome::failed(FeedbackService::lastError().value_or(QString()));
                    }});
    rows.push_back(
        {"FeedbackPrompt", "GET", "/api/feedback.php?action=prompt-active", true,
         [](World& world) {
             // Asked with the token of the world's account. A missing prompt alone does not tell
             // why, so sessionOr() looks whether the session was refused before the row settles
             // for "unread".
             const std::optional<Json> prompt = await(FeedbackService::fetchActivePrompt(tokenOf(world)));
             // An invitation: without one nothing is shown and nothing is claimed.
             return prompt ? Outcome::done("prompt shown") : sessionOr(world, Outcome::unread("no prompt"));
         },
         [](World& world) {
             world.web().on(
                 "GET", "/api/feedback.php?action=prompt-active",
                 Reply::json(Json{{"ok", true}, {"prompt", {{"id", 3}, {"question", "Alors ?"}}}}));
         }});
    rows.push_back(
        {"Chat", "POST", "/api/ai.php?action=chat", true, [](World& world) {
             const QList<AiChatMessage> messages = {
                 AiChatMessage{QStringLiteral("user"), QStringLiteral("Salut"), nowMicros(), {}, {}}};
             const QString answer = await(AiChatService::sendMessage(tokenOf(world), messages, {}));
             // sendMessage() gives back one text for answers and failures alike. "Bonjour" is the
             // answer expected from the service; any other text is taken as what the user is told
             // about the failure.
             return answer == QStringLiteral("Bonjour") ? Outcome::done("answered") : Outcome::failed(answer);
         }});
    rows.push_back({"UpdateManifest", "GET", "/update.json", false, [](World&) {
                        const UpdateCheckResult result = await(UpdateService::checkForUpdateResult());
                        // Our own version and a new one both count as checked; only Failed comes
                        // with a text to show.
                        if (result.status != UpdateCheckStatus::Failed) return Outcome::done("checked");
                        return Outcome::failed(result.failure);
                    }});
    return rows;
}

// The rows are built when the tests are registered, before a world exists, so a row may touch its
// world only inside its functions.
INSTANTIATE_TEST_SUITE_P(Account, WebSweep, ::testing::ValuesIn(accountRows()), rowName);

}  // namespace account_rows
}  // namespace vantrel::testing::websweep
