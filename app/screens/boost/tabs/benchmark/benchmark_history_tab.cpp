/*
 * Shows the stored benchmark results in one of two modes taken from the module: a numbered list,
 * or the detail of the selected result. A refresh builds a whole new content widget from the
 * module's state and passes it to setContent; taps call the module, and its changed signal brings
 * the next refresh. The detail mode dereferences the selected result without testing it, so an
 * open detail must come with a selection. Figures pass through small helpers that put words in
 * place of a value that was not obtained.
 */
#include "app/screens/boost/tabs/benchmark/benchmark_history_tab.h"

#include "app/common/number_text.h"
#include "app/screens/boost/tabs/benchmark/benchmark_module.h"
#include "app/screens/boost/tabs/benchmark/benchmark_parts.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

namespace vantrel::boosttabs {

using namespace boostview;
using namespace benchview;

namespace {

const QColor kHeaderButton(0xFF, 0xFF, 0xFF, 0x0F);

// A stored figure is 0 where the run measured nothing (a scene without frames, a workload that failed):
// it says so, never shows a measured zero.
QString historyFigure(double value, const QString& shown) {
    // The text is already formatted by the caller, unit included, so replacing it whole leaves no
    // stray "ms" or "Mo/s" behind. A negative value or a NaN fails the comparison just as zero
    // does.
    return value > 0 ? shown : kNotMeasured;
}

// A figure of the machine Windows was asked for: "non lu" where it did not give it, with why when that is
// known.
QWidget* readingRow(const QString& icon, const QString& label, double value, const QString& shown,
                    const QString& cause) {
    QWidget* row = _nbTelRow(icon, label, value > 0 ? shown : kNotRead, kRamColor, nullptr);
    // The exact opposite of the test above, written as a negation so that a NaN lands on the
    // unread side in both. A row that shows a value never gets the tooltip, even if a cause is
    // filled in.
    if (!(value > 0) && !cause.isEmpty()) row->setToolTip(QStringLiteral("Non lu : ") + cause);
    return row;
}
const QColor kHeaderButtonHover(0xFF, 0xFF, 0xFF, 0x1F);

// An empty callback is how a caller asks for a disabled button; there is no separate flag. The
// foreground colour tints the icon and the label together.
QWidget* headerButton(const QString& name, const QString& icon, const QString& label, const QString& tooltip,
                      std::function<void()> onTap, QWidget* parent, const QColor& fg = palette::kText) {
    // Taken before the callback is moved away two statements below; testing it afterwards would
    // read a moved-from function.
    const bool active = static_cast<bool>(onTap);
    QWidget* button = _hoverBtn({.bg = kHeaderButton,
                                 .fg = fg,
                                 .hoverBg = kHeaderButtonHover,
                                 .icon = namedIcon(icon, fg),
                                 .label = label,
                                 .onTap = std::move(onTap),
                                 .tooltip = tooltip},
                                parent);
    button->setObjectName(name);
    button->setEnabled(active);
    return button;
}

QWidget* emptyCard(QWidget* parent) {
    auto* body = makeLabel(QStringLiteral("Les prochains résultats apparaîtront ici"), 12,
                           withAlphaScaled(palette::kText, 0.45), QFont::Normal);
    QWidget* card = _card({.child = body,
                           .color = palette::kDimText,
                           .icon = namedIcon(QStringLiteral("chart"), palette::kDimText),
                           .subtitle = QString(),
                           .title = QStringLiteral("Aucun benchmark enregistré")},
                          parent);
    card->setObjectName(QStringLiteral("benchEmptyCard"));
    return card;
}

}  // namespace

// French keeps the singular for zero and one: 1 gives "1 test" and 2 gives "2 tests". The first
// arg call fills the number, the second the plural ending, which may be empty.
QString BenchmarkHistoryTab::listTitle(int count) {
    return QStringLiteral("Historique  ·  %1 test%2")
        .arg(count)
        .arg(count > 1 ? QStringLiteral("s") : QString());
}

// A result without a name is titled by its scores. The list rows fall back to the tier label
// instead, as their scores already stand beside the name.
QString BenchmarkHistoryTab::detailTitle(const BenchmarkResult& r) {
    if (!r.benchmarkName.isEmpty()) return r.benchmarkName;
    return scoreSummary(r);
}

BenchmarkHistoryTab::BenchmarkHistoryTab(BenchmarkModule& module, QWidget* parent)
    : TabScrollView(QStringLiteral("benchmarkHistoryTab"), parent), _module(module) {
    // The connection covers later changes; the direct call after it gives the tab its first
    // content.
    connect(&module, &BoostTabModule::changed, this, &BenchmarkHistoryTab::refresh);
    refresh();
}

void BenchmarkHistoryTab::refresh() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    column->addWidget(header(content));
    // The online list was not read: what shows is this computer's part, and the user is told so.
    if (!_module.historyNotice().isEmpty()) {
        QWidget* notice = _infoBanner(_module.historyNotice(), palette::kToneCaution, content);
        notice->setObjectName(QStringLiteral("benchHistoryNotice"));
        column->addWidget(notice);
    }
    const QList<BenchmarkResult>& history = _module.history();
    // "Aucun benchmark enregistré" only from lists that were read; before the first read ends, the tab
    // says it loads.
    if (history.isEmpty() && !_module.historyRead()) {
        column->addWidget(historyLoading(content));
    } else if (history.isEmpty() && _module.historyNotice().isEmpty()) {
        column->addWidget(emptyCard(content));
    }
    // The header has made the same choice from the same flag earlier in this build, so title and
    // buttons agree with what follows. The detail gets a reference that has to stay valid just for
    // the call, since nothing in it runs later.
    if (_module.detailOpen()) {
        column->addWidget(detail(*_module.selected(), content));
    } else {
        // The number shown is the place in the module's list, whose order is taken as it comes.
        // With an empty list the loop adds nothing, and the messages above stand alone.
        for (int i = 0; i < history.size(); ++i) column->addWidget(row(history[i], i, content));
    }
    column->addStretch(1);
    setContent(content);
}

// Lays out a button line inside a vertical stack. In the list mode the title shares that line and
// takes its free width, followed by refresh and new test. In the detail mode the line holds back,
// a stretch, web, delete, refresh and new test, and the title goes into the stack beneath it.
QWidget* BenchmarkHistoryTab::header(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("benchHistoryHeader"));
    auto* stack = new QVBoxLayout(bar);
    stack->setContentsMargins(0, 0, 0, 4);
    stack->setSpacing(12);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    stack->addLayout(layout);
    // The callbacks may outlive the module, for instance while the window is torn down, so they
    // test a guarded pointer rather than use the reference.
    QPointer<BenchmarkModule> module(&_module);
    const bool detailView = _module.detailOpen();
    if (detailView) {
        layout->addWidget(headerButton(
            QStringLiteral("benchListButton"), QStringLiteral("back"), QStringLiteral("Liste"),
            QStringLiteral("Retour à la liste"),
            [module] {
                if (module) module->closeDetail();
            },
            bar));
    }
    if (detailView) {
        // A result's name or scores under its five buttons, on a line of its own and wrapped: beside
        // them it was cut at the default window size, and the scores of a software-rendered result
        // are wider than that line.
        QLabel* title = makeLabel(detailTitle(*_module.selected()), 17, palette::kText, QFont::Bold, bar);
        title->setObjectName(QStringLiteral("benchHistoryTitle"));
        title->setWordWrap(true);
        // Does the work the title does in the list mode: it fills the free width and pushes the
        // buttons after it to the right edge.
        layout->addStretch(1);
        stack->addWidget(title);
    } else {
        // A count only of a list that was read.
        const bool counted = _module.historyRead() || !_module.history().isEmpty();
        auto* title =
            new ElidedLabel(counted ? listTitle(_module.history().size()) : QStringLiteral("Historique"), 17,
                            palette::kText, QFont::Bold, Qt::ElideRight, bar);
        title->setObjectName(QStringLiteral("benchHistoryTitle"));
        layout->addWidget(title, 1);
    }
    if (detailView) {
        // Copied, not referenced: the two callbacks below run on a later click, when the module's
        // selection may have moved to another result or gone.
        const BenchmarkResult selected = *_module.selected();
        // A result that is not published (partial, or drawn by a software renderer) has no page: the
        // button says so rather than open an empty one.
        const bool partial = !selected.isPublishable();
        std::function<void()> openWeb;
        // Two reasons leave the callback empty and so the button disabled. Only the unpublishable
        // one also changes the label and the tooltip; during an upload the texts stay as they are.
        if (!_module.syncBusy() && !partial) {
            openWeb = [module, selected] {
                if (module) startTabWork(module->_openBenchmarkComparison(selected));
            };
        }
        layout->addWidget(
            headerButton(QStringLiteral("benchWebButton"), QStringLiteral("globe"),
                         partial ? QStringLiteral("Non publié") : QStringLiteral("Résultat web"),
                         partial ? notPublishedText(selected)
                                 : QStringLiteral("Synchroniser et ouvrir le résultat sur le site"),
                         std::move(openWeb), bar));
        // The callback asks for a confirmation through the module and deletes nothing by itself.
        // Red marks it out from its neutral neighbours.
        layout->addWidget(headerButton(
            QStringLiteral("benchDeleteButton"), QStringLiteral("trash"), QStringLiteral("Supprimer"),
            QStringLiteral("Supprimer ce benchmark"),
            [module, selected] {
                if (module) startTabWork(module->_confirmDeleteBenchmark(selected));
            },
            bar, palette::kToneDanger));
    }
    layout->addWidget(headerButton(
        QStringLiteral("benchRefreshButton"), QStringLiteral("refresh"), QStringLiteral("Actualiser"),
        QStringLiteral("Actualiser la liste"),
        [module] {
            if (module) startTabWork(module->_loadBenchmarkHistory());
        },
        bar));
    layout->addWidget(headerButton(
        QStringLiteral("benchNewTestButton"), QStringLiteral("play"), QStringLiteral("Nouveau test"),
        QStringLiteral("Lancer un nouveau benchmark"),
        [module] {
            if (module) startTabWork(module->goToNewTest());
        },
        bar, benchview::kRunBlue));
    return bar;
}

QWidget* BenchmarkHistoryTab::row(const BenchmarkResult& r, int index, QWidget* parent) {
    // Empty when the performance was not measured. The row then takes the amber tone and its
    // tooltip names what is missing, so no score colour is worked out from a figure that does not
    // exist.
    const std::optional<std::int64_t> p = measuredPerformance(r);
    const QColor tone = p ? _nbScoreColor(*p) : kPartialAmber;
    // Compared by id, because the selection and the list entry may be separate copies of one
    // result. The presence test comes first since nothing may be selected.
    const bool selected = _module.selected() && _module.selected()->id == r.id;
    QPointer<BenchmarkModule> module(&_module);
    // The callback keeps its own copy of the result, as the reference points into a list that can
    // be replaced before the click. The delete button below does the same.
    auto* card = new HoverRow(
        [module, r] {
            if (module) module->openDetail(r);
        },
        12, parent);
    card->setObjectName(QStringLiteral("benchHistoryRow"));
    card->setProperty("resultId", r.id);
    card->setProperty("selected", selected);
    card->setCursor(Qt::PointingHandCursor);
    if (selected) {
        // The selector must match the object name given above; it keeps the border and the tint
        // off the child labels. The tint follows the score's tone, so a selected row without a
        // measured performance is amber.
        card->setStyleSheet(
            QStringLiteral("QFrame#benchHistoryRow { background: %1; border: 1px solid %2; "
                           "border-radius: 12px; }")
                .arg(cssColor(withAlphaScaled(tone, 0.07)), cssColor(withAlphaScaled(tone, 0.4))));
    }
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(14);
    auto* rank = makeLabel(QStringLiteral("#%1").arg(index + 1), 12, withAlphaScaled(palette::kText, 0.35),
                           QFont::Bold, card);
    // A fixed width keeps the score boxes in one column whether the number reads #1 or #100.
    rank->setFixedWidth(30);
    layout->addWidget(rank);
    QWidget* score = scoreBox(p, 52, false, card);
    score->setToolTip(p ? QStringLiteral("Performance brute %1").arg(*p)
                        : QStringLiteral("Performance brute non mesurée (%1)").arg(unmeasuredText(r)));
    layout->addWidget(score);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* nameLine = new QHBoxLayout;
    auto* name = new ElidedLabel(r.benchmarkName.isEmpty() ? resultTierLabel(r) : r.benchmarkName, 13.5,
                                 palette::kText, QFont::Bold, Qt::ElideRight, card);
    name->setObjectName(QStringLiteral("benchRowName"));
    nameLine->addWidget(name, 1);
    auto* date =
        makeLabel(_fmtDate(createdAtLocal(r)), 11, withAlphaScaled(palette::kText, 0.4), QFont::Normal, card);
    date->setObjectName(QStringLiteral("benchRowDate"));
    nameLine->addWidget(date);
    texts->addLayout(nameLine);
    texts->addWidget(miniScores(r, card));
    auto* infoLine = new ElidedLabel(historyRowInfo(r), 11, withAlphaScaled(palette::kText, 0.45),
                                     QFont::Normal, Qt::ElideRight, card);
    infoLine->setObjectName(QStringLiteral("benchRowInfo"));
    // Whatever the width, the whole line and why the memory went unread are a hover away.
    infoLine->setToolTip(historyRowInfoFull(r));
    texts->addWidget(infoLine);
    layout->addLayout(texts, 1);

    // Has an icon and no label, so the tooltip is the one text that names the action.
    QWidget* remove =
        _hoverBtn({.bg = Qt::transparent,
                   .fg = withAlphaScaled(palette::kToneDanger, 0.8),
                   .hoverBg = withAlphaScaled(palette::kToneDanger, 0.12),
                   .icon = namedIcon(QStringLiteral("trash"), withAlphaScaled(palette::kToneDanger, 0.8)),
                   .label = QString(),
                   .onTap =
                       [module, r] {
                           if (module) startTabWork(module->_confirmDeleteBenchmark(r));
                       },
                   .tooltip = QStringLiteral("Supprimer")},
                  card);
    remove->setObjectName(QStringLiteral("benchRowDelete"));
    layout->addWidget(remove);
    layout->addWidget(
        namedIconLabel(QStringLiteral("chevron_right"), withAlphaScaled(palette::kText, 0.3), 18, card));
    return card;
}

// Builds the detail from top to bottom: the summary card with its badges, the bar chart, then the
// processor, graphics, memory and disk sections. It is a plain display without callbacks, so
// unlike the rows it needs no copy of the result.
QWidget* BenchmarkHistoryTab::detail(const BenchmarkResult& r, QWidget* parent) {
    const std::optional<std::int64_t> p = measuredPerformance(r);
    const QColor tone = p ? _nbScoreColor(*p) : kPartialAmber;
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("benchDetail"));
    view->setProperty("resultId", r.id);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QFrame* summary = _outlinedCard(withAlphaScaled(tone, 0.35), view);
    summary->setObjectName(QStringLiteral("benchSummaryCard"));
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(16);
    summaryRow->addWidget(scoreBox(p, 84, true, summary));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* tier = makeLabel(resultTierLabel(r), 18, tone, QFont::Bold, summary);
    tier->setObjectName(QStringLiteral("benchDetailTier"));
    texts->addWidget(tier);
    auto* when =
        makeLabel(QStringLiteral("Durée %1  •  %2")
                      .arg(withUnit(QString::number(r.durationSeconds), u"s"), _fmtDate(createdAtLocal(r))),
                  12, withAlphaScaled(palette::kText, 0.5), QFont::Normal, summary);
    when->setObjectName(QStringLiteral("benchDetailWhen"));
    texts->addWidget(when);
    auto* badges = new QWidget(summary);
    auto* flow = new FlowLayout(badges, 6);
    if (p) flow->addWidget(_nbBadge(QStringLiteral("Performance brute %1").arg(*p), tone, badges));
    // Three outcomes. A partial result gets one amber badge naming what is missing; a complete one
    // drawn in software gets its global score in amber and a badge saying it is unranked; any
    // other gets the score in its own colour, and a rank if the percentile yields one.
    if (r.isPartial()) {
        // No global score and no rank, both of which would count the floor as a reading.
        flow->addWidget(
            _nbBadge(QStringLiteral("Score partiel : %1").arg(unmeasuredText(r)), kPartialAmber, badges));
    } else {
        const std::int64_t g = r.cumulativeScore();
        if (!r.softwareRenderer.isEmpty()) {
            // Its GPU part is the processor's work: the score says so, and no rank sets it among
            // machines whose graphics card drew theirs.
            flow->addWidget(_nbBadge(QStringLiteral("Score global %1 (GPU en rendu logiciel)").arg(g),
                                     kPartialAmber, badges));
            flow->addWidget(_nbBadge(QStringLiteral("Sans classement"), kPartialAmber, badges));
        } else {
            flow->addWidget(_nbBadge(QStringLiteral("Score global %1").arg(g), _nbScoreColor(g), badges));
            if (const std::optional<RankBadge> rank = _nbRankBadge(r.overallPercentile))
                flow->addWidget(_nbBadge(rank->text, rank->color, badges));
        }
    }
    // The passes' spread is of the processor, memory and disk workloads, never of the 3D scene's frames:
    // the badge names them, or a high stutter beside it reads as a contradiction.
    if (r.measured.cpu && r.measured.ram && r.measured.disk) {
        QWidget* stability = _nbBadge(
            QStringLiteral("Stabilité CPU · RAM · disque ") + withUnit(fixed(r.stabilityIndex, 0), u"%"),
            kStabilityBlue, badges);
        stability->setObjectName(QStringLiteral("benchStabilityBadge"));
        stability->setToolTip(
            QStringLiteral("Régularité des scores du processeur, de la mémoire et du disque "
                           "d'une passe à l'autre. La scène 3D n'y entre pas."));
        flow->addWidget(stability);
    }
    texts->addWidget(badges);
    // Asks whether the result can be published, not whether it is partial, so a complete result
    // drawn in software gets its explanation as well.
    if (!r.isPublishable()) {
        auto* note = makeLabel(notPublishedText(r), 11.5, withAlphaScaled(palette::kText, 0.6), QFont::Normal,
                               summary);
        note->setObjectName(QStringLiteral("benchPartialNote"));
        note->setWordWrap(true);
        texts->addWidget(note);
    }
    summaryRow->addLayout(texts, 1);
    // The cast is unchecked: it relies on the outlined card having a vertical box layout. Giving
    // that card another kind of layout would break this line without a compile error.
    static_cast<QVBoxLayout*>(summary->layout())->addLayout(summaryRow);
    column->addWidget(summary);

    // Each score travels with its measured flag, because the number alone does not tell a real low
    // score from a part that was not measured.
    column->addWidget(_nbBarChart({{QStringLiteral("CPU"), r.cpuScore, kCpuColor, r.measured.cpu},
                                   {QStringLiteral("GPU"), r.gpuScore, kGpuColor, r.measured.gpu},
                                   {QStringLiteral("RAM"), r.ramScore, kRamColor, r.measured.ram},
                                   {QStringLiteral("Disk"), r.diskScore, kDiskColor, r.measured.disk}},
                                  view));

    // The rows are made without a parent and handed over in a list, together with the view that
    // the section belongs to. Their order here is the order given to the section.
    column->addWidget(_benchDetailSection(
        QStringLiteral("Processeur"), QStringLiteral("cpu"), kCpuColor,
        {_nbTelRow(QStringLiteral("speed"), QStringLiteral("Single Thread"),
                   historyFigure(r.cpuSingleThread, QString::number(r.cpuSingleThread)), kCpuColor, nullptr),
         _nbTelRow(QStringLiteral("layers"), QStringLiteral("Multi Thread (%1T)").arg(r.cpuThreadsUsed),
                   historyFigure(r.cpuMultiThread, QString::number(r.cpuMultiThread)), kCpuColor, nullptr)},
        view));
    // Stutter is a share of timed frame intervals: none was measured where the scene drew no frame,
    // whatever average or frame count WinSAT gave instead.
    const bool stutterMeasured = r.gpuStutterPercent.has_value();
    // Built ahead of the list so that a tooltip can be attached to it. The optional is
    // dereferenced only in the branch where it holds a value; a measured 0 % is thus shown as a
    // figure and not as missing, unlike the rows that go through historyFigure.
    QWidget* stutter = _nbTelRow(
        QStringLiteral("warning"), QStringLiteral("Stuttering"),
        stutterMeasured ? withUnit(fixed(*r.gpuStutterPercent, 1), u"%") : kNotMeasured, kGpuColor, nullptr);
    // Frames WinSAT counted come without the time between them.
    if (!stutterMeasured && r.gpu3dFrames > 0)
        stutter->setToolTip(
            QStringLiteral("La scène 3D n'a affiché aucune image : les images comptées "
                           "par WinSAT ne donnent pas l'écart entre deux images."));
    QList<QWidget*> gpuRows{
        _nbTelRow(QStringLiteral("chart"), QStringLiteral("FPS moyen"),
                  historyFigure(r.gpuFpsAvg, fixed(r.gpuFpsAvg, 1)), kGpuColor, nullptr),
        _nbTelRow(QStringLiteral("arrow_up"), QStringLiteral("FPS max"),
                  historyFigure(r.gpuFpsMax, fixed(r.gpuFpsMax, 1)), kGpuColor, nullptr),
        _nbTelRow(QStringLiteral("arrow_down"), QStringLiteral("FPS min"),
                  historyFigure(r.gpuFpsMin, fixed(r.gpuFpsMin, 1)), kGpuColor, nullptr),
        _nbTelRow(QStringLiteral("timer"), QStringLiteral("Frame Time"),
                  historyFigure(r.gpuFrameTimeMs, withUnit(fixed(r.gpuFrameTimeMs, 2), u"ms")), kGpuColor,
                  nullptr),
        stutter,
        _nbTelRow(QStringLiteral("layers"), QStringLiteral("3D Frames"),
                  historyFigure(r.gpu3dFrames, QString::number(r.gpu3dFrames)),
                  withAlphaScaled(palette::kText, 0.38), nullptr)};
    // The share is against a fixed 24 ms, not against the scene's own pace: a scene drawn below 42 FPS
    // (a software renderer's) stutters on nearly every frame however steady it is. Said where it shows.
    if (stutterMeasured) {
        // 1000 / 24 gives 41.7, hence the 42 FPS in the text; a perfectly steady 30 FPS scene
        // leaves 33 ms between frames and so counts as stuttering throughout. The two figures are
        // written out here and must follow any change of the threshold.
        auto* note = makeLabel(QStringLiteral("Stuttering : part des images arrivées plus de 24 ms après la "
                                              "précédente, soit sous 42 FPS. Une scène lente y approche "
                                              "100 %, même régulière."),
                               11, withAlphaScaled(palette::kText, 0.45), QFont::Normal, nullptr);
        note->setObjectName(QStringLiteral("benchStutterNote"));
        note->setContentsMargins(0, 4, 0, 0);
        note->setWordWrap(true);
        gpuRows << note;
    }
    column->addWidget(_benchDetailSection(QStringLiteral("Carte graphique"), QStringLiteral("gpu"), kGpuColor,
                                          gpuRows, view));
    // The first two rows are benchmark measurements and say "not measured" at zero; the last two
    // are readings of the machine, which say "not read" and can carry a cause. The frequency is
    // converted to double just to share the helper with the installed size.
    QList<QWidget*> ramRows{
        _nbTelRow(QStringLiteral("speed"), QStringLiteral("Bande passante"),
                  historyFigure(r.ramBandwidthMBs, withUnit(fixed(r.ramBandwidthMBs, 0), u"Mo/s")), kRamColor,
                  nullptr),
        _nbTelRow(QStringLiteral("timer"), QStringLiteral("Latence"),
                  historyFigure(r.ramLatencyNs, withUnit(fixed(r.ramLatencyNs, 1), u"ns")), kRamColor,
                  nullptr),
        readingRow(QStringLiteral("memory"), QStringLiteral("RAM installée"), r.ramInstalledGb,
                   withUnit(fixed(r.ramInstalledGb, 0), u"Go"), r.ramInstalledUnread),
        readingRow(QStringLiteral("bolt"), QStringLiteral("Fréquence RAM"), double(r.ramFrequencyMhz),
                   withUnit(QString::number(r.ramFrequencyMhz), u"MHz"), r.ramFrequencyUnread)};
    // Why shows where it is read, not only under the pointer.
    const QStringList ramCauses = ramUnreadCauses(r);
    // One line per cause, and no note when there is none to give. It joins the row list, so it
    // appears inside the memory section, after the readings it explains.
    if (!ramCauses.isEmpty()) {
        auto* note = makeLabel(ramCauses.join(QLatin1Char('\n')), 11, withAlphaScaled(palette::kText, 0.45),
                               QFont::Normal, nullptr);
        note->setObjectName(QStringLiteral("benchRamUnreadNote"));
        note->setContentsMargins(0, 4, 0, 0);
        note->setWordWrap(true);
        ramRows << note;
    }
    column->addWidget(_benchDetailSection(QStringLiteral("Mémoire RAM"), QStringLiteral("memory"), kRamColor,
                                          ramRows, view));
    // A read the system served from its cache is marked where it shows, never passed off as the disk's.
    const bool cachedRead = r.diskReadFromCache && r.diskReadMBs > 0;
    QString readShown = withUnit(fixed(r.diskReadMBs, 0), u"Mo/s");
    // Added to the text before historyFigure chooses, so the mark belongs to the figure and sits
    // right behind its unit.
    if (cachedRead) readShown += kCachedReadMark;
    QList<QWidget*> diskRows{
        _nbTelRow(QStringLiteral("arrow_down"), QStringLiteral("Lecture"),
                  historyFigure(r.diskReadMBs, readShown), kDiskColor, nullptr),
        _nbTelRow(QStringLiteral("arrow_up"), QStringLiteral("Écriture"),
                  historyFigure(r.diskWriteMBs, withUnit(fixed(r.diskWriteMBs, 0), u"Mo/s")), kDiskColor,
                  nullptr),
        _nbTelRow(QStringLiteral("bolt"), QStringLiteral("IOPS"),
                  historyFigure(r.diskIops, QString::number(r.diskIops)), kDiskColor, nullptr)};
    // Tied to the same flag as the mark in the read row, so the mark never appears without the
    // note that explains it.
    if (cachedRead) {
        auto* note =
            makeLabel(kCachedReadNote, 11, withAlphaScaled(palette::kText, 0.45), QFont::Normal, nullptr);
        note->setObjectName(QStringLiteral("benchDiskCacheNote"));
        note->setContentsMargins(0, 4, 0, 0);
        note->setWordWrap(true);
        diskRows << note;
    }
    column->addWidget(
        _benchDetailSection(QStringLiteral("Disque"), QStringLiteral("disk"), kDiskColor, diskRows, view));
    return view;
}

}  // namespace vantrel::boosttabs
