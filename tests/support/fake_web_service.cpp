#include "tests/support/fake_web_service.h"

#include "app/config/api_endpoint.h"

#ifdef VANTREL_HAVE_HTTPLIB
#include <httplib.h>
#else
#ifdef _WIN32
#include <winsock2.h>
#endif

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <future>
#endif

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vantrel::testing {

// Header names compare without regard to case, so "content-type" finds "Content-Type". When a
// header was sent twice, the one stored first is returned.
std::optional<std::string> FakeWebService::Request::header(const std::string& name) const {
    const auto lower = [](std::string s) {
        // The unsigned char parameter matters: a byte above 127 passed to std::tolower as a
        // negative char is undefined behaviour.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(name)) return value;
    return std::nullopt;
}

// Tells an absent parameter (nullopt) from one with no value (empty string). Unlike header names,
// parameter names must match in case.
std::optional<std::string> FakeWebService::Request::param(const std::string& name) const {
    const auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    return it->second;
}

// Parsing with exceptions off: an empty or malformed body gives a discarded value, to be tested
// with is_discarded(), rather than an exception on a server thread.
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

FakeWebService::Reply FakeWebService::Reply::redirect(std::string location, int status) {
    Reply r = text(status, {});
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

// The serving thread waits until the service is destroyed, so a client sees no answer while the
// service lives and its own time-out has to end the call.
FakeWebService::Reply FakeWebService::Reply::silence() {
    Reply r;
    r.hang = true;
    return r;
}

// The future is shared so that each handler made from this object can wait on the same gate.
FakeWebService::HeldReply::HeldReply(Reply reply)
    : _reply(std::move(reply)), _opened(_gate.get_future().share()) {}

FakeWebService::HeldReply::~HeldReply() {
    release();
}

// The handler holds copies of the gate's future and the reply, not this object, so it stays usable
// after the HeldReply is gone. Once the gate is open, later requests are answered without a wait.
FakeWebService::Handler FakeWebService::HeldReply::handler() const {
    return [opened = _opened, reply = _reply](const Request&) {
        // The result is ignored: after a minute the reply goes out even if nobody released it.
        // This wait does not watch the service's stopping flag, so release the gate before
        // destroying the service, whose destructor otherwise waits for this handler.
        opened.wait_for(std::chrono::minutes(1));
        return reply;
    };
}

// May be called again, as the destructor does after an explicit release: a second set_value on the
// promise would throw.
void FakeWebService::HeldReply::release() {
    if (_released) return;
    _released = true;
    _gate.set_value();
}

namespace {

// The params are the ones a request must carry with these values; it may carry others too.
struct Route {
    std::string method;
    std::string path;
    std::map<std::string, std::string> params;
    FakeWebService::Handler handler;
};

// Splits "/api/account.php?action=login" into the path "/api/account.php" and the parameter action
// = "login". Nothing is percent-decoded here while request parameters are, so a route has to be
// written in its decoded form.
Route parseRoute(const std::string& method, const std::string& route) {
    Route r;
    r.method = method;
    const auto q = route.find('?');
    r.path = route.substr(0, q);
    if (q != std::string::npos) {
        std::string query = route.substr(q + 1);
        size_t start = 0;
        // Each round jumps past the separator. For "a=1&b=2" the pairs start at 0 and 4, and start
        // then becomes 8, beyond the size of 7. An empty pair, as after a trailing '&', is skipped
        // below.
        while (start <= query.size()) {
            const size_t end = std::min(query.find('&', start), query.size());
            const std::string pair = query.substr(start, end - start);
            if (!pair.empty()) {
                const auto eq = pair.find('=');
                // A name without '=' requires an empty value; a name given twice keeps its last
                // value.
                r.params[pair.substr(0, eq)] = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
            }
            start = end + 1;
        }
    }
    return r;
}

// A later registration for the same route replaces the earlier one.
void addRoute(std::vector<Route>& routes, std::mutex& mutex, Route route) {
    std::lock_guard lock(mutex);
    // The parameters are in a sorted map, so "?a=1&b=2" and "?b=2&a=1" count as the same route.
    const auto same = std::find_if(routes.begin(), routes.end(), [&](const Route& r) {
        return r.method == route.method && r.path == route.path && r.params == route.params;
    });
    if (same != routes.end())
        *same = std::move(route);
    else
        routes.push_back(std::move(route));
}

// The route with the most matching query parameters.
std::optional<FakeWebService::Handler> findRoute(const std::vector<Route>& routes, std::mutex& mutex,
                                                 const FakeWebService::Request& request) {
    std::lock_guard lock(mutex);
    const Route* best = nullptr;
    for (const Route& r : routes) {
        if (r.method != request.method || r.path != request.path) continue;
        // A route without parameters passes for whatever query the request has, which makes it the
        // fallback for its path. A parameter missing from the request never equals the wanted
        // value, not even an empty one.
        const bool matches = std::all_of(r.params.begin(), r.params.end(), [&](const auto& kv) {
            return request.param(kv.first) == kv.second;
        });
        // With routes "/x" and "/x?action=me", a request for "/x?action=me&page=2" takes the
        // second, 1 parameter against 0. On a tie the route registered first stays.
        if (matches && (!best || r.params.size() > best->params.size())) best = &r;
    }
    if (!best) return std::nullopt;
    // A copy, so the caller can run it after the lock is released: a handler may itself call on()
    // or requests() without a deadlock, and replacing the route cannot destroy a handler that is
    // running.
    return best->handler;
}

// Documented paths with plausible answers; tests replace what they need.
void addDefaultRoutes(FakeWebService& service) {
    using Reply = FakeWebService::Reply;
    using Json = FakeWebService::Json;
    // A test replaces one of these by registering the same method, path and query. Registering
    // only "/api/account.php" does not override them, because the routes that name an action have
    // more matching parameters.
    service.on("POST", "/api/account.php?action=login",
               Reply::json({{"ok", true}, {"token", "fake-token"}, {"user", {{"username", "fake-user"}}}}));
    service.on("GET", "/api/account.php?action=me",
               Reply::json({{"ok", true}, {"user", {{"username", "fake-user"}}}}));
    service.on("POST", "/api/account.php?action=logout", Reply::json({{"ok", true}}));
    service.on(
        "GET", "/api/account.php?action=discord-oauth-url",
        Reply::json(
            {{"ok", true}, {"url", "https://discord.example/oauth2/authorize"}, {"poll_id", "poll-1"}}));
    service.on("GET", "/api/account.php?action=discord-poll", Reply::json({{"ready", false}}));
    service.on("GET", "/api/account.php?action=my-benchmarks",
               Reply::json({{"ok", true}, {"success", true}, {"items", Json::array()}}));
    service.on("POST", "/api/account.php?action=submit-benchmark",
               Reply::json({{"ok", true}, {"compare_url", "https://vantrel.example/compare/1"}}));
    service.on("POST", "/api/account.php?action=delete-benchmark", Reply::json({{"ok", true}}));
    service.on("POST", "/api/heartbeat.php", Reply::json({{"ok", true}, {"online", 1}}));
    service.on("POST", "/api/app-usage.php", Reply::json({{"ok", true}}));
    service.on("POST", "/api/feedback.php", Reply::json({{"ok", true}}));
    service.on("GET", "/api/feedback.php?action=prompt-active",
               Reply::json({{"ok", true}, {"prompt", nullptr}}));
    service.on("GET", "/api/notifications.php?action=list",
               Reply::json({{"ok", true}, {"items", Json::array()}}));
    service.on("POST", "/api/notifications.php?action=read", Reply::json({{"ok", true}}));
    service.on("POST", "/api/ai.php?action=chat", Reply::json({{"ok", true}, {"response", "Bonjour"}}));
    service.on("POST", "/api/speedtest.php", Reply::json({{"success", true}, {"message", "ok"}}));
    // The limit is part of the route: with these defaults alone, a GET with another limit, or with
    // none, is answered 404.
    service.on("GET", "/api/speedtest.php?limit=500",
               Reply::json({{"success", true},
                            {"entries", Json::array({{{"username", "fake-user"},
                                                      {"download_mbps", 940.4},
                                                      {"upload_mbps", 512.0},
                                                      {"ping_ms", 8.2},
                                                      {"jitter_ms", 0.6}}})}}));
    service.on("GET", "/update.json",
               Reply::json({{"latest_version", "1.1.5 BÊTA"},
                            {"changelog", Json::array()},
                            {"download_url", ""},
                            {"mandatory", false}}));
}

}  // namespace

#ifdef VANTREL_HAVE_HTTPLIB

namespace {

// A listener's options with which no other socket can share its port: SO_REUSEADDR on POSIX (a port
// left in TIME_WAIT is taken again, a listening one never), exclusive use on Windows, where
// SO_REUSEADDR would let a second listener in.
void listenAlone(socket_t socket) {
    int on = 1;
#ifdef _WIN32
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
#else
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
}

}  // namespace

struct FakeWebService::Impl {
    httplib::Server server;
    std::thread thread;
    int port = -1;
    bool pointClientsHere = true;
    std::optional<QString> previousBase;  // where the clients go again once this service is gone

    // Guards routes, log and stopping. It is mutable because find() is const and still has to
    // lock.
    mutable std::mutex mutex;
    // Delayed, hung and trickled replies sleep on this; it is notified only when the service is
    // destroyed.
    std::condition_variable wake;
    bool stopping = false;
    std::vector<Route> routes;
    std::vector<Request> log;

    void add(Route route) { addRoute(routes, mutex, std::move(route)); }
    std::optional<Handler> find(const Request& request) const { return findRoute(routes, mutex, request); }

    // Runs on the library's worker threads, so several calls may overlap. The request is logged
    // before its handler runs: once a client has its answer, a test is sure to find the request in
    // the log.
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
            // The lock ends with this block because find() takes the same mutex, which is not
            // recursive.
            std::lock_guard lock(mutex);
            log.push_back(request);
        }
        const std::optional<Handler> handler = find(request);
        Reply reply =
            handler ? (*handler)(request) : Reply::json(Json{{"ok", false}, {"error", "not found"}}, 404);
        // A hang takes precedence over a delay. Waiting on the condition variable gives up the
        // mutex, so other requests are served meanwhile, and stopping ends either wait early.
        if (reply.hang || reply.delay.count() > 0) {
            std::unique_lock lock(mutex);
            if (reply.hang)
                wake.wait(lock, [this] { return stopping; });
            else
                wake.wait_for(lock, reply.delay, [this] { return stopping; });
        }
        out.status = reply.status;
        for (const auto& [name, value] : reply.headers) out.set_header(name, value);
        if (reply.chunked) {
            // The library calls the provider after serve() has returned, so the body needs shared
            // ownership that outlives the local reply.
            auto body = std::make_shared<std::string>(std::move(reply.body));
            const std::chrono::milliseconds trickle = reply.trickle;
            out.set_chunked_content_provider(
                reply.contentType, [this, body, trickle](size_t offset, httplib::DataSink& sink) {
                    // A trickled body goes out one byte per wait, others in pieces of 4096. A body
                    // of 10000 bytes is sent from offsets 0, 4096 and 8192; the last piece has
                    // 1808 bytes, and 8192 + 4096 passes the end, so the sink is told it is done.
                    const size_t piece = trickle.count() > 0 ? 1 : 4096;
                    if (trickle.count() > 0) {
                        std::unique_lock lock(mutex);
                        // True means the service is stopping; returning false breaks off the
                        // transfer so that the worker thread can end.
                        if (wake.wait_for(lock, trickle, [this] { return stopping; })) return false;
                    }
                    // An empty body writes nothing and goes straight to done().
                    if (offset < body->size())
                        sink.write(body->data() + offset, std::min(piece, body->size() - offset));
                    if (offset + piece >= body->size()) sink.done();
                    return true;
                });
            return;
        }
        out.set_content(reply.body, reply.contentType.c_str());
    }
};

FakeWebService::FakeWebService(bool pointClientsHere) : _impl(std::make_unique<Impl>()) {
    _impl->pointClientsHere = pointClientsHere;
    // The plain pointer stays valid because the destructor joins the server's thread before Impl
    // is freed.
    const auto handler = [impl = _impl.get()](const httplib::Request& in, httplib::Response& out) {
        impl->serve(in, out);
    };
    _impl->server.Get(".*", handler);
    _impl->server.Post(".*", handler);
    _impl->server.Put(".*", handler);
    _impl->server.Delete(".*", handler);
    _impl->server.Patch(".*", handler);
    addDefaultRoutes(*this);

    // One request per connection: a client that keeps its connection open must not hold the
    // server's stop for the keep-alive wait.
    _impl->server.set_keep_alive_max_count(1);
    // The port is this service's alone. The library's default sets SO_REUSEPORT, under which any
    // program of the same user may listen on the same port and take part of its connections: another
    // test run's server would answer this test's requests.
    _impl->server.set_socket_options(listenAlone);
    // Binding apart from listening makes the port known before the thread starts, and lets a
    // failure be thrown from the constructor.
    _impl->port = _impl->server.bind_to_any_port("127.0.0.1");
    if (_impl->port <= 0) throw std::runtime_error("fake web service: no free port");
    // This call blocks its thread until stop(). The constructor then waits for the server to run,
    // so clients are not sent to it too early and the destructor's stop() meets a running server.
    _impl->thread = std::thread([impl = _impl.get()] { impl->server.listen_after_bind(); });
    while (!_impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read after the last check that throws, so a failed construction leaves the clients' address
    // untouched.
    _impl->previousBase = ApiEndpoint::baseUrlOverride();
    if (pointClientsHere) ApiEndpoint::setBaseUrlOverride(baseUrl());
}

// Puts back the address found at construction, so services that overlap must be destroyed in
// reverse order: if B was made after A, B's end returns clients to A, and A's end to what came
// before.
FakeWebService::~FakeWebService() {
    if (_impl->pointClientsHere) ApiEndpoint::setBaseUrlOverride(_impl->previousBase);
    {
        // Setting the flag under the mutex keeps a waiter from missing the wake-up between testing
        // its condition and falling asleep.
        std::lock_guard lock(_impl->mutex);
        _impl->stopping = true;
    }
    _impl->wake.notify_all();
    // Comes after the wake-up because the listening thread ends only when its workers have, and a
    // hung reply would keep one busy forever.
    _impl->server.stop();
    if (_impl->thread.joinable()) _impl->thread.join();
}

#else  // no cpp-httplib for this target (the mingw-w64 build): the same service on Qt's sockets

namespace {

// One connection: a request read whole, answered, then closed. Its socket lives in this thread.
class ConnectionListener final : public QTcpServer {
public:
    std::function<void(qintptr)> onConnection;

protected:
    // Passes on the bare descriptor instead of letting QTcpServer build a socket here, as a
    // QTcpSocket belongs to the thread that creates it. onConnection must be set before listening
    // starts; calling an empty function throws.
    void incomingConnection(qintptr descriptor) override { onConnection(descriptor); }
};

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Query text to (name, value) pairs, decoded as an HTML form does ('+' is a space).
std::multimap<std::string, std::string> decodeQuery(const QByteArray& query) {
    std::multimap<std::string, std::string> params;
    // Splitting comes before decoding, so an escaped '&' or '=' stays inside its value.
    for (const QByteArray& pair : query.split('&')) {
        if (pair.isEmpty()) continue;
        const qsizetype eq = pair.indexOf('=');
        auto decode = [](QByteArray text) {
            // The order matters: '+' becomes a space first, then escapes are decoded, so "a%2Bb+c"
            // gives "a+b c" with its real plus kept.
            return QByteArray::fromPercentEncoding(text.replace('+', ' ')).toStdString();
        };
        params.emplace(decode(pair.left(eq < 0 ? pair.size() : eq)),
                       eq < 0 ? std::string() : decode(pair.mid(eq + 1)));
    }
    return params;
}

// Listens on 127.0.0.1 and a free port that no other socket can share. Qt's own listen sets no option
// on Windows, where a second listener with SO_REUSEADDR may then join the port and take part of its
// connections: the socket is made here, for exclusive use, and handed to the server.
bool listenAlone(QTcpServer& server) {
#ifdef _WIN32
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                  WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return false;
    const BOOL on = TRUE;
    // The port stays 0, which lets the system choose a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The steps run in this order and stop at the first failure; exclusive use has to be set
    // before bind. Only a successful setSocketDescriptor hands the socket to the server, so until
    // then it is closed here.
    if (::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on) !=
            0 ||
        ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s, SOMAXCONN) != 0 || !server.setSocketDescriptor(qintptr(s))) {
        ::closesocket(s);
        return false;
    }
    return true;
#else
    return server.listen(QHostAddress::LocalHost, 0);
#endif
}

}  // namespace

// One thread listens and each connection gets a thread of its own, which is kept in the list until
// the destructor joins it.
struct FakeWebService::Impl {
    std::thread listener;
    std::vector<std::thread> connections;
    std::mutex connectionsMutex;
    int port = -1;
    bool pointClientsHere = true;
    std::optional<QString> previousBase;  // where the clients go again once this service is gone

    mutable std::mutex mutex;
    std::condition_variable wake;
    // Atomic because the listening and reading loops test it without the mutex; the waits on wake
    // test it while holding the mutex.
    std::atomic<bool> stopping{false};
    std::vector<Route> routes;
    std::vector<Request> log;

    void add(Route route) { addRoute(routes, mutex, std::move(route)); }
    std::optional<Handler> find(const Request& request) const { return findRoute(routes, mutex, request); }

    // Blocks until the whole request is in; nullopt when the client gave up or the service stops.
    std::optional<Request> readRequest(QTcpSocket& socket) {
        QByteArray data;
        qsizetype headerEnd = -1;
        // Set once, so despite its name it limits the whole request, head and body together, to 30
        // seconds; arriving data does not extend it.
        const auto idleLimit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The whole buffer is searched each round, because the blank line that ends the head may
        // be split between two reads.
        while ((headerEnd = data.indexOf("\r\n\r\n")) < 0) {
            if (stopping || std::chrono::steady_clock::now() > idleLimit) return std::nullopt;
            // A false result may just mean that 50 ms passed, so only a lost connection gives up.
            // The short wait lets the loop notice stopping soon.
            if (!socket.waitForReadyRead(50) && socket.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            data += socket.readAll();
        }
        // Lines end in CR LF; the split leaves the CR, which trimmed() removes from each line.
        const QList<QByteArray> lines = data.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() < 2) return std::nullopt;
        Request request;
        request.method = requestLine[0].toStdString();
        const QByteArray target = requestLine[1];
        const qsizetype q = target.indexOf('?');
        // The path is cut at '?' before decoding, so an escaped question mark stays in the path. A
        // '+' is kept here, unlike in the query.
        request.path = QByteArray::fromPercentEncoding(target.left(q < 0 ? target.size() : q)).toStdString();
        if (q >= 0) request.params = decodeQuery(target.mid(q + 1));
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Without this header, or with a value that is not a number, the length stays 0 and
            // the request gets an empty body.
            if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
            request.headers.emplace_back(name.toStdString(), value.toStdString());
        }
        // The 4 skips the blank line's CR LF CR LF. Part or all of the body may have arrived with
        // the head, so reading goes on only for the rest.
        QByteArray body = data.mid(headerEnd + 4);
        while (body.size() < length) {
            if (stopping || std::chrono::steady_clock::now() > idleLimit) return std::nullopt;
            if (!socket.waitForReadyRead(50) && socket.state() != QAbstractSocket::ConnectedState)
                return std::nullopt;
            body += socket.readAll();
        }
        request.body = body.left(length).toStdString();
        return request;
    }

    // The body of a connection's thread. No event loop runs here, so the blocking waitFor calls
    // move the data. A request that never became complete is neither logged nor answered; the
    // socket closes on return.
    void serve(qintptr descriptor) {
        QTcpSocket socket;
        if (!socket.setSocketDescriptor(descriptor)) return;
        std::optional<Request> request = readRequest(socket);
        if (!request) return;
        {
            std::lock_guard lock(mutex);
            log.push_back(*request);
        }
        const std::optional<Handler> handler = find(*request);
        Reply reply =
            handler ? (*handler)(*request) : Reply::json(Json{{"ok", false}, {"error", "not found"}}, 404);
        if (reply.hang || reply.delay.count() > 0) {
            std::unique_lock lock(mutex);
            if (reply.hang)
                wake.wait(lock, [this] { return stopping.load(); });
            else
                wake.wait_for(lock, reply.delay, [this] { return stopping.load(); });
        }
        // A reply woken by the service's end is dropped: the connection closes without a byte
        // written.
        if (stopping) return;
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                            reasonPhrase(reply.status) +
                            "\r\nContent-Type: " + QByteArray::fromStdString(reply.contentType);
        for (const auto& [name, value] : reply.headers)
            answer += "\r\n" + QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value);
        if (reply.chunked) {
            answer += "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            const QByteArray body = QByteArray::fromStdString(reply.body);
            const qsizetype size = reply.trickle.count() > 0 ? 1 : 4096;
            // With a trickle, each pass sends what the pass before prepared, then waits. For "abc"
            // the headers go first, then "a", then "b"; "c" leaves together with the closing chunk
            // after the loop.
            for (qsizetype at = 0; at < body.size(); at += size) {
                if (reply.trickle.count() > 0) {
                    socket.write(answer);
                    socket.waitForBytesWritten(1000);
                    answer.clear();
                    std::unique_lock lock(mutex);
                    if (wake.wait_for(lock, reply.trickle, [this] { return stopping.load(); })) return;
                }
                const QByteArray piece = body.mid(at, size);
                // Chunk sizes are written in hexadecimal: a full piece of 4096 bytes is announced
                // as "1000".
                answer += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
            }
            answer += "0\r\n\r\n";
        } else {
            answer += "\r\nContent-Length: " + QByteArray::number(qsizetype(reply.body.size())) +
                      "\r\nConnection: close\r\n\r\n" + QByteArray::fromStdString(reply.body);
        }
        socket.write(answer);
        // write() only fills Qt's buffer, so it is drained here before closing. The loop gives up
        // when a second passes without progress or the connection fails.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
        }
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(1000);
    }

    // The server object is created in this thread, where it is also used. The promise must be
    // fulfilled on both paths, as the constructor blocks on it.
    void listen(std::promise<int>& ready) {
        ConnectionListener server;
        server.onConnection = [this](qintptr descriptor) {
            std::lock_guard lock(connectionsMutex);
            connections.emplace_back([this, descriptor] { serve(descriptor); });
        };
        if (!listenAlone(server)) {
            // A port of -1 makes the constructor throw.
            ready.set_value(-1);
            return;
        }
        // The promise lives in the constructor's frame and must not be touched after this. The
        // loop that follows accepts connections in rounds of 50 ms, which bounds how long the
        // destructor waits for this thread.
        ready.set_value(server.serverPort());
        while (!stopping) server.waitForNewConnection(50);
    }
};

FakeWebService::FakeWebService(bool pointClientsHere) : _impl(std::make_unique<Impl>()) {
    _impl->pointClientsHere = pointClientsHere;
    addDefaultRoutes(*this);
    std::promise<int> ready;
    std::future<int> port = ready.get_future();
    _impl->listener = std::thread([impl = _impl.get(), &ready] { impl->listen(ready); });
    // Waits until the listener has its port, so a client may connect as soon as the constructor
    // returns.
    _impl->port = port.get();
    if (_impl->port <= 0) {
        // The destructor does not run for an object whose constructor throws, and destroying a
        // joinable std::thread ends the program, so the listener is joined first.
        _impl->stopping = true;
        _impl->listener.join();
        throw std::runtime_error("fake web service: no free port");
    }
    _impl->previousBase = ApiEndpoint::baseUrlOverride();
    if (pointClientsHere) ApiEndpoint::setBaseUrlOverride(baseUrl());
}

FakeWebService::~FakeWebService() {
    if (_impl->pointClientsHere) ApiEndpoint::setBaseUrlOverride(_impl->previousBase);
    {
        std::lock_guard lock(_impl->mutex);
        _impl->stopping = true;
    }
    _impl->wake.notify_all();
    // The listener goes first: after that no connection can be added to the list that is joined
    // next.
    if (_impl->listener.joinable()) _impl->listener.join();
    std::lock_guard lock(_impl->connectionsMutex);
    // Joining under connectionsMutex cannot deadlock, since serve() never takes it.
    for (std::thread& t : _impl->connections) t.join();
}

#endif

int FakeWebService::port() const {
    return _impl->port;
}
QString FakeWebService::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_impl->port);
}

// Works while the service runs; requests looked up afterwards see the new route. The handler runs
// on a server thread, so state it shares with the test needs its own protection.
void FakeWebService::on(const std::string& method, const std::string& route, Handler handler) {
    Route r = parseRoute(method, route);
    r.handler = std::move(handler);
    _impl->add(std::move(r));
}

void FakeWebService::on(const std::string& method, const std::string& route, Reply reply) {
    on(method, route, [reply](const Request&) { return reply; });
}

// Returns a copy, so the caller can go through it while new requests are being logged.
std::vector<FakeWebService::Request> FakeWebService::requests() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->log;
}

// Keeps the order of the log. An empty action accepts every request to the path; otherwise the
// action is compared with the query parameter, not with the body.
std::vector<FakeWebService::Request> FakeWebService::requestsTo(const std::string& path,
                                                                const std::string& action) const {
    std::vector<Request> out;
    // The loop keeps the copy from requests() alive until it ends, so moving entries out of it
    // leaves the log intact.
    for (Request& r : requests())
        if (r.path == path && (action.empty() || r.param("action") == action)) out.push_back(std::move(r));
    return out;
}

// The request logged last may still be waiting for its answer.
std::optional<FakeWebService::Request> FakeWebService::lastRequest() const {
    std::lock_guard lock(_impl->mutex);
    if (_impl->log.empty()) return std::nullopt;
    return _impl->log.back();
}

// Empties the log only: routes stay, and a request still being read is logged afterwards.
void FakeWebService::clearRequests() {
    std::lock_guard lock(_impl->mutex);
    _impl->log.clear();
}

}  // namespace vantrel::testing
