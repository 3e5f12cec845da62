#pragma once

// The web sweep: every request the application sends to its web service is a row, run once in a world
// where the service answers it well, then once for each way the service can fail it: HTTP 500, HTTP 503,
// HTTP 401, a body of the wrong shape, and no server at all. What the user is told afterwards (the
// service's result, the state object's or the screen's message) must never read as success, never as
// "nothing" for an error, and must name the failure: the service refused, it cannot be reached, the
// session expired. A row whose request carries the account's token must end the session visibly on a 401.
#include "app/services/icon_service.h"
#include "app/services/launcher_service.h"
#include "app/services/storage_service.h"
#include "app/services/vantrel_provider.h"
#include "app/services/voice_service.h"
#include "tests/support/async.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/temp_home.h"

#include <QString>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::testing::websweep {

enum class Reads {
    Done,    // success: a value read, an action confirmed, a list shown as current
    Failed,  // a failure the user is told, in words that name it
    Unread,  // a background reading that shows nothing and claims nothing (the online count)
};

struct Outcome {
    Reads reads = Reads::Unread;
    std::string said;  // what the user is shown, or the value read

    static Outcome done(std::string said = {}) { return {Reads::Done, std::move(said)}; }
    static Outcome failed(const QString& said) { return {Reads::Failed, said.toStdString()}; }
    static Outcome unread(std::string said = {}) { return {Reads::Unread, std::move(said)}; }
};

// The ways a request is failed, in turn.
enum class Answer { Status500, Status503, Status401, WrongShape, NoServer };
const char* answerName(Answer answer);

// One run's world: a temporary home, the store, a state object signed in with kToken, and the fake web
// service answering every request well until a row's answer replaces one.
class World {
public:
    static constexpr char kToken[] = "tok-sweep-1f2e";

    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    FakeWebService& web() { return *_web; }
    // The service answers `method route` as `answer` from now on; NoServer stops the whole service.
    void fail(const std::string& method, const std::string& route, Answer answer);

    TempHome home;
    StorageService storage;
    std::unique_ptr<VantrelProvider> provider;
    // What a row's `before` made for its `run` (a service holding the list it received).
    std::shared_ptr<void> kept;

private:
    class NullLauncher : public LauncherService {
    public:
        QCoro::Task<LaunchOutcome> launchAppWithCause(AppItem) override { co_return LaunchOutcome{}; }
    };
    std::unique_ptr<FakeWebService> _web;
    NullLauncher _launcher;
    VoiceService _voice;
};

struct Row {
    std::string name;    // the test's name
    std::string method;  // the request, as the fake service routes it
    std::string route;
    // Sent with the account's token: a 401 must end the session and say so.
    bool carriesToken = false;
    // What the user is told after the request, from the service's result or the screen.
    std::function<Outcome(World&)> run;
    // Run before the answer is set: a success whose list or state must not pass for the failed one's.
    std::function<void(World&)> before = {};
};

inline void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// A failure that rightly tells the user nothing more precise, with the reason, reviewed.
struct Excuse {
    const char* row;
    Answer answer;
    const char* reason;
};
const std::vector<Excuse>& excuses();

// The requests the source scan finds, keyed "path" or "path?action=name", that have no row, with why.
struct Unswept {
    const char* request;
    const char* why;
};
const std::vector<Unswept>& unswept();

class WebSweep : public ::testing::TestWithParam<Row> {};

// The test's name; it also enters the row in rows(), which the source scan compares with the requests.
std::string rowName(const ::testing::TestParamInfo<Row>& info);
const std::vector<Row>& rows();
// "path" or "path?action=name" of a route.
std::string requestKey(const std::string& route);

}  // namespace vantrel::testing::websweep
