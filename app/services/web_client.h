#pragma once

#include "app/common/json.h"
#include "app/platform/bulk_memory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace vantrel {

// A request body written out beforehand, for one too large to write on the UI thread: written on a
// worker into pages mapped for it (platform::BulkMemory: large pages, given back a step at a time),
// and given back on a worker once the call's reply is gone, so neither its writing, its mapping nor
// its release holds the UI thread. Construct it on a worker: the mapping blocks.
class EncodedBody {
public:
    explicit EncodedBody(std::size_t size) : _memory(size) {}
    char* data() { return reinterpret_cast<char*>(_memory.data()); }
    QByteArrayView bytes() const {
        return {reinterpret_cast<const char*>(_memory.data()), qsizetype(_memory.size())};
    }

private:
    platform::BulkMemory _memory;
};

// One call to the web service. The body, when there is one, goes out as compact JSON with
// "Content-Type: application/json"; the bearer header is added only for a non-empty token.
struct WebRequest {
    QByteArray method = "GET";
    QString path;                              // after the base address, query included
    std::optional<Json> body;                  // none: no body
    std::shared_ptr<EncodedBody> encodedBody;  // in place of `body`: compact JSON already written
    QString bearerToken;                       // empty: no "Authorization" header
    bool jsonContentType = false;  // send "Content-Type" even without a body (the account GETs do)
    // Bounds the whole call, from sending to the last byte of the reply; 0 (or less) aborts at once.
    // kNoTimeLimit waits for as long as the connection lives (the speed-test upload has no limit).
    std::chrono::milliseconds timeout{8000};
    QList<QPair<QByteArray, QByteArray>> extraHeaders;  // set after the others, so they can replace them

    static constexpr std::chrono::milliseconds kNoTimeLimit = std::chrono::milliseconds::max();
};

struct WebReply {
    // A complete reply with an HTTP status arrived in time. False for network errors, refused
    // connections, certificate errors and time-outs; `errorText` then says why.
    bool completed = false;
    // Not completed because the time limit ran out (ours or the transfer's), as opposed to a refused,
    // broken or unsafe connection.
    bool timedOut = false;
    int status = -1;
    QString contentType;
    QByteArray body;            // the body as it came, for callers that decode it strictly
    QString text;               // the body decoded with the charset the reply names
    std::optional<Json> json;   // the body decoded as JSON, when it is JSON
    QString errorText;          // never holds a header or a body of the request
    bool carriedToken = false;  // the request was sent with a bearer token

    bool isSuccess() const { return completed && status >= 200 && status < 300; }
    // The decoded body when it is a JSON object, else null.
    const Json* object() const { return json && json->is_object() ? &*json : nullptr; }
};

// Told of every 401 that answers a request sent with a bearer token, with that token, before the
// caller sees the reply: the account holder learns there that its session is over, whichever request
// found out. One listener at a time, called only while `owner` lives; a later registration replaces
// the earlier one.
using SessionRefusedListener = std::function<void(const QString& token)>;
void setSessionRefusedListener(QObject* owner, SessionRefusedListener listener);
// Removes the listener when `owner` registered it.
void removeSessionRefusedListener(const QObject* owner);

// Sends one request with a network client of its own (closed when the call ends, whatever the
// outcome). Never raises; every failure comes back as a reply that is not `completed`.
QCoro::Task<WebReply> sendWebRequest(WebRequest request);

// Tests shorten every time-out to at most this limit (none: the documented limits); a call without a
// time limit keeps having none.
void setWebTimeoutCapForTesting(std::optional<std::chrono::milliseconds> cap);

// Body text decoding as the clients need it: the charset the content type names; without one,
// UTF-8 for application/json and Latin-1 for anything else.
QString decodeWebBody(const QByteArray& body, const QString& contentType);

// The body read as strict UTF-8 JSON: none when a byte sequence is not UTF-8 or the text is not JSON.
std::optional<Json> parseStrictUtf8Json(const QByteArray& body);

}  // namespace vantrel
