#include "app/widgets/dialog_barrier.h"

#include <QEvent>
#include <QPainter>

namespace vantrel {

namespace {

class Veil : public QWidget {
public:
    explicit Veil(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("dialogBarrier"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        window->installEventFilter(this);
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 140));
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
};

}  // namespace

DialogBarrier::DialogBarrier(QWidget* anyWidgetOfWindow) {
    if (anyWidgetOfWindow && anyWidgetOfWindow->window()) _veil = new Veil(anyWidgetOfWindow->window());
}

DialogBarrier::~DialogBarrier() {
    delete _veil.data();
}

}  // namespace vantrel
