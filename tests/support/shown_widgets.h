#pragma once

#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace vantrel::testing {

// Tab views replace a block by hiding the old one (deleted later) and adding a new one with the same
// names. A widget counts as shown unless it, or a parent below `root`, was hidden on purpose.
inline bool hiddenOnPurpose(QWidget* widget, QWidget* root) {
    for (QWidget* at = widget; at && at != root; at = at->parentWidget()) {
        if (at->testAttribute(Qt::WA_WState_ExplicitShowHide) && at->isHidden()) return true;
    }
    return false;
}

// The widgets of that name below `root` that are not hidden on purpose, in Qt's search order.
inline QList<QWidget*> shownChildren(QWidget* root, const QString& name) {
    QList<QWidget*> out;
    if (!root) return out;
    for (QWidget* widget : root->findChildren<QWidget*>(name)) {
        if (!hiddenOnPurpose(widget, root)) out << widget;
    }
    return out;
}

inline QWidget* shownChild(QWidget* root, const QString& name) {
    const QList<QWidget*> all = shownChildren(root, name);
    return all.isEmpty() ? nullptr : all.first();
}

// The text of a label, "<none>" when the widget is missing or no label.
inline QString labelText(QWidget* widget) {
    auto* label = qobject_cast<QLabel*>(widget);
    return label ? label->text() : QStringLiteral("<none>");
}

// The non-empty label texts inside a widget, in order.
inline QStringList labelTextsIn(QWidget* widget) {
    QStringList out;
    if (!widget) return out;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) out << label->text();
    }
    return out;
}

}  // namespace vantrel::testing
