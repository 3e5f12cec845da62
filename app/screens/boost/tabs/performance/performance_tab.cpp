/*
 * Turns the state of its module into a page of cards and sends taps back to it. On each changed()
 * of the module, refresh() copies the getters into a Shown record and compares it with the one on
 * screen; only a difference replaces the whole content with a new build(). The card builders take
 * values, failures and processes from that record and not from the module, so one page shows one
 * moment. A tap starts a coroutine of the module, and its result comes back by the same changed()
 * path.
 */
#include "app/screens/boost/tabs/performance/performance_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/performance/performance_module.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/view_parts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

const char* const kTag = "[BoostPerformance]";
// A tap on a row that could not be read reads it again.
const QString kReadAgainHint = QStringLiteral("Cliquez sur un réglage non lu pour le relire.");

}  // namespace

// The accent is taken once, here. The direct refresh() draws the first page without waiting for a
// signal, since the module may have finished its load before this view was made.
PerformanceTab::PerformanceTab(PerformanceModule& module, QWidget* parent)
    : TabScrollView(QStringLiteral("performanceTab"), parent),
      _module(module),
      _accent(module.accentColor()) {
    connect(&module, &BoostTabModule::changed, this, &PerformanceTab::refresh);
    refresh();
}

// Divides as doubles: 300 over 1200 gives 0.25, where integers would give 0. The clamp holds a
// process larger than the first one at a full bar and a negative count at an empty one.
double PerformanceTab::barFraction(qint64 bytes, qint64 heaviestBytes) {
    if (heaviestBytes < 1) return 0;
    return std::clamp(double(bytes) / double(heaviestBytes), 0.0, 1.0);
}

void PerformanceTab::refresh() {
    // A full copy is taken because the comparison needs the old and the new state side by side. A
    // field added to the page must be added to Shown as well, or its change alone would not redraw
    // anything.
    Shown now;
    now.loading = _module.loadingPerformance();
    for (int i = 0; i < kPerformanceSettingCount; ++i) {
        now.values[i] = _module.settingValue(i);
        now.failures[i] = _module.settingFailure(i);
    }
    now.processes = _module.topMemoryProcesses();
    now.processesFailure = _module.topProcessesFailure();
    // On the first call _shown is empty, which equals no record, so the first page is always
    // built.
    if (_shown == now) return;
    // Stored before build(), which reads _shown and dereferences it without a test.
    _shown = now;
    setContent(build());
}

QWidget* PerformanceTab::build() {
    // While any load runs, the loader stands in for the whole page, switches and buttons included,
    // so no tap can start a second operation from here in the meantime.
    if (_shown->loading)
        return _tabLoader(QStringLiteral("Analyse des performances..."), QStringLiteral("performanceLoader"));
    auto [list, column] = tabPage({.spacing = 16});
    column->addWidget(
        _tabHeader(QStringLiteral("Fluidité & performance"),
                   QStringLiteral("Réglages Windows utiles pour gagner en réactivité et en confort de jeu."),
                   namedIcon(QStringLiteral("speed"), _accent), _accent, list));
    // The two calls cover the table without a gap: 0 and 4 give rows 0 to 3, then 4 and 4 give
    // rows 4 to 7.
    column->addWidget(settingsCard(QStringLiteral("Réglages système"),
                                   QStringLiteral("Activez ou désactivez les fonctionnalités Windows"),
                                   QStringLiteral("tune"), 0, 4, list));
    column->addWidget(settingsCard(QStringLiteral("Optimisations avancées"),
                                   QStringLiteral("GPU, captures, télémétrie et gestion des cœurs CPU"),
                                   QStringLiteral("bolt"), 4, 4, list));
    column->addWidget(memoryCard(list));
    // Takes up the spare height, so the cards stay at the top of a tall window.
    column->addStretch(1);
    return list;
}

QWidget* PerformanceTab::settingsCard(const QString& title, const QString& subtitle, const QString& icon,
                                      int first, int count, QWidget* parent) {
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The actions capture the module pointer and the row index by value, not this or a row widget:
    // changed() may replace these rows while the coroutine started by a tap is still running.
    PerformanceModule* module = &_module;
    QList<UnreadRow> unread;
    for (int i = first; i < first + count; ++i) {
        const PerformanceSetting& setting = performanceSettings()[i];
        // A row with neither value nor failure has simply not been read yet and is left out of the
        // note; one that has both cannot come from a load, which clears the failure of a known
        // value.
        if (!_shown->values[i] && _shown->failures[i]) unread.append({setting.title, *_shown->failures[i]});
        QWidget* row = _toggleRow(
            {setting.title, setting.subtitle, namedIcon(setting.icon, palette::kText), _shown->values[i],
             setting.tooltip,
             [module, i](bool value) { fireAndForget(module->switchSetting(i, value), kTag); },
             setting.recommended, [module, i] { fireAndForget(module->readSettingAgain(i), kTag); }},
            rows);
        column->addWidget(row);
    }
    // The note may be null, which leaves the card with its rows alone.
    if (QLabel* note = _unreadRowsNote(unread, count, kReadAgainHint, rows)) column->addWidget(note);
    QWidget* card = _card({rows, _accent, namedIcon(icon, _accent), subtitle, title}, parent);
    // Only the first row index tells the two cards apart here, so a third card would need a key of
    // its own.
    card->setProperty("cardKey", first == 0 ? QStringLiteral("system") : QStringLiteral("advanced"));
    return card;
}

QWidget* PerformanceTab::memoryCard(QWidget* parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    PerformanceModule* module = &_module;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QWidget* purge =
        _hoverBtn({withAlphaScaled(_accent, 0.16), palette::kText, withAlphaScaled(_accent, 0.28),
                   namedIcon(QStringLiteral("memory"), palette::kText), QStringLiteral("Libérer mémoire"),
                   [module] { fireAndForget(module->freeMemory(), kTag); },
                   QStringLiteral("Vide le cache en mémoire standby")},
                  body);
    purge->setObjectName(QStringLiteral("freeMemoryButton"));
    // Starts the full load, not just the list its hint speaks of: the switches and the timer are
    // read again too, and the loader replaces the page meanwhile.
    QWidget* reload = _hoverBtn(
        {withAlphaScaled(palette::kText, 0.06), palette::kText, withAlphaScaled(palette::kText, 0.12),
         namedIcon(QStringLiteral("update"), palette::kText), QStringLiteral("Actualiser"),
         [module] { fireAndForget(module->_loadPerformance(), kTag); },
         QStringLiteral("Rafraîchir la liste des processus")},
        body);
    reload->setObjectName(QStringLiteral("performanceRefreshButton"));
    buttons->addWidget(purge);
    buttons->addWidget(reload);
    buttons->addStretch(1);
    column->addLayout(buttons);

    const QList<QVariantMap>& processes = _shown->processes;
    // Without a list the card would only hold its buttons: it says the reading failed.
    if (processes.isEmpty() && _shown->processesFailure) {
        auto* unreadable = makeLabel(
            unreadSentence(QStringLiteral("Impossible de lire les processus"), *_shown->processesFailure), 12,
            palette::kToneDanger, QFont::Normal, body);
        unreadable->setObjectName(QStringLiteral("topProcessesUnreadable"));
        unreadable->setWordWrap(true);
        column->addWidget(unreadable);
    }
    if (!processes.isEmpty()) {
        auto* caption =
            _caption(QStringLiteral("TOP CONSOMMATEURS RAM"), withAlphaScaled(palette::kText, 0.45), body);
        caption->setObjectName(QStringLiteral("topProcessesCaption"));
        column->addWidget(caption);
        auto* grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(10);
        // Spare width is shared 2 to 3 between names and bars: 500 pixels over give 200 and 300.
        // The column of sizes has no stretch and keeps to what it needs.
        grid->setColumnStretch(0, 2);
        grid->setColumnStretch(1, 3);
        // The list comes heaviest first, so the first entry is the full bar for the others: with
        // 800 MB in front, a process of 200 MB fills a quarter. Calling front() is allowed because
        // the list was found not empty.
        const qint64 heaviest = processes.front().value(QStringLiteral("memoryBytes")).toLongLong();
        for (int i = 0; i < processes.size(); ++i) {
            const QVariantMap& process = processes[i];
            const qint64 bytes = process.value(QStringLiteral("memoryBytes")).toLongLong();
            auto* name = new ShrinkingLabel(process.value(QStringLiteral("name")).toString(), 12,
                                            palette::kText, QFont::Normal, body);
            name->setObjectName(QStringLiteral("processName"));
            auto* bar = new ThinBar(barFraction(bytes, heaviest), withAlphaScaled(_accent, 0.9), 6, body);
            bar->setObjectName(QStringLiteral("processBar"));
            // Keeps a bar visible when a long name would squeeze its column.
            bar->setMinimumWidth(40);
            auto* size = makeLabel(_formatBytesLocal(bytes), 11.5, palette::kDimText, QFont::DemiBold, body);
            size->setObjectName(QStringLiteral("processBytes"));
            size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The fixed floor and the right alignment make the figures line up from row to row,
            // whatever their length.
            size->setMinimumWidth(72);
            grid->addWidget(name, i, 0);
            grid->addWidget(bar, i, 1, Qt::AlignVCenter);
            grid->addWidget(size, i, 2);
        }
        column->addLayout(grid);
    }
    return _card({body, _accent, namedIcon(QStringLiteral("memory"), _accent),
                  QStringLiteral("Libérez la RAM et identifiez les processus gourmands"),
                  QStringLiteral("Gestion mémoire")},
                 parent);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_performance_tab.cpp"
