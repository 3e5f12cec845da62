/*
 * Creates the strip of controls for the selection mode and keeps it in step with the selection.
 * The building method makes the widgets and routes their clicks to the screen's own operations.
 * The refreshing method copies the mode and the selected ids into them, so it has to run again
 * after either changes.
 */
#include "app/common/async.h"
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/shell/theme.h"
#include "app/widgets/styled_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// The home screen's selection bar: the count, select all, cancel and the bulk delete.
namespace vantrel {

QWidget* DashboardScreen::_buildSelectionBar(QWidget* parent) {
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("selectionBar"));
    bar->setStyleSheet(theme::panelStyle(bar->objectName(), theme::white(10 / 255.0), 10));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 8, 6);
    _selectionCount = makeStyledLabel(QString(), 0, Qt::white, 700, bar);
    _selectionCount->setObjectName(QStringLiteral("selectionCount"));
    row->addWidget(_selectionCount, 1);
    // Each call appends its button to the row, so the order of the three calls is their order from
    // left to right. The count label's stretch pushes them to the right edge.
    auto textButton = [&](const QString& text, const QString& name, const QColor& color) {
        auto* b = new QPushButton(text, bar);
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
    _bulkDeleteButton =
        textButton(QStringLiteral("Supprimer"), QStringLiteral("bulkDeleteButton"), QColor(theme::kDanger));
    connect(all, &QPushButton::clicked, this, [this] { _selectAllVisible(); });
    connect(cancel, &QPushButton::clicked, this, [this] { _cancelSelection(); });
    connect(_bulkDeleteButton, &QPushButton::clicked, this,
            [this] { fireAndForget(_confirmBulkDelete(), "[Dashboard]"); });
    return bar;
}

void DashboardScreen::_refreshSelectionBar() {
    if (!_selectionBar) return;
    _selectionBar->setVisible(_selectionMode);
    // This counts the whole selection, while the delete button depends on the visible part: with 3
    // selected tiles all filtered out, the label still says 3 and the button is disabled.
    const QString count = QString::number(_selectedIds.size()) + QStringLiteral(" sélectionnée(s)");
    if (_selectionCount) _selectionCount->setText(count);
    // Bulk delete works on what the user can see (see _confirmBulkDelete).
    if (_bulkDeleteButton) _bulkDeleteButton->setEnabled(!_visibleSelectedIds().isEmpty());
    // The badge is not created with the bar, so it has its own null check.
    if (_selectionBadge) {
        _selectionBadge->setText(count);
        _selectionBadge->setVisible(_selectionMode);
    }
}

}  // namespace vantrel
