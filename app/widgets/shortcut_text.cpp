/*
 * Turns a key press into shortcut text, and that text into its display form. shortcutTextFor takes
 * the label from shortcutKeyLabel and puts the held modifiers before it in a fixed order, so the
 * same keys give the same text and two shortcuts can be compared as strings.
 */
#include "app/widgets/shortcut_text.h"

#include <QKeySequence>
#include <QStringList>

namespace vantrel {

bool isShortcutModifierKey(int key) {
    switch (key) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
            return true;
        default:
            return false;
    }
}

QString shortcutKeyLabel(int key) {
    if (key == 0 || key == Qt::Key_unknown || isShortcutModifierKey(key)) return {};
    // "+" is the separator of the text form: a key labelled so could not be told apart.
    if (key == Qt::Key_Plus) return {};
    switch (key) {
        case Qt::Key_Backtab:
            return QStringLiteral("tab");  // Shift+Tab arrives as its own key
        case Qt::Key_Return:
        // The keypad's Enter is a key of its own and shares the label of Return.
        case Qt::Key_Enter:
            return QStringLiteral("enter");
        case Qt::Key_Escape:
            return QStringLiteral("escape");
        default:
            break;
    }
    // Portable text does not follow the user's language, so the label is the same in each: Key_F5
    // gives "F5", then "f5".
    return QKeySequence(key).toString(QKeySequence::PortableText).toLower();
}

QString shortcutTextFor(Qt::KeyboardModifiers modifiers, int key) {
    const QString label = shortcutKeyLabel(key);
    if (label.isEmpty()) return {};
    QStringList parts;
    if (modifiers & Qt::ControlModifier) parts << QStringLiteral("ctrl");
    if (modifiers & Qt::AltModifier) parts << QStringLiteral("alt");
    if (modifiers & Qt::ShiftModifier) parts << QStringLiteral("shift");
    // Ctrl+Shift+Tab arrives as Key_Backtab with both modifiers held and gives "ctrl+shift+tab".
    parts << label;
    return parts.join(QLatin1Char('+'));
}

QString formatShortcut(const QString& text) {
    QStringList out;
    for (QString part : text.split(QLatin1Char('+'))) {
        // Empty parts are kept, so "ctrl+" shows as "Ctrl + "; longer labels only get a capital,
        // as "pgup" becomes "Pgup".
        part = part.trimmed();
        if (part == QLatin1String("ctrl"))
            out << QStringLiteral("Ctrl");
        else if (part == QLatin1String("alt"))
            out << QStringLiteral("Alt");
        else if (part == QLatin1String("shift"))
            out << QStringLiteral("Shift");
        else if (part.size() == 1)
            out << part.toUpper();
        else if (part.isEmpty())
            out << part;
        else
            out << part.left(1).toUpper() + part.mid(1);
    }
    return out.join(QStringLiteral(" + "));
}

}  // namespace vantrel
