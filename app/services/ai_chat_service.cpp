#include "app/services/ai_chat_service.h"

#include "app/common/async_mutex.h"
#include "app/common/engine_scope.h"
#include "app/common/worker_task.h"
#include "app/config/api_endpoint.h"
#include "app/config/build_config.h"
#include "app/platform/user_folders.h"
#include "app/services/web_outcome.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel {

const QString AiChatService::kSignInText =
    QStringLiteral("⚠️ Vous devez être connecté à votre compte Vantrel pour utiliser Zuvez.");
const QString AiChatService::kRateLimitText =
    QStringLiteral("⚠️ Vous avez envoyé trop de messages. Réessayez dans 1 heure.");
const QString AiChatService::kNotConfiguredText =
    QStringLiteral("⚠️ Le service IA n'est pas encore configuré. Contactez le support Vantrel.");
const QString AiChatService::kSessionExpiredChatText = QStringLiteral(
    "⚠️ Votre session a expiré : reconnectez-vous à votre compte Vantrel pour utiliser Zuvez.");
const QString AiChatService::kTimeOutText =
    QStringLiteral("⚠️ Le serveur met trop de temps à répondre. Réessayez dans quelques secondes.");

namespace {

constexpr const char kTag[] = "[AI]";
const QString kChatPath = QStringLiteral("/api/ai.php?action=chat");
constexpr qsizetype kLoggedBodyChars = 600;
constexpr qsizetype kLoggedAnswerChars = 80;
constexpr qsizetype kKeyLength = 64;

// Saves, loads and clears of every user's history, one after another in the order asked: a load never
// reads a file that a save before it is still writing, and two saves never race for one file. Process-
// wide on purpose: a queued save outlives the screen (and the engine) that asked for it.
AsyncMutex& historyQueue() {
    static AsyncMutex queue;
    return queue;
}

// Files that a load of this engine could not read whole and that no save has kept aside yet.
EngineScoped<QSet<QString>> gDamagedFiles;

// What a log line may show of a text from the server: its start, and never the token, which a server
// may echo (in the body or in the answer itself).
QString shown(const QString& text, qsizetype limit, const QString& token) {
    QString out = text;
    if (!token.isEmpty()) out.replace(token, QStringLiteral("…"));
    return out.size() > limit ? out.left(limit) + QStringLiteral("…") : out;
}

// Plain functions, not coroutines: GCC 12 mishandles a lambda written inside a coroutine's body.
QCoro::Task<AiChatService::HistoryRead> readOnWorker(const QString& path) {
    return onWorker([path] { return AiChatService::_readHistoryFile(path); });
}

QCoro::Task<bool> writeOnWorker(const QString& path, const QList<AiChatMessage>& messages,
                                bool keepOldAside) {
    return onWorker([path, messages, keepOldAside] {
        return AiChatService::_writeHistoryFile(path, messages, keepOldAside);
    });
}

QCoro::Task<std::shared_ptr<EncodedBody>> encodeOnWorker(const QList<AiChatMessage>& messages,
                                                         const AiChatService::UserInfo& userInfo) {
    return onWorker([messages, userInfo] { return AiChatService::_encodeRequestBody(messages, userInfo); });
}

QCoro::Task<bool> removeOnWorker(const QString& path) {
    return onWorker([path] { return !QFileInfo::exists(path) || QFile::remove(path); });
}

Json userInfoJson(const AiChatService::UserInfo& userInfo) {
    Json info = Json::object();
    for (const auto& [key, value] : userInfo) info[toStd(key)] = toStd(value);
    return info;
}

// The request body as a list of pieces: JSON text written here, and pictures' Base64 texts copied as
// they are when the body is written out, once its size is known.
class BodyPieces {
public:
    void literal(const char* text) { _text += text; }
    void json(const Json& value) { _text += value.dump(-1, ' ', false, Json::error_handler_t::replace); }
    // A text as JSON writes it, quotes and escapes included.
    void string(const QString& text) { json(Json(toStd(text))); }
    // A picture's data: as it is when it holds only Base64 characters, which JSON writes unchanged
    // (it escapes no '/'); any other text (a damaged history) is escaped like every text.
    void base64(const QString& data) {
        if (!isBase64(data)) {
            string(data);
            return;
        }
        _text += '"';
        flush();
        _pieces.emplace_back(&data);
        _size += std::size_t(data.size());
        _text += '"';
    }

    std::shared_ptr<EncodedBody> write() {
        flush();
        auto body = std::make_shared<EncodedBody>(_size);
        char* out = body->data();
        for (const auto& piece : _pieces) {
            if (const auto* text = std::get_if<std::string>(&piece)) {
                out = std::copy(text->begin(), text->end(), out);
            } else {
                const QString& data = *std::get<const QString*>(piece);
                out = std::transform(data.cbegin(), data.cend(), out,
                                     [](QChar c) { return char(c.unicode()); });
            }
        }
        return body;
    }

private:
    static bool isBase64(const QString& data) {
        return std::all_of(data.cbegin(), data.cend(), [](QChar c) {
            const char16_t u = c.unicode();
            return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                   u == u'+' || u == u'/' || u == u'=';
        });
    }
    void flush() {
        if (_text.empty()) return;
        _size += _text.size();
        _pieces.emplace_back(std::move(_text));
        _text.clear();
    }

    std::string _text;
    std::vector<std::variant<std::string, const QString*>> _pieces;
    std::size_t _size = 0;
};

// `opening` ("," plus the key and "[") and the items as objects, each written by `members`; nothing for
// an empty list.
template <typename Item, typename Members>
void listMember(BodyPieces& body, const char* opening, const QList<Item>& items, Members members) {
    if (items.isEmpty()) return;
    body.literal(opening);
    for (qsizetype i = 0; i < items.size(); ++i) {
        body.literal(i == 0 ? "{" : ",{");
        members(items.at(i));
        body.literal("}");
    }
    body.literal("]");
}

// The queued steps. Each runs when its turn in the queue comes.
std::function<QCoro::Task<bool>()> saveStep(const QString& path, QList<AiChatMessage> messages) {
    return [path, messages = std::move(messages)] {
        // Read at the save's turn: a load queued before it may just have found the file damaged.
        const bool keepAside = gDamagedFiles.get().remove(path);
        return writeOnWorker(path, messages, keepAside);
    };
}

std::function<QCoro::Task<AiChatService::HistoryRead>()> loadStep(const QString& path) {
    return [path] { return readOnWorker(path); };
}

std::function<QCoro::Task<bool>()> clearStep(const QString& path) {
    return [path] {
        gDamagedFiles.get().remove(path);
        return removeOnWorker(path);
    };
}

}  // namespace

// ------------------------------------------------------------------------------------------- the call

QCoro::Task<QString> AiChatService::sendMessage(QString token, QList<AiChatMessage> messages,
                                                UserInfo userInfo) {
    WebRequest request;
    request.method = "POST";
    request.path = kChatPath;
    request.encodedBody = co_await encodeOnWorker(messages, userInfo);
    request.bearerToken = token;
    request.timeout = kTimeout;
    qDebug().noquote() << kTag << "POST" << ApiEndpoint::url(kChatPath).toString();
    qDebug().noquote() << kTag << "messages sent:" << messages.size();

    const WebReply reply = co_await sendWebRequest(std::move(request));
    if (!reply.completed) {
        qDebug().noquote() << kTag << (reply.timedOut ? "failure: time-out" : "failure: connection");
        // A refused or broken connection says nothing about the user's own network: the service is
        // named, with the network's own words.
        co_return reply.timedOut ? kTimeOutText : _failureText(webFailureOf(reply).sentence());
    }
    qDebug().noquote() << kTag << "status:" << reply.status;
    qDebug().noquote() << kTag << "body:" << shown(reply.text, kLoggedBodyChars, token);

    switch (reply.status) {
        case 200:
            break;
        case 401:
            qDebug().noquote() << kTag << "failure: not signed in";
            // With a token the service refused the session itself, which the user must hear as such.
            co_return token.isEmpty() ? kSignInText : kSessionExpiredChatText;
        case 429:
            qDebug().noquote() << kTag << "failure: rate limited";
            co_return kRateLimitText;
        case 503:
            qDebug().noquote() << kTag << "failure: service not configured";
            co_return kNotConfiguredText;
        default:
            qDebug().noquote() << kTag << "failure: status" << reply.status;
            co_return _failureText(webFailureOf(reply).sentence());
    }
    const Json* object = reply.object();
    if (!object) {
        qDebug().noquote() << kTag
                           << (reply.json ? "failure: reply is not an object" : "failure: reply is not JSON");
        co_return _failureText(webFailureOf(reply).sentence());
    }
    const auto member = object->find("response");
    if (member == object->end() || member->is_null()) {
        qDebug().noquote() << kTag << "failure: no response in the reply";
        co_return _failureText(QStringLiteral("la réponse du service Vantrel ne contient aucun texte."));
    }
    if (!member->is_string()) {
        qDebug().noquote() << kTag << "failure: response is not a text";
        co_return _failureText(webFailureOf(reply).sentence());
    }
    const QString answer = toQ(member->get<std::string>());
    // An answer without text is no answer: shown, it would be a message with nothing in it.
    if (answer.trimmed().isEmpty()) {
        qDebug().noquote() << kTag << "failure: empty response";
        co_return _failureText(QStringLiteral("la réponse du service Vantrel est vide."));
    }
    qDebug().noquote() << kTag << "answer:" << shown(answer, kLoggedAnswerChars, token);
    co_return answer;
}

QString AiChatService::_failureText(const QString& why) {
    QString cause = why.trimmed();
    // "Le service…" reads on after the colon as "le service…".
    if (!cause.isEmpty()) cause[0] = cause[0].toLower();
    return QStringLiteral("⚠️ Zuvez n'a pas pu répondre : ") + cause;
}

Json AiChatService::_requestBody(const QList<AiChatMessage>& messages, const UserInfo& userInfo) {
    Json list = Json::array();
    for (const AiChatMessage& message : messages) list.push_back(message.toRequestJson());
    Json body = Json::object();
    body["messages"] = std::move(list);
    body["user_info"] = userInfoJson(userInfo);
    return body;
}

std::shared_ptr<EncodedBody> AiChatService::_encodeRequestBody(const QList<AiChatMessage>& messages,
                                                               const UserInfo& userInfo) {
    // The order and the keys of AiChatMessage::toRequestJson, of its attachments' toJson and of
    // _requestBody; the tests hold the two writings to the same bytes.
    BodyPieces body;
    body.literal(R"({"messages":[)");
    for (qsizetype m = 0; m < messages.size(); ++m) {
        const AiChatMessage& message = messages.at(m);
        body.literal(m == 0 ? R"({"role":)" : R"(,{"role":)");
        body.string(message.role);
        body.literal(R"(,"content":)");
        body.string(message.content);
        listMember(body, R"(,"images":[)", message.images, [&body](const ChatImageAttachment& image) {
            body.literal(R"("mimeType":)");
            body.string(image.mimeType);
            body.literal(R"(,"data":)");
            body.base64(image.data);
        });
        listMember(body, R"(,"files":[)", message.files, [&body](const ChatFileAttachment& file) {
            body.literal(R"("fileName":)");
            body.string(file.fileName);
            body.literal(R"(,"content":)");
            body.string(file.content);
        });
        body.literal("}");
    }
    body.literal(R"(],"user_info":)");
    body.json(userInfoJson(userInfo));
    body.literal("}");
    return body.write();
}

QList<AiChatMessage> AiChatService::_requestWindow(const QList<AiChatMessage>& conversation) {
    if (conversation.size() <= kRequestWindow) return conversation;
    return conversation.mid(conversation.size() - kRequestWindow);
}

AiChatService::UserInfo AiChatService::_userInfo(const QString& userId, SystemTime localTime,
                                                 int currentTab) {
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(localTime.time_since_epoch()).count();
    const QString datetime =
        QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    return {{QStringLiteral("username"), userId},
            {QStringLiteral("datetime"), datetime},
            {QStringLiteral("appVersion"), QString::fromUtf8(config::kAppVersionText)},
            {QStringLiteral("platform"), QStringLiteral("Windows")},
            {QStringLiteral("currentTab"), QString::number(currentTab)}};
}

QString AiChatService::_chatUserId(const QString& token, const QString& accountUsername,
                                   const QString& userName) {
    return token.isEmpty() ? userName : accountUsername;
}

// ------------------------------------------------------------------------------------------- history

QString AiChatService::_historyKey(const QString& userId) {
    QString key = userId.left(kKeyLength);
    for (QChar& c : key) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                          u == u'_' || u == u'-';
        if (!kept) c = QLatin1Char('_');
    }
    return key;
}

QString AiChatService::_historyPath(const QString& userId) {
    const QString documents = UserFolders::documents();
    if (documents.isEmpty()) return {};
    const QString folder = QDir(documents).filePath(QStringLiteral("Vantrel"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("chat_history_") + _historyKey(userId) +
                                 QStringLiteral(".json"));
}

AiChatService::HistoryRead AiChatService::_readHistoryFile(const QString& path) {
    HistoryRead read;
    QFile file(path);
    if (!file.exists()) return read;
    if (!file.open(QIODevice::ReadOnly)) {
        read.damaged = true;
        read.unreadable = true;
        return read;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        read.damaged = true;
        read.unreadable = true;
        return read;
    }
    if (bytes.trimmed().isEmpty()) return read;  // nothing in it to lose
    // Raw bytes: the parser refuses text that is not UTF-8.
    const std::optional<Json> json = parseJson(bytes);
    if (!json || !json->is_array()) {
        read.damaged = true;
        read.unreadable = true;
        return read;
    }
    // One entry that cannot be read never hides the others: it is left out and counted, and the file is
    // kept aside at the next save. An answer without any text or attachment is no message either.
    for (const Json& element : *json) {
        std::optional<AiChatMessage> message = AiChatMessage::fromJson(element);
        if (message && message->isAssistant() && message->content.trimmed().isEmpty() &&
            message->images.isEmpty() && message->files.isEmpty())
            message.reset();
        if (message) {
            read.messages.append(std::move(*message));
        } else {
            read.damaged = true;
            ++read.leftOut;
        }
    }
    return read;
}

QString AiChatService::_asidePath(const QString& path, SystemTime now) {
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const QString base = path + QStringLiteral(".bad-") +
                         QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

bool AiChatService::_writeHistoryFile(const QString& path, const QList<AiChatMessage>& messages,
                                      bool keepOldAside) {
    if (keepOldAside && QFileInfo::exists(path)) {
        const QString aside = _asidePath(path, nowMicros());
        if (!QFile::rename(path, aside)) {
            qDebug().noquote() << kTag << "damaged history not kept aside, left as it is:" << path;
            return false;
        }
        qDebug().noquote() << kTag << "damaged history kept aside:" << aside;
    }
    Json list = Json::array();
    for (const AiChatMessage& message : messages) list.push_back(message.toJson());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = dumpJson(list);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QCoro::Task<> AiChatService::saveHistory(QString userId, QList<AiChatMessage> messages) {
    if (userId.isEmpty()) co_return;
    const QString path = _historyPath(userId);
    if (path.isEmpty()) co_return;
    std::function<QCoro::Task<bool>()> write = saveStep(path, std::move(messages));
    try {
        const bool saved = co_await historyQueue().run(std::move(write));
        if (!saved) qDebug().noquote() << kTag << "history not saved:" << path;
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "history not saved:" << e.what();
    }
}

QCoro::Task<QList<AiChatMessage>> AiChatService::loadHistory(QString userId) {
    HistoryRead read = co_await loadHistoryRead(std::move(userId));
    co_return std::move(read.messages);
}

QCoro::Task<AiChatService::HistoryRead> AiChatService::loadHistoryRead(QString userId) {
    if (userId.isEmpty()) co_return {};
    const QString path = _historyPath(userId);
    if (path.isEmpty()) co_return {};
    std::function<QCoro::Task<HistoryRead>()> read = loadStep(path);
    HistoryRead result;
    try {
        result = co_await historyQueue().run(std::move(read));
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "history not read:" << e.what();
        result = {};
        result.unreadable = true;
        co_return result;
    }
    if (result.damaged) {
        qDebug().noquote() << kTag << "history read in part; kept aside at the next save:" << path
                           << "entries left out:" << result.leftOut;
        gDamagedFiles.get().insert(path);
    }
    co_return result;
}

QString AiChatService::_historyNoticeText(const HistoryRead& read) {
    const QString aside = QStringLiteral(" Le fichier sera mis de côté au prochain enregistrement.");
    if (read.unreadable)
        return QStringLiteral("Historique de la conversation illisible : il n'est pas affiché.") + aside;
    if (read.leftOut == 1)
        return QStringLiteral("1 message de l'historique est illisible et n'est pas affiché.") + aside;
    if (read.leftOut > 1)
        return QString::number(read.leftOut) +
               QStringLiteral(" messages de l'historique sont illisibles et ne sont pas affichés.") + aside;
    return {};
}

QCoro::Task<> AiChatService::clearHistory(QString userId) {
    if (userId.isEmpty()) co_return;
    const QString path = _historyPath(userId);
    if (path.isEmpty()) co_return;
    std::function<QCoro::Task<bool>()> remove = clearStep(path);
    try {
        const bool removed = co_await historyQueue().run(std::move(remove));
        if (!removed) qDebug().noquote() << kTag << "history not deleted:" << path;
    } catch (const std::exception& e) {
        qDebug().noquote() << kTag << "history not deleted:" << e.what();
    }
}

}  // namespace vantrel
