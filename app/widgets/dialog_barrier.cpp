#include "app/widgets/dialog_barrier.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMetaObject>
#include <QPainter>

#include <algorithm>

namespace vantrel {

namespace {

class Veil : public QWidget {
public:
    Veil(QWidget* window, QDialog* dialog) : QWidget(window), _dialog(dialog), _dialogObject(dialog) {
        setObjectName(QStringLiteral("dialogBarrier"));
        // Alone, it only dims: the modal dialog window blocks the input. Holding the dialog inside the
        // window, it is what keeps the screen beneath from being used.
        setAttribute(Qt::WA_TransparentForMouseEvents, !dialog);
        setGeometry(window->rect());
        window->installEventFilter(this);
        raise();
        show();
        if (dialog) _embed(window, dialog);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 140));
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == parentWidget() && e->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            _placeDialog();
        } else if (watched == _dialogObject &&
                   (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)) {
            // After the dialog's own handling (it activates its layout first).
            QMetaObject::invokeMethod(
                this, [this] { _placeDialog(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void _embed(QWidget* window, QDialog* dialog) {
        const QSize wanted = dialog->size();
        // It still ends with the screen that opened it, as it did as that screen's child.
        if (QWidget* owner = dialog->parentWidget(); owner && owner != window) {
            QPointer<QDialog> held(dialog);
            connect(owner, &QObject::destroyed, this, [held] { delete held.data(); });
        }
        dialog->setParent(window, Qt::Widget);
        dialog->setAttribute(Qt::WA_StyledBackground);
        // A frame of its own, now that no window manager draws one.
        dialog->setStyleSheet(dialog->styleSheet() +
                              QStringLiteral(" QDialog#%1 { border: 1px solid rgba(255,255,255,28);"
                                             " border-radius: 14px; }")
                                  .arg(dialog->objectName()));
        if (wanted.isValid()) dialog->resize(wanted);
        dialog->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { _keepFocus(now); });
        _placeDialog();
    }

    void _placeDialog() {
        if (!_dialog || !parentWidget()) return;
        const QSize room = parentWidget()->size() - QSize(32, 32);
        QSize size = _dialog->size().expandedTo(_dialog->minimumSizeHint());
        if (QLayout* l = _dialog->layout()) {
            size = size.expandedTo(l->totalMinimumSize());
            const int w =
                std::clamp(std::max(size.width(), _dialog->sizeHint().width()), _dialog->minimumWidth(),
                           std::min(_dialog->maximumWidth(), room.width()));
            const int h = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
            size = QSize(w, std::max(h, l->totalMinimumSize().height()));
        }
        size = size.boundedTo(room.expandedTo(QSize(1, 1)));
        const QRect r(QPoint((parentWidget()->width() - size.width()) / 2,
                             (parentWidget()->height() - size.height()) / 2),
                      size);
        if (_dialog->geometry() != r) _dialog->setGeometry(r);
        raise();
        _dialog->raise();
    }

    // The focus chain runs on into the screen beneath: bring it back into the dialog.
    void _keepFocus(QWidget* now) {
        if (!_dialog || !_dialog->isVisible() || !now || now == _dialog || _dialog->isAncestorOf(now)) return;
        if (now->window() != _dialog->window()) return;
        for (QWidget* w = _dialog->nextInFocusChain(); w && w != _dialog; w = w->nextInFocusChain()) {
            if (_dialog->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
        }
        _dialog->setFocus();
    }

    QPointer<QDialog> _dialog;
    // The dialog's identity for the event filter, which also sees the events of a dialog being
    // destroyed, when it is no longer a QDialog and `_dialog` must not be read.
    const QObject* _dialogObject;
};

}  // namespace

DialogBarrier::DialogBarrier(QWidget* anyWidgetOfWindow) : DialogBarrier(anyWidgetOfWindow, nullptr) {}

DialogBarrier::DialogBarrier(QWidget* anyWidgetOfWindow, QDialog* dialog) {
    if (anyWidgetOfWindow && anyWidgetOfWindow->window())
        _veil = new Veil(anyWidgetOfWindow->window(), dialog);
}

DialogBarrier::~DialogBarrier() {
    delete _veil.data();
}

}  // namespace vantrel
