#pragma once

#include "app/widgets/icons.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace vantrel {

// A question before a destructive action: icon and title, the text, an optional note in the warning
// colour, "Annuler" and the action's own button.
struct ConfirmRequest {
    QString title;
    QString text;
    QString note = {};
    QString acceptText = QStringLiteral("Supprimer");
    Glyph glyph = Glyph::Delete;
};

// Asks over the window of `context`, dimmed behind the dialog, and completes with true when the user
// accepted; false on cancel, Escape, or when the dialog went with its screen. Object names:
// confirmDialog, confirmTitle, confirmText, confirmNote, confirmCancel, confirmAccept.
QCoro::Task<bool> askConfirmation(QWidget* context, ConfirmRequest request);

}  // namespace vantrel
