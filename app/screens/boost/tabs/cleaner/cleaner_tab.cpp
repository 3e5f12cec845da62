/*
 * Draws the cleaner tab from the state of CleanerModule and hands clicks back to that module as
 * coroutine calls. The module's changed signal runs refresh(), which sums up each of four blocks
 * (analysis, progress panel, result banner, category cards) in a text key, and place() builds a
 * block again only when its key has changed. Between two reports of a full clean, a one-second
 * timer renews just the two time labels of the panel. The widgets keep no cleaning state of their
 * own, so a tab made later over the same module shows the same thing. The factories at the end
 * join module and view.
 */
#include "app/screens/boost/tabs/cleaner/cleaner_tab.h"

#include "app/common/async.h"
#include "app/common/byte_format.h"
#include "app/screens/boost/tabs/cleaner/full_clean_panel.h"
#include "app/widgets/icons.h"
#include "app/widgets/spinner.h"
#include "app/widgets/view_parts.h"

#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

// The outcome colours. Green also paints the progress panel, and red also marks the deep mode and
// the lines naming what was not measured.
const QColor kGreen(0x22, 0xC5, 0x5E);
const QColor kRed(0xEF, 0x44, 0x44);
const QColor kIncompleteAmber(0xF5, 0x9E, 0x0B);

// The style is bound to the object name on purpose: QLabel derives from QFrame, so a bare QFrame
// selector would put a border and a background on the labels inside too. A caller that renames the
// frame afterwards loses its look.
QFrame* panelFrame(const QString& objectName, QWidget* parent, const QColor& border = palette::kHairline) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
            .arg(objectName, cssColor(palette::kCard), cssColor(border)));
    return frame;
}

// The tile is 14 px larger than its icon, 7 px on each side: a 22 px icon sits in a 36 px square.
// The pixmap is asked for at the label's device pixel ratio so that it stays sharp on a scaled
// screen.
QLabel* iconTile(const QString& icon, const QColor& color, int size, QWidget* parent) {
    auto* tile = new QLabel(parent);
    tile->setFixedSize(size + 14, size + 14);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 8px;").arg(cssColor(withAlphaScaled(color, 0.12))));
    tile->setPixmap(namedIconPixmap(icon, color, size, tile->devicePixelRatioF()));
    return tile;
}

// The fixed square keeps texts beside icons of different shapes aligned.
QLabel* iconView(const QString& icon, const QColor& color, int size, QWidget* parent) {
    auto* view = new QLabel(parent);
    view->setFixedSize(size, size);
    view->setPixmap(namedIconPixmap(icon, color, size, view->devicePixelRatioF()));
    return view;
}

// One colour serves twice, full for the text and as a faint tint for the ground, so a badge
// follows its category's colour.
QLabel* badge(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = makeLabel(text, 11, color, QFont::Bold, parent);
    label->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 2px 8px;")
                             .arg(cssColor(withAlphaScaled(color, 0.14))));
    return label;
}

// A one-line label that cuts its text with an ellipsis to the width it gets.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's own drawing, so the colour comes from the palette's WindowText and the
    // text is cut anew at each paint, for the width of that moment. text() keeps the whole string;
    // only the drawn copy is shortened.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

// One item row of a category card: name (brighter under the pointer), description, the estimate when
// there is one, a play arrow. A faint highlight fades in under the pointer; while a clean runs the row
// does nothing and shows it.
class CleanItemRow final : public QWidget {
public:
    // `unmeasured`: the analysis ran and this item's size, meant to be measured, went unread.
    CleanItemRow(const CleanItem& item, std::optional<qint64> estimate, bool unmeasured, const QColor& color,
                 bool inert, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), _inert(inert), _onClick(std::move(onClick)) {
        setObjectName(QStringLiteral("cleanItem_") + item.estimateKey);
        setProperty("inert", inert);
        // Asks Qt for a repaint when the pointer enters or leaves.
        setAttribute(Qt::WA_Hover);
        setCursor(inert ? Qt::ForbiddenCursor : Qt::PointingHandCursor);
        setAccessibleName(item.label);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        _label = makeLabel(item.label, 12.5, withAlphaScaled(palette::kText, 0.85), QFont::DemiBold, this);
        _label->setObjectName(QStringLiteral("cleanItemLabel"));
        // Where the row stands towards "Tout nettoyer", said on the row as the question says it.
        const QString scope = item.scope == BoostService::CleaningScope::ItemOnly
                                  ? QStringLiteral(" · hors «\u00A0Tout nettoyer\u00A0»")
                              : item.scope == BoostService::CleaningScope::DeepFullClean
                                  ? QStringLiteral(" · mode profond")
                                  : QString();
        auto* subtitle = makeLabel(item.subtitle + scope, 10.5, palette::kDimText, QFont::Normal, this);
        subtitle->setObjectName(QStringLiteral("cleanItemSubtitle"));
        texts->addWidget(_label);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        // Tests whether there is an estimate, not its value: a measured 0 is still shown as a
        // figure, while an absent one falls through to the branch below.
        if (estimate) {
            auto* size = makeLabel(formatBytes(*estimate), 12, color, QFont::Bold, this);
            size->setObjectName(QStringLiteral("cleanItemSize"));
            row->addWidget(size);
        } else if (unmeasured) {
            // Said on the row itself: an empty place would read as "nothing here". Why is in the summary.
            auto* size =
                makeLabel(QStringLiteral("non mesuré"), 11.5, palette::kDimText, QFont::DemiBold, this);
            size->setObjectName(QStringLiteral("cleanItemSize"));
            row->addWidget(size);
        }
        // The arrow dims with the row, so an inert row can be told apart even before the pointer
        // reaches it.
        row->addWidget(
            iconView(QStringLiteral("play"), withAlphaScaled(color, inert ? 0.35 : 0.9), 14, this));
        _fade.setDuration(150);
        _fade.setStartValue(0.0);
        _fade.setEndValue(1.0);
        // The animation draws nothing itself: each new value only asks for a repaint, and
        // paintEvent reads the value back.
        QObject::connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    // Qt sends the release to the widget that took the press, so letting go outside the row calls
    // the click off. The callback comes last because it may lead to a refresh that replaces this
    // very row; place() defers the deletion, so the row outlives the call.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (_inert || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        if (_onClick) _onClick();
    }
    void paintEvent(QPaintEvent*) override {
        // Only a running fade has a meaningful value between the ends; at rest the strength
        // follows _hovered. Halfway through, t is 0.5 and the highlight is drawn at 0.05 * 0.5 =
        // 0.025.
        const double t = _fade.state() == QAbstractAnimation::Running ? _fade.currentValue().toDouble()
                                                                      : (_hovered ? 1.0 : 0.0);
        if (t <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlphaScaled(palette::kText, 0.05 * t));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    // An inert row leaves at once, so it neither brightens its name nor starts the fade.
    void setHovered(bool on) {
        if (_hovered == on || _inert) return;
        _hovered = on;
        QPalette pal = _label->palette();
        pal.setColor(QPalette::WindowText, on ? palette::kText : withAlphaScaled(palette::kText, 0.85));
        _label->setPalette(pal);
        // Turning a running fade round continues from where it stands: if the pointer leaves 60 ms
        // into the 150 ms, the highlight goes from 0.4 back to 0 in 60 ms, without a jump. A fade
        // at rest has to be started, and going backward it starts from the full end.
        _fade.setDirection(on ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        if (_fade.state() != QAbstractAnimation::Running) _fade.start();
        update();
    }

    // Fixed for the life of the row. The cleaning flag is part of the cards' key in refresh(), so
    // the start and the end of a clean make new rows instead of switching these.
    bool _inert;
    std::function<void()> _onClick;
    QLabel* _label = nullptr;
    bool _hovered = false;
    // A plain member without a parent: it dies with the row.
    QVariantAnimation _fade;
};

// The finished steps of a full clean, newest first, each with its outcome; at most 180 px high.
QWidget* fullCleanStepLog(const QList<FullCleanLogEntry>& log, QWidget* card) {
    auto* scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("fullCleanLog"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Naming both widgets in the selectors keeps the transparency to the area and its list, so the
    // card shows through and the entries inside are left alone.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#fullCleanLog, QWidget#fullCleanLogList { background: transparent; }"));
    // Made without a parent: setWidget() below hands it to the scroll area, which then owns it.
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("fullCleanLogList"));
    auto* rows = new QVBoxLayout(list);
    // The 6 px on the right keep the texts off the vertical scroll bar.
    rows->setContentsMargins(0, 0, 6, 0);
    rows->setSpacing(6);
    // The log is walked from its end, since the latest step is the last entry.
    for (auto it = log.crbegin(); it != log.crend(); ++it) {
        // Only "done" and "nothing" are recognised by name; a step with another status is drawn as
        // an error.
        const bool done = it->status == QLatin1String(BoostService::kStepDone);
        // Nothing on disk to clean is no cleaning done: grey, and said in words.
        const bool nothing = it->status == QLatin1String(BoostService::kStepNothing);
        auto* entry = new QWidget(list);
        entry->setObjectName(QStringLiteral("fullCleanLogRow"));
        entry->setProperty("status", it->status);
        auto* entryRow = new QHBoxLayout(entry);
        entryRow->setContentsMargins(0, 0, 0, 0);
        entryRow->setSpacing(8);
        const QString icon = nothing ? QStringLiteral("blocked")
                             : done  ? QStringLiteral("check_circle")
                                     : QStringLiteral("error_circle");
        entryRow->addWidget(iconView(icon,
                                     nothing ? palette::kDimText
                                     : done  ? kGreen
                                             : kRed,
                                     14, entry),
                            0, Qt::AlignTop);
        const QString shown = nothing ? it->label + QStringLiteral(" : rien à nettoyer") : it->label;
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        auto* text = new ElidedLabel(shown, entry);
        text->setObjectName(QStringLiteral("fullCleanLogLabel"));
        text->setFont(uiFont(11.5));
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText,
                     nothing ? palette::kDimText : withAlphaScaled(palette::kText, 0.85));
        text->setPalette(pal);
        text->setMinimumWidth(40);
        // Ignored makes the layout disregard the width the text would like, so a long label is cut
        // by ElidedLabel instead of widening the whole tab. The minimum of 40 px keeps something
        // readable, and the tooltip has the full text.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        text->setToolTip(shown);
        texts->addWidget(text);
        // A step in error says what failed or stayed, in the system's words, whole: a path may break after
        // any separator.
        if (!done && !nothing && !it->detail.isEmpty()) {
            QString breakable = it->detail;
            // A zero-width space after each separator gives word wrap a place to break; a long
            // path has no other and would run past the edge. The reader sees no difference, but
            // text copied from here would carry the extra characters.
            breakable.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
            breakable.replace(QLatin1Char('\\'), QStringLiteral("\\\u200B"));
            auto* detail = makeLabel(breakable, 10.5, withAlphaScaled(kRed, 0.9), QFont::Normal, entry);
            detail->setObjectName(QStringLiteral("fullCleanLogDetail"));
            detail->setWordWrap(true);
            // The words come from the system, so a "<" in them must not make Qt take the text for
            // rich text.
            detail->setTextFormat(Qt::PlainText);
            detail->setMinimumWidth(40);
            detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(detail);
        }
        entryRow->addLayout(texts, 1);
        rows->addWidget(entry);
    }
    scroll->setWidget(list);
    // The area is as high as its rows up to the limit: 90 px of rows give 90, 400 px give 180 and
    // a scroll bar. The height is set once, which is enough because a new log entry changes the
    // panel's key and builds the log again.
    scroll->setFixedHeight(std::min(180, list->sizeHint().height()));
    return scroll;
}

// How long a run took, as a sentence ends: a run shorter than a second took no "0 s".
QString durationText(qint64 seconds) {
    // Takes whole seconds. 0 gives "en moins d'une seconde", 45 gives "en 45 s", 120 gives "en 2
    // min" and 125 gives "en 2 min 5 s".
    if (seconds < 1) return QStringLiteral("en moins d'une seconde");
    if (seconds < 60) return QStringLiteral("en %1 s").arg(seconds);
    const qint64 rest = seconds % 60;
    return rest == 0 ? QStringLiteral("en %1 min").arg(seconds / 60)
                     : QStringLiteral("en %1 min %2 s").arg(seconds / 60).arg(rest);
}

// What the estimate left out and why: one line per reason, naming the items it stopped, so the same
// reason is read once however many items it hit.
QString unmeasuredText(const QList<UnmeasuredCause>& causes) {
    // Writes the heading even for an empty list, so a caller that shows the text checks for causes
    // first. refresh() doesn't need to, as it only compares the text.
    return QStringLiteral("Estimation incomplète, non mesuré :\n") + unmeasuredLines(causes);
}

}  // namespace

CleanerTab::CleanerTab(CleanerModule& module, QWidget* parent) : QScrollArea(parent), _module(module) {
    setUpTabScroll(this, QStringLiteral("cleanerTab"), QStringLiteral("cleanerViewport"),
                   QStringLiteral("cleanerList"));

    const TabPage page = tabPage({.objectName = QStringLiteral("cleanerList"), .spacing = 14});
    _content = page.content;
    _column = page.column;
    _column->addWidget(_tabHeader(
        QStringLiteral("Nettoyage PC"),
        QStringLiteral("Libérez de l'espace en supprimant les fichiers temporaires, caches et "
                       "éléments inutiles."),
        namedIcon(QStringLiteral("auto_delete"), _module.accentColor()), _module.accentColor(), _content));
    // The stretch stays last in the column and takes the spare height, so blocks inserted before
    // it stay packed at the top.
    _column->addStretch(1);
    setWidget(_content);

    _clock = new QTimer(this);
    _clock->setInterval(1000);
    connect(_clock, &QTimer::timeout, this, &CleanerTab::tick);
    connect(&_module, &BoostTabModule::changed, this, &CleanerTab::refresh);
    // Shows the state the module already has, which may hold estimates or a running clean from an
    // earlier visit. It has to come after the column and the clock are made, since refresh() uses
    // both.
    refresh();
}

// Brings one block in line with its key: same key, nothing happens; new key, the old widget goes
// and `build` makes another; null key, the block is left empty. `build` runs before this returns
// and is not kept.
void CleanerTab::place(Block& block, int position, const QString& key,
                       const std::function<QWidget*()>& build) {
    if (block.widget && block.key == key) return;
    if (block.widget) {
        _column->removeWidget(block.widget);
        // Out of the layout, the old widget would stay painted where it was until it is deleted,
        // so it is hidden now. Deletion waits for the event loop because the change may come from
        // a click inside this same widget, whose handler is still running.
        block.widget->hide();
        block.widget->deleteLater();
    }
    block.key = key;
    // Null and empty are different here: only a null string hides the block, while an empty but
    // non-null key would still build one.
    block.widget = key.isNull() ? nullptr : build();
    if (block.widget) _column->insertWidget(position, block.widget);
}

// Runs on each change of the module and once at construction. A rebuilt block starts fresh, losing
// its log's scroll position or a row's hover fade, so unchanged keys also protect what the user is
// doing.
void CleanerTab::refresh() {
    const bool cleaning = _module.cleaning();
    // Each key holds everything its block shows; a null key hides the block.
    QStringList estimates;
    // QMap iterates in key order, so the same estimates always give the same text and cause no
    // rebuild.
    for (auto it = _module.cleanerEstimates().begin(); it != _module.cleanerEstimates().end(); ++it)
        estimates << it.key() + QLatin1Char('=') + QString::number(it.value());
    // The sums count each file once: what several rows share changes them.
    estimates << QString::number(_module.estimateTotal());
    const QString estimateKey = estimates.join(QLatin1Char(','));
    // Something new shown in this block has to be added here too, or it would stay stale until
    // another part changes. The last two strings go in through one arg() call, which fills both at
    // once, so a percent sign in a cause is not taken for a place marker.
    const QString analysisKey = QStringLiteral("%1|%2|%3|%4|%5|%6")
                                    .arg(_module.cleanerAnalysed())
                                    .arg(_module.cleanerAnalysing())
                                    .arg(cleaning)
                                    .arg(_module.deepCleanMode())
                                    .arg(estimateKey, unmeasuredText(_module.unmeasuredCauses()));
    const FullCleanProgress progress = _module.fullCleanProgress();
    // The times are left out of the key on purpose, as they would rebuild the panel at each
    // refresh; tick() renews them. Outside a clean the key is null, which removes the panel.
    const QString panelKey = cleaning ? QStringLiteral("%1|%2|%3|%4|%5|%6")
                                            .arg(progress.stepIndex)
                                            .arg(progress.stepCount)
                                            .arg(progress.stepLabel, progress.status)
                                            .arg(progress.freed)
                                            .arg(progress.log.size())
                                      : QString();
    const std::optional<BoostResult>& result = _module.lastFullCleanResult();
    const std::optional<CleanItemOutcome>& itemOutcome = _module.lastItemOutcome();
    // An item's outcome goes before the full clean's result, in the same order as _resultBanner()
    // picks them. The serial makes a second clean with the same words a new banner: "item|3"
    // becomes "item|4".
    const QString bannerKey = itemOutcome ? QStringLiteral("item|%1").arg(itemOutcome->serial)
                              : result    ? QStringLiteral("%1|%2|%3")
                                             .arg(result->freedBytes)
                                             .arg(result->elapsed.count())
                                             .arg(progress.log.size())
                                       : QString();
    // The deep mode's rows come and go with it.
    const QString cardsKey = QStringLiteral("%1|%2|%3|%4")
                                 .arg(_module.cleanerAnalysed())
                                 .arg(cleaning)
                                 .arg(_module.deepCleanMode())
                                 .arg(estimateKey);

    // Positions: 0 is the header; each block goes after the ones above it that are shown.
    int position = 1;
    // A hidden block takes no place. With no clean running and a result to show, the analysis is
    // at 1, the banner at 2 and the cards at 3; when the panel appears it is inserted at 2 and
    // pushes the others down without rebuilding them for that.
    place(_analysis, position, analysisKey, [this] { return _analysisBlock(); });
    position += _analysis.widget ? 1 : 0;
    place(_panel, position, panelKey, [this, progress] {
        return _buildFullCleanProgressPanel(progress, QDateTime::currentDateTime(), _content);
    });
    position += _panel.widget ? 1 : 0;
    place(_banner, position, bannerKey, [this] { return _resultBanner(); });
    position += _banner.widget ? 1 : 0;
    place(_cards, position, cardsKey, [this] { return _categories(); });

    // Starting an active timer would begin its second again, and reports coming faster than that
    // could keep it from ever firing, hence the test.
    if (cleaning && !_clock->isActive()) _clock->start();
    if (!cleaning) _clock->stop();
}

// Touches only the two texts that move on without a report. Building the panel again each second
// would restart its spinner and throw the log back to the top.
void CleanerTab::tick() {
    if (!_panel.widget) return;
    const FullCleanPanelTexts texts =
        fullCleanPanelTexts(_module.fullCleanProgress(), QDateTime::currentDateTime());
    if (auto* elapsed = _panel.widget->findChild<QLabel*>(QStringLiteral("fullCleanElapsed")))
        elapsed->setText(texts.elapsed);
    if (auto* remaining = _panel.widget->findChild<QLabel*>(QStringLiteral("fullCleanRemaining")))
        remaining->setText(texts.remaining);
}

// Shows one of three states: the invitation before a first analysis, the loader while one runs,
// and otherwise the summary.
QWidget* CleanerTab::_analysisBlock() {
    const QColor accent = _module.accentColor();
    auto* block = new QWidget(_content);
    block->setObjectName(QStringLiteral("cleanerAnalysis"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    if (!_module.cleanerAnalysed() && !_module.cleanerAnalysing()) {
        auto* action = new QWidget(block);
        auto* actionRow = new QHBoxLayout(action);
        actionRow->setContentsMargins(0, 0, 0, 0);
        QWidget* analyse =
            _hoverBtn({accent, palette::kText, accent.lighter(120),
                       namedIcon(QStringLiteral("analyse"), palette::kText), QStringLiteral("Analyser"),
                       [module = QPointer(&_module)] {
                           // The callback holds the module weakly, so a click handled after the
                           // module is gone does nothing. The other callbacks of this tab do the
                           // same.
                           if (module) fireAndForget(module->analyse(), "[BoostCleaner]");
                       },
                       QStringLiteral("Analyser l'espace récupérable sur tous les caches")},
                      action);
        analyse->setObjectName(QStringLiteral("cleanerAnalyseButton"));
        actionRow->addWidget(analyse);
        actionRow->addStretch(1);
        QWidget* card = _card({action, accent, namedIcon(QStringLiteral("analyse"), accent),
                               QStringLiteral("Estimation de l'espace récupérable avant nettoyage."),
                               QStringLiteral("Analyse de l'espace récupérable")},
                              block);
        // The card keeps its own name: its style is bound to it.
        block->setObjectName(QStringLiteral("cleanerInviteCard"));
        column->addWidget(card);
        return block;
    }

    // Tested before the summary is built, so a second analysis puts the loader in place of the old
    // figures even though the module already counts as analysed.
    if (_module.cleanerAnalysing()) {
        QFrame* card = panelFrame(QStringLiteral("cleanerAnalysingCard"), block);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 14, 16, 16);
        inner->setSpacing(10);
        inner->addWidget(new Loader(QStringLiteral("Analyse de l'espace disque en cours..."), card));
        // No value is given because the module only says that an analysis is running, not how far
        // it is.
        inner->addWidget(new ThinBar(std::nullopt, accent, 3, card));
        column->addWidget(card);
        return block;
    }

    // Analysed: the summary, its two actions and the deep-mode row.
    const bool cleaning = _module.cleaning();
    QFrame* card = panelFrame(QStringLiteral("cleanerSummaryCard"), block, withAlphaScaled(accent, 0.35));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);
    row->addWidget(iconTile(QStringLiteral("pie_chart"), accent, 22, card), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        makeLabel(QStringLiteral("Espace récupérable"), 11.5, palette::kDimText, QFont::Normal, card));
    // A total of nothing measured is no figure.
    auto* total = makeLabel(
        _module.nothingMeasured() ? QStringLiteral("Non mesuré") : formatBytes(_module.estimateTotal()), 26,
        palette::kText, QFont::ExtraBold, card);
    total->setObjectName(QStringLiteral("cleanerTotal"));
    texts->addWidget(total);
    if (!_module.unmeasuredCauses().isEmpty()) {
        auto* incomplete = makeLabel(unmeasuredText(_module.unmeasuredCauses()), 10.5,
                                     withAlphaScaled(kRed, 0.9), QFont::Normal, card);
        incomplete->setObjectName(QStringLiteral("cleanerUnmeasured"));
        // Plain text keeps the line breaks between causes, which rich text would fold into spaces,
        // and shows the probe's words as they are.
        incomplete->setTextFormat(Qt::PlainText);
        incomplete->setWordWrap(true);
        texts->addWidget(incomplete);
    }
    row->addLayout(texts, 1);
    QWidget* again = _hoverBtn(
        {withAlphaScaled(palette::kText, 0.06), palette::kText, withAlphaScaled(palette::kText, 0.12),
         namedIcon(QStringLiteral("update"), palette::kText), QStringLiteral("Réanalyser"),
         [module = QPointer(&_module)] {
             if (module) fireAndForget(module->reanalyse(), "[BoostCleaner]");
         },
         QStringLiteral("Relancer l'analyse")},
        card);
    again->setObjectName(QStringLiteral("cleanerReanalyseButton"));
    row->addWidget(again, 0, Qt::AlignVCenter);
    // Stays empty while a clean runs, so the button has nothing to call. The cleaning flag is in
    // the block's key, so the end of the clean builds a button that works again.
    std::function<void()> fullClean;
    if (!cleaning) {
        fullClean = [module = QPointer(&_module)] {
            if (module) fireAndForget(module->_confirmFullClean(), "[BoostCleaner]");
        };
    }
    const QColor fullCleanColor = cleaning ? withAlphaScaled(accent, 0.35) : accent;
    // During a clean the hover colour equals the resting one, so the button does not light up as
    // if it could be pressed.
    QWidget* all =
        _hoverBtn({fullCleanColor, palette::kText, cleaning ? fullCleanColor : accent.lighter(120),
                   namedIcon(QStringLiteral("magic_wand"), palette::kText), QStringLiteral("Tout nettoyer"),
                   fullClean, QStringLiteral("Lancer le nettoyage complet de toutes les catégories")},
                  card);
    all->setObjectName(QStringLiteral("cleanerFullCleanButton"));
    all->setProperty("inert", cleaning);
    row->addWidget(all, 0, Qt::AlignVCenter);
    column->addWidget(card);

    auto* deep = new QWidget(block);
    deep->setObjectName(QStringLiteral("cleanerDeepRow"));
    auto* deepRow = new QHBoxLayout(deep);
    deepRow->setContentsMargins(4, 0, 4, 0);
    deepRow->setSpacing(10);
    auto* toggle = new ToggleSwitch(
        _module.deepCleanMode(), kRed,
        [module = QPointer(&_module)](bool on) {
            if (module) module->setDeepCleanMode(on);
        },
        deep);
    toggle->setObjectName(QStringLiteral("cleanerDeepSwitch"));
    // The mode decides which rows are shown and cleaned, so it can't be switched from here in the
    // middle of a clean.
    toggle->setEnabled(!cleaning);
    deepRow->addWidget(toggle, 0, Qt::AlignTop);
    auto* explanation = makeLabel(
        _module.deepCleanMode()
            ? QStringLiteral(
                  "Mode profond activé : inclut les journaux d'événements et le dossier Windows.old (non "
                  "réversible).")
            : QStringLiteral(
                  "Mode profond : inclut les journaux d'événements et le dossier Windows.old. À activer "
                  "uniquement si vous voulez récupérer un maximum d'espace."),
        11.5, _module.deepCleanMode() ? withAlphaScaled(kRed, 0.95) : palette::kDimText, QFont::Normal, deep);
    explanation->setObjectName(QStringLiteral("cleanerDeepText"));
    explanation->setWordWrap(true);
    deepRow->addWidget(explanation, 1);
    column->addWidget(deep);
    return block;
}

// Takes the progress and the time as arguments instead of reading the module and the clock, so the
// same input gives the same texts. They come from fullCleanPanelTexts(), as in tick(), so a
// rebuild and a tick word the times alike.
QWidget* CleanerTab::_buildFullCleanProgressPanel(const FullCleanProgress& progress, const QDateTime& now,
                                                  QWidget* parent) {
    const FullCleanPanelTexts texts = fullCleanPanelTexts(progress, now);
    QFrame* card = panelFrame(QStringLiteral("cleanerProgressPanel"), parent, withAlphaScaled(kGreen, 0.3));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new Spinner(card, 18, kGreen), 0, Qt::AlignVCenter);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    auto* title = makeLabel(texts.title, 13.5, palette::kText, QFont::Bold, card);
    title->setObjectName(QStringLiteral("fullCleanTitle"));
    auto* label = makeLabel(texts.label, 11.5, palette::kDimText, QFont::Normal, card);
    label->setObjectName(QStringLiteral("fullCleanLabel"));
    heading->addWidget(title);
    heading->addWidget(label);
    top->addLayout(heading, 1);
    QLabel* freed = badge(texts.freed, kGreen, card);
    freed->setObjectName(QStringLiteral("fullCleanFreed"));
    top->addWidget(freed, 0, Qt::AlignVCenter);
    column->addLayout(top);

    auto* bar = new ThinBar(texts.progress, kGreen, 6, card);
    bar->setObjectName(QStringLiteral("fullCleanBar"));
    column->addWidget(bar);

    auto* times = new QHBoxLayout;
    auto* elapsed = makeLabel(texts.elapsed, 11, palette::kDimText, QFont::Normal, card);
    // tick() looks up this label and the remaining-time one by object name: a name changed here
    // but not there would leave that text frozen between reports.
    elapsed->setObjectName(QStringLiteral("fullCleanElapsed"));
    auto* remaining = makeLabel(texts.remaining, 11, palette::kDimText, QFont::Normal, card);
    remaining->setObjectName(QStringLiteral("fullCleanRemaining"));
    times->addWidget(elapsed);
    times->addStretch(1);
    times->addWidget(remaining);
    column->addLayout(times);

    // Before the first step has finished there is no log, so neither the separator nor an empty
    // list is drawn.
    if (!progress.log.isEmpty()) {
        auto* line = new QFrame(card);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(palette::kHairline)));
        column->addWidget(line);
        column->addWidget(fullCleanStepLog(progress.log, card));
    }
    return card;
}

// A tone that is neither Done nor Partly is drawn as a failure. The block has the same object name
// as the full clean's result; the two never stand side by side, since both are built for the one
// banner block.
QWidget* CleanerTab::_itemBanner(const CleanItemOutcome& outcome) {
    const bool done = outcome.tone == CleanItemOutcome::Tone::Done;
    const bool partly = outcome.tone == CleanItemOutcome::Tone::Partly;
    const QColor tone = done ? kGreen : partly ? kIncompleteAmber : kRed;
    const QString icon = done     ? QStringLiteral("check_circle")
                         : partly ? QStringLiteral("warning")
                                  : QStringLiteral("error_circle");
    auto* block = new QWidget(_content);
    block->setObjectName(QStringLiteral("cleanerResult"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    QWidget* banner = _infoBanner(namedIcon(icon, tone), outcome.text, tone, block);
    banner->setObjectName(QStringLiteral("cleanerItemBanner"));
    // Exposes the tone as the colour's hex name, so a done outcome reads "#22c55e".
    banner->setProperty("tone", tone.name());
    column->addWidget(banner);
    return block;
}

// Called only through the banner's key, which is non-null only when an item outcome or a full
// clean result exists. That is what allows the result to be dereferenced without a test once there
// is no item outcome.
QWidget* CleanerTab::_resultBanner() {
    if (const std::optional<CleanItemOutcome>& outcome = _module.lastItemOutcome())
        return _itemBanner(*outcome);
    const BoostResult& result = *_module.lastFullCleanResult();
    // The cast drops the fraction: 59.9 s counts as 59 and 0.8 s as 0, which durationText() words
    // as less than a second.
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(result.elapsed).count();
    const QList<FullCleanLogEntry> log = _module.fullCleanProgress().log;
    QStringList failed;
    // Only steps in error count as failed; a step that found nothing to clean does not.
    for (const FullCleanLogEntry& entry : log) {
        if (entry.status == QLatin1String(BoostService::kStepError)) failed << entry.label;
    }
    const QString freed = result.freedText() + QStringLiteral(" libérés ") + durationText(seconds);
    QString icon = QStringLiteral("check_circle");
    QColor tone = kGreen;
    QString text = QStringLiteral("Nettoyage terminé ! ") + freed;
    // The failure banner needs every logged step to be in error, and the first test keeps an empty
    // log out of it. With 4 steps, 4 errors say "impossible", while 3 errors and one step with
    // nothing to clean say "incomplet" and still give the bytes freed.
    if (!failed.isEmpty() && failed.size() == log.size()) {
        icon = QStringLiteral("error_circle");
        tone = kRed;
        text = QStringLiteral("Nettoyage impossible : aucune des %1 étapes n'a abouti.").arg(log.size());
    } else if (!failed.isEmpty()) {
        icon = QStringLiteral("warning");
        tone = kIncompleteAmber;
        // The joined names go in last, so a percent sign in a label can't be mistaken for a marker
        // still to be filled. Two failures out of eight read "2 étape(s) sur 8 en échec", then the
        // two names.
        text = QStringLiteral("Nettoyage incomplet : %1 étape(s) sur %2 en échec (%3). ")
                   .arg(failed.size())
                   .arg(log.size())
                   .arg(failed.join(QStringLiteral(", "))) +
               freed;
    }
    auto* block = new QWidget(_content);
    block->setObjectName(QStringLiteral("cleanerResult"));
    block->setProperty("failedSteps", int(failed.size()));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QWidget* banner = _infoBanner(namedIcon(icon, tone), text, tone, block);
    banner->setObjectName(QStringLiteral("cleanerResultBanner"));
    banner->setProperty("tone", tone.name());
    column->addWidget(banner);
    // What failed stays readable after the run, beside what went through.
    if (!failed.isEmpty()) {
        QFrame* card = panelFrame(QStringLiteral("cleanerResultSteps"), block, withAlphaScaled(tone, 0.3));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(16, 12, 16, 12);
        inner->addWidget(fullCleanStepLog(log, card));
        column->addWidget(card);
    }
    return block;
}

// Makes one card per category in the module's order; a category whose rows are all hidden still
// gets its card.
QWidget* CleanerTab::_categories() {
    auto* block = new QWidget(_content);
    block->setObjectName(QStringLiteral("cleanerCategories"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    for (const CleanCategory& category : _module.categories())
        column->addWidget(_cleanerCategory(category, block));
    return block;
}

// Reads the analysed and cleaning flags once for the whole card. Both are in the cards' key, so
// the card is replaced when either changes.
QWidget* CleanerTab::_cleanerCategory(const CleanCategory& category, QWidget* parent) {
    const bool analysed = _module.cleanerAnalysed();
    const bool inert = _module.cleaning();
    QFrame* card = panelFrame(QStringLiteral("cleanerCategory"), parent);
    card->setProperty("title", category.title);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 10);
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(iconTile(category.icon, category.color, 16, card));
    titleRow->addWidget(makeLabel(category.title, 13.5, palette::kText, QFont::Bold, card), 1);
    if (analysed) {
        // A sum counts only what was measured, and says when that was not everything.
        const int unmeasured = _module.unmeasuredOf(category.items);
        // Counts the rows that could have a figure: shown now, and freeing space. It is what the
        // unmeasured count is held against: 3 of 3 unmeasured gives "non mesuré", 1 of 3 gives the
        // sum with "(partiel)", 0 of 3 gives the plain sum.
        const auto sized = std::count_if(category.items.cbegin(), category.items.cend(), [this](int index) {
            return _module.shown(index) && _module.items()[index].freesSpace;
        });
        const QString figure =
            unmeasured == sized ? QStringLiteral("non mesuré")
            : unmeasured > 0 ? formatBytes(_module.estimateOf(category.items)) + QStringLiteral(" (partiel)")
                             : formatBytes(_module.estimateOf(category.items));
        QLabel* sum = badge(figure, category.color, card);
        sum->setObjectName(QStringLiteral("cleanerCategoryBadge"));
        sum->setProperty("complete", unmeasured == 0);
        titleRow->addWidget(sum);
    }
    column->addLayout(titleRow);
    column->addSpacing(4);
    for (const int index : category.items) {
        if (!_module.shown(index)) continue;
        const CleanItem& item = _module.items()[index];
        std::optional<qint64> estimate;
        // Asks contains() first because value() gives 0 for an absent key, which would pass an
        // unmeasured item off as an empty one.
        if (analysed && _module.cleanerEstimates().contains(item.estimateKey))
            estimate = _module.cleanerEstimates().value(item.estimateKey);
        // An item that frees no space is never called unmeasured: its row simply has no figure.
        const bool unmeasured = analysed && item.freesSpace && !estimate;
        column->addWidget(new CleanItemRow(
            item, estimate, unmeasured, category.color, inert,
            [module = QPointer(&_module), index] {
                // Passes the index into items(), not the row's place in the card. With items 4, 5
                // and 9 and 5 hidden, the second row still runs 9.
                if (module) fireAndForget(module->runItem(index), "[BoostCleaner]");
            },
            card));
    }
    return card;
}

// Gives the module a maker for its view, so the module can build a CleanerTab without knowing that
// type. The caller chooses the services, which lets a test answer in place of Windows.
std::unique_ptr<BoostTabModule> makeCleanerModule(const BoostModuleContext& context,
                                                  CleanerServices services) {
    return std::make_unique<CleanerModule>(
        context,
        [](CleanerModule& module, QWidget* parent) -> QWidget* { return new CleanerTab(module, parent); },
        std::move(services));
}

// The form for the running program, with the live services.
std::unique_ptr<BoostTabModule> makeCleanerModule(const BoostModuleContext& context) {
    return makeCleanerModule(context, CleanerServices::live());
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_cleaner_tab.cpp"
