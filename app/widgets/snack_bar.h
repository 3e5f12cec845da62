#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QString>

class QWidget;

namespace vantrel {

// A transient message at the bottom of the window's message area (the root view marks itself with
// the property "vantrelMessageArea"). Dark floating bar with white text unless a colour is given. Its
// messages take their turn with the window's other bars (snack_queue.h).
class SnackBar : public QLabel {
    Q_OBJECT
public:
    // Shows the text over the message area that `context` belongs to, after the messages already
    // waiting there; does nothing (and gives false) when there is none.
    static bool show(QWidget* context, const QString& text, int durationMs = 4000,
                     const QColor& background = QColor::fromRgba(0xFF2A2A2A));
    // The message area `context` lives in, or null.
    static QWidget* messageArea(QWidget* context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SnackBar(QWidget* area, const QString& text, const QColor& background);
    void place();
};

}  // namespace vantrel
