/*
 * Builds the form that asks for a custom large-file minimum as a number and a unit, and turns the
 * way it ended into a LargeFileSizeAnswer. The function is a coroutine: it opens the dialog, waits
 * for its result, then reads the answer that the "Valider" handler filled in just before
 * accepting. The text itself is judged by customSizeMb, and the caller applies the limits.
 */
#include "app/screens/boost/tabs/storage/large_file_size_dialog.h"

#include "app/screens/boost/boost_dialogs.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/view_parts.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

// Set on each field itself: the dialog's own sheet only paints its background.
const QString kFieldStyle = QStringLiteral(
    "QLineEdit, QComboBox { background: #262A35; color: white; border: 1px solid #3A3F4B; border-radius: 8px;"
    " padding: 7px 10px; }"
    "QLineEdit:focus, QComboBox:focus { border-color: #F5A623; }"
    "QComboBox QAbstractItemView { background: #1B1E27; color: white; selection-background-color: #5C4A2A; "
    "}");

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    return makeLabel(text, 11.5, palette::kDimText, QFont::DemiBold, parent);
}

}  // namespace

QCoro::Task<LargeFileSizeAnswer> askLargeFileMinimum(QWidget* context, LargeFileSizeEntry preset) {
    QPointer<SheetDialog> dialog = darkBoostDialog(context, QStringLiteral("Taille minimale"), QString(),
                                                   QStringLiteral("largeFileSizeDialog"));
    QVBoxLayout* column = dialog->body();

    column->addWidget(fieldLabel(QStringLiteral("Taille minimale"), dialog));
    auto* field = new QLineEdit(preset.text, dialog);
    field->setObjectName(QStringLiteral("largeFileSizeField"));
    field->setFont(uiFont(13));
    field->setStyleSheet(kFieldStyle);
    // Digits with either decimal separator; the value itself is judged on "Valider".
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // With the whole preset selected, the first key typed replaces it.
    field->selectAll();
    column->addWidget(field);

    column->addWidget(fieldLabel(QStringLiteral("Unité"), dialog));
    auto* unit = new QComboBox(dialog);
    unit->setObjectName(QStringLiteral("largeFileSizeUnit"));
    unit->setFont(uiFont(13));
    unit->setStyleSheet(kFieldStyle);
    unit->addItems({QStringLiteral("Mo"), QStringLiteral("Go")});
    // Index 0 is Mo and 1 is Go. The "Valider" handler tests the same index, so the order of the
    // items and both uses must change together.
    unit->setCurrentIndex(preset.gigabytes ? 1 : 0);
    column->addWidget(unit);

    auto* cancel = boostDialogButton(dialog, QStringLiteral("Annuler"), false);
    cancel->setObjectName(QStringLiteral("largeFileSizeCancel"));
    auto* accept = boostDialogButton(dialog, QStringLiteral("Valider"), true);
    accept->setObjectName(QStringLiteral("largeFileSizeAccept"));

    // Shared with the click handler, so the answer outlives the dialog and its buttons.
    const auto answer = std::make_shared<LargeFileSizeAnswer>(LargeFileSizeClosed{});
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QDialog* const raw = dialog;
    QObject::connect(accept, &QPushButton::clicked, raw, [raw, field, unit, answer] {
        const std::optional<int> value = customSizeMb(field->text(), unit->currentIndex() == 1);
        if (value) {
            *answer = *value;
        } else {
            *answer = LargeFileSizeInvalid{};
        }
        // The answer must be written before this call, because accepting ends the dialog and lets
        // the waiting coroutine read it.
        raw->accept();
    });
    dialog->open();
    field->setFocus();
    const int result = co_await dialogResult(dialog);
    // The dialog can already be gone here if its parent was destroyed during the wait; the
    // QPointer is then null.
    if (dialog) dialog->deleteLater();
    if (result != QDialog::Accepted) co_return LargeFileSizeClosed{};
    co_return *answer;
}

}  // namespace vantrel::boosttabs
