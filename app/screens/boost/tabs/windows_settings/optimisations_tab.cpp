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
    Shown now{_module.loadingOptimisations(),
              _module.powerPlan().currentPowerPlan(),
              _module.suggestionValue(Suggestion::BlockTips),
              _module.suggestionValue(Suggestion::ClipboardHistory),
              _module.suggestionValue(Suggestion::CloudClipboard),
              _module.powerPlanUnreadable()};
    if (_shown == now) return;
    _shown = now;
    setContent(build());
}

QWidget* OptimisationsTab::build() {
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

QWidget* OptimisationsTab::planCard(QWidget* parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* current = new QFrame(body);
    current->setObjectName(QStringLiteral("currentPlanBox"));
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
    auto* name = new ShrinkingLabel(planText, 13, _shown->plan.isEmpty() ? palette::kDimText : palette::kText,
                                    QFont::DemiBold, current);
    name->setObjectName(QStringLiteral("currentPowerPlan"));
    line->addWidget(name, 1);
    column->addWidget(current);

    using Plan = WindowsSettingsModule::Plan;
    WindowsSettingsModule* module = &_module;
    struct Button {
        const char* key;
        QString label;
        QString tooltip;
        QString icon;
        Plan plan;
    };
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
        const bool primary = button.plan == Plan::VantrelPerformance;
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

QWidget* OptimisationsTab::suggestionsCard(QWidget* parent) {
    using Suggestion = WindowsSettingsModule::Suggestion;
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    WindowsSettingsModule* module = &_module;
    const auto handler = [module](Suggestion which) {
        return [module, which](bool value) { fireAndForget(module->setSuggestion(which, value), kTag); };
    };
    const auto reread = [module](Suggestion which) {
        return [module, which] { fireAndForget(module->readSuggestionAgain(which), kTag); };
    };
    QWidget* tips = _toggleRow(
        {QStringLiteral("Bloquer suggestions"), QStringLiteral("Tips, pubs et notifications Windows"),
         namedIcon(QStringLiteral("lightbulb"), palette::kText), _shown->tipsBlocked,
         QStringLiteral("Désactive les suggestions et publicités intégrées à Windows"),
         handler(Suggestion::BlockTips), true, reread(Suggestion::BlockTips)},
        rows);
    tips->setObjectName(QStringLiteral("tipsRow"));
    QWidget* history = _toggleRow(
        {QStringLiteral("Historique du presse-papiers"), QStringLiteral("Conserve les éléments copiés"),
         namedIcon(QStringLiteral("clipboard"), palette::kText), _shown->clipboardHistory,
         QStringLiteral("Fonction facultative pouvant laisser des services annexes actifs."),
         handler(Suggestion::ClipboardHistory), std::nullopt, reread(Suggestion::ClipboardHistory)},
        rows);
    history->setObjectName(QStringLiteral("clipboardHistoryRow"));
    QWidget* cloud = _toggleRow(
        {QStringLiteral("Synchronisation presse-papiers"), QStringLiteral("Partage cloud entre appareils"),
         namedIcon(QStringLiteral("cloud"), palette::kText), _shown->cloudClipboard,
         QStringLiteral("Synchronisation cloud du presse-papiers entre appareils Microsoft."),
         handler(Suggestion::CloudClipboard), false, reread(Suggestion::CloudClipboard)},
        rows);
    cloud->setObjectName(QStringLiteral("cloudClipboardRow"));
    column->addWidget(tips);
    column->addWidget(history);
    column->addWidget(cloud);
    return _card(
        {rows, _accent, namedIcon(QStringLiteral("lightbulb"), _accent),
         QStringLiteral("Désactivez les publicités et conseils"), QStringLiteral("Suggestions Windows")},
        parent);
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_optimisations_tab.cpp"
