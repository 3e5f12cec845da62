/*
 * Builds the boost screen's sheets and turns the user's answer into a coroutine result.
 * darkBoostDialog lays out the title and the text, boostDialogButton fills the foot, and each show
 * function connects its buttons, opens the sheet and suspends in dialogResult until it ends. The
 * awaiting coroutine also deletes the sheet afterwards. It holds it through a QPointer, because
 * the sheet can be destroyed along with its parent while the coroutine is suspended.
 */
#include "app/screens/boost/boost_dialogs.h"

#include "app/widgets/dialog_result.h"
#include "app/widgets/icons.h"
#include "app/widgets/sheet_dialog.h"
#include "app/widgets/view_parts.h"

#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

// A const at namespace scope is private to its source file by default; the extern declarations in
// the included header are what let other files link to these texts.
const QString kNetworkWarningTitle = QStringLiteral("Attention section réseau");
const QString kNetworkWarningText = QStringLiteral(
    "Cette section sert uniquement à résoudre des problèmes de réseau. Si vous ne savez pas exactement ce "
    "que vous faites, il vaut mieux ne pas toucher à ces options. Elles sont utilisées à vos risques et "
    "périls et Vantrel ne pourra pas être tenu responsable en cas de dysfonctionnement, perte de connexion "
    "ou problème en jeu.");

const QString kGpuHeatWarningTitle = QStringLiteral("Avertissement température");
const QString kGpuHeatWarningText = QStringLiteral(
    "⚠ Ce profil sollicite davantage le GPU.\n\nDésactiver le deep sleep et activer le mode Compute peut "
    "faire monter la température de la carte graphique, en particulier sous charge prolongée.\n\n"
    "Assurez-vous que votre refroidissement est suffisant.");

using namespace boostview;

namespace {
// The accent of a primary button whose caller gave no fill of its own.
const QColor kBoostDialogFill(0x6B, 0x4F, 0xBB);
}  // namespace

QPushButton* boostDialogButton(SheetDialog* dialog, const QString& text, bool primary, const QColor& fill) {
    // A default QColor() is invalid, and that is how "no fill given" is recognised. A button that
    // isn't primary ignores `fill` and gets white at alpha 180 of 255, about 71 %.
    const QColor colour = primary ? (fill.isValid() ? fill : kBoostDialogFill) : QColor(255, 255, 255, 180);
    return dialog->addButton(text, primary, colour);
}

SheetDialog* darkBoostDialog(QWidget* parent, const QString& title, const QString& text,
                             const QString& objectName, const QString& titleIcon, const QColor& iconColor,
                             bool dismissible) {
    // The sheet ends with the view that asked (an engine rebuilt in place keeps the window), so nothing
    // answers into a destroyed screen.
    auto* dialog = new SheetDialog(parent, dismissible);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    QWidget* card = dialog->card();
    QVBoxLayout* column = dialog->body();
    // The icon belongs to the title row, so with an empty title `titleIcon` is not drawn either.
    if (!title.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        if (!titleIcon.isEmpty()) {
            auto* icon = new QLabel(card);
            icon->setObjectName(QStringLiteral("dialogTitleIcon"));
            icon->setFixedSize(22, 22);
            // The icon is asked for with the dialog's pixel ratio, since its 22 logical pixels
            // cover 33 device pixels at a ratio of 1.5.
            icon->setPixmap(namedIconPixmap(titleIcon, iconColor, 22, dialog->devicePixelRatioF()));
            row->addWidget(icon);
        }
        auto* titleLabel = makeLabel(title, 17, palette::kText, QFont::Bold, card);
        titleLabel->setObjectName(QStringLiteral("dialogTitle"));
        titleLabel->setWordWrap(true);
        // The stretch of 1 gives the title all the width left beside the icon; a longer title
        // wraps within it.
        row->addWidget(titleLabel, 1);
        column->addLayout(row);
    }
    if (!text.isEmpty()) {
        auto* body = makeLabel(text, 13, QColor(255, 255, 255, 200), QFont::Normal, card);
        body->setObjectName(QStringLiteral("dialogText"));
        body->setWordWrap(true);
        column->addWidget(body);
    }
    return dialog;
}

QCoro::Task<bool> showNetworkWarningDialog(QWidget* parent) {
    // Becomes null if the sheet is destroyed during the wait, hence the test before deleteLater()
    // below.
    QPointer<SheetDialog> dialog = darkBoostDialog(parent, kNetworkWarningTitle, kNetworkWarningText,
                                                   QStringLiteral("networkWarningDialog"));
    auto* cancel = boostDialogButton(dialog, QStringLiteral("Annuler"), false);
    cancel->setObjectName(QStringLiteral("networkWarningCancel"));
    auto* accept = boostDialogButton(dialog, QStringLiteral("Je comprends"), true);
    accept->setObjectName(QStringLiteral("networkWarningAccept"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    // Deleted by us once the answer is in, never on close.
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    // Compares with Accepted rather than testing for a rejection, so any other way of ending
    // counts as a no.
    co_return result == QDialog::Accepted;
}

// `args` is taken by value, so the coroutine frame owns the strings and the caller may pass a
// temporary.
QCoro::Task<bool> showBoostConfirmDialog(QWidget* parent, BoostConfirmArgs args) {
    QPointer<SheetDialog> dialog = darkBoostDialog(parent, args.title, args.text, args.objectName);
    auto* cancel = boostDialogButton(dialog, QStringLiteral("Annuler"), false);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    auto* accept = boostDialogButton(dialog, args.confirmLabel, true,
                                     args.destructive ? palette::kToneDanger : QColor());
    accept->setObjectName(QStringLiteral("confirmAccept"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    // The default button is the one that changes nothing, not the action's own.
    dialog->makeDefault(cancel);
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<> showGpuHeatWarningDialog(QWidget* parent) {
    QPointer<SheetDialog> dialog = darkBoostDialog(parent, kGpuHeatWarningTitle, kGpuHeatWarningText,
                                                   QStringLiteral("gpuHeatWarningDialog"),
                                                   QStringLiteral("warning"), QColor(0xFF, 0xB0, 0x20));
    auto* ok = boostDialogButton(dialog, QStringLiteral("Compris"), true);
    ok->setObjectName(QStringLiteral("gpuHeatWarningOk"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    // The result is dropped: with a single button there is no choice to report, and the caller
    // only waits for the end.
    co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
}

}  // namespace vantrel
