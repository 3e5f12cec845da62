/*
 * Builds the benchmark tab's view from the state the module has at that moment. The constructor,
 * the module's changed signal and a resize across the width threshold all lead to refresh(), which
 * makes a whole new content widget: header, run card, stages and disk note. No label or bar is
 * updated in place, so no pointer to one is kept; _wide, the layout chosen at the last build, is
 * the only thing remembered between builds. A click on the run card starts the benchmark through
 * the module, and the title, percentage and bar are read back from the module at the next build.
 */
#include "app/screens/boost/tabs/benchmark/benchmark_tab.h"

#include "app/screens/boost/tabs/benchmark/benchmark_module.h"
#include "app/screens/boost/tabs/benchmark/benchmark_parts.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::boosttabs {

using namespace boostview;
using namespace benchview;

// The module is kept by reference and must outlive the tab. The signal tells only of later
// changes, so the first view is built here by hand.
BenchmarkTab::BenchmarkTab(BenchmarkModule& module, QWidget* parent)
    : TabScrollView(QStringLiteral("benchmarkTab"), parent), _module(module) {
    connect(&module, &BoostTabModule::changed, this, &BenchmarkTab::refresh);
    refresh();
}

void BenchmarkTab::resizeEvent(QResizeEvent* event) {
    TabScrollView::resizeEvent(event);
    // Compares the side of the threshold the event's width falls on with the one the last build
    // recorded. With _wide false, a width of 779 changes nothing and 780 rebuilds, so dragging the
    // window's edge does not rebuild the view at each step.
    if ((event->size().width() >= kWideStagesFrom) != _wide) refresh();
}

void BenchmarkTab::refresh() {
    // Set before stages() is called below, which reads _wide to choose its layout.
    _wide = width() >= kWideStagesFrom;
    // Made without a parent and handed to setContent() only once it is filled. Every part below
    // has it as parent or ancestor, so the parts are deleted together with it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(16);
    column->addWidget(_tabHeader(QStringLiteral("Benchmark"),
                                 QStringLiteral("Processeur, carte graphique, mémoire et disque en un test"),
                                 namedIcon(QStringLiteral("speed"), kRunBlue), kRunBlue, content));
    column->addWidget(runCard(content));
    column->addWidget(stages(content));
    auto* note = makeLabel(QStringLiteral("Les débits disque sont mesurés sans le cache du système, comme "
                                          "un premier accès aux fichiers. Si le système sert la lecture "
                                          "depuis son cache, le résultat le signale."),
                           11.5, withAlphaScaled(palette::kText, 0.45), QFont::Normal, content);
    note->setObjectName(QStringLiteral("benchDiskNote"));
    note->setWordWrap(true);
    column->addWidget(note);
    // Takes the spare height, so the cards keep their own height at the top when the tab is taller
    // than they are.
    column->addStretch(1);
    setContent(content);
}

// The run state is read once, at the top, so colours, texts, chip and bar of one card agree with
// each other even though idle and running cards differ in each of them.
QWidget* BenchmarkTab::runCard(QWidget* parent) {
    const bool running = _module.running();
    const QColor accent = running ? kRunBlue : _module.accentColor();
    // The click handler may outlive the module, hence the guarded pointer instead of a use of
    // _module. It asks running() again at the click rather than using the value above: the run may
    // have started since this card was built, and a second one must not start beside it.
    QPointer<BenchmarkModule> module(&_module);
    auto* card = new HoverRow(
        [module] {
            if (module && !module->running()) startTabWork(module->_runBenchmark());
        },
        14, parent);
    card->setObjectName(QStringLiteral("benchRunCard"));
    card->setProperty("running", running);
    card->setCursor(running ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The rule names the card's object name because QLabel is itself a QFrame: a bare QFrame rule
    // would draw the border and background around each label inside the card as well.
    card->setStyleSheet(QStringLiteral("QFrame#benchRunCard { background: %1; border: 1px solid %2; "
                                       "border-radius: 14px; }")
                            .arg(cssColor(withAlphaScaled(accent, running ? 0.10 : 0.07)),
                                 cssColor(withAlphaScaled(accent, running ? 0.45 : 0.25))));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(14);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* iconTile = new QLabel(card);
    iconTile->setFixedSize(52, 52);
    iconTile->setAlignment(Qt::AlignCenter);
    iconTile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 12px;").arg(cssColor(withAlphaScaled(accent, 0.16))));
    iconTile->setPixmap(namedIconPixmap(running ? QStringLiteral("hourglass") : QStringLiteral("speed"),
                                        accent, 28, devicePixelRatioF()));
    top->addWidget(iconTile);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = makeLabel(running ? _module.status() : QStringLiteral("Lancer le benchmark"), 17,
                            palette::kText, QFont::Bold, card);
    title->setObjectName(QStringLiteral("benchRunTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    // progress() is used as a fraction of 1: 0.426 gives 42.6, rounded to "43% terminé". Only "%1"
    // is a place marker for arg(); the percent sign after it stays as text.
    const QString subtitle = running
                                 ? QStringLiteral("%1% terminé").arg(std::lround(_module.progress() * 100))
                                 : QStringLiteral("Mesure des performances système");
    auto* sub = makeLabel(subtitle, 12.5, withAlphaScaled(palette::kText, 0.55), QFont::Normal, card);
    sub->setObjectName(QStringLiteral("benchRunSubtitle"));
    texts->addWidget(sub);
    // The stretch gives the texts all the width the icon and chip leave, which keeps the chip at
    // the right edge and gives the wrapping title room.
    top->addLayout(texts, 1);

    if (!running) {
        // A plain label with no handler of its own: the click that starts the run is the card's.
        auto* chip = makeLabel(QStringLiteral("Démarrer"), 12.5, palette::kText, QFont::Bold, card);
        chip->setObjectName(QStringLiteral("benchRunChip"));
        chip->setStyleSheet(QStringLiteral("QLabel#benchRunChip { background: %1; border-radius: 14px; "
                                           "padding: 6px 16px; color: white; }")
                                .arg(cssColor(accent)));
        top->addWidget(chip, 0, Qt::AlignVCenter);
    }
    layout->addLayout(top);

    if (running) {
        // Takes the fraction itself, not the rounded percentage of the subtitle.
        auto* bar = new ThinBar(_module.progress(), kRunBlue, 6, card);
        bar->setObjectName(QStringLiteral("benchRunBar"));
        layout->addWidget(bar);
    }
    return card;
}

QWidget* BenchmarkTab::stages(QWidget* parent) {
    QFrame* panel = _outlinedCard(palette::kHairline, parent);
    panel->setObjectName(QStringLiteral("benchStages"));
    panel->setProperty("wide", _wide);
    // The cast is not checked at run time: it relies on _outlinedCard() installing a QVBoxLayout.
    // A change of layout type there must be followed here.
    auto* layout = static_cast<QVBoxLayout*>(panel->layout());
    auto* heading = makeLabel(QStringLiteral("Étapes du test"), 13, palette::kText, QFont::Bold, panel);
    layout->addWidget(heading);
    if (_wide) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        const QList<std::pair<QString, QColor>> tags = {{QStringLiteral("CPU"), kCpuColor},
                                                        {QStringLiteral("GPU"), kGpuColor},
                                                        {QStringLiteral("RAM"), kRamColor},
                                                        {QStringLiteral("DISK"), kDiskColor}};
        // The chevron goes before each tag but the first, so four tags get three chevrons. Tags
        // have stretch 1 and share the free width equally; chevrons have none and keep their own
        // size.
        for (int i = 0; i < tags.size(); ++i) {
            if (i > 0)
                row->addWidget(namedIconLabel(QStringLiteral("chevron_right"), palette::kDimText, 16, panel));
            row->addWidget(_nbStepTag(tags[i].first, tags[i].second, panel), 1);
        }
        layout->addLayout(row);
    } else {
        auto* line = makeLabel(QStringLiteral("CPU  ›  GPU  ›  RAM  ›  Disque"), 12.5,
                               withAlphaScaled(palette::kText, 0.7), QFont::DemiBold, panel);
        line->setObjectName(QStringLiteral("benchStagesLine"));
        layout->addWidget(line);
    }
    return panel;
}

}  // namespace vantrel::boosttabs
