/*
 * Drives the update, feedback and help dialogs from the outside: a test opens one over a host
 * window, finds its parts by object name, clicks and types, and checks what the user sees and what
 * reaches the web service or the process launcher. Showing a dialog gives back a task that is
 * pending while the dialog is open, so a test starts it, waits for the dialog to appear, acts,
 * then awaits the task for the result. The fixture replaces process-wide settings of the services
 * before a test and puts them back afterwards. An await returns only once something has ended the
 * dialog, so each test brings that about first.
 */
#include "app/widgets/help_dialogs.h"
#include "app/platform/windows_facilities.h"
#include "app/services/feedback_service.h"
#include "app/services/update_service.h"
#include "tests/support/eventually.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/layout_checks.h"
#include "tests/support/temp_home.h"
#include "tests/support/web_test.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <iostream>
#include <memory>
#include <optional>

namespace vantrel::testing {
namespace help_dialogs {

// A window to open the dialogs over, the fake web service behind them, and the installer gate opened
// to it.
class DialogTest : public WebTest {
protected:
    void SetUp() override {
        WebTest::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        host->show();
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown, so the
        // cleanup must also work after a SetUp that stopped halfway.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        UpdateService::DownloadGate gate;
        gate.hosts = {QStringLiteral("127.0.0.1")};
        gate.allowHttp = true;
        UpdateService::setDownloadGateForTesting(gate);
        platform::overrideWindowsFacilitiesForTests(true);
        // This source returns an empty text in place of the storage report. The test about the
        // diagnostic report brings the report back by setting an empty function instead.
        FeedbackService::setDiagnosticLogSource([] { return QString(); });
        FeedbackService::clearLastError();
    }
    void TearDown() override {
        // Deleting the host deletes the dialogs parented to it, and the event round lets work they
        // queued run. Both happen while the test overrides still hold; resetting the overrides
        // first would let late work meet the real settings.
        host.reset();
        QCoreApplication::processEvents();
        FeedbackService::setDiagnosticLogSource({});
        // The last error is static too, so it is cleared on both sides of a test to keep one
        // test's failure out of the next.
        FeedbackService::clearLastError();
        platform::overrideWindowsFacilitiesForTests(std::nullopt);
        UpdateService::setDownloadGateForTesting(std::nullopt);
        UpdateService::setDownloadLimitsForTesting(std::nullopt);
        WebTest::TearDown();
    }

    // Searches the host's descendants and gives null when no dialog has that name. The host must
    // still exist, so this cannot be called after `host.reset()`.
    QDialog* dialog(const char* name) const { return host->findChild<QDialog*>(QLatin1String(name)); }
    // Gives null when the dialog is not there, when no part has the name, or when the part is not
    // a T. Callers that dereference the result rely on an earlier wait for the dialog.
    template <typename T = QWidget>
    T* part(const char* dialogName, const char* name) const {
        QDialog* d = dialog(dialogName);
        return d ? d->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // Dialogs that ended are gone before the next one opens.
    static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Shown to the user: the widget and every parent up to the dialog are visible.
    static bool shown(QWidget* w) { return w && w->isVisibleTo(w->window()); }

    // A small update with two changelog lines. The address stays empty for tests that never start
    // a download.
    static UpdateInfo update(bool mandatory, QString url = {}) {
        UpdateInfo info;
        info.latest_version = QStringLiteral("1.2.0");
        info.changelog = {QStringLiteral("Nouveau tableau de bord"),
                          QStringLiteral("Corrections de stabilité")};
        info.download_url = std::move(url);
        info.mandatory = mandatory;
        return info;
    }
    QString url(const QString& path) const { return web->baseUrl() + path; }
    // The home screen's dialog for a mandatory update from /dl/Setup.exe; its quit counts in `quits`.
    QCoro::Task<> showMandatoryUpdate() {
        UpdateDialogOptions options;
        options.applyMandatory = true;
        // Quitting only raises a counter, so a test can go on after the click and check that it
        // was asked for exactly once. The lambda holds the fixture, so it must not be called after
        // the test ends.
        options.quitApplication = [this] { ++quits; };
        return showUpdateDialog(host.get(), update(true, url(QStringLiteral("/dl/Setup.exe"))), options);
    }

    // Checks the layout and saves a picture under the build folder. The wait runs the event loop
    // for 30 ms, so a passing state, such as a running download, must outlast it to be the one
    // pictured.
    void render(QDialog* d, const QString& name) {
        QTest::qWait(30);
        // Adds the picture's name to failures reported by the layout check, since one test may
        // render several states.
        SCOPED_TRACE(name.toStdString());
        expectLaidOut(d);
        const QString path =
            QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(name + QStringLiteral(".png"));
        // A fatal assertion leaves only this helper: the test is marked as failed, but its body
        // goes on after the call.
        ASSERT_TRUE(d->grab().save(path));
        std::cout << "rendered to " << path.toStdString() << std::endl;
    }

    // Members are built before SetUp and destroyed after TearDown, in reverse order, so the home
    // folder and the launcher outlive the host and its dialogs.
    TempHome home;
    FakeProcessLauncher launcher;
    std::unique_ptr<QWidget> host;
    int quits = 0;
};

// --- Update -----------------------------------------------------------------------------------------

struct MandatoryCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters and digits.
    std::string name;
    bool mandatory;
    bool applyMandatory;
    // The expected result: false only when the update is mandatory and the caller applies that
    // rule.
    bool canPutOff;
};

class UpdateDialogPutOff : public DialogTest, public ::testing::WithParamInterface<MandatoryCase> {};

// Tries three ways out, the later button, Escape and a click near the window's corner, and expects
// them to agree. After the short wait, a finished task means the dialog was put off; a pending one
// means it held.
TEST_P(UpdateDialogPutOff, OnlyAMandatoryUpdateOnTheHomeScreenCannotBePutOff) {
    UpdateDialogOptions options;
    options.applyMandatory = GetParam().applyMandatory;
    auto task = showUpdateDialog(host.get(), update(GetParam().mandatory), options);
    // Keys and clicks are sent straight to the dialog, so it must be visible first and not merely
    // created.
    VANTREL_EVENTUALLY(dialog("updateDialog") && dialog("updateDialog")->isVisible());
    EXPECT_EQ(shown(part("updateDialog", "updateLater")), GetParam().canPutOff);
    QTest::keyClick(dialog("updateDialog"), Qt::Key_Escape);
    QTest::mouseClick(dialog("updateDialog"), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::qWait(20);
    EXPECT_EQ(task.isReady(), GetParam().canPutOff);
    if (!GetParam().canPutOff) {
        host.reset();  // the screen goes: the dialog ends with it
    }
    await(std::move(task));
}

// Both flags are needed to block: true with true gives false, while true with false and false with
// true can each be put off.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateDialogPutOff,
                         ::testing::Values(MandatoryCase{"MandatoryOnHome", true, true, false},
                                           MandatoryCase{"MandatoryOnSettings", true, false, true},
                                           MandatoryCase{"OptionalOnHome", false, true, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(DialogTest, AnEmptyChangelogSaysSo) {
    UpdateInfo info = update(false);
    info.changelog.clear();
    auto task = showUpdateDialog(host.get(), info, {});
    VANTREL_EVENTUALLY(dialog("updateDialog"));
    // The sentence is looked for in every label below the changelog part, so the test does not
    // depend on which label carries it.
    const QList<QLabel*> labels = part("updateDialog", "updateChangelog")->findChildren<QLabel*>();
    const bool said = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->text() == QStringLiteral("Aucune note fournie.");
    });
    EXPECT_TRUE(said);
    // Ends the dialog from code; without it the await below would have nothing to wait for.
    dialog("updateDialog")->reject();
    await(std::move(task));
}

TEST_F(DialogTest, WhileDownloadingWithoutLengthTheButtonWaitsAndTheInstallerStartsAtTheEnd) {
    // A chunked reply announces no total length, so the dialog cannot work out a percentage. The
    // 600 ms delay keeps the download running through the checks and the 30 ms render that follow.
    Reply slow = Reply::text(200, std::string(64 * 1024, 'x'), "application/octet-stream");
    slow.delay = std::chrono::milliseconds(600);
    slow.chunked = true;
    web->on("GET", "/dl/Setup.exe", slow);
    auto task = showUpdateDialog(host.get(), update(false, url(QStringLiteral("/dl/Setup.exe"))), {});
    VANTREL_EVENTUALLY(dialog("updateDialog"));
    render(dialog("updateDialog"), QStringLiteral("update_dialog"));
    part<QPushButton>("updateDialog", "updateInstall")->click();
    // No event loop runs between the click and these checks, so the click handler itself must
    // disable the button and change the texts. That is what stops a second click from starting a
    // second download.
    EXPECT_FALSE(part<QPushButton>("updateDialog", "updateInstall")->isEnabled());
    EXPECT_EQ(part<QPushButton>("updateDialog", "updateInstall")->text(),
              QStringLiteral("Téléchargement..."));
    EXPECT_FALSE(shown(part("updateDialog", "updateLater")));
    EXPECT_EQ(part<QLabel>("updateDialog", "updateProgressText")->text(),
              QStringLiteral("Téléchargement..."));
    render(dialog("updateDialog"), QStringLiteral("update_dialog_downloading"));
    // A click beside the card does not drop the running download's dialog.
    QTest::mouseClick(dialog("updateDialog"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(task.isReady());
    // Nothing is clicked from here on: the dialog has to end by itself once the download is done
    // and the installer has been handed over.
    await(std::move(task));
    // Fatal, because the next line reads the first entry and would go out of bounds on an empty
    // list.
    ASSERT_EQ(launcher.calls().size(), 1u);
    // The program launched is Explorer and not the downloaded file itself. The launcher is a fake
    // that records the call.
    EXPECT_EQ(launcher.calls()[0].program, QStringLiteral("explorer.exe"));
}

TEST_F(DialogTest, AFailedMandatoryDownloadOffersRetryAndQuit) {
    web->on("GET", "/dl/Setup.exe", Reply::html(503));
    auto task = showMandatoryUpdate();
    VANTREL_EVENTUALLY(dialog("updateDialog"));
    // The way out by quitting is not offered at first; it appears only after a download has
    // failed.
    EXPECT_FALSE(shown(part("updateDialog", "updateQuit")));
    part<QPushButton>("updateDialog", "updateInstall")->click();
    VANTREL_EVENTUALLY(shown(part("updateDialog", "updateError")));
    EXPECT_EQ(part<QLabel>("updateDialog", "updateError")->text(),
              QStringLiteral("Le téléchargement a échoué. Réessayez ou vérifiez votre connexion."));
    EXPECT_TRUE(part<QPushButton>("updateDialog", "updateInstall")->isEnabled());
    // Even after a failure a mandatory update cannot be put off: the choices are to try again or
    // to quit.
    EXPECT_FALSE(shown(part("updateDialog", "updateLater")));
    ASSERT_TRUE(shown(part("updateDialog", "updateQuit")));
    render(dialog("updateDialog"), QStringLiteral("update_dialog_failed"));

    // A retry clears the error while it runs, and it comes back when it fails again.
    part<QPushButton>("updateDialog", "updateInstall")->click();
    // Checked straight after the click, before events run. A wait here could miss the cleared
    // state, because the second attempt fails as well.
    EXPECT_FALSE(shown(part("updateDialog", "updateError")));
    VANTREL_EVENTUALLY(shown(part("updateDialog", "updateError")));
    // Two clicks, two requests: a failed download is not repeated without the user asking.
    EXPECT_EQ(web->requestsTo("/dl/Setup.exe").size(), 2u);

    part<QPushButton>("updateDialog", "updateQuit")->click();
    await(std::move(task));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(launcher.calls().empty());
}

TEST_F(DialogTest, AStuckDownloadOfAMandatoryUpdateCanBeCancelledAndTheDialogOffersItsWaysOutAgain) {
    Reply silent = Reply::text(200, std::string(1024, 'x'), "application/octet-stream");
    // The reply hangs, so the download does not finish on its own and cancelling is what has to
    // end it.
    silent.hang = true;
    web->on("GET", "/dl/Setup.exe", silent);
    auto task = showMandatoryUpdate();
    VANTREL_EVENTUALLY(dialog("updateDialog"));
    EXPECT_FALSE(shown(part("updateDialog", "updateCancel")));
    part<QPushButton>("updateDialog", "updateInstall")->click();
    // Waits until the request has reached the service, so that the cancel meets a download under
    // way and not one about to start.
    VANTREL_EVENTUALLY(web->requestsTo("/dl/Setup.exe").size() == 1u);
    // Nothing else leads out while it downloads: "Annuler" does.
    EXPECT_FALSE(shown(part("updateDialog", "updateLater")));
    EXPECT_FALSE(shown(part("updateDialog", "updateQuit")));
    ASSERT_TRUE(shown(part("updateDialog", "updateCancel")));
    render(dialog("updateDialog"), QStringLiteral("update_dialog_downloading_cancel"));

    part<QPushButton>("updateDialog", "updateCancel")->click();
    // Cancelling takes effect through the event loop, so the test waits for the install button to
    // come back before it looks at the other parts.
    VANTREL_EVENTUALLY(part<QPushButton>("updateDialog", "updateInstall")->isEnabled());
    EXPECT_FALSE(shown(part("updateDialog", "updateCancel")));
    EXPECT_FALSE(shown(part("updateDialog", "updateProgress")));
    // A cancel by the user is not a failure, so no error is shown, and the button returns to its
    // first text.
    EXPECT_FALSE(shown(part("updateDialog", "updateError")));
    EXPECT_EQ(part<QPushButton>("updateDialog", "updateInstall")->text(),
              QStringLiteral("Télécharger et installer"));
    ASSERT_TRUE(shown(part("updateDialog", "updateQuit")));
    render(dialog("updateDialog"), QStringLiteral("update_dialog_cancelled"));
    // Cancelling stops the download but leaves the dialog open; only quitting ends it here.
    EXPECT_FALSE(task.isReady());

    part<QPushButton>("updateDialog", "updateQuit")->click();
    await(std::move(task));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(launcher.calls().empty());
}

TEST_F(DialogTest, ATricklingDownloadSaysTheLineIsTooSlowAndOffersARetry) {
    // Only the window over which the rate is measured is shortened, so the verdict falls within
    // the test's time; the other limits keep their defaults.
    UpdateService::DownloadLimits limits;
    limits.rateWindow = std::chrono::milliseconds(600);
    UpdateService::setDownloadLimitsForTesting(limits);
    Reply trickle = Reply::text(200, std::string(1024, 'x'), "application/octet-stream");
    trickle.chunked = true;
    // At 200 ms a step, a 600 ms window spans three steps: bytes keep coming, so the download is
    // slow rather than silent.
    trickle.trickle = std::chrono::milliseconds(200);
    web->on("GET", "/dl/Setup.exe", trickle);
    auto task = showUpdateDialog(host.get(), update(false, url(QStringLiteral("/dl/Setup.exe"))), {});
    VANTREL_EVENTUALLY(dialog("updateDialog"));
    part<QPushButton>("updateDialog", "updateInstall")->click();
    VANTREL_EVENTUALLY(shown(part("updateDialog", "updateError")));
    EXPECT_EQ(part<QLabel>("updateDialog", "updateError")->text(),
              QStringLiteral("La connexion est trop lente : le téléchargement n'avance presque plus. "
                             "Réessayez plus tard ou depuis une autre connexion."));
    EXPECT_TRUE(part<QPushButton>("updateDialog", "updateInstall")->isEnabled());
    // This update is optional, so the later button, hidden during a download, is back beside the
    // retry.
    EXPECT_TRUE(shown(part("updateDialog", "updateLater")));
    render(dialog("updateDialog"), QStringLiteral("update_dialog_too_slow"));
    dialog("updateDialog")->reject();
    await(std::move(task));
    EXPECT_TRUE(launcher.calls().empty());
}

TEST_F(DialogTest, ARefusedAddressShowsTheServiceText) {
    auto task =
        showUpdateDialog(host.get(), update(false, QStringLiteral("http://vantrel.fr/Setup.exe")), {});
    // Drops the gate opened in SetUp, so the click meets the service's default rules. It has to
    // happen before the click that starts the download.
    UpdateService::setDownloadGateForTesting(std::nullopt);
    VANTREL_EVENTUALLY(dialog("updateDialog"));
    part<QPushButton>("updateDialog", "updateInstall")->click();
    VANTREL_EVENTUALLY(shown(part("updateDialog", "updateError")));
    // Differs from the general text for a failed download, so the test can tell a refused address
    // from a broken transfer.
    EXPECT_EQ(part<QLabel>("updateDialog", "updateError")->text(),
              QStringLiteral("URL de téléchargement invalide ou non autorisée."));
    dialog("updateDialog")->reject();
    await(std::move(task));
}

// --- Feedback ---------------------------------------------------------------------------------------

TEST_F(DialogTest, FeedbackBlankSendsNothingAndTheDefaultTypeIsIdea) {
    // The colour is written as 0xAARRGGBB: 6B, 4F and BB are red 107, green 79 and blue 187. This
    // QColor constructor ignores the alpha byte and gives an opaque colour.
    auto task = showFeedbackDialog(host.get(), QColor(0xFF6B4FBB));
    VANTREL_EVENTUALLY(dialog("feedbackDialog"));
    render(dialog("feedbackDialog"), QStringLiteral("feedback_dialog"));
    // Spaces and a line break alone count as blank, so a plain test for an empty text would not be
    // enough in the dialog.
    part<QPlainTextEdit>("feedbackDialog", "feedbackMessage")->setPlainText(QStringLiteral("  \n "));
    part<QPushButton>("feedbackDialog", "feedbackSend")->click();
    // Gives a request sent by mistake time to arrive; without the wait, the empty list below would
    // prove little.
    QTest::qWait(50);
    EXPECT_FALSE(task.isReady());
    EXPECT_TRUE(web->requestsTo("/api/feedback.php").empty());
    // The click is answered: the dialog asks for a message.
    EXPECT_TRUE(shown(part("feedbackDialog", "feedbackError")));
    EXPECT_EQ(part<QLabel>("feedbackDialog", "feedbackError")->text(),
              QStringLiteral("Écrivez votre message avant de l'envoyer."));

    part<QPlainTextEdit>("feedbackDialog", "feedbackMessage")
        ->setPlainText(QStringLiteral("  Un mode sombre  "));
    part<QLineEdit>("feedbackDialog", "feedbackContact")->setText(QStringLiteral(" moi@exemple.fr "));
    part<QPushButton>("feedbackDialog", "feedbackSend")->click();
    // The task gives true when the message went out and false when the user left without sending.
    EXPECT_TRUE(await(std::move(task)));
    const auto sent = web->requestsTo("/api/feedback.php");
    // One request in total, so the blank attempt earlier did not send anything late either.
    ASSERT_EQ(sent.size(), 1u);
    // The test never touches the type buttons, so this is the dialog's own preselection. The
    // message and the contact arrive without their outer spaces.
    EXPECT_EQ(sent[0].json()["type"], "idea");
    EXPECT_EQ(sent[0].json()["message"], "Un mode sombre");
    EXPECT_EQ(sent[0].json()["contact"], "moi@exemple.fr");
}

TEST_F(DialogTest, AFailedSendKeepsTheTextAndSaysWhyInside) {
    // The service's own text comes padded with spaces and is shown trimmed. The 300 ms delay
    // leaves time to see the send button disabled before the answer arrives.
    Reply refused = Reply::json({{"error", "  Trop de messages  "}}, 429);
    refused.delay = std::chrono::milliseconds(300);
    web->on("POST", "/api/feedback.php", refused);
    auto task = showFeedbackDialog(host.get(), QColor(0xFF6B4FBB));
    VANTREL_EVENTUALLY(dialog("feedbackDialog"));
    part<QAbstractButton>("feedbackDialog", "feedbackType_bug")->click();
    part<QPlainTextEdit>("feedbackDialog", "feedbackMessage")
        ->setPlainText(QStringLiteral("Plantage au lancement"));
    part<QPushButton>("feedbackDialog", "feedbackSend")->click();
    // Busy while the service answers.
    EXPECT_FALSE(part<QPushButton>("feedbackDialog", "feedbackSend")->isEnabled());
    VANTREL_EVENTUALLY(shown(part("feedbackDialog", "feedbackError")));
    EXPECT_EQ(part<QLabel>("feedbackDialog", "feedbackError")->text(), QStringLiteral("Trop de messages"));
    // The text must survive a refusal, so that the user can send again without retyping.
    EXPECT_EQ(part<QPlainTextEdit>("feedbackDialog", "feedbackMessage")->toPlainText(),
              QStringLiteral("Plantage au lancement"));
    EXPECT_TRUE(part<QPushButton>("feedbackDialog", "feedbackSend")->isEnabled());
    EXPECT_FALSE(task.isReady());
    render(dialog("feedbackDialog"), QStringLiteral("feedback_dialog_failed"));
    // The error on screen means the service has answered, so a first request exists to be read.
    EXPECT_EQ(web->requestsTo("/api/feedback.php")[0].json()["type"], "bug");
    part<QPushButton>("feedbackDialog", "feedbackCancel")->click();
    EXPECT_FALSE(await(std::move(task)));
}

// Both feedback dialogs say a diagnostic report goes with the message, and what it holds; the message
// sent with the application's own report carries exactly that.
TEST_F(DialogTest, BothFeedbackDialogsSayWhatDiagnosticReportGoesWithTheMessage) {
    FeedbackService::setDiagnosticLogSource({});  // the storage report, as the application sends it
    auto feedback = showFeedbackDialog(host.get(), QColor(0xFF6B4FBB));
    VANTREL_EVENTUALLY(dialog("feedbackDialog"));
    auto* note = part<QLabel>("feedbackDialog", "feedbackDiagnosticNote");
    ASSERT_TRUE(note && shown(note));
    // Kept to compare with the other dialog's note, since this dialog is gone by then.
    const QString said = note->text();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Un rapport de diagnostic est joint"))) << said.toStdString();
    part<QPlainTextEdit>("feedbackDialog", "feedbackMessage")->setPlainText(QStringLiteral("Merci"));
    part<QPushButton>("feedbackDialog", "feedbackSend")->click();
    EXPECT_TRUE(await(std::move(feedback)));
    const auto sent = web->requestsTo("/api/feedback.php");
    ASSERT_EQ(sent.size(), 1u);
    const QString report = QString::fromStdString(sent[0].json()["diag_log"].get<std::string>());
    // What the note names, in the report: the system, the user, the application's folders, the log.
    for (const char* piece :
         {"Platform: ", "User: ", "LOCALAPPDATA: ", "APPDATA: ", "--- Session events ---"})
        EXPECT_TRUE(report.contains(QLatin1String(piece))) << piece;

    // Clears away the ended feedback dialog before the prompt opens over the same host.
    flush();
    auto question = showFeedbackPromptDialog(host.get(), 7, QStringLiteral("Alors ?"),
                                             QStringLiteral("joueur"), QColor(0xFF6B4FBB));
    VANTREL_EVENTUALLY(dialog("feedbackPromptDialog"));
    auto* promptNote = part<QLabel>("feedbackPromptDialog", "feedbackPromptDiagnosticNote");
    ASSERT_TRUE(promptNote && shown(promptNote));
    // Comparing the two notes word for word keeps them from drifting apart when one is edited. The
    // prompt sends nothing here, so the report's content is checked only for the first dialog.
    EXPECT_EQ(promptNote->text(), said);
    part<QPushButton>("feedbackPromptDialog", "feedbackPromptLater")->click();
    EXPECT_FALSE(await(std::move(question)));
}

TEST_F(DialogTest, TheQuestionIsAnsweredWithItsIdAndTheAccountName) {
    // The question is padded on purpose: the dialog shows it trimmed. The id, 42, is not shown in
    // this test but must come back in the request as `prompt_id`.
    auto task =
        showFeedbackPromptDialog(host.get(), 42, QStringLiteral("  Que pensez-vous du Mode Boost ?  "),
                                 QStringLiteral("joueur"), QColor(0xFF6B4FBB));
    VANTREL_EVENTUALLY(dialog("feedbackPromptDialog"));
    EXPECT_EQ(part<QLabel>("feedbackPromptDialog", "feedbackPromptQuestion")->text(),
              QStringLiteral("Que pensez-vous du Mode Boost ?"));
    render(dialog("feedbackPromptDialog"), QStringLiteral("feedback_prompt_dialog"));
    part<QPushButton>("feedbackPromptDialog", "feedbackPromptSend")->click();
    QTest::qWait(30);
    EXPECT_FALSE(task.isReady()) << "a blank answer sends nothing";
    EXPECT_TRUE(shown(part("feedbackPromptDialog", "feedbackPromptError")));
    part<QPlainTextEdit>("feedbackPromptDialog", "feedbackPromptAnswer")
        ->setPlainText(QStringLiteral(" Top "));
    part<QPushButton>("feedbackPromptDialog", "feedbackPromptSend")->click();
    EXPECT_TRUE(await(std::move(task)));
    const auto sent = web->requestsTo("/api/feedback.php");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json()["type"], "prompt");
    EXPECT_EQ(sent[0].json()["prompt_id"], 42);
    // The account name given when the dialog was opened is sent as the contact; the test types
    // none.
    EXPECT_EQ(sent[0].json()["contact"], "joueur");
    EXPECT_EQ(sent[0].json()["message"], "Top");
}

// --- Help -------------------------------------------------------------------------------------------

TEST_F(DialogTest, TheHelpTilesTellTheirChoice) {
    // The same dialog is opened three times over one host, once for each way to end it.
    auto tutorial = showHelpDialog(host.get());
    VANTREL_EVENTUALLY(dialog("helpDialog"));
    render(dialog("helpDialog"), QStringLiteral("help_dialog"));
    // The click lands in the middle of the tile, which is looked up as a plain widget, so the test
    // does not depend on the tile being a button.
    QTest::mouseClick(part("helpDialog", "helpTutorialTile"), Qt::LeftButton);
    EXPECT_EQ(await(std::move(tutorial)), HelpChoice::Tutorial);
    // The ended dialog may still be a child of the host, waiting for its deletion. All three share
    // one name, so without this the next lookup could find the old one and click on it.
    flush();

    auto feedback = showHelpDialog(host.get());
    VANTREL_EVENTUALLY(dialog("helpDialog") && dialog("helpDialog")->isVisible());
    QTest::mouseClick(part("helpDialog", "helpFeedbackTile"), Qt::LeftButton);
    EXPECT_EQ(await(std::move(feedback)), HelpChoice::Feedback);
    flush();

    auto closed = showHelpDialog(host.get());
    VANTREL_EVENTUALLY(dialog("helpDialog") && dialog("helpDialog")->isVisible());
    part<QPushButton>("helpDialog", "helpClose")->click();
    // Closing is an answer of its own, so a caller can tell it from picking a tile.
    EXPECT_EQ(await(std::move(closed)), HelpChoice::Closed);
}

}  // namespace help_dialogs
}  // namespace vantrel::testing
