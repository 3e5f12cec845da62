/*
 * Builds the online comparison page from the module's state: a header with two buttons, banners
 * when there is a status or a notice, then the results or what stands in for them. The content is
 * made afresh at construction and whenever the module emits changed, then handed to setContent, so
 * no child widget is remembered between builds. Taps go back to the module, and the page shows
 * their effect when it is next rebuilt.
 */
#include "app/screens/boost/tabs/benchmark/benchmark_compare_tab.h"

#include "app/screens/boost/tabs/benchmark/benchmark_module.h"
#include "app/screens/boost/tabs/benchmark/benchmark_parts.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace vantrel::boosttabs {

using namespace boostview;
using namespace benchview;

BenchmarkCompareTab::BenchmarkCompareTab(BenchmarkModule& module, QWidget* parent)
    : TabScrollView(QStringLiteral("benchmarkCompareTab"), parent), _module(module) {
    // The signal reports later changes only, so the first content comes from the direct call
    // below.
    connect(&module, &BoostTabModule::changed, this, &BenchmarkCompareTab::refresh);
    refresh();
}

void BenchmarkCompareTab::refresh() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    // The button callbacks hold this guarded pointer instead of the reference: it turns null if
    // the module is destroyed first, and a late click then does nothing.
    QPointer<BenchmarkModule> module(&_module);
    const bool busy = _module.syncBusy();

    auto* header = new QWidget(content);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 4);
    headerRow->setSpacing(8);
    headerRow->addWidget(_tabHeader(QStringLiteral("Comparatif en ligne"),
                                    QStringLiteral("Vos résultats face aux autres configurations"),
                                    namedIcon(QStringLiteral("compare"), kRunBlue), kRunBlue, header),
                         1);
    // Stays empty while an upload is under way, so a second one cannot be started from here; the
    // label and the enabled state below follow the same flag.
    std::function<void()> syncAll;
    if (!busy) {
        syncAll = [module] {
            if (module) startTabWork(module->_syncAllBenchmarks());
        };
    }
    // These named fields must stay in the order in which the parameter struct declares them, as
    // C++20 requires, so a new one has to go in at its declared place.
    QWidget* syncButton =
        _hoverBtn({.bg = withAlphaScaled(kRunBlue, 0.12),
                   .fg = kRunBlue,
                   .hoverBg = withAlphaScaled(kRunBlue, 0.22),
                   .icon = namedIcon(QStringLiteral("sync"), kRunBlue),
                   .label = busy ? QStringLiteral("Envoi...") : QStringLiteral("Tout synchroniser"),
                   .onTap = std::move(syncAll),
                   .tooltip = QStringLiteral("Envoyer tous les benchmarks vers le classement")},
                  header);
    syncButton->setObjectName(QStringLiteral("benchSyncAllButton"));
    syncButton->setEnabled(!busy);
    headerRow->addWidget(syncButton);
    // Not tied to the busy flag: the ranking can be opened while an upload goes on, and the call
    // is made directly, without startTabWork.
    QWidget* ranking = _hoverBtn({.bg = QColor(255, 255, 255, 0x0F),
                                  .fg = palette::kText,
                                  .hoverBg = QColor(255, 255, 255, 0x1F),
                                  .icon = namedIcon(QStringLiteral("trophy"), palette::kText),
                                  .label = QStringLiteral("Classement"),
                                  .onTap =
                                      [module] {
                                          if (module) module->openRanking();
                                      },
                                  .tooltip = QStringLiteral("Ouvrir le classement en ligne")},
                                 header);
    ranking->setObjectName(QStringLiteral("benchRankingButton"));
    headerRow->addWidget(ranking);
    column->addWidget(header);

    if (!_module.syncStatus().isEmpty()) {
        // A failure reads as one: the run's blue is for what is under way or done.
        QWidget* banner = _infoBanner(_module.syncStatus(),
                                      _module.syncFailed() ? palette::kToneDanger : kRunBlue, content);
        banner->setObjectName(QStringLiteral("benchSyncStatus"));
        column->addWidget(banner);
    }

    if (!_module.historyNotice().isEmpty()) {
        QWidget* notice = _infoBanner(_module.historyNotice(), palette::kToneCaution, content);
        notice->setObjectName(QStringLiteral("benchHistoryNotice"));
        column->addWidget(notice);
    }

    const QList<BenchmarkResult>& history = _module.history();
    if (history.isEmpty() && !_module.historyRead()) {
        column->addWidget(historyLoading(content));
    } else if (history.isEmpty() && _module.historyNotice().isEmpty()) {
        auto* body =
            makeLabel(QStringLiteral("Un benchmark enregistré est nécessaire pour la comparaison en ligne"),
                      12, withAlphaScaled(palette::kText, 0.45), QFont::Normal);
        body->setWordWrap(true);
        QWidget* card = _card({.child = body,
                               .color = palette::kDimText,
                               .icon = namedIcon(QStringLiteral("compare"), palette::kDimText),
                               .subtitle = QString(),
                               .title = QStringLiteral("Aucun benchmark à comparer")},
                              content);
        card->setObjectName(QStringLiteral("benchCompareEmpty"));
        column->addWidget(card);
    } else {
        const QString focusedId = _module.selected() ? _module.selected()->id : history.first().id;
        for (const BenchmarkResult& entry : history)
            column->addWidget(row(entry, entry.id == focusedId, content));
    }
    // Takes the height left over, so that a short list stays at the top instead of spreading over
    // the page.
    column->addStretch(1);
    setContent(content);
}

// Builds one result's line: score, tier, date, small scores and the compare button. The result is
// a reference into the module's history, so both callbacks capture a copy; the list may have
// changed by the time of the click.
QWidget* BenchmarkCompareTab::row(const BenchmarkResult& r, bool focused, QWidget* parent) {
    QPointer<BenchmarkModule> module(&_module);
    auto* card = new HoverRow(
        [module, r] {
            if (module) module->select(r);
        },
        12, parent);
    card->setObjectName(QStringLiteral("benchCompareRow"));
    card->setProperty("resultId", r.id);
    card->setProperty("focused", focused);
    card->setCursor(Qt::PointingHandCursor);
    if (focused) {
        // The selector has to match the object name set above. It limits the border and background
        // to the card itself; without it the child labels would take them too.
        card->setStyleSheet(
            QStringLiteral("QFrame#benchCompareRow { background: %1; border: 1px solid %2; "
                           "border-radius: 12px; }")
                .arg(cssColor(withAlphaScaled(kRunBlue, 0.08)), cssColor(withAlphaScaled(kRunBlue, 0.45))));
    }
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(14);
    layout->addWidget(scoreBox(measuredPerformance(r), 52, false, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* line = new QHBoxLayout;
    auto* tier = makeLabel(resultTierLabel(r), 13.5, palette::kText, QFont::Bold, card);
    tier->setObjectName(QStringLiteral("benchCompareTier"));
    line->addWidget(tier, 1);
    line->addWidget(makeLabel(_fmtDate(createdAtLocal(r)), 11, withAlphaScaled(palette::kText, 0.4),
                              QFont::Normal, card));
    texts->addLayout(line);
    texts->addWidget(miniScores(r, card));
    layout->addLayout(texts, 1);
    // A partial result, or one a software renderer drew, is never published: its button says so,
    // visibly, and does nothing.
    const bool partial = !r.isPublishable();
    // Filled only when no upload is running and the result can be published; an empty function
    // means a disabled button.
    std::function<void()> compare;
    if (!_module.syncBusy() && !partial) {
        compare = [module, r] {
            if (module) startTabWork(module->_openBenchmarkComparison(r));
        };
    }
    // Read before the function is moved into the button's parameters, because a moved-from
    // std::function has no state to rely on.
    const bool active = static_cast<bool>(compare);
    // Colour, icon, label and tooltip depend on publishability alone. During an upload a
    // publishable row therefore keeps its blue compare look and is merely disabled, while an
    // unpublishable one stays amber before, during and after.
    const QColor tone = partial ? kPartialAmber : kRunBlue;
    QWidget* button = _hoverBtn(
        {.bg = withAlphaScaled(tone, 0.12),
         .fg = tone,
         .hoverBg = withAlphaScaled(tone, 0.22),
         .icon = namedIcon(partial ? QStringLiteral("warning") : QStringLiteral("compare"), tone),
         .label = partial ? QStringLiteral("Non publié") : QStringLiteral("Comparer"),
         .onTap = std::move(compare),
         .tooltip = partial ? notPublishedText(r) : QStringLiteral("Synchroniser et ouvrir la comparaison")},
        card);
    button->setObjectName(QStringLiteral("benchCompareButton"));
    button->setEnabled(active);
    layout->addWidget(button);
    return card;
}

}  // namespace vantrel::boosttabs
