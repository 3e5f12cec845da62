/*
 * Shows the module's security analysis as one scrolled column of cards, and replaces that column
 * whenever what it shows has changed. The module's changed signal leads to refresh(), which
 * compares the module's state with the _shown... copies, updates them and then has _tabAnalyse()
 * build a new page. The card builders work from those copies, so the copies must be up to date
 * before the build starts. The buttons start the module's analysis and alter nothing in the view
 * themselves; the page follows once the module signals a change.
 */
#include "app/screens/boost/tabs/safety/analyse_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/safety/conflict_tile.h"
#include "app/screens/boost/tabs/safety/safety_module.h"
#include "app/screens/boost/tabs/safety/safety_parts.h"
#include "app/widgets/icons.h"
#include "app/widgets/spinner.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::boosttabs {

using namespace boostview;
using namespace safetyparts;

namespace {

// Goes to fireAndForget() with both ways to start the analysis, the idle card's button and the
// rerun button.
const char* const kTag = "[BoostScreen]";

// One outcome of the analysis as the verdict card draws it. The single colour tints the card's
// outline, its icon tile and its title, so a new case needs just one tone.
struct VerdictLook {
    QColor color;
    QString icon;
    QString title;
    QString text;
};

// `scanIncomplete`: readings of the detailed scan could not be made, so "nothing found" is not a verdict
// to act on in confidence.
VerdictLook verdictLook(const PriorOptimizationVerdict& verdict, bool scanIncomplete) {
    // The order of these tests is the rule: the first that holds decides. A third party's trace
    // comes first because it stays true whatever else could not be read, so a verdict with one
    // such trace and one failure still answers "OUI" in the danger tone.
    if (verdict.hasPriorByThirdParty()) {
        return {palette::kToneDanger, QStringLiteral("danger"),
                QStringLiteral("OUI — ce PC a été optimisé par un autre outil"),
                QStringLiteral(
                    "Lancer un boost Vantrel par-dessus n'est pas recommandé : les modifications peuvent se "
                    "cumuler ou s'annuler entre elles, ce qui peut faire baisser vos FPS au lieu de les "
                    "augmenter. Restaurez d'abord Windows ou désinstallez l'outil tiers.")};
    }
    // Without a third party's trace, an unread setting could hold one: the verdict is not given.
    if (!verdict.failures.isEmpty()) {
        // All the failures go into the title, joined by commas: "a" and "b" give "Analyse
        // impossible : a, b".
        return {palette::kToneCaution, QStringLiteral("error"),
                QStringLiteral("Analyse impossible : ") + verdict.failures.join(QStringLiteral(", ")),
                QStringLiteral(
                    "Vantrel n'a pas pu lire les réglages de ce PC : rien ne permet de dire s'il a déjà été "
                    "optimisé par un autre outil. Relancez l'analyse ; si l'erreur revient, elle ne "
                    "fonctionne pas sur ce système.")};
    }
    // Tested after the third-party case, so a PC that carries both kinds of trace gets the
    // third-party answer. Vantrel's own changes are still listed then, in their own block of the
    // card.
    if (verdict.hasPriorByVantrel()) {
        return {
            palette::kToneInfo, QStringLiteral("shield"),
            QStringLiteral("OUI — mais c'est Vantrel qui a optimisé ce PC"),
            QStringLiteral(
                "Aucune trace d'outil tiers. Les modifications détectées proviennent de Vantrel lui-même : "
                "aucun risque de conflit, vous pouvez relancer un boost ou ajuster les options en toute "
                "sécurité.")};
    }
    // Qualifies the answer "NON" alone: the flag plays no part in the cases above, which have
    // already returned.
    if (scanIncomplete) {
        return {palette::kToneCaution, QStringLiteral("info"),
                QStringLiteral("NON — rien détecté dans ce qui a pu être lu"),
                QStringLiteral(
                    "Une partie de l'analyse détaillée n'a pas pu être lue (voir ci-dessous) : ce PC a pu "
                    "être modifié sans que Vantrel puisse le voir. Relancez l'analyse avant d'optimiser.")};
    }
    // What is left: no trace of either kind, no failure in the verdict and a complete detailed
    // scan. A new case has to be placed above this one to be reached.
    return {
        palette::kToneSuccess, QStringLiteral("check_circle"),
        QStringLiteral("NON — aucune optimisation détectée"),
        QStringLiteral(
            "Votre Windows semble vierge de tweaks tiers et n'a jamais été modifié par Vantrel. Vous pouvez "
            "lancer les optimisations Vantrel en toute confiance.")};
}

}  // namespace

// The module is kept by reference and the buttons hold its address, so it must outlive this tab.
// The tab builds its first page itself, since the signal tells it of later changes only.
AnalyseTab::AnalyseTab(SafetyModule& module, QWidget* parent)
    : QScrollArea(parent), _module(module), _accent(module.accentColor()) {
    // The list's name is written here and again in _tabAnalyse(), where the page is made; a rename
    // has to touch both.
    setUpTabScroll(this, QStringLiteral("analyseTab"), QStringLiteral("analyseTabViewport"),
                   QStringLiteral("analyseTabList"));
    // Built at the size it will have, the findings lay out their wrapped texts once instead of first at
    // a default width.
    if (parent) resize(parent->size());
    // Qt drops this connection when either object is destroyed, so the tab needs no disconnect of
    // its own.
    connect(&module, &BoostTabModule::changed, this, &AnalyseTab::refresh);
    refresh();
}

// Brings the page in line with the module, or returns early when nothing shown here differs. A
// rebuild replaces the whole page, so no card has to update itself, but no widget pointer into the
// page may be kept across a call.
void AnalyseTab::refresh() {
    // Both conditions are needed: _tabAnalyse() dereferences _shownVerdict as soon as
    // _shownResults is true, and the done flag alone would not prove that there is a verdict.
    const bool results = _module.analysisDone() && _module.priorVerdict().has_value();
    // _built lets the first call through. A module with no run, no verdict, empty lists and a
    // count of 0 equals the members' initial values, so without the flag the tab would stay blank
    // until something changed.
    if (_built && _shownRunning == _module.analysisRunning() && _shownResults == results &&
        _shownVerdict == _module.priorVerdict() && _shownConflicts == _module.conflicts() &&
        _shownFailures == _module.scanFailures() && _shownFailedReadings == _module.scanFailedReadings()) {
        return;
    }
    _built = true;
    // Has to be worked out before the next line overwrites _shownRunning. From false to true it is
    // a start; from true to true, say because a finding was added during the run, it is not, and
    // the scroll position is kept.
    const bool started = !_shownRunning && _module.analysisRunning();
    _shownRunning = _module.analysisRunning();
    _shownResults = results;
    _shownVerdict = _module.priorVerdict();
    _shownConflicts = _module.conflicts();
    _shownFailures = _module.scanFailures();
    _shownFailedReadings = _module.scanFailedReadings();
    // A run that starts shows its loading card at the top, even when "Relancer l'analyse" was pressed
    // below long results; otherwise the reader stays where they were.
    const int scrolled = started ? 0 : verticalScrollBar()->value();
    // takeWidget() hands the old page back instead of letting setWidget() delete it on the spot.
    // The deletion waits for the event loop, because this call may come from a click on a button
    // inside that page, whose handler has not returned yet.
    QWidget* old = takeWidget();
    if (old) old->deleteLater();
    QWidget* content = _tabAnalyse();
    // Sized before it is set, the content is laid out at the viewport's width only: otherwise the
    // scroll area first asks it for its size hint, which lays every finding out at another width.
    content->resize(viewport()->width(), viewport()->height());
    // The scroll area takes ownership of the page here.
    setWidget(content);
    // The scroll bar bounds the value to its range: a position of 900 on a page that now scrolls
    // to 400 ends at 400.
    verticalScrollBar()->setValue(scrolled);
}

// Builds the page from the _shown... copies. The two flags give four pages: neither set shows the
// idle card, running alone the loading card, results alone the verdict and the findings, and both
// together the loading card above the earlier results.
QWidget* AnalyseTab::_tabAnalyse() {
    auto [list, column] = tabPage({.objectName = QStringLiteral("analyseTabList"), .top = 24, .spacing = 16});
    column->addWidget(_tabHeader(
        QStringLiteral("Analyse"),
        QStringLiteral(
            "Vantrel vérifie si votre PC a déjà été modifié par un autre outil, un OS personnalisé ou "
            "des tweaks manuels. Cela permet d'éviter les conflits si vous lancez ensuite une "
            "optimisation Vantrel."),
        namedIcon(QStringLiteral("fact_check"), palette::kToneInfo), palette::kToneInfo, list));
    column->addSpacing(4);

    // This also covers a run that ended without a verdict: the idle card returns, and with its
    // button a way to try again.
    if (!_shownResults && !_shownRunning) column->addWidget(_analyseIdleCard(list));
    if (_shownRunning) column->addWidget(_analyseLoadingCard(list));
    if (_shownResults) {
        column->addWidget(_priorOptVerdictCard(*_shownVerdict, list));
        column->addWidget(_conflictScanCard(_shownConflicts, _shownFailures, _shownFailedReadings, list));
        // The handler captures the module's address and neither the tab nor the page, so it does
        // not depend on widgets that a refresh replaces.
        SafetyModule* module = &_module;
        QWidget* rerun = textButton(
            QStringLiteral("refresh"), QStringLiteral("Relancer l'analyse"), palette::kToneInfo,
            [module] { fireAndForget(module->_runFullSecurityAnalysis(), kTag); }, list);
        rerun->setObjectName(QStringLiteral("analyseRerunButton"));
        column->addWidget(rerun, 0, Qt::AlignHCenter);
    }
    // The page is made at least as tall as the viewport, so on short content this stretch takes
    // the spare height that the cards would otherwise share between them.
    column->addStretch(1);
    return list;
}

// Explains the analysis before the first run. The bullets are fixed texts, not derived from what
// the module reads, so a change to the scan has to be carried over here by hand.
QWidget* AnalyseTab::_analyseIdleCard(QWidget* parent) {
    QFrame* card = _outlinedCard(palette::kToneInfo, parent);
    card->setObjectName(QStringLiteral("analyseIdleCard"));
    // The cast is unchecked: it relies on _outlinedCard() giving its card a vertical box layout,
    // as the other cards of this tab do too.
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->addWidget(cardHeading(QStringLiteral("analyse"), palette::kToneInfo,
                                  QStringLiteral("Analyse de sécurité avant boost"), card));
    column->addWidget(bodyText(
        QStringLiteral(
            "Avant d'optimiser, Vantrel peut scanner ce PC pour vérifier qu'il n'a pas déjà été touché "
            "par un autre outil. Le scan ne modifie absolument rien : il lit seulement le registre, les "
            "services, les processus et les fichiers connus."),
        card));
    // Created without a parent, this layout is adopted by the column at addLayout(). The bullet
    // widgets get the card as their parent from the start.
    auto* bullets = new QVBoxLayout;
    bullets->setSpacing(8);
    bullets->setContentsMargins(2, 2, 0, 4);
    for (const QString& text : {
             QStringLiteral("Outils tiers : WinUtil, AtlasOS, Revision, Hone, O&O ShutUp10, Razer Cortex…"),
             QStringLiteral(
                 "~60 valeurs registre stratégiques : priorité CPU, MMCSS, GPU Hardware Scheduling, "
                 "mitigations Spectre/Meltdown, Power Throttling, Defender, UAC, NTFS, mémoire, souris, "
                 "paramètres réseau (TCP ACK, Nagle…)."),
             QStringLiteral(
                 "État de ~16 services Windows (SysMain, WSearch, DiagTrack, Xbox, audio, recherche, "
                 "télémétrie…)."),
             QStringLiteral(
                 "OS personnalisés (AtlasOS, Revision) et tâches planifiées des optimiseurs connus."),
             QStringLiteral(
                 "Signature Vantrel : si Vantrel a lui-même appliqué des optimisations sur ce PC, elles "
                 "seront affichées séparément (ce ne sera pas considéré comme un conflit)."),
         }) {
        bullets->addWidget(_idleBullet(text, card));
    }
    column->addLayout(bullets);
    // The button needs no disabled state, because this card is built only while no analysis runs;
    // once the module reports the run, the refresh puts the loading card in its place.
    SafetyModule* module = &_module;
    QWidget* start = wideButton(
        QStringLiteral("play"), QStringLiteral("Lancer l'analyse"), palette::kToneInfo,
        [module] { fireAndForget(module->_runFullSecurityAnalysis(), kTag); },
        QStringLiteral("Lancer l'analyse complète (lecture seule)"), card);
    start->setObjectName(QStringLiteral("analyseStartButton"));
    column->addWidget(start);
    return card;
}

QWidget* AnalyseTab::_idleBullet(const QString& text, QWidget* parent) {
    // What the analysis will read, before it ran: a tick would read as already confirmed.
    return _bulletLine(QStringLiteral("bullet"), palette::kToneInfo, text, parent);
}

// Has no progress to show: the card stands for the running flag alone and goes with the next page
// built after the run.
QWidget* AnalyseTab::_analyseLoadingCard(QWidget* parent) {
    QFrame* card = _outlinedCard(palette::kToneInfo, parent);
    card->setObjectName(QStringLiteral("analyseLoadingCard"));
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(new Spinner(card, 18, palette::kToneInfo), 0, Qt::AlignVCenter);
    auto* text =
        bodyText(QStringLiteral("Analyse en cours… lecture du registre, des services et des processus. "
                                "Cela prend quelques secondes."),
                 card);
    text->setObjectName(QStringLiteral("analyseLoadingText"));
    // The stretch gives the text the whole remaining width to wrap in, while the spinner keeps its
    // own size.
    row->addWidget(text, 1);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    return card;
}

// Puts the answer on top and its evidence below: the third party's traces, then Vantrel's, then a
// tip. Each of these parts is left out when it has nothing to show, so a "NON" without any reasons
// is just the icon, title and text.
QWidget* AnalyseTab::_priorOptVerdictCard(const PriorOptimizationVerdict& verdict, QWidget* parent) {
    // Either sign is enough: a named failure with a count of 0, or a count of 3 without names.
    // _conflictScanCard() makes the same test for its failure line, so the "voir ci-dessous" of
    // the verdict has a line to point to; keep the two alike.
    const VerdictLook look = verdictLook(verdict, !_shownFailures.isEmpty() || _shownFailedReadings > 0);
    QFrame* card = _outlinedCard(look.color, parent);
    card->setObjectName(QStringLiteral("priorVerdictCard"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    // Held at the top, the icon stays beside the title however many lines the text wraps to.
    top->addWidget(iconTile(look.icon, look.color, 40, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* title = makeLabel(look.title, 15.5, look.color, QFont::Bold, card);
    title->setObjectName(QStringLiteral("verdictTitle"));
    title->setWordWrap(true);
    auto* text = bodyText(look.text, card);
    text->setObjectName(QStringLiteral("verdictText"));
    texts->addWidget(title);
    texts->addWidget(text);
    top->addLayout(texts, 1);
    column->addLayout(top);

    const QList<PriorOptReason> theirs = verdict.thirdPartyReasons();
    // The block is null for an empty list, and the test in the condition keeps that null away from
    // the layout.
    if (QWidget* block = _reasonsBlock(QStringLiteral("Modifications externes détectées"), theirs,
                                       palette::kToneDanger, card)) {
        block->setObjectName(QStringLiteral("thirdPartyReasons"));
        column->addWidget(block);
    }
    if (QWidget* block = _reasonsBlock(QStringLiteral("Optimisations appliquées par Vantrel"),
                                       verdict.vantrelReasons(), palette::kToneInfo, card)) {
        block->setObjectName(QStringLiteral("vantrelReasons"));
        column->addWidget(block);
    }
    // Tied to the third party's reasons, so Vantrel's own changes alone do not bring up the
    // advice.
    if (!theirs.isEmpty()) {
        QWidget* tip =
            _infoBanner(namedIcon(QStringLiteral("bulb"), palette::kToneCaution),
                        QStringLiteral("Conseil : créez une sauvegarde Vantrel maintenant. Si un boost "
                                       "provoque une perte de FPS, vous pourrez tout remettre en place en "
                                       "un clic."),
                        palette::kToneCaution, card);
        tip->setObjectName(QStringLiteral("analyseTip"));
        // The banner's own space below would double the card's margin.
        tip->layout()->setContentsMargins(0, 0, 0, 0);
        column->addWidget(tip);
    }
    return card;
}

// Draws one titled, tinted box with a bulleted line per reason. Callers have to test the result
// before using it, and they give the block its object name afterwards, which is why its style does
// not rely on one.
QWidget* AnalyseTab::_reasonsBlock(const QString& title, const QList<PriorOptReason>& reasons,
                                   const QColor& color, QWidget* parent) {
    if (reasons.isEmpty()) return nullptr;
    auto* block = new QFrame(parent);
    // The property limits the style to this frame. QLabel is itself a QFrame, so a plain QFrame
    // selector would draw the background and the border round each label inside as well. It is set
    // before the style sheet, so the selector matches from the first polish.
    block->setProperty("reasonsBlock", true);
    block->setStyleSheet(
        QStringLiteral(
            "QFrame[reasonsBlock=\"true\"] { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(cssColor(withAlphaScaled(color, 0.07)), cssColor(withAlphaScaled(color, 0.22))));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto* heading = makeLabel(title.toUpper(), 10.5, color, QFont::Bold, block);
    heading->setObjectName(QStringLiteral("reasonsTitle"));
    // The font is changed on a copy, so the spacing takes effect only once setFont() hands it
    // back.
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    heading->setFont(font);
    column->addWidget(heading);
    // One row per reason, in the list's order. The bullet is a label of its own, so wrapped lines
    // align under the text and not under the bullet.
    for (const PriorOptReason& reason : reasons) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* bullet = makeLabel(QStringLiteral("•"), 13, color, QFont::Bold, block);
        row->addWidget(bullet, 0, Qt::AlignTop);
        auto* label =
            makeLabel(reason.label, 12.5, withAlphaScaled(palette::kText, 0.88), QFont::Normal, block);
        label->setObjectName(QStringLiteral("reasonLabel"));
        label->setWordWrap(true);
        row->addWidget(label, 1);
        column->addLayout(row);
    }
    return block;
}

// Shows a status line and then the findings. The line is red if a reading failed, green if all
// were made and nothing was found, and absent if all were made and there are findings, which then
// speak for themselves.
QWidget* AnalyseTab::_conflictScanCard(const QList<DetectedConflict>& conflicts, const QStringList& failures,
                                       int failedReadings, QWidget* parent) {
    QFrame* card = _outlinedCard(palette::kToneCaution, parent);
    card->setObjectName(QStringLiteral("conflictScanCard"));
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->addWidget(cardHeading(QStringLiteral("list"), palette::kToneCaution,
                                  QStringLiteral("Détail complet de l'analyse"), card));
    column->addWidget(bodyText(
        QStringLiteral(
            "Liste exhaustive des outils tiers, processus, services et tweaks détectés sur ce PC. Les "
            "éléments marqués Vantrel proviennent de vos précédentes optimisations Vantrel : ce ne sont "
            "pas des conflits."),
        card, 12));
    // A reading that did not run found nothing only because it did not look: the findings below, if
    // any, are all that is known.
    if (!failures.isEmpty() || failedReadings > 0) {
        // The larger of the two figures is shown, so the count is never below the number of names
        // listed. With 3 failed readings and the names "a" and "b" the line reads "Analyse
        // incomplète : 3 lecture(s) impossible(s) (a, b)." The cast gives std::max two arguments
        // of one type.
        const int unread = std::max(failedReadings, int(failures.size()));
        QString text = QStringLiteral("Analyse incomplète : ") + QString::number(unread) +
                       QStringLiteral(" lecture(s) impossible(s)");
        if (!failures.isEmpty()) text += QStringLiteral(" (") + failures.join(QStringLiteral(", ")) + u')';
        column->addWidget(statusLine(QStringLiteral("error"), palette::kToneDanger, text + QLatin1Char('.'),
                                     QStringLiteral("scanFailureLine"), card));
    } else if (conflicts.isEmpty()) {
        // Reached only when no reading failed, so this claim is not made after a partial scan.
        column->addWidget(statusLine(QStringLiteral("check_circle"), palette::kToneSuccess,
                                     QStringLiteral("Aucun conflit détecté."),
                                     QStringLiteral("noConflictLine"), card));
    }
    // Independent of the line above: what a partial scan did find is still listed under its
    // failure line.
    if (!conflicts.isEmpty()) column->addWidget(new ConflictList(conflicts, card));
    return card;
}

// The object name serves twice: the line carries it as it is and its label with "Text" added, as
// in "noConflictLine" and "noConflictLineText". Changing one therefore renames both.
QWidget* AnalyseTab::statusLine(const QString& icon, const QColor& color, const QString& text,
                                const QString& objectName, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(objectName);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    auto* glyph = new QLabel(line);
    glyph->setFixedSize(16, 16);
    // Drawn for the screen's pixel ratio, so the 16-pixel icon stays sharp on a scaled display.
    glyph->setPixmap(namedIconPixmap(icon, color, 16, line->devicePixelRatioF()));
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto* label = makeLabel(text, 12.5, color, QFont::DemiBold, line);
    label->setObjectName(objectName + QStringLiteral("Text"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return line;
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_analyse_tab.cpp"
