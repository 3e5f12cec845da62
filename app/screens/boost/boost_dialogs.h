#pragma once

#include "app/widgets/sheet_dialog.h"

#include <QColor>
#include <QCoroTask>
#include <QString>

class QPushButton;
class QWidget;

namespace vantrel {

extern const QString kNetworkWarningTitle;
extern const QString kNetworkWarningText;

// The boost screen's dialogs, for the tabs' own questions: a sheet over the window of `parent` with the
// title and the text (each left out when empty) in a column its caller adds to (body()); it is rejected
// once `parent` is destroyed. `titleIcon`, when given, is a boost icon drawn in `iconColor` before the
// title. A dismissible one also ends on Escape or a click beside its card. Open it with open().
SheetDialog* darkBoostDialog(QWidget* parent, const QString& title, const QString& text,
                             const QString& objectName, const QString& titleIcon = {},
                             const QColor& iconColor = {}, bool dismissible = true);
// A button of the dialog's foot, right of those added before: the primary one filled with `fill` (the
// boost accent when not given), the other one quiet. The caller connects its click.
QPushButton* boostDialogButton(SheetDialog* dialog, const QString& text, bool primary,
                               const QColor& fill = QColor());

// The warning shown each time the network tab is selected. True only for "Je comprends"; "Annuler",
// Escape or closing the window give false.
QCoro::Task<bool> showNetworkWarningDialog(QWidget* parent);

// A yes-or-no question about an action that is hard to undo: "Annuler" and the action's own button (red
// when destructive). True only for that button; "Annuler", Escape, closing the window or the end of
// the asking screen give false. The window is dimmed meanwhile. Buttons are named "confirmCancel" and
// "confirmAccept" inside the dialog named `objectName`.
struct BoostConfirmArgs {
    QString title;
    QString text;
    QString confirmLabel;
    QString objectName;
    bool destructive = true;
};
QCoro::Task<bool> showBoostConfirmDialog(QWidget* parent, BoostConfirmArgs args);
extern const QString kGpuHeatWarningTitle;
extern const QString kGpuHeatWarningText;

// The heat warning of the AMD Esport preset, with its one button "Compris". Ends when closed.
QCoro::Task<> showGpuHeatWarningDialog(QWidget* parent);

}  // namespace vantrel
