/*
 * Builds a sheet dialog from the request, opens it and suspends until it ends, then turns the
 * result code into a yes or no. The labels are children of the sheet's card and are stacked in its
 * body layout, and the two buttons carry the Accepted and Rejected codes. No nested event loop
 * runs, so the rest of the program goes on while the question is open.
 */
#include "app/widgets/confirm_dialog.h"

#include "app/widgets/dialog_result.h"
#include "app/widgets/labels.h"
#include "app/widgets/palette.h"
#include "app/widgets/sheet_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

QCoro::Task<bool> askConfirmation(QWidget* context, ConfirmRequest request) {
    // Guarded, because the dialog can be destroyed while this coroutine is suspended below.
    QPointer<SheetDialog> dialog = new SheetDialog(context, /*dismissible=*/true, 420);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setWindowTitle(request.title);
    QFrame* card = dialog->card();
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* icon = new QLabel(card);
    icon->setPixmap(glyphPixmap(request.glyph, 24, QColor(palette::kDanger), dialog->devicePixelRatioF()));
    auto* title = makeLabel(LabelLook::OwnSheet, request.title, 18, Qt::white, 700, card);
    title->setObjectName(QStringLiteral("confirmTitle"));
    title->setWordWrap(true);
    head->addWidget(icon);
    head->addWidget(title, 1);
    dialog->body()->addLayout(head);
    auto* body = makeLabel(LabelLook::OwnSheet, request.text, 14, palette::white(200 / 255.0), 400, card);
    body->setObjectName(QStringLiteral("confirmText"));
    body->setWordWrap(true);
    dialog->body()->addWidget(body);
    // Without a note no label is made, so there is no confirmNote object to find.
    if (!request.note.isEmpty()) {
        auto* note = makeLabel(LabelLook::OwnSheet, request.note, 13, palette::kWarning, 400, card);
        note->setObjectName(QStringLiteral("confirmNote"));
        note->setWordWrap(true);
        dialog->body()->addWidget(note);
    }
    QPushButton* cancel =
        dialog->addAction(QStringLiteral("Annuler"), QDialog::Rejected, false, palette::white(200 / 255.0));
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    QPushButton* accept =
        dialog->addAction(request.acceptText, QDialog::Accepted, true, QColor(palette::kDangerFill));
    accept->setObjectName(QStringLiteral("confirmAccept"));
    dialog->open();
    // The question holds the keyboard, on its safe answer: Escape says no, and Enter on an unread
    // question deletes nothing.
    dialog->makeDefault(cancel);
    const int result = co_await dialogResult(dialog);
    // Still there after an ordinary answer, gone if its window took it along. deleteLater, because
    // this line can run from inside the dialog's own finished signal.
    if (dialog) dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

}  // namespace vantrel
