#include "app/widgets/snack_queue.h"

#include <QDebug>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <deque>
#include <utility>

namespace vantrel {

namespace {

// The line of one window, a child of it: it goes with the window, and what waits goes with it.
class SnackQueue final : public QObject {
public:
    static SnackQueue* of(QWidget* window) {
        if (auto* queue = window->findChild<SnackQueue*>(kSnackQueueName, Qt::FindDirectChildrenOnly))
            return queue;
        return new SnackQueue(window);
    }

    int waiting() const { return int(_waiting.size()); }

    void add(SnackRequest request) {
        const SnackRequest* last = !_waiting.empty() ? &_waiting.back() : (_bar ? &_shown : nullptr);
        if (last && last->text == request.text && last->background == request.background) {
            if (_waiting.empty()) {
                _lingering = false;
                _timer->start(timeOnScreen(_shown));
            }
            return;
        }
        if (int(_waiting.size()) >= kSnackMaxWaiting) {
            qWarning().noquote() << "[Snack] trop de messages en attente, ignoré:" << request.text;
            return;
        }
        _waiting.push_back(std::move(request));
        // A lasting bar past its time gives way as soon as something else has to be said.
        if ((!_bar && !_timer->isActive()) || _lingering) next();
    }

    void closed(QWidget* bar) {
        if (!bar || bar != _bar) return;
        _bar = nullptr;
        _lingering = false;
        next();
    }

    void dropOutside(const QString& keptScope) {
        const auto elsewhere = [&keptScope](const SnackRequest& request) {
            return !request.scope.isEmpty() && request.scope != keptScope;
        };
        std::erase_if(_waiting, elsewhere);
        if (_bar && elsewhere(_shown)) next();
    }

    void dropSaying(const QString& text) {
        const auto saying = [&text](const SnackRequest& request) { return request.text == text; };
        std::erase_if(_waiting, saying);
        if (_bar && saying(_shown)) next();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent()) return false;
        // A window hidden by the program (closed, sent to the tray), not one the system minimised.
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            // What the user has not read yet waits for the window to come back; the rest goes.
            std::erase_if(_waiting, [](const SnackRequest& request) { return !request.lasting; });
            _timer->stop();
            _lingering = false;
            if (_bar && _shown.lasting) {
                _hiddenWithWindow = true;
            } else if (QWidget* done = std::exchange(_bar, nullptr)) {
                // The errors still waiting show when the window is back, not in a hidden one.
                done->close();
            }
        } else if (event->type() == QEvent::Show && !event->spontaneous()) {
            if (std::exchange(_hiddenWithWindow, false) && _bar)
                _timer->start(timeOnScreen(_shown));
            else if (!_bar && !_timer->isActive())
                next();
        }
        return false;
    }

private:
    static inline const QString kSnackQueueName = QStringLiteral("snackQueue");

    explicit SnackQueue(QWidget* window) : QObject(window), _timer(new QTimer(this)) {
        setObjectName(kSnackQueueName);
        _timer->setObjectName(QStringLiteral("snackTimer"));
        _timer->setSingleShot(true);
        connect(_timer, &QTimer::timeout, this, &SnackQueue::timeUp);
        window->installEventFilter(this);
    }

    int timeOnScreen(const SnackRequest& request) const {
        const int wanted = std::max(0, request.durationMs);
        if (request.lasting) return wanted;
        return int(_waiting.size()) > kSnackBacklogToHurry ? std::min(wanted, kSnackHurriedMs) : wanted;
    }

    // The time of the bar shown has run out: a lasting one alone in the line stays until closed.
    void timeUp() {
        if (_bar && _shown.lasting && _waiting.empty()) {
            _lingering = true;
            return;
        }
        next();
    }

    // Ends the bar shown, if any, and shows the next message that still has a place to go.
    void next() {
        _timer->stop();
        _lingering = false;
        _hiddenWithWindow = false;
        if (QWidget* done = std::exchange(_bar, nullptr)) done->close();
        while (!_waiting.empty()) {
            SnackRequest request = std::move(_waiting.front());
            _waiting.pop_front();
            QWidget* bar = request.present ? request.present() : nullptr;
            if (!bar) continue;
            _shown = std::move(request);
            _bar = bar;
            // A bar that goes early (its screen closed) hands over at once, from the event loop.
            connect(bar, &QObject::destroyed, this, [this, bar] {
                if (_bar == bar) {
                    _bar = nullptr;
                    _timer->start(0);
                }
            });
            _timer->start(timeOnScreen(_shown));
            return;
        }
    }

    QTimer* _timer;
    std::deque<SnackRequest> _waiting;
    SnackRequest _shown;
    // The bar shown is a lasting one past its time.
    bool _lingering = false;
    // The bar shown is a lasting one whose time stopped when the window was hidden.
    bool _hiddenWithWindow = false;
    // Cleared by the bar's destruction, which the pointer itself would not tell in time.
    QWidget* _bar = nullptr;
};

}  // namespace

bool queueSnack(QWidget* anchor, SnackRequest request) {
    if (!anchor) return false;
    SnackQueue::of(anchor->window())->add(std::move(request));
    return true;
}

int readingTimeMs(const QString& text, int floorMs) {
    const qsizetype words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    return std::max(floorMs, kSnackGlanceMs + int(words) * kSnackMsPerWord);
}

void snackClosed(QWidget* bar) {
    if (!bar) return;
    if (auto* queue =
            bar->window()->findChild<SnackQueue*>(QStringLiteral("snackQueue"), Qt::FindDirectChildrenOnly))
        queue->closed(bar);
}

void dropSnacksOutside(QWidget* anchor, const QString& keptScope) {
    if (!anchor) return;
    if (auto* queue = anchor->window()->findChild<SnackQueue*>(QStringLiteral("snackQueue"),
                                                               Qt::FindDirectChildrenOnly))
        queue->dropOutside(keptScope);
}

void dropSnacksSaying(QWidget* anchor, const QString& text) {
    if (!anchor) return;
    if (auto* queue = anchor->window()->findChild<SnackQueue*>(QStringLiteral("snackQueue"),
                                                               Qt::FindDirectChildrenOnly))
        queue->dropSaying(text);
}

int snacksWaiting(const QWidget* anchor) {
    const auto* queue = anchor ? anchor->window()->findChild<const SnackQueue*>(QStringLiteral("snackQueue"),
                                                                                Qt::FindDirectChildrenOnly)
                               : nullptr;
    return queue ? queue->waiting() : 0;
}

}  // namespace vantrel
