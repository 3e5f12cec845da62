#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

// A stand-in for the makers' web service on 127.0.0.1 and a free port. It answers the documented
// paths with plausible defaults, can be told per path and method to answer with an error status, an
// HTML page, any body, or nothing at all, and records every request for assertions. While it lives the
// application's clients are pointed at it. It serves with cpp-httplib where Debian has that library,
// and with Qt's sockets where it has none (the mingw-w64 build).
class FakeWebService {
public:
    using Json = nlohmann::ordered_json;

    struct Request {
        std::string method;
        std::string path;                                // without the query
        std::multimap<std::string, std::string> params;  // decoded query parameters
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        // First header with that name, in any letter case.
        std::optional<std::string> header(const std::string& name) const;
        std::optional<std::string> param(const std::string& name) const;
        // The body parsed as JSON; a discarded value when it is not JSON.
        Json json() const;
    };

    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        // Keep the connection silent for this long before answering (or for ever with `hang`).
        std::chrono::milliseconds delay{0};
        bool hang = false;
        // Further headers ("Location" for a redirect).
        std::vector<std::pair<std::string, std::string>> headers;
        // Sent in pieces without a "Content-Length", as a streamed download is.
        bool chunked = false;
        // With `chunked`: a server that trickles, one byte of the body at a time with this pause
        // before each.
        std::chrono::milliseconds trickle{0};

        static Reply json(const Json& value, int status = 200);
        static Reply html(int status, std::string page = "<!DOCTYPE html><html><body>Error</body></html>");
        static Reply text(int status, std::string body, std::string contentType = "text/plain");
        static Reply silence();  // never answers; the client's time-out must end the call
        static Reply redirect(std::string location, int status = 302);
    };

    using Handler = std::function<Reply(const Request&)>;

    // A reply held back until the test lets it go, so that a state "while the answer is on its way"
    // is looked at whatever the machine's load (a fixed delay can run out first under Wine). It is let
    // go when destroyed, and after a minute in any case, so no server thread waits for ever.
    class HeldReply {
    public:
        explicit HeldReply(Reply reply);
        ~HeldReply();
        HeldReply(const HeldReply&) = delete;
        HeldReply& operator=(const HeldReply&) = delete;
        Handler handler() const;
        void release();

    private:
        Reply _reply;
        std::promise<void> _gate;
        std::shared_future<void> _opened;
        bool _released = false;
    };

    // pointClientsHere: the application's base address follows this service while it lives, and goes back
    // to where it was (in a test program, nowhere: tests/support/web_service_guard.h) once it is gone.
    explicit FakeWebService(bool pointClientsHere = true);
    ~FakeWebService();
    FakeWebService(const FakeWebService&) = delete;
    FakeWebService& operator=(const FakeWebService&) = delete;

    int port() const;
    QString baseUrl() const;

    // Route = method plus path, optionally with query parameters that must match:
    // on("POST", "/api/account.php?action=login", ...). The route with the most matching parameters
    // wins; later registrations replace earlier ones for the same route.
    void on(const std::string& method, const std::string& route, Handler handler);
    void on(const std::string& method, const std::string& route, Reply reply);

    std::vector<Request> requests() const;
    // Requests to a path (no query), optionally also matching an "action" parameter.
    std::vector<Request> requestsTo(const std::string& path, const std::string& action = {}) const;
    std::optional<Request> lastRequest() const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace vantrel::testing
