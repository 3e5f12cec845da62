/*
 * Lists Windows services in cards by category, under a fixed header with a refresh button and a
 * warning. The module's changed signal leads to refresh(), which takes a Shown snapshot and
 * rebuilds the top and the scrolling body only if it differs from the last. The body groups the
 * rows with byCategory(), makes a card for each group and a row for each service, with state and
 * errors looked up by the service's id. Taps and the refresh button start tasks on the module, and
 * their results come back through the same signal.
 */
#include "app/screens/boost/tabs/windows_settings/services_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/windows_settings/windows_settings_module.h"
#include "app/screens/boost/tweak_writes.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPair>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

const char* const kServicesTag = "[BoostServices]";

struct CategoryLook {
    const char* key;
    QString title;
    const char* icon;
};

// A category outside this table shows its own key and the generic icon.
CategoryLook categoryLook(const QString& key) {
    // Built once, on the first call, and kept for later ones. The keys must match the category
    // text of the catalogue rows; the titles are only for display.
    static const QList<CategoryLook> k = {
        {"performance", QStringLiteral("Performance"), "speed"},
        {"privacy", QStringLiteral("Confidentialité"), "eye"},
        {"unused", QStringLiteral("Services inutiles"), "archive"},
        {"xbox", QStringLiteral("Xbox / Gaming"), "gamepad"},
        {"appearance", QStringLiteral("Apparence"), "palette"},
        {"network", QStringLiteral("Réseau"), "network"},
    };
    // The comparison is exact and case-sensitive: "xbox" finds its entry, while "Xbox" would fall
    // through to the generic look.
    for (const CategoryLook& look : k)
        if (key == QLatin1String(look.key)) return look;
    // The empty key has no effect on the card, since categoryCard() reads only the title and the
    // icon.
    return {"", key, "services"};
}

}  // namespace

// refresh() is called once by hand so that the tab has content before the module first signals a
// change.
ServicesTab::ServicesTab(WindowsSettingsModule& module, QWidget* parent)
    : FixedTopTab(QStringLiteral("servicesTab"), parent), _module(module), _accent(module.accentColor()) {
    connect(&module, &BoostTabModule::changed, this, &ServicesTab::refresh);
    refresh();
}

// French keeps the singular for zero, hence the test for more than one: 0 gives "0 service" and 2
// gives "2 services".
QString ServicesTab::countText(int count) {
    return QString::number(count) + QStringLiteral(" service") +
           (count > 1 ? QStringLiteral("s") : QString());
}

QList<QPair<QString, QList<WindowsFeatureInfo>>> ServicesTab::byCategory(
    const QList<WindowsFeatureInfo>& rows) {
    // A list of pairs and not a hash, because a hash would lose the order in which the categories
    // first appear.
    QList<QPair<QString, QList<WindowsFeatureInfo>>> groups;
    for (const WindowsFeatureInfo& row : rows) {
        // Searches all the groups made so far, so rows of one category need not be neighbours.
        // Rows in the order privacy, xbox, privacy give two groups: privacy with two rows, then
        // xbox with one.
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&row](const auto& g) { return g.first == row.category; });
        if (it == groups.end()) {
            groups.append({row.category, {row}});
        } else {
            it->second.append(row);
        }
    }
    return groups;
}

void ServicesTab::refresh() {
    Shown now{_module.loadingFeatures(), _module.features(), _module.featureRunningMap(),
              _module.featureErrors(), _module.featuresFailure()};
    // The first call always passes, as _shown is still empty. After that, equal snapshots leave
    // the widgets alone.
    if (_shown == now) return;
    _shown = now;
    // The top is rebuilt along with the body because its refresh button depends on the loading
    // flag and its hint on whether rows are listed.
    setTop(buildTop());
    body()->setContent(buildBody());
}

QWidget* ServicesTab::buildTop() {
    auto [top, column] =
        tabPage({.objectName = QStringLiteral("servicesTop"), .bottom = 4, .spacing = 16}, this);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(_tabHeader(QStringLiteral("Services Windows"),
                                 QStringLiteral("Activation ou arrêt de services Windows non essentiels."),
                                 namedIcon(QStringLiteral("services"), _accent), _accent, top),
                      1);
    WindowsSettingsModule* module = &_module;
    // Left empty while a load is running, so the button has no action and cannot start a second
    // load on top of the first.
    std::function<void()> reload;
    if (!_shown->loading) reload = [module] { fireAndForget(module->_loadFeatures(), kServicesTag); };
    QWidget* refreshButton =
        _hoverBtn({withAlphaScaled(palette::kText, 0.06), palette::kText,
                   withAlphaScaled(palette::kText, 0.12), namedIcon(QStringLiteral("update"), palette::kText),
                   QStringLiteral("Actualiser"), reload, QStringLiteral("Rafraîchir l'état des services")},
                  top);
    refreshButton->setObjectName(QStringLiteral("servicesRefreshButton"));
    // Records on the widget itself that the button has no action at the moment.
    refreshButton->setProperty("inert", !reload);
    header->addWidget(refreshButton, 0, Qt::AlignTop);
    column->addLayout(header);
    // The hint points at the rows: with none listed there is nothing to hover.
    const bool listed = !_shown->loading && !_shown->features.isEmpty();
    QWidget* strip = _infoBanner(
        namedIcon(QStringLiteral("warning"), kStateAmber),
        QStringLiteral("Désactiver certains services peut perturber Windows.") +
            (listed ? QStringLiteral(" Survolez un élément pour voir la description.") : QString()),
        kStateAmber, top);
    strip->setObjectName(QStringLiteral("servicesWarning"));
    column->addWidget(strip);
    return top;
}

// The cases are tested in order: loading hides any rows already held, then comes the empty list,
// then the cards. When rows exist, a failed reading is not announced here; it shows only on the
// rows whose state is unread, through serviceRow().
QWidget* ServicesTab::buildBody() {
    auto [content, column] = tabPage({.top = 0, .spacing = 16});
    if (_shown->loading) {
        auto* loader = new Loader(QStringLiteral("Chargement des services..."), content);
        loader->setObjectName(QStringLiteral("servicesLoader"));
        column->addSpacing(24);
        column->addWidget(loader);
    } else if (_shown->features.isEmpty()) {
        // A reading that failed says so, in the error colour; "Actualisation requise" is for a list
        // not asked for yet.
        const QString name = QStringLiteral("servicesEmpty");
        column->addWidget(
            _shown->failure
                ? _unreadableText(
                      unreadSentence(QStringLiteral("Impossible de lire l'état des services Windows"),
                                     *_shown->failure),
                      name, content)
                : _emptyText(QStringLiteral("Actualisation requise pour charger la liste."), name, content));
    } else {
        // The grouped list is a temporary that lives until the loop ends, so the rows handed down
        // are references that must not be kept beyond it.
        for (const auto& [category, rows] : byCategory(_shown->features))
            column->addWidget(categoryCard(category, rows, content));
    }
    column->addStretch(1);
    return content;
}

// Puts one row per service into a card, with the look's title and icon and a badge holding the
// number of services.
QWidget* ServicesTab::categoryCard(const QString& category, const QList<WindowsFeatureInfo>& rows,
                                   QWidget* parent) {
    const CategoryLook look = categoryLook(category);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const WindowsFeatureInfo& row : rows) column->addWidget(serviceRow(row, list));
    QLabel* count = makeLabel(countText(int(rows.size())), 11, palette::kDimText, QFont::DemiBold);
    count->setObjectName(QStringLiteral("serviceCategoryCount"));
    count->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 2px 8px;")
                             .arg(cssColor(withAlphaScaled(palette::kText, 0.06))));
    QWidget* card = _card(
        {list, _accent, namedIcon(QString::fromLatin1(look.icon), _accent), QString(), look.title, count},
        parent);
    // Keeps the raw category key on the card, which stays the same if the displayed title is
    // reworded.
    card->setProperty("category", category);
    return card;
}

QWidget* ServicesTab::serviceRow(const WindowsFeatureInfo& feature, QWidget* parent) {
    WindowsSettingsModule* module = &_module;
    // Copied because feature refers into the temporary grouping made in buildBody(), which is gone
    // by the time the row is tapped.
    const QString id = feature.id;
    // The tap passes only the id and not a wanted state, so the direction of the switch is left to
    // the module.
    auto* row = new TapRow(
        feature.description, [module, id] { fireAndForget(module->toggleFeature(id), kServicesTag); },
        parent);
    row->setObjectName(QStringLiteral("serviceRow"));
    row->setProperty("featureId", feature.id);
    row->setRestingBackground(withAlphaScaled(palette::kText, 0.025));
    using BoostService::ServiceState;
    // A service missing from the map counts as unread, so a lack of data is never shown as a
    // stopped service.
    const ServiceState state = _shown->running.value(feature.id, ServiceState::Unread);
    const bool running = state == ServiceState::Running;
    const bool unread = state == ServiceState::Unread;
    // An unread state is neither: no cross and no "ARRÊTÉ" for a service nobody read.
    const QColor tone = running ? kStateGreen : unread ? kStateAmber : kStateGrey;
    const QString icon = running  ? QStringLiteral("check")
                         : unread ? QStringLiteral("warning")
                                  : QStringLiteral("cross");
    row->setProperty("state", running  ? QStringLiteral("running")
                              : unread ? QStringLiteral("unread")
                                       : QStringLiteral("stopped"));
    row->row()->addWidget(_iconTile(namedIcon(icon, tone), tone, 30, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = makeLabel(feature.title, 13, palette::kText, QFont::DemiBold, row);
    title->setObjectName(QStringLiteral("serviceTitle"));
    texts->addWidget(title);
    auto* description = new ShrinkingLabel(feature.description, 11, palette::kDimText, QFont::Normal, row);
    description->setObjectName(QStringLiteral("serviceDescription"));
    texts->addWidget(description);
    // The lookup gives an empty string for an id without an error, which is why the next step
    // tests for emptiness.
    const QString error = _shown->errors.value(feature.id);
    // The service's own error comes first, whatever its state. Without one, an unread service gets
    // the general sentence with the list's failure, or a default ReadFailure if none was recorded.
    // A running or stopped service without an error gets no line at all.
    const QString problem = !error.isEmpty() ? error
                            : unread ? unreadSentence(QStringLiteral("Lecture impossible : état inconnu"),
                                                      _shown->failure.value_or(BoostService::ReadFailure{}))
                                     : QString();
    if (!problem.isEmpty()) {
        auto* line = new ShrinkingLabel(problem, 11, palette::kErrorText, QFont::Normal, row);
        line->setObjectName(QStringLiteral("serviceError"));
        // The label may have to shorten a long message, so the tooltip carries the whole text.
        line->setToolTip(problem);
        texts->addWidget(line);
    }
    row->row()->addLayout(texts, 1);
    const QString pill = running  ? QStringLiteral("ACTIF")
                         : unread ? QStringLiteral("INCONNU")
                                  : QStringLiteral("ARRÊTÉ");
    row->row()->addWidget(_statusPill(pill, tone, false, QStringLiteral("servicePill"), row), 0,
                          Qt::AlignVCenter);
    return row;
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_services_tab.cpp"
