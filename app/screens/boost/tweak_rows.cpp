/*
 * Builds the rows and tab bodies of the tweak screens as plain widgets, each made from a snapshot
 * of the caller's state. The toggle and repair rows are both a TapRow filled with an icon tile, a
 * text column and a state pill or play mark; a tap runs the callback given at construction, and no
 * row changes its own displayed value. After a change the caller builds new rows and hands them to
 * TabScrollView::setContent, which swaps the content and restores the scroll position once the new
 * range is known. FixedTopTab puts a replaceable top part over such a body and adjusts its right
 * margin when the scroll range changes. The unread-row helpers turn failed readings into one
 * grouped sentence per cause.
 */
#include "app/screens/boost/tweak_rows.h"

#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::boostview {

// --- ShrinkingLabel ---

ShrinkingLabel::ShrinkingLabel(QString text, double pixelSize, const QColor& color, int weight,
                               QWidget* parent)
    : QLabel(parent), _full(std::move(text)) {
    // The font must be in place before any size hint is asked: both hints and the elision measure
    // with fontMetrics().
    setFont(uiFont(pixelSize, weight));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    // Plain text keeps a name holding "<" or "&" from being read as markup; the elision also
    // measures raw characters, so rich text would be cut in the wrong place.
    setTextFormat(Qt::PlainText);
    // Its full width when there is room, down to almost nothing when there is not.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QLabel::setText(_full);
}

// Measures the full text, not the one displayed. Once cut, the displayed text is shorter, and a
// hint taken from it would keep the layout from ever giving the label its width back. The 2 extra
// pixels are slack against cutting a text that just fits.
QSize ShrinkingLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(_full) + 2, QLabel::sizeHint().height()};
}

// QLabel's own minimum would be the width of the displayed text, which would stop the layout from
// squeezing the label; 24 px lets it shrink while the height stays QLabel's.
QSize ShrinkingLabel::minimumSizeHint() const {
    return {24, QLabel::minimumSizeHint().height()};
}

void ShrinkingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Elides from _full each time, so a label that widens again regains the characters it lost.
    const QString shown = fontMetrics().elidedText(_full, Qt::ElideRight, width());
    // setText() makes the layout recompute, which can resize the label again; writing only a
    // different text ends that loop.
    if (shown != text()) QLabel::setText(shown);
}

// --- TapRow ---

TapRow::TapRow(QString tooltip, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _tooltip(std::move(tooltip)), _onTap(std::move(onTap)) {
    setAttribute(Qt::WA_Hover);
    // A null onTap is what makes a row inert: the same test decides the cursor here, the highlight
    // in paintEvent() and the call on release.
    if (_onTap) setCursor(Qt::PointingHandCursor);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(12, 10, 12, 10);
    _row->setSpacing(12);
    _tipTimer.setSingleShot(true);
    _tipTimer.setInterval(400);
    // The timer is a member and the connection has this row as context, so a row deleted while
    // waiting shows no tool-tip. An empty tooltip shows none, and the text appears centred just
    // under the row, 2 px below its edge.
    connect(&_tipTimer, &QTimer::timeout, this, [this] {
        if (!_tooltip.isEmpty() && underMouse())
            QToolTip::showText(mapToGlobal(QPoint(width() / 2, height() + 2)), _tooltip, this);
    });
}

// Starts the 400 ms wait for inert rows too, so a row that cannot be tapped still explains itself.
void TapRow::enterEvent(QEnterEvent*) {
    _hovered = true;
    _tipTimer.start();
    update();
}

// Stopping the timer matters as much as hiding the text: a pointer that only crosses the row in
// under 400 ms must not leave a tool-tip behind.
void TapRow::leaveEvent(QEvent*) {
    _hovered = false;
    _tipTimer.stop();
    QToolTip::hideText();
    update();
}

void TapRow::mouseReleaseEvent(QMouseEvent* event) {
    // Qt delivers the release to the widget that took the press, even when the pointer has since
    // left it. The rect test lets the user cancel a tap by dragging off the row before letting go.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // The tap may rebuild the view and delete this row: nothing of it is touched afterwards.
    if (const std::function<void()> tap = _onTap) tap();
}

void TapRow::paintEvent(QPaintEvent*) {
    // The highlight replaces the resting background instead of being laid over it, and an inert
    // row keeps its resting look under the pointer.
    const bool lit = _hovered && _onTap;
    const QColor fill = lit ? withAlphaScaled(palette::kText, 0.06) : _resting;
    // Rows left at the default transparent background draw nothing until they are lit.
    if (fill.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(lit ? QPen(withAlphaScaled(palette::kText, 0.10), 1.0) : Qt::NoPen);
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // widget, where it would otherwise be cut at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// --- Small parts ---

QWidget* _statusPill(const QString& text, const QColor& color, bool dot, const QString& objectName,
                     QWidget* parent) {
    auto* pill = new QFrame(parent);
    pill->setObjectName(objectName);
    // The selector names this one object because QLabel is itself a QFrame: a bare "QFrame" rule
    // would draw the same border and tint around the dot and the text inside.
    pill->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 9px; }")
            .arg(objectName, cssColor(withAlphaScaled(color, 0.12)), cssColor(withAlphaScaled(color, 0.28))));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(dot ? 8 : 9, 3, 9, 3);
    row->setSpacing(5);
    if (dot) {
        auto* mark = new QLabel(pill);
        mark->setObjectName(objectName + QStringLiteral("Dot"));
        mark->setFixedSize(6, 6);
        mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(cssColor(color)));
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }
    QLabel* label = makeLabel(text, 10, color, QFont::Bold, pill);
    label->setObjectName(objectName + QStringLiteral("Text"));
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    label->setFont(font);
    keepCapitalAccentsInside(label);
    row->addWidget(label);
    // Fixed in both directions, so a layout with room to spare leaves the pill at the size of its
    // text.
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return pill;
}

// Sizes follow from the tile by integer division: for 34, the corner radius is 34 / 4 = 8 and the
// glyph 34 * 9 / 17 = 18 pixels. The icon is asked for at the tile's device pixel ratio so that it
// stays sharp on scaled screens.
QLabel* _iconTile(const QIcon& icon, const QColor& color, int size, QWidget* parent) {
    auto* tile = new QLabel(parent);
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                            .arg(cssColor(withAlphaScaled(color, 0.12)))
                            .arg(size / 4));
    const int glyph = size * 9 / 17;
    QPixmap pm = icon.pixmap(QSize(glyph, glyph), tile->devicePixelRatioF());
    // An icon without an image gives a null pixmap, which a QPainter cannot paint on; the tile
    // then shows its tint alone.
    if (!pm.isNull()) {
        QPainter p(&pm);
        // SourceIn keeps the icon's alpha and replaces its colours, so an icon of any colour comes
        // out in the requested one with its shape and soft edges intact.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pm.rect(), color);
    }
    tile->setPixmap(pm);
    return tile;
}

QLabel* _caption(const QString& text, const QColor& color, QWidget* parent) {
    QLabel* label = makeLabel(text, 10.5, color, QFont::Bold, parent);
    QFont font = label->font();
    // The capitals come from the font alone, so text() still returns the string as the caller
    // wrote it.
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    label->setFont(font);
    return label;
}

namespace {

// Hands the column's layout back through out when it is not null, so a caller can add its own line
// under the subtitle: the toggle row its badge, the repair row its tag.
QWidget* textColumn(const QString& title, const QString& subtitle, QWidget* parent, QVBoxLayout** out) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* titleLabel = makeLabel(title, 13, palette::kText, QFont::DemiBold, box);
    titleLabel->setObjectName(QStringLiteral("rowTitle"));
    titleLabel->setWordWrap(true);
    auto* subtitleLabel = makeLabel(subtitle, 11, palette::kDimText, QFont::Normal, box);
    subtitleLabel->setObjectName(QStringLiteral("rowSubtitle"));
    subtitleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    column->addWidget(subtitleLabel);
    if (out) *out = column;
    return box;
}

}  // namespace

QWidget* _toggleRow(const ToggleRowArgs& args, QWidget* parent) {
    // Copied because args is only a reference to the caller's struct, while the lambda below lives
    // as long as the row.
    const std::function<void(bool)> onChanged = args.onChanged;
    const bool known = args.value.has_value();
    const bool value = args.value.value_or(false);
    // An unknown state offers no switch: its opposite is unknown too.
    std::function<void()> onTap = args.onUnknown;
    if (known) {
        // The value is frozen when the row is built: two taps on the same row ask for the same new
        // state, and only a rebuilt row offers the opposite one.
        onTap = [onChanged, value] {
            if (onChanged) onChanged(!value);
        };
    }
    auto* row = new TapRow(args.description, onTap, parent);
    row->setObjectName(QStringLiteral("toggleRow"));
    row->setProperty("title", args.title);
    row->setProperty("known", known);
    if (known) row->setProperty("value", value);
    row->setRestingBackground(withAlphaScaled(palette::kText, 0.025));

    // Needs known, since value falls back to false: an unread setting whose recommended state is
    // off would otherwise pass for optimal.
    const bool matches = known && args.recommended && *args.recommended == value;
    // The pill is grey for unknown or off, green for on when nothing is recommended or on is
    // recommended, amber for on against the recommendation. The badge has its own tone: a setting
    // that is off and recommended off has a grey pill and a green badge, while one that is off and
    // recommended on has a grey pill and an amber badge.
    const QColor pillColor =
        !known || !value ? kStateGrey : (!args.recommended || matches ? kStateGreen : kStateAmber);
    row->row()->addWidget(_iconTile(args.icon, known && value ? pillColor : kStateGrey, 34, row), 0,
                          Qt::AlignTop);

    QVBoxLayout* texts = nullptr;
    row->row()->addWidget(textColumn(args.title, args.subtitle, row, &texts), 1);
    // An unknown state gets the badge even without a recommendation, because the badge is where
    // the failed reading is said.
    if (args.recommended || !known) {
        auto* badge = new QWidget(row);
        badge->setObjectName(QStringLiteral("toggleRowBadge"));
        auto* line = new QHBoxLayout(badge);
        line->setContentsMargins(0, 3, 0, 0);
        line->setSpacing(5);
        const QColor tone = !known ? kStateGrey : matches ? kStateGreen : kStateAmber;
        auto* mark = new QLabel(badge);
        mark->setFixedSize(12, 12);
        const QString markIcon = !known    ? QStringLiteral("info")
                                 : matches ? QStringLiteral("check")
                                           : QStringLiteral("arrow_right");
        mark->setPixmap(namedIconPixmap(markIcon, tone, 12, badge->devicePixelRatioF()));
        line->addWidget(mark);
        // The recommendation is dereferenced only in the last case, where the state is known; the
        // condition around the badge then guarantees that it is set.
        const QString text =
            !known    ? QStringLiteral("Lecture impossible")
            : matches ? QStringLiteral("Optimal pour le jeu")
                      : QStringLiteral("Recommandé : ") +
                            (*args.recommended ? QStringLiteral("activer") : QStringLiteral("désactiver"));
        QLabel* label = makeLabel(text, 10.5, tone, QFont::DemiBold, badge);
        label->setObjectName(QStringLiteral("toggleRowBadgeText"));
        line->addWidget(label);
        line->addStretch(1);
        texts->addWidget(badge);
    }
    const QString pill = !known  ? QStringLiteral("—")
                         : value ? QStringLiteral("ACTIVÉ")
                                 : QStringLiteral("DÉSACTIVÉ");
    // The dot is left out for an unknown state, so the dash stands alone.
    row->row()->addWidget(_statusPill(pill, pillColor, known, QStringLiteral("toggleRowPill"), row), 0,
                          Qt::AlignVCenter);
    return row;
}

namespace {

// "« A »", "« A » et « B »", "« A », « B » et « C »".
QString namedTitles(const QStringList& titles) {
    // Non-breaking spaces tie the guillemets to the title, so a wrapped note cannot leave one
    // alone at the end of a line.
    QStringList quoted;
    for (const QString& title : titles)
        quoted << QStringLiteral("«\u00A0") + title + QStringLiteral("\u00A0»");
    // Covers the empty list, on which takeLast() must not be called, and the single title, which
    // takes no "et".
    if (quoted.size() < 2) return quoted.join(QString());
    const QString last = quoted.takeLast();
    return quoted.join(QStringLiteral(", ")) + QStringLiteral(" et ") + last;
}

}  // namespace

QString _unreadRowsText(const QList<UnreadRow>& unread, int rowCount, const QString& retry) {
    if (unread.isEmpty()) return {};
    // The causes in the order of their first row, each with the rows it stopped.
    QStringList causes;
    // Runs parallel to causes: titles[i] holds the rows stopped by causes[i], so both lists must
    // grow together.
    QList<QStringList> titles;
    bool retryHelps = false;
    for (const UnreadRow& row : unread) {
        // Normalised before the comparison, so that "accès refusé." and "accès refusé" count as
        // one cause and the full stop added below is not doubled.
        QString why = row.failure.why.trimmed();
        while (why.endsWith(QLatin1Char('.'))) why.chop(1);
        if (why.isEmpty()) why = QStringLiteral("la lecture a échoué");
        const qsizetype at = causes.indexOf(why);
        if (at < 0) {
            causes << why;
            titles << QStringList{row.title};
        } else {
            titles[at] << row.title;
        }
        // One row that can gain from another try is enough for the retry sentence, which is added
        // once at the end.
        retryHelps = retryHelps || row.failure.retryHelps;
    }
    QStringList sentences;
    // With 3 rows on the card and all 3 stopped by one cause, the names are left out. If A and C
    // share a cause and B has another, the text reads "Lecture impossible pour « A » et « C » : ….
    // Lecture impossible pour « B » : ….", in the order the causes first appeared. titles is not
    // empty here, as unread was checked above.
    const bool everyRowOneCause = causes.size() == 1 && titles.front().size() >= rowCount;
    for (qsizetype i = 0; i < causes.size(); ++i) {
        QString whose;
        if (!everyRowOneCause) whose = QStringLiteral(" pour ") + namedTitles(titles[i]);
        sentences << QStringLiteral("Lecture impossible") + whose + QStringLiteral(" : ") + causes[i] +
                         QLatin1Char('.');
    }
    if (retryHelps && !retry.isEmpty()) sentences << retry;
    return sentences.join(QLatin1Char(' '));
}

// The result can be null, so a caller has to test it before adding it to a layout.
QLabel* _unreadRowsNote(const QList<UnreadRow>& unread, int rowCount, const QString& retry, QWidget* parent) {
    const QString text = _unreadRowsText(unread, rowCount, retry);
    if (text.isEmpty()) return nullptr;
    QLabel* label = makeLabel(text, 11.5, palette::kToneDanger, QFont::Normal, parent);
    label->setObjectName(QStringLiteral("unreadRowsNote"));
    label->setWordWrap(true);
    return label;
}

QWidget* _cleanRow(const CleanRowArgs& args, QWidget* parent) {
    // Passing an empty function makes the TapRow itself inert, so cursor, highlight and call all
    // go together, while the tool-tip still shows.
    auto* row = new TapRow(args.description, args.inert ? std::function<void()>() : args.onTap, parent);
    row->setObjectName(QStringLiteral("cleanRow"));
    row->setProperty("title", args.title);
    row->setRestingBackground(withAlphaScaled(palette::kText, 0.025));
    const double opacity = args.inert ? 0.45 : 1.0;
    row->row()->addWidget(_iconTile(args.icon, withAlphaScaled(kStateBlue, opacity), 34, row), 0,
                          Qt::AlignTop);
    QVBoxLayout* texts = nullptr;
    QWidget* column = textColumn(args.title, args.subtitle, row, &texts);
    auto* tag = makeLabel(args.tag, 10, withAlphaScaled(kStateBlue, opacity), QFont::DemiBold, column);
    tag->setObjectName(QStringLiteral("cleanRowTag"));
    texts->addSpacing(2);
    texts->addWidget(tag);
    // Runs once the labels exist, since it finds them as children of the column.
    if (args.inert) {
        for (QLabel* label : column->findChildren<QLabel*>()) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, withAlphaScaled(pal.color(QPalette::WindowText), 0.5));
            label->setPalette(pal);
        }
    }
    row->row()->addWidget(column, 1);
    auto* play = new QLabel(row);
    play->setObjectName(QStringLiteral("cleanRowPlay"));
    play->setFixedSize(28, 28);
    play->setAlignment(Qt::AlignCenter);
    play->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;")
                            .arg(cssColor(withAlphaScaled(kStateBlue, args.inert ? 0.05 : 0.14))));
    play->setPixmap(namedIconPixmap(QStringLiteral("play"), withAlphaScaled(kStateBlue, opacity), 14,
                                    row->devicePixelRatioF()));
    row->row()->addWidget(play, 0, Qt::AlignVCenter);
    return row;
}

// --- TabScrollView ---

TabScrollView::TabScrollView(const QString& objectName, QWidget* parent) : QScrollArea(parent) {
    setObjectName(objectName);
    setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport; with the horizontal bar off, wrapped texts
    // break within it instead of running out of sight.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setObjectName(objectName + QStringLiteral("Viewport"));
    // The content is whatever the tab builds (a list, a loading line): transparent by place, not name.
    setStyleSheet(
        QStringLiteral(
            "QScrollArea#%1, QWidget#%1Viewport, QWidget#%1Viewport > QWidget { background: transparent; }")
            .arg(objectName));
    // The range follows the new content only once its layout ran; the place is restored then.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (_restoreTo < 0) return;
        // The range may grow in several steps. For a place of 300, a first maximum of 120 scrolls
        // to 120 and keeps the target; a later maximum of 900 scrolls to 300 and clears it. A
        // target of -1 means nothing is waiting.
        verticalScrollBar()->setValue(std::min(_restoreTo, max));
        if (max >= _restoreTo) _restoreTo = -1;
    });
}

void TabScrollView::setContent(QWidget* content) {
    // Read before the old content is taken out, because removing it collapses the range and the
    // position with it.
    const int place = widget() ? verticalScrollBar()->value() : 0;
    // takeWidget() gives the ownership back, whereas setWidget() alone would delete the old
    // content at once. The rebuild may come from a tap on one of its rows, whose handler is still
    // running, so the deletion waits for the event loop.
    if (QWidget* old = takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    setWidget(content);
    _restoreTo = place > 0 ? place : -1;
    // When the new content has the same range, rangeChanged is not emitted; the place is therefore
    // set here as well, within the range known so far.
    if (_restoreTo > 0) verticalScrollBar()->setValue(std::min(_restoreTo, verticalScrollBar()->maximum()));
}

FixedTopTab::FixedTopTab(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _body = new TabScrollView(objectName + QStringLiteral("Body"), this);
    column->addWidget(_body, 1);
    // The bar comes and goes with the range, so each change of range realigns the top part.
    connect(_body->verticalScrollBar(), &QScrollBar::rangeChanged, this, &FixedTopTab::alignTop);
}

void FixedTopTab::setTop(QWidget* top) {
    // The cast relies on the constructor, which installs a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (_top) {
        column->replaceWidget(_top, top);
        _top->hide();
        // Deleted later for the same reason as the scrolled content: a switch in the top part may
        // be the one that asked for the rebuild.
        _top->deleteLater();
    } else {
        column->insertWidget(0, top);
    }
    _top = top;
    alignTop();
}

void FixedTopTab::alignTop() {
    if (!_top || !_top->layout()) return;
    QScrollBar* bar = _body->verticalScrollBar();
    // A maximum of 0 means that everything fits and no bar takes up width.
    const int reserved = bar->maximum() > 0 ? bar->sizeHint().width() : 0;
    if (setTabColumnReserve(_top, reserved)) return;
    const QMargins m = _top->layout()->contentsMargins();
    // The right margin is computed from the left one, not from its present value, so repeated
    // calls do not add up: with 24 on the left and a 12 px bar it is 36, and 24 again once the bar
    // goes. This needs a top part meant to have equal side margins.
    _top->layout()->setContentsMargins(m.left(), m.top(), m.left() + reserved, m.bottom());
}

QWidget* _tabLoader(const QString& message, const QString& objectName, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(objectName);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    column->addWidget(new Loader(message, box));
    column->addStretch(1);
    return box;
}

namespace {

QWidget* centredText(const QString& text, const QString& objectName, const QColor& colour, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 48, 0, 48);
    QLabel* label = makeLabel(text, 12.5, colour, QFont::Normal, box);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    column->addWidget(label);
    return box;
}

}  // namespace

QWidget* _emptyText(const QString& text, const QString& objectName, QWidget* parent) {
    return centredText(text, objectName, palette::kDimText, parent);
}

QWidget* _unreadableText(const QString& text, const QString& objectName, QWidget* parent) {
    QWidget* box = centredText(text, objectName, palette::kToneDanger, parent);
    // The name sits on the label inside the box, not on the box returned, hence the search.
    if (auto* label = box->findChild<QLabel*>(objectName)) label->setProperty("unreadable", true);
    return box;
}

}  // namespace vantrel::boostview

// Generated meta-object code in this object file, not in the shared one.
#include "moc_tweak_rows.cpp"
