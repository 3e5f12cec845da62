// Renders tab 26 into the build folder's review/ for a visual review: the welcome, a conversation with
// pictures, files, bold text, links and chips, pending attachments, an answer on its way, and an error.
#include "app/config/api_endpoint.h"
#include "tests/app/chat_tab/chat_tab_fixture.h"
#include "tests/support/layout_checks.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

namespace vantrel::testing {
namespace chat_render_test {

using namespace std::chrono_literals;

// Puts the chat tab into one state after another and writes a picture of each for a person to look
// at. No pixels are compared: what can fail by itself is the layout check, the writing of the
// picture and the few assertions on the way. The first test is one long run in which later states
// build on the messages and attachments before them, so its steps can't be reordered freely. The
// second starts from a history file written by hand.
class RenderChatForReview : public ChatTabTest {
protected:
    QTemporaryDir dir;

    // The name becomes part of the file name: "empty" gives chat_empty.png. The state must hold
    // still for the settling and the wait below, or the picture shows a later one.
    void save(const char* name) {
        settle();
        QTest::qWait(450);  // the list's smooth scroll has ended
        // Failures in the layout check or the saving then tell which state they belong to.
        SCOPED_TRACE(name);
        expectLaidOut(screen.get());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
        // QImage::save creates no folders, so the folder has to exist first; mkpath also succeeds
        // when it already does.
        QDir().mkpath(folder);
        const QImage image = screen->grab().toImage();
        EXPECT_TRUE(
            image.save(folder + QStringLiteral("/chat_") + QLatin1String(name) + QStringLiteral(".png")));
    }

    // A small landscape, as a screenshot a user would send.
    static QImage scene(QColor sky, QColor ground, int width = 320, int height = 200) {
        // A new QImage has undefined pixels; the gradient below fills the whole area before
        // anything else is drawn.
        QImage image(width, height, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient gradient(0, 0, 0, height);
        gradient.setColorAt(0, sky);
        gradient.setColorAt(1, sky.darker(160));
        p.fillRect(image.rect(), gradient);
        p.setBrush(ground);
        p.setPen(Qt::NoPen);
        // Wider than the image and reaching below it, so only its top shows, as a hill. At 320 by
        // 200 it runs from x = -64 to 384 and starts at y = 120.
        p.drawEllipse(QRectF(-width * 0.2, height * 0.6, width * 1.4, height));
        p.setBrush(QColor(0xFF, 0xE0, 0x82));
        p.drawEllipse(QRectF(width * 0.7, height * 0.15, 36, 36));
        return image;
    }
    // Encodes the picture in memory as PNG and then base64, so a stored message can carry it
    // without a file.
    static ChatImageAttachment attachment(const QImage& image) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return {QStringLiteral("image/png"), QString::fromLatin1(png.toBase64())};
    }
    // QImage picks the format from the suffix, so "photo.jpg" is written as a JPEG and
    // "capture.png" as a PNG. The files last as long as the fixture's temporary folder.
    QString pictureFile(const char* name, const QImage& image) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        image.save(path);
        return path;
    }
    // The QFile closes when the function returns, so the content is on disk before the caller uses
    // the path.
    QString textFile(const char* name, const QByteArray& content) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }
    // The path is queued before the click that asks for it, and the wait for the end of attaching
    // keeps successive calls from overlapping.
    void attach(const QString& path) {
        chooser.answers.push_back(path);
        click(QStringLiteral("chatAttachButton"));
        VANTREL_EVENTUALLY(!module()->chatAttaching());
        settle();
    }
};

TEST_F(RenderChatForReview, WelcomeConversationPendingSendingAndError) {
    openChat();
    save("empty");
    // Closed before the history is stored, so that the next openChat starts a new screen on it.
    screen.reset();

    AiChatMessage question = said(QStringLiteral("user"),
                                  QStringLiteral("Salut ! Mon jeu saccade depuis hier, tu peux regarder ?"));
    // A wide picture, a tall one, and one whose data is no PNG, to show how the bubble copes with
    // each.
    question.images = {attachment(scene(QColor(0x4F, 0x8E, 0xF7), QColor(0x3C, 0xB3, 0x71))),
                       attachment(scene(QColor(0xF2, 0x8C, 0x38), QColor(0x8D, 0x5A, 0x3B), 200, 320)),
                       {QStringLiteral("image/png"), QStringLiteral("%%% endommagé")}};
    question.files = {{QStringLiteral("DxDiag_rapport_complet_du_systeme.txt"), QStringLiteral("...")},
                      {QStringLiteral("settings.json"), QStringLiteral("{}")}};
    // One text mixing bold, a reference mark, a list, a bare address inside parentheses and three
    // NAV markers with a number and a label.
    const QString answerText = QStringLiteral(
        "D'après ta capture, ton GPU tourne à **99 %** avec des pics de température [1].\n\n"
        "Je te conseille de :\n- lancer un **test de performance**\n- vérifier tes pilotes sur "
        "https://www.nvidia.com/fr-fr/drivers/ (section *Pilotes*)\n\n"
        "[NAV:13:Lancer un benchmark] [NAV:3:Voir les températures] [NAV:12:Pilotes]");
    store(user.id,
          {question, said(QStringLiteral("assistant"), answerText),
           said(QStringLiteral("user"), QStringLiteral("Merci, je regarde ça 👍")),
           said(QStringLiteral("assistant"),
                QStringLiteral("⚠️ Vous avez envoyé trop de messages. Réessayez dans 1 heure."))});
    openChat();
    save("conversation");

    attach(pictureFile("capture.png", scene(QColor(0x7E, 0x57, 0xC2), QColor(0x26, 0xA6, 0x9A))));
    attach(pictureFile("photo.jpg", scene(QColor(0x29, 0xB6, 0xF6), QColor(0x9C, 0xCC, 0x65))));
    attach(textFile("journal_des_erreurs_du_jeu_tres_long.log", "erreur 1\nerreur 2\n"));
    attach(textFile("config.ini", "[video]\nvsync=0\n"));
    input()->setPlainText(QStringLiteral("Et avec ces fichiers ?\nIls viennent du dossier du jeu."));
    save("pending");

    Reply slow = Reply::json(WireJson{{"response", "Je regarde…"}});
    // Has to outlast the wait below and the one inside save, 450 ms each: about 600 ms remain for
    // settling and drawing before the answer ends the state.
    slow.delay = 1500ms;
    web->on("POST", kChatRoute, slow);
    click(QStringLiteral("chatSendButton"));
    QTest::qWait(450);  // the three dots under way
    save("sending");
    // The slow exchange has to end before the route gets its next reply and another message is
    // sent.
    waitForAnswer();

    web->on("POST", kChatRoute, Reply::json(WireJson{{"error", "rate"}}, 429));
    typeAndSend(QStringLiteral("Encore une question"));
    waitForAnswer();
    save("error");

    // The service failing, then out of reach: each answer names what failed.
    web->on("POST", kChatRoute, Reply::json(WireJson{{"error", "quota épuisé"}}, 500));
    typeAndSend(QStringLiteral("Et maintenant ?"));
    waitForAnswer();
    // Copied while the server still exists; the override then keeps requests going to that address
    // once it is gone.
    const QString address = web->baseUrl();
    web.reset();  // nobody listens on that port any more
    ApiEndpoint::setBaseUrlOverride(address);
    typeAndSend(QStringLiteral("Une autre question ?"));
    waitForAnswer();
    // The override is set through a static call and not on this fixture, so it is cleared here to
    // keep it from reaching later tests.
    ApiEndpoint::setBaseUrlOverride(std::nullopt);
    // Taken after both failures, so one picture shows the two messages together.
    save("service_errors");
}

// Answers as markdown with a link, one of another scheme, markup of the service's, an empty answer, and
// a history file with entries that could not be read.
TEST_F(RenderChatForReview, MarkdownLinksEmptyAnswerAndAHistoryReadInPart) {
    // Written directly because the list holds an entry that is no message at all, the number 42,
    // which a list of AiChatMessage could not express.
    QFile file(AiChatService::_historyPath(user.id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"role":"user","content":"Où trouver de l'aide ?"},42,{"role":"assistant","content":""},)"
               R"({"role":"assistant","content":"Consultez [la page d'aide](http://vantrel.fr/aide) ou )"
               R"([ce lien](javascript:alert(1)). <b>Pas de balise</b> <img src=x>"}])");
    // Flushes the text to disk before openChat, so the tab finds the complete file.
    file.close();
    openChat();
    web->on("POST", kChatRoute, Reply::json(WireJson{{"response", ""}}));
    typeAndSend(QStringLiteral("Et ensuite ?"));
    waitForAnswer();
    save("markdown_empty_answer_history_in_part");
}

}  // namespace chat_render_test
}  // namespace vantrel::testing
