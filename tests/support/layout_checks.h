#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace vantrel::testing {

// What a reader of a rendered screen would see wrong, found on the shown widgets below `root` (root
// included), each fault naming the widgets by their path of object names (class names where a widget
// has none):
//  - a text cut: a one-line label, button or check box whose text is wider than the room its box leaves
//    it, a wrapped label whose lines need more height than it has or whose longest word is wider than
//    it, a text taller than its box;
//  - a part that leaves its parent's box, so that what lies beyond is cut (a scroll area's content, which
//    scrolls, is free to);
//  - two parts of one layout that overlap.
// Widgets hidden, or hidden by a parent, are not looked at: only what the screen shows. Linux only (the
// Windows test programs run under Wine, with Wine's stand-in fonts).
QStringList layoutFaults(QWidget* root);

// Fails the current test with one line per fault.
void expectLaidOut(QWidget* root);

}  // namespace vantrel::testing
