#pragma once

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace vantrel::testing {

// Every snack the boost screen shows, in order, from its making to the recorder's end: a quick run
// replaces one snack by the next before a test could look at the window.
class SnackRecorder final : public QObject {
public:
    SnackRecorder() { qApp->installEventFilter(this); }
    ~SnackRecorder() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("boostSnack")) {
            if (auto* label = qobject_cast<QLabel*>(watched)) shown << label->text();
        }
        return false;
    }
};

// The snack shown now in the window of `anyWidget`, or the empty text. A new snack hides the one before
// it, which lingers until its deletion comes.
inline QString shownSnack(const QWidget* anyWidget) {
    if (!anyWidget) return {};
    for (QLabel* label : anyWidget->window()->findChildren<QLabel*>(QStringLiteral("boostSnack")))
        if (!label->isHidden()) return label->text();
    return {};
}

}  // namespace vantrel::testing
