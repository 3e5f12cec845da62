#include "app/screens/boost/boost_dialogs.h"

#include "app/widgets/dialog_barrier.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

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

// Shown on its own, a window takes the height its text needs at its preferred width, which the maximum
// width then narrows: the last lines were cut.
void openFitted(QDialog* dialog) {
    const int width = qBound(dialog->minimumWidth(), dialog->sizeHint().width(), dialog->maximumWidth());
    const int height = dialog->layout()->hasHeightForWidth() ? dialog->layout()->totalHeightForWidth(width)
                                                             : dialog->sizeHint().height();
    dialog->resize(width, height);
    dialog->open();
}

QPushButton* boostDialogButton(const QString& text, bool primary, QWidget* parent, const QColor& fill) {
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(uiFont(13, QFont::DemiBold));
    const QColor background = fill.isValid() ? fill : QColor(0x6B, 0x4F, 0xBB);
    button->setStyleSheet(
        primary ? QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                 " border-radius: 8px; padding: 8px 16px; }"
                                 " QPushButton:hover { background: %2; }")
                      .arg(cssColor(background), cssColor(background.lighter(115)))
                : QStringLiteral("QPushButton { background: transparent; color: rgba(255,255,255,180);"
                                 " border: none; padding: 8px 16px; }"
                                 " QPushButton:hover { color: white; }"));
    return button;
}

QDialog* darkBoostDialog(QWidget* parent, const QString& title, const QString& text,
                         const QString& objectName, const QString& titleIcon, const QColor& iconColor) {
    auto* dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(objectName);
    // The window outlives the view that asked (an engine rebuilt in place keeps it): the question ends
    // with its view, once that view is gone, so nothing answers into a destroyed screen.
    if (parent) QObject::connect(parent, &QObject::destroyed, dialog, &QDialog::reject, Qt::QueuedConnection);
    dialog->setModal(true);
    dialog->setWindowTitle(title);
    dialog->setStyleSheet(QStringLiteral("QDialog { background: #1B1E27; }"));
    dialog->setMinimumWidth(420);
    dialog->setMaximumWidth(520);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    if (!title.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        if (!titleIcon.isEmpty()) {
            auto* icon = new QLabel(dialog);
            icon->setObjectName(QStringLiteral("dialogTitleIcon"));
            icon->setFixedSize(22, 22);
            icon->setPixmap(namedIconPixmap(titleIcon, iconColor, 22, dialog->devicePixelRatioF()));
            row->addWidget(icon);
        }
        auto* titleLabel = makeLabel(title, 17, palette::kText, QFont::Bold, dialog);
        titleLabel->setObjectName(QStringLiteral("dialogTitle"));
        row->addWidget(titleLabel, 1);
        column->addLayout(row);
    }
    if (!text.isEmpty()) {
        auto* body = makeLabel(text, 13, QColor(255, 255, 255, 200), QFont::Normal, dialog);
        body->setObjectName(QStringLiteral("dialogText"));
        body->setWordWrap(true);
        column->addWidget(body);
    }
    return dialog;
}

QCoro::Task<bool> showNetworkWarningDialog(QWidget* parent) {
    QPointer<QDialog> dialog = darkBoostDialog(parent, kNetworkWarningTitle, kNetworkWarningText,
                                               QStringLiteral("networkWarningDialog"));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = boostDialogButton(QStringLiteral("Annuler"), false, dialog);
    cancel->setObjectName(QStringLiteral("networkWarningCancel"));
    auto* accept = boostDialogButton(QStringLiteral("Je comprends"), true, dialog);
    accept->setObjectName(QStringLiteral("networkWarningAccept"));
    actions->addWidget(cancel);
    actions->addWidget(accept);
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    openFitted(dialog);
    // Deleted by us once the answer is in, never on close.
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<bool> showBoostConfirmDialog(QWidget* parent, BoostConfirmArgs args) {
    QPointer<QDialog> dialog = darkBoostDialog(parent, args.title, args.text, args.objectName);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* cancel = boostDialogButton(QStringLiteral("Annuler"), false, dialog);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    auto* accept = boostDialogButton(args.confirmLabel, true, dialog,
                                     args.destructive ? palette::kToneDanger : QColor());
    accept->setObjectName(QStringLiteral("confirmAccept"));
    actions->addWidget(cancel);
    actions->addWidget(accept);
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    // The safe answer has the keyboard: Enter on an unread question must not destroy anything.
    cancel->setFocus();
    DialogBarrier barrier(parent);
    openFitted(dialog);
    const int result = co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<> showGpuHeatWarningDialog(QWidget* parent) {
    QPointer<QDialog> dialog = darkBoostDialog(parent, kGpuHeatWarningTitle, kGpuHeatWarningText,
                                               QStringLiteral("gpuHeatWarningDialog"),
                                               QStringLiteral("warning"), QColor(0xFF, 0xB0, 0x20));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* ok = boostDialogButton(QStringLiteral("Compris"), true, dialog);
    ok->setObjectName(QStringLiteral("gpuHeatWarningOk"));
    actions->addWidget(ok);
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(actions);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    openFitted(dialog);
    co_await dialogResult(dialog);
    if (dialog) dialog->deleteLater();
}

}  // namespace vantrel
