/*
 * Runs a row's request first in a World whose fake service answers well, then in a new World per
 * failing answer, and judges the Outcome that the row's run returns. rowName copies the rows into
 * a shared list while gtest names the tests, so rows() is filled before the tests start.
 * World::fail swaps one route's reply or stops the service; namesTheFailure, the session check and
 * the excuses then decide whether the result is held, excused or a test failure. The counts gather
 * in one Figures object, printed when the run ends.
 */
#include "tests/app/web_sweep/web_sweep.h"

#include "app/config/api_endpoint.h"
#include "app/services/web_client.h"

#include <QRegularExpression>

#include <chrono>
#include <iostream>

namespace vantrel::testing::websweep {

using Json = FakeWebService::Json;
using Reply = FakeWebService::Reply;

const char* answerName(Answer answer) {
    switch (answer) {
        case Answer::Status500:
            return "HTTP 500";
        case Answer::Status503:
            return "HTTP 503";
        case Answer::Status401:
            return "HTTP 401";
        case Answer::WrongShape:
            return "a body of the wrong shape";
        case Answer::NoServer:
            return "no server";
    }
    // Reached for a value outside the enumerators; without a default case, compilers can warn when
    // a new Answer is not handled here.
    return "?";
}

World::World() : _web(std::make_unique<FakeWebService>()) {
    // Short limits: the world answers at once, and a run that waits for nothing ends quickly.
    setWebTimeoutCapForTesting(std::chrono::milliseconds(3000));
    // The order matters: the store is initialised before the token and user are written, and both
    // are in it before the provider is built on it, so that the provider starts signed in.
    await(storage.initialize());
    storage.setAccountToken(QString::fromLatin1(kToken));
    storage.setAccountUser(QStringLiteral("fake-user"));
    VantrelProvider::Options options;
    provider = std::make_unique<VantrelProvider>(storage, _launcher, _voice, nullptr, options);
    await(provider->initialized());
}

World::~World() {
    // The provider goes first because it was given the launcher and the voice service, which are
    // declared after it and would otherwise be destroyed before it. The two static overrides are
    // cleared last so that they do not leak into the next world.
    provider.reset();
    _web.reset();
    ApiEndpoint::setBaseUrlOverride(std::nullopt);
    setWebTimeoutCapForTesting(std::nullopt);
}

void World::fail(const std::string& method, const std::string& route, Answer answer) {
    switch (answer) {
        case Answer::Status500:
            _web->on(method, route, Reply::json(Json{{"ok", false}, {"error", "panne interne"}}, 500));
            return;
        case Answer::Status503:
            _web->on(method, route, Reply::html(503));
            return;
        case Answer::Status401:
            _web->on(method, route, Reply::json(Json{{"ok", false}, {"error", "unauthorized"}}, 401));
            return;
        case Answer::WrongShape:
            _web->on(method, route, Reply::json(Json::array({"inattendu", 42})));
            return;
        case Answer::NoServer: {
            // Nobody listens on the service's port any more: the connection is refused.
            const QString address = _web->baseUrl();
            // The address is copied before this reset destroys the object that gives it; the
            // override then keeps requests aimed at the closed port.
            _web.reset();
            ApiEndpoint::setBaseUrlOverride(address);
            return;
        }
    }
}

namespace {

std::vector<Row>& rowList() {
    static std::vector<Row> list;
    return list;
}

struct Figures {
    int requests = 0;
    int answered = 0;
    int held = 0;
    int excused = 0;
};
Figures& figures() {
    static Figures f;
    return f;
}

const char* readsName(Reads reads) {
    switch (reads) {
        case Reads::Done:
            return "done";
        case Reads::Failed:
            return "failed";
        case Reads::Unread:
            return "unread";
    }
    return "?";
}

// The words that name each failure, in what the user is told.
bool namesTheFailure(Answer answer, bool carriesToken, const std::string& said) {
    const QString text = QString::fromStdString(said);
    // Searches anywhere in the text and ignores case, so a stem is enough: "refus" also matches
    // "Refusé".
    auto holds = [&text](const char* pattern) {
        return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption)
            .match(text)
            .hasMatch();
    };
    switch (answer) {
        case Answer::Status500:
            return holds("HTTP 500|refus");
        case Answer::Status503:
            return holds("HTTP 503|refus|indisponible");
        case Answer::Status401:
            // Without the account's token, the 401 refuses the request itself: its own words (a Discord
            // token refused) or the service's refusal.
            return carriesToken ? holds("session") : holds("HTTP 401|refus|invalide|expir|unauthorized");
        case Answer::WrongShape:
            return holds("illisible|invalide|inattendu");
        case Answer::NoServer:
            return holds("injoignable");
    }
    return false;
}

const Excuse* excuseFor(const std::string& row, Answer answer) {
    for (const Excuse& e : excuses())
        if (e.row == row && e.answer == answer) return &e;
    return nullptr;
}

// Must build the same key as requestKey, since the test compares the two: a request without an
// action is known by its path alone.
std::string sentKey(const FakeWebService::Request& request) {
    const std::string action = request.param("action").value_or("");
    return action.empty() ? request.path : request.path + "?action=" + action;
}

// A new Answer must be added here too, or the sweep does not try it.
constexpr Answer kAnswers[] = {Answer::Status500, Answer::Status503, Answer::Status401, Answer::WrongShape,
                               Answer::NoServer};

}  // namespace

const std::vector<Row>& rows() {
    return rowList();
}

// gtest calls this for each row and each TEST_P of the suite, so a second TEST_P would enter the
// rows again.
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    rowList().push_back(info.param);
    return info.param.name;
}

// Parameters other than action are dropped: "/api/speedtest.php?limit=500" gives
// "/api/speedtest.php", while "/api/account.php?action=my-benchmarks" stays whole.
std::string requestKey(const std::string& route) {
    const auto q = route.find('?');
    if (q == std::string::npos) return route;
    const std::string path = route.substr(0, q);
    static const QRegularExpression kAction(QStringLiteral("(?:^|&)action=([\\w-]+)"));
    const auto m = kAction.match(QString::fromStdString(route.substr(q + 1)));
    return m.hasMatch() ? path + "?action=" + m.captured(1).toStdString() : path;
}

TEST_P(WebSweep, EveryFailedRequestIsToldApartFromSuccess) {
    const Row& row = GetParam();
    {
        World happy;
        if (row.before) row.before(happy);
        // Forgets what the setup and `before` sent, so that the check below proves that `run`
        // itself made the request.
        happy.web().clearRequests();
        const Outcome outcome = row.run(happy);
        ASSERT_EQ(outcome.reads, Reads::Done)
            << "the happy world does not succeed (" << readsName(outcome.reads) << ": " << outcome.said
            << "), so its failures prove nothing";
        bool sent = false;
        for (const auto& r : happy.web().requests())
            sent = sent || (r.method == row.method && sentKey(r) == requestKey(row.route));
        ASSERT_TRUE(sent) << "the row never sent " << row.method << " " << row.route;
    }
    ++figures().requests;
    for (const Answer answer : kAnswers) {
        World world;
        // Runs while the service still answers well, so that a list or state left by this success
        // can be caught passing for the failed request's result.
        if (row.before) row.before(world);
        world.fail(row.method, row.route, answer);
        const Outcome outcome = row.run(world);
        ++figures().answered;
        std::string fault;
        // The first fault found is the one reported. An Unread outcome passes the first two
        // checks, so it can fail here solely through the session check on a 401.
        if (outcome.reads == Reads::Done)
            fault = "still reads as done: " + outcome.said;
        else if (outcome.reads == Reads::Failed && !namesTheFailure(answer, row.carriesToken, outcome.said))
            fault = "does not name the failure: " + outcome.said;
        else if (answer == Answer::Status401 && row.carriesToken &&
                 (world.provider->isAccountLoggedIn() || !world.provider->sessionExpiredNotice()))
            fault = "the session the service refused is not ended with a word";
        if (fault.empty()) {
            ++figures().held;
            continue;
        }
        // Excuses are looked up after a fault is found, so an excused answer that passes the
        // checks counts as held.
        if (excuseFor(row.name, answer)) {
            ++figures().excused;
            continue;
        }
        ADD_FAILURE() << row.method << " " << row.route << " answered with " << answerName(answer) << "\n  "
                      << fault;
    }
}

namespace {

class SweepFigures final : public ::testing::Environment {
public:
    void TearDown() override {
        const Figures& f = figures();
        if (f.requests == 0) return;
        std::cout << "[web sweep] " << f.requests << " requests, " << f.answered
                  << " failed answers: " << f.held << " held, " << f.excused << " excused" << std::endl;
    }
};
// The initialiser registers the environment before main; gtest owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const kSweepFigures =
    ::testing::AddGlobalTestEnvironment(new SweepFigures);

}  // namespace

}  // namespace vantrel::testing::websweep
