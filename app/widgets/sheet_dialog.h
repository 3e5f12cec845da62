#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QString>

class QFrame;
class QHBoxLayout;
class QPushButton;
class QRectF;
class QVBoxLayout;

namespace vantrel {

// Paints a sheet's dimming over the whole of `sheet` and a soft shadow under `card` (none for a null
// rectangle): as a window of its own its pixels are the barrier the compositor blends; as a child it
// dims what the window drew beneath.
void paintSheetBackdrop(QWidget* sheet, const QRectF& card, const QColor& barrier, int cardRadius);

// A modal question or report drawn as a card over the dimmed window of `context`, which it covers and
// follows (the dimming is the dialog's own: a separate veil could not take the clicks beside the card
// while the dialog is modal). Over a shown window it is a child of that window, drawn into the window's
// own surface and holding the keyboard while it is open: a window of its own gets the window manager's
// frame and buttons from some, and shows solid black where no compositor blends its translucency.
//
// A dismissible sheet ends with QDialog::Rejected on a click beside the card or on Escape; any other one
// ends only through its buttons. Every sheet also ends, rejected, once `context` is destroyed, so a
// question never answers into a screen that has gone. Open it with open() and wait with dialogResult().
// Object names: sheetDialog (set your own), sheetCard.
class SheetDialog : public QDialog {
    Q_OBJECT
public:
    SheetDialog(QWidget* context, bool dismissible, int cardWidth = 460);
    ~SheetDialog() override;

    bool dismissible() const { return _dismissible; }
    // The card's column: content goes here, top to bottom, above the buttons.
    QVBoxLayout* body() const { return _body; }
    // A button of the row at the card's foot, placed right of those added before it; a click ends the
    // dialog with `result`. The first primary button is the default one (Enter).
    QPushButton* addAction(const QString& text, int result, bool primary, const QColor& color);
    // The same button without the ending: for an action that runs inside the dialog (a download, a
    // send) and ends it itself, or not.
    QPushButton* addButton(const QString& text, bool primary, const QColor& color);
    // Paints an action of this dialog in another colour (a primary button filled with the colour being
    // chosen, say).
    static void setActionColor(QPushButton* button, const QColor& color);
    // Makes `button` the one Enter presses and gives it the keyboard: on a question about an action that
    // is hard to undo, the safe answer, so that Enter on an unread question changes nothing.
    void makeDefault(QPushButton* button);
    QFrame* card() const { return _card; }
    // The row of the card's foot: a widget inserted at 0 stands left of the buttons (a count, a note).
    QHBoxLayout* actionRow() const { return _actions; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

public:
    void setVisible(bool visible) override;

private:
    void placeOverWindow();
    // The focus chain runs on into the screen beneath an in-window sheet: bring it back.
    void keepFocusInside(QWidget* now);
    void takeFocus();

    QPointer<QWidget> _window;
    // The application's focus changes, followed while the sheet is inside a shown window. Dropped as the
    // sheet ends: QObject only cuts it after QWidget has deleted the children, and the focus moves as
    // each of them goes, when the sheet is no SheetDialog any more.
    QMetaObject::Connection _focusFollow;
    bool _dismissible;
    bool _hasDefault = false;
    QFrame* _card = nullptr;
    QVBoxLayout* _body = nullptr;
    QHBoxLayout* _actions = nullptr;
};

}  // namespace vantrel
