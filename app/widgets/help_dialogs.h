#pragma once

#include "app/models/update_info.h"

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vantrel {

// The update, feedback, feedback-question and help dialogs of the home screen, the first two also
// opened by the settings page. Each is a dark sheet over the window of `context` and ends, rejected,
// with that screen. Object names are given at each.

struct UpdateDialogOptions {
    // The home screen applies the mandatory flag: a mandatory update cannot be put off there. The
    // settings page always offers "Plus tard".
    bool applyMandatory = false;
    // The content's width: at most 420 on the home screen; the settings page gives more room.
    int contentWidth = 420;
    QColor accent = QColor(0xFF6B4FBB);
    // Ends the application (the tray guard's quit). Offered as "Quitter Vantrel" beside the retry once
    // the download of an update that cannot be put off failed, so the home screen is never locked.
    std::function<void()> quitApplication = {};
};

// "Nouvelle version …": the change lines and "Télécharger et installer", which downloads, checks and
// starts the installer with its progress shown. A refusal (address, digest, platform) shows the
// service's own text; a transfer failure shows the "try again" text. "Annuler" is there for as long as
// the download runs and ends it, back to the dialog as it was before. Completes when the dialog closes
// (the installer started, "Plus tard", a click outside where allowed, or its screen went).
// Object names: updateDialog, updateTitle, updateCurrentVersion, updateChangelog, updateProgress,
// updateProgressText, updateError, updateLater, updateCancel, updateInstall, updateQuit.
QCoro::Task<> showUpdateDialog(QWidget* context, UpdateInfo info, UpdateDialogOptions options);

// "Envoyer un Feedback": type chips ("idea" at opening), message and contact, and the line saying what
// diagnostic report goes with them. Stays open while it sends; a failure shows its reason inside and
// keeps the text. True once sent (the caller shows its green snackbar); false when closed without
// sending.
// Object names: feedbackDialog, feedbackType_idea / _bug / _general, feedbackMessage, feedbackContact,
// feedbackDiagnosticNote, feedbackError, feedbackCancel, feedbackSend.
QCoro::Task<bool> showFeedbackDialog(QWidget* context, QColor accent);

// "Un petit mot pour nous ?": the web service's current question, answered with type "prompt" and
// its id. Same sending rules, and the same diagnostic report, as the feedback dialog.
// Object names: feedbackPromptDialog, feedbackPromptQuestion, feedbackPromptAnswer,
// feedbackPromptDiagnosticNote, feedbackPromptError, feedbackPromptLater, feedbackPromptSend.
QCoro::Task<bool> showFeedbackPromptDialog(QWidget* context, qint64 promptId, QString question,
                                           QString contact, QColor accent);

// "Aide Vantrel": the tutorial again, or the feedback dialog; the caller acts on the choice.
// Object names: helpDialog, helpTutorialTile, helpFeedbackTile, helpClose.
enum class HelpChoice { Closed, Tutorial, Feedback };
QCoro::Task<HelpChoice> showHelpDialog(QWidget* context);

}  // namespace vantrel
