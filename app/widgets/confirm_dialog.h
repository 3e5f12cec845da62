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

// Asks in a sheet over the window of `context` and completes with true when the user accepted; false on
// cancel, Escape, a click beside the card, or when the dialog went with its screen. Object names:
// confirmDialog, confirmTitle, confirmText, confirmNote, confirmCancel, confirmAccept.
QCoro::Task<bool> askConfirmation(QWidget* context, ConfirmRequest request);

}  // namespace vantrel
