// The per-user history file in a temporary home: its name, what a load gives from a damaged file, and
// that a save never loses what a load could not read.
#include "app/services/ai_chat_service.h"
#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace vantrel::testing {
namespace chat_history_test {

// A file that cannot be opened reads as empty bytes, the same as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts a file in place before the service has run, so the folder has to be made here. The
// assertion needs a function returning void and ends only this helper, not the test that called
// it. The bytes reach the disk when the file object goes at the end.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The text must be a time that parses, since the optional is dereferenced without a test.
SystemTime at(const char* iso) {
    return *parseIsoTime(QString::fromLatin1(iso));
}

// The default time is fixed rather than taken from the clock, so the bytes of a saved file can be
// compared in full.
AiChatMessage message(const QString& role, const QString& content,
                      const char* iso = "2025-03-01T14:05:09.123") {
    return AiChatMessage{role, content, at(iso), {}, {}};
}

// Builds the expected paths by itself instead of asking the service, so the names on disk are
// checked against a second source.
class ChatHistory : public TempHomeTest {
protected:
    QString folder() const { return home.documents() + QStringLiteral("/Vantrel"); }
    QString pathOf(const QString& key) const {
        return folder() + QStringLiteral("/chat_history_") + key + QStringLiteral(".json");
    }
    // The end of a kept-aside name varies, so such files are found by pattern, for one user's key
    // only.
    QStringList keptAside(const QString& key) const {
        return QDir(folder()).entryList(
            {QStringLiteral("chat_history_") + key + QStringLiteral(".json.bad-*")}, QDir::Files);
    }
};

struct KeyCase {
    const char* name;
    QString userId;
    QString key;
};

class HistoryKey : public ChatHistory, public ::testing::WithParamInterface<KeyCase> {};

// Asking for the path is enough to create the folder, which the second check relies on.
TEST_P(HistoryKey, NamesTheFileAfterTheUser) {
    EXPECT_EQ(AiChatService::_historyPath(GetParam().userId), pathOf(GetParam().key));
    EXPECT_TRUE(QFileInfo(folder()).isDir());
}

INSTANTIATE_TEST_SUITE_P(
    Ids, HistoryKey,
    ::testing::Values(KeyCase{"Blank", QStringLiteral("Jean Dupont"), QStringLiteral("Jean_Dupont")},
                      KeyCase{"Accent", QStringLiteral("Zoé"), QStringLiteral("Zo_")},
                      KeyCase{"OutsideTheBasicPlane", QStringLiteral("a\U0001F600b"), QStringLiteral("a__b")},
                      KeyCase{"KeptSigns", QStringLiteral("x_y-Z9"), QStringLiteral("x_y-Z9")},
                      KeyCase{"SeventyLetters", QString(70, QLatin1Char('a')), QString(64, QLatin1Char('a'))},
                      KeyCase{"PathSigns", QStringLiteral("../..\\etc"), QStringLiteral("______etc")}),
    [](const auto& info) { return std::string(info.param.name); });

// With an empty id, saving and clearing do nothing and loading gives an empty list; even the
// folder, which asking for a real id's path creates, must not appear.
TEST_F(ChatHistory, AnEmptyIdTouchesNothing) {
    await(AiChatService::saveHistory({}, {message(QStringLiteral("user"), QStringLiteral("x"))}));
    EXPECT_TRUE(await(AiChatService::loadHistory({})).isEmpty());
    await(AiChatService::clearHistory({}));
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

// The time here has six decimals where the other tests use three. The chip marker in the answer is
// stored as raw text, since markers are taken out only for display.
TEST_F(ChatHistory, ASavedConversationLoadsBackInOrderWithItsAttachments) {
    AiChatMessage asked =
        message(QStringLiteral("user"), QStringLiteral("Voici"), "2025-03-01T14:05:09.123456");
    asked.images = {{QStringLiteral("image/jpeg"), QStringLiteral("/9j/4AAQ")}};
    asked.files = {{QStringLiteral("notes.md"), QStringLiteral("# Titre\nélan")}};
    const QList<AiChatMessage> conversation = {
        asked, message(QStringLiteral("assistant"), QStringLiteral("[NAV:13:Bench] ok"))};
    await(AiChatService::saveHistory(QStringLiteral("Zoé"), conversation));
    EXPECT_EQ(await(AiChatService::loadHistory(QStringLiteral("Zoé"))), conversation);
}

// The comparison is on exact bytes, so a blank, another key order or an empty images or files
// member would fail it. Reading back then shows that an absent list loads as an empty one.
TEST_F(ChatHistory, TheFileIsCompactWithKeysInOrderAndWithoutEmptyLists) {
    await(AiChatService::saveHistory(QStringLiteral("u"),
                                     {message(QStringLiteral("assistant"), QStringLiteral("Salut"))}));
    EXPECT_EQ(
        fileBytes(pathOf(QStringLiteral("u"))),
        QByteArray(R"([{"role":"assistant","content":"Salut","timestamp":"2025-03-01T14:05:09.123"}])"));
    const QList<AiChatMessage> back = await(AiChatService::loadHistory(QStringLiteral("u")));
    ASSERT_EQ(back.size(), 1);
    EXPECT_TRUE(back[0].images.isEmpty());
    EXPECT_TRUE(back[0].files.isEmpty());
}

// A missing or null value takes a default, while a value of the wrong type makes the whole message
// drop out, as the damage table further down shows. Inside the images list the stray 7 is skipped
// and the message stays. A time that is text but no date loads as nullopt instead of the current
// time.
TEST_F(ChatHistory, MissingValuesTakeTheirDefaults) {
    writeBytes(
        pathOf(QStringLiteral("u")),
        R"([{"images":[{"data":"QUJD"},7],"files":[{"content":"x"}]},{"role":null,"timestamp":"hier"}])");
    const QList<AiChatMessage> loaded = await(AiChatService::loadHistory(QStringLiteral("u")));
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0].role, QStringLiteral("user"));
    EXPECT_EQ(loaded[0].content, QString());
    EXPECT_EQ(loaded[0].timestamp, std::nullopt);
    EXPECT_EQ(loaded[0].images,
              (QList<ChatImageAttachment>{{QStringLiteral("image/png"), QStringLiteral("QUJD")}}));
    EXPECT_EQ(loaded[0].files,
              (QList<ChatFileAttachment>{{QStringLiteral("fichier.txt"), QStringLiteral("x")}}));
    EXPECT_EQ(loaded[1].role, QStringLiteral("user"));
    EXPECT_EQ(loaded[1].timestamp, std::nullopt);
    // Written back, a time nobody read stays unread.
    await(AiChatService::saveHistory(QStringLiteral("u"), loaded));
    EXPECT_FALSE(fileBytes(pathOf(QStringLiteral("u"))).contains("timestamp"));
}

// Damage comes in two degrees. When single entries are bad, leftOut counts them and the others
// load; when the file as a whole cannot be read, unreadable is set, nothing loads and leftOut
// stays 0. Both degrees make the next save keep the file aside.
struct DamageCase {
    const char* name;
    QByteArray file;
    QStringList contents;     // what loads
    bool keptAside;           // whether the next save keeps the file aside first
    int leftOut = 0;          // entries left out and counted
    bool unreadable = false;  // the file could not be read at all
};

class DamagedHistory : public ChatHistory, public ::testing::WithParamInterface<DamageCase> {};

// Runs a load, then two saves, on one damaged file. The first save must move the old bytes aside
// before it writes, and the second must find nothing more to keep.
TEST_P(DamagedHistory, LoadsWhatItCanAndTheNextSaveKeepsTheRestAside) {
    const QString path = pathOf(QStringLiteral("u"));
    writeBytes(path, GetParam().file);
    QStringList contents;
    const AiChatService::HistoryRead read = await(AiChatService::loadHistoryRead(QStringLiteral("u")));
    for (const AiChatMessage& m : read.messages) contents << m.content;
    EXPECT_EQ(contents, GetParam().contents);
    EXPECT_EQ(read.leftOut, GetParam().leftOut);
    // The notice and the kept-aside file go together: a notice without the file would promise the
    // user a copy that does not exist, and a file without the notice would hide the loss.
    EXPECT_EQ(read.unreadable, GetParam().unreadable);
    // The chat says what it could not show, and that the file is kept aside, whenever it is.
    EXPECT_EQ(AiChatService::_historyNoticeText(read).isEmpty(), !GetParam().keptAside);

    await(AiChatService::saveHistory(QStringLiteral("u"),
                                     {message(QStringLiteral("user"), QStringLiteral("nouveau"))}));
    const QStringList aside = keptAside(QStringLiteral("u"));
    if (GetParam().keptAside) {
        ASSERT_EQ(aside.size(), 1);
        // The copy holds the damaged bytes unchanged, not a rewriting of what could be loaded, so
        // the entries left out can still be recovered from it.
        EXPECT_EQ(fileBytes(folder() + QLatin1Char('/') + aside[0]), GetParam().file);
    } else {
        EXPECT_TRUE(aside.isEmpty());
    }
    EXPECT_TRUE(fileBytes(path).contains("nouveau"));

    // Kept aside once: the next save just replaces the file.
    await(AiChatService::saveHistory(QStringLiteral("u"),
                                     {message(QStringLiteral("user"), QStringLiteral("encore"))}));
    // The first save left a sound file in place, so the number of copies stays the same: 1 for a
    // damaged file, 0 for an empty one.
    EXPECT_EQ(keptAside(QStringLiteral("u")).size(), aside.size());
}

// A field of the wrong type costs its own message and no other: in RoleANumberLeftOutAlone, b goes
// while a and c stay, and leftOut is 1. AnswerWithoutText counts 3: the blank answer, the null and
// the bare string. One byte that is not UTF-8 makes the whole file unreadable, since the text is
// lost before any entry can be told apart. A file of blanks only is an empty history and no
// damage, so nothing is kept aside.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedHistory,
    ::testing::Values(
        DamageCase{"ElementNotAnObjectLeftOut",
                   R"([42,{"role":"user","content":"a"}])",
                   {QStringLiteral("a")},
                   true,
                   1},
        DamageCase{
            "RoleANumberLeftOutAlone",
            R"([{"role":"user","content":"a"},{"role":1,"content":"b"},{"role":"assistant","content":"c"}])",
            {QStringLiteral("a"), QStringLiteral("c")},
            true,
            1},
        DamageCase{"ImagesAnObject",
                   R"([{"content":"a","images":{}},{"content":"b"}])",
                   {QStringLiteral("b")},
                   true,
                   1},
        DamageCase{"FileNameANumber",
                   R"([{"content":"a","files":[{"fileName":3}]},{"content":"b"}])",
                   {QStringLiteral("b")},
                   true,
                   1},
        DamageCase{"TimestampANumber",
                   R"([{"content":"a","timestamp":12},{"content":"b"}])",
                   {QStringLiteral("b")},
                   true,
                   1},
        // An answer with nothing in it is no answer: it would show as a message without text.
        DamageCase{"AnswerWithoutText",
                   R"([{"role":"user","content":"a"},{"role":"assistant","content":" \n"},null,"x"])",
                   {QStringLiteral("a")},
                   true,
                   3},
        DamageCase{"TopLevelObject", R"({"role":"user","content":"a"})", {}, true, 0, true},
        DamageCase{"NotJson", "[{\"content\":\"a\"", {}, true, 0, true},
        DamageCase{"NotUtf8", "[{\"content\":\"caf\xE9\"}]", {}, true, 0, true},
        DamageCase{"EmptyFile", "  \n", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The load meets a damaged file, which would normally make the next save keep it aside. Clearing
// comes between the two, so the save must start a fresh file and leave no copy of a conversation
// the user asked to delete.
TEST_F(ChatHistory, ClearingForgetsTheFileAndAPendingKeepAside) {
    const QString path = pathOf(QStringLiteral("u"));
    writeBytes(path, "pas du json");
    EXPECT_TRUE(await(AiChatService::loadHistory(QStringLiteral("u"))).isEmpty());
    await(AiChatService::clearHistory(QStringLiteral("u")));
    EXPECT_FALSE(QFileInfo::exists(path));
    await(AiChatService::saveHistory(QStringLiteral("u"),
                                     {message(QStringLiteral("user"), QStringLiteral("a"))}));
    EXPECT_TRUE(keptAside(QStringLiteral("u")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path));
}

// The saves are started without waiting for one another. The save numbered n holds n messages, so
// the size of what loads tells which save landed last: anything but 5 means one overtook another
// or the load jumped the queue.
TEST_F(ChatHistory, SavesAskedOneAfterAnotherLandInThatOrder) {
    std::vector<QCoro::Task<>> saves;
    for (int n = 1; n <= 5; ++n) {
        QList<AiChatMessage> conversation;
        for (int i = 1; i <= n; ++i) conversation.append(message(QStringLiteral("user"), QString::number(i)));
        saves.push_back(AiChatService::saveHistory(QStringLiteral("u"), conversation));
    }
    auto load = AiChatService::loadHistory(QStringLiteral("u"));  // queued behind the saves
    // A task can only be moved, so each one is handed over to the wait.
    for (QCoro::Task<>& save : saves) await(std::move(save));
    EXPECT_EQ(await(std::move(load)).size(), 5);
    // A load started after everything has ended shows that the file itself, and not only the
    // queued read, holds the fifth conversation.
    EXPECT_EQ(await(AiChatService::loadHistory(QStringLiteral("u"))).size(), 5);
}

// Hidden files are listed too, so a temporary file whose name starts with a dot would also be
// seen.
TEST_F(ChatHistory, ASaveLeavesNoTemporaryFileBehind) {
    await(AiChatService::saveHistory(QStringLiteral("u"),
                                     {message(QStringLiteral("user"), QStringLiteral("a"))}));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("chat_history_u.json")});
}

}  // namespace chat_history_test
}  // namespace vantrel::testing
