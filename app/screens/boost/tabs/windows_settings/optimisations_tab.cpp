/*
 * Shows the power plan and three Windows suggestion and clipboard settings on one scrolling page
 * of two cards. Both change signals lead to refresh(), which gathers the module's state into a
 * Shown snapshot and rebuilds the page only when that differs from the last one. The cards take
 * the state they draw from the snapshot, not from the module, so it must be stored before build()
 * runs. Clicks go the other way: they start a task on the module, and the page follows once a
 * change signal brings a different snapshot.
 */
#include "app/screens/boost/tabs/windows_settings/optimisations_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/shared/power_plan_state.h"
#include "app/screens/boost/tabs/windows_settings/windows_settings_module.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {
const char* const kTag = "[BoostOptimisations]";
}  // namespace

// Two subscriptions are needed because the power plan sits in a state object with a changed signal
// of its own. The direct refresh() at the end draws the first page without waiting for either
// signal.
OptimisationsTab::OptimisationsTab(WindowsSettingsModule& module, QWidget* parent)
    : TabScrollView(QStringLiteral("optimisationsTab"), parent),
      _module(module),
      _accent(module.accentColor()) {
    connect(&module, &BoostTabModule::changed, this, &OptimisationsTab::refresh);
    connect(&module.powerPlan(), &SharedTabState::changed, this, &OptimisationsTab::refresh);
    refresh();
}

void OptimisationsTab::refresh() {
    using Suggestion = WindowsSettingsModule::Suggestion;
    // The values must stand in the order of Shown's fields. Several neighbours share a type, so
    // swapping ClipboardHistory and CloudClipboard, for example, would still compile but show each
    // state on the other's row.
    Shown now{_module.loadingOptimisations(),
              _module.powerPlan().currentPowerPlan(),
              _module.suggestionValue(Suggestion::BlockTips),
              _module.suggestionValue(Suggestion::ClipboardHistory),
              _module.suggestionValue(Suggestion::CloudClipboard),
              _module.powerPlanUnreadable(),
              _module.powerPlan().unreadCause(),
              {_module.suggestionFailure(Suggestion::BlockTips),
               _module.suggestionFailure(Suggestion::ClipboardHistory),
               _module.suggestionFailure(Suggestion::CloudClipboard)}};
    // _shown is empty until the first call, and an empty optional never equals a snapshot, so the
    // first call gets past this line. Later, a signal that changed nothing shown here leaves the
    // existing widgets standing.
    if (_shown == now) return;
    // Stored before build(), which dereferences _shown at once, as do both cards.
    _shown = now;
    setContent(build());
}

QWidget* OptimisationsTab::build() {
    // While loading, the loader stands in for both cards, so there is no button or switch to press
    // on half-read state.
    if (_shown->loading)
        return _tabLoader(QStringLiteral("Chargement..."), QStringLiteral("optimisationsLoader"));
    auto [list, column] = tabPage({.spacing = 16});
    column->addWidget(_tabHeader(
        QStringLiteral("Réglages Windows"),
        QStringLiteral("Options utiles pour l'alimentation, les suggestions et quelques fonctions système."),
        namedIcon(QStringLiteral("tune"), _accent), _accent, list));
    column->addWidget(planCard(list));
    column->addWidget(suggestionsCard(list));
    column->addStretch(1);
    return list;
}

// Stacks the current plan's name, an optional note on why it could not be read, and the three plan
// buttons. The name comes from the snapshot, while the buttons are the same whatever plan is
// active.
QWidget* OptimisationsTab::planCard(QWidget* parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* current = new QFrame(body);
    current->setObjectName(QStringLiteral("currentPlanBox"));
    // The selector names this one frame. QLabel derives from QFrame, so a bare QFrame rule would
    // paint the background and rounded corners on the labels inside as well.
    current->setStyleSheet(QStringLiteral("QFrame#currentPlanBox { background: %1; border-radius: 10px; }")
                               .arg(cssColor(withAlphaScaled(palette::kText, 0.035))));
    auto* line = new QHBoxLayout(current);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(8);
    line->addWidget(_iconTile(namedIcon(QStringLiteral("power"), _accent), _accent, 26, current));
    line->addWidget(makeLabel(QStringLiteral("Actuel : "), 12.5, palette::kDimText, QFont::Normal, current));
    // "..." only while a first reading may still come; a failed one says so.
    const QString planText = !_shown->plan.isEmpty()  ? _shown->plan
                             : _shown->planUnreadable ? QStringLiteral("Lecture impossible")
                                                      : QStringLiteral("...");
    // The colour follows the empty plan and not the text, so both placeholders, "..." and "Lecture
    // impossible", are dim and only a real plan name gets the full text colour.
    auto* name = new ShrinkingLabel(planText, 13, _shown->plan.isEmpty() ? palette::kDimText : palette::kText,
                                    QFont::DemiBold, current);
    name->setObjectName(QStringLiteral("currentPowerPlan"));
    line->addWidget(name, 1);
    column->addWidget(current);
    // The name's place is one line: why it could not be read goes under it, whole. Opening the tab again
    // reads the plan again.
    if (_shown->plan.isEmpty() && _shown->planUnreadable && _shown->planFailure) {
        // The count is 1 because the plan is the only reading on this card; suggestionsCard()
        // passes the size of its table instead.
        QLabel* note =
            _unreadRowsNote({{QStringLiteral("Plan d'alimentation"), *_shown->planFailure}}, 1,
                            QStringLiteral("Nouvel essai à la prochaine ouverture de l'onglet."), body);
        note->setObjectName(QStringLiteral("currentPowerPlanUnread"));
        column->addWidget(note);
    }

    using Plan = WindowsSettingsModule::Plan;
    WindowsSettingsModule* module = &_module;
    struct Button {
        const char* key;
        QString label;
        QString tooltip;
        QString icon;
        Plan plan;
    };
    // The order here is the order on screen, and each key becomes the object name of its button.
    const QList<Button> buttons = {
        {"planVantrel", QStringLiteral("Vantrel Performance"),
         QStringLiteral(
             "Plan personnalisé Vantrel : CPU max à 100 %, veille désactivée, USB et PCI Express en "
             "performances maximales"),
         QStringLiteral("bolt"), Plan::VantrelPerformance},
        {"planBalanced", QStringLiteral("Équilibré"),
         QStringLiteral("Équilibre entre performances et économie d'énergie"), QStringLiteral("scale"),
         Plan::Balanced},
        {"planPowerSaver", QStringLiteral("Économie"),
         QStringLiteral("Réduit les performances pour économiser la batterie"), QStringLiteral("leaf"),
         Plan::PowerSaver},
    };
    auto* row = new QWidget(body);
    row->setObjectName(QStringLiteral("planButtons"));
    auto* flow = new FlowLayout(row, 8);
    for (const Button& button : buttons) {
        // The accent tint is tied to one fixed plan and does not tell which plan is active. That
        // button gets 0.18 and 0.30 of the accent, the others 0.06 and 0.12 of the text colour.
        const bool primary = button.plan == Plan::VantrelPerformance;
        // Copied for the click handler, which runs long after this function has returned, when the
        // local list and its loop reference are gone.
        const Plan plan = button.plan;
        QWidget* view = _hoverBtn(
            {primary ? withAlphaScaled(_accent, 0.18) : withAlphaScaled(palette::kText, 0.06), palette::kText,
             primary ? withAlphaScaled(_accent, 0.30) : withAlphaScaled(palette::kText, 0.12),
             namedIcon(button.icon, palette::kText), button.label,
             [module, plan] { fireAndForget(module->applyPowerPlan(plan), kTag); }, button.tooltip},
            row);
        view->setObjectName(QString::fromLatin1(button.key));
        flow->addWidget(view);
    }
    column->addWidget(row);
    return _card(
        {body, _accent, namedIcon(QStringLiteral("power"), _accent),
         QStringLiteral("Sélection du profil énergétique actif"), QStringLiteral("Plan d'alimentation")},
        parent);
}

// Turns a fixed table into one toggle row per setting, then gathers the rows that could not be
// read into a single note under them.
QWidget* OptimisationsTab::suggestionsCard(QWidget* parent) {
    using Suggestion = WindowsSettingsModule::Suggestion;
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    WindowsSettingsModule* module = &_module;
    struct Row {
        const char* key;
        Suggestion which;
        QString title;
        QString subtitle;
        QString icon;
        // Empty is a third state next to on and off: the setting is not known.
        std::optional<bool> value;
        QString tooltip;
        // The state the row recommends: on for blocking tips, off for cloud synchronisation, and
        // empty for the clipboard history, which gets no recommendation.
        std::optional<bool> recommended;
    };
    const QList<Row> table = {
        {"tipsRow", Suggestion::BlockTips, QStringLiteral("Bloquer suggestions"),
         QStringLiteral("Tips, pubs et notifications Windows"), QStringLiteral("lightbulb"),
         _shown->tipsBlocked, QStringLiteral("Désactive les suggestions et publicités intégrées à Windows"),
         true},
        {"clipboardHistoryRow", Suggestion::ClipboardHistory, QStringLiteral("Historique du presse-papiers"),
         QStringLiteral("Conserve les éléments copiés"), QStringLiteral("clipboard"),
         _shown->clipboardHistory,
         QStringLiteral("Fonction facultative pouvant laisser des services annexes actifs."), std::nullopt},
        {"cloudClipboardRow", Suggestion::CloudClipboard, QStringLiteral("Synchronisation presse-papiers"),
         QStringLiteral("Partage cloud entre appareils"), QStringLiteral("cloud"), _shown->cloudClipboard,
         QStringLiteral("Synchronisation cloud du presse-papiers entre appareils Microsoft."), false},
    };
    QList<UnreadRow> unread;
    for (const Row& row : table) {
        const Suggestion which = row.which;
        // The row takes two actions: the first writes the value the user chose, the second reads
        // this one setting again. Both copy the module pointer and the enum value, so they do not
        // depend on the table, which is local.
        QWidget* view = _toggleRow(
            {row.title, row.subtitle, namedIcon(row.icon, palette::kText), row.value, row.tooltip,
             [module, which](bool value) { fireAndForget(module->setSuggestion(which, value), kTag); },
             row.recommended, [module, which] { fireAndForget(module->readSuggestionAgain(which), kTag); }},
            rows);
        view->setObjectName(QString::fromLatin1(row.key));
        column->addWidget(view);
        // The enum value is the index, so Suggestion has to number tips, history and cloud as 0, 1
        // and 2, the order in which refresh() fills the array. A new enumerator needs a larger
        // array as well, or the index runs past its end.
        const std::optional<ReadFailure>& failure = _shown->suggestionFailures[std::size_t(which)];
        // Both conditions count. A row with a known value stays out of the note even if a failure
        // is recorded, and an unknown value without a failure is not reported as one. If history
        // and cloud both lack a value and have a failure, the note gets two rows out of three.
        if (!row.value && failure) unread.append({row.title, *failure});
    }
    // Why the rows that could not be read are unknown, once per cause, without a tap.
    if (QLabel* note = _unreadRowsNote(unread, int(table.size()),
                                       QStringLiteral("Cliquez sur un réglage non lu pour le relire."), rows))
        column->addWidget(note);
    return _card(
        {rows, _accent, namedIcon(QStringLiteral("lightbulb"), _accent),
         QStringLiteral("Désactivez les publicités et conseils"), QStringLiteral("Suggestions Windows")},
        parent);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_optimisations_tab.cpp"
