// The chat tab in a shown window, driven as a user would: typing, breaking lines, sending, attaching,
// removing, scrolling, leaving and coming back while an answer is on its way.
#include "tests/app/chat_tab/chat_tab_fixture.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

namespace vantrel::testing {
namespace chat_window_test {

using namespace std::chrono_literals;

// Sends key, mouse and wheel events to the chat tab, then compares what the widgets show with the
// message list the module holds. Replies and stored history are set up before the step that needs
// them, since opening the tab or sending a message uses them. Checks on finished exchanges come
// after waitForAnswer, while checks on the sending state run before it, when the reply is still
// pending.
class ChatInAShownWindow : public ChatTabTest {
protected:
    // Null when the list is missing or is no scroll area, so callers assert on it first.
    QScrollBar* listBar() const {
        auto* list = qobject_cast<QScrollArea*>(find(QStringLiteral("chatMessages")));
        return list ? list->verticalScrollBar() : nullptr;
    }
};

TEST_F(ChatInAShownWindow, TheFieldGrowsToFourLinesAndEnterSends) {
    answerWith("Reçu");
    openChat();
    QPlainTextEdit* field = input();
    ASSERT_NE(field, nullptr);
    // Taken while the field is still empty, as the unit for the later height checks.
    const int oneLine = field->height();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("une"));
    // Five more words after "une" make six lines and five line breaks, more than the four lines
    // the field may grow to.
    for (const char* line : {"deux", "trois", "quatre", "cinq", "six"}) {
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(field, QString::fromLatin1(line));
    }
    settle();
    EXPECT_GT(field->height(), oneLine);
    EXPECT_LE(field->height(), oneLine * 4);
    EXPECT_EQ(field->toPlainText().count(QLatin1Char('\n')), 5);
    EXPECT_TRUE(module()->chatMessages().isEmpty());  // Shift+Enter only breaks the line

    QTest::keyClick(field, Qt::Key_Return);
    settle();
    EXPECT_EQ(field->height(), oneLine);
    waitForAnswer();
    // The question and its answer; the assertion also guards first() against an empty list.
    ASSERT_EQ(module()->chatMessages().size(), 2);
    EXPECT_EQ(module()->chatMessages().first().content.count(QLatin1Char('\n')), 5);
}

TEST_F(ChatInAShownWindow, ALongConversationEndsAtTheNewestMessageAndScrolls) {
    QList<AiChatMessage> many;
    for (int i = 0; i < 40; ++i)
        many << said(i % 2 ? QStringLiteral("assistant") : QStringLiteral("user"),
                     QStringLiteral("Message numéro %1 avec un peu de texte pour remplir la bulle.").arg(i));
    store(user.id, many);
    answerWith("Dernier mot");
    openChat(900, 600);
    QScrollBar* bar = listBar();
    ASSERT_NE(bar, nullptr);
    // Before layout both value and maximum can be 0, which would pass as "at the bottom", hence
    // the check that there is something to scroll.
    VANTREL_EVENTUALLY(bar->maximum() > 0 && bar->value() == bar->maximum());

    // The wheel moves up, and a new message brings the list back down.
    auto* viewport = qobject_cast<QScrollArea*>(find(QStringLiteral("chatMessages")))->viewport();
    const QPoint at = viewport->rect().center();
    for (int i = 0; i < 5; ++i) {
        // An angle delta of 120 is one wheel notch, and a positive one scrolls up.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    }
    settle();
    // Without this, the last check could pass on a list that had never left the bottom.
    EXPECT_LT(bar->value(), bar->maximum());
    typeAndSend(QStringLiteral("Et maintenant ?"));
    waitForAnswer();
    VANTREL_EVENTUALLY(bar->value() == bar->maximum());
}

TEST_F(ChatInAShownWindow, LeavingAndComingBackWhileAnAnswerIsOnItsWayKeepsTheDraftAndShowsTheAnswer) {
    Reply slow = Reply::json(WireJson{{"response", "Voilà"}});
    // Long enough for the draft, the refused click and the change of tab to happen before the
    // answer.
    slow.delay = 700ms;
    web->on("POST", kChatRoute, slow);
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("a.png"));
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::green);
    image.save(picture);
    openChat();
    typeAndSend(QStringLiteral("Question"));

    // Meanwhile: a draft and an attachment for the next message, then another tab.
    QTest::keyClicks(input(), QStringLiteral("brouillon"));
    // The refused click leaves this path queued, so the later click on the same button receives it
    // without another push.
    chooser.answers.push_back(picture);
    click(QStringLiteral("chatAttachButton"));  // refused while sending: nothing opens
    EXPECT_TRUE(chooser.dialogs.empty());
    await(screen->_selectTab(kOverviewTab));
    settle();
    // The view is gone here, so the draft and the answer have to outlive the widgets.
    EXPECT_EQ(view(), nullptr);
    waitForAnswer();

    showChat();
    EXPECT_EQ(bubbleTexts(), (QStringList{QStringLiteral("Question"), QStringLiteral("Voilà")}));
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("brouillon"));
    click(QStringLiteral("chatAttachButton"));
    VANTREL_EVENTUALLY_EQ(module()->chatPendingImages().size(), 1);
    settle();
    EXPECT_TRUE(visible(QStringLiteral("chatPendingPictures")));
    QTest::keyClick(input(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(visible(QStringLiteral("chatTyping")));
    waitForAnswer();
    // Question, answer, draft, answer: the draft sent with its picture is at index 2.
    EXPECT_EQ(module()->chatMessages().size(), 4);
    EXPECT_EQ(module()->chatMessages().at(2).content, QStringLiteral("brouillon"));
    EXPECT_EQ(module()->chatMessages().at(2).images.size(), 1);
}

TEST_F(ChatInAShownWindow, TheScreenClosesWhileTheChooserIsOpen) {
    openChat();
    click(QStringLiteral("chatAttachButton"));
    ASSERT_EQ(chooser.dialogs.size(), 1u);
    EXPECT_TRUE(visible(QStringLiteral("chatAttachSpinner")));
    EXPECT_FALSE(visible(QStringLiteral("chatAttachButton")));
    // The screen goes first and the dialog closes after it, so the chosen path arrives when its
    // receiver no longer exists.
    screen.reset();
    chooser.dialogs.front()->close(QStringLiteral("/nulle/part.png"));
    settle();  // the chooser's answer finds no screen and does nothing
}

}  // namespace chat_window_test
}  // namespace vantrel::testing
