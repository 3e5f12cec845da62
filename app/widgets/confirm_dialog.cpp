#include "app/widgets/confirm_dialog.h"

#include "app/widgets/dialog_barrier.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/labels.h"
#include "app/widgets/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

QCoro::Task<bool> askConfirmation(QWidget* context, ConfirmRequest request) {
    QPointer<QDialog> dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setModal(true);
    dialog->setWindowTitle(request.title);
    dialog->setStyleSheet(theme::dialogStyle(QColor(palette::kLibraryPanel)));
    dialog->setMinimumWidth(380);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 20, 24, 18);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(dialog);
    icon->setPixmap(glyphPixmap(request.glyph, 24, QColor(palette::kDanger), dialog->devicePixelRatioF()));
    auto* title = makeLabel(LabelLook::OwnSheet, request.title, 18, Qt::white, 700, dialog);
    title->setObjectName(QStringLiteral("confirmTitle"));
    head->addWidget(icon);
    head->addWidget(title, 1);
    col->addLayout(head);
    auto* body = makeLabel(LabelLook::OwnSheet, request.text, 14, palette::white(200 / 255.0), 400, dialog);
    body->setObjectName(QStringLiteral("confirmText"));
    body->setWordWrap(true);
    col->addWidget(body);
    if (!request.note.isEmpty()) {
        auto* note = makeLabel(LabelLook::OwnSheet, request.note, 13, palette::kWarning, 400, dialog);
        note->setObjectName(QStringLiteral("confirmNote"));
        note->setWordWrap(true);
        col->addWidget(note);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Annuler"), dialog);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    cancel->setStyleSheet(theme::quietButtonStyle(Qt::transparent, palette::white(200 / 255.0)));
    auto* accept = new QPushButton(request.acceptText, dialog);
    accept->setObjectName(QStringLiteral("confirmAccept"));
    accept->setStyleSheet(theme::quietButtonStyle(QColor(palette::kDangerFill), Qt::white));
    cancel->setAutoDefault(false);
    accept->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    col->addLayout(buttons);
    DialogBarrier barrier(context, dialog);
    dialog->open();
    // The question holds the keyboard, on its safe answer: Escape reaches it (and says no) instead of
    // the screen under the veil, and Enter on an unread question deletes nothing.
    cancel->setFocus(Qt::OtherFocusReason);
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

}  // namespace vantrel
