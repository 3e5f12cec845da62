/*
 * Drives the home screen's start-up sequence against a fake web service and checks which of the
 * name prompt, splash, tutorial, update offer and feedback question appears, and when. Server
 * replies and fixture values have to be set before the step that reads them. The tests start
 * either the whole run or a single step as a coroutine task, answer the dialogs it stops at by
 * object name, and then await the task so that it has ended before the last checks. The fixture's
 * counters and the server's recorded requests show what work was done.
 */
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/services/feedback_service.h"
#include "app/services/update_service.h"
#include "app/services/vantrel_provider.h"
#include "app/widgets/home_snackbar.h"
#include "tests/app/home/home_fixture.h"
#include "tests/support/eventually.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace startup_sequence {

using Reply = FakeWebService::Reply;
using Wire = FakeWebService::Json;

// The order matters: the cycling test reads this list by index. Index 0 is the text present from
// the start, and index 3 is both the last of the cycle and the text the splash ends on.
const QStringList kStatuses{QStringLiteral("Chargement des modules..."),
                            QStringLiteral("Chargement du mode boost..."),
                            QStringLiteral("Préchargement de la surveillance thermique..."),
                            QStringLiteral("Finalisation du tableau de bord...")};

// The lookups below go through `screen` without a check, so showScreen() must have run and the
// screen must still be alive when they are called.
class StartupTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        FeedbackService::setDiagnosticLogSource([] { return QString(); });
    }
    void TearDown() override {
        // The log source is static state: left in place, SetUp's replacement would reach the next
        // test in the process.
        FeedbackService::setDiagnosticLogSource({});
        HomeFixture::TearDown();
    }
    // Gives null for a dialog that is hidden as well as for one that does not exist, so a closed
    // dialog still waiting for its deletion does not count as open. That makes it usable as a
    // condition to wait on.
    QDialog* dialog(const char* name) const {
        auto* d = screen->findChild<QDialog*>(QLatin1String(name));
        return d && d->isVisible() ? d : nullptr;
    }
    // Null when the dialog is not visible, when it has no child of that name, or when the child is
    // not a T. Callers that use the result directly must first have waited for the dialog.
    template <typename T = QWidget>
    T* in(const char* dialogName, const char* name) const {
        QDialog* d = dialog(dialogName);
        return d ? d->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // An empty text stands for a missing or a hidden bar, so a message that has already gone is
    // not reported.
    QString snackbarText() const {
        auto* bar = screen->findChild<HomeSnackbar*>(QStringLiteral("snackbar"));
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    void publish(Wire manifest) { web->on("GET", "/update.json", Reply::json(manifest)); }
    // The reply wraps the question in a "prompt" object. Answers are posted to the same script, so
    // a test that counts them has to filter by method.
    void askQuestion(Wire prompt) {
        web->on("GET", "/api/feedback.php?action=prompt-active", Reply::json({{"prompt", prompt}}));
    }
    // A plain pass of the event loop can leave objects given to deleteLater() alive, so their
    // deletion is forced here before the rest settles.
    static void flush() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
};

TEST_F(StartupTest, AFirstRunGoesNameSplashTutorialUpdateQuestionInThatOrder) {
    // An empty stored name is what makes this a first run: with a known name the prompt is
    // skipped.
    userName.clear();
    introAtStart = true;
    signIn();
    publish({{"latest_version", "1.2.0"}, {"changelog", {"Nouveau"}}});
    askQuestion({{"id", 7}, {"question", "  Que pensez-vous du Mode Boost ?  "}});
    showScreen();
    ASSERT_TRUE(screen->startup().showsIntro()) << "the splash is there from the first frame";
    const QString path =
        QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("home_splash.png"));
    QTest::qWait(60);
    ASSERT_TRUE(screen->grab().save(path));
    std::cout << "splash rendered to " << path.toStdString() << std::endl;

    // Started but not awaited: the sequence stops at each dialog, and only the lines below can
    // answer it. Awaiting here would block before the first answer.
    auto sequence = screen->startup().run();
    VANTREL_EVENTUALLY(dialog("nameDialog"));
    EXPECT_EQ(preloads, 0) << "the name comes before the splash's work";
    EXPECT_TRUE(web->requestsTo("/update.json").empty());
    const QString namePath =
        QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("home_name_prompt.png"));
    QTest::qWait(30);
    ASSERT_TRUE(dialog("nameDialog")->grab().save(namePath));
    std::cout << "name prompt rendered to " << namePath.toStdString() << std::endl;
    auto* field = in<QLineEdit>("nameDialog", "nameField");
    auto* go = in<QPushButton>("nameDialog", "nameContinue");
    ASSERT_TRUE(field && go);
    // Escape rejects an ordinary QDialog. Here it must neither close the prompt nor bring up the
    // hint, which is kept for a blank name.
    QTest::keyClick(dialog("nameDialog"), Qt::Key_Escape);
    auto* hint = in<QLabel>("nameDialog", "nameHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->isVisible());
    field->setText(QStringLiteral("   "));
    go->click();
    // Carries out any pending close and deletion, so a prompt that had accepted the blank name
    // would be gone by the next assertion.
    flush();
    ASSERT_TRUE(dialog("nameDialog")) << "neither Escape nor a blank name closes the prompt";
    // A blank name is refused out loud, and the line goes once a name is typed.
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("Entrez votre nom pour continuer."));
    QTest::keyClicks(field, QStringLiteral("A"));
    EXPECT_FALSE(hint->isVisible());
    // The surrounding spaces are dropped: "  Alex " is greeted and stored as "Alex".
    field->setText(QStringLiteral("  Alex "));
    go->click();

    // The label may not exist yet when the condition is first polled, so its presence is tested
    // before its text is read.
    VANTREL_EVENTUALLY(screen->findChild<QLabel*>(QStringLiteral("introWelcome")) &&
                       screen->findChild<QLabel*>(QStringLiteral("introWelcome"))->text() ==
                           QStringLiteral("Bienvenue Alex"));
    VANTREL_EVENTUALLY(screen->showsTutorial());
    EXPECT_EQ(provider->userName(), QStringLiteral("Alex"));
    // It was 0 while the name was asked, so the single preload belongs to the splash that
    // followed.
    EXPECT_EQ(preloads, 1);
    EXPECT_FALSE(screen->startup().showsIntro());
    // The update is known, but its offer waits while the user reads the tutorial.
    VANTREL_EVENTUALLY(web->requestsTo("/update.json").size() == 1);
    // An absence can only be checked after some time: these 300 ms give a dialog that wrongly
    // ignores the tutorial the chance to open.
    QTest::qWait(300);
    EXPECT_EQ(dialog("updateDialog"), nullptr) << "no dialog opens over the tutorial";
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("coachmarkSkip")), Qt::LeftButton);
    VANTREL_EVENTUALLY(dialog("updateDialog"));
    EXPECT_FALSE(screen->showsTutorial());
    EXPECT_EQ(dialog("feedbackPromptDialog"), nullptr) << "the question waits for the update dialog";
    // Answering the offer ends the update step, which is what lets the question open next.
    in<QPushButton>("updateDialog", "updateLater")->click();

    VANTREL_EVENTUALLY(dialog("feedbackPromptDialog"));
    // The server sent the question with two spaces on each side; the dialog shows it trimmed.
    EXPECT_EQ(in<QLabel>("feedbackPromptDialog", "feedbackPromptQuestion")->text(),
              QStringLiteral("Que pensez-vous du Mode Boost ?"));
    in<QPlainTextEdit>("feedbackPromptDialog", "feedbackPromptAnswer")->setPlainText(QStringLiteral("Super"));
    in<QPushButton>("feedbackPromptDialog", "feedbackPromptSend")->click();
    // The question is the last step, so the sequence can end now. The thanks and the posted answer
    // are checked only after that.
    await(std::move(sequence));
    EXPECT_EQ(snackbarText(), QStringLiteral("Merci pour votre retour !"));
    // The question itself was fetched from the same script with GET, so only the POST requests are
    // answers. There must be exactly one, carrying the id 7 given above.
    std::vector<FakeWebService::Request> sent;
    for (const auto& r : web->requestsTo("/api/feedback.php"))
        if (r.method == "POST") sent.push_back(r);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json()["prompt_id"], 7);
}

TEST_F(StartupTest, AKnownNameAsksNothingAndSameVersionOffersNothing) {
    showScreen();
    await(screen->startup().run());
    // Searched with findChild rather than dialog(), so even a dialog that was created and hidden
    // again would fail the test.
    EXPECT_EQ(screen->findChild<QDialog*>(QStringLiteral("nameDialog")), nullptr);
    EXPECT_EQ(screen->findChild<QDialog*>(QStringLiteral("updateDialog")), nullptr);
    EXPECT_EQ(web->requestsTo("/update.json").size(), 1u);
    EXPECT_TRUE(web->requestsTo("/api/feedback.php").empty()) << "signed out: no question asked";
}

TEST_F(StartupTest, TheStatusCyclesWhileASlowPreloadRunsThenFinalises) {
    // With a change every 90 ms, a preload of 470 ms leaves room for five changes, at about 90,
    // 180, 270, 360 and 450 ms, and the final text makes six. Asking for at least five below
    // tolerates one late timer.
    preloadTime = std::chrono::milliseconds(470);
    introStatusPeriod = std::chrono::milliseconds(90);
    showScreen();
    QStringList seen;
    // Connected before the splash plays, so the first change cannot be missed.
    QObject::connect(&screen->startup(), &dashboard::StartupSequence::introStatusChanged, screen.get(),
                     [&seen](const QString& s) { seen << s; });
    QElapsedTimer clock;
    clock.start();
    await(screen->startup()._playIntroAnimation());
    EXPECT_GE(clock.elapsed(), 470);
    EXPECT_FALSE(screen->startup().showsIntro());
    ASSERT_GE(seen.size(), 5) << seen.join(QLatin1Char('|')).toStdString();
    // The first text was there from the start; then 2, 3, 4, 1, 2, ... and the final text at the end.
    EXPECT_EQ(seen.mid(0, 4), (QStringList{kStatuses[1], kStatuses[2], kStatuses[3], kStatuses[0]}));
    EXPECT_EQ(seen.last(), kStatuses[3]);
}

// The animations of the screen and of its start-up sequence that are running, by class and owner.
QStringList runningAnimations(QWidget& screen, QObject& sequence) {
    QStringList running;
    // Both object trees are searched to any depth. An animation found in both would be listed
    // twice, which does no harm since the callers only ask whether the list is empty.
    QList<QAbstractAnimation*> animations = screen.findChildren<QAbstractAnimation*>();
    animations += sequence.findChildren<QAbstractAnimation*>();
    for (QAbstractAnimation* animation : animations) {
        // A paused animation is not in the Running state and is left out. The parent needs no
        // check, because findChildren only returns objects that have one. An entry reads like
        // "QPropertyAnimation<QWidget".
        if (animation->state() == QAbstractAnimation::Running)
            running << QString::fromLatin1(animation->metaObject()->className()) + QLatin1Char('<') +
                           QString::fromLatin1(animation->parent()->metaObject()->className());
    }
    return running;
}

// Once the splash has left, nothing of it keeps running: an endless animation would wake the idle home
// screen at every frame of its timer.
TEST_F(StartupTest, NoAnimationRunsOnceTheSplashHasLeft) {
    showScreen();
    await(screen->startup()._playIntroAnimation());
    ASSERT_FALSE(screen->startup().showsIntro());
    // Leaves time for an animation that is started late, or starts itself again, to show up in the
    // list.
    QTest::qWait(50);
    const QStringList running = runningAnimations(*screen, screen->startup());
    EXPECT_TRUE(running.isEmpty()) << running.join(QLatin1Char(' ')).toStdString();
}

// A first run's name prompt may wait for minutes over the splash: the splash holds still meanwhile, and
// breathes again once the name is given.
TEST_F(StartupTest, TheSplashHoldsStillWhileTheNameIsAsked) {
    userName.clear();
    introAtStart = true;
    showScreen();
    auto sequence = screen->startup().run();
    VANTREL_EVENTUALLY(dialog("nameDialog"));
    QTest::qWait(400);  // the prompt's own opening
    const QStringList running = runningAnimations(*screen, screen->startup());
    EXPECT_TRUE(running.isEmpty()) << running.join(QLatin1Char(' ')).toStdString();
    in<QLineEdit>("nameDialog", "nameField")->setText(QStringLiteral("Alex"));
    in<QPushButton>("nameDialog", "nameContinue")->click();
    // Either outcome is right: the splash moves again, or it has already left before a poll could
    // see it moving.
    VANTREL_EVENTUALLY(!runningAnimations(*screen, screen->startup()).isEmpty() ||
                       !screen->startup().showsIntro());
    await(std::move(sequence));
}

TEST_F(StartupTest, AQuickPreloadStillLeavesTheSplashItsMinimum) {
    introMinimum = std::chrono::milliseconds(300);
    showScreen();
    QElapsedTimer clock;
    // Started before the splash, so the measured time cannot come out shorter than the splash's
    // own.
    clock.start();
    auto play = screen->startup()._playIntroAnimation();
    // Half of the 300 ms minimum: enough for the quick preload to finish, while the splash should
    // still be there.
    QTest::qWait(150);
    EXPECT_EQ(preloads, 1);
    // The preload is long done; the splash stays while its minimum lasts (on a loaded machine the wait
    // above can itself outlast it).
    if (clock.elapsed() < 300) {
        EXPECT_TRUE(screen->startup().showsIntro());
    }
    await(std::move(play));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_FALSE(screen->startup().showsIntro());
}

// The second check still asks the server, hence two requests, but opens nothing. What remembers
// the offer goes with the home screen, since a recreated one offers the same version again.
TEST_F(StartupTest, TheUpdateIsOfferedOncePerHomeScreen) {
    publish({{"latest_version", "1.2.0"}});
    showScreen();
    auto first = screen->startup()._checkForUpdate();
    VANTREL_EVENTUALLY(dialog("updateDialog"));
    dialog("updateDialog")->reject();
    await(std::move(first));
    // dialog() looks at the first match by name. A rejected dialog still waiting for deletion
    // could hide a second one opened by mistake.
    flush();
    await(screen->startup()._checkForUpdate());
    EXPECT_EQ(web->requestsTo("/update.json").size(), 2u);
    EXPECT_EQ(dialog("updateDialog"), nullptr);

    recreateScreen();
    auto again = screen->startup()._checkForUpdate();
    VANTREL_EVENTUALLY(dialog("updateDialog")) << "a new home screen offers it again";
    dialog("updateDialog")->reject();
    await(std::move(again));
}

TEST_F(StartupTest, AMandatoryUpdateOnTheHomeScreenCanOnlyBeInstalledOrQuitAfterAFailure) {
    // Static state, put back to nullopt once the step has ended so that later tests get the normal
    // gate.
    UpdateService::setDownloadGateForTesting(
        UpdateService::DownloadGate{{QStringLiteral("127.0.0.1")}, true});
    const std::string address = web->baseUrl().toStdString() + "/x.exe";
    publish({{"latest_version", "1.2.0"}, {"mandatory", true}, {"download_url", address}});
    // The failed download is what brings up the quit button: a mandatory update shows no "later"
    // button, so until then installing is the only choice tested here.
    web->on("GET", "/x.exe", Reply::html(500));
    showScreen();
    auto check = screen->startup()._checkForUpdate();
    VANTREL_EVENTUALLY(dialog("updateDialog"));
    EXPECT_FALSE(in("updateDialog", "updateLater")->isVisible());
    in<QPushButton>("updateDialog", "updateInstall")->click();
    // The button may not exist before the failure, so its presence is tested before its
    // visibility.
    VANTREL_EVENTUALLY(in("updateDialog", "updateQuit") && in("updateDialog", "updateQuit")->isVisible());
    in<QPushButton>("updateDialog", "updateQuit")->click();
    await(std::move(check));
    UpdateService::setDownloadGateForTesting(std::nullopt);
    // The request to quit is counted by the fixture and the test process goes on.
    EXPECT_EQ(quitRequests, 1);
}

// Neither the update offer nor the feedback question opens over a tutorial: both wait until it is
// finished or skipped, and a screen closed meanwhile opens nothing.
struct OverTheTutorialCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores, as GoogleTest requires.
    std::string name;
    bool update;  // else the question
    const char* dialog;
};

class StartDialogsOverTheTutorial : public StartupTest,
                                    public ::testing::WithParamInterface<OverTheTutorialCase> {
protected:
    // The tutorial shown, then the step whose answer is back.
    void start() {
        // Both variants sign in, because the question is not asked of a signed-out user.
        const bool update = GetParam().update;
        signIn();
        if (update)
            publish({{"latest_version", "1.2.0"}});
        else
            askQuestion({{"id", 7}, {"question", "Q ?"}});
        showScreen();
        // Opened before the step starts, so the step meets a tutorial that is already showing when
        // its answer arrives.
        screen->showTutorial();
        step.emplace(update ? screen->startup()._checkForUpdate() : screen->startup()._checkFeedbackPrompt());
        // A recorded request only shows that the server was asked. The wait after it lets the
        // reply be handled and a wrongly opened dialog appear.
        VANTREL_EVENTUALLY(
            (update ? web->requestsTo("/update.json") : web->requestsTo("/api/feedback.php", "prompt-active"))
                .size() == 1);
        QTest::qWait(300);
    }
    // Filled by start() and kept here because the step is still suspended when start() returns.
    // Each test body moves it out to await it.
    std::optional<QCoro::Task<>> step;
};

TEST_P(StartDialogsOverTheTutorial, WaitForItToEnd) {
    start();
    EXPECT_TRUE(screen->showsTutorial());
    EXPECT_EQ(dialog(GetParam().dialog), nullptr) << "opened over the tutorial";
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("coachmarkSkip")), Qt::LeftButton);
    VANTREL_EVENTUALLY(dialog(GetParam().dialog));
    EXPECT_FALSE(screen->showsTutorial());
    // The step ends only once its dialog is answered, so it is rejected before the await.
    dialog(GetParam().dialog)->reject();
    await(std::move(*step));
}

TEST_P(StartDialogsOverTheTutorial, OpenNothingOnceTheScreenIsClosed) {
    start();
    // The screen is destroyed while the step is suspended behind the tutorial. The step must still
    // run to its end, or the await below would not return.
    screen.reset();
    await(std::move(*step));
    // dialog() needs a live screen, so the search goes through the top-level widgets that remain.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_EQ(top->findChild<QDialog*>(QLatin1String(GetParam().dialog)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, StartDialogsOverTheTutorial,
                         ::testing::Values(OverTheTutorialCase{"Update", true, "updateDialog"},
                                           OverTheTutorialCase{"Question", false, "feedbackPromptDialog"}),
                         [](const auto& info) { return info.param.name; });

struct QuestionCase {
    std::string name;
    // Sent as it stands under the "prompt" key of the server's reply.
    Wire prompt;
};

class UnaskableQuestions : public StartupTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(UnaskableQuestions, OpenNothing) {
    signIn();
    askQuestion(GetParam().prompt);
    showScreen();
    auto check = screen->startup()._checkFeedbackPrompt();
    // Waits for either outcome. Waiting for the step alone would stall if a dialog did open, since
    // nobody would answer it.
    VANTREL_EVENTUALLY(check.isReady() || dialog("feedbackPromptDialog"));
    EXPECT_EQ(dialog("feedbackPromptDialog"), nullptr);
    // Reached with an open dialog only when the expectation above has failed; closing it lets the
    // step end.
    if (dialog("feedbackPromptDialog")) dialog("feedbackPromptDialog")->reject();
    await(std::move(check));
    // Shows that the question was fetched, so it was its content that kept the dialog closed.
    EXPECT_EQ(web->requestsTo("/api/feedback.php", "prompt-active").size(), 1u);
}

// The id must be a JSON whole number, so the text "7" and 7.5 are both refused. The question must
// hold something besides white space: "  \n " counts as none.
INSTANTIATE_TEST_SUITE_P(Prompts, UnaskableQuestions,
                         ::testing::Values(QuestionCase{"IdAsText", {{"id", "7"}, {"question", "Q ?"}}},
                                           QuestionCase{"IdWithFraction", {{"id", 7.5}, {"question", "Q ?"}}},
                                           QuestionCase{"BlankQuestion", {{"id", 7}, {"question", "  \n "}}},
                                           QuestionCase{"NoQuestion", {{"id", 7}}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(StartupTest, TheHelpButtonOpensTheTutorialOrTheFeedbackDialog) {
    showScreen();
    auto* help = screen->findChild<QToolButton*>(QStringLiteral("helpButton"));
    ASSERT_NE(help, nullptr);
    help->click();
    VANTREL_EVENTUALLY(dialog("helpDialog"));
    // The tile is fetched as a plain QWidget, which has no click(), so a mouse event is sent to
    // it.
    QTest::mouseClick(in("helpDialog", "helpTutorialTile"), Qt::LeftButton);
    VANTREL_EVENTUALLY(screen->showsTutorial());
    // Clears away the closed help dialog; otherwise dialog() could find the old hidden one first
    // and miss the one opened next.
    flush();

    // Nothing here has ended the tutorial. click() acts on the button directly, so an overlay
    // lying over it does not get in the way.
    screen->findChild<QToolButton*>(QStringLiteral("helpButton"))->click();
    VANTREL_EVENTUALLY(dialog("helpDialog"));
    QTest::mouseClick(in("helpDialog", "helpFeedbackTile"), Qt::LeftButton);
    VANTREL_EVENTUALLY(dialog("feedbackDialog"));
    in<QPlainTextEdit>("feedbackDialog", "feedbackMessage")->setPlainText(QStringLiteral("Merci"));
    in<QPushButton>("feedbackDialog", "feedbackSend")->click();
    VANTREL_EVENTUALLY(snackbarText() == QStringLiteral("Feedback envoyé ! Merci."));
}

}  // namespace startup_sequence
}  // namespace vantrel::testing
