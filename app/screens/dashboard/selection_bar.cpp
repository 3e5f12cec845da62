/*
 * Builds a row with a count label and three buttons, and holds no selection of its own. Clicks
 * leave as signals for the owner to act on, and setSelection() brings the resulting state back
 * into the label and the delete button.
 */
#include "app/screens/dashboard/selection_bar.h"

#include "app/widgets/labels.h"
#include "app/widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vantrel::dashboard {

// The "(s)" serves singular and plural alike, so 1 gives "1 sélectionnée(s)" and 0 is written as a
// digit too.
QString selectionCountText(int count) {
    return QString::number(count) + QStringLiteral(" sélectionnée(s)");
}

SelectionBar::SelectionBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("selectionBar"));
    setStyleSheet(theme::panelStyle(objectName(), palette::white(10 / 255.0), 10));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    _count = makeLabel(LabelLook::OwnSheet, QString(), 0, Qt::white, 700, this);
    _count->setObjectName(QStringLiteral("selectionCount"));
    row->addWidget(_count, 1);
    // Each call appends its button to the row, so the order of the calls is the order from left to
    // right.
    auto textButton = [&](const QString& text, const QString& name, const QColor& color) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(theme::textButtonStyle(color));
        row->addWidget(b);
        return b;
    };
    QPushButton* all =
        textButton(QStringLiteral("Tout sélectionner"), QStringLiteral("selectAllButton"), Qt::white);
    QPushButton* cancel =
        textButton(QStringLiteral("Annuler"), QStringLiteral("cancelSelectionButton"), Qt::white);
    _delete =
        textButton(QStringLiteral("Supprimer"), QStringLiteral("bulkDeleteButton"), QColor(palette::kDanger));
    connect(all, &QPushButton::clicked, this, &SelectionBar::selectAllRequested);
    connect(cancel, &QPushButton::clicked, this, &SelectionBar::cancelRequested);
    connect(_delete, &QPushButton::clicked, this, &SelectionBar::deleteRequested);
}

// The two values are independent: with 3 entries selected and none of them shown, the label still
// says 3 while delete is disabled.
void SelectionBar::setSelection(int count, bool anyShown) {
    _count->setText(selectionCountText(count));
    _delete->setEnabled(anyShown);
}

}  // namespace vantrel::dashboard
