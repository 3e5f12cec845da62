#include "tests/support/fake_web_service.h"

#include "app/config/api_endpoint.h"

#ifdef VANTREL_HAVE_HTTPLIB
#include <httplib.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vantrel::testing {

std::optional<std::string> FakeWebService::Request::header(const std::string& name) const {
    const auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(name)) return value;
    return std::nullopt;
}

std::optional<std::string> FakeWebService::Request::param(const std::string& name) const {
    const auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

FakeWebService::Json FakeWebService::Request::json() const {
    return Json::parse(body, nullptr, false);
}

FakeWebService::Reply FakeWebService::Reply::json(const Json& value, int status) {
    Reply r;
    r.status = status;
    r.body = value.dump();
    return r;
}

FakeWebService::Reply FakeWebService::Reply::html(int status, std::string page) {
    return text(status, std::move(page), "text/html; charset=utf-8");
}

FakeWebService::Reply FakeWebService::Reply::text(int status, std::string body, std::string contentType) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

FakeWebService::Reply FakeWebService::Reply::silence() {
    Reply r;
    r.hang = true;
    return r;
}

#ifdef VANTREL_HAVE_HTTPLIB

namespace {

struct Route {
    std::string method;
    std::string path;
    std::map<std::string, std::string> params;
    FakeWebService::Handler handler;
};

Route parseRoute(const std::string& method, const std::string& route) {
    Route r;
    r.method = method;
    const auto q = route.find('?');
    r.path = route.substr(0, q);
    if (q != std::string::npos) {
        std::string query = route.substr(q + 1);
        size_t start = 0;
        while (start <= query.size()) {
            const size_t end = std::min(query.find('&', start), query.size());
            const std::string pair = query.substr(start, end - start);
            if (!pair.empty()) {
                const auto eq = pair.find('=');
                r.params[pair.substr(0, eq)] = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
            }
            start = end + 1;
        }
    }
    return r;
}

}  // namespace

struct FakeWebService::Impl {
    httplib::Server server;
    std::thread thread;
    int port = -1;
    bool pointClientsHere = true;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::vector<Route> routes;
    std::vector<Request> log;

    void add(Route route) {
        std::lock_guard lock(mutex);
        const auto same = std::find_if(routes.begin(), routes.end(), [&](const Route& r) {
            return r.method == route.method && r.path == route.path && r.params == route.params;
        });
        if (same != routes.end())
            *same = std::move(route);
        else
            routes.push_back(std::move(route));
    }

    std::optional<Handler> find(const Request& request) const {
        std::lock_guard lock(mutex);
        const Route* best = nullptr;
        for (const Route& r : routes) {
            if (r.method != request.method || r.path != request.path) continue;
            const bool matches = std::all_of(r.params.begin(), r.params.end(), [&](const auto& kv) {
                return request.param(kv.first) == kv.second;
            });
            if (matches && (!best || r.params.size() > best->params.size())) best = &r;
        }
        if (!best) return std::nullopt;
        return best->handler;
    }

    void serve(const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = in.method;
        request.path = in.path;
        for (const auto& [k, v] : in.params) request.params.emplace(k, v);
        for (const auto& [k, v] : in.headers) {
            // Bookkeeping headers of the HTTP library itself, not sent by the client.
            if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
            request.headers.emplace_back(k, v);
        }
        request.body = in.body;
        {
            std::lock_guard lock(mutex);
            log.push_back(request);
        }
        const std::optional<Handler> handler = find(request);
        Reply reply =
            handler ? (*handler)(request) : Reply::json(Json{{"ok", false}, {"error", "not found"}}, 404);
        if (reply.hang || reply.delay.count() > 0) {
            std::unique_lock lock(mutex);
            if (reply.hang)
                wake.wait(lock, [this] { return stopping; });
            else
                wake.wait_for(lock, reply.delay, [this] { return stopping; });
        }
        out.status = reply.status;
        out.set_content(reply.body, reply.contentType.c_str());
    }
};

FakeWebService::FakeWebService(bool pointClientsHere) : _impl(std::make_unique<Impl>()) {
    _impl->pointClientsHere = pointClientsHere;
    const auto handler = [impl = _impl.get()](const httplib::Request& in, httplib::Response& out) {
        impl->serve(in, out);
    };
    _impl->server.Get(".*", handler);
    _impl->server.Post(".*", handler);
    _impl->server.Put(".*", handler);
    _impl->server.Delete(".*", handler);
    _impl->server.Patch(".*", handler);

    // Documented paths with plausible answers; tests replace what they need.
    on("POST", "/api/account.php?action=login",
       Reply::json({{"ok", true}, {"token", "fake-token"}, {"user", {{"username", "fake-user"}}}}));
    on("GET", "/api/account.php?action=me",
       Reply::json({{"ok", true}, {"user", {{"username", "fake-user"}}}}));
    on("POST", "/api/account.php?action=logout", Reply::json({{"ok", true}}));
    on("GET", "/api/account.php?action=discord-oauth-url",
       Reply::json(
           {{"ok", true}, {"url", "https://discord.example/oauth2/authorize"}, {"poll_id", "poll-1"}}));
    on("GET", "/api/account.php?action=discord-poll", Reply::json({{"ready", false}}));
    on("GET", "/api/account.php?action=my-benchmarks",
       Reply::json({{"ok", true}, {"success", true}, {"items", Json::array()}}));
    on("POST", "/api/account.php?action=submit-benchmark",
       Reply::json({{"ok", true}, {"compare_url", "https://vantrel.example/compare/1"}}));
    on("POST", "/api/account.php?action=delete-benchmark", Reply::json({{"ok", true}}));
    on("POST", "/api/heartbeat.php", Reply::json({{"ok", true}, {"online", 1}}));
    on("POST", "/api/app-usage.php", Reply::json({{"ok", true}}));
    on("POST", "/api/feedback.php", Reply::json({{"ok", true}}));
    on("GET", "/api/feedback.php?action=prompt-active", Reply::json({{"ok", true}, {"prompt", nullptr}}));
    on("GET", "/api/notifications.php?action=list", Reply::json({{"ok", true}, {"items", Json::array()}}));
    on("POST", "/api/notifications.php?action=read", Reply::json({{"ok", true}}));
    on("POST", "/api/ai.php?action=chat", Reply::json({{"ok", true}, {"response", "Bonjour"}}));
    on("POST", "/api/speedtest.php", Reply::json({{"success", true}, {"message", "ok"}}));
    on("GET", "/update.json",
       Reply::json({{"latest_version", "1.1.5 BÊTA"},
                    {"changelog", Json::array()},
                    {"download_url", ""},
                    {"mandatory", false}}));

    // One request per connection: a client that keeps its connection open must not hold the
    // server's stop for the keep-alive wait.
    _impl->server.set_keep_alive_max_count(1);
    _impl->port = _impl->server.bind_to_any_port("127.0.0.1");
    if (_impl->port <= 0) throw std::runtime_error("fake web service: no free port");
    _impl->thread = std::thread([impl = _impl.get()] { impl->server.listen_after_bind(); });
    while (!_impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (pointClientsHere) ApiEndpoint::setBaseUrlOverride(baseUrl());
}

FakeWebService::~FakeWebService() {
    if (_impl->pointClientsHere) ApiEndpoint::setBaseUrlOverride(std::nullopt);
    {
        std::lock_guard lock(_impl->mutex);
        _impl->stopping = true;
    }
    _impl->wake.notify_all();
    _impl->server.stop();
    if (_impl->thread.joinable()) _impl->thread.join();
}

bool FakeWebService::available() {
    return true;
}
int FakeWebService::port() const {
    return _impl->port;
}
QString FakeWebService::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_impl->port);
}

void FakeWebService::on(const std::string& method, const std::string& route, Handler handler) {
    Route r = parseRoute(method, route);
    r.handler = std::move(handler);
    _impl->add(std::move(r));
}

void FakeWebService::on(const std::string& method, const std::string& route, Reply reply) {
    on(method, route, [reply](const Request&) { return reply; });
}

std::vector<FakeWebService::Request> FakeWebService::requests() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->log;
}

std::vector<FakeWebService::Request> FakeWebService::requestsTo(const std::string& path,
                                                                const std::string& action) const {
    std::vector<Request> out;
    for (Request& r : requests())
        if (r.path == path && (action.empty() || r.param("action") == action)) out.push_back(std::move(r));
    return out;
}

std::optional<FakeWebService::Request> FakeWebService::lastRequest() const {
    std::lock_guard lock(_impl->mutex);
    if (_impl->log.empty()) return std::nullopt;
    return _impl->log.back();
}

void FakeWebService::clearRequests() {
    std::lock_guard lock(_impl->mutex);
    _impl->log.clear();
}

#else  // without cpp-httplib the fake cannot run; tests skip themselves through available()

struct FakeWebService::Impl {};
FakeWebService::FakeWebService(bool) {
    throw std::runtime_error("fake web service: built without cpp-httplib");
}
FakeWebService::~FakeWebService() = default;
bool FakeWebService::available() {
    return false;
}
int FakeWebService::port() const {
    return -1;
}
QString FakeWebService::baseUrl() const {
    return {};
}
void FakeWebService::on(const std::string&, const std::string&, Handler) {}
void FakeWebService::on(const std::string&, const std::string&, Reply) {}
std::vector<FakeWebService::Request> FakeWebService::requests() const {
    return {};
}
std::vector<FakeWebService::Request> FakeWebService::requestsTo(const std::string&,
                                                                const std::string&) const {
    return {};
}
std::optional<FakeWebService::Request> FakeWebService::lastRequest() const {
    return std::nullopt;
}
void FakeWebService::clearRequests() {}

#endif

}  // namespace vantrel::testing
