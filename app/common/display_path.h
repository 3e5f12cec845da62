#pragma once

#include <QChar>
#include <QString>

#include <optional>

namespace vantrel {

// A path as the user reads it, in a label, a tool-tip, an editable field or a message: with the
// system's own separators. Qt hands paths around with "/" on every system ("C:/Jeux/jeu.exe" from a
// file chooser), which reads as a foreign path on Windows. Only what is shown goes through here; what
// is stored, compared or passed to a program keeps its own form.
QString displayPath(const QString& path);

// What the user typed or pasted into a field that showed a path, back in Qt's form ("/"), so that a
// path edited there compares with the one that was shown.
QString pathFromDisplay(const QString& shown);

// The separator that displayPath writes; none: the system's. Lets Linux tests see the paths each view
// shows as Windows shows them.
void _setDisplaySeparatorForTests(std::optional<QChar> separator);

}  // namespace vantrel
