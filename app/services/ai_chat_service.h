#pragma once

#include "app/common/iso_time.h"
#include "app/common/json.h"
#include "app/models/ai_chat_message.h"
#include "app/services/web_client.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel {

// The assistant "Zuvez": the one web call that sends a conversation and brings its answer back, and
// the per-user history file. No state of its own and no user interface: the chat tab owns the
// conversation. Everything runs on the UI thread and completes asynchronously; nothing raises.
class AiChatService {
public:
    // Ordered key/value texts, sent as the request's "user_info" object in this order.
    using UserInfo = std::vector<std::pair<QString, QString>>;

    // Sends the messages (request form, in order) with the user context to "/api/ai.php?action=chat",
    // with "Authorization: Bearer" only for a non-empty token, and waits at most 45 s for the whole
    // reply (a later answer is dropped, never delivered). Status 200 with a "response" text gives that
    // text. Every other outcome gives a text the tab shows as the answer: 401 (kSignInText without a
    // token, kSessionExpiredChatText with one), 429 and 503 and the time-out their fixed texts, and the
    // rest (a refused or broken connection, another status, a reply of the wrong shape, a "response"
    // missing, not a text, or blank) a _failureText naming what failed and why. The body is written on a
    // worker (_encodeRequestBody); the time limit counts from its sending.
    static QCoro::Task<QString> sendMessage(QString token, QList<AiChatMessage> messages, UserInfo userInfo);
    // "⚠️ Zuvez n'a pas pu répondre : " and the cause.
    static QString _failureText(const QString& why);

    // Replaces the user's history file with the whole conversation (history form, oldest first). Saves
    // and loads of all users run one after another in the order asked, on a worker thread; a file is
    // written through a temporary file, so a crash leaves the old one or the new one, never half of
    // one. Before the first save replaces a file that a load could not read whole, that file is kept
    // aside as "<file>.bad-<time>"; when it cannot be kept aside, it is left as it is and nothing is
    // written. An empty user id does nothing; failures are ignored.
    static QCoro::Task<> saveHistory(QString userId, QList<AiChatMessage> messages);
    // The user's conversation; empty for an empty user id (the disk is not touched) and for a missing
    // or unreadable file. An entry that is not an object, with a value of the wrong kind, or an answer
    // with neither text nor attachment, is left out alone and counted (and the file is marked to be kept
    // aside, as above).
    static QCoro::Task<QList<AiChatMessage>> loadHistory(QString userId);
    struct HistoryRead;
    // The same load with what it could not read: the entries left out, or the whole file unread.
    static QCoro::Task<HistoryRead> loadHistoryRead(QString userId);
    // Deletes the user's history file; an empty user id does nothing, failures are ignored.
    static QCoro::Task<> clearHistory(QString userId);
    // Documents/Vantrel/chat_history_<key>.json, the folder created when missing; the key is the id with
    // every UTF-16 unit other than an ASCII letter, digit, '_' or '-' replaced by '_', cut to 64.
    // Empty when the user has no documents folder.
    static QString _historyPath(const QString& userId);

    // --- Parts the chat tab builds its request from ---
    static constexpr qsizetype kRequestWindow = 20;
    // The last 20 messages (all of them when there are fewer), the newest last.
    static QList<AiChatMessage> _requestWindow(const QList<AiChatMessage>& conversation);
    // "username", "datetime" (dd/MM/yyyy HH:mm of `localTime`), "appVersion", "platform" ("Windows"),
    // "currentTab" (decimal).
    static UserInfo _userInfo(const QString& userId, SystemTime localTime, int currentTab);
    // The chat's user: the account user name while a token is held, else the local display name.
    static QString _chatUserId(const QString& token, const QString& accountUsername, const QString& userName);

    // The request body {"messages": [...], "user_info": {...}}.
    static Json _requestBody(const QList<AiChatMessage>& messages, const UserInfo& userInfo);
    // The same body as dumpJson(_requestBody(...)) writes it, byte for byte, without the tree: a
    // picture's Base64 text, which JSON needs no escape for, goes straight from the message into the
    // body, so 20 messages with 4 pictures of 6 MiB (640 MiB of body) cost one buffer of that size
    // rather than four copies of every picture. Blocks for seconds at that size: run it on a worker.
    static std::shared_ptr<EncodedBody> _encodeRequestBody(const QList<AiChatMessage>& messages,
                                                           const UserInfo& userInfo);
    // The key of a user id, as above.
    static QString _historyKey(const QString& userId);

    // --- The history file itself, synchronous; the operations above run these on a worker ---
    struct HistoryRead {
        QList<AiChatMessage> messages;
        bool damaged = false;     // something in the file could not be read: the next save keeps it aside
        bool unreadable = false;  // the file exists but could not be read at all
        int leftOut = 0;          // entries that are no messages (or answers without anything in them)
    };
    // What the chat says of a load that could not read everything; empty when it read it all.
    static QString _historyNoticeText(const HistoryRead& read);
    static HistoryRead _readHistoryFile(const QString& path);
    // Writes through a temporary file; false when nothing was replaced.
    static bool _writeHistoryFile(const QString& path, const QList<AiChatMessage>& messages,
                                  bool keepOldAside);
    // "<path>.bad-yyyyMMdd-HHmmss" (with "-2", "-3"... when taken): where a damaged file is kept.
    static QString _asidePath(const QString& path, SystemTime now);

    static const QString kSignInText;
    static const QString kRateLimitText;
    static const QString kNotConfiguredText;
    static const QString kSessionExpiredChatText;
    static const QString kTimeOutText;

    static constexpr std::chrono::milliseconds kTimeout{45000};
};

}  // namespace vantrel
