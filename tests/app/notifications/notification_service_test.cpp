/*
 * Drives NotificationService against a fake web service and checks what a poll changes: the list
 * kept, the announcements handed to the callback, the last seen id in storage, and the fetch state
 * with its message. Most tests set a reply for a route, await _poll or markRead, then look at the
 * service and at the requests the fake recorded. A reply set again for the same route takes the
 * place of the earlier one, which is how a test goes from a good answer to a bad one. The timer is
 * tried separately, with very short delays.
 */
#include "app/services/notification_service.h"
#include "app/services/storage_service.h"
#include "app/services/web_client.h"
#include "tests/support/async.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace vantrel {
namespace {

using testing::FakeWebService;
using Reply = FakeWebService::Reply;
using WireJson = FakeWebService::Json;

const char* kListRoute = "/api/notifications.php?action=list";
const char* kReadRoute = "/api/notifications.php?action=read";

WireJson item(std::int64_t id, bool read, const char* title = "t") {
    return WireJson{{"id", id},
                    {"title", title},
                    {"body", "b"},
                    {"severity", "info"},
                    {"created_at", "2026-01-02 03:04:05"},
                    {"read", read}};
}

// Wraps the entries in the envelope the service expects, where ok must be the JSON value true and
// items an array.
WireJson listOf(std::initializer_list<WireJson> items) {
    WireJson list = WireJson::array();
    for (const auto& i : items) list.push_back(i);
    return WireJson{{"ok", true}, {"items", list}};
}

class NotificationServiceTest : public ::testing::Test {
protected:
    // Storage is initialised before the token goes in, and a token must be there for a poll to
    // send anything. The 700 ms cap keeps the tests with a silent server short. Fresh
    // announcements pile up in popped over several polls, so a test that polls twice clears it in
    // between.
    void SetUp() override {
        web = std::make_unique<FakeWebService>();
        setWebTimeoutCapForTesting(std::chrono::milliseconds(700));
        testing::await(storage.initialize());
        storage.setAccountToken(QStringLiteral("tok-123"));
        service.setOnNew([this](const QList<VantrelNotification>& fresh) { popped.append(fresh); });
    }
    // The cap is set through a free function and not on the fixture's own objects, so it is lifted
    // here to keep it from reaching later tests.
    void TearDown() override { setWebTimeoutCapForTesting(std::nullopt); }

    // A setting that was never stored reads as 0, so on a first poll any unread announcement with
    // a positive id is new.
    std::int64_t lastSeen() const {
        return storage.getSettingValue(QStringLiteral("notifications_last_seen_id"))
            .value_or(QVariant())
            .toLongLong();
    }
    QList<std::int64_t> ids(const QList<VantrelNotification>& list) const {
        QList<std::int64_t> out;
        for (const auto& n : list) out << n.id;
        return out;
    }

    // The order of these members matters: home exists before storage is built, and service, which
    // is given storage, comes after it and is destroyed before it.
    testing::TempHome home;
    std::unique_ptr<FakeWebService> web;
    StorageService storage;
    NotificationService service{storage};
    QList<VantrelNotification> popped;
};

TEST_F(NotificationServiceTest, OnlyUnreadAboveTheLastSeenIdAreNew) {
    // With 10 as the last seen id, 12 is new, 11 is above it but already read, and 9 is unread but
    // below it. The unread count ignores the last seen id, so 12 and 9 make 2.
    storage.setSetting(QStringLiteral("notifications_last_seen_id"), QVariant::fromValue<qlonglong>(10));
    web->on("GET", kListRoute, Reply::json(listOf({item(12, false), item(11, true), item(9, false)})));
    QSignalSpy changed(&service, &NotificationService::changed);
    testing::await(service._poll());
    EXPECT_EQ(ids(popped), QList<std::int64_t>({12}));
    EXPECT_EQ(lastSeen(), 12);
    EXPECT_EQ(ids(service.items()), QList<std::int64_t>({12, 11, 9}));
    EXPECT_EQ(service.unreadCount(), 2);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(NotificationServiceTest, NothingNewLeavesTheLastSeenIdAlone) {
    storage.setSetting(QStringLiteral("notifications_last_seen_id"), QVariant::fromValue<qlonglong>(10));
    // 15 is above 10 but read, so it is not new and the last seen id stays at 10: it follows the
    // announcements reported, not the highest id in the list.
    web->on("GET", kListRoute, Reply::json(listOf({item(15, true), item(8, false)})));
    testing::await(service._poll());
    EXPECT_TRUE(popped.isEmpty());
    EXPECT_EQ(lastSeen(), 10);
    EXPECT_EQ(service.items().size(), 2);  // the list is still kept for the screens
}

TEST_F(NotificationServiceTest, AnnouncementsAlreadyReportedAreNotNewAgain) {
    web->on("GET", kListRoute, Reply::json(listOf({item(5, false), item(4, false)})));
    testing::await(service._poll());
    EXPECT_EQ(ids(popped), QList<std::int64_t>({5, 4}));
    EXPECT_EQ(lastSeen(), 5);
    popped.clear();
    // The same list comes back, but the last seen id is now 5, the higher of the two reported, so
    // neither 5 nor 4 is above it.
    testing::await(service._poll());
    EXPECT_TRUE(popped.isEmpty());
}

TEST_F(NotificationServiceTest, ListRequestCarriesOnlyTheBearer) {
    web->on("GET", kListRoute, Reply::json(listOf({})));
    testing::await(service._poll());
    const auto requests = web->requestsTo("/api/notifications.php", "list");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Authorization"), std::optional<std::string>("Bearer tok-123"));
    EXPECT_FALSE(requests[0].header("Content-Type").has_value());
}

TEST_F(NotificationServiceTest, WithoutATokenNothingIsSent) {
    storage.setAccountToken(QString());
    NotificationService quick(
        storage, NotificationService::Timing{std::chrono::milliseconds(1), std::chrono::milliseconds(5)});
    // pollFinished is emitted even when a poll sends nothing. Waiting for two of them shows that
    // the timer did run, so the empty request list at the end is not just a poll that had yet to
    // happen.
    QSignalSpy polls(&quick, &NotificationService::pollFinished);
    quick.start();
    quick.start();  // a second start does nothing more
    EXPECT_TRUE(polls.wait(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return polls.count() >= 2; }));
    testing::await(quick.markRead(1));
    testing::await(quick.markAllRead());
    EXPECT_TRUE(web->requests().empty());
}

TEST_F(NotificationServiceTest, PollsAfterStartAndThenPeriodically) {
    web->on("GET", kListRoute, Reply::json(listOf({})));
    NotificationService quick(
        storage, NotificationService::Timing{std::chrono::milliseconds(1), std::chrono::milliseconds(5)});
    QSignalSpy polls(&quick, &NotificationService::pollFinished);
    // 50 ms is far longer than both delays, so a timer already running would have shown itself.
    EXPECT_FALSE(polls.wait(50));  // nothing before start
    quick.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return polls.count() >= 3; }));
    // At least three and not exactly three, because another poll may already have sent its request
    // when the count is read.
    EXPECT_GE(web->requestsTo("/api/notifications.php", "list").size(), 3u);
}

struct BadReply {
    std::string name;
    Reply reply;
};
class NotificationBadReplies : public NotificationServiceTest,
                               public ::testing::WithParamInterface<BadReply> {};

// The good list with id 3 comes first so that there is something to lose. Several of the bad
// replies carry an unread 9: were one accepted, it would show in the list, in popped and in the
// last seen id.
TEST_P(NotificationBadReplies, KeepThePreviousListAndLastSeenId) {
    web->on("GET", kListRoute, Reply::json(listOf({item(3, false)})));
    testing::await(service._poll());
    ASSERT_EQ(service.items().size(), 1);
    popped.clear();
    web->on("GET", kListRoute, GetParam().reply);
    testing::await(service._poll());
    EXPECT_EQ(ids(service.items()), QList<std::int64_t>({3}));
    EXPECT_EQ(lastSeen(), 3);
    EXPECT_TRUE(popped.isEmpty());
    // The list kept is not the current one, and the failure says why.
    EXPECT_EQ(service.fetchState(), NotificationService::FetchState::Failed);
    EXPECT_FALSE(service.fetchError().isEmpty());
}

// A 201 fails even with a well-formed list, and so does ok given as the text "true". Silence ends
// through the cap set in SetUp.
INSTANTIATE_TEST_SUITE_P(
    Replies, NotificationBadReplies,
    ::testing::Values(
        BadReply{"ServerError", Reply::html(500)},
        BadReply{"Created", Reply::json(listOf({item(9, false)}), 201)},
        BadReply{"NotOk", Reply::json(WireJson{{"ok", false}, {"items", WireJson::array({item(9, false)})}})},
        BadReply{"OkAsText", Reply::json(WireJson{{"ok", "true"}, {"items", WireJson::array()}})},
        BadReply{"NotAnObject", Reply::json(WireJson::array({item(9, false)}))},
        BadReply{"ItemsNotAList", Reply::json(WireJson{{"ok", true}, {"items", "none"}})},
        BadReply{"Silence", Reply::silence()}),
    [](const auto& info) { return info.param.name; });

// Before the first answer nothing is known: no list, and no "none" either.
TEST_F(NotificationServiceTest, BeforeAnyPollTheListIsNotFetched) {
    EXPECT_EQ(service.fetchState(), NotificationService::FetchState::NotFetched);
    web->on("GET", kListRoute, Reply::json(listOf({})));
    testing::await(service._poll());
    EXPECT_EQ(service.fetchState(), NotificationService::FetchState::Loaded);
    // Another account: its list is not known yet.
    storage.setAccountToken(QStringLiteral("tok-other"));
    // No poll runs after the change of token: the state goes back to NotFetched by the change
    // alone.
    EXPECT_EQ(service.fetchState(), NotificationService::FetchState::NotFetched);
}

struct FailedList {
    const char* name;
    Reply reply;
    const char* says;
};

class NotificationFailedList : public NotificationServiceTest,
                               public ::testing::WithParamInterface<FailedList> {};

TEST_P(NotificationFailedList, SaysWhy) {
    web->on("GET", kListRoute, GetParam().reply);
    testing::await(service._poll());
    EXPECT_EQ(service.fetchState(), NotificationService::FetchState::Failed);
    EXPECT_EQ(service.fetchError(), QString::fromUtf8(GetParam().says));
}

// The server's own error text is added to the refusal when there is one, with the HTTP status
// unless the refusal came in a 200 body. A 401 gets the session message instead, and its
// "unauthorized" is not shown.
INSTANTIATE_TEST_SUITE_P(
    Replies, NotificationFailedList,
    ::testing::Values(
        FailedList{"ServerError", Reply::json(WireJson{{"error", "panne"}}, 500),
                   "Le service Vantrel a refusé la demande (HTTP 500 : panne)."},
        FailedList{"Unavailable", Reply::html(503), "Le service Vantrel a refusé la demande (HTTP 503)."},
        FailedList{"SessionRefused", Reply::json(WireJson{{"error", "unauthorized"}}, 401),
                   "Votre session a expiré : reconnectez-vous à votre compte Vantrel."},
        FailedList{"WrongShape", Reply::json(WireJson::array({1})),
                   "Réponse illisible du service Vantrel (HTTP 200)."},
        FailedList{"RefusedInTheBody", Reply::json(WireJson{{"ok", false}, {"error", "compte suspendu"}}),
                   "Le service Vantrel a refusé la demande (compte suspendu)."},
        FailedList{"Silence", Reply::silence(), "Le service Vantrel n'a pas répondu à temps."}),
    [](const auto& info) { return std::string(info.param.name); });

// 7 and "x" are not objects, so two entries are left out. An answer without items is an empty
// list, not a failure as items of the wrong type are, and the count starts again with each of
// these polls: 2, then 0.
TEST_F(NotificationServiceTest, MissingItemsAndStrayMembersAreLeftOutAndCounted) {
    web->on("GET", kListRoute,
            Reply::json(WireJson{{"ok", true}, {"items", WireJson::array({7, item(2, false), "x"})}}));
    testing::await(service._poll());
    EXPECT_EQ(ids(service.items()), QList<std::int64_t>({2}));
    EXPECT_EQ(service.leftOut(), 2);
    web->on("GET", kListRoute, Reply::json(WireJson{{"ok", true}}));
    testing::await(service._poll());
    EXPECT_TRUE(service.items().isEmpty());
    EXPECT_EQ(service.leftOut(), 0);
}

struct MalformedAnnouncement {
    const char* name;
    WireJson entry;
};

class NotificationMalformedEntry : public NotificationServiceTest,
                                   public ::testing::WithParamInterface<MalformedAnnouncement> {};

// One announcement that cannot be read never hides the others: it is left out and counted, the list
// is read, and the new ones still pop up.
TEST_P(NotificationMalformedEntry, IsLeftOutAndCountedBesideTheGoodOnes) {
    // The bad entry sits between two good ones, so a reader that stopped at it would lose 4. Only
    // 9 pops up, since 4 is already read.
    web->on("GET", kListRoute, Reply::json(listOf({item(9, false), GetParam().entry, item(4, true)})));
    testing::await(service._poll());
    EXPECT_EQ(service.fetchState(), NotificationService::FetchState::Loaded);
    EXPECT_EQ(ids(service.items()), QList<std::int64_t>({9, 4}));
    EXPECT_EQ(service.leftOut(), 1);
    EXPECT_EQ(ids(popped), QList<std::int64_t>({9}));
    EXPECT_EQ(lastSeen(), 9);
}

// The numeric ids are refused for their range: 1e300 fits no 64-bit integer, and
// 18446744073709551615 is 2^64 - 1, which would turn into -1 if forced into a signed one. The list
// holds a valid announcement, but nested entries are not unwrapped.
INSTANTIATE_TEST_SUITE_P(
    Entries, NotificationMalformedEntry,
    ::testing::Values(MalformedAnnouncement{"NoId", WireJson{{"title", "x"}}},
                      MalformedAnnouncement{"IdAsText", WireJson{{"id", "10"}, {"title", "x"}}},
                      MalformedAnnouncement{"IdNull", WireJson{{"id", nullptr}, {"title", "x"}}},
                      MalformedAnnouncement{"IdAnObject", WireJson{{"id", WireJson::object()}}},
                      MalformedAnnouncement{"IdBeyond64Bits", WireJson{{"id", 1e300}, {"title", "x"}}},
                      MalformedAnnouncement{"IdUnsignedBeyondInt64",
                                            WireJson{{"id", std::uint64_t(18446744073709551615ULL)}}},
                      MalformedAnnouncement{"ANumber", WireJson(7)},
                      MalformedAnnouncement{"AText", WireJson("x")},
                      MalformedAnnouncement{"Null", WireJson(nullptr)},
                      MalformedAnnouncement{"AList", WireJson::array({item(5, false)})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotificationServiceTest, MarkReadSendsTheIdAsAnIntegerAndUpdatesTheList) {
    web->on("GET", kListRoute, Reply::json(listOf({item(12, false), item(11, false)})));
    testing::await(service._poll());
    // A refusal marks nothing read, and says why.
    web->on("POST", kReadRoute, Reply::html(500));
    testing::await(service.markRead(12));
    EXPECT_FALSE(service.items()[0].read);
    EXPECT_EQ(service.readError(), QStringLiteral("Le service Vantrel a refusé la demande (HTTP 500)."));
    web->on("POST", kReadRoute, Reply::json(WireJson{{"ok", true}}));
    testing::await(service.markRead(12));
    EXPECT_TRUE(service.readError().isEmpty());
    const auto requests = web->requestsTo("/api/notifications.php", "read");
    // The refused attempt is recorded too, so requests[0] is the one answered with 500 and
    // requests[1] the one that succeeded.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, R"({"id":12})");
    EXPECT_EQ(requests[0].header("Content-Type"), std::optional<std::string>("application/json"));
    EXPECT_EQ(requests[0].header("Authorization"), std::optional<std::string>("Bearer tok-123"));
    EXPECT_TRUE(service.items()[0].read);
    EXPECT_FALSE(service.items()[1].read);
    EXPECT_EQ(service.unreadCount(), 1);

    web->on("POST", kReadRoute, Reply::json(WireJson{{"ok", true}}));
    // No list is fetched again after marking: the unread count goes from 2 to 1 to 0 on the copy
    // the service holds. A single id is sent as a number, all of them as the text "all".
    testing::await(service.markAllRead());
    EXPECT_EQ(web->requestsTo("/api/notifications.php", "read").back().body, R"({"id":"all"})");
    EXPECT_EQ(service.unreadCount(), 0);
}

TEST_F(NotificationServiceTest, MarkReadWithoutAnAnswerChangesNothing) {
    web->on("GET", kListRoute, Reply::json(listOf({item(12, false)})));
    testing::await(service._poll());
    web->on("POST", kReadRoute, Reply::silence());
    // The await ends once the capped wait runs out. Without a confirmation from the server the
    // local copy must stay unread.
    testing::await(service.markRead(12));
    EXPECT_FALSE(service.items()[0].read);
    EXPECT_EQ(service.unreadCount(), 1);
}

TEST_F(NotificationServiceTest, AnErrorInTheCallbackDoesNotStopThePoll) {
    // This takes the place of the callback from SetUp, so popped stays empty here. The exception
    // must not leave _poll, and the last seen id is still stored, so the same announcement is not
    // reported again at the next poll.
    service.setOnNew([](const QList<VantrelNotification>&) { throw std::runtime_error("popup failed"); });
    web->on("GET", kListRoute, Reply::json(listOf({item(1, false)})));
    EXPECT_NO_THROW(testing::await(service._poll()));
    EXPECT_EQ(lastSeen(), 1);
}

}  // namespace
}  // namespace vantrel
