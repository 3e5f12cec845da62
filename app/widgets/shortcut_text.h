#pragma once

#include <QString>
#include <Qt>

namespace vantrel {

// The keyboard-shortcut text of a launcher entry: "ctrl", "alt", "shift" (each only when held, in that
// order), then the pressed key's label, lower-case, joined by "+". The Windows (meta) key never takes
// part. The add/edit dialog records it and the home screen matches it, so both go through here.

// Control, Shift, Alt, Meta (either side), AltGr and the lock keys: never a shortcut on their own.
bool isShortcutModifierKey(int key);

// The key's label in lower case ("a", "f5", "tab", "enter", "space"); empty for keys without one.
QString shortcutKeyLabel(int key);

// The full text for a key pressed with the given modifiers; empty when the key has no label.
QString shortcutTextFor(Qt::KeyboardModifiers modifiers, int key);

// Display form: "ctrl+shift+f5" → "Ctrl + Shift + F5", "a" → "A".
QString formatShortcut(const QString& text);

}  // namespace vantrel
