/*
 * Asks for a benchmark's name in a modal sheet and hands the answer back to the awaiting
 * coroutine. The widgets are built first, then the sheet opens and the coroutine suspends until a
 * button or a dismissal ends it. The result code then decides between the default name, the typed
 * text and no answer. The sheet can vanish during the wait, so it is held by a guarded pointer and
 * tested before its field is read.
 */
#include "app/screens/boost/tabs/benchmark/benchmark_name_dialog.h"

#include "app/widgets/dialog_result.h"
#include "app/widgets/sheet_dialog.h"
#include "app/widgets/theme.h"
#include "app/widgets/view_parts.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {
// Qt's own Rejected and Accepted are 0 and 1, so a dismissal cannot be mistaken for one of these
// buttons; a code that matches neither leaves the answer empty.
constexpr int kKeep = 2;
constexpr int kConfirm = 3;
}  // namespace

QCoro::Task<std::optional<QString>> promptBenchmarkNameDialog(QWidget* context, QString defaultName,
                                                              QColor accent, QString notice) {
    // Destroying the parent window deletes the sheet while the coroutine is suspended; the
    // QPointer then turns null instead of dangling.
    QPointer<SheetDialog> dialog = new SheetDialog(context, /*dismissible=*/true, 440);
    dialog->setObjectName(QStringLiteral("benchmarkNameDialog"));
    dialog->setWindowTitle(QStringLiteral("Nommer ce benchmark"));
    QFrame* card = dialog->card();
    auto* title = makeLabel(QStringLiteral("Nommer ce benchmark"), 16, palette::kText, QFont::Bold, card);
    title->setObjectName(QStringLiteral("benchmarkNameTitle"));
    dialog->body()->addWidget(title);
    auto* text =
        makeLabel(QStringLiteral("Vous pouvez garder le nom par défaut ou saisir un libellé plus parlant."),
                  12.5, palette::kDimText, QFont::Normal, card);
    text->setWordWrap(true);
    dialog->body()->addWidget(text);

    auto* field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("benchmarkNameField"));
    field->setMaxLength(kBenchmarkNameMaxLength);
    field->setPlaceholderText(QStringLiteral("Ex. : Avant nettoyage SSD"));
    // setText comes before the connection below, hence the explicit count() that fills the counter
    // for the first time.
    field->setText(defaultName.left(kBenchmarkNameMaxLength));
    field->setStyleSheet(
        QStringLiteral("QLineEdit#benchmarkNameField { background: %1; color: white; border: 1px "
                       "solid %2; border-radius: 8px; padding: 8px 10px; font-size: 13px; }")
            .arg(cssColor(QColor(palette::kField)), cssColor(palette::white(0.12))));
    dialog->body()->addWidget(field);
    auto* counter = makeLabel(QString(), 11, palette::kDimText, QFont::Normal, card);
    counter->setObjectName(QStringLiteral("benchmarkNameCounter"));
    counter->setAlignment(Qt::AlignRight);
    const auto count = [counter, field] {
        counter->setText(QStringLiteral("%1/%2").arg(field->text().size()).arg(kBenchmarkNameMaxLength));
    };
    count();
    // The counter is the connection's context object, so the lambda stops being called once the
    // label is gone.
    QObject::connect(field, &QLineEdit::textChanged, counter, count);
    dialog->body()->addWidget(counter);
    auto* publication = makeLabel(notice, 12, palette::white(0.6), QFont::Normal, card);
    publication->setObjectName(QStringLiteral("benchmarkNameNotice"));
    publication->setWordWrap(true);
    dialog->body()->addWidget(publication);

    dialog->addAction(QStringLiteral("Garder le nom"), kKeep, false, palette::white(0.7))
        ->setObjectName(QStringLiteral("benchmarkNameKeep"));
    dialog->addAction(QStringLiteral("Valider"), kConfirm, true, accent)
        ->setObjectName(QStringLiteral("benchmarkNameConfirm"));
    dialog->open();
    field->setFocus();
    // With the whole text selected, the first key typed replaces the default name.
    field->selectAll();
    const int result = co_await dialogResult(dialog);
    std::optional<QString> answer;
    // Uses the parameter, not the field: a default of 70 characters comes back whole although the
    // field shows 60, and edits are dropped.
    if (result == kKeep) answer = defaultName;
    // The field is a descendant of the sheet and dies with it, so it is read only while the
    // pointer is still set.
    if (result == kConfirm && dialog) answer = field->text().trimmed();
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace vantrel::boosttabs
