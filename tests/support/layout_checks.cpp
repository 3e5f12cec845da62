#include "tests/support/layout_checks.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace vantrel::testing {

namespace {

// Layouts round to whole pixels: a box one pixel short of its text's measure shows all of its ink.
constexpr int kSlack = 1;

QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QString pathOf(const QWidget* w, const QWidget* root) {
    QStringList parts;
    for (const QWidget* at = w; at; at = at->parentWidget()) {
        parts.prepend(nameOf(at));
        if (at == root) break;
    }
    return parts.join(QLatin1Char('/'));
}

QString quoted(const QString& text) {
    QString shown = text.simplified();
    if (shown.size() > 60) shown = shown.left(57) + QStringLiteral("...");
    return QStringLiteral("« ") + shown + QStringLiteral(" »");
}

QString sizeText(int w, int h) {
    return QStringLiteral("%1 × %2").arg(w).arg(h);
}

// A button's text as painted: "&&" is one ampersand, a single one marks the shortcut and is not drawn.
QString paintedText(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text.at(i);
    }
    return out;
}

// The widest line of a button's text.
int textWidth(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : paintedText(text).split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// QLabel measures its own text the way it paints it (plain or rich, wrapped or not, margins, indent and
// frame): what it asks for is what it needs.
void checkLabel(const QLabel* label, const QString& path, QStringList& faults) {
    if (label->text().isEmpty()) return;
    const int needWidth = label->minimumSizeHint().width();  // wrapped: its longest word
    const int needHeight =
        label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    if (needWidth > label->width() + kSlack || needHeight > label->height() + kSlack) {
        faults << QStringLiteral("%1 %2 is cut: it needs %3, it has %4")
                      .arg(path, quoted(label->text()),
                           sizeText(label->wordWrap() ? needWidth : label->sizeHint().width(), needHeight),
                           sizeText(label->width(), label->height()));
    }
}

void checkButton(const QAbstractButton* button, const QString& path, QStringList& faults) {
    if (button->text().isEmpty()) return;
    const QFontMetrics metrics(button->font());
    const int text = textWidth(metrics, button->text());
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    int room = -1;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    } else if (qobject_cast<const QCheckBox*>(button)) {
        room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button).width();
    } else if (qobject_cast<const QRadioButton*>(button)) {
        room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button).width();
    } else if (auto* tool = qobject_cast<const QToolButton*>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
        // A tool button asks for its text and icon with the style's margins around them.
        const int need = tool->sizeHint().width();
        if (need > tool->width() + kSlack)
            faults << QStringLiteral("%1 %2 is cut: it needs %3 wide, it has %4")
                          .arg(path, quoted(button->text()))
                          .arg(need)
                          .arg(tool->width());
        return;
    } else {
        return;
    }
    // Check boxes and radio buttons draw their icon inside the contents, push buttons beside the text.
    const int need = text + (qobject_cast<const QPushButton*>(button) ? icon : 0);
    if (need > room + kSlack)
        faults << QStringLiteral("%1 %2 is cut: its text needs %3 wide, the button leaves it %4")
                      .arg(path, quoted(button->text()))
                      .arg(need)
                      .arg(room);
}

// A scroll area's content moves under its viewport: it may be larger than it.
bool scrolls(const QWidget* w) {
    const QWidget* parent = w->parentWidget();
    const auto* area = parent ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

void checkInsideParent(const QWidget* w, const QString& path, QStringList& faults) {
    const QWidget* parent = w->parentWidget();
    if (!parent || w->isWindow() || scrolls(w)) return;
    const QRect room = parent->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack);
    if (!room.contains(w->geometry())) {
        const QRect g = w->geometry();
        faults << QStringLiteral("%1 leaves its parent: at (%2, %3) %4 in a parent of %5")
                      .arg(path)
                      .arg(g.x())
                      .arg(g.y())
                      .arg(sizeText(g.width(), g.height()), sizeText(parent->width(), parent->height()));
    }
}

// A widget a layout places, and the grid cells it covers when a grid places it.
struct Placed {
    QWidget* widget;
    const QGridLayout* grid = nullptr;
    QRect cells;
};

// The widgets a layout places, through its nested layouts (not into the widgets' own layouts).
void collectLaidOut(const QLayout* layout, QList<Placed>& out) {
    const auto* grid = qobject_cast<const QGridLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) {
            Placed placed{w, nullptr, QRect()};
            if (grid) {
                int row = 0, column = 0, rows = 1, columns = 1;
                grid->getItemPosition(i, &row, &column, &rows, &columns);
                placed.grid = grid;
                placed.cells = QRect(column, row, columns, rows);
            }
            out << placed;
        } else if (QLayout* inner = item->layout()) {
            collectLaidOut(inner, out);
        }
    }
}

// Parts a grid puts in the same cell are stacked on purpose (a notice over the cards it locks).
bool stackedOnPurpose(const Placed& a, const Placed& b) {
    return a.grid && a.grid == b.grid && a.cells.intersects(b.cells);
}

void checkSiblings(const QWidget* parent, const QWidget* root, QStringList& faults) {
    if (!parent->layout()) return;
    QList<Placed> placed;
    collectLaidOut(parent->layout(), placed);
    placed.removeIf([](const Placed& p) {
        return p.widget->isHidden() || p.widget->width() <= 0 || p.widget->height() <= 0;
    });
    for (int i = 0; i < placed.size(); ++i) {
        for (int j = i + 1; j < placed.size(); ++j) {
            if (stackedOnPurpose(placed[i], placed[j])) continue;
            const QRect overlap = placed[i].widget->geometry().intersected(placed[j].widget->geometry());
            if (overlap.width() > kSlack && overlap.height() > kSlack)
                faults << QStringLiteral("%1 and %2 overlap by %3")
                              .arg(pathOf(placed[i].widget, root), nameOf(placed[j].widget),
                                   sizeText(overlap.width(), overlap.height()));
        }
    }
}

void walk(QWidget* w, QWidget* root, QStringList& faults) {
    if (w != root && w->isHidden()) return;
    const QString path = pathOf(w, root);
    if (auto* label = qobject_cast<QLabel*>(w))
        checkLabel(label, path, faults);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        checkButton(button, path, faults);
    if (w != root) checkInsideParent(w, path, faults);
    checkSiblings(w, root, faults);
    for (QObject* child : w->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow()) walk(widget, root, faults);
    }
}

}  // namespace

QStringList layoutFaults(QWidget* root) {
    QStringList faults;
    if (!root) return {QStringLiteral("no widget to check")};
#ifdef _WIN32
    // The Windows test programs run under Wine, whose fonts are its own stand-ins, neither Linux's nor
    // Windows': what fits there says nothing of what a user sees. The renders are judged on Linux.
    return faults;
#endif
    walk(root, root, faults);
    return faults;
}

void expectLaidOut(QWidget* root) {
    const QStringList faults = layoutFaults(root);
    EXPECT_TRUE(faults.isEmpty()) << "laid out with " << faults.size() << " fault(s):\n  "
                                  << faults.join(QStringLiteral("\n  ")).toStdString();
}

}  // namespace vantrel::testing
