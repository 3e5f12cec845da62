/*
 * Shows the Windows timer resolution and lets the user switch between three modes.
 * LowLatencyTab::refresh() copies the values on screen into a Shown snapshot and, when that
 * differs from the last one, builds the whole page again from it. The build functions read the
 * snapshot rather than the live state, so _shown must be set before build() runs. Clicks go the
 * other way: a chip starts a coroutine on the module, and the page follows once the shared timer
 * state signals a change. TimerModeChips only switches the chips between a row and a column as the
 * width changes.
 */
#include "app/screens/boost/tabs/low_latency/low_latency_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/shared/timer_resolution_state.h"
#include "app/screens/boost/tabs/low_latency/low_latency_module.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

const char* const kTabTag = "[TimerBoost]";
const QColor kUnreadRed(0xEF, 0x44, 0x44);

// The pill takes the colour of the chip its state belongs to.
QColor statusColor(const std::optional<TimerResolutionInfo>& info, std::optional<int> wanted) {
    // Checked before the mode, so a wanted resolution without a usable reading stays grey instead
    // of taking a mode's colour.
    if (!LowLatencyModule::readingAvailable(info)) return kStateGrey;
    const QString mode = LowLatencyModule::_timerResolutionActiveMode(info, wanted);
    if (mode == QLatin1String("boost")) return kStateAmber;
    if (mode == QLatin1String("default")) return withAlphaScaled(palette::kText, 0.7);
    // Balanced ends here, and so does a mode string that is neither boost nor default.
    return kStateBlue;
}

// A clickable tile that paints its own background, with its labels laid out on top by the caller.
// An empty _action is what marks it as inert: there is then no hand cursor, no hover tint and no
// reaction to a click.
class ModeChip final : public QWidget {
public:
    ModeChip(const QColor& color, bool active, std::function<void()> action, QWidget* parent)
        : QWidget(parent), _color(color), _active(active), _action(std::move(action)) {
        setAttribute(Qt::WA_Hover);
        // Tests the member, because the constructor parameter has already been moved from.
        if (_action) setCursor(Qt::PointingHandCursor);
        setMinimumHeight(74);
    }

protected:
    // paintEvent() reads underMouse(), so entering and leaving must each schedule a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The widget that took the press also gets the release, even outside its bounds. Dragging
        // off the chip before letting go therefore cancels the click.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        // Runs a local copy: the action can lead to a refresh that replaces the page, and the
        // callable must outlive this chip's _action if the chip is destroyed during the call.
        if (const std::function<void()> action = _action) action();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool lit = underMouse() && _action;
        QColor fill = withAlphaScaled(palette::kText, 0.03);
        QColor edge = withAlphaScaled(palette::kText, 0.08);
        // The active look wins over hover, so pointing at the current mode changes nothing.
        if (_active) {
            fill = withAlphaScaled(_color, 0.16);
            edge = withAlphaScaled(_color, 0.55);
        } else if (lit) {
            fill = withAlphaScaled(_color, 0.08);
            edge = withAlphaScaled(_color, 0.30);
        }
        p.setBrush(fill);
        p.setPen(QPen(edge, 1.0));
        // Half a pixel inwards, the 1-pixel outline fills whole pixels. For a 200 by 74 chip the
        // box runs from 0.5 to 199.5 across, which puts the dot's centre at x 183.5, y 16.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(box, 12, 12);
        if (_active) {
            p.setPen(Qt::NoPen);
            p.setBrush(_color);
            p.drawEllipse(QPointF(box.right() - 16, box.top() + 16), 4, 4);
        }
    }

private:
    QColor _color;
    bool _active;
    std::function<void()> _action;
};

}  // namespace

// --- TimerModeChips ---

TimerModeChips::TimerModeChips(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timerModeChips"));
    // The direction must match the initial _stacked = true: arrange() returns early when the value
    // is unchanged, so a first narrow layout would never correct a mismatch.
    _layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(10);
    setProperty("stacked", true);
}

void TimerModeChips::addChip(QWidget* chip) {
    chip->setParent(this);
    // The same stretch for each chip shares the row's width equally.
    _layout->addWidget(chip, 1);
}

void TimerModeChips::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width());
}

void TimerModeChips::arrange(int width) {
    // At 719 pixels the chips are stacked, at 720 they form a row.
    const bool stacked = width < kRowWidth;
    // Resize events arrive continuously while a window is dragged; the layout is touched only when
    // the threshold is crossed.
    if (stacked == _stacked) return;
    _stacked = stacked;
    setProperty("stacked", stacked);
    _layout->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// --- LowLatencyTab ---

LowLatencyTab::LowLatencyTab(LowLatencyModule& module, QWidget* parent)
    : TabScrollView(QStringLiteral("lowLatencyTab"), parent), _module(module) {
    // With this as the context object, the connection ends when the tab is destroyed.
    connect(&module.timer(), &SharedTabState::changed, this, &LowLatencyTab::refresh);
    // The signal reports later changes only, so the first content is built here.
    refresh();
}

QWidget* LowLatencyTab::_timerResolutionActionChip(const QColor& color, bool active, bool enabled,
                                                   const QString& title, std::function<void()> action,
                                                   const QString& valueLine, QWidget* parent) {
    // The action is dropped when the chip is not enabled, which is how ModeChip learns that it is
    // inert.
    auto* chip = new ModeChip(color, active, enabled ? std::move(action) : std::function<void()>(), parent);
    chip->setObjectName(QStringLiteral("timerModeChip"));
    chip->setProperty("title", title);
    chip->setProperty("active", active);
    // Unlike title and active, enabled is a real QWidget property, so this also calls setEnabled()
    // and a switched-off chip receives no mouse input.
    chip->setProperty("enabled", enabled);
    auto* column = new QVBoxLayout(chip);
    // The wide right margin keeps the text clear of the active dot, which reaches about 21 pixels
    // in from the edge.
    column->setContentsMargins(16, 12, 30, 12);
    column->setSpacing(4);
    QLabel* name = makeLabel(title, 13, enabled ? color : withAlphaScaled(color, 0.5), QFont::Bold, chip);
    name->setObjectName(QStringLiteral("timerModeChipTitle"));
    QLabel* value =
        makeLabel(valueLine, 17, enabled ? palette::kText : palette::kDimText, QFont::DemiBold, chip);
    value->setObjectName(QStringLiteral("timerModeChipValue"));
    column->addWidget(name);
    column->addWidget(value);
    return chip;
}

void LowLatencyTab::refresh() {
    const TimerResolutionState& timer = _module.timer();
    // Filled by position: the order must follow the fields of Shown. Three of them are bool, so a
    // swap would still compile.
    Shown now{timer.loadingPerformance(), timer.timerInfo(),          timer.timerWanted100ns(),
              timer.timerBusy(),          _module.companionRunning(), timer.timerReadFailure()};
    // An empty _shown equals no snapshot, so the first call gets past this test. Later signals
    // that alter nothing on screen keep the existing widgets.
    if (_shown == now) return;
    // Stored before the build, which reads it.
    _shown = now;
    setContent(build());
}

QWidget* LowLatencyTab::build() {
    // While loading, the loader replaces the whole page, even if an earlier reading is present in
    // the snapshot.
    if (_shown->loading)
        return _tabLoader(QStringLiteral("Analyse du timer Windows..."), QStringLiteral("lowLatencyLoader"));
    auto [list, column] = tabPage({.spacing = 16});
    column->addWidget(
        _tabHeader(QStringLiteral("Faible Latence"),
                   QStringLiteral("Réduisez la latence Windows ou revenez au comportement par défaut."),
                   namedIcon(QStringLiteral("timer"), kStateAmber), kStateAmber, list));
    column->addWidget(_card(
        {_buildTimerResolutionPanel(nullptr), kStateAmber, namedIcon(QStringLiteral("tune"), kStateAmber),
         QStringLiteral("Choisissez un profil simple"), QStringLiteral("Modes")},
        list));
    // Takes up the spare height so that the cards stay at the top.
    column->addStretch(1);
    return list;
}

QWidget* LowLatencyTab::_buildTimerResolutionPanel(QWidget* parent) {
    const std::optional<TimerResolutionInfo>& info = _shown->info;
    // Guards each use of info's value below, except the restart notice, which tests info itself.
    const bool available = LowLatencyModule::readingAvailable(info);
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("timerResolutionPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Current latency.
    auto* box = new QFrame(panel);
    box->setObjectName(QStringLiteral("currentLatencyBox"));
    // The selector names the object because QLabel derives from QFrame: a bare QFrame rule would
    // also draw a border around the labels inside the box.
    box->setStyleSheet(
        QStringLiteral("QFrame#currentLatencyBox { background: %1; border: 1px solid %2;"
                       " border-radius: 12px; }")
            .arg(cssColor(withAlphaScaled(palette::kText, 0.035)), cssColor(palette::kHairline)));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 14, 16, 14);
    boxColumn->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(_caption(QStringLiteral("Latence actuelle"), withAlphaScaled(palette::kText, 0.5), box));
    top->addStretch(1);
    const QString status = LowLatencyModule::_timerResolutionStatusLabel(info, _shown->wanted);
    top->addWidget(
        _statusPill(status, statusColor(info, _shown->wanted), true, QStringLiteral("timerStatusPill"), box));
    boxColumn->addLayout(top);
    QLabel* current = makeLabel(available ? info->currentFormatted() : QStringLiteral("--"), 30,
                                palette::kText, QFont::Bold, box);
    current->setObjectName(QStringLiteral("timerCurrentValue"));
    boxColumn->addWidget(current);
    // No reading: why, in the words of Windows, PowerShell or the companion.
    if (!available && !_shown->failure.isEmpty()) {
        QLabel* unread = makeLabel(QStringLiteral("Timer Windows non lu : ") + _shown->failure, 12,
                                   withAlphaScaled(kUnreadRed, 0.9), QFont::Normal, box);
        unread->setObjectName(QStringLiteral("timerReadFailure"));
        unread->setWordWrap(true);
        boxColumn->addWidget(unread);
    }
    column->addWidget(box);

    if (LowLatencyModule::showsRestartNotice(info, _shown->companion)) {
        // The notice can be due without a reading, hence the 0.5 ms fallback for the boost period.
        const QString text = QStringLiteral("Redémarrez le PC une fois pour activer ") +
                             (info ? info->boostFormatted() : TimerResolutionInfo::formatMs(0.5)) +
                             QStringLiteral(" globalement — le timer tourne déjà à ") +
                             TimerResolutionInfo::formatMs(1.0) +
                             QStringLiteral(" tant que Vantrel est ouvert.");
        QWidget* notice =
            _infoBanner(namedIcon(QStringLiteral("update"), kStateBlue), text, kStateBlue, panel);
        notice->setObjectName(QStringLiteral("timerRestartNotice"));
        notice->layout()->setContentsMargins(0, 0, 0, 0);
        column->addWidget(notice);
    }

    const QString mode = LowLatencyModule::_timerResolutionActiveMode(info, _shown->wanted);
    // Busy turns off all three chips at once, so no second change can be started from here while
    // one is running. The active mark does not depend on this and stays.
    const bool enabled = available && !_shown->busy;
    // The actions capture this pointer by value, not the tab or info, both of which a running
    // coroutine could outlive.
    LowLatencyModule* module = &_module;
    const QString dash = QStringLiteral("--");
    auto* chips = new TimerModeChips(panel);
    chips->addChip(_timerResolutionActionChip(
        kStateAmber, mode == QLatin1String("boost"), enabled, QStringLiteral("Boost"),
        [module] { fireAndForget(module->_applyTimerResolutionBoost(), kTabTag); },
        available ? TimerResolutionInfo::formatMs(info->boostMs()) : dash));
    // The target is in units of 100 ns, and 10,000 of them make a millisecond: 5000 gives 0.5. The
    // floating-point divisor keeps the fraction, and *info is evaluated only when a reading is
    // available.
    chips->addChip(_timerResolutionActionChip(
        kStateBlue, mode == QLatin1String("balanced"), enabled, QStringLiteral("Équilibré"),
        [module] { fireAndForget(module->_applyTimerResolutionBalanced(), kTabTag); },
        available ? TimerResolutionInfo::formatMs(_timerResolutionReducedTarget(*info) / 10000.0) : dash));
    chips->addChip(_timerResolutionActionChip(
        withAlphaScaled(palette::kText, 0.7), mode == QLatin1String("default"), enabled,
        QStringLiteral("Par défaut"),
        [module] { fireAndForget(module->_resetTimerResolutionDefault(), kTabTag); },
        available ? info->defaultFormatted() : dash));
    column->addWidget(chips);
    return panel;
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_low_latency_tab.cpp"
