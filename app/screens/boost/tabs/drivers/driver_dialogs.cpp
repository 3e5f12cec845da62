/*
 * Builds the modal sheets of the driver installs and turns the way each one ends into an answer
 * for the awaiting caller. Each coroutine creates a sheet, fills its body through the shared title
 * and text helpers, gives every button a result code, opens it and suspends until a code arrives.
 * It then schedules the sheet's deletion, if it still exists, and maps the code to its return
 * value. Widgets have the sheet's card as parent or ancestor, so they go away with it.
 */
#include "app/screens/boost/tabs/drivers/driver_dialogs.h"

#include "app/screens/boost/tabs/drivers/driver_texts.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/icons.h"
#include "app/widgets/sheet_dialog.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

const QColor kGreen(0x22, 0xC5, 0x5E);
const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kQuietText(255, 255, 255, 190);

// A refusal by button needs its own code: QDialog's Rejected is 0 and Accepted is 1, so 2 keeps
// "no" apart from a plain dismissal.
enum SheetResult { kDismissed = QDialog::Rejected, kAccepted = QDialog::Accepted, kDeclined = 2 };

// The title row of a sheet: the icon in a tinted circle, then the title.
QWidget* sheetTitle(const QString& icon, const QColor& color, const QString& title, const QString& objectName,
                    QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* badge = new QLabel(row);
    badge->setObjectName(objectName + QStringLiteral("Icon"));
    // A fixed square of 38 with a corner radius of 19, half its side, is what makes the tinted
    // background a circle; change both together.
    badge->setFixedSize(38, 38);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 19px;").arg(cssColor(withAlphaScaled(color, 0.16))));
    badge->setPixmap(namedIconPixmap(icon, color, 20, row->devicePixelRatioF()));
    layout->addWidget(badge);
    auto* label = makeLabel(title, 17, palette::kText, QFont::Bold, row);
    label->setObjectName(objectName);
    // The stretch gives the title all the remaining width, so the badge stays at the left edge.
    layout->addWidget(label, 1);
    return row;
}

// Word wrap lets a long text grow downwards instead of widening the sheet.
QLabel* sheetText(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = makeLabel(text, 13, QColor(255, 255, 255, 210), QFont::Normal, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// The name and the accent are taken by value, so the coroutine owns its copies whatever the caller
// does while it is suspended. The context is used only before the suspension, because it may be
// gone afterwards.
QCoro::Task<std::optional<bool>> askDriverRestorePoint(QWidget* context, int count, bool batch, QString name,
                                                       QColor accent) {
    // A guarded pointer, since the sheet can be destroyed with its context during the wait; it
    // then reads as null.
    QPointer<SheetDialog> dialog = new SheetDialog(context, /*dismissible=*/true, 480);
    dialog->setObjectName(QStringLiteral("driverRestorePointDialog"));
    dialog->setWindowTitle(QStringLiteral("Point de restauration"));
    QFrame* card = dialog->card();
    dialog->body()->addWidget(sheetTitle(QStringLiteral("history"), accent,
                                         QStringLiteral("Point de restauration"),
                                         QStringLiteral("restorePointTitle"), card));
    dialog->body()->addWidget(
        sheetText(restorePointQuestionText(count, batch, name), QStringLiteral("restorePointText"), card));

    auto* warning = new QFrame(card);
    warning->setObjectName(QStringLiteral("restorePointWarningBox"));
    // The selector names this one frame. QLabel derives from QFrame, so a bare QFrame rule would
    // also draw the border and background around the icon and the text inside. The name must match
    // the object name set above.
    warning->setStyleSheet(
        QStringLiteral(
            "QFrame#restorePointWarningBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(cssColor(withAlphaScaled(kAmber, 0.10)), cssColor(withAlphaScaled(kAmber, 0.35))));
    auto* warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(12, 11, 12, 11);
    warningRow->setSpacing(10);
    auto* warningIcon = new QLabel(warning);
    warningIcon->setFixedSize(18, 18);
    warningIcon->setPixmap(
        namedIconPixmap(QStringLiteral("warning"), kAmber, 18, warning->devicePixelRatioF()));
    // Top alignment keeps the icon beside the first line when the text wraps over several.
    warningRow->addWidget(warningIcon, 0, Qt::AlignTop);
    auto* warningText = makeLabel(
        QStringLiteral(
            "Restez sur cette page pendant toute l'installation.\n\nPour les pilotes graphiques (GPU), "
            "l'écran peut scintiller ou s'éteindre brièvement — c'est normal.\n\nNe fermez pas "
            "l'application et n'effectuez aucune autre action tant que l'installation n'est pas "
            "terminée."),
        12, kAmber, QFont::DemiBold, warning);
    warningText->setObjectName(QStringLiteral("restorePointWarning"));
    warningText->setWordWrap(true);
    warningRow->addWidget(warningText, 1);
    dialog->body()->addWidget(warning);

    dialog
        ->addAction(batch ? QStringLiteral("Installer sans point") : QStringLiteral("Continuer sans point"),
                    kDeclined, false, kQuietText)
        ->setObjectName(QStringLiteral("restorePointSkip"));
    dialog->addAction(QStringLiteral("Créer le point"), kAccepted, true, accent)
        ->setObjectName(QStringLiteral("restorePointCreate"));

    // Opening returns at once and the event loop goes on; the wait happens in the next statement,
    // without a nested loop.
    dialog->open();
    const int result = co_await dialogResult(dialog);
    // Deletion is deferred because the coroutine may resume from within one of the sheet's own
    // signals.
    if (dialog) dialog->deleteLater();
    if (result == kAccepted) co_return true;
    if (result == kDeclined) co_return false;
    // Code 1 gave true and 2 gave false; anything else, such as 0 from a dismissal, ends here so
    // the caller can tell "no answer" from "without a point".
    co_return std::nullopt;
}

QCoro::Task<bool> askDriverRestart(QWidget* context, QColor accent) {
    QPointer<SheetDialog> dialog = new SheetDialog(context, /*dismissible=*/true, 440);
    dialog->setObjectName(QStringLiteral("driverRestartDialog"));
    dialog->setWindowTitle(QStringLiteral("Redémarrage requis"));
    QFrame* card = dialog->card();
    dialog->body()->addWidget(sheetTitle(QStringLiteral("update"), accent,
                                         QStringLiteral("Redémarrage requis"), QStringLiteral("restartTitle"),
                                         card));
    dialog->body()->addWidget(sheetText(
        QStringLiteral(
            "Un redémarrage est nécessaire pour finaliser au moins un pilote installé.\n\nRedémarrage "
            "immédiat ou report à plus tard."),
        QStringLiteral("restartText"), card));
    dialog->addAction(QStringLiteral("Plus tard"), kDeclined, false, kQuietText)
        ->setObjectName(QStringLiteral("restartLater"));
    dialog->addAction(QStringLiteral("Redémarrer"), kAccepted, true, accent)
        ->setObjectName(QStringLiteral("restartNow"));
    dialog->open();
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    // Codes 2 and 0 both give false here, so only the explicit button can lead to a restart.
    co_return result == kAccepted;
}

// The code is awaited but not read, since there is one button and nothing to choose.
QCoro::Task<> showGpuInstallSuccess(QWidget* context, QString message) {
    QPointer<SheetDialog> dialog = new SheetDialog(context, /*dismissible=*/false, 460);
    dialog->setObjectName(QStringLiteral("gpuInstallSuccessDialog"));
    dialog->setWindowTitle(QStringLiteral("Mise à jour GPU finalisée"));
    QFrame* card = dialog->card();
    dialog->body()->addWidget(sheetTitle(QStringLiteral("check"), kGreen,
                                         QStringLiteral("Mise à jour GPU finalisée"),
                                         QStringLiteral("gpuInstallSuccessTitle"), card));
    dialog->body()->addWidget(sheetText(message, QStringLiteral("gpuInstallSuccessText"), card));
    // The factor 115 divides the colour's brightness by 1.15, from 197 to about 171, so the button
    // is a little deeper than the title's icon.
    dialog->addAction(QStringLiteral("OK"), kAccepted, true, kGreen.darker(115))
        ->setObjectName(QStringLiteral("gpuInstallSuccessOk"));
    dialog->open();
    co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
}

}  // namespace vantrel::boosttabs
