/*
 * Shows the one-click routine as one of three views: the choice of a mode, the checklist of steps,
 * or a run with its log and result. The tab keeps no choices of its own: it reads the module and
 * its run, a click calls the module, and the module's change signal leads back to refresh(), which
 * decides whether anything shown differs. The first two views are then rebuilt whole, while a run
 * view that is already up keeps its log panel and swaps only the parts around it. Log lines take a
 * shorter path, from the run's own signal straight to the panel. Layout sizes, the tally of a run
 * and the choice of view are computed by functions that touch no widget.
 */
#include "app/screens/boost/tabs/ririzero/ririzero_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/ririzero/ririzero_module.h"
#include "app/screens/boost/tweak_rows.h"
#include "app/widgets/icons.h"
#include "app/widgets/spinner.h"
#include "app/widgets/view_parts.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

// Handed to fireAndForget with the coroutines this tab starts and does not await.
const char* const kTabTag = "[RirIzero]";

const QColor kGameAccent{0x8E, 0xDF, 0xA8};
const QColor kMaintenanceAccent{0x60, 0xA5, 0xFA};
// Shared by the log lines and the status card, so a finished run's tone matches the lines it sums
// up.
const QColor kSuccessGreen{0x4A, 0xDE, 0x80};
const QColor kErrorRed{0xE8, 0x45, 0x45};
const QColor kWarningAmber{0xF5, 0x9E, 0x0B};
const QColor kLogBackground{0x0B, 0x0D, 0x12};

// Texts of the game tiles, by step key. A QMap sorts by key, so the order written here has no
// effect on screen: the checklist takes its order from gameChecklistKeys() and skips a key that
// has no entry here.
QMap<QString, RirIzeroStepInfo> gameInfo() {
    return {
        {QStringLiteral("highPerf"),
         {QStringLiteral("Mode performances élevées"),
          QStringLiteral("Bascule Windows sur un profil plus nerveux avant l'ouverture du jeu.")}},
        {QStringLiteral("gameMode"),
         {QStringLiteral("Mode Jeu Windows"),
          QStringLiteral("Réduit certaines interruptions pendant la partie.")}},
        {QStringLiteral("disableBgApps"),
         {QStringLiteral("Applications en arrière-plan"),
          QStringLiteral("Freine les applications qui tournent sans utilité pendant la partie.")}},
        {QStringLiteral("timerResolution"),
         {QStringLiteral("Faible Latence max"),
          QStringLiteral("Réduit la latence Windows au minimum pour la session.")}},
        {QStringLiteral("visualPerf"),
         {QStringLiteral("Profil visuel performance"),
          QStringLiteral("Allège les effets visuels Windows pour gagner des FPS.")}},
        {QStringLiteral("disableTransparency"),
         {QStringLiteral("Transparence Windows"),
          QStringLiteral("Coupe la transparence Acrylic / Mica gourmande en GPU.")}},
        {QStringLiteral("disableAnimations"),
         {QStringLiteral("Animations système"),
          QStringLiteral("Coupe les animations qui peuvent causer des micro-saccades.")}},
        {QStringLiteral("disableGameDvr"),
         {QStringLiteral("Xbox Game DVR"),
          QStringLiteral("Coupe la capture vidéo en arrière-plan de la Game Bar, qui coûte des FPS.")}},
        {QStringLiteral("disableThrottling"),
         {QStringLiteral("Priorité réseau"),
          QStringLiteral("Retire le bridage réseau Windows lorsqu'il peut pénaliser le jeu.")}},
    };
}

// Texts of the maintenance tiles. Go by the texts rather than the keys when looking for a tile:
// "registryCleanup" is the Windows Update cache and "antispywareRemoval" the security hardening.
// The keys themselves must stay equal to those of the option map and of the checklist order.
QMap<QString, RirIzeroStepInfo> maintenanceInfo() {
    return {
        {QStringLiteral("privacyProtection"),
         {QStringLiteral("Protection de la vie privée"),
          QStringLiteral("Désactive quelques éléments Windows peu utiles pour la confidentialité.")}},
        {QStringLiteral("junkCleanup"),
         {QStringLiteral("Nettoyage des fichiers inutiles"),
          QStringLiteral("Supprime les temporaires et caches utiles à nettoyer.")}},
        {QStringLiteral("shortcutRepair"),
         {QStringLiteral("Réparation des raccourcis"),
          QStringLiteral("Nettoie les raccourcis cassés sur le PC.")}},
        {QStringLiteral("registryCleanup"),
         {QStringLiteral("Cache Windows Update"),
          QStringLiteral("Nettoie le cache de téléchargement Windows Update accumulé.")}},
        {QStringLiteral("emptyRecycleBin"),
         {QStringLiteral("Vidage de la corbeille"),
          QStringLiteral("Libère l'espace pris par les fichiers supprimés.")}},
        {QStringLiteral("clearBrowserCaches"),
         {QStringLiteral("Caches navigateurs"),
          QStringLiteral("Nettoie les caches Chrome / Edge / Firefox / Brave.")}},
        {QStringLiteral("clearThumbnailCache"),
         {QStringLiteral("Cache des miniatures"),
          QStringLiteral("Reconstruit les miniatures Explorer corrompues ou trop grosses.")}},
        {QStringLiteral("clearIconCache"),
         {QStringLiteral("Cache des icônes"),
          QStringLiteral("Reconstruit les icônes Windows pour corriger les affichages cassés.")}},
        {QStringLiteral("flushDnsHealth"),
         {QStringLiteral("Vidage du cache DNS"),
          QStringLiteral("Évacue les entrées DNS obsolètes pour une navigation saine.")}},
        {QStringLiteral("diskOptimization"),
         {QStringLiteral("Optimisation du ou des disque(s)"),
          QStringLiteral("Lance l'optimisation adaptée selon le type de disque.")}},
        {QStringLiteral("antivirusProtection"),
         {QStringLiteral("Protection antivirus"),
          QStringLiteral("Met à jour Windows Defender avant les prochains scans.")}},
        {QStringLiteral("firewallProtection"),
         {QStringLiteral("Pare-feu"), QStringLiteral("Vérifie que le pare-feu Windows reste bien actif.")}},
        {QStringLiteral("defenderQuickScan"),
         {QStringLiteral("Analyse rapide Defender"),
          QStringLiteral("Lance une analyse rapide Windows Defender.")}},
        {QStringLiteral("hardwareHealth"),
         {QStringLiteral("Contrôle thermique"),
          QStringLiteral("Vérifie rapidement les températures disponibles sur la machine.")}},
        {QStringLiteral("softwareHealth"),
         {QStringLiteral("Santé logicielle"),
          QStringLiteral("Contrôle rapidement l'état logiciel et les pilotes à surveiller.")}},
        {QStringLiteral("antispywareRemoval"),
         {QStringLiteral("Durcissement sécurité"),
          QStringLiteral("Renforce quelques réglages de sécurité et met à jour Defender.")}},
        {QStringLiteral("vulnerabilityFixes"),
         {QStringLiteral("Correction des vulnérabilités"),
          QStringLiteral("Contrôle et répare les fichiers système si besoin.")}},
        {QStringLiteral("diskCheck"),
         {QStringLiteral("Vérification du disque"), QStringLiteral("Contrôle rapide du disque système.")}},
    };
}

// The information mark of a tile: its tool-tip shows once the pointer rests 160 ms.
class InfoMark final : public QLabel {
public:
    // The tip is kept twice: as a member for the delayed display, and as a property so that it can
    // be read from the widget without hovering it.
    InfoMark(QString tip, QWidget* parent) : QLabel(parent), _tip(std::move(tip)) {
        setObjectName(QStringLiteral("ririzeroTileInfo"));
        setFixedSize(16, 16);
        setPixmap(namedIconPixmap(QStringLiteral("info"), withAlphaScaled(palette::kText, 0.45), 16,
                                  devicePixelRatioF()));
        setProperty("tip", _tip);
        // Single shot, so one stay of the pointer shows the tip once; start() on a timer already
        // running begins the 160 ms again.
        _timer.setSingleShot(true);
        _timer.setInterval(160);
        connect(&_timer, &QTimer::timeout, this, [this] {
            // Checked again when the delay ends, so the tip does not open for a pointer that is no
            // longer on the mark. It opens centred under the icon, 4 pixels below its edge.
            if (underMouse()) QToolTip::showText(mapToGlobal(QPoint(width() / 2, height() + 4)), _tip, this);
        });
    }

protected:
    void enterEvent(QEnterEvent*) override { _timer.start(); }
    // Covers both cases: leaving before the 160 ms cancels the tip, leaving later hides the one on
    // screen.
    void leaveEvent(QEvent*) override {
        _timer.stop();
        QToolTip::hideText();
    }

private:
    QString _tip;
    QTimer _timer;
};

// A rounded surface: a tint of the accent while ticked, the accent's edge while focused, brighter under
// the pointer; a left click runs its action.
class TileSurface final : public QWidget {
public:
    // Ticked and focused are fixed for the tile's life. A changed choice appears because the tab
    // builds new tiles, not because this one is updated.
    TileSurface(QColor accent, bool ticked, bool focused, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _accent(accent), _ticked(ticked), _focused(focused), _onTap(std::move(onTap)) {
        // The paint depends on whether the pointer is over the tile, so it must be redrawn on
        // entering and leaving; the two handlers below ask for that as well.
        setAttribute(Qt::WA_Hover);
        setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

protected:
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    // Acts on release, not on press. Qt sends the release to the widget that was pressed even when
    // the pointer has moved off it, so the rect test is what lets a user cancel a click by
    // dragging away.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
        // Runs a copy of the action: it can make the tab replace this very tile, and the copy
        // keeps the closure and its captures alive until the call returns.
        if (const std::function<void()> tap = _onTap) tap();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A tile without an action never brightens, in keeping with the plain arrow cursor it was
        // given.
        const bool lit = underMouse() && _onTap;
        QColor fill = withAlphaScaled(palette::kText, lit ? 0.06 : 0.035);
        // A tick replaces the neutral fill instead of adding to it. Under the pointer a ticked
        // tile goes from 0.09 to 0.14 of the accent, an unticked one from 0.035 to 0.06 of the
        // text colour.
        if (_ticked) fill = withAlphaScaled(_accent, lit ? 0.14 : 0.09);
        QColor edge =
            _focused ? withAlphaScaled(_accent, 0.85) : withAlphaScaled(palette::kText, lit ? 0.16 : 0.08);
        p.setBrush(fill);
        p.setPen(QPen(edge, _focused ? 1.5 : 1.0));
        // A pen is centred on its path, so the inset is half of the widest one (1.5 / 2 = 0.75);
        // with less, the focused edge would be cut at the widget's border.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    }

private:
    QColor _accent;
    bool _ticked;
    bool _focused;
    std::function<void()> _onTap;
};

// The tick box of a tile.
QWidget* tickBox(bool ticked, const QColor& accent, QWidget* parent) {
    auto* box = new QLabel(parent);
    box->setObjectName(QStringLiteral("ririzeroTick"));
    box->setFixedSize(18, 18);
    box->setAlignment(Qt::AlignCenter);
    // The border is drawn in both states, in the accent when ticked and in faint text colour
    // otherwise, so the box keeps its size and place when the choice changes.
    box->setStyleSheet(QStringLiteral("QLabel#ririzeroTick { background: %1; border: 1.5px solid %2;"
                                      " border-radius: 5px; }")
                           .arg(cssColor(ticked ? accent : Qt::transparent),
                                cssColor(ticked ? accent : withAlphaScaled(palette::kText, 0.35))));
    if (ticked)
        box->setPixmap(
            namedIconPixmap(QStringLiteral("check"), palette::kBoostPage, 14, box->devicePixelRatioF()));
    return box;
}

// Builds the tab's text buttons. An empty action is how callers ask for a disabled button: look,
// hover and enabled state all follow from it, so there is no separate flag to keep in step.
QWidget* textButton(const QString& name, const QString& label, const QString& tooltip, const QColor& color,
                    std::function<void()> onTap, QWidget* parent, const QString& icon = {}) {
    HoverBtnArgs args;
    // Must be read before the action is moved into the arguments below; a moved-from std::function
    // no longer says reliably whether it held one.
    const bool enabled = bool(onTap);
    const QColor tone = enabled ? color : withAlphaScaled(color, 0.45);
    args.bg = withAlphaScaled(tone, 0.12);
    args.fg = tone;
    // A disabled button gets the same strength under the pointer as at rest (0.12), so it does not
    // seem to react.
    args.hoverBg = withAlphaScaled(tone, enabled ? 0.22 : 0.12);
    args.icon = icon.isEmpty() ? QIcon() : namedIcon(icon, tone);
    args.label = label;
    args.onTap = std::move(onTap);
    args.tooltip = tooltip;
    QWidget* button = _hoverBtn(args, parent);
    button->setObjectName(name);
    button->setEnabled(enabled);
    button->setProperty("label", label);
    return button;
}

QFont logFont() {
    // Consolas where it is installed; elsewhere the system's fixed-width font.
    QFont font = QFontDatabase::families().contains(QStringLiteral("Consolas"))
                     ? QFont(QStringLiteral("Consolas"))
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // In pixels rather than points, so both possible fonts are asked for the same size.
    font.setPixelSize(12);
    return font;
}

// Info is tested first because it overrides ok: a grey line may carry either value of ok and stays
// grey.
QColor logColor(const RirIzeroLog& line) {
    if (line.info) return withAlphaScaled(palette::kText, 0.58);
    return line.ok ? kSuccessGreen : kErrorRed;
}

}  // namespace

// --- Pure parts ---

const QMap<QString, RirIzeroStepInfo>& _buildRirIzeroStepInfo(bool gameMode) {
    // Built at the first call and kept until the program ends, which is what lets callers hold the
    // returned reference. Both maps are made whichever mode is asked for.
    static const QMap<QString, RirIzeroStepInfo> game = gameInfo();
    static const QMap<QString, RirIzeroStepInfo> maintenance = maintenanceInfo();
    return gameMode ? game : maintenance;
}

// Title, subtitle and accent of a mode, shared by the checklist and the run view. Anything that is
// not the game mode gets the maintenance look, a run without a known mode included.
RirIzeroModeLook rirIzeroModeLook(bool gameMode) {
    if (gameMode)
        return {QStringLiteral("Boost Jeu"),
                QStringLiteral("Prépare le PC avant une session avec uniquement les actions utiles au jeu."),
                kGameAccent};
    return {
        QStringLiteral("Mode Entretien"),
        QStringLiteral("Un entretien clair et rapide, inspiré des suites grand public, sans promesse vide."),
        kMaintenanceAccent};
}

// Sizes the two mode panels from the tab's width. At 1000 they stand side by side: 952 is capped
// to a block of 760, each panel being (760 - 16) / 2 = 372. At 700 they are stacked, in a block
// and panels of 520.
ModeChoiceLayout modeChoiceLayout(int width) {
    ModeChoiceLayout layout;
    layout.wide = width >= 760;
    // 48 is the page's left and right margins of 24 each. The lower bound wins in a very narrow
    // tab: at 200 wide the block is still 280, not 152.
    layout.block = std::clamp(width - 48, 280, layout.wide ? 760 : 520);
    layout.panel = layout.wide ? (layout.block - 16) / 2 : layout.block;
    return layout;
}

// Chooses the columns from the tab's width. At 1080 the game list has 3 columns of (1032 - 16) / 3
// = 338 and the maintenance list 4 of (1032 - 24) / 4 = 252. At 700 either has 2 of 322, and at
// 600 a single one of 552.
ChecklistLayout checklistLayout(int width, bool gameMode) {
    ChecklistLayout layout;
    layout.wide = width >= 1080;
    const int inner = width - 48;
    if (layout.wide && gameMode)
        layout.columns = inner >= 680 ? 3 : 2;
    else if (layout.wide)
        layout.columns = inner >= 860 ? 4 : (inner >= 620 ? 3 : 2);
    else
        layout.columns = width >= 700 ? 2 : 1;
    // Takes off one gap of 8 between neighbouring columns, the spacing the grid is given, then
    // divides; the remainder is dropped.
    layout.tileWidth = (inner - (layout.columns - 1) * 8) / layout.columns;
    return layout;
}

// Counts steps from the log itself, as the run keeps no separate count. Two success lines, one
// error, one plain grey line and one grey "⚠" line give 2 confirmed and 2 failed; the plain grey
// line counts for nothing.
RirIzeroRunTally rirIzeroRunTally(const QList<RirIzeroLog>& logs) {
    RirIzeroRunTally tally;
    for (const RirIzeroLog& line : logs) {
        // A grey "⚠" line is a step that ran (or was stopped) without Windows confirming it.
        if (line.info) {
            // Matches the start of the text, the two leading spaces included. The run's wording is
            // thus part of the contract: a "⚠" line indented otherwise would drop out of the
            // tally.
            if (line.text.startsWith(QStringLiteral("  ⚠"))) ++tally.failed;
            continue;
        }
        if (line.ok)
            ++tally.confirmed;
        else
            ++tally.failed;
    }
    return tally;
}

// Ends the sentence "Mode permanent actif", so it starts with a space and closes with the full
// stop. With no known time only the full stop remains.
QString permanentSinceText(const std::optional<SystemTime>& since) {
    if (!since) return QStringLiteral(".");
    // Cut down to the milliseconds QDateTime takes; the text shows minutes, so nothing visible is
    // lost.
    const qint64 ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(since->time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    return QStringLiteral(" depuis le ") + local.toString(QStringLiteral("dd/MM")) + QStringLiteral(" à ") +
           local.toString(QStringLiteral("HH:mm")) + QStringLiteral(".");
}

// --- Log panel ---

RirIzeroLogPanel::RirIzeroLogPanel(const QList<RirIzeroLog>& lines, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ririzeroLogPanel"));
    // The rounded box is the panel's own paint: a style sheet on the text view itself would send every
    // repaint of the growing log through the style-sheet engine.
    setAttribute(Qt::WA_StyledBackground, false);
    // These margins keep the opaque, square-cornered text area inside the curve of the rounded box
    // painted behind it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 4, 8);
    _text = new QPlainTextEdit(this);
    _text->setObjectName(QStringLiteral("ririzeroLog"));
    _text->setReadOnly(true);
    // The text is only ever written by the program, so an undo history would grow with the log for
    // no use.
    _text->setUndoRedoEnabled(false);
    _text->setFrameShape(QFrame::NoFrame);
    _text->setFont(logFont());
    _text->setMinimumHeight(180);
    _text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Opaque: a new line then repaints the log's own area only, never what lies under it.
    QPalette colours = _text->palette();
    colours.setColor(QPalette::Base, kLogBackground);
    colours.setColor(QPalette::Text, palette::kText);
    _text->setPalette(colours);
    _text->viewport()->setAutoFillBackground(true);
    column->addWidget(_text);
    // A panel opened in the middle of a run, or on its result, starts with the lines already
    // logged; later ones arrive one by one through the run's signal.
    for (const RirIzeroLog& line : lines) append(line);
}

void RirIzeroLogPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(kLogBackground);
    p.setPen(QPen(palette::kHairline, 1.0));
    // Half of the one-pixel pen, so the hairline falls inside the widget on all four sides.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// Adds one line at the end without rebuilding the text, so the cost of a line does not grow with
// the log and the reader's scroll position survives.
void RirIzeroLogPanel::append(const RirIzeroLog& line) {
    QScrollBar* bar = _text->verticalScrollBar();
    // Must be read before the insertion, which raises the maximum. With a maximum of 100, a bar at
    // 98 still counts as being at the end and follows, while one at 97 stays put. A log too short
    // to scroll counts as at the end.
    const bool atEnd = bar->value() >= bar->maximum() - 2;
    // A cursor of its own on the document: writing through the view's cursor would replace
    // whatever text the user has selected.
    QTextCursor cursor(_text->document());
    cursor.movePosition(QTextCursor::End);
    // The break goes before a line, not after it, so the log has no blank line at its end and the
    // block count equals the number of lines as long as a line holds no break itself.
    if (!_text->document()->isEmpty()) cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(logColor(line));
    cursor.insertText(line.text, format);
    // Follow the run unless the reader scrolled up.
    if (atEnd) bar->setValue(bar->maximum());
}

void RirIzeroLogPanel::clear() {
    _text->clear();
}

// Reads the lines back from the document, one per block. An empty document still has one block, so
// without the first test a cleared log would give one empty line.
QStringList RirIzeroLogPanel::lines() const {
    QStringList out;
    if (_text->document()->isEmpty()) return out;
    for (QTextBlock b = _text->document()->begin(); b.isValid(); b = b.next()) out << b.text();
    return out;
}

// The same rule as in lines(): blockCount() is 1 for an empty document, hence the explicit 0.
int RirIzeroLogPanel::lineCount() const {
    return _text->document()->isEmpty() ? 0 : _text->document()->blockCount();
}

// --- The tab ---

RirIzeroTab::RirIzeroTab(RirIzeroModule& module, QWidget* parent) : QWidget(parent), _module(module) {
    // Connects to the module and the run, then builds the first view from whatever state they are
    // in, so a tab opened during a run goes straight to the run view. Passing the tab as context
    // ends the connections with it.
    setObjectName(QStringLiteral("ririzeroTab"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    module.setViewAnchor(this);
    connect(&module, &BoostTabModule::changed, this, &RirIzeroTab::refresh);
    RirIzeroRun& run = module.run();
    // Goes around refresh(), so a new line does not rebuild the header and the status card. A line
    // that arrives while there is no panel is not lost: buildRunView() fills its panel from the
    // run's own list.
    connect(&run, &RirIzeroRun::logAppended, this, [this](const RirIzeroLog& line) {
        if (_log) _log->append(line);
    });
    connect(&run, &RirIzeroRun::logCleared, this, [this] {
        if (_log) _log->clear();
    });
    rebuild();
}

// Decides the view from the run's state alone. A run in progress or a result on show wins over
// everything else, the mode included; otherwise a known mode leads to the checklist, and an empty
// or unknown one to the mode choice.
RirIzeroTab::View RirIzeroTab::viewFor(const RirIzeroRun& run) {
    const bool modeChosen = run.mode() == kGameMode || run.mode() == kMaintenanceMode;
    if (!modeChosen && !run.running() && !run.showResult()) return View::ModeChoice;
    if (run.running() || run.showResult()) return View::Run;
    return View::Checklist;
}

// Condenses what is on screen into a text, so that two states can be compared cheaply. Anything
// new that the choice or the checklist displays has to be added here, or a change of it will not
// trigger a rebuild. The run view contributes only its number, as refreshRunParts() keeps it
// current.
QString RirIzeroTab::shownKey() const {
    // Everything the choice and the checklist show, with the layout of the present width.
    const RirIzeroRun& run = _module.run();
    const int w = width();
    QString key = QString::number(int(viewFor(run)));
    if (viewFor(run) == View::ModeChoice) {
        const ModeChoiceLayout l = modeChoiceLayout(w);
        // Built from the computed layout, not the raw width. Widths of 1000 and 1100 both give
        // "|1|760", so resizing between them rebuilds nothing.
        key += QStringLiteral("|%1|%2").arg(l.wide).arg(l.block);
    } else if (viewFor(run) == View::Checklist) {
        const ChecklistLayout l = checklistLayout(w, run.isGameBoostMode());
        // The tile width is left out on purpose of the comparison: the grid stretches its columns
        // by itself, and only another number of columns needs new widgets.
        key += QStringLiteral("|%1|%2|%3|%4|%5|%6|%7|%8")
                   .arg(run.mode(), run.focusKey())
                   .arg(l.wide)
                   .arg(l.columns)
                   .arg(_module.gameBoostPermanentChosen())
                   .arg(_module.gameBoostPermanentActive())
                   .arg(_module.rirIzeroRestoring())
                   .arg(permanentSinceText(_module.gameBoostPermanentSince()));
        const RirIzeroOptions& options = _module._activeRirIzeroEnabled();
        // One digit per option in the map's key order: on, off, on adds "101". A single tick is
        // thus enough to change the key.
        for (auto it = options.begin(); it != options.end(); ++it) key += it.value() ? u'1' : u'0';
    }
    return key;
}

// Runs at each change the module reports, many of which alter nothing on this tab. A run view
// already up is updated in place, which spares the log its scroll position and selection; the
// others are rebuilt only when their key differs.
void RirIzeroTab::refresh() {
    const View wanted = viewFor(_module.run());
    if (wanted == View::Run && _view == View::Run && _content) {
        refreshRunParts();
        return;
    }
    if (wanted != _view || shownKey() != _shownKey) rebuild();
}

// Replaces the whole content. The view and its key are stored first, so later comparisons are made
// against the state this content was built from.
void RirIzeroTab::rebuild() {
    _view = viewFor(_module.run());
    _shownKey = shownKey();
    QWidget* next = nullptr;
    switch (_view) {
        case View::ModeChoice:
            next = buildModeChoice();
            break;
        case View::Checklist:
            next = buildChecklist();
            break;
        case View::Run:
            next = buildRunView();
            break;
    }
    if (_content) {
        _layout->removeWidget(_content);
        _content->hide();
        // Not deleted at once: a rebuild is often caused by a click on a tile or button inside the
        // old content, whose event handler is still running. Hiding it keeps it off the screen
        // until the event loop deletes it.
        _content->deleteLater();
    }
    _content = next;
    _layout->addWidget(next);
}

void RirIzeroTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width decides panel sizes and columns, so a resize may call for another layout; this
    // also corrects a view built before the tab had its final size. The run view has no
    // width-dependent layout and is left alone.
    if (_view != View::Run && shownKey() != _shownKey) rebuild();
}

void RirIzeroTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Together with the call at the end of buildModeChoice() this covers both ways the mode choice
    // comes into sight: the tab being shown on it, and a visible tab returning to it.
    if (_view == View::ModeChoice) _module.scheduleFirstEverDialog(this);
}

// --- Mode choice ---

QWidget* RirIzeroTab::_rirIzeroModePanel(const QString& tag, const QString& title, const QString& text,
                                         const QColor& accent, std::function<void()> onTap, QWidget* parent) {
    // The whole card is the clickable surface, with neither tick nor focus; its lower line only
    // looks like a link and has no action of its own.
    auto* panel = new TileSurface(accent, false, false, std::move(onTap), parent);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->addWidget(_statusPill(tag, accent, false, QStringLiteral("ririzeroModeTag"), panel));
    top->addStretch(1);
    top->addWidget(namedIconLabel(QStringLiteral("bolt"), accent, 22, panel));
    column->addLayout(top);
    QLabel* name = makeLabel(title, 22, palette::kText, QFont::Bold, panel);
    name->setObjectName(QStringLiteral("ririzeroModeTitle"));
    column->addWidget(name);
    QLabel* body = makeLabel(text, 13, withAlphaScaled(palette::kText, 0.68), QFont::Normal, panel);
    body->setWordWrap(true);
    // The text takes the spare height, so the footers of two panels of equal height line up even
    // when their texts differ in length.
    column->addWidget(body, 1);
    auto* footer = new QHBoxLayout;
    footer->addWidget(makeLabel(QStringLiteral("Accéder au mode"), 13, accent, QFont::DemiBold, panel));
    footer->addWidget(namedIconLabel(QStringLiteral("arrow_right"), accent, 16, panel));
    footer->addStretch(1);
    column->addLayout(footer);
    panel->setMinimumHeight(190);
    return panel;
}

// Lays out the two mode cards in a block of fixed width, centred by the stretches on either side
// of it.
QWidget* RirIzeroTab::buildModeChoice() {
    const ModeChoiceLayout layout = modeChoiceLayout(width());
    auto* scroll = new TabScrollView(QStringLiteral("ririzeroModeChoice"), this);
    auto* page = new QWidget;
    page->setProperty("wide", layout.wide);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 28, 24, 24);
    auto* block = new QWidget(page);
    block->setObjectName(QStringLiteral("ririzeroModeBlock"));
    block->setFixedWidth(layout.block);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(_tabHeader(QStringLiteral("Rir Izero"),
                                 QStringLiteral("Choisissez un mode pour commencer."),
                                 namedIcon(QStringLiteral("bolt"), kGameAccent), kGameAccent, block));
    auto* panels = new QBoxLayout(layout.wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    panels->setSpacing(16);
    // A guarded pointer, here and in the other builders: a button can still be clicked, or its
    // action copied, after the module is gone, and the pointer then reads null instead of
    // dangling.
    QPointer<RirIzeroModule> module(&_module);
    QWidget* game = _rirIzeroModePanel(
        QStringLiteral("MODE 01"), QStringLiteral("Boost Jeu"),
        QStringLiteral("Préparation avant une partie avec uniquement les optimisations utiles à la session."),
        kGameAccent,
        [module] {
            // Entering the game mode is a coroutine, started here without waiting for it, while
            // the maintenance mode is set by a plain call. In both cases the view changes when the
            // module reports the change, not here.
            if (module) fireAndForget(module->_enterGameBoostMode(), kTabTag);
        },
        block);
    game->setObjectName(QStringLiteral("ririzeroModeGame"));
    QWidget* maintenance = _rirIzeroModePanel(
        QStringLiteral("MODE 02"), QStringLiteral("Mode Entretien"),
        QStringLiteral(
            "Entretien du PC — évitez de jouer pendant le processus. Durée : jusqu'à 15 min selon les "
            "modules activés."),
        kMaintenanceAccent,
        [module] {
            if (module) module->_setRirIzeroMode(kMaintenanceMode);
        },
        block);
    maintenance->setObjectName(QStringLiteral("ririzeroModeMaintenance"));
    // Side by side, equal fixed widths stop the longer text from taking more room: 372 + 16 + 372
    // fills the block of 760. Stacked, the cards simply take the block's width.
    if (layout.wide) {
        game->setFixedWidth(layout.panel);
        maintenance->setFixedWidth(layout.panel);
    }
    panels->addWidget(game);
    panels->addWidget(maintenance);
    column->addLayout(panels);
    column->addStretch(1);
    outer->addStretch(1);
    outer->addWidget(block);
    outer->addStretch(1);
    scroll->setContent(page);
    if (isVisible()) _module.scheduleFirstEverDialog(this);
    return scroll;
}

// --- Checklist ---

QWidget* RirIzeroTab::_rirIzeroSectionHeader(const QString& title, const QString& subtitle, QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("ririzeroSectionHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(2, 4, 2, 0);
    column->setSpacing(3);
    QLabel* name = makeLabel(title, 15, palette::kText, QFont::Bold, header);
    name->setObjectName(QStringLiteral("ririzeroSectionTitle"));
    QLabel* sub = makeLabel(subtitle, 12, withAlphaScaled(palette::kText, 0.55), QFont::Normal, header);
    sub->setObjectName(QStringLiteral("ririzeroSectionSubtitle"));
    column->addWidget(name);
    column->addWidget(sub);
    return header;
}

// One step of the checklist. Ticked, focused and present are the values at building time; a click
// only tells the module, and the tile with the new state comes from the rebuild that follows.
QWidget* RirIzeroTab::_rirIzeroChecklistTile(const QString& key, const RirIzeroStepInfo& info, bool ticked,
                                             bool focused, bool present, const QColor& accent,
                                             QWidget* parent) {
    QPointer<RirIzeroModule> module(&_module);
    auto* tile = new TileSurface(
        accent, ticked, focused,
        [module, key, present] {
            // Key and present are captured by value, since the arguments are gone by the time of
            // the click. Present says whether the mode's own option map holds the key.
            if (module) module->_toggleRirIzeroOption(key, present);
        },
        parent);
    tile->setObjectName(QStringLiteral("ririzeroTile"));
    tile->setProperty("key", key);
    tile->setProperty("ticked", ticked);
    tile->setProperty("focused", focused);
    tile->setMinimumWidth(0);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 11, 12, 11);
    row->setSpacing(10);
    row->addWidget(tickBox(ticked, accent, tile));
    // A title longer than its column goes on a second line: cut off, "Nettoyage des fichiers inut…" no
    // longer said what the tile does.
    auto* title = makeLabel(info.title, 13, palette::kText, QFont::DemiBold, tile);
    title->setObjectName(QStringLiteral("ririzeroTileTitle"));
    title->setWordWrap(true);
    title->setMinimumWidth(0);
    // With its own width ignored, the title takes what the column leaves and wraps there;
    // otherwise one long title could widen its column and push the others aside.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title, 1);
    row->addWidget(new InfoMark(info.shortText, tile));
    // The tick box says the tile's choice; no word beside it: "Actif" next to "Pare-feu" read as the
    // firewall's state, and a longer word would cut the titles. Assistive tools hear the choice.
    tile->setAccessibleName(info.title);
    tile->setAccessibleDescription(ticked ? QStringLiteral("Sélectionné")
                                          : QStringLiteral("Non sélectionné"));
    return tile;
}

// The card of the permanent mode. It returns null when that mode is neither on nor being turned
// on, so the caller must test the result before adding it.
QWidget* RirIzeroTab::_gameBoostModeSelector(const QColor& accent, QWidget* parent) {
    const bool permanent = _module.gameBoostPermanentActive();
    if (!permanent && !_module.gameBoostPermanentChosen()) return nullptr;
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("gameBoostModeSelector"));
    // The rule names this one object because QLabel is itself a QFrame: a plain QFrame selector
    // would draw the border around the labels inside the card as well.
    card->setStyleSheet(
        QStringLiteral("QFrame#gameBoostModeSelector { background: %1; border: 1px solid %2;"
                       " border-radius: 12px; }")
            .arg(cssColor(withAlphaScaled(accent, 0.08)), cssColor(withAlphaScaled(accent, 0.35))));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(10);
    // Chosen but not yet active means the switch is under way: a spinner and a text, with no
    // button to turn the mode off before it is on.
    if (!permanent) {
        row->addWidget(new Spinner(card, 16, accent));
        QLabel* text = makeLabel(QStringLiteral("Application du mode permanent en cours…"), 13,
                                 palette::kText, QFont::DemiBold, card);
        text->setObjectName(QStringLiteral("gameBoostModeText"));
        row->addWidget(text, 1);
        return card;
    }
    row->addWidget(namedIconLabel(QStringLiteral("check_circle"), accent, 18, card));
    const QString state =
        _module.gameBoostPermanentUnknown()
            ? QStringLiteral(
                  "État du mode permanent inconnu. Restaurez une sauvegarde depuis l'onglet Sauvegardes.")
            : QStringLiteral("Mode permanent actif") + permanentSinceText(_module.gameBoostPermanentSince());
    QLabel* text = makeLabel(state, 13, palette::kText, QFont::DemiBold, card);
    text->setObjectName(QStringLiteral("gameBoostModeText"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    const bool restoring = _module.rirIzeroRestoring();
    QPointer<RirIzeroModule> module(&_module);
    row->addWidget(textButton(QStringLiteral("gameBoostDeactivate"),
                              restoring ? QStringLiteral("Restauration…") : QStringLiteral("Désactiver"), QString(),
                              palette::kToneDanger,
                              restoring ? std::function<void()>() : [module] {
                                  if (module) fireAndForget(module->_deactivateGameBoostPermanent(), kTabTag);
                              },
                              card, QStringLiteral("power")));
    return card;
}

// The button that starts a run. With nothing ticked it stays in place but disabled and says why,
// instead of disappearing.
QWidget* RirIzeroTab::_rirIzeroRunBar(const QColor& accent, QWidget* parent) {
    const RirIzeroOptions& options = _module._activeRirIzeroEnabled();
    // Looks through the whole option map, keys without a tile included, so it matches what the
    // user sees only as long as those keys stay false.
    const bool enabled = std::any_of(options.begin(), options.end(), [](bool on) { return on; });
    const bool game = _module.run().isGameBoostMode();
    QPointer<RirIzeroModule> module(&_module);
    auto* bar = new QWidget(parent);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 4, 0, 0);
    row->addStretch(1);
    QWidget* button = textButton(QStringLiteral("ririzeroRunBar"),
                                 enabled ? QStringLiteral("Lancer") : QStringLiteral("Aucun module actif"),
                                 QString(), enabled ? accent : palette::kDimText,
                                 enabled ? std::function<void()>([module, game] {
                                     if (!module) return;
                                     // The mode is captured when the bar is built, which is sound
                                     // because a change of mode alters the shown key and rebuilds
                                     // the bar. A game run goes through its own launch method, a
                                     // maintenance run straight to the run.
                                     if (game)
                                         fireAndForget(module->_launchGameBoost(), kTabTag);
                                     else
                                         fireAndForget(module->_runRirIzero(), kTabTag);
                                 })
                                         : std::function<void()>(),
                                 bar, QStringLiteral("play"));
    button->setMinimumWidth(160);
    row->addWidget(button);
    return bar;
}

// The header's title takes all the spare width, so buttons added afterwards end up at the right
// edge. Callers cast the row's layout to QHBoxLayout to add them, so its type must not change
// without them.
QWidget* RirIzeroTab::headerRow(const RirIzeroModeLook& look, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(_tabHeader(look.title, look.subtitle, namedIcon(QStringLiteral("bolt"), look.accent),
                               look.accent, row),
                    1);
    return row;
}

// Puts the page together from top to bottom: header, advice, tiles, then the permanent mode's card
// or the launch bar. It reads the state once, while building, and shownKey() must cover what it
// reads.
QWidget* RirIzeroTab::buildChecklist() {
    const RirIzeroRun& run = _module.run();
    const bool game = run.isGameBoostMode();
    const RirIzeroModeLook look = rirIzeroModeLook(game);
    const ChecklistLayout layout = checklistLayout(width(), game);
    QPointer<RirIzeroModule> module(&_module);

    auto* scroll = new TabScrollView(QStringLiteral("ririzeroChecklist"), this);
    auto* page = new QWidget;
    page->setProperty("columns", layout.columns);
    page->setProperty("wide", layout.wide);
    auto* column = tabColumn(page, {.spacing = 14});

    QWidget* header = headerRow(look, page);
    static_cast<QHBoxLayout*>(header->layout())
        ->addWidget(textButton(
                        QStringLiteral("ririzeroChangeMode"), QStringLiteral("Changer de mode"),
                        QStringLiteral("Revenir au choix du mode"), palette::kText,
                        [module] {
                            if (module) module->_resetRirIzeroFlow();
                        },
                        header, QStringLiteral("back")),
                    0, Qt::AlignTop);
    column->addWidget(header);

    if (!game)
        column->addWidget(
            _infoBanner(QStringLiteral("Évitez de jouer pendant l'entretien — selon les modules activés, "
                                       "la durée peut atteindre 15 minutes."),
                        kMaintenanceAccent, page));

    const QString title =
        game ? QStringLiteral("Modules de préparation") : QStringLiteral("Modules d'entretien");
    QString subtitle = QStringLiteral("Sélection simple des modules avant exécution.");
    if (layout.wide)
        subtitle = game ? QStringLiteral("Liste compacte des optimisations du mode jeu.")
                        : QStringLiteral("Liste compacte des modules d'entretien.");
    column->addWidget(_rirIzeroSectionHeader(title, subtitle, page));

    const QMap<QString, RirIzeroStepInfo>& infos = _buildRirIzeroStepInfo(game);
    // Two maps with separate roles: the active one gives the ticks, while the mode's own one is
    // only asked whether it holds the key.
    const RirIzeroOptions& enabled = _module._activeRirIzeroEnabled();
    const RirIzeroOptions& modeOptions =
        game ? _module.gameBoostOptions() : _module.maintenanceBoostOptions();
    QString focus = run.focusKey();
    // The stored focus may be empty or belong to the other mode's list; it then falls on a default
    // tile, so a tile of this list is outlined without the run's state being changed.
    if (!infos.contains(focus)) focus = game ? QStringLiteral("highPerf") : QStringLiteral("junkCleanup");
    auto* grid = new QWidget(page);
    grid->setObjectName(QStringLiteral("ririzeroGrid"));
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(8);
    int index = 0;
    for (const QString& key : game ? gameChecklistKeys() : maintenanceChecklistKeys()) {
        // A key without texts is passed over before the index grows, so it leaves no hole in the
        // grid.
        if (!infos.contains(key)) continue;
        QWidget* tile = _rirIzeroChecklistTile(key, infos.value(key), enabled.value(key, false), key == focus,
                                               modeOptions.contains(key), look.accent, grid);
        // Fills row by row: with 3 columns, the tile of index 4 goes to row 4 / 3 = 1, column 4 %
        // 3 = 1, both counted from 0.
        cells->addWidget(tile, index / layout.columns, index % layout.columns);
        ++index;
    }
    // Equal stretch shares the width evenly, whatever the length of the titles.
    for (int c = 0; c < layout.columns; ++c) cells->setColumnStretch(c, 1);
    column->addWidget(grid);

    if (game) {
        if (QWidget* selector = _gameBoostModeSelector(look.accent, page)) column->addWidget(selector);
    }
    // The maintenance list always has its launch bar. The game list has it only while the
    // permanent mode is neither active nor being applied, so the bar and the permanent mode's card
    // never appear together.
    const bool showBar =
        !game || (!_module.gameBoostPermanentActive() && !_module.gameBoostPermanentChosen());
    if (showBar) column->addWidget(_rirIzeroRunBar(look.accent, page));
    column->addStretch(1);
    scroll->setContent(page);
    return scroll;
}

// --- Run view ---

QWidget* RirIzeroTab::statusCard(const RirIzeroModeLook& look, QWidget* parent) {
    const RirIzeroRun& run = _module.run();
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("ririzeroStatus"));
    card->setStyleSheet(QStringLiteral("QFrame#ririzeroStatus { background: %1; border: 1px solid %2;"
                                       " border-radius: 12px; }")
                            .arg(cssColor(palette::kCard), cssColor(palette::kHairline)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    // A finished run is told by what its steps confirmed: all, some or none.
    const RirIzeroRunTally tally = rirIzeroRunTally(run.logs());
    const int steps = tally.confirmed + tally.failed;
    // These defaults describe a run whose counted steps were all confirmed; the branches below
    // replace them for the other endings.
    QString icon = QStringLiteral("check_circle");
    QColor tone = kSuccessGreen;
    QString ending = QStringLiteral(" terminé");
    QString summary = QStringLiteral("Résumé de la dernière exécution disponible ci-dessous.");
    QString outcome = QStringLiteral("ok");
    // With 3 confirmed and 1 failed the card is amber and reads "3 étape(s) sur 4 confirmée(s)";
    // with 0 and 2 it is red and says failed. A run that ended without any counted step is
    // neither, and is shown in grey as interrupted.
    if (!run.running() && tally.failed > 0) {
        const bool none = tally.confirmed == 0;
        icon = none ? QStringLiteral("error") : QStringLiteral("warning");
        tone = none ? kErrorRed : kWarningAmber;
        ending = none ? QStringLiteral(" échoué") : QStringLiteral(" terminé avec des erreurs");
        summary = QStringLiteral("%1 étape(s) sur %2 confirmée(s) ; le détail est ci-dessous.")
                      .arg(tally.confirmed)
                      .arg(steps);
        outcome = none ? QStringLiteral("failed") : QStringLiteral("partial");
    } else if (!run.running() && steps == 0) {
        icon = QStringLiteral("info");
        tone = withAlphaScaled(palette::kText, 0.6);
        ending = QStringLiteral(" interrompu");
        summary = QStringLiteral("Aucune étape n'a été menée à son terme.");
        outcome = QStringLiteral("none");
    }
    // Exposes the ending as a word, so it can be read from the widget without parsing the French
    // texts.
    card->setProperty("outcome", run.running() ? QStringLiteral("running") : outcome);
    if (run.running())
        top->addWidget(new Spinner(card, 18, look.accent));
    else
        top->addWidget(namedIconLabel(icon, tone, 18, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = makeLabel(look.title + (run.running() ? QStringLiteral(" en cours") : ending), 15,
                              palette::kText, QFont::Bold, card);
    title->setObjectName(QStringLiteral("ririzeroStatusTitle"));
    texts->addWidget(title);
    QLabel* sub = makeLabel(run.running() ? QStringLiteral("Exécution des modules sélectionnés...") : summary,
                            12, withAlphaScaled(palette::kText, 0.6), QFont::Normal, card);
    sub->setObjectName(QStringLiteral("ririzeroStatusText"));
    texts->addWidget(sub);
    top->addLayout(texts, 1);
    // Shown with a result only, and not at all when nothing was freed, instead of announcing zero.
    if (run.showResult() && run.freedBytes() > 0) {
        QLabel* freed = makeLabel(_formatBytesLocal(run.freedBytes()) + QStringLiteral(" libérés"), 14,
                                  kSuccessGreen, QFont::Bold, card);
        freed->setObjectName(QStringLiteral("ririzeroFreed"));
        top->addWidget(freed, 0, Qt::AlignVCenter);
    }
    column->addLayout(top);
    // While running the bar shows how far the run went; afterwards, the share of steps confirmed.
    const bool finished = run.showResult() && !run.running();
    // No counted step gives an empty bar and avoids dividing by zero. The cast matters too: 3 of 4
    // must give 0.75, where integer division would give 0.
    const double filled = finished ? (steps > 0 ? double(tally.confirmed) / steps : 0.0) : run.progress();
    auto* bar = new ThinBar(filled, finished ? tone : look.accent, 6, card);
    bar->setObjectName(QStringLiteral("ririzeroProgress"));
    bar->setProperty("filled", filled);
    column->addWidget(bar);
    return card;
}

// The actions under a finished run. It returns null while a run is going or when no result is
// shown, and the caller then adds nothing.
QWidget* RirIzeroTab::resultButtons(const RirIzeroModeLook& look, QWidget* parent) {
    const RirIzeroRun& run = _module.run();
    if (!run.showResult() || run.running()) return nullptr;
    QPointer<RirIzeroModule> module(&_module);
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("ririzeroResultActions"));
    keepClearOfSnacks(row);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addStretch(1);
    // After a game run whose session is still active the first button restores the settings; only
    // without such a session does it offer to run the mode again.
    const bool session = run.isGameBoostMode() && run.gameBoostSessionActive();
    if (session) {
        const bool restoring = _module.rirIzeroRestoring();
        line->addWidget(textButton(QStringLiteral("ririzeroStopGame"),
                                   restoring ? QStringLiteral("Restauration…") : QStringLiteral("Arrêter le mode Jeu"),
                                   QStringLiteral("Rétablit les paramètres Windows tels qu'avant le Boost Jeu"),
                                   palette::kToneDanger,
                                   restoring ? std::function<void()>() : [module] {
                                       if (module) fireAndForget(module->_restoreRirIzeroBackup(), kTabTag);
                                   },
                                   row, QStringLiteral("restore")));
    } else {
        line->addWidget(textButton(
            QStringLiteral("ririzeroRelaunch"), QStringLiteral("Relancer"),
            QStringLiteral("Relancer ce mode"), look.accent,
            [module] {
                if (module) module->relaunch();
            },
            row, QStringLiteral("refresh")));
    }
    line->addWidget(textButton(
        QStringLiteral("ririzeroChangeMode"), QStringLiteral("Changer de mode"),
        QStringLiteral("Revenir au choix du mode"), palette::kText,
        [module] {
            if (module) module->_resetRirIzeroFlow();
        },
        row, QStringLiteral("back")));
    return row;
}

// Creates the part that lasts, the log, and leaves the rest to refreshRunParts(). The layout and
// the log must both be set before that call, which returns without doing anything when either is
// missing.
QWidget* RirIzeroTab::buildRunView() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("ririzeroRunView"));
    _runLayout = tabColumn(page, {.spacing = 14});
    _log = new RirIzeroLogPanel(_module.run().logs(), page);
    // The log alone has a stretch, so it takes the height the header, card and buttons leave.
    _runLayout->addWidget(_log, 1);
    refreshRunParts();
    return page;
}

// Rebuilds what surrounds the log, above and below, and never touches the log itself. It serves
// both the first build and each later change, so it must cope with old parts being there or not.
void RirIzeroTab::refreshRunParts() {
    if (!_log || !_runLayout) return;
    const RirIzeroRun& run = _module.run();
    const RirIzeroModeLook look = rirIzeroModeLook(run.isGameBoostMode());
    QWidget* page = _log->parentWidget();
    QPointer<RirIzeroModule> module(&_module);

    auto* top = new QWidget(page);
    auto* column = new QVBoxLayout(top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    QWidget* header = headerRow(look, top);
    auto* headerLine = static_cast<QHBoxLayout*>(header->layout());
    if (run.running()) {
        // Once a stop has been asked for, the button stays but is disabled and reads "Arrêt…", as
        // the running step may take a moment to be given up.
        const bool cancelling = run.cancelRequested();
        headerLine->addWidget(textButton(QStringLiteral("ririzeroInterrupt"),
                                         cancelling ? QStringLiteral("Arrêt…") : QStringLiteral("Interrompre"),
                                         QStringLiteral("Arrête le boost en cours"), palette::kToneDanger,
                                         cancelling ? std::function<void()>() : [module] {
                                             if (module) module->_requestRirIzeroCancel();
                                         },
                                         header, QStringLiteral("stop")),
                              0, Qt::AlignTop);
    }
    headerLine->addWidget(textButton(QStringLiteral("ririzeroChange"), QStringLiteral("Changer"),
                                     QStringLiteral("Revenir au choix du mode"), palette::kText,
                                     run.running() ? std::function<void()>() : [module] {
                                         if (module) module->_resetRirIzeroFlow();
                                     },
                                     header, QStringLiteral("back")),
                          0, Qt::AlignTop);
    column->addWidget(header);
    column->addWidget(statusCard(look, top));

    // The old part may contain the very button whose click led here, so it is hidden now and
    // deleted later, once its handler has returned.
    if (_runTop) {
        _runLayout->removeWidget(_runTop);
        _runTop->hide();
        _runTop->deleteLater();
    }
    _runTop = top;
    // Index 0 puts the new header above the log, which has been in the layout since the view was
    // built.
    _runLayout->insertWidget(0, top);

    if (_runBottom) {
        _runLayout->removeWidget(_runBottom);
        _runBottom->hide();
        _runBottom->deleteLater();
    }
    // Assigned even when null: the old row is already on its way to deletion, and a pointer left
    // on it would be removed a second time at the next change.
    _runBottom = resultButtons(look, page);
    if (_runBottom) _runLayout->addWidget(_runBottom);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_ririzero_tab.cpp"
